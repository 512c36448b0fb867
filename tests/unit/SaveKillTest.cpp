// A launcher killed in the middle of a save (power cut aside) must leave the settings
// file as it was before that save or as the save meant it, never anything between; and
// what it was writing must not pass for the settings file. bq_save_loop saves two
// contents in turn on the host's real files; this test kills it again and again at
// random moments and reads what is left each time. So for both families: where a move
// replaces the file in one step, and where the save goes in steps (the 9x family), whose
// new file the reader puts in place when the kill came between its two moves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "KilledAtEnd.h"
#include "SaveLoop.h"
#include "TestSupport.h"
#include "store/SettingsFile.h"

namespace bq::test {
namespace {

// The file that saving these settings must give, line by line in the code page.
std::string fileOf(const saveloop::Settings& s, const platform::CodePage& cp) {
    std::string out;
    auto line = [&](const std::string& utf8) { out += cp.toAnsi(fromUtf8(utf8)) + "\r\n"; };
    line("TITLE = " + s.title);
    line(std::string("DEFLT = ") + (s.defShown ? "1" : "0") + (s.check == 1 ? " 1" : " 0"));
    line(s.def);
    for (const auto& e : s.entries) line(e);
    return out;
}

// Starts the helper and returns once it has begun saving; its pid, or -1.
pid_t startSaving(const std::filesystem::path& drive, const char* family) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(BQ_SAVE_LOOP, "bq_save_loop", drive.c_str(), "30", family, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    char first = 0;
    const bool started = pid > 0 && ::read(out[0], &first, 1) == 1;
    ::close(out[0]);
    if (!started && pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

// One run of kills: a program folder, the two contents the saves write there, and the
// random moments at which each save is cut. Most saves take well under a millisecond;
// some wait on the disk far longer, and on a busy machine (a build beside the test, a
// sanitizer's start-up) one save may take a tenth of a second: the longest wait grows
// with each kill, and `widen` doubles it.
struct KillRun {
    ProgramFolder pf;
    std::filesystem::path drive = pf.host("app").parent_path();
    std::string first = fileOf(saveloop::first(), pf.hp.codePage);
    std::string second = fileOf(saveloop::second(), pf.hp.codePage);
    Text ini = u"C:\\app\\Bramblequill.ini";
    unsigned seed = std::random_device{}();
    std::mt19937 random{seed};
    int spanMicros = 4000;

    // Starts bq_save_loop for `family`, lets it save for a random moment and kills it:
    // its wait status, or -1 when it did not start.
    int cutSave(const char* family, int kills) {
        KilledAtEnd saver(startSaving(drive, family));
        if (saver.pid() <= 0) return -1;
        ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(0, spanMicros + 250 * kills)(random)));
        return saver.kill();
    }
    void widen() { spanMicros = std::min(2 * spanMicros, 1'000'000); }
};

void killSavesAndRead(bool nineX) {
    KillRun run;
    SCOPED_TRACE("seed " + std::to_string(run.seed));
    ProgramFolder& pf = run.pf;
    const std::string& first = run.first;
    const std::string& second = run.second;
    // The longest wait also doubles while kills keep landing before any save is through or
    // while none has seen the second content, so that kills also land after the first and
    // after the second save.

    // Up to 200 kills in 20 s; fewer, down to 50, only where each takes longer (a sanitizer's
    // slow start of bq_save_loop, a busy machine): then the run goes on to 50 kills, for as
    // long as 120 s.
    constexpr int kKills = 200, kLeastKills = 50;
    const auto began = std::chrono::steady_clock::now();
    const auto enough = began + std::chrono::seconds(20), deadline = began + std::chrono::seconds(120);
    int kills = 0, sawFirst = 0, sawSecond = 0, halfWritten = 0, steppedAside = 0;
    auto goOn = [&] {
        const auto now = std::chrono::steady_clock::now();
        return kills < kKills && now < deadline && (now < enough || kills < kLeastKills);
    };
    while (goOn()) {
        const int status = run.cutSave(nineX ? "9x" : "nt", kills);
        ASSERT_NE(status, -1) << "bq_save_loop did not start";
        ASSERT_TRUE(WIFSIGNALED(status)) << "bq_save_loop ended by itself: a save failed";
        ++kills;

        // What lies beside the file before a reader looks: the piece being written under
        // a name of its own, and on the 9x family the old copy of the same slot; the next
        // save takes a slot's leftovers away, so the first slot or two is all there is.
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(pf.host("app")))
            names.insert(e.path().filename().string());
        const bool hadFile = names.erase("Bramblequill.ini") != 0;
        names.erase("Bramblequill.ini.lock");
        if (names.count("Bramblequill.ini.1.part") != 0) ++halfWritten;
        for (const std::string slot : {"1", "2"}) {
            names.erase("Bramblequill.ini." + slot + ".part");
            names.erase("Bramblequill.ini." + slot + ".new");
            if (nineX) names.erase("Bramblequill.ini." + slot + ".old");
        }
        ASSERT_EQ(names, std::set<std::string>{}) << "after kill " << kills;

        // What the readers read: the file, or on the 9x family between the two moves of a
        // save the new file, which the reader puts in its place.
        const SettingsRead read = readSettingsFile(run.ini, pf.hp.files);
        if (read.outcome == ReadOutcome::Missing) {
            ASSERT_EQ(sawFirst + sawSecond, 0) << "the file vanished after kill " << kills;
            run.widen();
            continue;  // killed before the very first save was through
        }
        ASSERT_EQ(read.outcome, ReadOutcome::Read);
        const std::string& bytes = read.bytes;
        ASSERT_TRUE(bytes == first || bytes == second)
            << "kill " << kills << " left " << bytes.size() << " bytes, neither content";
        ++(bytes == first ? sawFirst : sawSecond);
        if (sawSecond == 0 && kills % 10 == 0) run.widen();
        if (!hadFile) ++steppedAside;
        const ResidentSettings resident = readForResident(run.ini, pf.hp.files, pf.hp.codePage);
        ASSERT_EQ(resident.entries.size(), bytes == first ? 4u : 30u);
    }
    ::testing::Test::RecordProperty("kills", kills);
    ::testing::Test::RecordProperty("first", sawFirst);
    ::testing::Test::RecordProperty("second", sawSecond);
    ::testing::Test::RecordProperty("halfWritten", halfWritten);
    ::testing::Test::RecordProperty("steppedAside", steppedAside);
    EXPECT_GE(kills, kLeastKills) << "too few kills in 120 s";
    EXPECT_GT(sawFirst, 0);
    EXPECT_GT(sawSecond, 0);
    EXPECT_GT(halfWritten, 0) << "no kill fell inside a save";
    if (nineX) {
        EXPECT_GT(steppedAside, 0) << "no kill fell between the two moves of a save";
    } else {
        EXPECT_EQ(steppedAside, 0);
    }
}

TEST(SaveKilled, LeavesTheOldOrTheNewFileAndNothingElse) { killSavesAndRead(false); }

// A replacing move on FAT removes the old name and then renames: a kill between leaves no
// settings file and the whole new file of the slot alone. The readers bring that one back;
// no kill leaves an older content than the newest whole one, nor a first run.
TEST(SaveKilled, LeavesTheNewestWholeFileWhereTheReplaceRemovesTheOldNameFirst) {
    KillRun run;
    SCOPED_TRACE("seed " + std::to_string(run.seed));
    ProgramFolder& pf = run.pf;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int kills = 0, loneNew = 0, saved = 0;
    std::string newest;  // the last content a reader found
    while (kills < 200 && std::chrono::steady_clock::now() < deadline) {
        const int status = run.cutSave("fat", kills);
        ASSERT_NE(status, -1) << "bq_save_loop did not start";
        ASSERT_TRUE(WIFSIGNALED(status)) << "bq_save_loop ended by itself: a save failed";
        ++kills;

        const bool hadFile = std::filesystem::exists(pf.host("app/Bramblequill.ini"));
        const bool lone = std::filesystem::exists(pf.host("app/Bramblequill.ini.1.new"));
        if (!hadFile && lone) ++loneNew;
        const std::string loneBytes = lone ? pf.read("app/Bramblequill.ini.1.new") : std::string();

        const SettingsRead read = readSettingsFile(run.ini, pf.hp.files);
        if (read.outcome == ReadOutcome::Missing) {
            ASSERT_TRUE(newest.empty()) << "a first run after kill " << kills << " over a saved list";
            ASSERT_FALSE(lone) << "a whole new file was passed over";
            // Doubles while no save is through yet.
            run.widen();
            continue;
        }
        ASSERT_EQ(read.outcome, ReadOutcome::Read);
        ASSERT_TRUE(read.bytes == run.first || read.bytes == run.second) << "kill " << kills << " left neither content";
        if (!hadFile && lone) {
            EXPECT_EQ(read.bytes, loneBytes) << "the lone new file is the newest content";
        }
        newest = read.bytes;
        ++saved;
    }
    ::testing::Test::RecordProperty("kills", kills);
    ::testing::Test::RecordProperty("loneNew", loneNew);
    EXPECT_GE(kills, 50) << "too few kills in the time";
    EXPECT_GT(saved, 0);
    EXPECT_GT(loneNew, 0) << "no kill fell between the removal and the rename";
}

TEST(SaveKilled, LeavesTheOldOrTheNewFileWhereTheSaveGoesInSteps) { killSavesAndRead(true); }

}  // namespace
}  // namespace bq::test

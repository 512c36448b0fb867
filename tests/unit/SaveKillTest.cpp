// A launcher killed in the middle of a save (power cut aside) must leave the settings
// file as it was before that save or as the save meant it, never anything between, never
// older than the last save that reported success; and what it was writing must not pass
// for the settings file. bq_save_loop saves numbered contents in turn on the host's real
// files and says which save it began and which one it saw succeed; this test kills it
// again and again at random moments and reads what is left each time. So for both
// families: where a move replaces the file in one step, and where the save goes in steps
// (the 9x family), whose new file the reader puts in place when the kill came between its
// two moves. Where the kills land is random: each run says its seed, and goes on killing,
// within a bound, until the kills have landed at each of the moments it must see.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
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

// The generation of the save whose whole content `bytes` are; -1 when they are no save's.
std::int64_t generationOf(const std::string& bytes, const platform::CodePage& cp) {
    const auto eol = bytes.find("\r\n");
    if (eol == std::string::npos) return -1;
    const std::string title = toUtf8(cp.fromAnsi(bytes.substr(0, eol)));
    const auto space = title.rfind(' ');
    if (space == std::string::npos || space + 1 == title.size()) return -1;
    char* end = nullptr;
    const long long g = std::strtoll(title.c_str() + space + 1, &end, 10);
    if (*end != '\0' || g < 0) return -1;
    return bytes == fileOf(saveloop::ofGeneration(g), cp) ? g : -1;
}

// Starts the helper and returns once it has begun saving; its pid, or -1.
pid_t startSaving(const std::filesystem::path& drive, const char* family, std::int64_t generation,
                  const std::filesystem::path& progress) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        const std::string from = std::to_string(generation);
        ::execl(BQ_SAVE_LOOP, "bq_save_loop", drive.c_str(), "30", family, from.c_str(), progress.c_str(),
                static_cast<char*>(nullptr));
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
    std::filesystem::path progressFile = pf.host("progress");
    Text ini = u"C:\\app\\Bramblequill.ini";
    unsigned seed = std::random_device{}();
    std::mt19937 random{seed};
    int spanMicros = 4000;
    // Over all runs of the helper: the last save begun and the last one that succeeded.
    saveloop::Progress progress;

    // Starts bq_save_loop for `family`, lets it save for a random moment and kills it:
    // its wait status, or -1 when it did not start. Its saves go on from the generation
    // after the last one begun.
    int cutSave(const char* family, int kills) {
        std::filesystem::remove(progressFile);
        KilledAtEnd saver(startSaving(drive, family, progress.started + 1, progressFile));
        if (saver.pid() <= 0) return -1;
        ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(0, spanMicros + 250 * kills)(random)));
        const int status = saver.kill();
        saveloop::Progress now;
        std::ifstream(progressFile, std::ios::binary).read(reinterpret_cast<char*>(&now), sizeof now);
        if (now.started >= 0) progress.started = now.started;
        if (now.acknowledged >= 0) progress.acknowledged = now.acknowledged;
        return status;
    }
    void widen() { spanMicros = std::min(2 * spanMicros, 1'000'000); }
    // The generation a read found: never older than the last save that succeeded, nor
    // newer than the last one begun.
    std::int64_t checkOrder(const std::string& bytes, int kills) {
        const std::int64_t g = generationOf(bytes, pf.hp.codePage);
        EXPECT_NE(g, -1) << "kill " << kills << " left " << bytes.size() << " bytes, no save's content";
        EXPECT_LE(progress.acknowledged, g) << "kill " << kills << ": a save that succeeded was lost";
        EXPECT_LE(g, progress.started) << "kill " << kills;
        return g;
    }
};

void killSavesAndRead(bool nineX) {
    KillRun run;
    SCOPED_TRACE("seed " + std::to_string(run.seed));
    ProgramFolder& pf = run.pf;
    // The longest wait also doubles while kills keep landing before any save is through or
    // while none has seen the second content, so that kills also land after the first and
    // after the second save.

    // At least 200 kills and 20 s; fewer, down to 50, only where each takes longer (a
    // sanitizer's slow start of bq_save_loop, a busy machine). Until the kills have landed
    // at every moment the test must see, the run goes on, for as long as 120 s.
    constexpr int kKills = 200, kLeastKills = 50;
    const auto began = std::chrono::steady_clock::now();
    const auto enough = began + std::chrono::seconds(20), deadline = began + std::chrono::seconds(120);
    int kills = 0, sawFirst = 0, sawSecond = 0, halfWritten = 0, steppedAside = 0, firstSaveCut = 0;
    auto seenAll = [&] {
        return sawFirst > 0 && sawSecond > 0 && halfWritten > 0 && (!nineX || steppedAside > 0);
    };
    auto goOn = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        return !seenAll() || (kills < kKills && (now < enough || kills < kLeastKills));
    };
    while (goOn()) {
        const int status = run.cutSave(nineX ? "9x" : "nt", kills);
        ASSERT_NE(status, -1) << "bq_save_loop did not start";
        ASSERT_TRUE(WIFSIGNALED(status)) << "bq_save_loop ended by itself: a save failed";
        ++kills;

        // What lies beside the file before a reader looks: the piece being written under
        // a name of its own, and on the 9x family the old copy of the same slot; every
        // save takes every slot's leftovers away, so the first slot or two is all there is.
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

        // What the readers read: the file, or between the two moves of a save the new
        // file, which the reader puts in its place.
        const SettingsRead read = readSettingsFile(run.ini, pf.hp.files);
        if (read.outcome == ReadOutcome::Missing) {
            ASSERT_EQ(run.progress.acknowledged, -1) << "the file vanished after kill " << kills;
            ASSERT_EQ(sawFirst + sawSecond, 0) << "the file vanished after kill " << kills;
            run.widen();
            continue;  // killed before the very first save was through
        }
        ASSERT_EQ(read.outcome, ReadOutcome::Read);
        const std::int64_t g = run.checkOrder(read.bytes, kills);
        ASSERT_NE(g, -1);
        ++(g % 2 == 0 ? sawFirst : sawSecond);
        if (sawSecond == 0 && kills % 10 == 0) run.widen();
        // Without a file after a save that succeeded, the kill fell between the two moves of
        // a save in steps. Before any save succeeded, a kill inside the very first one,
        // after its new file was whole, left that file alone, which the reader brings back.
        if (!hadFile) ++(run.progress.acknowledged == -1 ? firstSaveCut : steppedAside);
        const ResidentSettings resident = readForResident(run.ini, pf.hp.files, pf.hp.codePage);
        ASSERT_EQ(resident.entries.size(), g % 2 == 0 ? 4u : 30u);
    }
    ::testing::Test::RecordProperty("kills", kills);
    ::testing::Test::RecordProperty("first", sawFirst);
    ::testing::Test::RecordProperty("second", sawSecond);
    ::testing::Test::RecordProperty("halfWritten", halfWritten);
    ::testing::Test::RecordProperty("steppedAside", steppedAside);
    ::testing::Test::RecordProperty("firstSaveCut", firstSaveCut);
    EXPECT_GE(kills, kLeastKills) << "too few kills in 120 s";
    EXPECT_GT(sawFirst, 0);
    EXPECT_GT(sawSecond, 0);
    EXPECT_GT(halfWritten, 0) << "no kill fell inside a save";
    if (nineX) {
        EXPECT_GT(steppedAside, 0) << "no kill fell between the two moves of a save";
    } else {
        EXPECT_EQ(steppedAside, 0) << "a replacing move left the file missing";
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

    // 200 kills or 20 s; on, for as long as 60 s, until one fell between the removal and
    // the rename.
    const auto began = std::chrono::steady_clock::now();
    const auto enough = began + std::chrono::seconds(20), deadline = began + std::chrono::seconds(60);
    int kills = 0, loneNew = 0, saved = 0;
    auto goOn = [&] {
        const auto now = std::chrono::steady_clock::now();
        return now < deadline && (loneNew == 0 || saved == 0 || (kills < 200 && now < enough));
    };
    while (goOn()) {
        const int status = run.cutSave("fat", kills);
        ASSERT_NE(status, -1) << "bq_save_loop did not start";
        ASSERT_TRUE(WIFSIGNALED(status)) << "bq_save_loop ended by itself: a save failed";
        ++kills;

        const bool hadFile = std::filesystem::exists(pf.host("app/Bramblequill.ini"));
        const bool lone = std::filesystem::exists(pf.host("app/Bramblequill.ini.1.new"));
        if (!hadFile && lone && run.progress.acknowledged >= 0) ++loneNew;
        const std::string loneBytes = lone ? pf.read("app/Bramblequill.ini.1.new") : std::string();

        const SettingsRead read = readSettingsFile(run.ini, pf.hp.files);
        if (read.outcome == ReadOutcome::Missing) {
            ASSERT_EQ(run.progress.acknowledged, -1) << "a first run after kill " << kills << " over a saved list";
            ASSERT_FALSE(lone) << "a whole new file was passed over";
            // Doubles while no save is through yet.
            run.widen();
            continue;
        }
        ASSERT_EQ(read.outcome, ReadOutcome::Read);
        ASSERT_NE(run.checkOrder(read.bytes, kills), -1);
        if (!hadFile && lone) {
            EXPECT_EQ(read.bytes, loneBytes) << "the lone new file is the newest content";
        }
        ++saved;
    }
    ::testing::Test::RecordProperty("kills", kills);
    ::testing::Test::RecordProperty("loneNew", loneNew);
    EXPECT_GE(kills, 50) << "too few kills in the time";
    EXPECT_GT(saved, 0);
    EXPECT_GT(loneNew, 0) << "no kill fell between the removal and the rename of a later save";
}

TEST(SaveKilled, LeavesTheOldOrTheNewFileWhereTheSaveGoesInSteps) { killSavesAndRead(true); }

}  // namespace
}  // namespace bq::test

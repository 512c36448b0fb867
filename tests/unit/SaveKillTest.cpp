// A launcher killed in the middle of a save (power cut aside) must leave the settings
// file as it was before that save or as the save meant it, never anything between; and
// what it was writing must not pass for the settings file. bq_save_loop saves two
// contents in turn on the host's real files; this test kills it again and again at
// random moments and reads what is left each time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>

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
pid_t startSaving(const std::filesystem::path& drive) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(BQ_SAVE_LOOP, "bq_save_loop", drive.c_str(), "30", static_cast<char*>(nullptr));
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

TEST(SaveKilled, LeavesTheOldOrTheNewFileAndNothingElse) {
    ProgramFolder pf;
    const std::filesystem::path drive = pf.host("app").parent_path();
    const std::string first = fileOf(saveloop::first(), pf.hp.codePage);
    const std::string second = fileOf(saveloop::second(), pf.hp.codePage);
    const Text ini = u"C:\\app\\Bramblequill.ini";

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Most saves take well under a millisecond; some wait on the disk far longer.
    std::uniform_int_distribution<int> delayMicros(0, 4000);

    constexpr int kKills = 200;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int kills = 0, sawFirst = 0, sawSecond = 0, halfWritten = 0;
    while (kills < kKills && std::chrono::steady_clock::now() < deadline) {
        const pid_t pid = startSaving(drive);
        ASSERT_GT(pid, 0) << "bq_save_loop did not start";
        ::usleep(static_cast<useconds_t>(delayMicros(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "bq_save_loop ended by itself: a save failed";
        ++kills;

        if (!pf.exists("app/Bramblequill.ini")) {
            ASSERT_EQ(sawFirst + sawSecond, 0) << "the file vanished after kill " << kills;
            continue;  // killed before the very first save was through
        }
        const std::string bytes = pf.iniBytes();
        ASSERT_TRUE(bytes == first || bytes == second)
            << "kill " << kills << " left " << bytes.size() << " bytes, neither content";
        ++(bytes == first ? sawFirst : sawSecond);

        // The piece being written lies beside the file under a name of its own: no
        // reader takes it for the settings file, and the next save starts over.
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(pf.host("app")))
            names.insert(e.path().filename().string());
        if (names.count("Bramblequill.ini.new") != 0) ++halfWritten;
        names.erase("Bramblequill.ini.new");
        ASSERT_EQ(names, std::set<std::string>{"Bramblequill.ini"});
        const ResidentSettings read = readForResident(ini, pf.hp.files, pf.hp.codePage);
        ASSERT_EQ(read.entries.size(), bytes == first ? 4u : 30u);
    }
    RecordProperty("kills", kills);
    RecordProperty("first", sawFirst);
    RecordProperty("second", sawSecond);
    RecordProperty("halfWritten", halfWritten);
    EXPECT_GE(kills, 50) << "too few kills in the time";
    EXPECT_GT(sawFirst, 0);
    EXPECT_GT(sawSecond, 0);
    EXPECT_GT(halfWritten, 0) << "no kill fell inside a save";
}

}  // namespace
}  // namespace bq::test

// Launching an entry: a program with arguments is started as that very program, all
// else goes to the shell's open with the entry's folder.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "resident/Form00.h"
#include "resident/LaunchTask.h"

namespace bq::test {
namespace {

// Each test gets a fresh ProgramFolder whose headless system records every start and shell open
// made.
class LaunchTaskTest : public ::testing::Test {
protected:
    // The result starts at -1, so a LaunchTask that never sets it fails every check against
    // kLaunched or kLaunchFailed.
    std::int16_t launch(std::u16string_view entry) {
        std::int16_t result = -1;
        DriveKinds drives(pf.hp.files);
        // 0x10 is the owner handle; EverythingElseIsOpenedWithItsFolder checks that the shell open
        // carries it.
        LaunchTask(0x10, entry, result, pf.hp.system, drives);
        return result;
    }
    ProgramFolder pf;
};

TEST_F(LaunchTaskTest, ProgramsWithArgumentsStartThatProgram) {
    pf.write("Tools/edit.exe", "MZ");
    pf.write("Program Files/App/app.exe", "MZ");
    // The folder "a.exe b" has a blank after ".exe", so cutting the entry there would name
    // "C:\a.exe", which does not exist; the case below expects "C:\a.exe b\c.exe" with argument
    // "d".
    pf.write("a.exe b/c.exe", "MZ");
    // Read up to its first blank, "C:\Program Files\..." names this one.
    pf.write("Program.exe", "MZ");
    // Each case gives the entry, the exact command line expected, and the program name expected
    // with it.
    struct Case {
        std::u16string entry, commandLine, program;
    } cases[] = {
        {u"C:\\Tools\\edit.exe C:\\memo.txt", u"\"C:\\Tools\\edit.exe\" C:\\memo.txt", u"C:\\Tools\\edit.exe"},
        {u"C:\\Tools\\edit.EXE -n", u"\"C:\\Tools\\edit.EXE\" -n", u"C:\\Tools\\edit.EXE"},
        {u"C:\\Tools\\edit.exe ", u"\"C:\\Tools\\edit.exe\" ", u"C:\\Tools\\edit.exe"},
        {u"C:\\Program Files\\App\\app.exe /x", u"\"C:\\Program Files\\App\\app.exe\" /x",
         u"C:\\Program Files\\App\\app.exe"},
        {u"C:\\a.exe b\\c.exe d", u"\"C:\\a.exe b\\c.exe\" d", u"C:\\a.exe b\\c.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.entry));
        // Cleared per case, so the size check below counts only this entry's start.
        pf.hp.system.starts.clear();
        EXPECT_EQ(launch(c.entry), kLaunched);
        ASSERT_EQ(pf.hp.system.starts.size(), 1u);
        // The command line alone, with no separate program name: the system takes the
        // program from it, and the quotes make that the program that was tested.
        EXPECT_EQ(pf.hp.system.starts[0].commandLine, c.commandLine);
        EXPECT_EQ(pf.hp.system.starts[0].program, c.program);
        EXPECT_EQ(pf.hp.system.starts[0].style, 1);
        // A program with arguments goes only through the start and never also through the shell.
        EXPECT_TRUE(pf.hp.system.shellOpens.empty());
    }
}

TEST_F(LaunchTaskTest, AMissingProgramOrAStartThatMakesNoTaskFails) {
    // The program does not exist, so the launch fails before any start is attempted.
    EXPECT_EQ(launch(u"C:\\nowhere\\x.exe -a"), kLaunchFailed);
    EXPECT_TRUE(pf.hp.system.starts.empty()) << "nothing is started";
    pf.write("Tools/edit.exe", "MZ");
    // A start that answers 0 must count as a failed launch even though the program exists.
    pf.hp.system.startAnswer = [](const StartCall&) { return 0u; };
    EXPECT_EQ(launch(u"C:\\Tools\\edit.exe -a"), kLaunchFailed);
}

// Entries without arguments, documents and folders all go to the shell; the folder is the entry's
// parent without a trailing backslash ("C:\memo.txt" gives "C:", "C:\Data\" gives "C:\Data"), and
// an entry with no folder, even an empty one, gets "C:\app".
TEST_F(LaunchTaskTest, EverythingElseIsOpenedWithItsFolder) {
    struct Case {
        std::u16string entry, folder;
    } cases[] = {
        {u"C:\\Tools\\edit.exe", u"C:\\Tools"},
        {u"C:\\memo.txt", u"C:"},
        {u"C:\\Data\\", u"C:\\Data"},
        {u"memo.txt", u"C:\\app"},
        {u"", u"C:\\app"},
        {u"C:\\x.exe.txt b", u"C:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.entry));
        pf.hp.system.shellOpens.clear();
        EXPECT_EQ(launch(c.entry), kLaunched);
        ASSERT_EQ(pf.hp.system.shellOpens.size(), 1u);
        const ShellCall& s = pf.hp.system.shellOpens[0];
        EXPECT_EQ(s.owner, 0x10u);
        EXPECT_FALSE(s.hasVerb);
        EXPECT_FALSE(s.hasParameters);
        EXPECT_EQ(s.file, c.entry);
        EXPECT_EQ(s.directory, c.folder);
        EXPECT_EQ(s.show, 1);
    }
}

TEST_F(LaunchTaskTest, OnlyFileNotFoundAndNoAssociationCountAsFailure) {
    // Only answers 2 and 31 give result 2; every other answer, 0 and values above 32 alike, gives
    // 0.
    const std::pair<std::int32_t, std::int16_t> answers[] = {{2, 2}, {31, 2}, {3, 0}, {0, 0}, {5, 0}, {33, 0}, {42, 0}};
    for (auto [answer, expected] : answers) {
        // The init-capture copies the binding, since structured bindings cannot be captured
        // directly before C++20.
        pf.hp.system.shellAnswer = [answer = answer](const ShellCall&) { return answer; };
        EXPECT_EQ(launch(u"C:\\memo.txt"), expected) << "shell answered " << answer;
    }
}

// Ctrl+Shift held as an item is chosen: as administrator through the shell's "runas",
// where the system has elevation; elsewhere as usual.
TEST(ElevatedLaunch, RunsAsAdministratorWhereTheSystemHasElevation) {
    // Vista is the oldest version here that takes the runas path; XP, NT 4, 98 and Me, and an
    // unknown version, start as usual.
    const platform::OsVersion win10{10, 0, 19045, 2}, vista{6, 0, 6002, 2}, xp{5, 1, 2600, 2}, nt4{4, 0, 1381, 2},
        win98{4, 10, 2222, 1}, me{4, 90, 3000, 1};
    constexpr std::int32_t kCancelled = platform::kShellCancelled;
    struct Case {
        const char* what;
        platform::OsVersion os;
        bool versionKnown, held;
        std::u16string entry;
        std::vector<std::int32_t> shellAnswers;  // in turn, for each shell call
        // The calls made: "start <command line>" or "shell <verb>|<file>|<parameters>|<folder>".
        std::vector<std::string> calls;
        // Whether exactly one message box is expected.
        bool box;
    } cases[] = {
        {"Windows 10", win10, true, true, u"C:\\Tools\\edit.exe -n a b", {42},
         {"shell runas|C:\\Tools\\edit.exe|-n a b|"}, false},
        {"not held", win10, true, false, u"C:\\Tools\\edit.exe -n a b", {}, {"start \"C:\\Tools\\edit.exe\" -n a b"}, false},
        {"Vista", vista, true, true, u"C:\\Tools\\edit.exe -n", {42}, {"shell runas|C:\\Tools\\edit.exe|-n|"}, false},
        {"XP", xp, true, true, u"C:\\Tools\\edit.exe -n", {}, {"start \"C:\\Tools\\edit.exe\" -n"}, false},
        {"NT 4", nt4, true, true, u"C:\\Tools\\edit.exe -n", {}, {"start \"C:\\Tools\\edit.exe\" -n"}, false},
        {"98", win98, true, true, u"C:\\Tools\\edit.exe -n", {}, {"start \"C:\\Tools\\edit.exe\" -n"}, false},
        {"Me", me, true, true, u"C:\\Tools\\edit.exe -n", {}, {"start \"C:\\Tools\\edit.exe\" -n"}, false},
        {"version unknown", win10, false, true, u"C:\\Tools\\edit.exe -n", {}, {"start \"C:\\Tools\\edit.exe\" -n"},
         false},
        {"refused", win10, true, true, u"C:\\Tools\\edit.exe -n", {kCancelled}, {"shell runas|C:\\Tools\\edit.exe|-n|"},
         false},
        {"refused, a program alone", win10, true, true, u"C:\\Tools\\edit.exe", {kCancelled},
         {"shell runas|C:\\Tools\\edit.exe||C:\\Tools"}, false},
        {"a program alone", win10, true, true, u"C:\\Tools\\edit.exe", {42}, {"shell runas|C:\\Tools\\edit.exe||C:\\Tools"},
         false},
        {"a document, which has no runas", win10, true, true, u"C:\\memo.txt", {31, 42},
         {"shell runas|C:\\memo.txt||C:", "shell |C:\\memo.txt||C:"}, false},
        {"a document that nothing opens", win10, true, true, u"C:\\memo.txt", {31, 31},
         {"shell runas|C:\\memo.txt||C:", "shell |C:\\memo.txt||C:"}, true},
        {"the program is gone meanwhile", win10, true, true, u"C:\\Tools\\edit.exe -n", {2},
         {"shell runas|C:\\Tools\\edit.exe|-n|"}, true},
        {"a missing program", win10, true, true, u"C:\\Tools\\gone.exe -n", {}, {}, true},
    };
    // Each case builds its own ProgramFolder, so no settings, answers or recorded calls carry over
    // between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFolder pf;
        pf.write("Tools/edit.exe", "MZ");
        // Writes a settings file whose only entry is the case's entry, so item 0 clicked below
        // launches it.
        pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\n" + toUtf8(c.entry) + "\r\n");
        HeadlessSystem& system = pf.hp.system;
        system.os = c.os;
        system.versionQueryWorks = c.versionKnown;
        std::vector<std::int32_t> answers = c.shellAnswers;
        // Hands out the case's answers in order and 42 once they run out; 42 lies above 32 and so
        // counts as success, as OnlyFileNotFoundAndNoAssociationCountAsFailure shows.
        system.shellAnswer = [&](const ShellCall&) {
            if (answers.empty()) return 42;
            const std::int32_t a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
        Form00 form00(pf.hp.platform());
        form00.Form_Load();
        // Cleared after Form_Load, so only calls made by the click are compared.
        system.starts.clear();
        system.shellOpens.clear();
        // Set after loading, so only the click sees the keys held.
        system.controlAndShift = c.held;
        form00.P_TSK_Click(0);
        std::vector<std::string> calls;
        // Starts are listed before shell calls; no case expects both kinds, so this order never
        // decides a result.
        for (const StartCall& st : system.starts) calls.push_back("start " + toUtf8(st.commandLine));
        for (const ShellCall& sh : system.shellOpens) {
            // The plain retry after a document's failed runas must pass no verb at all, not an
            // empty one.
            EXPECT_EQ(sh.hasVerb, !sh.verb.empty());
            calls.push_back("shell " + toUtf8(sh.verb) + "|" + toUtf8(sh.file) + "|" + toUtf8(sh.parameters) + "|" +
                            toUtf8(sh.directory));
        }
        EXPECT_EQ(calls, c.calls);
        // A refusal (kShellCancelled) shows no box; answer 2, two answers of 31, or a missing
        // program each show exactly one.
        EXPECT_EQ(system.messageBoxes.size(), c.box ? 1u : 0u);
    }
}

TEST(LaunchPlan, TellsCommandFromShell) {
    // The program keeps the entry's letter case, and the arguments keep their leading blank.
    LaunchPlan p = planLaunch(u"c:\\tools\\edit.exe -n", u"C:\\app");
    EXPECT_EQ(p.way, LaunchPlan::Way::Command);
    EXPECT_EQ(p.program, u"c:\\tools\\edit.exe");
    EXPECT_EQ(p.arguments, u" -n");
    // A folder entry with a trailing backslash goes to the shell, with that backslash dropped from
    // its folder.
    p = planLaunch(u"C:\\Data\\", u"C:\\app");
    EXPECT_EQ(p.way, LaunchPlan::Way::Shell);
    EXPECT_EQ(p.folder, u"C:\\Data");
}

}  // namespace
}  // namespace bq::test

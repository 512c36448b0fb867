// Launching an entry: a program with arguments is started as that very program, all
// else goes to the shell's open with the entry's folder.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "resident/LaunchTask.h"

namespace bq::test {
namespace {

class LaunchTaskTest : public ::testing::Test {
protected:
    std::int16_t launch(std::u16string_view entry) {
        std::int16_t result = -1;
        DriveKinds drives(pf.hp.files);
        LaunchTask(0x10, entry, result, pf.hp.system, drives);
        return result;
    }
    ProgramFolder pf;
};

TEST_F(LaunchTaskTest, ProgramsWithArgumentsStartThatProgram) {
    pf.write("Tools/edit.exe", "MZ");
    pf.write("Program Files/App/app.exe", "MZ");
    pf.write("a.exe b/c.exe", "MZ");
    // Read up to its first blank, "C:\Program Files\..." names this one.
    pf.write("Program.exe", "MZ");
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
        pf.hp.system.starts.clear();
        EXPECT_EQ(launch(c.entry), kLaunched);
        ASSERT_EQ(pf.hp.system.starts.size(), 1u);
        // The command line alone, with no separate program name: the system takes the
        // program from it, and the quotes make that the program that was tested.
        EXPECT_EQ(pf.hp.system.starts[0].commandLine, c.commandLine);
        EXPECT_EQ(pf.hp.system.starts[0].program, c.program);
        EXPECT_EQ(pf.hp.system.starts[0].style, 1);
        EXPECT_TRUE(pf.hp.system.shellOpens.empty());
    }
}

TEST_F(LaunchTaskTest, AMissingProgramOrAStartThatMakesNoTaskFails) {
    EXPECT_EQ(launch(u"C:\\nowhere\\x.exe -a"), kLaunchFailed);
    EXPECT_TRUE(pf.hp.system.starts.empty()) << "nothing is started";
    pf.write("Tools/edit.exe", "MZ");
    pf.hp.system.startAnswer = [](const StartCall&) { return 0u; };
    EXPECT_EQ(launch(u"C:\\Tools\\edit.exe -a"), kLaunchFailed);
}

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
    const std::pair<std::int32_t, std::int16_t> answers[] = {{2, 2}, {31, 2}, {3, 0}, {0, 0}, {5, 0}, {33, 0}, {42, 0}};
    for (auto [answer, expected] : answers) {
        pf.hp.system.shellAnswer = [answer = answer](const ShellCall&) { return answer; };
        EXPECT_EQ(launch(u"C:\\memo.txt"), expected) << "shell answered " << answer;
    }
}

TEST(LaunchPlan, TellsCommandFromShell) {
    LaunchPlan p = planLaunch(u"c:\\tools\\edit.exe -n", u"C:\\app");
    EXPECT_EQ(p.way, LaunchPlan::Way::Command);
    EXPECT_EQ(p.program, u"c:\\tools\\edit.exe");
    EXPECT_EQ(p.arguments, u" -n");
    p = planLaunch(u"C:\\Data\\", u"C:\\app");
    EXPECT_EQ(p.way, LaunchPlan::Way::Shell);
    EXPECT_EQ(p.folder, u"C:\\Data");
}

}  // namespace
}  // namespace bq::test

// The settings file: its two readers, its writer's three modes, and files the program
// never writes itself.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "resident/Form00.h"
#include "settings/Form01.h"
#include "store/SettingsFile.h"

namespace bq::test {
namespace {

using namespace std::string_literals;

// Fixture for the settings file's two readers and its writer. One ProgramFolder backs both the
// window and the resident reader, so both see the same bytes. shared.iniPath names the file under
// C:\app, which pf maps onto a host folder that the tests read as "app/Bramblequill.ini".
// menuBuilds counts the calls of the callback handed to Form01; the writer tests show that each
// save makes one such call.
class SettingsFileTest : public ::testing::Test {
protected:
    // The resident side sets this path before it opens the window, and the window reads and writes
    // only through it.
    SettingsFileTest() { shared.iniPath = u"C:\\app\\Bramblequill.ini"; }

    // A settings window over the headless controls, as the resident side opens it.
    Form01& window() {
        // Form01 is built lazily and kept until form01.reset(). Tests that reset it get a fresh
        // window with its own state, such as listReady, over the same platform. Tests that don't
        // reset it reuse one window, so menuBuilds keeps adding up across their cases.
        if (!form01) form01 = std::make_unique<Form01>(pf.hp.platform(), shared, [this] { ++menuBuilds; });
        return *form01;
    }
    // Goes straight to the headless controls, not through Form01, so a test sees what the window
    // put on screen. The tests call window() first, so the window exists before its controls are
    // read.
    HeadlessSettingsWindow& controls() { return *pf.hp.forms.settings; }
    // Converts each item to UTF-8 so cases can be plain std::string literals, embedded NULs
    // included.
    std::vector<std::string> listItems() {
        std::vector<std::string> out;
        for (const auto& t : controls().list().items()) out.push_back(toUtf8(t));
        return out;
    }
    // Reads the file as the tray side does, through the same files and code page the window uses.
    ResidentSettings residentRead() { return readForResident(shared.iniPath, pf.hp.files, pf.hp.codePage); }

    ProgramFolder pf;
    SharedValues shared;
    std::unique_ptr<Form01> form01;
    int menuBuilds = 0;
};

// digitAt counts positions from 1. Position 9 of "DEFLT = 1 1" is the character after the
// eight-character "DEFLT = ", which is '1'. Position 11 is the second digit. Anything but an ASCII
// 0 to 9 counts as 0: a letter, a blank, a position past the end (11 on the nine-character "DEFLT
// = 1") or an empty text.
TEST(DigitRule, DigitsCountAndEverythingElseIsZero) {
    EXPECT_EQ(digitAt(u"DEFLT = 1 1", 9), 1);
    EXPECT_EQ(digitAt(u"DEFLT = 0 7", 11), 7);
    EXPECT_EQ(digitAt(u"DEFLT = x y", 9), 0);
    EXPECT_EQ(digitAt(u"DEFLT = 1  ", 11), 0);
    EXPECT_EQ(digitAt(u"DEFLT = 1", 11), 0);
    EXPECT_EQ(digitAt(u"", 9), 0);
    EXPECT_EQ(digitAt(u"DEFLT = １ 1", 9), 0);  // a full-width digit is no digit here
}

TEST_F(SettingsFileTest, ResidentReaderTakesTitleFlagAndEveryNonEmptyLineAfterTheFlags) {
    struct Case {
        const char* name;
        std::string file;
        std::string title;  // before the resident side's fallback
        int autoLaunch;
        std::vector<std::string> entries;
    } cases[] = {
        {"usual", "TITLE = 道具箱\r\nDEFLT = 1 1\r\nC:\\Tools\\ed.exe\r\nD:\\memo.txt\r\n", "道具箱", 1,
         {"C:\\Tools\\ed.exe", "D:\\memo.txt"}},
        {"empty default task", "TITLE = T\r\nDEFLT = 1 0\r\n\r\nC:\\a\r\n", "T", 0, {"C:\\a"}},
        {"keyword not checked", "NAME    Other\r\nxxxxxxxx1 1\r\nC:\\a\r\n", "Other", 1, {"C:\\a"}},
        {"short flags line", "TITLE = T\r\nDEFLT\r\nC:\\a\r\n", "T", 0, {"C:\\a"}},
        {"start-up digit other than 1", "TITLE = T\r\nDEFLT = 1 7\r\n\r\n", "T", 7, {}},
        {"empty lines skipped", "TITLE = T\r\nDEFLT = 1 0\r\n\r\n\r\nC:\\a\r\n\r\nC:\\b", "T", 0, {"C:\\a", "C:\\b"}},
        {"lines ended by CR alone", "TITLE = T\rDEFLT = 0 1\rC:\\a\r", "T", 1, {"C:\\a"}},
        {"blanks kept", "TITLE = T\r\nDEFLT = 1 0\r\n  C:\\d  \r\n C:\\e \r\n", "T", 0, {"  C:\\d  ", " C:\\e "}},
        {"empty file", "", "", 0, {}},
        {"title line only", "TITLE = Only", "Only", 0, {}},
        {"first line shorter than 8", "TITLE\r\nDEFLT = 1 1\r\n", "", 1, {}},
        // The menu and every call take an entry up to its first NUL.
        {"a line that begins with a NUL holds no entry", "TITLE = T\r\nDEFLT = 1 0\r\n\r\n\0C:\\x\r\nC:\\a\0t\r\n"s,
         "T", 0, {"C:\\a\0t"s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // writeIni stores the case's text in the code page's bytes. The no-write check in the
        // loading test compares the file against exactly that encoding.
        pf.writeIni(c.file);
        ResidentSettings s = residentRead();
        // Empty and title-only files still count as Read. Only a missing or unreadable file
        // reports another outcome.
        EXPECT_EQ(s.outcome, ReadOutcome::Read);
        EXPECT_EQ(toUtf8(s.title), c.title);
        EXPECT_EQ(s.autoLaunch, c.autoLaunch);
        std::vector<std::string> entries;
        for (const auto& e : s.entries) entries.push_back(toUtf8(e));
        EXPECT_EQ(entries, c.entries);
    }
}

TEST_F(SettingsFileTest, LoadListFillsTheControlsWithoutWritingTheFile) {
    struct Case {
        const char* name;
        std::string file;
        bool defShown;
        int check;
        std::string def;
        std::vector<std::string> items;
        std::string title;
    } cases[] = {
        {"shown and checked", "TITLE = 道具\r\nDEFLT = 1 1\r\n  C:\\def.exe  \r\nC:\\a\r\n\r\n C:\\b \r\n", true, 1,
         "C:\\def.exe", {"C:\\a", " C:\\b "}, "道具"},
        {"hidden and checked", "TITLE = T\r\nDEFLT = 0 1\r\n\r\nC:\\a\r\n", false, 1, "", {"C:\\a"}, "T"},
        {"flags line too short", "TITLE = T\r\nDEF\r\nC:\\x\r\n", false, 0, "C:\\x", {}, "T"},
        {"empty title stays empty", "TITLE = \r\nDEFLT = 1 0\r\n\r\n", true, 0, "", {}, ""},
        {"digit 7 leaves the box unchecked", "TITLE = T\r\nDEFLT = 1 7\r\n\r\n", true, 0, "", {}, "T"},
        {"digit 2, hidden, leaves it unchecked", "TITLE = T\r\nDEFLT = 0 2\r\n\r\n", false, 0, "", {}, "T"},
        // The list box holds a text up to its first NUL: such a line would be an empty item.
        {"a line that begins with a NUL is no item", "TITLE = T\r\nDEFLT = 1 0\r\n\r\n\0\0C:\\x\r\nC:\\a\r\n"s, true,
         0, "", {"C:\\a"}, "T"},
        {"the default task trimmed as far as its NUL", "TITLE = T\r\nDEFLT = 1 0\r\n C:\\d \0 x\r\n"s, true, 0, "C:\\d",
         {}, "T"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pf.writeIni(c.file);
        // A fresh window per case, so that listReady and the load run from scratch. Clearing List1
        // keeps an earlier case's items out of the comparison.
        form01.reset();
        window().window().List1().clear();
        ASSERT_EQ(window().LoadList(), ReadOutcome::Read);
        HeadlessSettingsWindow& w = controls();
        EXPECT_EQ(w.DEF().enabled(), c.defShown);
        EXPECT_EQ(w.DEF().visible(), c.defShown);
        EXPECT_EQ(w.Check1().enabled(), c.defShown);
        EXPECT_EQ(w.Check1().visible(), c.defShown);
        EXPECT_EQ(w.Check1().value(), c.check);
        EXPECT_EQ(toUtf8(w.DEF().caption()), c.def);
        EXPECT_EQ(listItems(), c.items);
        EXPECT_EQ(toUtf8(shared.launcherTitle), c.title);
        // Set to 1 by a successful read. The missing-file test shows it stays 0 otherwise.
        EXPECT_EQ(window().listReady(), 1);
        // Setting the check box and the other controls while loading must not start a save.
        // Unchanged bytes and zero menu builds both show that none ran.
        EXPECT_EQ(pf.read("app/Bramblequill.ini"), pf.hp.codePage.toAnsi(fromUtf8(c.file))) << "loading wrote";
        EXPECT_EQ(menuBuilds, 0);
    }
}

// With no file, LoadList reports Missing and leaves the title, DEF's caption and listReady as they
// were. This leaves the first-run decision to its caller.
TEST_F(SettingsFileTest, LoadListWithoutAFileTouchesNothing) {
    window();
    shared.launcherTitle = u"kept";
    controls().DEF().setCaption(u"design");
    EXPECT_EQ(window().LoadList(), ReadOutcome::Missing);
    EXPECT_EQ(shared.launcherTitle, u"kept");
    EXPECT_EQ(controls().DEF().caption(), u"design");
    EXPECT_EQ(window().listReady(), 0);
}

// SaveList(mode, index) writes the header, then the items. Mode 0 leaves out empty items and the
// item at index; an index of -1 or 7 is out of range and drops nothing. Mode 1 exchanges index
// with index + 1: {1, 0} turns A B C into B A C. Mode 2 exchanges index with index - 1: {2, 2}
// turns A B C into A C B. Exchanges keep empty items, and mode 3 writes no items.
TEST_F(SettingsFileTest, WriterModesExchangeOrLeaveOut) {
    struct Case {
        std::int16_t mode, index;
        std::vector<std::string> items, written;
    } cases[] = {
        {0, -1, {"A", "B", "C"}, {"A", "B", "C"}},
        {0, 1, {"A", "B", "C"}, {"A", "C"}},
        {0, 7, {"A", "B", "C"}, {"A", "B", "C"}},
        {0, -1, {"A", "", "C"}, {"A", "C"}},
        {1, 0, {"A", "B", "C"}, {"B", "A", "C"}},
        {1, 1, {"A", "B", "C"}, {"A", "C", "B"}},
        {2, 2, {"A", "B", "C"}, {"A", "C", "B"}},
        {2, 1, {"A", "B", "C"}, {"B", "A", "C"}},
        {1, 0, {"A", ""}, {"", "A"}},  // exchanges write empty entries too
        {3, 0, {"A", "B"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " index " + std::to_string(c.index));
        window().window().List1().clear();
        for (const auto& i : c.items) window().window().List1().addItem(fromUtf8(i));
        shared.launcherTitle = u"T";
        // SaveList returns true only when the file was replaced. The failure tests below expect
        // false.
        ASSERT_TRUE(window().SaveList(c.mode, c.index));
        // The controls are untouched here, so every mode writes the same header: title T, flags "1
        // 0" and an empty default-task line.
        std::string expected = "TITLE = T\r\nDEFLT = 1 0\r\n\r\n";
        for (const auto& w : c.written) expected += w + "\r\n";
        EXPECT_EQ(pf.iniUtf8(), expected);
    }
}

// The first digit is 1 when DEF is enabled. The second digit is 1 only for a check value of
// exactly 1, so 2 writes 0. DEF's caption is trimmed of blanks on both sides, while list items
// keep theirs. The title comes from shared.launcherTitle as it stands.
TEST_F(SettingsFileTest, WriterComposesFlagsTitleAndTrimmedDefaultTask) {
    struct Case {
        bool defEnabled;
        int check;
        const char* flags;
    } cases[] = {{true, 1, "DEFLT = 1 1"}, {true, 0, "DEFLT = 1 0"}, {false, 1, "DEFLT = 0 1"},
                 {false, 0, "DEFLT = 0 0"}, {true, 2, "DEFLT = 1 0"}};
    for (const auto& c : cases) {
        // window() returns the same Form01 in each case, because nothing resets it.
        window();
        controls().DEF().setEnabled(c.defEnabled);
        controls().check().setValue(static_cast<std::int16_t>(c.check));
        controls().DEF().setCaption(u"  C:\\メモ帳.exe -n  ");
        controls().list().clear();
        controls().list().addItem(u" C:\\空白 ");
        shared.launcherTitle = u"ランチャー";
        ASSERT_TRUE(window().SaveList(0, -1));
        EXPECT_EQ(pf.iniUtf8(), std::string("TITLE = ランチャー\r\n") + c.flags +
                                    "\r\nC:\\メモ帳.exe -n\r\n C:\\空白 \r\n");
    }
    // Five cases and five successful saves give five rebuilds.
    EXPECT_EQ(menuBuilds, 5) << "every write rebuilds the tray menu";
}

// A load followed by a save must reproduce the file byte for byte, even where the bytes form no
// character of the code page. Such bytes must pass through the window's text unchanged.
TEST_F(SettingsFileTest, BytesTheCodePageLacksSurviveAReadAndAWrite) {
    // 0x81 0x20 is no character of CP932; 0xFF neither; 0x82 0xA0 is "あ".
    const std::string odd = std::string("C:\\\x81 \xFF\x82\xA0.txt");
    pf.write("app/Bramblequill.ini", "TITLE = \x83\x65\x83\x58\x83\x67\r\nDEFLT = 1 0\r\n\r\n" + odd + "\r\n");
    window().window().List1().clear();
    ASSERT_EQ(window().LoadList(), ReadOutcome::Read);
    ASSERT_TRUE(window().SaveList(0, -1));
    EXPECT_EQ(pf.iniBytes(), "TITLE = \x83\x65\x83\x58\x83\x67\r\nDEFLT = 1 0\r\n\r\n" + odd + "\r\n");
}

// Every failure point of one save: create, flush and replace once each, plus each line write.
// After each failure the file keeps its old bytes, and the folder holds only the file and the
// lock. The resident side still finds the old file's two entries, and the next save works.
TEST_F(SettingsFileTest, AFailureAtAnyOneStepOfASaveLeavesTheOldFileByteForByte) {
    // Bytes the code page lacks and an entry with blanks, so that "unchanged" means the
    // very bytes, not a file that reads the same.
    const std::string old = "TITLE = \x93\xB9\x8B\xEF\x94\xA0\r\nDEFLT = 0 1\r\n\r\nC:\\\x81 \xFF.txt\r\n  C:\\b  \r\n";
    const std::vector<std::string> items = {"C:\\one.exe -a", "C:\\二\\二.txt", "D:\\three", "E:\\four.lnk"};
    // Title, flags and default task make three lines, and each item adds one: 3 + 4 = 7 write
    // steps to fail in turn.
    const int lines = 3 + static_cast<int>(items.size());
    struct Step {
        FileStep step;
        int nth;
    };
    std::vector<Step> steps = {{FileStep::Create, 1}, {FileStep::Flush, 1}, {FileStep::Replace, 1}};
    for (int n = 1; n <= lines; ++n) steps.push_back({FileStep::Write, n});
    // Each failing step starts from the same old file, loaded by a fresh window, then replaced in
    // the list by the four items. Only the save itself differs from one round to the next.
    for (const Step& failing : steps) {
        SCOPED_TRACE("step " + std::to_string(static_cast<int>(failing.step)) + " #" + std::to_string(failing.nth));
        pf.write("app/Bramblequill.ini", old);
        form01.reset();
        window().window().List1().clear();
        ASSERT_EQ(window().LoadList(), ReadOutcome::Read);
        window().window().List1().clear();
        for (const auto& i : items) window().window().List1().addItem(fromUtf8(i));
        // The failure is armed only after loading, so the load never meets it.
        pf.hp.files.failStep = failingAt(failing.step, failing.nth);
        EXPECT_FALSE(window().SaveList(0, -1));
        EXPECT_EQ(pf.iniBytes(), old);
        // Each save writes under a name of its own (Bramblequill.ini.<n>.new), so the check
        // is of the whole folder: the file and the writers' lock, nothing half-written.
        EXPECT_EQ(pf.names("app"), kSettingsAndLock) << "no half-written file is left behind";
        EXPECT_EQ(residentRead().entries.size(), 2u) << "the resident side still reads the old entries";

        // Nothing of the failed save stands in the way of the next one.
        pf.hp.files.failStep = nullptr;
        EXPECT_TRUE(window().SaveList(0, -1));
        EXPECT_EQ(residentRead().entries.size(), items.size());
    }
}

// SaveList(0, 0) would drop C:\a if it succeeded, so unchanged contents prove no write happened.
TEST_F(SettingsFileTest, AReadOnlyFileIsNotReplaced) {
    const std::string old = "TITLE = T\r\nDEFLT = 1 0\r\n\r\nC:\\a\r\n";
    pf.writeIni(old);
    std::filesystem::permissions(pf.host("app/Bramblequill.ini"), std::filesystem::perms::owner_read);
    window().window().List1().clear();
    // A read-only file still loads. Its outcome is not the point here.
    window().LoadList();
    EXPECT_FALSE(window().SaveList(0, 0));
    EXPECT_EQ(pf.iniUtf8(), old);
    // The rebuild callback runs even when the save fails, so the menu is built from whatever the
    // file still holds.
    EXPECT_EQ(menuBuilds, 1) << "the menu is rebuilt from the unchanged file";
}

// With every read failing, both readers report Unreadable. SaveList then refuses, so a file whose
// contents were never seen is not replaced by the window's empty list.
TEST_F(SettingsFileTest, AnUnreadableFileIsNeverWrittenOver) {
    const std::string old = "TITLE = T\r\nDEFLT = 1 0\r\n\r\nC:\\a\r\n";
    pf.writeIni(old);
    pf.hp.files.failRead = [](TextView) { return true; };
    window().window().List1().clear();
    EXPECT_EQ(window().LoadList(), ReadOutcome::Unreadable);
    EXPECT_EQ(residentRead().outcome, ReadOutcome::Unreadable);
    EXPECT_FALSE(window().SaveList(0, -1));
    EXPECT_EQ(pf.iniUtf8(), old);
}

}  // namespace
}  // namespace bq::test

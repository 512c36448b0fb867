// The settings window's own handlers: loading, moving, deleting, launching, the version
// box, help, the start-up flag, laying out, and what a failed save leaves behind.
#include <gtest/gtest.h>

#include "SettingsWindowFixture.h"

namespace bq::test {
namespace {

// Compared with the first-run box after UTF-8 conversion. Its lines are separated by CR LF.
const char kSetupPrompt[] =
    "初期設定を行って下さい\r\n\r\nＯＫを押すとランチャーに登録するリストを表示します\r\n"
    "登録したいファイル・タスクを、リストにドラッグして下さい";
// The status-line texts for a move, delete or launch with nothing selected, and for a launch that
// found nothing to start.
const char kMoveNoSelection[] = "移動失敗：移動するデータを選択して下さい。";
const char kDeleteNoSelection[] = "削除失敗：削除するデータを選択して下さい。";
const char kLaunchNoSelection[] = "起動失敗：起動するデータを選択して下さい。";
const char kLaunchMissing[] = "起動失敗：起動するタスクが無いみたい？";

// Adds z-order inspection on top of the window fixture. The topmost test shows the window asks for
// -1 when made topmost and -2 when released.
class SettingsWindowTest : public SettingsWindowTestBase {
protected:
    std::string hwnd() { return std::to_string(w().form().hwnd()); }
    // The window's z-order calls, as "insertAfter x y cx cy flags".
    std::vector<std::string> windowPosCalls() {
        std::vector<std::string> out;
        const std::string prefix = "setWindowPos " + hwnd() + " ";
        // rfind(prefix, 0) == 0 is a starts-with test. Only this window's calls are kept, with the
        // prefix cut off.
        for (const auto& l : pf.hp.journal.lines)
            if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
        return out;
    }
};

// ---------------------------------------------------------------------------------------
// Loading

TEST_F(SettingsWindowTest, FirstRunWritesTheFileThenAsksForTheSetUpThenShowsTopmost) {
    // The hook records the state at the moment the box appears. The starting values make every
    // check fail if the box never comes.
    bool fileThereAtBox = false, visibleAtBox = true;
    std::string fileAtBox;
    pf.hp.system.onMessageBox = [&](const MessageBoxCall&) {
        fileThereAtBox = pf.exists("app/Bramblequill.ini");
        fileAtBox = pf.iniBytes();
        visibleAtBox = w().form().visible();
    };
    open();

    // A first run writes the shared title, flags "1 0" and an empty default-task line. That single
    // save causes exactly one rebuild.
    EXPECT_EQ(pf.iniBytes(), "TITLE = Bramblequill\r\nDEFLT = 1 0\r\n\r\n");
    EXPECT_EQ(rebuilds, 1);
    ASSERT_EQ(pf.hp.system.messageBoxes.size(), 1u);
    const MessageBoxCall& box = pf.hp.system.messageBoxes[0];
    EXPECT_EQ(toUtf8(box.prompt), kSetupPrompt);
    EXPECT_EQ(toUtf8(box.title), "設定");
    EXPECT_EQ(box.style, 0);
    EXPECT_TRUE(fileThereAtBox);
    EXPECT_EQ(fileAtBox, "TITLE = Bramblequill\r\nDEFLT = 1 0\r\n\r\n");
    EXPECT_FALSE(visibleAtBox) << "the box comes before the window";

    // Caption, box, topmost, show: in this order.
    const Journal& j = pf.hp.journal;
    // find returns -1 for a missing line. Once caption is known to be present, each later event
    // that is missing or out of order breaks one of the EXPECT_LT checks.
    const int caption = j.find("Form01.caption Bramblequill");
    const int box1 = j.find("messageBox 設定");
    const int topmost = j.find("setWindowPos " + hwnd() + " -1 ");
    const int show = j.find("Form01.show");
    ASSERT_GE(caption, 0);
    EXPECT_LT(caption, box1);
    EXPECT_LT(box1, topmost);
    EXPECT_LT(topmost, show);
    // A single z-order call, topmost. 424 x 522 pixels is the window's 6360 x 7830 twips at 15
    // twips per pixel, the same conversion the topmost test checks.
    EXPECT_EQ(windowPosCalls(), std::vector<std::string>{"-1 4 19 424 522 24"});
    EXPECT_TRUE(w().form().visible());
    EXPECT_EQ(status(), "");
}

// An existing file opens without a box, without writing and without a rebuild. The window caption
// takes the file's title.
TEST_F(SettingsWindowTest, WithAFileLoadingNeitherAsksNorWrites) {
    const std::string file = iniText("C:\\def.exe", {"C:\\a.exe", "C:\\b.exe"}, "1 1", "道具箱");
    pf.writeIni(file);
    open();
    EXPECT_TRUE(pf.hp.system.messageBoxes.empty());
    EXPECT_EQ(pf.iniBytes(), pf.hp.codePage.toAnsi(fromUtf8(file)));
    EXPECT_EQ(rebuilds, 0) << "setting the check box while loading wrote the file";
    EXPECT_EQ(toUtf8(w().form().caption()), "道具箱");
    EXPECT_EQ(items(), (std::vector<std::string>{"C:\\a.exe", "C:\\b.exe"}));
    EXPECT_EQ(def(), "C:\\def.exe");
    EXPECT_EQ(w().check().value(), 1);
    EXPECT_EQ(windowPosCalls(), std::vector<std::string>{"-1 4 19 424 522 24"});
    EXPECT_TRUE(w().form().visible());
}

// The first showing raises Resize, as the real window does: the window is laid out to
// its size, and a failure met while loading must still be in view afterwards.
TEST_F(SettingsWindowTest, TheFirstShowingLaysTheWindowOutAndKeepsALoadFailureInView) {
    // Laid out at first showing, the list is 6240 x 5695 and the status line's top is 7220, as the
    // 6360 x 7830 row of the resize test gives. A user resize clears the status line, yet a read
    // or write failure set while loading must still be shown after that first layout.
    struct Case {
        const char* name;
        std::function<void()> before;
        const char* status;
    } cases[] = {
        {"file read", [this] { writeIni("", {"C:\\a.exe"}); }, ""},
        {"file cannot be read", [this] {
             writeIni("", {"C:\\a.exe"});
             pf.hp.files.failRead = [](TextView p) { return p == u"C:\\app\\Bramblequill.ini"; };
         }, "読込失敗：設定ファイルを読めません。"},
        {"first run cannot write", [this] { pf.hp.files.failStep = [](FileStep s) { return s == FileStep::Create; }; },
         "登録失敗：設定ファイルに書き込めません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The host folder and the platform outlive each window, so each case first removes the
        // file and any armed failure.
        std::filesystem::remove(pf.host("app/Bramblequill.ini"));
        pf.hp.files.failRead = nullptr;
        pf.hp.files.failStep = nullptr;
        c.before();
        open();
        EXPECT_EQ(w().List1().width(), 6240) << "not laid out at the first showing";
        EXPECT_EQ(w().List1().height(), 5695);
        EXPECT_EQ(w().STATES().top(), 7220);
        EXPECT_EQ(status(), c.status);
        // Shown again while open, it is not laid out again.
        w().STATES().setCaption(u"削除成功");
        w().form().show();
        EXPECT_EQ(status(), "削除成功");
    }
}

// The help file where one stands beside the exe; else the guide the release ships (a
// WinHelp file opens on no system from Vista on); with neither the button is hidden.
TEST_F(SettingsWindowTest, TheHelpButtonOpensTheHelpFileElseTheGuideAndIsHiddenWithNeither) {
    // The help file beside the exe wins over the guide, and with neither, Command5 is hidden. A
    // click clears the status line and makes one shell open owned by the window. That call has no
    // verb and no parameters, and its directory is the program folder.
    struct Case {
        bool help, guide;
        const char* opened;  // nullptr: the button is hidden
    } cases[] = {
        {false, false, nullptr},
        {true, false, "C:\\app\\Bramblequill.hlp"},
        {false, true, "C:\\app\\はじめにお読みください.txt"},
        {true, true, "C:\\app\\Bramblequill.hlp"},
    };
    // The settings file is the same for each case; only the help and guide files vary.
    writeIni("", {});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.help ? "help" : "no help") + ", " + (c.guide ? "guide" : "no guide"));
        std::filesystem::remove(pf.host("app/Bramblequill.hlp"));
        std::filesystem::remove(pf.host("app/はじめにお読みください.txt"));
        if (c.help) pf.write("app/Bramblequill.hlp", "help");
        if (c.guide) pf.write("app/はじめにお読みください.txt", "guide");
        pf.hp.system.shellOpens.clear();
        open();
        EXPECT_EQ(w().Command5().visible(), c.opened != nullptr);
        // A hidden button has no click to test.
        if (!c.opened) continue;
        w().STATES().setCaption(u"削除成功");
        ev().Command5_Click();
        EXPECT_EQ(status(), "");
        ASSERT_EQ(pf.hp.system.shellOpens.size(), 1u);
        const ShellCall& call = pf.hp.system.shellOpens[0];
        EXPECT_EQ(call.owner, w().form().hwnd());
        EXPECT_FALSE(call.hasVerb) << "opened as any document is, by its own program";
        EXPECT_EQ(toUtf8(call.file), c.opened);
        EXPECT_FALSE(call.hasParameters);
        EXPECT_EQ(toUtf8(call.directory), "C:\\app");
        EXPECT_EQ(call.show, 1);
    }
}

// The guide stood there when the window opened, which showed the button, but the click checks
// again and opens nothing once the file is gone.
TEST_F(SettingsWindowTest, HelpWithBothFilesGoneSinceTheWindowOpenedOpensNothing) {
    writeIni("", {});
    pf.write("app/はじめにお読みください.txt", "guide");
    open();
    std::filesystem::remove(pf.host("app/はじめにお読みください.txt"));
    ev().Command5_Click();
    EXPECT_TRUE(pf.hp.system.shellOpens.empty());
}

// ---------------------------------------------------------------------------------------
// Moving

TEST_F(SettingsWindowTest, MovesExchangeInTheFileAndKeepTheMovedEntrySelected) {
    // Down on index i exchanges i and i + 1 in the file, and up exchanges i and i - 1. The list is
    // then read back from the file, and the selection follows the moved entry. For example, index
    // 2 moved down turns A B C D into A B D C, selected at 3. Default task and flags "1 1" are
    // written back unchanged, with one rebuild per move.
    struct Case {
        const char* name;
        int selected;
        bool down;
        std::vector<std::string> after;
        int selectedAfter;
    } cases[] = {
        {"down from the top", 0, true, {"B", "A", "C", "D"}, 1},
        {"down in the middle", 1, true, {"A", "C", "B", "D"}, 2},
        {"down onto the last place", 2, true, {"A", "B", "D", "C"}, 3},
        {"up from the bottom", 3, false, {"A", "B", "D", "C"}, 2},
        {"up in the middle", 2, false, {"A", "C", "B", "D"}, 1},
        {"up onto the first place", 1, false, {"B", "A", "C", "D"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeIni("C:\\def.exe", {"A", "B", "C", "D"}, "1 1");
        open();
        // Zeroed after open so only the move's own save is counted.
        rebuilds = 0;
        select(c.selected);
        w().STATES().setCaption(u"old");
        if (c.down)
            ev().B_DWN_Click();
        else
            ev().B_UP_Click();
        EXPECT_EQ(pf.iniUtf8(), iniText("C:\\def.exe", c.after, "1 1"));
        EXPECT_EQ(items(), c.after) << "the list is read back from the file";
        EXPECT_EQ(w().list().listIndex(), c.selectedAfter);
        EXPECT_EQ(status(), "");
        EXPECT_EQ(rebuilds, 1);
    }
}

// At either end nothing is written and the selection stays put. The status line is still cleared,
// even though "old" was set just before.
TEST_F(SettingsWindowTest, NothingMovesPastEitherEnd) {
    for (bool down : {true, false}) {
        SCOPED_TRACE(down ? "down from the last" : "up from the first");
        const std::string file = iniText("", {"A", "B", "C"});
        pf.writeIni(file);
        open();
        rebuilds = 0;
        const int end = down ? 2 : 0;
        select(end);
        w().STATES().setCaption(u"old");
        if (down)
            ev().B_DWN_Click();
        else
            ev().B_UP_Click();
        EXPECT_EQ(pf.iniUtf8(), file);
        EXPECT_EQ(rebuilds, 0);
        EXPECT_EQ(items(), (std::vector<std::string>{"A", "B", "C"}));
        EXPECT_EQ(w().list().listIndex(), end);
        EXPECT_EQ(status(), "");
    }
}

// Runs each action both on an empty list and on a filled list that nothing is selected in after
// open. Up and down share one message.
TEST_F(SettingsWindowTest, WithoutASelectionMoveDeleteAndLaunchAskForOne) {
    struct Action {
        const char* name;
        void (platform::SettingsEvents::*click)();
        const char* text;
    } actions[] = {
        {"down", &platform::SettingsEvents::B_DWN_Click, kMoveNoSelection},
        {"up", &platform::SettingsEvents::B_UP_Click, kMoveNoSelection},
        {"delete", &platform::SettingsEvents::Command2_Click, kDeleteNoSelection},
        {"launch", &platform::SettingsEvents::Command3_Click, kLaunchNoSelection},
    };
    for (const auto& entries : {std::vector<std::string>{}, std::vector<std::string>{"C:\\a.exe", "C:\\b.exe"}}) {
        for (const auto& a : actions) {
            SCOPED_TRACE(std::string(a.name) + (entries.empty() ? " on an empty list" : " with nothing selected"));
            const std::string file = iniText("C:\\def.exe", entries);
            pf.writeIni(file);
            open();
            rebuilds = 0;
            (ev().*a.click)();
            EXPECT_EQ(status(), a.text);
            EXPECT_EQ(pf.iniUtf8(), file);
            EXPECT_EQ(rebuilds, 0);
            EXPECT_EQ(items(), entries);
            EXPECT_TRUE(pf.hp.system.starts.empty());
            EXPECT_TRUE(pf.hp.system.shellOpens.empty());
        }
    }
}

// Setting the list index counts as a click on the list, and that alone clears the status line.
TEST_F(SettingsWindowTest, AClickOnTheListClearsTheStatusLine) {
    writeIni("", {"A"});
    open();
    w().STATES().setCaption(u"削除成功");
    select(0);
    EXPECT_EQ(status(), "");
}

// ---------------------------------------------------------------------------------------
// Deleting

TEST_F(SettingsWindowTest, DeletingRemovesTheEntryAndOnlyAShortcutCopyOfItsOwn) {
    // The entry always goes from file and list, the selection is cleared and one rebuild follows.
    // The named file is deleted only for an entry that is exactly a lower-case .lnk name directly
    // in C:\app. A capital extension, another or deeper folder, a slash, a stream, a second
    // extension, or a path with arguments after it all leave the file alone.
    struct Case {
        const char* name;
        std::string entry;
        std::string file;  // host path under C:, made before the delete
        bool fileDeleted;
    } cases[] = {
        {"its own copy", "C:\\app\\Mail.lnk", "app/Mail.lnk", true},
        {"capital extension", "C:\\app\\Mail.LNK", "app/Mail.LNK", false},
        {"shortcut in another folder", "C:\\Users\\me\\Mail.lnk", "Users/me/Mail.lnk", false},
        {"shortcut in a folder under the program folder", "C:\\app\\sub\\Mail.lnk", "app/sub/Mail.lnk", false},
        {"shortcut in a folder under the program folder, written with a slash", "C:\\app\\sub/Mail.lnk",
         "app/sub/Mail.lnk", false},
        {"a folder named .lnk", "C:\\app\\x.lnk\\Mail.lnk", "app/x.lnk/Mail.lnk", false},
        {".lnk in the middle of the name", "C:\\app\\Mail.lnk.txt", "app/Mail.lnk.txt", false},
        {".lnk twice, a name registration never copies", "C:\\app\\Mail.lnk.lnk", "app/Mail.lnk.lnk", false},
        {"a stream of a file in the program folder", "C:\\app\\Notes.txt:Mail.lnk", "app/Notes.txt:Mail.lnk",
         false},
        {".lnk in an argument", "C:\\app\\tool.exe C:\\app\\Mail.lnk", "app/Mail.lnk", false},
        {"the program", "C:\\app\\tool.exe", "app/tool.exe", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file exists before the delete, so its absence afterwards can only come from the
        // delete.
        pf.write(c.file, "keep?");
        writeIni("C:\\def.exe", {"C:\\first.exe", c.entry, "C:\\last.exe"});
        open();
        rebuilds = 0;
        select(1);
        ev().Command2_Click();
        EXPECT_EQ(status(), "削除成功");
        EXPECT_EQ(pf.iniUtf8(), iniText("C:\\def.exe", {"C:\\first.exe", "C:\\last.exe"}));
        EXPECT_EQ(items(), (std::vector<std::string>{"C:\\first.exe", "C:\\last.exe"}));
        EXPECT_EQ(w().list().listIndex(), -1);
        EXPECT_EQ(rebuilds, 1);
        EXPECT_EQ(pf.exists(c.file), !c.fileDeleted);
        // remove_all also clears the folders some cases made, and the file itself if the delete
        // kept it.
        std::filesystem::remove_all(pf.host(c.file));
    }
}

// Deleting an entry keeps its copy while the default task or another entry still names it. The
// match ignores case and the default task's surrounding blanks: " C:\app\Mail.lnk " and
// "c:\APP\mail.lnk" both keep it.
TEST_F(SettingsWindowTest, ACopyThatAnotherEntryStillNamesStays) {
    struct Case {
        const char* name;
        std::string def;
        std::vector<std::string> entries;  // entry 0 is deleted
        bool fileDeleted;
    } cases[] = {
        {"the default task names it", " C:\\app\\Mail.lnk ", {"C:\\app\\Mail.lnk"}, false},
        {"another entry names it", "", {"C:\\app\\Mail.lnk", "C:\\a.exe", "c:\\APP\\mail.lnk"}, false},
        {"no other entry names it", "C:\\app\\Other.lnk", {"C:\\app\\Mail.lnk", "C:\\app\\Other.lnk"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pf.write("app/Mail.lnk", "copy");
        writeIni(c.def, c.entries);
        open();
        select(0);
        ev().Command2_Click();
        EXPECT_EQ(status(), "削除成功");
        EXPECT_EQ(items(), std::vector<std::string>(c.entries.begin() + 1, c.entries.end()));
        EXPECT_EQ(pf.exists("app/Mail.lnk"), !c.fileDeleted);
    }
    // Once the last entry naming it goes, so does the copy.
    writeIni("", {"C:\\app\\Mail.lnk", "C:\\app\\Mail.lnk"});
    pf.write("app/Mail.lnk", "copy");
    open();
    select(0);
    ev().Command2_Click();
    EXPECT_TRUE(pf.exists("app/Mail.lnk"));
    select(0);
    ev().Command2_Click();
    EXPECT_FALSE(pf.exists("app/Mail.lnk"));
}

// A copy already gone does not fail the delete: the entry is still removed and the file saved.
TEST_F(SettingsWindowTest, DeletingACopyWhoseFileIsGoneStillDeletesTheEntry) {
    writeIni("", {"C:\\app\\Gone.lnk"});
    open();
    select(0);
    ev().Command2_Click();
    EXPECT_EQ(status(), "削除成功");
    EXPECT_EQ(pf.iniUtf8(), iniText("", {}));
}

// ---------------------------------------------------------------------------------------
// Launching

TEST_F(SettingsWindowTest, LaunchReportsWhetherTheTaskWasHandedOver) {
    // An entry with arguments whose program file exists is started; a start answer of 0 counts as
    // failure. C:\nowhere\tool.exe does not exist, so it is neither started nor handed to the
    // shell. A document goes to the shell. Of the shell answers here, only 2 and 31 are reported
    // as a missing task, while 42 and 5 count as success.
    struct Case {
        const char* name;
        std::string entry;
        int shellAnswer;         // when the entry goes to the shell
        unsigned startAnswer;    // when it is started as a program
        const char* text;
        bool started, opened;
    } cases[] = {
        {"program with arguments", "C:\\app\\tool.exe -x", 42, 7, "起動成功", true, false},
        {"program missing", "C:\\nowhere\\tool.exe -x", 42, 7, kLaunchMissing, false, false},
        {"program does not start", "C:\\app\\tool.exe -x", 42, 0, kLaunchMissing, true, false},
        {"document", "C:\\app\\memo.txt", 42, 7, "起動成功", false, true},
        {"document not found", "C:\\app\\memo.txt", 2, 7, kLaunchMissing, false, true},
        {"no application for it", "C:\\app\\memo.txt", 31, 7, kLaunchMissing, false, true},
        {"other shell answer", "C:\\app\\memo.txt", 5, 7, "起動成功", false, true},
    };
    // Only C:\app\tool.exe exists; that is what tells the first two cases apart.
    pf.write("app/tool.exe", "MZ");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = iniText("", {"C:\\first.exe", c.entry});
        pf.writeIni(file);
        open();
        pf.hp.system.starts.clear();
        pf.hp.system.shellOpens.clear();
        // The answer hooks capture this case by reference and are replaced in each round.
        pf.hp.system.shellAnswer = [&c](const ShellCall&) { return c.shellAnswer; };
        pf.hp.system.startAnswer = [&c](const StartCall&) { return c.startAnswer; };
        rebuilds = 0;
        select(1);
        ev().Command3_Click();
        EXPECT_EQ(status(), c.text);
        EXPECT_EQ(!pf.hp.system.starts.empty(), c.started);
        ASSERT_EQ(!pf.hp.system.shellOpens.empty(), c.opened);
        if (c.opened) {
            EXPECT_EQ(toUtf8(pf.hp.system.shellOpens[0].file), c.entry);
            EXPECT_EQ(pf.hp.system.shellOpens[0].owner, w().form().hwnd());
        }
        // A launch, successful or not, never changes the file, the list or the menu.
        EXPECT_EQ(pf.iniUtf8(), file) << "a failed launch leaves the entry registered";
        EXPECT_EQ(rebuilds, 0);
        EXPECT_EQ(items().size(), 2u);
    }
}

// ---------------------------------------------------------------------------------------
// Version box and help

TEST(VersionText, TheVersionLineEndsInMajorDotTwoDigitMinor) {
    // The minor number is padded to two digits: {8, 5} gives "8.05", and {10, 99} gives "10.99".
    struct Case {
        int major, minor;
        const char* ending;
    } cases[] = {{8, 0, "8.00"}, {8, 5, "8.05"}, {8, 12, "8.12"}, {10, 99, "10.99"}};
    for (const auto& c : cases) {
        const std::string text = toUtf8(versionText({c.major, c.minor}));
        EXPECT_EQ(text.substr(0, text.find('\n')), std::string("　　Bramblequill　　バージョン　") + c.ending);
    }
}

// Splits on '\n' only. On the last piece end is npos, so substr takes the rest of the text. A text
// ending in '\n' would give a trailing empty line.
std::vector<std::string> versionLines(int major, int minor) {
    const std::string text = toUtf8(versionText({major, minor}));
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

TEST(VersionText, LinesAreSeparatedByLineFeedsAloneWithTwoEmptyLines) {
    EXPECT_EQ(toUtf8(versionText({8, 0})).find('\r'), std::string::npos);
    const std::vector<std::string> lines = versionLines(8, 0);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[5], "");
    for (int i : {2, 3, 4, 6, 7}) EXPECT_NE(lines[static_cast<std::size_t>(i)], "") << "line " << i;
}

// Version, rights holder, contact, home page, copyright, in this order; no address that
// does not exist: the contact line points to the guide beside the exe instead, and the
// licence is said in one line.
TEST(VersionText, NamesNoAddressButTheGuideAndTheLicence) {
    const std::vector<std::string> lines = versionLines(8, 0);
    ASSERT_EQ(lines.size(), 8u);
    const char* starts[] = {"　　Bramblequill　　バージョン　8.00", "", "著作権者：", "連絡先：", "ホームページ：", "",
                            "Copyright (C) 2026 "};
    for (std::size_t i = 0; i < std::size(starts); ++i)
        EXPECT_EQ(lines[i].rfind(starts[i], 0), 0u) << "line " << i << ": " << lines[i];
    EXPECT_NE(lines[3].find("「はじめにお読みください.txt」"), std::string::npos) << lines[3];
    EXPECT_EQ(lines[7], "MIT ライセンス：無保証、再配布自由");
    const std::string text = toUtf8(versionText({8, 0}));
    for (const char* address : {"example", "@", "http", "www."})
        EXPECT_EQ(text.find(address), std::string::npos) << address;
}

// The version box takes its prompt from the system's version through versionText. While the box is
// up, the window has been made topmost at open and then released with -2. After the box it is
// topmost again, and the status line is left as it was.
TEST_F(SettingsWindowTest, VersionBoxIsShownWithTheWindowNoLongerTopmost) {
    writeIni("", {"A"});
    pf.hp.system.version = {8, 5};
    open();
    w().STATES().setCaption(u"起動成功");
    std::vector<std::string> posAtBox;
    // Set after open, so the snapshot holds open's call and the release made just before the box.
    pf.hp.system.onMessageBox = [&](const MessageBoxCall&) { posAtBox = windowPosCalls(); };
    ev().Command4_Click();

    ASSERT_EQ(pf.hp.system.messageBoxes.size(), 1u);
    const MessageBoxCall& box = pf.hp.system.messageBoxes[0];
    EXPECT_EQ(toUtf8(box.title), "Bramblequill　バージョン情報");
    EXPECT_EQ(box.style, 0);
    EXPECT_EQ(box.prompt, versionText({8, 5}));
    EXPECT_EQ(posAtBox, (std::vector<std::string>{"-1 4 19 424 522 24", "-2 4 19 424 522 24"}));
    EXPECT_EQ(windowPosCalls(),
              (std::vector<std::string>{"-1 4 19 424 522 24", "-2 4 19 424 522 24", "-1 4 19 424 522 24"}));
    EXPECT_EQ(status(), "起動成功");
}

// ---------------------------------------------------------------------------------------
// The start-up flag

TEST_F(SettingsWindowTest, EachClickOnTheCheckBoxWritesItsValue) {
    // Each click saves the flags at once: "1 1", then "1 0", then "1 1". Two rebuilds follow, and
    // the status line stays as it was.
    writeIni("C:\\def.exe", {"A"}, "1 1");
    open();
    ASSERT_EQ(rebuilds, 0);
    w().STATES().setCaption(u"削除成功");
    w().clickCheck();
    EXPECT_EQ(pf.iniUtf8(), iniText("C:\\def.exe", {"A"}, "1 0"));
    w().clickCheck();
    EXPECT_EQ(pf.iniUtf8(), iniText("C:\\def.exe", {"A"}, "1 1"));
    EXPECT_EQ(rebuilds, 2);
    EXPECT_EQ(status(), "削除成功") << "the status line is left as it was";
}

// Only 1 launches the default task at start-up. A hand-made digit other than 0 and 1
// shows an unchecked box, and no save turns it into 1 unless the user checks the box.
TEST_F(SettingsWindowTest, AStartUpDigitOtherThanOneIsNeverSavedAsOne) {
    // The digits 2, 7, 9 and x all load as an unchecked box. A later save such as a drop writes 0,
    // and only a click on the box writes 1.
    for (const std::string digit : {"2", "7", "9", "x"}) {
        SCOPED_TRACE(digit);
        writeIni("C:\\def.exe", {"A"}, "1 " + digit);
        open();
        EXPECT_EQ(w().check().value(), 0);
        dropOnList({"C:\\b.exe"});
        EXPECT_EQ(pf.iniUtf8(), iniText("C:\\def.exe", {"A", "C:\\b.exe"}, "1 0"));
        w().clickCheck();
        EXPECT_EQ(pf.iniUtf8(), iniText("C:\\def.exe", {"A", "C:\\b.exe"}, "1 1"));
    }
}

// A B with A moved down gives B A; deleting index 0 then leaves A. Each reload sets the check box
// again without a save, so the count stays at one write per action.
TEST_F(SettingsWindowTest, MovesAndDeletesReloadTheCheckBoxWithoutWritingForIt) {
    writeIni("", {"A", "B"}, "1 1");
    open();
    select(0);
    ev().B_DWN_Click();
    select(0);
    ev().Command2_Click();
    EXPECT_EQ(rebuilds, 2) << "one write for each action, none for reloading";
    EXPECT_EQ(pf.iniUtf8(), iniText("", {"A"}, "1 1"));
}

// The file a first run writes counts as read, so a click on the box is saved at once.
TEST_F(SettingsWindowTest, OnAFirstRunTheCheckBoxIsSavedAtOnce) {
    open();
    ASSERT_EQ(rebuilds, 1);
    w().clickCheck();
    EXPECT_EQ(pf.iniUtf8(), "TITLE = Bramblequill\r\nDEFLT = 1 1\r\n\r\n");
    EXPECT_EQ(rebuilds, 2);
    w().clickCheck();
    EXPECT_EQ(pf.iniUtf8(), "TITLE = Bramblequill\r\nDEFLT = 1 0\r\n\r\n");
}

// With the first run's file never created, nothing was read. A click stays unsaved even after the
// failure is cleared.
TEST_F(SettingsWindowTest, AFirstRunThatCouldNotWriteTheFileSavesNoClick) {
    pf.hp.files.failStep = [](FileStep s) { return s == FileStep::Create; };
    open();
    pf.hp.files.failStep = nullptr;
    w().clickCheck();
    EXPECT_FALSE(pf.exists("app/Bramblequill.ini")) << "the box was never read from or written to a file";
}

// ---------------------------------------------------------------------------------------
// Laying out

TEST_F(SettingsWindowTest, ResizingLaysOutListButtonsAndStatusLine) {
    // A user resize sets the list and status widths to the form width minus 120. It sets the list
    // height to the form height minus 2135, the button tops to height minus 1200, and the status
    // top to height minus 610. For 9000 x 4000 that gives 8880, 1865, 2800 and 3390. A width of
    // 120 or less keeps the last width, and a height of 2135 or less keeps the last height and
    // tops. The status line is cleared each time.
    struct Case {
        double width, height;
        double listWidth, listHeight, buttonTop, statesTop;  // what the controls then show
    } steps[] = {
        {6360, 7830, 6240, 5695, 6630, 7220},
        {9000, 4000, 8880, 1865, 2800, 3390},
        {121, 2136, 1, 1, 936, 1526},
        {120, 2136, 1, 1, 936, 1526},     // too narrow: the width stays
        {500, 2135, 380, 1, 936, 1526},   // too low: the height and the tops stay
        {120, 2135, 380, 1, 936, 1526},   // neither
        {0, 0, 380, 1, 936, 1526},
        {7000, 8000, 6880, 5865, 6800, 7390},
    };
    writeIni("", {});
    open();
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        w().STATES().setCaption(u"削除成功");
        w().resizeByUser(s.width, s.height);
        EXPECT_EQ(w().List1().width(), s.listWidth);
        EXPECT_EQ(w().STATES().width(), s.listWidth);
        EXPECT_EQ(w().List1().height(), s.listHeight);
        for (platform::Button* b : {&w().Command1(), &w().Command2(), &w().Command3(), &w().Command4(),
                                    &w().B_UP(), &w().B_DWN()})
            EXPECT_EQ(b->top(), s.buttonTop);
        EXPECT_EQ(w().STATES().top(), s.statesTop);
        EXPECT_EQ(status(), "");
        // Nothing else moves.
        EXPECT_EQ(w().Command5().top(), 40);
        EXPECT_EQ(w().B_DWN().left(), 120);
        EXPECT_EQ(w().Command1().left(), 5040);
        EXPECT_EQ(w().DEF().top(), 600);
        EXPECT_EQ(w().DEF().width(), 10335);
        EXPECT_EQ(w().List1().top(), 900);
        EXPECT_EQ(w().Check1().top(), 600);
    }
}

// ---------------------------------------------------------------------------------------
// Topmost

TEST_F(SettingsWindowTest, TopmostPassesTheWindowsOwnPlaceInPixelsHalvesToEven) {
    // SetFormTopmost divides the form's twips by twipsX or twipsY and rounds halves to even: 337.5
    // / 15 = 22.5 gives 22, and 352.5 / 15 = 23.5 gives 24. The last case, 337.4 and 352.6, shows
    // values off the half round to the nearest as usual. A release of 0 asks for -1, while 1 and
    // -1 both ask for -2, and the flags are 24 each time.
    struct Case {
        double twipsX, twipsY, left, top, width, height;
        const char* call;  // "x y cx cy" in pixels
    } cases[] = {
        {15, 15, 337.5, 352.5, 6360, 7830, "22 24 424 522"},    // 22.5 → 22, 23.5 → 24
        {15, 15, 367.5, 382.5, 6367.5, 7837.5, "24 26 424 522"},  // 24.5, 25.5; 424.5, 522.5
        {15, 15, 330, 345, 6352.5, 7822.5, "22 23 424 522"},    // 423.5 → 424, 521.5 → 522
        {15, 15, -337.5, -352.5, 15, 15, "-22 -24 1 1"},
        {15, 15, 7.5, 22.5, 0, 0, "0 2 0 0"},                   // 0.5 → 0, 1.5 → 2
        {12, 12, 270, 282, 6360, 7830, "22 24 530 652"},        // 22.5, 23.5; 530, 652.5 → 652
        {12, 20, 270, 450, 6366, 7830, "22 22 530 392"},        // 530.5 → 530, 22.5 → 22, 391.5 → 392
        {15, 15, 337.4, 352.6, 6360, 7830, "22 24 424 522"},
    };
    writeIni("", {});
    open();
    // The headless form allows setting position and size in twips directly.
    HeadlessForm& f = w().headlessForm();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        pf.hp.system.twipsX = c.twipsX;
        pf.hp.system.twipsY = c.twipsY;
        f.move(c.left, c.top);
        f.resizeTo(c.width, c.height);
        for (std::int16_t release : {0, 1, -1}) {
            // Cleared so that only this call is found.
            pf.hp.journal.lines.clear();
            SetFormTopmost(w().form(), release, pf.hp.system);
            EXPECT_EQ(windowPosCalls(), std::vector<std::string>{std::string(release == 0 ? "-1 " : "-2 ") +
                                                                 c.call + " 24"});
        }
    }
}

// ---------------------------------------------------------------------------------------
// Saves that fail

class FailingSave : public SettingsWindowTest {
protected:
    // The file before the action; the window must show exactly this afterwards.
    const std::vector<std::string> entries{"C:\\a.exe", "C:\\b.exe", "C:\\app\\Mail.lnk"};
    // The file's flags are "1 0", which is why a window showing it has its box at 0.
    std::string file() { return iniText("C:\\def.exe", entries); }
    // After a failed save the window must show the file as it stands, with no leftover .new file
    // beside it.
    void expectWindowShowsTheFile(const std::string& text) {
        EXPECT_EQ(status(), text);
        EXPECT_EQ(pf.iniUtf8(), file()) << "the file changed";
        EXPECT_EQ(items(), entries);
        EXPECT_EQ(def(), "C:\\def.exe");
        EXPECT_EQ(w().check().value(), 0);
        EXPECT_FALSE(pf.exists("app/Bramblequill.ini.new"));
    }
};

// Each action meets each failure in turn. The status line names the action's verb, the file and
// window stay as before, and Mail.lnk survives. The delete action selects that entry, so a copy
// removed before a failed save would show up here.
TEST_F(FailingSave, EachActionSaysItCouldNotWriteAndShowsTheFileAsItIs) {
    struct Action {
        const char* noun;
        std::function<void()> act;
    } actions[] = {
        {"移動", [this] { select(0); ev().B_DWN_Click(); }},
        {"移動", [this] { select(1); ev().B_UP_Click(); }},
        {"削除", [this] { select(2); ev().Command2_Click(); }},
        {"登録", [this] { dropOnList({"C:\\new.exe"}); }},
        {"登録", [this] { dropOnDef({"C:\\new.exe"}); }},
        {"設定", [this] { w().clickCheck(); }},
    };
    // The returned maker arms a predicate that fails every occurrence of the given step.
    auto failing = [this](FileStep step) {
        return [this, step] { pf.hp.files.failStep = [step](FileStep s) { return s == step; }; };
    };
    struct Failure {
        const char* name;
        std::function<void()> make;
    } failures[] = {
        {"read-only file", [this] { makeReadOnly("app/Bramblequill.ini"); }},
        {"create fails", failing(FileStep::Create)},
        {"write fails", failing(FileStep::Write)},
        {"flush fails", failing(FileStep::Flush)},
        {"replace fails", failing(FileStep::Replace)},
    };
    for (const auto& f : failures) {
        for (std::size_t a = 0; a < std::size(actions); ++a) {
            SCOPED_TRACE(std::string(f.name) + ", action " + std::to_string(a));
            // Each pair starts from the same file and copy, and from no armed failure. The failure
            // is made only after open, so loading succeeds.
            std::filesystem::remove(pf.host("app/Bramblequill.ini"));
            pf.hp.files.failStep = nullptr;
            pf.write("app/Mail.lnk", "copy");
            pf.writeIni(file());
            open();
            f.make();
            actions[a].act();
            expectWindowShowsTheFile(std::string(actions[a].noun) + "失敗：設定ファイルに書き込めません。");
            EXPECT_TRUE(pf.exists("app/Mail.lnk")) << "a copy went with an entry that stayed";
        }
    }
}

// A program folder the launcher cannot write to (Program Files, a read-only medium):
// asking for the set-up would mislead, as nothing registered could be kept. The one box
// of the start says which folder and where to move the launcher instead.
TEST_F(FailingSave, AFirstRunThatCannotCreateTheFileNamesTheFolderInsteadOfAskingForTheSetUp) {
    // On a first run that cannot create the file, whether Create fails or a read-only lock file is
    // in the way, no settings file appears. The status line shows the write failure, and a single
    // warning box, style 48, names the folder instead of asking for the set-up. The window is
    // still shown.
    struct Case {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"the file cannot be made", [this] { pf.hp.files.failStep = [](FileStep s) { return s == FileStep::Create; }; }},
        {"the lock file cannot be made",
         [this] {
             // An existing read-only lock file beside the settings file stops the save before the
             // settings file is made.
             pf.write("app/Bramblequill.ini.lock", "");
             makeReadOnly("app/Bramblequill.ini.lock");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pf.hp.files.failStep = nullptr;
        pf.hp.system.messageBoxes.clear();
        c.make();
        open();
        EXPECT_FALSE(pf.exists("app/Bramblequill.ini"));
        EXPECT_EQ(status(), "登録失敗：設定ファイルに書き込めません。");
        ASSERT_EQ(pf.hp.system.messageBoxes.size(), 1u);
        const MessageBoxCall& box = pf.hp.system.messageBoxes[0];
        EXPECT_EQ(toUtf8(box.prompt),
                  "このフォルダーには書き込めないため、設定を保存できません。\r\n\r\nC:\\app\r\n\r\n"
                  "ランチャーのファイルを、ご自分で作ったフォルダー（例：C:\\Tools\\Bramblequill）に移してから"
                  "起動して下さい。");
        EXPECT_EQ(box.style, 48);
        EXPECT_EQ(toUtf8(box.title), "設定");
        EXPECT_TRUE(w().form().visible());
    }
}

TEST_F(FailingSave, AFileThatCannotBeReadIsNeverWrittenOver) {
    pf.writeIni(file());
    pf.write("app/Mail.lnk", "the user's copy");
    // A network shortcut dropped on the list would register a copy named Mail.lnk in the program
    // folder. The user's own Mail.lnk must not be replaced by it.
    pf.write("net/Mail.lnk", networkShortcut());
    pf.hp.files.failRead = [](TextView path) { return path == u"C:\\app\\Bramblequill.ini"; };
    open();
    EXPECT_EQ(status(), "読込失敗：設定ファイルを読めません。");
    // An unreadable file is not a missing one, so no set-up box appears.
    EXPECT_TRUE(pf.hp.system.messageBoxes.empty()) << "an unreadable file is no first run";
    EXPECT_TRUE(items().empty());

    dropOnList({"C:\\new.exe"});
    EXPECT_EQ(status(), "登録失敗：設定ファイルを読めません。");
    EXPECT_TRUE(items().empty());
    dropOnList({"C:\\net\\Mail.lnk"});
    EXPECT_EQ(status(), "登録失敗：設定ファイルを読めません。");
    EXPECT_EQ(pf.read("app/Mail.lnk"), "the user's copy") << "a copy replaced a file the unread list may name";
    dropOnDef({"C:\\new.exe"});
    EXPECT_EQ(status(), "登録失敗：設定ファイルを読めません。");
    // A drop on DEF is refused, and the caption stays empty rather than showing what could not be
    // saved.
    EXPECT_EQ(def(), "") << "the window shows a default task that was not saved";
    w().clickCheck();
    EXPECT_EQ(pf.iniUtf8(), file());

    // Readable again, the window shows the file and saves work.
    pf.hp.files.failRead = nullptr;
    // Once reads work again, a reload fills the window and saves are accepted.
    form->reload();
    EXPECT_EQ(items(), entries);
    dropOnList({"C:\\new.exe"});
    EXPECT_EQ(status(), "登録成功");
}

// After the reload fails, the window shows nothing. A click on the box is refused with the
// read-failure text, and the box goes back to 0 instead of keeping the clicked value.
TEST_F(FailingSave, AFileThatTurnsUnreadableRefusesTheCheckBoxAndShowsNothingUnsaved) {
    pf.writeIni(file());
    open();
    pf.hp.files.failRead = [](TextView path) { return path == u"C:\\app\\Bramblequill.ini"; };
    form->reload();  // the file changed behind the window's back and is locked now
    w().clickCheck();
    EXPECT_EQ(status(), "設定失敗：設定ファイルを読めません。");
    EXPECT_EQ(pf.iniUtf8(), file());
    EXPECT_EQ(w().check().value(), 0) << "the box shows a value that was not saved";
    EXPECT_EQ(def(), "");
    EXPECT_TRUE(items().empty());
}

// Read-only is armed after open, so the load succeeds and only the delete's save fails. The copy
// stays, since its entry was never removed from the file.
TEST_F(FailingSave, ADeletedEntrysCopyStaysWhenTheSaveFails) {
    pf.write("app/Mail.lnk", "copy");
    pf.writeIni(file());
    open();
    makeReadOnly("app/Bramblequill.ini");
    select(2);
    ev().Command2_Click();
    EXPECT_EQ(status(), "削除失敗：設定ファイルに書き込めません。");
    EXPECT_TRUE(pf.exists("app/Mail.lnk"));
    EXPECT_EQ(items(), entries);
}

}  // namespace
}  // namespace bq::test

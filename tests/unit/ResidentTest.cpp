// The resident form: start-up order, the tray icon's record and messages, the popup
// with its fixed commands, and shutdown.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "resident/Form00.h"
#include "resident/TrayIcon.h"
#include "settings/Form01.h"

namespace bq::test {
namespace {

// Reads a little-endian 32-bit field of the notify record at the given offset. The top byte is
// widened to unsigned before the shift by 24, so the high bit cannot go through a signed int.
std::uint32_t u32(const platform::NotifyRecord& r, std::size_t offset) {
    return r.bytes[offset] | (r.bytes[offset + 1] << 8) | (r.bytes[offset + 2] << 16) |
           (static_cast<std::uint32_t>(r.bytes[offset + 3]) << 24);
}

// The tip field is the 64 bytes from offset 24 of the record, with its NUL and padding included.
std::string tipOf(const platform::NotifyRecord& r) {
    return std::string(reinterpret_cast<const char*>(r.bytes.data() + 24), 64);
}

class ResidentTest : public ::testing::Test {
protected:
    // The form is kept in form00 rather than returned by value. This lets callbacks that capture
    // this reach it after start returns, and lets a test reset it between cases.
    Form00& start() {
        form00 = std::make_unique<Form00>(pf.hp.platform());
        form00->Form_Load();
        return *form00;
    }
    HeadlessResidentWindow& resident() { return *pf.hp.forms.resident; }
    Journal& journal() { return pf.hp.journal; }
    HeadlessSystem& sys() { return pf.hp.system; }
    // Chooses the popup item with this id when the menu next opens.
    void choose(std::uint32_t id) {
        // The same id is returned every time the popup opens, until onPopup is replaced.
        resident().onPopup = [id](HeadlessResidentWindow&) { return std::optional<std::uint32_t>(id); };
    }
    std::vector<std::string> popupTexts() {
        std::vector<std::string> out;
        for (auto* i : resident().popupItems()) out.push_back(toUtf8(i->caption));
        return out;
    }

    ProgramFolder pf;
    std::unique_ptr<Form00> form00;
};

TEST_F(ResidentTest, StartUpReadsTheFileThenRegistersTheIconWithTheTitle) {
    pf.writeIni("TITLE = 道具箱\r\nDEFLT = 1 0\r\nC:\\app\\x.exe\r\nC:\\Docs\r\n");
    Form00& f = start();
    EXPECT_EQ(f.shared().iniPath, u"C:\\app\\Bramblequill.ini");
    EXPECT_EQ(f.shared().maxEntries, 30);
    EXPECT_EQ(f.shared().launcherTitle, u"道具箱");

    // Journal positions fix the start-up order. The form moves off-screen before any shell icon is
    // fetched, menu faces are set before the caption, and the caption is set before the icon is
    // added with notifyIcon 0. find gives a negative value when the line is absent, hence the
    // ASSERT_GE.
    const int moved = journal().find("Form00.move -10000 -10000");
    const int caption = journal().find("Form00.caption 道具箱");
    const int added = journal().find("notifyIcon 0");
    ASSERT_GE(moved, 0);
    EXPECT_LT(moved, journal().find("shellFileIcon")) << "the form is off-screen before the menu is built";
    EXPECT_LT(journal().find("setMenuItemFace"), caption) << "the menu is built before the caption is set";
    EXPECT_LT(caption, added);
    EXPECT_FALSE(resident().headlessForm().visible());
    EXPECT_FALSE(journal().has("Form01.created"));
    EXPECT_TRUE(sys().starts.empty());
    EXPECT_TRUE(sys().shellOpens.empty());

    ASSERT_EQ(sys().notifications.size(), 1u);
    const auto& r = sys().notifications[0].record;
    // The record is checked field by field. Its first field holds its own size, 88 bytes, then the
    // window handle and id 1. Offset 20 holds the form's icon handle.
    EXPECT_EQ(u32(r, 0), 88u);
    EXPECT_EQ(u32(r, 4), resident().form().hwnd());
    EXPECT_EQ(u32(r, 8), 1u);
    EXPECT_EQ(u32(r, 12), 7u);
    EXPECT_EQ(u32(r, 16), 512u);
    EXPECT_EQ(u32(r, 20), resident().form().iconHandle());
    EXPECT_NE(u32(r, 20), 0u) << "the built-in icon";
    // The tip is the title in the code page, then one NUL, then spaces to 64 bytes. The three
    // double-byte characters take 6 bytes, and with the NUL that leaves 64 - 7 spaces.
    EXPECT_EQ(tipOf(r), pf.hp.codePage.toAnsi(u"道具箱") + '\0' + std::string(64 - 7, ' '));
}

TEST_F(ResidentTest, ASecondStartShowsTheDoubleStartBoxAndEnds) {
    pf.writeIni("TITLE = T\r\nDEFLT = 1 1\r\nC:\\app\\x.exe\r\n");
    // With another instance reported, the load shows only the double-start box and ends. No icon
    // is added, the file is not read and nothing is launched.
    sys().anotherInstance = true;
    start();
    ASSERT_EQ(sys().messageBoxes.size(), 1u);
    EXPECT_EQ(sys().messageBoxes[0].prompt, u"常駐してます！\n２重起動です！");
    EXPECT_EQ(sys().messageBoxes[0].title, u"２重起動エラー");
    EXPECT_EQ(sys().messageBoxes[0].style, 16);
    EXPECT_TRUE(sys().ended);
    EXPECT_TRUE(sys().notifications.empty());
    EXPECT_FALSE(journal().has("shellFileIcon")) << "no file is read";
    EXPECT_TRUE(sys().shellOpens.empty());
    EXPECT_TRUE(sys().starts.empty());
}

// The comparison works on whole path parts and ignores letter case and a trailing backslash on
// either side. Temp2 is not under Temp, a parent is not under its child, another drive never
// matches, and an empty folder contains nothing.
TEST(TemporaryFolder, AFolderLiesUnderAnotherByWholeNamesInAnyLetterCase) {
    struct Case {
        const char16_t* folder;
        const char16_t* under;
        bool lies;
    } cases[] = {
        {u"C:\\Users\\u\\AppData\\Local\\Temp\\Temp1_bq.zip", u"C:\\Users\\u\\AppData\\Local\\Temp", true},
        {u"C:\\USERS\\U\\APPDATA\\LOCAL\\TEMP\\Temp1_bq.zip", u"c:\\users\\u\\appdata\\local\\temp\\", true},
        {u"C:\\Users\\u\\AppData\\Local\\Temp", u"C:\\Users\\u\\AppData\\Local\\Temp\\", true},
        {u"C:\\Temp\\a\\b", u"C:\\", true},
        {u"C:\\Users\\u\\AppData\\Local\\Temp2\\bq", u"C:\\Users\\u\\AppData\\Local\\Temp", false},
        {u"C:\\Users\\u\\AppData\\Local", u"C:\\Users\\u\\AppData\\Local\\Temp", false},
        {u"D:\\Users\\u\\AppData\\Local\\Temp\\x", u"C:\\Users\\u\\AppData\\Local\\Temp", false},
        {u"C:\\Tools", u"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.folder) + " under " + toUtf8(c.under));
        EXPECT_EQ(folderLiesUnder(c.folder, c.under), c.lies);
    }
}

// Explorer runs an exe that is double-clicked inside a zip from a copy in the user's
// temporary folder. The launcher says to unpack first and ends there, before it looks for
// another launcher, and writes nothing: no settings file, no lock, no icon.
TEST(TemporaryFolder, AStartFromTheTemporaryFolderSaysToUnpackAndWritesNothing) {
    // The folder an exe runs from when it is started from inside a zip: a copy under the temporary
    // folder.
    const char16_t* const zipCopy = u"C:\\Users\\taro.yamada\\AppData\\Local\\Temp\\Temp1_bramblequill800-win32.zip";
    struct Case {
        const char* what;
        const char16_t* folder;
        const char16_t* temp;
        bool shortNames;
        bool refused;
    } cases[] = {
        {"inside, as named", zipCopy, u"C:\\Users\\taro.yamada\\AppData\\Local\\Temp\\", false, true},
        {"inside, the temporary folder named in its short form", zipCopy,
         u"C:\\Users\\TARO~1.YAM\\AppData\\Local\\Temp", true, true},
        {"the temporary folder itself", u"C:\\Users\\taro.yamada\\AppData\\Local\\Temp",
         u"C:\\Users\\taro.yamada\\AppData\\Local\\Temp", false, true},
        {"beside it", u"C:\\Users\\taro.yamada\\AppData\\Local\\Temp2",
         u"C:\\Users\\taro.yamada\\AppData\\Local\\Temp", false, false},
        {"no temporary folder", zipCopy, u"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFolder pf;
        pf.write("Users/taro.yamada/AppData/Local/Temp/Temp1_bramblequill800-win32.zip/bramblequill.exe", "MZ");
        pf.write("Users/taro.yamada/AppData/Local/Temp2/bramblequill.exe", "MZ");
        // The temporary folder is given in a short spelling that the fake file system maps to the
        // long one. The case still expects a refusal.
        if (c.shortNames) pf.hp.files.giveShortName(u"C:\\Users\\taro.yamada", u"C:\\Users\\TARO~1.YAM");
        pf.hp.system.folder = c.folder;
        pf.hp.system.temp = c.temp;
        pf.hp.system.anotherInstance = true;  // the refusal comes before the double start's box
        // The drive prefix (three characters) is dropped and backslashes become slashes. This
        // gives the host path whose listing is compared before and after, to show that nothing was
        // created there.
        const std::string folder = toUtf8(c.folder).substr(3);
        std::string hostFolder;
        for (char ch : folder) hostFolder += ch == '\\' ? '/' : ch;
        const auto before = pf.names(hostFolder);
        Form00 f(pf.hp.platform());
        f.Form_Load();
        ASSERT_EQ(pf.hp.system.messageBoxes.size(), 1u);
        const MessageBoxCall& box = pf.hp.system.messageBoxes[0];
        // When the start is not refused, the only box is the double-start one. So the check
        // passed, and the instance check ran next.
        if (!c.refused) {
            EXPECT_EQ(box.title, u"２重起動エラー");
            continue;
        }
        EXPECT_EQ(box.title, u"起動エラー");
        EXPECT_EQ(box.style, 48);
        EXPECT_EQ(box.prompt, temporaryFolderText(c.folder));
        EXPECT_TRUE(pf.hp.system.ended);
        EXPECT_TRUE(f.ended());
        // The listing is unchanged: neither a settings file nor a lock was left in the folder.
        EXPECT_EQ(pf.names(hostFolder), before);
        EXPECT_TRUE(pf.hp.system.notifications.empty());
        EXPECT_FALSE(pf.hp.journal.has("Form01.created"));
    }
    // The refusal text for the zip copy contains the expected phrases and both the zip folder's
    // name and the exe's name.
    const std::string text = toUtf8(temporaryFolderText(zipCopy));
    for (const char* words : {"一時フォルダー", "すべて展開", "Temp1_bramblequill800-win32.zip", "bramblequill.exe"})
        EXPECT_NE(text.find(words), std::string::npos) << words;
}

TEST_F(ResidentTest, FirstRunShowsOnlyTheFixedCommandsAndOpensTheSettingsWindow) {
    int fileWhenBoxShown = -1;
    // Records whether the settings file existed when a box appeared: 1 or 0, or -1 if no box was
    // shown at all.
    sys().onMessageBox = [&](const MessageBoxCall&) { fileWhenBoxShown = pf.exists("app/Bramblequill.ini"); };
    Form00& f = start();
    EXPECT_EQ(f.shared().launcherTitle, u"Bramblequill");
    // The default title is 12 bytes, then the NUL, then 51 spaces to fill the 64-byte field.
    EXPECT_EQ(tipOf(sys().notifications.at(0).record), std::string("Bramblequill") + '\0' + std::string(51, ' '));
    // With no entries, the popup holds the separator and the three fixed commands only, and no
    // entry face is set.
    EXPECT_EQ(popupTexts(), (std::vector<std::string>{"-", " 全ｳｨﾝﾄﾞｳを最小化", " 設定", " 終了"}));
    EXPECT_FALSE(journal().has("setMenuItemFace"));
    // The tray icon is added before the settings window is created.
    EXPECT_LT(journal().find("notifyIcon 0"), journal().find("Form01.created"));
    ASSERT_NE(f.settingsWindow(), nullptr);
    EXPECT_TRUE(pf.hp.forms.settings->headlessForm().visible());
    // The first run writes the default title, flags "1 0" and an empty line.
    EXPECT_EQ(pf.iniBytes(), "TITLE = Bramblequill\r\nDEFLT = 1 0\r\n\r\n");
    EXPECT_EQ(fileWhenBoxShown, 1) << "the set-up box comes after the file is written";
    EXPECT_EQ(sys().messageBoxes.at(0).title, u"設定");
}

// A "." in the launcher's own folder path names every shortcut copied there after that
// folder. The first run's set-up box says so, with the name and a folder to move to; a
// later start, with the file made, shows no box at all.
TEST(FolderWithADot, TheFirstRunSaysOnceWhichNameTheMenuWillShow) {
    struct Case {
        const char* host;
        const char16_t* folder;
        const char* shown;  // null: nothing said
    } cases[] = {
        {"Users/taro.yamada/Tools", u"C:\\Users\\taro.yamada\\Tools", "taro"},
        {"OneDrive - Contoso Ltd./デスクトップ/bq", u"C:\\OneDrive - Contoso Ltd.\\デスクトップ\\bq",
         "OneDrive - Contoso Ltd"},
        {"Tools/Bramblequill", u"C:\\Tools\\Bramblequill", nullptr},
    };
    // Each case uses a fresh folder with the exe placed under the case's host path. The system
    // reports that path as the launcher's folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        ProgramFolder pf;
        pf.write(std::string(c.host) + "/bramblequill.exe", "MZ");
        pf.hp.system.folder = c.folder;
        {
            // The braces destroy the first form before the second start in the same folder.
            Form00 f(pf.hp.platform());
            f.Form_Load();
        }
        ASSERT_EQ(pf.hp.system.messageBoxes.size(), 1u);
        const std::string prompt = toUtf8(pf.hp.system.messageBoxes[0].prompt);
        EXPECT_EQ(prompt.rfind("初期設定を行って下さい\r\n", 0), 0u) << prompt;
        if (c.shown) {
            // When the path has a dot, the prompt sets the folder apart in its own paragraph,
            // names the case's expected menu name, and gives a dot-free example folder.
            EXPECT_NE(prompt.find("\r\n\r\n" + toUtf8(c.folder) + "\r\n\r\n"), std::string::npos) << prompt;
            EXPECT_NE(prompt.find(std::string("メニューにみな「") + c.shown + "」と表示されます"), std::string::npos)
                << prompt;
            EXPECT_NE(prompt.find("（例：C:\\Tools\\Bramblequill）"), std::string::npos) << prompt;
        } else {
            // A path without a dot leaves out any mention of the dot.
            EXPECT_EQ(prompt.find("「.」"), std::string::npos) << prompt;
        }
        EXPECT_TRUE(pf.exists(std::string(c.host) + "/Bramblequill.ini"));
        Form00 again(pf.hp.platform());
        again.Form_Load();
        // The second start finds the file made and shows no further box.
        EXPECT_EQ(pf.hp.system.messageBoxes.size(), 1u) << "said once";
    }
}

// Only a second DEFLT digit of exactly 1 launches. The first digit does not matter, and a 7 or a
// missing value launches nothing.
TEST_F(ResidentTest, OnlyAStartUpDigitOfOneLaunchesItemZeroAfterTheIconIsAdded) {
    struct Case {
        const char* flags;
        bool launches;
    } cases[] = {{"DEFLT = 1 1", true}, {"DEFLT = 0 1", true}, {"DEFLT = 1 0", false}, {"DEFLT = 1 7", false},
                 {"DEFLT", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        ProgramFolder local;
        // An empty line comes before memo.txt, yet memo.txt is launched as item 0, so the empty
        // line is not an entry.
        local.writeIni(std::string("TITLE = T\r\n") + c.flags + "\r\n\r\nC:\\Docs\\memo.txt\r\n");
        Form00 f(local.hp.platform());
        f.Form_Load();
        Journal& j = local.hp.journal;
        ASSERT_EQ(local.hp.system.shellOpens.size(), c.launches ? 1u : 0u);
        if (c.launches) {
            EXPECT_EQ(local.hp.system.shellOpens[0].file, u"C:\\Docs\\memo.txt") << "the first entry is item 0";
            // The start-up launch comes after the tray icon is added.
            EXPECT_LT(j.find("notifyIcon 0"), j.find("shellExecute"));
        }
    }
}

// Two values launch and two open the popup, one of each a fractional float. Every value near them
// does nothing, so matching is by exact value.
TEST_F(ResidentTest, TrayMessagesAreDecodedByExactValue) {
    struct Case {
        float x;
        const char* action;
    } cases[] = {{515.0f, "launch"}, {410.4f, "launch"}, {517.0f, "popup"}, {413.6f, "popup"}, {513.0f, "none"},
                 {412.0f, "none"},   {516.0f, "none"},   {512.0f, "none"},  {514.0f, "none"},  {410.0f, "none"}};
    pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\nC:\\Docs\\memo.txt\r\n");
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        const std::size_t launches = sys().shellOpens.size();
        const int popups = resident().popups;
        resident().trayMessage(c.x);
        EXPECT_EQ(sys().shellOpens.size() - launches, std::string(c.action) == "launch" ? 1u : 0u);
        EXPECT_EQ(resident().popups - popups, std::string(c.action) == "popup" ? 1 : 0);
    }
}

TEST_F(ResidentTest, ThePopupOpensOffScreenAndTheFormHidesAgain) {
    pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\n\r\n");
    start();
    // Only the journal lines written from here on are compared: move off-screen, show, event pump,
    // popup, then hide.
    const int from = static_cast<int>(journal().lines.size());
    resident().trayMessage(517);
    std::vector<std::string> seen(journal().lines.begin() + from, journal().lines.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"Form00.move -10000 -10000", "Form00.show", "doEvents", "popupMenu 2",
                                              "Form00.hide"}));
}

TEST_F(ResidentTest, MinimizeAllPressesAndReleasesWindowsKeyAndM) {
    pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\n\r\n");
    start();
    choose(HeadlessResidentWindow::kSmallId);
    resident().trayMessage(517);
    ASSERT_EQ(sys().keys.size(), 4u);
    // Pairs of key code and flags: both keys pressed, then released in reverse order. The scan
    // code and the extra value stay zero.
    const std::pair<int, unsigned> expected[] = {{91, 0}, {77, 0}, {77, 2}, {91, 2}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sys().keys[i].vk, expected[i].first);
        EXPECT_EQ(sys().keys[i].flags, expected[i].second);
        EXPECT_EQ(sys().keys[i].scan, 0);
        EXPECT_EQ(sys().keys[i].extra, 0u);
    }
}

TEST_F(ResidentTest, TheSettingsCommandShowsOneWindowOnly) {
    pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\n\r\n");
    Form00& f = start();
    // Choosing the settings command twice creates one window. The second choice does not load
    // another.
    choose(HeadlessResidentWindow::kSetId);
    resident().trayMessage(517);
    resident().trayMessage(517);
    EXPECT_EQ(pf.hp.forms.settingsWindowsCreated, 1);
    // Closed, then chosen again: a new window is loaded.
    pf.hp.forms.settings->events().Command1_Click();
    EXPECT_EQ(f.settingsWindow(), nullptr);
    resident().trayMessage(517);
    EXPECT_EQ(pf.hp.forms.settingsWindowsCreated, 2);
    EXPECT_NE(f.settingsWindow(), nullptr);
}

TEST_F(ResidentTest, ExitRemovesTheIconThenEndsEvenWithTheSettingsWindowOpen) {
    pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\n\r\n");
    Form00& f = start();
    choose(HeadlessResidentWindow::kSetId);
    resident().trayMessage(517);
    choose(HeadlessResidentWindow::kEndId);
    resident().trayMessage(517);
    // Exit sends a second notification with message 2 and the record from trayDeleteRecord. That
    // record holds only the size 88, the window and id 1, and every byte from offset 12 is zero.
    ASSERT_EQ(sys().notifications.size(), 2u);
    EXPECT_EQ(sys().notifications[1].message, 2u);
    platform::NotifyRecord expected = trayDeleteRecord(resident().form().hwnd());
    EXPECT_EQ(sys().notifications[1].record.bytes, expected.bytes);
    EXPECT_EQ(u32(expected, 0), 88u);
    EXPECT_EQ(u32(expected, 8), 1u);
    for (std::size_t i = 12; i < 88; ++i) EXPECT_EQ(expected.bytes[i], 0) << i;
    // The icon is removed before the program ends.
    EXPECT_LT(journal().find("notifyIcon 2"), journal().find("endProgram"));
    EXPECT_TRUE(f.ended());
    // Only the first popup's hide runs. The exit command ends the program inside the second popup,
    // so that popup's closing hide never happens.
    EXPECT_EQ(journal().count("Form00.hide"), 1) << "nothing runs after the end";
}

TEST_F(ResidentTest, AHiddenItemZeroStartsNothing) {
    // After the default task and every entry were removed, item 0 is hidden but still holds
    // the entry it showed last: neither a double click nor the start-up flag may start it.
    pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\nC:\\Docs\\a.txt\r\n");
    Form00& f = start();
    // The file loses every entry while the start-up flag is turned on. The rebuilt menu hides item
    // 0 but leaves its tag.
    pf.writeIni("TITLE = T\r\nDEFLT = 1 1\r\n\r\n");
    f.BuildTrayMenu();
    EXPECT_FALSE(resident().P_TSK(0).visible());
    EXPECT_EQ(resident().P_TSK(0).tag(), u"C:\\Docs\\a.txt");
    // Neither the double click nor the fractional value launches the hidden item. The checks at
    // the end show this.
    resident().trayMessage(515);
    resident().trayMessage(410.4f);

    // The start-up flag with no entry, and with no file at all.
    for (const char* ini : {"TITLE = T\r\nDEFLT = 1 1\r\n\r\n", ""}) {
        SCOPED_TRACE(ini);
        ProgramFolder local;
        if (*ini) local.writeIni(ini);
        Form00 other(local.hp.platform());
        other.Form_Load();
        local.hp.forms.resident->trayMessage(515);
        EXPECT_TRUE(local.hp.system.shellOpens.empty());
        EXPECT_TRUE(local.hp.system.starts.empty());
        // Nothing was started, so no launch failure box appears either.
        EXPECT_FALSE(local.hp.journal.has("messageBox 起動失敗"));
    }
    EXPECT_TRUE(sys().shellOpens.empty());
    EXPECT_TRUE(sys().starts.empty());
    EXPECT_TRUE(sys().messageBoxes.empty());
}

TEST_F(ResidentTest, WhileAFailureBoxFromThePopupIsOpenTheMenuIsTheCurrentOne) {
    // Item 1 of the popup fails to start; while its box is open the file changes (a save of
    // the settings window, or a notice from the console tool), then the user double-clicks
    // the icon and opens the popup again.
    pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\nC:\\Docs\\old.txt\r\nC:\\nowhere\\x.exe -a\r\n");
    Form00& f = start();
    std::vector<std::vector<std::string>> shownInSecondPopup;
    bool changed = false;
    // Runs once, while the launch failure box is open. It rewrites the file, reports the change
    // and checks that the menu is rebuilt at once. It then double-clicks, and opens the popup
    // again choosing item 0.
    sys().onMessageBox = [&](const MessageBoxCall& box) {
        if (box.title != u"起動失敗" || changed) return;
        changed = true;
        pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\nC:\\Docs\\new.txt\r\n");
        f.SettingsFileChanged();
        EXPECT_EQ(resident().P_TSK(0).tag(), u"C:\\Docs\\new.txt") << "built at once";
        EXPECT_FALSE(resident().P_TSK(1).visible());
        resident().trayMessage(515);
        resident().onPopup = [&](HeadlessResidentWindow& w) {
            std::vector<std::string> tags;
            for (const auto* item : w.popupItems())
                if (item->id >= 1000 && item->id < 1031) tags.push_back(toUtf8(item->tag()));
            shownInSecondPopup.push_back(tags);
            return std::optional<std::uint32_t>(1000u);
        };
        resident().trayMessage(517);
    };
    // The popup chooses 1001, the second entry, whose program does not exist, so its launch fails.
    choose(1001);
    resident().trayMessage(517);
    ASSERT_TRUE(changed);
    ASSERT_EQ(sys().messageBoxes.size(), 1u);
    EXPECT_TRUE(sys().starts.empty());
    std::vector<std::string> opened;
    for (const auto& open : sys().shellOpens) opened.push_back(toUtf8(open.file));
    // Both the double click and item 0 of the second popup open the new entry. Neither opens the
    // old one.
    EXPECT_EQ(opened, (std::vector<std::string>{"C:\\Docs\\new.txt", "C:\\Docs\\new.txt"}))
        << "the double click and the second popup's item 0 start the new entry";
    EXPECT_EQ(shownInSecondPopup, (std::vector<std::vector<std::string>>{{"C:\\Docs\\new.txt"}}));
    // Two faces from the start-up build plus one from the rebuild after the change; reopening the
    // popup set no further face.
    EXPECT_EQ(journal().count("setMenuItemFace"), 3) << "the start-up build of two, then one build of one";
}

TEST_F(ResidentTest, AFailedLaunchShowsTheFailureBox) {
    pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\nC:\\nowhere\\x.exe -a\r\n");
    start();
    resident().trayMessage(515);
    ASSERT_EQ(sys().messageBoxes.size(), 1u);
    EXPECT_EQ(sys().messageBoxes[0].prompt, u"起動に失敗しました。\n再登録してみて下さい。");
    EXPECT_EQ(sys().messageBoxes[0].title, u"起動失敗");
    EXPECT_EQ(sys().messageBoxes[0].style, 0);
    // The failure is reported without starting a program.
    EXPECT_TRUE(sys().starts.empty());
}

TEST_F(ResidentTest, TheIconIsAddedAgainWhenTheTaskbarIsRecreated) {
    // Whether the shell took the icon at start-up or refused it (a launcher started before
    // the taskbar exists, from the start-up folder say), the taskbar's arrival brings it in.
    for (bool refusedAtStart : {false, true}) {
        SCOPED_TRACE(refusedAtStart ? "refused at start-up" : "taken at start-up");
        ProgramFolder local;
        local.writeIni("TITLE = T\r\nDEFLT = 1 0\r\n\r\n");
        HeadlessSystem& system = local.hp.system;
        // The shell refuses the icon at start-up. The answer is cleared before the taskbar
        // returns, so the re-add is accepted.
        if (refusedAtStart) system.notifyAnswer = [](const NotifyCall&) { return false; };
        Form00 f(local.hp.platform());
        f.Form_Load();
        system.notifyAnswer = nullptr;
        local.hp.forms.resident->form().setCaption(u"T");
        // The re-add after the taskbar returns uses message 0 with the same record bytes as the
        // first add.
        f.TaskbarCreated();
        ASSERT_EQ(system.notifications.size(), 2u);
        EXPECT_EQ(system.notifications[1].message, 0u);
        EXPECT_EQ(system.notifications[1].record.bytes, system.notifications[0].record.bytes);
    }
}

TEST_F(ResidentTest, AnIconFileBesideTheProgramBecomesTheTrayIcon) {
    pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\n\r\n");
    pf.write("app/Bramblequill.ICO", "icon");
    // Only index 0 of the icon file beside the program gives 0x4242, and that handle reaches
    // offset 20 of the tray record.
    sys().extractAnswer = [](TextView path, std::int32_t index) -> platform::Handle {
        return (path == u"C:\\app\\Bramblequill.ICO" && index == 0) ? 0x4242 : 0;
    };
    start();
    EXPECT_EQ(u32(sys().notifications.at(0).record, 20), 0x4242u);

    // An icon file that yields no icon leaves the form without one.
    ProgramFolder other;
    other.writeIni("TITLE = T\r\nDEFLT = 1 0\r\n\r\n");
    other.write("app/Bramblequill.ICO", "not an icon");
    // An answer of 1 for every file gives no icon, so the record carries icon 0.
    other.hp.system.extractAnswer = [](TextView, std::int32_t) -> platform::Handle { return 1; };
    Form00 f(other.hp.platform());
    f.Form_Load();
    EXPECT_EQ(u32(other.hp.system.notifications.at(0).record, 20), 0u);
}

TEST_F(ResidentTest, TheSettingsFileChangingBehindTheLauncherRebuildsMenuAndWindow) {
    pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\n\r\nC:\\a\r\n");
    Form00& f = start();
    choose(HeadlessResidentWindow::kSetId);
    resident().trayMessage(517);
    pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\n\r\nC:\\a\r\nC:\\b\r\n");
    // One change notice makes item 1 visible and reloads the open settings window's list from the
    // file.
    f.SettingsFileChanged();
    EXPECT_TRUE(resident().P_TSK(1).visible());
    EXPECT_EQ(pf.hp.forms.settings->list().items(), (std::vector<Text>{u"C:\\a", u"C:\\b"}));
}

TEST_F(ResidentTest, AChangeWhileThePopupIsOpenIsBuiltOnceItHasClosed) {
    // The popup shows a, b, c; while it is up the file loses b, by a notice from the console
    // tool (twice over) or by the settings window's own save. The user chose b.
    struct Case {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"notice from another writer",
         [this] {
             pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\nC:\\Docs\\a.txt\r\nC:\\Docs\\c.txt\r\n");
             form00->SettingsFileChanged();
             form00->SettingsFileChanged();
         }},
        {"the settings window's save",
         [this] {
             HeadlessSettingsWindow& w = *pf.hp.forms.settings;
             w.list().setListIndex(0);
             w.events().Command2_Click();
         }},
    };
    // The same folder is reused. Each case rewrites the file with three entries and opens the
    // settings window before the popup.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\nC:\\Docs\\a.txt\r\nC:\\Docs\\b.txt\r\nC:\\Docs\\c.txt\r\n");
        start();
        choose(HeadlessResidentWindow::kSetId);
        resident().trayMessage(517);
        const std::size_t releasedBefore = sys().releasedPictures.size();
        std::vector<platform::Handle> facesBefore;
        // The faces of the three entry items as built at start-up, for comparison while the popup
        // is open.
        for (int k = 0; k < 3; ++k) facesBefore.push_back(resident().item(1000 + k).face);

        int buildsDuringPopup = -1;
        // Runs while the popup is open. It makes the change and counts the menu builds that follow
        // it, which must be none until the popup closes.
        resident().onPopup = [&](HeadlessResidentWindow& w) -> std::optional<std::uint32_t> {
            const int from = static_cast<int>(journal().lines.size());
            c.change();
            buildsDuringPopup = journal().count("setMenuItemFace", from);
            // The open menu keeps what it shows: the same faces, no bitmap released.
            for (int k = 0; k < 3; ++k) EXPECT_EQ(w.item(1000 + k).face, facesBefore[k]) << k;
            EXPECT_EQ(sys().releasedPictures.size(), releasedBefore);
            return 1001u;
        };
        const int opened = static_cast<int>(journal().lines.size());
        resident().trayMessage(517);
        // No build happened while the popup was up.
        EXPECT_EQ(buildsDuringPopup, 0);

        ASSERT_EQ(sys().shellOpens.size(), 1u);
        EXPECT_EQ(sys().shellOpens[0].file, u"C:\\Docs\\b.txt") << "the entry chosen is the one launched";
        EXPECT_EQ(resident().P_TSK(1).tag(), u"C:\\Docs\\c.txt") << "the menu shows the change afterwards";
        EXPECT_FALSE(resident().P_TSK(2).visible());
        // A build puts a face on each shown item (the faces themselves may be kept ones).
        EXPECT_EQ(journal().count("setMenuItemFace", opened), 2) << "one build for the two entries";
        // The postponed build runs after the popup closes.
        EXPECT_LT(journal().find("popupMenu", opened), journal().find("setMenuItemFace", opened));

        // The next change, with the popup closed, is built at once.
        pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\nC:\\Docs\\a.txt\r\n");
        // With the popup closed, a change is built at once: the second entry is hidden.
        form00->SettingsFileChanged();
        EXPECT_FALSE(resident().P_TSK(1).visible());
        // The form is dropped, and the journal and the launches are cleared, so the next case
        // starts clean in the same folder.
        form00.reset();
        pf.hp.journal.lines.clear();
        sys().shellOpens.clear();
    }
}

TEST_F(ResidentTest, ARefusedInstanceLeavesTheTaskbarAndTheFileAloneWhileItsBoxIsOpen) {
    pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\nC:\\Docs\\a.txt\r\n");
    sys().anotherInstance = true;
    // The shell restarts, and the console tool tells every launcher window of this folder,
    // while the double-start box waits for the user.
    sys().onMessageBox = [this](const MessageBoxCall&) {
        // Both events reach the refused form while its box is open. The checks below show that it
        // neither adds an icon nor reads the file for them.
        form00->TaskbarCreated();
        form00->SettingsFileChanged();
    };
    start();
    EXPECT_TRUE(sys().ended);
    EXPECT_TRUE(sys().notifications.empty()) << "an icon nobody removes";
    EXPECT_FALSE(journal().has("shellFileIcon")) << "no file is read";
    EXPECT_FALSE(journal().has("setMenuItemFace"));
}

TEST_F(ResidentTest, WithoutItsWindowTheLauncherEndsWithAClearError) {
    pf.writeIni("TITLE = T\r\nDEFLT = 1 1\r\nC:\\Docs\\a.txt\r\n");
    // Creating the resident window fails. The launcher shows the window error and ends with exit
    // code 1, before any launch, icon or settings window.
    pf.hp.forms.residentWindowFails = true;
    start();
    ASSERT_EQ(sys().messageBoxes.size(), 1u);
    EXPECT_EQ(sys().messageBoxes[0].prompt, u"常駐用のウィンドウを作成できませんでした。\n終了します。");
    EXPECT_EQ(sys().messageBoxes[0].title, u"起動エラー");
    EXPECT_EQ(sys().messageBoxes[0].style, 16);
    EXPECT_TRUE(sys().ended);
    EXPECT_EQ(sys().exitCode, 1u);
    EXPECT_TRUE(form00->ended());
    EXPECT_TRUE(sys().notifications.empty());
    EXPECT_TRUE(sys().shellOpens.empty()) << "no start-up launch";
    EXPECT_FALSE(journal().has("Form01.created"));

    // A second start whose window fails too is told it is a second start.
    ProgramFolder other;
    other.hp.forms.residentWindowFails = true;
    other.hp.system.anotherInstance = true;
    Form00 second(other.hp.platform());
    // With another instance and a failing window, the double-start box appears and the exit code
    // is 0, not the window error.
    second.Form_Load();
    ASSERT_EQ(other.hp.system.messageBoxes.size(), 1u);
    EXPECT_EQ(other.hp.system.messageBoxes[0].title, u"２重起動エラー");
    EXPECT_EQ(other.hp.system.exitCode, 0u);
}

TEST(TrayTip, IsAlwaysEndedByANulWithinItsField) {
    platform::headless::HeadlessCodePage cp;
    struct Case {
        const char* name;
        std::u16string title;
        std::string tipStart;  // the bytes before the NUL
    } cases[] = {
        {"short", u"道具", cp.toAnsi(u"道具")},
        {"empty", u"", ""},
        {"63 bytes fill the field with the NUL", std::u16string(63, u'a'), std::string(63, 'a')},
        {"64 bytes are cut to 63", std::u16string(64, u'b'), std::string(63, 'b')},
        {"a double-byte character at the cut is left out whole", std::u16string(62, u'c') + u"字",
         std::string(62, 'c')},
        {"31 double-byte characters then one more", std::u16string(32, u'字'), cp.toAnsi(std::u16string(31, u'字'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tip is always 64 bytes. The title is cut to at most 63 bytes in the code page, then
        // one NUL, then spaces.
        auto tip = trayTip(c.title, cp);
        std::string bytes(tip.begin(), tip.end());
        ASSERT_EQ(bytes.size(), 64u);
        EXPECT_EQ(bytes.substr(0, c.tipStart.size()), c.tipStart);
        EXPECT_EQ(bytes[c.tipStart.size()], '\0');
        // The rest of the field after the NUL is spaces: 63 minus the kept length.
        EXPECT_EQ(bytes.substr(c.tipStart.size() + 1), std::string(63 - c.tipStart.size(), ' '));
    }
}

}  // namespace
}  // namespace bq::test

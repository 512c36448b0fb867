// The launch menu: which line fills which slot, each item's icon path, short name and
// face width, and the faces put on the visible items.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "TestSupport.h"
#include "resident/Form00.h"
#include "resident/MenuFace.h"
#include "resident/MenuLook.h"

namespace bq::test {
namespace {

// Each entry line is traced through the name, byte-count and width helpers. The display name stops
// at the first dot, so "C:\My.Data\prog.exe" gives "My". Its code-page bytes set the width, and
// every width in the table fits 30 plus 6 per byte: 6 bytes give 66, 15 give 120.
TEST(MenuFace, NameWidthAndIconPathOfEntryLines) {
    platform::headless::HeadlessCodePage cp;
    // The expected icon path ends just after the first ".exe", in any letter case and even inside
    // a folder name: "C:\Old.Exec\tool.EXE /q" gives "C:\Old.Exe", which drops the arguments.
    struct Case {
        std::u16string entry, name;
        int bytes, width;
        std::u16string icon;  // empty: the whole line
    } cases[] = {
        {u"C:\\Tools\\Editor.exe -n", u"Editor", 6, 66, u"C:\\Tools\\Editor.exe"},
        {u"D:\\Docs\\Report.2001.txt", u"Report", 6, 66, u""},
        {u"C:\\Games", u"Games", 5, 60, u""},
        {u"C:\\Apps\\ViewerへのX.lnk", u"Viewer", 6, 66, u""},
        {u"C:\\My.Data\\prog.exe", u"My", 2, 42, u"C:\\My.Data\\prog.exe"},
        {u"C:\\Old.Exec\\tool.EXE /q", u"Old", 3, 48, u"C:\\Old.Exe"},
        {u"C:\\", u"C:\\", 3, 48, u""},
        {u"C:\\AへのB\\x.txt", u"C:\\AへのB\\x.txt", 15, 120, u""},
        {u"C:\\メモ\\メモ帳.txt", u"メモ帳", 6, 66, u""},
        {u"c:\\tools\\edit.ExE", u"edit", 4, 54, u"c:\\tools\\edit.ExE"},
        {u"  C:\\  ", u"  ", 2, 42, u""},       // the blanks after the last "\\" are the name
        {u"  C:\\", u"C:\\", 3, 48, u""},       // only the fallback trims
        {u"  C:\\x.txt", u"x", 1, 36, u""},
        {u"ﾒﾓ.txt", u"ﾒﾓ", 2, 42, u""},            // half-width katakana take one byte each
        {u"", u"", 0, 30, u""},
    };
    // SCOPED_TRACE tags every failure with its entry, since all cases share one loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.entry));
        // Both sides are turned to UTF-8 so that a failure prints readable text rather than UTF-16
        // units.
        EXPECT_EQ(toUtf8(menuDisplayName(c.entry)), toUtf8(c.name));
        // Bytes are counted in the headless code page: each character of "メモ帳" takes two bytes, 6
        // in all, and each half-width katakana takes one.
        EXPECT_EQ(AnsiByteLength(c.name, cp), c.bytes);
        EXPECT_EQ(menuFaceWidth(c.bytes), c.width);
        // An empty expected icon means the helper must hand back the entry unchanged.
        EXPECT_EQ(toUtf8(menuIconPath(c.entry)), toUtf8(c.icon.empty() ? c.entry : c.icon));
    }
}

// Every way a face's width is worked out, at any scale, stops at the largest 16-bit width.
TEST(MenuFace, WidthsBeyondSixteenBitsAreHeldAtTheLargest) {
    // Three layouts, the default and two given explicitly, and each is expected to hold an
    // oversized width the same way.
    const MenuFaceLayout at96 = menuFaceLayout({}), at96Told = menuFaceLayout({96, 96, 16, 32}),
                         at144 = menuFaceLayout({144, 144, 24, 48});
    const struct {
        const char* what;
        std::int32_t width, expected;
    } cases[] = {
        {"5456 bytes", menuFaceWidth(5456), 32766},
        {"5457 bytes", menuFaceWidth(5457), 32767},
        {"100000 bytes", menuFaceWidth(100000), 32767},
        {"-5 bytes", menuFaceWidth(-5), 30},
        {"96 DPI by default, 100000 bytes", at96.outerWidth(100000, 0), 32767},
        {"96 DPI as told, 100000 bytes", at96Told.outerWidth(100000, 0), 32767},
        {"144 DPI, a name drawn 100000 pixels wide", at144.outerWidth(1, 100000), 32767},
    };
    // 5456 bytes give 30 + 6 × 5456 = 32766. One byte more would give 32772, so it is held at
    // 32767. A negative count of -5 is expected to give 30, the same as zero bytes.
    for (const auto& c : cases) EXPECT_EQ(c.width, c.expected) << c.what;
}

// Builds a settings text with title "T", the DEFLT flags given, and one CRLF-ended line per entry,
// as UTF-8 for writeIni.
std::string iniOf(const std::string& flags, const std::vector<std::string>& lines) {
    std::string ini = "TITLE = T\r\nDEFLT = " + flags + "\r\n";
    for (const auto& l : lines) ini += l + "\r\n";
    return ini;
}

// Each test gets its own ProgramFolder with a fresh temporary drive C:. The Form00 is made only
// when start is called, so a test that needs a form without any settings file can build one by
// hand.
class TrayMenuTest : public ::testing::Test {
protected:
    // The settings file is written before Form00 is built and Form_Load runs, so that the first
    // build reads it. The form is kept in form00 so that later BuildTrayMenu calls can use it.
    Form00& start(const std::string& ini) {
        pf.writeIni(ini);
        form00 = std::make_unique<Form00>(pf.hp.platform());
        form00->Form_Load();
        return *form00;
    }
    HeadlessResidentWindow& resident() { return *pf.hp.forms.resident; }
    std::vector<std::string> visibleTags() {
        std::vector<std::string> out;
        // Hidden slots are skipped because a hidden slot keeps its last tag, as the rebuild test
        // shows.
        for (int k = 0; k < 31; ++k)
            if (resident().P_TSK(k).visible()) out.push_back(toUtf8(resident().P_TSK(k).tag()));
        return out;
    }
    // Each visible item's entry and the bitmap on it.
    std::map<std::string, platform::Handle> facesShown() {
        std::map<std::string, platform::Handle> out;
        // The menu item of slot k has id 1000 + k, so the handle read there is the bitmap set on
        // that slot's item.
        for (int k = 0; k < 31; ++k)
            if (resident().P_TSK(k).visible()) out[toUtf8(resident().P_TSK(k).tag())] = resident().item(1000 + k).face;
        return out;
    }
    // The paths the shell was asked about since journal line `from`.
    std::vector<std::string> shellAsked(std::size_t from) {
        std::vector<std::string> out;
        const std::string prefix = "shellFileIcon small ";
        // rfind(prefix, 0) == 0 is a starts-with test. Starting at `from` lets a test look only at
        // what one build asked.
        for (std::size_t i = from; i < pf.hp.journal.lines.size(); ++i)
            if (pf.hp.journal.lines[i].rfind(prefix, 0) == 0) out.push_back(pf.hp.journal.lines[i].substr(prefix.size()));
        return out;
    }
    // Members are destroyed in reverse order, so form00 goes before pf, while the platform it was
    // built from still exists.
    ProgramFolder pf;
    std::unique_ptr<Form00> form00;
};

TEST_F(TrayMenuTest, EachNonEmptyLineFillsTheNextSlotWithItsFace) {
    // Writing "MZ" makes Tools/Editor.exe exist, so the shell check finds it. The blank line
    // between the entries takes no slot, and the missing file still takes slot 1.
    pf.write("Tools/Editor.exe", "MZ");
    start("TITLE = T\r\nDEFLT = 1 0\r\nC:\\Tools\\Editor.exe -n\r\n\r\nC:\\missing\\メモ帳.txt\r\n");
    EXPECT_EQ(visibleTags(), (std::vector<std::string>{"C:\\Tools\\Editor.exe -n", "C:\\missing\\メモ帳.txt"}));

    // Slot 0: the program's icon, painted at half size, then the name.
    auto& face0 = resident().item(1000);
    // ASSERT rather than EXPECT, because the describe calls below need a real face.
    ASSERT_NE(face0.face, 0u);
    const std::string d0 = HeadlessPictureBox::describe(face0.face);
    EXPECT_NE(d0.find("paint"), std::string::npos) << d0;
    // The icon is drawn from a 1110-square source into a 555-square target, half its size. The
    // width of 66 below is 30 + 6 × the 6 bytes of "Editor".
    EXPECT_NE(d0.find("to 0,0 555x555 from 0,0 1110x1110"), std::string::npos) << d0;
    EXPECT_NE(d0.find("text \"Editor\" at 20,3"), std::string::npos) << d0;
    EXPECT_EQ(resident().Picture1(0).width(), 66);
    EXPECT_TRUE(pf.hp.journal.has("shellFileIcon small C:\\Tools\\Editor.exe"));

    // Slot 1: no icon, so the placeholder, and a name two bytes a character.
    auto& face1 = resident().item(1001);
    const std::string d1 = HeadlessPictureBox::describe(face1.face);
    // rfind at position 0 checks that the description begins with the placeholder, so the
    // placeholder is drawn before the name.
    EXPECT_EQ(d1.rfind("picture 153", 0), 0u) << "the placeholder (0x99) first: " << d1;
    EXPECT_NE(d1.find("text \"メモ帳\" at 20,3"), std::string::npos) << d1;
    EXPECT_EQ(resident().Picture1(1).width(), 66);
    // Every icon handle asked for is destroyed, also the 0 of a missing file.
    EXPECT_EQ(pf.hp.system.destroyedIcons.size(), 2u);
    // The missing file's lookup gives 0, and that 0 is still passed on to be destroyed, as the
    // second of the two.
    EXPECT_EQ(pf.hp.system.destroyedIcons[1], 0u);
}

// Thirty-three lines for 31 slots: e0 to e30 fill the slots in order, and e31 and e32 get neither
// a slot nor a face.
TEST_F(TrayMenuTest, ThirtyOneEntriesFillEverySlotAndMoreAreLeftOut) {
    std::string ini = "TITLE = T\r\nDEFLT = 1 0\r\n";
    for (int i = 0; i < 33; ++i) ini += "C:\\e" + std::to_string(i) + ".txt\r\n";
    start(ini);
    auto tags = visibleTags();
    ASSERT_EQ(tags.size(), 31u);
    EXPECT_EQ(tags.front(), "C:\\e0.txt");
    EXPECT_EQ(tags.back(), "C:\\e30.txt");
    // Exactly one face is set per filled slot.
    EXPECT_EQ(pf.hp.journal.count("setMenuItemFace"), 31);
    for (int k = 0; k < 31; ++k) EXPECT_NE(resident().item(1000 + k).face, 0u) << k;
}

TEST_F(TrayMenuTest, ARebuildHidesWhatTheFileNoLongerHoldsAndKeepsOldTags) {
    // Three entries fill slots 0 to 2. The file is then cut to one entry before the rebuild, which
    // moves b to slot 0.
    Form00& f = start("TITLE = T\r\nDEFLT = 1 0\r\nC:\\a.txt\r\nC:\\b.txt\r\nC:\\c.txt\r\n");
    pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\nC:\\b.txt\r\n");
    // Counting faces set before the rebuild lets the check see only what the rebuild adds.
    const int before = pf.hp.journal.count("setMenuItemFace");
    f.BuildTrayMenu();
    EXPECT_EQ(visibleTags(), (std::vector<std::string>{"C:\\b.txt"}));
    EXPECT_EQ(pf.hp.journal.count("setMenuItemFace") - before, 1) << "only the visible item gets a face";
    // Slot 2 is hidden yet keeps c's tag, which is why visibleTags skips hidden slots.
    EXPECT_EQ(resident().P_TSK(2).tag(), u"C:\\c.txt") << "a hidden slot keeps its last entry";
    // Its picture box goes back to width 20 with no picture.
    EXPECT_EQ(resident().Picture1(2).width(), 20) << "and is reset";
    EXPECT_EQ(resident().Picture1(2).picture(), nullptr);
}

TEST_F(TrayMenuTest, WithoutAFileNoItemShowsAndTheTitleIsTheFormsCaption) {
    // No settings file is written here. The answer 1 is queued ahead for any message box the build
    // raises.
    pf.hp.system.messageBoxAnswers = {1};
    Form00 f(pf.hp.platform());
    resident().form().setCaption(u"設計時の名前");
    // Shared state that Form_Load would fill is set by hand, since Form_Load is never called.
    f.shared().maxEntries = 30;
    f.shared().iniPath = u"C:\\app\\Bramblequill.ini";
    f.shared().autoLaunch = 5;
    f.BuildTrayMenu();
    EXPECT_TRUE(visibleTags().empty());
    // With no file to read, the launcher title is taken from the caption set on the resident form.
    EXPECT_EQ(f.shared().launcherTitle, u"設計時の名前");
    EXPECT_EQ(f.shared().autoLaunch, 5) << "kept";
    EXPECT_FALSE(pf.hp.journal.has("setMenuItemFace"));
}

TEST_F(TrayMenuTest, AnEmptyTitleFallsBackToTheProgramsName) {
    // An empty TITLE gives the program's name as the launcher title.
    Form00& f = start("TITLE = \r\nDEFLT = 1 0\r\n\r\n");
    EXPECT_EQ(f.shared().launcherTitle, u"Bramblequill");
}

TEST_F(TrayMenuTest, AnUnreadableFileShowsNoEntriesAndTheLauncherStaysUp) {
    // Every read fails, even though the settings file exists.
    pf.hp.files.failRead = [](TextView) { return true; };
    Form00& f = start("TITLE = T\r\nDEFLT = 1 1\r\nC:\\a.txt\r\n");
    EXPECT_TRUE(visibleTags().empty());
    EXPECT_EQ(f.shared().launcherTitle, u"Bramblequill");
    EXPECT_EQ(pf.hp.system.notifications.size(), 1u);
    // The failure shows as one notification. Because the file exists, the first-run window Form01
    // is not created.
    EXPECT_FALSE(pf.hp.journal.has("Form01.created")) << "the file exists: no first-run window";
}

TEST_F(TrayMenuTest, AVeryLongNameGetsTheLargestWidthNotANegativeOne) {
    // The name is 6000 x's, so 6000 bytes: 30 + 6 × 6000 = 36030 exceeds 16 bits and is held at
    // 32767 instead of going negative.
    start("TITLE = T\r\nDEFLT = 1 0\r\nC:\\" + std::string(6000, 'x') + "\r\n");
    EXPECT_EQ(resident().Picture1(0).width(), 32767);
}

TEST_F(TrayMenuTest, ARebuildAsksTheShellOnlyAboutEntriesTheLastBuildDidNotShow) {
    pf.write("t/a.exe", "MZ");
    pf.write("t/b.txt", "b");
    pf.write("t/new.txt", "new");
    std::filesystem::create_directories(pf.host("t/folder"));
    const std::string a = "C:\\t\\a.exe -x", b = "C:\\t\\b.txt", folder = "C:\\t\\folder",
                      gone = "C:\\t\\gone.txt", added = "C:\\t\\new.txt";
    Form00& f = start(iniOf("1 0", {a, b, folder, gone}));
    // The first build asks about each entry once. The exe is asked about by its icon path, without
    // " -x", and the missing file is asked about too.
    EXPECT_EQ(shellAsked(0), (std::vector<std::string>{"C:\\t\\a.exe", b, folder, gone}));

    // What the settings window writes after each kind of change, and what the rebuild
    // that follows must ask the shell about.
    struct Change {
        const char* what;
        std::string flags;
        std::vector<std::string> lines, asked;
    } changes[] = {
        {"a move", "1 0", {b, a, folder, gone}, {}},
        {"a deletion", "1 0", {b, a, gone}, {}},
        {"a drop", "1 0", {b, a, gone, added}, {added}},
        {"the start-up flag", "1 1", {b, a, gone, added}, {}},
        {"an entry deleted before, dropped again", "1 1", {folder, b, a, gone, added}, {folder}},
    };
    // Each change rewrites the file as the settings window would. Only an entry that the previous
    // build did not show is asked about: new.txt after the drop, and the folder when it returns,
    // because the build after its deletion no longer showed it.
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        // These are the faces of the previous build, compared after the rebuild below.
        const auto before = facesShown();
        pf.writeIni(iniOf(c.flags, c.lines));
        // Marking the journal here lets shellAsked see only this rebuild.
        const std::size_t mark = pf.hp.journal.lines.size();
        f.BuildTrayMenu();
        EXPECT_EQ(shellAsked(mark), c.asked);
        EXPECT_EQ(visibleTags(), c.lines) << "rebuilt from the file";
        // An entry shown before keeps its face, the very same bitmap.
        for (const auto& [entry, face] : facesShown()) {
            EXPECT_NE(face, 0u) << entry;
            // An entry new to this build has no old face to compare.
            if (before.count(entry)) {
                EXPECT_EQ(face, before.at(entry)) << entry;
            }
        }
    }
    // The flags "1 1" of the last changes leave the shared autoLaunch at 1.
    EXPECT_EQ(f.shared().autoLaunch, 1);
}

TEST_F(TrayMenuTest, AFileThatChangedShowsItsNewIconOrThePlaceholderAtTheNextRebuild) {
    // One entry for each thing that can happen to a file between two rebuilds.
    struct Case {
        std::string file;
        // Each change runs between the two builds, given the file's path relative to the temporary
        // drive.
        std::function<void(ProgramFolder&, const std::string&)> change;
        bool asked, icon;
    } cases[] = {
        {"same.exe", [](ProgramFolder&, const std::string&) {}, false, true},
        {"rewritten.exe", [](ProgramFolder& p, const std::string& f) { p.write(f, "MZ and a new icon"); }, true, true},
        {"replaced.exe",
         [](ProgramFolder& p, const std::string& f) {
             // With the size unchanged, a rename over the file still counts as a change, and the
             // shell is asked again.
             p.write(f + ".tmp", "MY");  // the same size, another file moved over it
             std::filesystem::rename(p.host(f + ".tmp"), p.host(f));
         },
         true, true},
        {"removed.exe", [](ProgramFolder& p, const std::string& f) { std::filesystem::remove(p.host(f)); }, true, false},
        {"created.exe", [](ProgramFolder& p, const std::string& f) { p.write(f, "MZ"); }, true, true},
    };
    std::vector<std::string> lines;
    for (const auto& c : cases) {
        // created.exe is left out before the first build, so it is missing then and appears only
        // before the rebuild.
        if (c.file != "created.exe") pf.write("f/" + c.file, "MZ");
        lines.push_back("C:\\f\\" + c.file);
    }
    Form00& f = start(iniOf("1 0", lines));
    const auto before = facesShown();
    // All changes are made before a single rebuild, so every entry's outcome comes from the same
    // build.
    for (const auto& c : cases) c.change(pf, "f/" + c.file);
    const std::size_t mark = pf.hp.journal.lines.size();
    f.BuildTrayMenu();
    const auto asked = shellAsked(mark);
    const auto after = facesShown();
    for (const auto& c : cases) {
        const std::string entry = "C:\\f\\" + c.file;
        SCOPED_TRACE(entry);
        // Each changed file is asked about exactly once, and same.exe not at all.
        EXPECT_EQ(std::count(asked.begin(), asked.end(), entry), c.asked ? 1 : 0);
        // The face is a new bitmap exactly when the shell was asked again; an unchanged file keeps
        // its old handle.
        EXPECT_EQ(after.at(entry) == before.at(entry), !c.asked) << "a new face exactly when asked again";
        const std::string face = HeadlessPictureBox::describe(after.at(entry));
        // removed.exe ends on the placeholder, and the other four show a painted icon.
        if (c.icon)
            EXPECT_NE(face.find("paint"), std::string::npos) << face;
        else
            EXPECT_EQ(face.rfind("picture 153", 0), 0u) << "the placeholder: " << face;
    }
}

TEST_F(TrayMenuTest, APathTheFileSystemCannotLookAtIsAskedAboutAtEveryRebuild) {
    // A network path here stands for what the system cannot tell about (a drive without
    // a medium, a server that does not answer): nothing said about it is kept.
    Form00& f = start(iniOf("1 0", {"\\\\server\\share\\tool.exe", "C:\\gone.txt"}));
    // The UNC path maps to no drive, so hostPath is empty and ProgramFolder's shell check says
    // false. The path is asked about at both rebuilds, while gone.txt on C: is asked about at
    // neither.
    for (int build = 0; build < 2; ++build) {
        const std::size_t mark = pf.hp.journal.lines.size();
        f.BuildTrayMenu();
        EXPECT_EQ(shellAsked(mark), (std::vector<std::string>{"\\\\server\\share\\tool.exe"})) << build;
    }
}

TEST_F(TrayMenuTest, AFaceIsKeptOnlyWhereTheFilesStampVouchesForIt) {
    // A program whose lookup failed once (a network drive that was down), a shortcut whose
    // target changes, a missing file, and a program that stays as it is.
    pf.write("t/flaky.exe", "MZ");
    // The shortcut's bytes are just the text of a path. Although link.lnk is not touched between
    // the builds, the rebuild asks about it again.
    pf.write("t/link.lnk", "C:\\t\\old.exe");
    pf.write("t/same.exe", "MZ");
    const std::string flaky = "C:\\t\\flaky.exe", link = "C:\\t\\link.lnk", gone = "C:\\t\\gone.exe",
                      same = "C:\\t\\same.exe";
    bool shellDown = true;
    // The init-capture copies the current check into `shell`, so the new check calls the old one
    // rather than itself. flaky.exe is refused only while shellDown is true.
    pf.hp.system.hasShellIcon = [&, shell = pf.hp.system.hasShellIcon](TextView path) {
        return !(shellDown && path == u"C:\\t\\flaky.exe") && shell(path);
    };
    Form00& f = start(iniOf("1 0", {flaky, link, gone, same}));
    const auto before = facesShown();
    EXPECT_EQ(HeadlessPictureBox::describe(before.at(flaky)).rfind("picture 153", 0), 0u) << "the placeholder";

    shellDown = false;
    const std::size_t mark = pf.hp.journal.lines.size();
    f.BuildTrayMenu();
    // The rebuild asks only about flaky, whose earlier lookup failed, and about link. gone and
    // same keep their faces without a question.
    EXPECT_EQ(shellAsked(mark), (std::vector<std::string>{flaky, link}));
    const auto after = facesShown();
    EXPECT_NE(HeadlessPictureBox::describe(after.at(flaky)).find("paint"), std::string::npos)
        << "the icon the shell gives now";
    EXPECT_NE(after.at(link), before.at(link));
    EXPECT_EQ(after.at(gone), before.at(gone));
    EXPECT_EQ(after.at(same), before.at(same));
}

TEST_F(TrayMenuTest, AChangeOfTheSystemsLookDrawsEveryFaceAnewAtOnceOrOnceTheMenuHasClosed) {
    pf.write("t/a.exe", "MZ");
    const std::vector<std::string> entries{"C:\\t\\a.exe", "C:\\t\\gone.txt"};
    start(iniOf("1 0", entries));
    const auto first = facesShown();
    // Slot 0's picture height at the first build, the baseline for the bigger icon.
    const double firstHeight = resident().Picture1(0).height();

    // No menu open: every face is drawn anew at once, at the small icon's size the system
    // gives now.
    pf.hp.system.display.smallIcon = 20;
    pf.hp.system.display.icon = 40;
    std::size_t mark = pf.hp.journal.lines.size();
    resident().systemLookChanged();
    EXPECT_EQ(shellAsked(mark), entries);
    const auto second = facesShown();
    for (const auto& [entry, face] : second) EXPECT_NE(face, first.at(entry)) << entry;
    EXPECT_GT(resident().Picture1(0).height(), firstHeight) << "the faces follow the new small icon";

    // A change while the menu is open leaves its faces alone; they are drawn anew once it
    // has closed.
    std::map<std::string, platform::Handle> whileOpen;
    std::vector<std::string> askedWhileOpen;
    // The hook runs while the popup is open. Inside it the look changes again, and the faces and
    // questions are captured before the popup closes.
    resident().onPopup = [&](HeadlessResidentWindow&) {
        const std::size_t at = pf.hp.journal.lines.size();
        pf.hp.system.display.smallIcon = 24;
        pf.hp.system.display.icon = 48;
        resident().systemLookChanged();
        whileOpen = facesShown();
        askedWhileOpen = shellAsked(at);
        return std::optional<std::uint32_t>();
    };
    mark = pf.hp.journal.lines.size();
    // The tray message these tests send to open the popup. While open, the faces must equal
    // `second` and the shell must not be asked.
    resident().trayMessage(517);
    EXPECT_EQ(whileOpen, second);
    EXPECT_EQ(askedWhileOpen, std::vector<std::string>{});
    // Once trayMessage returns the menu has closed, and the deferred redraw has asked about both
    // entries.
    EXPECT_EQ(shellAsked(mark), entries) << "drawn anew once the menu closed";
    for (const auto& [entry, face] : facesShown()) EXPECT_NE(face, second.at(entry)) << entry;
}

// Whether every face shown was composed on the dark menu's ground.
bool facesOnDarkGround(const std::map<std::string, platform::Handle>& faces, bool dark) {
    // Checks that each description starts with "ground dark" exactly when dark is wanted, and
    // reports the first mismatch. An empty map returns false, so a check cannot pass with no
    // faces.
    for (const auto& [entry, face] : faces)
        if ((HeadlessPictureBox::describe(face).rfind("ground dark", 0) == 0) != dark) {
            ADD_FAILURE() << entry << ": " << HeadlessPictureBox::describe(face);
            return false;
        }
    return !faces.empty();
}

TEST_F(TrayMenuTest, ASwitchOfTheThemeShowsAtTheNextOpeningAndHighContrastKeepsTheSystemsColours) {
    pf.write("t/a.exe", "MZ");
    const std::vector<std::string> entries{"C:\\t\\a.exe", "C:\\t\\gone.txt"};
    start(iniOf("1 0", entries));
    EXPECT_EQ(resident().menuColours, std::nullopt);
    const auto light = facesShown();
    EXPECT_TRUE(facesOnDarkGround(light, false));

    // What the popup shows as it opens, and what the shell was asked meanwhile.
    struct Seen {
        std::optional<platform::MenuColours> colours;
        std::map<std::string, platform::Handle> faces;
        std::vector<std::string> asked;
    };
    // Installs a hook that records the colours and faces while the popup shows, opens the popup,
    // then removes the hook. Removing it matters because the hook refers to `seen`, which ends
    // when the lambda returns.
    auto open = [&] {
        Seen seen;
        const std::size_t mark = pf.hp.journal.lines.size();
        resident().onPopup = [&](HeadlessResidentWindow& w) {
            seen.colours = w.menuColours;
            seen.faces = facesShown();
            return std::optional<std::uint32_t>();
        };
        resident().trayMessage(517);
        resident().onPopup = nullptr;
        seen.asked = shellAsked(mark);
        return seen;
    };

    // An opening with nothing switched draws nothing anew.
    Seen same = open();
    EXPECT_EQ(same.colours, std::nullopt);
    EXPECT_EQ(same.faces, light);
    EXPECT_EQ(same.asked, std::vector<std::string>{});

    // The user switches to dark programs; the system tells the launcher nothing of it.
    pf.hp.system.userTheme.appsUseLightTheme = 0;
    Seen dark = open();
    EXPECT_EQ(dark.colours, kDarkMenuColours);
    EXPECT_TRUE(facesOnDarkGround(dark.faces, true));
    EXPECT_EQ(dark.asked, entries) << "every face drawn anew before the menu shows";

    // High contrast wins over the dark setting.
    pf.hp.system.userTheme.highContrast = true;
    // High contrast is set while dark programs are still chosen: the colours return to the
    // system's and the faces to the light ground.
    Seen contrast = open();
    EXPECT_EQ(contrast.colours, std::nullopt);
    EXPECT_TRUE(facesOnDarkGround(contrast.faces, false));

    // Back to light programs: the system's colours again, as at the start.
    pf.hp.system.userTheme = {1u, false};
    Seen back = open();
    EXPECT_EQ(back.colours, std::nullopt);
    EXPECT_TRUE(facesOnDarkGround(back.faces, false));
    EXPECT_EQ(back.asked, std::vector<std::string>{}) << "the faces of high contrast are the system's already";
}

TEST_F(TrayMenuTest, TheSystemsWordOfAThemeSwitchDrawsTheMenuAnewAtOnce) {
    pf.write("t/a.exe", "MZ");
    start(iniOf("1 0", {"C:\\t\\a.exe"}));
    pf.hp.system.userTheme.appsUseLightTheme = 0;
    resident().systemLookChanged();  // WM_SETTINGCHANGE "ImmersiveColorSet"
    // Unlike a switch found at opening, the notice itself sets the dark colours and redraws at
    // once, without opening the popup.
    EXPECT_EQ(resident().menuColours, kDarkMenuColours);
    EXPECT_TRUE(facesOnDarkGround(facesShown(), true));
}

TEST_F(TrayMenuTest, AnIconThatCannotBeReadBackShowsThePlaceholderAndIsAskedAgain) {
    // The work box's surface cannot be made (a full GDI heap): the slot shows the placeholder.
    pf.write("t/a.exe", "MZ");
    // The first build shows only x.txt, so a.exe is new to the rebuild and must be drawn then.
    Form00& f = start(iniOf("1 0", {"C:\\t\\x.txt"}));
    // dynamic_cast to a reference throws std::bad_cast if the work box is not the headless kind.
    auto& work = dynamic_cast<HeadlessPictureBox&>(resident().PicWK());
    // With imageFails set, the work box's surface cannot be made, so a.exe gets the placeholder.
    work.imageFails = true;
    pf.writeIni(iniOf("1 0", {"C:\\t\\a.exe"}));
    f.BuildTrayMenu();
    EXPECT_EQ(HeadlessPictureBox::describe(facesShown().at("C:\\t\\a.exe")).rfind("picture 153", 0), 0u);
    work.imageFails = false;
    const std::size_t mark = pf.hp.journal.lines.size();
    // A placeholder left by that failure is not kept: the next rebuild asks the shell again and
    // paints the icon.
    f.BuildTrayMenu();
    EXPECT_EQ(shellAsked(mark), (std::vector<std::string>{"C:\\t\\a.exe"}));
    EXPECT_NE(HeadlessPictureBox::describe(facesShown().at("C:\\t\\a.exe")).find("paint"), std::string::npos);
}

TEST_F(TrayMenuTest, ARightClickOpensTheMenuAsBuiltWithoutLookingAtAnyFile) {
    pf.write("t/a.exe", "MZ");
    start(iniOf("1 0", {"C:\\t\\a.exe", "C:\\t\\gone.txt"}));
    const auto built = facesShown();
    std::vector<std::string> looked;
    // watch receives any path the code looks at, and the popup must look at none.
    pf.hp.files.watch = [&](TextView path) { looked.push_back(toUtf8(path)); };
    std::map<std::string, platform::Handle> shown;
    resident().onPopup = [&](HeadlessResidentWindow&) {
        shown = facesShown();
        return std::optional<std::uint32_t>();
    };
    const std::size_t mark = pf.hp.journal.lines.size();
    resident().trayMessage(517);
    // One popup opens, and it shows the faces of the last build unchanged.
    EXPECT_EQ(resident().popups, 1);
    EXPECT_EQ(shown, built) << "the popup shows the faces of the last build";
    EXPECT_EQ(looked, std::vector<std::string>{}) << "no file read or looked up";
    // After the mark, no journal line may start with shellFileIcon or setMenuItemFace.
    for (std::size_t i = mark; i < pf.hp.journal.lines.size(); ++i) {
        const std::string& line = pf.hp.journal.lines[i];
        EXPECT_NE(line.rfind("shellFileIcon", 0), 0u) << line;
        EXPECT_NE(line.rfind("setMenuItemFace", 0), 0u) << line;
    }
}

TEST_F(TrayMenuTest, ABuildAsksForTheKindOfEachDriveOnceHoweverManyEntriesLieOnIt) {
    pf.write("t/a.exe", "MZ");
    // D: is removable. The lowercase "d:\y.txt" counts under D, so drive letters are matched
    // without regard to case, and C: holds three entries.
    pf.hp.files.driveKinds[u'D'] = platform::DriveKind::Removable;
    Form00& f = start(iniOf("1 0", {"C:\\t\\a.exe", "C:\\t\\b.txt", "D:\\x.txt", "C:\\t", "d:\\y.txt"}));
    using Asked = std::map<char16_t, int>;
    // Clearing drops the questions of the first build, so only the rebuild is counted.
    pf.hp.files.driveKindQuestions.clear();
    f.BuildTrayMenu();
    EXPECT_EQ(pf.hp.files.driveKindQuestions, (Asked{{u'C', 1}, {u'D', 1}}));
    // Asked again at the next build: a stick or a share may have come or gone meanwhile.
    pf.hp.files.driveKindQuestions.clear();
    f.BuildTrayMenu();
    EXPECT_EQ(pf.hp.files.driveKindQuestions, (Asked{{u'C', 1}, {u'D', 1}}));
}

// Each shown launch item: whether it has its face, and the name a screen reader speaks.
std::vector<std::pair<bool, std::string>> namedItems(const HeadlessResidentWindow& w) {
    // Only items whose ids lie in the 31 launch-slot ids are counted; other popup items are
    // skipped.
    std::vector<std::pair<bool, std::string>> out;
    for (const auto* i : w.popupItems())
        if (i->id >= HeadlessResidentWindow::kFirstSlotId && i->id < HeadlessResidentWindow::kFirstSlotId + 31)
            out.emplace_back(i->face != 0, toUtf8(i->name));
    return out;
}

TEST_F(TrayMenuTest, EachLaunchItemIsNamedByItsDisplayNameAfterEveryBuild) {
    Form00& f = start("TITLE = T\r\nDEFLT = 1 0\r\nC:\\Tools\\Editor.exe -n\r\nC:\\メモ\\メモ帳.txt\r\n"
                      "C:\\My.Data\\prog.exe\r\nC:\\\r\n");
    using Items = std::vector<std::pair<bool, std::string>>;
    // "C:\" is named by the whole line, the fallback when nothing follows the last backslash.
    EXPECT_EQ(namedItems(resident()), (Items{{true, "Editor"}, {true, "メモ帳"}, {true, "My"}, {true, "C:\\"}}));

    pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\nC:\\メモ\\メモ帳.txt\r\nC:\\Games\r\n");
    // The rebuild gives the shown items new names that match the new lines.
    f.BuildTrayMenu();
    EXPECT_EQ(namedItems(resident()), (Items{{true, "メモ帳"}, {true, "Games"}}));
}

TEST_F(TrayMenuTest, ASystemThatKeepsNoTextOnAPictureItemKeepsThePicture) {
    pf.hp.system.menuItemsTakeNames = false;  // Windows 95, NT 4
    start("TITLE = T\r\nDEFLT = 1 0\r\nC:\\Tools\\Editor.exe -n\r\n");
    // The item keeps its face but has an empty name; the journal still records "Editor" for id
    // 1000.
    EXPECT_EQ(namedItems(resident()), (std::vector<std::pair<bool, std::string>>{{true, ""}}));
    EXPECT_TRUE(pf.hp.journal.has("setMenuItemFace 1000 Editor"));
}

// A file's name may hold "&": in the item's text, which the system reads keys from, each
// one is doubled, so that none makes a key; the name a screen reader speaks is the name.
TEST_F(TrayMenuTest, AnAmpersandMakesNoKeyInTheItemsTextAndStaysInItsName) {
    // Three entries, with Memo.txt holding no "&" as a control.
    start("TITLE = T\r\nDEFLT = 1 0\r\nC:\\Lab\\R&D.exe\r\nC:\\&&x&.txt\r\nC:\\Memo.txt\r\n");
    std::vector<std::string> names, texts;
    for (const auto* i : resident().popupItems())
        if (i->face != 0) {
            names.push_back(toUtf8(i->name));
            texts.push_back(toUtf8(i->text));
        }
    EXPECT_EQ(names, (std::vector<std::string>{"R&D", "&&x&", "Memo"}));
    // Each "&" is doubled in the text: "&&x&" holds three, so it becomes "&&&&x&&", while the name
    // keeps the original.
    EXPECT_EQ(texts, (std::vector<std::string>{"R&&D", "&&&&x&&", "Memo"}));
}

}  // namespace
}  // namespace bq::test

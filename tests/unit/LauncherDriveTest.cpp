// A launcher on a USB stick follows its drive letter: run from a drive the system reports
// as removable, it takes an entry that names another drive, which does not hold the file,
// from its own drive when the same path is there, for the menu's icon and for launching.
// The settings file keeps the entry as registered, and nothing changes for a file that is
// where the entry says, for network paths, or for a launcher on any other kind of drive.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "resident/Form00.h"
#include "resident/LaunchTask.h"
#include "resident/LauncherDrive.h"
#include "settings/Form01.h"

namespace bq::test {
namespace {

using platform::DriveKind;

// The launcher in E:\Bramblequill on a stick; "D:" is the letter the stick had where its
// entries were registered, and "F:" another drive.
class LauncherDriveTest : public ::testing::Test {
protected:
    LauncherDriveTest() {
        pf.hp.files.mapDrive(u'E', pf.host("stick"));
        pf.write("stick/Bramblequill/keep", "");
        pf.hp.system.folder = u"E:\\Bramblequill";
        pf.hp.files.driveKinds[u'E'] = DriveKind::Removable;
        pf.write("stick/Apps/tool.exe", "MZ");
        pf.write("stick/Docs/memo.txt", "memo");
    }
    // Maps D: to a folder of its own (then empty).
    void haveDriveD() {
        pf.write("old/keep", "");
        pf.hp.files.mapDrive(u'D', pf.host("old"));
    }
    Text followed(std::u16string_view entry, std::u16string_view file) {
        return followLauncherDrive(entry, file, pf.hp.system.folder, pf.hp.files);
    }
    std::int16_t launch(std::u16string_view entry) {
        pf.hp.system.starts.clear();
        pf.hp.system.shellOpens.clear();
        std::int16_t result = -1;
        DriveKinds drives(pf.hp.files);
        LaunchTask(0x10, entry, result, pf.hp.system, drives);
        return result;
    }
    ProgramFolder pf;
};

TEST_F(LauncherDriveTest, AnEntryOnADriveThatLacksItIsTakenFromTheLaunchersDrive) {
    struct Case {
        const char* why;
        std::u16string entry, file, expected;
    } cases[] = {
        {"program with arguments", u"D:\\Apps\\tool.exe -x", u"D:\\Apps\\tool.exe", u"E:\\Apps\\tool.exe -x"},
        {"lower-case letter", u"d:\\Apps\\tool.exe -x", u"d:\\Apps\\tool.exe", u"E:\\Apps\\tool.exe -x"},
        {"any letter case of the names", u"D:\\APPS\\TOOL.EXE", u"D:\\APPS\\TOOL.EXE", u"E:\\APPS\\TOOL.EXE"},
        {"a document", u"D:\\Docs\\memo.txt", u"D:\\Docs\\memo.txt", u"E:\\Docs\\memo.txt"},
        {"a folder", u"D:\\Docs", u"D:\\Docs", u"E:\\Docs"},
        {"the launcher's drive lacks it too", u"D:\\Apps\\other.exe -x", u"D:\\Apps\\other.exe",
         u"D:\\Apps\\other.exe -x"},
        {"already on the launcher's drive", u"E:\\Apps\\gone.exe", u"E:\\Apps\\gone.exe", u"E:\\Apps\\gone.exe"},
        {"a network path", u"\\\\server\\share\\Apps\\tool.exe -x", u"\\\\server\\share\\Apps\\tool.exe",
         u"\\\\server\\share\\Apps\\tool.exe -x"},
        {"a relative path", u"Apps\\tool.exe -x", u"Apps\\tool.exe", u"Apps\\tool.exe -x"},
        {"a drive's current folder", u"D:tool.exe -x", u"D:tool.exe", u"D:tool.exe -x"},
        {"a bare drive", u"D:", u"D:", u"D:"},
    };
    for (bool dMapped : {false, true}) {
        if (dMapped) haveDriveD();  // a drive D: that does not hold the files
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.why) + (dMapped ? ", D: without the file" : ", no D:"));
            EXPECT_EQ(toUtf8(followed(c.entry, c.file)), toUtf8(c.expected));
        }
    }
}

TEST_F(LauncherDriveTest, AFileThatIsThereIsNeverReplaced) {
    haveDriveD();
    pf.write("old/Apps/tool.exe", "MZ");
    EXPECT_EQ(followed(u"D:\\Apps\\tool.exe -x", u"D:\\Apps\\tool.exe"), u"D:\\Apps\\tool.exe -x");
    // A network drive says nothing about its files that may be trusted here.
    pf.hp.files.driveKinds[u'N'] = DriveKind::Remote;
    EXPECT_EQ(followed(u"N:\\Apps\\tool.exe -x", u"N:\\Apps\\tool.exe"), u"N:\\Apps\\tool.exe -x");
}

TEST_F(LauncherDriveTest, OnlyAFileTheSystemSaysIsNotThereIsFollowed) {
    // What the system answers for the registered file, which the store does not hold: the
    // entry follows the launcher's drive only when the answer says nothing is there.
    using platform::Lookup;
    const struct {
        Lookup answer;
        bool follows;
    } cases[] = {
        {Lookup::FileNotFound, true},      {Lookup::PathNotFound, true},     {Lookup::InvalidDrive, true},
        {Lookup::NotReady, true},          {Lookup::AccessDenied, false},    {Lookup::SharingViolation, false},
        {Lookup::DriveLocked, false},      {Lookup::Failed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        pf.hp.files.lookupAnswer = [&](TextView path) {
            return path.substr(0, 2) == u"D:" ? std::optional<Lookup>(c.answer) : std::nullopt;
        };
        EXPECT_EQ(followed(u"D:\\Apps\\tool.exe -x", u"D:\\Apps\\tool.exe"),
                  c.follows ? u"E:\\Apps\\tool.exe -x" : u"D:\\Apps\\tool.exe -x");
        // Launching starts the followed program, or tries the registered one as it is.
        EXPECT_EQ(launch(u"D:\\Apps\\tool.exe -x"), c.follows ? kLaunched : kLaunchFailed);
        EXPECT_EQ(pf.hp.system.starts.size(), c.follows ? 1u : 0u);
        EXPECT_EQ(launch(u"D:\\Docs\\memo.txt"), kLaunched);
        ASSERT_EQ(pf.hp.system.shellOpens.size(), 1u);
        EXPECT_EQ(pf.hp.system.shellOpens[0].file, c.follows ? u"E:\\Docs\\memo.txt" : u"D:\\Docs\\memo.txt");
    }
}

TEST_F(LauncherDriveTest, OnlyALauncherOnARemovableDriveFollowsIt) {
    for (DriveKind kind : {DriveKind::Fixed, DriveKind::Remote, DriveKind::CdRom, DriveKind::RamDisk,
                           DriveKind::Unknown, DriveKind::NoRoot}) {
        SCOPED_TRACE(static_cast<int>(kind));
        pf.hp.files.driveKinds[u'E'] = kind;
        EXPECT_EQ(followed(u"D:\\Apps\\tool.exe -x", u"D:\\Apps\\tool.exe"), u"D:\\Apps\\tool.exe -x");
    }
    pf.hp.system.folder = u"\\\\server\\share\\Bramblequill";  // a launcher on a network path
    EXPECT_EQ(followed(u"D:\\Apps\\tool.exe -x", u"D:\\Apps\\tool.exe"), u"D:\\Apps\\tool.exe -x");
}

TEST_F(LauncherDriveTest, LaunchingStartsOrOpensThePathOnTheLaunchersDrive) {
    EXPECT_EQ(launch(u"D:\\Apps\\tool.exe -x"), kLaunched);
    ASSERT_EQ(pf.hp.system.starts.size(), 1u);
    EXPECT_EQ(pf.hp.system.starts[0].commandLine, u"\"E:\\Apps\\tool.exe\" -x");

    EXPECT_EQ(launch(u"D:\\Docs\\memo.txt"), kLaunched);
    ASSERT_EQ(pf.hp.system.shellOpens.size(), 1u);
    EXPECT_EQ(pf.hp.system.shellOpens[0].file, u"E:\\Docs\\memo.txt");
    EXPECT_EQ(pf.hp.system.shellOpens[0].directory, u"E:\\Docs");

    // On a fixed drive the missing program stays missing.
    pf.hp.files.driveKinds[u'E'] = DriveKind::Fixed;
    EXPECT_EQ(launch(u"D:\\Apps\\tool.exe -x"), kLaunchFailed);
    EXPECT_TRUE(pf.hp.system.starts.empty());
}

TEST_F(LauncherDriveTest, TheMenuShowsAndLaunchesTheFollowedPathAndTheFileKeepsTheEntry) {
    const std::string ini = "TITLE = T\r\nDEFLT = 1 0\r\nD:\\Apps\\tool.exe -x\r\nD:\\Apps\\gone.exe\r\n";
    pf.write("stick/Bramblequill/Bramblequill.ini", pf.hp.codePage.toAnsi(fromUtf8(ini)));
    Form00 f(pf.hp.platform());
    f.Form_Load();
    HeadlessResidentWindow& w = *pf.hp.forms.resident;
    EXPECT_TRUE(pf.hp.journal.has("shellFileIcon small E:\\Apps\\tool.exe"));
    EXPECT_TRUE(pf.hp.journal.has("shellFileIcon small D:\\Apps\\gone.exe"));
    EXPECT_EQ(w.P_TSK(0).tag(), u"D:\\Apps\\tool.exe -x") << "the item keeps the entry as registered";
    EXPECT_EQ(w.item(HeadlessResidentWindow::kFirstSlotId).name, u"tool");

    w.onPopup = [](HeadlessResidentWindow&) { return std::optional<std::uint32_t>(HeadlessResidentWindow::kFirstSlotId); };
    pf.hp.files.driveKindQuestions.clear();
    w.trayMessage(517.0f);
    ASSERT_EQ(pf.hp.system.starts.size(), 1u);
    EXPECT_EQ(pf.hp.system.starts[0].commandLine, u"\"E:\\Apps\\tool.exe\" -x");
    // The launch asked for each drive's kind once: D: whether its look-up may wait and
    // whether it holds the program, E: whether the launcher's drive stands in for it.
    EXPECT_EQ(pf.hp.files.driveKindQuestions, (std::map<char16_t, int>{{u'D', 1}, {u'E', 1}}));
    EXPECT_EQ(pf.read("stick/Bramblequill/Bramblequill.ini"), pf.hp.codePage.toAnsi(fromUtf8(ini)))
        << "the file is not rewritten";

    // The settings window shows the entries as they are stored.
    f.P_SET_Click();
    ASSERT_NE(pf.hp.forms.settings, nullptr);
    EXPECT_EQ(pf.hp.forms.settings->DEF().caption(), u"D:\\Apps\\tool.exe -x");
    EXPECT_EQ(pf.hp.forms.settings->list().items(), std::vector<Text>{u"D:\\Apps\\gone.exe"});
}

TEST_F(LauncherDriveTest, AnEntryTakenFromTheLaunchersDriveWaitsAsideAsThatDriveMay) {
    // The entry names a drive that does not wait (there is no D:), but its file comes from
    // the stick, which does not answer: neither its face nor its launch waits on it.
    const std::string ini = "TITLE = T\r\nDEFLT = 1 0\r\nD:\\Apps\\tool.exe -x\r\n";
    pf.write("stick/Bramblequill/Bramblequill.ini", pf.hp.codePage.toAnsi(fromUtf8(ini)));
    pf.hp.files.hangingDrives = {u'E'};
    auto entryWaits = [&] {
        std::vector<std::string> out;
        for (const Text& p : pf.hp.files.windowWaits)
            if (toUtf8(p).rfind("E:\\Apps", 0) == 0) out.push_back(toUtf8(p));
        return out;
    };
    Form00 f(pf.hp.platform());
    f.Form_Load();
    HeadlessResidentWindow& w = *pf.hp.forms.resident;
    EXPECT_EQ(entryWaits(), std::vector<std::string>{});
    EXPECT_TRUE(pf.hp.journal.has("aside start E:\\Apps\\tool.exe")) << "looked up aside, where it may wait";
    f.P_TSK_Click(0);
    EXPECT_TRUE(pf.hp.system.starts.empty()) << "nothing started while the stick does not answer";
    EXPECT_EQ(entryWaits(), std::vector<std::string>{});

    pf.hp.files.hangingDrives.clear();
    pf.hp.aside.deliver();
    ASSERT_EQ(pf.hp.system.starts.size(), 1u);
    EXPECT_EQ(pf.hp.system.starts[0].commandLine, u"\"E:\\Apps\\tool.exe\" -x");
    const std::string face = HeadlessPictureBox::describe(w.item(HeadlessResidentWindow::kFirstSlotId).face);
    EXPECT_NE(face.find("paint"), std::string::npos) << "the icon came with the answer: " << face;
}

}  // namespace
}  // namespace bq::test

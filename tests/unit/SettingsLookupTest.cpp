// The settings file is missing only when the system says nothing stands under its name.
// A look-up that fails otherwise (a folder without list rights, a drive not ready yet, a
// share reconnecting), a folder under the file's name, a hidden or system-marked file: none
// of them is a first run, and none is ever written over. Each case differs from the plain
// file only by what the system answers.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "resident/Form00.h"
#include "settings/Form01.h"
#include "store/SettingsFile.h"

namespace bq::test {
namespace {

using platform::Lookup;
using platform::headless::MemoryFileSystem;

const Text kIni = u"C:\\app\\Bramblequill.ini";
const Bytes kUsers = "TITLE = Mine\r\nDEFLT = 1 0\r\n\r\nC:\\Tools\\ed.exe\r\nC:\\Docs\r\n";

// The launcher's platform over files in memory, which can be hidden or system-marked.
struct Launcher {
    Launcher() {
        files.makeFolder(u"C:\\app");
        hp.system.folder = u"C:\\app";
    }
    platform::Platform platform() { return {hp.system, files, hp.codePage, hp.forms, nullptr}; }
    // Starts the launcher as the system starts it.
    Form00& start() {
        form00 = std::make_unique<Form00>(platform());
        form00->Form_Load();
        return *form00;
    }
    // Opens the settings window from the tray.
    HeadlessSettingsWindow& openSettings() {
        if (!form00) start();
        if (!hp.forms.settings) form00->P_SET_Click();
        return *hp.forms.settings;
    }
    void clickCheck() { hp.forms.settings->clickCheck(); }
    std::vector<Text> listed() { return hp.forms.settings->list().items(); }
    Text status() { return hp.forms.settings->STATES().caption(); }
    Bytes onDisk() { return files.read(kIni).value_or("(none)"); }
    std::vector<Text> entriesOnDisk() { return readForResident(kIni, files, hp.codePage).entries; }

    platform::headless::HeadlessPlatform hp;
    MemoryFileSystem files;
    std::unique_ptr<Form00> form00;
};

const std::vector<Text> kUsersEntries{u"C:\\Tools\\ed.exe", u"C:\\Docs"};

TEST(SettingsLookup, OnlyTheSystemsNotThereIsAMissingFile) {
    constexpr platform::headless::FileAttributes kPlain{}, kHidden{false, true, false}, kSystem{false, false, true};
    enum class Seen { List, Unreadable };
    const struct Case {
        const char* name;
        std::optional<Lookup> lookup;  // what the system answers instead of Found
        platform::headless::FileAttributes attributes;
        bool folder;  // a folder stands under the name instead of the file
        Seen seen;
    } cases[] = {
        {"the plain file", std::nullopt, kPlain, false, Seen::List},
        {"access denied", Lookup::AccessDenied, kPlain, false, Seen::Unreadable},
        {"a drive not ready yet", Lookup::NotReady, kPlain, false, Seen::Unreadable},
        {"the network name gone", Lookup::Failed, kPlain, false, Seen::Unreadable},
        {"a sharing violation", Lookup::SharingViolation, kPlain, false, Seen::Unreadable},
        {"a locked drive", Lookup::DriveLocked, kPlain, false, Seen::Unreadable},
        {"a hidden file", std::nullopt, kHidden, false, Seen::List},
        {"a system file", std::nullopt, kSystem, false, Seen::List},
        {"a folder under the name", std::nullopt, kPlain, true, Seen::Unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Launcher l;
        auto& files = l.files;
        auto& hp = l.hp;
        if (c.folder) {
            files.makeFolder(kIni);
        } else {
            files.put(kIni, kUsers, c.attributes);
        }
        files.lookupAnswer = [&c](TextView path) -> std::optional<Lookup> {
            return path == TextView(kIni) ? c.lookup : std::nullopt;
        };

        EXPECT_FALSE(settingsFileMissing(kIni, files));
        EXPECT_EQ(readForResident(kIni, files, hp.codePage).outcome,
                  c.seen == Seen::List ? ReadOutcome::Read : ReadOutcome::Unreadable);
        l.start();
        EXPECT_FALSE(hp.forms.settings) << "no first run: the settings window stays closed";
        EXPECT_TRUE(hp.system.messageBoxes.empty());
        l.openSettings();
        EXPECT_TRUE(hp.system.messageBoxes.empty()) << "neither the first run's greeting nor the read-only folder box";
        if (c.seen == Seen::List) {
            EXPECT_EQ(l.listed(), kUsersEntries);
            EXPECT_EQ(l.form00->shared().launcherTitle, u"Mine");
        } else {
            EXPECT_EQ(l.listed(), std::vector<Text>{});
            EXPECT_EQ(l.status(), u"読込失敗：設定ファイルを読めません。");
        }
        // An action tries to write: never over what stands there.
        l.clickCheck();
        files.lookupAnswer = nullptr;
        if (c.folder) {
            EXPECT_FALSE(files.read(kIni)) << "the folder stays a folder";
            EXPECT_TRUE(files.nameInUse(kIni));
        } else if (!c.lookup && !c.attributes.hidden && !c.attributes.system) {
            EXPECT_EQ(l.entriesOnDisk(), kUsersEntries) << "the plain file takes the change, and keeps its list";
            EXPECT_NE(l.onDisk(), kUsers);
        } else {
            EXPECT_EQ(l.onDisk(), kUsers);
        }
        // Read like any other, but the words say why it cannot be written, not that the
        // folder cannot be.
        if (c.attributes.hidden || c.attributes.system) {
            EXPECT_EQ(l.status(), u"設定失敗：設定ファイルが隠しファイルかシステムファイルのため書き込めません。");
            EXPECT_EQ(l.listed(), kUsersEntries);
        }
    }
}

// A share that fails its look-ups and later answers again: the window shows nothing it
// could not read, writes nothing meanwhile, and shows the list once the share answers.
TEST(SettingsLookup, ALookupThatFailsAndLaterAnswersShowsTheListOnceItAnswers) {
    Launcher l;
    l.files.put(kIni, kUsers);
    bool shareBack = false;
    l.files.lookupAnswer = [&](TextView path) -> std::optional<Lookup> {
        return !shareBack && path == TextView(kIni) ? std::optional<Lookup>(Lookup::Failed) : std::nullopt;
    };
    l.start();
    EXPECT_FALSE(l.hp.forms.settings) << "no first run";
    l.openSettings();
    EXPECT_EQ(l.listed(), std::vector<Text>{});
    l.clickCheck();
    EXPECT_EQ(l.onDisk(), kUsers) << "nothing written while it cannot be read";
    shareBack = true;
    // The next look (a menu build, a change of the folder) reads the list.
    l.form00->SettingsFileChanged();
    EXPECT_EQ(l.form00->shared().launcherTitle, u"Mine");
    EXPECT_EQ(l.listed(), kUsersEntries);
    l.clickCheck();
    EXPECT_EQ(l.entriesOnDisk(), kUsersEntries);
    EXPECT_NE(l.onDisk(), kUsers) << "once read, the window saves again";
}

// The first run's file is made only where none stands: a file that appeared meanwhile
// (a writer on a share without byte locks, a hand) is read, not written over.
TEST(SettingsLookup, TheFirstRunsSaveNeverReplacesAFile) {
    for (const bool oneStep : {true, false}) {
        SCOPED_TRACE(oneStep ? "one replacing move" : "in steps");
        Launcher l;
        auto& files = l.files;
        files.replacesInOneStep = oneStep;
        files.failStep = [&](platform::headless::FileStep step) {
            if (step == platform::headless::FileStep::Flush && !files.nameInUse(kIni)) files.put(kIni, kUsers);
            return false;
        };
        l.start();
        files.failStep = nullptr;
        EXPECT_EQ(l.onDisk(), kUsers);
        ASSERT_TRUE(l.hp.forms.settings) << "a first run";
        EXPECT_EQ(l.listed(), kUsersEntries) << "the file that appeared";
        EXPECT_TRUE(l.hp.system.messageBoxes.empty()) << "neither greeting nor the read-only folder box";
        std::vector<Text> left = files.filePaths();
        std::erase_if(left, [](const Text& p) { return p.ends_with(u".lock"); });
        EXPECT_EQ(left, std::vector<Text>{kIni}) << "the first run's new file went";
    }
}

}  // namespace
}  // namespace bq::test

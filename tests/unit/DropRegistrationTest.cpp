// Registering files dropped onto the settings window's list and default-task field.
#include <gtest/gtest.h>

#include <algorithm>

#include "SettingsWindowFixture.h"
#include "resident/MenuFace.h"

namespace bq::test {
namespace {

// The status texts are compared whole with status(), so the window's wording must match them byte
// for byte. This plain success text is also what registeredStatus starts from when it adds its
// note about the menu name.
const char kRegistered[] = "登録成功";
// Shown when the entry names a copy of the shortcut made in the program folder, as in the cases
// marked copied below.
const char kRegisteredCopy[] = "登録成功：ネットワークデータはショートカットから起動します。";
// Shown when the list already holds the dropped file, its resolved target or its copy, in any
// letter case; nothing is written and the menu is not rebuilt.
const char kDuplicate[] = "登録中止：既に登録されています。";
// Shown once a drop finds the list full. With 29 entries, a single drop adds one file and then
// reports this.
const char kListFull[] = "登録失敗：登録ＭＡＸは３０にしてま～す！";
// Covers a shortcut that is missing, one whose read fails, and one over a megabyte.
const char kShortcutUnreadable[] = "登録失敗：ショートカットを読めません。";
// Shown only when a name cannot be represented in the code page and no short name is available to
// store in its place.
const char kNotInCodePage[] = "登録失敗：この名前はシステムの文字コードで表せません。";
// Shown when copying the shortcut into the program folder fails; the copy is not left behind.
const char kCopyFailed[] = "登録失敗：ショートカットをコピーできません。";

// The helpers below each reset rebuilds after opening, so every count a test checks comes from its
// own drops alone.
class DropRegistration : public SettingsWindowTestBase {
protected:
    // An open window over a file with the default task and the entries given.
    void openWith(const std::string& defTask, const std::vector<std::string>& entries) {
        // The settings file must be written before open() so the window loads these entries.
        writeIni(defTask, entries);
        open();
        // Zeroed after open() so that anything open() itself may count is not counted.
        rebuilds = 0;
    }
    std::string file(const std::string& defTask, const std::vector<std::string>& entries) {
        // The expected file text comes from the same iniText layout the fixture writes, so a
        // comparison fails only on content.
        return iniText(defTask, entries);
    }
    // The files dropped and not registered leave everything as it was.
    void expectNothingWritten(const std::string& before) {
        // `before` is the whole file text. Together with rebuilds == 0, this shows a refused drop
        // neither saved nor rebuilt the menu.
        EXPECT_EQ(pf.iniUtf8(), before);
        EXPECT_EQ(rebuilds, 0);
    }
};

TEST_F(DropRegistration, OnlyTheShellsFileListCanBeDragged) {
    writeIni("", {});
    open();
    // Pointers to members of SettingsEvents let one loop check the list and the default-task field
    // alike.
    for (auto over : {&platform::SettingsEvents::List1_OLEDragOver, &platform::SettingsEvents::DEF_OLEDragOver}) {
        // Every combination of the three lowest effect bits. With files, only the lowest bit
        // survives: offered 5 gives 1, offered 6 gives 0.
        for (std::int32_t offered = 0; offered < 8; ++offered) {
            std::int32_t effect = offered;
            (ev().*over)(files({"C:\\a.exe"}), effect);
            EXPECT_EQ(effect, offered & 1) << "offered " << offered;
            effect = offered;
            (ev().*over)(platform::DropData{}, effect);
            EXPECT_EQ(effect, 0) << "offered " << offered << " without files";
        }
    }
}

TEST_F(DropRegistration, DataWithoutAFileListIsNotRegistered) {
    openWith("C:\\def.exe", {"C:\\a.exe"});
    // Set beforehand so the last check can show that a drop without a file list leaves even the
    // status line untouched.
    w().STATES().setCaption(u"削除成功");
    // Value-initialised with only the paths filled in, its leading flag stays false. A registering
    // drop is built as {true, {paths}} instead.
    platform::DropData text;
    text.files = {u"C:\\b.exe"};  // even should a source put paths beside another format
    ev().List1_OLEDragDrop(text, 1);
    ev().DEF_OLEDragDrop(text, 1);
    // Both drops are refused: the file, the list, the default task and the status all stay as they
    // were.
    expectNothingWritten(file("C:\\def.exe", {"C:\\a.exe"}));
    EXPECT_EQ(items(), (std::vector<std::string>{"C:\\a.exe"}));
    EXPECT_EQ(def(), "C:\\def.exe");
    EXPECT_EQ(status(), "削除成功");
}

TEST_F(DropRegistration, WhatADroppedFileRegistersAs) {
    struct Case {
        const char* name;
        std::string path;
        std::string bytes;  // written at the path when not empty
        std::uint32_t platformId;
        std::string entry;  // what the list and the default task get
        const char* text;
        bool copied;  // the entry is a copy of the shortcut in the program folder
    } cases[] = {
        {"program", "C:\\Tools\\ed.exe", "", 2, "C:\\Tools\\ed.exe", kRegistered, false},
        {"folder", "C:\\Tools", "", 2, "C:\\Tools", kRegistered, false},
        {"capital extension is no shortcut", "C:\\in\\Ed.LNK", "", 2, "C:\\in\\Ed.LNK", kRegistered, false},
        {"local target, NT family", "C:\\in\\Ed.lnk", localShortcutNT(), 2, "C:\\Tools\\ed.exe -n", kRegistered,
         false},
        {"local target, 9x family", "C:\\in\\Ed.lnk", localShortcut9x(), 1, "C:\\Tools\\ed.exe -n", kRegistered,
         false},
        {"target not confirmed on the NT family", "C:\\in\\Ed.lnk", localShortcut9x(), 2, "C:\\app\\Ed.lnk",
         kRegisteredCopy, true},
        {"network", "C:\\in\\Report.lnk", networkShortcut(), 2, "C:\\app\\Report.lnk", kRegisteredCopy, true},
        {"nothing recognised", "C:\\in\\Odd.lnk", shortcutBytes({"abc", "C:/x", "def"}), 2, "C:\\app\\Odd.lnk",
         kRegisteredCopy, true},
    };
    // Each case runs once onto the list and once onto the default task, from the same starting
    // file.
    for (bool onDef : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (onDef ? ", onto the default task" : ", onto the list"));
            // Clearing the program folder keeps an earlier case's copy from taking the name, which
            // would push this copy to a "(2)" name. openWith writes the settings file again.
            std::filesystem::remove_all(pf.host("app"));
            std::filesystem::create_directories(pf.host("app"));
            if (!c.bytes.empty()) put(c.path, c.bytes);
            // The same 9x-style bytes resolve to their target only on platform 1. On platform 2
            // they are registered through a copy.
            pf.hp.system.os.platformId = c.platformId;
            openWith("C:\\def.exe", {"C:\\a.exe"});
            if (onDef) {
                dropOnDef({c.path});
                EXPECT_EQ(def(), c.entry);
                EXPECT_EQ(pf.iniUtf8(), file(c.entry, {"C:\\a.exe"}));
            } else {
                dropOnList({c.path});
                EXPECT_EQ(items(), (std::vector<std::string>{"C:\\a.exe", c.entry}));
                EXPECT_EQ(pf.iniUtf8(), file("C:\\def.exe", {"C:\\a.exe", c.entry}));
            }
            EXPECT_EQ(status(), c.text);
            // A single usable file means exactly one write and one rebuild.
            EXPECT_EQ(rebuilds, 1);
            if (c.copied) {
                // substr(7) drops "C:\app\", so "C:\app\Ed.lnk" becomes "app/Ed.lnk", the copy's
                // place in the host folder.
                const std::string copy = "app/" + c.entry.substr(7);
                EXPECT_EQ(pf.read(copy), c.bytes) << "the shortcut was not copied";
            }
        }
    }
}

TEST_F(DropRegistration, NewEntriesGoToTheEndWithoutTouchingTheSelection) {
    openWith("", {"C:\\a.exe", "C:\\b.exe"});
    // The selection must stay on the first row even though rows are added after it.
    select(0);
    std::vector<std::string> written;
    // Each rebuild takes a snapshot of the file, so the expected vector shows one write per
    // dropped file, in drop order.
    onRebuild = [&] { written.push_back(pf.iniUtf8()); };
    dropOnList({"C:\\c.exe", "C:\\d.exe"});
    EXPECT_EQ(items(), (std::vector<std::string>{"C:\\a.exe", "C:\\b.exe", "C:\\c.exe", "C:\\d.exe"}));
    EXPECT_EQ(w().list().listIndex(), 0);
    EXPECT_EQ(status(), kRegistered);
    EXPECT_EQ(written, (std::vector<std::string>{file("", {"C:\\a.exe", "C:\\b.exe", "C:\\c.exe"}),
                                                 file("", {"C:\\a.exe", "C:\\b.exe", "C:\\c.exe", "C:\\d.exe"})}))
        << "the file is written, and the menu rebuilt, once for each file";
}

TEST_F(DropRegistration, TheListStopsAtThirtyWithoutLookingAtTheRest) {
    std::vector<std::string> entries;
    // 29 entries leave room for exactly one more.
    for (int i = 1; i <= 29; ++i) entries.push_back("C:\\e" + std::to_string(i) + ".exe");
    openWith("", entries);
    std::vector<std::string> shortcutsRead;
    // This hook only records each path read; returning false lets every read go through. It shows
    // whether the full list still opened the second file.
    pf.hp.files.failRead = [&](TextView path) {
        shortcutsRead.push_back(toUtf8(path));
        return false;
    };
    // A network shortcut that would be copied into the program folder if it were resolved.
    pf.write("in/second.lnk", networkShortcut());
    dropOnList({"C:\\first.exe", "C:\\in\\second.lnk", "C:\\third.exe"});
    entries.push_back("C:\\first.exe");
    EXPECT_EQ(items(), entries);
    EXPECT_EQ(pf.iniUtf8(), file("", entries));
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(status(), kListFull);
    EXPECT_FALSE(pf.exists("app/second.lnk"));
    EXPECT_EQ(std::count(shortcutsRead.begin(), shortcutsRead.end(), "C:\\in\\second.lnk"), 0)
        << "a full list still resolved a dropped file";

    // Full, it refuses every drop but the default task still takes one.
    dropOnList({"C:\\fourth.exe"});
    EXPECT_EQ(status(), kListFull);
    dropOnDef({"C:\\fourth.exe"});
    EXPECT_EQ(status(), kRegistered);
    EXPECT_EQ(pf.iniUtf8(), file("C:\\fourth.exe", entries));
}

TEST_F(DropRegistration, TheListRefusesWhatItHoldsInAnyLetterCase) {
    pf.write("in/Ed.lnk", localShortcutNT());
    pf.write("other/Report.lnk", networkShortcut());
    struct Case {
        const char* name;
        std::string registered, dropped;
    } cases[] = {
        {"same path", "C:\\Tools\\Editor.exe", "C:\\Tools\\Editor.exe"},
        {"other letter case", "C:\\Tools\\Editor.exe", "c:\\TOOLS\\editor.EXE"},
        {"shortcut to a registered target", "C:\\TOOLS\\ED.EXE -N", "C:\\in\\Ed.lnk"},
        {"shortcut whose copy is registered", "C:\\APP\\report.LNK", "C:\\other\\Report.lnk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openWith("", {"C:\\a.exe", c.registered});
        dropOnList({c.dropped});
        EXPECT_EQ(status(), kDuplicate);
        expectNothingWritten(file("", {"C:\\a.exe", c.registered}));
        EXPECT_EQ(items(), (std::vector<std::string>{"C:\\a.exe", c.registered}));
        // A refused duplicate must not leave a copy in the program folder.
        EXPECT_FALSE(pf.exists("app/Report.lnk")) << "a refused shortcut was copied";
    }
}

TEST_F(DropRegistration, TwoShortcutsOfOneNameGetACopyEachAndTheSameOneTwiceIsRefused) {
    pf.write("one/Share.lnk", networkShortcut("\\\\one\\share"));
    pf.write("two/Share.lnk", networkShortcut("\\\\two\\share"));
    // Same bytes as one/Share.lnk, so its copy would hold the same shortcut as a registered copy.
    pf.write("three/Share.lnk", networkShortcut("\\\\one\\share"));  // the first one's bytes
    openWith("", {});
    dropOnList({"C:\\one\\Share.lnk"});
    EXPECT_EQ(status(), kRegisteredCopy);
    // Its bytes differ and the plain name is taken, so the copy goes to "Share (2).lnk" and the
    // first copy stays as it was.
    dropOnList({"C:\\two\\Share.lnk"});
    EXPECT_EQ(status(), kRegisteredCopy);
    dropOnList({"C:\\three\\Share.lnk"});
    EXPECT_EQ(status(), kDuplicate) << "a shortcut whose copy is registered";
    // Recognised through its copy under the second name, not only the plain one.
    dropOnList({"C:\\two\\Share.lnk"});
    EXPECT_EQ(status(), kDuplicate) << "a shortcut whose copy under a second name is registered";
    EXPECT_EQ(items(), (std::vector<std::string>{"C:\\app\\Share.lnk", "C:\\app\\Share (2).lnk"}));
    EXPECT_EQ(pf.read("app/Share.lnk"), networkShortcut("\\\\one\\share")) << "the second was copied over the first";
    EXPECT_EQ(pf.read("app/Share (2).lnk"), networkShortcut("\\\\two\\share"));
    EXPECT_FALSE(pf.exists("app/Share (3).lnk"));
    // Only the first two drops registered.
    EXPECT_EQ(rebuilds, 2);
}

TEST_F(DropRegistration, EachUsableFileReplacesTheDefaultTaskAndIsWrittenAtOnce) {
    openWith("C:\\old.exe", {"C:\\a.exe"});
    std::vector<std::string> written;
    onRebuild = [&] { written.push_back(pf.iniUtf8()); };
    // first.exe and a.exe are usable. The emoji name cannot be represented in the code page and is
    // refused; gone.lnk cannot be read. Each usable file is written in turn.
    dropOnDef({"C:\\first.exe", "C:\\x\\😀.exe", "C:\\a.exe", "C:\\x\\gone.lnk"});
    EXPECT_EQ(def(), "C:\\a.exe") << "the last usable file wins, even when it is a list entry too";
    EXPECT_EQ(written, (std::vector<std::string>{file("C:\\first.exe", {"C:\\a.exe"}), file("C:\\a.exe", {"C:\\a.exe"})}));
    // A refused file still sets the status, so the last file in the drop decides the status text.
    EXPECT_EQ(status(), kShortcutUnreadable) << "the last file that said something";
}

TEST_F(DropRegistration, ReplacingADefaultTaskThatWasACopyLeavesTheOldCopy) {
    pf.write("app/Old.lnk", "old copy");
    pf.write("in/New.lnk", networkShortcut());
    // The old default task names a copy in the program folder.
    openWith("C:\\app\\Old.lnk", {});
    dropOnDef({"C:\\in\\New.lnk"});
    EXPECT_EQ(status(), kRegisteredCopy);
    EXPECT_EQ(def(), "C:\\app\\New.lnk");
    EXPECT_EQ(pf.iniUtf8(), file("C:\\app\\New.lnk", {}));
    // Replacing the default task does not delete the copy the old one named.
    EXPECT_EQ(pf.read("app/Old.lnk"), "old copy");
    EXPECT_EQ(pf.read("app/New.lnk"), networkShortcut());
}

TEST_F(DropRegistration, AFileOfTheCopysNameIsNeverReplacedNorTakenOver) {
    pf.write("in/Share.lnk", networkShortcut());
    struct Case {
        const char* name;
        // Runs after the program folder is emptied and before the window opens.
        std::function<void()> before;  // what stands in the program folder
        std::string entry;
        std::string kept;  // the bytes of app/Share.lnk afterwards; empty: not a file
    } cases[] = {
        {"another shortcut of that name", [this] { pf.write("app/Share.lnk", "an older shortcut"); },
         "C:\\app\\Share (2).lnk", "an older shortcut"},
        {"a read-only file", [this] {
             pf.write("app/Share.lnk", "read-only");
             makeReadOnly("app/Share.lnk");
         }, "C:\\app\\Share (2).lnk", "read-only"},
        {"a folder", [this] { std::filesystem::create_directories(pf.host("app/Share.lnk")); },
         "C:\\app\\Share (2).lnk", ""},
        {"the same bytes, but no entry names it", [this] { pf.write("app/Share.lnk", networkShortcut()); },
         "C:\\app\\Share (2).lnk", networkShortcut()},
        {"the first two names taken", [this] {
             pf.write("app/Share.lnk", "one");
             pf.write("app/Share (2).lnk", "two");
         }, "C:\\app\\Share (3).lnk", "one"},
    };
    for (bool onDef : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (onDef ? ", onto the default task" : ", onto the list"));
            std::filesystem::remove_all(pf.host("app"));
            // openWith writes the settings file again after the folder is cleared.
            std::filesystem::create_directories(pf.host("app"));
            c.before();
            openWith("", {});
            // Both branches return void, so the conditional only picks which target receives the
            // drop.
            onDef ? dropOnDef({"C:\\in\\Share.lnk"}) : dropOnList({"C:\\in\\Share.lnk"});
            EXPECT_EQ(status(), kRegisteredCopy);
            EXPECT_EQ(pf.iniUtf8(), onDef ? file(c.entry, {}) : file("", {c.entry}));
            // substr(7) drops "C:\app\", so the expected entry also gives the copy's file name.
            const std::string copy = "app/" + c.entry.substr(7);
            EXPECT_EQ(pf.read(copy), networkShortcut());
            // The folder case sets no bytes to compare.
            if (!c.kept.empty()) {
                EXPECT_EQ(pf.read("app/Share.lnk"), c.kept) << "the file there was replaced";
            }
            // Only list entries are deleted here, through Command2_Click on the selected row.
            if (onDef) continue;

            // Deleting the entry takes only the copy away.
            select(0);
            ev().Command2_Click();
            // The copy the entry names is removed, while the file of the plain name stays as it
            // was.
            EXPECT_FALSE(pf.exists(copy));
            if (!c.kept.empty()) {
                EXPECT_EQ(pf.read("app/Share.lnk"), c.kept);
            }
        }
    }
}

TEST_F(DropRegistration, ACopyAnEntryAlreadyUsesIsSharedWhenItHoldsTheSameShortcut) {
    pf.write("in/Share.lnk", networkShortcut());
    pf.write("app/Share.lnk", networkShortcut());
    // The default task names the existing copy in another letter case, so that copy is named by an
    // entry.
    openWith("C:\\app\\share.LNK", {});
    dropOnList({"C:\\in\\Share.lnk"});
    EXPECT_EQ(status(), kRegisteredCopy);
    // Identical bytes in a copy an entry already names make the list share it rather than make
    // "Share (2).lnk".
    EXPECT_EQ(items(), std::vector<std::string>{"C:\\app\\Share.lnk"}) << "the default task's copy is shared";
    dropOnDef({"C:\\in\\Share.lnk"});
    EXPECT_EQ(status(), kRegisteredCopy);
    EXPECT_EQ(def(), "C:\\app\\Share.lnk") << "the list's copy is shared";
    // So is the copy itself, dropped from the program folder.
    dropOnDef({"C:\\def.exe", "C:\\app\\Share.lnk"});
    EXPECT_EQ(status(), kRegisteredCopy);
    EXPECT_EQ(def(), "C:\\app\\Share.lnk");
    EXPECT_FALSE(pf.exists("app/Share (2).lnk"));

    // A copy of another shortcut of that name is not the one to share.
    pf.write("other/Share.lnk", networkShortcut("\\\\other\\share"));
    // Other bytes under the same name get the next free name, and the shared copy is left
    // unchanged.
    dropOnDef({"C:\\other\\Share.lnk"});
    EXPECT_EQ(def(), "C:\\app\\Share (2).lnk");
    EXPECT_EQ(pf.read("app/Share.lnk"), networkShortcut());
}

TEST_F(DropRegistration, ACopyMadeForARegistrationThatWasNotSavedIsTakenAway) {
    pf.write("in/New.lnk", networkShortcut());
    pf.write("in/Share.lnk", networkShortcut("\\\\other\\share"));
    pf.write("app/Share.lnk", "a copy an entry already uses");
    for (bool onDef : {false, true}) {
        SCOPED_TRACE(onDef ? "default task" : "list");
        openWith("", {});
        // A read-only settings file makes the save fail after the copies have been made.
        makeReadOnly("app/Bramblequill.ini");
        // New.lnk needs a fresh copy. Share.lnk's bytes differ from app/Share.lnk, so it would go
        // to "Share (2).lnk".
        const std::vector<std::string> paths{"C:\\in\\New.lnk", "C:\\in\\Share.lnk"};
        onDef ? dropOnDef(paths) : dropOnList(paths);
        EXPECT_EQ(status(), "登録失敗：設定ファイルに書き込めません。");
        EXPECT_FALSE(pf.exists("app/New.lnk")) << "a copy no entry names";
        EXPECT_FALSE(pf.exists("app/Share (2).lnk")) << "a copy under a free name no entry names";
        EXPECT_EQ(pf.read("app/Share.lnk"), "a copy an entry already uses") << "a file that stood there before";
        // Write access is restored so the next pass's openWith can write the file again.
        std::filesystem::permissions(pf.host("app/Bramblequill.ini"), std::filesystem::perms::owner_all);
    }
}

// A launcher kept among the user's shortcuts (on the desktop, say), and one of them
// dropped onto it: the entry gets a copy of its own, so deleting the entry later takes
// away that copy and never the user's shortcut.
TEST_F(DropRegistration, AShortcutFromTheProgramFolderIsRegisteredThroughACopyOfItsOwn) {
    for (bool onDef : {false, true}) {
        SCOPED_TRACE(onDef ? "default task" : "list");
        // The folder is emptied and refilled with the user's shortcut; openWith then writes the
        // settings file.
        std::filesystem::remove_all(pf.host("app"));
        pf.write("app/Share.lnk", networkShortcut());
        openWith("", {});
        onDef ? dropOnDef({"C:\\app\\Share.lnk"}) : dropOnList({"C:\\app\\Share.lnk"});
        EXPECT_EQ(status(), kRegisteredCopy);
        // The source holds the plain name itself, so its copy takes "(2)".
        EXPECT_EQ(pf.read("app/Share (2).lnk"), networkShortcut());
        EXPECT_EQ(pf.iniUtf8(), onDef ? file("C:\\app\\Share (2).lnk", {}) : file("", {"C:\\app\\Share (2).lnk"}));
        EXPECT_EQ(rebuilds, 1);

        // Dropped again, it is the same registration.
        if (!onDef) {
            dropOnList({"C:\\app\\Share.lnk"});
            // Recognised as a duplicate through the registered copy.
            EXPECT_EQ(status(), kDuplicate);
            select(0);
            ev().Command2_Click();
            EXPECT_EQ(status(), "削除成功");
            // Deleting the entry takes away only its copy.
            EXPECT_FALSE(pf.exists("app/Share (2).lnk"));
        }
        EXPECT_EQ(pf.read("app/Share.lnk"), networkShortcut()) << "the user's own shortcut";
    }
}

// Entries made before copies were made of the program folder's own shortcuts name such a
// shortcut itself: dropping it again is still a duplicate.
TEST_F(DropRegistration, AnEntryNamingTheDroppedShortcutItselfIsADuplicate) {
    pf.write("app/Share.lnk", networkShortcut());
    openWith("", {"C:\\app\\Share.lnk"});
    dropOnList({"C:\\app\\Share.lnk"});
    EXPECT_EQ(status(), kDuplicate);
    // The entry names the shortcut itself, so no copy is made for it.
    EXPECT_FALSE(pf.exists("app/Share (2).lnk"));
    expectNothingWritten(file("", {"C:\\app\\Share.lnk"}));
}

// A target that names a shortcut lying in the program folder is the user's file too.
TEST_F(DropRegistration, ATargetNamingAShortcutInTheProgramFolderGoesThroughACopy) {
    pf.write("app/Mine.lnk", "the user's shortcut");
    // The target lies in the program folder. On platform 1 it is resolved, and the entry then goes
    // through a copy of the target file.
    pf.write("in/ToMine.lnk", shortcutBytes({"C:\\app\\Mine.lnk", "x"}));
    pf.hp.system.os.platformId = 1;
    openWith("", {});
    dropOnList({"C:\\in\\ToMine.lnk"});
    EXPECT_EQ(status(), kRegisteredCopy);
    EXPECT_EQ(items(), std::vector<std::string>{"C:\\app\\Mine (2).lnk"});
    // The copy holds the target's bytes, not those of the shortcut that was dropped.
    EXPECT_EQ(pf.read("app/Mine (2).lnk"), "the user's shortcut");
    select(0);
    ev().Command2_Click();
    // Deleting the entry leaves the user's own shortcut.
    EXPECT_EQ(pf.read("app/Mine.lnk"), "the user's shortcut");
    EXPECT_FALSE(pf.exists("app/Mine (2).lnk"));
}

TEST_F(DropRegistration, RefusedFilesLeaveListDefaultTaskAndFileAlone) {
    pf.write("in/Locked.lnk", localShortcutNT());
    pf.write("in/Share.lnk", networkShortcut());
    struct Case {
        const char* name;
        std::string path;
        const char* text;
        std::function<void()> before;
    } cases[] = {
        {"emoji in the name", "C:\\x\\😀.exe", kNotInCodePage, nullptr},
        {"hangul in the name", "C:\\x\\한.exe", kNotInCodePage, nullptr},
        {"shortcut whose copy would have a name the code page lacks", "C:\\x\\한.lnk", kNotInCodePage,
         [this] { put("C:\\x\\한.lnk", networkShortcut()); }},
        {"shortcut that is not there", "C:\\in\\Gone.lnk", kShortcutUnreadable, nullptr},
        {"shortcut that cannot be read", "C:\\in\\Locked.lnk", kShortcutUnreadable,
         [this] { pf.hp.files.failRead = [](TextView p) { return p == u"C:\\in\\Locked.lnk"; }; }},
        {"copy fails", "C:\\in\\Share.lnk", kCopyFailed,
         [this] { pf.hp.files.failStep = [](FileStep s) { return s == FileStep::Copy; }; }},
        {"shortcut larger than a megabyte", "C:\\in\\Big.lnk", kShortcutUnreadable,
         [this] { put("C:\\in\\Big.lnk", networkShortcut() + std::string(1 << 20, ' ')); }},
    };
    for (bool onDef : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (onDef ? ", onto the default task" : ", onto the list"));
            // The hooks are cleared for each case, because earlier cases' setup assigns them.
            pf.hp.files.failRead = nullptr;
            pf.hp.files.failStep = nullptr;
            openWith("C:\\def.exe", {"C:\\a.exe"});
            // The setup runs after openWith so that failing reads or copies affect only the drop,
            // not the window's loading.
            if (c.before) c.before();
            if (onDef)
                dropOnDef({c.path});
            else
                dropOnList({c.path});
            EXPECT_EQ(status(), c.text);
            expectNothingWritten(file("C:\\def.exe", {"C:\\a.exe"}));
            EXPECT_EQ(items(), std::vector<std::string>{"C:\\a.exe"});
            EXPECT_EQ(def(), "C:\\def.exe");
            // The program folder is never cleared between cases, so every refusal must leave
            // exactly the names expected there when nothing was added.
            EXPECT_EQ(pf.names("app"), kSettingsAndLock) << "something was left in the program folder";
        }
    }
}

// The system's list box and label show a text only up to a NUL: the entry registered,
// compared with the list and written is the target up to there.
TEST_F(DropRegistration, ATargetEndsAtItsFirstNul) {
    // The explicit length 20 keeps the NUL and "junk": "C:\Tools\ed.exe" is 15 bytes, then the NUL
    // and 4 more.
    pf.write("in/Nul.lnk", shortcutBytes({std::string("C:\\Tools\\ed.exe\0junk", 20), "%windir%$", "", "x", "y", "-n"}));
    pf.write("in/Plain.lnk", shortcutBytes({"C:\\Tools\\ed.exe", "%windir%$", "", "x", "y", "-"}));
    openWith("", {});
    dropOnList({"C:\\in\\Nul.lnk"});
    EXPECT_EQ(status(), kRegistered);
    EXPECT_EQ(items(), std::vector<std::string>{"C:\\Tools\\ed.exe"});
    // Read as raw bytes, so an embedded NUL would show here even if a text read hid it.
    EXPECT_EQ(pf.iniBytes().find('\0'), std::string::npos) << "a NUL was written into the file";
    // Both shortcuts come to the same entry once nothing past the NUL counts, so each is a
    // duplicate.
    for (const char* again : {"C:\\in\\Nul.lnk", "C:\\in\\Plain.lnk"}) {
        dropOnList({again});
        EXPECT_EQ(status(), kDuplicate) << again;
    }
    dropOnDef({"C:\\in\\Nul.lnk"});
    // The default task takes the entry cut at the NUL in the same way.
    EXPECT_EQ(pf.iniUtf8(), file("C:\\Tools\\ed.exe", {"C:\\Tools\\ed.exe"}));
}

// What is stored must survive the code page. Where a name has no form in it, the short
// (8.3) name the system gives is stored instead; only without one is the file refused.
TEST_F(DropRegistration, ANameTheCodePageLacksIsStoredInItsShortForm) {
    pf.write("in/Share.lnk", networkShortcut());
    pf.write("x/한.exe", "program");
    struct Case {
        const char* name;
        std::string folder;                               // the program folder
        std::vector<std::pair<std::string, std::string>> shortNames;  // long, short
        std::string dropped;
        std::string entry;  // empty: refused
    } cases[] = {
        {"a file", "C:\\app", {{"C:\\x\\한.exe", "C:\\x\\D55C~1.EXE"}}, "C:\\x\\한.exe", "C:\\x\\D55C~1.EXE"},
        {"a file without a short name", "C:\\app", {}, "C:\\x\\한.exe", ""},
        {"a copy in a program folder the code page lacks", "C:\\한app", {{"C:\\한app", "C:\\D55CAPP~1"}},
         "C:\\in\\Share.lnk", "C:\\D55CAPP~1\\Share.lnk"},
        {"a copy in such a folder without a short name", "C:\\한app", {}, "C:\\in\\Share.lnk", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh file system drops short names given in earlier cases; drive C is then mapped to
        // the host root again.
        pf.hp.files = HostFileSystem();
        pf.hp.files.mapDrive(u'C', pf.host(""));
        for (const auto& [longName, shortName] : c.shortNames) pf.hp.files.giveShortName(fromUtf8(longName), fromUtf8(shortName));
        // substr(3) drops "C:\" to get the folder's host-relative name.
        const std::string hostFolder = c.folder.substr(3);
        std::filesystem::remove_all(pf.host(hostFolder));
        std::filesystem::create_directories(pf.host(hostFolder));
        // The program folder, and with it the place where copies go and the settings file is kept,
        // moves to the case's folder.
        pf.hp.system.folder = fromUtf8(c.folder);
        shared.iniPath = fromUtf8(c.folder + "\\Bramblequill.ini");
        pf.write(hostFolder + "/Bramblequill.ini", iniText("", {}));
        open();
        rebuilds = 0;
        dropOnList({c.dropped});
        if (c.entry.empty()) {
            EXPECT_EQ(status(), kNotInCodePage);
            EXPECT_EQ(rebuilds, 0);
            // A refused copy in a folder without a short name must not be left behind.
            EXPECT_EQ(pf.names(hostFolder), kSettingsAndLock) << "a copy was left behind";
            continue;
        }
        EXPECT_EQ(items(), std::vector<std::string>{c.entry});
        // The file is stored in the code page, and the short-form entry can be represented there.
        EXPECT_EQ(pf.read(hostFolder + "/Bramblequill.ini"), pf.hp.codePage.toAnsi(fromUtf8(file("", {c.entry}))));
        dropOnList({c.dropped});
        EXPECT_EQ(status(), kDuplicate);
        // A copy stored in its short form is still the program's to delete.
        select(0);
        ev().Command2_Click();
        // The copy is found and deleted through its short-form path.
        EXPECT_EQ(pf.exists(hostFolder + "/Share.lnk"), false);
        // A user's file named by an entry is never deleted with that entry.
        EXPECT_TRUE(pf.exists("x/한.exe"));
    }
}

TEST_F(DropRegistration, ARefusedFileDoesNotStopTheOthers) {
    openWith("", {});
    // The emoji and hangul names are refused because no short name is given. The files between and
    // after them still register.
    dropOnList({"C:\\x\\😀.exe", "C:\\b.exe", "C:\\x\\한.exe", "C:\\c.exe"});
    EXPECT_EQ(items(), (std::vector<std::string>{"C:\\b.exe", "C:\\c.exe"}));
    EXPECT_EQ(status(), kRegistered);
    // One rebuild for each registered file.
    EXPECT_EQ(rebuilds, 2);
}

// The menu shows an entry up to the first "." of the whole line. When that "." stands in
// a folder of the path, the name shown is not the file's own: the status line says, after
// its usual text, which name the menu will show and why. Nothing is added otherwise.
TEST(RegisteredStatus, SaysTheNameTheMenuWillShowWhenAFoldersDotCutsIt) {
    // The cases expect the name shown to be what lies between the last backslash and the first "."
    // of the line. "C:\v1.2\tool.exe" is cut to "C:\v1" and shows "v1".
    const std::string why = "」と表示されます（フォルダー名に「.」があるため）。";
    struct Case {
        const char* entry;
        const char* shown;  // nullptr: the usual text alone
    } cases[] = {
        {"C:\\bramblequill-8.0-win32\\メモ帳.lnk", "bramblequill-8"},
        {"C:\\Users\\taro.yamada\\Desktop\\Mail.lnk", "taro"},
        {"C:\\v1.2\\tool.exe", "v1"},
        {"C:\\v1.2\\tool.exe -n C:\\x\\y.txt", "v1"},
        {"C:\\.hidden\\a.txt", "C:\\.hidden\\a.txt"},  // nothing before the ".": the whole line
        {"C:\\Tools\\Editor.exe -n", nullptr},
        {"C:\\Tools\\Editor.exe C:\\a.b\\c.txt", nullptr},  // the "." of the arguments comes later
        {"C:\\メモ\\メモ帳.txt", nullptr},
        {"C:\\Tools\\Readme", nullptr},
        {"tool.exe", nullptr},
        {"C:\\AへのB\\x.y\\z.txt", nullptr},    // "への" cuts first, not the "."
        {"C:\\a.b\\a.txt", nullptr},              // cut, yet the same as the file's own name
        {"C:\\v1.2\\AへのB.txt", "v1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const Text entry = fromUtf8(c.entry);
        // After the plain text the note follows a full-width colon.
        EXPECT_EQ(toUtf8(registeredStatus(u"登録成功", entry)),
                  c.shown ? std::string("登録成功：メニューには「") + c.shown + why : std::string("登録成功"));
        // After the copy text, which already has its colon, the note is appended directly.
        EXPECT_EQ(toUtf8(registeredStatus(u"登録成功：ネットワークデータはショートカットから起動します。", entry)),
                  std::string("登録成功：ネットワークデータはショートカットから起動します。") +
                      (c.shown ? std::string("メニューには「") + c.shown + why : std::string()));
        if (c.shown) {
            // The note must name what menuDisplayName actually gives.
            EXPECT_EQ(toUtf8(menuDisplayName(entry)), c.shown) << "the name said is the name shown";
        }
    }
}

TEST_F(DropRegistration, TheStatusLineSaysWhenAFoldersDotCutsTheMenuName) {
    // A launcher unpacked into a folder named after a zip with a version: its shortcuts
    // are registered through copies there.
    pf.hp.system.folder = u"C:\\bq-8.0";
    shared.iniPath = u"C:\\bq-8.0\\Bramblequill.ini";
    pf.write("bq-8.0/Bramblequill.ini", iniText("", {}));
    pf.write("links/Mail.lnk", networkShortcut());
    pf.write("v1.2/tool.exe", "x");
    open();
    dropOnList({"C:\\links\\Mail.lnk"});
    EXPECT_EQ(status(), std::string(kRegisteredCopy) + "メニューには「bq-8」と表示されます（フォルダー名に「.」があるため）。");
    dropOnDef({"C:\\v1.2\\tool.exe"});
    EXPECT_EQ(status(), "登録成功：メニューには「v1」と表示されます（フォルダー名に「.」があるため）。");
    // A plain path with no dot in its folders gets the plain text.
    dropOnList({"C:\\links\\plain.exe"});
    EXPECT_EQ(status(), kRegistered);
    EXPECT_EQ(items(), (std::vector<std::string>{"C:\\bq-8.0\\Mail.lnk", "C:\\links\\plain.exe"}));
}

TEST(WaitingStatus, TheNameOfTheFileThatWaitsGivesWayToTheWordsAroundIt) {
    // A line that holds `most` characters: the waiting file's name gives way from its end,
    // never half of a pair, and the words around it stay whole.
    const std::string tail = "」の応答を待っています。";
    struct Case {
        const char* path;
        std::size_t most;
        const char* expected;
    } cases[] = {
        {"N:\\links\\net.lnk", 100, "登録待ち：「net.lnk」の応答を待っています。"},
        {"\\\\server\\tools\\net.lnk", 100, "登録待ち：「net.lnk」の応答を待っています。"},
        {"N:\\links\\とても長い名前のショートカット.lnk", 25, "登録待ち：「とても長い名…」の応答を待っています。"},
        {"N:\\links\\😀😀😀.lnk", 22, "登録待ち：「😀…」の応答を待っています。"},
        {"N:\\links\\😀😀😀.lnk", 1, "登録待ち：「😀…」の応答を待っています。"},  // at least one whole character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The measure counts UTF-16 units, so each emoji counts two. "登録待ち：「" is 6 units and the
        // tail is 12, so with "…" at most 25 leaves 6 for the name.
        const auto fits = [&](TextView text) { return text.size() <= c.most; };
        const std::string shown = toUtf8(waitingStatus(fromUtf8(c.path), fits));
        EXPECT_EQ(shown, c.expected);
        EXPECT_TRUE(shown.ends_with(tail));
    }
    // Without a measure, the name is kept whole.
    EXPECT_EQ(toUtf8(waitingStatus(u"N:\\a-very-long-name-indeed.lnk")),
              "登録待ち：「a-very-long-name-indeed.lnk」の応答を待っています。")
        << "without a measure, whole";
}

// A name too long for the status line gives way, from its end, with "…", so that the
// reason stays whole; the line grows upwards (the buttons and the list's bottom with it)
// for as many lines as the text needs, up to three, and gives the room back with the next
// shorter text or when the window is resized.
TEST_F(DropRegistration, ALongNameGivesWayAndTheStatusLineGrowsAndShrinksBack) {
    std::string longName;
    for (int i = 0; i < 40; ++i) longName += "長";
    // The ".1" cuts the menu name at the folder, so the note repeats the whole 40-character folder
    // name.
    const std::string folder = longName + ".1";
    pf.hp.system.folder = u"C:\\" + fromUtf8(folder);
    shared.iniPath = pf.hp.system.folder + u"\\Bramblequill.ini";
    pf.write(folder + "/Bramblequill.ini", iniText("", {}));
    pf.write("links/Mail.lnk", networkShortcut());
    open();
    // Positions before any drop, to measure how far things move.
    const double buttons = w().Command1().top(), line = w().STATES().top(), list = w().list().height();
    // One line of the status is 255 high.
    ASSERT_EQ(w().STATES().height(), 255);

    dropOnList({"C:\\links\\Mail.lnk"});
    const std::string shown = status();
    const std::string why = "…」と表示されます（フォルダー名に「.」があるため）。";
    const std::string start = std::string(kRegisteredCopy) + "メニューには「長";
    ASSERT_EQ(shown.rfind(start, 0), 0u) << shown;
    ASSERT_TRUE(shown.ends_with(why)) << shown;
    // start ends with the name's first character, so stepping back over it extracts the name as
    // shown, up to the "…".
    const std::string kept = shown.substr(start.size() - std::string("長").size(),
                                          shown.size() - why.size() - start.size() + std::string("長").size());
    EXPECT_EQ(longName.rfind(kept, 0), 0u) << "the name's beginning: " << kept;
    EXPECT_LT(kept.size(), longName.size());
    EXPECT_EQ(w().STATES().linesFor(fromUtf8(shown)), 3);
    // The shown name plus two more characters would need a fourth line, so the name was cut no
    // further than needed.
    const std::string oneMore = start + kept.substr(std::string("長").size()) + "長長" + why;
    EXPECT_GT(w().STATES().linesFor(fromUtf8(oneMore)), 3) << "shortened no more than needed";
    EXPECT_EQ(w().STATES().height(), 3 * 255);
    // Two extra lines move the buttons, B_UP and the status line up by 2 × 255, and shorten the
    // list by as much.
    EXPECT_EQ(w().Command1().top(), buttons - 2 * 255);
    EXPECT_EQ(w().B_UP().top(), buttons - 2 * 255);
    EXPECT_EQ(w().STATES().top(), line - 2 * 255);
    EXPECT_EQ(w().list().height(), list - 2 * 255);

    // Two lines for the usual text of a copy, which one line cannot hold.
    pf.write("links/Other.lnk", networkShortcut());
    pf.hp.system.folder = u"C:\\plain";
    shared.iniPath = u"C:\\plain\\Bramblequill.ini";
    pf.write("plain/Bramblequill.ini", iniText("", {}));
    // Reopened over a folder without a dot, so the copy's text carries no note.
    open();
    dropOnList({"C:\\links\\Other.lnk"});
    EXPECT_EQ(status(), kRegisteredCopy);
    EXPECT_EQ(w().STATES().height(), 2 * 255);
    EXPECT_EQ(w().Command1().top(), buttons - 255);

    // Clearing the status gives back all the room, restoring every position.
    ev().List1_Click();  // clears the status line
    EXPECT_EQ(status(), "");
    EXPECT_EQ(w().STATES().height(), 255);
    EXPECT_EQ(w().Command1().top(), buttons);
    EXPECT_EQ(w().STATES().top(), line);
    EXPECT_EQ(w().list().height(), list);

    dropOnList({"C:\\links\\Mail.lnk"});
    EXPECT_EQ(w().STATES().height(), 2 * 255);
    // Resizing also gives the room back, even while a two-line text is shown.
    ev().Form_Resize();
    EXPECT_EQ(w().STATES().height(), 255);
    EXPECT_EQ(w().Command1().top(), buttons);
    EXPECT_EQ(w().list().height(), list);
}

}  // namespace
}  // namespace bq::test

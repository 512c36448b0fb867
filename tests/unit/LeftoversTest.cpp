// What a save cut off by the medium leaves beside a missing settings file is the newest
// content there is: both readers bring it back, and no first run writes over it. A save
// left for the reader is finished at once and reported by the file as it then stands. And
// a lock that cannot be had for a reason other than another writer is met as that reason
// asks: a lock file held open is waited for, a file system without byte locks is written
// without them, a read-only folder is read where it lies. On both families.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SettingsWindowFixture.h"
#include "resident/Form00.h"
#include "store/SettingsFile.h"

namespace bq::test {
namespace {

const std::vector<std::string> kOldEntries = {"C:\\old\\a.exe", "C:\\old\\b.txt"};
const std::vector<std::string> kNewEntries = {"C:\\one.exe -a", "C:\\二\\二.txt", "D:\\three"};
const char* const kIni = "app/Bramblequill.ini";
const char* const kCannotWrite = "：設定ファイルに書き込めません。";
const char* const kInUse = "：設定ファイルが使用中です。";

enum class Family { NT, NineX };

class LeftoversTest : public SettingsWindowTestBase, public ::testing::WithParamInterface<Family> {
protected:
    LeftoversTest() {
        if (GetParam() == Family::NineX) pf.hp.answerAs9x();
    }
    std::string fileOf(const std::vector<std::string>& entries) {
        return pf.hp.codePage.toAnsi(fromUtf8(iniText("", entries)));
    }
    // The names in the program folder besides the settings file and its lock file.
    std::set<std::string> besides() {
        std::set<std::string> names = pf.names("app");
        names.erase("Bramblequill.ini");
        names.erase("Bramblequill.ini.lock");
        return names;
    }
    Form00& startResident() {
        resident = std::make_unique<Form00>(pf.hp.platform());
        resident->Form_Load();
        return *resident;
    }
    std::vector<std::string> menuEntries() {
        std::vector<std::string> out;
        for (int k = 0; k < platform::kLaunchSlots; ++k)
            if (pf.hp.forms.resident->P_TSK(k).visible()) out.push_back(toUtf8(pf.hp.forms.resident->P_TSK(k).tag()));
        return out;
    }
    std::unique_ptr<Form00> resident;
};

// A FAT disk's replacing move cut off between its removal and its rename (the NT family),
// or the 9x family's lazy writes, leave one file of a slot and no settings file.
TEST_P(LeftoversTest, ALoneSlotFileBesideAMissingFileIsBroughtBackByBothReadersWithNoFirstRun) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, bool>> beside;  // name, holding the new entries
        bool newComesBack;
    } cases[] = {
        {"a lone new file", {{"app/Bramblequill.ini.1.new", true}}, true},
        {"a lone old file", {{"app/Bramblequill.ini.1.old", false}}, false},
        {"a lone new file of a later slot", {{"app/Bramblequill.ini.2.new", true}}, true},
    };
    for (const bool residentFirst : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (residentFirst ? ", the resident started" : ", the window opened"));
            for (const auto& name : pf.names("app")) std::filesystem::remove(pf.host("app/" + name));
            for (const auto& [name, isNew] : c.beside) pf.write(name, fileOf(isNew ? kNewEntries : kOldEntries));
            pf.hp.system.messageBoxes.clear();
            const auto& expected = c.newComesBack ? kNewEntries : kOldEntries;

            if (residentFirst) {
                startResident();
                EXPECT_EQ(menuEntries(), expected);
            } else {
                open();
                EXPECT_EQ(items(), expected);
                EXPECT_EQ(status(), "");
            }
            EXPECT_TRUE(pf.hp.system.messageBoxes.empty()) << "no first run's greeting";
            EXPECT_EQ(pf.iniBytes(), fileOf(expected)) << "put in its place";
            EXPECT_EQ(besides(), std::set<std::string>{});
            EXPECT_EQ(readForResident(shared.iniPath, pf.hp.files, pf.hp.codePage).entries.size(), expected.size());
            resident.reset();
            form.reset();
        }
    }
}

TEST_P(LeftoversTest, NoSaveRemovesASlotFileWhileTheFileIsMissing) {
    // A lone file that could not be put in place yet (held open by a scanner for the
    // moment): the window shows the file as unreadable and writes nothing; the file it
    // then finds is the lone file's.
    pf.write("app/Bramblequill.ini.1.new", fileOf(kNewEntries));
    int refused = 0;
    pf.hp.files.failStep = [&refused](FileStep s) { return s == FileStep::Replace && ++refused <= 1; };
    open();
    pf.hp.files.failStep = nullptr;
    EXPECT_EQ(status(), "読込失敗：設定ファイルを読めません。");
    EXPECT_TRUE(pf.hp.system.messageBoxes.empty()) << "no first run";
    EXPECT_TRUE(pf.exists("app/Bramblequill.ini.1.new"));
    // The next look finds the lone file put in place.
    form->reload();
    EXPECT_EQ(items(), kNewEntries);
    EXPECT_EQ(pf.iniBytes(), fileOf(kNewEntries));

    // The first run's own save, were it to come, passes the slot by.
    for (const auto& name : pf.names("app")) std::filesystem::remove(pf.host("app/" + name));
    pf.write("app/Bramblequill.ini.1.old", fileOf(kOldEntries));
    auto writer = pf.hp.files.replace(shared.iniPath);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write("x\r\n"));
    ASSERT_TRUE(writer->commit());
    EXPECT_EQ(pf.read("app/Bramblequill.ini.1.old"), fileOf(kOldEntries));
    // Beside a file that stands, the next save takes it away.
    pf.writeIni(iniText("", kNewEntries));
    open();
    select(0);
    ev().B_DWN_Click();
    EXPECT_EQ(status(), "");
    EXPECT_EQ(besides(), std::set<std::string>{});
}

// The 9x steps: the old file steps aside, the new one cannot take the name, nor the old
// one come back. Finished at once under the same lock, the save is the file's, and the
// window, the file and the shortcut copies say so alike.
// Only the 9x family's steps leave a save for the reader.
class LeftForReaderTest : public LeftoversTest {};

TEST_P(LeftForReaderTest, ASaveLeftForTheReaderIsFinishedAtOnceAndStatusFileAndCopiesAgree) {
    struct Case {
        const char* name;
        bool finishFails;  // the reader's move fails as well
    } cases[] = {{"finished", false}, {"the finish fails too", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& name : pf.names("app")) std::filesystem::remove(pf.host("app/" + name));
        pf.write("in/Share.lnk", networkShortcut());
        pf.write("app/Old.lnk", networkShortcut("\\\\old\\share"));
        writeIni("", {"C:\\A", "C:\\app\\Old.lnk"});
        open();
        auto counts = std::make_shared<std::pair<int, int>>(0, 0);  // replaces, restores
        auto cut = [counts, finishFails = c.finishFails](FileStep s) {
            // The save's own move in and its restore fail once; the reader's move after
            // them fails too when the case says so.
            if (s == FileStep::Create) *counts = {0, 0};
            if (s == FileStep::Replace) return ++counts->first == 1 || finishFails;
            if (s == FileStep::Restore) return ++counts->second == 1;
            return false;
        };

        // Deleting the entry that names a copy.
        pf.hp.files.failStep = cut;
        select(1);
        ev().Command2_Click();
        if (!c.finishFails) {
            EXPECT_EQ(status(), "削除成功");
            EXPECT_EQ(pf.iniUtf8(), iniText("", {"C:\\A"}));
            EXPECT_FALSE(pf.exists("app/Old.lnk")) << "the file no longer names it";
            EXPECT_EQ(items(), std::vector<std::string>{"C:\\A"});
        } else {
            EXPECT_EQ(status(), std::string("削除失敗") + kCannotWrite);
            EXPECT_TRUE(pf.exists("app/Old.lnk")) << "the file may still name it";
        }

        // Registering through a new copy.
        dropOnList({"C:\\in\\Share.lnk"});
        pf.hp.files.failStep = nullptr;
        if (!c.finishFails) {
            EXPECT_EQ(status(), "登録成功：ネットワークデータはショートカットから起動します。");
            EXPECT_EQ(pf.iniUtf8(), iniText("", {"C:\\A", "C:\\app\\Share.lnk"}));
            EXPECT_TRUE(pf.exists("app/Share.lnk")) << "the file names it";
            EXPECT_EQ(besides(), std::set<std::string>{"Share.lnk"});
        } else {
            // Nothing can be read or written until the reader's move goes through: a
            // copy that the pair's new file may name is never taken away.
            EXPECT_NE(status().find("失敗"), std::string::npos);
            const auto read = readSettingsFile(shared.iniPath, pf.hp.files);
            ASSERT_EQ(read.outcome, ReadOutcome::Read);
            const std::string now = toUtf8(pf.hp.codePage.fromAnsi(read.bytes));
            for (const char* copy : {"C:\\app\\Old.lnk", "C:\\app\\Share.lnk"}) {
                if (now.find(copy) != std::string::npos) {
                    EXPECT_TRUE(pf.exists(std::string("app/") + (copy + 7))) << copy << " is named and stands";
                }
            }
        }
        form.reset();
    }
}

TEST_P(LeftoversTest, ALockFileHeldOpenWithoutSharingIsWaitedOutAsAnotherWriter) {
    writeIni("", {"C:\\A", "C:\\B"});
    open();
    int tries = 0;
    pf.hp.files.lockFileOpenElsewhere = [&tries](TextView) { return ++tries <= 5; };
    select(0);
    ev().B_DWN_Click();
    pf.hp.files.lockFileOpenElsewhere = nullptr;
    EXPECT_GT(tries, 5);
    EXPECT_EQ(status(), "");
    EXPECT_EQ(pf.iniUtf8(), iniText("", {"C:\\B", "C:\\A"})) << "the move lands";
}

TEST_P(LeftoversTest, WithoutByteLocksTheWindowWritesAsBeforeTheLockExisted) {
    pf.hp.files.byteLocksUnsupported = true;
    pf.hp.files.lockedElsewhere = [](TextView) { return true; };  // a byte lock is never asked for
    open();  // a first run
    EXPECT_EQ(pf.iniUtf8(), "TITLE = Bramblequill\r\nDEFLT = 1 0\r\n\r\n");
    writeIni("", {"C:\\A", "C:\\B"});
    form.reset();
    open();
    select(0);
    ev().B_DWN_Click();
    EXPECT_EQ(status(), "");
    EXPECT_EQ(pf.iniUtf8(), iniText("", {"C:\\B", "C:\\A"}));
    EXPECT_EQ(besides(), std::set<std::string>{});
}

TEST_P(LeftoversTest, AReadOnlyFolderHoldingAPairIsReadWhereItLies) {
    pf.write("app/Bramblequill.ini.1.old", fileOf(kOldEntries));
    pf.write("app/Bramblequill.ini.1.new", fileOf(kNewEntries));
    const std::set<std::string> before = pf.names("app");
    pf.hp.files.readOnlyFolders = {u"C:\\app"};

    startResident();
    EXPECT_EQ(menuEntries(), kNewEntries);
    EXPECT_EQ(pf.hp.forms.settings, nullptr) << "no first run's window";
    open();
    EXPECT_EQ(items(), kNewEntries);
    EXPECT_TRUE(pf.hp.system.messageBoxes.empty()) << "no first run's greeting";
    // A change cannot be written there, and says so.
    select(0);
    ev().B_DWN_Click();
    EXPECT_EQ(status(), std::string("移動失敗") + kCannotWrite);
    EXPECT_EQ(items(), kNewEntries);
    EXPECT_EQ(pf.names("app"), before) << "nothing made, moved or removed";
}

INSTANTIATE_TEST_SUITE_P(Families, LeftoversTest, ::testing::Values(Family::NT, Family::NineX),
                         [](const auto& info) { return info.param == Family::NT ? "NT" : "NineX"; });
INSTANTIATE_TEST_SUITE_P(NineX, LeftForReaderTest, ::testing::Values(Family::NineX));

// After a wait for another program's lock, the window does not wait for it again to show
// the file: a missing file's lock held open the whole time costs one wait, not two.
class BusyLockTest : public SettingsWindowTestBase {};

TEST_F(BusyLockTest, TheWindowWaitsOnceNotTwice) {
    writeIni("", {"C:\\A", "C:\\B"});
    open();
    std::filesystem::remove(pf.host(kIni));  // another program between its two moves
    pf.hp.files.lockFileOpenElsewhere = [](TextView) { return true; };
    select(0);
    const auto start = std::chrono::steady_clock::now();
    ev().B_DWN_Click();
    const auto waited = std::chrono::steady_clock::now() - start;
    pf.hp.files.lockFileOpenElsewhere = nullptr;
    EXPECT_EQ(status(), std::string("移動失敗") + kInUse);
    EXPECT_GE(waited, std::chrono::milliseconds(kSettingsLockWaitMs));
    EXPECT_LT(waited, std::chrono::milliseconds(kSettingsLockWaitMs * 3 / 2)) << "waited twice";
}

}  // namespace
}  // namespace bq::test

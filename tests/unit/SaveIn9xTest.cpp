// The settings file's save where no move replaces a file (the 9x family): the new content
// is written whole beside the file, the old file steps aside, the new one takes the name,
// the old one goes. A failure or a crash at any step leaves a whole file that both readers
// find, and the next save cleans up after it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "SettingsWindowFixture.h"
#include "store/SettingsFile.h"

namespace bq::test {
namespace {

const std::vector<std::string> kOldEntries = {"C:\\old\\a.exe", "C:\\old\\b.txt"};
const std::vector<std::string> kNewEntries = {"C:\\one.exe -a", "C:\\二\\二.txt", "D:\\three", "E:\\four.lnk"};
const char* const kIni = "app/Bramblequill.ini";
const char* const kNew = "app/Bramblequill.ini.new";
const char* const kOld = "app/Bramblequill.ini.old";

class SaveIn9xTest : public SettingsWindowTestBase {
protected:
    SaveIn9xTest() { pf.hp.answerAs9x(); }

    std::string oldFile() { return pf.hp.codePage.toAnsi(fromUtf8(iniText("", kOldEntries))); }
    std::string newFile() { return pf.hp.codePage.toAnsi(fromUtf8(iniText("", kNewEntries))); }

    // The window over the old file, its list changed to the new entries, not yet saved.
    void windowWithNewEntries() {
        open();
        w().list().clear();
        for (const auto& e : kNewEntries) w().list().addItem(fromUtf8(e));
    }
    // What the resident side reads now, as entries.
    std::vector<std::string> residentEntries() {
        std::vector<std::string> out;
        for (const auto& e : readForResident(shared.iniPath, pf.hp.files, pf.hp.codePage).entries)
            out.push_back(toUtf8(e));
        return out;
    }
    // What a settings window opened now shows.
    std::vector<std::string> windowEntries() {
        open();
        return items();
    }
    // A save with nothing failing leaves the new file alone under its name.
    void expectACleanSave() {
        windowWithNewEntries();
        ASSERT_TRUE(form->SaveList(0, -1));
        EXPECT_EQ(pf.iniBytes(), newFile());
        EXPECT_FALSE(pf.exists(kOld)) << "the old copy is taken away";
        EXPECT_FALSE(pf.exists(kNew));
    }
};

TEST_F(SaveIn9xTest, ASaveReplacesTheFileAndLeavesNothingBeside) {
    pf.write(kIni, oldFile());
    expectACleanSave();
    EXPECT_EQ(residentEntries(), kNewEntries);
}

TEST_F(SaveIn9xTest, TheFirstSaveWritesTheFileWhereThereWasNone) {
    open();  // the first run's window writes the file at once
    EXPECT_EQ(pf.iniUtf8(), "TITLE = Bramblequill\r\nDEFLT = 1 0\r\n\r\n");
    EXPECT_FALSE(pf.exists(kOld));
    EXPECT_FALSE(pf.exists(kNew));
}

TEST_F(SaveIn9xTest, AFailureAtAnyStepLeavesAWholeFileThatBothReadersFind) {
    struct Case {
        const char* name;
        std::vector<FileStep> failing;  // each fails the first time it comes
        bool saved;
        bool oldCopyLeft;     // the old file waits under ".old"
        bool fileHoldsNew;    // the file under its own name is the new one
    } cases[] = {
        {"create", {FileStep::Create}, false, false, false},
        {"write", {FileStep::Write}, false, false, false},
        {"flush", {FileStep::Flush}, false, false, false},
        {"step aside", {FileStep::StepAside}, false, false, false},
        {"replace", {FileStep::Replace}, false, false, false},
        // The new file cannot take the name and the old one cannot take it back.
        {"replace and restore", {FileStep::Replace, FileStep::Restore}, false, true, false},
        {"remove old", {FileStep::RemoveOld}, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf.write(kIni, oldFile());
        std::remove(pf.host(kOld).c_str());
        windowWithNewEntries();
        const std::vector<FileStep> failing = c.failing;
        pf.hp.files.failStep = [failing](FileStep s) {
            for (FileStep f : failing)
                if (s == f) return true;
            return false;
        };
        EXPECT_EQ(form->SaveList(0, -1), c.saved);
        pf.hp.files.failStep = nullptr;

        EXPECT_FALSE(pf.exists(kNew)) << "no half-written file is left behind";
        EXPECT_EQ(pf.exists(kOld), c.oldCopyLeft);
        if (c.oldCopyLeft) {
            EXPECT_EQ(pf.read(kOld), oldFile());
        }
        if (c.fileHoldsNew) {
            EXPECT_EQ(pf.iniBytes(), newFile());
        } else if (!c.oldCopyLeft) {
            EXPECT_EQ(pf.iniBytes(), oldFile());
        } else {
            EXPECT_FALSE(pf.exists(kIni));
        }

        const auto& expected = c.fileHoldsNew ? kNewEntries : kOldEntries;
        EXPECT_TRUE(settingsFileExists(shared.iniPath, pf.hp.files)) << "no first run follows";
        EXPECT_EQ(residentEntries(), expected);
        EXPECT_EQ(windowEntries(), expected);
        expectACleanSave();
    }
}

TEST_F(SaveIn9xTest, ACrashAtAnyMomentOfASaveLeavesAWholeFileThatBothReadersFind) {
    const int lines = 3 + static_cast<int>(kNewEntries.size());
    struct Moment {
        std::string name;
        FileStep step;  // the process ends just before this step
        int nth;
        bool newStands;  // the new content is what the readers find afterwards
    };
    std::vector<Moment> moments = {{"before the new file", FileStep::Create, 1, false},
                                   {"before its flush", FileStep::Flush, 1, false},
                                   {"before the old file steps aside", FileStep::StepAside, 1, false},
                                   {"between the two moves", FileStep::Replace, 1, false},
                                   {"before the old file goes", FileStep::RemoveOld, 1, true}};
    for (int n = 1; n <= lines; ++n) moments.push_back({"before line " + std::to_string(n), FileStep::Write, n, false});
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        pf.write(kIni, oldFile());
        std::remove(pf.host(kOld).c_str());
        std::remove(pf.host(kNew).c_str());
        windowWithNewEntries();

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            pf.hp.files.failStep = [crash = failingAt(m.step, m.nth)](FileStep s) {
                if (crash(s)) ::_exit(0);  // the power goes: nothing after this runs
                return false;
            };
            form->SaveList(0, -1);
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save ran past the moment";

        const Text source = settingsFileToRead(shared.iniPath, pf.hp.files);
        ASSERT_FALSE(source.empty()) << "no settings file to read";
        EXPECT_EQ(pf.hp.files.read(source).value_or(""), m.newStands ? newFile() : oldFile());
        const auto& expected = m.newStands ? kNewEntries : kOldEntries;
        EXPECT_EQ(residentEntries(), expected);
        EXPECT_EQ(windowEntries(), expected);
        expectACleanSave();
    }
}

TEST_F(SaveIn9xTest, AnOldCopyAloneIsTheSettingsFileUntilTheNextSaveTakesItsPlace) {
    pf.write(kOld, oldFile());
    open();
    EXPECT_EQ(items(), kOldEntries);
    EXPECT_TRUE(pf.hp.system.messageBoxes.empty()) << "no first-run greeting";
    EXPECT_FALSE(pf.exists(kIni)) << "opening the window writes nothing";
    expectACleanSave();
}

TEST_F(SaveIn9xTest, AReadOnlyFileIsNotReplaced) {
    pf.write(kIni, oldFile());
    std::filesystem::permissions(pf.host(kIni), std::filesystem::perms::owner_read);
    windowWithNewEntries();
    EXPECT_FALSE(form->SaveList(0, -1));
    EXPECT_EQ(pf.iniBytes(), oldFile());
    EXPECT_FALSE(pf.exists(kOld));
    EXPECT_FALSE(pf.exists(kNew));
}

}  // namespace
}  // namespace bq::test

// The settings file's save where no move replaces a file (the 9x family): the new content
// is written whole beside the file in a slot of its own, the old file steps aside into
// the same slot, the new one takes the name, the old one goes. A failure or a crash at
// any step leaves a whole file that both readers find, the newest one a save completed,
// and the next save cleans up after it. No file of the user's beside it is read or
// removed, and a file the user deleted stays deleted.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "SettingsWindowFixture.h"
#include "store/SettingsFile.h"

namespace bq::test {
namespace {

const std::vector<std::string> kOldEntries = {"C:\\old\\a.exe", "C:\\old\\b.txt"};
const std::vector<std::string> kNewEntries = {"C:\\one.exe -a", "C:\\二\\二.txt", "D:\\three", "E:\\four.lnk"};
const char* const kIni = "app/Bramblequill.ini";
const char* const kNew = "app/Bramblequill.ini.1.new";
const char* const kOld = "app/Bramblequill.ini.1.old";
const char* const kUsersOld = "app/Bramblequill.ini.old";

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
    // The names in the program folder besides the settings file and its lock file.
    std::set<std::string> besides() {
        std::set<std::string> names = pf.names("app");
        names.erase("Bramblequill.ini");
        names.erase("Bramblequill.ini.lock");
        return names;
    }
    void clearBesides() {
        for (const auto& name : besides()) std::filesystem::remove(pf.host("app/" + name));
    }
    // Saves the window in a child process that ends just before the nth `step` (the power
    // goes: nothing after it runs); true when the save ended there.
    bool saveCutOffBefore(FileStep step, int nth) {
        const pid_t child = ::fork();
        if (child < 0) return false;
        if (child == 0) {
            pf.hp.files.failStep = [crash = failingAt(step, nth)](FileStep s) {
                if (crash(s)) ::_exit(0);
                return false;
            };
            form->SaveList(0, -1);
            ::_exit(1);
        }
        int status = 0;
        return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // A save with nothing failing leaves the new file alone under its name.
    void expectACleanSave(const std::set<std::string>& kept = {}) {
        windowWithNewEntries();
        ASSERT_TRUE(form->SaveList(0, -1));
        EXPECT_EQ(pf.iniBytes(), newFile());
        EXPECT_EQ(besides(), kept) << "the slot's files are taken away";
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
    EXPECT_EQ(besides(), std::set<std::string>{});
}

TEST_F(SaveIn9xTest, AFailureAtAnyStepLeavesAWholeFileThatBothReadersFind) {
    struct Case {
        const char* name;
        std::vector<FileStep> failing;  // each fails every time it comes
        bool saved;
        std::set<std::string> leftBeside;  // right after the failed save
        bool readersFindNew;
    } cases[] = {
        {"create", {FileStep::Create}, false, {}, false},
        {"write", {FileStep::Write}, false, {}, false},
        {"flush", {FileStep::Flush}, false, {}, false},
        {"step aside", {FileStep::StepAside}, false, {}, false},
        {"replace", {FileStep::Replace}, false, {}, false},
        // The new file cannot take the name and the old one cannot take it back: the pair
        // stands as after a crash between the two moves, and the reader finishes the save.
        {"replace and restore", {FileStep::Replace, FileStep::Restore}, false,
         {"Bramblequill.ini.1.new", "Bramblequill.ini.1.old"}, true},
        // A lone old copy of a slot is never read; the next save takes it away.
        {"remove old", {FileStep::RemoveOld}, true, {"Bramblequill.ini.1.old"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearBesides();
        pf.write(kIni, oldFile());
        windowWithNewEntries();
        const std::vector<FileStep> failing = c.failing;
        pf.hp.files.failStep = [failing](FileStep s) {
            for (FileStep f : failing)
                if (s == f) return true;
            return false;
        };
        EXPECT_EQ(form->SaveList(0, -1), c.saved);
        pf.hp.files.failStep = nullptr;
        EXPECT_EQ(besides(), c.leftBeside);

        const auto& expected = c.readersFindNew ? kNewEntries : kOldEntries;
        EXPECT_EQ(residentEntries(), expected);
        EXPECT_EQ(windowEntries(), expected);
        EXPECT_FALSE(settingsFileMissing(shared.iniPath, pf.hp.files)) << "no first run follows";
        EXPECT_EQ(pf.iniBytes(), c.readersFindNew ? newFile() : oldFile());
        expectACleanSave();
    }
}

TEST_F(SaveIn9xTest, ACrashAtAnyMomentOfASaveLeavesTheNewestWholeFileForBothReaders) {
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
                                   // The new file is whole and flushed by then: it is the one.
                                   {"between the two moves", FileStep::Replace, 1, true},
                                   {"before the old file goes", FileStep::RemoveOld, 1, true}};
    for (int n = 1; n <= lines; ++n) moments.push_back({"before line " + std::to_string(n), FileStep::Write, n, false});
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        clearBesides();
        pf.write(kIni, oldFile());
        windowWithNewEntries();

        ASSERT_TRUE(saveCutOffBefore(m.step, m.nth)) << "the save ran past the moment";

        const auto& expected = m.newStands ? kNewEntries : kOldEntries;
        EXPECT_EQ(residentEntries(), expected);
        EXPECT_EQ(pf.iniBytes(), m.newStands ? newFile() : oldFile()) << "the reader put it under its name";
        EXPECT_EQ(windowEntries(), expected);
        expectACleanSave();
    }
}

TEST_F(SaveIn9xTest, APairLeftBesideAFileThatStandsNeverComesBackAfterALaterCrash) {
    // A cut-off save's pair, and then a file that came after it (put back by hand, say):
    // the pair is older than the file. A later save cut off between its two moves must
    // leave its own new content to the reader, not that pair's.
    const std::string stale = pf.hp.codePage.toAnsi(fromUtf8(iniText("", {"C:\\stale.exe"})));
    pf.write(kIni, oldFile());
    pf.write(kNew, stale);
    pf.write(kOld, stale);
    windowWithNewEntries();

    ASSERT_TRUE(saveCutOffBefore(FileStep::Replace, 1)) << "the save ran past the moment";

    EXPECT_EQ(residentEntries(), kNewEntries);
    EXPECT_EQ(pf.iniBytes(), newFile());
    EXPECT_EQ(windowEntries(), kNewEntries);
    expectACleanSave();
}

TEST_F(SaveIn9xTest, ADeletedFileIsAFirstRunWhateverOfTheUsersLiesBesideIt) {
    // What the user's own backup, or a piece a save never finished, leave beside a file
    // the user then deleted: nothing of it is taken for the settings. (A slot's ".new" or
    // ".old" is another matter: it may be the newest content there is.)
    struct Case {
        const char* name;
        std::vector<const char*> beside;
    } cases[] = {
        {"the user's own .old", {kUsersOld}},
        {"a piece of a slot", {"app/Bramblequill.ini.1.part"}},
        {"the user's .old and .new", {kUsersOld, "app/Bramblequill.ini.new"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearBesides();
        std::filesystem::remove(pf.host(kIni));
        for (const char* name : c.beside) pf.write(name, oldFile());
        pf.hp.system.messageBoxes.clear();

        EXPECT_EQ(readForResident(shared.iniPath, pf.hp.files, pf.hp.codePage).outcome, ReadOutcome::Missing);
        open();
        EXPECT_EQ(items(), std::vector<std::string>{});
        EXPECT_EQ(pf.hp.system.messageBoxes.size(), 1u) << "the first run's greeting";
        EXPECT_EQ(pf.iniUtf8(), "TITLE = Bramblequill\r\nDEFLT = 1 0\r\n\r\n");
    }
}

TEST_F(SaveIn9xTest, TheUsersOwnFilesBesideTheSettingsFileAreNeverTouched) {
    const std::string usersBackup = "my own backup";
    for (const char* name : {kUsersOld, "app/Bramblequill.ini.new"}) {
        SCOPED_TRACE(name);
        clearBesides();
        pf.write(kIni, oldFile());
        pf.write(name, usersBackup);
        expectACleanSave({std::filesystem::path(name).filename().string()});
        expectACleanSave({std::filesystem::path(name).filename().string()});
        EXPECT_EQ(pf.read(name), usersBackup);
    }
}

TEST_F(SaveIn9xTest, AReadOnlyFileIsNotReplaced) {
    pf.write(kIni, oldFile());
    std::filesystem::permissions(pf.host(kIni), std::filesystem::perms::owner_read);
    windowWithNewEntries();
    EXPECT_FALSE(form->SaveList(0, -1));
    EXPECT_EQ(pf.iniBytes(), oldFile());
    EXPECT_EQ(besides(), std::set<std::string>{});
}

}  // namespace
}  // namespace bq::test

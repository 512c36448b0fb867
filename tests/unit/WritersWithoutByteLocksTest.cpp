// A file system without byte locks (some network shares) lets several programs save the
// settings file at the same moment: the lock file is there, and nothing keeps a second save
// out. One save then never takes away or moves another's files, and reports success only
// where the file, read back after its last move, holds its own content.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "store/SettingsFile.h"

namespace bq::test {
namespace {

using platform::headless::FileStep;
using platform::headless::HeadlessCodePage;
using platform::headless::MemoryFileSystem;

const Text kIni = u"C:\\app\\Bramblequill.ini";
const Bytes kOld = "TITLE = old\r\n", kFirst = "TITLE = first\r\n", kSecond = "TITLE = second\r\n";

// Who comes in while the first save is on its way: another save, or a reader.
enum class Other { Writer, Reader };

struct Case {
    const char* name;
    bool inSteps;    // no replacing move (the 9x family)
    bool readBack;   // the other comes in at the first save's read-back, after its last move
    FileStep at;     // else at this step of the first save
    Other other;
    Text firstsFile;  // the first save's own file, which must still stand after the other's turn
    WriteOutcome first;
    Bytes standing;  // what the file holds at the end
};

const Case kCases[] = {
    {"a save while the first writes its piece", false, false, FileStep::Write, Other::Writer,
     kIni + u".1.part", WriteOutcome::Written, kFirst},
    {"a save just before the first's last move", false, false, FileStep::Replace, Other::Writer,
     kIni + u".1.new", WriteOutcome::Written, kFirst},
    {"a save just after the first's last move", false, true, FileStep::Replace, Other::Writer, u"",
     WriteOutcome::Failed, kSecond},
    {"in steps, a save between the first's moves", true, false, FileStep::Replace, Other::Writer,
     kIni + u".1.new", WriteOutcome::Failed, kSecond},
    {"in steps, a reader between the first's moves", true, false, FileStep::Replace, Other::Reader,
     kIni + u".1.new", WriteOutcome::Written, kFirst},
};

TEST(WritersWithoutByteLocks, TouchOnlyTheirOwnFilesAndReportOnlyTheirOwnContent) {
    HeadlessCodePage codePage;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem files;
        files.byteLocksUnsupported = true;
        files.replacesInOneStep = !c.inSteps;
        files.put(kIni, kOld);

        bool lastMove = false, otherDone = false;
        WriteOutcome second = WriteOutcome::Busy;
        SettingsRead read;
        auto otherTurn = [&] {
            otherDone = true;
            if (c.other == Other::Writer)
                second = writeSettings({u"TITLE = second"}, kIni, files, codePage);
            else
                read = readSettingsFile(kIni, files);
            if (!c.firstsFile.empty()) EXPECT_TRUE(files.exists(c.firstsFile)) << "the first save's file was taken";
        };
        files.failStep = [&](FileStep step) {
            if (otherDone || step != c.at) return false;
            if (c.readBack)
                lastMove = true;
            else
                otherTurn();
            return false;
        };
        files.failRead = [&](TextView path) {
            if (lastMove && !otherDone && path == kIni) otherTurn();
            return false;
        };

        EXPECT_EQ(writeSettings({u"TITLE = first"}, kIni, files, codePage), c.first);
        ASSERT_TRUE(otherDone);
        if (c.other == Other::Writer) {
            EXPECT_EQ(second, WriteOutcome::Written) << "its content stood when it read it back";
        } else {
            ASSERT_EQ(read.outcome, ReadOutcome::Read);
            EXPECT_EQ(read.bytes, kFirst) << "the newest content, read where it lies";
        }
        files.failStep = nullptr;
        files.failRead = nullptr;
        EXPECT_EQ(files.read(kIni), std::optional<Bytes>(c.standing));
    }
}

}  // namespace
}  // namespace bq::test

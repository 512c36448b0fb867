// Which look-ups may keep the window waiting, and the stand-in's shares and drives that do
// not answer: what the rule sends aside is what the stand-in can make hang.
#include "store/MayWait.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/headless/Headless.h"

namespace bq {
namespace {

using platform::DriveKind;
using platform::headless::MemoryFileSystem;

// Drives of every kind: C: fixed, N: a network drive, R: removable, Q: a CD drive, and no
// drive Z:.
struct Drives {
    Drives() {
        files.driveKinds = {{u'C', DriveKind::Fixed},
                            {u'N', DriveKind::Remote},
                            {u'R', DriveKind::Removable},
                            {u'Q', DriveKind::CdRom},
                            {u'Z', DriveKind::NoRoot}};
    }
    MemoryFileSystem files;
};

TEST(MayWait, ANetworkPathOrADriveThatMayNotAnswerWaitsAndWhereARelativePathLiesDecides) {
    struct Case {
        const char* why;
        std::u16string path, currentFolder;
        bool mayWait;
    } cases[] = {
        {"network path", u"\\\\server\\share\\tool.exe", u"C:\\", true},
        {"network path with slashes", u"//server/share/tool.exe", u"C:\\", true},
        {"network path, the share alone", u"\\\\server\\share", u"C:\\", true},
        {"network drive", u"N:\\tools\\far.exe", u"C:\\", true},
        {"removable drive, lower case", u"r:\\tool.exe", u"C:\\", true},
        {"CD drive", u"Q:\\setup.exe", u"C:\\", true},
        {"fixed drive", u"C:\\tools\\near.exe", u"N:\\", false},
        {"no such drive", u"Z:\\tool.exe", u"N:\\", false},
        {"a drive's current folder", u"N:tool.exe", u"C:\\", true},
        {"a fixed drive's current folder", u"C:tool.exe", u"N:\\", false},
        {"relative, current folder on a share", u"tools\\far.exe", u"\\\\server\\share\\app", true},
        {"relative, current folder on a network drive", u"far.exe", u"N:\\app", true},
        {"relative, current folder on a fixed drive", u"tools\\near.exe", u"C:\\app", false},
        {"from the current drive's root", u"\\tools\\far.exe", u"N:\\app", true},
        {"relative, no current folder known", u"far.exe", u"", false},
        {"empty", u"", u"N:\\", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Drives d;
        d.files.currentFolder = c.currentFolder;
        EXPECT_EQ(lookUpMayWait(c.path, d.files), c.mayWait);
        // The stand-in hangs exactly there when its drives and shares do not answer.
        d.files.hangingDrives = {u'N', u'R', u'Q'};
        d.files.hangingShares = {u"\\\\SERVER\\Share"};
        EXPECT_EQ(d.files.hangs(c.path), c.mayWait);
    }
}

TEST(MayWait, AShareThatDoesNotAnswerMakesEveryLookUpOnTheWindowThreadAWait) {
    // Every look-up the window thread makes under the share counts, in any letter case and
    // with either slash; another share of the server, and one that answers, do not.
    MemoryFileSystem files;
    files.currentFolder = u"C:\\";
    files.hangingShares = {u"\\\\srv\\tools"};
    files.lookUp(u"\\\\SRV\\Tools\\far.exe");
    files.stamp(u"//srv/tools/sub/far.exe");
    (void)files.exists(u"\\\\srv\\tools");
    files.lookUp(u"\\\\srv\\other\\far.exe");
    files.lookUp(u"\\\\srv2\\tools\\far.exe");
    std::vector<std::string> waits;
    for (const Text& p : files.windowWaits) waits.push_back(toUtf8(p));
    EXPECT_EQ(waits, (std::vector<std::string>{"\\\\SRV\\Tools\\far.exe", "//srv/tools/sub/far.exe", "\\\\srv\\tools"}));
    // Work aside may wait there: none of its look-ups is the window's.
    files.windowWaits.clear();
    files.asideRunning = true;
    files.lookUp(u"\\\\srv\\tools\\far.exe");
    EXPECT_TRUE(files.windowWaits.empty());
}

}  // namespace
}  // namespace bq

#include "app/Bqctl.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/Headless.h"

namespace bq {
namespace {

using platform::headless::HeadlessCodePage;
using platform::headless::MemoryFileSystem;

const Text kFolder = u"C:\\Tools";
const Text kIni = kFolder + u"\\Bramblequill.ini";
const Bytes kBefore = "TITLE = Before\r\nDEFLT = 1 0\r\n\r\nC:\\a.exe\r\nC:\\b.exe\r\n";
const Bytes kAfter = "TITLE = After\r\nDEFLT = 1 0\r\n\r\nC:\\c.exe\r\n";

// Another program saves the settings file while bqctl looks at it: after bqctl's first
// `readsBefore` reads of the file, every read finds the other program's content, or
// (`unreadable`) none can read the file any more, as while a program holds it open.
struct SavedMeanwhile {
    explicit SavedMeanwhile(int readsBefore, bool unreadable = false) {
        files.put(kIni, kBefore);
        files.failRead = [this, readsBefore, unreadable](TextView path) {
            if (path != TextView(kIni) || ++reads <= readsBefore) return false;
            if (unreadable) return true;
            if (reads == readsBefore + 1) files.put(kIni, kAfter);
            return false;
        };
    }
    std::string run(const std::string& command) {
        ctl::Environment env{files,
                             codePage,
                             [](const std::string& arg) { return fromUtf8(arg); },
                             [](const std::string& arg) { return fromUtf8(arg); },
                             [](TextView text) { return toUtf8(text); },
                             nullptr,
                             kFolder};
        std::ostringstream out, err;
        status = ctl::run({"--dir", toUtf8(kFolder), command, "--json"}, env, out, err);
        return out.str() + err.str();
    }
    MemoryFileSystem files;
    HeadlessCodePage codePage;
    int reads = 0;
    int status = -1;
};

// Which content of the file a look's output shows: "before", "after", "none" (an empty
// list under the default title) or "mixed".
std::string contentShown(const std::string& out) {
    const bool titleBefore = out.find("\"title\":\"Before\"") != std::string::npos;
    const bool titleAfter = out.find("\"title\":\"After\"") != std::string::npos;
    const bool entriesBefore = out.find("C:\\\\a.exe") != std::string::npos && out.find("C:\\\\b.exe") != std::string::npos;
    const bool entriesAfter = out.find("C:\\\\c.exe") != std::string::npos;
    if (titleBefore && entriesBefore && !entriesAfter) return "before";
    if (titleAfter && entriesAfter && !entriesBefore) return "after";
    if (!titleBefore && !titleAfter && !entriesBefore && !entriesAfter) return "none";
    return "mixed";
}

// What one look shows comes from one content of the file, whichever of its reads another
// program's save came after; a file it read once and then cannot read again (another
// program holds it open) is shown as read, never as an empty list, which it is not.
TEST(BqctlLook, ShowsOneContentOfTheFileThatWasRead) {
    for (const char* command : {"show", "menu"}) {
        for (const bool unreadable : {false, true}) {
            for (int readsBefore = 1; readsBefore <= 3; ++readsBefore) {
                SCOPED_TRACE(std::string(command) + (unreadable ? ", unreadable" : ", saved") + " after read " +
                             std::to_string(readsBefore));
                SavedMeanwhile look(readsBefore, unreadable);
                const std::string out = look.run(command);
                EXPECT_EQ(look.status, 0) << out;
                const std::string shown = contentShown(out);
                EXPECT_TRUE(shown == "before" || (!unreadable && shown == "after")) << out;
            }
        }
    }
}

// A settings file that vanishes (or a folder that takes its name) after the first read of
// one look is shown as that read found it, never as an empty list with exit 0; a folder
// under the name from the start is a file that cannot be read, exit 1.
TEST(BqctlLook, AFileThatVanishesBetweenReadsIsNoEmptyList) {
    for (const char* command : {"show", "menu"}) {
        for (const bool folder : {false, true}) {
            SCOPED_TRACE(std::string(command) + (folder ? ": a folder takes its name" : ": removed"));
            SavedMeanwhile look(1);
            bool gone = false;
            // After the first read, at the next look at the name: the file is gone.
            look.files.watch = [&](TextView path) {
                if (gone || path != TextView(kIni) || look.reads < 1) return;
                gone = true;
                look.files.remove(kIni);
                if (folder) look.files.makeFolder(kIni);
            };
            const std::string out = look.run(command);
            EXPECT_EQ(look.status, 0) << out;
            EXPECT_EQ(contentShown(out), "before") << out;
        }
        SCOPED_TRACE(std::string(command) + ": a folder under the name");
        SavedMeanwhile look(1);
        look.files.remove(kIni);
        look.files.makeFolder(kIni);
        const std::string out = look.run(command);
        EXPECT_EQ(look.status, 1) << out;
        EXPECT_NE(out.find("cannot read the settings file"), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace bq

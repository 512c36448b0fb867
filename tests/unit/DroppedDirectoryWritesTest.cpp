// A medium that loses some of a save's directory writes (FAT on a stick pulled out, the 9x
// family's lazy writes, writes that reached the disk in another order than they were made)
// may leave any mix of them. Whatever mix: the reader finds the old or the new content,
// or a missing file only where nothing but pieces' names are left; and the next save
// (a first run's, when the file reads as missing) deletes no copy of a content that was
// left, so that nothing that could be brought back is lost by the program itself.
#include <gtest/gtest.h>

#include <set>

#include "TestSupport.h"
#include "store/SettingsFile.h"

namespace bq::test {
namespace {

using platform::headless::HeadlessCodePage;
using platform::headless::MemoryFileSystem;

const Text kIni = u"C:\\app\\Bramblequill.ini";
const Bytes kOld = "TITLE = old\r\n", kNew = "TITLE = new\r\n", kNext = "TITLE = next\r\n";

enum class Family { OneMove, Fat, NineX };

void answerAs(MemoryFileSystem& files, Family family) {
    files.replacesInOneStep = family != Family::NineX;
    if (family == Family::Fat) files.replacesAsFat = [] {};
}

// Every content in the folder, by file.
std::set<Bytes> contents(MemoryFileSystem& files) {
    std::set<Bytes> out;
    for (const Text& path : files.filePaths())
        if (!path.ends_with(kLockSuffix)) out.insert(files.read(path).value_or("(unreadable)"));
    return out;
}

// Saves the new content over the old one with its directory changes recorded; how many
// there were.
std::size_t saveRecorded(MemoryFileSystem& files) {
    files.put(kIni, kOld);
    files.recordDirectoryChanges = true;
    auto writer = files.replace(kIni);
    EXPECT_TRUE(writer && writer->write(kNew) && writer->commit());
    files.recordDirectoryChanges = false;
    return files.directoryChanges();
}

TEST(DroppedDirectoryWrites, NoMixOfThemLetsTheNextSaveDeleteWhatWasLeft) {
    HeadlessCodePage codePage;
    for (const Family family : {Family::OneMove, Family::Fat, Family::NineX}) {
        const char* familyName = family == Family::OneMove ? "one replacing move"
                                 : family == Family::Fat   ? "a replace as FAT makes it"
                                                           : "in steps";
        std::size_t changes = 0;
        {
            MemoryFileSystem files;
            answerAs(files, family);
            changes = saveRecorded(files);
        }
        ASSERT_GE(changes, 4u) << familyName << ": at least the two renames of a save";
        int missing = 0;
        for (std::size_t mask = 0; mask < (std::size_t{1} << changes); ++mask) {
            SCOPED_TRACE(std::string(familyName) + ", dropped mask " + std::to_string(mask));
            MemoryFileSystem files;
            answerAs(files, family);
            ASSERT_EQ(saveRecorded(files), changes);
            files.dropDirectoryChanges([mask](std::size_t i) { return (mask >> i & 1) != 0; });
            const std::set<Bytes> left = contents(files);

            const SettingsRead read = readSettingsFile(kIni, files);
            ASSERT_NE(read.outcome, ReadOutcome::Unreadable);
            if (read.outcome == ReadOutcome::Read) {
                EXPECT_TRUE(read.bytes == kOld || read.bytes == kNew) << read.bytes;
            } else {
                ++missing;
            }
            // The next save: a first run's where the file reads as missing.
            const auto how = read.outcome == ReadOutcome::Missing ? platform::Replacing::NoFile
                                                                  : platform::Replacing::Existing;
            ASSERT_EQ(writeSettings({u"TITLE = next"}, kIni, files, codePage, how), WriteOutcome::Written);
            EXPECT_EQ(files.read(kIni), std::optional<Bytes>(kNext));
            if (read.outcome == ReadOutcome::Missing) {
                // Nothing could be told to be the list: every copy of what was left stays.
                std::set<Bytes> now = contents(files);
                for (const Bytes& content : left) EXPECT_TRUE(now.contains(content)) << "lost: " << content;
            }
        }
        // Where the old name is removed before the new one comes, some mixes leave no file
        // and nothing for the reader: the case the rule above is for.
        if (family != Family::OneMove) EXPECT_GT(missing, 0) << familyName;
    }
}

}  // namespace
}  // namespace bq::test

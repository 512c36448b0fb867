#pragma once
// Bramblequill.ini: line 1 "TITLE = " and the title, line 2 "DEFLT = a b" (a: the
// settings window shows the default task, b: launch it at start-up), line 3 the default
// task, then one entry per line. ANSI code page, CR LF. Written whole, never edited.
#include <cstdint>
#include <vector>

#include "common/Shared.h"
#include "platform/Forms.h"

namespace bq {

// The numeric value of the character at 1-based `position`: 0 to 9 for a digit, 0 for
// anything else and for a position beyond the end.
std::int16_t digitAt(TextView line, std::size_t position);

// The file's lines, decoded from the code page.
std::vector<Text> settingsLines(std::string_view bytes, const platform::CodePage& codePage);

enum class ReadOutcome { Missing, Unreadable, Read };

// How long a reader or the settings window waits for another program's read-modify-write
// of the file to end.
inline constexpr std::uint32_t kSettingsLockWaitMs = 5000;

// The file's bytes as one read found them.
struct SettingsRead {
    ReadOutcome outcome = ReadOutcome::Missing;
    Bytes bytes;  // when Read
    friend bool operator==(const SettingsRead&, const SettingsRead&) = default;
};

// Reads the file, of any attributes. A missing file (the system says nothing stands
// there) is a first run, unless a cut-off save left its content
// beside it (common/ReplaceInSteps.h): under the file's lock the newest such content is
// put in its place and read. Where no lock file can be made (a read-only medium) it is
// read where it lies. No other file beside it is ever read. A lock that stays taken for
// `waitMs`, a leftover that cannot be put in place, a folder under the file's name, or a
// look-up that fails otherwise than with "not there" makes it Unreadable: nothing may be
// written over a file that may be there.
SettingsRead readSettingsFile(const Text& iniPath, platform::FileSystem& files,
                              std::uint32_t waitMs = kSettingsLockWaitMs);
// What a look at the settings file's name says: something stands there (a file of any
// attributes, or a folder), the system says nothing does, or it could not look.
enum class FilePresence { There, Missing, Unknown };
FilePresence settingsFilePresence(const Text& iniPath, const platform::FileSystem& files);
// True only when the system says no file stands under the settings file's name.
bool settingsFileMissing(const Text& iniPath, const platform::FileSystem& files);

// What the resident side reads: the title (no fallback applied), the start-up digit and
// every non-empty line after line 2 in file order (the default task among them).
struct ResidentSettings {
    ReadOutcome outcome = ReadOutcome::Missing;
    Text title;
    std::int16_t autoLaunch = 0;
    std::vector<Text> entries;
};
ResidentSettings readForResident(const Text& iniPath, platform::FileSystem& files,
                                 const platform::CodePage& codePage);

// Fills the settings window's controls and the title from the file's bytes. The list is
// not cleared here: callers clear it first. `listReady` is cleared while the check box is
// set, so that setting it writes nothing.
void fillSettingsWindow(platform::SettingsWindow& window, std::int16_t& listReady, SharedValues& shared,
                        std::string_view bytes, const platform::CodePage& codePage);

// The lines SaveList writes for the controls' state (without line ends).
// Mode 0 leaves out the entry at `index` and empty entries; mode 1 exchanges entries
// index and index + 1; mode 2 exchanges index - 1 and index; other modes write no entry.
std::vector<Text> composeSettings(platform::SettingsWindow& w, const SharedValues& shared,
                                  std::int16_t mode, std::int16_t index);

// The file's bytes for these lines, as writeSettings writes them.
Bytes settingsBytes(const std::vector<Text>& lines, const platform::CodePage& codePage);

enum class WriteOutcome { Written, Busy, Failed };

// Writes the whole file, under its lock. The new content replaces the old file only once
// it is completely written, so a failure leaves the old file as it was; a save in steps
// cut off between its moves is finished at once. Written when the file then holds the
// new content. With Replacing::NoFile (the first run's file) it takes the name only where
// none stands: a file that appeared meanwhile fails the save and stays as it is. Where the
// lock is no byte lock (a file system without them) other programs may save at the same
// moment: the save takes away and moves none of their files, finishes nothing it finds
// cut off, and is Written only when the file read back after its last move holds its
// content.
WriteOutcome writeSettings(const std::vector<Text>& lines, const Text& iniPath, platform::FileSystem& files,
                           const platform::CodePage& codePage,
                           platform::Replacing how = platform::Replacing::Existing);

}  // namespace bq

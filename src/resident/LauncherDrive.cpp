#include "resident/LauncherDrive.h"

namespace bq {

namespace {
bool isLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// The drive letter, upper-cased, of "X:" or "X:\..." ("X:/..."); 0 for anything else
// (a network path, a relative one).
char16_t driveLetterOf(TextView path) {
    if (path.size() < 2 || !isLetter(path[0]) || path[1] != u':') return 0;
    if (path.size() > 2 && path[2] != u'\\' && path[2] != u'/') return 0;
    return upperAscii(path[0]);
}

Text rootOf(char16_t letter) { return Text{letter, u':', u'\\'}; }
}  // namespace

platform::DriveKind DriveKinds::of(char16_t letter) {
    letter = upperAscii(letter);
    if (letter < u'A' || letter > u'Z') return files_.driveKind(rootOf(letter));
    std::optional<platform::DriveKind>& known = known_[static_cast<std::size_t>(letter - u'A')];
    if (!known) known = files_.driveKind(rootOf(letter));
    return *known;
}

Text followLauncherDrive(TextView entry, TextView file, TextView programFolder, const platform::FileSystem& files) {
    DriveKinds drives(files);
    return followLauncherDrive(entry, file, programFolder, drives);
}

Text followLauncherDrive(TextView entry, TextView file, TextView programFolder, DriveKinds& drives) {
    const platform::FileSystem& files = drives.files();
    const char16_t own = driveLetterOf(programFolder);
    const char16_t named = driveLetterOf(file);
    // "X:" alone names the current folder on that drive, not its root: left as it is.
    if (own == 0 || named == 0 || named == own || file.size() < 3 || entry.empty()) return Text(entry);
    if (drives.of(own) != platform::DriveKind::Removable) return Text(entry);
    if (drives.of(named) == platform::DriveKind::Remote) return Text(entry);
    // Only a file the system says is not there is looked for elsewhere: one it cannot look
    // at (access denied, held open, a locked drive) may well be there.
    if (!platform::nothingThere(files.lookUp(file))) return Text(entry);
    Text onOwnDrive(file);
    onOwnDrive[0] = own;
    if (!files.nameInUse(onOwnDrive)) return Text(entry);
    Text followed(entry);
    followed[0] = own;
    return followed;
}

bool lookUpMayWait(TextView path, const platform::FileSystem& files) {
    DriveKinds drives(files);
    return lookUpMayWait(path, drives);
}

bool lookUpMayWait(TextView path, DriveKinds& drives) {
    const auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
    if (path.size() >= 2 && separator(path[0]) && separator(path[1])) return true;
    const char16_t letter = driveLetterOf(path);
    if (letter == 0) return false;
    switch (drives.of(letter)) {
    case platform::DriveKind::Remote:
    case platform::DriveKind::Removable:
    case platform::DriveKind::CdRom: return true;
    default: return false;
    }
}

}  // namespace bq

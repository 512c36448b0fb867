#include "resident/LauncherDrive.h"

namespace bq {

Text followLauncherDrive(TextView entry, TextView file, TextView programFolder, const platform::FileSystem& files) {
    DriveKinds drives(files);
    return followLauncherDrive(entry, file, programFolder, drives);
}

namespace {
// The path on the launcher's drive that the rule looks for in place of `file`; nothing
// when the rule leaves `file` as it is whatever the launcher's drive holds.
std::optional<Text> onLauncherDrive(TextView file, TextView programFolder, DriveKinds& drives) {
    const char16_t own = driveLetterOf(programFolder);
    const char16_t named = driveLetterOf(file);
    // "X:" alone names the current folder on that drive, not its root: left as it is.
    if (own == 0 || named == 0 || named == own || file.size() < 3) return std::nullopt;
    if (drives.of(own) != platform::DriveKind::Removable) return std::nullopt;
    if (drives.of(named) == platform::DriveKind::Remote) return std::nullopt;
    // Only a file the system says is not there is looked for elsewhere: one it cannot look
    // at (access denied, held open, a locked drive) may well be there.
    if (!platform::nothingThere(drives.files().lookUp(file))) return std::nullopt;
    Text onOwnDrive(file);
    onOwnDrive[0] = own;
    return onOwnDrive;
}
}  // namespace

Text followLauncherDrive(TextView entry, TextView file, TextView programFolder, DriveKinds& drives) {
    if (entry.empty()) return Text(entry);
    const std::optional<Text> onOwnDrive = onLauncherDrive(file, programFolder, drives);
    if (!onOwnDrive || !drives.files().nameInUse(*onOwnDrive)) return Text(entry);
    Text followed(entry);
    followed[0] = (*onOwnDrive)[0];
    return followed;
}

std::optional<Text> lookUpWaitsOn(TextView file, TextView programFolder, DriveKinds& drives) {
    // A file on a drive that may wait is not looked at here even to tell.
    if (lookUpMayWait(file, drives)) return Text(file);
    std::optional<Text> onOwnDrive = onLauncherDrive(file, programFolder, drives);
    if (onOwnDrive && lookUpMayWait(*onOwnDrive, drives)) return onOwnDrive;
    return std::nullopt;
}

}  // namespace bq

#pragma once
// A launcher carried on a removable drive (a USB stick) gets another drive letter on
// another machine, and the entries registered on the stick then name a drive that does
// not hold them. The launcher takes such an entry from its own drive, without changing
// what is registered.
#include <optional>

#include "platform/Platform.h"
#include "store/MayWait.h"

namespace bq {

// `entry` with its drive letter replaced by the launcher's own when all of these hold:
// the program folder is on a drive the system reports as removable; `file` (the part of
// `entry` that names its file or folder) starts with another drive letter, of a drive that
// is no network drive and that the system says holds nothing under that path (no such
// file or path, no such drive, a drive not ready: never a path it could not look at, for
// access denied, a sharing violation or a locked drive); and the launcher's drive holds
// something under the same path. Otherwise `entry` unchanged: a file that is there is
// never replaced by another one of the same path.
Text followLauncherDrive(TextView entry, TextView file, TextView programFolder, DriveKinds& drives);
Text followLauncherDrive(TextView entry, TextView file, TextView programFolder, const platform::FileSystem& files);

// Where looking up `file` may wait (store/MayWait.h), judged where the look-up goes: `file`
// itself, or the same path on the launcher's own drive when the rule above may send it
// there; nothing when it may not wait. Only the drive `file` names is looked at to tell;
// whether the launcher's drive holds the file is left to the look-up.
std::optional<Text> lookUpWaitsOn(TextView file, TextView programFolder, DriveKinds& drives);

}  // namespace bq

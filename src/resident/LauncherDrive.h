#pragma once
// A launcher carried on a removable drive (a USB stick) gets another drive letter on
// another machine, and the entries registered on the stick then name a drive that does
// not hold them. The launcher takes such an entry from its own drive, without changing
// what is registered.
#include <array>
#include <optional>

#include "platform/Platform.h"

namespace bq {

// The kinds of drives as one pass over the entries sees them (a build of the menu, a
// launch): the system is asked once a drive however many entries lie on it, since Wine
// answers each question through its mount manager, a millisecond or two, and a menu of 31
// entries on one drive would ask 31 times a build. Made anew for each pass: a drive's kind
// changes when a stick or a share comes or goes. One thread's.
class DriveKinds {
public:
    explicit DriveKinds(const platform::FileSystem& files) : files_(files) {}
    // The kind of the drive of that letter (either case).
    platform::DriveKind of(char16_t letter);
    const platform::FileSystem& files() const { return files_; }

private:
    const platform::FileSystem& files_;
    std::array<std::optional<platform::DriveKind>, 26> known_;
};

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

// Whether a look-up of `path` may wait on a network or a device for long: a network path
// ("\\server\share\..."), or a path on a drive that the system reports as remote, as
// removable (a USB disk spinning up) or as a CD drive.
bool lookUpMayWait(TextView path, DriveKinds& drives);
bool lookUpMayWait(TextView path, const platform::FileSystem& files);

// How long the window thread waits in all for what it started aside (a build's look-ups, a
// launch) before it goes on with what is known: a drive that answers at once is seen as a
// local one is, faces, launch and failure box alike.
inline constexpr std::uint32_t kAsideWaitMs = 100;

}  // namespace bq

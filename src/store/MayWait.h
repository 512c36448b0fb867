#pragma once
// Which look-ups may keep the window waiting: the rule the menu's faces, the launches and
// the drops all ask before they look at a file, so that a share or a drive that does not
// answer is only ever waited for away from the window.
#include <array>
#include <cstdint>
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

// The drive letter, upper-cased, of "X:" or "X:\..." ("X:/..."); 0 for anything else
// (a network path, a relative one).
char16_t driveLetterOf(TextView path);

// Whether a look-up of `path` may wait on a network or a device for long: a network path
// ("\\server\share\..."), or a path on a drive that the system reports as remote, as
// removable (a USB disk spinning up) or as a CD drive. A relative path is looked up in the
// current folder (on its drive, for "\..."; on the drive named, for "X:name"), and is judged
// by that folder.
bool lookUpMayWait(TextView path, DriveKinds& drives);
bool lookUpMayWait(TextView path, const platform::FileSystem& files);

// How long the window thread waits in all for what it started aside (a build's look-ups, a
// launch, a drop's readings) before it goes on with what is known: a drive that answers at
// once is seen as a local one is, faces, launch and failure box alike.
inline constexpr std::uint32_t kAsideWaitMs = 100;

}  // namespace bq

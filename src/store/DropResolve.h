#pragma once
// What a file dropped onto the settings window registers as. A shortcut (.lnk) is not
// parsed as a Shell Link: it is read as lines of ANSI text, and a line that begins with a
// drive path is taken for its target. The drop handlers act on the kind and the text.
#include <cstdint>
#include <optional>

#include "common/Text.h"
#include "platform/Platform.h"

namespace bq {

// Platform kinds.
inline constexpr std::int16_t kPlatform9x = 1;        // Windows 95, 98, Me
inline constexpr std::int16_t kPlatformNT = 2;        // Windows NT, 2000 and later
inline constexpr std::int16_t kPlatformUnknown = -1;  // anything else, or no answer

// 1 for the 9x family, 2 for the NT family, -1 for any other platform or when the
// system does not tell.
void GetPlatformKind(std::int16_t& kind, platform::System& system);

// Drop kinds: what the drop handler does with the text.
inline constexpr std::int16_t kDropNotShortcut = 4;    // register the text: the dropped path
inline constexpr std::int16_t kDropTarget = 1;         // register the text: the shortcut's target
inline constexpr std::int16_t kDropTargetPlus = 3;     // register the text: target and what followed it
inline constexpr std::int16_t kDropCopyShortcut = -1;  // register a copy of the shortcut; text is its path
inline constexpr std::int16_t kDropNothing = 0;        // register nothing; text is left as it was

// The largest file read as a shortcut. Real shortcuts take a few kilobytes; reading a
// huge file named "*.lnk" whole could exhaust the memory of a 32-bit process, so a
// larger one is a shortcut that cannot be read.
inline constexpr std::uint64_t kShortcutSizeLimit = 1u << 20;

// Why the kind is what it is. The drop handler needs only Unreadable, to say that the
// shortcut could not be read; the other values are for diagnostics.
enum class DropReason : std::uint8_t {
    NotShortcut,        // kind 4; the file was not opened
    Target,             // kind 1 or 3: a line with a local path, confirmed
    Network,            // kind -1: a line pointing into the network
    Unconfirmed,        // kind -1: a local path without the "$" line that confirms it
    NothingRecognised,  // kind -1: no line looked like a path at all
    Unreadable,         // kind 0: the shortcut could not be opened or read, or is too large
};

// Decides what the dropped `path` registers as, into `kind` and `text`. Only a path that
// ends in ".lnk" (lower case, and nowhere earlier) is read, through `files`, decoding
// its lines from `codePage`; `system` is asked for the platform kind at every line
// that holds a local path.
//
// A target text ends at its first NUL: the system's controls and calls take the text
// only up to there, so what is registered, compared and written must too.
//
// A shortcut in which no line looks like a path gives kind -1 (register a copy), not 0:
// real shortcuts keep their target in binary fields that this reading rarely confirms,
// and a drop must not be lost without a word. Kind 0 is left for a shortcut that cannot
// be read at all.
[[nodiscard]] DropReason ResolveDroppedFile(const Text& path, std::int16_t& kind, Text& text,
                                            const platform::FileSystem& files,
                                            const platform::CodePage& codePage, platform::System& system);

// Whether ResolveDroppedFile reads `path` as a shortcut.
bool isDroppedShortcut(TextView path);

// As ResolveDroppedFile, from the shortcut's `bytes` read beforehand (nothing: it could not
// be read), so that a file on a drive that may not answer is read away from the window.
[[nodiscard]] DropReason ResolveDroppedBytes(const Text& path, const std::optional<Bytes>& bytes, std::int16_t& kind,
                                             Text& text, const platform::CodePage& codePage,
                                             platform::System& system);

}  // namespace bq

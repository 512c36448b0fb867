#include "store/DropResolve.h"

#include <optional>
#include <string_view>

#include "common/FindText.h"
#include "store/Lines.h"

namespace bq {

void GetPlatformKind(std::int16_t& kind, platform::System& system) {
    kind = kPlatformUnknown;
    platform::OsVersion version;
    if (!system.osVersion(version)) return;
    if (version.platformId == 1) {
        kind = kPlatform9x;
    } else if (version.platformId == 2) {
        kind = kPlatformNT;
    }
}

// Only ".lnk" in lower case at the very end, and nowhere before it, makes a shortcut:
// a folder named "x.lnk" holding a shortcut is registered as the path it is.
bool isDroppedShortcut(TextView path) {
    const std::int32_t p = findFirst(path, u".lnk");
    return p != 0 && static_cast<std::size_t>(p) + 3 == path.size();
}

namespace {

constexpr char16_t kGroupSeparator = 29;

bool isNetworkLine(TextView line) { return line.find(u"\\\\") != TextView::npos; }

// "C:\..." by characters, not bytes: a double-byte first character still leaves the
// colon at character 2.
bool isLocalPathLine(TextView line) { return line.size() >= 3 && line[1] == u':' && line[2] == u'\\'; }

// The decoded lines of a shortcut. A line asked for after the end is missing, and the
// scan ends there with what it has found so far: a truncated shortcut, or one that ends
// right after the line that names its target, must never make the reader run past its
// bytes.
class ShortcutLines {
public:
    ShortcutLines(std::string_view bytes, const platform::CodePage& codePage) : reader_(bytes), codePage_(codePage) {}
    std::optional<Text> next() {
        if (reader_.atEnd()) return std::nullopt;
        return codePage_.fromAnsi(reader_.next());
    }

private:
    LineReader reader_;
    const platform::CodePage& codePage_;
};

// 9x family: the path, and the first later line that begins with a blank (the
// arguments) appended directly, leading blank and all. `argumentsAt` is where the
// arguments begin in `text`.
void readTarget9x(ShortcutLines& lines, std::int16_t& kind, Text& text, std::size_t& argumentsAt) {
    kind = kDropTarget;
    while (auto line = lines.next()) {
        if (!line->empty() && (*line)[0] == u' ') {
            argumentsAt = text.size();
            text += *line;
            kind += 2;
            return;
        }
    }
}

// Other families: the path is confirmed by a later line holding "$". The line after it
// is appended directly, and the fourth line after it, when it has two characters or
// more, after a blank. Unconfirmed, the kind stays -1.
void readTargetNT(ShortcutLines& lines, std::int16_t& kind, Text& text, std::size_t& argumentsAt) {
    kind = kDropCopyShortcut;
    while (auto line = lines.next()) {
        if (line->find(u'$') == Text::npos) continue;
        kind = kDropTarget;
        const auto follower = lines.next();
        if (!follower) return;
        text += *follower;
        std::optional<Text> fourth;
        for (int i = 0; i < 3; ++i) {
            fourth = lines.next();
            if (!fourth) return;
        }
        if (fourth->size() >= 2) {
            argumentsAt = text.size();
            text += u' ';
            text += *fourth;
            kind += 2;
        }
        return;
    }
}

}  // namespace

DropReason ResolveDroppedFile(const Text& path, std::int16_t& kind, Text& text, const platform::FileSystem& files,
                              const platform::CodePage& codePage, platform::System& system) {
    if (!isDroppedShortcut(path)) return ResolveDroppedBytes(path, std::nullopt, kind, text, codePage, system);
    return ResolveDroppedBytes(path, files.readAtMost(path, kShortcutSizeLimit), kind, text, codePage, system);
}

DropReason ResolveDroppedBytes(const Text& path, const std::optional<Bytes>& bytes, std::int16_t& kind, Text& text,
                               const platform::CodePage& codePage, platform::System& system) {
    kind = kDropNothing;
    if (!isDroppedShortcut(path)) {
        text = path;
        kind = kDropNotShortcut;
        return DropReason::NotShortcut;
    }
    if (!bytes) return DropReason::Unreadable;

    // Every line the scan reaches is tested anew, so a later network line or a later
    // local path replaces what an earlier one gave; lines taken by readTarget* are not.
    DropReason reason = DropReason::NothingRecognised;
    std::size_t argumentsAt = 0;
    ShortcutLines lines(*bytes, codePage);
    while (auto line = lines.next()) {
        if (isNetworkLine(*line)) {
            text = path;
            kind = kDropCopyShortcut;
            return DropReason::Network;
        }
        if (!isLocalPathLine(*line)) continue;

        text = line->substr(0, line->find(kGroupSeparator));
        std::int16_t platformKind = kPlatformUnknown;
        GetPlatformKind(platformKind, system);
        if (platformKind == kPlatform9x) {
            readTarget9x(lines, kind, text, argumentsAt);
        } else {
            readTargetNT(lines, kind, text, argumentsAt);
        }
        if (kind == kDropCopyShortcut) {
            text = path;
            reason = DropReason::Unconfirmed;
        } else {
            reason = DropReason::Target;
        }
    }

    if (kind == kDropNothing) {
        text = path;
        kind = kDropCopyShortcut;
    }
    if (kind > 0) {
        text.resize(upToNul(text).size());
        // A NUL before the arguments cuts them away, and the kind says the target is bare.
        if (kind == kDropTargetPlus && text.size() <= argumentsAt) kind = kDropTarget;
    }
    return reason;
}

}  // namespace bq

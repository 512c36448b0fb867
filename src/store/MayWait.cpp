/*
 * Decides whether looking up a path may block: network paths always may, drive paths ask
 * DriveKinds, which caches each letter's kind for one pass, and relative paths are judged by the
 * working folder, with one recursive call.
 */
#include "store/MayWait.h"

namespace bq {

namespace {
bool isLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }
Text rootOf(char16_t letter) { return Text{letter, u':', u'\\'}; }
}  // namespace

char16_t driveLetterOf(TextView path) {
    if (path.size() < 2 || !isLetter(path[0]) || path[1] != u':') return 0;
    // A third character other than a separator ("X:name") gives 0 here, although lookUpMayWait
    // treats it as drive X.
    if (path.size() > 2 && !isSeparator(path[2])) return 0;
    return upperAscii(path[0]);
}

platform::DriveKind DriveKinds::of(char16_t letter) {
    letter = upperAscii(letter);
    // Characters outside A to Z are asked every time and never cached.
    if (letter < u'A' || letter > u'Z') return files_.driveKind(rootOf(letter));
    std::optional<platform::DriveKind>& known = known_[static_cast<std::size_t>(letter - u'A')];
    if (!known) known = files_.driveKind(rootOf(letter));
    return *known;
}

bool lookUpMayWait(TextView path, const platform::FileSystem& files) {
    DriveKinds drives(files);
    return lookUpMayWait(path, drives);
}

bool lookUpMayWait(TextView path, DriveKinds& drives) {
    if (path.empty()) return false;
    // Two leading separators mean a network path: true without asking any drive.
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) return true;
    char16_t letter = 0;
    if (path.size() >= 2 && isLetter(path[0]) && path[1] == u':') {
        letter = upperAscii(path[0]);  // "X:\..." and "X:name" alike lie on drive X
    } else {
        // Relative: where the current folder is. One that is itself relative (or none)
        // says nothing more.
        const Text current = drives.files().workingFolder();
        const bool full = current.size() >= 2 && ((isSeparator(current[0]) && isSeparator(current[1])) ||
                                                  (isLetter(current[0]) && current[1] == u':'));
        // A working folder that is neither a drive path nor a network path gives false.
        if (!full) return false;
        return lookUpMayWait(current, drives);
    }
    switch (drives.of(letter)) {
    case platform::DriveKind::Remote:
    case platform::DriveKind::Removable:
    case platform::DriveKind::CdRom: return true;
    default: return false;
    }
}

}  // namespace bq

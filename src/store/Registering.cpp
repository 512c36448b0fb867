#include "store/Registering.h"

#include "common/FindText.h"
#include "store/DropResolve.h"

namespace bq {

namespace {
const char16_t kDuplicate[] = u"登録中止：既に登録されています。";
const char16_t kShortcutUnreadable[] = u"登録失敗：ショートカットを読めません。";
const char16_t kCopyFailed[] = u"登録失敗：ショートカットをコピーできません。";
const char16_t kNotInCodePage[] = u"登録失敗：この名前はシステムの文字コードで表せません。";

// How many names a copy tries, "名前.lnk" to "名前 (99).lnk", before it gives up.
constexpr int kCopyNames = 99;

RegistrationOutcome refused(TextView why) { return {std::nullopt, Text(why)}; }

// `known`: b's bytes, read already.
bool sameContents(const platform::FileSystem& files, TextView a, TextView b, const std::optional<Bytes>* known) {
    const std::optional<Bytes> x = files.readAtMost(a, kShortcutSizeLimit);
    const std::optional<Bytes> y = known ? *known : files.readAtMost(b, kShortcutSizeLimit);
    return x && y && *x == *y;
}

// A file name ending in ".lnk" directly in `folder`.
bool isShortcutIn(TextView entry, TextView folderIn) {
    const Text folder = Text(folderIn) + u"\\";
    if (entry.size() <= folder.size() + 4) return false;
    if (!equalIgnoringCase(entry.substr(0, folder.size()), folder)) return false;
    const TextView name = entry.substr(folder.size());
    // The system's file calls take "/" for a folder separator as they take "\", and a
    // ":" names a stream of another file: neither is in a name that registration copied.
    // Nor is ".lnk" twice: a dropped name like that is no shortcut and is never copied.
    return name.find_first_of(u"\\/:") == TextView::npos && name.find(u".lnk") == name.size() - 4;
}

// Registers `shortcut` through a copy in the program folder, under its own name when that
// is free. A file that stands there already is never replaced: it is shared when an entry
// names it and it holds the same bytes (a copy of this very shortcut), else the next free
// name is taken, "名前 (2).lnk" and on.
RegistrationOutcome copyRegistration(const platform::Platform& platform, const RegisteredEntries& entries,
                                     const Text& shortcut, bool onList, const DroppedRead* read) {
    platform::FileSystem& files = platform.files;
    // The shortcut's bytes when they were read aside: compared and copied from those.
    const std::optional<Bytes>* known = read && read->bytes ? &read->bytes : nullptr;
    // A list entry naming the shortcut itself (as the program folder's own shortcuts were
    // once registered) already stands for it.
    if (onList && entries.onList(shortcut)) return refused(kDuplicate);
    const Text folder = platform.system.programFolder();
    Registration r;
    // A copy that an entry already uses, dropped itself (from the program folder open on
    // the desktop, say), is shared as it is.
    if (entries.named(shortcut) && isOwnShortcutCopy(platform, shortcut)) r.copy = shortcut;
    for (int n = 1; n <= kCopyNames && r.copy.empty(); ++n) {
        const Text target = shortcutCopyTarget(shortcut, folder, n);
        if (equalIgnoringCase(target, shortcut)) continue;  // the user's file is never its own copy
        if (files.nameInUse(target)) {
            // Only a copy that an entry already uses is shared: a file no entry names may
            // be the user's, and an entry would make it the program's to delete.
            const std::optional<Text> stored = storable(platform, target);
            const bool named = entries.named(target) || (stored && entries.named(*stored));
            if (named && sameContents(files, target, shortcut, known)) {
                if (onList && (entries.onList(target) || (stored && entries.onList(*stored))))
                    return refused(kDuplicate);
                r.copy = target;
            }
            continue;
        }
        if (entries.named(target)) {
            // An entry names a copy of this name whose file has gone: on the list that is
            // the shortcut registered already; the default task leaves the name to it.
            if (onList && entries.onList(target)) return refused(kDuplicate);
            continue;
        }
        if (!(known ? files.writeNew(target, **known) : files.copy(shortcut, target))) return refused(kCopyFailed);
        r.copy = target;
        r.newCopy = true;
    }
    if (r.copy.empty()) return refused(kCopyFailed);
    const std::optional<Text> entry = storable(platform, r.copy);
    if (!entry) {
        if (r.newCopy) files.remove(r.copy);
        return refused(kNotInCodePage);
    }
    r.entry = *entry;
    return {r, Text()};
}
}  // namespace

Text shortcutCopyTarget(TextView shortcut, TextView programFolder, int n) {
    const std::int32_t sep = findLast(shortcut, u"\\");
    Text name(sep == 0 ? shortcut : shortcut.substr(static_cast<std::size_t>(sep)));
    if (n > 1) {
        const std::size_t dot = name.ends_with(u".lnk") ? name.size() - 4 : name.size();
        name.insert(dot, u" (" + decimal(n) + u")");
    }
    return Text(programFolder) + u"\\" + name;
}

bool isOwnShortcutCopy(const platform::Platform& platform, TextView entry) {
    // Only a copy that registration placed in the program folder: the folder (as it is,
    // or in the short form a copy is stored under when the code page lacks its name),
    // "\", a file name ending in ".lnk". Any other entry holding ".lnk" names the user's file.
    // Most entries are not shortcuts at all, and need no look at the disk for the short form.
    if (!entry.ends_with(u".lnk")) return false;
    const Text folder = platform.system.programFolder();
    if (isShortcutIn(entry, folder)) return true;
    const std::optional<Text> shortFolder = platform.files.shortPath(folder);
    return shortFolder && *shortFolder != folder && isShortcutIn(entry, *shortFolder);
}

std::optional<Text> storable(const platform::Platform& platform, TextView path, const DroppedRead* read) {
    if (platform.codePage.holds(path)) return Text(path);
    std::optional<Text> shortForm = read && read->path == path ? read->shortForm : platform.files.shortPath(path);
    if (shortForm && platform.codePage.holds(*shortForm)) return shortForm;
    return std::nullopt;
}

RegistrationOutcome registrationFor(const platform::Platform& platform, const RegisteredEntries& entries,
                                    const Text& path, bool onList, const DroppedRead* read) {
    std::int16_t kind = kDropNothing;
    Text text;
    const DropReason reason =
        read ? ResolveDroppedBytes(path, read->bytes, kind, text, platform.codePage, platform.system)
             : ResolveDroppedFile(path, kind, text, platform.files, platform.codePage, platform.system);
    if (reason == DropReason::Unreadable || kind == kDropNothing) return refused(kShortcutUnreadable);
    // A target line whose group separator comes before its drive path leaves no text:
    // on the list it would stand as an entry that is never saved, on the default-task
    // field it would erase the default task.
    if (text.empty()) return refused(kShortcutUnreadable);
    // A shortcut lying in the program folder under a name a copy could have (the user's
    // own, dropped from a launcher kept among them, or a target that names one) goes
    // through a fresh copy as well: deleting an entry then only ever removes a copy that
    // registration made.
    // What was read aside is of the dropped file only, not of a target it names.
    if (read && read->path != text) read = nullptr;
    if (kind < 0 || isOwnShortcutCopy(platform, text)) return copyRegistration(platform, entries, text, onList, read);
    // A name the code page cannot hold would be stored as another path.
    const std::optional<Text> entry = storable(platform, text, read);
    if (!entry) return refused(kNotInCodePage);
    if (onList && entries.onList(*entry)) return refused(kDuplicate);
    Registration r;
    r.entry = *entry;
    return {r, Text()};
}

}  // namespace bq

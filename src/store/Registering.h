#pragma once
// What a dropped file registers as: the file itself, or a copy of a shortcut in the
// program folder. These are the rules alone; the settings window asks them, answers for
// what its entries name, shows their outcome and saves it.
#include <functional>
#include <optional>

#include "common/Text.h"
#include "platform/Forms.h"

namespace bq {

// What was read of a dropped file on a drive that may not answer (store/MayWait.h),
// aside, so that its registration looks no more at that drive.
struct DroppedRead {
    Text path;
    bool wantsShortForm = false;    // the code page lacks the path's name
    bool answered = false;          // the reading has come back
    std::optional<Bytes> bytes;     // a shortcut's bytes; nothing when it could not be read
    std::optional<Text> shortForm;  // asked only when wanted
};

struct Registration {
    Text entry;            // what goes into the list or the default-task field
    Text copy;             // the copy's own path, when registered through one
    bool newCopy = false;  // that copy was made now, where no file stood before
};

// What the settings window's entries name, as registration asks it.
struct RegisteredEntries {
    // A list item names `entry`.
    std::function<bool(TextView entry)> onList;
    // An entry of the list, or the default task, names `path`.
    std::function<bool(TextView path)> named;
};

// A registration, or the status line's words for why there is none.
struct RegistrationOutcome {
    std::optional<Registration> registration;
    Text refusal;
};

// What dropping `path` on the list (`onList`) or on the default-task field registers. A
// shortcut that is launched through a copy is copied into the program folder here; the
// caller removes a new copy whose entry it could not save. `read`: what was read of the
// dropped file aside, if anything.
RegistrationOutcome registrationFor(const platform::Platform& platform, const RegisteredEntries& entries,
                                    const Text& path, bool onList, const DroppedRead* read);

// The form of `path` that the settings file can hold: the path itself, or else its
// short form when the code page holds that; nothing when neither. `read`, when it is
// of `path`, holds the short form already.
std::optional<Text> storable(const platform::Platform& platform, TextView path, const DroppedRead* read = nullptr);

// Whether `entry` names a copy that registration placed in the program folder (which
// deleting its last entry removes), and not a file of the user's.
bool isOwnShortcutCopy(const platform::Platform& platform, TextView entry);

// Where a shortcut registered through a copy is placed: the program folder and the
// shortcut's own file name; from the second on (`n` 2, 3, ...) the name gets " (n)"
// before its extension, "名前 (2).lnk".
Text shortcutCopyTarget(TextView shortcut, TextView programFolder, int n = 1);

}  // namespace bq

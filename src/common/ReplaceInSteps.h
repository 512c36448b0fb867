#pragma once
// The files a replacement of a file puts beside it, and the replacement in steps for a
// system that cannot replace a file in one move (the 9x family has no replacing move).
//
// A new content is first written whole under a name of its own: the target's name with
// ".<n>.new" after it, n being the first slot whose two names are free, the file made
// only where none stood. Where a replacing move exists it takes the target's name in one
// step. In steps, the old file first steps aside under ".<n>.old" of the same slot, then
// the new one takes the name, then the old one goes. So the only moment without a file
// under the target's name is between the two moves, and the one state it leaves is the
// pair of a slot, new and old, both whole, with the name missing: a reader that finds
// exactly that finishes the replacement with the new file (finishInterrupted). A lone
// ".old" or ".new" of a slot is what a save cut off at another moment left; it is never
// read, and a later save takes it away when it comes to its slot. No other file beside
// the target (a user's "Bramblequill.ini.old", say) is ever read, moved or removed.
#include "common/Text.h"

namespace bq {

// Slots 1 to kReplaceSlots; leftovers are taken away as saves come to them, so more
// than the first one or two are in use only after many cut-off saves in a row.
inline constexpr int kReplaceSlots = 99;

// "<target>.<n>.new" and "<target>.<n>.old".
Text replacementNew(const Text& target, int slot);
Text replacementOld(const Text& target, int slot);

// The few file operations the sequence needs, each as the system does it.
class FileMoves {
public:
    virtual ~FileMoves() = default;
    // True when anything stands under the name.
    virtual bool exists(const Text& path) = 0;
    // Renames a file; fails, changing nothing, when `to` exists.
    virtual bool move(const Text& from, const Text& to) = 0;
    virtual bool remove(const Text& path) = 0;
};

// The first slot whose new and old names are both free, taking away on the way a lone
// file of a slot (what a cut-off replacement left); 0 when no slot can be had. A slot
// whose two files both stand is left as it is for the reader while the target is
// missing; beside a target that stands it is stale and is taken away, and 0 when its new
// file cannot go. The caller holds the target's lock, so that no replacement is under
// way meanwhile.
int freeReplacementSlot(FileMoves& files, const Text& target);

enum class StepsOutcome {
    Replaced,      // the new file stands under the target's name; the old one is gone or harmless
    Unchanged,     // the new file could not take the name; the target is as it was
    LeftForReader  // the new file could not take the name, nor the old one come back:
                   // the slot's pair stands, and the next reader finishes the replacement
};

// Puts the complete, closed file of `slot` in the place of `target`, in steps.
StepsOutcome replaceInSteps(FileMoves& files, const Text& target, int slot);

enum class FinishOutcome {
    None,      // no cut-off replacement: the target is missing, or it stands
    Finished,  // the new file of a cut-off replacement now stands under the target's name
    Failed     // there is one, but its new file could not be moved into place
};

// With `target` missing: finishes a replacement cut off between its two moves. The
// caller holds the target's lock.
FinishOutcome finishInterrupted(FileMoves& files, const Text& target);

// The lock file beside a file: "<path>.lock". It holds nothing; a byte of it is locked
// while a process reads, changes and writes the file, and it stays for the next one (the
// Windows and the POSIX rules for taking away a file that another process holds open
// differ, and no order of unlocking and removing is safe under both).
inline constexpr char16_t kLockSuffix[] = u".lock";

}  // namespace bq

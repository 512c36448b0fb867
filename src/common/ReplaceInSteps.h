#pragma once
// The files a replacement of a file puts beside it, and the replacement in steps for a
// system that cannot replace a file in one move (the 9x family has no replacing move).
//
// A new content is first written under a name of its own: the target's name with
// ".<n>.part" after it, n being the first slot whose names are all free, the file made
// only where none stood. Once it is whole, flushed and closed it takes the slot's
// ".<n>.new": a ".new" is never a piece. Where a replacing move exists it takes the
// target's name in one step. In steps, the old file first steps aside under ".<n>.old" of
// the same slot, then the new one takes the name, then the old one goes.
//
// Media do not always keep those moves whole. A replacing move on FAT, the file system of
// most USB sticks, removes the old name and then renames, and the two directory writes
// reach the disk separately; the 9x family's lazy writes may keep the old file's step
// aside and lose the rest. So with the target missing, any ".new" or ".old" of a slot may
// be the newest content there is: while the target is missing no slot's ".new" or ".old"
// is ever removed, and a reader puts the newest of them in the target's place
// (finishInterrupted). Beside a target that stands they are older than it, and every save
// takes away every one of them. A ".part" is never read as content, as it may be a piece;
// but directory writes that reached the disk out of order (a stick pulled out) may leave
// a whole one as the only copy, so it too is kept while the target is missing. No other
// file beside the target (a user's "Bramblequill.ini.old", say) is ever read, moved or
// removed.
#include <cstdint>
#include <vector>

#include "common/Text.h"

namespace bq {

// Slots 1 to kReplaceSlots; every save beside a standing target takes every leftover away,
// so more than the first one or two are in use only after many cut-off saves in a row
// while the target was missing.
inline constexpr int kReplaceSlots = 99;

// "<target>.<n>.part", "<target>.<n>.new" and "<target>.<n>.old".
Text replacementPart(const Text& target, int slot);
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
    // When the file was last written, in the system's ticks (a move keeps it); 0 unknown.
    virtual std::uint64_t written(const Text& path) = 0;
    // The slots that may hold a ".part", ".new" or ".old" of the target, in order, found in
    // one listing of its folder so that a save on a slow share does not ask for every
    // name of every slot; every slot where the folder cannot be listed.
    virtual std::vector<int> slotsInUse(const Text& target);
};

// The first slot whose names are all free, taking away, beside a target that stands, every
// slot's piece, lone file or pair (what a cut-off replacement left, older than the
// target); 0 when no slot can be had. With the target missing, a slot that holds any of
// them is passed over and kept. Beside a
// target that stands, a pair whose new file cannot go gives 0: a reader would find it
// before this save's own. The caller holds the target's lock, so that no replacement is
// under way meanwhile. Without a byte lock (`alone` false: a file system that has none)
// another save may be writing its piece or about to move its pair right now: nothing is
// taken away, and the first slot whose names are all free is the answer.
int freeReplacementSlot(FileMoves& files, const Text& target, bool alone = true);

enum class StepsOutcome {
    Replaced,      // the new file stands under the target's name; the old one is gone or harmless
    Unchanged,     // the new file could not take the name; the target is as it was
    LeftForReader  // the new file could not take the name, nor the old one come back:
                   // the slot's pair stands, and a reader finishes the replacement
};

// Puts the complete, closed ".new" of `slot` in the place of `target`, in steps.
StepsOutcome replaceInSteps(FileMoves& files, const Text& target, int slot);

// With `target` missing, the slot file that holds the newest content a replacement left:
// the one written last of every slot's ".new" and ".old", a ".new" before an ".old" of the
// same time (a FAT disk keeps the time to two seconds only; a slot's ".new" is always the
// later one). Empty when there is none, or when the target stands.
Text newestLeftover(FileMoves& files, const Text& target);

enum class FinishOutcome {
    None,      // nothing to finish: the target stands, or no slot holds a ".new" or ".old"
    Finished,  // the newest leftover now stands under the target's name
    Failed     // there is one, but it could not be moved into place
};

// With `target` missing: puts the newest leftover in its place (and when that was the new
// half of a pair, takes its old half away). The caller holds the target's lock.
FinishOutcome finishInterrupted(FileMoves& files, const Text& target);

// The lock file beside a file: "<path>.lock". It holds nothing; a byte of it is locked
// while a process reads, changes and writes the file, and it stays for the next one (the
// Windows and the POSIX rules for taking away a file that another process holds open
// differ, and no order of unlocking and removing is safe under both).
inline constexpr char16_t kLockSuffix[] = u".lock";

}  // namespace bq

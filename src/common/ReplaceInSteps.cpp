#include "common/ReplaceInSteps.h"

#include <algorithm>

namespace bq {

Text replacementPart(const Text& target, int slot) { return target + u"." + decimal(slot) + u".part"; }

Text replacementNew(const Text& target, int slot) { return target + u"." + decimal(slot) + u".new"; }

Text replacementOld(const Text& target, int slot) { return target + u"." + decimal(slot) + u".old"; }

std::vector<int> FileMoves::slotsInUse(const Text&) {
    std::vector<int> all;
    for (int n = 1; n <= kReplaceSlots; ++n) all.push_back(n);
    return all;
}

namespace {
// Whether any name of the slot stands.
bool slotTaken(FileMoves& files, const Text& target, int n) {
    return files.exists(replacementPart(target, n)) || files.exists(replacementNew(target, n)) ||
           files.exists(replacementOld(target, n));
}

enum class Slot { Free, Kept, Blocking };

// Takes away what a slot holds where it may go: its piece, and beside a target that stands
// its lone file or pair (what a cut-off replacement left, older than the target).
Slot clearSlot(FileMoves& files, const Text& target, int n, bool targetStands) {
    // A piece was never under a name a reader takes, but directory writes that reached the
    // disk out of order may have left it the only copy there is: with the target missing
    // it is kept.
    const Text part = replacementPart(target, n);
    if (files.exists(part) && (!targetStands || !files.remove(part))) return Slot::Kept;
    const Text fresh = replacementNew(target, n), old = replacementOld(target, n);
    const bool hasNew = files.exists(fresh), hasOld = files.exists(old);
    if (!hasNew && !hasOld) return Slot::Free;
    // With the target missing, either may be the newest content: the reader's.
    if (!targetStands) return Slot::Kept;
    if (hasNew && hasOld) {
        // With the target there, the pair is older than the target, and it must go before
        // this save can be cut off in its turn: the reader would bring this older content
        // back. Without its new file the pair is a lone old copy, which the reader would
        // take only after this save's own new file.
        if (!files.remove(fresh)) return Slot::Blocking;
        return files.remove(old) ? Slot::Free : Slot::Kept;
    }
    return (hasNew ? files.remove(fresh) : files.remove(old)) ? Slot::Free : Slot::Kept;
}
}  // namespace

int freeReplacementSlot(FileMoves& files, const Text& target, bool alone) {
    const bool targetStands = files.exists(target);
    std::vector<int> kept;
    // Every slot in use is cleared, not only those up to the first free one: a leftover
    // further on would stay for ever, and win over a newer content where a FAT clock differed.
    // Without a byte lock every slot in use is another save's as far as this one knows: none
    // is cleared, and the first whose names are all free is taken below.
    for (const int n : alone ? files.slotsInUse(target) : std::vector<int>{}) {
        switch (clearSlot(files, target, n, targetStands)) {
        case Slot::Blocking: return 0;
        case Slot::Kept: kept.push_back(n); break;
        case Slot::Free: break;
        }
    }
    for (int n = 1; n <= kReplaceSlots; ++n) {
        if (std::find(kept.begin(), kept.end(), n) != kept.end()) continue;
        // A slot the listing did not show is made sure of: a name may have come meanwhile.
        if (!slotTaken(files, target, n)) return n;
    }
    return 0;
}

StepsOutcome replaceInSteps(FileMoves& files, const Text& target, int slot) {
    const Text fresh = replacementNew(target, slot), old = replacementOld(target, slot);
    const bool hadTarget = files.exists(target);
    if (hadTarget && !files.move(target, old)) return StepsOutcome::Unchanged;
    if (!files.move(fresh, target)) {
        if (!hadTarget) return StepsOutcome::Unchanged;
        if (files.move(old, target)) return StepsOutcome::Unchanged;
        return StepsOutcome::LeftForReader;
    }
    // The new file stands: an old copy that cannot go now is a lone file of its slot,
    // older than the file, and taken away by a later save.
    if (hadTarget) files.remove(old);
    return StepsOutcome::Replaced;
}

Text newestLeftover(FileMoves& files, const Text& target) {
    if (files.exists(target)) return {};
    Text best;
    std::uint64_t bestWritten = 0;
    bool bestIsNew = false;
    for (const int n : files.slotsInUse(target)) {
        const Text fresh = replacementNew(target, n), old = replacementOld(target, n);
        // Of one slot the new file is the later: the old one stepped aside for it.
        const bool isNew = files.exists(fresh);
        if (!isNew && !files.exists(old)) continue;
        const Text& path = isNew ? fresh : old;
        const std::uint64_t written = files.written(path);
        const bool newer = best.empty() || written > bestWritten || (written == bestWritten && isNew && !bestIsNew);
        if (!newer) continue;
        best = path;
        bestWritten = written;
        bestIsNew = isNew;
    }
    return best;
}

FinishOutcome finishInterrupted(FileMoves& files, const Text& target) {
    const Text leftover = newestLeftover(files, target);
    if (leftover.empty()) return FinishOutcome::None;
    if (!files.move(leftover, target)) return FinishOutcome::Failed;
    // The new half of a pair: its old half is the content before it.
    if (leftover.ends_with(u".new")) {
        const Text old = leftover.substr(0, leftover.size() - 4) + u".old";
        if (files.exists(old)) files.remove(old);
    }
    return FinishOutcome::Finished;
}

}  // namespace bq

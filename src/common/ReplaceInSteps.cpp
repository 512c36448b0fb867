#include "common/ReplaceInSteps.h"

namespace bq {

Text replacementNew(const Text& target, int slot) { return target + u"." + decimal(slot) + u".new"; }

Text replacementOld(const Text& target, int slot) { return target + u"." + decimal(slot) + u".old"; }

int freeReplacementSlot(FileMoves& files, const Text& target) {
    const bool targetStands = files.exists(target);
    for (int n = 1; n <= kReplaceSlots; ++n) {
        const Text fresh = replacementNew(target, n), old = replacementOld(target, n);
        const bool hasNew = files.exists(fresh), hasOld = files.exists(old);
        if (hasNew && hasOld) {
            // With the target missing, the newest content: the reader's to finish.
            if (!targetStands) continue;
            // With the target there, it is older than the target, and it must go before
            // this save can be cut off in its turn: the reader takes the first pair it
            // finds, and would bring this older content back. Without its new file the
            // pair is a lone old copy, never read.
            if (!files.remove(fresh)) return 0;
            if (!files.remove(old)) continue;
            return n;
        }
        if (hasNew && !files.remove(fresh)) continue;
        if (hasOld && !files.remove(old)) continue;
        return n;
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
    // never read, and taken away by a later save.
    if (hadTarget) files.remove(old);
    return StepsOutcome::Replaced;
}

FinishOutcome finishInterrupted(FileMoves& files, const Text& target) {
    if (files.exists(target)) return FinishOutcome::None;
    for (int n = 1; n <= kReplaceSlots; ++n) {
        const Text fresh = replacementNew(target, n), old = replacementOld(target, n);
        if (!files.exists(fresh) || !files.exists(old)) continue;
        // The new file was flushed and closed before the old one stepped aside: it is the
        // newest whole content.
        if (!files.move(fresh, target)) return FinishOutcome::Failed;
        files.remove(old);
        return FinishOutcome::Finished;
    }
    return FinishOutcome::None;
}

}  // namespace bq

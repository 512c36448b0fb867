#include "common/ReplaceInSteps.h"

namespace bq {

bool replaceInSteps(FileMoves& files, const Text& target, const Text& fresh) {
    const Text old = target + kOldSuffix;
    if (files.exists(target)) {
        // An old copy beside a whole file is what an earlier save left when it was cut off
        // after its new file stood; the file itself is the one to keep.
        if (files.exists(old) && !files.remove(old)) return false;
        if (!files.move(target, old)) return false;
    }
    // Without the file, an old copy that stands already is what readers read until the
    // new file takes the name.
    if (!files.move(fresh, target)) {
        if (!files.exists(target) && files.exists(old)) files.move(old, target);
        return false;
    }
    // The new file stands: an old copy that cannot go now harms nothing, and the next
    // save takes it away.
    files.remove(old);
    return true;
}

}  // namespace bq

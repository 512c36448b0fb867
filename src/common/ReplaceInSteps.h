#pragma once
// Replacing a file on a system that cannot do it in one step (the 9x family has no
// replacing move). The new content is first written complete beside the file under
// kNewSuffix; then the old file steps aside under kOldSuffix, the new one takes the name,
// and the old one goes. Whatever moment a crash picks, a whole file stands under the
// file's own name, or, between the two moves only, under kOldSuffix: a reader that finds
// the name missing reads that one (see settingsFileToRead).
#include "common/Text.h"

namespace bq {

inline constexpr char16_t kNewSuffix[] = u".new";
inline constexpr char16_t kOldSuffix[] = u".old";

// The few file operations the sequence needs, each as the system does it.
class FileMoves {
public:
    virtual ~FileMoves() = default;
    virtual bool exists(const Text& path) = 0;
    // Renames a file; fails, changing nothing, when `to` exists.
    virtual bool move(const Text& from, const Text& to) = 0;
    virtual bool remove(const Text& path) = 0;
};

// Puts the complete file `fresh` in the place of `target`. False when the new file could
// not take the name: `target` (or, if it was missing, its old copy) is then as it was,
// and `fresh` is left for the caller to discard.
bool replaceInSteps(FileMoves& files, const Text& target, const Text& fresh);

}  // namespace bq

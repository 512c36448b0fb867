/*
 * Presses left Windows (virtual key 91) and then M (77), and releases them in reverse order, with
 * 2 as the key-up flag.
 */
#include "resident/MinimizeAll.h"

namespace bq {

void MinimizeAllWindows(platform::System& system) {
    constexpr std::uint8_t kLeftWin = 91, kM = 77;
    constexpr std::uint32_t kKeyUp = 2;
    system.keyEvent(kLeftWin, 0, 0, 0);
    system.keyEvent(kM, 0, 0, 0);
    system.keyEvent(kM, 0, kKeyUp, 0);
    system.keyEvent(kLeftWin, 0, kKeyUp, 0);
}

}  // namespace bq

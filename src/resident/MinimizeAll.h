#pragma once
#include "platform/Platform.h"

namespace bq {

// Presses and releases Windows key + M, which the shell answers by minimizing windows.
void MinimizeAllWindows(platform::System& system);

}  // namespace bq

#pragma once
#include <memory>

#include "platform/Forms.h"

namespace bq::platform::win32 {

// Form00: the hidden resident tool window with its menu bar, the popup P_Popup and its
// picture boxes. Null when the window cannot be created.
std::unique_ptr<ResidentWindow> createResidentWindow(ResidentEvents& events);

}  // namespace bq::platform::win32

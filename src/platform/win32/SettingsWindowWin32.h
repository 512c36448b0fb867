#pragma once
#include <memory>

#include "platform/Forms.h"

namespace bq::platform::win32 {

// Form01: the settings tool window with its controls, tooltips and drop targets, made
// hidden and centred on the screen. Null when the window cannot be created.
std::unique_ptr<SettingsWindow> createSettingsWindow(SettingsEvents& events);

}  // namespace bq::platform::win32

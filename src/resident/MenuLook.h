#pragma once
// The colours the tray menu is drawn in: the system's own, or, where the user chose dark
// programs, those of Windows 11's own dark menus.
#include <optional>

#include "platform/Platform.h"

namespace bq {

// Windows 11's dark menus: the surface, its text, the chosen item (the subtle fill,
// white at 6 % over the surface) and the separator (the divider stroke, white at 8 %
// over the surface), as 0x00BBGGRR.
inline constexpr platform::MenuColours kDarkMenuColours{0x2C2C2C, 0xFFFFFF, 0x383838, 0x3E3E3E};

// Dark where the user chose dark programs (AppsUseLightTheme 0) and high contrast is off;
// none (the system's own colours, as the menu has always been drawn) where the system has
// no such setting, where it holds anything else, and always under high contrast, whose
// colours are the user's own choice.
std::optional<platform::MenuColours> menuColours(const platform::SystemTheme& theme);

}  // namespace bq

/*
 * Dark colours only when dark apps are chosen and high contrast is off.
 */
#include "resident/MenuLook.h"

namespace bq {

std::optional<platform::MenuColours> menuColours(const platform::SystemTheme& theme) {
    if (theme.highContrast || theme.appsUseLightTheme != 0u) return std::nullopt;
    return kDarkMenuColours;
}

}  // namespace bq

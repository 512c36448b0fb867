// Which colours the tray menu is drawn in for what the system tells of the user's theme.
#include <gtest/gtest.h>

#include <cmath>

#include "resident/MenuLook.h"

namespace bq::test {
namespace {

// The relative luminance of a colour (0x00BBGGRR), as the contrast of text is measured.
double luminance(std::uint32_t colour) {
    // Linearizes one 8-bit channel: values up to the 0.03928 knee scale linearly, larger ones
    // follow the 2.4 power curve, so 0 gives 0 and 255 gives 1.
    auto channel = [](std::uint32_t byte) {
        const double c = byte / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // Red, green and blue are the low, middle and high bytes of 0x00BBGGRR, weighted 0.2126,
    // 0.7152 and 0.0722, so white gives 1 and black 0.
    return 0.2126 * channel(colour & 0xFF) + 0.7152 * channel((colour >> 8) & 0xFF) +
           0.0722 * channel((colour >> 16) & 0xFF);
}

// Lighter over darker luminance, each plus 0.05: 1 for equal colours, 21 for black against white.
double contrast(std::uint32_t a, std::uint32_t b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Only appsUseLightTheme equal to 0 with high contrast off yields colours, and then exactly the
// dark set; no value, 1, 2 or high contrast all yield none.
TEST(MenuLook, DarkOnlyWhereTheUserChoseDarkProgramsAndHighContrastIsOff) {
    struct Case {
        const char* what;
        std::optional<std::uint32_t> appsUseLightTheme;
        bool highContrast;
        bool dark;
    } cases[] = {
        {"no such setting (Windows 95 to 8.1)", std::nullopt, false, false},
        {"light programs", 1u, false, false},
        {"dark programs", 0u, false, true},
        {"dark programs under high contrast", 0u, true, false},
        {"no setting, high contrast", std::nullopt, true, false},
        {"light programs, high contrast", 1u, true, false},
        {"a value the system never writes", 2u, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto colours = menuColours(platform::SystemTheme{c.appsUseLightTheme, c.highContrast});
        EXPECT_EQ(colours.has_value(), c.dark);
        if (colours) {
            EXPECT_EQ(*colours, kDarkMenuColours);
        }
    }
}

TEST(MenuLook, TheDarkMenusTextIsReadableOnItsGroundAndOnTheChosenItem) {
    const platform::MenuColours& dark = kDarkMenuColours;
    EXPECT_LT(luminance(dark.background), 0.05) << "a dark surface";
    // 4.5 to 1 is the usual minimum contrast for readable body text, checked against both the
    // plain and the selected ground.
    EXPECT_GE(contrast(dark.text, dark.background), 4.5);
    EXPECT_GE(contrast(dark.text, dark.selectedBackground), 4.5);
    EXPECT_NE(dark.selectedBackground, dark.background) << "the chosen item stands out";
    EXPECT_GT(luminance(dark.selectedBackground), luminance(dark.background));
    EXPECT_NE(dark.separator, dark.background) << "the separator shows";
}

}  // namespace
}  // namespace bq::test

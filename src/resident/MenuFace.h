#pragma once
// How a launch entry shows in the tray menu: which file gives its icon, its short name,
// and how wide its face is.
#include <cstdint>
#include <optional>

#include "platform/Platform.h"

namespace bq {

// The entry up to and including the first ".EXE" (any letter case, the entry's own case
// kept), or the whole entry when it has none.
Text menuIconPath(TextView entry);
// The text between the last "\" and the earlier of the first "." and the first "への";
// the whole entry, trimmed, when nothing stands between them.
Text menuDisplayName(TextView entry);
// The name menuDisplayName gives `entry` when a "." in one of the folders of its path cuts
// it short of its file's own name (the display name of the file's name alone, and of the
// arguments after it); nothing when the menu shows the file's own name or when something
// else decides it. The file is the program part of a command (up to its ".exe"), else
// the whole entry.
std::optional<Text> nameCutByFolderDot(TextView entry);
// The byte length of the text in the system's ANSI code page.
std::int32_t AnsiByteLength(TextView text, const platform::CodePage& codePage);
// The outer width at 96 DPI: 6 pixels a byte plus 30, in 16-bit arithmetic; a width
// beyond its range is held at the largest one instead of wrapping round to a negative width.
std::int16_t menuFaceWidth(std::int32_t bytes);

// A length of pixels at 96 DPI at `dpi`, rounded to the nearest pixel.
std::int32_t scalePixels(std::int32_t pixelsAt96, std::int32_t dpi);

// Where things go on a face at the display's scale, in pixels. At 96 DPI: the 16 pixel
// icon at (0, 0), the name at (20, 3), 16 pixels high, in a box with a 2 pixel border.
// Elsewhere the icon is the system's small icon size and the rest grows with the DPI,
// so that the name in the form's font (which grows alike) stays whole.
struct MenuFaceLayout {
    std::int32_t icon = 16;         // side of the icon
    double iconScale = 0.5;         // the standard icon size, as the shell draws, to it
    std::int32_t textX = 20, textY = 3;
    std::int32_t innerHeight = 16;  // what the item shows
    std::int32_t margin = 6;        // after the name
    std::int32_t perByte = 6;       // a byte of the name at 96 DPI, scaled
    std::int32_t border = 2;        // of the box, on each side
    // Whether the face grows where the font draws the name wider than its bytes' share.
    // At 96 DPI the face is 6 x bytes + 30 as it always was, pixel for pixel.
    bool fitsName = false;

    // The box's outer size before a face is composed: room for the icon alone.
    std::int32_t emptyWidth() const { return icon + 2 * border; }
    std::int32_t outerHeight() const { return innerHeight + 2 * border; }
    // The outer width for a name of `bytes` bytes that the form's font draws `drawnWidth`
    // pixels wide: 6 x bytes + 30 at 96 DPI, scaled, or at other scales wider where the
    // font needs it; held at the 16-bit range.
    std::int16_t outerWidth(std::int32_t bytes, std::int32_t drawnWidth) const;
};
MenuFaceLayout menuFaceLayout(const platform::ScreenMetrics& screen);

// The placeholder picture's side in pixels, as it is stored with the program.
inline constexpr std::int32_t kPlaceholderPixels = 16;

}  // namespace bq

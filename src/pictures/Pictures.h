#pragma once
// Turning icon files and icon or bitmap handles into picture objects, drawing a file's
// shell icon and painting a picture at a scale. None of these reports an error: a
// failure gives an empty picture or "nothing drawn".
#include <cstdint>

#include "platform/Forms.h"

namespace bq {

// One icon of a file as a picture that owns it; empty for a negative index, an empty
// path, or a file without an icon at that index.
platform::Picture IconFromFile(TextView path, std::int32_t iconIndex, platform::System& system);

// Wraps a handle as a picture object that owns it. A `pictureType` outside 1 to 4 is
// found from the handle and written back; empty for a zero handle or another kind.
platform::Picture HandleToPicture(platform::Handle handle, std::int32_t& pictureType, platform::Handle palette,
                                  std::int32_t xExtent, std::int32_t yExtent, platform::System& system);

// Gives the form the file's first icon (an empty icon when the file yields none).
void SetFormIconFromFile(platform::Form& form, TextView path, platform::System& system);

// Draws the file's shell icon (small unless `largeIcon` is non-zero) at (0, 0) of the box;
// `drawn` becomes -1 when an icon was drawn, 0 when not. The icon handle is destroyed.
void DrawFileIcon(std::int16_t largeIcon, TextView path, platform::PictureBox& box, std::int16_t& drawn,
                  platform::System& system);

// Draws an icon handle that the shell gave (0 or less: none) as DrawFileIcon draws the
// file's, and destroys it.
void DrawIconHandle(platform::Handle icon, platform::PictureBox& box, std::int16_t& drawn, platform::System& system);

// Paints source's picture onto target's top-left corner reduced by `scale` (not 0).
void PaintScaled(const platform::PictureBox& source, platform::PictureBox& target, float scale);

}  // namespace bq

/*
 * Turns an icon in a file, or a raw handle, into a picture object that owns it, and draws a file's
 * shell icon into a picture box. IconFromFile extracts the icon through System and passes it to
 * HandleToPicture, which settles the kind and calls createPicture. DrawFileIcon fetches the
 * shell's icon, and DrawIconHandle draws it and then destroys it.
 */
#include "pictures/Pictures.h"

namespace bq {

using platform::Handle;
using platform::PictureKind;

platform::Picture IconFromFile(TextView path, std::int32_t iconIndex, platform::System& system) {
    if (iconIndex < 0 || path.empty()) return {};
    Handle h = system.extractIcon(path, iconIndex);
    // 0: no icon at that index; 1: not a file that holds icons.
    if (static_cast<std::int32_t>(h) < 2) return {};
    std::int32_t type = static_cast<std::int32_t>(PictureKind::Icon);
    return HandleToPicture(h, type, 0, 0, 0, system);
}

platform::Picture HandleToPicture(Handle handle, std::int32_t& pictureType, Handle palette, std::int32_t xExtent,
                                  std::int32_t yExtent, platform::System& system) {
    if (handle == 0) return {};
    // A type outside 1–4 is worked out from the GDI object type and written back to the caller;
    // for example, kObjMetafile (9) gives 2. Any other object kind yields an empty picture.
    if (pictureType < 1 || pictureType > 4) {
        switch (system.getObjectType(handle)) {
        case 0: pictureType = 3; break;  // no GDI object: taken to be an icon
        case platform::kObjBitmap: pictureType = 1; break;
        case platform::kObjMetafile: pictureType = 2; break;
        case platform::kObjEnhMetafile: pictureType = 4; break;
        default: return {};
        }
    }
    // Only bitmaps carry the palette, and only metafiles (type 2) carry the extents; every other
    // kind gets zeros.
    Handle pal = pictureType == 1 ? palette : 0;
    std::int32_t x = pictureType == 2 ? xExtent : 0;
    std::int32_t y = pictureType == 2 ? yExtent : 0;
    return system.createPicture(static_cast<PictureKind>(pictureType), handle, pal, x, y);
}

void SetFormIconFromFile(platform::Form& form, TextView path, platform::System& system) {
    form.setIcon(IconFromFile(path, 0, system));
}

void DrawFileIcon(std::int16_t largeIcon, TextView path, platform::PictureBox& box, std::int16_t& drawn,
                  platform::System& system) {
    DrawIconHandle(system.shellFileIcon(path, largeIcon == 0), box, drawn, system);
}

void DrawIconHandle(Handle icon, platform::PictureBox& box, std::int16_t& drawn, platform::System& system) {
    if (static_cast<std::int32_t>(icon) > 0) {
        system.drawIcon(box.hdc(), 0, 0, icon);
        drawn = -1;
    } else {
        drawn = 0;
    }
    // The icon is destroyed whether or not it was drawn.
    system.destroyIcon(icon);
}

void PaintScaled(const platform::PictureBox& source, platform::PictureBox& target, float scale) {
    const double w = source.scaleWidth();
    const double h = source.scaleHeight();
    target.paintPicture(source, 0, 0, w, h, 0, 0, w / scale, h / scale);
}

}  // namespace bq

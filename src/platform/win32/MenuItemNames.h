#pragma once
// The launch menu's items: each shows a picture, its face, exactly as the system shows a
// picture item (MF_BITMAP), and has a name for screen readers. The item is owner-drawn,
// its data an MSAAMENUINFO with the name for Active Accessibility followed directly by
// the picture's handle; this program measures and draws it as the system measures and draws a picture
// item. It carries no bitmap of its own (MIIM_BITMAP): Windows 2000 and later would count
// that toward the width of the menu's bitmap column. Where the system keeps a text on an
// owner-drawn item (MIIM_STRING: Windows 98 and Me, Windows 2000 on), the item has the
// text it is given too, which GetMenuString and GetMenuItemInfo answer.
#include <optional>

#include "platform/win32/WinCommon.h"

namespace bq::platform::win32 {

// Makes item `id` of `bar` or one of its drop-downs such an item, showing `picture`.
// False when the item is not there or the system refused the change.
bool setMenuItemFace(HMENU bar, UINT id, HBITMAP picture, TextView name, TextView text);

// Draws `popup` in `colours` from now on: its faces, its chosen item, and the items the
// system draws otherwise (text commands, separators), which become owner-drawn with
// their text kept for screen readers and keys; the background around them too where the
// system lets it be set (SetMenuInfo: Windows 98 and 2000 on). None: the system draws
// them again in its own colours, as before.
void setPopupColours(HMENU popup, const std::optional<MenuColours>& colours);

// WM_MEASUREITEM and WM_DRAWITEM of the menu's owner window, for the items named here:
// false for any other item. `popup` is the menu that holds them.
bool measureNamedMenuItem(HMENU popup, MEASUREITEMSTRUCT& measure);
bool drawNamedMenuItem(const DRAWITEMSTRUCT& draw);

}  // namespace bq::platform::win32

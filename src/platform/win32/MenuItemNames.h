#pragma once
// Names for the launch menu's picture items. A picture item (MF_BITMAP) has no text, so a
// screen reader has nothing to say for it. Where the system keeps a text on an
// owner-drawn item (MIIM_STRING: Windows 98 and Me, Windows 2000 on), the item becomes
// owner-drawn with the short name as its text, which GetMenuString and GetMenuItemInfo
// answer, an MSAAMENUINFO with the same name for Active Accessibility, and its picture
// kept as its bitmap; this program then measures and draws it exactly as the system
// measures and draws a picture item, so it looks as before. Where the system refuses
// that (Windows 95, NT 4), the item stays the bare picture it was.
#include "platform/win32/WinCommon.h"

namespace bq::platform::win32 {

// Gives the picture item `id` of `bar` or one of its drop-downs `name`. False when the
// item is no picture item or the system keeps no text on an owner-drawn item.
bool nameMenuItem(HMENU bar, UINT id, TextView name);

// WM_MEASUREITEM and WM_DRAWITEM of the menu's owner window, for the items named here:
// false for any other item. `popup` is the menu that holds them.
bool measureNamedMenuItem(HMENU popup, MEASUREITEMSTRUCT& measure);
bool drawNamedMenuItem(const DRAWITEMSTRUCT& draw);

}  // namespace bq::platform::win32

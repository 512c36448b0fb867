#define OEMRESOURCE  // OBM_MNARROW
#include "platform/win32/MenuItemNames.h"

#include <oleacc.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>

namespace bq::platform::win32 {

namespace {

// Active Accessibility reads an owner-drawn item's name from the item data when it
// starts with this record. It stays in place while the item shows it, and holds the
// picture the item shows.
// The picture's handle follows the record directly, where a test's probe in the process
// reads it as the picture the item shows.
struct ItemData {
    MSAAMENUINFO msaa{};
    HBITMAP picture = nullptr;
    std::wstring text;
};

std::map<std::pair<HMENU, UINT>, ItemData>& namedItems() {
    static std::map<std::pair<HMENU, UINT>, ItemData> items;
    return items;
}

// The menu or drop-down that holds the item `id` itself, searched as the system searches
// by command; null when none does. Items are kept by it, since the owner's messages name
// the drop-down the item is drawn in.
HMENU holderOf(HMENU menu, UINT id) {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            if (HMENU found = holderOf(sub, id)) return found;
        } else if (GetMenuItemID(menu, i) == id) {
            return menu;
        }
    }
    return nullptr;
}

// The item's data, when this program made the item; null otherwise.
const ItemData* dataOf(HMENU menu, UINT id) {
    auto it = namedItems().find({menu, id});
    return it == namedItems().end() ? nullptr : &it->second;
}

SIZE bitmapSize(HBITMAP bitmap) {
    BITMAP bm{};
    if (!bitmap || GetObjectA(bitmap, sizeof bm, &bm) == 0) return SIZE{0, 0};
    return SIZE{bm.bmWidth, bm.bmHeight};
}

// The average character width of the menu font, as the system takes it to lay out its
// menus: the width of the 52 letters, halved twice with rounding up.
int menuCharWidth() {
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    OwnedFont font;
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        font.reset(CreateFontIndirectA(&metrics.lfMenuFont));
    ScreenDc screen;
    Selected selected(screen.get(), font.get());
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    SIZE size{};
    GetTextExtentPoint32A(screen.get(), letters, 52, &size);
    return (size.cx / 26 + 1) / 2;
}

// The width of the arrow the system keeps room for at the right of every popup item.
int arrowWidth() {
    HBITMAP arrow = LoadBitmapA(nullptr, MAKEINTRESOURCEA(OBM_MNARROW));
    const int width = static_cast<int>(bitmapSize(arrow).cx);
    if (arrow) DeleteObject(arrow);
    return width;
}

}  // namespace

bool setMenuItemFace(HMENU bar, UINT id, HBITMAP picture, TextView name, TextView text) {
    HMENU menu = holderOf(bar, id);
    if (!menu) return false;
    ItemData& data = namedItems()[{menu, id}];
    data.text = wide(name);
    data.msaa.dwMSAASignature = static_cast<DWORD>(MSAA_MENU_SIG);
    data.msaa.cchWText = static_cast<DWORD>(data.text.size());
    data.msaa.pszWText = data.text.data();
    data.picture = picture;

    std::string textA = ansi(text);
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;  // the form with hbmpItem: Windows 98 and 2000 on
    info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_DATA;
    info.fType = MFT_OWNERDRAW;
    info.dwTypeData = textA.data();
    info.cch = static_cast<UINT>(textA.size());
    info.dwItemData = reinterpret_cast<ULONG_PTR>(&data);
    if (SetMenuItemInfoA(menu, id, FALSE, &info)) return true;
    // Windows 95 and NT 4 keep no text on an owner-drawn item: there it has its data alone.
    if (ModifyMenuA(menu, id, MF_BYCOMMAND | MF_OWNERDRAW, id, reinterpret_cast<LPCSTR>(&data))) return true;
    namedItems().erase({menu, id});
    return false;
}

// A picture item in a popup is as high as its picture and 2 pixels more, and as wide as
// the picture, 2 pixels, the check-mark column, 4 pixels, one average character and the
// arrow. The system adds two average characters to the width an owner-drawn item asks for.
bool measureNamedMenuItem(HMENU popup, MEASUREITEMSTRUCT& measure) {
    const ItemData* data = measure.CtlType == ODT_MENU ? dataOf(popup, measure.itemID) : nullptr;
    if (!data) return false;
    const SIZE size = bitmapSize(data->picture);
    const int charWidth = menuCharWidth();
    const int width = size.cx + 2 + GetSystemMetrics(SM_CXMENUCHECK) + 4 + charWidth + arrowWidth();
    measure.itemWidth = static_cast<UINT>(std::max(width - 2 * charWidth, 0));
    measure.itemHeight = static_cast<UINT>(size.cy + 2);
    return true;
}

// As the system draws a picture item: the item's ground in the menu's colour, or in the
// highlight colour while it is chosen, and the picture after the check-mark column,
// centred in the height, inverted while chosen.
bool drawNamedMenuItem(const DRAWITEMSTRUCT& draw) {
    HMENU menu = reinterpret_cast<HMENU>(draw.hwndItem);
    const ItemData* data = draw.CtlType == ODT_MENU ? dataOf(menu, draw.itemID) : nullptr;
    if (!data) return false;
    const bool chosen = (draw.itemState & ODS_SELECTED) != 0;
    RECT rect = draw.rcItem;
    BOOL flat = FALSE;
    SystemParametersInfoA(SPI_GETFLATMENU, 0, &flat, 0);  // Windows XP on; elsewhere stays FALSE
    if (chosen && flat) {
        InflateRect(&rect, -1, -1);
        FillRect(draw.hDC, &rect, GetSysColorBrush(COLOR_MENUHILIGHT));
        InflateRect(&rect, 1, 1);
        FrameRect(draw.hDC, &rect, GetSysColorBrush(COLOR_HIGHLIGHT));
    } else {
        FillRect(draw.hDC, &rect, GetSysColorBrush(chosen ? COLOR_HIGHLIGHT : COLOR_MENU));
    }
    const SIZE size = bitmapSize(data->picture);
    OwnedMemoryDc source(CreateCompatibleDC(draw.hDC));
    if (!source) return true;
    Selected selected(source.get(), data->picture);
    const int left = rect.left + 4 + GetSystemMetrics(SM_CXMENUCHECK);
    const int top = rect.top + (rect.bottom - rect.top - size.cy) / 2;
    COLORREF oldBack = SetBkColor(draw.hDC, GetSysColor(chosen ? COLOR_HIGHLIGHT : COLOR_MENU));
    BitBlt(draw.hDC, left, top, size.cx, size.cy, source.get(), 0, 0, chosen ? NOTSRCCOPY : SRCCOPY);
    SetBkColor(draw.hDC, oldBack);
    return true;
}

}  // namespace bq::platform::win32

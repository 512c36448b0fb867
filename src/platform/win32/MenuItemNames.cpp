#define OEMRESOURCE  // OBM_MNARROW
#include "platform/win32/MenuItemNames.h"

#include "platform/win32/LateBound.h"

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
    // A face; or, in the owner's colours, an item the system draws otherwise: a text
    // command (with its text, `drawn`) or a separator.
    enum class Kind { Face, Command, Separator } kind = Kind::Face;
    std::string drawn;
};

// The colours of each popup that the owner draws in its own colours, with the brush the
// system paints the popup's background with.
struct PopupLook {
    MenuColours colours;
    HBRUSH background = nullptr;
};

std::map<HMENU, PopupLook>& popupLooks() {
    static std::map<HMENU, PopupLook> looks;
    return looks;
}

const MenuColours* coloursOf(HMENU menu) {
    auto it = popupLooks().find(menu);
    return it == popupLooks().end() ? nullptr : &it->second.colours;
}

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

// The menu font, as the system draws its items' text with it.
OwnedFont menuFont() {
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    OwnedFont font;
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        font.reset(CreateFontIndirectA(&metrics.lfMenuFont));
    return font;
}

// The average character width of the menu font, as the system takes it to lay out its
// menus: the width of the 52 letters, halved twice with rounding up.
int menuCharWidth() {
    const OwnedFont font = menuFont();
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

// A text command or a separator drawn by the owner takes the room the system gives it: a
// command as high as its text or a menu bar's line, and as wide as its text after the
// check-mark column; a separator half a menu bar's line.
void measureDrawnItem(const ItemData& data, MEASUREITEMSTRUCT& measure) {
    if (data.kind == ItemData::Kind::Separator) {
        measure.itemWidth = 0;
        measure.itemHeight = static_cast<UINT>(GetSystemMetrics(SM_CYMENU) / 2);
        return;
    }
    OwnedFont font = menuFont();
    ScreenDc screen;
    Selected selected(screen.get(), font.get());
    SIZE size{};
    GetTextExtentPoint32A(screen.get(), data.drawn.data(), static_cast<int>(data.drawn.size()), &size);
    const int charWidth = menuCharWidth();
    const int width = GetSystemMetrics(SM_CXMENUCHECK) + 4 + size.cx + charWidth + arrowWidth();
    measure.itemWidth = static_cast<UINT>(std::max(width - 2 * charWidth, 0));
    measure.itemHeight = static_cast<UINT>(std::max<int>(size.cy, GetSystemMetrics(SM_CYMENU) - 1));
}

// Copies the `width` x `height` pixels of `source` to (x, y) of `target`, leaving out those of
// the colour `key`, through which the target shows.
void copyWithout(HDC target, int x, int y, int width, int height, HDC source, COLORREF key) {
    OwnedMemoryDc maskDc(CreateCompatibleDC(target));
    OwnedBitmap mask(CreateBitmap(width, height, 1, 1, nullptr));
    if (!maskDc || !mask) {
        BitBlt(target, x, y, width, height, source, 0, 0, SRCCOPY);
        return;
    }
    Selected selected(maskDc.get(), mask.get());
    // White where the source holds the key, black elsewhere.
    const COLORREF sourceBack = SetBkColor(source, key);
    BitBlt(maskDc.get(), 0, 0, width, height, source, 0, 0, SRCCOPY);
    SetBkColor(source, sourceBack);
    // The mask's white stays the target's, its black takes the source's pixels.
    const COLORREF text = SetTextColor(target, RGB(0, 0, 0));
    const COLORREF back = SetBkColor(target, RGB(255, 255, 255));
    BitBlt(target, x, y, width, height, source, 0, 0, SRCINVERT);
    BitBlt(target, x, y, width, height, maskDc.get(), 0, 0, SRCAND);
    BitBlt(target, x, y, width, height, source, 0, 0, SRCINVERT);
    SetTextColor(target, text);
    SetBkColor(target, back);
}

void fillSolid(HDC dc, const RECT& rect, COLORREF colour) {
    const COLORREF old = SetBkColor(dc, colour);
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    SetBkColor(dc, old);
}

// An item in the owner's colours: its ground, or the chosen item's; on it the face (whose
// own ground, the menu's, lets the chosen ground through), the command's text where the
// system puts it, or the separator's line across the middle.
void drawInColours(const ItemData& data, const DRAWITEMSTRUCT& draw, const MenuColours& colours) {
    const bool chosen = (draw.itemState & ODS_SELECTED) != 0 && data.kind != ItemData::Kind::Separator;
    const RECT& rect = draw.rcItem;
    fillSolid(draw.hDC, rect, chosen ? colours.selectedBackground : colours.background);
    const int left = rect.left + 4 + GetSystemMetrics(SM_CXMENUCHECK);
    switch (data.kind) {
    case ItemData::Kind::Face: {
        const SIZE size = bitmapSize(data.picture);
        OwnedMemoryDc source(CreateCompatibleDC(draw.hDC));
        if (!source) return;
        Selected selected(source.get(), data.picture);
        const int top = rect.top + (rect.bottom - rect.top - size.cy) / 2;
        if (chosen)
            copyWithout(draw.hDC, left, top, size.cx, size.cy, source.get(), colours.background);
        else
            BitBlt(draw.hDC, left, top, size.cx, size.cy, source.get(), 0, 0, SRCCOPY);
        return;
    }
    case ItemData::Kind::Command: {
        OwnedFont font = menuFont();
        Selected selected(draw.hDC, font.get());
        const COLORREF text = SetTextColor(draw.hDC, colours.text);
        const int mode = SetBkMode(draw.hDC, TRANSPARENT);
        RECT where = rect;
        where.left = left;
        DrawTextA(draw.hDC, data.drawn.data(), static_cast<int>(data.drawn.size()), &where,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        SetBkMode(draw.hDC, mode);
        SetTextColor(draw.hDC, text);
        return;
    }
    case ItemData::Kind::Separator: {
        const int middle = (rect.top + rect.bottom) / 2;
        RECT line{rect.left + 4, middle, rect.right - 4, middle + 1};
        fillSolid(draw.hDC, line, colours.separator);
        return;
    }
    }
}

// Makes the text command or separator at `position` drawn by the owner, keeping its text
// for screen readers and keys. Where the system refuses (Windows 95 and NT 4 keep no text
// on an owner-drawn item) it goes on drawing the item itself.
void drawByOwner(HMENU menu, UINT position, const MENUITEMINFOA& was, const std::string& text) {
    const bool separator = (was.fType & MFT_SEPARATOR) != 0;
    ItemData& data = namedItems()[{menu, was.wID}];
    data.kind = separator ? ItemData::Kind::Separator : ItemData::Kind::Command;
    data.picture = nullptr;
    data.drawn = text;
    data.text = wide(fromAnsi(text));
    data.msaa.dwMSAASignature = static_cast<DWORD>(MSAA_MENU_SIG);
    data.msaa.cchWText = static_cast<DWORD>(data.text.size());
    data.msaa.pszWText = data.text.data();
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_DATA | (separator ? 0u : MIIM_STRING);
    info.fType = MFT_OWNERDRAW | (separator ? MFT_SEPARATOR : 0u);
    info.dwItemData = reinterpret_cast<ULONG_PTR>(&data);
    std::string typeData = text;
    info.dwTypeData = typeData.data();
    info.cch = static_cast<UINT>(typeData.size());
    if (!SetMenuItemInfoA(menu, position, TRUE, &info)) namedItems().erase({menu, was.wID});
}

// Gives the item at `position`, drawn by the owner in its colours, back to the system.
void drawBySystem(HMENU menu, UINT position, UINT id) {
    auto it = namedItems().find({menu, id});
    if (it == namedItems().end()) return;
    const bool separator = it->second.kind == ItemData::Kind::Separator;
    std::string text = it->second.drawn;
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_DATA | (separator ? 0u : MIIM_STRING);
    info.fType = separator ? MFT_SEPARATOR : MFT_STRING;
    info.dwItemData = 0;
    info.dwTypeData = text.data();
    info.cch = static_cast<UINT>(text.size());
    if (SetMenuItemInfoA(menu, position, TRUE, &info)) namedItems().erase(it);
}

}  // namespace

void setPopupColours(HMENU popup, const std::optional<MenuColours>& colours) {
    if (!popup) return;
    auto look = popupLooks().find(popup);
    if (colours) {
        PopupLook& now = popupLooks()[popup];
        if (now.background && now.colours.background != colours->background) {
            DeleteObject(now.background);  // the system paints with the new one from now on
            now.background = nullptr;
        }
        now.colours = *colours;
        if (!now.background) now.background = CreateSolidBrush(colours->background);
    }
    const int count = GetMenuItemCount(popup);
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_DATA | MIIM_STRING | MIIM_SUBMENU;
        info.dwTypeData = text;
        info.cch = sizeof text - 1;
        if (!GetMenuItemInfoA(popup, static_cast<UINT>(i), TRUE, &info) || info.hSubMenu) continue;
        const auto* data = reinterpret_cast<const ItemData*>(info.dwItemData);
        const bool ours = (info.fType & MFT_OWNERDRAW) != 0 && data && dataOf(popup, info.wID) == data;
        if (colours && !(info.fType & MFT_OWNERDRAW))
            drawByOwner(popup, static_cast<UINT>(i), info, std::string(text, info.cch));
        else if (!colours && ours && data->kind != ItemData::Kind::Face)
            drawBySystem(popup, static_cast<UINT>(i), info.wID);
    }
    // What the system draws around the items: the popup's margins.
    if (const auto setMenuInfo = later().SetMenuInfo) {
        MENUINFO info{};
        info.cbSize = sizeof info;
        info.fMask = MIM_BACKGROUND;
        info.hbrBack = colours ? popupLooks()[popup].background : nullptr;
        setMenuInfo(popup, &info);
    }
    if (!colours && look != popupLooks().end()) {
        if (look->second.background) DeleteObject(look->second.background);
        popupLooks().erase(look);
    }
}

bool setMenuItemFace(HMENU bar, UINT id, HBITMAP picture, TextView name, TextView text) {
    HMENU menu = holderOf(bar, id);
    if (!menu) return false;
    ItemData& data = namedItems()[{menu, id}];
    data.kind = ItemData::Kind::Face;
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
    if (data->kind != ItemData::Kind::Face) {
        measureDrawnItem(*data, measure);
        return true;
    }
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
    if (const MenuColours* colours = coloursOf(menu)) {
        drawInColours(*data, draw, *colours);
        return true;
    }
    if (data->kind != ItemData::Kind::Face) return false;  // the system draws it again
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

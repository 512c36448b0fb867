#pragma once
// Describes a menu's items as a JSON array. Used by bqdrive when the menu can be read
// from outside its process (Windows), and by bqprobe.dll inside the menu's process
// (Wine keeps menus per process, so a foreign HMENU reads as invalid there).
#include <windows.h>

#include <string>
#include <vector>

#include "json.h"

inline bool isMagicMenuBitmap(HBITMAP b)
{
    // HBMMENU_CALLBACK (-1) and HBMMENU_SYSTEM..HBMMENU_POPUP_MINIMIZE (1..11) are not bitmaps.
    auto v = reinterpret_cast<intptr_t>(b);
    return v == -1 || (v >= 1 && v <= 11);
}

// The picture an owner-drawn launch item shows: its data is an MSAAMENUINFO followed
// directly by the picture's handle. Read only inside the menu's process.
inline HBITMAP ownerDrawnPicture(ULONG_PTR data)
{
    struct Face {
        DWORD signature;
        DWORD length;
        LPWSTR text;
        HBITMAP picture;
    };
    const auto* face = reinterpret_cast<const Face*>(data);
    return face && face->signature == 0xAA0DF00Du ? face->picture : nullptr;
}

// `inProcess`: the menu belongs to this process, so an owner-drawn item's data can be read.
// "bitmap" is the picture the item shows: its own bitmap (MIIM_BITMAP), reported as
// "own_bitmap" too, or the picture an owner-drawn launch item keeps in its data.
inline void describeMenu(HMENU menu, HWND owner, const std::vector<int>& path, JsonArray& items,
                         bool inProcess = false)
{
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW mii{};
        mii.cbSize = sizeof mii;
        mii.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_SUBMENU | MIIM_BITMAP | MIIM_DATA;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &mii)) continue;

        std::vector<int> here = path;
        here.push_back(i);
        JsonArray pathJson;
        for (int p : here) pathJson.addNum(p);

        const char* type = "string";
        if (mii.fType & MFT_SEPARATOR) type = "separator";
        else if (mii.fType & MFT_OWNERDRAW) type = "ownerdraw";
        else if (mii.fType & MFT_BITMAP) type = "bitmap";

        JsonObject item;
        item.num("pos", i).raw("path", pathJson.text()).num("id", static_cast<long long>(mii.wID)).str8("type", type);
        item.num("ftype", static_cast<long long>(mii.fType)).num("state", static_cast<long long>(mii.fState));
        item.flag("checked", mii.fState & MFS_CHECKED).flag("grayed", mii.fState & MFS_GRAYED);
        item.flag("default", mii.fState & MFS_DEFAULT).flag("hilite", mii.fState & MFS_HILITE);

        // An owner-drawn item may carry a text too (Windows 98/2000 on): what a screen
        // reader names it by. One without a text reports none.
        if (!(mii.fType & (MFT_SEPARATOR | MFT_BITMAP))) {
            MENUITEMINFOW s{};
            s.cbSize = sizeof s;
            s.fMask = MIIM_STRING;
            if (GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &s)) {
                std::wstring text(s.cch + 1, L'\0');
                s.dwTypeData = text.data();
                s.cch += 1;
                if (GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &s)) {
                    text.resize(s.cch);
                    if (!text.empty() || !(mii.fType & MFT_OWNERDRAW)) item.str("text", text);
                }
            }
        }
        if (mii.hbmpItem) item.flag("own_bitmap", true);
        if (!mii.hbmpItem && inProcess && (mii.fType & MFT_OWNERDRAW)) mii.hbmpItem = ownerDrawnPicture(mii.dwItemData);
        if (mii.hbmpItem) {
            item.handle("bitmap", mii.hbmpItem);
            BITMAP bm{};
            if (!isMagicMenuBitmap(mii.hbmpItem) && GetObjectW(mii.hbmpItem, sizeof bm, &bm) == sizeof bm) {
                JsonArray size;
                size.addNum(bm.bmWidth).addNum(bm.bmHeight);
                item.raw("bitmap_size", size.text()).num("bitmap_bpp", bm.bmBitsPixel);
            } else if (isMagicMenuBitmap(mii.hbmpItem)) {
                item.flag("bitmap_magic", true);
            }
        }
        if (mii.dwItemData) item.num("data", static_cast<long long>(mii.dwItemData));
        if (mii.hSubMenu) item.handle("submenu", mii.hSubMenu);
        RECT rc{};
        if (owner && path.empty() && GetMenuItemRect(owner, menu, static_cast<UINT>(i), &rc)) item.rect("rect", rc);
        items.add(item.text());
        if (mii.hSubMenu && here.size() < 8) describeMenu(mii.hSubMenu, nullptr, here, items, inProcess);
    }
}

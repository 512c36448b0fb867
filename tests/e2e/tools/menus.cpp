// menus: a hidden tray-style window whose popup menu holds every kind of item the
// driver must describe: default, separator, bitmap, string with bitmap, grayed, checked
// and a submenu. Choosing an item ends the program with the item's id as exit status
// (ids stay below 256: Wine hands Linux only the low byte of an exit status).
// Right click: post WM_APP+1 with lParam WM_RBUTTONUP to the window "menus".
#include <windows.h>

namespace {

constexpr UINT WM_TRAYICON = WM_APP + 1;

HBITMAP solidBitmap(int width, int height, COLORREF color)
{
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT rc{0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

HBITMAP g_wide, g_small;

void showMenu(HWND hwnd)
{
    HMENU sub = CreatePopupMenu();
    AppendMenuW(sub, MF_STRING, 21, L"サブ項目");

    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 11, L"開く(&O)");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_BITMAP, 12, reinterpret_cast<LPCWSTR>(g_wide));
    AppendMenuW(menu, MF_STRING, 13, L"アイコン付き");
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_BITMAP;
    mii.hbmpItem = g_small;
    SetMenuItemInfoW(menu, 13, FALSE, &mii);
    AppendMenuW(menu, MF_STRING | MF_GRAYED, 14, L"無効");
    AppendMenuW(menu, MF_STRING | MF_CHECKED, 15, L"チェック");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"その他");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, 99, L"終了(&X)");
    SetMenuDefaultItem(menu, 11, FALSE);

    POINT pt;
    GetCursorPos(&pt);
    SetForegroundWindow(hwnd);
    UINT chosen = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, pt.x, pt.y, 0, hwnd, nullptr));
    PostMessageW(hwnd, WM_NULL, 0, 0);
    DestroyMenu(menu);  // and the submenu with it
    if (chosen) PostQuitMessage(static_cast<int>(chosen));
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_TRAYICON) {
        if (LOWORD(lp) == WM_RBUTTONUP) showMenu(hwnd);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    g_wide = solidBitmap(24, 16, RGB(200, 0, 0));
    g_small = solidBitmap(16, 16, RGB(0, 160, 0));
    WNDCLASSW wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"BqMenuTest";
    if (!RegisterClassW(&wc)) return 1;
    if (!CreateWindowExW(0, wc.lpszClassName, L"menus", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr))
        return 1;
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    return static_cast<int>(m.wParam);
}

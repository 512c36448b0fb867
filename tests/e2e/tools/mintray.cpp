// mintray: the smallest sensible tray program. A hidden window owns a notification icon;
// right-clicking the icon opens a menu whose only item, Exit, ends the program.
//
//   mintray.exe [LISTFILE]
// With LISTFILE (one ANSI path a line), it first asks the shell for the small icon of each
// path and keeps them, before it registers its tray icon: the work that a launcher showing
// those files' icons cannot avoid, as a baseline for the launcher's start-up and memory.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr UINT WM_TRAYICON = WM_APP + 1;
constexpr UINT ID_EXIT = 100;
UINT g_taskbarCreated;

void addIcon(HWND hwnd)
{
    NOTIFYICONDATAW nid{};
    nid.cbSize = NOTIFYICONDATAW_V2_SIZE;
    nid.hWnd = hwnd;
    nid.uID = 1;
    nid.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    nid.uCallbackMessage = WM_TRAYICON;
    nid.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    lstrcpynW(nid.szTip, L"mintray", ARRAYSIZE(nid.szTip));
    Shell_NotifyIconW(NIM_ADD, &nid);
}

void removeIcon(HWND hwnd)
{
    NOTIFYICONDATAW nid{};
    nid.cbSize = NOTIFYICONDATAW_V2_SIZE;
    nid.hWnd = hwnd;
    nid.uID = 1;
    Shell_NotifyIconW(NIM_DELETE, &nid);
}

void showMenu(HWND hwnd)
{
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, ID_EXIT, L"Exit");
    POINT pt;
    GetCursorPos(&pt);
    // Without the foreground the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(hwnd);
    TrackPopupMenu(menu, TPM_RIGHTBUTTON, pt.x, pt.y, 0, hwnd, nullptr);
    PostMessageW(hwnd, WM_NULL, 0, 0);
    DestroyMenu(menu);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_TRAYICON:
        if (LOWORD(lp) == WM_RBUTTONUP) showMenu(hwnd);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wp) == ID_EXIT) DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        removeIcon(hwnd);
        PostQuitMessage(0);
        return 0;
    default:
        // Explorer restarted: the old icon is gone with it.
        if (msg == g_taskbarCreated && msg != 0) addIcon(hwnd);
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

// The icons kept (a plain array: the baseline's size stays that of a small C program).
HICON g_icons[256];
int g_iconCount;

// Asks the shell for the small icon of every path in the list and keeps them all.
void lookUpIcons(const wchar_t* listFile)
{
    FILE* f = _wfopen(listFile, L"rb");
    if (!f) return;
    char line[2048];
    while (std::fgets(line, sizeof line, f)) {
        std::size_t n = std::strlen(line);
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
        if (n == 0) continue;
        SHFILEINFOA info{};
        if (SHGetFileInfoA(line, 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON) && g_iconCount < 256)
            g_icons[g_iconCount++] = info.hIcon;
    }
    std::fclose(f);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int)
{
    // The shell's icon handlers may be COM objects: the thread that asks must have COM.
    // ole32 is loaded only then, so that the bare program stays bare.
    using CoInit = HRESULT(WINAPI*)(LPVOID, DWORD);
    using CoUninit = void(WINAPI*)();
    HMODULE ole32 = nullptr;
    if (commandLine && *commandLine == L'"') {  // one argument, quoted or not
        ++commandLine;
        if (wchar_t* end = wcschr(commandLine, L'"')) *end = L'\0';
    }
    if (commandLine && *commandLine) {
        ole32 = LoadLibraryW(L"ole32.dll");
        auto init = ole32 ? reinterpret_cast<CoInit>(reinterpret_cast<void*>(GetProcAddress(ole32, "CoInitializeEx"))) : nullptr;
        if (init) init(nullptr, 0x2);  // COINIT_APARTMENTTHREADED
        lookUpIcons(commandLine);
    }
    g_taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    WNDCLASSW wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"MinTrayWindow";
    if (!RegisterClassW(&wc)) return 1;
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"mintray", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance,
                                nullptr);
    if (!hwnd) return 1;
    addIcon(hwnd);

    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    for (int i = 0; i < g_iconCount; ++i) DestroyIcon(g_icons[i]);
    if (auto uninit = ole32 ? reinterpret_cast<CoUninit>(reinterpret_cast<void*>(GetProcAddress(ole32, "CoUninitialize"))) : nullptr)
        uninit();
    return static_cast<int>(m.wParam);
}

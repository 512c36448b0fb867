// Time from the tray icon's message to the popup menu being on the screen: starts PROGRAM,
// finds its window of class CLASS, then RUNS times posts it the tray icon's callback
// message MSG for a right-button release and waits until a menu window of the program is
// visible; then closes the menu (WM_CANCELMODE to the window) and waits until it is gone.
// Usage: popupbench OUT RUNS PROGRAM CLASS MSG
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "timing.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 6) return 2;
    const int runs = _wtoi(argv[2]);
    const UINT callback = static_cast<UINT>(std::wcstoul(argv[5], nullptr, 0));
    PROCESS_INFORMATION pi;
    if (!startProgram(argv[3], nullptr, pi)) return 1;
    WaitForInputIdle(pi.hProcess, 60000);
    const DWORD pid = pi.dwProcessId;
    std::vector<double> shown;
    HWND window = waitForWindow([&] { return windowOf(pid, argv[4]); }, 30e6);
    for (int r = 0; window && r <= runs; ++r) {  // the first round warms the menu's code
        const double t0 = nowMicroseconds();
        PostMessageW(window, callback, 0, WM_RBUTTONUP);
        HWND menu = waitForWindow([&] { return windowOf(pid, L"#32768", true); }, 30e6);
        const double t1 = nowMicroseconds();
        if (!menu) break;
        if (r > 0) shown.push_back(t1 - t0);
        PostMessageW(window, WM_CANCELMODE, 0, 0);
        if (!waitForWindow([&] { return windowOf(pid, L"#32768", true) ? nullptr : window; }, 30e6)) break;
        // The menu's caller has returned once the message it was handling is answered.
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &ignored);
    }
    endProgram(pi);
    writeResult(argv[1], "{\"us\":" + jsonList(shown) + "}");
    return static_cast<int>(shown.size()) == runs ? 0 : 1;
}

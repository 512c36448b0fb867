// The cost of one change in the settings window, from outside: starts the launcher, opens
// its settings window with the tray menu's settings command, selects the first entry and
// clicks the down arrow RUNS times, each click timed until its handler has run (the
// window's WM_COMMAND is sent, not posted): the entry moves, the file is written, the list
// reloaded and the tray menu rebuilt. When the entry reaches the end of the list the first
// one is selected again. Usage: changebench OUT RUNS PROGRAM
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/Win32Backend.h"
#include "timing.h"

namespace {

const wchar_t* className(const char16_t* name) { return reinterpret_cast<const wchar_t*>(name); }

bool send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result = nullptr) {
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, 60000, result ? result : &ignored) != 0;
}

void selectFirst(HWND settings, HWND list) {
    send(list, LB_SETCURSEL, 0, 0);
    send(settings, WM_COMMAND, MAKEWPARAM(bq::platform::kIdList1, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    const int runs = _wtoi(argv[2]);
    PROCESS_INFORMATION pi;
    if (!startProgram(argv[3], nullptr, pi)) return 1;
    int status = 1;
    std::vector<double> clicks;
    WaitForInputIdle(pi.hProcess, 60000);
    const DWORD pid = pi.dwProcessId;
    HWND resident = waitForWindow([&] { return windowOf(pid, className(bq::platform::kResidentWindowClass)); }, 30e6);
    if (resident) PostMessageW(resident, WM_COMMAND, bq::platform::kIdP_SET, 0);
    HWND settings =
        resident ? waitForWindow([&] { return windowOf(pid, className(bq::platform::kSettingsWindowClass), true); }, 30e6)
                 : nullptr;
    HWND list = settings ? GetDlgItem(settings, bq::platform::kIdList1) : nullptr;
    HWND down = settings ? GetDlgItem(settings, bq::platform::kIdB_DWN) : nullptr;
    DWORD_PTR count = 0;
    if (list && down && send(list, LB_GETCOUNT, 0, 0, &count) && count > 1) {
        selectFirst(settings, list);
        for (int r = 0; r <= runs; ++r) {  // the first click warms what the first one warms
            const double t0 = nowMicroseconds();
            if (!send(settings, WM_COMMAND, MAKEWPARAM(bq::platform::kIdB_DWN, BN_CLICKED),
                      reinterpret_cast<LPARAM>(down)))
                break;
            if (r > 0) clicks.push_back(nowMicroseconds() - t0);
            DWORD_PTR at = 0;
            if (send(list, LB_GETCURSEL, 0, 0, &at) && at + 1 >= count) selectFirst(settings, list);
        }
        status = static_cast<int>(clicks.size()) == runs ? 0 : 1;
    }
    endProgram(pi);
    writeResult(argv[1], "{\"entries\":" + std::to_string(count) + ",\"us\":" + jsonList(clicks) + "}");
    return status;
}

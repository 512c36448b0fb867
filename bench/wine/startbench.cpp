// Starts a program N times and measures, for each start, the time until it has finished
// starting, and its memory at that moment, then ends it. Finished means: its window of
// class CLASS holds its tray icon (id 1), and it waits for input (WaitForInputIdle). The
// tray icon comes first because WaitForInputIdle alone answers as soon as the program
// looks at its message queue once, which Wine's COM and shell do inside a start-up.
// Usage: startbench OUT RUNS PROGRAM CLASS [ARGUMENT]
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "timing.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 5 && argc != 6) return 2;
    const wchar_t* out = argv[1];
    const int runs = _wtoi(argv[2]);
    const std::wstring program = argv[3];
    const wchar_t* windowClass = argv[4];

    std::vector<double> startMs, workingSetKb;
    for (int i = 0; i < runs; ++i) {
        PROCESS_INFORMATION pi;
        const double t0 = nowMicroseconds();
        if (!startProgram(program, argc == 6 ? argv[5] : nullptr, pi)) return 1;
        const HWND tray = waitForWindow(
            [&]() -> HWND {
                HWND w = windowOf(pi.dwProcessId, windowClass);
                if (w) {
                    // Returns when the program next looks at its messages (its loop, once it
                    // has started), without asking the notification area again and again
                    // while the program works: that would take the processor from it.
                    DWORD_PTR ignored = 0;
                    SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &ignored);
                    if (trayIconRegistered(w, 1)) return w;
                }
                Sleep(1);
                return nullptr;
            },
            60e6);
        const DWORD idle = tray ? WaitForInputIdle(pi.hProcess, 60000) : WAIT_TIMEOUT;
        const double t1 = nowMicroseconds();
        PROCESS_MEMORY_COUNTERS mem{};
        mem.cb = sizeof mem;
        GetProcessMemoryInfo(pi.hProcess, &mem, sizeof mem);
        endProgram(pi);
        if (idle != 0) return 1;
        startMs.push_back((t1 - t0) / 1000);
        workingSetKb.push_back(static_cast<double>(mem.WorkingSetSize) / 1024);
    }
    writeResult(out, "{\"start_ms\":" + jsonList(startMs) + ",\"working_set_kb\":" + jsonList(workingSetKb) + "}");
    return 0;
}

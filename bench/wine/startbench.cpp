// Starts a program N times and measures, for each start, the time until it has finished
// starting (it waits for input: WaitForInputIdle) and its memory at that moment, then
// ends it. Usage: startbench OUT RUNS PROGRAM [ARGUMENT]
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "timing.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 4 && argc != 5) return 2;
    const wchar_t* out = argv[1];
    const int runs = _wtoi(argv[2]);
    const std::wstring program = argv[3];

    std::vector<double> startMs, workingSetKb;
    for (int i = 0; i < runs; ++i) {
        PROCESS_INFORMATION pi;
        const double t0 = nowMicroseconds();
        if (!startProgram(program, argc == 5 ? argv[4] : nullptr, pi)) return 1;
        const DWORD idle = WaitForInputIdle(pi.hProcess, 60000);
        const double t1 = nowMicroseconds();
        PROCESS_MEMORY_COUNTERS mem{};
        mem.cb = sizeof mem;
        GetProcessMemoryInfo(pi.hProcess, &mem, sizeof mem);
        endProgram(pi);
        if (idle != 0) return 1;
        startMs.push_back((t1 - t0) / 1000);
        workingSetKb.push_back(static_cast<double>(mem.WorkingSetSize) / 1024);
    }
    char json[256];
    std::snprintf(json, sizeof json,
                  "{\"runs\":%d,\"start_ms_median\":%.2f,\"start_ms_min\":%.2f,\"working_set_kb\":%.0f"
                  "}\n",
                  runs, median(startMs), minimum(startMs), median(workingSetKb));
    writeResult(out, json);
    return 0;
}

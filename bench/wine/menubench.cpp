// The launcher's own menu rebuild: the resident form with its real window, menu and
// picture boxes, rebuilt RUNS times from the settings file beside this program.
// Usage: menubench OUT RUNS
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

#include "platform/win32/Win32Backend.h"
#include "resident/Form00.h"
#include "timing.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    const int runs = _wtoi(argv[2]);
    auto backend = bq::platform::Win32Backend::create();
    if (!backend) return 1;
    bq::Form00 form00(backend->platform());
    bq::SharedValues& shared = form00.shared();
    shared.iniPath = backend->platform().system.programFolder() + bq::kIniName;
    shared.maxEntries = bq::kMaxEntries;

    std::vector<double> samples;
    int shown = 0;
    for (int r = 0; r <= runs; ++r) {  // the first round warms the shell's caches
        const double t0 = nowMicroseconds();
        form00.BuildTrayMenu();
        if (r > 0) samples.push_back(nowMicroseconds() - t0);
    }
    for (int k = 0; k < bq::platform::kLaunchSlots; ++k) shown += form00.window().P_TSK(k).visible() ? 1 : 0;
    char json[256];
    std::snprintf(json, sizeof json, "{\"items\":%d,\"runs\":%d,\"us_median\":%.1f,\"us_min\":%.1f}\n", shown, runs,
                  median(samples), minimum(samples));
    writeResult(argv[1], json);
    return 0;
}

// The bare cost of a menu's icons: asks the shell for the small icon of each path in a
// list (one ANSI path a line, as the launcher asks) and destroys it, RUNS times over.
// Usage: iconbench OUT RUNS LISTFILE
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "timing.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    const int runs = _wtoi(argv[2]);
    std::vector<std::string> paths;
    if (FILE* f = _wfopen(argv[3], L"rb")) {
        char line[2048];
        while (std::fgets(line, sizeof line, f)) {
            std::string p = line;
            while (!p.empty() && (p.back() == '\n' || p.back() == '\r')) p.pop_back();
            if (!p.empty()) paths.push_back(p);
        }
        std::fclose(f);
    }
    std::vector<double> samples;
    int found = 0;
    for (int r = 0; r <= runs; ++r) {  // the first round warms the shell's caches
        const double t0 = nowMicroseconds();
        int n = 0;
        for (const auto& p : paths) {
            SHFILEINFOA info{};
            if (SHGetFileInfoA(p.c_str(), 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON)) {
                ++n;
                DestroyIcon(info.hIcon);
            }
        }
        if (r > 0) samples.push_back(nowMicroseconds() - t0);
        found = n;
    }
    writeResult(argv[1], "{\"paths\":" + std::to_string(paths.size()) + ",\"icons\":" + std::to_string(found) +
                             ",\"us\":" + jsonList(samples) + "}");
    return 0;
}

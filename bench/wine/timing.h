#pragma once
// Shared by the Wine benchmark programs: a monotonic clock and the median of samples.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

inline double nowMicroseconds() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

inline double minimum(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// Writes one JSON object to the file named on the command line: Wine's helper processes
// can hold a pipe open, a file they never see.
inline void writeResult(const wchar_t* path, const char* json) {
    FILE* f = _wfopen(path, L"wb");
    if (!f) return;
    std::fputs(json, f);
    std::fclose(f);
}

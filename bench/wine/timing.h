#pragma once
// Shared by the Wine benchmark programs: a monotonic clock, the median of samples, starting
// a program and finding its windows.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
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

// Starts `program` in its own folder with one optional argument; false when it cannot.
inline bool startProgram(const std::wstring& program, const wchar_t* argument, PROCESS_INFORMATION& pi) {
    std::wstring commandLine = L"\"" + program + L"\"";
    if (argument) commandLine += L" \"" + std::wstring(argument) + L"\"";
    const std::wstring folder = program.substr(0, program.find_last_of(L'\\'));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    pi = {};
    return CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                          &si, &pi) != 0;
}

// Ends a program started by startProgram.
inline void endProgram(PROCESS_INFORMATION& pi) {
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

// A top-level window of the class that belongs to the process (hidden ones too), or null.
inline HWND windowOf(DWORD pid, const wchar_t* windowClass, bool visibleOnly = false) {
    for (HWND w = FindWindowExW(nullptr, nullptr, windowClass, nullptr); w;
         w = FindWindowExW(nullptr, w, windowClass, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == pid && (!visibleOnly || IsWindowVisible(w))) return w;
    }
    return nullptr;
}

// Asks `found` again and again, without sleeping, until it answers a window or the time is up.
template <typename Find>
HWND waitForWindow(Find found, double timeoutMicroseconds) {
    const double until = nowMicroseconds() + timeoutMicroseconds;
    while (nowMicroseconds() < until)
        if (HWND w = found()) return w;
    return nullptr;
}

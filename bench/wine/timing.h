#pragma once
// Shared by the Wine benchmark programs: a monotonic clock, samples written as JSON, starting
// a program and finding its windows and its tray icon.
#include <windows.h>
#include <shellapi.h>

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

// Samples as a JSON list, for the script that joins the samples of several runs.
inline std::string jsonList(const std::vector<double>& v) {
    std::string out = "[";
    char number[32];
    for (std::size_t i = 0; i < v.size(); ++i) {
        std::snprintf(number, sizeof number, "%s%.1f", i ? "," : "", v[i]);
        out += number;
    }
    return out + "]";
}

// Writes one JSON object to the file named on the command line: Wine's helper processes
// can hold a pipe open, a file they never see.
inline void writeResult(const wchar_t* path, const std::string& json) {
    FILE* f = _wfopen(path, L"wb");
    if (!f) return;
    std::fputs((json + "\n").c_str(), f);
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

// Whether the notification area holds the icon (window, id): it answers NIM_MODIFY without
// flags for an icon it holds, changing nothing, and refuses it for one it does not.
inline bool trayIconRegistered(HWND window, UINT id) {
    NOTIFYICONDATAW icon{};
    icon.cbSize = NOTIFYICONDATAW_V1_SIZE;
    icon.hWnd = window;
    icon.uID = id;
    return Shell_NotifyIconW(NIM_MODIFY, &icon) != 0;
}

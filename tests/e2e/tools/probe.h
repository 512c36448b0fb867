#pragma once
// The request bqdrive writes into the other process for bqprobe.dll.
#include <windows.h>

struct ProbeRequest {
    DWORD menu;    // HMENU, as a 32-bit value
    DWORD window;  // the popup window showing it
    wchar_t outPath[MAX_PATH];
};

constexpr DWORD ProbeFailed = 0xFFFFFFFFu;

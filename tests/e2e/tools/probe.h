#pragma once
// The request bqdrive writes into the other process for bqprobe.dll.
#include <windows.h>

struct ProbeRequest {
    DWORD menu;    // HMENU, as a 32-bit value
    DWORD window;  // the popup window showing it
    wchar_t outPath[MAX_PATH];
    DWORD index;   // a system colour's index, for bqprobeSetSysColor
    DWORD colour;  // its new value, 0xBBGGRR
};

constexpr DWORD ProbeFailed = 0xFFFFFFFFu;

// User handles are 32-bit significant on 64-bit Windows too; a 32-bit value comes back
// sign-extended, as the system does it.
template <typename H>
inline H handleFrom32(DWORD v) { return reinterpret_cast<H>(static_cast<INT_PTR>(static_cast<LONG>(v))); }

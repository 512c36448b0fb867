#pragma once
// The program file of another process, for the console tool to find the launcher that
// runs from a folder. Windows Vista and later answer QueryFullProcessImageNameW; Windows
// 2000 and XP (and NT 4.0 with its psapi.dll) only psapi's GetModuleFileNameExW, which
// reads the process's own module list.
#include <windows.h>

#include "common/Text.h"

namespace bq::platform::win32 {

struct ImageNameCalls {
    BOOL(WINAPI* QueryFullProcessImageNameW)(HANDLE, DWORD, LPWSTR, PDWORD) = nullptr;
    DWORD(WINAPI* GetModuleFileNameExW)(HANDLE, HMODULE, LPWSTR, DWORD) = nullptr;
};

// The calls this system has, looked up once; psapi.dll only from the system folder.
const ImageNameCalls& imageNameCalls();

// The full path of the program that process `pid` runs, by the first of `calls` that the
// system has and that answers; empty when none can tell.
Text processImagePath(DWORD pid, const ImageNameCalls& calls);

}  // namespace bq::platform::win32

#pragma once
// Functions looked up when first needed instead of imported.
//  - ole32 and comctl32, which only the settings window needs: bound at load time, the two
//    libraries (and all they pull in) would be loaded into every resident launcher.
//  - The few calls of the NT family that the 9x family lacks or has only as stubs that
//    fail: imported, they would keep the program from loading there, or break it.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

namespace bq::platform::win32 {

struct Ole32 {
    HRESULT(WINAPI* OleInitialize)(LPVOID) = nullptr;
    void(WINAPI* OleUninitialize)() = nullptr;
    HRESULT(WINAPI* RegisterDragDrop)(HWND, LPDROPTARGET) = nullptr;
    HRESULT(WINAPI* RevokeDragDrop)(HWND) = nullptr;
    void(WINAPI* ReleaseStgMedium)(LPSTGMEDIUM) = nullptr;
};

// ole32's functions, or null when the library or one of them cannot be had. The library
// stays loaded for the life of the process.
const Ole32* ole32();

// InitCommonControlsEx from comctl32, or InitCommonControls where the library is older
// than that (Windows 95 as it came); false when neither can be had.
bool initCommonControls(DWORD classes);

// Calls of the NT family, each null where the system lacks it and always null on the 9x
// family, whose exports of them are stubs that fail.
struct NtCalls {
    DWORD(WINAPI* GetModuleFileNameW)(HMODULE, LPWSTR, DWORD) = nullptr;
    DWORD(WINAPI* GetShortPathNameW)(LPCWSTR, LPWSTR, DWORD) = nullptr;
    BOOL(WINAPI* MoveFileExA)(LPCSTR, LPCSTR, DWORD) = nullptr;
    UINT(WINAPI* DragQueryFileW)(HDROP, UINT, LPWSTR, UINT) = nullptr;
    DWORD(WINAPI* GetGlyphIndicesW)(HDC, LPCWSTR, int, LPWORD, DWORD) = nullptr;
};
const NtCalls& nt();

}  // namespace bq::platform::win32

#pragma once
// The few functions of ole32 and comctl32 that only the settings window needs, looked up
// when it is first made. Bound at load time instead, the two libraries (and all they
// pull in) would be loaded into every resident launcher for nothing.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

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

// InitCommonControlsEx from comctl32; false when it cannot be had.
bool initCommonControls(DWORD classes);

}  // namespace bq::platform::win32

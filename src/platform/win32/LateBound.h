#pragma once
// Functions looked up when first needed instead of imported.
//  - ole32, for COM from start-up and OLE from the first settings window on, and comctl32,
//    which only the settings window needs: bound at load time, comctl32 (and all it pulls
//    in) would be loaded into every resident launcher.
//  - The few calls of the NT family that the 9x family lacks or has only as stubs that
//    fail, and those that Windows 95 lacks: imported, they would keep the program from
//    loading there, or break it.
//  - advapi32, for the one value the program reads from the registry.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

namespace bq::platform::win32 {

struct Ole32 {
    HRESULT(WINAPI* CoInitialize)(LPVOID) = nullptr;
    void(WINAPI* CoUninitialize)() = nullptr;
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

// True on the NT family: every system but one that says it is of the 9x family.
bool ntFamily();

// Calls of the NT family, each null where the system lacks it and always null on the 9x
// family, whose exports of them are stubs that fail.
struct NtCalls {
    DWORD(WINAPI* GetModuleFileNameW)(HMODULE, LPWSTR, DWORD) = nullptr;
    DWORD(WINAPI* GetShortPathNameW)(LPCWSTR, LPWSTR, DWORD) = nullptr;
    DWORD(WINAPI* GetTempPathW)(DWORD, LPWSTR) = nullptr;
    BOOL(WINAPI* MoveFileExA)(LPCSTR, LPCSTR, DWORD) = nullptr;
    UINT(WINAPI* DragQueryFileW)(HDROP, UINT, LPWSTR, UINT) = nullptr;
    DWORD(WINAPI* GetGlyphIndicesW)(HDC, LPCWSTR, int, LPWORD, DWORD) = nullptr;
    BOOL(WINAPI* AllowSetForegroundWindow)(DWORD) = nullptr;  // Windows 2000 on
    BOOL(WINAPI* SetThreadErrorMode)(DWORD, LPDWORD) = nullptr;  // Windows 7 on
};
const NtCalls& nt();

// Calls that Windows 95 and NT 4 lack, each null where the system lacks it.
struct LaterCalls {
    BOOL(WINAPI* SetMenuInfo)(HMENU, LPCMENUINFO) = nullptr;  // Windows 98 and 2000 on
};
const LaterCalls& later();

// The registry's reading calls. The program reads one value of the registry and imports
// nothing else from advapi32, so the library is loaded when that value is first read;
// null where it cannot be had.
struct RegistryReads {
    LONG(WINAPI* RegOpenKeyExA)(HKEY, LPCSTR, DWORD, REGSAM, PHKEY) = nullptr;
    LONG(WINAPI* RegQueryValueExA)(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD) = nullptr;
    LONG(WINAPI* RegCloseKey)(HKEY) = nullptr;
};
const RegistryReads* registryReads();

// COM on the thread that makes it, apartment-threaded, for as long as it lives; OLE on
// top of it once asked for. The shell's icon lookups and opens may load icon handlers and
// verbs that are COM objects, so COM is needed from the first menu build on; OLE (drop
// targets) only from the first settings window on.
class ComApartment {
public:
    ComApartment();
    ~ComApartment() { end(); }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    void startOle();
    // Uninitialises what was initialised, OLE before COM; once only. The program ends
    // with ExitProcess, which runs no destructor, so it calls this itself first.
    void end();

private:
    const Ole32* api_;
    bool com_ = false;
    bool ole_ = false;
};

}  // namespace bq::platform::win32

#include "platform/win32/LateBound.h"

#include <shellapi.h>

#include <string>

#include "platform/win32/WinCommon.h"

namespace bq::platform::win32 {

namespace {
template <typename F>
bool bind(HMODULE module, const char* name, F& out) {
    out = module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
    return out != nullptr;
}

// A library of the system, loaded from the system's folder by its full path. By its bare
// name the exe's folder and the current folder would be searched first (comctl32 is none
// of the system's known libraries, and the 9x family has hardly any), and a launcher is
// often started from a download folder, where anyone may have put a file of that name.
HMODULE loadSystemLibrary(const char* name) {
    char folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    std::string path(folder, length);
    if (path.back() != '\\') path += '\\';
    path += name;
    return LoadLibraryA(path.c_str());
}
}  // namespace

const Ole32* ole32() {
    static const Ole32* bound = [] () -> const Ole32* {
        static Ole32 api;
        HMODULE m = loadSystemLibrary("ole32.dll");
        if (!m) return nullptr;
        const bool ok = bind(m, "CoInitialize", api.CoInitialize) && bind(m, "CoUninitialize", api.CoUninitialize) &&
                        bind(m, "OleInitialize", api.OleInitialize) && bind(m, "OleUninitialize", api.OleUninitialize) &&
                        bind(m, "RegisterDragDrop", api.RegisterDragDrop) &&
                        bind(m, "RevokeDragDrop", api.RevokeDragDrop) &&
                        bind(m, "ReleaseStgMedium", api.ReleaseStgMedium);
        return ok ? &api : nullptr;
    }();
    return bound;
}

bool initCommonControls(DWORD classes) {
    HMODULE m = loadSystemLibrary("comctl32.dll");
    BOOL(WINAPI * initEx)(const INITCOMMONCONTROLSEX*) = nullptr;
    if (bind(m, "InitCommonControlsEx", initEx)) {
        INITCOMMONCONTROLSEX controls{};
        controls.dwSize = sizeof controls;
        controls.dwICC = classes;
        return initEx(&controls) != FALSE;
    }
    void(WINAPI * init)() = nullptr;
    if (!bind(m, "InitCommonControls", init)) return false;
    init();  // registers all the classes of the older library, the tooltip among them
    return true;
}

bool ntFamily() {
    // Only a system that says it is of the 9x family is taken for one.
    static const bool nt = [] {
        OSVERSIONINFOA info{};
        info.dwOSVersionInfoSize = sizeof info;
        return !(GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS);
    }();
    return nt;
}

const NtCalls& nt() {
    static const NtCalls calls = [] {
        NtCalls c;
        if (!ntFamily()) return c;
        HMODULE kernel = GetModuleHandleA("kernel32.dll");
        bind(kernel, "GetModuleFileNameW", c.GetModuleFileNameW);
        bind(kernel, "GetShortPathNameW", c.GetShortPathNameW);
        bind(kernel, "GetTempPathW", c.GetTempPathW);
        bind(kernel, "MoveFileExA", c.MoveFileExA);
        bind(kernel, "SetThreadErrorMode", c.SetThreadErrorMode);
        bind(GetModuleHandleA("shell32.dll"), "DragQueryFileW", c.DragQueryFileW);
        bind(GetModuleHandleA("gdi32.dll"), "GetGlyphIndicesW", c.GetGlyphIndicesW);
        bind(GetModuleHandleA("user32.dll"), "AllowSetForegroundWindow", c.AllowSetForegroundWindow);
        return c;
    }();
    return calls;
}

const LaterCalls& later() {
    static const LaterCalls calls = [] {
        LaterCalls c;
        bind(GetModuleHandleA("user32.dll"), "SetMenuInfo", c.SetMenuInfo);
        return c;
    }();
    return calls;
}

const RegistryReads* registryReads() {
    static const RegistryReads* bound = []() -> const RegistryReads* {
        static RegistryReads api;
        HMODULE m = loadSystemLibrary("advapi32.dll");
        const bool ok = bind(m, "RegOpenKeyExA", api.RegOpenKeyExA) &&
                        bind(m, "RegQueryValueExA", api.RegQueryValueExA) && bind(m, "RegCloseKey", api.RegCloseKey);
        return ok ? &api : nullptr;
    }();
    return bound;
}

ComApartment::ComApartment() : api_(ole32()), com_(api_ && SUCCEEDED(api_->CoInitialize(nullptr))) {}

void ComApartment::startOle() {
    if (!ole_) ole_ = api_ && SUCCEEDED(api_->OleInitialize(nullptr));
}

void ComApartment::end() {
    if (ole_) api_->OleUninitialize();
    if (com_) api_->CoUninitialize();
    ole_ = com_ = false;
}

}  // namespace bq::platform::win32

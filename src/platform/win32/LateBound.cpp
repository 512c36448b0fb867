#include "platform/win32/LateBound.h"

namespace bq::platform::win32 {

namespace {
template <typename F>
bool bind(HMODULE module, const char* name, F& out) {
    out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return out != nullptr;
}
}  // namespace

const Ole32* ole32() {
    static const Ole32* bound = [] () -> const Ole32* {
        static Ole32 api;
        HMODULE m = LoadLibraryW(L"ole32.dll");
        if (!m) return nullptr;
        const bool ok = bind(m, "OleInitialize", api.OleInitialize) && bind(m, "OleUninitialize", api.OleUninitialize) &&
                        bind(m, "RegisterDragDrop", api.RegisterDragDrop) &&
                        bind(m, "RevokeDragDrop", api.RevokeDragDrop) &&
                        bind(m, "ReleaseStgMedium", api.ReleaseStgMedium);
        return ok ? &api : nullptr;
    }();
    return bound;
}

bool initCommonControls(DWORD classes) {
    HMODULE m = LoadLibraryW(L"comctl32.dll");
    BOOL(WINAPI * init)(const INITCOMMONCONTROLSEX*) = nullptr;
    if (!m || !bind(m, "InitCommonControlsEx", init)) return false;
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = classes;
    return init(&controls) != FALSE;
}

}  // namespace bq::platform::win32

/*
 * Finds the program file of another process. imageNameCalls looks up QueryFullProcessImageNameW
 * and psapi's GetModuleFileNameExW once and keeps them; processImagePath opens the process and
 * tries them in that order.
 */
#include "platform/win32/ProcessImage.h"

#include <vector>

#include "platform/win32/WinCommon.h"

namespace bq::platform::win32 {

const ImageNameCalls& imageNameCalls() {
    // Built on the first call only; either pointer stays null where the system lacks it.
    static const ImageNameCalls calls = [] {
        ImageNameCalls c;
        c.QueryFullProcessImageNameW = reinterpret_cast<decltype(c.QueryFullProcessImageNameW)>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "QueryFullProcessImageNameW")));
        // By its full path: a psapi.dll beside the tool or in the current folder is never
        // the one loaded.
        const std::wstring system = filledPath<wchar_t>([](wchar_t* b, DWORD n) { return GetSystemDirectoryW(b, n); });
        // An unreadable system folder leaves psapi unloaded and GetModuleFileNameExW null.
        if (HMODULE psapi = system.empty() ? nullptr : LoadLibraryW((system + L"\\psapi.dll").c_str()))
            c.GetModuleFileNameExW = reinterpret_cast<decltype(c.GetModuleFileNameExW)>(
                reinterpret_cast<void*>(GetProcAddress(psapi, "GetModuleFileNameExW")));
        return c;
    }();
    return calls;
}

Text processImagePath(DWORD pid, const ImageNameCalls& calls) {
    OwnedKernelHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    if (!process) return {};
    std::vector<wchar_t> buf(32768);
    if (calls.QueryFullProcessImageNameW) {
        DWORD size = static_cast<DWORD>(buf.size());
        // `size` comes back as the characters written, without the terminator; on failure the
        // psapi call is tried next.
        if (calls.QueryFullProcessImageNameW(process.get(), 0, buf.data(), &size)) return fromWide(buf.data(), size);
    }
    if (calls.GetModuleFileNameExW) {
        // The first module, null here, is the program itself.
        const DWORD n = calls.GetModuleFileNameExW(process.get(), nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        // A result that fills the whole buffer may be cut short, so only a shorter one is taken.
        if (n > 0 && n < buf.size()) return fromWide(buf.data(), n);
    }
    return {};
}

}  // namespace bq::platform::win32

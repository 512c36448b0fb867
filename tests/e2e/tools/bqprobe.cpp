// Loaded by bqdrive into another process to read things that only that process can
// read. Under Wine a menu handle is private to the process that created it, so the
// items of an open popup menu can only be listed from inside its owner.
#include <windows.h>

#include "menudump.h"
#include "probe.h"

extern "C" __declspec(dllexport) DWORD WINAPI bqprobeDescribeMenu(void* param)
{
    auto* req = static_cast<ProbeRequest*>(param);
    HMENU menu = reinterpret_cast<HMENU>(static_cast<uintptr_t>(req->menu));
    HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(req->window));
    if (!IsMenu(menu)) return ProbeFailed;

    JsonArray items;
    describeMenu(menu, owner, {}, items);
    std::string text = items.text();

    HANDLE f = CreateFileW(req->outPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return ProbeFailed;
    DWORD written = 0;
    BOOL ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
    return ok && written == text.size() ? static_cast<DWORD>(GetMenuItemCount(menu)) : ProbeFailed;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

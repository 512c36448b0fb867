// Loaded by bqdrive into another process to read things that only that process can
// read. Under Wine a menu handle is private to the process that created it, so the
// items of an open popup menu can only be listed from inside its owner; a tooltip's
// texts are asked for with pointers, which do not cross processes.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "menudump.h"
#include "probe.h"

namespace {

bool writeOut(const wchar_t* path, const std::string& text)
{
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
    return ok && written == text.size();
}

}  // namespace

extern "C" __declspec(dllexport) DWORD WINAPI bqprobeDescribeMenu(void* param)
{
    auto* req = static_cast<ProbeRequest*>(param);
    HMENU menu = handleFrom32<HMENU>(req->menu);
    HWND owner = handleFrom32<HWND>(req->window);
    if (!IsMenu(menu)) return ProbeFailed;

    JsonArray items;
    describeMenu(menu, owner, {}, items, true);
    return writeOut(req->outPath, items.text()) ? static_cast<DWORD>(GetMenuItemCount(menu)) : ProbeFailed;
}

// The tools of the tooltip window req->window: [{"hwnd", "id", "text"}].
extern "C" __declspec(dllexport) DWORD WINAPI bqprobeTooltips(void* param)
{
    auto* req = static_cast<ProbeRequest*>(param);
    HWND tooltip = handleFrom32<HWND>(req->window);
    if (!IsWindow(tooltip)) return ProbeFailed;
    auto count = static_cast<int>(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0));
    JsonArray tools;
    for (int i = 0; i < count; ++i) {
        wchar_t text[1024] = {};
        TTTOOLINFOW ti{};
        ti.cbSize = sizeof ti;
        ti.lpszText = text;
        if (!SendMessageW(tooltip, TTM_ENUMTOOLSW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&ti))) continue;
        // TTM_GETTEXTW fills the tool's text into the buffer it is given.
        text[0] = 0;
        ti.lpszText = text;
        SendMessageW(tooltip, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&ti));
        JsonObject o;
        o.handle("hwnd", ti.hwnd).num("id", static_cast<long long>(ti.uId)).str("text", text);
        tools.add(o.text());
    }
    return writeOut(req->outPath, tools.text()) ? static_cast<DWORD>(count) : ProbeFailed;
}

namespace {
// The calling thread's own error mode where the system keeps one (Windows 7 on), else 0.
DWORD threadErrorMode()
{
    using GetThreadMode = DWORD(WINAPI*)();
    static const auto get = reinterpret_cast<GetThreadMode>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadErrorMode")));
    return get ? get() : 0;
}

DWORD windowThreadMode = ProbeFailed;

LRESULT CALLBACK readWindowThreadMode(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) windowThreadMode = threadErrorMode();
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
}  // namespace

// The error modes of the process it runs in: {"process", "thread"}, the thread's own mode
// being that of req->window's thread, read there by a hook as a message reaches it.
extern "C" __declspec(dllexport) DWORD WINAPI bqprobeErrorMode(void* param)
{
    auto* req = static_cast<ProbeRequest*>(param);
    const UINT mode = SetErrorMode(0);  // answers the mode it replaces
    SetErrorMode(mode);
    HWND window = handleFrom32<HWND>(req->window);
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, readWindowThreadMode, nullptr,
                                   GetWindowThreadProcessId(window, nullptr));
    if (!hook) return ProbeFailed;
    windowThreadMode = ProbeFailed;
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &ignored);
    UnhookWindowsHookEx(hook);
    if (windowThreadMode == ProbeFailed) return ProbeFailed;
    const std::string json =
        "{\"process\":" + std::to_string(mode) + ",\"thread\":" + std::to_string(windowThreadMode) + "}";
    return writeOut(req->outPath, json) ? mode : ProbeFailed;
}
// The size of the small icon that req->window shows in its caption and the tray, read
// inside its process: {"width", "height"}, zeros when it has none.
extern "C" __declspec(dllexport) DWORD WINAPI bqprobeWindowIcon(void* param)
{
    auto* req = static_cast<ProbeRequest*>(param);
    HWND window = handleFrom32<HWND>(req->window);
    DWORD_PTR answer = 0;
    if (!IsWindow(window) || !SendMessageTimeoutW(window, WM_GETICON, ICON_SMALL, 0, SMTO_ABORTIFHUNG, 5000, &answer))
        return ProbeFailed;
    long width = 0, height = 0;
    ICONINFO info{};
    if (answer && GetIconInfo(reinterpret_cast<HICON>(answer), &info)) {
        BITMAP bm{};
        HBITMAP measured = info.hbmColor ? info.hbmColor : info.hbmMask;
        if (measured && GetObjectW(measured, sizeof bm, &bm) == sizeof bm) {
            width = bm.bmWidth;
            height = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
        }
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
    }
    const std::string json = "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + "}";
    return writeOut(req->outPath, json) ? static_cast<DWORD>(width) : ProbeFailed;
}

// Sets one of the system's colours from inside the process, as a user does in the display
// settings: Wine keeps each process's view of the colours, and tells every window. Answers
// the colour the process sees now.
extern "C" __declspec(dllexport) DWORD WINAPI bqprobeSetSysColor(void* param)
{
    auto* req = static_cast<ProbeRequest*>(param);
    const int index = static_cast<int>(req->index);
    const COLORREF old = GetSysColor(index);
    const COLORREF colour = req->colour;
    if (!SetSysColors(1, &index, &colour)) return ProbeFailed;
    const std::string json = "{\"old\":" + std::to_string(old) + ",\"new\":" + std::to_string(GetSysColor(index)) + "}";
    return writeOut(req->outPath, json) ? GetSysColor(index) : ProbeFailed;
}

// The children of window req->window with the extent of their texts in the font each
// one draws with: [{"hwnd", "id", "class", "text", "extent": [cx, cy], "client": [w, h],
// "internal_leading", "wrapped": [w, h], "line_height"}] (the room above the glyphs that
// the extent's height includes; the size the text takes broken into lines at the client's
// width, as a static control breaks it, and the height of one line).
extern "C" __declspec(dllexport) DWORD WINAPI bqprobeTextExtents(void* param)
{
    auto* req = static_cast<ProbeRequest*>(param);
    HWND parent = handleFrom32<HWND>(req->window);
    if (!IsWindow(parent)) return ProbeFailed;
    JsonArray children;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t text[1024] = {}, cls[64] = {};
        GetWindowTextW(child, text, 1024);
        GetClassNameW(child, cls, 64);
        SIZE extent{};
        TEXTMETRICW metrics{};
        RECT client{};
        GetClientRect(child, &client);
        RECT wrapped{0, 0, client.right, 0};
        HDC dc = GetDC(child);
        if (dc) {
            auto font = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
            HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
            GetTextExtentPoint32W(dc, text, lstrlenW(text), &extent);
            GetTextMetricsW(dc, &metrics);
            DrawTextW(dc, text, lstrlenW(text), &wrapped,
                      DT_CALCRECT | DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX);
            if (old) SelectObject(dc, old);
            ReleaseDC(child, dc);
        }
        JsonArray ext, size;
        ext.addNum(extent.cx).addNum(extent.cy);
        size.addNum(client.right).addNum(client.bottom);
        JsonObject o;
        o.handle("hwnd", child).num("id", GetDlgCtrlID(child)).str("class", cls).str("text", text);
        JsonArray wrappedSize;
        wrappedSize.addNum(wrapped.right).addNum(wrapped.bottom);
        o.raw("extent", ext.text()).raw("client", size.text()).num("internal_leading", metrics.tmInternalLeading);
        o.raw("wrapped", wrappedSize.text()).num("line_height", metrics.tmHeight);
        children.add(o.text());
    }
    return writeOut(req->outPath, children.text()) ? 1 : ProbeFailed;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

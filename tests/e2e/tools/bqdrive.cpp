// bqdrive: drives Windows programs from outside, as a user would, for the end-to-end
// tests. Run under Wine by tests/e2e/harness.py; every result is one JSON object per
// line, UTF-8, written as raw bytes (no console code page in between).
//
// Exit status: 0 done, 1 not found / timed out / failed, 2 bad command line.
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "json.h"
#include "menudump.h"
#include "platform/win32/ProcessImage.h"
#include "probe.h"

namespace {

HANDLE g_out = INVALID_HANDLE_VALUE;

void emit(const std::string& line)
{
    std::string s = line + "\n";
    DWORD written = 0;
    WriteFile(g_out, s.data(), static_cast<DWORD>(s.size()), &written, nullptr);
}

int fail(const std::string& what, int code = 1)
{
    JsonObject o;
    o.str8("error", what);
    emit(o.text());
    return code;
}

struct UsageError {
    std::string what;
};

// ---------------------------------------------------------------------------------------
// Command line

struct Args {
    std::vector<std::wstring> positional;
    std::vector<std::pair<std::wstring, std::wstring>> named;
    std::vector<std::wstring> flags;

    bool has(const wchar_t* name) const
    {
        for (auto& f : flags)
            if (f == name) return true;
        for (auto& n : named)
            if (n.first == name) return true;
        return false;
    }
    const std::wstring* get(const wchar_t* name) const
    {
        for (auto& n : named)
            if (n.first == name) return &n.second;
        return nullptr;
    }
};

const wchar_t* const kValueOptions[] = {L"--class", L"--title", L"--title-has", L"--pid", L"--timeout-ms",
                                        L"--cwd", L"--name", L"--delay-ms", L"--owner", L"--interval-ms", L"--count"};

// With `optionsFirst`, options end at the first other argument (or "--"): what follows
// belongs to a program's own command line.
Args parseArgs(int argc, wchar_t** argv, int first, bool optionsFirst)
{
    Args a;
    bool rest = false;
    for (int i = first; i < argc; ++i) {
        std::wstring s = argv[i];
        if (rest || s.size() < 3 || s.compare(0, 2, L"--") != 0) {
            a.positional.push_back(s);
            rest = rest || optionsFirst;
            continue;
        }
        if (s == L"--") {
            rest = true;
            continue;
        }
        bool takesValue = false;
        for (auto* v : kValueOptions) takesValue = takesValue || s == v;
        if (takesValue) {
            if (i + 1 >= argc) throw UsageError{utf8(s) + " needs a value"};
            a.named.emplace_back(s, argv[++i]);
        } else {
            a.flags.push_back(s);
        }
    }
    return a;
}

unsigned long long parseNumber(const std::wstring& s)
{
    if (s.empty()) throw UsageError{"empty number"};
    wchar_t* end = nullptr;
    bool negative = s[0] == L'-';
    unsigned long long v = wcstoull(s.c_str() + (negative ? 1 : 0), &end, 0);
    if (*end) throw UsageError{"not a number: " + utf8(s)};
    return negative ? static_cast<unsigned long long>(-static_cast<long long>(v)) : v;
}

// Window handles are printed as 32-bit values; on 64-bit Windows they come back sign-extended.
HWND parseHwnd(const std::wstring& s) { return handleFrom32<HWND>(static_cast<DWORD>(parseNumber(s))); }

DWORD timeoutMs(const Args& a, DWORD fallback)
{
    auto* t = a.get(L"--timeout-ms");
    return t ? static_cast<DWORD>(parseNumber(*t)) : fallback;
}

const std::wstring& positional(const Args& a, size_t i, const char* what)
{
    if (i >= a.positional.size()) throw UsageError{std::string("missing ") + what};
    return a.positional[i];
}

// Polls until `done` holds or the time is up; true when it held.
bool pollUntil(DWORD timeout, const std::function<bool()>& done, DWORD interval = 50)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (done()) return true;
        if (GetTickCount() - start >= timeout) return false;
        Sleep(interval);
    }
}

// ---------------------------------------------------------------------------------------
// Windows

std::wstring className(HWND h)
{
    wchar_t buf[256] = {};
    GetClassNameW(h, buf, 256);
    return buf;
}

// WM_GETTEXT reaches into other processes (GetWindowText does not for their controls);
// the timeout keeps a hung program from hanging the driver.
std::wstring windowText(HWND h)
{
    DWORD_PTR len = 0;
    if (!SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 3000, &len)) {
        wchar_t buf[512] = {};
        GetWindowTextW(h, buf, 512);
        return buf;
    }
    std::wstring text(len + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(h, WM_GETTEXT, len + 1, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 3000, &got))
        return {};
    text.resize(got <= len ? got : len);
    return text;
}

DWORD windowPid(HWND h, DWORD* tid = nullptr)
{
    DWORD pid = 0;
    DWORD t = GetWindowThreadProcessId(h, &pid);
    if (tid) *tid = t;
    return pid;
}

JsonObject describeWindow(HWND h, bool messageOnly = false)
{
    DWORD tid = 0;
    DWORD pid = windowPid(h, &tid);
    RECT rc{};
    GetWindowRect(h, &rc);
    JsonObject o;
    o.handle("hwnd", h).str("class", className(h)).str("title", windowText(h));
    o.num("pid", pid).num("tid", tid).flag("visible", IsWindowVisible(h)).rect("rect", rc);
    o.handle("owner", GetWindow(h, GW_OWNER));
    o.num("style", static_cast<long long>(static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE))));
    o.num("exstyle", static_cast<long long>(static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE))));
    if (messageOnly) o.flag("message_only", true);
    return o;
}

struct WindowFilter {
    const std::wstring* cls = nullptr;
    const std::wstring* title = nullptr;
    const std::wstring* titleHas = nullptr;
    DWORD pid = 0;
    bool includeHidden = false;

    explicit WindowFilter(const Args& a)
        : cls(a.get(L"--class")), title(a.get(L"--title")), titleHas(a.get(L"--title-has")),
          pid(a.get(L"--pid") ? static_cast<DWORD>(parseNumber(*a.get(L"--pid"))) : 0), includeHidden(a.has(L"--all"))
    {
    }
    bool matches(HWND h, bool messageOnly) const
    {
        if (!includeHidden && (messageOnly || !IsWindowVisible(h))) return false;
        if (pid && windowPid(h) != pid) return false;
        if (cls && _wcsicmp(className(h).c_str(), cls->c_str()) != 0) return false;
        if (title || titleHas) {
            std::wstring t = windowText(h);
            if (title && t != *title) return false;
            if (titleHas && t.find(*titleHas) == std::wstring::npos) return false;
        }
        return true;
    }
};

BOOL CALLBACK collectWindow(HWND h, LPARAM list)
{
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(h);
    return TRUE;
}

struct Found {
    HWND hwnd;
    bool messageOnly;
};

std::vector<Found> findWindows(const WindowFilter& f)
{
    std::vector<HWND> all;
    EnumWindows(
        collectWindow,
        reinterpret_cast<LPARAM>(&all));
    std::vector<Found> out;
    for (HWND h : all)
        if (f.matches(h, false)) out.push_back({h, false});
    if (f.includeHidden) {
        // Message-only windows are not top-level windows to EnumWindows.
        for (HWND h = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); h;
             h = FindWindowExW(HWND_MESSAGE, h, nullptr, nullptr))
            if (f.matches(h, true)) out.push_back({h, true});
    }
    return out;
}

int cmdWindows(const Args& a)
{
    WindowFilter f(a);
    for (auto& w : findWindows(f)) emit(describeWindow(w.hwnd, w.messageOnly).text());
    return 0;
}

int cmdWaitWindow(const Args& a)
{
    WindowFilter f(a);
    std::vector<Found> found;
    if (!pollUntil(timeoutMs(a, 10000), [&] { return !(found = findWindows(f)).empty(); }))
        return fail("timed out waiting for the window");
    for (auto& w : found) emit(describeWindow(w.hwnd, w.messageOnly).text());
    return 0;
}

int cmdWaitGone(const Args& a)
{
    HWND h = parseHwnd(positional(a, 0, "HWND"));
    if (!pollUntil(timeoutMs(a, 10000), [&] { return !IsWindow(h); })) return fail("window still there");
    JsonObject o;
    o.handle("hwnd", h).flag("gone", true);
    emit(o.text());
    return 0;
}

int cmdPostSend(const Args& a, bool send)
{
    HWND h = parseHwnd(positional(a, 0, "HWND"));
    UINT msg = static_cast<UINT>(parseNumber(positional(a, 1, "MSG")));
    WPARAM wp = static_cast<WPARAM>(a.positional.size() > 2 ? parseNumber(a.positional[2]) : 0);
    LPARAM lp = static_cast<LPARAM>(a.positional.size() > 3 ? parseNumber(a.positional[3]) : 0);
    JsonObject o;
    o.handle("hwnd", h).num("msg", msg);
    if (send) {
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(h, msg, wp, lp, SMTO_ABORTIFHUNG, timeoutMs(a, 5000), &result))
            return fail("send failed or timed out");
        o.num("result", static_cast<long long>(static_cast<LONG_PTR>(result)));
    } else {
        if (!PostMessageW(h, msg, wp, lp)) return fail("post failed");
        o.flag("posted", true);
    }
    emit(o.text());
    return 0;
}

// ---------------------------------------------------------------------------------------
// Popup menus

std::wstring selfDirectory()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s = path;
    return s.substr(0, s.find_last_of(L"\\/") + 1);
}

// Where a module is loaded in another process. A remote LoadLibraryW answers it only as
// its thread's 32-bit exit code, which cuts a 64-bit address.
BYTE* remoteModuleBase(DWORD pid, const wchar_t* name)
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
    if (snap == INVALID_HANDLE_VALUE) return nullptr;
    MODULEENTRY32W me{};
    me.dwSize = sizeof me;
    BYTE* base = nullptr;
    for (BOOL more = Module32FirstW(snap, &me); more && !base; more = Module32NextW(snap, &me))
        if (_wcsicmp(me.szModule, name) == 0) base = me.modBaseAddr;
    CloseHandle(snap);
    return base;
}

bool remoteCall(HANDLE proc, const void* fn, void* arg, DWORD& result)
{
    HANDLE th = CreateRemoteThread(proc, nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(const_cast<void*>(fn)),
                                   arg, 0, nullptr);
    if (!th) return false;
    bool ok = WaitForSingleObject(th, 10000) == WAIT_OBJECT_0 && GetExitCodeThread(th, &result);
    CloseHandle(th);
    return ok;
}

ProbeRequest probeRequest(HMENU menu, HWND window)
{
    ProbeRequest req{};
    req.menu = static_cast<DWORD>(reinterpret_cast<uintptr_t>(menu));
    req.window = static_cast<DWORD>(reinterpret_cast<uintptr_t>(window));
    return req;
}

// Runs one of bqprobe.dll's functions inside another process: loads the dll there, runs
// the function on a remote thread with the request, and reads what it wrote.
bool probeRemotely(DWORD pid, const char* function, ProbeRequest req, std::string& json, std::string& why)
{
    std::wstring dll = selfDirectory() + L"bqprobe.dll";
    HMODULE local = LoadLibraryW(dll.c_str());
    if (!local) {
        why = "cannot load bqprobe.dll";
        return false;
    }
    auto localFn = reinterpret_cast<const char*>(GetProcAddress(local, function));
    if (!localFn) {
        why = std::string("bqprobe.dll has no ") + function;
        FreeLibrary(local);
        return false;
    }
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto loadLibrary = reinterpret_cast<const void*>(GetProcAddress(kernel, "LoadLibraryW"));
    auto freeLibrary = reinterpret_cast<const void*>(GetProcAddress(kernel, "FreeLibrary"));

    wchar_t tempDir[MAX_PATH] = {}, outPath[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, tempDir);
    GetTempFileNameW(tempDir, L"bqp", 0, outPath);

    HANDLE proc = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                  PROCESS_VM_WRITE | PROCESS_VM_READ | SYNCHRONIZE,
                              FALSE, pid);
    if (!proc) {
        why = "cannot open the process";
        return false;
    }
    bool ok = false;
    void* mem = VirtualAllocEx(proc, nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    DWORD loaded = 0, count = ProbeFailed;
    BYTE* remoteBase = nullptr;
    if (!mem) {
        why = "VirtualAllocEx failed";
    } else if (!WriteProcessMemory(proc, mem, dll.c_str(), (dll.size() + 1) * sizeof(wchar_t), nullptr) ||
               !remoteCall(proc, loadLibrary, mem, loaded) || !loaded ||
               !(remoteBase = remoteModuleBase(pid, L"bqprobe.dll"))) {
        why = "cannot load bqprobe.dll into the process";
    } else {
        wcsncpy(req.outPath, outPath, MAX_PATH - 1);
        const void* remoteFn = remoteBase + (localFn - reinterpret_cast<const char*>(local));
        if (!WriteProcessMemory(proc, mem, &req, sizeof req, nullptr) || !remoteCall(proc, remoteFn, mem, count) ||
            count == ProbeFailed) {
            why = "the probe could not read it";
        } else {
            HANDLE f = CreateFileW(outPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            if (f != INVALID_HANDLE_VALUE) {
                char buf[65536];
                DWORD got = 0;
                while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got) json.append(buf, got);
                CloseHandle(f);
                ok = !json.empty();
            }
            if (!ok) why = "no output from the probe";
        }
        DWORD ignored = 0;
        remoteCall(proc, freeLibrary, remoteBase, ignored);
    }
    if (mem) VirtualFreeEx(proc, mem, 0, MEM_RELEASE);
    CloseHandle(proc);
    DeleteFileW(outPath);
    FreeLibrary(local);
    return ok;
}

int cmdPopup(const Args& a)
{
    WindowFilter f(a);
    static const std::wstring menuClass = L"#32768";
    f.cls = &menuClass;
    f.includeHidden = false;
    std::vector<Found> found;
    if (!pollUntil(timeoutMs(a, 10000), [&] { return !(found = findWindows(f)).empty(); }))
        return fail("no popup menu open");
    // With a submenu open there are several; the topmost in z-order is the innermost.
    HWND popup = found.front().hwnd;
    DWORD_PTR menuValue = 0;
    if (!SendMessageTimeoutW(popup, MN_GETHMENU, 0, 0, SMTO_ABORTIFHUNG, 3000, &menuValue) || !menuValue)
        return fail("MN_GETHMENU gave no menu");
    HMENU menu = reinterpret_cast<HMENU>(menuValue);
    DWORD pid = windowPid(popup);

    std::string itemsJson, why;
    const char* via = "direct";
    if (GetMenuItemCount(menu) >= 0) {
        JsonArray items;
        describeMenu(menu, popup, {}, items);
        itemsJson = items.text();
    } else {
        via = "probe";
        if (!probeRemotely(pid, "bqprobeDescribeMenu", probeRequest(menu, popup), itemsJson, why)) return fail(why);
    }
    RECT rc{};
    GetWindowRect(popup, &rc);
    JsonObject o;
    o.handle("hwnd", popup).handle("menu", menu).num("pid", pid).rect("rect", rc).str8("via", via);
    o.num("open_popups", static_cast<long long>(found.size()));
    o.raw("items", itemsJson);
    emit(o.text());
    return 0;
}

// The tools of tooltip windows and their texts, read inside their process (a tooltip's
// text cannot be asked for from outside): the notification area's tips, for instance.
int cmdTooltips(const Args& a)
{
    WindowFilter f(a);
    static const std::wstring tooltipClass = L"tooltips_class32";
    f.cls = &tooltipClass;
    f.includeHidden = true;
    for (auto& w : findWindows(f)) {
        std::string tools, why;
        if (!probeRemotely(windowPid(w.hwnd), "bqprobeTooltips", probeRequest(nullptr, w.hwnd), tools, why))
            return fail(why);
        JsonObject o;
        o.handle("hwnd", w.hwnd).num("pid", windowPid(w.hwnd)).raw("tools", tools);
        emit(o.text());
    }
    return 0;
}

// The error modes a process runs with, read inside it: {"pid", "mode": {"process", "thread"}},
// the thread being that of the window HWND.
int cmdErrorMode(const Args& a)
{
    DWORD pid = static_cast<DWORD>(parseNumber(positional(a, 0, "PID")));
    HWND window = parseHwnd(positional(a, 1, "HWND"));
    std::string mode, why;
    if (!probeRemotely(pid, "bqprobeErrorMode", probeRequest(nullptr, window), mode, why)) return fail(why);
    JsonObject o;
    o.num("pid", pid).raw("mode", mode);
    emit(o.text());
    return 0;
}

// Sets one of the system's colours inside a process, as a user does in the display
// settings: {"pid", "colour": {"old", "new"}}, colours as 0xBBGGRR.
int cmdSysColor(const Args& a)
{
    DWORD pid = static_cast<DWORD>(parseNumber(positional(a, 0, "PID")));
    ProbeRequest req{};
    req.index = static_cast<DWORD>(parseNumber(positional(a, 1, "INDEX")));
    req.colour = static_cast<DWORD>(parseNumber(positional(a, 2, "COLOUR")));
    std::string colour, why;
    if (!probeRemotely(pid, "bqprobeSetSysColor", req, colour, why)) return fail(why);
    JsonObject o;
    o.num("pid", pid).raw("colour", colour);
    emit(o.text());
    return 0;
}

// What `probe` answers for the window of HWND, asked inside the window's process (its
// handles do not cross processes): {"hwnd", key: the answer}.
int cmdProbeWindow(const Args& a, const char* probe, const char* key)
{
    HWND window = parseHwnd(positional(a, 0, "HWND"));
    std::string answer, why;
    if (!probeRemotely(windowPid(window), probe, probeRequest(nullptr, window), answer, why)) return fail(why);
    JsonObject o;
    o.handle("hwnd", window).raw(key, answer);
    emit(o.text());
    return 0;
}

// The size of a window's small icon: {"hwnd", "icon": {"width", "height"}}.
int cmdWindowIcon(const Args& a) { return cmdProbeWindow(a, "bqprobeWindowIcon", "icon"); }

// The children of a window and the extents of their texts in their own fonts (a font
// handle does not cross processes either).
int cmdTextExtents(const Args& a) { return cmdProbeWindow(a, "bqprobeTextExtents", "children"); }

// ---------------------------------------------------------------------------------------
// Keyboard

struct KeyName {
    const wchar_t* name;
    WORD vk;
};
const KeyName kKeys[] = {
    {L"down", VK_DOWN},     {L"up", VK_UP},          {L"left", VK_LEFT},     {L"right", VK_RIGHT},
    {L"enter", VK_RETURN},  {L"return", VK_RETURN},  {L"escape", VK_ESCAPE}, {L"esc", VK_ESCAPE},
    {L"tab", VK_TAB},       {L"space", VK_SPACE},    {L"backspace", VK_BACK}, {L"delete", VK_DELETE},
    {L"home", VK_HOME},     {L"end", VK_END},        {L"pageup", VK_PRIOR},  {L"pagedown", VK_NEXT},
    {L"lwin", VK_LWIN},     {L"rwin", VK_RWIN},      {L"apps", VK_APPS},     {L"shift", VK_SHIFT},
    {L"ctrl", VK_CONTROL},  {L"control", VK_CONTROL}, {L"alt", VK_MENU},     {L"f1", VK_F1},
    {L"f2", VK_F2},         {L"f3", VK_F3},          {L"f4", VK_F4},         {L"f5", VK_F5},
    {L"f10", VK_F10},       {L"insert", VK_INSERT},
};

WORD virtualKey(const std::wstring& name)
{
    std::wstring n = name;
    for (auto& c : n) c = static_cast<wchar_t>(towlower(c));
    for (auto& k : kKeys)
        if (n == k.name) return k.vk;
    if (n.size() == 1 && ((n[0] >= L'a' && n[0] <= L'z') || (n[0] >= L'0' && n[0] <= L'9')))
        return static_cast<WORD>(towupper(n[0]));
    throw UsageError{"unknown key: " + utf8(name)};
}

bool isExtendedKey(WORD vk)
{
    switch (vk) {
    case VK_UP: case VK_DOWN: case VK_LEFT: case VK_RIGHT: case VK_HOME: case VK_END:
    case VK_PRIOR: case VK_NEXT: case VK_INSERT: case VK_DELETE: case VK_LWIN: case VK_RWIN: case VK_APPS:
        return true;
    default:
        return false;
    }
}

void sendKey(WORD vk, bool up)
{
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, 0));
    in.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (isExtendedKey(vk) ? KEYEVENTF_EXTENDEDKEY : 0);
    SendInput(1, &in, sizeof in);
}

// Each argument is a key or a chord such as "alt+f4": modifiers go down in order and
// come up in reverse.
int cmdKeys(const Args& a)
{
    DWORD delay = a.get(L"--delay-ms") ? static_cast<DWORD>(parseNumber(*a.get(L"--delay-ms"))) : 30;
    std::vector<std::vector<WORD>> chords;
    for (auto& arg : a.positional) {
        std::vector<WORD> chord;
        size_t start = 0;
        for (;;) {
            size_t plus = arg.find(L'+', start);
            chord.push_back(virtualKey(arg.substr(start, plus == std::wstring::npos ? plus : plus - start)));
            if (plus == std::wstring::npos) break;
            start = plus + 1;
        }
        chords.push_back(chord);
    }
    if (chords.empty()) throw UsageError{"no keys"};
    for (auto& chord : chords) {
        for (WORD vk : chord) sendKey(vk, false);
        for (auto it = chord.rbegin(); it != chord.rend(); ++it) sendKey(*it, true);
        Sleep(delay);
    }
    JsonObject o;
    o.num("keys", static_cast<long long>(chords.size()));
    emit(o.text());
    return 0;
}

// Types text as the keyboard would deliver it (KEYEVENTF_UNICODE: WM_CHAR of each
// UTF-16 unit to the focused window), whatever the keyboard layout.
int cmdType(const Args& a)
{
    const std::wstring& text = positional(a, 0, "TEXT");
    std::vector<INPUT> inputs;
    for (wchar_t c : text) {
        for (DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
            INPUT in{};
            in.type = INPUT_KEYBOARD;
            in.ki.wScan = c;
            in.ki.dwFlags = KEYEVENTF_UNICODE | up;
            inputs.push_back(in);
        }
    }
    UINT sent = inputs.empty() ? 0 : SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    if (sent != inputs.size()) return fail("SendInput took only part of the text");
    JsonObject o;
    o.num("chars", static_cast<long long>(text.size()));
    emit(o.text());
    return 0;
}

// A real mouse click at screen coordinates: the pointer moves there, and the window
// under it is activated as by a user.
int cmdClickAt(const Args& a)
{
    int x = static_cast<int>(parseNumber(positional(a, 0, "X")));
    int y = static_cast<int>(parseNumber(positional(a, 1, "Y")));
    bool right = a.has(L"--right");
    int clicks = a.has(L"--double") ? 2 : 1;
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dx = (x * 65535 + (w - 1) / 2) / (w - 1);
    move.mi.dy = (y * 65535 + (h - 1) / 2) / (h - 1);
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &move, sizeof move);
    Sleep(30);
    for (int i = 0; i < clicks; ++i) {
        // Each press carries the place itself: under Wine a press without one landed
        // where the pointer had been before the move, though GetCursorPos already
        // told the new place (a list box then selected the item clicked before).
        INPUT press[2] = {move, move};
        press[0].mi.dwFlags |= right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
        press[1].mi.dwFlags |= right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
        SendInput(2, press, sizeof(INPUT));
        Sleep(30);
    }
    POINT pt{};
    GetCursorPos(&pt);
    JsonObject o;
    o.num("x", pt.x).num("y", pt.y).num("clicks", clicks);
    emit(o.text());
    return 0;
}

// ---------------------------------------------------------------------------------------
// Notification area and registered messages

// The notification area answers NIM_MODIFY for an icon it holds and refuses it for one
// it does not; with no flags the icon stays as it is. So this asks, from outside, whether
// the icon (window, id) is registered, without changing it.
int cmdTrayIcon(const Args& a)
{
    NOTIFYICONDATAW nid{};
    nid.cbSize = NOTIFYICONDATAW_V1_SIZE;
    nid.hWnd = parseHwnd(positional(a, 0, "HWND"));
    nid.uID = static_cast<UINT>(parseNumber(positional(a, 1, "ID")));
    bool remove = a.has(L"--delete");
    BOOL ok = Shell_NotifyIconW(remove ? NIM_DELETE : NIM_MODIFY, &nid);
    JsonObject o;
    o.handle("hwnd", nid.hWnd).num("id", nid.uID);
    if (remove) o.flag("deleted", ok);
    else o.flag("registered", ok);
    emit(o.text());
    return 0;
}

// The number of a registered window message, e.g. "TaskbarCreated".
int cmdRegisterMessage(const Args& a)
{
    const std::wstring& name = positional(a, 0, "NAME");
    UINT msg = RegisterWindowMessageW(name.c_str());
    if (!msg) return fail("RegisterWindowMessage failed");
    JsonObject o;
    o.str("name", name).num("msg", msg);
    emit(o.text());
    return 0;
}

// Posts a registered message to every top-level window, as the shell does with
// "TaskbarCreated" when its taskbar comes up again.
int cmdBroadcast(const Args& a)
{
    const std::wstring& name = positional(a, 0, "NAME");
    UINT msg = RegisterWindowMessageW(name.c_str());
    WPARAM wp = static_cast<WPARAM>(a.positional.size() > 1 ? parseNumber(a.positional[1]) : 0);
    LPARAM lp = static_cast<LPARAM>(a.positional.size() > 2 ? parseNumber(a.positional[2]) : 0);
    if (!msg || !PostMessageW(HWND_BROADCAST, msg, wp, lp)) return fail("broadcast failed");
    JsonObject o;
    o.str("name", name).num("msg", msg).flag("posted", true);
    emit(o.text());
    return 0;
}

// Whether keys are down right now, system-wide (GetAsyncKeyState).
int cmdKeyState(const Args& a)
{
    if (a.positional.empty()) throw UsageError{"no keys"};
    JsonObject o;
    for (auto& name : a.positional) o.flag(utf8(name).c_str(), (GetAsyncKeyState(virtualKey(name)) & 0x8000) != 0);
    emit(o.text());
    return 0;
}

// Records key presses and releases of the whole system (a low-level keyboard hook) until
// --count events were seen or the time is up. Prints {"ready": true} once the hook is in
// place, so that a caller running it in the background knows when to act, then one line
// with the events in order. With KEY arguments only those keys are recorded.
std::vector<DWORD> g_logKeys;
JsonArray* g_keyEvents = nullptr;
size_t g_keyEventCount = 0;

LRESULT CALLBACK keyLogProc(int code, WPARAM wp, LPARAM lp)
{
    if (code == HC_ACTION && g_keyEvents) {
        auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lp);
        bool wanted = g_logKeys.empty();
        for (DWORD vk : g_logKeys) wanted = wanted || vk == k->vkCode;
        if (wanted) {
            JsonObject e;
            e.num("vk", static_cast<long long>(k->vkCode)).flag("up", (k->flags & LLKHF_UP) != 0);
            e.flag("injected", (k->flags & LLKHF_INJECTED) != 0);
            g_keyEvents->add(e.text());
            ++g_keyEventCount;
        }
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

int cmdKeyLog(const Args& a)
{
    for (auto& name : a.positional) g_logKeys.push_back(virtualKey(name));
    size_t count = a.get(L"--count") ? static_cast<size_t>(parseNumber(*a.get(L"--count"))) : 0;
    JsonArray events;
    g_keyEvents = &events;
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, keyLogProc, GetModuleHandleW(nullptr), 0);
    if (!hook) return fail("SetWindowsHookEx failed");
    JsonObject ready;
    ready.flag("ready", true);
    emit(ready.text());
    // The hook is called through this thread's message queue: keep it pumped.
    DWORD start = GetTickCount(), timeout = timeoutMs(a, 10000);
    while (!(count && g_keyEventCount >= count) && GetTickCount() - start < timeout) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
    UnhookWindowsHookEx(hook);
    g_keyEvents = nullptr;
    JsonObject o;
    o.num("count", static_cast<long long>(g_keyEventCount)).raw("events", events.text());
    emit(o.text());
    return count && g_keyEventCount < count ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Dialogs and controls

std::vector<HWND> childWindows(HWND parent)
{
    std::vector<HWND> out;
    EnumChildWindows(
        parent,
        collectWindow,
        reinterpret_cast<LPARAM>(&out));
    return out;
}

bool isButton(HWND h)
{
    if (_wcsicmp(className(h).c_str(), L"Button") != 0) return false;
    DWORD type = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

std::wstring withoutMnemonics(const std::wstring& s)
{
    std::wstring out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == L'&' && i + 1 < s.size()) ++i;
        out += s[i];
    }
    return out;
}

int cmdMsgbox(const Args& a)
{
    WindowFilter f(a);
    static const std::wstring dialogClass = L"#32770";
    f.cls = &dialogClass;
    std::vector<Found> found;
    if (!pollUntil(timeoutMs(a, 10000), [&] { return !(found = findWindows(f)).empty(); }))
        return fail("no dialog open");
    HWND box = found.front().hwnd;
    JsonArray texts, buttons;
    for (HWND c : childWindows(box)) {
        std::wstring cls = className(c);
        if (_wcsicmp(cls.c_str(), L"Static") == 0) {
            std::wstring t = windowText(c);
            if (!t.empty()) texts.addStr(t);
        } else if (isButton(c)) {
            JsonObject b;
            b.handle("hwnd", c).num("id", GetDlgCtrlID(c)).str("text", windowText(c)).flag("visible", IsWindowVisible(c));
            buttons.add(b.text());
        }
    }
    RECT rc{};
    GetWindowRect(box, &rc);
    JsonObject o;
    o.handle("hwnd", box).str("title", windowText(box)).num("pid", windowPid(box));
    o.handle("owner", GetWindow(box, GW_OWNER)).rect("rect", rc);
    o.raw("texts", texts.text()).raw("buttons", buttons.text());
    emit(o.text());
    return 0;
}

int cmdClick(const Args& a)
{
    HWND h = parseHwnd(positional(a, 0, "HWND"));
    if (!IsWindow(h)) return fail("no such window");
    // Posted, not sent: the click may open a modal box, which would block a sender.
    if (!PostMessageW(h, BM_CLICK, 0, 0)) return fail("post failed");
    JsonObject o;
    o.handle("hwnd", h).flag("clicked", true);
    emit(o.text());
    return 0;
}

int cmdClickText(const Args& a)
{
    HWND dlg = parseHwnd(positional(a, 0, "DIALOG_HWND"));
    std::wstring want = withoutMnemonics(positional(a, 1, "TEXT"));
    for (HWND c : childWindows(dlg)) {
        if (isButton(c) && withoutMnemonics(windowText(c)) == want) {
            if (!PostMessageW(c, BM_CLICK, 0, 0)) return fail("post failed");
            JsonObject o;
            o.handle("hwnd", c).num("id", GetDlgCtrlID(c)).flag("clicked", true);
            emit(o.text());
            return 0;
        }
    }
    return fail("no button with that text");
}

int cmdChildren(const Args& a)
{
    HWND parent = parseHwnd(positional(a, 0, "HWND"));
    if (!IsWindow(parent)) return fail("no such window");
    for (HWND c : childWindows(parent)) {
        HWND p = GetParent(c);
        RECT screen{};
        GetWindowRect(c, &screen);
        RECT client = screen;
        MapWindowPoints(nullptr, p, reinterpret_cast<POINT*>(&client), 2);
        JsonObject o;
        o.handle("hwnd", c).handle("parent", p).num("id", GetDlgCtrlID(c)).str("class", className(c));
        o.str("text", windowText(c));
        o.num("style", static_cast<long long>(static_cast<DWORD>(GetWindowLongW(c, GWL_STYLE))));
        o.num("exstyle", static_cast<long long>(static_cast<DWORD>(GetWindowLongW(c, GWL_EXSTYLE))));
        o.flag("visible", IsWindowVisible(c)).flag("enabled", IsWindowEnabled(c));
        o.rect("rect", client).rect("screen", screen);
        emit(o.text());
    }
    return 0;
}

int cmdText(const Args& a)
{
    HWND h = parseHwnd(positional(a, 0, "HWND"));
    if (!IsWindow(h)) return fail("no such window");
    JsonObject o;
    o.handle("hwnd", h).str("text", windowText(h));
    emit(o.text());
    return 0;
}

int cmdSetText(const Args& a)
{
    HWND h = parseHwnd(positional(a, 0, "HWND"));
    const std::wstring& text = positional(a, 1, "TEXT");
    DWORD_PTR r = 0;
    if (!IsWindow(h) ||
        !SendMessageTimeoutW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, 3000, &r) || !r)
        return fail("WM_SETTEXT failed");
    JsonObject o;
    o.handle("hwnd", h).str("text", windowText(h));
    emit(o.text());
    return 0;
}

struct ListMessages {
    UINT count, textLen, text, getSel, curSel, setCurSel, selChange;
};
const ListMessages kListBox{LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT, LB_GETSEL, LB_GETCURSEL, LB_SETCURSEL, LBN_SELCHANGE};
const ListMessages kComboBox{CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT, 0, CB_GETCURSEL, CB_SETCURSEL, CBN_SELCHANGE};

const ListMessages& listMessages(HWND h)
{
    return _wcsicmp(className(h).c_str(), L"ComboBox") == 0 ? kComboBox : kListBox;
}

LRESULT sendWait(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    DWORD_PTR r = 0;
    if (!SendMessageTimeoutW(h, msg, wp, lp, SMTO_ABORTIFHUNG, 3000, &r)) return -1;
    return static_cast<LRESULT>(r);
}

int cmdListItems(const Args& a)
{
    HWND h = parseHwnd(positional(a, 0, "HWND"));
    if (!IsWindow(h)) return fail("no such window");
    const ListMessages& m = listMessages(h);
    LRESULT count = sendWait(h, m.count, 0, 0);
    if (count < 0) return fail("not a list");
    JsonArray items, selected;
    for (LRESULT i = 0; i < count; ++i) {
        LRESULT len = sendWait(h, m.textLen, static_cast<WPARAM>(i), 0);
        std::wstring text(len > 0 ? static_cast<size_t>(len) + 1 : 1, L'\0');
        LRESULT got = len > 0 ? sendWait(h, m.text, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data())) : 0;
        text.resize(got > 0 ? static_cast<size_t>(got) : 0);
        items.addStr(text);
        if (m.getSel && sendWait(h, m.getSel, static_cast<WPARAM>(i), 0) > 0) selected.addNum(i);
    }
    JsonObject o;
    o.handle("hwnd", h).num("count", count).num("current", sendWait(h, m.curSel, 0, 0));
    o.raw("selected", selected.text()).raw("items", items.text());
    emit(o.text());
    return 0;
}

int cmdListSelect(const Args& a)
{
    HWND h = parseHwnd(positional(a, 0, "HWND"));
    long long index = static_cast<long long>(parseNumber(positional(a, 1, "INDEX")));
    if (!IsWindow(h)) return fail("no such window");
    const ListMessages& m = listMessages(h);
    LRESULT r = sendWait(h, m.setCurSel, static_cast<WPARAM>(index), 0);
    if (r < 0 && index >= 0) return fail("cannot select that item");
    // A click would notify the parent; selecting by message does not, so tell it.
    // Posted so that a handler that opens a modal box cannot block the driver.
    HWND parent = GetParent(h);
    PostMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), m.selChange), reinterpret_cast<LPARAM>(h));
    JsonObject o;
    o.handle("hwnd", h).num("selected", index).handle("notified", parent);
    emit(o.text());
    return 0;
}

// ---------------------------------------------------------------------------------------
// Window geometry (settings-window tests)

// The screen's size and resolution: forms measure in twips, 1440 to the inch, so the
// pixels a design asks for follow from the dots per inch.
int cmdScreen(const Args&)
{
    HDC dc = GetDC(nullptr);
    int dpiX = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 0, dpiY = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
    if (dc) ReleaseDC(nullptr, dc);
    JsonObject o;
    o.num("cx", GetSystemMetrics(SM_CXSCREEN)).num("cy", GetSystemMetrics(SM_CYSCREEN));
    o.num("dpi_x", dpiX).num("dpi_y", dpiY);
    o.num("small_icon", GetSystemMetrics(SM_CXSMICON)).num("icon", GetSystemMetrics(SM_CXICON));
    RECT work{};
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) o.rect("work_area", work);
    emit(o.text());
    return 0;
}

// set-pos HWND X Y WIDTH HEIGHT: moves and sizes a top-level window as a user's drag of
// its frame would end (SetWindowPos from outside: the window gets WM_SIZE as usual).
int cmdSetPos(const Args& a)
{
    HWND h = parseHwnd(positional(a, 0, "HWND"));
    int v[4];
    const char* names[] = {"X", "Y", "WIDTH", "HEIGHT"};
    for (int i = 0; i < 4; ++i) v[i] = static_cast<int>(static_cast<long long>(parseNumber(positional(a, i + 1, names[i]))));
    if (!IsWindow(h)) return fail("no such window");
    if (!SetWindowPos(h, nullptr, v[0], v[1], v[2], v[3], SWP_NOZORDER | SWP_NOACTIVATE))
        return fail("SetWindowPos failed: " + std::to_string(GetLastError()));
    emit(describeWindow(h).text());
    return 0;
}

// set-attributes PATH [hidden] [readonly] [system]: the file's attributes, as a user
// sets them in the file's properties (none given: a normal file).
int cmdSetAttributes(const Args& a)
{
    const std::wstring& path = positional(a, 0, "PATH");
    DWORD attrs = 0;
    for (size_t i = 1; i < a.positional.size(); ++i) {
        const std::wstring& name = a.positional[i];
        if (name == L"hidden") attrs |= FILE_ATTRIBUTE_HIDDEN;
        else if (name == L"readonly") attrs |= FILE_ATTRIBUTE_READONLY;
        else if (name == L"system") attrs |= FILE_ATTRIBUTE_SYSTEM;
        else return fail("unknown attribute");
    }
    if (attrs == 0) attrs = FILE_ATTRIBUTE_NORMAL;
    const bool ok = SetFileAttributesW(path.c_str(), attrs) != 0;
    JsonObject o;
    o.flag("ok", ok).num("attributes", static_cast<long long>(GetFileAttributesW(path.c_str())));
    emit(o.text());
    return ok ? 0 : 1;
}

// hold PATH [--timeout-ms N] [--reading]: opens the file with no sharing at all, as a
// program that locks it does, prints {"held": true} and keeps it so until the time is up
// (10 s unless told) or the process is ended; meanwhile nobody else can open it. With
// --reading it opens the file as a reader does, sharing reading and writing but not its
// deletion: others read it, but nobody moves a file over it or it away.
int cmdHold(const Args& a)
{
    const std::wstring& path = positional(a, 0, "PATH");
    const bool reading = a.has(L"--reading");
    HANDLE file = CreateFileW(path.c_str(), reading ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                              reading ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail("CreateFile failed: " + std::to_string(GetLastError()));
    JsonObject held;
    held.flag("held", true);
    emit(held.text());
    Sleep(timeoutMs(a, 10000));
    CloseHandle(file);
    JsonObject released;
    released.flag("released", true);
    emit(released.text());
    return 0;
}

// ---------------------------------------------------------------------------------------
// Processes

int cmdPidAlive(const Args& a)
{
    DWORD pid = static_cast<DWORD>(parseNumber(positional(a, 0, "PID")));
    HANDLE p = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    bool alive = p && WaitForSingleObject(p, 0) == WAIT_TIMEOUT;
    if (p) CloseHandle(p);
    JsonObject o;
    o.num("pid", pid).flag("alive", alive);
    emit(o.text());
    return alive ? 0 : 1;
}

// The program file of a process as bqctl.exe finds a launcher's; with --without-query as
// on Windows 2000 and XP, which lack QueryFullProcessImageNameW.
int cmdImagePath(const Args& a)
{
    DWORD pid = static_cast<DWORD>(parseNumber(positional(a, 0, "PID")));
    bq::platform::win32::ImageNameCalls calls = bq::platform::win32::imageNameCalls();
    if (a.has(L"--without-query")) calls.QueryFullProcessImageNameW = nullptr;
    const bq::Text path = bq::platform::win32::processImagePath(pid, calls);
    JsonObject o;
    o.num("pid", pid).str("path", std::wstring(path.begin(), path.end()));
    emit(o.text());
    return path.empty() ? 1 : 0;
}

int cmdWaitExit(const Args& a)
{
    DWORD pid = static_cast<DWORD>(parseNumber(positional(a, 0, "PID")));
    HANDLE p = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    JsonObject o;
    o.num("pid", pid);
    if (!p) {
        // Already gone (and reaped): there is no exit code left to read.
        o.flag("exited", true);
        emit(o.text());
        return 0;
    }
    DWORD w = WaitForSingleObject(p, timeoutMs(a, 10000));
    DWORD code = 0;
    GetExitCodeProcess(p, &code);
    CloseHandle(p);
    if (w != WAIT_OBJECT_0) return fail("process still running");
    o.flag("exited", true).num("exit_code", code);
    emit(o.text());
    return 0;
}

int cmdKill(const Args& a)
{
    DWORD pid = static_cast<DWORD>(parseNumber(positional(a, 0, "PID")));
    HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (!p) return fail("no such process");
    bool ok = TerminateProcess(p, 1) && WaitForSingleObject(p, 5000) == WAIT_OBJECT_0;
    CloseHandle(p);
    JsonObject o;
    o.num("pid", pid).flag("killed", ok);
    emit(o.text());
    return ok ? 0 : 1;
}

int cmdProcesses(const Args& a)
{
    const std::wstring* name = a.get(L"--name");
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return fail("no process snapshot");
    PROCESSENTRY32W pe{};
    pe.dwSize = sizeof pe;
    for (BOOL ok = Process32FirstW(snap, &pe); ok; ok = Process32NextW(snap, &pe)) {
        if (name && _wcsicmp(pe.szExeFile, name->c_str()) != 0) continue;
        JsonObject o;
        o.num("pid", pe.th32ProcessID).num("ppid", pe.th32ParentProcessID).str("exe", pe.szExeFile);
        o.num("threads", pe.cntThreads);
        emit(o.text());
    }
    CloseHandle(snap);
    return 0;
}

// Quotes one argument so that CommandLineToArgvW and the C runtime read it back as is.
std::wstring quoteArg(const std::wstring& s)
{
    if (!s.empty() && s.find_first_of(L" \t\n\v\"") == std::wstring::npos) return s;
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : s) {
        if (c == L'\\') {
            ++slashes;
        } else if (c == L'"') {
            out.append(slashes * 2 + 1, L'\\');
            slashes = 0;
        } else {
            out.append(slashes, L'\\');
            slashes = 0;
        }
        if (c != L'\\') out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

// start [--cwd DIR] [--raw] [--wait [--timeout-ms N]] EXE [ARGS...]
// With --raw the single argument after the options is the whole command line, untouched.
int cmdStart(const Args& a)
{
    if (a.positional.empty()) throw UsageError{"missing program"};
    std::wstring cmdline;
    if (a.has(L"--raw")) {
        cmdline = a.positional[0];
    } else {
        for (auto& arg : a.positional) cmdline += (cmdline.empty() ? L"" : L" ") + quoteArg(arg);
    }
    const std::wstring* cwd = a.get(L"--cwd");
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring buf = cmdline;
    if (!CreateProcessW(nullptr, buf.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd ? cwd->c_str() : nullptr, &si, &pi))
        return fail("CreateProcess failed: " + std::to_string(GetLastError()));
    CloseHandle(pi.hThread);
    JsonObject o;
    o.num("pid", pi.dwProcessId).num("tid", pi.dwThreadId).str("cmdline", cmdline);
    if (a.has(L"--wait")) {
        if (WaitForSingleObject(pi.hProcess, timeoutMs(a, 30000)) != WAIT_OBJECT_0) {
            CloseHandle(pi.hProcess);
            return fail("process still running");
        }
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        o.num("exit_code", code);
    }
    CloseHandle(pi.hProcess);
    emit(o.text());
    return 0;
}

int cmdForeground(const Args&)
{
    HWND h = GetForegroundWindow();
    if (!h) return fail("no foreground window");
    emit(describeWindow(h).text());
    return 0;
}

int cmdCodepage(const Args&)
{
    JsonObject o;
    o.num("acp", GetACP()).num("oemcp", GetOEMCP());
    emit(o.text());
    return 0;
}

int cmdEcho(const Args& a)
{
    JsonArray args;
    for (auto& s : a.positional) args.addStr(s);
    JsonObject o;
    o.raw("args", args.text());
    emit(o.text());
    return 0;
}

const char kUsage[] =
    "usage: bqdrive [--out FILE] COMMAND ...\n"
    "  windows [--class C] [--title T] [--title-has T] [--pid P] [--all]\n"
    "  wait-window [same filters] [--timeout-ms N]      wait-gone HWND [--timeout-ms N]\n"
    "  post HWND MSG [WPARAM [LPARAM]]                   send HWND MSG [WPARAM [LPARAM]]\n"
    "  popup [--pid P] [--timeout-ms N]                  keys [--delay-ms N] KEY|MOD+KEY ...\n"
    "  type TEXT   click-at X Y [--right] [--double]   set-text HWND TEXT\n"
    "  msgbox [--pid P] [--title T] [--timeout-ms N]     click HWND      click-text DIALOG TEXT\n"
    "  children HWND   text HWND   list-items HWND   list-select HWND INDEX\n"
    "  screen   set-pos HWND X Y WIDTH HEIGHT   set-attributes PATH [hidden] [readonly] [system]\n"
    "  hold PATH [--timeout-ms N] [--reading]\n"
    "  pid-alive PID   wait-exit PID [--timeout-ms N]   kill PID   processes [--name EXE]\n"
    "  image-path PID [--without-query]\n"
    "  start [--cwd DIR] [--wait] [--raw] EXE [ARGS...]  foreground   codepage   echo ARGS...\n"
    "  tray-icon HWND ID [--delete]   register-message NAME   broadcast NAME [WP [LP]]   key-state KEY...\n"
    "  key-log [--count N] [--timeout-ms N] [KEY...]   tooltips [--pid P]   text-extents HWND\n"
    "  error-mode PID HWND   sys-color PID INDEX 0xBBGGRR   window-icon HWND\n";

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    // Wine opens a thread's display connection when it first needs it, and ends the process
    // with status 1 and no word when it cannot. A window made and destroyed at once (never
    // shown, so nothing else on the desktop notices it) makes that happen here, before the
    // answer file exists: the harness then knows that nothing was done yet.
    DestroyWindow(CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
    g_out = GetStdHandle(STD_OUTPUT_HANDLE);
    // --out FILE comes first, before the command.
    int first = 1;
    if (argc > 2 && std::wstring(argv[1]) == L"--out") {
        g_out = CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (g_out == INVALID_HANDLE_VALUE) return 2;
        first = 3;
    }
    if (argc <= first) {
        emit(kUsage);
        return 2;
    }
    std::wstring cmd = argv[first];
    struct Command {
        const wchar_t* name;
        std::function<int(const Args&)> run;
        bool optionsFirst = false;
    };
    const Command commands[] = {
        {L"windows", cmdWindows},
        {L"wait-window", cmdWaitWindow},
        {L"wait-gone", cmdWaitGone},
        {L"post", [](const Args& a) { return cmdPostSend(a, false); }},
        {L"send", [](const Args& a) { return cmdPostSend(a, true); }},
        {L"popup", cmdPopup},
        {L"keys", cmdKeys},
        {L"type", cmdType, true},
        {L"click-at", cmdClickAt},
        {L"set-text", cmdSetText, true},
        {L"msgbox", cmdMsgbox},
        {L"click", cmdClick},
        {L"click-text", cmdClickText},
        {L"children", cmdChildren},
        {L"text", cmdText},
        {L"list-items", cmdListItems},
        {L"list-select", cmdListSelect},
        {L"screen", cmdScreen},
        {L"set-pos", cmdSetPos},
        {L"set-attributes", cmdSetAttributes},
        {L"hold", cmdHold},
        {L"pid-alive", cmdPidAlive},
        {L"wait-exit", cmdWaitExit},
        {L"kill", cmdKill},
        {L"processes", cmdProcesses},
        {L"image-path", cmdImagePath},
        {L"start", cmdStart, true},
        {L"foreground", cmdForeground},
        {L"codepage", cmdCodepage},
        {L"echo", cmdEcho, true},
        {L"tray-icon", cmdTrayIcon},
        {L"register-message", cmdRegisterMessage},
        {L"broadcast", cmdBroadcast},
        {L"key-state", cmdKeyState},
        {L"key-log", cmdKeyLog},
        {L"tooltips", cmdTooltips},
        {L"error-mode", cmdErrorMode},
        {L"sys-color", cmdSysColor},
        {L"window-icon", cmdWindowIcon},
        {L"text-extents", cmdTextExtents},
    };
    int rc = 2;
    try {
        bool known = false;
        for (auto& c : commands) {
            if (cmd == c.name) {
                known = true;
                rc = c.run(parseArgs(argc, argv, first + 1, c.optionsFirst));
            }
        }
        if (!known) rc = fail("unknown command: " + utf8(cmd) + "\n" + kUsage, 2);
    } catch (const UsageError& e) {
        rc = fail(e.what, 2);
    }
    if (g_out != GetStdHandle(STD_OUTPUT_HANDLE)) CloseHandle(g_out);
    return rc;
}

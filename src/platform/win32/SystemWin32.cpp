#include "platform/win32/SystemWin32.h"

#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/Version.h"
#include "platform/win32/CodePageWin32.h"
#include "platform/win32/LateBound.h"
#include "platform/win32/MenuItemNames.h"
#include "platform/win32/Win32Backend.h"

namespace bq::platform::win32 {

namespace {

constexpr char kInstanceMutexName[] = "Bramblequill.SingleInstance";
constexpr DWORD kFixedFileInfoSignature = 0xFEEF04BD;
constexpr AppVersion kVersionWithoutResource{BQ_VERSION_MAJOR, BQ_VERSION_MINOR};

// Asked for every message, so the class name is compared as the bytes it is.
bool isSettingsWindow(HWND window) {
    static const std::string settingsClass = ansi(kSettingsWindowClass);
    char name[64] = {};
    return GetClassNameA(window, name, sizeof name) > 0 && settingsClass == name;
}

// The top-level window that holds `window` (GetAncestor's root, which Windows 95 lacks).
HWND rootOf(HWND window) {
    while (window && (GetWindowLongA(window, GWL_STYLE) & WS_CHILD)) window = GetParent(window);
    return window;
}

// The exe's full path. On the NT family a folder name that the code page cannot hold
// would come back from the A call with '?' in it, a path that leads nowhere: there the
// wide name is taken, or its short 8.3 form when the code page cannot hold it either.
Text exePath() {
    const NtCalls& calls = nt();
    if (calls.GetModuleFileNameW) {
        const std::wstring path =
            filledPath<wchar_t>([&](wchar_t* b, DWORD n) { return calls.GetModuleFileNameW(nullptr, b, n); });
        const Text wide = fromWide(path);
        if (wide.empty() || CodePageWin32().holds(wide) || !calls.GetShortPathNameW) return wide;
        const std::wstring shortPath =
            filledPath<wchar_t>([&](wchar_t* b, DWORD n) { return calls.GetShortPathNameW(path.c_str(), b, n); });
        return shortPath.empty() ? wide : fromWide(shortPath);
    }
    return fromAnsi(filledPath<char>([](char* b, DWORD n) { return GetModuleFileNameA(nullptr, b, n); }));
}

// The FileVersion of the exe's VERSIONINFO, read straight from the resource so that no
// extra system library is needed.
std::optional<AppVersion> versionFromResource() {
    HRSRC found = FindResourceA(thisModule(), MAKEINTRESOURCEA(VS_VERSION_INFO), MAKEINTRESOURCEA(16));
    if (!found) return std::nullopt;
    HGLOBAL loaded = LoadResource(thisModule(), found);
    const auto* data = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
    DWORD size = SizeofResource(thisModule(), found);
    if (!data) return std::nullopt;
    for (DWORD at = 0; at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4) {
        VS_FIXEDFILEINFO info;
        std::memcpy(&info, data + at, sizeof info);
        if (info.dwSignature == kFixedFileInfoSignature)
            return AppVersion{HIWORD(info.dwFileVersionMS), LOWORD(info.dwFileVersionMS)};
    }
    return std::nullopt;
}

}  // namespace

void pumpOne(const MSG& msg) {
    // Tab and the arrow keys move between the settings window's controls.
    HWND root = rootOf(msg.hwnd);
    MSG copy = msg;
    if (root && isSettingsWindow(root) && IsDialogMessageA(root, &copy)) return;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

SystemWin32::SystemWin32(ComApartment& apartment) : apartment_(apartment) {}

Text SystemWin32::programFolder() const {
    if (!programFolder_) {
        const Text path = exePath();
        const std::size_t slash = path.find_last_of(u'\\');
        programFolder_ = slash == Text::npos ? Text() : path.substr(0, slash);
    }
    return *programFolder_;
}

// As the exe's path, wide on the NT family: a user name that the code page cannot hold
// would come back from the A call with '?' in it.
Text SystemWin32::tempFolder() const {
    Text path;
    if (const auto tempWide = nt().GetTempPathW)
        path = fromWide(filledPath<wchar_t>([&](wchar_t* b, DWORD n) { return tempWide(n, b); }));
    else
        path = fromAnsi(filledPath<char>([](char* b, DWORD n) { return GetTempPathA(n, b); }));
    while (path.size() > 3 && path.back() == u'\\') path.pop_back();
    return path;
}

AppVersion SystemWin32::appVersion() const { return versionFromResource().value_or(kVersionWithoutResource); }

bool SystemWin32::previousInstance() {
    if (!previousInstance_) {
        instanceMutex_.reset(CreateMutexA(nullptr, FALSE, kInstanceMutexName));
        previousInstance_ = instanceMutex_ && GetLastError() == ERROR_ALREADY_EXISTS;
    }
    return *previousInstance_;
}

void SystemWin32::endProgram(std::uint32_t exitCode) {
    // A thread that waits in the network redirector keeps the process from ending until its
    // call returns, and with it every handle the process holds: the single-instance mutex
    // is let go here, so that a new start right after is no second instance.
    instanceMutex_.reset();
    apartment_.end();
    ExitProcess(exitCode);
}

void SystemWin32::doEvents() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {  // belongs to the outer loop
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        pumpOne(msg);
    }
}

std::int32_t SystemWin32::messageBox(TextView prompt, std::int32_t style, TextView title) {
    // Owned by this thread's active window, the box stands above it even when that window
    // is topmost; without one it is made topmost itself.
    HWND owner = GetActiveWindow();
    UINT flags = static_cast<UINT>(style) | MB_SETFOREGROUND;
    if (!owner) flags |= MB_TOPMOST;
    return MessageBoxA(owner, ansi(prompt).c_str(), ansi(title).c_str(), flags);
}

double SystemWin32::twipsPerPixelX() const { return screenTwipsPerPixelX(); }
double SystemWin32::twipsPerPixelY() const { return screenTwipsPerPixelY(); }

// The DPI is read once: it changes only with a new session. The icon sizes are asked each
// time: the user may change them at any moment (the display settings' icon size), and the
// menu's faces follow them at their next drawing.
ScreenMetrics SystemWin32::screen() const {
    static const ScreenMetrics dpi = [] {
        ScreenMetrics m;
        m.dpiX = static_cast<std::int32_t>(std::lround(1440.0 / screenTwipsPerPixelX()));
        m.dpiY = static_cast<std::int32_t>(std::lround(1440.0 / screenTwipsPerPixelY()));
        return m;
    }();
    ScreenMetrics metrics = dpi;
    metrics.smallIcon = GetSystemMetrics(SM_CXSMICON);
    metrics.icon = GetSystemMetrics(SM_CXICON);
    return metrics;
}

// The only value the program reads from the registry; it writes none.
SystemTheme SystemWin32::theme() {
    SystemTheme theme;
    HIGHCONTRASTA contrast{};
    contrast.cbSize = sizeof contrast;
    theme.highContrast = SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
                         (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
    const RegistryReads* reg = registryReads();
    HKEY key = nullptr;
    if (!reg || reg->RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                   0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return theme;
    DWORD type = 0, value = 0, size = sizeof value;
    if (reg->RegQueryValueExA(key, "AppsUseLightTheme", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof value)
        theme.appsUseLightTheme = value;
    reg->RegCloseKey(key);
    return theme;
}

std::uint32_t SystemWin32::startProgram(TextView commandLine, std::int32_t windowStyle) {
    std::string line = ansi(commandLine);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(windowStyle);
    PROCESS_INFORMATION process{};
    // No application name: 16-bit and DOS programs start only when the system finds the
    // program in the command line itself. The program gets the system's own error mode, not
    // the launcher's, which keeps the "insert a disk" box away from its lookups.
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE, nullptr, nullptr,
                        &startup, &process))
        return 0;
    OwnedKernelHandle processHandle(process.hProcess);
    OwnedKernelHandle threadHandle(process.hThread);
    return process.dwProcessId;
}

std::int32_t SystemWin32::shellExecute(Handle owner, const Text* verb, TextView file, const Text* parameters,
                                       TextView directory, std::int32_t show) {
    std::string verbA = verb ? ansi(*verb) : std::string();
    std::string parametersA = parameters ? ansi(*parameters) : std::string();
    const std::string fileA = ansi(file), directoryA = ansi(directory);
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    // The call may run on a thread that ends when it returns: the shell must finish there,
    // its DDE conversation (older document programs) and its asynchronous verbs included,
    // before returning. The launcher shows its own box for a failure.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI;
    info.hwnd = fromHandle<HWND>(owner);
    info.lpVerb = verb ? verbA.c_str() : nullptr;
    info.lpFile = fileA.c_str();
    info.lpParameters = parameters ? parametersA.c_str() : nullptr;
    info.lpDirectory = directory.empty() ? nullptr : directoryA.c_str();
    info.nShow = show;
    BOOL done = FALSE;
    DWORD error = 0;
    {
        // The program the shell starts is given the system's default error mode where that
        // can be done without lifting the launcher's own for its other threads (WinCommon.h).
        const auto errorMode = ErrorModeScope::forShellStart(nt().SetThreadErrorMode != nullptr);
        done = ShellExecuteExA(&info);
        error = done ? 0 : GetLastError();
    }
    if (!done && error == ERROR_CANCELLED) return kShellCancelled;
    const auto code = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(info.hInstApp));
    if (done) return code > 32 ? code : 33;
    if (code > 0 && code <= 32) return code;
    return error == ERROR_NO_ASSOCIATION ? SE_ERR_NOASSOC : SE_ERR_FNF;
}

bool SystemWin32::controlAndShiftHeld() { return GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_SHIFT) < 0; }

bool SystemWin32::notifyIcon(std::uint32_t message, const NotifyRecord& record) {
    // The record is the first, 88-byte form of NOTIFYICONDATAA as the 32-bit system lays
    // it out. Its fields go into the native structure of that first form, whose size on
    // 64-bit Windows is larger (8-byte window and icon handles).
    auto field = [&](std::size_t offset) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | record.bytes[offset + static_cast<std::size_t>(i)];
        return v;
    };
    NOTIFYICONDATAA data{};
#ifndef _WIN64
    static_assert(NOTIFYICONDATAA_V1_SIZE == sizeof record.bytes);
#endif
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data.hWnd = fromHandle<HWND>(field(4));
    data.uID = field(8);
    data.uFlags = field(12);
    data.uCallbackMessage = field(16);
    data.hIcon = fromHandle<HICON>(field(20));
    static_assert(sizeof data.szTip >= 64);
    std::memcpy(data.szTip, record.bytes.data() + 24, 64);
    return Shell_NotifyIconA(message, &data) != 0;
}

void SystemWin32::keyEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uint32_t extra) {
    keybd_event(vk, scan, flags, extra);
}

bool SystemWin32::osVersion(OsVersion& out) {
    OSVERSIONINFOA info{};
    static_assert(sizeof info == 148);
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) return false;
    out.major = info.dwMajorVersion;
    out.minor = info.dwMinorVersion;
    out.build = info.dwBuildNumber;
    out.platformId = info.dwPlatformId;
    return true;
}

void SystemWin32::setWindowPos(Handle window, std::int32_t insertAfter, std::int32_t x, std::int32_t y,
                               std::int32_t cx, std::int32_t cy, std::uint32_t flags) {
    HWND after = reinterpret_cast<HWND>(static_cast<std::intptr_t>(insertAfter));
    SetWindowPos(fromHandle<HWND>(window), after, x, y, cx, cy, flags);
}

Handle SystemWin32::getMenu(Handle window) { return toHandle(GetMenu(fromHandle<HWND>(window))); }

Handle SystemWin32::getSubMenu(Handle menu, std::int32_t pos) {
    return toHandle(GetSubMenu(fromHandle<HMENU>(menu), pos));
}

std::uint32_t SystemWin32::getMenuItemID(Handle menu, std::int32_t pos) {
    return GetMenuItemID(fromHandle<HMENU>(menu), pos);
}

bool SystemWin32::setMenuItemFace(Handle menu, std::uint32_t id, Handle bitmap, TextView name, TextView text) {
    return win32::setMenuItemFace(fromHandle<HMENU>(menu), id, fromHandle<HBITMAP>(bitmap), name, text);
}

namespace {
// Collects the resident windows of other processes; a refused start of the launcher
// waiting in its box has one too.
BOOL CALLBACK collectLauncher(HWND window, LPARAM param) {
    static const std::string residentClass = ansi(kResidentWindowClass);
    char name[64] = {};
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != GetCurrentProcessId() && GetClassNameA(window, name, sizeof name) != 0 && residentClass == name)
        reinterpret_cast<std::vector<Handle>*>(param)->push_back(toHandle(window));
    return TRUE;
}
}  // namespace

std::vector<Handle> SystemWin32::otherLauncherWindows() {
    std::vector<Handle> windows;
    EnumWindows(collectLauncher, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// The launcher answers 1 when it takes the request; wParam 1 asks only whether it would.
bool SystemWin32::askLauncherForMenu(Handle window, bool onlyWhetherTaken) {
    const UINT message = RegisterWindowMessageA(ansi(kMenuAskedMessageName).c_str());
    DWORD_PTR answer = 0;
    return message != 0 &&
           SendMessageTimeoutA(fromHandle<HWND>(window), message, onlyWhetherTaken ? 1 : 0, 0,
                               SMTO_ABORTIFHUNG | SMTO_BLOCK, 5000, &answer) != 0 &&
           answer == 1;
}

bool SystemWin32::allowToFront(Handle window) {
    if (!nt().AllowSetForegroundWindow) return false;
    DWORD pid = 0;
    GetWindowThreadProcessId(fromHandle<HWND>(window), &pid);
    if (pid != 0) nt().AllowSetForegroundWindow(pid);
    return true;
}

void SystemWin32::bringToFront(Handle window) { SetForegroundWindow(fromHandle<HWND>(window)); }

Handle SystemWin32::extractIcon(TextView path, std::int32_t index) {
    return toHandle(ExtractIconA(nullptr, ansi(path).c_str(), static_cast<UINT>(index)));
}

Handle SystemWin32::shellFileIcon(TextView path, bool small) {
    std::string pathA = ansi(path);
    SHFILEINFOA info{};
#ifndef _WIN64
    static_assert(sizeof info == 352);
#endif
    // The shell is asked about the path itself, whatever it names: a file, a folder, a
    // drive without a medium, a network server. Its answer counts only when it says it
    // found the object: for a path that names nothing, Wine's shell reports failure but
    // leaves a small number in the icon field, which is no icon of ours to draw or destroy.
    if (!SHGetFileInfoA(pathA.c_str(), 0, &info, sizeof info, SHGFI_ICON | (small ? SHGFI_SMALLICON : 0)))
        return 0;
    return toHandle(info.hIcon);
}

void SystemWin32::drawIcon(Handle dc, std::int32_t x, std::int32_t y, Handle icon) {
    DrawIcon(fromHandle<HDC>(dc), x, y, fromHandle<HICON>(icon));
}

void SystemWin32::destroyIcon(Handle icon) { DestroyIcon(fromHandle<HICON>(icon)); }

std::uint32_t SystemWin32::getObjectType(Handle object) { return GetObjectType(fromHandle<HGDIOBJ>(object)); }

void SystemWin32::textOut(Handle dc, std::int32_t x, std::int32_t y, std::string_view ansiText,
                          std::int32_t count) {
    if (count < 0) count = 0;
    if (static_cast<std::size_t>(count) > ansiText.size()) count = static_cast<std::int32_t>(ansiText.size());
    TextOutA(fromHandle<HDC>(dc), x, y, ansiText.data(), count);
}

std::int32_t SystemWin32::textWidth(Handle dc, std::string_view ansiText) {
    SIZE size{};
    if (!GetTextExtentPoint32A(fromHandle<HDC>(dc), ansiText.data(), static_cast<int>(ansiText.size()), &size))
        return 0;
    return size.cx;
}

Picture SystemWin32::createPicture(PictureKind kind, Handle handle, Handle palette, std::int32_t xExtent,
                                   std::int32_t yExtent) {
    return makeOwnedPicture(kind, handle, palette, xExtent, yExtent);
}

}  // namespace bq::platform::win32

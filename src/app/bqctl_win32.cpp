// bqctl.exe: paths are the system's own; plain output goes out in the console's code
// page, JSON in UTF-8. After a change it tells a launcher running from the same folder.
#include <windows.h>

#include <iostream>
#include <vector>

#include "app/Bqctl.h"
#include "platform/win32/CodePageWin32.h"
#include "platform/win32/FileSystemWin32.h"
#include "platform/win32/ProcessImage.h"
#include "platform/win32/Win32Backend.h"

namespace {

// Views the Text's 16-bit units as wchar_t, which is 16 bits on Windows, so the same buffer goes
// to the wide API unchanged.
const wchar_t* wide(const bq::Text& t) { return reinterpret_cast<const wchar_t*>(t.c_str()); }

bq::Text fromWide(const wchar_t* w) { return bq::Text(reinterpret_cast<const char16_t*>(w)); }

// Makes a path absolute the system's way. If the call fails, the path comes back as given.
bq::Text fullPath(const bq::Text& path) {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        // On success the call returns the length without the terminator, so n < size means the
        // name fits. Otherwise n is the size needed.
        DWORD n = GetFullPathNameW(wide(path), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
        if (n == 0) return path;
        if (n < buf.size()) return fromWide(buf.data());
        buf.resize(n + 1);
    }
}

// Answers an empty folder for a name with no backslash; "C:\a\b.exe" gives "C:\a".
bq::Text folderOf(const bq::Text& file) {
    const auto sep = file.find_last_of(u'\\');
    return sep == bq::Text::npos ? bq::Text() : file.substr(0, sep);
}

bq::Text exeFolder() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) return folderOf(fromWide(buf.data()));
        // A result equal to the buffer size means the name was cut off, so the buffer is doubled
        // and the call tried again.
        buf.resize(buf.size() * 2);
    }
}

std::string consoleBytes(bq::TextView t) {
    // GetConsoleOutputCP answers 0 when the process has no console; the ANSI code page is used
    // then.
    const UINT cp = GetConsoleOutputCP() ? GetConsoleOutputCP() : GetACP();
    // The first call only measures. Empty or unconvertible text gives an empty string.
    int n = WideCharToMultiByte(cp, 0, reinterpret_cast<const wchar_t*>(t.data()), static_cast<int>(t.size()), nullptr,
                                0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(cp, 0, reinterpret_cast<const wchar_t*>(t.data()), static_cast<int>(t.size()), out.data(), n,
                            nullptr, nullptr);
    return out;
}

// The folder of the program that owns a window, or nothing when it cannot be told.
bq::Text programFolderOf(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    using namespace bq::platform::win32;
    // An empty image path gives an empty folder, which matches no launcher folder.
    return folderOf(processImagePath(pid, imageNameCalls()));
}

struct Notice {
    bq::Text folder;
    UINT message;
};

BOOL CALLBACK tellLauncher(HWND window, LPARAM param) {
    auto* notice = reinterpret_cast<Notice*>(param);
    wchar_t cls[64] = {};
    GetClassNameW(window, cls, 64);
    if (fromWide(cls) == bq::platform::kResidentWindowClass &&
        bq::equalIgnoringCase(programFolderOf(window), notice->folder))
        PostMessageW(window, notice->message, 0, 0);
    // TRUE keeps the enumeration going, so every launcher window from that folder is told.
    return TRUE;
}

void notifyLauncher(const bq::Text& folder) {
    // The folder is made full so it compares with the folder of a process image path.
    Notice notice{fullPath(folder), RegisterWindowMessageW(wide(bq::Text(bq::platform::kSettingsChangedMessageName)))};
    // If the message cannot be registered, no window is told.
    if (notice.message != 0) EnumWindows(tellLauncher, reinterpret_cast<LPARAM>(&notice));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    bq::platform::win32::FileSystemWin32::failCriticalErrors();
    bq::platform::win32::FileSystemWin32 files;
    bq::platform::win32::CodePageWin32 codePage;
    bq::ctl::Environment env{
        files,
        codePage,
        [](const std::string& arg) { return fullPath(bq::fromUtf8(arg)); },
        [](const std::string& arg) { return bq::fromUtf8(arg); },
        consoleBytes,
        notifyLauncher,
        exeFolder(),
    };
    std::vector<std::string> args;
    // Arguments become UTF-8 here, so the shared code gets the same bytes as on Linux and
    // argumentText decodes them back.
    for (int i = 1; i < argc; ++i) args.push_back(bq::toUtf8(fromWide(argv[i])));
    // Flushes after every write, so output reaches the console before a long wait or a crash.
    std::cout.setf(std::ios::unitbuf);
    return bq::ctl::run(args, env, std::cout, std::cerr);
}

// marker: a stand-in for any program a launcher starts. Each start appends one JSON line
// to marker.txt beside the exe: the command line exactly as received, the current
// folder, the pid and the error mode it started with, so that tests can check what the
// launcher passed. A start from a folder it cannot write to (a read-only share) records
// in the file named after " --record-to " at the end of its command line instead.
#include <windows.h>

#include <string>

#include "json.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path = exe;
    path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"marker.txt";
    const std::wstring commandLine = GetCommandLineW();
    const std::wstring recordTo = L" --record-to ";
    if (const std::size_t at = commandLine.rfind(recordTo); at != std::wstring::npos)
        path = commandLine.substr(at + recordTo.size());

    DWORD need = GetCurrentDirectoryW(0, nullptr);
    std::wstring cwd(need, L'\0');
    cwd.resize(GetCurrentDirectoryW(need, cwd.data()));

    // SetErrorMode answers the mode it replaces (GetErrorMode is newer than some systems
    // the launcher runs on); the mode is put back at once.
    const UINT errorMode = SetErrorMode(0);
    SetErrorMode(errorMode);

    JsonObject o;
    o.str("cmdline", GetCommandLineW()).str("cwd", cwd).num("pid", GetCurrentProcessId())
        .num("error_mode", errorMode);
    std::string line = o.text() + "\n";

    // FILE_APPEND_DATA alone makes every write land at the end, even when two markers
    // start at once; one WriteFile keeps the line whole.
    HANDLE f = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 50 && f == INVALID_HANDLE_VALUE; ++attempt) {
        f = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) Sleep(20);
    }
    if (f == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    BOOL ok = WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(f);
    return ok && written == line.size() ? 0 : 1;
}

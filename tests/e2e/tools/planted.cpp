// planted.dll: a library a stranger puts beside a program under the name of a system
// library (copied as comctl32.dll, say). Whenever it is loaded it leaves a mark: it appends
// the loading program's path to planted.txt in its own folder.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t path[MAX_PATH] = {}, program[MAX_PATH] = {};
    GetModuleFileNameW(self, path, MAX_PATH);
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    wchar_t* slash = wcsrchr(path, L'\\');
    if (!slash) return TRUE;
    lstrcpyW(slash + 1, L"planted.txt");
    HANDLE f = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return TRUE;
    DWORD written = 0;
    WriteFile(f, program, static_cast<DWORD>(lstrlenW(program) * sizeof(wchar_t)), &written, nullptr);
    WriteFile(f, L"\r\n", 2 * sizeof(wchar_t), &written, nullptr);
    CloseHandle(f);
    return TRUE;
}

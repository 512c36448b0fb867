// msgbox: shows one message box so that tests can prove they read and answer them.
// Usage: msgbox.exe TITLE TEXT [FLAGS]; "\n" in TEXT becomes a line break. The exit
// status is the button chosen (IDOK = 1, IDCANCEL = 2, ...).
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 3) return 100;
    std::wstring text;
    for (const wchar_t* p = argv[2]; *p; ++p) {
        if (p[0] == L'\\' && p[1] == L'n') {
            text += L'\n';
            ++p;
        } else {
            text += *p;
        }
    }
    UINT flags = argc > 3 ? static_cast<UINT>(wcstoul(argv[3], nullptr, 0)) : MB_OK | MB_ICONINFORMATION;
    int r = MessageBoxW(nullptr, text.c_str(), argv[1], flags);
    LocalFree(argv);
    return r;
}

// A program that the 9x import check must refuse: it imports two wide functions of kernel32
// that Windows 95, 98 and Me export only as stubs, one of which (MoveFileExW) they do not
// implement in any form. Built with the Windows tree, never run.
#include <windows.h>

int main(int argc, char**) {
    if (argc > 1) return 0;  // the calls are there to be imported, not to be made
    HANDLE file = CreateFileW(L"a", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return MoveFileExW(L"a", L"b", MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}

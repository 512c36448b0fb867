// The C++ runtime that is linked into the program calls three wide functions of kernel32:
// its thread support makes each of its mutexes with CreateSemaphoreW, and a source of
// random numbers that it carries (which this program never uses) finds a library with
// GetModuleHandleW and LoadLibraryW. Windows 95, 98 and Me have these only as stubs that
// fail, and imported they would stand in the way of the program there. So the slots through
// which the runtime calls them are defined here, in place of kernel32's import library,
// and lead to small functions that do the same through the ANSI forms, which every system
// implements. This file is linked into the program as an object of its own, ahead of the
// libraries, so that the linker takes these slots before it looks into kernel32's.
#include <windows.h>

namespace {

// The names the runtime passes are ASCII (no name for its semaphores, "msvcrt.dll" for the
// library); a name with any other character is refused as the system refuses a bad one.
bool asciiName(LPCWSTR name, char (&out)[MAX_PATH]) {
    for (int i = 0; i < MAX_PATH; ++i) {
        if (name[i] > 0x7F) return false;
        out[i] = static_cast<char>(name[i]);
        if (name[i] == 0) return true;
    }
    return false;
}

HANDLE WINAPI createSemaphore(LPSECURITY_ATTRIBUTES attributes, LONG initial, LONG maximum, LPCWSTR name) {
    char narrow[MAX_PATH];
    if (!name) return CreateSemaphoreA(attributes, initial, maximum, nullptr);
    if (!asciiName(name, narrow)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    return CreateSemaphoreA(attributes, initial, maximum, narrow);
}

HMODULE WINAPI getModuleHandle(LPCWSTR name) {
    char narrow[MAX_PATH];
    if (!name) return GetModuleHandleA(nullptr);
    if (!asciiName(name, narrow)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return GetModuleHandleA(narrow);
}

HMODULE WINAPI loadLibrary(LPCWSTR name) {
    char narrow[MAX_PATH];
    if (!name || !asciiName(name, narrow)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return LoadLibraryA(narrow);
}

}  // namespace

// The import slot of a kernel32 function as the linker names it: with the stdcall suffix
// on 32-bit x86, plain on x86-64.
#if defined(__i386__)
#define BQ_IMPORT_SLOT(name, argumentBytes) __asm__("__imp__" #name "@" #argumentBytes)
#else
#define BQ_IMPORT_SLOT(name, argumentBytes) __asm__("__imp_" #name)
#endif

extern "C" {
HANDLE(WINAPI* bqCreateSemaphoreW)(LPSECURITY_ATTRIBUTES, LONG, LONG, LPCWSTR)
    BQ_IMPORT_SLOT(CreateSemaphoreW, 16) = createSemaphore;
HMODULE(WINAPI* bqGetModuleHandleW)(LPCWSTR) BQ_IMPORT_SLOT(GetModuleHandleW, 4) = getModuleHandle;
HMODULE(WINAPI* bqLoadLibraryW)(LPCWSTR) BQ_IMPORT_SLOT(LoadLibraryW, 4) = loadLibrary;
}

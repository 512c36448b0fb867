#pragma once
// Helpers shared by the Win32 backend: text at the API boundary, handle conversions and
// small owners for system handles. Only files of this folder include it.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/Text.h"
#include "platform/Platform.h"

namespace bq::platform::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the W API takes UTF-16");

// The program's text crosses to the system in the ANSI code page, through the A functions,
// which both families implement; the 9x family has the W functions only as stubs that
// fail. Characters the code page lacks become '?', kept bytes their bytes again.
std::string ansi(TextView text);
Text fromAnsi(std::string_view bytes);

// The program's text is UTF-16 already; the W API wants it NUL-terminated.
inline std::wstring wide(TextView text) {
    return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}
inline Text fromWide(const wchar_t* p, std::size_t n) { return Text(reinterpret_cast<const char16_t*>(p), n); }
inline Text fromWide(const std::wstring& s) { return fromWide(s.data(), s.size()); }

// A path that a function fills into a buffer of the size given, growing the buffer until
// the whole path fits; empty when the function fails.
template <typename Char, typename Fill>
std::basic_string<Char> filledPath(Fill fill) {
    std::vector<Char> buf(MAX_PATH);
    for (;;) {
        DWORD n = fill(buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) return std::basic_string<Char>(buf.data(), n);
        buf.resize(std::max<std::size_t>(buf.size() * 2, n + 1));
    }
}

// The program sees handles as the 32-bit values the target holds. On 64-bit Windows the
// user and GDI handles it keeps (windows, menus, icons, bitmaps, device contexts) are
// 32-bit significant too, and a value crosses back sign-extended, as the system does it.
template <typename H>
inline H fromHandle(Handle h) {
    return reinterpret_cast<H>(static_cast<std::intptr_t>(static_cast<std::int32_t>(h)));
}
template <typename H>
inline Handle toHandle(H h) {
    return static_cast<Handle>(reinterpret_cast<std::uintptr_t>(h));
}

// A move-only owner of one system handle; `Traits` knows the empty value and how to let go.
template <typename H, typename Traits>
class Owned {
public:
    Owned() = default;
    explicit Owned(H h) : h_(h) {}
    ~Owned() { reset(); }
    Owned(Owned&& o) noexcept : h_(std::exchange(o.h_, Traits::empty())) {}
    Owned& operator=(Owned&& o) noexcept {
        if (this != &o) reset(std::exchange(o.h_, Traits::empty()));
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    H get() const { return h_; }
    explicit operator bool() const { return h_ != Traits::empty(); }
    H release() { return std::exchange(h_, Traits::empty()); }
    void reset(H h = Traits::empty()) {
        if (h_ != Traits::empty()) Traits::close(h_);
        h_ = h;
    }

private:
    H h_ = Traits::empty();
};

struct FontTraits {
    static HFONT empty() { return nullptr; }
    static void close(HFONT h) { DeleteObject(h); }
};
struct BitmapTraits {
    static HBITMAP empty() { return nullptr; }
    static void close(HBITMAP h) { DeleteObject(h); }
};
struct MemoryDcTraits {
    static HDC empty() { return nullptr; }
    static void close(HDC h) { DeleteDC(h); }
};
struct KernelTraits {  // mutexes, processes, threads
    static HANDLE empty() { return nullptr; }
    static void close(HANDLE h) { CloseHandle(h); }
};
struct FileTraits {
    static HANDLE empty() { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) { CloseHandle(h); }
};

using OwnedFont = Owned<HFONT, FontTraits>;
using OwnedBitmap = Owned<HBITMAP, BitmapTraits>;
using OwnedMemoryDc = Owned<HDC, MemoryDcTraits>;
using OwnedKernelHandle = Owned<HANDLE, KernelTraits>;
using OwnedFile = Owned<HANDLE, FileTraits>;

// The screen's DC for the length of one scope.
class ScreenDc {
public:
    ScreenDc() : dc_(GetDC(nullptr)) {}
    ~ScreenDc() {
        if (dc_) ReleaseDC(nullptr, dc_);
    }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    HDC get() const { return dc_; }

private:
    HDC dc_;
};

// Selects an object into a DC for one scope and puts the old one back.
class Selected {
public:
    Selected(HDC dc, HGDIOBJ obj) : dc_(dc), old_(obj ? SelectObject(dc, obj) : nullptr) {}
    ~Selected() {
        if (old_) SelectObject(dc_, old_);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// The error mode that a program the shell starts inherits: the process's. Where the system
// keeps a mode per thread (Windows 7 on), the process's mode is the system's default all
// along (FileSystemWin32::failCriticalErrors) and nothing changes here. Elsewhere it is the
// launcher's own, and a program started with it fails at once where it should ask for its
// disk; the system's default is lent to the process for the call's time, but only where no
// other thread of the launcher may look at a file meanwhile and meet the "insert a disk"
// box: on the window thread while no thread of work aside runs (none can start meanwhile,
// as only the window thread starts them). Otherwise the program inherits the launcher's mode.
class ErrorModeScope {
public:
    static ErrorModeScope forShellStart(bool threadModes) {
        return ErrorModeScope(!threadModes && InterlockedCompareExchange(&asideThreads(), 0, 0) == 0);
    }
    ~ErrorModeScope() {
        if (lent_) SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS);
    }
    ErrorModeScope(const ErrorModeScope&) = delete;
    ErrorModeScope& operator=(const ErrorModeScope&) = delete;

    // A thread of work aside is counted from before it is made until its work has returned
    // (one stuck in the network, for good).
    static void asideThreadComes() { InterlockedIncrement(&asideThreads()); }
    static void asideThreadGoes() { InterlockedDecrement(&asideThreads()); }

private:
    explicit ErrorModeScope(bool lend) : lent_(lend) {
        if (lent_) SetErrorMode(SetErrorMode(0) & ~static_cast<UINT>(SEM_FAILCRITICALERRORS));
    }
    static LONG volatile& asideThreads() {
        static LONG volatile running = 0;
        return running;
    }
    bool lent_;
};

// The exe's module, where its resources live.
inline HINSTANCE thisModule() { return GetModuleHandleA(nullptr); }

// Twips per pixel of the screen, read once.
double screenTwipsPerPixelX();
double screenTwipsPerPixelY();
// Twips to whole pixels, rounding halves to even as the runtime's conversions do.
int twipsToPixelsX(double twips);
int twipsToPixelsY(double twips);

// Called from a catch block around a handler of the program, so that nothing unwinds
// through a window procedure or a COM method: notes the exception for a debugger and goes
// on. The program's own rules report their errors themselves.
void reportStrayException(const char* where) noexcept;

// Makes a picture object that owns `handle` and destroys it by its kind.
Picture makeOwnedPicture(PictureKind kind, Handle handle, Handle palette = 0, std::int32_t xExtent = 0,
                         std::int32_t yExtent = 0);

}  // namespace bq::platform::win32

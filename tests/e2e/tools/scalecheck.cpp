// scalecheck: puts a 32 x 32 picture whose pixels all differ on the launcher's own work
// box and paints it at one half onto a menu slot's box, as the launch menu does with an
// icon, then writes what landed there beside what stretching exactly those 32 x 32 pixels
// onto 16 x 16 gives in the same stretching mode. The two agree only when the picture is
// placed at exactly one half.
// With --9x the system says it is Windows 98 and, as that family may, accepts HALFTONE and
// ignores it; the reference is stretched in COLORONCOLOR: a shrink left in the default mode
// ANDs its pixels together.
// Usage: scalecheck OUT [--9x]   (OUT receives one JSON object)
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cstdint>
#include <vector>

#include "probe.h"
#include "refuse.h"

#include "pictures/Pictures.h"
#include "platform/win32/Win32Backend.h"
#include "resident/Form00.h"

namespace {

constexpr int kIcon = 32, kHalf = 16;

int(WINAPI* systemSetStretchBltMode)(HDC, int) = SetStretchBltMode;
BOOL(WINAPI* systemGetVersionExA)(LPOSVERSIONINFOA) = GetVersionExA;
int halftoneAsked = 0;
bool family9x = false;

// The 9x family may answer HALFTONE as if it took it, and leave the mode as it was.
int WINAPI stretchModeOfTheSystem(HDC dc, int mode)
{
    if (mode != HALFTONE) return systemSetStretchBltMode(dc, mode);
    ++halftoneAsked;
    if (!family9x) return systemSetStretchBltMode(dc, mode);
    return GetStretchBltMode(dc);
}

BOOL WINAPI windows98(LPOSVERSIONINFOA info)
{
    if (!systemGetVersionExA(info)) return FALSE;
    info->dwMajorVersion = 4;
    info->dwMinorVersion = 10;
    info->dwBuildNumber = 0x040A07CE;
    info->dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
    return TRUE;
}

BITMAPINFO topDown(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// Every pixel of the picture has a colour of its own.
std::vector<std::uint32_t> pattern() {
    std::vector<std::uint32_t> px(kIcon * kIcon);
    for (int y = 0; y < kIcon; ++y)
        for (int x = 0; x < kIcon; ++x)
            px[static_cast<std::size_t>(y * kIcon + x)] = static_cast<std::uint32_t>((x * 8) << 16 | (y * 8) << 8 | 0x40);
    return px;
}

// What stretching the 32 x 32 pixels onto 16 x 16 gives with the boxes' stretching mode.
std::vector<std::uint32_t> reference(const std::vector<std::uint32_t>& source, int mode) {
    std::vector<std::uint32_t> out(kHalf * kHalf);
    HDC screen = GetDC(nullptr);
    HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
    void *fromBits = nullptr, *toBits = nullptr;
    BITMAPINFO fi = topDown(kIcon, kIcon), ti = topDown(kHalf, kHalf);
    HBITMAP fb = CreateDIBSection(screen, &fi, DIB_RGB_COLORS, &fromBits, nullptr, 0);
    HBITMAP tb = CreateDIBSection(screen, &ti, DIB_RGB_COLORS, &toBits, nullptr, 0);
    if (fb && tb) {
        CopyMemory(fromBits, source.data(), source.size() * 4);
        HGDIOBJ oldFrom = SelectObject(from, fb), oldTo = SelectObject(to, tb);
        systemSetStretchBltMode(to, mode);
        SetBrushOrgEx(to, 0, 0, nullptr);
        StretchBlt(to, 0, 0, kHalf, kHalf, from, 0, 0, kIcon, kIcon, SRCCOPY);
        GdiFlush();
        CopyMemory(out.data(), toBits, out.size() * 4);
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
    }
    if (fb) DeleteObject(fb);
    if (tb) DeleteObject(tb);
    DeleteDC(from);
    DeleteDC(to);
    ReleaseDC(nullptr, screen);
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    family9x = argc == 3 && std::wcscmp(argv[2], L"--9x") == 0;
    if (argc != 2 && !family9x) return 2;
    auto* system = replaceImport("gdi32.dll", "SetStretchBltMode", reinterpret_cast<void*>(stretchModeOfTheSystem));
    if (!system) return 3;
    systemSetStretchBltMode = reinterpret_cast<int(WINAPI*)(HDC, int)>(system);
    if (family9x) {
        auto* version = replaceImport("kernel32.dll", "GetVersionExA", reinterpret_cast<void*>(windows98));
        if (!version) return 3;
        systemGetVersionExA = reinterpret_cast<BOOL(WINAPI*)(LPOSVERSIONINFOA)>(version);
    }
    auto backend = bq::platform::Win32Backend::create();
    if (!backend) return 1;
    bq::Form00 form00(backend->platform());  // the resident form, not loaded: its window and boxes
    bq::platform::PictureBox& work = form00.window().PicWK();
    bq::platform::PictureBox& slot = form00.window().Picture1(0);

    // The icon goes onto the work box at its top-left corner, as DrawIcon puts it there.
    const std::vector<std::uint32_t> source = pattern();
    work.setPicture({});
    BITMAPINFO info = topDown(kIcon, kIcon);
    SetDIBitsToDevice(handleFrom32<HDC>(work.hdc()), 0, 0, kIcon, kIcon, 0, 0, 0, kIcon, source.data(), &info,
                      DIB_RGB_COLORS);
    work.setPicture(work.image());
    slot.setWidth(20);  // 16 pixels inside its border, as each slot is when its icon is painted
    slot.setPicture({});
    bq::PaintScaled(work, slot, 0.5f);

    bq::platform::Picture face = slot.image();
    if (!face) return 1;
    BITMAP bm{};
    GetObjectW(handleFrom32<HBITMAP>(face->handle), sizeof bm, &bm);
    std::vector<std::uint32_t> landed(static_cast<std::size_t>(bm.bmWidth * bm.bmHeight));
    BITMAPINFO read = topDown(bm.bmWidth, bm.bmHeight);
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, handleFrom32<HBITMAP>(face->handle), 0, static_cast<UINT>(bm.bmHeight), landed.data(), &read,
              DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);

    const std::vector<std::uint32_t> expected = reference(source, family9x ? COLORONCOLOR : HALFTONE);
    int differ = 0;
    if (bm.bmWidth == kHalf && bm.bmHeight == kHalf)
        for (std::size_t i = 0; i < expected.size(); ++i) differ += (landed[i] & 0xFFFFFF) != (expected[i] & 0xFFFFFF);
    FILE* out = _wfopen(argv[1], L"wb");
    if (!out) return 1;
    std::fprintf(out, "{\"width\":%ld,\"height\":%ld,\"differ\":%d,\"halftone_asked\":%d,\"first_row\":[", bm.bmWidth,
                 bm.bmHeight, differ, halftoneAsked);
    for (int x = 0; x < bm.bmWidth; ++x) std::fprintf(out, "%s%u", x ? "," : "", landed[static_cast<std::size_t>(x)] & 0xFFFFFF);
    std::fprintf(out, "],\"expected_first_row\":[");
    for (int x = 0; x < kHalf; ++x) std::fprintf(out, "%s%u", x ? "," : "", expected[static_cast<std::size_t>(x)] & 0xFFFFFF);
    std::fprintf(out, "]}\n");
    std::fclose(out);
    return 0;
}

// oldsystem: the launcher's own Windows layer where the system refuses what older systems
// refuse, each refusal made in this program's imports of the call (refuse.h).
//   oldsystem decode OUT    MultiByteToWideChar refuses MB_ERR_INVALID_CHARS with
//                           ERROR_INVALID_FLAGS; writes, for a table of code page 932
//                           lines, the decoding with and without the refusal, the latter
//                           three times: with the system's own stand-ins for what is no
//                           character, with such bytes dropped, and with them given a
//                           stand-in that is a real character (U+FF65, byte 0xA5)
//   oldsystem surface OUT   CreateDIBSection fails once a slot's box has a small surface and
//                           is made larger; writes what the box's image() gives then, and
//                           after the system makes surfaces again
//   oldsystem shell OUT     the launcher's shell open with ShellExecuteExA standing in, on the
//                           window thread and on a thread of work aside: writes the error
//                           modes in force before, during (which a program the shell starts
//                           would inherit) and after each call
// OUT receives one JSON object.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>

#include "json.h"
#include "probe.h"
#include "refuse.h"

#include "platform/win32/CodePageWin32.h"
#include "platform/win32/Win32Backend.h"
#include "resident/Form00.h"

namespace {

int(WINAPI* systemMultiByteToWideChar)(UINT, DWORD, LPCCH, int, LPWSTR, int) = nullptr;
HBITMAP(WINAPI* systemCreateDIBSection)(HDC, const BITMAPINFO*, UINT, void**, HANDLE, DWORD) = nullptr;
int refusals = 0;
bool surfacesFail = false;

// What a decoding without the flag makes of a byte or pair that is no character.
enum class StandIn { System, Dropped, RealCharacter };
StandIn standIn = StandIn::System;
int stoodIn = 0;  // bytes or pairs dropped or given the real character

int WINAPI withoutInvalidCharsFlag(UINT codePage, DWORD flags, LPCCH bytes, int length, LPWSTR out, int room)
{
    if (flags & MB_ERR_INVALID_CHARS) {
        ++refusals;
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (standIn == StandIn::System) return systemMultiByteToWideChar(codePage, flags, bytes, length, out, room);
    // One character at a time, each asked of the system with the flag.
    const int n = length < 0 ? lstrlenA(bytes) + 1 : length;
    std::wstring text;
    for (int i = 0; i < n;) {
        const int len = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes[i])) && i + 1 < n ? 2 : 1;
        wchar_t c[2];
        const int got = systemMultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes + i, len, c, 2);
        if (got > 0) {
            text.append(c, static_cast<std::size_t>(got));
        } else {
            ++stoodIn;
            if (standIn == StandIn::RealCharacter) text.push_back(L'\xFF65');
        }
        i += len;
    }
    if (room == 0) return static_cast<int>(text.size());
    if (static_cast<int>(text.size()) > room) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(text.begin(), text.end(), out);
    return static_cast<int>(text.size());
}

HBITMAP WINAPI failingDibSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset)
{
    if (surfacesFail) {
        ++refusals;
        if (bits) *bits = nullptr;
        return nullptr;
    }
    return systemCreateDIBSection(dc, info, usage, bits, section, offset);
}

std::wstring hex(const std::u16string& text)
{
    std::wstring out;
    wchar_t unit[8];
    for (char16_t c : text) {
        std::swprintf(unit, 8, L"%04X ", static_cast<unsigned>(c));
        out += unit;
    }
    return out;
}

// Lines as they stand in settings files: trail bytes that are a backslash (0x5C) in 表,
// ソ and 能, and the bytes that are no character, which must be kept as they are.
const char* const kLines[] = {
    "C:\\\x95\x5C\\\x94\x5C\x97\xCD.txt",                 // C:\表\能力.txt
    "D:\\\x83\x5C\x83\x74\x83\x67\\\x97\x5C\x92\xE8\x95\x5C.csv",  // D:\ソフト\予定表.csv
    "\x83\x5C\x83\x5C\x83\x5C",                             // ソソソ
    "C:\\Program Files\\App\\app.exe -x",
    "\xB1\xB2\xB3 half-width",                              // ｱｲｳ
    "C:\\\x81 odd\\\xff.txt",                               // a lead byte before a blank; 0xFF
    "C:\\\x85\x40pair\\x.txt",                              // a pair that is no character
    "C:\\\xee\x67\\\xfb\x84.txt",                           // one character with two codes
    "C:\\\x95\\\\x.exe -a",                                 // 表 then a real backslash
    "C:\\end\x82",                                          // a lead byte at the very end
    "\x80\xa0\xfd\xfe x",                                  // single bytes that are no character
    "\x81\x45 \x3f",                                        // ・ and ?, real characters
};

int decode(FILE* out)
{
    bq::platform::win32::CodePageWin32 codePage;
    std::u16string normal[std::size(kLines)];
    for (std::size_t i = 0; i < std::size(kLines); ++i) normal[i] = codePage.fromAnsi(kLines[i]);
    auto* system = replaceImport("kernel32.dll", "MultiByteToWideChar", reinterpret_cast<void*>(withoutInvalidCharsFlag));
    if (!system) return 3;
    systemMultiByteToWideChar = reinterpret_cast<decltype(systemMultiByteToWideChar)>(system);
    // Each decoding with whether it converts back to exactly the line's bytes.
    auto decoding = [&](JsonObject& o, const char* name, const char* line, const std::u16string& text) {
        o.str(name, hex(text)).flag((std::string(name) + "_keeps").c_str(), codePage.toAnsi(text) == line);
    };
    JsonArray lines;
    int stoodInBy[3] = {};
    for (std::size_t i = 0; i < std::size(kLines); ++i) {
        JsonObject o;
        decoding(o, "normal", kLines[i], normal[i]);
        const struct {
            StandIn kind;
            const char* name;
        } ways[] = {{StandIn::System, "refused"}, {StandIn::Dropped, "dropped"}, {StandIn::RealCharacter, "marked"}};
        for (const auto& way : ways) {
            standIn = way.kind;
            const int before = stoodIn;
            decoding(o, way.name, kLines[i], codePage.fromAnsi(kLines[i]));
            stoodInBy[static_cast<int>(way.kind)] += stoodIn - before;
        }
        standIn = StandIn::System;
        lines.add(o.text());
    }
    std::fprintf(out, "{\"refusals\":%d,\"dropped\":%d,\"marked\":%d,\"lines\":%s}\n", refusals,
                 stoodInBy[static_cast<int>(StandIn::Dropped)], stoodInBy[static_cast<int>(StandIn::RealCharacter)],
                 lines.text().c_str());
    return 0;
}

// The modes as a thread of the launcher meets them: the process's, and the thread's own
// where the system keeps one (0 where it keeps none).
struct Modes {
    UINT process = 0xFFFFFFFFu;
    DWORD thread = 0xFFFFFFFFu;
    std::string json() const
    {
        return "{\"process\":" + std::to_string(process) + ",\"thread\":" + std::to_string(thread) + "}";
    }
};

Modes modesHere()
{
    using GetThreadMode = DWORD(WINAPI*)();
    static const auto getThreadMode = reinterpret_cast<GetThreadMode>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadErrorMode")));
    Modes m;
    m.process = SetErrorMode(0);  // answers the mode it replaces; put back at once
    SetErrorMode(m.process);
    m.thread = getThreadMode ? getThreadMode() : 0;
    return m;
}

Modes duringShell;

BOOL WINAPI recordingShellExecute(SHELLEXECUTEINFOA* info)
{
    duringShell = modesHere();
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
    return TRUE;
}

// The shell open on the window thread, then on a thread of work aside while the window
// thread waits for it: the modes before, during (which a program the shell starts inherits
// from the process) and after each, and the window thread's while the work runs.
int shell(FILE* out)
{
    if (!replaceImport("shell32.dll", "ShellExecuteExA", reinterpret_cast<void*>(recordingShellExecute))) return 3;
    auto backend = bq::platform::Win32Backend::create();  // sets the launcher's own mode
    if (!backend) return 1;
    bq::platform::Platform& platform = backend->platform();
    const Modes before = modesHere();
    const std::int32_t answer = platform.system.shellExecute(0, nullptr, u"C:\\x.txt", nullptr, u"C:\\", 1);
    const Modes window = duringShell;
    const Modes after = modesHere();

    Modes asideBefore;
    Modes aside;
    HANDLE inside = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE carryOn = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const std::uint32_t work = platform.aside->start(u"C:\\x.txt", [&] {
        asideBefore = modesHere();
        platform.system.shellExecute(0, nullptr, u"C:\\x.txt", nullptr, u"C:\\", 1);
        aside = duringShell;
        SetEvent(inside);
        WaitForSingleObject(carryOn, 10000);  // still on its way while the window thread looks
    }, [] {});
    WaitForSingleObject(inside, 10000);
    const Modes windowWhileAside = modesHere();
    SetEvent(carryOn);
    platform.aside->settle({work}, 10000);
    std::fprintf(out,
                 "{\"before\":%s,\"during\":%s,\"after\":%s,\"answer\":%d,\"aside_before\":%s,"
                 "\"aside_during\":%s,\"window_while_aside\":%s}\n",
                 before.json().c_str(), window.json().c_str(), after.json().c_str(), static_cast<int>(answer),
                 asideBefore.json().c_str(), aside.json().c_str(), windowWhileAside.json().c_str());
    return 0;
}

int surface(FILE* out)
{
    auto* system = replaceImport("gdi32.dll", "CreateDIBSection", reinterpret_cast<void*>(failingDibSection));
    if (!system) return 3;
    systemCreateDIBSection = reinterpret_cast<decltype(systemCreateDIBSection)>(system);
    auto backend = bq::platform::Win32Backend::create();
    if (!backend) return 1;
    bq::Form00 form00(backend->platform());  // the resident form, not loaded: its window and boxes
    bq::platform::PictureBox& box = form00.window().Picture1(0);

    box.setWidth(20);  // a small surface, as each slot has while its icon is painted
    box.setPicture({});
    const bool small = box.image() != nullptr;

    surfacesFail = true;
    box.setPicture({});
    box.setWidth(1200);  // the width of a long name, and a taller box
    box.setHeight(200);
    box.hdc();
    const bq::platform::Picture whileFailing = box.image();

    surfacesFail = false;
    const bq::platform::Picture afterwards = box.image();
    BITMAP bm{};
    if (afterwards) GetObjectW(handleFrom32<HBITMAP>(afterwards->handle), sizeof bm, &bm);
    std::fprintf(out, "{\"refusals\":%d,\"small\":%s,\"while_failing\":%s,\"afterwards\":[%ld,%ld]}\n", refusals,
                 small ? "true" : "false", whileFailing ? "true" : "false", bm.bmWidth, bm.bmHeight);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) return 2;
    FILE* out = _wfopen(argv[2], L"wb");
    if (!out) return 1;
    int code = 2;
    if (std::wcscmp(argv[1], L"decode") == 0) code = decode(out);
    if (std::wcscmp(argv[1], L"surface") == 0) code = surface(out);
    if (std::wcscmp(argv[1], L"shell") == 0) code = shell(out);
    std::fclose(out);
    return code;
}

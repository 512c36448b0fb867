#include "platform/win32/CodePageWin32.h"

#include <vector>

#include "platform/win32/WinCommon.h"

namespace bq::platform::win32 {

namespace {

constexpr char16_t kRawByteBase = 0xDC00;  // U+DC80..U+DCFF stand for the bytes 0x80..0xFF

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isRawByte(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// Characters the code page lacks become its default character. No best-fit mapping
// ('é' stays '?', not 'e'), so that a text either survives the trip or visibly does not;
// systems that do not know the flag convert without it.
void appendAnsi(Bytes& out, TextView run) {
    if (run.empty()) return;
    auto src = reinterpret_cast<const wchar_t*>(run.data());
    int len = static_cast<int>(run.size());
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    int n = WideCharToMultiByte(CP_ACP, flags, src, len, nullptr, 0, nullptr, nullptr);
    if (n <= 0 && GetLastError() == ERROR_INVALID_FLAGS) {
        flags = 0;
        n = WideCharToMultiByte(CP_ACP, flags, src, len, nullptr, 0, nullptr, nullptr);
    }
    if (n <= 0) return;
    std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(n));
    WideCharToMultiByte(CP_ACP, flags, src, len, out.data() + at, n, nullptr, nullptr);
}

// The codes that the code page's own table gives the single bytes 0xA0 and 0xFD to 0xFF,
// which are no character: they convert back to those bytes, so only their codes tell.
bool isStandInForByte(char16_t c) { return c >= 0xF8F0 && c <= 0xF8F3; }

// Decodes `bytes` when every byte belongs to a valid character; false otherwise.
// Systems that refuse the flag that reports invalid characters decode without it. There a
// byte that is no character decodes all the same, into a stand-in of the system's choosing,
// or is dropped (systems before Vista may do either). So without the flag a decoding counts
// only when it converts back to exactly the bytes it came from, whatever the stand-ins are;
// a character that has two codes then counts only in the code it converts back to, and in
// the other the bytes are kept as they are, as for any byte that is no character.
bool decodeStrict(std::string_view bytes, Text& out) {
    int len = static_cast<int>(bytes.size());
    DWORD flags = MB_ERR_INVALID_CHARS;
    int n = MultiByteToWideChar(CP_ACP, flags, bytes.data(), len, nullptr, 0);
    if (n <= 0 && GetLastError() == ERROR_INVALID_FLAGS) {
        flags = 0;
        n = MultiByteToWideChar(CP_ACP, flags, bytes.data(), len, nullptr, 0);
    }
    if (n <= 0) return false;
    std::vector<wchar_t> buf(static_cast<std::size_t>(n));
    n = MultiByteToWideChar(CP_ACP, flags, bytes.data(), len, buf.data(), n);
    if (n <= 0) return false;
    const TextView decoded(reinterpret_cast<const char16_t*>(buf.data()), static_cast<std::size_t>(n));
    if (flags == 0) {
        for (char16_t c : decoded)
            if (isStandInForByte(c)) return false;
        Bytes back;
        appendAnsi(back, decoded);
        if (back != bytes) return false;
    }
    out.append(decoded);
    return true;
}

}  // namespace

// The bytes that may follow a lead byte in the double-byte code pages of the East Asian
// systems (0x40 to 0xFC but 0x7F).
static bool isTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

Bytes CodePageWin32::toAnsi(TextView text) const {
    Bytes out;
    out.reserve(text.size() * 2);
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A low surrogate that completes a pair is a character, not a kept byte.
        if (isRawByte(text[i]) && !(i > 0 && isHighSurrogate(text[i - 1]))) {
            appendAnsi(out, text.substr(runStart, i - runStart));
            out.push_back(static_cast<char>(text[i] - kRawByteBase));
            runStart = i + 1;
        }
    }
    appendAnsi(out, text.substr(runStart));
    return out;
}

Text CodePageWin32::fromAnsi(std::string_view bytes) const {
    Text out;
    if (bytes.empty() || decodeStrict(bytes, out)) return out;

    // Some bytes are no character: decode one character at a time and keep the others.
    out.clear();
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char16_t>(b));
            ++i;
            continue;
        }
        std::size_t len = IsDBCSLeadByteEx(CP_ACP, b) ? 2 : 1;
        if (i + len <= bytes.size() && decodeStrict(bytes.substr(i, len), out)) {
            i += len;
        } else if (len == 2 && i + 1 < bytes.size() && isTrailByte(static_cast<unsigned char>(bytes[i + 1]))) {
            // A lead byte whose pair is no character takes its trail byte with it, as the
            // system's own conversion does. Left behind, the trail byte could start a
            // character that converts back to other bytes (some characters have two
            // codes), and the lead byte would then pair with those: the line would
            // change on its way back to the file.
            const auto trail = static_cast<unsigned char>(bytes[i + 1]);
            out.push_back(static_cast<char16_t>(kRawByteBase + b));
            out.push_back(trail < 0x80 ? static_cast<char16_t>(trail) : static_cast<char16_t>(kRawByteBase + trail));
            i += 2;
        } else {
            out.push_back(static_cast<char16_t>(kRawByteBase + b));
            ++i;
        }
    }
    return out;
}

// Kept here, with the conversions, rather than with the other helpers of WinCommon.h: the
// console tool uses the files and the code page only, and needs no window or drawing library.
std::string ansi(TextView text) { return CodePageWin32().toAnsi(text); }
Text fromAnsi(std::string_view bytes) { return CodePageWin32().fromAnsi(bytes); }

}  // namespace bq::platform::win32

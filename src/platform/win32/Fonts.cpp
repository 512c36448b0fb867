#include "platform/win32/Fonts.h"

#include <cmath>

namespace bq::platform::win32 {

namespace {

// The designed face first; the rest are Japanese fixed-pitch gothic faces found on
// systems without it.
constexpr const wchar_t* kFaces[] = {
    L"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF",  // ＭＳ ゴシック
    L"MS Gothic",
    L"IPAGothic",
    L"IPA\u30B4\u30B7\u30C3\u30AF",  // IPAゴシック
    L"VL Gothic",
    L"Takao Gothic",
};

OwnedFont makeFont(const wchar_t* face, int height, bool bold) {
    return OwnedFont(CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN,
                                 face));
}

// True when the font the system realised draws Japanese: its character set is Shift-JIS
// and it has a glyph for a katakana letter.
bool drawsJapanese(HFONT font) {
    ScreenDc screen;
    if (!screen.get()) return false;
    Selected selected(screen.get(), font);
    TEXTMETRICW metrics{};
    if (!GetTextMetricsW(screen.get(), &metrics) || metrics.tmCharSet != SHIFTJIS_CHARSET) return false;
    WORD glyph = 0xFFFF;
    const wchar_t katakana = L'\u30B4';
    return GetGlyphIndicesW(screen.get(), &katakana, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 && glyph != 0xFFFF;
}

int heightForPoints(double points) {
    ScreenDc screen;
    int dpi = screen.get() ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 96;
    return -static_cast<int>(std::lround(points * dpi / 72.0));
}

}  // namespace

OwnedFont createFormFont(double points, bool bold) {
    int height = heightForPoints(points);
    OwnedFont first = makeFont(kFaces[0], height, bold);
    if (!first || drawsJapanese(first.get())) return first;
    for (const wchar_t* face : kFaces) {
        if (face == kFaces[0]) continue;
        OwnedFont candidate = makeFont(face, height, bold);
        if (candidate && drawsJapanese(candidate.get())) return candidate;
    }
    return first;
}

}  // namespace bq::platform::win32

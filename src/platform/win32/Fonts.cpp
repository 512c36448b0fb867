#include "platform/win32/Fonts.h"

#include <cmath>

#include "platform/win32/LateBound.h"

namespace bq::platform::win32 {

namespace {

// The designed face first; the rest are Japanese fixed-pitch gothic faces found on
// systems without it.
constexpr const char16_t* kFaces[] = {
    u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF",  // ＭＳ ゴシック
    u"MS Gothic",
    u"IPAGothic",
    u"IPA\u30B4\u30B7\u30C3\u30AF",  // IPAゴシック
    u"VL Gothic",
    u"Takao Gothic",
};

OwnedFont makeFont(const char16_t* face, int height, bool bold) {
    return OwnedFont(CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN,
                                 ansi(face).c_str()));
}

// True when the font the system realised draws Japanese: its character set is Shift-JIS
// and it has a glyph for a katakana letter.
bool drawsJapanese(HFONT font) {
    ScreenDc screen;
    if (!screen.get()) return false;
    Selected selected(screen.get(), font);
    TEXTMETRICA metrics{};
    if (!GetTextMetricsA(screen.get(), &metrics) || metrics.tmCharSet != SHIFTJIS_CHARSET) return false;
    // Where the system cannot be asked for glyphs (before Windows 2000), the character set
    // has to do.
    const auto glyphIndices = nt().GetGlyphIndicesW;
    if (!glyphIndices) return true;
    WORD glyph = 0xFFFF;
    const wchar_t katakana = L'\u30B4';
    return glyphIndices(screen.get(), &katakana, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 && glyph != 0xFFFF;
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
    for (const char16_t* face : kFaces) {
        if (face == kFaces[0]) continue;
        OwnedFont candidate = makeFont(face, height, bold);
        if (candidate && drawsJapanese(candidate.get())) return candidate;
    }
    return first;
}

}  // namespace bq::platform::win32

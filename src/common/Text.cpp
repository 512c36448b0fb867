/*
 * Converts text between UTF-8 and the program's UTF-16 Text, and supplies small helpers for
 * trimming, 1-based slicing, case folding and decimal formatting. The functions keep no state.
 * foldCase is the single folding rule behind both equalIgnoringCase and foldedCase, so those two
 * always agree.
 */
#include "common/Text.h"

namespace bq {

// The lead byte decides the sequence length, and continuation bytes are masked with 0x3F without
// their top bits being checked. A stray continuation byte, an invalid lead byte, or a sequence cut
// short by the end of input each give U+FFFD and advance one byte.
Text fromUtf8(std::string_view utf8) {
    Text out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6 && i + 1 < utf8.size()) {
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            len = 2;
        } else if ((c >> 4) == 0xE && i + 2 < utf8.size()) {
            cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
            len = 3;
        } else if ((c >> 3) == 0x1E && i + 3 < utf8.size()) {
            cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 12) |
                 ((static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(utf8[i + 3]) & 0x3Fu);
            len = 4;
        }
        i += len;
        // Code points above the basic plane become a surrogate pair. For example, U+1F600 minus
        // 0x10000 is 0xF600, which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string toUtf8(TextView t) {
    std::string out;
    out.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        char32_t cp = t[i];
        // Only a high surrogate directly followed by a low one is joined; any other surrogate unit
        // goes through the three-byte branch as it stands.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (t[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

Text trimBlanks(TextView t) {
    std::size_t b = 0, e = t.size();
    while (b < e && t[b] == u' ') ++b;
    while (e > b && t[e - 1] == u' ') --e;
    return Text(t.substr(b, e - b));
}

Text upperAscii(TextView t) {
    Text out(t);
    for (auto& c : out) c = upperAscii(c);
    return out;
}

Text leftChars(TextView t, std::size_t count) { return Text(t.substr(0, count)); }

// For example, midChars(u"abcdef", 3, 2) takes substr(2, 2) and gives "cd"; a start of 0, or one
// past the last character, gives empty text.
Text midChars(TextView t, std::size_t start, std::size_t count) {
    if (start < 1 || start > t.size()) return Text();
    return Text(t.substr(start - 1, count));
}

namespace {
// Maps an upper-case letter of the listed ranges to lower case and returns every other character
// unchanged. 0xD7 (the multiplication sign) and 0x3A2 have no lower-case partner and are skipped;
// 0x400–0x40F move 80 places, to 0x450–0x45F.
char16_t foldCase(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<char16_t>(c + 32);  // full-width Latin
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 32);  // Latin-1
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<char16_t>(c + 32);  // Greek
    if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);  // Cyrillic
    if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
    return c;
}
}  // namespace

bool equalIgnoringCase(TextView a, TextView b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldCase(a[i]) != foldCase(b[i])) return false;
    return true;
}

Text foldedCase(TextView t) {
    Text out(t);
    for (auto& c : out) c = foldCase(c);
    return out;
}

Text decimal(long long v) {
    // By hand rather than through the C library's formatting, which would bring all of
    // printf into the executable for this one use.
    char16_t digits[24];
    std::size_t n = 0;
    // Negating in unsigned arithmetic keeps the most negative long long from overflowing; its 19
    // digits fit easily in the 24 slots.
    unsigned long long magnitude = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    // Digits come out least significant first and are reversed below, and the do-while gives "0"
    // for zero. For example, -305 stores 5, 0, 3 and returns "-305".
    do {
        digits[n++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    Text out;
    if (v < 0) out.push_back(u'-');
    while (n > 0) out.push_back(digits[--n]);
    return out;
}

}  // namespace bq

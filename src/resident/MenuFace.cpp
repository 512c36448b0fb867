#include "resident/MenuFace.h"

#include <algorithm>

#include "common/FindText.h"

namespace bq {

Text menuIconPath(TextView entry) {
    std::int32_t p = findFirst(upperAscii(entry), u".EXE");
    return p != 0 ? leftChars(entry, static_cast<std::size_t>(p) + 3) : Text(entry);
}

Text menuDisplayName(TextView entry) {
    const auto end = static_cast<std::int32_t>(entry.size()) + 1;
    std::int32_t d = findFirst(entry, u".");
    if (d == 0) d = end;
    std::int32_t s = findLast(leftChars(entry, static_cast<std::size_t>(d - 1)), u"\\");
    std::int32_t h = findFirst(entry, u"への");
    if (h == 0) h = end;
    std::int32_t e = std::min(d, h);
    if (e > s + 1) return midChars(entry, static_cast<std::size_t>(s) + 1, static_cast<std::size_t>(e - s - 1));
    return trimBlanks(entry);
}

std::int32_t AnsiByteLength(TextView text, const platform::CodePage& codePage) { return codePage.byteLength(text); }

std::int16_t menuFaceWidth(std::int32_t bytes) {
    const std::int64_t w = 6LL * std::max<std::int32_t>(bytes, 0) + 30;
    return static_cast<std::int16_t>(std::min<std::int64_t>(w, INT16_MAX));
}

}  // namespace bq

#include "platform/headless/HeadlessCodePage.h"

#include <iconv.h>

#include <stdexcept>

namespace bq::platform::headless {

namespace {
iconv_t handle(void* h) { return static_cast<iconv_t>(h); }

// Converts `in` completely or not at all; true on success.
bool convert(void* cd, const char* in, std::size_t inLen, std::string& out) {
    iconv(handle(cd), nullptr, nullptr, nullptr, nullptr);
    char buffer[16];
    char* src = const_cast<char*>(in);
    std::size_t left = inLen;
    out.clear();
    while (left > 0) {
        char* dst = buffer;
        std::size_t room = sizeof buffer;
        std::size_t r = iconv(handle(cd), &src, &left, &dst, &room);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
    }
    char* dst = buffer;
    std::size_t room = sizeof buffer;
    if (iconv(handle(cd), nullptr, nullptr, &dst, &room) == static_cast<std::size_t>(-1)) return false;
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    return true;
}

bool isLeadByte932(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool isTrailByte932(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
}  // namespace

HeadlessCodePage::HeadlessCodePage() {
    toWide_ = iconv_open("UTF-16LE", "CP932");
    fromWide_ = iconv_open("CP932", "UTF-16LE");
    if (toWide_ == reinterpret_cast<void*>(-1) || fromWide_ == reinterpret_cast<void*>(-1))
        throw std::runtime_error("iconv has no CP932");
}

HeadlessCodePage::~HeadlessCodePage() {
    iconv_close(handle(toWide_));
    iconv_close(handle(fromWide_));
}

Bytes HeadlessCodePage::toAnsi(TextView text) const {
    Bytes out;
    out.reserve(text.size() * 2);
    std::string piece;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        if (c >= 0xDC80 && c <= 0xDCFF) {  // a byte that was no character when read
            out.push_back(static_cast<char>(c - 0xDC00));
            continue;
        }
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            ++i;  // no ANSI code page holds characters beyond the first plane
            out.push_back('?');
            continue;
        }
        char units[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        if (convert(fromWide_, units, 2, piece) && !piece.empty())
            out += piece;
        else
            out.push_back('?');
    }
    return out;
}

Text HeadlessCodePage::fromAnsi(std::string_view bytes) const {
    Text out;
    out.reserve(bytes.size());
    std::string wide;
    auto append = [&](const std::string& utf16le) {
        for (std::size_t k = 0; k + 1 < utf16le.size(); k += 2)
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(utf16le[k]) |
                                                (static_cast<unsigned char>(utf16le[k + 1]) << 8)));
    };
    for (std::size_t i = 0; i < bytes.size();) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        const bool lead = isLeadByte932(b);
        if (lead && i + 1 < bytes.size() && convert(toWide_, bytes.data() + i, 2, wide) && wide.size() == 2) {
            append(wide);
            i += 2;
            continue;
        }
        // A lead byte whose pair is no character takes its trail byte with it, as the
        // system's conversion does. Left behind, the trail byte could start a character
        // that converts back to other bytes (the code page has two codes for some), and
        // the lead byte would then pair with those: the line would change on its way
        // back to the file.
        if (lead && i + 1 < bytes.size() && isTrailByte932(static_cast<unsigned char>(bytes[i + 1]))) {
            const auto trail = static_cast<unsigned char>(bytes[i + 1]);
            out.push_back(static_cast<char16_t>(0xDC00 + b));
            out.push_back(trail < 0x80 ? trail : static_cast<char16_t>(0xDC00 + trail));
            i += 2;
            continue;
        }
        if (!lead && convert(toWide_, bytes.data() + i, 1, wide) && wide.size() == 2) {
            append(wide);
            ++i;
            continue;
        }
        out.push_back(static_cast<char16_t>(0xDC00 + b));
        ++i;
    }
    return out;
}

}  // namespace bq::platform::headless

/*
 * Builds the 88-byte NOTIFYICONDATAA records that add and remove the tray icon. Each 32-bit field
 * is written at its fixed offset. Both records share the header of size, window and icon id. The
 * add record also sets the flags, the callback message, the icon handle and the tip.
 */
#include "resident/TrayIcon.h"

namespace bq {

namespace {
// Writes the lowest byte first, the little-endian order of the record's fields.
void put32(platform::NotifyRecord& r, std::size_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) r.bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

platform::NotifyRecord baseRecord(platform::Handle window) {
    platform::NotifyRecord r;
    put32(r, 0, 88);
    put32(r, 4, window);
    put32(r, 8, kTrayIconId);
    return r;
}
}  // namespace

std::array<std::uint8_t, 64> trayTip(TextView title, const platform::CodePage& codePage) {
    std::array<std::uint8_t, 64> tip;
    tip.fill(' ');
    std::size_t used = 0;
    for (std::size_t i = 0; i < title.size();) {
        // One character at a time, a surrogate pair together, so no cut falls inside one.
        std::size_t len = (title[i] >= 0xD800 && title[i] < 0xDC00 && i + 1 < title.size()) ? 2 : 1;
        Bytes b = codePage.toAnsi(title.substr(i, len));
        // The loop stops before the first character that would pass 63 bytes, so used stays at
        // most 63 and the NUL below fits.
        if (used + b.size() > 63) break;
        for (char c : b) tip[used++] = static_cast<std::uint8_t>(c);
        i += len;
    }
    tip[used] = 0;
    return tip;
}

platform::NotifyRecord trayAddRecord(platform::Handle window, platform::Handle icon, TextView title,
                                     const platform::CodePage& codePage) {
    platform::NotifyRecord r = baseRecord(window);
    put32(r, 12, 7);  // NIF_MESSAGE | NIF_ICON | NIF_TIP
    put32(r, 16, kTrayCallback);
    put32(r, 20, icon);
    auto tip = trayTip(title, codePage);
    // The 64 tip bytes fill offsets 24 to 87, the rest of the record.
    std::copy(tip.begin(), tip.end(), r.bytes.begin() + 24);
    return r;
}

platform::NotifyRecord trayDeleteRecord(platform::Handle window) { return baseRecord(window); }

}  // namespace bq

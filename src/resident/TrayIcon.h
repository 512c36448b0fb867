#pragma once
// The notification-area record: NOTIFYICONDATAA in its first form, 88 bytes.
#include "platform/Platform.h"

namespace bq {

inline constexpr std::uint32_t kNimAdd = 0, kNimDelete = 2;
inline constexpr std::uint32_t kTrayIconId = 1;
inline constexpr std::uint32_t kTrayCallback = 0x200;  // WM_MOUSEMOVE: the message number arrives as x

// The 64-byte tip: the title in the code page, cut to whole characters within 63 bytes
// so that a NUL always ends it, then blanks to the end of the field.
std::array<std::uint8_t, 64> trayTip(TextView title, const platform::CodePage& codePage);

platform::NotifyRecord trayAddRecord(platform::Handle window, platform::Handle icon, TextView title,
                                     const platform::CodePage& codePage);
platform::NotifyRecord trayDeleteRecord(platform::Handle window);

}  // namespace bq

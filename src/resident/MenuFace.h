#pragma once
// How a launch entry shows in the tray menu: which file gives its icon, its short name,
// and how wide its face is.
#include <cstdint>

#include "platform/Platform.h"

namespace bq {

// The entry up to and including the first ".EXE" (any letter case, the entry's own case
// kept), or the whole entry when it has none.
Text menuIconPath(TextView entry);
// The text between the last "\" and the earlier of the first "." and the first "への";
// the whole entry, trimmed, when nothing stands between them.
Text menuDisplayName(TextView entry);
// The byte length of the text in the system's ANSI code page.
std::int32_t AnsiByteLength(TextView text, const platform::CodePage& codePage);
// 6 pixels a byte plus 30, in 16-bit arithmetic; a width beyond its range is held at
// the largest one instead of wrapping round to a negative width.
std::int16_t menuFaceWidth(std::int32_t bytes);

}  // namespace bq

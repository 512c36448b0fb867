#pragma once
#include <string>

#include "platform/win32/WinCommon.h"

namespace bq::platform::win32 {

// The forms' Japanese fixed-pitch font ("ＭＳ ゴシック", character set 128) at a size in
// points. When the system maps that face onto a font without Japanese glyphs (Wine
// without the Microsoft fonts), another Japanese gothic face that exists is taken.
OwnedFont createFormFont(double points, bool bold);

// The face the system really chose for a font, for diagnostics.
std::wstring actualFace(HFONT font);

}  // namespace bq::platform::win32

#pragma once
#include "platform/win32/WinCommon.h"

namespace bq::platform::win32 {

// The forms' Japanese fixed-pitch font ("ＭＳ ゴシック", character set 128) at a size in
// points. When the system maps that face onto a font without Japanese glyphs (Wine
// without the Microsoft fonts), another Japanese gothic face that exists is taken.
OwnedFont createFormFont(double points, bool bold);

// The form font, made when something first draws with it: a resident launcher with no
// entry never loads a Japanese font file at all.
class LazyFormFont {
public:
    LazyFormFont(double points, bool bold) : points_(points), bold_(bold) {}
    HFONT get() {
        if (!made_) {
            font_ = createFormFont(points_, bold_);
            made_ = true;
        }
        return font_.get();
    }

private:
    double points_;
    bool bold_;
    bool made_ = false;
    OwnedFont font_;
};

}  // namespace bq::platform::win32

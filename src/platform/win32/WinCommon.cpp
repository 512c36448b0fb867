/*
 * Converts between twips and screen pixels, reports exceptions caught at handler boundaries to the
 * debugger, and wraps handles in pictures that destroy them by kind. Each axis reads its
 * twips-per-pixel ratio once, and both conversion directions reuse it.
 */
#include "platform/win32/WinCommon.h"

#include <cmath>
#include <exception>
#include <string>

namespace bq::platform::win32 {

namespace {

double twipsPerPixel(int axis) {
    ScreenDc screen;
    // With no screen DC or a zero reading, 96 dpi is used: 1440 / 96 gives 15 twips per pixel, and
    // 120 dpi gives 12.
    int dpi = screen.get() ? GetDeviceCaps(screen.get(), axis) : 0;
    return 1440.0 / (dpi > 0 ? dpi : 96);
}

int roundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

void releaseByKind(const PictureObject& p) {
    switch (p.kind) {
    case PictureKind::Icon: DestroyIcon(fromHandle<HICON>(p.handle)); break;
    case PictureKind::Bitmap: DeleteObject(fromHandle<HGDIOBJ>(p.handle)); break;
    case PictureKind::Metafile: DeleteMetaFile(fromHandle<HMETAFILE>(p.handle)); break;
    case PictureKind::EnhMetafile: DeleteEnhMetaFile(fromHandle<HENHMETAFILE>(p.handle)); break;
    }
}

}  // namespace

double screenTwipsPerPixelX() {
    // This is read on the first call only, so a later change of the screen's dpi is not seen.
    static const double value = twipsPerPixel(LOGPIXELSX);
    return value;
}
double screenTwipsPerPixelY() {
    static const double value = twipsPerPixel(LOGPIXELSY);
    return value;
}
int twipsToPixelsX(double twips) { return roundHalfEven(twips / screenTwipsPerPixelX()); }
int twipsToPixelsY(double twips) { return roundHalfEven(twips / screenTwipsPerPixelY()); }

void reportStrayException(const char* where) noexcept {
    std::string text = "Bramblequill: exception escaped a handler in ";
    text += where;
    try {
        // Called from a catch block only: the exception being handled is the one to name.
        if (std::exception_ptr current = std::current_exception()) std::rethrow_exception(current);
    } catch (const std::exception& e) {
        text += ": ";
        text += e.what();
    } catch (...) {
    }
    text += "\n";
    OutputDebugStringA(text.c_str());
}

Picture makeOwnedPicture(PictureKind kind, Handle handle, Handle palette, std::int32_t xExtent,
                         std::int32_t yExtent) {
    // A null handle gives an empty picture, so no release ever runs on it.
    if (handle == 0) return {};
    return makePicture(kind, handle, releaseByKind, palette, xExtent, yExtent);
}

}  // namespace bq::platform::win32

#include "platform/win32/SurfaceBox.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/win32/LateBound.h"

namespace bq::platform::win32 {

namespace {

// The layout of a surface's bits: 32 bits a pixel, top-down.
BITMAPINFO surfaceLayout(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = std::max(width, 1);
    info.bmiHeader.biHeight = -std::max(height, 1);  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

OwnedBitmap createSurfaceBitmap(HDC reference, int width, int height, void** bits) {
    BITMAPINFO info = surfaceLayout(width, height);
    return OwnedBitmap(CreateDIBSection(reference, &info, DIB_RGB_COLORS, bits, nullptr, 0));
}

// The ground: the system's button face, or the colour `back`.
void fillBackground(HDC dc, int width, int height, const std::optional<COLORREF>& back) {
    RECT all{0, 0, std::max(width, 1), std::max(height, 1)};
    if (!back) {
        FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
        return;
    }
    const COLORREF old = SetBkColor(dc, *back);
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);  // fills with the background colour
    SetBkColor(dc, old);
}

int roundPixels(double v) { return static_cast<int>(std::nearbyint(v)); }

// A memory DC holding a 1 x 1 bitmap in the screen's format. A bitmap made compatible
// with it is of the screen's kind, as one made compatible with the screen's own DC, without
// asking the display for a DC every time: under Wine that costs more than all the rest of
// composing a menu face. Made when first needed, and again after the display changed mode.
class ScreenFormat {
public:
    HDC dc() {
        if (!dc_) {
            ScreenDc screen;
            OwnedMemoryDc dc(CreateCompatibleDC(screen.get()));
            OwnedBitmap one(CreateCompatibleBitmap(screen.get(), 1, 1));
            if (!dc || !one) return nullptr;
            original_ = SelectObject(dc.get(), one.get());
            dc_ = std::move(dc);
            bitmap_ = std::move(one);
        }
        return dc_.get();
    }
    void forget() {
        if (dc_) SelectObject(dc_.get(), original_);
        dc_.reset();
        bitmap_.reset();
    }
    ~ScreenFormat() { forget(); }

private:
    OwnedMemoryDc dc_;
    OwnedBitmap bitmap_;
    HGDIOBJ original_ = nullptr;
};

ScreenFormat& screenFormat() {
    static ScreenFormat format;
    return format;
}

bool iconSize(HICON icon, int& width, int& height) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return false;
    BITMAP bm{};
    HBITMAP measured = info.hbmColor ? info.hbmColor : info.hbmMask;
    bool ok = measured && GetObjectA(measured, sizeof bm, &bm) == sizeof bm;
    if (ok) {
        width = bm.bmWidth;
        height = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;  // a mask-only icon stacks AND and XOR
    }
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return ok;
}

// Stretches the pixels `from` of the bitmap onto `to` (may be mirrored).
void stretchBitmap(HDC dc, HBITMAP bitmap, const RECT& to, const RECT& from) {
    // HALFTONE averages the pixels that a shrink puts together. The 9x family does not
    // have it, and may accept the mode all the same and ignore it, so the system's family
    // decides, not the call's answer. Left in the DC's default mode, a shrink would AND the
    // pixels of each row and column together into a dark picture, so there whole rows and
    // columns are left out instead.
    if (ntFamily()) {
        SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
    } else {
        SetStretchBltMode(dc, COLORONCOLOR);
    }
    const int toWidth = to.right - to.left, toHeight = to.bottom - to.top;
    const int fromWidth = from.right - from.left, fromHeight = from.bottom - from.top;
    // A colour bitmap's pixels are read as they are and stretched from memory: selecting it
    // into a DC to stretch it from there costs Wine far more, for the same pixels. (A
    // monochrome one takes the destination's colours when it is blitted, so it is.)
    BITMAP bm{};
    if (GetObjectA(bitmap, sizeof bm, &bm) == sizeof bm && bm.bmBitsPixel * bm.bmPlanes >= 15) {
        BITMAPINFO layout = surfaceLayout(bm.bmWidth, bm.bmHeight);
        layout.bmiHeader.biHeight = bm.bmHeight;  // bottom-up: rows counted from the bottom
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(bm.bmWidth) * static_cast<std::size_t>(bm.bmHeight));
        if (GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight), pixels.data(), &layout, DIB_RGB_COLORS) ==
            bm.bmHeight) {
            StretchDIBits(dc, to.left, to.top, toWidth, toHeight, from.left, bm.bmHeight - from.bottom, fromWidth,
                          fromHeight, pixels.data(), &layout, DIB_RGB_COLORS, SRCCOPY);
            return;
        }
    }
    OwnedMemoryDc source(CreateCompatibleDC(dc));
    if (!source) return;
    Selected selected(source.get(), bitmap);
    StretchBlt(dc, to.left, to.top, toWidth, toHeight, source.get(), from.left, from.top, fromWidth, fromHeight,
               SRCCOPY);
}

// Draws the whole picture stretched into `target` (pixels; may be mirrored).
void stretchPicture(HDC dc, const PictureObject& picture, int width, int height, const RECT& target) {
    int tw = target.right - target.left, th = target.bottom - target.top;
    switch (picture.kind) {
    case PictureKind::Bitmap:
        stretchBitmap(dc, fromHandle<HBITMAP>(picture.handle), target, RECT{0, 0, width, height});
        break;
    case PictureKind::Icon:
        DrawIconEx(dc, target.left, target.top, fromHandle<HICON>(picture.handle), tw, th, 0, nullptr, DI_NORMAL);
        break;
    case PictureKind::EnhMetafile:
        PlayEnhMetaFile(dc, fromHandle<HENHMETAFILE>(picture.handle), &target);
        break;
    case PictureKind::Metafile: {
        int saved = SaveDC(dc);
        SetMapMode(dc, MM_ANISOTROPIC);
        SetViewportOrgEx(dc, target.left, target.top, nullptr);
        SetViewportExtEx(dc, tw, th, nullptr);
        PlayMetaFile(dc, fromHandle<HMETAFILE>(picture.handle));
        RestoreDC(dc, saved);
        break;
    }
    }
}

// Along one axis: the whole destination pixels that a picture of `size` pixels paints
// when the source coordinate `s` maps onto destination `d` at `ratio` (positive), within
// the destination's extent `d` to `d + extent` and the surface's `limit` pixels, and the
// source pixels that map onto them.
struct Span {
    int to = 0, toLength = 0, from = 0, fromLength = 0;
    bool empty() const { return toLength <= 0 || fromLength <= 0; }
};

Span paintedSpan(double d, double extent, double s, double ratio, int size, int limit) {
    const double lo = std::max({std::min(d, d + extent), d - s * ratio, 0.0});
    const double hi = std::min({std::max(d, d + extent), d + (size - s) * ratio, static_cast<double>(limit)});
    Span span;
    span.to = roundPixels(lo);
    span.toLength = roundPixels(hi) - span.to;
    span.from = roundPixels(s + (span.to - d) / ratio);
    span.fromLength = roundPixels(s + (span.to + span.toLength - d) / ratio) - span.from;
    return span;
}

}  // namespace

void screenModeChanged() { screenFormat().forget(); }

bool pictureSize(const PictureObject& picture, int& width, int& height) {
    switch (picture.kind) {
    case PictureKind::Bitmap: {
        BITMAP bm{};
        if (GetObjectA(fromHandle<HBITMAP>(picture.handle), sizeof bm, &bm) != sizeof bm) return false;
        width = bm.bmWidth;
        height = bm.bmHeight;
        return true;
    }
    case PictureKind::Icon: return iconSize(fromHandle<HICON>(picture.handle), width, height);
    case PictureKind::EnhMetafile: {
        ENHMETAHEADER header{};
        if (!GetEnhMetaFileHeader(fromHandle<HENHMETAFILE>(picture.handle), sizeof header, &header)) return false;
        width = header.rclBounds.right - header.rclBounds.left + 1;
        height = header.rclBounds.bottom - header.rclBounds.top + 1;
        return true;
    }
    case PictureKind::Metafile: {  // extents in HIMETRIC
        ScreenDc screen;
        if (!screen.get()) return false;
        width = MulDiv(picture.xExtent, GetDeviceCaps(screen.get(), LOGPIXELSX), 2540);
        height = MulDiv(picture.yExtent, GetDeviceCaps(screen.get(), LOGPIXELSY), 2540);
        return width > 0 && height > 0;
    }
    }
    return false;
}

void drawPictureAt(HDC dc, const PictureObject& picture, int x, int y) {
    if (picture.kind == PictureKind::Icon) {  // an icon picture is drawn as DrawIcon draws it
        DrawIcon(dc, x, y, fromHandle<HICON>(picture.handle));
        return;
    }
    int width = 0, height = 0;
    if (!pictureSize(picture, width, height)) return;
    if (picture.kind == PictureKind::Bitmap) {
        OwnedMemoryDc source(CreateCompatibleDC(dc));
        if (!source) return;
        Selected selected(source.get(), fromHandle<HBITMAP>(picture.handle));
        BitBlt(dc, x, y, width, height, source.get(), 0, 0, SRCCOPY);
        return;
    }
    RECT target{x, y, x + width, y + height};
    stretchPicture(dc, picture, width, height, target);
}

SurfaceBox::SurfaceBox(std::shared_ptr<LazyFormFont> font, BoxUnits units, double outerWidth, double outerHeight)
    : font_(std::move(font)), units_(units), outerWidth_(outerWidth), outerHeight_(outerHeight) {
    pixelWidth_ = innerPixels(outerWidth_);
    pixelHeight_ = innerPixels(outerHeight_);
}

// The surface is made when something is first drawn on it: most of the menu's 31 boxes
// are never drawn on, and a launcher with few entries should not hold 31 bitmaps. A new
// picture, too, goes onto the surface only when something draws there or reads it: a menu
// face that was composed before is put on its box and handed to the menu untouched.
HDC SurfaceBox::surfaceDc() {
    if (!dc_) {
        dc_.reset(CreateCompatibleDC(nullptr));  // a memory DC for the screen
        // Text goes onto the surface without a box behind it.
        SetBkMode(dc_.get(), TRANSPARENT);
    }
    if (!surface_ || surfaceWidth_ != pixelWidth_ || surfaceHeight_ != pixelHeight_) {
        void* bits = nullptr;
        OwnedBitmap made = createSurfaceBitmap(dc_.get(), pixelWidth_, pixelHeight_, &bits);
        if (!made) return dc_.get();
        surfaceBits_ = bits;
        HGDIOBJ previous = SelectObject(dc_.get(), made.get());
        if (!originalBitmap_) originalBitmap_ = previous;
        surface_ = std::move(made);
        surfaceWidth_ = pixelWidth_;
        surfaceHeight_ = pixelHeight_;
        pending_ = true;  // a new surface starts with the background and the picture
    }
    if (pending_) {
        pending_ = false;
        clear();
        if (picture_) {
            // What the surface was when the picture was set, and every size since, cut it.
            const int saved = SaveDC(dc_.get());
            IntersectClipRect(dc_.get(), 0, 0, clipWidth_, clipHeight_);
            drawPictureAt(dc_.get(), *picture_, 0, 0);
            RestoreDC(dc_.get(), saved);
        }
    }
    return dc_.get();
}

Handle SurfaceBox::hdc() {
    HDC dc = surfaceDc();
    if (font_ && !originalFont_) {
        if (HFONT font = font_->get()) originalFont_ = SelectObject(dc, font);
    }
    return toHandle(dc);
}

SurfaceBox::~SurfaceBox() {
    if (!dc_) return;
    // The DC gives back what it held before the bitmap and the font are deleted.
    if (originalFont_) SelectObject(dc_.get(), originalFont_);
    if (originalBitmap_) SelectObject(dc_.get(), originalBitmap_);
}

int SurfaceBox::innerPixels(double outer) const {
    return std::max(0, roundPixels(outer / units_.containerPerPixel) - 2 * kBorder);
}

void SurfaceBox::setWidth(double w) {
    outerWidth_ = w;
    resizeSurface(innerPixels(outerWidth_), pixelHeight_);
}

void SurfaceBox::setHeight(double h) {
    outerHeight_ = h;
    resizeSurface(pixelWidth_, innerPixels(outerHeight_));
}

void SurfaceBox::resizeSurface(int width, int height) {
    if (width == pixelWidth_ && height == pixelHeight_) return;
    if (!surface_ || pending_) {
        // Nothing drawn that must stay: the surface is made at its new size when next needed.
        clipWidth_ = std::min(clipWidth_, width);
        clipHeight_ = std::min(clipHeight_, height);
        pixelWidth_ = width;
        pixelHeight_ = height;
        return;
    }
    void* bits = nullptr;
    OwnedBitmap grown = createSurfaceBitmap(dc_.get(), width, height, &bits);
    if (!grown) return;
    {
        // What was drawn stays; the new area gets the background.
        OwnedMemoryDc scratch(CreateCompatibleDC(dc_.get()));
        Selected selected(scratch.get(), grown.get());
        fillBackground(scratch.get(), width, height, groundColour());
        BitBlt(scratch.get(), 0, 0, std::min(width, pixelWidth_), std::min(height, pixelHeight_), dc_.get(), 0, 0,
               SRCCOPY);
    }
    SelectObject(dc_.get(), grown.get());
    surface_ = std::move(grown);
    surfaceBits_ = bits;
    pixelWidth_ = surfaceWidth_ = width;
    pixelHeight_ = surfaceHeight_ = height;
}

// A surface starts afresh in the system's colours as they are now: the user may have
// changed them since the last face was drawn.
void SurfaceBox::clear() {
    if (!dc_) return;
    SetTextColor(dc_.get(), ground_ ? ground_->text : GetSysColor(COLOR_BTNTEXT));
    SetBkColor(dc_.get(), ground_ ? ground_->back : GetSysColor(COLOR_BTNFACE));
    fillBackground(dc_.get(), pixelWidth_, pixelHeight_, groundColour());
}

void SurfaceBox::setPicture(Picture p) {
    picture_ = std::move(p);
    // The surface starts afresh when next needed; an undrawn one is clear already.
    pending_ = picture_ || surface_;
    clipWidth_ = pixelWidth_;
    clipHeight_ = pixelHeight_;
}

Picture SurfaceBox::image() {
    if (pixelWidth_ <= 0 || pixelHeight_ <= 0) return {};
    surfaceDc();
    // A surface of the box's size could not be made (the 9x family's small GDI heap): the
    // one there, if any, is smaller, and its pixels are not the box's.
    if (!surface_ || surfaceWidth_ != pixelWidth_ || surfaceHeight_ != pixelHeight_) return {};
    HDC format = screenFormat().dc();
    if (!surfaceBits_ || !format) return {};
    // A bitmap of the screen's kind, filled from the surface's bits: selecting it into a
    // DC to copy onto it costs Wine a great deal more, for the same pixels.
    OwnedBitmap copy(CreateCompatibleBitmap(format, pixelWidth_, pixelHeight_));
    if (!copy) return {};
    GdiFlush();  // what was drawn on the surface is in its bits
    const BITMAPINFO layout = surfaceLayout(pixelWidth_, pixelHeight_);
    if (SetDIBits(format, copy.get(), 0, static_cast<UINT>(pixelHeight_), surfaceBits_, &layout, DIB_RGB_COLORS) == 0)
        return {};
    return makeOwnedPicture(PictureKind::Bitmap, toHandle(copy.release()));
}

void SurfaceBox::paintPicture(const PictureBox& source, double dx, double dy, double dw, double dh, double sx,
                              double sy, double sw, double sh) {
    Picture picture = source.picture();
    if (!picture || sw == 0 || sh == 0) return;
    int width = 0, height = 0;
    if (!pictureSize(*picture, width, height) || width <= 0 || height <= 0) return;

    // All eight numbers are in this box's scale units.
    const double perPixel = units_.scalePerPixel;
    dx /= perPixel, dy /= perPixel, dw /= perPixel, dh /= perPixel;
    sx /= perPixel, sy /= perPixel, sw /= perPixel, sh /= perPixel;
    const double rx = dw / sw, ry = dh / sh;

    HDC dc = surfaceDc();
    if (picture->kind == PictureKind::Bitmap && rx > 0 && ry > 0) {
        // Only the part of the picture that lands on the surface is stretched, from exactly
        // the source pixels that map onto whole destination pixels: a 32-pixel icon at one
        // half becomes 16 pixels, wherever the rest of a larger picture would have gone.
        const Span across = paintedSpan(dx, dw, sx, rx, width, pixelWidth_);
        const Span down = paintedSpan(dy, dh, sy, ry, height, pixelHeight_);
        if (across.empty() || down.empty()) return;
        stretchBitmap(dc, fromHandle<HBITMAP>(picture->handle),
                      RECT{across.to, down.to, across.to + across.toLength, down.to + down.toLength},
                      RECT{across.from, down.from, across.from + across.fromLength, down.from + down.fromLength});
        return;
    }

    // Icons and metafiles draw whole: the picture is placed at the scale that maps the
    // source rectangle onto the destination, clipped to the latter.
    RECT whole{roundPixels(dx - sx * rx), roundPixels(dy - sy * ry), roundPixels(dx + (width - sx) * rx),
               roundPixels(dy + (height - sy) * ry)};
    RECT clip{roundPixels(std::min(dx, dx + dw)), roundPixels(std::min(dy, dy + dh)),
              roundPixels(std::max(dx, dx + dw)), roundPixels(std::max(dy, dy + dh))};
    int saved = SaveDC(dc);
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    stretchPicture(dc, *picture, width, height, whole);
    RestoreDC(dc, saved);
}

}  // namespace bq::platform::win32

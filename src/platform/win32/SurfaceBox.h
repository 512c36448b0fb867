#pragma once
#include <memory>
#include <optional>

#include "platform/Platform.h"
#include "platform/win32/Fonts.h"
#include "platform/win32/WinCommon.h"

namespace bq::platform::win32 {

// How a picture box measures: its outer size in the units of the form that holds it,
// its inner drawing in its own scale units; both given as units per pixel.
struct BoxUnits {
    double containerPerPixel = 1.0;
    double scalePerPixel = 1.0;
};

// A picture box that is no window: a persistent drawing surface (a memory DC holding a
// 32-bit DIB section) with the forms runtime's semantics. The outer size includes the
// default sunken border, two pixels on each side, which is never drawn on.
class SurfaceBox final : public PictureBox {
public:
    // `font` is the form's font; the box selects it into its DC and shares its ownership.
    SurfaceBox(std::shared_ptr<LazyFormFont> font, BoxUnits units, double outerWidth, double outerHeight);
    ~SurfaceBox() override;
    SurfaceBox(const SurfaceBox&) = delete;
    SurfaceBox& operator=(const SurfaceBox&) = delete;

    bool visible() const override { return visible_; }
    void setVisible(bool v) override { visible_ = v; }
    bool enabled() const override { return enabled_; }
    void setEnabled(bool e) override { enabled_ = e; }
    double left() const override { return left_; }
    double top() const override { return top_; }
    double width() const override { return outerWidth_; }
    double height() const override { return outerHeight_; }
    void setTop(double t) override { top_ = t; }
    void setWidth(double w) override;
    void setHeight(double h) override;

    Picture picture() const override { return picture_; }
    void setPicture(Picture p) override;
    Picture image() override;
    // The DC with the form's font selected, which is made on this first need.
    Handle hdc() override;
    double scaleWidth() const override { return pixelWidth_ * units_.scalePerPixel; }
    double scaleHeight() const override { return pixelHeight_ * units_.scalePerPixel; }
    void paintPicture(const PictureBox& source, double dx, double dy, double dw, double dh, double sx, double sy,
                      double sw, double sh) override;

    // The ground and text colours the surface starts afresh with from now on; none: the
    // system's button face and text, as it is now.
    struct Ground {
        COLORREF back = 0, text = 0;
    };
    void setGround(std::optional<Ground> ground) { ground_ = ground; }

    int pixelWidth() const { return pixelWidth_; }
    int pixelHeight() const { return pixelHeight_; }

private:
    static constexpr int kBorder = 2;

    int innerPixels(double outer) const;
    void resizeSurface(int width, int height);
    void clear();
    std::optional<COLORREF> groundColour() const {
        return ground_ ? std::optional<COLORREF>(ground_->back) : std::nullopt;
    }
    HDC surfaceDc();

    std::shared_ptr<LazyFormFont> font_;
    BoxUnits units_;
    double left_ = 0, top_ = 0;
    double outerWidth_, outerHeight_;
    bool visible_ = true, enabled_ = true;

    OwnedMemoryDc dc_;
    OwnedBitmap surface_;  // selected into dc_ while it is the surface
    void* surfaceBits_ = nullptr;  // its pixels
    HGDIOBJ originalBitmap_ = nullptr;
    HGDIOBJ originalFont_ = nullptr;
    int pixelWidth_ = 0, pixelHeight_ = 0;      // the inner size
    int surfaceWidth_ = 0, surfaceHeight_ = 0;  // the size of surface_
    Picture picture_;
    // The surface is still to start afresh with picture_, cut to clipWidth_ x clipHeight_.
    bool pending_ = false;
    int clipWidth_ = 0, clipHeight_ = 0;
    std::optional<Ground> ground_;
};

// Draws `picture` with its top-left corner at (x, y) at its own size, as the runtime
// puts a box's Picture.
void drawPictureAt(HDC dc, const PictureObject& picture, int x, int y);

// The display changed mode (its colour depth, say): pictures made from a box from now on
// take the screen's new format.
void screenModeChanged();

// The picture's own size in pixels; false when it has none.
bool pictureSize(const PictureObject& picture, int& width, int& height);

}  // namespace bq::platform::win32

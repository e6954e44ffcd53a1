#pragma once
// The per-pixel effect that lights the image as a spotlight does: each
// sample is scaled by a factor that falls off as the inverse of the pixel's
// distance from the spot centre (intensity / 32 at distance radius). One to
// three samples, and padded RGB, are multiplied by it; four samples (inks)
// are divided by it, so that they lighten near the centre too. Samples of 8
// and 16 bits only; five and six samples are refused at freeze, as is an
// indexed image (the factor depends on a pixel's position). The spot keeps
// its place and size at every scale.

#include "IgcMath/IgcRectArea.h"
#include "ImfOp/ImfOp_Filter1x1.h"

class ImfOp_CenterSpot : public ImfOp_Filter1x1 {
public:
    using Ptr = IgcSmartPointer<ImfOp_CenterSpot>;

    // intensity in 1/32; radius and the offsets of the centre from the
    // image's middle in full-resolution pixels.
    ImfOp_CenterSpot(IgcRectArea area, int intensity, int radius, int offsetX, int offsetY);
    ImfOp_CenterSpot(ImfOp_CenterSpot const& o);
    ~ImfOp_CenterSpot() override;

    static Ptr Create(IgcRectArea const& area, int intensity, int radius, int offsetX, int offsetY)
    {
        return Ptr(new ImfOp_CenterSpot(area, intensity, radius, offsetX, offsetY));
    }

    int intensity() const noexcept { return Intens_; }
    int radius() const noexcept { return Rad_; }
    int offsetX() const noexcept { return Hor_; }
    int offsetY() const noexcept { return Ver_; }

    // Refuses an indexed image and five or six samples, then freezes the leaf.
    void freeze() override;
    void filter_(IrsRas const& ras) const override;
    // The alpha plane is never changed.
    void filterAlpha_(IrsRas const& alpha) const override;
    IgcSmartPointer<ImfNode> clone_() const override;

    static bool Supports(IrsPixelType t) noexcept;

private:
    int Intens_;
    int Rad_;
    int Hor_;
    int Ver_;
};

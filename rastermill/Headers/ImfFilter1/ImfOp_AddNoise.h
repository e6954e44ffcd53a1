#pragma once
// The per-pixel effect that adds random noise, uniform or Gaussian, one
// value per pixel shared by its samples (monochromatic) or one per sample.
// Every sample of 8 or 16 bits takes noise alike, pads included, up to six
// components; other widths get none. The noise is added to premultiplied
// samples and the raster returns in its own type. New generators are seeded
// on every call, so a tile computed again differs; reduced scales are made
// from full-resolution tiles. An indexed image is refused at freeze: noise
// on index numbers means nothing.

#include "IgcMath/IgcRectArea.h"
#include "ImfOp/ImfOp_Filter1x1.h"

class ImfOp_AddNoise : public ImfOp_Filter1x1 {
public:
    using Ptr = IgcSmartPointer<ImfOp_AddNoise>;

    // amount: percent of 512 sample steps (negative adds nothing); uniform 0
    // is Gaussian; monochromatic 0 is one value per sample.
    ImfOp_AddNoise(IgcRectArea area, int amount, int uniform, int monochromatic);
    ImfOp_AddNoise(ImfOp_AddNoise const& o);
    ~ImfOp_AddNoise() override;

    static Ptr Create(IgcRectArea const& area, int amount, int uniform, int monochromatic)
    {
        return Ptr(new ImfOp_AddNoise(area, amount, uniform, monochromatic));
    }

    int amount() const noexcept { return Amount_; }
    int uniform() const noexcept { return NoiseType_; }
    int monochromatic() const noexcept { return Grayscale_; }

    // Refuses an indexed image, then freezes the leaf.
    void freeze() override;
    // 0 at scale 1.0, 1 at every other scale: noise is made at full
    // resolution only.
    int scaleHandling_(double scale) const override;
    void filter_(IrsRas const& ras) const override;
    // The alpha plane is never changed.
    void filterAlpha_(IrsRas const& alpha) const override;
    IgcSmartPointer<ImfNode> clone_() const override;

    // The uniform interval 0 .. range: amount * 512 / 100 in 64 bits, 0 for
    // a negative amount, capped to the int range.
    static int Range(int amount) noexcept;

private:
    int Amount_;
    int NoiseType_;
    int Grayscale_;
};

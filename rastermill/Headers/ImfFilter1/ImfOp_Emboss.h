#pragma once
// Emboss: every sample becomes the middle grey (127, 32767) plus strength
// percent of its difference from the sample at the offset (cos a, sin a) x
// distance (a the angle in degrees, 0 towards increasing x, 90 towards
// increasing y; each rounded half away from zero), truncated toward zero
// and clamped. The margin follows the distance (at least 20), so the offset
// always reads inside the source. 8- and 16-bit samples with one to six
// components, every sample alike (pads too); other sample types get the
// source. An indexed image is refused at freeze.

#include "IgcMath/IgcRectArea.h"
#include "IgcMath/IgcXY.h"
#include "ImfOp/ImfOp_FilterNxN.h"

class ImfOp_Emboss : public ImfOp_FilterNxN {
public:
    using Ptr = IgcSmartPointer<ImfOp_Emboss>;

    // A distance beyond 2^24 pixels is refused (ImfOpEx_Unsupported).
    ImfOp_Emboss(IgcRectArea area, int distance, int angle, int strength);
    // The parameters and the area; not attached, not frozen.
    ImfOp_Emboss(ImfOp_Emboss const& o);
    ~ImfOp_Emboss() override;

    static Ptr Create(IgcRectArea const& area, int distance, int angle, int strength)
    {
        return Ptr(new ImfOp_Emboss(area, distance, angle, strength));
    }

    int distance() const noexcept { return Radius_; }
    int angle() const noexcept { return Angle_; }
    int strength() const noexcept { return Amount_; }
    // The offset of the sample each sample is compared with.
    IgcXY offset() const noexcept;

    // Refuses an indexed predecessor, then freezes the leaf.
    void freeze() override;
    void filter_(IrsRas const& dst, IrsRas const& src) const override;
    // A plain copy of the source alpha.
    void filterAlpha_(IrsRas const& dst, IrsRas const& src) const override;
    IgcSmartPointer<ImfNode> clone_() const override;

private:
    int Radius_;
    int Angle_;
    int Amount_;
};

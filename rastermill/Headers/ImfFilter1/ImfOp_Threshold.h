#pragma once
// Threshold: an 8-bit image turned into two tones by a lightness of each
// pixel against an integer threshold, white above it and black otherwise.
// One sample: the sample; two: their mean; RGB (three samples or with a pad):
// the luma of red, green and blue found by role (other three-sample types
// take their samples in order), the pad left alone; four samples of ink:
// 255 minus the mean of the non-zero inks, written as black ink alone.
// Other widths are left as they are; five and six samples are refused at
// freeze. An indexed image keeps its index samples: freeze thresholds its
// colour map instead.

#include "IgcMath/IgcRectArea.h"
#include "ImfOp/ImfOp_Filter1x1.h"

class ImfOp_Threshold : public ImfOp_Filter1x1 {
public:
    using Ptr = IgcSmartPointer<ImfOp_Threshold>;

    ImfOp_Threshold(IgcRectArea area, int threshold);
    ImfOp_Threshold(ImfOp_Threshold const& o);
    ~ImfOp_Threshold() override;

    static Ptr Create(IgcRectArea const& area, int threshold) { return Ptr(new ImfOp_Threshold(area, threshold)); }

    int threshold() const noexcept { return threshold_; }

    // (306 R + 601 G + 117 B) >> 10.
    static int Lightness(int r, int g, int b) noexcept { return (306 * r + 601 * g + 117 * b) >> 10; }

    // Refuses five and six samples, thresholds an inherited colour map, then
    // freezes the leaf.
    void freeze() override;
    void filter_(IrsRas const& ras) const override;
    // The alpha plane is never changed.
    void filterAlpha_(IrsRas const& alpha) const override;
    IgcSmartPointer<ImfNode> clone_() const override;

    // Whether the rule covers the type (other widths are covered: they stay).
    static bool Supports(IrsPixelType t) noexcept;

private:
    int threshold_;
};

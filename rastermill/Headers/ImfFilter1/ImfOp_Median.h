#pragma once
// Median: every pixel becomes a median of the square window of side
// 2 r + 1 around it (r the radius, at most 10; 0 or below copies). Per
// component (wholePixel 0) each sample is its component's median; whole
// pixel (any other value) copies the window pixel whose component sum
// FindMedium selects among the window's sums. 8- and 16-bit samples with one
// to six components, every sample alike (pads too); other sample types get
// the source. An indexed image is refused at freeze.

#include "IgcMath/IgcRectArea.h"
#include "ImfOp/ImfOp_FilterNxN.h"

// The index of the entry selected as the median of values[0 .. count - 1],
// each in 0 .. maxValue: a bisection of a threshold t from maxValue / 2 by
// steps maxValue / 4, maxValue / 8, ... towards equal counts above and at or
// below it, then the largest entry at most t (more entries at or below) or
// the smallest in t .. maxValue; of equal entries the last. 0 when none
// qualifies. Windows are numbered column by column (x, then y).
int FindMedium(int const* values, int count, int maxValue);

class ImfOp_Median : public ImfOp_FilterNxN {
public:
    using Ptr = IgcSmartPointer<ImfOp_Median>;

    ImfOp_Median(IgcRectArea area, int radius, int wholePixel);
    // The parameters and the area; not attached, not frozen.
    ImfOp_Median(ImfOp_Median const& o);
    ~ImfOp_Median() override;

    static Ptr Create(IgcRectArea const& area, int radius, int wholePixel)
    {
        return Ptr(new ImfOp_Median(area, radius, wholePixel));
    }

    int radius() const noexcept { return Radius_; }
    int wholePixel() const noexcept { return Grayscale_; }

    // Refuses an indexed predecessor, then freezes the leaf.
    void freeze() override;
    void filter_(IrsRas const& dst, IrsRas const& src) const override;
    // A plain copy of the source alpha.
    void filterAlpha_(IrsRas const& dst, IrsRas const& src) const override;
    IgcSmartPointer<ImfNode> clone_() const override;

private:
    int Radius_;
    int Grayscale_;
};

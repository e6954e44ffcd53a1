#pragma once
// Find edges: every sample becomes the Sobel magnitude m = |gx| + |gy| of
// its 3x3 neighbourhood, 0 below T = threshold x M (M the largest sample,
// T truncated) and at most M, drawn inverted (M - m, dark edges on light)
// for one to three components and every RGB type, padded ones included,
// and as m for the other four-component types (CMYK). 8- and 16-bit
// samples, pads alike; other sample types get the source. An indexed image
// and five or six components are refused at freeze.

#include "IgcMath/IgcRectArea.h"
#include "ImfOp/ImfOp_FilterNxN.h"

class ImfOp_FindEdge : public ImfOp_FilterNxN {
public:
    using Ptr = IgcSmartPointer<ImfOp_FindEdge>;

    ImfOp_FindEdge(IgcRectArea area, double threshold);
    // The parameter and the area; not attached, not frozen.
    ImfOp_FindEdge(ImfOp_FindEdge const& o);
    ~ImfOp_FindEdge() override;

    static Ptr Create(IgcRectArea const& area, double threshold) { return Ptr(new ImfOp_FindEdge(area, threshold)); }

    double threshold() const noexcept { return threshold_; }

    // Refuses an indexed predecessor and five or six components (whose
    // inversion has no rule), then freezes the leaf.
    void freeze() override;
    // 0 at scale 1.0 alone: reduced views are reductions of full scale.
    int scaleHandling_(double scale) const override;
    void filter_(IrsRas const& dst, IrsRas const& src) const override;
    // A plain copy of the source alpha.
    void filterAlpha_(IrsRas const& dst, IrsRas const& src) const override;
    IgcSmartPointer<ImfNode> clone_() const override;

private:
    double threshold_;
};

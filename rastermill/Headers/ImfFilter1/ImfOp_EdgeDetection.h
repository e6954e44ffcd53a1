#pragma once
// Edge detection: every sample becomes the larger of a horizontal and a
// vertical one-sided difference over its 3x3 neighbourhood, negative ones
// counting 0, at most M. h = left column - right column; Sobel weights
// (operatorKind 0: 1 2 1) take v = row above - row below, Prewitt weights
// (any other value: 1 1 1) v = row below - row above. 8- and 16-bit samples
// with one to six components, every sample alike; other sample types get
// the source. An indexed image is refused at freeze.

#include "IgcMath/IgcRectArea.h"
#include "ImfOp/ImfOp_FilterNxN.h"

class ImfOp_EdgeDetection : public ImfOp_FilterNxN {
public:
    using Ptr = IgcSmartPointer<ImfOp_EdgeDetection>;

    ImfOp_EdgeDetection(IgcRectArea area, int operatorKind);
    // The parameter and the area; not attached, not frozen.
    ImfOp_EdgeDetection(ImfOp_EdgeDetection const& o);
    ~ImfOp_EdgeDetection() override;

    static Ptr Create(IgcRectArea const& area, int operatorKind)
    {
        return Ptr(new ImfOp_EdgeDetection(area, operatorKind));
    }

    int operatorKind() const noexcept { return Mode_; }

    // Refuses an indexed predecessor, then freezes the leaf.
    void freeze() override;
    // 0 at scale 1.0 alone: reduced views are reductions of full scale.
    int scaleHandling_(double scale) const override;
    void filter_(IrsRas const& dst, IrsRas const& src) const override;
    // A plain copy of the source alpha.
    void filterAlpha_(IrsRas const& dst, IrsRas const& src) const override;
    IgcSmartPointer<ImfNode> clone_() const override;

private:
    int Mode_;
};

#pragma once
// Despeckle: a pixel none of whose components has a 3x3 Sobel gradient
// |G| with |G| / M above the threshold (M the largest sample) becomes the
// weighted mean (1 2 1 / 2 2 2 / 1 2 1) / 14 of its neighbourhood, component
// by component; any other pixel is an edge and is copied whole. 8- and
// 16-bit samples with one to six components, every sample alike; other
// sample types get the source. An indexed image is refused at freeze.

#include "IgcMath/IgcRectArea.h"
#include "ImfOp/ImfOp_FilterNxN.h"

class ImfOp_Despeckle : public ImfOp_FilterNxN {
public:
    using Ptr = IgcSmartPointer<ImfOp_Despeckle>;

    ImfOp_Despeckle(IgcRectArea area, double threshold);
    // The threshold and the area; not attached, not frozen.
    ImfOp_Despeckle(ImfOp_Despeckle const& o);
    ~ImfOp_Despeckle() override;

    static Ptr Create(IgcRectArea const& area, double threshold) { return Ptr(new ImfOp_Despeckle(area, threshold)); }

    double threshold() const noexcept { return threshold_; }

    // Refuses an indexed predecessor, then freezes the leaf.
    void freeze() override;
    void filter_(IrsRas const& dst, IrsRas const& src) const override;
    // A plain copy of the source alpha.
    void filterAlpha_(IrsRas const& dst, IrsRas const& src) const override;
    IgcSmartPointer<ImfNode> clone_() const override;

private:
    double threshold_;
};

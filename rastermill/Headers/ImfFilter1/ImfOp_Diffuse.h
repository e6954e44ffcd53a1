#pragma once
// Diffuse: every pixel takes a source pixel displaced by (dx, dy), each
// drawn in -r .. r (r the radius, at most 10), per sample unchanged (mode
// 0), the smaller of it and the pixel's own (1, darkening) or the larger (2,
// lightening); in CMYK types 1 and 2 exchange so that 1 still darkens. A
// radius below 1 or another mode copies the source. Each call seeds a
// Park-Miller generator with a fresh IgcRandomRaw::UniqueSeed and draws dx
// then dy per pixel, each read before the step, so no two computations of a
// tile agree. 8- and 16-bit samples with one to six components, every
// sample alike (pads too); other sample types get the source. An indexed
// image is refused at freeze.

#include "IgcMath/IgcRectArea.h"
#include "ImfOp/ImfOp_FilterNxN.h"

class ImfOp_Diffuse : public ImfOp_FilterNxN {
public:
    using Ptr = IgcSmartPointer<ImfOp_Diffuse>;

    ImfOp_Diffuse(IgcRectArea area, int radius, int mode);
    // The parameters and the area; not attached, not frozen.
    ImfOp_Diffuse(ImfOp_Diffuse const& o);
    ~ImfOp_Diffuse() override;

    static Ptr Create(IgcRectArea const& area, int radius, int mode)
    {
        return Ptr(new ImfOp_Diffuse(area, radius, mode));
    }

    int radius() const noexcept { return Radius_; }
    int mode() const noexcept { return Mode_; }

    // Refuses an indexed predecessor, then freezes the leaf.
    void freeze() override;
    void filter_(IrsRas const& dst, IrsRas const& src) const override;
    // A plain copy of the source alpha.
    void filterAlpha_(IrsRas const& dst, IrsRas const& src) const override;
    IgcSmartPointer<ImfNode> clone_() const override;

private:
    int Radius_;
    int Mode_;
};

// In-place mutation of a raster handle: the store changes itself when it
// can; otherwise the change is refused or this handle takes a copy or a view.

#include "Irs/IrsRas.h"

namespace {
constexpr char const* CantMutate = "IrsBuf can't mutate";
}

void IrsRas::rasterize() const
{
    IrsBuf& b = storeW_();
    if (b.isRaster() && (!b.hasAlpha() || b.alphaIsRaster()))
        return;
    if (!b.canMutateRasterize())
        ThrowUnsupported(CantMutate, IGC_WHERE);
    b.mutateRasterize();
}

void IrsRas::alphaRasterize() const
{
    IrsBuf& b = storeW_();
    if (b.isRaster() && b.alphaIsRaster())
        return;
    if (!b.canMutateRasterizePlusAlpha())
        ThrowUnsupported(CantMutate, IGC_WHERE);
    b.mutateRasterizePlusAlpha();
}

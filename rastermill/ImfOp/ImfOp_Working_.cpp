/*
 * Makes raster handles through ScaledRas_, a subclass that can set the rectangle, offset and scale
 * of its base directly.
 */
#include "ImfOp_Working_.h"

#include "Irs/IrsBuf.h"
#include "Irs/IrsSpec.h"

namespace {

// A handle whose scale value is set: the raster handle has no setter.
class ScaledRas_ : public IrsRas {
public:
    ScaledRas_(IgcSmartPointer<IrsBuf> const& buf, IgcXY at, double scale) : IrsRas(buf)
    {
        pos(at);
        scale_ = scale;
    }
    explicit ScaledRas_(IrsRasConst const& r)
        : IrsRas(IgcSmartPointer<IrsBuf>(const_cast<IrsBuf*>(r.bufRawConst())))
    {
        rect_ = r.rect();
        offset_ = r.offset();
        scale_ = r.scale();
    }
};

}  // namespace

IrsRas ImfOp_detail::WorkingRas(IrsRas const& ras, IrsPixelType type)
{
    if (type == ras.bufRawConst()->pixelType())
        return ras;
    // The clone is cut from the buffer, so the rectangle is first moved into buffer coordinates: a
    // corner at (10, 10) with offset (-8, -8) is buffer pixel (2, 2).
    IgcRect const inBuf(ras.rect().mn() + ras.offset(), ras.rect().mx() + ras.offset());
    IgcSmartPointer<IrsBuf> const clone = ras.bufRawConst()->clone(IrsSpec(type, inBuf, 1.0));
    return ScaledRas_(clone, ras.rect().mn(), ras.scale());
}

IrsRas ImfOp_detail::AsRas(IrsRasConst const& r) { return ScaledRas_(r); }

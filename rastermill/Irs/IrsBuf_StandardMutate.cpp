// The standard buffer: in-place changes that move no pixel (pun, matte
// inversion, symmetry, colour space, colour map). Each changes a few fields
// under the pixel lock, so its cost does not depend on the buffer's size.

#include "Irs/IrsBuf_Standard.h"

#include "IrsBuf_StandardSamples.h"

#include "IgcMath/IgcMat3x2.h"
#include "Irs/IrsSymmetryXform.h"

using namespace IrsStd_detail;

void IrsBuf_Standard::mutatePun_(IrsPixelType const& pt)
{
    if (pixelTypeD.numComps() != pt.numComps() || pixelTypeD.datatype() != pt.datatype())
        ThrowUnsupported("pun attempted with differently shaped pixeltypes",
                         IgcWhere::CreateRaw("IrsBuf_Standard.cpp", 867));
    IgcSmartPointer<IrsBuf> dropped;  // released after the hold
    WriteHold hold(structLockD);
    if (pixelTypeD.isIndexed() && !pt.isIndexed()) {
        // Without its colour map the buffer has no alpha of its own: opaque.
        dropped = std::move(cmapD);
        cmapD = nullptr;
        solidAlphaD.setOne(pt.map());
    }
    pixelTypeD = pt;
}

void IrsBuf_Standard::mutateInvertMatte_()
{
    WriteHold hold(structLockD);
    IrsPixelType t = pixelTypeD;
    t.invert();
    pixelTypeD = t;
}

void IrsBuf_Standard::mutateSymmetry_(IgcSymmetry const& s)
{
    WriteHold structHold(structLockD);
    ReadHold alphaHold(alphaLockD);
    IgcMat3x2 const m(s, IgcFXY(0, 0));
    // Everything is computed before anything changes, so a failure (of the
    // alpha plane, or an increment past 32 bits) leaves both planes as they
    // were.
    IgcXY const incs = incsNow_();
    IgcFXY const ni = IgcFXY(incs) * m;
    IgcXY const newIncs(IgcMath_detail::NarrowWhole(IgcFXY::round(ni.x)),
                        IgcMath_detail::NarrowWhole(IgcFXY::round(ni.y)));
    // Where the new axes run: +-1 along the old x, +-2 along the old y; a
    // minus sign puts the new origin at the far end of that old axis.
    IgcFXY const axes = IgcFXY(1, 2) * m;
    int const ax = int(IgcFXY::round(axes.x));
    int const ay = int(IgcFXY::round(axes.y));
    int64_t const farX = int64_t(incs.x) * (dimD.x > 0 ? dimD.x - 1 : 0);
    int64_t const farY = int64_t(incs.y) * (dimD.y > 0 ? dimD.y - 1 : 0);
    int64_t o = 0;
    if (ax == -1)
        o = farX;
    else if (ax == -2)
        o = farY;
    if (ay == -2)
        o += farY;
    else if (ay == -1)
        o += farX;
    IgcRect const r = IrsSymmetryXform(rdim(), m);
    IgcXY const newDim(IgcMath_detail::Narrow(r.width()), IgcMath_detail::Narrow(r.height()));
    if (alphaD)
        alphaD->mutateSymmetry(s);
    dimD = newDim;
    incsD.store(newIncs, std::memory_order_release);
    bufpInc_(o);
}

void IrsBuf_Standard::mutateColorSpace_(IgcSmartPointer<VccColorSpace> cs)
{
    IgcSmartPointer<VccColorSpace> dropped;
    WriteHold hold(structLockD);
    if (colorSpaceD.get() != cs.get()) {
        dropped = colorSpaceD;
        colorSpaceD = cs;
    }
}

void IrsBuf_Standard::cmap_(IrsBuf* map)
{
    IgcSmartPointer<IrsBuf> dropped;
    WriteHold hold(structLockD);
    if (cmapD.get() != map) {
        dropped = cmapD;
        cmapD = map;
    }
}

// The standard buffer: fills, solid values, the alpha plane and value cases.
//
// A plane stays one shared value for as long as it can: a fill of the whole
// buffer makes it so again, and a fill of a part changes the form only when
// the part would change.

#include "Irs/IrsBuf_Standard.h"

#include "IrsBuf_StandardSamples.h"

#include "Igc/IgcSpinHold.h"

#include <utility>

using namespace IrsStd_detail;

namespace {

bool IsIndexMap(Irs::Map m) noexcept { return m >= Irs::MapInd1 && m <= Irs::MapInd16; }

// Zero, One or Solid for components 0 to n - 1 of a value in the map.
Irs::ValueCase Classify(IrsBufSolid const& v, Irs::Map map, int n)
{
    bool const known = (map >= Irs::Normal1 && map <= Irs::DS228) || map == Irs::MapDouble;
    if (!known)
        Irs::ThrowUnsupported("Unexpected Irs::Map", IgcWhere::CreateRaw("IrsSwitchMapNoInd.h", 67));
    IgcDataTypeId const dt = Irs::DatatypeOf(map);
    IrsBufSolid ref = IrsBufSolid();
    ref.setZero(map);
    if (v.equal(ref, dt, n))
        return Irs::Zero;
    ref.setOne(map);
    if (v.equal(ref, dt, n))
        return Irs::One;
    return Irs::Solid;
}

// r clipped to (0,0)-dim.
IgcRect Clipped(IgcRect const& r, IgcXY dim) noexcept
{
    IgcRect c = r;
    c.intersect1D(IgcRect(IgcXY(0, 0), dim), IgcCoordIndex_X);
    c.intersect1D(IgcRect(IgcXY(0, 0), dim), IgcCoordIndex_Y);
    return c;
}

}  // namespace

// ---- The colour plane.

void IrsBuf_Standard::fill_(IgcRect const& rect, IrsBufSolid const& value)
{
    IrsPixelType const pt = pixelTypeD;
    IgcDataTypeId const dt = pt.datatype();
    int const n = pt.numComps();
    if (hasClientIncsFlag()) {
        // Fixed increments are never given up for one shared pixel.
        rasterFill(rect, value);
    } else if (rect == rdim()) {
        IrsBufSolid v = value;
        if (pt.isInverted())
            v.invert(pt.map());
        WriteHold hold(structLockD);
        if (isRaster())
            L_rasterAlloc(IgcXY(0, 0));
        SwitchDataType(dt, [&](auto d) {
            WritePixel<decltype(d)::value>(Samples<decltype(d)::value>::Get(bufpD), v, n);
        });
    } else {
        if (!isRaster()) {
            IrsBufSolid v = value;
            if (pt.isInverted())
                v.invert(pt.map());
            bool same = false;
            {
                // A reader's hold, so the pixel compared is not being replaced.
                ReadHold hold(structLockD);
                if (!isRaster()) {
                    IrsBufSolid s = IrsBufSolid();
                    getSolid(s);
                    same = v.equal(s, dt, n);
                }
            }
            if (same) {
                setHasContents_();
                return;
            }
            mutateRasterize();
        }
        rasterFill(rect, value);
    }
    setHasContents_();
}

void IrsBuf_Standard::rasterFill(IgcRect const& rect, IrsBufSolid const& value)
{
    IrsPixelType const pt = pixelTypeD;
    IrsBufSolid v = value;
    if (pt.isInverted())
        v.invert(pt.map());
    int const n = pt.numComps();
    // Clipped only now: a rectangle reaching outside is still a part.
    IgcRect const r = Clipped(rect, dimD);
    if (!r.isEmpty()) {
        SwitchDataType(pt.datatype(), [&](auto d) {
            constexpr IgcDataTypeId D = decltype(d)::value;
            IrsTAccessR<D> acc;
            acc.access(this, r, r.mn());
            FillRect<D>(acc.ptr(), acc.incs(), r.width(), r.height(), v, n);
            acc.unaccess();
        });
    }
    setHasContents_();
}

void IrsBuf_Standard::rasterFill(IgcRect const& rect, IrsBufSolid1 const& value)
{
    // Every component takes the one value.
    IrsBufSolid v = IrsBufSolid();
    IgcDataTypeId const dt = pixelTypeD.datatype();
    for (int k = 0; k < pixelTypeD.numComps(); ++k)
        v.copyFrom(value, dt, k);
    rasterFill(rect, v);
}

void IrsBuf_Standard::getSolid(IrsBufSolid& out) const
{
    int const n = pixelTypeD.numComps();
    SwitchDataType(pixelTypeD.datatype(), [&](auto d) {
        using S = Samples<decltype(d)::value>;
        ReadPixel<decltype(d)::value>(typename S::CPtr(S::Get(bufpD)), out, n);
    });
}

Irs::ValueCase IrsBuf_Standard::valueCase_() const
{
    bool const inv = pixelTypeD.isInverted();
    if (isRaster())
        return inv ? RasterInv : Raster;
    if (pixelTypeD.isIndexed())
        return Solid;
    IrsBufSolid s = IrsBufSolid();
    {
        // Read holds nest, so this is safe inside an open access too.
        ReadHold hold(structLockD);
        if (isRaster())
            return inv ? RasterInv : Raster;
        getSolid(s);
    }
    ValueCase const c = Classify(s, pixelTypeD.map(), pixelTypeD.numComps());
    if (inv && c != Solid)
        return c == Zero ? One : Zero;
    return c;
}

// ---- The alpha.

IgcSmartPointer<IrsBuf> IrsBuf_Standard::alphaPlane_() const
{
    IgcSpinHold hold(alphaPtrBusyD);
    return alphaD;
}

void IrsBuf_Standard::swapAlphaPlane_(IgcSmartPointer<IrsBuf>& p) noexcept
{
    // Moves only: neither side's count drops here.
    IgcSpinHold hold(alphaPtrBusyD);
    IgcSmartPointer<IrsBuf> was = std::move(alphaD);
    alphaD = std::move(p);
    p = std::move(was);
}

IrsBufSolid IrsBuf_Standard::widenAlpha_(IrsBufSolid1 const& v) const
{
    // A three-component alpha takes the value in every component.
    IrsPixelType const at = alphaPixelType_();
    IrsBufSolid w = IrsBufSolid();
    for (int k = 0; k < at.numComps(); ++k)
        w.copyFrom(v, at.datatype(), k);
    return w;
}

void IrsBuf_Standard::alphaGetSolid(IrsBufSolid& out) const
{
    if (IgcSmartPointer<IrsBuf> const a = alphaPlane_())
        a->get_(IgcUnitSquare(0, 0), out);
    else
        out = solidAlphaD;
}

void IrsBuf_Standard::alphaGetSolid(IrsBufSolid1& out) const
{
    if (IgcSmartPointer<IrsBuf> const a = alphaPlane_())
        a->get_(IgcUnitSquare(0, 0), out, 0);
    else
        out = solidAlphaD;
}

void IrsBuf_Standard::alphaGetBuf()
{
    WriteHold hold(alphaLockD);
    if (!alphaEnabledFlag() || alphaD)
        return;
    // Made solid with the value it replaces, so no alpha changes.
    IgcSmartPointer<IrsBuf_Standard> const plane =
        Create(IrsSpec(pixelTypeD.assocAlphaPixelType(), rdim(), 1.0), allocatorD, IgcXY(0, 0), nullptr);
    IrsBufSolid const v = solidAlphaD;
    plane->fill_(plane->rdim(), v);
    // Made whole before it is published: a query sees null or this plane.
    IgcSmartPointer<IrsBuf> made(plane);
    swapAlphaPlane_(made);
}

void IrsBuf_Standard::alphaFill_(IgcRect const& rect, IrsBufSolid1 const& value)
{
    if (!alphaEnabledFlag())
        return;
    alphaFill_(rect, widenAlpha_(value));
}

void IrsBuf_Standard::alphaFill_(IgcRect const& rect, IrsBufSolid const& value)
{
    if (!alphaEnabledFlag())
        return;
    if (rect == rdim()) {
        IgcSmartPointer<IrsBuf> dropped;  // released after the hold
        WriteHold hold(alphaLockD);
        swapAlphaPlane_(dropped);
        solidAlphaD = value;
        return;
    }
    IrsPixelType const at = pixelTypeD.assocAlphaPixelType();
    if (!alphaPlane_() && value.equal(solidAlphaD, at.datatype(), at.numComps()))
        return;
    alphaGetBuf();
    if (IgcSmartPointer<IrsBuf> const a = alphaPlane_())
        a->fill_(rect, value);
}

Irs::ValueCase IrsBuf_Standard::alphaValueCase_() const
{
    if (cmapD)
        return cmapD->alphaValueCase_();
    if (IgcSmartPointer<IrsBuf> const a = alphaPlane_())
        return a->valueCase_();
    if (IsIndexMap(pixelTypeD.map()))
        return One;  // an index without a colour map is opaque
    IrsPixelType const at = pixelTypeD.assocAlphaPixelType();
    return Classify(solidAlphaD, at.map(), at.numComps());
}

void IrsBuf_Standard::mutateAlphaEnabled_(bool enabled)
{
    if (enabled == alphaEnabledFlag())
        return;
    {
        IgcSmartPointer<IrsBuf> dropped;
        WriteHold hold(alphaLockD);
        alphaEnabledFlag(true);
        swapAlphaPlane_(dropped);
    }
    // Takes the alpha lock again itself: the hold above is released.
    alphaSetOne_();
    alphaEnabledFlag(enabled);
}

void IrsBuf_Standard::setAlphaBuf_(IrsBuf* b)
{
    IgcSmartPointer<IrsBuf> dropped;
    WriteHold hold(alphaLockD);
    if (alphaD.get() != b) {
        dropped = b;
        swapAlphaPlane_(dropped);
    }
}

// IrsBuf's default one-pixel reads and writes: one direct access per pixel,
// so they serve every kind that implements access_, and the expanded (X)
// reads through the colour map.
//
// The accesses are made on this buffer itself, not through a counted handle:
// a handle's reference would delete a buffer that is still floating when it
// is dropped, and these operations must never end a buffer's life.

#include "Irs/IrsBuf.h"

#include "IrsBuf_StandardSamples.h"

using namespace IrsStd_detail;

namespace {

constexpr char const* IndexedAlpha = "Illegal operation on indexed buffer";

IgcRect PixelRect(IgcUnitSquare p) noexcept
{
    return IgcRect(p.xy(), p.xy() + IgcXY(1, 1));
}

// The colour-map entry a one-component read of an indexed pixel names.
int32_t EntryOf(IrsBufSolid1 const& s, Irs::Map m) noexcept
{
    switch (m) {
    case Irs::MapInd1: return (s.c() >> 7) & 1;
    case Irs::MapInd2: return (s.c() >> 6) & 3;
    case Irs::MapInd4: return (s.c() >> 4) & 15;
    case Irs::MapInd8: return s.c();
    case Irs::MapInd16: return s.s();
    default: return 0;
    }
}

}  // namespace

// ---- Writes. Values come in the plain sense; an inverted type stores the
// inverse.

void IrsBuf::set_(IgcUnitSquare p, IrsBufSolid const& value)
{
    if (!rdim().includes(p))
        return;
    IrsPixelType const& t = pixelType_();
    IrsBufSolid v = value;
    if (t.isInverted())
        v.invert(t.map());
    int const n = t.numComps();
    SwitchDataType(t.datatype(), [&](auto d) {
        constexpr IgcDataTypeId D = decltype(d)::value;
        IrsTAccessR<D> acc(true, false, false);
        acc.access(this, PixelRect(p), p.xy());
        WritePixel<D>(acc.ptr(), v, n);
        acc.unaccess();
    });
}

void IrsBuf::set_(IgcUnitSquare p, IrsBufSolid1 const& value, int comp)
{
    if (!rdim().includes(p))
        return;
    IrsPixelType const& t = pixelType_();
    IrsBufSolid1 v = value;
    if (t.isInverted())
        v.invert(t.map());
    SwitchDataType(t.datatype(), [&](auto d) {
        constexpr IgcDataTypeId D = decltype(d)::value;
        IrsTAccessR<D> acc(true, false, false);
        acc.access(this, PixelRect(p), p.xy());
        acc.ptr()[comp] = Samples<D>::Load1(v);
        acc.unaccess();
    });
}

void IrsBuf::alphaSet_(IgcUnitSquare p, IrsBufSolid1 const& value)
{
    if (!rdim().includes(p))
        return;
    IrsPixelType const& t = pixelType_();
    if (t.isIndexed())
        ThrowUnsupported(IndexedAlpha, IGC_WHERE);
    IrsBufSolid1 v = value;
    if (alphaPixelType_().isInverted())
        v.invert(t.alphaMap());
    SwitchDataType(t.datatype(), [&](auto d) {
        constexpr IgcDataTypeId D = decltype(d)::value;
        IrsTAccessR<D> acc(true, false, true);
        acc.access(this, PixelRect(p), p.xy());
        acc.ptr()[0] = Samples<D>::Load1(v);
        acc.unaccess();
    });
}

void IrsBuf::alphaSet2_(IgcUnitSquare p, IrsBufSolid const& value)
{
    if (!rdim().includes(p))
        return;
    IrsPixelType const& t = pixelType_();
    if (t.isIndexed())
        ThrowUnsupported(IndexedAlpha, IGC_WHERE);
    IrsPixelType const at = alphaPixelType_();
    IrsBufSolid v = value;
    if (at.isInverted())
        v.invert(t.alphaMap());
    int const n = at.numComps();
    SwitchDataType(t.datatype(), [&](auto d) {
        constexpr IgcDataTypeId D = decltype(d)::value;
        IrsTAccessR<D> acc(true, false, true);
        acc.access(this, PixelRect(p), p.xy());
        WritePixel<D>(acc.ptr(), v, n);
        acc.unaccess();
    });
}

// ---- Plain reads. Only the bits of the samples read change in v (until an
// inverted type inverts the whole value).

void IrsBuf::get_(IgcUnitSquare p, IrsBufSolid& v) const
{
    if (!rdim().includes(p))
        return;
    IrsPixelType const& t = pixelType_();
    int const n = t.numComps();
    SwitchDataType(t.datatype(), [&](auto d) {
        constexpr IgcDataTypeId D = decltype(d)::value;
        IrsTAccessConst<D> acc(false, false);
        acc.access(this, PixelRect(p), p.xy());
        ReadPixel<D>(acc.ptr(), v, n);
        acc.unaccess();
    });
    if (t.isInverted())
        v.invert(t.map());
}

void IrsBuf::get_(IgcUnitSquare p, IrsBufSolid1& v, int comp) const
{
    if (!rdim().includes(p))
        return;
    IrsPixelType const& t = pixelType_();
    SwitchDataType(t.datatype(), [&](auto d) {
        constexpr IgcDataTypeId D = decltype(d)::value;
        using S = Samples<D>;
        IrsTAccessConst<D> acc(false, false);
        acc.access(this, PixelRect(p), p.xy());
        S::Store1(v, typename S::Sample(acc.ptr()[comp]));
        acc.unaccess();
    });
    if (t.isInverted())
        v.invert(t.map());
}

// Without alpha every pixel is opaque: the one of the alpha map, nothing
// accessed.
void IrsBuf::alphaGet_(IgcUnitSquare p, IrsBufSolid1& v) const
{
    if (!rdim().includes(p))
        return;
    IrsPixelType const& t = pixelType_();
    if (!hasAlpha_()) {
        v.setOne(t.alphaMap());
        return;
    }
    SwitchDataType(t.datatype(), [&](auto d) {
        constexpr IgcDataTypeId D = decltype(d)::value;
        using S = Samples<D>;
        IrsTAccessConst<D> acc(false, true);
        acc.access(this, PixelRect(p), p.xy());
        S::Store1(v, typename S::Sample(acc.ptr()[0]));
        acc.unaccess();
    });
    if (alphaPixelType_().isInverted())
        v.invert(t.alphaMap());
}

void IrsBuf::alphaGet2_(IgcUnitSquare p, IrsBufSolid& v) const
{
    if (!rdim().includes(p))
        return;
    IrsPixelType const& t = pixelType_();
    if (!hasAlpha_()) {
        v.setOne(t.alphaMap());
        return;
    }
    IrsPixelType const at = alphaPixelType_();
    int const n = at.numComps();
    SwitchDataType(t.datatype(), [&](auto d) {
        constexpr IgcDataTypeId D = decltype(d)::value;
        IrsTAccessConst<D> acc(false, true);
        acc.access(this, PixelRect(p), p.xy());
        ReadPixel<D>(acc.ptr(), v, n);
        acc.unaccess();
    });
    if (at.isInverted())
        v.invert(t.alphaMap());
}

// ---- Expanded reads: the pixel's index selects entry (index, 0) of the
// colour map, read by the map's own operations. Without a colour map the
// pixel stands for itself, as pixelTypeX_() then says.

void IrsBuf::getX_(IgcUnitSquare p, IrsBufSolid& v) const
{
    if (!rdim().includes(p))
        return;
    IgcSmartPointer<IrsBuf> const map = cmap_();
    if (!map) {
        get_(p, v);
        return;
    }
    IrsBufSolid1 index = IrsBufSolid1();
    get_(p, index, 0);
    map->get_(IgcUnitSquare(EntryOf(index, pixelType_().map()), 0), v);
}

void IrsBuf::getX_(IgcUnitSquare p, IrsBufSolid1& v, int comp) const
{
    if (!rdim().includes(p))
        return;
    IgcSmartPointer<IrsBuf> const map = cmap_();
    if (!map) {
        get_(p, v, comp);
        return;
    }
    IrsBufSolid1 index = IrsBufSolid1();
    get_(p, index, 0);
    map->get_(IgcUnitSquare(EntryOf(index, pixelType_().map()), 0), v, comp);
}

void IrsBuf::alphaGetX_(IgcUnitSquare p, IrsBufSolid1& v) const
{
    if (!rdim().includes(p))
        return;
    IgcSmartPointer<IrsBuf> const map = cmap_();
    if (!map) {
        alphaGet_(p, v);
        return;
    }
    IrsBufSolid1 index = IrsBufSolid1();
    get_(p, index, 0);
    map->alphaGet_(IgcUnitSquare(EntryOf(index, pixelType_().map()), 0), v);
}

void IrsBuf::alphaGetX2_(IgcUnitSquare p, IrsBufSolid& v) const
{
    if (!rdim().includes(p))
        return;
    IgcSmartPointer<IrsBuf> const map = cmap_();
    if (!map) {
        alphaGet2_(p, v);
        return;
    }
    IrsBufSolid1 index = IrsBufSolid1();
    get_(p, index, 0);
    map->alphaGet2_(IgcUnitSquare(EntryOf(index, pixelType_().map()), 0), v);
}

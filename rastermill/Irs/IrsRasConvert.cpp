// Raster conversion: the shortcuts first (nothing to do, same type, raw copy
// of opaque twins, transparent into premultiplied), then palettes and
// dithering, then the alpha plane, and the colour through the plan engine.
// A solid source is converted on one pixel and the result filled. Every
// temporary is a handle local to its path, so an exception releases it.

#include "Irs/IrsRas.h"

#include "Irs/IrsConvRun.h"
#include "Irs/IrsCreate.h"

#include "IrsRasCopyCommon.h"

using IrsCopy_detail::Clip;
using IrsCopy_detail::Inside;
using IrsCopy_detail::InsideBuf;
using IrsCopy_detail::Moved;
using IrsCopy_detail::Store;

namespace {

using I = Irs;

// Every temporary: a plain raster (never solid) from the default allocator,
// scale 1, with an alpha plane when the raster it is made from has one.
IrsRas Temporary(IrsPixelType t, IgcRect const& r, bool alpha)
{
    return IrsCreateNormal(IrsSpec(t, r, 1.0), alpha, false, IgcSmartPointer<IgcAllocator>());
}

bool HasAlpha(IrsRasConst const& r) { return Store(r).hasAlpha(); }

// A colour map that must be there: an indexed raster without one has
// nothing to match or expand against.
IrsRasConst Needed(IrsRasConst cmap)
{
    Store(cmap);
    return cmap;
}

// The source's handle cut to r: offset and scale stay the source's.
IrsRasConst Cut(IrsRasConst const& src, IgcRect const& r)
{
    IrsRasConst h = src;
    h.rect(r);
    return h;
}

// Ids index the descriptor tables: anything outside 1..159 is refused
// before a table is read.
bool ValidId(I::PixelTypeId id) noexcept { return id > I::NoPixelTypeId && id < I::MaxPixelTypeId; }

void CheckIds(IrsBuf const& db, IrsBuf const& sb)
{
    // The value types first, in the order source, destination; then the
    // stored types, which differ from them for indexed stores.
    if (!ValidId(sb.pixelTypeX().id()) || !ValidId(db.pixelTypeX().id()) || !ValidId(sb.pixelType().id()) ||
        !ValidId(db.pixelType().id()))
        I::ThrowLogicError("Unexpected IrsPixeltype", IGC_WHERE);
}

// With every alpha one a premultiplied type holds the same values as its
// twin; types without a twin (the generic ones) keep their id.
I::PixelTypeId Unpremultiplied(I::PixelTypeId id) noexcept
{
    I::PixelTypeId const twin = I::SwapPremulIdOf(id);
    return I::IsPremulOf(id) && twin != I::NoPixelTypeId ? twin : id;
}

// Palettes, indexed sources and dithering into a shallower type.
void IndexedOrDithered(IrsRas const& dst, IrsBuf const& db, IrsRasConst const& src, IrsBuf const& sb,
                       IgcRect const& area, I::DitherId dither)
{
    IrsPixelType const dStored = db.pixelType(), sStored = sb.pixelType();
    IrsPixelType const dValue = db.pixelTypeX(), sValue = sb.pixelTypeX();
    // The destination's value type in the source's map; made only where it
    // is used, since a family may lack a member in that map.
    auto inSourceMap = [&] { return IrsPixelType(dValue, sValue.map()); };

    if (!dStored.isIndexed()) {
        if (!sStored.isIndexed()) {
            IrsRas const tmp = Temporary(inSourceMap(), area, sb.hasAlpha());
            tmp.convertFrom(src, I::DitherNearest);
            dst.ditherQuantizeErrorProp(tmp);
            return;
        }
        IrsRasConst const m = Needed(src.cmap());
        if (dither == I::DitherNearest || dStored.datatype() >= sStored.datatype()) {
            IrsRas const tmp = Temporary(dStored, m.rect(), HasAlpha(m));
            tmp.convertFrom(m, I::DitherNearest);
            dst.copyIndexedFrom(src, tmp);
        } else {
            IrsRas const tmp = Temporary(inSourceMap(), m.rect(), HasAlpha(m));
            tmp.convertFrom(m, I::DitherNearest);
            dst.ditherQuantizeErrorProp(src, tmp);
        }
        return;
    }

    IrsRasConst palette = Needed(dst.cmap());
    IrsRasConst srcMap = sStored.isIndexed() ? Needed(src.cmap()) : IrsRasConst();
    IrsRasConst matched;
    IrsRas tmp;  // the converted palette, source map or source
    if (dStored.datatype() <= sStored.datatype()) {
        tmp = Temporary(sValue, palette.rect(), HasAlpha(palette));
        tmp.convertFrom(palette, I::DitherNearest);
        palette = tmp;
        matched = src;
    } else if (sStored.isIndexed()) {
        tmp = Temporary(inSourceMap(), srcMap.rect(), HasAlpha(srcMap));
        tmp.convertFrom(srcMap, I::DitherNearest);
        srcMap = tmp;
        matched = src;
    } else {
        // An index deeper than the source's components (Index from BW1): the
        // matchers read colours, so the source is brought into the palette's
        // type first. That type is direct, so this does not come back here.
        tmp = Temporary(dValue, area, sb.hasAlpha());
        tmp.convertFrom(src, I::DitherNearest);
        matched = tmp;
    }
    switch (dither) {
    case I::DitherNearest: dst.ditherIndexNearest(palette, matched, srcMap); break;
    case I::DitherErrorProp: dst.ditherIndexErrorProp(palette, matched, srcMap); break;
    default: I::ThrowUnsupported("Unexpected IgcDataTypeId", IGC_WHERE);
    }
}

// Three alphas into one: the largest, compared in map m.
void KeepLargest(IrsBufSolid& v, I::Map m, int n)
{
    IgcDataTypeId const dt = I::DatatypeOf(m);
    auto larger = [&](int k) -> bool {
        switch (m) {
        case I::Normal1: return v.b1(k) > v.b1(0);
        case I::Normal2: return v.b2(k) > v.b2(0);
        case I::Normal4: return v.b4(k) > v.b4(0);
        case I::Normal8:
        case I::DS228: return v.c(k) > v.c(0);
        case I::Normal16: return v.s(k) > v.s(0);
        case I::MapDouble: return v.d(k) > v.d(0);
        case I::MapComplex: {
            IgcComplex const a = v.i(k), b = v.i(0);
            return a.r_ * a.r_ + a.i_ * a.i_ > b.r_ * b.r_ + b.i_ * b.i_;
        }
        default: I::ThrowUnsupported("Unexpected Irs::Map", IGC_WHERE);
        }
    };
    for (int k = 1; k < n; ++k) {
        if (larger(k)) {
            IrsBufSolid1 s = IrsBufSolid1();
            s.copyFrom(v, dt, k);
            v.copyFrom(s, dt, 0);
        }
    }
}

// One alpha into three: component 0 repeated.
void Spread(IrsBufSolid& v, I::Map m)
{
    IgcDataTypeId const dt = I::DatatypeOf(m);
    if (dt == IgcDtFloatId || dt == IgcDtComplexId)
        I::ThrowUnsupported("Unexpected IgcDataTypeId", IGC_WHERE);
    IrsBufSolid1 s = IrsBufSolid1();
    s.copyFrom(v, dt, 0);
    v.copyFrom(s, dt, 1);
    v.copyFrom(s, dt, 2);
}

IrsBufSolid AlphaAt(IrsBuf const& b, IgcXY p)
{
    IrsBufSolid v = IrsBufSolid();
    b.alphaGet(Inside(p, b), v);
    return v;
}

// The destination's alpha over the area, before the colour: the plan may
// read it there.
void ConvertAlpha(IrsRas const& dst, IrsBuf& db, IrsRasConst const& src, IrsBuf const& sb, IgcRect const& area,
                  I::DitherId dither)
{
    I::ValueCase const dc = db.alphaValueCase(), sc = sb.alphaValueCase();
    IgcXY const first = area.mn();
    if (dc == sc) {
        switch (dc) {
        case I::Solid:
            if (db.pixelType().datatype() == sb.pixelType().datatype() && db.alphaNumComps() == sb.alphaNumComps() &&
                AlphaAt(db, first + dst.offset())
                    .equal(AlphaAt(sb, first + src.offset()), db.pixelType().datatype(), db.alphaNumComps()))
                return;
            break;
        case I::Zero:
        case I::One: return;
        case I::Encoded: I::ThrowLogicError("Illegal operation attempted on encoded buffer", IGC_WHERE);
        default: break;
        }
    }
    if (IrsBuf::IsSolid(sc)) {
        IrsBufSolid v = AlphaAt(sb, first + src.offset());
        I::Map const to = db.pixelType().alphaMap();
        v.convert(sb.pixelType().alphaMap(), to);
        int const sn = sb.alphaNumComps(), dn = db.alphaNumComps();
        if (sn > dn)
            KeepLargest(v, to, sn);
        else if (sn < dn)
            Spread(v, to);
        db.alphaFill(Moved(area, dst.offset()), v);
        return;
    }
    dst.alphaBuf().convertFrom(src.alphaBuf(), dither);
}

// Steps after the palette path; returning means done.
void Convert(IrsRas const& dst, IrsBuf& db, IrsRasConst const& src, IrsBuf const& sb, IgcRect const& area,
             I::DitherId dither)
{
    IrsPixelType const dValue = db.pixelTypeX();
    I::PixelTypeId dId = dValue.id(), sId = sb.pixelTypeX().id();
    if (dId == sId) {
        dst.copyFrom(Cut(src, area));
        return;
    }
    I::ValueCase const sAlpha = sb.alphaValueCase();
    if (sAlpha == I::One) {
        dId = Unpremultiplied(dId);
        sId = Unpremultiplied(sId);
        if (dId == sId) {
            dst.copyFromRaw(src);
            return;
        }
    }
    if (sAlpha == I::Zero && dValue.isPremul()) {
        IrsRas const clear = IrsCreateSolid(IrsSpec(dValue, area, 1.0));
        clear.clear();
        dst.copyFrom(clear);
        return;
    }
    if (db.alphaEnabled())
        ConvertAlpha(dst, db, src, sb, area, dither);

    if (!(IrsBuf::IsSolid(sb.valueCase()) && IrsBuf::IsSolid(sAlpha))) {
        dst.rasterize();
        // The plan engine addresses memory directly: only pixels inside
        // both stores are converted.
        IgcRect const rows = InsideBuf(InsideBuf(area, db, dst.offset()), sb, src.offset());
        if (!rows.isEmpty())
            IrsConvRun(dId, sId, src, dst, dst, rows);
        return;
    }

    // A solid source: one pixel of the destination's type, carrying the
    // destination's alpha as the alpha step left it, converted and filled.
    IgcXY const first = area.mn();
    IgcRect const one = IgcRect::FromCorners(first, first + IgcXY(1, 1));
    IrsPixelType const dStored = db.pixelType();
    // Without alpha in the destination W has none either: there is no
    // converted alpha for the plan to read from it.
    IrsRas const w = Temporary(dStored, one, db.alphaEnabled());
    IrsBuf& wb = Store(w);
    IrsBufSolid zero = IrsBufSolid();
    zero.setZero(dStored.map());
    w.fill(one, zero);
    if (wb.alphaEnabled()) {
        IrsBufSolid alpha = IrsBufSolid();
        dStored.alphaMap1(alpha);
        db.alphaGet(Inside(first + dst.offset(), db), alpha);
        wb.alphaFill(Moved(one, w.offset()), alpha);
    }
    // The plan may read the destination's alpha at that pixel; outside the
    // store there is no memory, and W holds the same (clamped) alpha.
    bool const outside = InsideBuf(one, db, dst.offset()).isEmpty();
    IrsConvRun(dId, sId, src, w, outside ? IrsRasConst(w) : IrsRasConst(dst), one);
    dst.fill(area, w.pixelValue(IgcUnitSquare(first)));
}

}  // namespace

void IrsRas::convertFrom(IrsRasConst const& src, DitherId dither) const
{
    IrsBuf& db = storeW_();
    // Kept alive for the whole call, whatever becomes of the handles.
    IgcSmartPointer<IrsBuf> const hold(&db);
    IgcRect const area = Clip(rect_, src.rect());
    if (!area.isEmpty()) {
        IrsBuf const& sb = Store(src);
        CheckIds(db, sb);
        IrsPixelType const dStored = db.pixelType(), sStored = sb.pixelType();
        if (dStored.isIndexed() || sStored.isIndexed() ||
            (dither != DitherNearest && dStored.datatype() < sStored.datatype()))
            IndexedOrDithered(*this, db, src, sb, area, dither);
        else
            Convert(*this, db, src, sb, area, dither);
    }
    db.setHasContents();
}

void IrsRas::convertFrom(IgcRectArea area, IrsRasConst const& src) const
{
    if (area.isEmpty() || rect_.isEmpty())
        return;
    if (!rect_.includes(area.rect()))
        area &= rect_;
    for (IgcRect const& r : area)
        convertFrom(Cut(src, r), DitherNearest);
}

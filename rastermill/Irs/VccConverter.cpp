// The converter base: its pixel types, the block loop over rows and the
// run over a rectangle of two rasters.

#include "Irs/VccConverter.h"

#include "Igc/IgcException.h"
#include "Irs/IrsRas.h"
#include "Irs/VccConverterCache.h"

#include <cstddef>
#include <vector>

namespace {

// The converter's types for a space: 8-bit rasters, then all others.
struct TypePair {
    Irs::PixelTypeId eight;
    Irs::PixelTypeId other;
};

TypePair TypesOf(VccColorSpace const& cs)
{
    switch (cs.group()) {
    case Irs::CG_RGB:
        return {Irs::xBGRU, Irs::RGB16U};
    case Irs::CG_CMYK:
        return {Irs::CMYKU, Irs::CMYK16U};
    default:
        Irs::ThrowUnsupported("Unexpected Irs::ColorGroup", IGC_WHERE);
    }
}

IgcRect Clip(IgcRect a, IgcRect const& b) noexcept
{
    a.intersect1D(b, IgcCoordIndex_X);
    a.intersect1D(b, IgcCoordIndex_Y);
    return a;
}

IgcRect Moved(IgcRect const& r, IgcXY d) { return IgcRect::FromCorners(r.mn() + d, r.mx() + d); }

IrsBuf const& StoreOf(IrsRasConst const& h)
{
    IrsBuf const* b = h.bufRawConst();
    if (!b)
        Irs::ThrowUnsupported("IrsRas with no underlying buffer", IGC_WHERE);
    return *b;
}

// The rows of r between two stores whose pixels the converter must see
// packed. A row with other pixel increments (a solid source, a view with
// spread pixels) goes through a packed copy, so the converter never reads
// or writes outside the pixels it was given.
template <IgcDataTypeId D, class Sample>
void RunRows(VccConverter& c, IrsBuf const& db, IgcRect const& rd, int nd, IrsBuf const& sb, IgcRect const& rs,
             int ns, bool wholeSolid)
{
    if (wholeSolid) {
        // Both stores hold one value and the destination's is replaced whole.
        IrsTAccessConst<D> sa;
        sa.access(&sb, rs, rs.mn());
        IrsTAccessR<D> da(true, true);
        IgcRect const all = db.rdim();
        da.access(&db, all, all.mn());
        c.convert2_(1, 1, da.ptr(), 0, sa.ptr(), 0);
        da.unaccess();
        sa.unaccess();
        return;
    }
    // Destination first: its write access may rasterize the store, which
    // must not wait on a read access of the same store (nor leave that
    // access on the replaced pixel).
    IrsTAccessR<D> da;
    da.access(&db, rd, rd.mn());
    IrsTAccessConst<D> sa;
    sa.access(&sb, rs, rs.mn());
    int const w = int(rd.width());
    int const h = int(rd.height());
    IgcXY const di = da.incs();
    IgcXY const si = sa.incs();
    if (di.x == nd && si.x == ns) {
        c.convert2_(w, h, da.ptr(), di.y, sa.ptr(), si.y);
    } else {
        std::vector<Sample> srow(std::size_t(w) * std::size_t(ns));
        std::vector<Sample> drow(std::size_t(w) * std::size_t(nd));
        for (int y = 0; y < h; ++y) {
            Sample const* s = sa.ptr() + std::ptrdiff_t(y) * si.y;
            Sample* d = da.ptr() + std::ptrdiff_t(y) * di.y;
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < ns; ++k)
                    srow[std::size_t(x) * ns + k] = s[std::ptrdiff_t(x) * si.x + k];
            for (int x = 0; x < w; ++x)  // pad samples keep what they held
                for (int k = 0; k < nd; ++k)
                    drow[std::size_t(x) * nd + k] = d[std::ptrdiff_t(x) * di.x + k];
            c.convert2_(w, 1, drow.data(), 0, srow.data(), 0);
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < nd; ++k)
                    d[std::ptrdiff_t(x) * di.x + k] = drow[std::size_t(x) * nd + k];
        }
    }
    da.unaccess();
    sa.unaccess();
}

}  // namespace

VccConverter::VccConverter(IgcSmartPointer<VccColorSpace> const& dst, IgcSmartPointer<VccColorSpace> const& src,
                           IgcSmartPointer<VccOptions> const& opt)
    : dst_(dst), src_(src), opt_(opt)
{
    if (!dst_ || !src_)
        ThrowLogicError("VccConverter needs both colour spaces", IGC_WHERE);
    TypePair const d = TypesOf(*dst_);
    TypePair const s = TypesOf(*src_);
    dst8_ = d.eight;
    dstOther_ = d.other;
    src8_ = s.eight;
    srcOther_ = s.other;
}

VccConverter::~VccConverter()
{
    opt_.reset();
    src_.reset();
    dst_.reset();
}

void VccConverter::convert2_(int width, int rows, unsigned char* dst, int dstRowInc, unsigned char const* src,
                             int srcRowInc)
{
    for (int y = 0; y < rows; ++y) {
        // Advanced between rows only: never past the block.
        if (y > 0) {
            dst += dstRowInc;
            src += srcRowInc;
        }
        convert_(dst, src, width);
    }
}

void VccConverter::convert2_(int width, int rows, unsigned short* dst, int dstRowInc, unsigned short const* src,
                             int srcRowInc)
{
    for (int y = 0; y < rows; ++y) {
        if (y > 0) {
            dst += dstRowInc;
            src += srcRowInc;
        }
        convert_(dst, src, width);
    }
}

void VccConverter::convert(IrsRas& dst, IrsRasConst const& src)
{
    IgcRect r = Clip(dst.rect(), src.rect());
    if (r.isEmpty())
        return;
    IrsBuf const& db = StoreOf(dst);
    IrsBuf const& sb = StoreOf(src);
    // Cut to both stores as well: rows are addressed in their memory.
    r = Clip(r, Moved(db.rdim(), IgcXY(0, 0) - dst.offset()));
    r = Clip(r, Moved(sb.rdim(), IgcXY(0, 0) - src.offset()));
    if (r.isEmpty())
        return;
    Map const m = db.pixelType().map();
    bool const eight = m == Normal8 || m == DS228;
    int const bits = eight ? 8 : 16;
    // The converter reads and writes its own layouts only: anything else
    // would make it step outside the rows it is given.
    if (db.pixelTypeId() != dstPixel(bits) || sb.pixelTypeId() != srcPixel(bits))
        ThrowLogicError("VccConverter::convert: rasters not in the converter's pixel types", IGC_WHERE);
    IgcDataTypeId const want = eight ? IgcDtBit8Id : IgcDtBit16Id;
    if (db.datatype() != want || sb.datatype() != want)
        ThrowUnsupported("Unexpected IgcDataTypeId", IGC_WHERE);
    IgcRect const rd = Moved(r, dst.offset());
    IgcRect const rs = Moved(r, src.offset());
    // A solid destination keeps its one value only when all of it is
    // replaced; otherwise it is rasterized and the common rect written.
    bool const wholeSolid =
        IrsBuf::IsSolid(db.valueCase()) && IrsBuf::IsSolid(sb.valueCase()) && rd.includes(db.rdim());
    int const nd = db.pixelType().numComps();
    int const ns = sb.pixelType().numComps();
    if (eight)
        RunRows<IgcDtBit8Id, unsigned char>(*this, db, rd, nd, sb, rs, ns, wholeSolid);
    else
        RunRows<IgcDtBit16Id, unsigned short>(*this, db, rd, nd, sb, rs, ns, wholeSolid);
}

void VccConverter::flush() { Irs::VccCache()->flush(dst_, src_, opt_); }

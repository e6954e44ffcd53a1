// The raster store, and the plane steps it shares with the raster with
// alpha plane.

#include "Irs/IrsBuf_Raster.h"

#include "IrsBufClone.h"
#include "IrsBuf_RasterPlane.h"
#include "IrsBuf_StandardSamples.h"

#include "Igc/IgcException.h"
#include "IgcMath/IgcMat3x2.h"
#include "Irs/IrsBuf_Standard.h"
#include "Irs/IrsSymmetryXform.h"

#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <ostream>
#include <type_traits>
#include <utility>

using namespace IrsStd_detail;

// Keeps pixels as samples addressed by an origin and two signed increments, so pixel (x, y) lies x
// * incs.x + y * incs.y samples from the origin. The plane steps take type, increments and origin
// as arguments, which lets both raster stores use them; each picks its sample type at run time
// through SwitchDataType. Inverted pixel types hold complemented samples: fill, set and get
// convert values, while direct access and the dumps show samples as stored. Symmetry changes only
// the size, increments and origin, never the samples. The plain raster has no alpha plane and
// answers alpha reads from a shared constant one.
IGC_ALLOC_POOL_DEFINE(IrsBuf_Raster);

namespace IrsRasterPlane_detail {

namespace {

// Relies on the enumerators from Normal1 to DS228 being contiguous. Classify and OneOf test this
// before they use a map's zero or one.
bool HasZeroAndOne(Irs::Map m) noexcept
{
    return (m >= Irs::Normal1 && m <= Irs::DS228) || m == Irs::MapDouble;
}

[[noreturn]] void ThrowBadMap()
{
    Irs::ThrowUnsupported("Unexpected Irs::Map", IgcWhere::CreateRaw("IrsSwitchMapNoInd.h", 67));
}

// Distance in samples from the lowest address of the plane to pixel (0, 0). A negative increment
// puts that pixel at the far end: for 10 by 4 pixels, increments (-3, 30) give 27 and (3, -30)
// give 90. An empty axis adds nothing.
int64_t OriginOffset(IgcXY incs, IgcXY dim) noexcept
{
    int64_t o = 0;
    // Widened before the negation and the product, so neither can overflow int.
    if (incs.x < 0 && dim.x > 0)
        o += -int64_t(incs.x) * (dim.x - 1);
    if (incs.y < 0 && dim.y > 0)
        o += -int64_t(incs.y) * (dim.y - 1);
    return o;
}

// The block covers the plane's size rule and every sample the layout
// addresses: the rule alone falls short when rows or pixels overlap (say
// increments (1, 5) for ten pixels a row), and the samples beyond would lie
// outside the block.
int BlockBytes(IrsPixelType const& pt, IgcXY dim, IgcXY incs)
{
    int const size = IrsBuf::CalcBufSize(pt, IgcRect(IgcXY(0, 0), dim), incs);
    // An empty plane has no last pixel, and dim - 1 below would go negative.
    if (dim.x <= 0 || dim.y <= 0)
        return size;
    // Offset of the farthest pixel plus its own components. Signs do not matter, since
    // OriginOffset shifts the plane to start at the block. Increments (1, 5) for 10 by 4
    // one-component pixels give 9 + 15 + 1 = 25 samples.
    int64_t const samples = std::llabs(incs.x) * int64_t(dim.x - 1) + std::llabs(incs.y) * int64_t(dim.y - 1) +
                            pt.numComps();
    // Rounds up to whole bytes: 25 one-bit samples need (25 + 7) / 8 = 4.
    int64_t const bytes = (samples * pt.depth() + 7) / 8;
    // The result is returned as int, so a count of 2^31 or more throws before the cast could wrap.
    if (bytes >= (int64_t(1) << 31))
        throw static_cast<IgcException*>(new IgcEx_Overflow(IGC_WHERE));
    return bytes > size ? int(bytes) : size;
}

}  // namespace

// Compares the first n components with the map's zero, then with its one; a match with neither is
// Solid. It sees samples as stored, so the caller must account for inverted types.
Irs::ValueCase Classify(IrsBufSolid const& v, Irs::Map map, int n)
{
    if (!HasZeroAndOne(map))
        ThrowBadMap();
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

// Returns true when the plane uses the caller's memory and false when it allocated a block. Caller
// memory must already point at pixel (0, 0), even with negative increments, because no offset is
// added to it; block is then left untouched. The increments are in and out: the caller must keep
// the values that come back.
bool InitPlane(IrsPixelType const& pt, IgcXY dim, IgcXY& incs, IgcSmartPointer<IgcAllocator> const& allocator,
               IrsBufP const* memory, IgcSmartPointer<IgcBufBase>& block, IrsBufP& origin)
{
    // A single zero increment replaces both, so a constant plane with zero increments cannot be
    // requested here.
    if (incs.x == 0 || incs.y == 0)
        incs = IrsBuf::NormalIncs(pt, dim);
    origin = IrsBufP();
    if (memory) {
        origin = *memory;
        return true;
    }
    IgcDataTypeId const dt = pt.datatype();
    IgcBufSpec spec;
    spec.init_(0, 8);
    spec.count = BlockBytes(pt, dim, incs);
    spec.allocator = allocator;
    // The spec goes to both operator new and the constructor, so its count and allocator must be
    // filled in first. The local pointer owns the block until the end, so a throw in between
    // leaves the caller's block unset.
    IgcSmartPointer<IgcBufBase> const b = new (spec) IgcBufBase(spec);
    IrsBufP p;
    SwitchDataType(dt, [&](auto d) {
        using S = Samples<decltype(d)::value>;
        S::Set(p, typename S::Ptr(b->buf()));
    });
    // With a negative increment the origin is not the start of the block, so the memory must be
    // released through block and not through origin.
    origin = Advanced(p, dt, OriginOffset(incs, dim));
    block = b;
    return false;
}

// Any nonzero increment answers Raster or RasterInv without reading a sample, even if all pixels
// happen to be equal. Only when both are zero does the value itself decide.
Irs::ValueCase PlaneValueCase(IrsPixelType const& pt, IgcXY incs, IrsBufP const& origin)
{
    bool const inv = pt.isInverted();
    if (!(incs == IgcXY(0, 0)))
        return inv ? Irs::RasterInv : Irs::Raster;
    // Every pixel is the n samples at the origin.
    int const n = pt.numComps();
    IrsBufSolid s = IrsBufSolid();
    if (n > 0)
        SwitchDataType(pt.datatype(), [&](auto d) {
            using S = Samples<decltype(d)::value>;
            ReadPixel<decltype(d)::value>(typename S::CPtr(S::Get(origin)), s, n);
        });
    Irs::ValueCase const c = Classify(s, pt.map(), n);
    // The samples are complemented, so a stored zero stands for one and the other way round; Solid
    // needs no swap.
    if (inv && c != Irs::Solid)
        return c == Irs::Zero ? Irs::One : Irs::Zero;
    return c;
}

// Writes a typed pointer through out, which must point to a variable of the pointer type belonging
// to pt's data type. The position is not checked against the plane. Increments (3, 30) and
// position (2, 1) give offset 36.
void PlaneAccess(IrsPixelType const& pt, IrsBufP const& origin, IgcXY incs, IgcXY pos, void* out)
{
    int64_t const offset = int64_t(pos.x) * incs.x + int64_t(pos.y) * incs.y;
    SwitchDataType(pt.datatype(), [&](auto d) {
        using S = Samples<decltype(d)::value>;
        auto p = S::Get(origin);
        p += std::ptrdiff_t(offset);
        *static_cast<typename S::Ptr*>(out) = p;
    });
}

void PlaneFill(IrsBuf const* store, IrsPixelType const& pt, IgcXY dim, IgcRect const& rect,
               IrsBufSolid const& value)
{
    IrsBufSolid v = value;
    // Complemented once here, so FillRect can write the value as it is.
    if (pt.isInverted())
        v.invert(pt.map());
    int const n = pt.numComps();
    // Clipped: a rectangle reaching outside the plane writes its overlap only.
    IgcRect r = rect;
    IgcRect const all(IgcXY(0, 0), dim);
    r.intersect1D(all, IgcCoordIndex_X);
    r.intersect1D(all, IgcCoordIndex_Y);
    SwitchDataType(pt.datatype(), [&](auto d) {
        constexpr IgcDataTypeId D = decltype(d)::value;
        // Tested inside the switch, so the data type is settled even when there is nothing to
        // write.
        if (r.isEmpty() || n == 0)
            return;
        IrsTAccessR<D> acc;
        // Starts at the corner of the clipped rectangle, so FillRect's width and height count from
        // there.
        acc.access(store, r, r.mn());
        FillRect<D>(acc.ptr(), acc.incs(), r.width(), r.height(), v, n);
        acc.unaccess();
    });
}

// Writes all components of one pixel. No bounds are checked, so p must lie inside the plane; a
// value for an inverted type is complemented on a copy before it is stored.
void PlaneSet(IrsPixelType const& pt, IrsBufP const& origin, IgcXY incs, IgcXY p, IrsBufSolid const& value)
{
    IrsBufSolid v = value;
    if (pt.isInverted())
        v.invert(pt.map());
    int const n = pt.numComps();
    SwitchDataType(pt.datatype(), [&](auto d) {
        using S = Samples<decltype(d)::value>;
        auto q = S::Get(origin);
        // Widened before multiplying, so a far row in a large plane does not overflow int.
        q += std::ptrdiff_t(p.y) * incs.y;
        q += std::ptrdiff_t(p.x) * incs.x;
        WritePixel<decltype(d)::value>(q, v, n);
    });
}

// Writes one component and leaves the pixel's others alone. Neither p nor comp is checked here.
void PlaneSet(IrsPixelType const& pt, IrsBufP const& origin, IgcXY incs, IgcXY p, IrsBufSolid1 const& value,
              int comp)
{
    IrsBufSolid1 v = value;
    if (pt.isInverted())
        v.invert(pt.map());
    SwitchDataType(pt.datatype(), [&](auto d) {
        using S = Samples<decltype(d)::value>;
        auto q = S::Get(origin);
        q += std::ptrdiff_t(p.y) * incs.y;
        q += std::ptrdiff_t(p.x) * incs.x;
        q[comp] = S::Load1(v);
    });
}

// Mirrors PlaneSet: the samples are read first and inverted afterwards, so a one written to an
// inverted plane is stored as the map's zero and comes back as one.
void PlaneGet(IrsPixelType const& pt, IrsBufP const& origin, IgcXY incs, IgcXY p, IrsBufSolid& out)
{
    int const n = pt.numComps();
    SwitchDataType(pt.datatype(), [&](auto d) {
        using S = Samples<decltype(d)::value>;
        typename S::CPtr q = S::Get(origin);
        q += std::ptrdiff_t(p.y) * incs.y;
        q += std::ptrdiff_t(p.x) * incs.x;
        ReadPixel<decltype(d)::value>(q, out, n);
    });
    if (pt.isInverted())
        out.invert(pt.map());
}

void PlaneGet(IrsPixelType const& pt, IrsBufP const& origin, IgcXY incs, IgcXY p, IrsBufSolid1& out, int comp)
{
    SwitchDataType(pt.datatype(), [&](auto d) {
        using S = Samples<decltype(d)::value>;
        typename S::CPtr q = S::Get(origin);
        q += std::ptrdiff_t(p.y) * incs.y;
        q += std::ptrdiff_t(p.x) * incs.x;
        S::Store1(out, typename S::Sample(q[comp]));
    });
    if (pt.isInverted())
        out.invert(pt.map());
}

// Computes the layout without touching the plane. For 10 by 4 pixels with increments (3, 30), a
// mirror in x gives increments (-3, 30) and originMove 27; a quarter turn whose axes come out as
// (2, -1) gives increments (30, -3), originMove 27 and size 4 by 10.
Layout SymmetryLayout(IgcSymmetry const& s, IgcXY dim, IgcXY incs)
{
    IgcMat3x2 const m(s, IgcFXY(0, 0));
    IgcFXY const ni = IgcFXY(incs) * m;
    Layout l;
    l.incs = IgcXY(IgcMath_detail::NarrowWhole(IgcFXY::round(ni.x)), IgcMath_detail::NarrowWhole(IgcFXY::round(ni.y)));
    // Where the new axes run: +-1 along the old x, +-2 along the old y; a
    // minus sign puts the new origin at the far end of that old axis.
    IgcFXY const axes = IgcFXY(1, 2) * m;
    int const hx = int(IgcFXY::round(axes.x));
    int const hy = int(IgcFXY::round(axes.y));
    // Distance from the first to the last column, in samples; an empty axis gives 0 rather than a
    // step backwards.
    int64_t const farX = int64_t(incs.x) * (dim.x > 0 ? dim.x - 1 : 0);
    int64_t const farY = int64_t(incs.y) * (dim.y > 0 ? dim.y - 1 : 0);
    int64_t o = 0;
    if (hx == -1)
        o = farX;
    else if (hx == -2)
        o = farY;
    if (hy == -2)
        o += farY;
    else if (hy == -1)
        o += farX;
    l.originMove = o;
    // Only the width and height are used, as the turned rectangle need not start at (0, 0).
    IgcRect const r = IrsSymmetryXform(IgcRect(IgcXY(0, 0), dim), m);
    l.dim = IgcXY(IgcMath_detail::Narrow(r.width()), IgcMath_detail::Narrow(r.height()));
    return l;
}

// The origin moves relative to where it is, so a layout must be applied once, to the plane whose
// size and increments it was computed from.
void Layout::apply(IrsPixelType const& pt, IgcXY& d, IgcXY& i, IrsBufP& origin) const
{
    origin = Advanced(origin, pt.datatype(), originMove);
    d = dim;
    i = incs;
}

// ---- Dumps.

namespace {

// Integer samples go through unsigned because a stream prints an unsigned char as a character, not
// a number.
template <class Sample>
void PutSample(std::ostream& os, Sample s)
{
    if constexpr (std::is_same_v<Sample, double>)
        os << s;
    else
        os << unsigned(s);
}

// each(y, x, samples, n) for every pixel of rect, counted from its corner,
// through one read access; endRow(y) after each row. The data type is
// settled before anything is visited.
template <class Each, class EndRow>
void Walk(IrsBuf const* store, IgcRect const& rect, Each&& each, EndRow&& endRow)
{
    IrsPixelType const pt = store->pixelType();
    int const n = pt.numComps();
    SwitchDataType(pt.datatype(), [&](auto d) {
        constexpr IgcDataTypeId D = decltype(d)::value;
        if (rect.isEmpty())
            return;
        IrsTAccessConst<D> acc;
        acc.access(store, rect, rect.mn());
        IgcXY const incs = acc.incs();
        int64_t const w = rect.width();
        int64_t const h = rect.height();
        for (int64_t y = 0; y < h; ++y) {
            for (int64_t x = 0; x < w; ++x) {
                // Each pixel's pointer is rebuilt from the access start, so no step ever runs past
                // the last pixel.
                auto px = acc.ptr();
                px += std::ptrdiff_t(y) * incs.y;
                px += std::ptrdiff_t(x) * incs.x;
                // Copied out so that the visitor gets plain values even where px points at samples
                // smaller than a byte.
                typename Samples<D>::Sample v[6] = {};
                for (int k = 0; k < n && k < 6; ++k)
                    v[k] = typename Samples<D>::Sample(px[k]);
                each(y, x, v, n);
            }
            endRow(y);
        }
        acc.unaccess();
    });
}

}  // namespace

void DumpFields(std::ostream& os, IrsPixelType const& pt, IgcXY dim, IgcXY incs, IgcAllocator const* allocator,
                IgcBufBase const* block, IrsBufP const& origin)
{
    using std::endl;
    os << "pixelTypeD:  " << pt << endl;
    os << "dimD:  " << dim << endl;
    os << "incsD:  " << incs << endl;
    os << "allocatorD (ptr):  " << static_cast<void const*>(allocator) << endl;
    os << "physicalBufD (ptr):  " << static_cast<void const*>(block) << endl;
    // Copied as raw bytes, so the dump needs no choice of sample type. These bytes and the two
    // pointers above differ from run to run.
    unsigned char bytes[sizeof(IrsBufP)];
    std::memcpy(bytes, static_cast<void const*>(&origin), sizeof bytes);
    os << "bufpD (as bytes): ";
    StupidDumpBytes(os, bytes, int(sizeof bytes));
}

void DumpPixels(std::ostream& os, IrsBuf const* store)
{
    // No line end here: each row begins with its own, and the one after the walk closes the last
    // row. Two three-component pixels read "y0: 10:20:30 40:50:60 ".
    os << "Pixel values:";
    Walk(
        store, store->rdim(),
        [&](int64_t y, int64_t x, auto const& px, int n) {
            if (x == 0)
                os << std::endl << "y" << y << ": ";
            for (int k = 0; k < n; ++k) {
                if (k > 0)
                    os << ":";
                PutSample(os, px[k]);
            }
            os << " ";
        },
        [](int64_t) {});
    os << std::endl;
}

// Shows stored samples, so an inverted 7 reads "1.0 - 7". Otherwise a pixel of 10, 20, 30 prints
// as "| 10  20  30", and the row ends with a closing bar.
std::ostream& ListPixels(std::ostream& os, IrsBuf const* store, IgcRect const& rect)
{
    bool const inv = store->pixelType().isInverted();
    Walk(
        store, rect,
        [&](int64_t, int64_t, auto const& px, int n) {
            os << "|";
            for (int k = 0; k < n; ++k) {
                // The width goes to the next item: the prefix when inverted.
                os << std::setw(3);
                if (inv)
                    os << "1.0 - ";
                PutSample(os, px[k]);
                if (k + 1 < n)
                    os << " ";
            }
        },
        [&](int64_t) { os << "|" << std::endl; });
    return os;
}

}  // namespace IrsRasterPlane_detail

using namespace IrsRasterPlane_detail;

namespace {

// The constant one of each alpha map that a read of the implicit alpha
// points at; prepared before first use and never written afterwards.
IrsBufSolid& OneOf(Irs::Map m)
{
    // A function-local static is initialised once even when several threads arrive together. The
    // table is indexed directly by map, and entries of maps without zero and one stay unset.
    static IrsBufSolid* const ones = [] {
        static IrsBufSolid table[Irs::MapDouble + 1];
        for (int k = Irs::Normal1; k <= Irs::MapDouble; ++k)
            if (HasZeroAndOne(Irs::Map(k)))
                table[k].setOne(Irs::Map(k));
        return table;
    }();
    // Checked before indexing, so a map outside the table never reaches it.
    if (!HasZeroAndOne(m))
        ThrowBadMap();
    return ones[m];
}

}  // namespace

// ---- Creation and lifetime.

IgcSmartPointer<IrsBuf_Raster> IrsBuf_Raster::Create(IrsSpec const& spec, IgcSmartPointer<IgcAllocator> allocator,
                                                     IgcXY incs)
{
    return IgcSmartPointer<IrsBuf_Raster>(new IrsBuf_Raster(spec, std::move(allocator), incs));
}

IgcSmartPointer<IrsBuf_Raster> IrsBuf_Raster::Create(IrsSpec const& spec, IgcXY incs, IrsBufP const* memory)
{
    return IgcSmartPointer<IrsBuf_Raster>(new IrsBuf_Raster(spec, incs, memory));
}

IrsBuf_Raster::IrsBuf_Raster(IrsSpec const& spec, IgcSmartPointer<IgcAllocator> allocator, IgcXY incs)
{
    init_(spec, std::move(allocator), incs, nullptr);
}

IrsBuf_Raster::IrsBuf_Raster(IrsSpec const& spec, IgcXY incs, IrsBufP const* memory)
{
    init_(spec, nullptr, incs, memory);
}

// Both refusals come before any member is set, and the data type is reported ahead of an indexed
// type.
void IrsBuf_Raster::init_(IrsSpec const& spec, IgcSmartPointer<IgcAllocator> allocator, IgcXY incs,
                          IrsBufP const* memory)
{
    IrsPixelType const pt = spec.pixelType();
    if (!TypeIsSupported(pt.datatype()))
        ThrowUnsupported("Unsupported IgcDataTypeId", IgcWhere::CreateRaw("IrsBuf_Raster.cpp", 26));
    if (pt.isIndexed())
        ThrowUnsupported("Unexpected IrsPixeltype", IgcWhere::CreateRaw("IrsBuf_Raster.cpp", 28));
    // initPlane_ is not handed the allocator, so the member has to be in place first.
    allocatorD = std::move(allocator);
    initPlane_(pt, spec.rect(), incs, memory);
}

IrsBuf_Raster::~IrsBuf_Raster() { releasePlane_(); }

// ---- Relabelling.

bool IrsBuf_Raster::canMutatePremul_() const
{
    return pixelTypeD.group() != CG_Matte;
}

bool IrsBuf_Raster::canMutateInvertMatte_() const
{
    return pixelTypeD.group() == CG_Matte;
}

// Changes the label only. The implied alpha is one, and scaling by one alters no sample, so the
// same pixels are valid under both labels.
void IrsBuf_Raster::mutatePremul_(bool premul)
{
    if (pixelTypeD.isPremul() == premul)
        return;
    IrsPixelType t = pixelTypeD;
    t.swapPremul();
    pixelTypeD = t;
}

// The samples stay as they are while their meaning flips, so each value read afterwards is the
// complement of what it was.
void IrsBuf_Raster::mutateInvertMatte_()
{
    IrsPixelType t = pixelTypeD;
    t.invert();
    pixelTypeD = t;
}

// No pixel moves, so the cost does not depend on the size. The layout is complete before apply
// changes anything, and a refusal leaves the raster as it was.
void IrsBuf_Raster::mutateSymmetry_(IgcSymmetry const& s)
{
    SymmetryLayout(s, dimD, incsD).apply(pixelTypeD, dimD, incsD, bufpD);
}

// ---- Queries and access.

Irs::ValueCase IrsBuf_Raster::valueCase_() const
{
    return PlaneValueCase(pixelTypeD, incsD, bufpD);
}

// Follows the size rule, which can be less than the allocated block when rows overlap; see
// BlockBytes.
int IrsBuf_Raster::bufSize_() const
{
    return CalcBufSize(pixelTypeD, rdim(), incsD);
}

// The rectangle is not used; the pointer aims at pos and the caller steps by incsOut. Samples are
// as stored, so the caller must allow for an inverted type.
void IrsBuf_Raster::access_(IrsAccessBase_*, IgcRect const&, IgcXY pos, void* ptrOut, IgcXY& incsOut) const
{
    PlaneAccess(pixelTypeD, bufpD, incsD, pos, ptrOut);
    incsOut = incsD;
}

void IrsBuf_Raster::accessAlpha_(IrsAccessBase_* rec, IgcRect const&, IgcXY, void* ptrOut, IgcXY& incsOut) const
{
    // The constant is shared by every raster of that map, so a write would change the alpha of
    // them all.
    if (rec->isWrite())
        ThrowUnsupported("Unsupported operation on alpha", IgcWhere::CreateRaw("IrsBuf_Raster.cpp", 145));
    Map const m = alphaPixelType().map();
    IrsBufSolid& one = OneOf(m);
    SwitchDataType(DatatypeOf(m), [&](auto d) {
        using S = Samples<decltype(d)::value>;
        IrsBufP p;
        p.ref(one, d.value);
        *static_cast<typename S::Ptr*>(ptrOut) = S::Get(p);
    });
    // Zero increments bring every pixel back to the one sample, which is why the rectangle and
    // position can be ignored.
    incsOut = IgcXY(0, 0);
}

// ---- The implicit opaque alpha: writing one changes nothing, anything else
// is refused.

void IrsBuf_Raster::alphaFill_(IgcRect const&, IrsBufSolid1 const& v)
{
    // The rectangle is ignored, so a value other than one is refused even for an empty rectangle.
    IrsBufSolid1 one;
    one.setOne(alphaPixelType().map());
    if (!v.equal(one, pixelTypeD.datatype()))
        ThrowUnsupported("Unsupported operation on solid buffer", IgcWhere::CreateRaw("IrsBuf_Raster.cpp", 187));
}

void IrsBuf_Raster::alphaFill_(IgcRect const&, IrsBufSolid const& v)
{
    IrsPixelType const at = alphaPixelType();
    IrsBufSolid one;
    one.setOne(at.map());
    if (!v.equal(one, pixelTypeD.datatype(), at.numComps()))
        ThrowUnsupported("Unsupported operation on solid buffer", IgcWhere::CreateRaw("IrsBuf_Raster.cpp", 196));
}

// Refuses any value at any position, one included, unlike the fills above.
void IrsBuf_Raster::alphaSet_(IgcUnitSquare, IrsBufSolid1 const&)
{
    ThrowUnsupported("Unsupported operation on solid buffer", IgcWhere::CreateRaw("IrsBuf_Raster.cpp", 615));
}

// Outside the raster v keeps what it held, so the caller should set it beforehand.
void IrsBuf_Raster::alphaGet_(IgcUnitSquare p, IrsBufSolid1& v) const
{
    if (rdim().includes(p))
        v.setOne(alphaPixelType().map());
}

// ---- Pixels.

IRS_RASTER_PLANE_PIXEL_ACCESSORS(IrsBuf_Raster)
IRS_RASTER_PLANE_LIFETIME(IrsBuf_Raster)

// ---- Dumps.

void IrsBuf_Raster::test_asciiDump_(std::ostream& os, char const* title) const
{
    using std::endl;
    os << endl << endl << "ASCII DUMP OF IrsBuf_Raster: " << (title ? title : "") << endl;
    DumpFields(os, pixelTypeD, dimD, incsD, allocatorD.get(), physicalBufD.get(), bufpD);
    os << "hasContentsFlag():  " << int(hasContentsFlag()) << endl;
    DumpPixels(os, this);
}

std::ostream& IrsBuf_Raster::implement_ostream_(std::ostream& os) const
{
    os << "### IrsBuf_Raster dump:" << std::endl << "All pixels:" << std::endl;
    return ListPixels(os, this, rdim());
}

// ---- Clone: a fresh raster of the spec, its pixels converted only when
// this store has any.

IgcSmartPointer<IrsBuf> IrsBuf_Raster::clone_(IrsSpec const& spec) const
{
    // Zero increments ask for the normal layout, so a mirrored or turned raster clones into an
    // ordinary one. Create refuses an indexed spec.
    IgcSmartPointer<IrsBuf> const c(Create(spec, allocator_(), IgcXY(0, 0)));
    if (hasContents_())
        IrsClone_detail::ConvertInto(*this, c, spec);
    return c;
}

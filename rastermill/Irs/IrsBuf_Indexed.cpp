// The indexed store: construction, access, fills, one-pixel indexes,
// reorientation and the dumps.

#include "Irs/IrsBuf_Indexed.h"

#include "IrsBufClone.h"
#include "IrsBuf_StandardSamples.h"

#include "Igc/IgcException.h"
#include "IgcMath/IgcMat3x2.h"
#include "Irs/IrsBuf_Standard.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsSymmetryXform.h"

#include <cstring>
#include <iomanip>
#include <ostream>
#include <utility>

using namespace IrsStd_detail;

IGC_ALLOC_POOL_DEFINE(IrsBuf_Indexed);

namespace {

char const* const BadCmap = "Colormap buffer with wrong rect, pixeltype, or other";

// Sample k of a one-component value, as the index plane stores it.
template <IgcDataTypeId D>
typename Samples<D>::Sample Index0(IrsBufSolid const& v)
{
    return Samples<D>::Load(v, 0);
}

}  // namespace

// ---- Creation and lifetime.

IgcSmartPointer<IrsBuf_Indexed> IrsBuf_Indexed::Create(IrsSpec const& spec, IrsBuf const* cmap,
                                                       IgcSmartPointer<IgcAllocator> allocator)
{
    return IgcSmartPointer<IrsBuf_Indexed>(new IrsBuf_Indexed(spec, cmap, std::move(allocator)));
}

IrsBuf_Indexed::IrsBuf_Indexed(IrsSpec const& spec, IrsBuf const* cmap, IgcSmartPointer<IgcAllocator> allocator)
    : allocatorD(std::move(allocator))
{
    init_(spec, cmap);
}

void IrsBuf_Indexed::init_(IrsSpec const& spec, IrsBuf const* cmap)
{
    IrsPixelType const pt = spec.pixelType();
    if (!TypeIsSupported(pt.datatype()))
        ThrowUnsupported("Unsupported IgcDataTypeId", IgcWhere::CreateRaw("IrsBuf_Indexed.cpp", 32));
    if (!pt.isIndexed())
        ThrowUnsupported("Unexpected IrsPixeltype", IgcWhere::CreateRaw("IrsBuf_Indexed.cpp", 34));
    if (!cmap)
        ThrowUnsupported(BadCmap, IgcWhere::CreateRaw("IrsBuf_Indexed.cpp", 36));
    IgcXY const md = cmap->dim();
    // 1 << (1 << data type): 2^16 for a 16-bit index needs more than a short.
    int64_t const entries = int64_t(1) << (1 << int(pt.datatype()));
    if (md.y != 1 || md.x < 1 || md.x > entries)
        ThrowUnsupported(BadCmap, IgcWhere::CreateRaw("IrsBuf_Indexed.cpp", 36));

    contentsD.set(false);
    pixelTypeD = pt;
    cmapD = cmap;
    IgcRect const& r = spec.rect();
    dimD = IgcXY(IgcMath_detail::Narrow(r.width()), IgcMath_detail::Narrow(r.height()));
    bufpD = IrsBufP();
    incsD = NormalIncs(pixelTypeD, dimD);
    int const size = CalcBufSize(pixelTypeD, rdim(), incsD);
    IgcBufSpec bs(size, 8, allocatorD);
    physicalBufD = new (bs) IgcBufBase(bs);
    IrsBufP p;
    IgcDataTypeId const dt = pixelTypeD.datatype();
    SwitchDataType(dt, [&](auto d) {
        using S = Samples<decltype(d)::value>;
        S::Set(p, typename S::Ptr(physicalBufD->buf()));
    });
    // Normal increments are positive, so pixel (0,0) is the block's first
    // sample; the rule stays for symmetry with the raster store.
    int64_t off = 0;
    if (incsD.x < 0 && dimD.x > 0)
        off += -int64_t(dimD.x - 1) * incsD.x;
    if (incsD.y < 0 && dimD.y > 0)
        off += -int64_t(dimD.y - 1) * incsD.y;
    bufpD = Advanced(p, dt, off);
}

IrsBuf_Indexed::~IrsBuf_Indexed()
{
    cmapD = nullptr;
    bufpD = IrsBufP();
    physicalBufD = nullptr;
    allocatorD = nullptr;
}

int IrsBuf_Indexed::bufSize_() const
{
    return CalcBufSize(pixelTypeD, rdim(), incsD);
}

// ---- Access and pixels.

void IrsBuf_Indexed::access_(IrsAccessBase_*, IgcRect const&, IgcXY pos, void* ptrOut, IgcXY& incsOut) const
{
    SwitchDataType(pixelTypeD.datatype(), [&](auto d) {
        using S = Samples<decltype(d)::value>;
        typename S::Ptr p;
        const_cast<IrsBuf_Indexed*>(this)->pixel_inline(p, IgcUnitSquare(pos));
        *static_cast<typename S::Ptr*>(ptrOut) = p;
    });
    incsOut = incsD;
}

void IrsBuf_Indexed::fill_(IgcRect const& rect, IrsBufSolid const& v)
{
    // Cut to the store: a rectangle reaching outside would write past the
    // plane.
    IgcRect r = rect;
    r.intersect1D(rdim(), IgcCoordIndex_X);
    r.intersect1D(rdim(), IgcCoordIndex_Y);
    if (!r.isEmpty()) {
        SwitchDataType(pixelTypeD.datatype(), [&](auto d) {
            constexpr IgcDataTypeId D = decltype(d)::value;
            // The store itself, not a counted handle: a store no pointer
            // owns yet must survive its own fill.
            IrsTAccessR<D> acc;
            acc.access(this, r, r.mn());
            FillRect<D>(acc.ptr(), acc.incs(), r.width(), r.height(), v, 1);
            acc.unaccess();
        });
    }
    setHasContents_();
}

void IrsBuf_Indexed::set_(IgcUnitSquare p, IrsBufSolid const& v)
{
    if (!rdim().includes(p))
        return;
    setHasContents_();
    SwitchDataType(pixelTypeD.datatype(), [&](auto d) {
        constexpr IgcDataTypeId D = decltype(d)::value;
        typename Samples<D>::Ptr q;
        pixel_inline(q, p);
        q[0] = Index0<D>(v);
    });
}

void IrsBuf_Indexed::set_(IgcUnitSquare p, IrsBufSolid1 const& v, int)
{
    if (!rdim().includes(p))
        return;
    setHasContents_();
    SwitchDataType(pixelTypeD.datatype(), [&](auto d) {
        using S = Samples<decltype(d)::value>;
        typename S::Ptr q;
        pixel_inline(q, p);
        q[0] = S::Load1(v);
    });
}

void IrsBuf_Indexed::get_(IgcUnitSquare p, IrsBufSolid& v) const
{
    if (!rdim().includes(p))
        return;
    SwitchDataType(pixelTypeD.datatype(), [&](auto d) {
        using S = Samples<decltype(d)::value>;
        typename S::CPtr q;
        pixel_inline(q, p);
        // Sub-byte: only the top bits of the first byte change.
        S::Store(v, 0, typename S::Sample(q[0]));
    });
}

void IrsBuf_Indexed::get_(IgcUnitSquare p, IrsBufSolid1& v, int) const
{
    if (!rdim().includes(p))
        return;
    SwitchDataType(pixelTypeD.datatype(), [&](auto d) {
        using S = Samples<decltype(d)::value>;
        typename S::CPtr q;
        pixel_inline(q, p);
        S::Store1(v, typename S::Sample(q[0]));
    });
}

// ---- Reorientation: new dimensions, increments and origin over the same
// samples.

void IrsBuf_Indexed::mutateSymmetry_(IgcSymmetry const& s)
{
    IgcMat3x2 const m(s, IgcFXY(0.0, 0.0));
    IgcFXY const ni = IgcFXY(incsD) * m;
    IgcXY const newIncs(IgcMath_detail::NarrowWhole(IgcFXY::round(ni.x)),
                        IgcMath_detail::NarrowWhole(IgcFXY::round(ni.y)));
    IgcFXY const probe = IgcFXY(1.0, 2.0) * m;
    double const hx = IgcFXY::round(probe.x);
    double const hy = IgcFXY::round(probe.y);
    int64_t const alongX = int64_t(incsD.x) * (int64_t(dimD.x) - 1);
    int64_t const alongY = int64_t(incsD.y) * (int64_t(dimD.y) - 1);
    int64_t off = 0;
    if (hx == -1)
        off = alongX;
    else if (hx == -2)
        off = alongY;
    if (hy == -2)
        off += alongY;
    else if (hy == -1)
        off += alongX;
    IgcRect const nr = IrsSymmetryXform(rdim(), m);
    IgcXY const newDim(IgcMath_detail::Narrow(nr.width()), IgcMath_detail::Narrow(nr.height()));
    IrsBufP const newOrigin = Advanced(bufpD, pixelTypeD.datatype(), off);
    dimD = newDim;
    incsD = newIncs;
    bufpD = newOrigin;
}

// ---- Dumps.

namespace {

// each(x, y, index) over every pixel, through one read access of the whole
// store; a store with no pixels is not accessed.
template <class Each, class End>
void ForEachIndex(IrsBuf const* b, IgcDataTypeId dt, IgcXY dim, Each&& each, End&& end)
{
    if (dim.x <= 0 || dim.y <= 0)
        return;
    SwitchDataType(dt, [&](auto d) {
        constexpr IgcDataTypeId D = decltype(d)::value;
        IrsTAccessConst<D> acc;
        acc.access(b, IgcRect(IgcXY(0, 0), dim), IgcXY(0, 0));
        IgcXY const incs = acc.incs();
        for (int32_t y = 0; y < dim.y; ++y) {
            auto row = acc.ptr();
            row += std::ptrdiff_t(y) * incs.y;
            for (int32_t x = 0; x < dim.x; ++x) {
                auto px = row;
                px += std::ptrdiff_t(x) * incs.x;
                auto const s = typename Samples<D>::Sample(px[0]);
                if constexpr (D == IgcDtDoubleId)
                    each(x, y, s);
                else
                    each(x, y, unsigned(s));
            }
            end(y);
        }
        acc.unaccess();
    });
}

}  // namespace

void IrsBuf_Indexed::test_asciiDump_(std::ostream& os, char const* title) const
{
    using std::endl;
    char const* t = title ? title : "";
    os << endl << endl << "ASCII DUMP OF IrsBuf_Indexed: " << t << endl;
    os << "pixelTypeD:  " << pixelTypeD << endl;
    os << "dimD:  " << dimD << endl;
    os << "incsD:  " << incsD << endl;
    os << "allocatorD (ptr):  " << static_cast<void const*>(allocatorD.get()) << endl;
    os << "physicalBufD (ptr):  " << static_cast<void const*>(physicalBufD.get()) << endl;
    unsigned char bp[sizeof(IrsBufP)];
    std::memcpy(bp, static_cast<void const*>(&bufpD), sizeof bp);
    os << "bufpD (as bytes): ";
    StupidDumpBytes(os, bp, int(sizeof bp));
    os << "cmapD (ptr):  " << static_cast<void const*>(cmapD.get()) << endl;
    os << "hasContentsFlag():  " << int(hasContentsFlag()) << endl;
    os << "Pixel values:";
    ForEachIndex(
        this, pixelTypeD.datatype(), dimD,
        [&](int32_t x, int32_t y, auto s) {
            if (x == 0)
                os << endl << "y" << y << ": ";
            os << s << " ";
        },
        [](int32_t) {});
    os << endl;
    os << endl << "Cmap follows as complete separate dump" << endl;
    cmapD->test_asciiDump(os, title);
    os << endl;
}

std::ostream& IrsBuf_Indexed::implement_ostream_(std::ostream& os) const
{
    os << "### IrsBuf_Indexed dump:" << std::endl << "All pixels:" << std::endl;
    ForEachIndex(
        this, pixelTypeD.datatype(), dimD, [&](int32_t, int32_t, auto s) { os << "|" << std::setw(3) << s; },
        [&](int32_t) { os << "|" << std::endl; });
    return os;
}

// ---- Clone: another indexed store sharing the colour map, or a normal
// store that receives the colours the indices select.

IgcSmartPointer<IrsBuf> IrsBuf_Indexed::clone_(IrsSpec const& spec) const
{
    IgcSmartPointer<IrsBuf> const c =
        spec.pixelType().isIndexed()
            ? IgcSmartPointer<IrsBuf>(Create(spec, cmapD.get(), allocator_()))
            : IrsBufCreateNormal(spec, hasAlpha_(), IsSolid(valueCase_()), allocator_());
    if (hasContents_())
        IrsClone_detail::ConvertInto(*this, c, spec);
    return c;
}

#include "ImfOp/ImfOp_Convolution3x3.h"

#include "Igc/IgcException.h"
#include "ImfCore/ImfException.h"
#include "ImfOp/ImfOp_Text.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsRas.h"

#include <atomic>
#include <cstdint>
#include <istream>
#include <ostream>

namespace {

using K = IgcConvolution3x3;

// Truncating division by the divisor, in three forms: 1, a power of two
// (a shift with the rounding of negative sums corrected toward zero) and any
// other value. All three give exactly s / d.
struct DivOne_ {
    template <class A>
    A operator()(A s) const noexcept { return s; }
};
struct DivPow2_ {
    int shift;
    template <class A>
    A operator()(A s) const noexcept
    {
        A const bias = (s >> (sizeof(A) * 8 - 1)) & ((A(1) << shift) - 1);
        return (s + bias) >> shift;
    }
};
struct DivAny_ {
    int32_t d;
    template <class A>
    A operator()(A s) const noexcept { return s / A(d); }
};

// count samples of one destination row; a, b, c are the source rows y - 1,
// y and y + 1 at the same sample, and step is the distance between two
// neighbouring pixels' samples. A holds every weighted sum of the kernel and
// its offset (the caller proves it), so the loop is plain lane arithmetic
// the compiler vectorises.
template <class S, class A, class Div>
inline __attribute__((always_inline)) void ConvRowBody_(S* __restrict d, S const* a, S const* b, S const* c,
                                                        int64_t count, std::ptrdiff_t step, K const& k, Div div,
                                                        A offset, A max)
{
    A const k0 = A(k.k[0]), k1 = A(k.k[1]), k2 = A(k.k[2]), k3 = A(k.k[3]), k4 = A(k.k[4]), k5 = A(k.k[5]),
            k6 = A(k.k[6]), k7 = A(k.k[7]), k8 = A(k.k[8]);
    for (int64_t i = 0; i < count; ++i) {
        A const s = A(k0 * A(a[i - step]) + k1 * A(a[i]) + k2 * A(a[i + step]) + k3 * A(b[i - step]) +
                      k4 * A(b[i]) + k5 * A(b[i + step]) + k6 * A(c[i - step]) + k7 * A(c[i]) +
                      k8 * A(c[i + step]));
        A const v = A(div(s) + offset);
        d[i] = S(v < 0 ? 0 : v > max ? max : v);
    }
}

template <class S, class A, class Div>
void ConvRowPlain_(S* __restrict d, S const* a, S const* b, S const* c, int64_t count, std::ptrdiff_t step,
                   K const& k, Div div, A offset, A max)
{
    ConvRowBody_<S, A>(d, a, b, c, count, step, k, div, offset, max);
}

// Set by a test to run the portable loop everywhere.
std::atomic<bool> PortableRows_{false};

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// The same row with AVX2 where the processor has it: twice the lanes and a
// native 32-bit multiply. Integer arithmetic: the same results.
template <class S, class A, class Div>
__attribute__((target("avx2"), flatten)) void ConvRowAvx2_(S* __restrict d, S const* a, S const* b, S const* c,
                                                           int64_t count, std::ptrdiff_t step, K const& k, Div div,
                                                           A offset, A max)
{
    ConvRowBody_<S, A>(d, a, b, c, count, step, k, div, offset, max);
}

bool HasAvx2_()
{
    static bool const has = __builtin_cpu_supports("avx2");
    return has;
}

template <class S, class A, class Div>
void ConvRow_(S* __restrict d, S const* a, S const* b, S const* c, int64_t count, std::ptrdiff_t step, K const& k,
              Div div, A offset, A max)
{
    if (HasAvx2_() && !PortableRows_.load(std::memory_order_relaxed))
        ConvRowAvx2_<S, A>(d, a, b, c, count, step, k, div, offset, max);
    else
        ConvRowPlain_<S, A>(d, a, b, c, count, step, k, div, offset, max);
}
#else
template <class S, class A, class Div>
void ConvRow_(S* __restrict d, S const* a, S const* b, S const* c, int64_t count, std::ptrdiff_t step, K const& k,
              Div div, A offset, A max)
{
    ConvRowPlain_<S, A>(d, a, b, c, count, step, k, div, offset, max);
}
#endif

struct Plane_ {
    IgcRect r;       // the destination pixels, handle coordinates
    IgcXY dst, src;  // the first pixel's position in each store
};

template <class S, class A, class Div>
void ConvPlane_(IrsBuf const& db, IrsBuf const& sb, Plane_ const& p, int n, int pad, K const& k, Div div)
{
    constexpr IgcDataTypeId D = sizeof(S) == 1 ? IgcDtBit8Id : IgcDtBit16Id;
    A const max = A(sizeof(S) == 1 ? 255 : 65535);
    int64_t const w = p.r.width(), h = p.r.height();
    IrsTAccessR<D> da;
    IrsTAccessConst<D> sa;
    da.access(&db, IgcRect(p.dst, p.dst + IgcXY(int32_t(w), int32_t(h))), p.dst);
    // The source from one pixel up and left of the first destination pixel.
    IgcXY const s0 = p.src - IgcXY(1, 1);
    sa.access(&sb, IgcRect(s0, s0 + IgcXY(int32_t(w + 2), int32_t(h + 2))), s0);
    std::ptrdiff_t const dx = da.incs().x, dy = da.incs().y, sx = sa.incs().x, sy = sa.incs().y;
    // Packed pixels make a row one run of samples; the pad is convolved with
    // the rest and then given back its source value.
    bool const packed = dx == n && sx == n;
    for (int64_t y = 0; y < h; ++y) {
        S* const drow = da.ptr() + y * dy;
        S const* const b = sa.ptr() + (y + 1) * sy + sx;
        S const* const a = b - sy;
        S const* const c = b + sy;
        if (packed) {
            ConvRow_<S, A>(drow, a, b, c, w * n, sx, k, div, A(k.offset), max);
        } else {
            for (int64_t x = 0; x < w; ++x)
                ConvRow_<S, A>(drow + x * dx, a + x * sx, b + x * sx, c + x * sx, n, sx, k, div, A(k.offset), max);
        }
        if (pad >= 0) {
            for (int64_t x = 0; x < w; ++x)
                drow[x * dx + pad] = b[x * sx + pad];
        }
    }
    sa.unaccess();
    da.unaccess();
}

// The accumulator: the narrowest of 16, 32 and 64 bits that holds every
// weighted sum and its offset, and the divisor, which the division takes in
// that width too (a kernel from text may have any values); the narrower,
// the more lanes a vector holds.
template <class S, class Div>
void ConvSized_(IrsBuf const& db, IrsBuf const& sb, Plane_ const& p, int n, int pad, K const& k, Div div)
{
    int64_t weights = 0;
    for (int32_t c : k.k)
        weights += c < 0 ? -int64_t(c) : int64_t(c);
    int64_t const sums = weights * (sizeof(S) == 1 ? 255 : 65535) + (k.offset < 0 ? -int64_t(k.offset) : k.offset);
    int64_t const divisor = k.divisor < 0 ? -int64_t(k.divisor) : int64_t(k.divisor);
    int64_t const bound = sums > divisor ? sums : divisor;
    if constexpr (sizeof(S) == 1) {
        if (bound <= INT16_MAX)
            return ConvPlane_<S, int16_t>(db, sb, p, n, pad, k, div);
    }
    if (bound <= INT32_MAX)
        ConvPlane_<S, int32_t>(db, sb, p, n, pad, k, div);
    else
        ConvPlane_<S, int64_t>(db, sb, p, n, pad, k, div);
}

template <class S>
void Conv_(IrsBuf const& db, IrsBuf const& sb, Plane_ const& p, int n, int pad, K const& k)
{
    int32_t const d = k.divisor;
    if (d == 1)
        return ConvSized_<S>(db, sb, p, n, pad, k, DivOne_{});
    if (d > 0 && (d & (d - 1)) == 0) {
        int shift = 0;
        while ((1 << shift) != d)
            ++shift;
        return ConvSized_<S>(db, sb, p, n, pad, k, DivPow2_{shift});
    }
    ConvSized_<S>(db, sb, p, n, pad, k, DivAny_{d});
}

// The last pad component, or -1.
int PadIndex_(IrsPixelType t)
{
    for (int i = t.numComps() - 1; i >= 0; --i) {
        if (Irs::SemanticsOf(t.comp(i)) == Irs::SemPad)
            return i;
    }
    return -1;
}

IgcConvolution3x3 const& Checked_(IgcConvolution3x3 const& k)
{
    if (k.divisor == 0)
        IgcThrow(new ImfOpEx_Unsupported("ImfOp_Convolution3x3: divisor 0 not supported.", IGC_WHERE));
    return k;
}

}  // namespace

ImfOp_Convolution3x3::ImfOp_Convolution3x3(IgcConvolution3x3 const& kernel) : kernel_(Checked_(kernel))
{
    halfK_(1);
}

ImfOp_Convolution3x3::ImfOp_Convolution3x3(ImfOp_Convolution3x3 const& o) : ImfOp_FilterNxN(o), kernel_(o.kernel_)
{
    halfK_(1);
}

ImfOp_Convolution3x3::~ImfOp_Convolution3x3() = default;

int ImfOp_Convolution3x3::scaleHandling_(double scale) const { return scale == 1.0 ? 0 : 1; }

void ImfOp_Convolution3x3::freeze()
{
    ImfOp_CheckPredType(*this, nullptr, ImfOpIndexed::Refused);
    ImfNode const* const pred = predNodeRaw();
    IgcXY const dim = pred != nullptr ? pred->props().dim() : IgcXY(0, 0);
    if (dim.x != 0 && dim.y != 0)
        deltaArea(IgcRectArea(IgcRect(IgcXY(0, 0), dim)));
    else
        deltaArea(IgcRectArea());
    ImfLeafNode::freeze();
}

void ImfOp_Convolution3x3::filter_(IrsRas const& dst, IrsRas const& src) const
{
    IrsBuf const& db = *dst.bufRawConst();
    IrsBuf const& sb = *src.bufRawConst();
    IrsPixelType const t = db.pixelType();
    // Premultiplication is left as stored: switching only the destination
    // would divide the result of an unpremultiplied source by its alpha.
    IgcDataTypeId const dt = t.datatype();
    int const n = t.numComps();
    if (t.group() == Irs::CG_Index || (dt != IgcDtBit8Id && dt != IgcDtBit16Id) || n < 1 || n > 6) {
        leaveUnchanged_(dst, src);
        return;
    }
    if (sb.pixelType() != t)
        IgcThrow(new ImfOpEx_Unsupported("ImfOp_Convolution3x3: source and destination pixel types differ.", IGC_WHERE));
    // Written in place, a row would be read after its neighbours changed.
    if (&sb == &db)
        IgcThrow(new ImfOpEx_Unsupported("ImfOp_Convolution3x3: source and destination share a store.", IGC_WHERE));
    // The destination pixels inside its store; each needs its neighbours in
    // the source, inside the source's rectangle and store.
    IgcRect const dr = dst.rect();
    IgcXY const dmn(IgcRect::mx(dr.mn().x, -dst.offset().x), IgcRect::mx(dr.mn().y, -dst.offset().y));
    IgcXY const dmx(IgcRect::mn(dr.mx().x, db.dim().x - dst.offset().x),
                    IgcRect::mn(dr.mx().y, db.dim().y - dst.offset().y));
    IgcRect const r = IgcRect::FromCorners(dmn, dmx);
    if (r.isEmpty())
        return;
    IgcRect const need = IgcRect::FromCorners(r.mn() - IgcXY(1, 1), r.mx() + IgcXY(1, 1));
    IgcRect const sr = src.rect();
    IgcXY const so = src.offset();
    bool const covered = sr.mn().x <= need.mn().x && sr.mn().y <= need.mn().y && sr.mx().x >= need.mx().x &&
                         sr.mx().y >= need.mx().y && need.mn().x + so.x >= 0 && need.mn().y + so.y >= 0 &&
                         need.mx().x + so.x <= sb.dim().x && need.mx().y + so.y <= sb.dim().y;
    if (!covered)
        IgcThrow(new ImfOpEx_Unsupported("ImfOp_Convolution3x3: source does not cover the neighbourhood.", IGC_WHERE));
    Plane_ const p{r, r.mn() + dst.offset(), r.mn() + so};
    if (dt == IgcDtBit8Id)
        Conv_<IgcUChar>(db, sb, p, n, PadIndex_(t), kernel_);
    else
        Conv_<IgcUShort>(db, sb, p, n, PadIndex_(t), kernel_);
}

void ImfOp_Convolution3x3::filterAlpha_(IrsRas const& dst, IrsRas const& src) const { copyAlpha_(dst, src); }

void ImfOp_Convolution3x3::storeSelf_(std::ostream& os, IgcStoreRefList&)
{
    ImfOp_ClassicLocale const classic(os);
    os << "ImfOp_Convolution3x3 " << uniqueStorageId_() << '\n';
    os << deltaArea() << '\n';
    os << kernel_ << '\n';
}

IgcSmartPointer<ImfNode> ImfOp_Convolution3x3::clone_() const { return new ImfOp_Convolution3x3(*this); }

IgcSmartPointer<ImfNode> ImfOp_Convolution3x3::LoadSelf(std::istream& is, IgcLoadRefList& refs)
{
    ImfOp_ClassicLocale const classic(is);
    // The stored area is not kept: freeze sets it again.
    IgcRectArea area;
    IgcConvolution3x3 kernel{};
    is >> area >> kernel;
    if (is.fail() || kernel.divisor == 0)
        return nullptr;
    IgcSmartPointer<ImfOp_Convolution3x3> const op(new ImfOp_Convolution3x3(kernel));
    if (!op->loadSelfFinalize(is, refs))
        return nullptr;
    return op;
}

void ImfOp_Convolution3x3::Test_PortableRows(bool on) noexcept { PortableRows_.store(on, std::memory_order_relaxed); }

void ImfOp_Convolution3x3::DropSelf(void* node) { IgcRefCount_detail::Release(static_cast<ImfNode const*>(node)); }

// The blend by a fraction: one pass over all components of the rectangle,
// then one over the alpha planes when all three carry one.
//
// Integer samples take A + IgcRound(t * (B - A)) exactly as written, with the
// rounding inlined. For 8-bit samples the rounded share of every possible
// difference (-255..255) is tabled once per pass from that very expression,
// and where one fixed-point factor reproduces the whole table (checked
// against it, difference by difference) the rows run in integer arithmetic;
// otherwise they read the table. Either way every sample is what the double
// expression gives.

#include "Irs/IrsLerp.h"

#include "IrsRasCopyCommon.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

using namespace IrsCopy_detail;

// The contiguous rows are compiled for the baseline processor and for
// x86-64-v3 and chosen when the library loads; integer arithmetic gives the
// same bytes either way. Not under ThreadSanitizer: the load-time choice runs
// before its runtime is ready.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) && \
    !defined(__SANITIZE_THREAD__)
#define IRS_LERP_ROW_CLONES [[gnu::target_clones("arch=x86-64-v3", "default")]]
#else
#define IRS_LERP_ROW_CLONES
#endif

namespace {

[[noreturn]] void BadParams()
{
    Irs::ThrowUnsupported("IrsLerp bad params", IgcWhere::CreateRaw("IrsLerp", 117));
}

[[noreturn]] void UnexpectedMap()
{
    Irs::ThrowUnsupported("Unexpected Irs::Map", IgcWhere::CreateRaw("IrsSwitchMapNoInd", 67));
}

bool Blendable(Irs::Map m) noexcept
{
    switch (m) {
    case Irs::Normal1:
    case Irs::Normal2:
    case Irs::Normal4:
    case Irs::Normal8:
    case Irs::Normal16:
    case Irs::DS228:
    case Irs::MapDouble: return true;
    default: return false;
    }
}

IgcDataTypeId DataTypeOf(Irs::Map m) noexcept { return IgcDataTypeOf(IgcMapTypeId(m)); }

// IgcRound(v) = ceil(v - 0.5) for the shares of integer differences (|v| at
// most 65535), without the library call.
inline int64_t RoundShare(double v) noexcept
{
    double const x = v - 0.5;
    int64_t const i = int64_t(x);  // towards zero
    return i + (double(i) < x ? 1 : 0);
}

// The rounded share t * d of every 8-bit difference d, and a fixed-point
// factor that gives the same for all of them when there is one.
class Share8 {
public:
    static constexpr int kShift = 22;  // 255 * 2^22 stays well inside 32 bits
    static constexpr int32_t kHalf = (int32_t(1) << (kShift - 1)) - 1;  // halves go down

    explicit Share8(double t) noexcept
    {
        for (int d = -255; d <= 255; ++d)
            table_[d + 255] = int16_t(RoundShare(t * double(d)));
        double const scaled = t * double(int32_t(1) << kShift);
        int32_t const w0 = int32_t(scaled);
        for (int32_t w : {w0, w0 + 1, w0 - 1})
            if (w >= 0 && w <= (int32_t(1) << kShift) && Matches(w)) {
                factor_ = w;
                break;
            }
    }

    int32_t of(int32_t d) const noexcept { return table_[d + 255]; }
    bool hasFactor() const noexcept { return factor_ >= 0; }
    int32_t factor() const noexcept { return factor_; }

    static int32_t Fixed(int32_t w, int32_t d) noexcept { return (w * d + kHalf) >> kShift; }

private:
    bool Matches(int32_t w) const noexcept
    {
        for (int d = -255; d <= 255; ++d)
            if (Fixed(w, d) != table_[d + 255])
                return false;
        return true;
    }

    int16_t table_[511];
    int32_t factor_ = -1;
};

// Rows of n samples laid out one after the other; dst may be a itself or b
// itself (in place), never partly over them.
IRS_LERP_ROW_CLONES void RowFixed8(IgcUChar* d, IgcUChar const* a, IgcUChar const* b, int64_t n, int32_t w) noexcept
{
    for (int64_t i = 0; i < n; ++i) {
        int32_t const x = a[i];
        d[i] = IgcUChar(x + Share8::Fixed(w, int32_t(b[i]) - x));
    }
}

void RowTable8(IgcUChar* d, IgcUChar const* a, IgcUChar const* b, int64_t n, Share8 const& s) noexcept
{
    for (int64_t i = 0; i < n; ++i) {
        int32_t const x = a[i];
        d[i] = IgcUChar(x + s.of(int32_t(b[i]) - x));
    }
}

IRS_LERP_ROW_CLONES void Row16(IgcUShort* d, IgcUShort const* a, IgcUShort const* b, int64_t n, double t) noexcept
{
    for (int64_t i = 0; i < n; ++i) {
        int64_t const x = a[i];
        d[i] = IgcUShort(x + RoundShare(t * double(int64_t(b[i]) - x)));
    }
}

struct PassSpec {
    bool alpha;
    int comp0, comps;  // the components [comp0, comp0 + comps) of a pixel
    Irs::Map map;
    bool invFirst, invSecond, invDst;  // alpha types that store 1 - v
};

// Bytes from the lowest to just past the highest sample an operand touches.
template <class P>
bool Overlap(P p, IgcXY i, P q, IgcXY j, int64_t w, int64_t h, int n) noexcept
{
    auto span = [w, h, n](auto base, IgcXY inc, uintptr_t& lo, uintptr_t& hi) {
        std::ptrdiff_t const ex = std::ptrdiff_t(inc.x) * (w - 1), ey = std::ptrdiff_t(inc.y) * (h - 1);
        std::ptrdiff_t const mn = (ex < 0 ? ex : 0) + (ey < 0 ? ey : 0);
        std::ptrdiff_t const mx = (ex > 0 ? ex : 0) + (ey > 0 ? ey : 0) + n;
        using S = std::remove_cv_t<std::remove_pointer_t<decltype(base)>>;
        lo = reinterpret_cast<uintptr_t>(base) + uintptr_t(mn * std::ptrdiff_t(sizeof(S)));
        hi = reinterpret_cast<uintptr_t>(base) + uintptr_t(mx * std::ptrdiff_t(sizeof(S)));
    };
    uintptr_t a0, a1, b0, b1;
    span(p, i, a0, a1);
    span(q, j, b0, b1);
    return a0 < b1 && b0 < a1;
}

template <IgcDataTypeId D>
constexpr int64_t kMax = D == IgcDtBit1Id   ? 1
                         : D == IgcDtBit2Id ? 3
                         : D == IgcDtBit4Id ? 15
                         : D == IgcDtBit8Id ? 255
                                            : 65535;

// One pass over the components of ps; false (nothing accessed) when a source
// shares the destination's samples at another place, where blending all
// components of a pixel together would read samples already written, and
// single passes are asked for instead.
template <IgcDataTypeId D>
bool Pass(IrsRas const& dst, IrsRasConst const& first, double t, IrsRasConst const& second, PassSpec const& ps)
{
    // Counted copies for the length of the pass.
    IrsRas const d = dst;
    IrsRasConst const f = first;
    IrsRasConst const s = second;
    IgcRect r = Clip(Clip(d.rect(), f.rect()), s.rect());
    if (r.isEmpty())
        return true;
    IrsBuf const& db = *d.bufRawConst();
    IrsBuf const& fb = *f.bufRawConst();
    IrsBuf const& sb = *s.bufRawConst();
    bool const several = ps.comps > 1;
    if (several && ((&fb == &db && !(f.offset() == d.offset())) || (&sb == &db && !(s.offset() == d.offset()))))
        return false;
    // Walked planes must hold every pixel; a constant one is read with zero
    // increments anywhere. A source on the destination's store becomes a
    // raster with it.
    auto walked = [&](IrsBuf const& b) {
        return &b == &db || IrsBuf::IsRaster(ps.alpha ? b.alphaValueCase() : b.valueCase());
    };
    r = InsideBuf(r, db, d.offset());
    if (walked(fb))
        r = InsideBuf(r, fb, f.offset());
    if (walked(sb))
        r = InsideBuf(r, sb, s.offset());
    if (r.isEmpty())
        return true;

    IrsTAccessR<D> da(true, false, ps.alpha);
    IrsTAccessConst<D> fa(false, ps.alpha), sa(false, ps.alpha);
    auto open = [&](auto& acc, IrsBuf const& b, IgcXY off) {
        IgcRect const br = Moved(r, off);
        acc.access(&b, br, br.mn());
    };
    open(da, db, d.offset());
    open(fa, fb, f.offset());
    open(sa, sb, s.offset());

    auto dp = da.ptr();
    auto fp = fa.ptr();
    auto sp = sa.ptr();
    IgcXY const di = da.incs(), fi = fa.incs(), si = sa.incs();
    int64_t const w = r.width(), h = r.height();
    int const k0 = ps.comp0, k1 = ps.comp0 + ps.comps;
    if constexpr (D == IgcDtBit8Id || D == IgcDtBit16Id || D == IgcDtDoubleId) {
        // Other stores over the same memory (aliases) are found by address.
        auto const* const dc = static_cast<decltype(&*fp)>(dp);
        auto partly = [&](decltype(fp) p, IgcXY i) {
            return !(p == dc && i == di) && Overlap(dc + k0, di, p + k0, i, w, h, ps.comps);
        };
        if (several && (partly(fp, fi) || partly(sp, si))) {
            sa.unaccess();
            fa.unaccess();
            da.unaccess();
            return false;
        }
    }
    auto skip = [w](IgcXY i) { return std::ptrdiff_t(i.y) - std::ptrdiff_t(i.x) * w; };
    std::ptrdiff_t const ds = skip(di), fs = skip(fi), ss = skip(si);
    bool const inverts = ps.invFirst || ps.invSecond || ps.invDst;

    if constexpr (D == IgcDtDoubleId) {
        for (int64_t y = 0; y < h; ++y) {
            for (int64_t x = 0; x < w; ++x) {
                for (int k = k0; k < k1; ++k) {
                    double A = fp[k], B = sp[k];
                    if (ps.invFirst)
                        A = 1.0 - A;
                    if (ps.invSecond)
                        B = 1.0 - B;
                    double const diff = B - A;
                    double const prod = t * diff;
                    double r_ = A + prod;
                    if (ps.invDst)
                        r_ = 1.0 - r_;
                    dp[k] = r_;
                }
                dp += di.x;
                fp += fi.x;
                sp += si.x;
            }
            dp += ds;
            fp += fs;
            sp += ss;
        }
    } else {
        constexpr int64_t max = kMax<D>;
        // Rows whose samples follow each other in all three operands, the
        // pixel's components all blended: one run of w * comps samples.
        bool const rows = (D == IgcDtBit8Id || D == IgcDtBit16Id) && !inverts && k0 == 0 &&
                          di.x == ps.comps && fi.x == ps.comps && si.x == ps.comps;
        std::optional<Share8> share;
        if constexpr (D == IgcDtBit8Id)
            share.emplace(t);
        if (rows) {
            int64_t const n = w * ps.comps;
            for (int64_t y = 0; y < h; ++y) {
                if constexpr (D == IgcDtBit8Id) {
                    if (share->hasFactor())
                        RowFixed8(dp, fp, sp, n, share->factor());
                    else
                        RowTable8(dp, fp, sp, n, *share);
                } else if constexpr (D == IgcDtBit16Id) {
                    Row16(dp, fp, sp, n, t);
                }
                dp += di.y;
                fp += fi.y;
                sp += si.y;
            }
        } else {
            for (int64_t y = 0; y < h; ++y) {
                for (int64_t x = 0; x < w; ++x) {
                    for (int k = k0; k < k1; ++k) {
                        int64_t A = int64_t(unsigned(fp[k]));
                        int64_t B = int64_t(unsigned(sp[k]));
                        if (ps.invFirst)
                            A = max - A;
                        if (ps.invSecond)
                            B = max - B;
                        int64_t r_;
                        if constexpr (D == IgcDtBit8Id)
                            r_ = A + share->of(int32_t(B - A));
                        else
                            r_ = A + RoundShare(t * double(B - A));
                        if (ps.invDst)
                            r_ = max - r_;
                        if constexpr (D == IgcDtBit8Id)
                            dp[k] = IgcUChar(r_);
                        else if constexpr (D == IgcDtBit16Id)
                            dp[k] = IgcUShort(r_);
                        else
                            dp[k] = unsigned(r_) & unsigned(max);
                    }
                    dp += di.x;
                    fp += fi.x;
                    sp += si.x;
                }
                dp += ds;
                fp += fs;
                sp += ss;
            }
        }
    }
    sa.unaccess();
    fa.unaccess();
    da.unaccess();
    return true;
}

bool PassOn(IrsRas const& dst, IrsRasConst const& first, double t, IrsRasConst const& second, PassSpec const& ps)
{
    if (!Blendable(ps.map))
        UnexpectedMap();
    switch (DataTypeOf(ps.map)) {
    case IgcDtBit1Id: return Pass<IgcDtBit1Id>(dst, first, t, second, ps);
    case IgcDtBit2Id: return Pass<IgcDtBit2Id>(dst, first, t, second, ps);
    case IgcDtBit4Id: return Pass<IgcDtBit4Id>(dst, first, t, second, ps);
    case IgcDtBit8Id: return Pass<IgcDtBit8Id>(dst, first, t, second, ps);
    case IgcDtBit16Id: return Pass<IgcDtBit16Id>(dst, first, t, second, ps);
    case IgcDtDoubleId: return Pass<IgcDtDoubleId>(dst, first, t, second, ps);
    default: UnexpectedMap();
    }
}

}  // namespace

void IrsLerp(IrsRas& dst, IrsRasConst& first, double t, IrsRasConst& second)
{
    IrsBuf const& db = Store(dst);
    IrsBuf const& fb = Store(first);
    IrsBuf const& sb = Store(second);
    IrsPixelType const pt = db.pixelType();
    if (pt != fb.pixelType() || pt != sb.pixelType() || !(dst.rect() == first.rect()) ||
        !(dst.rect() == second.rect()) || pt.isIndexed() || !(t >= 0.0 && t <= 1.0))
        BadParams();
    Irs::Map const map = pt.map();
    int const n = pt.numComps();
    // Packed samples keep a pass per component: their rows gain nothing from
    // one pass, and a byte holds samples of several components.
    IgcDataTypeId const dt = DataTypeOf(map);
    bool const packed = dt == IgcDtBit1Id || dt == IgcDtBit2Id || dt == IgcDtBit4Id;
    if (packed || !PassOn(dst, first, t, second, {false, 0, n, map, false, false, false}))
        for (int j = 0; j < n; ++j)
            PassOn(dst, first, t, second, {false, j, 1, map, false, false, false});
    if (db.alphaEnabled() && fb.alphaEnabled() && sb.alphaEnabled()) {
        Irs::Map const am = pt.assocAlphaPixelType().map();
        PassOn(dst, first, t, second,
               {true, 0, 1, am, fb.alphaIsInverted(), sb.alphaIsInverted(), db.alphaIsInverted()});
    }
}

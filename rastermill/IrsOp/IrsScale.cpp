// Scaling by any factor: point sampling and separable Lanczos2.

#include "IrsOp/IrsScale.h"

#include "IrsOp/IrsScaleKernel.h"

#include "Igc/IgcException.h"
#include "IgcMath/IgcDda.h"
#include "Irs/IrsDerive.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace {

IrsBuf& StoreOf(IrsRasConst const& h)
{
    IrsBuf const* b = h.bufRawConst();
    if (!b)
        Irs::ThrowUnsupported("IrsRas with no underlying buffer", IGC_WHERE);
    return const_cast<IrsBuf&>(*b);
}

IgcRect Moved(IgcRect const& r, IgcXY d) { return IgcRect::FromCorners(r.mn() + d, r.mx() + d); }

template <IgcDataTypeId D>
using DT = std::integral_constant<IgcDataTypeId, D>;

template <class F>
void OnDataType(IgcDataTypeId dt, F&& f)
{
    switch (dt) {
    case IgcDtBit1Id: f(DT<IgcDtBit1Id>{}); return;
    case IgcDtBit2Id: f(DT<IgcDtBit2Id>{}); return;
    case IgcDtBit4Id: f(DT<IgcDtBit4Id>{}); return;
    case IgcDtBit8Id: f(DT<IgcDtBit8Id>{}); return;
    case IgcDtBit16Id: f(DT<IgcDtBit16Id>{}); return;
    case IgcDtDoubleId: f(DT<IgcDtDoubleId>{}); return;
    default: Irs::ThrowUnsupported("Unexpected IgcDataTypeId", IgcWhere::CreateRaw("IrsSwitchDataType", 60));
    }
}

template <class F>
void OnComps(int n, F&& f)
{
    switch (n) {
    case 1: f(std::integral_constant<int, 1>{}); return;
    case 2: f(std::integral_constant<int, 2>{}); return;
    case 3: f(std::integral_constant<int, 3>{}); return;
    case 4: f(std::integral_constant<int, 4>{}); return;
    case 5: f(std::integral_constant<int, 5>{}); return;
    case 6: f(std::integral_constant<int, 6>{}); return;
    default: Irs::ThrowUnsupported("Unexpected number of components", IGC_WHERE);
    }
}

// The loops read the source in the destination's layout.
void CheckLayout(IrsBuf const& d, IrsBuf const& s, bool alpha)
{
    bool const same = alpha ? d.alphaPixelType().datatype() == s.alphaPixelType().datatype() &&
                                  d.alphaNumComps() == s.alphaNumComps()
                            : d.datatype() == s.datatype() && d.numComps() == s.numComps();
    if (!same)
        Irs::ThrowLogicError("IrsScale between different layouts", IGC_WHERE);
}

// The source index of each of the n destination indices of a line: the
// line stepper from 0 to s - 1 in n - 1 steps.
std::vector<int> Indices(int s, int n)
{
    std::vector<int> v(static_cast<size_t>(n));
    IgcDda dda;
    dda.init(0, s - 1, n - 1);
    for (int& i : v)
        i = dda.step();
    return v;
}

// One plane (colour, or the alpha plane seen as a raster) by point sampling.
void FastPlane(IrsBuf const& db, IrsBuf const& sb, IgcRect const& dr, IgcRect const& sr)
{
    int const W = int(dr.width()), H = int(dr.height());
    int const w = int(sr.width()), h = int(sr.height());
    OnDataType(db.datatype(), [&](auto dtc) {
        constexpr IgcDataTypeId D = decltype(dtc)::value;
        OnComps(db.numComps(), [&](auto nc) {
            constexpr int N = decltype(nc)::value;
            IrsTAccessR<D> da(true);
            IrsTAccessConst<D> sa;
            da.access(&db, dr, dr.mn());
            sa.access(&sb, sr, sr.mn());
            IgcXY const di = da.incs(), si = sa.incs();
            // The horizontal stepping is the same on every row: once, as
            // sample offsets.
            std::vector<int> const cols = Indices(w, W);
            std::vector<std::ptrdiff_t> xoff(static_cast<size_t>(W));
            for (int x = 0; x < W; ++x)
                xoff[size_t(x)] = std::ptrdiff_t(cols[size_t(x)]) * si.x;
            IgcDda rows;
            rows.init(0, h - 1, H - 1);
            auto drow = da.ptr();
            for (int y = 0; y < H; ++y) {
                auto const srow = sa.ptr() + std::ptrdiff_t(rows.step()) * si.y;
                auto d = drow;
                for (int x = 0; x < W; ++x) {
                    auto const s = srow + xoff[size_t(x)];
                    for (int k = N - 1; k >= 0; --k)
                        d[k] = s[k];
                    d += di.x;
                }
                drow += di.y;
            }
            sa.unaccess();
            da.unaccess();
        });
    });
}

}  // namespace

void IrsScale_Fast(IrsRas& dst, IrsRasConst const& src, bool scaleAlpha)
{
    IrsBuf& db = StoreOf(dst);
    IrsBuf const& sb = StoreOf(src);
    FastPlane(db, sb, Moved(dst.rect(), dst.offset()), Moved(src.rect(), src.offset()));
    if (scaleAlpha) {
        IrsRas const da = dst.alphaBuf();
        IrsRasConst const sa = src.alphaBuf();
        FastPlane(StoreOf(da), StoreOf(sa), Moved(da.rect(), da.offset()), Moved(sa.rect(), sa.offset()));
    }
}

namespace {

bool Filtered(Irs::Map m) noexcept { return m == Irs::Normal8 || m == Irs::Normal16; }

// Working storage of the accurate path, once per call for every component.
struct Planes {
    int w, h, W, H, margin;
    std::vector<double> lineStore;
    std::vector<double> p1, p2;
    double* line() noexcept { return lineStore.data() + margin; }
};

// Component k of the plane: rows through hk into P1, columns through vk into
// P2, then stored rounded.
template <IgcDataTypeId D>
void FilterComponent(IrsBuf const& db, IgcRect const& dr, IrsBuf const& sb, IgcRect const& sr, int k, Planes& p,
                     IrsScale_Kernel const& hk, IrsScale_Kernel const& vk)
{
    constexpr double Max = D == IgcDtBit8Id ? 255.0 : 65535.0;
    double* const line = p.line();
    {
        IrsTAccessConst<D> sa;
        sa.access(&sb, sr, sr.mn());
        IgcXY const si = sa.incs();
        for (int y = 0; y < p.h; ++y) {
            auto s = sa.ptr() + std::ptrdiff_t(y) * si.y + k;
            for (int x = 0; x < p.w; ++x, s += si.x)
                line[x] = double(*s) / Max;
            scaleFixEdges_(line, p.w, hk.kHalf());
            scaleConvolve_(p.p1.data() + std::ptrdiff_t(y) * p.W, 1, p.W, line, hk);
        }
        sa.unaccess();
    }
    for (int x = p.W - 1; x >= 0; --x) {
        for (int y = 0; y < p.h; ++y)
            line[y] = p.p1[size_t(y) * size_t(p.W) + size_t(x)];
        scaleFixEdges_(line, p.h, vk.kHalf());
        scaleConvolve_(p.p2.data() + x, p.W, p.H, line, vk);
    }
    IrsTAccessR<D> da(true);
    da.access(&db, dr, dr.mn());
    IgcXY const di = da.incs();
    using S = std::remove_reference_t<decltype(*da.ptr())>;
    for (int y = 0; y < p.H; ++y) {
        auto d = da.ptr() + std::ptrdiff_t(y) * di.y + k;
        double const* v = p.p2.data() + std::ptrdiff_t(y) * p.W;
        for (int x = 0; x < p.W; ++x, d += di.x) {
            double const a = v[x];
            // NaN fails the first test and stores 0 with the negatives.
            *d = !(a > 0.0) ? S(0) : a >= 1.0 ? S(Max) : S(std::fma(a, Max, 0.5));
        }
    }
    da.unaccess();
}

void FilterPlane(IrsBuf const& db, IgcRect const& dr, IrsBuf const& sb, IgcRect const& sr, int n, Irs::Map map,
                 Planes& p, IrsScale_Kernel const& hk, IrsScale_Kernel const& vk)
{
    if (!Filtered(map))
        return;
    for (int k = 0; k < n; ++k) {
        if (map == Irs::Normal8)
            FilterComponent<IgcDtBit8Id>(db, dr, sb, sr, k, p, hk, vk);
        else
            FilterComponent<IgcDtBit16Id>(db, dr, sb, sr, k, p, hk, vk);
    }
}

}  // namespace

void IrsScale_Accurate(IrsRas& dst, IrsRasConst const& src, bool scaleAlpha)
{
    IrsBuf& db = StoreOf(dst);
    IrsRasConst const sc = IrsEnsurePremul(src, db.isPremul(), {});
    IrsBuf const& sb = StoreOf(sc);
    int const n = sb.numComps();
    Planes p;
    p.w = int(sc.rect().width());
    p.h = int(sc.rect().height());
    p.W = int(dst.rect().width());
    p.H = int(dst.rect().height());
    IrsKernel_Key__ hkey, vkey;
    hkey.factor = double(p.W) / double(p.w);
    vkey.factor = double(p.H) / double(p.h);
    IrsScale_Kernel const& hk = *IrsScale_KernelCache::findCreate(hkey);
    IrsScale_Kernel const& vk = *IrsScale_KernelCache::findCreate(vkey);
    p.margin = hk.kHalf() > vk.kHalf() ? hk.kHalf() : vk.kHalf();
    // Zeroed: the leftmost tap, at -kHalf, is read with weight 0 and must be
    // finite.
    p.lineStore.assign(size_t(std::max(p.w, p.h)) + 2 * size_t(p.margin), 0.0);
    p.p1.assign(size_t(p.h) * size_t(p.W), 0.0);
    p.p2.assign(size_t(p.H) * size_t(p.W), 0.0);

    Irs::Map const map = db.pixelType().map();
    FilterPlane(db, Moved(dst.rect(), dst.offset()), sb, Moved(sc.rect(), sc.offset()), n, map, p, hk, vk);
    if (scaleAlpha) {
        IrsRas const da = dst.alphaBuf();
        IrsRasConst const sa = sc.alphaBuf();
        FilterPlane(StoreOf(da), Moved(da.rect(), da.offset()), StoreOf(sa), Moved(sa.rect(), sa.offset()),
                    db.alphaNumComps(), db.alphaPixelType().map(), p, hk, vk);
    }
}

void IrsScale(IrsRas& dst, IrsRasConst const& src, bool fast)
{
    IrsRas d = dst;
    IrsRasConst s = src;
    if (d.rect().isEmpty() || s.rect().isEmpty())
        return;
    d.pos(IgcXY(0, 0));
    s.pos(IgcXY(0, 0));
    IrsBuf& db = StoreOf(d);
    IrsBuf const& sb = StoreOf(s);
    // Only 8- and 16-bit normal samples are filtered; the rest is sampled.
    bool const accurate = !fast && Filtered(db.pixelType().map());
    CheckLayout(db, sb, false);
    bool scaleAlpha = db.alphaEnabled();
    if (scaleAlpha && IrsBuf::IsSolid(sb.alphaValueCase())) {
        IrsBufSolid a;
        sb.alphaGet(IgcUnitSquare(s.rect().mn() + s.offset()), a);
        db.alphaFill(Moved(d.rect(), d.offset()), a);
        scaleAlpha = false;
    }
    if (scaleAlpha)
        CheckLayout(db, sb, true);
    if (accurate)
        IrsScale_Accurate(d, s, scaleAlpha);
    else
        IrsScale_Fast(d, s, scaleAlpha);
}

void IrsScale(IrsRas& dst, IrsRas const& src, bool fast)
{
    IrsRasConst const s = src;
    IrsScale(dst, s, fast);
}

/*
 * Sharpens by adding to each sample a multiple of its difference from a blurred copy. filter_
 * turns radius, amount and threshold into values for the scale of the raster, then passes the
 * arrays to Filter8 or Filter16, which share Sharpen_ and differ in sample type and blur function.
 * The blur is a box sum taken twice along each axis, so it reaches twice the radius to each side;
 * freeze has to set the margin and area before any filtering. LoadSelf accepts only finite numbers
 * and a radius that fits the margin.
 */
#include "ImfFilter1/ImfOp_UnsharpMask.h"

#include "Igc/IgcException.h"
#include "Igc/IgcLoadRef.h"
#include "ImfCore/IgcStoreRefList.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfException.h"
#include "ImfFilter1/ImfFilter1_Family.h"
#include "ImfOp/ImfOp_Saturate.h"
#include "ImfOp/ImfOp_Text.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsRas.h"
#include "Irs/MtrxIrsArray.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

namespace {

char const Cls_[] = "ImfOp_UnsharpMask";

[[noreturn]] void Refuse_(char const* text, IgcWhere const* where)
{
    IgcThrow(new IgcEx_LogicError(text, where));
}

// Box sums of width w along one run of n samples (stride inc), n - w + 1 of
// them, into out.
template <class S>
void BoxSums_(S const* in, std::ptrdiff_t inc, int64_t n, int64_t w, int64_t* out)
{
    // Needs 1 <= w <= n. Each step adds the sample that enters and drops the one that leaves, so
    // the cost per sum does not grow with w: 1 2 3 4 5 with w = 3 gives 6, 9, 12.
    int64_t s = 0;
    for (int64_t k = 0; k < w; ++k)
        s += int64_t(in[k * inc]);
    out[0] = s;
    for (int64_t k = 1; k + w <= n; ++k) {
        s += int64_t(in[(k + w - 1) * inc]) - int64_t(in[(k - 1) * inc]);
        out[k] = s;
    }
}

// Blurs with triangular weights by summing a box of width 2a + 1 twice per axis: a = 1 gives 1 2 3
// 2 1 over 9. The result is smaller than src by 2a on each side and starts at subscript 0,
// wherever src starts. An a below 0 counts as 0.
template <class S>
Mtrx::Array<int> Triang_(Mtrx::Array<S> const& src, int a, int64_t bound)
{
    Mtrx::Size const& sz = src.size();
    int64_t const W = sz.width(0), H = sz.width(1), C = sz.width(2);
    int64_t const b = 2 * int64_t(std::max(a, 0)) + 1;
    int64_t const bx = std::min(b, W), by = std::min(b, H);
    int64_t const ow = W - 2 * bx + 2, oh = H - 2 * by + 2;
    // A source narrower than 2 * bx - 1 has no full window and gives an empty array; at a = 1, 5
    // columns leave just one.
    if (W < 1 || H < 1 || C < 1 || ow < 1 || oh < 1)
        return Mtrx::Array<int>(int32_t(std::max<int64_t>(C, 0)), 0, 0);
    // While the total weight is below bound, the one division comes at the very end; otherwise the
    // x sums are divided first and rounding down happens twice. With square windows 8 bits changes
    // over between a = 26 (53^4 = 7890481) and 27, 16 bits between 6 and 7. Moving a bound
    // therefore changes output values.
    bool const early = (bx * by) * (bx * by) < bound;
    int64_t const xDiv = early ? 1 : bx * bx;
    int64_t const yDiv = early ? bx * bx * by * by : by * by;

    Mtrx::Array<int> out{int32_t(C), int32_t(oh), int32_t(ow)};
    // Along x, row by row: the two running sums.
    std::vector<int64_t> xs(std::size_t(H * ow), 0);
    std::vector<int64_t> first(std::size_t(W - bx + 1), 0);
    std::vector<int64_t> s1(std::size_t((H - by + 1) * ow));
    std::vector<int64_t> row(std::size_t(ow), 0);
    for (int64_t c = 0; c < C; ++c) {
        for (int64_t y = 0; y < H; ++y) {
            S const* const p = src.address(Mtrx::Subscript(sz[0].begin(), sz[1].begin() + int32_t(y),
                                                           sz[2].begin() + int32_t(c)));
            BoxSums_(p, src.inc(0), W, bx, first.data());
            int64_t* const x = xs.data() + y * ow;
            BoxSums_(first.data(), 1, W - bx + 1, bx, x);
            if (xDiv != 1)
                for (int64_t i = 0; i < ow; ++i)
                    x[i] /= xDiv;
        }
        // Along y, whole rows at a time: the first sum of rows ...
        for (int64_t i = 0; i < ow; ++i) {
            int64_t s = 0;
            for (int64_t k = 0; k < by; ++k)
                s += xs[std::size_t(k * ow + i)];
            s1[std::size_t(i)] = s;
        }
        // Each row of sums is derived from the one before, so the rows have to be made in rising
        // order.
        for (int64_t y = 1; y + by <= H; ++y) {
            int64_t const* const add = xs.data() + (y + by - 1) * ow;
            int64_t const* const sub = xs.data() + (y - 1) * ow;
            int64_t const* const prev = s1.data() + (y - 1) * ow;
            int64_t* const cur = s1.data() + y * ow;
            for (int64_t i = 0; i < ow; ++i)
                cur[i] = prev[i] + add[i] - sub[i];
        }
        // ... then the second over those.
        for (int64_t i = 0; i < ow; ++i) {
            int64_t s = 0;
            for (int64_t k = 0; k < by; ++k)
                s += s1[std::size_t(k * ow + i)];
            row[std::size_t(i)] = s;
        }
        for (int64_t y = 0; y < oh; ++y) {
            if (y > 0) {
                int64_t const* const add = s1.data() + (y + by - 1) * ow;
                int64_t const* const sub = s1.data() + (y - 1) * ow;
                for (int64_t i = 0; i < ow; ++i)
                    row[std::size_t(i)] += add[i] - sub[i];
            }
            int* const o = out.address(Mtrx::Subscript(0, int32_t(y), int32_t(c)));
            for (int64_t i = 0; i < ow; ++i)
                o[i] = int(row[std::size_t(i)] / yDiv);
        }
    }
    return out;
}

// The same subscripts mean the same place in src and dst, and src must reach 2a samples beyond dst
// on each side in x and y. An empty dst returns before that is checked.
template <class S, int Max>
void Sharpen_(Mtrx::Array<S>& dst, Mtrx::Array<S> const& src, double amount, int a, double threshold,
              Mtrx::Array<int> (*triang)(Mtrx::Array<S> const&, int))
{
    Mtrx::Size const& ds = dst.size();
    Mtrx::Size const& ss = src.size();
    if (ds.isEmpty())
        return;
    int32_t const r = 2 * std::max(a, 0);
    Mtrx::Size const need(ds.begin() - Mtrx::Subscript(r, r, 0), ds.end() + Mtrx::Subscript(r, r, 0));
    if (!ss.includes(need) || ds.width(2) != ss.width(2))
        Refuse_("Unsharp filter with a source that does not reach twice the radius beyond the destination",
                IGC_WHERE);
    // The blur of exactly the part of the source the destination needs.
    Mtrx::Array<int> const blur = triang(src(need), a);
    // threshold is a fraction of full scale: 0.02 at 8 bits gives floor(5.6) = 5.
    int const t = ImfOp_SaturateToInt(std::floor(threshold * Max + 0.5));
    int64_t const w = ds.width(0);
    for (int32_t c = 0; c < ds.width(2); ++c)
        for (int32_t y = 0; y < ds.width(1); ++y) {
            S* const d = dst.address(Mtrx::Subscript(ds[0].begin(), ds[1].begin() + y, ds[2].begin() + c));
            S const* const x = src.address(Mtrx::Subscript(ds[0].begin(), ds[1].begin() + y, ss[2].begin() + c));
            int const* const m = blur.address(Mtrx::Subscript(0, y, c));
            std::ptrdiff_t const di = dst.inc(0), si = src.inc(0), mi = blur.inc(0);
            for (int64_t i = 0; i < w; ++i) {
                int const xv = int(x[i * si]);
                // Sample 120 over a blur of 100 with amount 1.5 gives 30; a t of 5 takes that to
                // 25, and 145 is stored.
                int v = ImfOp_SaturateToInt(amount * double(xv - m[i * mi]));
                if (t >= 1)
                    v = SymmThreshold(v, t);
                // v can be as large as an int holds, so the sum is made in 64 bits before it is
                // clamped.
                d[i * di] = S(std::clamp<int64_t>(int64_t(xv) + v, 0, Max));
            }
        }
}

// Whether the four numbers make an op whose margin fits.
bool Usable_(double amount, double threshold, double radius, double crisping)
{
    if (!std::isfinite(amount) || !std::isfinite(threshold) || !std::isfinite(radius) || !std::isfinite(crisping))
        return false;
    // The blur reaches twice the radius, hence half of MaxMargin. Negative radii pass, and
    // radiusAtScale takes them as 0.
    return radius <= double(ImfFilter1Family::MaxMargin / 2);
}

}  // namespace

// Moves v towards 0 by t and flattens what lies within t: for t = 5, 8 gives 3, -8 gives -3 and 5
// gives 0. Results grow from 0 without a jump at the threshold. Expects t >= 0.
int SymmThreshold(int v, int t)
{
    if (v < -t)
        return v + t;
    if (v > t)
        return v - t;
    return 0;
}

Mtrx::Array<int> FilterTriang(Mtrx::Array<unsigned char> const& src, int a) { return Triang_(src, a, 8388607); }

Mtrx::Array<int> FilterTriang16(Mtrx::Array<unsigned short> const& src, int a) { return Triang_(src, a, 32767); }

void Filter8(Mtrx::Array<unsigned char>& dst, Mtrx::Array<unsigned char> const& src, double amount, int a,
             double threshold)
{
    Sharpen_<unsigned char, 255>(dst, src, amount, a, threshold, FilterTriang);
}

void Filter16(Mtrx::Array<unsigned short>& dst, Mtrx::Array<unsigned short> const& src, double amount, int a,
              double threshold)
{
    Sharpen_<unsigned short, 65535>(dst, src, amount, a, threshold, FilterTriang16);
}

ImfOp_UnsharpMask::ImfOp_UnsharpMask() = default;

// The margin and area are not set here; freeze works them out from the radius and the predecessor.
ImfOp_UnsharpMask::ImfOp_UnsharpMask(ImfOp_UnsharpMask const& o)
    : ImfOp_FilterNxN(o), amount_(o.amount_), threshold_(o.threshold_), radius_(o.radius_),
      pyramidCrisping_(o.pyramidCrisping_)
{
}

ImfOp_UnsharpMask::~ImfOp_UnsharpMask() = default;

double ImfOp_UnsharpMask::radiusAtScale(double s) const
{
    if (crisping_())
        return 1.0;
    double const r = std::max(radius_, 0.0);
    // Radius 4 at scale 0.5 becomes about 1.79. Scales above 1 keep the full radius, so the value
    // at 1.0, which freeze uses for the margin, is the largest.
    return s >= 1.0 ? r : r * std::pow(s, 1.16);
}

double ImfOp_UnsharpMask::amountAtScale(double s) const
{
    double const L = std::log2(s);
    if (crisping_()) {
        if (L >= 0.0)
            return 0.0;
        if (L < -4.0)
            return 1.5;
        // Runs from 0.56 just below scale 1 up to 1.48 at scale 1/16; scale 0.5 gives 0.79.
        return 0.56 - 0.23 * L;
    }
    // Each halving of the scale takes off 1/24 of amount_: scale 0.25 leaves 22/24 of it.
    double b = amount_ * (L + 24.0) / 24.0;
    if (b < 0.0)
        b = 0.0;
    double const r = radiusAtScale(s);
    // filter_ rounds the radius up to a whole number, so 0.4 still blurs with a = 1; the amount is
    // cut to 0.4 of itself to allow for that.
    if (r < 1.0)
        b *= r;
    return b;
}

double ImfOp_UnsharpMask::thresholdAtScale(double) const { return crisping_() ? 0.0 : threshold_; }

int ImfOp_UnsharpMask::scaleHandling_(double) const { return 0; }

IgcXY ImfOp_UnsharpMask::tileDim_(double s) const
{
    IgcXY const dim = ImfOp_FilterNxN::tileDim_(s);
    double const r = radiusAtScale(s);
    // k is a power of two at least four times the radius: 5 gives 2^(3 + 2) = 32. Radius 0 has a
    // logarithm of minus infinity, which makes k 0 and keeps the inherited size. If either side is
    // below k, both become k.
    int const k = ImfOp_SaturateToInt(std::pow(2.0, std::ceil(std::log(r) / std::log(2.0)) + 2.0));
    if (dim.x < k || dim.y < k)
        return IgcXY(k, k);
    return dim;
}

void ImfOp_UnsharpMask::freeze()
{
    ImfNode const* const pred = predNodeRaw();
    if (pred == nullptr)
        IgcThrow(new IgcEx_LogicError("ImfOp_UnsharpMask: frozen without a predecessor", IGC_WHERE));
    ImfFilter1Family::RefuseIndexed(*this);
    int const k = ImfFilter1Family::UnsharpMargin(Cls_, radiusAtScale(1.0));
    halfK_(k);
    IgcXY const dim = pred->props().dim();
    deltaArea(dim.x != 0 && dim.y != 0 ? IgcRectArea(IgcRect(IgcXY(0, 0), dim)) : IgcRectArea());
    ImfLeafNode::freeze();
}

void ImfOp_UnsharpMask::filter_(IrsRas const& dst, IrsRas const& src) const
{
    IrsPixelType const t = dst.bufRawConst()->pixelType();
    IgcDataTypeId const dt = t.datatype();
    int const n = t.numComps();
    if (t.group() == Irs::CG_Index || (dt != IgcDtBit8Id && dt != IgcDtBit16Id) || n < 1 || n > 6) {
        leaveUnchanged_(dst, src);
        return;
    }
    // Both rasters are wrapped below by the datatype of dst, so a source of another type would be
    // misread.
    if (src.bufRawConst()->pixelType() != t)
        IgcThrow(new ImfOpEx_Unsupported("ImfOp_UnsharpMask: source and destination pixel types differ.", IGC_WHERE));
    double const s = dst.scale();
    if (s == 1.0 && pyramidCrisping_ > 0.0) {
        dst.copyFrom(src);
        return;
    }
    IgcRect const dr = dst.rect();
    if (dr.isEmpty())
        return;
    int const a = ImfOp_SaturateToInt(std::ceil(radiusAtScale(s)));
    IgcRect const need(dr.mn() - IgcXY(2 * a, 2 * a), dr.mx() + IgcXY(2 * a, 2 * a));
    IgcRect const sr = src.rect();
    if (!(sr.mn().x <= need.mn().x && sr.mn().y <= need.mn().y && sr.mx().x >= need.mx().x &&
          sr.mx().y >= need.mx().y))
        IgcThrow(new ImfOpEx_Unsupported("ImfOp_UnsharpMask: source does not cover the neighbourhood.", IGC_WHERE));
    IrsRasConst view = src;
    view.rect(need);
    // The premultiplication is left as stored.
    if (dt == IgcDtBit8Id) {
        Mtrx::Array<unsigned char> d = MtrxIrsArray::Wrap<unsigned char>(dst);
        Filter8(d, MtrxIrsArray::Wrap<unsigned char>(view), amountAtScale(s), a, thresholdAtScale(s));
    } else {
        Mtrx::Array<unsigned short> d = MtrxIrsArray::Wrap<unsigned short>(dst);
        Filter16(d, MtrxIrsArray::Wrap<unsigned short>(view), amountAtScale(s), a, thresholdAtScale(s));
    }
}

void ImfOp_UnsharpMask::filterAlpha_(IrsRas const& dst, IrsRas const& src) const { copyAlpha_(dst, src); }

void ImfOp_UnsharpMask::storeSelf_(std::ostream& os, IgcStoreRefList&)
{
    ImfOp_ClassicLocale const classic(os);
    os << "ImfOp_UnsharpMask " << uniqueStorageId_() << '\n';
    // LoadSelf reads the four numbers back in this order.
    os << amount_ << ' ' << threshold_ << ' ' << radius_ << ' ' << pyramidCrisping_ << '\n';
}

IgcSmartPointer<ImfNode> ImfOp_UnsharpMask::clone_() const
{
    return IgcSmartPointer<ImfNode>(new ImfOp_UnsharpMask(*this));
}

IgcSmartPointer<ImfNode> ImfOp_UnsharpMask::LoadSelf(std::istream& is, IgcLoadRefList& refs)
{
    ImfOp_ClassicLocale const classic(is);
    double amount = 0, threshold = 0, radius = 0, crisping = 0;
    is >> amount >> threshold >> radius >> crisping;
    // A failed read makes the later ones fail too, so one check covers all four numbers.
    if (is.fail() || !Usable_(amount, threshold, radius, crisping))
        return nullptr;
    Ptr const op = Create();
    op->amount(amount);
    op->threshold(threshold);
    op->radius(radius);
    op->pyramidCrisping(crisping);
    if (!op->loadSelfFinalize(is, refs))
        return nullptr;
    return IgcSmartPointer<ImfNode>(op);
}

// node must have been an ImfNode pointer when it became void*, as the cast back adjusts nothing.
void ImfOp_UnsharpMask::DropSelf(void* node) { IgcRefCount_detail::Release(static_cast<ImfNode const*>(node)); }

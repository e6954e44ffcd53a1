/*
 * Replaces each pixel by a median of the square window around it, either for each component alone
 * or by choosing one whole pixel by its component sum. filter_ limits the radius and hands Run a
 * callback that works row by row. Separate 8-bit components use the sliding histogram of
 * HistogramRow; 16-bit samples and whole-pixel mode use SelectRow, which asks FindMedium for an
 * index into the window.
 */
#include "ImfFilter1/ImfOp_Median.h"

#include "ImfFilter1/ImfFilter1_Family.h"
#include "ImfFilter1_Nbhd_.h"

#include <algorithm>
#include <cstring>

namespace {

char const Cls_[] = "ImfOp_Median";

constexpr int MaxRadius = ImfFilter1Family::MedianMargin;
// The window arrays in SelectRow have this fixed size, so a radius above MaxRadius must not reach
// them.
constexpr int MaxWindow = (2 * MaxRadius + 1) * (2 * MaxRadius + 1);

using namespace ImfFilter1Nbhd_;

// 8-bit per component: one histogram per component slides along the row
// (a column out, a column in) and keeps its median m with the count of
// samples below it, so each step moves m only as far as the window changed.
// The result is the window's exact middle value, as a histogram rebuilt per
// pixel gives it.
template <int N>
void HistogramRow(View<IgcUChar> const& v, int y, int r)
{
    // half is the zero-based rank of the middle sample: r = 1 gives 9 samples and half = 4, the
    // fifth smallest.
    int const n = 2 * r + 1, half = n * n / 2;
    int hist[N][256];
    int m[N], below[N];
    std::memset(hist, 0, sizeof hist);
    IgcUChar const* const row = v.s + int64_t(y) * v.si.y;
    auto column = [&](int x, int delta) {
        IgcUChar const* p = row + int64_t(x) * v.si.x - int64_t(r) * v.si.y;
        for (int j = 0; j < n; ++j, p += v.si.y)
            for (int k = 0; k < N; ++k) {
                hist[k][p[k]] += delta;
                // below counts samples under the current m, so it has to follow each column added
                // or removed before m itself moves.
                if (p[k] < m[k])
                    below[k] += delta;
            }
    };
    for (int k = 0; k < N; ++k)
        m[k] = below[k] = 0;
    for (int i = -r; i <= r; ++i)
        column(i, 1);
    IgcUChar* d = v.d + int64_t(y) * v.di.y;
    for (int x = 0; x < v.w; ++x, d += v.di.x) {
        if (x > 0) {
            column(x - r - 1, -1);
            column(x + r, 1);
        }
        for (int k = 0; k < N; ++k) {
            int mk = m[k], bk = below[k];
            int const* const h = hist[k];
            // Afterwards bk <= half < bk + h[mk] holds, which makes mk the median. The upward loop
            // ends within the table because the window holds more than half samples in total.
            while (bk > half)
                bk -= h[--mk];
            while (bk + h[mk] <= half)
                bk += h[mk++];
            m[k] = mk;
            below[k] = bk;
            d[k] = IgcUChar(mk);
        }
    }
}

// Whole pixel, or 16-bit per component: the window's values (and sums)
// in window order, one selection each.
template <class S, int N>
void SelectRow(View<S> const& v, int y, int r, bool whole)
{
    int const n = 2 * r + 1, count = n * n;
    int vals[N][MaxWindow];
    int sums[MaxWindow];
    S const* const row = v.s + int64_t(y) * v.si.y;
    S* d = v.d + int64_t(y) * v.di.y;
    for (int x = 0; x < v.w; ++x, d += v.di.x) {
        int e = 0;
        for (int i = -r; i <= r; ++i) {
            // The window is read column by column. The order matters for ties, as FindMedium
            // returns the last of equal candidates.
            S const* p = row + int64_t(x + i) * v.si.x - int64_t(r) * v.si.y;
            for (int j = 0; j < n; ++j, p += v.si.y, ++e) {
                int sum = 0;
                for (int k = 0; k < N; ++k) {
                    vals[k][e] = p[k];
                    sum += p[k];
                }
                sums[e] = sum;
            }
        }
        if (whole) {
            // One index serves all components, so the result is a pixel that occurs in the window
            // and not a mix of several.
            int const at = FindMedium(sums, count, N * Max<S>);
            for (int k = 0; k < N; ++k)
                d[k] = S(vals[k][at]);
        } else {
            for (int k = 0; k < N; ++k)
                d[k] = S(vals[k][FindMedium(vals[k], count, Max<S>)]);
        }
    }
}

}  // namespace

// Returns an index into values, not a value. The threshold t is halved towards a split where the
// counts on both sides differ by at most one. For 10, 20, 30 and a maximum of 255, t goes 127, 64,
// 33, 18; one value lies below 18 and two above, and the smallest from 18 up is 20, index 1.
int FindMedium(int const* values, int count, int maxValue)
{
    if (count <= 0)
        return 0;
    int t = maxValue / 2, s = t;
    int upper = 0, lower = 0;
    for (;;) {
        upper = 0;
        for (int i = 0; i < count; ++i)
            upper += values[i] > t;
        lower = count - upper;
        if (lower - upper <= 1 && upper - lower <= 1)
            break;
        s /= 2;
        if (lower < upper)
            t += s;
        else
            t -= s;
        // At s = 0 the last move left t in place, so lower and upper still describe it.
        if (s <= 0)
            break;
    }
    int best = -1;
    if (lower > upper) {
        for (int i = 0; i < count; ++i)
            if (values[i] <= t && (best < 0 || values[i] >= values[best]))
                best = i;
    } else {
        for (int i = 0; i < count; ++i)
            if (values[i] >= t && values[i] <= maxValue && (best < 0 || values[i] <= values[best]))
                best = i;
    }
    return best < 0 ? 0 : best;
}

ImfOp_Median::ImfOp_Median(IgcRectArea area, int radius, int wholePixel) : Radius_(radius), Grayscale_(wholePixel)
{
    // The margin is the same for every radius; only the window in filter_ depends on Radius_.
    halfK_(ImfFilter1Family::MedianMargin);
    deltaArea(area);
}

ImfOp_Median::ImfOp_Median(ImfOp_Median const& o)
    : ImfOp_FilterNxN(o), Radius_(o.Radius_), Grayscale_(o.Grayscale_)
{
    halfK_(ImfFilter1Family::MedianMargin);
    deltaArea(o.deltaArea());
}

ImfOp_Median::~ImfOp_Median() = default;

void ImfOp_Median::freeze()
{
    ImfFilter1Family::RefuseIndexed(*this);
    ImfLeafNode::freeze();
}

void ImfOp_Median::filter_(IrsRas const& dst, IrsRas const& src) const
{
    // A zero or negative radius turns the filter into a plain copy.
    int const r = std::min(Radius_, MaxRadius);
    bool const whole = Grayscale_ != 0;
    bool const ran = Run(Cls_, dst, src, std::max(r, 0), [&]<class S, int N>(View<S> const& v) {
        for (int y = 0; y < v.h; ++y) {
            if (r <= 0) {
                S* d = v.d + int64_t(y) * v.di.y;
                S const* s = v.s + int64_t(y) * v.si.y;
                for (int x = 0; x < v.w; ++x, d += v.di.x, s += v.si.x)
                    CopyPixel<S, N>(d, s);
            } else if constexpr (sizeof(S) == 1) {
                // Histograms do not remember which pixel a value came from, so whole-pixel mode
                // needs SelectRow here too.
                if (whole)
                    SelectRow<S, N>(v, y, r, true);
                else
                    HistogramRow<N>(v, y, r);
            } else {
                SelectRow<S, N>(v, y, r, whole);
            }
        }
    });
    if (!ran)
        leaveUnchanged_(dst, src);
}

void ImfOp_Median::filterAlpha_(IrsRas const& dst, IrsRas const& src) const { copyAlpha_(dst, src); }

IgcSmartPointer<ImfNode> ImfOp_Median::clone_() const { return IgcSmartPointer<ImfNode>(new ImfOp_Median(*this)); }

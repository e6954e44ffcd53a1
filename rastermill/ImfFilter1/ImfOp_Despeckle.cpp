/*
 * Smooths pixels that lie on no edge and copies the others, so that specks fade while outlines
 * stay sharp. Each tile goes through the loop in filter_, which turns the threshold into an
 * integer limit once and then decides pixel by pixel. It reads the eight neighbours from src and
 * writes to dst, so smoothed values never feed into later pixels.
 */
#include "ImfFilter1/ImfOp_Despeckle.h"

#include "ImfFilter1/ImfFilter1_Family.h"
#include "ImfFilter1_Nbhd_.h"

#include <cstdlib>

namespace {

char const Cls_[] = "ImfOp_Despeckle";

using namespace ImfFilter1Nbhd_;

}  // namespace

ImfOp_Despeckle::ImfOp_Despeckle(IgcRectArea area, double threshold) : threshold_(threshold)
{
    halfK_(ImfFilter1Family::UnitMargin);
    deltaArea(area);
}

ImfOp_Despeckle::ImfOp_Despeckle(ImfOp_Despeckle const& o) : ImfOp_FilterNxN(o), threshold_(o.threshold_)
{
    halfK_(ImfFilter1Family::UnitMargin);
    deltaArea(o.deltaArea());
}

ImfOp_Despeckle::~ImfOp_Despeckle() = default;

void ImfOp_Despeckle::freeze()
{
    ImfFilter1Family::RefuseIndexed(*this);
    ImfLeafNode::freeze();
}

void ImfOp_Despeckle::filter_(IrsRas const& dst, IrsRas const& src) const
{
    double const threshold = threshold_;
    bool const ran = Run(Cls_, dst, src, 1, [threshold]<class S, int N>(View<S> const& v) {
        // |G| / M > threshold in doubles is |G| >= lim for the first such
        // |G| (the quotient grows with |G|); none up to 4 M + 1 is no edge.
        int const m = Max<S>;
        // A binary search finds the limit: at 8 bits a threshold of 0.5 gives 128, as 127 / 255 is
        // still below it. A negative threshold gives 0, which makes every pixel an edge, and NaN
        // gives 4 m + 1.
        int lo = 0, hi = 4 * m + 1;
        while (lo < hi) {
            int const mid = lo + (hi - lo) / 2;
            if (double(mid) / double(m) > threshold)
                hi = mid;
            else
                lo = mid + 1;
        }
        int const lim = lo;
        IgcXY const si = v.si;
        for (int y = 0; y < v.h; ++y) {
            S* d = v.d + int64_t(y) * v.di.y;
            S const* s = v.s + int64_t(y) * si.y;
            for (int x = 0; x < v.w; ++x, d += v.di.x, s += si.x) {
                bool edge = false;
                // One channel with an edge is enough to keep the whole pixel, so its channels are
                // not treated differently.
                for (int k = 0; k < N && !edge; ++k) {
                    Sides const g = SidesOf(s + k, si, 2);
                    edge = std::abs(g.above - g.below) >= lim || std::abs(g.left - g.right) >= lim;
                }
                if (edge) {
                    CopyPixel<S, N>(d, s);
                    continue;
                }
                for (int k = 0; k < N; ++k) {
                    S const* p = s + k;
                    // The corners weigh 1 and the other five samples 2, which adds up to 14. A
                    // flat area therefore keeps its value, and the result cannot exceed the top.
                    int const sum = p[-si.y - si.x] + 2 * p[-si.y] + p[-si.y + si.x] + 2 * p[-si.x] + 2 * p[0] +
                                    2 * p[si.x] + p[si.y - si.x] + 2 * p[si.y] + p[si.y + si.x];
                    d[k] = S(sum / 14);
                }
            }
        }
    });
    if (!ran)
        leaveUnchanged_(dst, src);
}

void ImfOp_Despeckle::filterAlpha_(IrsRas const& dst, IrsRas const& src) const { copyAlpha_(dst, src); }

IgcSmartPointer<ImfNode> ImfOp_Despeckle::clone_() const
{
    return IgcSmartPointer<ImfNode>(new ImfOp_Despeckle(*this));
}

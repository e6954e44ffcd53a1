/*
 * Draws a two-level picture of edges: a pixel gets the contour level if the difference between
 * opposite sides exceeds a threshold in any component, else the ground level. levels works out
 * both values from the pixel type; filter_ reads the neighbours from the source and writes all
 * components of a pixel alike. Types without a loop go to leaveUnchanged_, and alpha is copied.
 */
#include "ImfFilter1/ImfOp_TraceContour.h"

#include "ImfFilter1/ImfFilter1_Family.h"
#include "ImfFilter1_Nbhd_.h"

#include <cstdlib>

namespace {

char const Cls_[] = "ImfOp_TraceContour";

using namespace ImfFilter1Nbhd_;

}  // namespace

ImfOp_TraceContour::ImfOp_TraceContour(IgcRectArea area, int threshold, int darkContours)
    : Level_(threshold), Invert_(darkContours)
{
    halfK_(ImfFilter1Family::UnitMargin);
    deltaArea(area);
}

ImfOp_TraceContour::ImfOp_TraceContour(ImfOp_TraceContour const& o)
    : ImfOp_FilterNxN(o), Level_(o.Level_), Invert_(o.Invert_)
{
    halfK_(ImfFilter1Family::UnitMargin);
    deltaArea(o.deltaArea());
}

ImfOp_TraceContour::~ImfOp_TraceContour() = default;

ImfOp_TraceContour::Levels ImfOp_TraceContour::levels(IrsPixelType t) const
{
    // For additive types the light level is the full one; for others it is zero, which DS228 puts
    // at 28. A non-zero Invert_ swaps the pair.
    int const full = t.map1(), zero = t.map() == Irs::DS228 ? 28 : 0;
    int const light = t.isAdditive() ? full : zero, dark = t.isAdditive() ? zero : full;
    return Invert_ == 0 ? Levels{light, dark} : Levels{dark, light};
}

void ImfOp_TraceContour::freeze()
{
    ImfFilter1Family::RefuseIndexed(*this);
    ImfLeafNode::freeze();
}

int ImfOp_TraceContour::scaleHandling_(double scale) const { return scale == 1.0 ? 0 : 1; }

void ImfOp_TraceContour::filter_(IrsRas const& dst, IrsRas const& src) const
{
    IrsPixelType const t = dst.bufRawConst()->pixelType();
    if (!HasLoop(t)) {
        leaveUnchanged_(dst, src);
        return;
    }
    Levels const lv = levels(t);
    int const threshold = Level_;
    Run(Cls_, dst, src, 1, [&]<class S, int N>(View<S> const& v) {
        S const contour = S(lv.contour), ground = S(lv.ground);
        for (int y = 0; y < v.h; ++y) {
            S* d = v.d + int64_t(y) * v.di.y;
            S const* s = v.s + int64_t(y) * v.si.y;
            for (int x = 0; x < v.w; ++x, d += v.di.x, s += v.si.x) {
                bool edge = false;
                for (int k = N - 1; k >= 0 && !edge; --k) {
                    Sides const g = SidesOf(s + k, v.si, 2);
                    // Integer division drops the remainder: with threshold 10 a difference of 87
                    // gives 10 and is no edge, 88 gives 11 and is one. A negative threshold makes
                    // every pixel an edge.
                    edge = std::abs((g.left - g.right) / 8) > threshold ||
                           std::abs((g.above - g.below) / 8) > threshold;
                }
                S const out = edge ? contour : ground;
                for (int k = 0; k < N; ++k)
                    d[k] = out;
            }
        }
    });
}

void ImfOp_TraceContour::filterAlpha_(IrsRas const& dst, IrsRas const& src) const { copyAlpha_(dst, src); }

IgcSmartPointer<ImfNode> ImfOp_TraceContour::clone_() const
{
    return IgcSmartPointer<ImfNode>(new ImfOp_TraceContour(*this));
}

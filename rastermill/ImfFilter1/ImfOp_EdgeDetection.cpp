/*
 * Replaces each sample with the strength of the edge at its place, channel by channel. The
 * operator kind picks one of two instances of Detect_ inside filter_: 0 selects the Sobel weights,
 * and any other value the evenly weighted sides. Neighbours are read from src and results go to
 * dst, so the order of pixels does not matter.
 */
#include "ImfFilter1/ImfOp_EdgeDetection.h"

#include "ImfFilter1/ImfFilter1_Family.h"
#include "ImfFilter1_Nbhd_.h"

#include <algorithm>

namespace {

char const Cls_[] = "ImfOp_EdgeDetection";

using namespace ImfFilter1Nbhd_;

template <class S, int N, bool Sobel>
void Detect_(View<S> const& v)
{
    constexpr int M = Max<S>, W = Sobel ? 2 : 1;
    for (int y = 0; y < v.h; ++y) {
        S* d = v.d + int64_t(y) * v.di.y;
        S const* s = v.s + int64_t(y) * v.si.y;
        for (int x = 0; x < v.w; ++x, d += v.di.x, s += v.si.x)
            for (int k = 0; k < N; ++k) {
                Sides const g = SidesOf(s + k, v.si, W);
                int const h = g.left - g.right;
                // The vertical difference has opposite signs in the two operators. Only positive
                // differences show: with left 300, right 500, above 120 and below 100, Sobel gives
                // max(-200, 20) = 20, and the other operator gives 0.
                int const u = Sobel ? g.above - g.below : g.below - g.above;
                d[k] = S(std::clamp(std::max(h, u), 0, M));
            }
    }
}

}  // namespace

ImfOp_EdgeDetection::ImfOp_EdgeDetection(IgcRectArea area, int operatorKind) : Mode_(operatorKind)
{
    halfK_(ImfFilter1Family::UnitMargin);
    deltaArea(area);
}

ImfOp_EdgeDetection::ImfOp_EdgeDetection(ImfOp_EdgeDetection const& o)
    : ImfOp_FilterNxN(o), Mode_(o.Mode_)
{
    halfK_(ImfFilter1Family::UnitMargin);
    deltaArea(o.deltaArea());
}

ImfOp_EdgeDetection::~ImfOp_EdgeDetection() = default;

void ImfOp_EdgeDetection::freeze()
{
    ImfFilter1Family::RefuseIndexed(*this);
    ImfLeafNode::freeze();
}

// The comparison is exact, so any scale other than 1.0 gives 1, however close it is.
int ImfOp_EdgeDetection::scaleHandling_(double scale) const { return scale == 1.0 ? 0 : 1; }

void ImfOp_EdgeDetection::filter_(IrsRas const& dst, IrsRas const& src) const
{
    bool const sobel = Mode_ == 0;
    bool const ran = Run(Cls_, dst, src, 1, [sobel]<class S, int N>(View<S> const& v) {
        if (sobel)
            Detect_<S, N, true>(v);
        else
            Detect_<S, N, false>(v);
    });
    if (!ran)
        leaveUnchanged_(dst, src);
}

void ImfOp_EdgeDetection::filterAlpha_(IrsRas const& dst, IrsRas const& src) const { copyAlpha_(dst, src); }

IgcSmartPointer<ImfNode> ImfOp_EdgeDetection::clone_() const
{
    return IgcSmartPointer<ImfNode>(new ImfOp_EdgeDetection(*this));
}

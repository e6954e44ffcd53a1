#include "ImfFilter1/ImfOp_FindEdge.h"

#include "ImfFilter1/ImfFilter1_Family.h"
#include "ImfFilter1_Nbhd_.h"

#include <cmath>
#include <cstdlib>

namespace {

char const Cls_[] = "ImfOp_FindEdge";

using namespace ImfFilter1Nbhd_;

// The inversion depends on the count: five or six have no rule.
bool Supports_(IrsPixelType t) { return t.numComps() <= 4; }

// Padded RGB draws like RGB; the other four-component types (inks) keep m.
bool Inverted_(IrsPixelType t) { return t.numComps() <= 3 || t.group() == Irs::CG_RGB; }

// threshold x m truncated, held where the comparison m < T reads the same
// (m lies in 0 .. 8 m), so that no conversion overflows.
int Suppression_(double threshold, int m)
{
    double const t = threshold * m;
    if (!(t > -1.0))
        return t < 0.0 ? -1 : 0;  // NaN suppresses nothing, as 0 does
    if (t >= 8.0 * m + 1.0)
        return 8 * m + 1;
    return int(std::trunc(t));
}

}  // namespace

ImfOp_FindEdge::ImfOp_FindEdge(IgcRectArea area, double threshold) : threshold_(threshold)
{
    halfK_(ImfFilter1Family::UnitMargin);
    deltaArea(area);
}

ImfOp_FindEdge::ImfOp_FindEdge(ImfOp_FindEdge const& o) : ImfOp_FilterNxN(o), threshold_(o.threshold_)
{
    halfK_(ImfFilter1Family::UnitMargin);
    deltaArea(o.deltaArea());
}

ImfOp_FindEdge::~ImfOp_FindEdge() = default;

void ImfOp_FindEdge::freeze()
{
    ImfOp_CheckPredType(*this, Supports_, ImfOpIndexed::Refused);
    ImfLeafNode::freeze();
}

int ImfOp_FindEdge::scaleHandling_(double scale) const { return scale == 1.0 ? 0 : 1; }

void ImfOp_FindEdge::filter_(IrsRas const& dst, IrsRas const& src) const
{
    IrsPixelType const t = dst.bufRawConst()->pixelType();
    if (!Supports_(t)) {
        leaveUnchanged_(dst, src);
        return;
    }
    bool const inverted = Inverted_(t);
    double const threshold = threshold_;
    bool const ran = Run(Cls_, dst, src, 1, [&]<class S, int N>(View<S> const& v) {
        constexpr int M = Max<S>;
        int const T = Suppression_(threshold, M);
        int const flip = inverted ? M : 0, sign = inverted ? -1 : 1;
        for (int y = 0; y < v.h; ++y) {
            S* d = v.d + int64_t(y) * v.di.y;
            S const* s = v.s + int64_t(y) * v.si.y;
            for (int x = 0; x < v.w; ++x, d += v.di.x, s += v.si.x)
                for (int k = 0; k < N; ++k) {
                    Sides const g = SidesOf(s + k, v.si, 2);
                    int m = std::abs(g.left - g.right) + std::abs(g.above - g.below);
                    m = m < T ? 0 : m > M ? M : m;
                    d[k] = S(flip + sign * m);
                }
        }
    });
    if (!ran)
        leaveUnchanged_(dst, src);
}

void ImfOp_FindEdge::filterAlpha_(IrsRas const& dst, IrsRas const& src) const { copyAlpha_(dst, src); }

IgcSmartPointer<ImfNode> ImfOp_FindEdge::clone_() const
{
    return IgcSmartPointer<ImfNode>(new ImfOp_FindEdge(*this));
}

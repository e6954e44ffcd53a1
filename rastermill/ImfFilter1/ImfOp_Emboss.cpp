/*
 * Gives the image a relief look by comparing each sample with one a fixed step away and drawing
 * the difference around mid grey. The step comes from offset(), which filter_ calls for each tile,
 * and its larger component is the reach passed to Run. The constructors set the margin from the
 * distance alone, which covers the step at every angle.
 */
#include "ImfFilter1/ImfOp_Emboss.h"

#include "ImfFilter1/ImfFilter1_Family.h"
#include "ImfFilter1_Nbhd_.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

char const Cls_[] = "ImfOp_Emboss";

using namespace ImfFilter1Nbhd_;

}  // namespace

ImfOp_Emboss::ImfOp_Emboss(IgcRectArea area, int distance, int angle, int strength)
    : Radius_(distance), Angle_(angle), Amount_(strength)
{
    halfK_(ImfFilter1Family::EmbossMarginFor(Cls_, distance));
    deltaArea(area);
}

ImfOp_Emboss::ImfOp_Emboss(ImfOp_Emboss const& o)
    : ImfOp_FilterNxN(o), Radius_(o.Radius_), Angle_(o.Angle_), Amount_(o.Amount_)
{
    halfK_(ImfFilter1Family::EmbossMarginFor(Cls_, Radius_));
    deltaArea(o.deltaArea());
}

ImfOp_Emboss::~ImfOp_Emboss() = default;

// Turns the angle in degrees and the distance into whole pixels: distance 3 gives (3, 0) at 0
// degrees and (2, 2) at 45.
IgcXY ImfOp_Emboss::offset() const noexcept
{
    double const a = Angle_ * std::numbers::pi / 180.0, d = Radius_;
    // |cos| and |sin| are at most 1, so each stays within |distance|.
    return IgcXY(int(std::lround(std::cos(a) * d)), int(std::lround(std::sin(a) * d)));
}

void ImfOp_Emboss::freeze()
{
    ImfFilter1Family::RefuseIndexed(*this);
    ImfLeafNode::freeze();
}

void ImfOp_Emboss::filter_(IrsRas const& dst, IrsRas const& src) const
{
    IgcXY const o = offset();
    int const reach = std::max(std::abs(o.x), std::abs(o.y));
    int64_t const strength = Amount_;
    bool const ran = Run(Cls_, dst, src, reach, [&]<class S, int N>(View<S> const& v) {
        constexpr int64_t M = Max<S>, Mid = M / 2;
        int64_t const at = int64_t(o.y) * v.si.y + int64_t(o.x) * v.si.x;
        for (int y = 0; y < v.h; ++y) {
            S* d = v.d + int64_t(y) * v.di.y;
            S const* s = v.s + int64_t(y) * v.si.y;
            for (int x = 0; x < v.w; ++x, d += v.di.x, s += v.si.x)
                for (int k = 0; k < N; ++k) {
                    int64_t const diff = int64_t(s[k]) - int64_t(s[at + k]);
                    // At 8 bits, samples of 200 and 100 with strength 50 give 127 + 50 = 177. Flat
                    // areas, or a step of (0, 0), give 127. The 64-bit product cannot overflow,
                    // and the clamp holds strong differences within the sample range.
                    d[k] = S(std::clamp<int64_t>(Mid + strength * diff / 100, 0, M));
                }
        }
    });
    if (!ran)
        leaveUnchanged_(dst, src);
}

void ImfOp_Emboss::filterAlpha_(IrsRas const& dst, IrsRas const& src) const { copyAlpha_(dst, src); }

IgcSmartPointer<ImfNode> ImfOp_Emboss::clone_() const { return IgcSmartPointer<ImfNode>(new ImfOp_Emboss(*this)); }

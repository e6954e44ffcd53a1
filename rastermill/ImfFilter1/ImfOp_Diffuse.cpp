/*
 * Scatters pixels by replacing each with a randomly displaced neighbour, or with the smaller or
 * larger of the two samples. For each tile, filter_ settles the mode and radius, then Run hands a
 * view to Scatter_, which draws two numbers per pixel from a sequence started by a new seed.
 * Because the sequence runs on from pixel to pixel, the order of the draws shapes the result.
 */
#include "ImfFilter1/ImfOp_Diffuse.h"

#include "Igc/IgcRandom.h"
#include "ImfFilter1/ImfFilter1_Family.h"
#include "ImfFilter1_Nbhd_.h"

#include <algorithm>

namespace {

char const Cls_[] = "ImfOp_Diffuse";

// Reads reach as far as the radius, so it is capped at the same margin that the constructors pass
// to halfK_.
constexpr int MaxRadius = ImfFilter1Family::DiffuseMargin;

using namespace ImfFilter1Nbhd_;

// Mode 0 takes the displaced sample, 1 the smaller, 2 the larger.
template <class S, int N, int Mode>
void Scatter_(View<S> const& v, int r, int seed)
{
    int const span = 2 * r + 1;
    int state = seed;
    // The draw, then the minimal standard step in line (Schrage: 16807 x
    // state mod 2^31 - 1 without overflow).
    auto draw = [&]() {
        // The remainder gives a displacement from -r to r for a positive state. With r = 2, state
        // 1 gives 1 % 5 - 2 = -1 and moves on to 16807, which gives 0.
        int const value = state % span - r;
        int const hi = state / 127773, lo = state % 127773;
        int t = 16807 * lo - 2836 * hi;
        if (t <= 0)
            t += IgcRandomRaw::Modulus;
        state = t;
        return value;
    };
    for (int y = 0; y < v.h; ++y) {
        S* d = v.d + int64_t(y) * v.di.y;
        S const* s = v.s + int64_t(y) * v.si.y;
        for (int x = 0; x < v.w; ++x, d += v.di.x, s += v.si.x) {
            // Two statements fix the order, dx before dy. One displacement serves all channels, so
            // in mode 0 a pixel moves as a whole and its colour stays intact.
            int const dx = draw();
            int const dy = draw();
            S const* const n = s + int64_t(dy) * v.si.y + int64_t(dx) * v.si.x;
            for (int k = 0; k < N; ++k) {
                if constexpr (Mode == 0)
                    d[k] = n[k];
                else if constexpr (Mode == 1)
                    d[k] = std::min(n[k], s[k]);
                else
                    d[k] = std::max(n[k], s[k]);
            }
        }
    }
}

}  // namespace

ImfOp_Diffuse::ImfOp_Diffuse(IgcRectArea area, int radius, int mode) : Radius_(radius), Mode_(mode)
{
    halfK_(ImfFilter1Family::DiffuseMargin);
    deltaArea(area);
}

ImfOp_Diffuse::ImfOp_Diffuse(ImfOp_Diffuse const& o) : ImfOp_FilterNxN(o), Radius_(o.Radius_), Mode_(o.Mode_)
{
    halfK_(ImfFilter1Family::DiffuseMargin);
    deltaArea(o.deltaArea());
}

ImfOp_Diffuse::~ImfOp_Diffuse() = default;

void ImfOp_Diffuse::freeze()
{
    ImfFilter1Family::RefuseIndexed(*this);
    ImfLeafNode::freeze();
}

void ImfOp_Diffuse::filter_(IrsRas const& dst, IrsRas const& src) const
{
    IrsPixelType const t = dst.bufRawConst()->pixelType();
    int mode = Mode_;
    // Where larger samples are darker (inks, white-on-0 grey), 1 takes the
    // larger so that it always darkens.
    bool const inked = t.group() == Irs::CG_CMYK || (t.group() == Irs::CG_Mono && !t.isAdditive());
    // 3 - mode swaps 1 and 2; mode 0 compares nothing and needs no swap.
    if (inked && (mode == 1 || mode == 2))
        mode = 3 - mode;
    int const r = std::min(Radius_, MaxRadius);
    // Nothing to scatter: the source, without a seed taken.
    if (r < 1 || mode < 0 || mode > 2) {
        if (HasLoop(t))
            dst.copyFrom(src);
        else
            leaveUnchanged_(dst, src);
        return;
    }
    bool const ran = Run(Cls_, dst, src, r, [&]<class S, int N>(View<S> const& v) {
        // Each run of the loop takes its own seed, so repeated renderings of a tile need not
        // match.
        int const seed = IgcRandomRaw::ClipSeed(IgcRandomRaw::UniqueSeed());
        if (mode == 0)
            Scatter_<S, N, 0>(v, r, seed);
        else if (mode == 1)
            Scatter_<S, N, 1>(v, r, seed);
        else
            Scatter_<S, N, 2>(v, r, seed);
    });
    if (!ran)
        leaveUnchanged_(dst, src);
}

void ImfOp_Diffuse::filterAlpha_(IrsRas const& dst, IrsRas const& src) const { copyAlpha_(dst, src); }

IgcSmartPointer<ImfNode> ImfOp_Diffuse::clone_() const { return IgcSmartPointer<ImfNode>(new ImfOp_Diffuse(*this)); }

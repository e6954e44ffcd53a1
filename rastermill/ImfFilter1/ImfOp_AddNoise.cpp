#include "ImfFilter1/ImfOp_AddNoise.h"

#include "Igc/IgcRandom.h"
#include "ImfFilter1_Pixels_.h"
#include "ImfOp/ImfOp_Saturate.h"
#include "ImfOp/ImfOp_TypeRule.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsRas.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <type_traits>

using namespace ImfFilter1_detail;

namespace {

// IgcRandom::rangedValue over 0 .. range, without its 64-bit division: the
// remainder by the fixed divisor range + 1 (1 .. 2^31) through multiplies,
// exact for every 32-bit state and divisor. A divisor of 2^31 leaves the
// state itself, as rangedValue does for the whole range.
struct Ranged_ {
    uint64_t m;
    uint32_t d;

    explicit Ranged_(int range) : m(~uint64_t(0) / (uint64_t(range) + 1) + 1), d(uint32_t(range) + 1u) {}
    int64_t operator()(int state) const noexcept
    {
        uint64_t const low = m * uint32_t(state);
        return int64_t((static_cast<unsigned __int128>(low) * d) >> 64);
    }
};

// The generators of one call, and how a sample takes a value from them.
struct Noise_ {
    IgcRandom u;
    IgcGaussianRandom g;
    Ranged_ ranged;
    int64_t offset;
    bool uniform;

    // The next value, read before its generator advances: an integer step
    // (uniform, offset taken off) or the Gaussian value as it is.
    int64_t nextStep()
    {
        int64_t const n = ranged(u.value());
        u.advance();
        return n - offset;
    }
    double nextGauss()
    {
        double const v = g.result();
        g.step();
        return v;
    }
};

template <IgcDataTypeId D>
void AddNoise_(IrsBuf const* b, IgcRect const& r, int n, bool mono, Noise_& z)
{
    int64_t const max = D == IgcDtBit8Id ? 255 : 65535;
    auto clamp = [max](int64_t v) { return std::clamp<int64_t>(v, 0, max); };
    ForEachPixel<D>(b, r, [&](auto p, int, int) {
        using S = std::remove_reference_t<decltype(p[0])>;
        if (mono) {
            // Gaussian: the one value truncated toward zero.
            int64_t const d = z.uniform ? z.nextStep() : ImfOp_SaturateToInt(z.nextGauss());
            for (int k = n - 1; k >= 0; --k)
                p[k] = S(clamp(p[k] + d));
        } else if (z.uniform) {
            for (int k = n - 1; k >= 0; --k)
                p[k] = S(clamp(p[k] + z.nextStep()));
        } else {
            // Gaussian: the sum truncated, so 10 - 0.5 gives 9.
            for (int k = n - 1; k >= 0; --k)
                p[k] = S(clamp(ImfOp_SaturateToInt(p[k] + z.nextGauss())));
        }
    });
}

}  // namespace

ImfOp_AddNoise::ImfOp_AddNoise(IgcRectArea area, int amount, int uniform, int monochromatic)
    : Amount_(amount), NoiseType_(uniform), Grayscale_(monochromatic)
{
    deltaArea(area);
}

ImfOp_AddNoise::ImfOp_AddNoise(ImfOp_AddNoise const& o)
    : ImfOp_Filter1x1(o), Amount_(o.Amount_), NoiseType_(o.NoiseType_), Grayscale_(o.Grayscale_)
{
    deltaArea(o.deltaArea());
}

ImfOp_AddNoise::~ImfOp_AddNoise() = default;

int ImfOp_AddNoise::Range(int amount) noexcept
{
    if (amount <= 0)
        return 0;
    return int(std::min<int64_t>(int64_t(amount) * 512 / 100, INT_MAX));
}

void ImfOp_AddNoise::freeze()
{
    ImfOp_CheckPredType(*this, nullptr, ImfOpIndexed::Refused);
    ImfLeafNode::freeze();
}

int ImfOp_AddNoise::scaleHandling_(double scale) const { return scale == 1.0 ? 0 : 1; }

void ImfOp_AddNoise::filter_(IrsRas const& ras) const
{
    IrsPixelType const t = ras.bufRawConst()->pixelType();
    if (t.group() == Irs::CG_Index) {
        leaveUnchanged_(t);
        return;
    }
    IrsRas work = ras;
    bool const premul = t.isPremul();
    work.mutatePremul(true);
    IrsBuf const* const b = work.bufRawConst();
    IgcDataTypeId const d = t.datatype();
    int const n = t.numComps();
    if ((d == IgcDtBit8Id || d == IgcDtBit16Id) && n >= 1 && n <= 6) {
        int const range = Range(Amount_);
        Noise_ z{IgcRandom(IgcRandomRaw::UniqueSeed()), IgcGaussianRandom(IgcRandomRaw::UniqueSeed()),
                 Ranged_(range), range >> 1, NoiseType_ != 0};
        z.g.clearSpare();
        z.g.range(0.0, 1.0);
        z.g.step();
        z.u.interval(0, range);
        z.g.range(0.0, range);
        IgcRect const r = StoreRect(work);
        if (d == IgcDtBit8Id)
            AddNoise_<IgcDtBit8Id>(b, r, n, Grayscale_ != 0, z);
        else
            AddNoise_<IgcDtBit16Id>(b, r, n, Grayscale_ != 0, z);
    }
    work.mutatePremul(premul);
}

void ImfOp_AddNoise::filterAlpha_(IrsRas const&) const {}

IgcSmartPointer<ImfNode> ImfOp_AddNoise::clone_() const { return IgcSmartPointer<ImfNode>(new ImfOp_AddNoise(*this)); }

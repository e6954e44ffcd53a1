// Add noise: exact samples from seeds predicted by generators written here,
// the noise's range and offset, clamping, monochromatic and per-sample
// forms, the types that take noise and those that do not, premultiplied
// noise on an unpremultiplied type, reduced scales, the statistics of both
// kinds, and the refusal of an indexed image.

#include "ImfFilter1EffectKit.h"
#include "IrsTestThrown.h"

#include "Igc/IgcRandom.h"
#include "ImfFilter1/ImfOp_AddNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace ImfFilter1Test;

// The minimal standard generator, as its definition states it.
struct MinStd {
    // Held in 64 bits because a state can be as large as 2147483646, and times 16807 that is about
    // 3.6e13.
    int64_t state;
    // Keeps the state within 1 .. 2147483646. A state of 0 would stay 0 for ever, and the modulus
    // itself would become 0 at the first advance.
    explicit MinStd(int64_t seed) : state(seed <= 0 ? 1 : seed >= 2147483647 ? 2147483646 : seed) {}
    // From seed 1 the states run 1, 16807, 282475249. The modulus is prime, so a state that starts
    // non-zero stays non-zero.
    void advance() { state = state * 16807 % 2147483647; }
};

// value() leaves the state alone, so the caller must advance after reading or it gets the same
// number again.
struct UniformGen : MinStd {
    int64_t lo = 0, hi = 0;
    using MinStd::MinStd;
    // Both ends are inclusive: lo 0 and hi 5 give state % 6, that is 0 .. 5. With hi at INT32_MAX
    // the divisor is 2147483648, above any state, so the whole state comes back. The 64-bit
    // members keep that + 1 from overflowing.
    int64_t value() const { return hi == lo ? lo : state % (hi - lo + 1) + lo; }
};

// Marsaglia's polar method with one spare value.
struct GaussGen : MinStd {
    double mean = 0, sigma = 1, current = 0, spare = 0;
    bool hasSpare = false;
    using MinStd::MinStd;
    // Maps the state to a number strictly between -1 and 1, using it before the advance so that
    // the seed itself gives the first draw.
    double draw()
    {
        double const d = double(state) / 2147483647.0 * 2 - 1;
        advance();
        return d;
    }
    // Moves current to the next value. The polar method makes values in pairs, so the underlying
    // generator advances on every second step only.
    void step()
    {
        // The spare was scaled with the sigma in force when it was made. A later change of sigma
        // does not reach it, so a pending spare has to be used up before the range changes.
        if (hasSpare) {
            current = mean + spare;
            hasSpare = false;
            return;
        }
        double u, v, s;
        // Draws pairs until one falls inside the unit circle. The modulus is odd, so no state maps
        // to exactly 0; s therefore stays above 0 and the logarithm and division below are
        // defined.
        do {
            u = draw();
            v = draw();
            s = u * u + v * v;
        } while (s > 1);
        double const r = std::sqrt(-2 * sigma * sigma * std::log(s) / s);
        current = mean + u * r;
        spare = v * r;
        hasSpare = true;
    }
    // Steps at once, so current is ready to read after a change of range, at the cost of one value
    // of the sequence.
    void setRange(double m, double sd)
    {
        mean = m;
        sigma = sd;
        step();
    }
};

// The noise of one call with seeds s + 1 and s + 2 over every pixel of r
// (row by row, samples last to first, values read before their generator
// advances), written into r.
void Predict(IrsRas const& r, int amount, bool uniform, bool mono, int s)
{
    int const n = r.bufRawConst()->pixelType().numComps();
    double const max = r.bufRawConst()->pixelType().datatype() == IgcDtBit8Id ? 255 : 65535;
    // Two consecutive seeds, one for each generator, whichever kind of noise is asked for. Callers
    // get s from UniqueSeed just before the filter runs.
    UniformGen u(s + 1);
    GaussGen g(s + 2);
    // The order of these calls fixes the sequence: the first setRange makes a pair with sigma 1
    // and the step uses its spare. The setRange further down then starts a new pair with the real
    // sigma instead of returning a value still scaled by 1.
    g.setRange(0, 1);
    g.step();
    // Amount 30 gives 15360 / 100 = 153, amount 1 gives 5, and a negative amount gives 0. The
    // product is formed in 64 bits and only then limited to the int range.
    int const range = int(std::min<int64_t>(std::max<int64_t>(int64_t(amount) * 512 / 100, 0), INT32_MAX));
    u.hi = range;
    g.setRange(0, range);
    // Returns the present value and then moves on. Only the generator of the chosen kind advances.
    auto next = [&]() -> double {
        // With range 153 the value is 0 .. 153 less 76, so the noise runs from -76 to 77, one step
        // further up than down.
        if (uniform) {
            double const v = double(u.value() - range / 2);  // offset: range >> 1
            u.advance();
            return v;
        }
        double const v = g.current;
        g.step();
        return v;
    };
    for (int y = r.rect().mn().y; y < r.rect().mx().y; ++y)
        for (int x = r.rect().mn().x; x < r.rect().mx().x; ++x) {
            double v[6] = {};
            // A monochromatic pixel uses up one value, a per-sample pixel n of them, so the two
            // forms run through the sequence at different speeds.
            double const shared = mono ? next() : 0;
            for (int k = n - 1; k >= 0; --k) {
                // Monochromatic Gaussian noise is truncated before it is added, per-sample noise
                // only as part of the sum. For a sample of 100 and noise of -2.5 the first gives
                // 100 - 2 = 98, the second trunc(97.5) = 97.
                double const add = mono ? (uniform ? shared : std::trunc(shared)) : next();
                v[k] = std::clamp(std::trunc(Sample(r, x, y, k) + add), 0.0, max);
            }
            // setInt takes five samples; the sixth is stored separately, in the member that
            // matches the sample width.
            IrsBufSolid px;
            px.setInt(r.bufRawConst()->pixelType().datatype(), int(v[0]), int(v[1]), int(v[2]), int(v[3]), int(v[4]));
            if (max == 255)
                px.c(5) = IgcUChar(v[5]);
            else
                px.s(5) = IgcUShort(v[5]);
            r.fill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)), px);
        }
}

// The samples of r as a flat list.
std::vector<double> Samples(IrsRasConst const& r)
{
    // Sample k of a pixel lands at pixel index * n + k, counting pixels row by row from the
    // rectangle's minimum corner.
    std::vector<double> v;
    int const n = r.bufRawConst()->pixelType().numComps();
    for (int y = r.rect().mn().y; y < r.rect().mx().y; ++y)
        for (int x = r.rect().mn().x; x < r.rect().mx().x; ++x)
            for (int k = 0; k < n; ++k)
                v.push_back(Sample(r, x, y, k));
    return v;
}

}  // namespace

TEST(ImfOpAddNoise, SamplesEqualThePredictionFromTheSeeds)
{
    // Near both ends, so that clamping shows too.
    struct Case {
        Irs::PixelTypeId type;
        int amount;
        bool uniform, mono;
    } const cases[] = {
        {Irs::RGB, 30, true, false},    {Irs::RGB, 30, true, true},     {Irs::RGB, 30, false, false},
        {Irs::RGB, 30, false, true},    {Irs::RGB, 1, false, false},    {Irs::RGB16, 100, false, false},
        {Irs::GenericSix, 7, true, false}, {Irs::xRGB, 12, false, true},
        // The widest ranges: the last uncapped amount, and the whole state.
        {Irs::RGB16, 4194303, true, false}, {Irs::RGB16, INT32_MAX, true, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << IrsPixelType(c.type) << " amount " << c.amount << " uniform " << c.uniform
                                          << " mono " << c.mono);
        // The rectangle starts at (3, 1) rather than at the origin, so the scan has to begin at
        // the raster's own corner for the noise to line up.
        IrsRas const r = IrsCreateStandard(IrsSpec(IrsPixelType(c.type), IgcRect(IgcXY(3, 1), IgcXY(7, 3)), 1.0), nullptr);
        int const top = IrsPixelType(c.type).datatype() == IgcDtBit8Id ? 255 : 65535;
        for (int x = 3; x < 7; ++x)
            for (int y = 1; y < 3; ++y) {
                // For 8 bits (3, 1) gets 2, (4, 1) gets 120 and (5, 1) gets 250.
                int const v = (x + y) % 3 == 0 ? top - 5 : (x + y) % 3 == 1 ? 2 : 120;
                r.fill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)), v, v, v, v, v);
            }
        // Taken before the filter runs, because filter writes in place and the prediction needs
        // the original samples.
        IrsRas const want = Copy(r);
        ImfOp_AddNoise const op(Whole(IgcXY(8, 8)), c.amount, c.uniform, c.mono);
        // Nothing may draw another seed between this call and filter, or the prediction would
        // start from the wrong pair.
        int const s = IgcRandomRaw::UniqueSeed();
        op.filter(r);
        Predict(want, c.amount, c.uniform, c.mono, s);
        EXPECT_TRUE(SameSamples(r, want));
    }
}

TEST(ImfOpAddNoise, RangeOffsetAndNegativeAmounts)
{
    EXPECT_EQ(ImfOp_AddNoise::Range(100), 512);
    EXPECT_EQ(ImfOp_AddNoise::Range(1), 5);
    EXPECT_EQ(ImfOp_AddNoise::Range(0), 0);
    EXPECT_EQ(ImfOp_AddNoise::Range(-5), 0);
    // 4194303 * 512 is 2147483136, just inside 32 bits, and the quotient is 21474831. The LL
    // suffix keeps the expected value's own arithmetic in 64 bits.
    EXPECT_EQ(ImfOp_AddNoise::Range(4194303), 4194303LL * 512 / 100);
    EXPECT_EQ(ImfOp_AddNoise::Range(2147483647), 2147483647);

    // Amount 1 moves a sample by -2 .. +3, both ends reached.
    IrsRas const r = Flat(Irs::RGB, 64, 64, {100, 100, 100});
    // The 12288 samples share six possible offsets, so in practice both ends turn up whatever the
    // seeds are.
    ImfOp_AddNoise(Whole(IgcXY(64, 64)), 1, 1, 0).filter(r);
    std::vector<double> const v = Samples(r);
    EXPECT_EQ(*std::min_element(v.begin(), v.end()), 98);
    EXPECT_EQ(*std::max_element(v.begin(), v.end()), 103);

    // All of these give range 0, where uniform noise is the constant 0 and the Gaussian has sigma
    // 0. INT32_MIN also needs the multiplication by 512 to be done in more than 32 bits.
    for (int amount : {0, -1, -100, INT32_MIN})
        for (int uniform : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << amount << " " << uniform);
            IrsRas const z = MakeFixture("RGB", IgcRect(IgcXY(0, 0), IgcXY(40, 20)));
            IrsRas const before = Copy(z);
            ImfOp_AddNoise(Whole(IgcXY(64, 64)), amount, uniform, 0).filter(z);
            EXPECT_TRUE(SameSamples(z, before));
        }
}

TEST(ImfOpAddNoise, MonochromaticNoiseMovesThePixelAsOne)
{
    for (int uniform : {0, 1}) {
        // Amount 3 gives range 15: uniform noise of -7 .. 8, or a sigma of 15 that leaves the
        // lowest sample six sigmas above 0. Different base values per component show that the
        // shift is shared, not the result.
        IrsRas const r = Flat(Irs::xRGB, 64, 32, {90, 100, 110, 120});
        // Small enough that nothing clamps.
        ImfOp_AddNoise(Whole(IgcXY(64, 64)), 3, uniform, 1).filter(r);
        EXPECT_TRUE(EverySample(r, [&](int x, int y, int k, double v) {
            return v - (90 + 10 * k) == Sample(r, x, y, 0) - 90;
        })) << uniform;
        IrsRas const each = Flat(Irs::RGB, 64, 32, {100, 100, 100});
        ImfOp_AddNoise(Whole(IgcXY(64, 64)), 10, uniform, 0).filter(each);
        // Counts the pixels whose first and last samples moved apart. With range 51 independent
        // draws rarely agree, so asking for half of the pixels leaves a wide margin.
        int differing = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
                differing += Sample(each, x, y, 0) != Sample(each, x, y, 2);
        EXPECT_GT(differing, 64 * 32 / 2) << uniform;
    }
}

TEST(ImfOpAddNoise, WhichTypesTakeNoise)
{
    IgcRect const r(IgcXY(1, 2), IgcXY(40, 20));
    for (char const* name : {"xRGB", "GenericSix", "GenericFive16", "CMYK16", "BW", "Matte", "RGBAlpha", "BW1", "RGBF"}) {
        SCOPED_TRACE(name);
        IrsRas const ras = MakeFixture(name, r);
        IrsRas const before = Copy(ras);
        ImfOp_AddNoise(Whole(IgcXY(64, 64)), 20, 1, 0).filter(ras);
        IrsPixelType const t = before.bufRawConst()->pixelType();
        EXPECT_EQ(ras.bufRawConst()->pixelType(), t);
        // Only 8-bit and 16-bit samples take noise; a raster of another datatype must come back as
        // it was, with no exception.
        bool const takes = t.datatype() == IgcDtBit8Id || t.datatype() == IgcDtBit16Id;
        if (!takes) {
            EXPECT_TRUE(SameSamples(ras, before));
            continue;
        }
        // Every component, the pad too, moves somewhere; alpha never.
        for (int k = 0; k < t.numComps(); ++k) {
            // One changed sample per component is enough, as clamping or a zero offset may leave
            // single samples where they were. The loops stop at the first change.
            bool moved = false;
            for (int y = r.mn().y; y < r.mx().y && !moved; ++y)
                for (int x = r.mn().x; x < r.mx().x && !moved; ++x)
                    moved = Sample(ras, x, y, k) != Sample(before, x, y, k);
            EXPECT_TRUE(moved) << "component " << k;
        }
        for (int y = r.mn().y; y < r.mx().y; ++y)
            for (int x = r.mn().x; x < r.mx().x; ++x) {
                ASSERT_EQ(AlphaSample(ras, x, y), AlphaSample(before, x, y));
            }
    }
    // With amount 50 the range is 256, so any noise on the constants 5, 6 and 7 would show.
    IrsRas const four = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB4), r, 1.0), nullptr);
    four.fill(5, 6, 7, 0, 0);
    ImfOp_AddNoise(Whole(IgcXY(64, 64)), 50, 1, 0).filter(four);
    EXPECT_TRUE(EverySample(four, [](int, int, int k, double v) { return v == 5 + k; }));
}

TEST(ImfOpAddNoise, AnUnpremultipliedTypeTakesItsNoisePremultiplied)
{
    IgcRect const r(IgcXY(0, 0), IgcXY(16, 8));
    IrsRas const ras = MakeFixture("RGBUAlpha", r);
    IrsRas want = Copy(ras);
    ImfOp_AddNoise const op(Whole(IgcXY(64, 64)), 15, 0, 0);
    int const s = IgcRandomRaw::UniqueSeed();
    op.filter(ras);
    EXPECT_EQ(ras.bufRawConst()->pixelType(), IrsPixelType(Irs::RGBU));
    // The expected raster takes the same path as the filter: premultiply, add noise, convert back.
    // Any rounding in the two conversions is then part of both sides of the comparison.
    want.mutatePremul(true);
    Predict(want, 15, false, false, s);
    want.mutatePremul(false);
    EXPECT_TRUE(SameSamples(ras, want));
}

TEST(ImfOpAddNoise, ATileComputedTwiceDiffers)
{
    IrsRas const a = Flat(Irs::RGB, 32, 32, {100, 100, 100}), b = Flat(Irs::RGB, 32, 32, {100, 100, 100});
    // One operation and two equal inputs: the difference can only come from each filter call
    // taking fresh seeds.
    ImfOp_AddNoise const op(Whole(IgcXY(64, 64)), 10, 0, 0);
    op.filter(a);
    op.filter(b);
    EXPECT_FALSE(SameSamples(a, b));
}

TEST(ImfOpAddNoise, Statistics)
{
    // Amount 5 gives range 25. Uniform noise is then -12 .. 13, so 128 becomes 116 .. 141 with
    // mean 128.5 and sigma sqrt((26 * 26 - 1) / 12) = 7.5. For the Gaussian the range itself is
    // the sigma, 25.
    struct Case {
        bool uniform, mono;
        double mean, meanTol, sigma, sigmaTol;
        int lo, hi;
    } const cases[] = {
        {true, false, 128.5, 0.2, 7.5, 0.2, 116, 141},
        {true, true, 128.5, 0.2, 7.5, 0.2, 116, 141},
        // Truncation toward zero: per sample it takes 0.5 off on average,
        // monochromatic it is symmetric.
        {false, false, 127.5, 0.3, 25, 0.5, 0, 255},
        {false, true, 128.0, 0.3, 25, 0.5, 0, 255},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "uniform " << c.uniform << " mono " << c.mono);
        // With one sample per pixel both forms draw equally often, so the Gaussian means differ
        // only through the place of the truncation.
        IrsRas const r = Flat(Irs::WB, 256, 256, {128});
        ImfOp_AddNoise(Whole(IgcXY(256, 256)), 5, c.uniform, c.mono).filter(r);
        std::vector<double> const v = Samples(r);
        double sum = 0, sq = 0;
        for (double x : v)
            sum += x, sq += x * x;
        double const mean = sum / v.size();
        double const sigma = std::sqrt(sq / v.size() - mean * mean);
        EXPECT_NEAR(mean, c.mean, c.meanTol);
        EXPECT_NEAR(sigma, c.sigma, c.sigmaTol);
        EXPECT_GE(*std::min_element(v.begin(), v.end()), c.lo);
        EXPECT_LE(*std::max_element(v.begin(), v.end()), c.hi);
        // Only uniform noise has fixed ends to reach; for the Gaussian cases lo and hi are just
        // the limits of the sample type.
        if (c.uniform) {
            EXPECT_EQ(*std::min_element(v.begin(), v.end()), c.lo);
            EXPECT_EQ(*std::max_element(v.begin(), v.end()), c.hi);
        }
    }
}

class ImfOpAddNoiseGraph : public GraphTest {};

TEST_P(ImfOpAddNoiseGraph, ReducedScalesAreReductionsOfTheFullScaleTiles)
{
    IgcXY const dim(300, 260);
    ImfImage::Ptr const image = ImageOver(Flat(Irs::RGB, dim.x, dim.y, {100, 150, 200}));
    ImfOp_AddNoise::Ptr const op = ImfOp_AddNoise::Create(Whole(dim), 20, 1, 0);
    image->apply(op.get(), nullptr);
    EXPECT_EQ(op->scaleHandling_(1.0), 0);
    EXPECT_EQ(op->scaleHandling_(0.5), 1);
    EXPECT_EQ(op->scaleHandling_(2.0), 1);
    // Full scale is rendered first. Computing a tile again would give different noise, so the
    // half-scale result can match only if it is reduced from the same tiles that were read here.
    IrsRas const full = RenderAll(*op);
    IrsRas const half = Render(*op, IgcRect(IgcXY(0, 0), IgcXY(150, 130)), 0.5);
    IrsRas const want = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), half.rect(), 1.0), nullptr);
    want.scaleDownFrom(full, 2);
    EXPECT_TRUE(SameSamples(half, want));
}

TEST_P(ImfOpAddNoiseGraph, AnIndexedImageIsRefusedAtApplyBeforeAnyTile)
{
    IgcXY const dim(140, 130);
    ImfImage::Ptr const image = ImageOver(MakeFixture("Index", IgcRect(IgcXY(0, 0), dim)));
    EXPECT_EQ(ApplyRefusal(*image, ImfOp_AddNoise::Create(Whole(dim), 20, 1, 0)),
              "Unsupported: ImfOp_AddNoise: indexed image not supported.");
}

INSTANTIATE_TEST_SUITE_P(Workers, ImfOpAddNoiseGraph, WorkerCounts());

TEST(ImfOpAddNoise, ACopyOrCloneKeepsTheSettings)
{
    ImfOp_AddNoise::Ptr const op = ImfOp_AddNoise::Create(Whole(IgcXY(30, 20)), 17, 1, 0);
    IgcSmartPointer<ImfNode> const clone = op->clone();
    auto const* const c = dynamic_cast<ImfOp_AddNoise const*>(clone.get());
    // Stops the test if the clone is of another type, before the pointer is used.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->amount(), 17);
    EXPECT_EQ(c->uniform(), 1);
    EXPECT_EQ(c->monochromatic(), 0);
    EXPECT_EQ(c->deltaArea(), op->deltaArea());
}

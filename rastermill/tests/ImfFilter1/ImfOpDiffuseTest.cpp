// Diffuse: the displacements against std::minstd_rand0 seeded as the call
// seeds itself, the modes (and their exchange in CMYK), the radius limits,
// pads, and fresh results for every computation.

#include "ImfFilter1NbhdKit.h"

#include "Igc/IgcRandom.h"
#include "ImfFilter1/ImfOp_Diffuse.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using namespace ImfFilter1Test;

// The first n displacements of a call seeded with seed at radius r: each
// value is read, then the generator steps, dx before dy.
std::vector<IgcXY> Displacements(int seed, int r, int n)
{
    std::minstd_rand0 gen(static_cast<std::minstd_rand0::result_type>(seed));
    // The first value used is the seed itself, which the generator never returns: its first call
    // already gives the step after it. Drawing dx from gen() would shift the whole sequence by
    // one.
    unsigned long v = static_cast<unsigned long>(seed);
    std::vector<IgcXY> out;
    for (int i = 0; i < n; ++i) {
        // The remainder runs from 0 to 2r, so the displacement runs from -r to r, both ends
        // included.
        int const dx = int(v % unsigned(2 * r + 1)) - r;
        v = gen();
        int const dy = int(v % unsigned(2 * r + 1)) - r;
        v = gen();
        out.emplace_back(dx, dy);
    }
    return out;
}

// Checks the helper against literal values first, because the tests below trust it. Seed 2 at
// radius 1: 2 % 3 - 1 = 1 for dx, then 2 * 16807 = 33614, and 33614 % 3 - 1 = 1 for dy.
TEST(ImfOpDiffuse, TheOracleGivesTheWorkedDisplacements)
{
    using V = std::vector<IgcXY>;
    EXPECT_EQ(Displacements(2, 1, 3), (V{{1, 1}, {1, -1}, {0, 0}}));
    EXPECT_EQ(Displacements(3, 1, 3), (V{{-1, -1}, {-1, 0}, {1, 1}}));
    EXPECT_EQ(Displacements(2, 10, 3), (V{{-8, 4}, {4, -7}, {9, -6}}));
}

// A source that reaches 10 beyond the 20 x 16 destination, every pixel
// distinct, so that each output names the pixel it came from.
IrsRas Numbered(Irs::PixelTypeId type)
{
    // The margin of 10 equals the largest effective radius, so no displaced read leaves the
    // source. In a one-component type the pixel at (0, 0) holds 10 * 40 + 10 = 410 and its right
    // neighbour 411.
    return Made(type, IgcRect(IgcXY(-10, -10), IgcXY(30, 26)), [](int x, int y, int k) {
        return ((y + 10) * 40 + x + 10) * (k + 1) % 65536;
    });
}

IrsRas Diffuse(IrsRas const& src, int radius, int mode)
{
    IrsRas const dst = IrsCreateStandard(IrsSpec(src.bufRawConst()->pixelType(), Box(20, 16), 1.0), nullptr);
    ImfOp_Diffuse(IgcRectArea(), radius, mode).filter(dst, src);
    return dst;
}

TEST(ImfOpDiffuse, EachCallSeedsWithTheNextUniqueSeedAndDrawsInPixelOrder)
{
    IrsRas const src = Numbered(Irs::BW16);
    for (int r : {1, 4, 10}) {
        SCOPED_TRACE(r);
        // This uses up one seed to learn where the counter stands, so the next computation gets s
        // + 1. Nothing that draws a seed may be put between this line and the call.
        int const s = IgcRandomRaw::UniqueSeed();
        IrsRas const out = Diffuse(src, r, 0);
        std::vector<IgcXY> const d = Displacements(s + 1, r, 20 * 16);
        EXPECT_TRUE(EverySample(out, [&](int x, int y, int k, double v) {
            // Displacements are consumed row by row, 20 to a row, so pixel (3, 2) uses the one at
            // index 43.
            IgcXY const o = d[std::size_t(y * 20 + x)];
            return v == Sample(src, x + o.x, y + o.y, k);
        }));
    }
}

TEST(ImfOpDiffuse, TheWorkedSeeds)
{
    IrsRas const src = Numbered(Irs::BW16);
    for (auto [seed, r] : {std::pair{2, 1}, {3, 1}, {2, 10}}) {
        // The counter is set one below the wanted seed, as the call advances it before use.
        IgcRandomRaw::UniqueSeed_.store(seed - 1);
        IrsRas const out = Diffuse(src, r, 0);
        std::vector<IgcXY> const d = Displacements(seed, r, 3);
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(Sample(out, x, 0, 0), Sample(src, x + d[x].x, d[x].y, 0)) << seed << " " << r << " " << x;
    }
}

TEST(ImfOpDiffuse, ModesDarkenAndLightenAndExchangeInCmyk)
{
    struct Case {
        char const* type;
        int mode;
        int sign;  // output minus own sample: <= 0 (-1), >= 0 (1)
    } const cases[] = {{"RGB", 1, -1}, {"RGB", 2, 1}, {"CMYK", 1, 1}, {"CMYK", 2, -1}, {"GenericSix", 1, -1},
                        // White on 0: darker is larger, as in CMYK.
                        {"WB", 1, 1}, {"WB", 2, -1}};
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << " mode " << c.mode);
        IrsRas const src = MakeFixture(c.type, IgcRect(IgcXY(-10, -10), IgcXY(30, 26)));
        IrsRas const out = Diffuse(src, 3, c.mode);
        // A plain copy would satisfy both "not larger" and "not smaller", so at least one sample
        // must really have changed.
        bool moved = false;
        EXPECT_TRUE(EverySample(out, [&](int x, int y, int k, double v) {
            double const own = Sample(src, x, y, k);
            moved = moved || v != own;
            return c.sign < 0 ? v <= own : v >= own;
        }));
        EXPECT_TRUE(moved);
    }
}

TEST(ImfOpDiffuse, ModeZeroTakesAPixelWithinTheRadiusPadsIncluded)
{
    for (Irs::PixelTypeId type : {Irs::BW16, Irs::xRGB}) {
        IrsRas const src = Numbered(type);
        int const n = IrsPixelType(type).numComps();
        for (int r : {1, 6}) {
            IrsRas const out = Diffuse(src, r, 0);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 20; ++x) {
                    // Looks for one source pixel within the radius that agrees in every component,
                    // the pad included. Components gathered from different pixels would not pass.
                    bool found = false;
                    for (int j = -r; j <= r && !found; ++j)
                        for (int i = -r; i <= r && !found; ++i) {
                            found = true;
                            for (int k = 0; k < n; ++k)
                                found = found && Sample(out, x, y, k) == Sample(src, x + i, y + j, k);
                        }
                    ASSERT_TRUE(found) << x << "," << y << " radius " << r;
                }
        }
    }
}

TEST(ImfOpDiffuse, SmallRadiiAndOtherModesCopyWithoutASeedLargeRadiiActAsTen)
{
    IrsRas const src = Numbered(Irs::RGB16);
    // The first two rows have a radius below 1, the last two a mode outside 0 to 2. An unchanged
    // counter shows that the copy is made before a seed is taken.
    for (auto [r, mode] : {std::pair{0, 0}, {-2, 1}, {5, 7}, {5, -1}}) {
        int const before = IgcRandomRaw::UniqueSeed_.load();
        IrsRas const out = Diffuse(src, r, mode);
        EXPECT_EQ(IgcRandomRaw::UniqueSeed_.load(), before) << r << " " << mode;
        EXPECT_TRUE(EverySample(out, [&](int x, int y, int k, double v) { return v == Sample(src, x, y, k); }));
    }
    IgcRandomRaw::UniqueSeed_.store(40);
    IrsRas const wide = Diffuse(src, 25, 0);
    // Resetting the counter gives both calls the same seed, so only the radius could make the
    // results differ.
    IgcRandomRaw::UniqueSeed_.store(40);
    EXPECT_TRUE(SameSamples(wide, Diffuse(src, 10, 0)));
    EXPECT_EQ(ImfOp_Diffuse(IgcRectArea(), 25, 0).halfK(), 10);
}

TEST(ImfOpDiffuse, EveryComputationScattersAfresh)
{
    IrsRas const src = Numbered(Irs::BW16);
    // The counter is not reset between the two calls, so they use different seeds.
    EXPECT_FALSE(SameSamples(Diffuse(src, 2, 0), Diffuse(src, 2, 0)));
}

}  // namespace

/*
 * Runs the colour conversion row steps over packed sample rows and compares the results with
 * worked values and with reference formulas written out here. Fill loads a row with samples, Step
 * wraps rows in pointer-and-increment records and calls one conversion, and One does the same for
 * a single pixel and returns its components. The first tests check the arithmetic map by map. The
 * later ones run the Steps table through in-place use, zero counts and unexpected maps, and check
 * packed offsets and backward increments with cases of their own. The last tests check which step
 * function the selectors pick.
 */
#include "Irs/IrsConvColor.h"

#include "IrsConvTestRow.h"

#include "Igc/IgcException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace IrsConvTest;

// Gives the largest code of a map, or 1 for reals. The default of 255 also serves DS228, so Fill
// draws DS228 codes below 28 and above 228 too.
double MaxOf(Map m)
{
    switch (m) {
    case Irs::Normal1: return 1;
    case Irs::Normal2: return 3;
    case Irs::Normal4: return 15;
    case Irs::Normal16: return 65535;
    case Irs::MapDouble: return 1;
    default: return 255;
    }
}

// Random samples of the map: codes over the whole range, reals in 0..1.
void Fill(Row& r, long samples, std::mt19937& rng)
{
    // Samples are drawn in index order, so the seed fixes the row's contents. The integer
    // distribution includes both ends, which lets the top code of the map turn up.
    for (long k = 0; k < samples; ++k) {
        if (r.map == Irs::MapDouble)
            r.set(k, std::uniform_real_distribution<double>(0, 1)(rng));
        else
            r.set(k, double(std::uniform_int_distribution<int>(0, int(MaxOf(r.map)))(rng)));
    }
}

// Increments count samples, not bytes, from the start of one pixel to the start of the next. The
// output may be the same row as the input, which the in-place test relies on. A null alpha row
// becomes a null pointer at bit offset 0, so it suits only steps that read no alpha, or a count of
// zero.
void Step(IrsConvFP f, Row& out, int outInc, Row const& in, int inInc, Row const* alpha, int aInc, int count,
         Map map)
{
    // The records are locals built afresh for each call, so nothing a step does to them carries
    // over to the next one.
    IrsConvPAndI o = out.rec(outInc);
    IrsConvConstPAndI i(in.bytes(), in.bitOff, inInc);
    IrsConvConstPAndI a(alpha ? alpha->bytes() : nullptr, alpha ? alpha->bitOff : 0, aInc);
    IrsConvArgU arg;
    arg.map = map;
    f(&o, &i, &a, count, &arg);
}

// One pixel through a step: colour components in, components out.
std::vector<double> One(IrsConvFP f, Map map, std::vector<double> const& in, int outComps,
                        std::vector<double> const& alpha = {})
{
    // Eight samples hold the widest pixel used, four components, and the alpha row holds up to
    // three alphas.
    Row src(map, 8), dst(map, 8), a(map, 4);
    for (size_t k = 0; k < in.size(); ++k)
        src.set(long(k), in[k]);
    for (size_t k = 0; k < alpha.size(); ++k)
        a.set(long(k), alpha[k]);
    // With a count of 1 there is no second pixel, so the increments 4, 4 and 3 need not match the
    // step's real component counts.
    Step(f, dst, 4, src, 4, alpha.empty() ? nullptr : &a, 3, 1, map);
    std::vector<double> r;
    for (int k = 0; k < outComps; ++k)
        r.push_back(dst.get(k));
    return r;
}

// ---- Independent references on 8-bit codes.

// The black curve, from the segment end points it must pass through.
unsigned CurveRef(unsigned f)
{
    // The first two segments truncate and the four join without a gap: 63 gives 1 and 64 gives 2,
    // 127 gives 31 and 128 gives 32, 191 gives 95 and 192 gives 96. Inside the second one, 100
    // gives 2 + 36 * 30 / 64 = 18.
    if (f < 64)
        return f / 32;
    if (f < 128)
        return 2 + (f - 64) * 30 / 64;
    if (f < 192)
        return 32 + (f - 128);
    return 96 + (f - 192) * 159 / 63;
}

// Complements the colours, takes half of the common grey part e out of each ink and puts black in
// through the curve. RGB 127,127,127 has complements of 128, so e is 128, each ink keeps 64 and
// black is CurveRef(128) = 32. As e is the smallest complement, the unsigned subtractions can't go
// below zero.
void CmykRef8(unsigned r, unsigned g, unsigned b, unsigned (&o)[4])
{
    unsigned c = 255 - r, m = 255 - g, y = 255 - b;
    unsigned const e = std::min({c, m, y});
    o[0] = c - e / 2, o[1] = m - e / 2, o[2] = y - e / 2, o[3] = e ? CurveRef(e) : 0;
}

// Multiplies the complements of two inks and scales back to 0..255. Adding 128 before the division
// carries a remainder of 127 or more up to the next code. Inks 127 and 0 give (128 * 255 + 128) /
// 255 = 128.
unsigned ProductRef(unsigned i, unsigned j) { return ((255 - i) * (255 - j) + 128) / 255; }

// ---- rgb2cmyk and RGB to CMYK

TEST(IrsConvColor, Rgb2cmykCurvePoints)
{
    // The inputs are the two ends of each curve segment, with 1 standing in for the start of the
    // first because a zero minimum is tested separately below.
    struct Case {
        unsigned f, k;
    } const cases[] = {{1, 0}, {63, 1}, {64, 2}, {127, 31}, {128, 32}, {191, 95}, {192, 96}, {255, 255}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.f);
        // Magenta and yellow at 255 make cyan the minimum, so the curve sees exactly c.f. Black
        // starts at 7, which no case expects, so a k left unwritten fails.
        unsigned char cc = uint8_t(c.f), m = 255, y = 255, k = 7;
        rgb2cmyk<unsigned char>(cc, m, y, k, 1);
        EXPECT_EQ(k, c.k);
        EXPECT_EQ(cc, c.f - c.f / 2);  // e/2 removed, not k
        EXPECT_EQ(m, 255 - c.f / 2);
    }
    // With a zero minimum there is no grey part: the old black of 5 must be overwritten with 0,
    // while the other inks stay as they were.
    unsigned char c = 0, m = 9, y = 9, k = 5;
    rgb2cmyk<unsigned char>(c, m, y, k, 1);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(m, 9);
    // The last argument scales the curve to 16 bits: 65535 / 257 = 255, the curve gives 255, and
    // 255 * 257 is 65535 again. The ink loses 65535 / 2 = 32767 and keeps 32768.
    unsigned short c16 = 65535, m16 = 65535, y16 = 65535, k16 = 0;
    rgb2cmyk<unsigned short>(c16, m16, y16, k16, 257);
    EXPECT_EQ(k16, 65535);
    EXPECT_EQ(c16, 32768);
}

TEST(IrsConvColor, RgbToCmykWorkedValues)
{
    // In the DS228 row, code 228 has the complement 27. Half of it, 13, is removed and leaves 14,
    // and the curve turns 27 into 0 black.
    struct Case {
        Map map;
        std::vector<double> rgb, cmyk;
    } const cases[] = {
        {Irs::Normal8, {0, 0, 0}, {128, 128, 128, 255}},
        {Irs::Normal8, {255, 255, 255}, {0, 0, 0, 0}},
        {Irs::Normal8, {127, 127, 127}, {64, 64, 64, 32}},
        {Irs::Normal8, {255, 0, 128}, {0, 255, 127, 0}},
        {Irs::Normal16, {0, 0, 0}, {32768, 32768, 32768, 65535}},
        {Irs::Normal16, {65535, 0, 0}, {0, 65535, 65535, 0}},
        {Irs::DS228, {228, 228, 228}, {14, 14, 14, 0}},  // black generation on the codes
        {Irs::Normal1, {0, 0, 0}, {1, 1, 1, 1}},
        {Irs::Normal1, {1, 0, 0}, {0, 1, 1, 0}},
        {Irs::MapDouble, {0, 0, 0}, {0.5, 0.5, 0.5, 1}},
        {Irs::MapDouble, {1, 0.25, 0.5}, {0, 0.75, 0.5, 0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << Irs::Str(c.map) << " " << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2]);
        // Exact comparison works for the double rows as well, because their inputs and results are
        // sums of powers of two and have no rounding error.
        EXPECT_EQ(One(IrsConvRGBToCMYK, c.map, c.rgb, 4), c.cmyk);
    }
}

// Goes through all 256 * 256 * 256 RGB triples, one row of 256 blues for each red and green pair.
TEST(IrsConvColor, RgbToCmykNormal8AllInputs)
{
    std::vector<uint8_t> in(256 * 3), out(256 * 4);
    // The same records serve all 65536 calls, so the test depends on the step leaving them at the
    // start of the rows.
    IrsConvPAndI o{out.data(), 0, 4};
    IrsConvConstPAndI i(in.data(), 0, 3), a;
    IrsConvArgU arg;
    arg.map = Irs::Normal8;
    for (unsigned r = 0; r < 256; ++r)
        for (unsigned g = 0; g < 256; ++g) {
            for (unsigned b = 0; b < 256; ++b)
                in[b * 3] = uint8_t(r), in[b * 3 + 1] = uint8_t(g), in[b * 3 + 2] = uint8_t(b);
            IrsConvRGBToCMYK(&o, &i, &a, 256, &arg);
            for (unsigned b = 0; b < 256; ++b) {
                unsigned ref[4];
                CmykRef8(r, g, b, ref);
                // A plain comparison guards each of the 67 million components and only a mismatch
                // reaches the macro. FAIL returns from the test, so the first wrong pixel is the
                // one reported.
                for (int k = 0; k < 4; ++k)
                    if (out[b * 4 + k] != ref[k])
                        FAIL() << r << "," << g << "," << b << " component " << k << ": " << int(out[b * 4 + k])
                               << " != " << ref[k];
            }
        }
}

TEST(IrsConvColor, RgbToCmykNormal16Sampled)
{
    // The 16-bit curve works on e / 257: the 8-bit reference at that scale.
    std::mt19937 rng(16);
    Row in(Irs::Normal16, 3 * 4096), out(Irs::Normal16, 4 * 4096);
    Fill(in, 3 * 4096, rng);
    Step(IrsConvRGBToCMYK, out, 4, in, 3, nullptr, 0, 4096, Irs::Normal16);
    for (long p = 0; p < 4096; ++p) {
        unsigned c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = 65535 - unsigned(in.get(p * 3 + k));
        // The inks lose half of the full 16-bit e, but black sees only e / 257 and so moves in
        // steps of 257. For e = 32896, e / 257 is 128, the curve gives 32 and black is 8224.
        unsigned const e = std::min({c[0], c[1], c[2]});
        unsigned const k = e ? CurveRef(e / 257) * 257 : 0;
        ASSERT_EQ(out.get(p * 4 + 3), k) << p;
        for (int j = 0; j < 3; ++j)
            ASSERT_EQ(out.get(p * 4 + j), c[j] - e / 2) << p;
    }
}

TEST(IrsConvColor, RgbToCmykSubByteEqualsEightBitMappedDown)
{
    // Up by the value-map widening (255s, 85s, 17s), down by its narrowing.
    struct Case {
        // Grey 7 in Normal4 widens to 119, whose complement is 136. The inks keep 68 and black is
        // 40, which narrow to (68 + 8) / 17 = 4 and (40 + 8) / 17 = 2.
        Map map;
        unsigned up;
        unsigned (*down)(unsigned);
    } const cases[] = {
        {Irs::Normal1, 255, [](unsigned s) { return s >= 128 ? 1u : 0u; }},
        {Irs::Normal2, 85, [](unsigned s) { return (s + 42) / 85; }},
        {Irs::Normal4, 17, [](unsigned s) { return (s + 8) / 17; }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(Irs::Str(c.map));
        // The loops below cover each possible pixel: 8 in Normal1, 64 in Normal2 and 4096 in
        // Normal4.
        unsigned const n = unsigned(MaxOf(c.map)) + 1;
        for (unsigned r = 0; r < n; ++r)
            for (unsigned g = 0; g < n; ++g)
                for (unsigned b = 0; b < n; ++b) {
                    unsigned ref[4];
                    CmykRef8(r * c.up, g * c.up, b * c.up, ref);
                    auto const got = One(IrsConvRGBToCMYK, c.map, {double(r), double(g), double(b)}, 4);
                    for (int k = 0; k < 4; ++k)
                        ASSERT_EQ(got[k], c.down(ref[k])) << r << "," << g << "," << b << " comp " << k;
                }
    }
}

TEST(IrsConvColor, RgbToCmykDoubleFollowsTheEightBitCurve)
{
    for (unsigned v = 0; v < 256; ++v) {
        // Full blue has a zero complement, which makes the grey part zero and leaves cyan as the
        // bare complement 1 - x.
        double const x = v / 255.0;
        auto const got = One(IrsConvRGBToCMYK, Irs::MapDouble, {x, x, 1.0}, 4);
        EXPECT_EQ(got[3], 0);  // white blue: no grey part
        EXPECT_DOUBLE_EQ(got[0], 1 - x);
        auto const grey = One(IrsConvRGBToCMYK, Irs::MapDouble, {x, x, x}, 4);
        unsigned ref[4];
        CmykRef8(v, v, v, ref);
        // The integer reference truncates in the curve and in e / 2 while the double step keeps
        // fractions, so the two are allowed to differ by one 8-bit code.
        EXPECT_NEAR(grey[3] * 255, ref[3], 1.0) << v;
        EXPECT_NEAR(grey[0] * 255, ref[0], 1.0) << v;
    }
}

// ---- Worked values of the other steps

TEST(IrsConvColor, WorkedValues)
{
    // Some rows traced: RGB 10,20,30 gives (20 + 80 + 30) / 7 = 18 as BW, 255 - 18 = 237 as WB,
    // and 200 - 18 = 182 when premultiplied by alpha 200. The DS228 rows fit a complement of 256 -
    // v held at 255: 28 gives 228, 128 gives 128 and 0 gives 255. Equal inks of 13 give 243 and
    // not 242, because the weighting lands on 12.
    struct Case {
        char const* what;
        IrsConvFP f;
        Map map;
        std::vector<double> in;
        std::vector<double> alpha;
        std::vector<double> out;
    } const cases[] = {
        {"CMYK 0 to RGB", IrsConvCMYKToRGB_Normal8, Irs::Normal8, {0, 0, 0, 0}, {}, {255, 255, 255}},
        {"CMYK K to RGB", IrsConvCMYKToRGB_Normal8, Irs::Normal8, {0, 0, 0, 255}, {}, {0, 0, 0}},
        {"CMYK C to RGB", IrsConvCMYKToRGB_Normal8, Irs::Normal8, {255, 0, 0, 0}, {}, {0, 255, 255}},
        {"CMYK 13 to BW", IrsConvCMYKToBW_Normal8, Irs::Normal8, {13, 13, 13, 0}, {}, {243}},
        {"CMYK 128 to BW", IrsConvCMYKToBW_Normal8, Irs::Normal8, {128, 128, 128, 0}, {}, {127}},
        {"CMYK 128 to WB", IrsConvCMYKToWB_Normal8, Irs::Normal8, {128, 128, 128, 0}, {}, {128}},
        {"generic CMYK to BW in Normal8", IrsConvCMYKToBW, Irs::Normal8, {13, 13, 13, 0}, {}, {243}},
        {"CMYK 65535 to BW16", IrsConvCMYKToBW, Irs::Normal16, {65535, 65535, 65535, 0}, {}, {1}},
        {"CMYK to RGB16", IrsConvCMYKToRGB, Irs::Normal16, {65535, 0, 32768, 0}, {}, {0, 65535, 32767}},
        {"RGB to BW", IrsConvRGBToBW, Irs::Normal8, {10, 20, 30}, {}, {18}},
        {"RGB to WB", IrsConvRGBToWB, Irs::Normal8, {10, 20, 30}, {}, {237}},
        {"pre RGB to WB", IrsConvPreRGBToWB, Irs::Normal8, {10, 20, 30}, {200}, {182}},
        {"RGB to BW double", IrsConvRGBToBW, Irs::MapDouble, {0.7, 0, 0}, {}, {0.2}},
        {"DS228 BW 0 to CMYK", IrsConvBWToCMYK, Irs::DS228, {0}, {}, {28, 28, 28, 255}},
        {"DS228 BW 228 to CMYK", IrsConvBWToCMYK, Irs::DS228, {228}, {}, {28, 28, 28, 28}},
        {"DS228 WB 0 to RGB", IrsConvWBToRGB, Irs::DS228, {0}, {}, {255, 255, 255}},
        {"DS228 WB 1 to RGB", IrsConvWBToRGB, Irs::DS228, {1}, {}, {255, 255, 255}},
        {"DS228 WB 128 to RGB", IrsConvWBToRGB, Irs::DS228, {128}, {}, {128, 128, 128}},
        {"DS228 CMYK white to RGB", IrsConvCMYKToRGB, Irs::DS228, {28, 28, 28, 28}, {}, {228, 228, 228}},
        {"pre WB to RGB", IrsConvPreWBToRGB, Irs::Normal8, {40}, {200}, {160, 160, 160}},
        {"pre BW to CMYK", IrsConvPreBWToCMYK, Irs::Normal8, {40}, {200}, {0, 0, 0, 160}},
        {"WB to CMYK", IrsConvWBToCMYK, Irs::Normal16, {300}, {}, {0, 0, 0, 300}},
        {"BW to RGB", IrsConvBWToRGB, Irs::Normal4, {9}, {}, {9, 9, 9}},
        {"three alphas", IrsConvRGBAAAToRGB, Irs::Normal8, {255, 255, 255}, {255, 0, 0}, {255, 128, 128}},
        {"three alphas 0", IrsConvRGBAAAToRGB, Irs::Normal8, {255, 255, 255}, {0, 0, 0}, {128, 128, 128}},
        {"pre three alphas", IrsConvPreRGBAAAToRGB, Irs::Normal8, {100, 0, 0}, {200, 100, 0}, {100, 50, 100}},
        // K = (1 - 0) / 2 and C = 1 - 0 / (1 - K): full inks under half black.
        {"pre RGB to CMYK opaque black", IrsConvPreRGBToCMYK, Irs::Normal8, {0, 0, 0}, {255}, {255, 255, 255, 128}},
        {"pre RGB to CMYK double", IrsConvPreRGBToCMYK, Irs::MapDouble, {0.5, 0.25, 0}, {0.5}, {0, 0.25, 0.5, 0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> const got = One(c.f, c.map, c.in, int(c.out.size()), c.alpha);
        // A tolerance of 0 demands equality for the integer maps. The double rows get 1e-15
        // because values such as 0.7 have no exact binary form.
        for (size_t k = 0; k < c.out.size(); ++k)
            EXPECT_NEAR(got[k], c.out[k], c.map == Irs::MapDouble ? 1e-15 : 0) << "component " << k;
    }
}

TEST(IrsConvColor, PremultipliedRgbToCmykWithAlphaZeroIsZeroInEveryMap)
{
    for (Map m : AllMaps) {
        SCOPED_TRACE(Irs::Str(m));
        // The zero level of DS228 is code 28, so colour, alpha and the expected inks are all 28
        // there and 0 in the other maps.
        double const zero = m == Irs::DS228 ? 28 : 0;
        auto const got = One(IrsConvPreRGBToCMYK, m, {zero, zero, zero}, 4, {zero});
        for (double v : got)
            EXPECT_EQ(v, zero);
    }
}

// The decimal weights are not exact in binary, so a sum that should be a whole number can come out
// just under it, and truncation then loses one.
TEST(IrsConvColor, CmykWeightingLandsOneBelowTheExactSum)
{
    // The fused double weighting against the exact rational one.
    Row in(Irs::Normal8, 4 * 256), out(Irs::Normal8, 256);
    std::mt19937 rng(5);
    int below = 0;
    for (int pass = 0; pass < 64; ++pass) {
        for (long p = 0; p < 256; ++p) {
            // Pass 0 uses equal inks, where the exact sum is the ink itself and any loss comes
            // from rounding alone. Passes 0 and 1 keep K at 0, and later passes draw K too.
            unsigned const c = unsigned(pass == 0 ? p : rng() % 256);
            unsigned const m = pass == 0 ? c : rng() % 256, y = pass == 0 ? c : rng() % 256;
            unsigned const k = pass < 2 ? 0 : rng() % 256;
            in.set(p * 4, c), in.set(p * 4 + 1, m), in.set(p * 4 + 2, y), in.set(p * 4 + 3, k);
        }
        Step(IrsConvCMYKToBW_Normal8, out, 1, in, 4, nullptr, 0, 256, Irs::Normal8);
        for (long p = 0; p < 256; ++p) {
            unsigned const c = unsigned(in.get(p * 4)), m = unsigned(in.get(p * 4 + 1));
            unsigned const y = unsigned(in.get(p * 4 + 2)), k = unsigned(in.get(p * 4 + 3));
            // The integer weights add up to 65536, so equal inks of p give exactly p.
            unsigned const exact = (19661 * c + 38666 * m + 7209 * y) / 65536;
            // Keep this nesting of fused operations as it is. A different order rounds
            // differently, which can move results that lie at a whole number and break the
            // equality with the step below.
            double const s = std::fma(0.7209, y, std::fma(1.9661, c, 3.8666 * m)) / 6.5536;
            unsigned const t = unsigned(s);
            ASSERT_TRUE(t == exact || t + 1 == exact) << c << "," << m << "," << y;
            below += t != exact;
            // This product truncates, unlike ProductRef, which adds 128 first. With t = 12 and k =
            // 0 it is 243 * 255 / 255 = 243.
            ASSERT_EQ(out.get(p), (255 - t) * (255 - k) / 255) << c << "," << m << "," << y << "," << k;
        }
    }
    // At least one sample must have landed below the exact sum, otherwise the run would not have
    // shown the effect at all.
    EXPECT_GT(below, 0);
}

TEST(IrsConvColor, EightBitTablesAgainstReferences)
{
    // Every (ink, K) pair through the product table, and every grey.
    Row cmyk(Irs::Normal8, 4 * 65536), rgb(Irs::Normal8, 3 * 65536), grey(Irs::Normal8, 65536);
    Row alpha(Irs::Normal8, 65536);
    for (long p = 0; p < 65536; ++p) {
        // The index holds the ink in its high byte and K in its low byte. The complement 255 - i
        // and the multiple i * 7 modulo 256 also take each value once as i runs, since 7 is odd,
        // so all three inks meet each K.
        unsigned const i = unsigned(p) / 256, k = unsigned(p) % 256;
        cmyk.set(p * 4, i), cmyk.set(p * 4 + 1, 255 - i), cmyk.set(p * 4 + 2, (i * 7) % 256), cmyk.set(p * 4 + 3, k);
    }
    Step(IrsConvCMYKToRGB_Normal8, rgb, 3, cmyk, 4, nullptr, 0, 65536, Irs::Normal8);
    Step(IrsConvCMYKToWB_Normal8, grey, 1, cmyk, 4, nullptr, 0, 65536, Irs::Normal8);
    for (long p = 0; p < 65536; ++p) {
        unsigned const c = unsigned(cmyk.get(p * 4)), m = unsigned(cmyk.get(p * 4 + 1));
        unsigned const y = unsigned(cmyk.get(p * 4 + 2)), k = unsigned(cmyk.get(p * 4 + 3));
        ASSERT_EQ(rgb.get(p * 3), ProductRef(c, k)) << p;
        ASSERT_EQ(rgb.get(p * 3 + 1), ProductRef(m, k)) << p;
        ASSERT_EQ(rgb.get(p * 3 + 2), ProductRef(y, k)) << p;
        // WB uses the plain truncated mean of the inks, without weights. Inks 0, 255 and 0 have
        // the mean 85, so with K at 0 the product is 170 and the result 85.
        ASSERT_EQ(grey.get(p), 255 - ProductRef((c + m + y) / 3, k)) << p;
    }

    // Grey and alpha: every pair.
    Row g(Irs::Normal8, 65536), out(Irs::Normal8, 4 * 65536);
    // The pairs include values greater than their alpha. The premultiplied steps wrap there: value
    // 40 with alpha 10 gives -30 & 255 = 226.
    for (long p = 0; p < 65536; ++p)
        g.set(p, double(p % 256)), alpha.set(p, double(p / 256));
    struct Case {
        char const* what;
        IrsConvFP f;
        int n;
        unsigned (*ref)(unsigned v, unsigned a, int comp);
    } const cases[] = {
        {"BW to CMYK", IrsConvBWToCMYK, 4, [](unsigned v, unsigned, int c) { return c == 3 ? 255 - v : 0; }},
        {"pre BW to CMYK", IrsConvPreBWToCMYK, 4,
         [](unsigned v, unsigned a, int c) { return c == 3 ? (a - v) & 255 : 0; }},
        {"WB to CMYK", IrsConvWBToCMYK, 4, [](unsigned v, unsigned, int c) { return c == 3 ? v : 0; }},
        {"BW to RGB", IrsConvBWToRGB, 3, [](unsigned v, unsigned, int) { return v; }},
        {"WB to RGB", IrsConvWBToRGB, 3, [](unsigned v, unsigned, int) { return 255 - v; }},
        {"pre WB to RGB", IrsConvPreWBToRGB, 3, [](unsigned v, unsigned a, int) { return (a - v) & 255; }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // All six steps get the alpha row, and the references of the plain ones ignore it. The
        // output pixels are four samples apart even for RGB, so the fourth sample is left out of
        // the comparison.
        Step(c.f, out, 4, g, 1, &alpha, 1, 65536, Irs::Normal8);
        for (long p = 0; p < 65536; ++p)
            for (int k = 0; k < c.n; ++k)
                ASSERT_EQ(out.get(p * 4 + k), c.ref(unsigned(g.get(p)), unsigned(alpha.get(p)), k)) << p;
    }
}

TEST(IrsConvColor, RgbToGreyAgainstReference)
{
    // All (R, G) pairs with B running through its values, in 8 bits; a
    // random sample in 16 bits.
    for (Map m : {Irs::Normal8, Irs::Normal16}) {
        SCOPED_TRACE(Irs::Str(m));
        std::mt19937 rng(7);
        long const n = 65536;
        Row rgb(m, 3 * n), bw(m, n), wb(m, n), pre(m, n), a(m, n);
        double const max = MaxOf(m);
        for (long p = 0; p < n; ++p) {
            if (m == Irs::Normal8)
                rgb.set(p * 3, double(p / 256)), rgb.set(p * 3 + 1, double(p % 256)), rgb.set(p * 3 + 2, double((p * 31) % 256));
            else
                for (int k = 0; k < 3; ++k)
                    rgb.set(p * 3 + k, double(rng() % 65536));
            // Alpha is drawn independently of the colour, so the grey is often larger than it.
            a.set(p, double(rng() % unsigned(max + 1)));
        }
        Step(IrsConvRGBToBW, bw, 1, rgb, 3, nullptr, 0, int(n), m);
        Step(IrsConvRGBToWB, wb, 1, rgb, 3, nullptr, 0, int(n), m);
        Step(IrsConvPreRGBToWB, pre, 1, rgb, 3, &a, 1, int(n), m);
        for (long p = 0; p < n; ++p) {
            uint32_t const r = uint32_t(rgb.get(p * 3)), g = uint32_t(rgb.get(p * 3 + 1)), b = uint32_t(rgb.get(p * 3 + 2));
            // The weights 2, 4 and 1 are divided by 7 with truncation. The largest 16-bit sum is 7
            // * 65535, well within 32 bits.
            uint32_t const grey = (2 * r + 4 * g + b) / 7;
            ASSERT_EQ(bw.get(p), grey) << p;
            ASSERT_EQ(wb.get(p), max - grey) << p;
            // The mask makes the difference wrap within the map: alpha 10 less grey 18 is 248 in 8
            // bits.
            ASSERT_EQ(pre.get(p), (uint32_t(a.get(p)) - grey) & uint32_t(max)) << p;
        }
    }
}

TEST(IrsConvColor, CmykToRgbAndGreyInTheOtherMaps)
{
    // Reference products: Normal2 (xy+1)/3, Normal4 (xy+7)/15, Normal16
    // (xy+32767)/65535, Normal1 AND; every pair in the narrow maps, a sample
    // in Normal16.
    struct Case {
        // The added half of the divisor rounds the product to the nearest code: in Normal4, 9 * 9
        // gives (81 + 7) / 15 = 5.
        Map map;
        uint64_t (*mul)(uint64_t, uint64_t);
    } const cases[] = {
        {Irs::Normal1, [](uint64_t x, uint64_t y) { return x & y; }},
        {Irs::Normal2, [](uint64_t x, uint64_t y) { return (x * y + 1) / 3; }},
        {Irs::Normal4, [](uint64_t x, uint64_t y) { return (x * y + 7) / 15; }},
        {Irs::Normal16, [](uint64_t x, uint64_t y) { return (x * y + 32767) / 65535; }},
    };
    std::mt19937 rng(3);
    for (Case const& c : cases) {
        SCOPED_TRACE(Irs::Str(c.map));
        uint64_t const max = uint64_t(MaxOf(c.map));
        long const n = 4096;
        Row cmyk(c.map, 4 * n), rgb(c.map, 3 * n), bw(c.map, n), wb(c.map, n);
        Fill(cmyk, 4 * n, rng);
        Step(IrsConvCMYKToRGB, rgb, 3, cmyk, 4, nullptr, 0, int(n), c.map);
        Step(IrsConvCMYKToBW, bw, 1, cmyk, 4, nullptr, 0, int(n), c.map);
        Step(IrsConvCMYKToWB, wb, 1, cmyk, 4, nullptr, 0, int(n), c.map);
        for (long p = 0; p < n; ++p) {
            uint64_t v[4];
            for (int k = 0; k < 4; ++k)
                v[k] = uint64_t(cmyk.get(p * 4 + k));
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(rgb.get(p * 3 + k), c.mul(max - v[k], max - v[3])) << p;
            // BW takes the weighted sum and WB the plain mean, so the two are not complements of
            // each other. Normal4 inks 3,0,0 with K at 0 weigh 0.9, which truncates to 0 and gives
            // BW 15, while the mean of 1 gives WB 1.
            uint64_t const t = uint64_t(std::fma(0.7209, double(v[2]), std::fma(1.9661, double(v[0]), 3.8666 * double(v[1]))) / 6.5536);
            ASSERT_EQ(bw.get(p), c.mul(max - t, max - v[3])) << p;
            ASSERT_EQ(wb.get(p), max - c.mul(max - (v[0] + v[1] + v[2]) / 3, max - v[3])) << p;
        }
    }
}

TEST(IrsConvColor, DoubleFormulas)
{
    // Only the first component is compared. For the RGB row that is (1 - 0.2) * (1 - 0.5) = 0.4.
    struct Case {
        IrsConvFP f;
        std::vector<double> in;
        double out;
    } const cases[] = {
        {IrsConvCMYKToBW, {0.2, 0.4, 0.6, 0.5}, (1 - (1.9661 * 0.2 + 3.8666 * 0.4 + 0.7209 * 0.6) / 6.5536) * 0.5},
        {IrsConvCMYKToWB, {0.2, 0.4, 0.6, 0.5}, 1 - (1 - 0.4) * 0.5},
        {IrsConvCMYKToRGB, {0.2, 0.4, 0.6, 0.5}, 0.8 * 0.5},
        {IrsConvRGBToWB, {0.7, 0.7, 0.7}, 0.3},
    };
    for (Case const& c : cases)
        EXPECT_NEAR(One(c.f, Irs::MapDouble, c.in, 1)[0], c.out, 1e-12);
}

// ---- Packing, in-place runs, counts, errors

struct StepShape {
    // The name does more than label failures: IsNormal8Only reads its ending, so a step that works
    // only in Normal8 has to keep the _Normal8 suffix here.
    char const* name;
    IrsConvFP f;
    // The alpha count doubles as the alpha increment in the in-place test. Zero means the step
    // reads no alpha, and such steps are then run with a null alpha row.
    int in, out, alpha;  // components a pixel
};

// An entry added here is picked up by the in-place, zero-count and unexpected-map tests.
constexpr StepShape Steps[] = {
    {"IrsConvRGBToCMYK", IrsConvRGBToCMYK, 3, 4, 0},
    {"IrsConvPreRGBToCMYK", IrsConvPreRGBToCMYK, 3, 4, 1},
    {"IrsConvRGBAAAToRGB", IrsConvRGBAAAToRGB, 3, 3, 3},
    {"IrsConvPreRGBAAAToRGB", IrsConvPreRGBAAAToRGB, 3, 3, 3},
    {"IrsConvBWToCMYK", IrsConvBWToCMYK, 1, 4, 0},
    {"IrsConvPreBWToCMYK", IrsConvPreBWToCMYK, 1, 4, 1},
    {"IrsConvWBToCMYK", IrsConvWBToCMYK, 1, 4, 0},
    {"IrsConvCMYKToRGB", IrsConvCMYKToRGB, 4, 3, 0},
    {"IrsConvCMYKToRGB_Normal8", IrsConvCMYKToRGB_Normal8, 4, 3, 0},
    {"IrsConvBWToRGB", IrsConvBWToRGB, 1, 3, 0},
    {"IrsConvWBToRGB", IrsConvWBToRGB, 1, 3, 0},
    {"IrsConvPreWBToRGB", IrsConvPreWBToRGB, 1, 3, 1},
    {"IrsConvRGBToBW", IrsConvRGBToBW, 3, 1, 0},
    {"IrsConvCMYKToBW", IrsConvCMYKToBW, 4, 1, 0},
    {"IrsConvCMYKToBW_Normal8", IrsConvCMYKToBW_Normal8, 4, 1, 0},
    {"IrsConvRGBToWB", IrsConvRGBToWB, 3, 1, 0},
    {"IrsConvPreRGBToWB", IrsConvPreRGBToWB, 3, 1, 1},
    {"IrsConvCMYKToWB", IrsConvCMYKToWB, 4, 1, 0},
    {"IrsConvCMYKToWB_Normal8", IrsConvCMYKToWB_Normal8, 4, 1, 0},
};

bool IsNormal8Only(StepShape const& s) { return std::string(s.name).ends_with("_Normal8"); }

TEST(IrsConvColor, InPlaceEqualsSeparateRows)
{
    std::mt19937 rng(11);
    for (StepShape const& s : Steps)
        for (Map m : AllMaps) {
            if (IsNormal8Only(s) && m != Irs::Normal8)
                continue;
            SCOPED_TRACE(testing::Message() << s.name << " " << Irs::Str(m));
            // Each pixel gets a slot as wide as the larger of its input and output. With a
            // narrower slot, an in-place write could spill into a pixel that has not been read
            // yet.
            int const slot = std::max(s.in, s.out), n = 37;
            // Sub-byte rows start at the last sample of their first byte.
            int const off = BitsOf(m) < 8 ? 8 - BitsOf(m) : 0;
            Row row(m, slot * n + 8, off), alpha(m, 3 * n);
            Fill(row, slot * n, rng);
            Fill(alpha, 3 * n, rng);
            // Both outputs start as copies of the input, so samples that a step leaves alone, such
            // as a fourth one after RGB output, compare equal.
            Row separate = row, inPlace = row;
            Step(s.f, separate, slot, row, slot, &alpha, s.alpha, n, m);
            Step(s.f, inPlace, slot, inPlace, slot, &alpha, s.alpha, n, m);
            EXPECT_TRUE(separate == inPlace);
        }
}

TEST(IrsConvColor, CountZeroTouchesNothingAndAlphaIsOptional)
{
    for (StepShape const& s : Steps) {
        SCOPED_TRACE(s.name);
        Row in(Irs::Normal8, 16), out(Irs::Normal8, 16);
        // The fill gives the row known non-zero contents, so a stray write of zeros shows up too.
        std::memset(out.bytes(), 0xA5, 16);
        Row const before = out;
        // A null alpha row: the steps that don't read it must not care.
        Step(s.f, out, 4, in, 4, nullptr, 0, 0, Irs::Normal8);
        EXPECT_TRUE(out == before);
        // Steps that read alpha stop at the zero count, as their alpha pointer is null here. The
        // others must then change the row for two pixels.
        if (s.alpha == 0) {
            Step(s.f, out, 4, in, 4, nullptr, 0, 2, Irs::Normal8);
            EXPECT_FALSE(out == before);
        }
    }
}

TEST(IrsConvColor, SubByteRowsAtAnOffsetKeepTheirNeighbours)
{
    // Normal2 RGB pixels starting at bit 6 (spanning bytes) into Normal2 grey
    // at bit 2 with a gap of one sample between pixels; Normal1 CMYK at bit 3.
    struct Case {
        Map map;
        IrsConvFP f;
        int in, out, inOff, outOff, outInc;
    } const cases[] = {
        {Irs::Normal2, IrsConvRGBToBW, 3, 1, 6, 2, 2},
        {Irs::Normal2, IrsConvBWToCMYK, 1, 4, 6, 6, 5},
        {Irs::Normal1, IrsConvCMYKToRGB, 4, 3, 3, 5, 4},
        {Irs::Normal4, IrsConvWBToRGB, 1, 3, 4, 4, 3},
    };
    std::mt19937 rng(2);
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << Irs::Str(c.map) << " " << c.inOff << "->" << c.outOff);
        int const n = 9;
        Row in(c.map, c.in * n, c.inOff), out(c.map, c.outInc * n, c.outOff);
        Fill(in, c.in * n, rng);
        // Random bits fill the whole storage, including the samples before the offset and in the
        // gaps, so that damage to a neighbour can be seen.
        for (auto& w : out.mem)
            w = rng() | uint64_t(rng()) << 32;
        Row const before = out;
        Step(c.f, out, c.outInc, in, c.in, nullptr, 0, n, c.map);
        // Only the written samples changed, and each holds the one-pixel result.
        Row expect = before;
        for (int p = 0; p < n; ++p) {
            std::vector<double> px;
            for (int k = 0; k < c.in; ++k)
                px.push_back(in.get(p * c.in + k));
            // One runs the same step on a lone pixel in fresh rows, so this test checks where
            // samples land and leaves the colour arithmetic to the tests above.
            auto const r = One(c.f, c.map, px, c.out);
            for (int k = 0; k < c.out; ++k)
                expect.set(p * c.outInc + k, r[k]);
        }
        EXPECT_TRUE(out == expect);
    }
}

TEST(IrsConvColor, NegativeIncrementsWalkBackwards)
{
    Row in(Irs::Normal4, 3 * 4), out(Irs::Normal4, 4);
    for (int k = 0; k < 12; ++k)
        in.set(k, k);
    // Start at the last pixel (sample 9 = byte 4, bit 4) and walk back.
    IrsConvPAndI o{out.bytes(), 0, 1};
    // The increment of -3 samples is 12 bits, so the reads start at bits 36, 24, 12 and 0 and
    // alternate between the middle and the start of a byte.
    IrsConvConstPAndI i(in.bytes() + 4, 4, -3), a;
    IrsConvArgU arg;
    arg.map = Irs::Normal4;
    IrsConvRGBToBW(&o, &i, &a, 4, &arg);
    for (int p = 0; p < 4; ++p) {
        // Sample k holds the value k, so a pixel's red equals its own sample index. Output 0 comes
        // from the last pixel, 9,10,11: (18 + 40 + 11) / 7 = 9.
        unsigned const b = 3 * unsigned(3 - p);
        EXPECT_EQ(out.get(p), (2 * b + 4 * (b + 1) + b + 2) / 7) << p;
    }
}

TEST(IrsConvColor, UnexpectedMapThrowsBeforeWriting)
{
    for (StepShape const& s : Steps) {
        SCOPED_TRACE(s.name);
        for (Map m : {Irs::MapFloat, Irs::MapComplex, Irs::MapInd8, Map(99)}) {
            Row in(Irs::MapDouble, 16), out(Irs::MapDouble, 16), alpha(Irs::MapDouble, 16);
            Row const before = out;
            auto e = Caught([&] { Step(s.f, out, 4, in, 4, &alpha, 1, 2, m); });
            // The Normal8 steps run to the end and may write the output, so they leave the loop
            // before the check that the row is unchanged.
            if (IsNormal8Only(s)) {
                EXPECT_FALSE(e);  // the map is not looked at
                continue;
            }
            // This has to be an assertion that ends the test, because the lines after it
            // dereference e.
            ASSERT_TRUE(e);
            EXPECT_NE(dynamic_cast<IgcEx_Unsupported const*>(e.get()), nullptr);
            EXPECT_STREQ(e->what(), "Unsupported: Unexpected Irs::Map");
            EXPECT_TRUE(out == before);
        }
    }
}

// ---- Selectors

TEST(IrsConvColor, SpaceSelector)
{
    // For premultiplied sources, four pairs expect a step that reads alpha and a set flag: RGB or
    // BW to CMYK, WB to RGB, and RGB to WB. The other premultiplied rows expect the plain step and
    // a clear flag. A CMYK source gets the _Normal8 variant in Normal8 and the general step in the
    // other maps.
    struct Case {
        PT dst, src;
        Map map;
        bool premul;
        IrsConvFP f;  // null: "No Colorspace Transform"
        bool setsAlpha;
    } const cases[] = {
        {Irs::CMYK, Irs::RGB, Irs::Normal8, true, IrsConvPreRGBToCMYK, true},
        {Irs::CMYK, Irs::RGBU, Irs::Normal8, false, IrsConvRGBToCMYK, false},
        {Irs::CMYK16, Irs::BGR16, Irs::Normal16, false, IrsConvRGBToCMYK, false},
        {Irs::CMYK, Irs::BW, Irs::Normal8, true, IrsConvPreBWToCMYK, true},
        {Irs::CMYKU, Irs::BWU, Irs::Normal8, false, IrsConvBWToCMYK, false},
        {Irs::CMYK, Irs::WB, Irs::Normal8, true, IrsConvWBToCMYK, false},
        {Irs::CMYK228, Irs::WB4, Irs::DS228, false, IrsConvWBToCMYK, false},
        {Irs::RGB, Irs::CMYK, Irs::Normal8, true, IrsConvCMYKToRGB_Normal8, false},
        {Irs::RGB16, Irs::CMYK16, Irs::Normal16, false, IrsConvCMYKToRGB, false},
        {Irs::RGB, Irs::CMYK228, Irs::DS228, false, IrsConvCMYKToRGB, false},
        {Irs::RGB, Irs::BW, Irs::Normal8, true, IrsConvBWToRGB, false},
        {Irs::RGB, Irs::WB, Irs::Normal8, true, IrsConvPreWBToRGB, true},
        {Irs::RGBU, Irs::WBU, Irs::Normal8, false, IrsConvWBToRGB, false},
        {Irs::BW, Irs::RGB, Irs::Normal8, true, IrsConvRGBToBW, false},
        {Irs::BW, Irs::CMYK, Irs::Normal8, false, IrsConvCMYKToBW_Normal8, false},
        {Irs::BWD, Irs::CMYKD, Irs::MapDouble, false, IrsConvCMYKToBW, false},
        {Irs::WB, Irs::RGB, Irs::Normal8, true, IrsConvPreRGBToWB, true},
        {Irs::WB, Irs::RGB, Irs::Normal8, false, IrsConvRGBToWB, false},
        {Irs::WB, Irs::KOnly, Irs::Normal8, true, IrsConvCMYKToWB_Normal8, false},
        {Irs::WB2, Irs::CMYK2, Irs::Normal2, false, IrsConvCMYKToWB, false},
        {Irs::RGB, Irs::RGB, Irs::Normal8, false, nullptr, false},
        {Irs::BW, Irs::WB, Irs::Normal8, false, nullptr, false},
        {Irs::CMYK, Irs::CMYK, Irs::Normal8, false, nullptr, false},
        {Irs::RGB, Irs::Matte, Irs::Normal8, false, nullptr, false},
        {Irs::RGB, Irs::GenericThree, Irs::Normal8, false, nullptr, false},
        {Irs::RGB, Irs::Index, Irs::Normal8, false, nullptr, false},
        {Irs::Matte, Irs::RGB, Irs::Normal8, false, nullptr, false},
        {Irs::GenericFour, Irs::CMYK, Irs::Normal8, false, nullptr, false},
        {Irs::CMYK, Irs::NoPixelTypeId, Irs::Normal8, false, nullptr, false},
        {Irs::CMYK, PT(-3), Irs::Normal8, false, nullptr, false},
        {PT(400), Irs::RGB, Irs::Normal8, false, nullptr, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << Irs::Str(c.dst) << " from " << Irs::Str(c.src) << " premul " << c.premul);
        // The flag starts false, so the check after the call also shows that a selection that
        // throws leaves it alone.
        bool flag = false;
        IrsConvFP got = nullptr;
        auto e = Caught([&] { got = IrsConvSpaceFP(c.dst, c.src, c.map, c.premul, &flag); });
        if (!c.f) {
            ASSERT_TRUE(e);
            EXPECT_NE(dynamic_cast<IgcEx_LogicError const*>(e.get()), nullptr);
            EXPECT_STREQ(e->what(), "Internal Logic Error: No Colorspace Transform");
        } else {
            EXPECT_FALSE(e);
            EXPECT_EQ(got, c.f);
        }
        EXPECT_EQ(flag, c.setsAlpha);
        // A set flag is never cleared.
        flag = true;
        // Caught also swallows the exception of the rows with no transform, so they too are
        // checked for keeping a flag that was already set.
        Caught([&] { IrsConvSpaceFP(c.dst, c.src, c.map, c.premul, &flag); });
        EXPECT_TRUE(flag);
    }
}

TEST(IrsConvColor, ThreeAlphaSelector)
{
    // This selector takes no map. The steps it returns check the map themselves and throw on one
    // they don't support.
    EXPECT_EQ(IrsConvRGBAAAFP(true), IrsConvPreRGBAAAToRGB);
    EXPECT_EQ(IrsConvRGBAAAFP(false), IrsConvRGBAAAToRGB);
}

}  // namespace

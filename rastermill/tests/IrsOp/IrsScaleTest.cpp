// Scaling by any factor: the point-sampling indices against their closed
// form, packed samples, the Lanczos path against worked rows and a
// separable filter written in the test, alpha, premultiplication, origins.

#include "IrsOp/IrsScale.h"

#include "Irs/IrsDerive.h"

#include "IrsOpTestKit.h"
#include "IrsTestThrown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace IrsOpTest;

// ceil(i * (S - 1) / (D - 1) - 1/2) in integers; 0 for D = 1.
int NearestIndex(int i, int S, int D)
{
    // A single output takes the first sample; the formula below would divide by zero.
    if (D == 1)
        return 0;
    // Both ends are fixed: output 0 takes sample 0 and output D - 1 takes sample S - 1. Everything
    // is doubled to keep the half whole, and exact halves go down: for 4 onto 3, i = 1 lies at
    // 1.5, num and den are both 4, and the result is 1.
    int64_t const num = 2 * int64_t(i) * (S - 1) - (D - 1), den = 2 * int64_t(D - 1);
    // Division truncates, so the ceiling needs den - 1 added for a non-negative num only. For a
    // negative one truncation already rounds up; i = 0 gives -(D - 1) over 2(D - 1), hence 0.
    return int(num >= 0 ? (num + den - 1) / den : -((-num) / den));
}

// Each source pixel holds its own column, so the scaled row lists the indices that were picked.
// This works up to 256 columns, the range of an 8-bit sample.
std::vector<int> FastRow(int S, int D)
{
    IrsRas const src = Make(Irs::BW, R(0, 0, S, 1));
    FillWith(src, [](int x, int, int) { return double(x); });
    IrsRas dst = Make(Irs::BW, R(0, 0, D, 1));
    IrsScale(dst, src, true);
    std::vector<int> v;
    for (int x = 0; x < D; ++x)
        v.push_back(int(Get(dst, x, 0)));
    return v;
}

// The 3 onto 5 line steps by 2/4, giving positions 0, 0.5, 1, 1.5 and 2; the halves go down to 0
// and 1.
TEST(IrsScaleFast, IndicesOfTheWorkedLines)
{
    using V = std::vector<int>;
    EXPECT_EQ(FastRow(2, 3), (V{0, 0, 1}));
    EXPECT_EQ(FastRow(4, 3), (V{0, 1, 3}));
    EXPECT_EQ(FastRow(3, 5), (V{0, 0, 1, 1, 2}));
    EXPECT_EQ(FastRow(7, 1), (V{0}));
}

TEST(IrsScaleFast, IndicesFollowTheClosedFormUpTo64)
{
    for (int S = 1; S <= 64; ++S)
        for (int D = 1; D <= 64; ++D) {
            std::vector<int> const got = FastRow(S, D);
            for (int i = 0; i < D; ++i)
                ASSERT_EQ(got[size_t(i)], NearestIndex(i, S, D)) << S << " onto " << D << " at " << i;
        }
    // Columns step the same way.
    IrsRas const src = Make(Irs::BW16, R(0, 0, 1, 9));
    // Values of 1000 per row need the 16-bit type. Nine rows onto five step by exactly 2, so rows
    // 0, 2, 4, 6 and 8 are expected.
    FillWith(src, [](int, int y, int) { return double(y * 1000); });
    IrsRas dst = Make(Irs::BW16, R(0, 0, 1, 5));
    IrsScale(dst, src, true);
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(Get(dst, 0, y), 1000.0 * NearestIndex(y, 9, 5));
}

TEST(IrsScaleFast, PackedSamplesKeepTheOtherBits)
{
    IrsRas const src = Make(Irs::BW1, R(0, 0, 3, 1));
    FillWith(src, [](int x, int, int) { return double(x == 1 ? 0 : 1); });
    IrsRas const store = Make(Irs::BW1, R(0, 0, 16, 2));
    FillWith(store, [](int x, int, int) { return double(x & 1); });
    IrsRas dst = store;
    // Narrowing the rect of the copy confines the writes to columns 5 to 9 of row 1, while the
    // samples remain shared with store. The span starts and ends inside a byte and crosses from
    // one byte into the next.
    dst.rect(R(5, 1, 10, 2));
    IrsScale(dst, src, true);  // 3 onto 5: 0, 0, 1, 1, 2
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(Get(store, x, 0), double(x & 1)) << x;
        // The scaled samples are 1, 1, 0, 0, 1, where the alternating preset had 1, 0, 1, 0, 1.
        // Columns 6 and 7 thus prove that the row was written, and the columns around it that
        // their bits were kept.
        double const want = x >= 5 && x < 10 ? (x == 7 || x == 8 ? 0.0 : 1.0) : double(x & 1);
        EXPECT_EQ(Get(store, x, 1), want) << x;
    }
}

TEST(IrsScaleFast, DataTypesAndRefusals)
{
    for (Irs::PixelTypeId pt : {Irs::RGB4, Irs::CMYK16, Irs::BWD, Irs::GenericSix, Irs::CMYK228}) {
        SCOPED_TRACE(int(pt));
        IrsRas const src = Make(pt, R(0, 0, 4, 3));
        int const bits = IrsPixelType(pt).depth();
        FillWith(src, [&](int x, int y, int k) {
            // Samples are kept within each depth: the remainder by 15 holds narrow ones to 0 to
            // 14, and the 64-bit type gets fractions, which sampling must pass on unchanged.
            return bits == 64 ? x * 0.25 + y + k : double((x * 5 + y * 3 + k) % (bits >= 8 ? 200 : 15) + 28 * (bits == 8));
        });
        // The destination is 7 by 2 and starts at (3, 3), so the width grows while the height
        // shrinks and the indices have to count from its own corner.
        IrsRas dst = Make(pt, R(3, 3, 10, 5));
        // Maps the accurate path does not filter are sampled whichever path
        // is asked for.
        Irs::Map const m = IrsPixelType(pt).map();
        // The flag is true only for the two maps that the accurate path would filter. The other
        // types ask for filtering and must still come out as exact copies of source samples.
        IrsScale(dst, src, m == Irs::Normal8 || m == Irs::Normal16);
        int const n = IrsPixelType(pt).numComps();
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 7; ++x)
                for (int k = 0; k < n; ++k)
                    ASSERT_EQ(Get(dst, 3 + x, 3 + y, k), Get(src, NearestIndex(x, 4, 7), NearestIndex(y, 3, 2), k))
                        << x << "," << y << "," << k;
    }
    IrsRas f = MakeFloat(Irs::BWF, IgcXY(3, 3));
    IrsRas const fs = MakeFloat(Irs::BWF, IgcXY(2, 2));
    EXPECT_EQ(IrsTest::Thrown([&] { IrsScale(f, fs, true); }), "Unsupported: Unexpected IgcDataTypeId");
    EXPECT_EQ(IrsTest::Thrown([&] { IrsScale(f, fs, false); }), "Unsupported: Unexpected IgcDataTypeId");
    IrsRas g = Make(Irs::BW, R(0, 0, 3, 3));
    IrsRas const rgb = Make(Irs::RGB, R(0, 0, 2, 2));
    EXPECT_NE(IrsTest::Thrown([&] { IrsScale(g, rgb, true); }).find("Internal Logic Error"), std::string::npos);
    // Empty rects do nothing.
    IrsRas const empty = Make(Irs::BW, R(0, 0, 0, 3));
    // An empty string from Thrown means that the call returned normally.
    EXPECT_EQ(IrsTest::Thrown([&] { IrsScale(g, empty, false); }), "");
}

// A source with a solid alpha fills the destination's alpha, but only once
// the colour plane is known to have a loop: a refused float raster keeps
// its alpha.
TEST(IrsScaleFast, ARefusedFloatRasterKeepsItsAlpha)
{
    for (bool fast : {true, false}) {
        SCOPED_TRACE(fast);
        IrsRas f = MakeFloat(Irs::BWF, IgcXY(3, 3));
        IrsRas const fs = MakeFloat(Irs::BWF, IgcXY(2, 2));
        // The casts rely on MakeFloat handing out buffers of type TestStore, whose switches and
        // fill counter the test needs.
        auto* const d = static_cast<IrsRasTest::TestStore*>(const_cast<IrsBuf*>(f.bufRawConst()));
        auto* const s = static_cast<IrsRasTest::TestStore*>(const_cast<IrsBuf*>(fs.bufRawConst()));
        d->alphaOn = true;
        s->alphaOn = true;
        // With alpha on and the case One, the source would cause a fill of the destination's alpha
        // if the sample type were accepted.
        s->avc = IrsBuf::One;
        EXPECT_EQ(IrsTest::Thrown([&] { IrsScale(f, fs, fast); }), "Unsupported: Unexpected IgcDataTypeId");
        // The counter must still be 0, so the type has to be checked before the alpha is filled,
        // on both paths.
        EXPECT_EQ(d->alphaFills, 0);
    }
}

// The two paths are public: called on their own they refuse a source they
// would read in the wrong layout before writing anything, and an empty rect
// does nothing (its line stepping would start before the source).
TEST(IrsScale, EachPathChecksItsOwnArguments)
{
    using Path = void (*)(IrsRas&, IrsRasConst const&, bool);
    // Both functions share one signature, so the same checks run on each through a pointer,
    // without IrsScale in front of them.
    for (Path path : {Path(IrsScale_Fast), Path(IrsScale_Accurate)}) {
        IrsRas dst = Make(Irs::BW, R(0, 0, 3, 3));
        FillWith(dst, [](int, int, int) { return 7.0; });
        IrsRasConst const rgb = Make(Irs::RGB, R(0, 0, 5, 5));
        EXPECT_EQ(IrsTest::Thrown([&] { path(dst, rgb, false); }),
                  "Internal Logic Error: IrsScale between different layouts");
        // One source has no columns and the other no rows; each alone is enough to make the call
        // return without an error.
        IrsRasConst const wide = Make(Irs::BW, R(0, 0, 0, 5));
        IrsRasConst const tall = Make(Irs::BW, R(0, 0, 5, 0));
        EXPECT_EQ(IrsTest::Thrown([&] { path(dst, wide, false); }), "");
        EXPECT_EQ(IrsTest::Thrown([&] { path(dst, tall, false); }), "");
        // This runs after all three calls, so neither the refusal nor the empty sources may have
        // touched a pixel.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                ASSERT_EQ(Get(dst, x, y), 7.0) << x << "," << y;
    }
}

// All source rows are equal and the height does not change, so the result's rows must be equal
// too. That is checked here, and the first row is returned.
std::vector<int> AccurateRow(std::vector<int> const& in, int D, int rows = 2)
{
    int const S = int(in.size());
    IrsRas const src = Make(Irs::BW, R(0, 0, S, rows));
    FillWith(src, [&](int x, int, int) { return double(in[size_t(x)]); });
    IrsRas dst = Make(Irs::BW, R(0, 0, D, rows));
    IrsScale(dst, src, false);
    std::vector<int> v;
    for (int x = 0; x < D; ++x) {
        for (int y = 1; y < rows; ++y)
            EXPECT_EQ(Get(dst, x, y), Get(dst, x, 0));
        v.push_back(int(Get(dst, x, 0)));
    }
    return v;
}

// In the second row the middle output lies at 2/3. Its taps at samples -1, 0 and 1 weigh -0.032,
// 0.346 and 0.787, and only the last one reads 255, so the result is 0.787 / 1.100 * 255 = 182.4,
// stored as 182. In the last row output 4 would reach 1.03 times 255 and is clamped.
TEST(IrsScaleAccurate, WorkedRows)
{
    using V = std::vector<int>;
    EXPECT_EQ(AccurateRow({0, 0, 0, 0, 255, 255, 255, 255}, 4), (V{0, 0, 191, 255}));
    EXPECT_EQ(AccurateRow({0, 255}, 3), (V{0, 182, 255}));
    EXPECT_EQ(AccurateRow({100, 200}, 4), (V{100, 100, 200, 200}));
    EXPECT_EQ(AccurateRow({10, 20, 30, 40}, 4), (V{10, 20, 30, 40}));
    EXPECT_EQ(AccurateRow({0, 0, 255, 255}, 6), (V{0, 0, 82, 255, 255, 255}));
}

// The two-lobed filter, with the centre handled apart to avoid 0/0 and exact zeros from 2
// outwards.
double Lanczos2(double x)
{
    if (std::fabs(x) < 1e-10)
        return 1.0;
    if (std::fabs(x) >= 2)
        return 0.0;
    double const p = M_PI * x;
    return std::sin(p) * std::sin(p / 2) / (p * p / 2);
}

// One line resampled as the accurate path does it, written from the filter:
// output i at i * n / m, taps floor(p) - h .. floor(p) + h - 1 with the end
// samples repeated beyond the line, weights normalised.
std::vector<double> Resample(std::vector<double> const& in, int m)
{
    int const n = int(in.size());
    double const factor = double(m) / n;
    // The half length grows as the line shrinks: 9 samples onto 4 give ceil(2 * 9 / 4) = 5, so ten
    // taps per output.
    int const h = int(std::ceil(2.0 / factor));
    std::vector<double> out;
    for (int i = 0; i < m; ++i) {
        double const p = i / factor;
        // Cutting the position to 1/128 imitates the kernel table; without it the weights would
        // differ slightly from those under test.
        int const f = int(p * 128.0);
        double sum = 0, ws = 0;
        for (int j = int(std::floor(p)) - h; j < int(std::floor(p)) + h; ++j) {
            int const d = 128 * j - f;
            double const w = d < -128 * h || d >= 128 * h ? 0.0 : Lanczos2(d * 2.0 / (128 * h));
            // Taps beyond the line repeat its end samples. The outermost tap left of the line is
            // taken as 0, like the cell the edge fill leaves out; its weight is 0, so the value
            // has no effect.
            double const v = j == int(std::floor(p)) - h && j <= -h ? 0.0 : in[size_t(std::clamp(j, 0, n - 1))];
            sum += v * w;
            ws += w;
        }
        out.push_back(sum / ws);
    }
    return out;
}

// The negated test sends NaN to 0 together with negatives, and values from 1 up are clamped to
// 255, so the conversion to int stays in range. Other values are rounded to nearest.
int Store8(double v) { return !(v > 0) ? 0 : v >= 1 ? 255 : int(v * 255 + 0.5); }

TEST(IrsScaleAccurate, MatchesASeparableFilterWrittenHere)
{
    struct Case {
        int w, h, W, H;
    } const cases[] = {{9, 7, 5, 11}, {16, 5, 37, 3}, {6, 6, 17, 2}, {30, 4, 11, 4}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " onto " << c.W << "x" << c.H);
        Lcg rng{uint32_t(c.w * 100 + c.W)};
        std::vector<std::vector<double>> img(size_t(c.h), std::vector<double>(size_t(c.w)));
        // About half of the samples are 255 and the rest random, so that the negative lobes push
        // results out of range and the clamping is exercised.
        for (auto& row : img)
            for (double& v : row)
                v = double((rng.next() & 1) ? 255 : rng.next() % 256);  // sharp edges ring
        IrsRas const src = Make(Irs::BW, R(0, 0, c.w, c.h));
        FillWith(src, [&](int x, int y, int) { return img[size_t(y)][size_t(x)]; });
        IrsRas dst = Make(Irs::BW, R(0, 0, c.W, c.H));
        IrsScale(dst, src, false);
        // The row pass keeps doubles, including values below 0 and above 1. Rounding or clamping
        // between the passes would change the columns' results.
        std::vector<std::vector<double>> rows;
        for (auto const& row : img) {
            std::vector<double> n;
            for (double v : row)
                n.push_back(v / 255.0);
            rows.push_back(Resample(n, c.W));
        }
        // Columns are filtered second, over the c.h source rows already brought to the new width;
        // only this last result is converted to 8 bits.
        for (int x = 0; x < c.W; ++x) {
            std::vector<double> col;
            for (int y = 0; y < c.h; ++y)
                col.push_back(rows[size_t(y)][size_t(x)]);
            std::vector<double> const out = Resample(col, c.H);
            for (int y = 0; y < c.H; ++y)
                ASSERT_EQ(Get(dst, x, y), Store8(out[size_t(y)])) << x << "," << y << " v " << out[size_t(y)];
        }
    }
}

TEST(IrsScaleAccurate, ConstantStaysConstantAndRowsKeepTheirOwnMargins)
{
    // The fixed seed repeats the same twenty size pairs, with sides from 1 to 40 going onto 1 to
    // 60. Lines of a single sample, where the taps beyond it rest on the edge fill, are within
    // that range.
    Lcg rng{3};
    for (int t = 0; t < 20; ++t) {
        int const w = 1 + int(rng.next() % 40), h = 1 + int(rng.next() % 40);
        int const W = 1 + int(rng.next() % 60), H = 1 + int(rng.next() % 60);
        SCOPED_TRACE(testing::Message() << w << "x" << h << " onto " << W << "x" << H);
        IrsRas const src = Make(Irs::RGB16, R(0, 0, w, h));
        // The components are 1234, 21234 and 41234. Equality is exact, so the weights have to be
        // normalised for every output and the padding must repeat the line's own ends.
        FillWith(src, [](int, int, int k) { return 1234.0 + 20000 * k; });
        IrsRas dst = Make(Irs::RGB16, R(0, 0, W, H));
        IrsScale(dst, src, false);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(Get(dst, x, y, k), 1234.0 + 20000 * k);
    }
    // Rows of 0 and 255 alternate: the last column of a row never sees the
    // next row's samples.
    IrsRas const src = Make(Irs::BW, R(0, 0, 9, 4));
    FillWith(src, [](int, int y, int) { return y & 1 ? 255.0 : 0.0; });
    // Nine columns onto four put the last output at 6.75 with taps 1 to 10, two past the final
    // sample. These must come from the row's own padding, as the next row holds the opposite
    // value; the height is kept, so the rows do not mix.
    IrsRas dst = Make(Irs::BW, R(0, 0, 4, 4));
    IrsScale(dst, src, false);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Get(dst, x, y), y & 1 ? 255.0 : 0.0) << x << "," << y;
}

TEST(IrsScaleAccurate, PremultipliesAnUnpremultipliedSource)
{
    IrsRas const src = Make(Irs::RGBU, R(0, 0, 3, 2), true);
    // The colours are at least 140, so with alpha 128 premultiplying lowers every one of them.
    FillWith(src, [](int x, int y, int k) { return double(200 - 30 * k + x + y); });
    src.alphaFill(R(0, 0, 3, 2), 128);
    IrsRas dst = Make(Irs::RGB, R(0, 0, 3, 2), true);
    IrsScale(dst, src, false);  // factor 1: the premultiplied source itself
    // The expected colours come from the library's own premultiplication, as equal sizes make the
    // filter return its input.
    IrsRasConst const pre = IrsEnsurePremul(src, true, {});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(GetAlpha(dst, x, y), 128.0);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(Get(dst, x, y, k), Get(pre, x, y, k));
                // Together with the equality above, this rules out that neither side was
                // premultiplied.
                EXPECT_LT(Get(dst, x, y, k), Get(src, x, y, k));
            }
        }
}

TEST(IrsScale, AlphaAndOrigins)
{
    for (bool fast : {true, false}) {
        SCOPED_TRACE(fast);
        // A source without alpha plane (alpha One) makes the destination opaque.
        IrsRas const opaque = Make(Irs::RGBU, R(0, 0, 4, 4));
        IrsRas dst = Make(Irs::RGBU, R(0, 0, 3, 3), true);
        // The preset 9 must be replaced on both paths, although the source has no plane to scale.
        dst.alphaFill(R(0, 0, 3, 3), 9);
        IrsScale(dst, opaque, fast);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(GetAlpha(dst, x, y), 255.0);
        // A raster alpha is scaled with the colour's method.
        IrsRas const withAlpha = Make(Irs::RGBU, R(0, 0, 2, 1), true);
        withAlpha.alphaBuf().fill(R(0, 0, 1, 1), 100, 0, 0, 0, 0);
        withAlpha.alphaBuf().fill(R(1, 0, 2, 1), 200, 0, 0, 0, 0);
        IrsRas d4 = Make(Irs::RGBU, R(0, 0, 4, 1), true);
        IrsScale(d4, withAlpha, fast);
        std::vector<double> a;
        for (int x = 0; x < 4; ++x)
            a.push_back(GetAlpha(d4, x, 0));
        // Both methods agree here for different reasons. Sampling steps by 1/3, so positions 0,
        // 0.33, 0.67 and 1 go to samples 0, 0, 1 and 1. The filter at factor 2 gives the left
        // sample for midway outputs.
        EXPECT_EQ(a, fast ? (std::vector<double>{100, 100, 200, 200}) : (std::vector<double>{100, 100, 200, 200}));

        // Off the origin: only the sizes count.
        IrsRas const s0 = Make(Irs::RGB, R(0, 0, 7, 5));
        IrsRas const s1 = Make(Irs::RGB, R(-30, 12, -23, 17));
        FillWith(s0, [](int x, int y, int k) { return double((x * 31 + y * 17 + k * 7) & 255); });
        // The pattern is shifted back by the rect's corner, so s1 holds the same 7 by 5 image as
        // s0 at another place.
        FillWith(s1, [](int x, int y, int k) { return double(((x + 30) * 31 + (y - 12) * 17 + k * 7) & 255); });
        IrsRas d0 = Make(Irs::RGB, R(0, 0, 11, 3));
        // This destination has the size of d0, 11 by 3, at a different corner. Pixel (100 + x, y -
        // 4) must therefore equal pixel (x, y) of d0, which fails if absolute coordinates enter
        // the steps.
        IrsRas d1 = Make(Irs::RGB, R(100, -4, 111, -1));
        IrsScale(d0, s0, fast);
        IrsScale(d1, IrsRas(s1), fast);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 11; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(Get(d0, x, y, k), Get(d1, 100 + x, y - 4, k));
    }
}

}  // namespace

// The median: the selection's worked windows in both modes, ties, radii,
// colour behaviour, FindMedium against its steps written out here, and
// ImageMagick and libvips as outside oracles of the per-component median.

#include "ImfFilter1NbhdKit.h"
#include "ImfFilter1TestKit.h"

#include "ImfFilter1/ImfOp_Median.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ImfFilter1Test;

IrsRas Median(IrsRasConst const& in, int radius, int whole)
{
    return Direct(ImfOp_Median(Area(in), radius, whole), in);
}

// The middle of the sorted window (held coordinates), per component.
int MiddleOf(IrsRasConst const& in, int x, int y, int k, int r)
{
    // The window holds (2r + 1) squared entries, an odd count, so size / 2 is its exact middle:
    // for r = 1 that is index 4, with four entries before it and four after.
    std::vector<int> v;
    for (int i = -r; i <= r; ++i)
        for (int j = -r; j <= r; ++j)
            v.push_back(Held(in, x + i, y + j, k));
    // Only the middle entry has to land in its sorted place, so a partial ordering does; at r = 10
    // each sample has 441 entries to order.
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// A 3 x 3 single-component window from nine values, read row by row.
IrsRas Window(Irs::PixelTypeId type, std::vector<int> const& v)
{
    return FromRows(type, {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}});
}

// Whole-pixel results follow a halving search, not the sorted middle. For 1 to 9 at a maximum of
// 255 the threshold goes 127, 64, 33, 18, 11, 8, 7 and stops there because the step has reached 0.
// Seven entries lie at or below 7, so the largest of those, 7, is chosen where the sorted middle
// is 5.
TEST(ImfOpMedian, WorkedWindowsInBothModes)
{
    // In the window of 127 and 200 the first threshold, 127, already splits the entries 4 to 5,
    // which ends the search at once. The upper side accepts entries equal to the threshold, so 127
    // wins in whole-pixel mode although five of the nine entries are 200.
    struct Case {
        Irs::PixelTypeId type;
        std::vector<int> window;
        int whole, perComponent;
    } const cases[] = {
        {Irs::BW, {0, 5, 0, 5, 0, 5, 0, 5, 0}, 5, 0},
        {Irs::BW, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 7, 5},
        {Irs::BW, {127, 200, 127, 200, 200, 127, 200, 127, 200}, 127, 200},
        {Irs::BW, {248, 255, 248, 255, 255, 248, 255, 248, 255}, 248, 255},
        {Irs::BW, {10, 20, 30, 40, 50, 60, 70, 80, 90}, 50, 50},
        {Irs::BW16, {0, 15, 0, 15, 0, 15, 0, 15, 0}, 15, 15},
        {Irs::BW16, {65535, 65520, 65535, 65520, 65535, 65520, 65535, 65520, 65535}, 65520, 65520},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.window[0] << "," << c.window[1] << "," << c.window[4]);
        IrsRas const in = Window(c.type, c.window);
        // The centre pixel's radius 1 window is exactly the nine values, so no sample beyond the
        // edge takes part.
        EXPECT_EQ(Sample(Median(in, 1, 1), 1, 1, 0), c.whole);
        EXPECT_EQ(Sample(Median(in, 1, 0), 1, 1, 0), c.perComponent);
    }
}

// At 16 bits the per-component mode uses the halving search too. From 32767 the threshold can fall
// no lower than 15 and rise no higher than 65519, so these windows sit right at its two ends: five
// zeros and four 15s give 15, where the sorted middle would be 0.
TEST(ImfOpMedian, SixteenBitWindowsPerComponentSelectEachComponent)
{
    // Component 0 holds the first window, component 1 the second.
    std::vector<int> const a = {0, 15, 0, 15, 0, 15, 0, 15, 0};
    std::vector<int> const b = {65535, 65520, 65535, 65520, 65535, 65520, 65535, 65520, 65535};
    Rows rows(3);
    for (int i = 0; i < 9; ++i)
        for (int v : {a[i], b[i], a[i]})
            rows[i / 3].push_back(v);
    IrsRas const out = Median(FromRows(Irs::RGB16, rows), 1, 0);
    EXPECT_EQ(Sample(out, 1, 1, 0), 15);
    EXPECT_EQ(Sample(out, 1, 1, 1), 65520);
    EXPECT_EQ(Sample(out, 1, 1, 2), 15);
}

TEST(ImfOpMedian, RadiiAtAndBelowZeroCopyAndAboveTenActAsTen)
{
    // The image is larger than the 21 x 21 window of radius 10, so some windows lie fully inside
    // it and others run over its edges.
    IrsRas const in = MakeFixture("RGB", Box(40, 33));
    for (int r : {0, -1})
        for (int whole : {0, 1})
            EXPECT_TRUE(SameSamples(Median(in, r, whole), in)) << r << " " << whole;
    for (int whole : {0, 1})
        EXPECT_TRUE(SameSamples(Median(in, 25, whole), Median(in, 10, whole))) << whole;
    // The value is 10 for radius 1 as well as for 25: it is a fixed reach and does not follow the
    // radius given.
    EXPECT_EQ(ImfOp_Median(IgcRectArea(), 25, 0).halfK(), 10);
    EXPECT_EQ(ImfOp_Median(IgcRectArea(), 1, 0).halfK(), 10);
}

TEST(ImfOpMedian, EightBitPerComponentIsTheWindowsMiddleAtEveryRadius)
{
    // The sorted middle is a valid reference only for 8-bit samples taken per component.
    // Whole-pixel mode and 16-bit types can select another entry, so MiddleOf must not be used for
    // them.
    for (char const* type : {"RGB", "GenericSix", "xRGB"}) {
        IrsRas const in = MakeFixture(type, Box(37, 29));
        for (int r : {1, 3, 10}) {
            SCOPED_TRACE(::testing::Message() << type << " radius " << r);
            IrsRas const out = Median(in, r, 0);
            EXPECT_TRUE(EverySample(out, [&](int x, int y, int k, double v) { return v == MiddleOf(in, x, y, k, r); }));
        }
    }
}

TEST(ImfOpMedian, PerComponentCanMixColoursWholePixelKeepsAWindowPixel)
{
    // Medians 40, 40, 40; no pixel holds that colour.
    Rows rows(3);
    // Each component runs through 0 to 80 in steps of 10, shifted by three places, so each has
    // median 40. The centre pixel, i = 4, holds 40, 70, 10.
    for (int i = 0; i < 9; ++i)
        for (int v : {i * 10, (i + 3) % 9 * 10, (i + 6) % 9 * 10})
            rows[i / 3].push_back(v);
    IrsRas const in = FromRows(Irs::RGB, rows);
    IrsRas const mixed = Median(in, 1, 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(Sample(mixed, 1, 1, k), 40);
    IrsRas const fixture = MakeFixture("RGB", Box(31, 23));
    for (int r : {1, 2}) {
        IrsRas const out = Median(fixture, r, 1);
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 31; ++x) {
                // All three samples must match at one and the same place. Matching each on its own
                // would also accept a colour mixed from several pixels.
                bool found = false;
                for (int i = -r; i <= r && !found; ++i)
                    for (int j = -r; j <= r && !found; ++j)
                        found = Held(fixture, x + i, y + j, 0) == Sample(out, x, y, 0) &&
                                Held(fixture, x + i, y + j, 1) == Sample(out, x, y, 1) &&
                                Held(fixture, x + i, y + j, 2) == Sample(out, x, y, 2);
                ASSERT_TRUE(found) << x << "," << y << " radius " << r;
            }
    }
}

TEST(ImfOpMedian, OfEqualSumsTheLaterInWindowOrderWins)
{
    // Sums 0 x 4, 300 x 2, 765 x 3: the two of 300 qualify, A (100, 100,
    // 100) and B (200, 50, 50). Windows are numbered column by column.
    struct Case {
        // With A at (2, 0) and B at (0, 2) the places in window order are 6 and 2, so A comes
        // later and its red, 100, is expected.
        IgcXY a, b;  // places of A and B
        int wantRed;
    } const cases[] = {
        {{0, 1}, {2, 1}, 200},  // B in a later column
        {{2, 1}, {0, 1}, 100},
        {{1, 0}, {1, 2}, 200},  // one column: B lower
        {{1, 2}, {1, 0}, 100},
        {{2, 0}, {0, 2}, 100},  // A's column wins over B's lower row
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "A " << c.a.x << "," << c.a.y << " B " << c.b.x << "," << c.b.y);
        std::vector<std::vector<int>> px(9, {0, 0, 0});
        int white = 3;
        // The first three free places become white and the four left over stay black, so the
        // counts of the sums are the same wherever A and B stand. The search then tries 382 (6
        // low, 3 up) and 191 (4 low, 5 up), and takes the smallest sum from 191 up, which is 300.
        for (int i = 0; i < 9 && white > 0; ++i)
            if (IgcXY(i % 3, i / 3) != c.a && IgcXY(i % 3, i / 3) != c.b) {
                px[i] = {255, 255, 255};
                --white;
            }
        px[c.a.y * 3 + c.a.x] = {100, 100, 100};
        px[c.b.y * 3 + c.b.x] = {200, 50, 50};
        Rows rows(3);
        for (int i = 0; i < 9; ++i)
            for (int v : px[i])
                rows[i / 3].push_back(v);
        EXPECT_EQ(Sample(Median(FromRows(Irs::RGB, rows), 1, 1), 1, 1, 0), c.wantRed);
    }
}

// FindMedium's steps as written: a threshold halving towards equal counts,
// then a last-wins scan on the side the counts say.
int Transcribed(std::vector<int> const& v, int maxValue)
{
    // The result is an index into the window and not a value, so that whole-pixel mode can fetch
    // every component from the one pixel selected.
    int const n = int(v.size());
    int t = maxValue / 2, step = maxValue / 2;
    // An entry equal to the threshold counts as low, not as up.
    auto above = [&] { return int(std::count_if(v.begin(), v.end(), [&](int e) { return e > t; })); };
    int up = above(), low = n - up;
    // With an odd number of entries the two counts cannot be equal, so a difference of one is the
    // best possible split and has to end the loop.
    while (std::abs(low - up) > 1) {
        step = step / 2;
        // More entries above than below moves the threshold up, otherwise down. Once the step is 0
        // the threshold has not moved, so the counts from the round before still hold when the
        // loop is left.
        t = low < up ? t + step : t - step;
        if (step == 0)
            break;
        up = above();
        low = n - up;
    }
    int pick = 0;
    bool have = false;
    for (int i = 0; i < n; ++i) {
        // The larger side supplies the candidates: the greatest entry at or below the threshold,
        // or the smallest at or above it. Since the larger side of a non-empty window has entries,
        // something qualifies as long as no value exceeds maxValue.
        bool const ok = low > up ? v[i] <= t : v[i] >= t && v[i] <= maxValue;
        // The comparisons include equality, so a later entry replaces an equal earlier one. With
        // strict comparisons the first of a tie would win and the index would differ.
        bool const better = !have || (low > up ? v[i] >= v[pick] : v[i] <= v[pick]);
        if (ok && better) {
            pick = i;
            have = true;
        }
    }
    return pick;
}

TEST(ImfOpMedian, FindMediumFollowsItsStepsOnRandomWindows)
{
    // A fixed seed repeats the same windows on each run with the same library, so a reported trial
    // number can be reproduced.
    std::mt19937 gen(20261220);
    for (int maxValue : {255, 65535}) {
        for (int trial = 0; trial < 400; ++trial) {
            // The sides run from 3 to 21, which are the window sizes of radii 1 to 10.
            int const side = 3 + 2 * (trial % 10);  // 9 .. 441 entries
            std::vector<int> v(std::size_t(side * side));
            // Narrow spreads make ties and values beyond the band likely.
            int const lo = std::uniform_int_distribution<int>(0, maxValue)(gen);
            int const span = trial % 3 == 0 ? 3 : trial % 3 == 1 ? maxValue / 16 : maxValue;
            for (int& e : v)
                e = std::min(maxValue, lo + std::uniform_int_distribution<int>(0, span)(gen) % (maxValue + 1));
            // Indices are compared, not values, so a wrong choice among equal entries fails as
            // well.
            ASSERT_EQ(FindMedium(v.data(), int(v.size()), maxValue), Transcribed(v, maxValue))
                << "max " << maxValue << " trial " << trial;
        }
    }
}

// Every radius the effect allows, both depths and both modes, against the
// window gathered here by brute force (held coordinates, window order column
// by column): the 8-bit per-component result is the plain middle of the
// sorted window; the others are the selection's transcription over the
// window's values or sums. Random data of three kinds (full range, a narrow
// band, only the two extremes) over sizes from one pixel up.
TEST(ImfOpMedian, EveryRadiusEqualsABruteForceWindowOnRandomImages)
{
    std::mt19937 gen(4242);
    // Every one of these images is smaller than the 21 x 21 window in at least one direction; for
    // 1 x 1 all entries of the window are the same pixel.
    struct Size {
        int w, h;
    } const sizes[] = {{1, 1}, {1, 5}, {7, 1}, {2, 3}, {13, 4}};
    for (Irs::PixelTypeId type : {Irs::BW, Irs::RGB, Irs::GenericSix, Irs::BW16, Irs::CMYK16, Irs::GenericSix16}) {
        IrsPixelType const pt(type);
        int const n = pt.numComps(), top = pt.datatype() == IgcDtBit16Id ? 65535 : 255;
        for (Size const sz : sizes)
            for (int kind = 0; kind < 3; ++kind) {
                int const centre = std::uniform_int_distribution<int>(0, top)(gen);
                std::vector<int> data(std::size_t(sz.w * sz.h * n));
                for (int& e : data) {
                    int const u = std::uniform_int_distribution<int>(0, top)(gen);
                    // The narrow band is centre - 3 to centre + 3, cut at 0 and top; the third
                    // kind yields just 0 or top.
                    e = kind == 0 ? u : kind == 1 ? std::clamp(centre - 3 + u % 7, 0, top) : u % 2 * top;
                }
                // Coordinates outside the image are held at the nearest edge pixel. The same
                // function fills the image and feeds the expected windows.
                auto at = [&](int x, int y, int k) {
                    x = std::clamp(x, 0, sz.w - 1);
                    y = std::clamp(y, 0, sz.h - 1);
                    return data[std::size_t((y * sz.w + x) * n + k)];
                };
                IrsRas const in = Made(type, Box(sz.w, sz.h), at);
                for (int r = 1; r <= 11; ++r)
                    for (int whole : {0, 1}) {
                        SCOPED_TRACE(::testing::Message() << int(type) << " " << sz.w << "x" << sz.h << " kind "
                                                          << kind << " radius " << r << " whole " << whole);
                        // The loop goes one radius past the limit, so radius 11 has to give the
                        // result of radius 10.
                        int const e = std::min(r, 10);
                        std::vector<int> want(data.size());
                        for (int y = 0; y < sz.h; ++y)
                            for (int x = 0; x < sz.w; ++x) {
                                std::vector<std::vector<int>> vals(static_cast<std::size_t>(n));
                                std::vector<int> sums;
                                // The column offset must be the outer loop, because ties are
                                // settled by the order in which entries are gathered.
                                for (int i = -e; i <= e; ++i)
                                    for (int j = -e; j <= e; ++j) {
                                        int sum = 0;
                                        for (int k = 0; k < n; ++k) {
                                            vals[std::size_t(k)].push_back(at(x + i, y + j, k));
                                            sum += at(x + i, y + j, k);
                                        }
                                        sums.push_back(sum);
                                    }
                                // The search starts from half the largest possible sum, so the
                                // maximum grows with the number of components: four 16-bit samples
                                // give 262140, well within an int.
                                int const pick = Transcribed(sums, n * top);
                                for (int k = 0; k < n; ++k) {
                                    std::vector<int>& v = vals[std::size_t(k)];
                                    int& w = want[std::size_t((y * sz.w + x) * n + k)];
                                    if (whole)
                                        w = v[std::size_t(pick)];
                                    else if (top == 255) {
                                        // Sorting loses the window order, which does no harm here:
                                        // this branch needs no index, and the lists are built anew
                                        // for each pixel.
                                        std::sort(v.begin(), v.end());
                                        w = v[v.size() / 2];
                                    } else
                                        w = v[std::size_t(Transcribed(v, top))];
                                }
                            }
                        ASSERT_TRUE(EverySample(Median(in, r, whole), [&](int x, int y, int k, double v) {
                            return v == want[std::size_t((y * sz.w + x) * n + k)];
                        }));
                    }
            }
    }
}

TEST(ImfOpMedian, ACopyKeepsItsParameters)
{
    ImfOp_Median const op(IgcRectArea(Box(5, 4)), 3, 1);
    ImfOp_Median const copy(op);
    EXPECT_EQ(copy.radius(), 3);
    EXPECT_EQ(copy.wholePixel(), 1);
    EXPECT_EQ(copy.halfK(), 10);
    EXPECT_EQ(copy.deltaArea(), op.deltaArea());
    // The clone is asked for its class name to show that it is the same kind of operation and not
    // a base class part of it.
    EXPECT_EQ(op.clone()->stateRef()->className(), std::string("ImfOp_Median"));
}

// The outside tools over a textured 8-bit image: ImageMagick's 5 x 5 median
// on the grey and RGB files, and libvips's rank 12 of 25 on a ushort copy.
TEST(ImfOpMedian, RadiusTwoEqualsImageMagickAndVipsEdgesIncluded)
{
    TempDir dir;
    for (Irs::PixelTypeId type : {Irs::BW, Irs::RGB}) {
        // The remainder terms make the samples jump between neighbours, so a window holds many
        // different values and a wrong rank or a shifted window shows.
        IrsRas const in = Made(type, Box(53, 41), [](int x, int y, int k) {
            return (x * x * 7 + y * 31 + k * 90 + (x * y) % 17 * 11) % 256;
        });
        IrsRas const out = Median(in, 2, 0);
        int const n = IrsPixelType(type).numComps();
        std::string const ext = n == 1 ? ".pgm" : ".ppm";
        std::string const src = dir.file("in") + ext, im = dir.file("im") + ext, vips = dir.file("vips") + ext;
        WritePnm(in, src, n, 255);
        // Rank counts from 0, so 12 of 25 is the middle with twelve entries on each side. The
        // commands are joined by &&, so a failure in one makes the whole line return non-zero.
        std::string const cmd = "convert-im6.q16 " + src + " -statistic Median 5x5 " + im + " && vips cast " + src +
                                " " + dir.file("wide.v") + " ushort && vips rank " + dir.file("wide.v") + " " +
                                dir.file("rank.v") + " 5 5 12 && vips cast " + dir.file("rank.v") + " " + vips +
                                " uchar";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        for (std::string const& file : {im, vips}) {
            SCOPED_TRACE(file);
            int w = 0, h = 0;
            std::vector<int> const theirs = ReadPnm(file, w, h);
            ASSERT_EQ(w, 53);
            ASSERT_EQ(h, 41);
            // The first and last rows and columns are compared too, so the edge handling has to
            // agree with both tools.
            EXPECT_TRUE(EverySample(out, [&](int x, int y, int k, double v) {
                return v == theirs[std::size_t((y * w + x) * n + k)];
            }));
        }
    }
}

}  // namespace

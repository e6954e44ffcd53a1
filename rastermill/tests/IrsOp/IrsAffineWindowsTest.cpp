// The resampler over a source given as windows: every destination byte is
// the one-raster resampler's over the windows' pixels copied into one raster,
// whatever the tiling, the matrix (scales, fractional offsets, flips), the
// filter or the destination's reach beyond the source; and the cases it
// refuses leave the destination alone.

#include "IrsOp/IrsOpAffine.h"
#include "IrsOpTestKit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace IrsOpTest;

// Random samples over r; every fourth window of a tiling is a solid store.
IrsRas Noise(Irs::PixelTypeId pt, IgcRect const& r, std::mt19937& g)
{
    IrsRas out = Make(pt, r);
    int const n = IrsPixelType(pt).numComps();
    for (int y = r.mn().y; y < r.mx().y; ++y)
        for (int x = r.mn().x; x < r.mx().x; ++x)
            for (int k = 0; k < n; ++k)
                Set(out, x, y, k, double(g() % 256));
    return out;
}

// whole cut into windows of step (the last ones short), each a store of its
// own holding src's pixels; every `solidEvery`th is a solid store of one
// colour, written into src too so that both stand for the same pixels.
std::vector<IrsRasConst> Windows(IrsRas const& src, IgcRect const& whole, IgcXY step, int solidEvery)
{
    std::vector<IrsRasConst> out;
    IrsPixelType const t = src.bufRawConst()->pixelType();
    int i = 0;
    for (int y = whole.mn().y; y < whole.mx().y; y += step.y)
        for (int x = whole.mn().x; x < whole.mx().x; x += step.x, ++i) {
            IgcRect const r(IgcXY(x, y), IgcXY(std::min(x + step.x, whole.mx().x), std::min(y + step.y, whole.mx().y)));
            bool const solid = solidEvery > 0 && i % solidEvery == solidEvery - 1;
            IrsRas w = IrsCreateNormal(IrsSpec(t, r, 1.0), false, solid, {});
            if (solid) {
                w.fill(40, 90, 200, 10, 0);
                src.copyFrom(w);
            } else {
                IrsRasConst part = src;
                part.rect(r);
                w.copyFrom(part);
            }
            out.push_back(w);
        }
    return out;
}

TEST(IrsAffineWindows, EveryByteIsTheOneRasterResamplersOverTheSamePixels)
{
    struct Case {
        char const* name;
        IgcMat3x2 m;
        IgcRect dst;
        Irs::FilterId filter;
    } const cases[] = {
        {"0.9", IgcMat3x2(0.9, 0, 0, 0.9, 0.7, 0.3), R(0, 0, 128, 128), Irs::Bilinear},
        {"0.9 beside", IgcMat3x2(0.9, 0, 0, 0.9, 0.7, 0.3), R(128, 64, 256, 192), Irs::Bilinear},
        {"0.7", IgcMat3x2(0.7, 0, 0, 0.7, 0, 0), R(3, 5, 100, 90), Irs::Bilinear},
        {"1.8 wide", IgcMat3x2(1.8, 0, 0, 1.3, -0.25, 0.5), R(0, 0, 200, 150), Irs::Bilinear},
        {"flip", IgcMat3x2(-0.9, 0, 0, 0.9, 180, 0), R(0, 0, 120, 100), Irs::Bilinear},
        {"nearest", IgcMat3x2(0.8, 0, 0, 0.85, 0, 0), R(0, 0, 110, 100), Irs::FourierBox},
        {"biquadric", IgcMat3x2(0.9, 0, 0, 0.9, 0.5, 0.5), R(0, 0, 120, 100), Irs::Biquadric},
        {"lanczos3", IgcMat3x2(0.6, 0, 0, 0.75, 0, 0), R(0, 0, 100, 100), Irs::Lanczos3},
        {"turned", IgcMat3x2(0.8, 0.3, -0.3, 0.8, 60, 10), R(0, 0, 120, 120), Irs::Bilinear},
        {"beyond the source", IgcMat3x2(0.9, 0, 0, 0.9, 0, 0), R(-20, -10, 220, 200), Irs::Bilinear},
    };
    struct Tiling {
        IgcXY step;
        int solidEvery;
    } const tilings[] = {{IgcXY(64, 64), 0}, {IgcXY(37, 23), 0}, {IgcXY(16, 16), 4},
                         {IgcXY(300, 300), 0}};
    std::mt19937 g(7);
    for (Irs::PixelTypeId const pt : {Irs::RGB, Irs::BW})
        for (Case const& c : cases)
            for (Tiling const& t : tilings) {
                SCOPED_TRACE(::testing::Message() << c.name << ", type " << int(pt) << ", windows " << t.step.x
                                                  << "x" << t.step.y << " solid " << t.solidEvery);
                IgcRect const whole = R(-3, 2, 197, 181);
                IrsRas src = Noise(pt, whole, g);
                std::vector<IrsRasConst> const windows = Windows(src, whole, t.step, t.solidEvery);
                IrsRas want = Make(pt, c.dst), got = Make(pt, c.dst);
                IrsAffine(want, c.filter, c.m, src);
                ASSERT_TRUE(IrsAffineWindows(got, c.filter, c.m, windows, whole));
                int const n = IrsPixelType(pt).numComps();
                for (int y = c.dst.mn().y; y < c.dst.mx().y; ++y)
                    for (int x = c.dst.mn().x; x < c.dst.mx().x; ++x)
                        for (int k = 0; k < n; ++k)
                            ASSERT_EQ(Get(got, x, y, k), Get(want, x, y, k)) << x << "," << y << " sample " << k;
            }
}

// What one loop cannot serve is refused before anything is written.
TEST(IrsAffineWindows, RefusesWhatOneRasterLoopCannotServe)
{
    IgcMat3x2 const m(0.9, 0, 0, 0.9, 0, 0);
    IgcRect const whole = R(0, 0, 64, 64);
    auto tiles = [&](Irs::PixelTypeId pt, bool alpha) {
        std::vector<IrsRasConst> out;
        for (int y = 0; y < 64; y += 32)
            for (int x = 0; x < 64; x += 32) {
                IrsRas w = Make(pt, R(x, y, x + 32, y + 32), alpha);
                w.fill(1, 2, 3, 4, 0);
                out.push_back(w);
            }
        return out;
    };
    struct Case {
        char const* name;
        Irs::PixelTypeId dst;
        bool dstAlpha;
        std::vector<IrsRasConst> windows;
        IgcRect whole;
    } const cases[] = {
        {"16 bits", Irs::RGB16, false, tiles(Irs::RGB16, false), whole},
        {"alpha in a window", Irs::RGB, false, tiles(Irs::RGB, true), whole},
        {"another pixel type", Irs::RGB, false, tiles(Irs::CMYK, false), whole},
        {"a gap", Irs::RGB, false, tiles(Irs::RGB, false), R(0, 0, 64, 65)},
        {"beyond the rect", Irs::RGB, false, tiles(Irs::RGB, false), R(0, 0, 64, 60)},
        {"none", Irs::RGB, false, {}, whole},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IrsRas dst = Make(c.dst, R(0, 0, 40, 40), c.dstAlpha);
        dst.fill(9, 9, 9, 9, 0);
        EXPECT_FALSE(IrsAffineWindows(dst, Irs::Bilinear, m, c.windows, c.whole));
        EXPECT_EQ(Get(dst, 5, 5, 0), 9.0);
    }
    // A destination alpha plane takes the one value, as from one raster
    // without alpha.
    {
        std::vector<IrsRasConst> const w = tiles(Irs::RGB, false);
        IrsRas one = Make(Irs::RGB, whole);
        for (IrsRasConst const& r : w)
            one.copyFrom(r);
        IrsRas want = Make(Irs::RGB, R(0, 0, 40, 40), true), got = Make(Irs::RGB, R(0, 0, 40, 40), true);
        want.fill(9, 9, 9, 9, 0);
        got.fill(9, 9, 9, 9, 0);
        IrsAffine(want, Irs::Bilinear, m, one);
        ASSERT_TRUE(IrsAffineWindows(got, Irs::Bilinear, m, w, whole));
        for (int y = 0; y < 40; y += 7)
            for (int x = 0; x < 40; x += 7) {
                EXPECT_EQ(GetAlpha(got, x, y), GetAlpha(want, x, y));
                EXPECT_EQ(Get(got, x, y, 1), Get(want, x, y, 1));
            }
    }
    // Overlapping windows whose areas add up to the rect's.
    std::vector<IrsRasConst> twice = tiles(Irs::RGB, false);
    twice[1] = twice[0];
    IrsRas dst = Make(Irs::RGB, R(0, 0, 40, 40));
    EXPECT_FALSE(IrsAffineWindows(dst, Irs::Bilinear, m, twice, whole));
}

}  // namespace

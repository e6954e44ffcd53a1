// IrsLerp against the blend written out in double precision,
// A + IgcRound(t * (B - A)), over the weights that trilinear scaling and the
// affine tiles produce: every 8-bit difference for every weight at which
// some share t * d lies at or next to a half (where a fixed-point factor
// could round otherwise), every sample pair for the scales' weights, and the
// layouts the rows take (in place, solid sources, offsets, alpha planes,
// 16 bits).

#include "IrsMatteTestPixels.h"

#include "Irs/IrsCreate.h"
#include "Irs/IrsLerp.h"
#include "Irs/IrsPixelValue.h"

#include "Igc/IgcNumeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace IrsMatteTest;

int Expected(int a, int b, double t) { return a + int(IgcRound(t * double(b - a))); }

// Direct 8-bit access to a raster's colour or alpha samples.
struct Samples8 {
    IrsTAccessR<IgcDtBit8Id> acc;
    IgcRect r;
    IgcXY off;

    Samples8(IrsRasConst const& ras, bool alpha, bool write = true)
        : acc(write, false, alpha), r(ras.rect()), off(ras.offset())
    {
        IgcRect const br = IgcRect::FromCorners(r.mn() + off, r.mx() + off);
        acc.access(ras.bufRawConst(), br, br.mn());
    }
    ~Samples8() { acc.unaccess(); }
    IgcUChar& at(int x, int y, int k)
    {
        return acc.ptr()[std::ptrdiff_t(y - r.mn().y) * acc.incs().y + std::ptrdiff_t(x - r.mn().x) * acc.incs().x + k];
    }
};

// Row d + 255 holds the difference d: a = max(0, -d), b = a + d, in every
// component.
void FillDifferences(IrsRasConst const& a, IrsRasConst const& b, int n)
{
    Samples8 sa(a, false), sb(b, false);
    for (int d = -255; d <= 255; ++d)
        for (int k = 0; k < n; ++k) {
            int const x = d < 0 ? -d : 0;
            sa.at(d + 255, 0, k) = IgcUChar(x);
            sb.at(d + 255, 0, k) = IgcUChar(x + d);
        }
}

// The weights at which t * d falls on a half for some difference d, and the
// doubles on either side of them: where a fixed-point factor and the double
// expression part, if anywhere.
std::vector<double> HalfWeights()
{
    std::vector<double> ts;
    for (int d = 1; d <= 255; ++d)
        for (int m = 0; m < d; ++m) {
            double const t = (m + 0.5) / d;
            ts.push_back(std::nextafter(t, 0.0));
            ts.push_back(t);
            ts.push_back(std::nextafter(t, 1.0));
        }
    return ts;
}

// The weights of trilinear scaling, (sd - sc) / (sf - sc) for every level and
// destination scales in steps of 1/1000, and of the affine tiles,
// 2 * residual - 1 for residual scales in steps of 1/2000.
std::vector<double> ScaleWeights()
{
    std::vector<double> ts = {0.0, 1.0, 0.5, 0.8};
    for (int level = 0; level < 4; ++level) {
        double const sf = std::ldexp(1.0, -level), sc = sf / 2;
        for (int i = 0; i <= 1000; ++i) {
            double const sd = sc + (sf - sc) * i / 1000.0;
            if (sd >= sc && sd <= sf)
                ts.push_back((sd - sc) / (sf - sc));
        }
    }
    for (int i = 0; i <= 1000; ++i)
        ts.push_back(2.0 * (0.5 + i / 2000.0) - 1.0);
    return ts;
}

TEST(IrsMatteLerpExact, EveryDifferenceAtTheHalves)
{
    IgcRect const r(IgcXY(0, 0), IgcXY(511, 1));
    IrsRas d = Plain(Irs::RGB, r);
    IrsRasConst a = Plain(Irs::RGB, r), b = Plain(Irs::RGB, r);
    FillDifferences(a, b, 3);
    std::vector<double> ts = HalfWeights();
    for (double t : ScaleWeights())
        ts.push_back(t);
    int64_t wrong = 0;
    for (double t : ts) {
        IrsLerp(d, a, t, b);
        Samples8 sd(d, false, false), sa(a, false, false), sb(b, false, false);
        for (int x = 0; x < 511; ++x)
            for (int k = 0; k < 3; ++k)
                if (int(sd.at(x, 0, k)) != Expected(sa.at(x, 0, k), sb.at(x, 0, k), t) && ++wrong < 10)
                    ADD_FAILURE() << "t " << t << " (" << std::hexfloat << t << std::defaultfloat << ") a "
                                  << int(sa.at(x, 0, k)) << " b " << int(sb.at(x, 0, k)) << " gives "
                                  << int(sd.at(x, 0, k));
    }
    EXPECT_EQ(wrong, 0);
}

TEST(IrsMatteLerpExact, EverySamplePairAtTheScalesWeights)
{
    IgcRect const r(IgcXY(0, 0), IgcXY(256, 256));
    IrsRas d = Plain(Irs::Matte, r);
    IrsRasConst a = Plain(Irs::Matte, r), b = Plain(Irs::Matte, r);
    {
        Samples8 sa(a, false), sb(b, false);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                sa.at(x, y, 0) = IgcUChar(x);
                sb.at(x, y, 0) = IgcUChar(y);
            }
    }
    std::vector<double> const all = ScaleWeights();
    int64_t wrong = 0;
    for (std::size_t i = 0; i < all.size(); i += 9) {
        double const t = all[i];
        IrsLerp(d, a, t, b);
        Samples8 sd(d, false);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                if (int(sd.at(x, y, 0)) != Expected(x, y, t) && ++wrong < 10)
                    ADD_FAILURE() << "t " << t << " a " << x << " b " << y << " gives " << int(sd.at(x, y, 0));
    }
    EXPECT_EQ(wrong, 0);
}

// In place over either source, a solid source, sources at their own offsets,
// a width that is no multiple of any vector, and the alpha planes: the
// same samples as the expression, at a weight with a factor and one
// without.
TEST(IrsMatteLerpExact, Layouts)
{
    IgcRect const r(IgcXY(0, 0), IgcXY(37, 5));
    struct Case {
        char const* name;
        int inPlace;  // 0 none, 1 over the first source, 2 over the second
        bool solidSecond, offsets, alpha;
    } const cases[] = {
        {"separate", 0, false, false, false},     {"over first", 1, false, false, false},
        {"over second", 2, false, false, false},  {"solid second", 0, true, false, false},
        {"offsets", 0, false, true, false},       {"alpha", 0, false, false, true},
        {"alpha over first", 1, false, false, true},
    };
    for (double t : {0.8, 100.5 / 255.0, std::nextafter(0.3, 1.0)})
        for (Case const& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " t " << t);
            auto make = [&](IgcRect const& rr) { return c.alpha ? RGBA(Irs::RGB, rr) : Plain(Irs::RGB, rr); };
            IrsRas fr = make(c.offsets ? IgcRect(IgcXY(-3, -2), IgcXY(40, 6)) : r);
            IrsRas sr = c.solidSecond ? IrsRas() : make(c.offsets ? IgcRect(IgcXY(-1, 0), IgcXY(37, 7)) : r);
            if (c.solidSecond) {
                sr = IrsCreateSolid(IrsPixelValue(Irs::RGB, 17, 240, 3, 0, 0), r, 1.0);
            } else {
                Samples8 ss(sr, false);
                for (int y = sr.rect().mn().y; y < sr.rect().mx().y; ++y)
                    for (int x = sr.rect().mn().x; x < sr.rect().mx().x; ++x)
                        for (int k = 0; k < 3; ++k)
                            ss.at(x, y, k) = IgcUChar((x * 37 + y * 11 + k * 101) & 255);
            }
            {
                Samples8 sf(fr, false);
                for (int y = fr.rect().mn().y; y < fr.rect().mx().y; ++y)
                    for (int x = fr.rect().mn().x; x < fr.rect().mx().x; ++x)
                        for (int k = 0; k < 3; ++k)
                            sf.at(x, y, k) = IgcUChar((x * 91 + y * 7 + k * 53 + 5) & 255);
            }
            if (c.alpha) {
                Samples8 af(fr, true), as(sr, true);
                for (int y = 0; y < 5; ++y)
                    for (int x = 0; x < 37; ++x) {
                        af.at(x, y, 0) = IgcUChar((x * 13 + y) & 255);
                        as.at(x, y, 0) = IgcUChar((x * 29 + y * 3 + 200) & 255);
                    }
            }
            fr.rect(r);
            sr.rect(r);
            // The expected samples, read before anything is written.
            std::vector<int> want, wantAlpha;
            {
                Samples8 sf(fr, false, false), ss(sr, false, false);
                for (int y = 0; y < 5; ++y)
                    for (int x = 0; x < 37; ++x)
                        for (int k = 0; k < 3; ++k)
                            want.push_back(Expected(sf.at(x, y, k), ss.at(x, y, k), t));
            }
            if (c.alpha) {
                Samples8 af(fr, true, false), as(sr, true, false);
                for (int y = 0; y < 5; ++y)
                    for (int x = 0; x < 37; ++x)
                        wantAlpha.push_back(Expected(af.at(x, y, 0), as.at(x, y, 0), t));
            }
            IrsRas d = c.inPlace == 1 ? fr : c.inPlace == 2 ? sr : make(r);
            IrsRasConst fc = fr, sc = sr;
            bool const solid = c.solidSecond && !IrsBuf::IsRaster(sr.bufRawConst()->valueCase());
            EXPECT_EQ(solid, c.solidSecond);
            IrsLerp(d, fc, t, sc);
            Samples8 sd(d, false);
            std::size_t i = 0;
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 37; ++x)
                    for (int k = 0; k < 3; ++k, ++i)
                        ASSERT_EQ(int(sd.at(x, y, k)), want[i]) << x << "," << y << "/" << k;
            if (c.alpha) {
                Samples8 ad(d, true);
                i = 0;
                for (int y = 0; y < 5; ++y)
                    for (int x = 0; x < 37; ++x, ++i)
                        ASSERT_EQ(int(ad.at(x, y, 0)), wantAlpha[i]) << "alpha " << x << "," << y;
            }
        }
}

// 16-bit samples: the rounding inlined gives what IgcRound gives, on
// differences at and beside the halves.
TEST(IrsMatteLerpExact, SixteenBits)
{
    IgcRect const r(IgcXY(0, 0), IgcXY(64, 64));
    IrsRas d = Plain(Irs::RGB16, r);
    IrsRasConst a = Plain(Irs::RGB16, r), b = Plain(Irs::RGB16, r);
    std::vector<int> va, vb;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            int const av = (x * 1031 + y * 17) % 65536, bv = (y * 997 * 7 + x * 3) % 65536;
            Set(a, x, y, {av, 65535 - av, 0});
            Set(b, x, y, {bv, 0, 65535});
        }
    for (double t : {0.8, 0.5, std::nextafter(0.5, 1.0), 1.0 / 3.0, 12345.5 / 65535.0, 0.0, 1.0}) {
        IrsLerp(d, a, t, b);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(Get(d, x, y, k), Expected(Get(a, x, y, k), Get(b, x, y, k), t))
                        << t << " " << x << "," << y << "/" << k;
    }
}

}  // namespace

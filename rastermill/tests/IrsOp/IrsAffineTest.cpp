// The affine resampler: worked values per filter and map, the refusals, the
// alpha and constant-source cases, the narrow types, the padding of sources
// that miss the filter's margin, walks that leave 32 bits, and a slow
// per-pixel reference over random rasters, matrices, filters and maps.

#include "IrsOp/IrsOpAffine.h"

#include "IrsOpTestKit.h"
#include "IrsTestThrown.h"

#include "Igc/IgcNumeric.h"
#include "Irs/IrsCreateIndexed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace IrsOpTest;
using IrsTest::Thrown;

IgcMat3x2 Shift(double x, double y) { return IgcMat3x2(1, 0, 0, 1, x, y); }

std::string const kBad = "Internal Logic Error: Affine bad arguments";

// ---- The slow reference: every destination pixel's position from the
// corner formulas, its taps read with edge replication, the weights applied
// one by one.

struct RefPlane {
    IrsRasConst ras;
    int n;
    Irs::Map map;  // the plane's own value map (alpha: the matte's)
};

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi - 1); }

double Tap(RefPlane const& p, int64_t x, int64_t y, int c)
{
    IgcRect const& r = p.ras.rect();
    return Get(p.ras, Clamp(int(x), r.mn().x, r.mx().x), Clamp(int(y), r.mn().y, r.mx().y), c);
}

double Filtered(RefPlane const& p, int k, IrsKernelGroup const& g, int64_t tx, int64_t ty, unsigned fx, unsigned fy,
                int c)
{
    if (k == 1)
        return Tap(p, tx, ty, c);
    if (k == 2) {
        double const v[4] = {Tap(p, tx, ty, c), Tap(p, tx + 1, ty, c), Tap(p, tx, ty + 1, c),
                             Tap(p, tx + 1, ty + 1, c)};
        int const w[4] = {int((128 - fx) * (128 - fy)), int(fx * (128 - fy)), int((128 - fx) * fy), int(fx * fy)};
        switch (p.map) {
        case Irs::Normal8:
        case Irs::DS228: {
            int32_t S = 0;
            for (int t = 0; t < 4; ++t)
                S += int32_t(v[t]) * w[t];
            int32_t const q = (S + 8192) >> 14;
            return p.map == Irs::DS228 ? std::clamp(q, 28, 228) : std::clamp(q, 0, 255);
        }
        case Irs::Normal16: {
            double s = 0;
            for (int t = 0; t < 4; ++t)
                s += v[t] / 65535.0 * w[t];
            s *= 1.0 / 16384;
            return !(s > 0) ? 0 : s >= 1 ? 65535 : std::floor(s * 65535.0 + 0.5);
        }
        default: {
            double s = 0;
            for (int t = 0; t < 4; ++t)
                s += v[t] * w[t];
            return s * (1.0 / 16384);
        }
        }
    }
    int const entry = int(fy * 128 + fx) * g.nCoefs;
    if (p.map == Irs::Normal8 || p.map == Irs::DS228) {
        int32_t sum = 0;
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j)
                sum += int32_t(Tap(p, tx + j, ty + i, c)) * (int(g.ki[entry + i * k + j]) - 127);
        int32_t const q = int32_t(std::floor(sum / 128.0));
        return p.map == Irs::DS228 ? std::clamp(q, 28, 228) : std::clamp(q, 0, 255);
    }
    double s = 0;
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
            double const v = Tap(p, tx + j, ty + i, c);
            s = std::fma(p.map == Irs::Normal16 ? v / 65535.0 : v, double(g.kf[entry + i * k + j]), s);
        }
    if (p.map == Irs::Normal16)
        return !(s > 0) ? 0 : s >= 1 ? 65535 : std::floor(std::fma(s, 65535.0, 0.5));
    return s;
}

// The expected destination: colour, and alpha when alpha is set.
struct Expected {
    std::vector<double> colour, alpha;
};

Expected Reference(IrsRasConst const& dst, Irs::FilterId f, IgcMat3x2 const& m, RefPlane const& colour,
                   RefPlane const* alpha)
{
    IrsOpAffine const op(f, m);
    int const k = IrsPixelType(colour.ras.bufRawConst()->pixelType()).datatype() == IgcDtBit1Id ? 1
                                                                                               : op.kernelSize();
    IgcRect rect = dst.rect();
    IgcMat3x2 inverse = op.inverse();
    IgcMat3x2 fixed;
    IgcXY origin;
    IgcRect unused;
    IrsOpAffine::srcBnd(rect, inverse, k, fixed, origin, unused);
    int64_t const w = rect.width(), h = rect.height();
    auto corner = [&](int x, int y, int64_t& qx, int64_t& qy) {
        IgcFXY const q = IgcFXY(IgcXY(x, y)) * fixed;
        qx = int64_t(IgcRound(q.x));
        qy = int64_t(IgcRound(q.y));
    };
    int64_t q0x, q0y, q1x, q1y, q2x, q2y;
    corner(rect.mn().x, rect.mn().y, q0x, q0y);
    corner(rect.mn().x, rect.mx().y - 1, q1x, q1y);
    corner(rect.mx().x - 1, rect.mn().y, q2x, q2y);
    int64_t const sxx = (q2x - q0x) / std::max<int64_t>(w - 1, 1), sxy = (q2y - q0y) / std::max<int64_t>(w - 1, 1);
    int64_t const syx = (q1x - q0x) / std::max<int64_t>(h - 1, 1), syy = (q1y - q0y) / std::max<int64_t>(h - 1, 1);
    Expected e;
    for (int64_t j = 0; j < h; ++j)
        for (int64_t i = 0; i < w; ++i) {
            int64_t const x = q0x + i * sxx + j * syx, y = q0y + i * sxy + j * syy;
            // Within the walk's quantisation of the real first tap.
            IgcXY const P(int(dst.rect().mn().x + i), int(dst.rect().mn().y + j));
            IgcFXY const u = IgcFXY(P.x + 0.5, P.y + 0.5) * op.inverse();
            double const tol = double(w + h) / 131072;
            EXPECT_NEAR(double(x) / 131072 + origin.x, u.x - (k - 1) / 2.0, tol);
            EXPECT_NEAR(double(y) / 131072 + origin.y, u.y - (k - 1) / 2.0, tol);
            int64_t const tx = (x >> 17) + origin.x, ty = (y >> 17) + origin.y;
            unsigned const fx = unsigned(x >> 10) & 127, fy = unsigned(y >> 10) & 127;
            for (int c = 0; c < colour.n; ++c)
                e.colour.push_back(Filtered(colour, k, op.group(), tx, ty, fx, fy, c));
            if (alpha)
                for (int c = 0; c < alpha->n; ++c)
                    e.alpha.push_back(Filtered(*alpha, k, op.group(), tx, ty, fx, fy, c));
        }
    return e;
}

std::vector<double> Samples(IrsRasConst const& r, int n)
{
    std::vector<double> v;
    for (int y = r.rect().mn().y; y < r.rect().mx().y; ++y)
        for (int x = r.rect().mn().x; x < r.rect().mx().x; ++x)
            for (int c = 0; c < n; ++c)
                v.push_back(Get(r, x, y, c));
    return v;
}

// A random sample of the map.
double RandomSample(Lcg& g, Irs::Map m)
{
    switch (m) {
    case Irs::Normal8: return g.next() % 256;
    case Irs::DS228: return 28 + g.next() % 201;
    case Irs::Normal16: return g.next() % 65536;
    default: return (double(g.next() % 20001) - 5000) / 10000;
    }
}

IgcMat3x2 RandomMatrix(Lcg& g)
{
    auto uni = [&](double lo, double hi) { return lo + (hi - lo) * double(g.next() % 100001) / 100000; };
    IgcMat3x2 m;
    switch (g.next() % 4) {
    case 0: m = IgcMat3x2(); break;  // identity and translations
    case 1: m.rot(uni(-3.2, 3.2)); break;
    case 2: m = IgcMat3x2(uni(0.3, 3), 0, 0, uni(0.3, 3), 0, 0); break;
    default: m = IgcMat3x2(uni(-2, 2), uni(-2, 2), uni(-2, 2), uni(-2, 2), 0, 0); break;
    }
    if (std::fabs(m.a * m.d - m.b * m.c) < 0.1)
        m = IgcMat3x2(1, 0.3, -0.2, 1.1, 0, 0);
    m.e = uni(-20, 20);
    m.f = uni(-20, 20);
    if (g.next() % 3 == 0) {
        m.e = std::round(m.e * 2) / 2;
        m.f = std::round(m.f);
    }
    return m;
}

TEST(IrsAffine, AgreesWithTheSlowReference)
{
    struct Type {
        Irs::PixelTypeId id;
        bool alpha;
    };
    Type const types[] = {
        {Irs::BW, true},          {Irs::RGB, true},          {Irs::RGB16, true},         {Irs::RGBD, true},
        {Irs::CMYK228, true},     {Irs::CMYK, false},        {Irs::CMYK16, false},       {Irs::GenericTwo, false},
        {Irs::GenericTwo16, false}, {Irs::GenericFiveD, false}, {Irs::GenericSix, false}, {Irs::GenericSix16, false},
        {Irs::RGB3A, true},       {Irs::BW16, false},        {Irs::GenericOneD, false},
    };
    Irs::FilterId const filters[] = {Irs::FourierBox, Irs::Bilinear, Irs::Biquadric, Irs::Lanczos2, Irs::Lanczos3};
    Lcg g(20261219);
    for (int round = 0; round < 160; ++round) {
        Type const t = types[g.next() % std::size(types)];
        Irs::FilterId const f = filters[g.next() % std::size(filters)];
        IgcMat3x2 const m = RandomMatrix(g);
        int const x0 = int(g.next() % 21) - 10, y0 = int(g.next() % 21) - 10;
        IgcRect const dr = R(x0, y0, x0 + 1 + int(g.next() % 9), y0 + 1 + int(g.next() % 9));
        IgcRect sr = IrsOpAffinePreimageBounds(f, dr, m);
        // A third of the sources miss part of the kernels' margin (or more).
        if (g.next() % 3 == 0) {
            IgcXY const a(int(g.next() % 4), int(g.next() % 4)), b(int(g.next() % 4), int(g.next() % 4));
            IgcRect const s2(sr.mn() + a, sr.mx() - b);
            if (!s2.isEmpty())
                sr = s2;
        }
        bool const alpha = t.alpha && g.next() % 2 == 0;
        IrsRas src = Make(t.id, sr, alpha);
        IrsPixelType const pt(t.id);
        Irs::Map const map = pt.map();
        FillWith(src, [&](int, int, int) { return RandomSample(g, map); });
        int const na = alpha ? src.bufRawConst()->alphaNumComps() : 0;
        if (alpha) {
            Irs::Map const am = src.bufRawConst()->alphaMap();
            FillWith(src.alphaBuf(), [&](int, int, int) { return RandomSample(g, am); });
        }
        IrsRas dst = Make(t.id, dr, alpha);

        SCOPED_TRACE(testing::Message() << "round " << round << " type " << Irs::Str(t.id) << " filter "
                                        << Irs::Str(f) << " alpha " << alpha << " dst " << dr.mn().x << ","
                                        << dr.mn().y << "-" << dr.mx().x << "," << dr.mx().y);
        IrsAffine(dst, f, m, src);
        RefPlane const colour{src, pt.numComps(), map};
        RefPlane const alphaPlane{alpha ? IrsRasConst(src.alphaBuf()) : IrsRasConst(), na,
                                  alpha ? src.bufRawConst()->alphaMap() : Irs::Normal8};
        Expected const e = Reference(dst, f, m, colour, alpha ? &alphaPlane : nullptr);
        EXPECT_EQ(Samples(dst, pt.numComps()), e.colour);
        if (alpha) {
            EXPECT_EQ(Samples(dst.alphaBuf(), na), e.alpha);
        }
    }
}

// ---- Worked values.

TEST(IrsAffine, IdentityCopiesWithTheCentredFilters)
{
    IrsRas src = Make(Irs::RGB, R(-3, 2, 9, 11));
    Lcg g(5);
    FillWith(src, [&](int, int, int) { return double(g.next() % 256); });
    for (Irs::FilterId f : {Irs::FourierBox, Irs::Bilinear, Irs::Biquadric}) {
        IrsRas dst = Make(Irs::RGB, R(-2, 3, 8, 10));
        IrsAffine(dst, f, IgcMat3x2(), src);
        for (int y = 3; y < 10; ++y)
            for (int x = -2; x < 8; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(Get(dst, x, y, c), Get(src, x, y, c)) << Irs::Str(f) << " " << x << "," << y;
    }
}

TEST(IrsAffine, Lanczos2IdentityMovesAnImpulseByItsPhaseConvention)
{
    IrsRas src = Make(Irs::BW, R(-2, -2, 13, 13));
    FillWith(src, [](int x, int y, int) { return x == 5 && y == 5 ? 128.0 : 0.0; });
    IrsRas dst = Make(Irs::BW, R(0, 0, 11, 11));
    IrsAffine(dst, Irs::Lanczos2, IgcMat3x2(), src);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x) {
            double const want = x == 5 && y == 5 ? 128 : x == 5 && y == 4 ? 1 : 0;
            EXPECT_EQ(Get(dst, x, y), want) << x << "," << y;
        }
}

TEST(IrsAffine, BilinearWorkedValuesPerMap)
{
    // Half a pixel along x between 0 and 255.
    IrsRas edge = Make(Irs::BW, R(0, 0, 12, 2));
    FillWith(edge, [](int x, int, int) { return x >= 5 ? 255.0 : 0.0; });
    IrsRas d8 = Make(Irs::BW, R(1, 0, 10, 1));
    IrsAffine(d8, Irs::Bilinear, Shift(0.5, 0), edge);
    EXPECT_EQ(Get(d8, 4, 0), 0);
    EXPECT_EQ(Get(d8, 5, 0), 128);
    EXPECT_EQ(Get(d8, 6, 0), 255);

    // DS228 taps of 10 are held to the zero code.
    IrsRas ds = Make(Irs::CMYK228, R(0, 0, 4, 4));
    FillWith(ds, [](int, int, int) { return 10.0; });
    IrsRas dds = Make(Irs::CMYK228, R(1, 1, 3, 3));
    IrsAffine(dds, Irs::Bilinear, Shift(0.5, 0.5), ds);
    for (double v : Samples(dds, 4))
        EXPECT_EQ(v, 28);

    IrsRas s16 = Make(Irs::RGB16, R(0, 0, 4, 4));
    FillWith(s16, [](int, int, int) { return 65535.0; });
    IrsRas d16 = Make(Irs::RGB16, R(1, 1, 3, 3));
    IrsAffine(d16, Irs::Bilinear, Shift(0.5, 0.5), s16);
    for (double v : Samples(d16, 3))
        EXPECT_EQ(v, 65535);
}

TEST(IrsAffine, QuarterTurnWithFourierBoxIsAPermutation)
{
    IrsRas src = Make(Irs::BW, R(0, 0, 3, 2));
    FillWith(src, [](int x, int y, int) { return 10.0 * y + x + 1; });
    // (x, y) -> (-y, x): source pixel (x, y) lands on (-y - 1, x).
    IrsRas dst = Make(Irs::BW, R(-2, 0, 0, 3));
    IrsAffine(dst, Irs::FourierBox, IgcMat3x2(0, 1, -1, 0, 0, 0), src);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(Get(dst, -y - 1, x), Get(src, x, y)) << x << "," << y;
}

TEST(IrsAffine, NarrowTypesGoThroughEightBits)
{
    // 1 bit: Lanczos3 is taken as nearest sample.
    IrsRas b1 = Make(Irs::BW1, R(0, 0, 16, 16));
    Lcg g(3);
    FillWith(b1, [&](int, int, int) { return double(g.next() % 2); });
    IgcMat3x2 m;
    m.rot(0.4);
    m.e = 3;
    IrsRas l3 = Make(Irs::BW1, R(2, 2, 12, 12));
    IrsRas nb = Make(Irs::BW1, R(2, 2, 12, 12));
    IrsAffine(l3, Irs::Lanczos3, m, b1);
    IrsAffine(nb, Irs::FourierBox, m, b1);
    EXPECT_EQ(Samples(l3, 1), Samples(nb, 1));
    IgcMat3x2 const inv = m.inverse();
    for (int y = 2; y < 12; ++y)
        for (int x = 2; x < 12; ++x) {
            IgcFXY const s = IgcFXY(x + 0.5, y + 0.5) * inv;
            int const sx = Clamp(int(std::floor(s.x)), 0, 16), sy = Clamp(int(std::floor(s.y)), 0, 16);
            EXPECT_EQ(Get(l3, x, y), Get(b1, sx, sy)) << x << "," << y;
        }

    // 4 bits: 0 and 15 half a pixel apart give 128 in 8 bits, 8 in 4 bits.
    IrsRas b4 = Make(Irs::BW4, R(0, 0, 4, 1));
    FillWith(b4, [](int x, int, int) { return x >= 2 ? 15.0 : 0.0; });
    IrsRas d4 = Make(Irs::BW4, R(1, 0, 3, 1));
    IrsAffine(d4, Irs::Bilinear, Shift(0.5, 0), b4);
    EXPECT_EQ(Get(d4, 1, 0), 0);
    EXPECT_EQ(Get(d4, 2, 0), 8);
}

// ---- Refusals and shortcuts.

TEST(IrsAffine, BadArgumentsChangeNothing)
{
    IrsRas src = Make(Irs::RGB, R(0, 0, 4, 4));
    IrsRas dst = Make(Irs::RGB16, R(0, 0, 4, 4));
    dst.fill(1000, 2000, 3000, 0, 0);
    EXPECT_EQ(Thrown([&] { IrsAffine(dst, Irs::Bilinear, IgcMat3x2(), src); }), kBad);
    EXPECT_EQ(Get(dst, 2, 2, 1), 2000);
    IrsRas const cmap = Make(Irs::RGB, R(0, 0, 4, 1));
    IrsRas ia = IrsCreateIndexed(IrsSpec(Irs::Index, R(0, 0, 4, 4), 1.0), cmap, nullptr);
    IrsRas ib = IrsCreateIndexed(IrsSpec(Irs::Index, R(0, 0, 4, 4), 1.0), cmap, nullptr);
    EXPECT_EQ(Thrown([&] { IrsAffine(ib, Irs::FourierBox, IgcMat3x2(), ia); }), kBad);
}

TEST(IrsAffine, FloatSamplesAreRefusedPerPath)
{
    IrsRas f = MakeFloat(Irs::BWF, IgcXY(4, 4));
    IrsRas fs = MakeFloat(Irs::BWF, IgcXY(4, 4));
    EXPECT_EQ(Thrown([&] { IrsAffine(f, Irs::FourierBox, IgcMat3x2(), fs); }),
              "Unsupported: Unexpected IgcDataTypeId");
    for (Irs::FilterId fi : {Irs::Bilinear, Irs::Biquadric, Irs::Lanczos2, Irs::Lanczos3})
        EXPECT_EQ(Thrown([&] { IrsAffine(f, fi, IgcMat3x2(), fs); }), "Unsupported: Unexpected Irs::Map");
}

TEST(IrsAffine, ConstantSourceFillsWhateverTheMatrix)
{
    IrsRas solid = IrsCreateNormal(IrsSpec(IrsPixelType(Irs::RGB), R(0, 0, 2, 2), 1.0), false, true, {});
    solid.fill(10, 20, 30, 0, 0);
    IgcMat3x2 far;
    far.rot(1.0);
    far.e = 1e7;
    for (IgcMat3x2 const& m : {IgcMat3x2(), far}) {
        IrsRas dst = Make(Irs::RGB, R(-5, -5, 7, 6));
        IrsAffine(dst, Irs::Lanczos3, m, solid);
        for (int y = -5; y < 6; ++y)
            for (int x = -5; x < 7; ++x)
                ASSERT_EQ(Get(dst, x, y, 2), 30);
    }
}

TEST(IrsAffine, ConstantAlphaFillsAndColourIsResampled)
{
    IrsRas src = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), R(0, 0, 6, 6), 1.0), {});
    FillWith(src, [](int x, int, int c) { return 40.0 * x + c; });
    src.alphaFill(src.rect(), 77);
    ASSERT_EQ(src.bufRawConst()->alphaValueCase(), Irs::Solid);
    ASSERT_EQ(src.bufRawConst()->valueCase(), Irs::Raster);
    IrsRas dst = Make(Irs::RGB, R(1, 1, 5, 5), true);
    IrsAffine(dst, Irs::Bilinear, Shift(0.5, 0), src);
    for (int x = 1; x < 5; ++x) {
        EXPECT_EQ(GetAlpha(dst, x, 2), 77);
        EXPECT_EQ(Get(dst, x, 2, 1), 40.0 * x - 20 + 1);
    }
}

TEST(IrsAffine, SolidColourWithRasterAlphaIsResampled)
{
    IrsRas src = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), R(0, 0, 6, 6), 1.0), {});
    src.fill(10, 20, 30, 0, 0);
    FillWith(src.alphaBuf(), [](int x, int, int) { return x >= 3 ? 255.0 : 0.0; });
    ASSERT_TRUE(src.bufRawConst()->isSolid());
    ASSERT_EQ(src.bufRawConst()->alphaValueCase(), Irs::Raster);
    IrsRas dst = Make(Irs::RGB, R(1, 1, 5, 5), true);
    IrsAffine(dst, Irs::Bilinear, Shift(0.5, 0), src);
    for (int x = 1; x < 5; ++x) {
        EXPECT_EQ(Get(dst, x, 2, 2), 30);
        EXPECT_EQ(GetAlpha(dst, x, 2), x < 3 ? 0 : x == 3 ? 128 : 255) << x;
    }
}

TEST(IrsAffine, DisabledAlphaIsKept)
{
    IrsRas src = Make(Irs::RGB, R(0, 0, 4, 4), true);
    FillWith(src.alphaBuf(), [](int, int, int) { return 9.0; });
    IrsRas dst = Make(Irs::RGB, R(0, 0, 4, 4), true);
    IrsRas const plane = dst.alphaBuf();
    FillWith(plane, [](int x, int, int) { return 100.0 + x; });
    dst.mutateAlphaEnabled(false);
    IrsAffine(dst, Irs::Bilinear, IgcMat3x2(), src);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(Get(plane, x, 1), 100.0 + x);
}

// The alpha of a DS228 colour is an ordinary 8-bit matte: 0 and 255 stay.
TEST(IrsAffine, DS228AlphaKeepsItsOwnRange)
{
    IrsRas src = Make(Irs::CMYK228, R(0, 0, 12, 3), true);
    FillWith(src, [](int, int, int) { return 128.0; });
    FillWith(src.alphaBuf(), [](int x, int, int) { return x < 4 ? 0.0 : x < 8 ? 128.0 : 255.0; });
    for (IgcMat3x2 const& m : {IgcMat3x2(), Shift(0.5, 0)}) {
        IrsRas dst = Make(Irs::CMYK228, R(1, 1, 11, 2), true);
        IrsAffine(dst, Irs::Bilinear, m, src);
        EXPECT_EQ(GetAlpha(dst, 2, 1), 0);
        EXPECT_EQ(GetAlpha(dst, 6, 1), 128);
        EXPECT_EQ(GetAlpha(dst, 10, 1), 255);
    }
}

TEST(IrsAffine, EmptyAndThinDestinations)
{
    IrsRas src = Make(Irs::RGB, R(0, 0, 8, 8));
    Lcg g(9);
    FillWith(src, [&](int, int, int) { return double(g.next() % 256); });
    IrsRas none = Make(Irs::RGB, R(0, 0, 8, 8));
    none.rect(R(2, 2, 2, 6));
    EXPECT_EQ(Thrown([&] { IrsAffine(none, Irs::Lanczos2, IgcMat3x2(), src); }), "");
    IgcMat3x2 m;
    m.rot(0.3);
    for (IgcRect const& r : {R(3, 1, 4, 6), R(1, 3, 6, 4), R(4, 4, 5, 5)}) {
        IrsRas dst = Make(Irs::RGB, r);
        IrsAffine(dst, Irs::Biquadric, m, src);
        RefPlane const colour{src, 3, Irs::Normal8};
        EXPECT_EQ(Samples(dst, 3), Reference(dst, Irs::Biquadric, m, colour, nullptr).colour);
    }
}

TEST(IrsAffine, TheBoundArgumentHasNoEffect)
{
    IrsRas src = Make(Irs::BW, R(0, 0, 8, 8));
    FillWith(src, [](int x, int y, int) { return 10.0 * x + y; });
    IrsRas dst = Make(Irs::BW, R(0, 0, 8, 8));
    IrsOpAffine const op(Irs::FourierBox, IgcMat3x2());
    op.apply2_(dst, src, R(2, 2, 3, 3));
    EXPECT_EQ(Samples(dst, 1), Samples(src, 1));
}

TEST(IrsAffine, RasterSourceWithoutPixelsIsRefused)
{
    IrsRas src = Make(Irs::BW, R(0, 0, 4, 4));
    src.rect(R(2, 2, 2, 2));
    IrsRas dst = Make(Irs::BW, R(0, 0, 3, 3));
    dst.fill(5, 0, 0, 0, 0);
    EXPECT_NE(Thrown([&] { IrsAffine(dst, Irs::Bilinear, IgcMat3x2(), src); }).find("Internal Logic Error"),
              std::string::npos);
    EXPECT_EQ(Get(dst, 1, 1), 5);
}

// ---- Sources that miss the filter's margin, and long walks.

TEST(IrsAffine, PaddingEqualsAnEdgeReplicatedSource)
{
    IgcRect const dr = R(0, 0, 20, 20);
    IgcMat3x2 const m(1 / 1.5, 0, 0, 1 / 1.5, 0, 0);
    IrsRas exact = Make(Irs::RGB, R(0, 0, 30, 30));
    Lcg g(11);
    FillWith(exact, [&](int, int, int) { return double(g.next() % 256); });
    IrsRas wide = Make(Irs::RGB, R(-8, -8, 38, 38));
    FillWith(wide, [&](int x, int y, int c) { return Get(exact, Clamp(x, 0, 30), Clamp(y, 0, 30), c); });
    IrsRas a = Make(Irs::RGB, dr), b = Make(Irs::RGB, dr);
    IrsAffine(a, Irs::Lanczos2, m, exact);
    IrsAffine(b, Irs::Lanczos2, m, wide);
    EXPECT_EQ(Samples(a, 3), Samples(b, 3));
}

TEST(IrsAffine, SourceWhollyBesideTheWindowsRepeatsItsEdge)
{
    // Windows far left of a source whose edge column is one colour: every
    // tap reads that column, and the byte weights add up to 128 exactly.
    IrsRas src = Make(Irs::RGB, R(0, 0, 3, 3), true);
    FillWith(src, [](int x, int y, int c) { return x == 0 ? 10.0 * c + 7 : 9.0 * x + y; });
    FillWith(src.alphaBuf(), [](int x, int, int) { return x == 0 ? 200.0 : 3.0; });
    IrsRas dst = Make(Irs::RGB, R(0, 0, 4, 3), true);
    IrsAffine(dst, Irs::Lanczos3, Shift(100.3, 0.4), src);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(Get(dst, x, y, 2), 27);
            EXPECT_EQ(GetAlpha(dst, x, y), 200);
        }
}

// 64 destination pixels over 64000 source pixels: the walk leaves 32 bits,
// so the halves are resampled on their own, each from its own origin.
TEST(IrsAffine, WalksBeyondThirtyTwoBitsSplit)
{
    IrsRas src = Make(Irs::BW16, R(0, 0, 64000, 1));
    FillWith(src, [](int x, int, int) { return double(x % 65536); });
    IgcMat3x2 const m(1 / 1000.0, 0, 0, 1, 0, 0);
    IrsRas dst = Make(Irs::BW16, R(0, 0, 64, 1));
    IrsAffine(dst, Irs::FourierBox, m, src);
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ(Get(dst, x, 0), 1000.0 * x + 500) << x;
    IrsRas bl = Make(Irs::BW16, R(0, 0, 64, 1));
    IrsAffine(bl, Irs::Bilinear, m, src);
    for (IgcRect const& half : {R(0, 0, 32, 1), R(32, 0, 64, 1)}) {
        IrsRas h = Make(Irs::BW16, half);
        IrsAffine(h, Irs::Bilinear, m, src);
        for (int x = half.mn().x; x < half.mx().x; ++x)
            EXPECT_EQ(Get(bl, x, 0), Get(h, x, 0)) << x;
        RefPlane const colour{src, 1, Irs::Normal16};
        EXPECT_EQ(Samples(h, 1), Reference(h, Irs::Bilinear, m, colour, nullptr).colour);
    }
}

// Steps of thousands of source pixels per destination pixel, along one axis
// or both, from a small source: nearly every window lies far beyond the
// source and reads its replicated edges. Nearest sampling has an exact
// answer: the source pixel under inverse(P + 0.5), clamped to the rect.
TEST(IrsAffine, HugeStepsReadTheReplicatedEdges)
{
    IrsRas src = Make(Irs::RGB, R(-5, -3, 27, 21));
    FillWith(src, [](int x, int y, int c) { return double((x * 7 + y * 13 + c * 5 + 200) & 255); });
    struct Case {
        double sx, sy, e, f;
    } const cases[] = {
        {1 / 20000.0, 1 / 20000.0, 0.3, 0.2},  // both steps leave 32 bits
        {1 / 20000.0, 1, 0.4, 0},            // steps along a row only
        {1, 1 / 30000.0, 0, -0.3},           // steps down a column only
        {1 / 2000.0, 1 / 1500.0, 0.01, 0.01},  // steps fit, corners do not
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sx << " " << c.sy);
        IgcMat3x2 const m(c.sx, 0, 0, c.sy, c.e, c.f);
        IrsRas dst = Make(Irs::RGB, R(-20, -17, 28, 23));
        IrsAffine(dst, Irs::FourierBox, m, src);
        IgcMat3x2 const inv = m.inverse();
        for (int y = -17; y < 23; ++y)
            for (int x = -20; x < 28; ++x) {
                IgcFXY const u = IgcFXY(x + 0.5, y + 0.5) * inv;
                int const sx = Clamp(int(std::clamp(std::floor(u.x), -1e6, 1e6)), -5, 27);
                int const sy = Clamp(int(std::clamp(std::floor(u.y), -1e6, 1e6)), -3, 21);
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(Get(dst, x, y, k), Get(src, sx, sy, k)) << x << "," << y;
            }
    }
}

// Bilinear 8-bit scaling along the axes (source rows resampled across once
// and shared by the destination rows that read them, a column's phase
// shared): every width from 0 to 33 and about 256 and 512 (more than one
// block of columns), heights of 1, 2 and odd, scales that enlarge, keep and
// reduce (to a half exactly, beyond one half and a quarter), mirrored steps
// either way, sources that miss the margin on some edges, unaligned parts of
// larger stores, and a destination in the source's own store beside its
// rect. The windowed filters' 8-bit rows (window rows at constant offsets)
// go through the same layouts on a few widths. The test takes every type,
// scale and filter; of the bilinear axis rows' widths the edges of the row
// loops (empty, one, groups of eight, one block and the next) and a
// fixed-seed sample of the rest (the widths of more than one block on half
// the scale and type pairs, the loop without the shuffle on a quarter), of
// the other rows' wide widths a quarter of the pairs. Every case of the sweep runs as a disabled test
// (run it with --gtest_also_run_disabled_tests).
static void EightBitRowsAgreeWithTheSlowReference(bool everyCase)
{
    auto const edgeWidth = [](int w) {
        for (int e : {0, 1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 32, 33, 257})
            if (w == e)
                return true;
        return false;
    };
    Lcg pick(4051);
    struct Type {
        Irs::PixelTypeId id;
        bool alpha;
    } const types[] = {{Irs::BW, true},      {Irs::RGB, true},        {Irs::CMYK, false}, {Irs::GenericTwo, false},
                       {Irs::CMYK228, true}, {Irs::GenericSix, false}, {Irs::RGB3A, true}, {Irs::GenericFive, false}};
    struct Scale {
        double a, b, c, d, e, f;
    };
    double const c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    Scale const scales[] = {
        {0.9, 0, 0, 0.9, 0, 0},      {1, 0, 0, 1, 0.5, -0.25},   {1.5, 0, 0, 1.25, 0.3, 0.1},
        {0.55, 0, 0, 0.7, -0.2, 0.4}, {0.45, 0, 0, 0.9, 0, 0},    {-0.9, 0, 0, 0.9, 0, 0},
        {0.9, 0, 0, -1.1, 3.1, 0},   {3, 0, 0, 2.5, 0, 0},       {0.5, 0, 0, 0.5, 0, 0},
        {0.23, 0, 0, 1.8, 0.7, 0},   {-1.8, 0, 0, -0.55, 0, 0.2},
        // The windowed rows serve turns and shears too.
        {c30, s30, -s30, c30, 0.3, -0.2}, {0.6 * c30, -0.6 * s30, 0.6 * s30, 0.6 * c30, 0, 0},
        {1, 0, 0.4, 1, 0.2, 0},      {0.8, -0.35, 0, 1.1, 0, 0.6}};
    int const heights[] = {1, 2, 3, 5, 9};
    std::vector<int> widths;
    for (int w = 0; w <= 33; ++w)
        widths.push_back(w);
    widths.insert(widths.end(), {255, 256, 257, 520});
    Irs::FilterId const filters[] = {Irs::Bilinear, Irs::Biquadric, Irs::Lanczos2, Irs::Lanczos3};
    // Once as the processor has it, once with the axis rows' loop without
    // the byte shuffle.
    struct PlainRestore {
        ~PlainRestore() { IrsOpAffine::Test_PlainAxisRows(false); }
    } restore;
    for (bool const plain : {false, true}) {
    IrsOpAffine::Test_PlainAxisRows(plain);
    Lcg g(20261228);
    for (Irs::FilterId const f : filters)
        for (Type const& t : types)
            for (Scale const& sc : scales)
                for (int w : widths) {
                    bool const axis = sc.b == 0 && sc.c == 0;
                    if ((f != Irs::Bilinear || !axis) && w > 4 && w != 257 && (axis || w != 33))
                        continue;
                    // The plain loop is the axis rows' only, and it has no
                    // groups of eight.
                    if (plain && (f != Irs::Bilinear || !axis || (w > 17 && w != 257)))
                        continue;
                    if (!everyCase) {
                        // Bilinear axis rows: the edge widths and a sample of
                        // the rest. The windowed and turned rows: their narrow
                        // widths, and the wide ones on a quarter of the scale
                        // and type pairs, so that every scale and every type
                        // meets them.
                        int const pair = int(&sc - scales) + int(&t - types);
                        if (f == Irs::Bilinear && axis ? (!edgeWidth(w) && pick.next() % 10 != 0) ||
                                                             (w > 33 && pair % 2 != 0) || (plain && pair % 4 != 0)
                                                       : w > 4 && pair % 4 != 0)
                            continue;
                    }
                    IgcMat3x2 const m(sc.a, sc.b, sc.c, sc.d, sc.e, sc.f);
                    int const n = IrsPixelType(t.id).numComps();
                    Irs::Map const map = IrsPixelType(t.id).map();
                    bool const alpha = t.alpha && w % 2 == 1;
                    int const variant = int(g.next() % 3);
                    int const x0 = int(g.next() % 7) - 3, y0 = int(g.next() % 5) - 2;
                    int const hd = heights[(w + int(&sc - scales)) % 5];
                    IgcRect const dr = R(x0, y0, x0 + w, y0 + hd);
                    IgcRect sr = IrsOpAffinePreimageBounds(f, dr, m);
                    if (variant != 0 && !sr.isEmpty()) {
                        IgcXY const a(int(g.next() % 3), int(g.next() % 3));
                        IgcXY const b(int(g.next() % 3), int(g.next() % 3));
                        IgcRect const s2(sr.mn() + a, sr.mx() - b);
                        if (!s2.isEmpty())
                            sr = s2;
                    }
                    if (sr.isEmpty())
                        sr = R(0, 0, 1, 1);
                    // One store holds the source and, for variant 2, the
                    // destination to its right; the views start off its grid.
                    int const gap = 5 + int(g.next() % 3), lead = 1 + int(g.next() % 5);
                    IgcRect const whole(IgcXY(sr.mn().x - lead, std::min(sr.mn().y, dr.mn().y) - 2),
                                        IgcXY(sr.mx().x + gap + w + 4, std::max(sr.mx().y, dr.mx().y) + 3));
                    IrsRas big = Make(t.id, whole, alpha);
                    FillWith(big, [&](int, int, int) { return RandomSample(g, map); });
                    if (alpha)
                        FillWith(big.alphaBuf(), [&](int, int, int) { return double(g.next() % 256); });
                    IrsRas src = big;
                    src.rect(sr);
                    IrsRas dst;
                    if (variant == 2) {
                        dst = big;
                        IgcRect const beside(IgcXY(sr.mx().x + gap, dr.mn().y),
                                             IgcXY(sr.mx().x + gap + w, dr.mx().y));
                        dst.rect(beside);
                        dst.pos(dr.mn());
                    } else {
                        IrsRas d = Make(t.id, R(dr.mn().x - 1, dr.mn().y, dr.mx().x + 2, dr.mx().y), alpha);
                        dst = d;
                        dst.rect(dr);
                    }
                    SCOPED_TRACE(testing::Message() << Irs::Str(f) << " " << Irs::Str(t.id) << " matrix " << sc.a << ","
                                                    << sc.b << "," << sc.c << "," << sc.d << " width " << w << " height "
                                                    << hd << " variant " << variant << " alpha " << alpha << " plain "
                                                    << plain);
                    IrsAffine(dst, f, m, src);
                    RefPlane const colour{src, n, map};
                    int const na = alpha ? src.bufRawConst()->alphaNumComps() : 0;
                    RefPlane const alphaPlane{alpha ? IrsRasConst(src.alphaBuf()) : IrsRasConst(), na, Irs::Normal8};
                    Expected const e = Reference(dst, f, m, colour, alpha ? &alphaPlane : nullptr);
                    ASSERT_EQ(Samples(dst, n), e.colour);
                    if (alpha) {
                        ASSERT_EQ(Samples(dst.alphaBuf(), na), e.alpha);
                    }
                }
    }
}

TEST(IrsAffine, EightBitRowsAgreeWithTheSlowReference)
{
    EightBitRowsAgreeWithTheSlowReference(false);
}

TEST(IrsAffine, DISABLED_EightBitRowsAgreeWithTheSlowReferenceEveryCase)
{
    EightBitRowsAgreeWithTheSlowReference(true);
}

// A store over caller memory that starts lead bytes into its block (off any
// alignment) and ends at its last sample, rows stride samples apart; the
// alpha plane likewise.
struct CallerStore {
    std::vector<IgcUChar> colour, alpha;  // the blocks, kept for comparison
    IrsRas ras;
};

void MakeCallerStore(CallerStore& c, Irs::PixelTypeId id, IgcRect const& r, bool alpha, Lcg& g)
{
    IrsPixelType const t(id);
    int const n = t.numComps(), na = alpha ? t.alphaNumComps() : 0;
    auto block = [&](std::vector<IgcUChar>& v, int comps, IgcXY& incs) {
        int const lead = int(g.next() % 16), extra = int(g.next() % 6);
        std::ptrdiff_t const stride = std::ptrdiff_t(r.width()) * comps + extra;
        std::ptrdiff_t const bytes = r.isEmpty() ? 0 : (r.height() - 1) * stride + std::ptrdiff_t(r.width()) * comps;
        v.resize(size_t(lead + bytes));
        for (IgcUChar& b : v)
            b = IgcUChar(g.next());
        // The exact end: the vector holds no spare capacity.
        v.shrink_to_fit();
        incs = IgcXY(comps, int(stride));
        IrsBufP p;
        p.c() = v.data() + lead;
        return p;
    };
    IgcXY incs, aincs;
    IrsBufP const m = block(c.colour, n, incs);
    IrsSpec const spec(t, r, 1.0);
    if (alpha) {
        IrsBufP const am = block(c.alpha, na, aincs);
        c.ras = IrsCreateRasterAlpha(spec, incs, &m, aincs, &am);
        // The store set its alpha to one: random values again.
        for (IgcUChar& b : c.alpha)
            b = IgcUChar(g.next());
    } else {
        c.ras = IrsCreateRaster(spec, incs, &m);
    }
}

// The 8-bit bilinear rows of turns and shears against the plain per-pixel
// step, byte for byte over the whole destination blocks: one to four
// samples, the DS228 limits, one and three alpha samples, widths 0 to 33 and
// about 256, sources that miss the margin (padded) and sources over caller
// memory that end at their last sample, so that a read past a tap faults.
// The exact shears have every position a multiple of 2^-14, so that the
// source is exactly the walk's tap range and its last pixel reads the
// block's last byte.
TEST(IrsAffine, TurnedBilinearRowsMatchThePlainStep)
{
    struct Type {
        Irs::PixelTypeId id;
        bool alpha;
    } const types[] = {{Irs::BW, false},   {Irs::BW, true},       {Irs::GenericTwo, false},
                       {Irs::RGB, false},  {Irs::RGB, true},      {Irs::RGB3A, true},
                       {Irs::CMYK, false}, {Irs::CMYK228, false}, {Irs::CMYK228, true}};
    double const c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    double const c100 = std::cos(-1.75), s100 = std::sin(-1.75), c3 = std::cos(0.05), s3 = std::sin(0.05);
    double const st = 37.0 / 128, tt = 19.0 / 128;
    struct Case {
        double a, b, c, d, e, f;
        bool exact;
    } const cases[] = {
        {c30, s30, -s30, c30, 0.3, -0.2, false},
        {0.6 * c100, 0.6 * s100, -0.6 * s100, 0.6 * c100, 1.1, 0, false},
        {1.7 * c3, 1.7 * s3, -1.7 * s3, 1.7 * c3, 0, 0.45, false},
        {1, 0, 0.4, 1, 0.2, 0, false},
        {0.8, -0.35, 0, 1.1, 0, 0.6, false},
        // Inverses (1, t; s, 1 + s t) and (0.5, 0.125; 0.25, 2.0625): every
        // step positive, so the last pixel holds the largest taps.
        {1 + st * tt, -tt, -st, 1, 0.375, -1.25, true},
        {2.0625, -0.125, -0.25, 0.5, 2.5, 0.75, true},
    };
    int const heights[] = {1, 2, 3, 6};
    std::vector<int> widths;
    for (int w = 0; w <= 33; ++w)
        widths.push_back(w);
    widths.insert(widths.end(), {255, 256, 257});
    struct PlainRestore {
        ~PlainRestore() { IrsOpAffine::Test_PlainTurnedRows(false); }
    } restore;
    Lcg g(20261229);
    for (Type const& t : types)
        for (Case const& k : cases)
            for (int w : widths) {
                IgcMat3x2 const m(k.a, k.b, k.c, k.d, k.e, k.f);
                int const x0 = int(g.next() % 7) - 3, y0 = int(g.next() % 5) - 2;
                int const h = heights[(w + int(&k - cases)) % 4];
                IgcRect const dr = R(x0, y0, x0 + w, y0 + h);
                IgcRect sr = IrsOpAffinePreimageBounds(Irs::Bilinear, dr, m);
                bool const trim = !k.exact && g.next() % 3 == 0;
                if (trim && !sr.isEmpty()) {
                    IgcRect const s2(sr.mn() + IgcXY(int(g.next() % 3), int(g.next() % 3)),
                                     sr.mx() - IgcXY(int(g.next() % 3), int(g.next() % 3)));
                    if (!s2.isEmpty())
                        sr = s2;
                }
                if (sr.isEmpty())
                    sr = R(0, 0, 1, 1);
                CallerStore src;
                MakeCallerStore(src, t.id, sr, t.alpha, g);
                SCOPED_TRACE(testing::Message() << Irs::Str(t.id) << " alpha " << t.alpha << " matrix " << k.a << ","
                                                << k.b << "," << k.c << "," << k.d << " width " << w << " height " << h
                                                << " trim " << trim);
                // Both destinations start as the same bytes around the rect.
                IgcRect const around(dr.mn() - IgcXY(1, 1), dr.mx() + IgcXY(2, 1));
                CallerStore out[2];
                Lcg const fill = g;
                for (int plain = 0; plain < 2; ++plain) {
                    Lcg same = fill;
                    MakeCallerStore(out[plain], t.id, around, t.alpha, same);
                    if (plain == 1)
                        g = same;
                    IrsRas dst = out[plain].ras;
                    dst.rect(dr);
                    IrsOpAffine::Test_PlainTurnedRows(plain == 1);
                    IrsAffine(dst, Irs::Bilinear, m, src.ras);
                }
                IrsOpAffine::Test_PlainTurnedRows(false);
                ASSERT_EQ(out[0].colour, out[1].colour);
                ASSERT_EQ(out[0].alpha, out[1].alpha);
            }
}

// Sources and destinations that are parts of larger stores, with their
// origins moved: the result equals that from and into compact copies, and
// no pixel of the destination's store outside its rect changes.
TEST(IrsAffine, PartsOfLargerStores)
{
    struct Type {
        Irs::PixelTypeId id;
        bool alpha;
        int levels;
    } const types[] = {{Irs::BW, true, 256},   {Irs::RGB, true, 256},  {Irs::RGB16, true, 256},
                       {Irs::RGBD, true, 256}, {Irs::CMYK228, true, 256}, {Irs::BW1, false, 2},
                       {Irs::BW2, false, 4},   {Irs::BW4, false, 16},  {Irs::GenericSix, false, 256}};
    Irs::FilterId const filters[] = {Irs::FourierBox, Irs::Bilinear, Irs::Biquadric, Irs::Lanczos2, Irs::Lanczos3};
    Lcg g(77);
    for (int round = 0; round < 120; ++round) {
        Type const t = types[g.next() % std::size(types)];
        Irs::FilterId const f = filters[g.next() % std::size(filters)];
        IgcMat3x2 m;
        m.rot(double(g.next() % 1000) / 150);
        double const sc = 0.3 + double(g.next() % 100) / 30;
        m = m * IgcMat3x2(sc, 0, 0, sc, (int(g.next() % 400) - 200) / 7.0, (int(g.next() % 400) - 200) / 7.0);
        bool const alpha = t.alpha && g.next() % 2 == 0;
        int const n = IrsPixelType(t.id).numComps();
        IrsRas big = Make(t.id, R(-40, -40, 60, 60), alpha);
        FillWith(big, [&](int, int, int) { return double(g.next() % unsigned(t.levels)); });
        if (alpha)
            FillWith(big.alphaBuf(), [&](int, int, int) { return double(g.next() % 256); });
        int const sx = int(g.next() % 30) - 35, sy = int(g.next() % 30) - 35;
        IgcRect const sr = R(sx, sy, sx + 1 + int(g.next() % 40), sy + 1 + int(g.next() % 40));
        IrsRas view = big;
        view.rect(sr);
        view.pos(sr.mn() + IgcXY(int(g.next() % 50) - 25, int(g.next() % 50) - 25));
        IrsRas copy = Make(t.id, view.rect(), alpha);
        copy.copyFrom(view);
        IrsRas dbig = Make(t.id, R(-30, -30, 30, 30), alpha);
        FillWith(dbig, [](int, int, int) { return 1.0; });
        if (alpha)
            FillWith(dbig.alphaBuf(), [](int, int, int) { return 3.0; });
        int const dx = int(g.next() % 40) - 25, dy = int(g.next() % 40) - 25;
        IgcRect const dr = R(dx, dy, dx + int(g.next() % 15), dy + int(g.next() % 15));
        IrsRas dv = dbig;
        dv.rect(dr);
        dv.pos(dr.mn() + IgcXY(int(g.next() % 50) - 25, int(g.next() % 50) - 25));
        IrsRas ref = Make(t.id, dv.rect(), alpha);
        SCOPED_TRACE(testing::Message() << "round " << round << " " << Irs::Str(t.id) << " " << Irs::Str(f));
        IrsAffine(dv, f, m, view);
        IrsAffine(ref, f, m, copy);
        EXPECT_EQ(Samples(dv, n), Samples(ref, n));
        if (alpha) {
            EXPECT_EQ(Samples(dv.alphaBuf(), 1), Samples(ref.alphaBuf(), 1));
        }
        for (int y = -30; y < 30; ++y)
            for (int x = -30; x < 30; ++x) {
                if (x >= dr.mn().x && x < dr.mx().x && y >= dr.mn().y && y < dr.mx().y)
                    continue;
                for (int c = 0; c < n; ++c)
                    ASSERT_EQ(Get(dbig, x, y, c), 1.0) << x << "," << y;
                if (alpha) {
                    ASSERT_EQ(GetAlpha(dbig, x, y), 3.0) << x << "," << y;
                }
            }
    }
}

}  // namespace

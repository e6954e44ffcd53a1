// Windowed affine kernels: worked sums of the filter entries, truncation and
// limits per map, and every member against the weighted sum written out over
// random windows with uneven pixel and row increments.

#include "IrsOp/IrsAffineKernels.h"

#include "IrsRasTestStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Samples are addressed by row i, column j and component c. Padding between pixels and after each
// row keeps fill, so a kernel that steps wrongly picks up foreign values once the taps hold
// something else.
template <class S>
struct Window {
    // A k x k window of n-component pixels at pixel increment xInc (>= n) and
    // row increment rowInc, filled with fill.
    Window(int n_, int k_, int xInc_, int rowInc_, S fill)
        : n(n_), k(k_), xInc(xInc_), rowInc(rowInc_), data(size_t(rowInc_) * k_ + 8, fill) {}
    S& at(int i, int j, int c) { return data[size_t(i) * rowInc + j * xInc + c]; }
    // Step from the last pixel of a row to the first of the next, because the walk has already
    // made k - 1 steps of xInc. With k = 4, xInc = 4 and rowInc = 19 it is 19 - 12 = 7.
    int rowSkip() const { return rowInc - (k - 1) * xInc; }
    int n, k, xInc, rowInc;
    std::vector<S> data;
};

template <int n, int k, class map, class S, class W>
std::vector<S> Apply(Window<S>& win, W const* weights)
{
    // 77 is a marker: a component the kernel leaves unwritten shows up as 77. apply_ takes the
    // addresses of the two pointers, so it gets local copies here.
    std::vector<S> out(n, S(77));
    S* d = out.data();
    S const* s = win.data.data();
    IrsAffine_k_<n, k, map>::apply_(&d, &s, win.xInc, win.rowSkip(), weights);
    return out;
}

// Entries lie row phase first, 128 column phases to a row phase, nCoefs weights each: (64, 64) is
// entry 64 * 128 + 64 = 8256. A weight byte is stored with 127 added, so 127 means zero and 255
// means 128, which is a factor of one.
unsigned char const* Entry8(IrsKernelGroup const& g, int py, int px)
{
    return g.ki + (py * 128 + px) * g.nCoefs;
}
float const* EntryF(IrsKernelGroup const& g, int py, int px)
{
    return g.kf + (py * 128 + px) * g.nCoefs;
}

// At these phases the whole weight rests on one tap, so the result must equal that sample exactly.
// The other taps hold a different value, and any weight leaking to them would shift the result.
// The three-tap filter is centred at phase 64; the six-tap one reaches tap (3, 3) at phase 127.
TEST(IrsAffineKernels, MiddleTapOfTheIdentityEntries)
{
    IrsKernelGroup const bq(Irs::Biquadric);
    Window<unsigned char> w8(1, 3, 1, 3, 9);
    w8.at(1, 1, 0) = 201;
    EXPECT_EQ((Apply<1, 3, IgcMapNormal8>(w8, Entry8(bq, 64, 64))[0]), 201);
    Window<unsigned char> wds(1, 3, 1, 3, 28);
    wds.at(1, 1, 0) = 140;
    EXPECT_EQ((Apply<1, 3, IgcMapDS228>(wds, Entry8(bq, 64, 64))[0]), 140);
    Window<uint16_t> w16(1, 3, 1, 3, 9);
    w16.at(1, 1, 0) = 40001;
    EXPECT_EQ((Apply<1, 3, IgcMapNormal16>(w16, EntryF(bq, 64, 64))[0]), 40001);

    IrsKernelGroup const l3(Irs::Lanczos3);
    Window<uint16_t> w6(1, 6, 1, 6, 1000);
    w6.at(3, 3, 0) = 54321;
    EXPECT_EQ((Apply<1, 6, IgcMapNormal16>(w6, EntryF(l3, 127, 127))[0]), 54321);
    Window<unsigned char> w6b(1, 6, 1, 6, 90);
    w6b.at(3, 3, 0) = 17;
    EXPECT_EQ((Apply<1, 6, IgcMapNormal8>(w6b, Entry8(l3, 127, 127))[0]), 17);
}

TEST(IrsAffineKernels, EightBitTruncatesAndClamps)
{
    IrsKernelGroup const bq(Irs::Biquadric);
    Window<unsigned char> w(1, 3, 1, 3, 0);
    // With equal weights of 32 on these four taps the sum is 32 * (3 * 255 + 254) = 32608, and
    // 32608 / 128 = 254.75 is cut to 254. Rounding would give 255.
    w.at(0, 0, 0) = w.at(0, 1, 0) = w.at(1, 0, 0) = 255;
    w.at(1, 1, 0) = 254;
    EXPECT_EQ((Apply<1, 3, IgcMapNormal8>(w, Entry8(bq, 0, 0))[0]), 254);
    // The same four taps now give 96 / 128 = 0.75, which is cut to 0.
    w.at(0, 0, 0) = w.at(0, 1, 0) = w.at(1, 0, 0) = 1;
    w.at(1, 1, 0) = 0;
    EXPECT_EQ((Apply<1, 3, IgcMapNormal8>(w, Entry8(bq, 0, 0))[0]), 0);

    IrsKernelGroup const l2(Irs::Lanczos2);
    struct Case {
        int row[4];
        int want;
    };
    // Row phase 127 puts the weight on tap row 2, and column phase 63 lies halfway between taps 1
    // and 2. The two middle weights together come to 1.125 and the outer two to -0.125, so the
    // first case overshoots 255 and the second falls below 0. Both must be limited, not wrapped to
    // a byte.
    for (Case c : {Case{{0, 255, 255, 0}, 255}, Case{{255, 0, 0, 255}, 0}}) {
        Window<unsigned char> v(1, 4, 1, 4, 0);
        for (int j = 0; j < 4; ++j)
            v.at(2, j, 0) = (unsigned char)c.row[j];
        EXPECT_EQ((Apply<1, 4, IgcMapNormal8>(v, Entry8(l2, 127, 63))[0]), c.want);
    }
    Window<uint16_t> v16(1, 4, 1, 4, 0);
    v16.at(2, 1, 0) = v16.at(2, 2, 0) = 65535;
    EXPECT_EQ((Apply<1, 4, IgcMapNormal16>(v16, EntryF(l2, 127, 63))[0]), 65535);
}

// Single-weight entries give exact product sums.
TEST(IrsAffineKernels, SixTapLimitsOfTheProductSum)
{
    struct Case {
        int sample, weight;  // decoded weight at tap 0, all others 0
        int normal8, ds228;
    };
    Case const cases[] = {
        {127, 1, 0, 28},      // 127 / 128 floors to 0
        {127, -1, 0, 28},     // -127: floor -1, limited
        {200, 1, 1, 28},      // 200 / 128 = 1.56
        {255, 128, 255, 228}, // 32640
        {40, 128, 40, 40},
        {229, 128, 229, 228},
    };
    for (Case const& c : cases) {
        // Filling with 127 makes all 36 weights zero, so only tap 0 contributes. Weights from -127
        // to 128 fit the byte.
        std::vector<unsigned char> wt(36, 127);
        wt[0] = (unsigned char)(c.weight + 127);
        Window<unsigned char> w(1, 6, 1, 6, 0);
        w.at(0, 0, 0) = (unsigned char)c.sample;
        EXPECT_EQ((Apply<1, 6, IgcMapNormal8>(w, wt.data())[0]), c.normal8) << c.sample << " " << c.weight;
        EXPECT_EQ((Apply<1, 6, IgcMapDS228>(w, wt.data())[0]), c.ds228) << c.sample << " " << c.weight;
    }
    IrsKernelGroup const l3(Irs::Lanczos3);
    // A flat window must come back unchanged, which needs weights that add up to exactly 128.
    // DS228 then limits the same sums, so 0 becomes 28 and 255 becomes 228 in each of the three
    // components.
    for (int fill : {0, 255}) {
        Window<unsigned char> w(3, 6, 3, 18, (unsigned char)fill);
        std::vector<unsigned char> const n8 = Apply<3, 6, IgcMapNormal8>(w, Entry8(l3, 40, 90));
        std::vector<unsigned char> const ds = Apply<3, 6, IgcMapDS228>(w, Entry8(l3, 40, 90));
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(n8[c], fill);
            EXPECT_EQ(ds[c], fill == 0 ? 28 : 228);
        }
    }
    Window<unsigned char> w28(1, 6, 1, 6, 28);
    EXPECT_EQ((Apply<1, 6, IgcMapDS228>(w28, Entry8(l3, 13, 101))[0]), 28);
}

TEST(IrsAffineKernels, SixTapSixteenBitLimits)
{
    struct Case {
        float weight;
        int want;
    };
    // The 16-bit map rounds where the 8-bit maps truncate: half of 65535 is 32767.5 and becomes
    // 32768. Negative sums stop at 0 and sums above one at 65535.
    for (Case c : {Case{1.0f, 65535}, Case{0.5f, 32768}, Case{-0.01f, 0}, Case{0.0f, 0}, Case{1.5f, 65535}}) {
        std::vector<float> wt(36, 0.0f);
        // Index 7 is row 1, column 1 of the six-wide window (1 * 6 + 1), matching the sample set
        // below.
        wt[7] = c.weight;
        Window<uint16_t> w(1, 6, 1, 6, 0);
        w.at(1, 1, 0) = 65535;
        EXPECT_EQ((Apply<1, 6, IgcMapNormal16>(w, wt.data())[0]), c.want) << c.weight;
    }
}

// The weighted sums written out per tap, over the real entries, for every
// member shape, with pixel increments above n and padded rows.
template <int n, int k>
void CheckAgainstSums(Irs::FilterId f, std::mt19937& rng)
{
    IrsKernelGroup const g(f);
    std::uniform_int_distribution<int> ph(0, 127), v8(0, 255), v16(0, 65535);
    for (int trial = 0; trial < 20; ++trial) {
        int const py = ph(rng), px = ph(rng);
        // Odd trials leave one unused sample between pixels, and rows carry at least three spare
        // samples. These stay 0 while the taps are random, so a wrong increment changes the sums.
        int const xInc = n + trial % 2, rowInc = k * xInc + 3;
        Window<unsigned char> a(n, k, xInc, rowInc, 0), ds(n, k, xInc, rowInc, 0);
        Window<uint16_t> b(n, k, xInc, rowInc, 0);
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j)
                for (int c = 0; c < n; ++c) {
                    a.at(i, j, c) = (unsigned char)v8(rng);
                    // Samples stay within 28 to 228, the range of the map, but negative weights
                    // can still push the sum outside it.
                    ds.at(i, j, c) = (unsigned char)(28 + v8(rng) % 201);
                    b.at(i, j, c) = (uint16_t)v16(rng);
                }
        unsigned char const* e8 = Entry8(g, py, px);
        float const* ef = EntryF(g, py, px);
        std::vector<unsigned char> const r8 = Apply<n, k, IgcMapNormal8>(a, e8);
        std::vector<unsigned char> const rd = Apply<n, k, IgcMapDS228>(ds, e8);
        std::vector<uint16_t> const r16 = Apply<n, k, IgcMapNormal16>(b, ef);
        for (int c = 0; c < n; ++c) {
            long s8 = 0, sd = 0;
            double s16 = 0;
            for (int i = 0; i < k; ++i)
                for (int j = 0; j < k; ++j) {
                    s8 += long(a.at(i, j, c)) * (e8[i * k + j] - 127);
                    sd += long(ds.at(i, j, c)) * (e8[i * k + j] - 127);
                    // The 16-bit result is compared exactly, so the reference scales samples to
                    // 0..1 and accumulates with fma in row order. Another order could round
                    // differently and tip a value across a rounding boundary.
                    s16 = std::fma(b.at(i, j, c) / 65535.0, double(ef[i * k + j]), s16);
                }
            // Floor, not integer division, which would round negative sums towards zero: -127 /
            // 128 must give -1 before the limits apply.
            long const q8 = long(std::floor(s8 / 128.0)), qd = long(std::floor(sd / 128.0));
            ASSERT_EQ(r8[c], std::clamp(q8, 0L, 255L)) << n << " " << k << " " << py << " " << px;
            ASSERT_EQ(rd[c], std::clamp(qd, 28L, 228L));
            long const q16 = s16 <= 0 ? 0 : s16 >= 1 ? 65535 : long(std::fma(s16, 65535.0, 0.5));
            ASSERT_EQ(r16[c], q16);
        }
    }
}

TEST(IrsAffineKernels, EveryMemberAgainstTheWeightedSums)
{
    // One generator with a fixed seed runs through the calls below, so adding or reordering a call
    // changes the data of those after it.
    std::mt19937 rng(12345);
    CheckAgainstSums<1, 3>(Irs::Biquadric, rng);
    CheckAgainstSums<3, 3>(Irs::Biquadric, rng);
    CheckAgainstSums<4, 3>(Irs::Biquadric, rng);
    CheckAgainstSums<5, 3>(Irs::Biquadric, rng);
    CheckAgainstSums<1, 4>(Irs::Lanczos2, rng);
    CheckAgainstSums<2, 4>(Irs::Lanczos2, rng);
    CheckAgainstSums<3, 4>(Irs::Lanczos2, rng);
    CheckAgainstSums<4, 4>(Irs::Lanczos2, rng);
    CheckAgainstSums<6, 4>(Irs::Lanczos2, rng);
    CheckAgainstSums<1, 6>(Irs::Lanczos3, rng);
    CheckAgainstSums<3, 6>(Irs::Lanczos3, rng);
    CheckAgainstSums<5, 6>(Irs::Lanczos3, rng);
    CheckAgainstSums<6, 6>(Irs::Lanczos3, rng);
}

}  // namespace

namespace {

using Fx = IgcFixedPoint<17>;

// Takes raw positions with 17 fractional bits, so 131072 is one pixel. The values are narrowed to
// 32 bits and must fit.
IrsXY_<Fx> P(int64_t x, int64_t y)
{
    return IrsXY_<Fx>{Fx::Raw(int32_t(x)), Fx::Raw(int32_t(y))};
}

// A double raster at (0, 0) with its alpha plane, both filled from f.
IrsRas MakeDouble(Irs::PixelTypeId pt, IgcXY dim, double (*f)(int, int, int), bool alpha)
{
    int const n = IrsPixelType(pt).numComps();
    // The raster returned takes over the store through the smart pointer. Pixels are packed, n
    // samples apart, with no row padding.
    auto* store = new IrsRasTest::TestStore(pt, dim, IgcXY(n, n * dim.x));
    store->alphaOn = alpha;
    for (int y = 0; y < dim.y; ++y)
        for (int x = 0; x < dim.x; ++x)
            for (int c = 0; c < n; ++c) {
                store->colour.set(x, y, c, f(x, y, c));
                // Alpha is filled even when it is switched off, and differs from the colour for
                // the values used here, so reading the wrong plane shows up.
                store->alpha.set(x, y, c, f(x, y, c) * 0.5 + 3);
            }
    return IrsRas(IgcSmartPointer<IrsBuf>(store));
}

// Repeatable values from -1 to 2.996. They go below 0 and above 1 so that any limiting of doubles
// would be noticed.
double Noise(int x, int y, int c)
{
    return double((x * 7919 + y * 104729 + c * 31) % 1000) / 250.0 - 1.0;
}

// Σ sample × weight written out per tap, for the colour or alpha plane.
double RefSum(IrsRasTest::TestStore const& s, bool alpha, int k, int64_t x, int64_t y, int c,
              IrsKernelGroup const& g)
{
    // Bits 10 to 16 of a position select the phase and the bits above them the first tap. 3 *
    // 131072 + 77777 starts at pixel 3 with phase 77777 >> 10 = 75. Taps are not clamped to the
    // raster, so callers must keep the whole window inside it.
    float const* w = g.kf + ((((y >> 10) & 127) * 128 + ((x >> 10) & 127)) * g.nCoefs);
    IrsRasTest::Plane const& p = alpha ? s.alpha : s.colour;
    double acc = 0;
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j)
            acc = std::fma(p.get(int(x >> 17) + j, int(y >> 17) + i, c), double(w[i * k + j]), acc);
    return acc;
}

TEST(IrsAffineKernels, DoubleRunOfTheWorkedEntry)
{
    IrsKernelGroup const l2(Irs::Lanczos2);
    IrsRas const src = MakeDouble(
        Irs::BWD, IgcXY(4, 4), [](int x, int y, int) { return y == 2 && (x == 1 || x == 2) ? 1.0 : 0.0; }, false);
    double out[3] = {-7, -7, -7};
    double* d = out;
    // The position has whole part 0 and phases 63 and 127, so the two ones at (1, 2) and (2, 2)
    // meet the middle weights. The tolerance allows for weights held as floats.
    IrsAffine_k_<1, 4, IgcMapDouble>::applyRun(&d, 1, nullptr, 0, P(63 << 10, 127 << 10), 1, src, P(0, 0), 0, l2);
    EXPECT_NEAR(out[0], 1.125, 1e-6);
    EXPECT_EQ(out[1], -7);
    // With a count of zero, the earlier result and the marker after it must both still stand.
    IrsAffine_k_<1, 4, IgcMapDouble>::applyRun(&d, 1, nullptr, 0, P(63 << 10, 127 << 10), 0, src, P(0, 0), 0, l2);
    EXPECT_NEAR(out[0], 1.125, 1e-6);
    EXPECT_EQ(out[1], -7);
}

TEST(IrsAffineKernels, DoubleRunsAgainstTheSums)
{
    struct Case {
        int64_t sx, sy, dx, dy;
        int count;
        int alphaCount;
    };
    Case const cases[] = {
        {131072, 2 * 131072, 131072, 0, 6, 0},                         // one source pixel per destination pixel
        {131072 + 1023, 2 * 131072 + 1023, 131072, 0, 6, 1},           // bits below 10 take no part
        {3 * 131072 + 77777, 131072 + 5555, 0, 131072, 5, 3},           // down a column
        {4 * 131072 + 99999, 3 * 131072 + 12345, -40000, 51234, 7, 3},  // a rotated line
    };
    IrsKernelGroup const g2(Irs::Lanczos2);
    IrsRas const src = MakeDouble(Irs::RGBD, IgcXY(14, 14), Noise, true);
    auto const& store = static_cast<IrsRasTest::TestStore const&>(*src.bufRawConst());
    for (Case const& c : cases) {
        // Destination pixels are six samples apart though only three are written, and six more
        // follow the last pixel. The -9 markers reveal writes into either space.
        std::vector<double> out(size_t(3 * 2 * c.count + 6), -9), al(size_t(3 * c.count + 6), -9);
        double* d = out.data();
        double* a = al.data();
        IrsAffine_k_<3, 4, IgcMapDouble>::applyRun(&d, 6, &a, 3, P(c.sx, c.sy), c.count, src, P(c.dx, c.dy),
                                                   c.alphaCount, g2);
        // The run must leave the caller's destination pointer where it was, so a caller has to
        // advance it for itself.
        EXPECT_EQ(d, out.data());
        for (int i = 0; i < c.count; ++i) {
            int64_t const x = c.sx + i * c.dx, y = c.sy + i * c.dy;
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(out[size_t(6 * i + k)], RefSum(store, false, 4, x & ~int64_t(1023), y & ~int64_t(1023), k, g2))
                    << c.sx << " " << i << " " << k;
                EXPECT_EQ(out[size_t(6 * i + 3 + k)], -9);  // between pixels: untouched
                // Only the first alphaCount alpha components are written; with a count of 1 the
                // other two keep -9.
                double const wantA = k < c.alphaCount ? RefSum(store, true, 4, x, y, k, g2) : -9;
                EXPECT_EQ(al[size_t(3 * i + k)], wantA) << c.sx << " " << i << " " << k;
            }
        }
        for (double v : std::vector<double>(out.begin() + 6 * c.count, out.end()))
            EXPECT_EQ(v, -9);
    }
}

TEST(IrsAffineKernels, SixTapDoubleRunTakesAnyOtherAlphaCountAsThree)
{
    IrsKernelGroup const g3(Irs::Lanczos3);
    IrsRas const src = MakeDouble(Irs::RGBD, IgcXY(10, 10), Noise, true);
    auto const& store = static_cast<IrsRasTest::TestStore const&>(*src.bufRawConst());
    std::vector<double> out(6, -9), al(6, -9);
    double* d = out.data();
    double* a = al.data();
    // An alpha count of 2 is passed, yet three alpha samples per pixel are expected, so the alpha
    // buffer needs room for three.
    IrsAffine_k_<3, 6, IgcMapDouble>::applyRun(&d, 3, &a, 3, P(70000, 300000), 2, src, P(131072, 9000), 2, g3);
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(out[size_t(3 * i + k)], RefSum(store, false, 6, 70000 + i * 131072, 300000 + i * 9000, k, g3));
            EXPECT_EQ(al[size_t(3 * i + k)], RefSum(store, true, 6, 70000 + i * 131072, 300000 + i * 9000, k, g3));
        }
}

}  // namespace

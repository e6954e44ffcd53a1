// The steps' rows as plans lay them out (tight pixels, three components
// padded to four), against formulas written here: every sample value, odd
// row lengths, starts off any vector alignment, and the bytes between pixels
// left as they were.

#include "Irs/IrsCKR_LUT.h"
#include "Irs/IrsConvColor.h"
#include "Irs/IrsConvCopy.h"
#include "Irs/IrsConvMap.h"
#include "Irs/IrsConvShuffle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr int Lengths[] = {1, 2, 3, 5, 17, 31, 255, 1001};
// Elements the rows start after the start of their memory.
constexpr int Starts[] = {0, 1, 3};

template <class T>
constexpr T Sentinel()
{
    if constexpr (std::is_floating_point_v<T>)
        return T(-1234.5);
    else
        return T(0xA5A5);
}

// One layout: pixels of ni samples every si elements in, no samples every so
// elements out.
struct Layout {
    int ni, si, no, so;
};

// Runs step over rows of every length and start, the input's samples taken
// in turn from values, and checks each output pixel against ref and every
// element the step must not write against the sentinel it was given.
template <class In, class Out>
void Check(IrsConvFP step, IrsConvArgU arg, Layout l, std::vector<In> const& values,
           std::function<void(In const*, Out*)> const& ref)
{
    std::size_t next = 0;
    for (int length : Lengths)
        for (int start : Starts) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", start " << start);
            // Rows enough that every value passes through at least once in
            // the longer rows.
            std::size_t const perRow = std::size_t(length) * l.ni;
            std::size_t const rows = std::max<std::size_t>(1, std::min<std::size_t>(64, values.size() / perRow + 1));
            for (std::size_t row = 0; row < rows; ++row) {
                std::vector<In> in(std::size_t(start) + std::size_t(length) * l.si + 4, Sentinel<In>());
                std::vector<Out> out(std::size_t(start) + std::size_t(length) * l.so + 4, Sentinel<Out>());
                for (int p = 0; p < length; ++p)
                    for (int j = 0; j < l.ni; ++j)
                        in[start + std::size_t(p) * l.si + j] = values[next++ % values.size()];
                IrsConvPAndI const o{out.data() + start, 0, l.so};
                IrsConvConstPAndI const i(in.data() + start, 0, l.si), alpha;
                step(&o, &i, &alpha, length, &arg);
                std::vector<Out> want(out.size(), Sentinel<Out>());
                for (int p = 0; p < length; ++p)
                    ref(&in[start + std::size_t(p) * l.si], &want[start + std::size_t(p) * l.so]);
                for (std::size_t k = 0; k < out.size(); ++k) {
                    bool const same = std::is_floating_point_v<Out> ? std::memcmp(&out[k], &want[k], sizeof(Out)) == 0
                                                                    : out[k] == want[k];
                    if (!same)
                        FAIL() << "element " << k << ": " << +out[k] << ", want " << +want[k];
                }
            }
        }
}

template <class T>
std::vector<T> Every()
{
    std::vector<T> v(std::size_t(std::numeric_limits<T>::max()) + 1);
    for (std::size_t k = 0; k < v.size(); ++k)
        v[k] = T(k);
    return v;
}

IrsConvArgU Comps(int n) { return IrsConvArgU{n, Irs::Normal8}; }
IrsConvArgU InMap(Irs::Map m) { return IrsConvArgU{0, m}; }

// The layouts of the map and copy steps: n components tight, and three in
// pixels of four on either side.
std::vector<Layout> MapLayouts()
{
    return {{1, 1, 1, 1}, {3, 3, 3, 3}, {4, 4, 4, 4}, {3, 4, 3, 3}, {3, 3, 3, 4}, {3, 4, 3, 4}, {3, 5, 3, 3}};
}

TEST(IrsConvFixedRow, Normal8ToNormal16RepeatsTheByte)
{
    for (Layout const& l : MapLayouts()) {
        SCOPED_TRACE(testing::Message() << "in " << l.si << ", out " << l.so);
        Check<uint8_t, uint16_t>(IrsConvMapNormal8ToNormal16, Comps(l.ni), l, Every<uint8_t>(),
                                 [&](uint8_t const* i, uint16_t* o) {
                                     for (int j = 0; j < l.ni; ++j)
                                         o[j] = uint16_t(i[j] << 8 | i[j]);
                                 });
    }
}

TEST(IrsConvFixedRow, Normal16ToNormal8RoundsHalfUp)
{
    for (Layout const& l : MapLayouts()) {
        SCOPED_TRACE(testing::Message() << "in " << l.si << ", out " << l.so);
        // v * 255 / 65535 = v / 257, to nearest with halves up.
        Check<uint16_t, uint8_t>(IrsConvMapNormal16ToNormal8, Comps(l.ni), l, Every<uint16_t>(),
                                 [&](uint16_t const* i, uint8_t* o) {
                                     for (int j = 0; j < l.ni; ++j)
                                         o[j] = uint8_t((2u * i[j] + 257u) / 514u);
                                 });
    }
}

TEST(IrsConvFixedRow, Normal8ToDoubleDividesBy255)
{
    for (Layout const& l : MapLayouts())
        Check<uint8_t, double>(IrsConvMapNormal8ToDouble, Comps(l.ni), l, Every<uint8_t>(),
                               [&](uint8_t const* i, double* o) {
                                   for (int j = 0; j < l.ni; ++j)
                                       o[j] = double(i[j]) / 255.0;
                               });
}

// Doubles near every code's rounding edge, the ends of the range and
// beyond, NaN and the infinities.
std::vector<double> Reals(int max)
{
    std::vector<double> v = {0.0,
                             -0.0,
                             -1e-300,
                             1.0,
                             std::nextafter(1.0, 2.0),
                             std::nextafter(1.0, 0.0),
                             -0.5,
                             2.0,
                             std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::denorm_min(),
                             -0.14,
                             1.135};
    for (int k = 0; k <= max; k += max > 255 ? 97 : 1) {
        double const edge = (k + 0.5) / max;
        for (double x : {double(k) / max, edge, std::nextafter(edge, 0.0), std::nextafter(edge, 2.0)})
            v.push_back(x);
    }
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(-0.2, 1.2);
    for (int k = 0; k < 4000; ++k)
        v.push_back(unit(rng));
    return v;
}

// x * max + 0.5 rounded once to a double, then truncated; outside 0..1 the
// ends of the range. The sum is formed exactly in integers (x is an integer
// over a power of two) and rounded to 53 significant bits, ties to even.
unsigned ToCode(double x, unsigned max)
{
    if (!(x >= 0.0))
        return 0;
    if (x > 1.0)
        return max;
    int e = 0;
    double const f = std::frexp(x, &e);  // x = f * 2^e, f in [0.5, 1)
    auto const m = static_cast<unsigned long long>(std::ldexp(f, 53));  // x = m * 2^(e - 53)
    int const shift = 53 - e;  // x = m / 2^shift, shift >= 53
    if (shift > 100)
        return 0;  // x * max + 0.5 < 1 by far
    // n / 2^(shift + 1) = x * max + 0.5 exactly.
    using U128 = unsigned __int128;
    U128 const n = (U128(m) * max << 1) + (U128(1) << shift);
    // The value lies in [0.5, max + 0.5]: a double there has 53 significant
    // bits, so the units of its last place are 2^(top - 52) for the top bit.
    int top = 127;
    while (!((n >> top) & 1))
        --top;
    int const drop = top - 52;  // bits of n below the last place
    U128 q = n;
    if (drop > 0) {
        U128 const unit = U128(1) << drop;
        U128 const rest = n & (unit - 1);
        q = n >> drop;
        if (rest > unit / 2 || (rest == unit / 2 && (q & 1)))
            ++q;
        q <<= drop;
    }
    return unsigned(q >> (shift + 1));
}

TEST(IrsConvFixedRow, DoubleIntoIntegerMapsRoundsOnce)
{
    for (Layout const& l : MapLayouts()) {
        SCOPED_TRACE(testing::Message() << "in " << l.si << ", out " << l.so);
        Check<double, uint8_t>(IrsConvMapDoubleToNormal8, Comps(l.ni), l, Reals(255), [&](double const* i, uint8_t* o) {
            for (int j = 0; j < l.ni; ++j)
                o[j] = uint8_t(ToCode(i[j], 255));
        });
        Check<double, uint16_t>(IrsConvMapDoubleToNormal16, Comps(l.ni), l, Reals(65535),
                                [&](double const* i, uint16_t* o) {
                                    for (int j = 0; j < l.ni; ++j)
                                        o[j] = uint16_t(ToCode(i[j], 65535));
                                });
    }
}

TEST(IrsConvFixedRow, DoubleIntoDS228MatchesTheWalkOfOtherLayouts)
{
    // The same samples through a layout no fast loop takes (pixels of five).
    std::vector<double> const reals = Reals(255);
    std::vector<uint8_t> walked(reals.size());
    {
        std::vector<double> in(reals.size() * 5);
        std::vector<uint8_t> out(reals.size() * 5);
        for (std::size_t k = 0; k < reals.size(); ++k)
            in[k * 5] = reals[k];
        IrsConvPAndI const o{out.data(), 0, 5};
        IrsConvConstPAndI const i(in.data(), 0, 5);
        IrsConvArgU const arg = Comps(1);
        IrsConvMapDoubleToDS228(&o, &i, nullptr, int(reals.size()), &arg);
        for (std::size_t k = 0; k < reals.size(); ++k)
            walked[k] = out[k * 5];
    }
    std::vector<uint8_t> tight(reals.size());
    IrsConvPAndI const o{tight.data(), 0, 1};
    IrsConvConstPAndI const i(reals.data(), 0, 1);
    IrsConvArgU const arg = Comps(1);
    IrsConvMapDoubleToDS228(&o, &i, nullptr, int(reals.size()), &arg);
    EXPECT_EQ(tight, walked);
    // A few codes worked by hand: 0.14 below zero is code 0, one is 228.
    std::size_t const zero = 0, one = 3;
    EXPECT_EQ(tight[zero], 28);
    EXPECT_EQ(tight[one], 228);
}

TEST(IrsConvFixedRow, CopiesMoveTheComponentsOnly)
{
    for (Layout const& l : MapLayouts()) {
        SCOPED_TRACE(testing::Message() << "in " << l.si << ", out " << l.so);
        Check<uint8_t, uint8_t>(IrsConvCopyNormal8, Comps(l.ni), l, Every<uint8_t>(),
                                [&](uint8_t const* i, uint8_t* o) { std::copy(i, i + l.ni, o); });
        Check<uint16_t, uint16_t>(IrsConvCopyNormal16, Comps(l.ni), l, Every<uint16_t>(),
                                  [&](uint16_t const* i, uint16_t* o) { std::copy(i, i + l.ni, o); });
    }
}

TEST(IrsConvFixedRow, ShufflesReorderAndFillWithTheMapZero)
{
    struct Case {
        char const* what;
        IrsConvFP f;
        Layout l;
        std::array<int, 4> pick;  // -1: zero
    } const cases[] = {
        {"RGB and BGR", IrsConvSwapRB, {3, 3, 3, 3}, {2, 1, 0, 0}},
        {"RGB from padded BGR", IrsConvSwapRB, {3, 4, 3, 3}, {2, 1, 0, 0}},
        {"padded RGB from BGR", IrsConvSwapRB, {3, 3, 3, 4}, {2, 1, 0, 0}},
        {"CMYK and YMCK", IrsConvSwapCY, {4, 4, 4, 4}, {2, 1, 0, 3}},
        {"M only into CMYK", IrsConvExpandMOnly, {1, 1, 4, 4}, {-1, 0, -1, -1}},
        {"K only into CMYK", IrsConvExpandKOnly, {1, 1, 4, 4}, {-1, -1, -1, 0}},
        {"Y only out of CMYK", IrsConvContractYOnly, {4, 4, 1, 1}, {2, 0, 0, 0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Check<uint8_t, uint8_t>(c.f, InMap(Irs::Normal8), c.l, Every<uint8_t>(), [&](uint8_t const* i, uint8_t* o) {
            for (int j = 0; j < c.l.no; ++j)
                o[j] = c.pick[j] < 0 ? 0 : i[c.pick[j]];
        });
        Check<uint16_t, uint16_t>(c.f, InMap(Irs::Normal16), c.l, Every<uint16_t>(),
                                  [&](uint16_t const* i, uint16_t* o) {
                                      for (int j = 0; j < c.l.no; ++j)
                                          o[j] = c.pick[j] < 0 ? 0 : i[c.pick[j]];
                                  });
        // DS228's zero is code 28.
        Check<uint8_t, uint8_t>(c.f, InMap(Irs::DS228), c.l, Every<uint8_t>(), [&](uint8_t const* i, uint8_t* o) {
            for (int j = 0; j < c.l.no; ++j)
                o[j] = c.pick[j] < 0 ? 28 : i[c.pick[j]];
        });
    }
}

TEST(IrsConvFixedRow, GreyOfRgbWeighsTwoFourOne)
{
    for (int si : {3, 4}) {
        Layout const l{3, si, 1, 1};
        Check<uint8_t, uint8_t>(IrsConvRGBToBW, InMap(Irs::Normal8), l, Every<uint8_t>(),
                                [](uint8_t const* i, uint8_t* o) { o[0] = uint8_t((2 * i[0] + 4 * i[1] + i[2]) / 7); });
        Check<uint16_t, uint16_t>(IrsConvRGBToBW, InMap(Irs::Normal16), l, Every<uint16_t>(),
                                  [](uint16_t const* i, uint16_t* o) {
                                      o[0] = uint16_t((2u * i[0] + 4u * i[1] + i[2]) / 7u);
                                  });
    }
}

TEST(IrsConvFixedRow, CmykToRgbTakesTheProductOfComplements)
{
    // Every (ink, black) pair: pixels (v, 255 - v, v / 2, k).
    std::vector<uint8_t> values;
    for (unsigned k = 0; k < 256; ++k)
        for (unsigned v = 0; v < 256; ++v)
            values.insert(values.end(), {uint8_t(v), uint8_t(255 - v), uint8_t(v / 2), uint8_t(k)});
    auto product = [](unsigned i, unsigned k) { return uint8_t(((255 - i) * (255 - k) + 128) / 255); };
    for (int so : {3, 4})
        Check<uint8_t, uint8_t>(IrsConvCMYKToRGB_Normal8, InMap(Irs::Normal8), Layout{4, 4, 3, so}, values,
                                [&](uint8_t const* i, uint8_t* o) {
                                    for (int j = 0; j < 3; ++j)
                                        o[j] = product(i[j], i[3]);
                                });
}

TEST(IrsConvFixedRow, RgbToCmykGeneratesBlackOnTheCurve)
{
    // The curve from the end points of its four pieces.
    auto curve = [](unsigned e) -> unsigned {
        if (e < 64)
            return e / 32;
        if (e < 128)
            return 2 + (e - 64) * 30 / 64;
        if (e < 192)
            return 32 + (e - 128);
        return 96 + (e - 192) * 159 / 63;
    };
    // Every grey component e, with the other two above it in turn.
    std::vector<uint8_t> values;
    for (unsigned e = 0; e < 256; ++e)
        for (unsigned d = 0; d < 256; d += 5)
            values.insert(values.end(), {uint8_t(255 - e), uint8_t(255 - std::min(255u, e + d)),
                                         uint8_t(255 - (e + d / 2) % 256)});
    for (int si : {3, 4})
        Check<uint8_t, uint8_t>(IrsConvRGBToCMYK, InMap(Irs::Normal8), Layout{3, si, 4, 4}, values,
                                [&](uint8_t const* i, uint8_t* o) {
                                    unsigned const c = 255 - i[0], m = 255 - i[1], y = 255 - i[2];
                                    unsigned const e = std::min({c, m, y});
                                    o[0] = uint8_t(c - e / 2);
                                    o[1] = uint8_t(m - e / 2);
                                    o[2] = uint8_t(y - e / 2);
                                    o[3] = uint8_t(curve(e));
                                });
}

TEST(IrsConvFixedRow, InversionComplementsEverySample)
{
    for (int n : {1, 3, 4}) {
        SCOPED_TRACE(testing::Message() << n << " components");
        Layout const l{n, n, n, n};
        Check<uint8_t, uint8_t>(IrsConvInvert, IrsConvArgU{n, Irs::Normal8}, l, Every<uint8_t>(),
                                [&](uint8_t const* i, uint8_t* o) {
                                    for (int j = 0; j < n; ++j)
                                        o[j] = uint8_t(255 - i[j]);
                                });
        Check<uint16_t, uint16_t>(IrsConvInvert, IrsConvArgU{n, Irs::Normal16}, l, Every<uint16_t>(),
                                  [&](uint16_t const* i, uint16_t* o) {
                                      for (int j = 0; j < n; ++j)
                                          o[j] = uint16_t(65535 - i[j]);
                                  });
        // DS228 mirrors about code 128; code 0 has no mirror in a byte.
        Check<uint8_t, uint8_t>(IrsConvInvert, IrsConvArgU{n, Irs::DS228}, l, Every<uint8_t>(),
                                [&](uint8_t const* i, uint8_t* o) {
                                    for (int j = 0; j < n; ++j)
                                        o[j] = uint8_t(i[j] == 0 ? 255 : 256 - i[j]);
                                });
    }
}

TEST(IrsConvFixedRow, InversionInPlace)
{
    for (int start : Starts)
        for (int length : Lengths) {
            std::vector<uint16_t> row(std::size_t(start) + std::size_t(length) * 3 + 2);
            for (std::size_t k = 0; k < row.size(); ++k)
                row[k] = uint16_t(k * 2654435761u >> 7);
            std::vector<uint16_t> want = row;
            for (std::size_t k = std::size_t(start); k < std::size_t(start) + std::size_t(length) * 3; ++k)
                want[k] = uint16_t(65535 - want[k]);
            IrsConvPAndI const o{row.data() + start, 0, 3};
            IrsConvConstPAndI const i(o);
            IrsConvArgU const arg{3, Irs::Normal16};
            IrsConvInvert(&o, &i, nullptr, length, &arg);
            ASSERT_EQ(row, want) << "length " << length << ", start " << start;
        }
}

TEST(IrsConvFixedRow, OverlappingRowsWalkPixelByPixel)
{
    // A copy whose output starts three pixels into its input: each pixel is
    // read after the ones before it were written, as the walk goes.
    std::vector<uint8_t> row(64 * 3);
    for (std::size_t k = 0; k < row.size(); ++k)
        row[k] = uint8_t(k);
    std::vector<uint8_t> want = row;
    for (int p = 0; p < 40; ++p)
        for (int j = 0; j < 3; ++j)
            want[std::size_t(p + 3) * 3 + j] = want[std::size_t(p) * 3 + j];
    IrsConvPAndI const o{row.data() + 9, 0, 3};
    IrsConvConstPAndI const i(row.data(), 0, 3);
    IrsConvArgU const arg = Comps(3);
    IrsConvCopyNormal8(&o, &i, nullptr, 40, &arg);
    EXPECT_EQ(row, want);
}

}  // namespace

/*
 * Exercises the in-place storage of IrsBufSolid, 96 bytes or six samples of the widest type, and
 * IrsBufSolid1, 16 bytes or one such sample. The tests fill a value with a sentinel byte, predict
 * the resulting storage with plain reference code, run one operation and then mostly compare whole
 * byte images, so a stray write outside the intended samples shows up as well as a wrong result.
 * The reference side reads and writes samples through its own packing helpers rather than the
 * views of the class, which get a test of their own. The last test covers refusals, where an
 * exception must leave the storage as it was.
 */
#include "Irs/IrsBufSolid.h"

#include "Igc/IgcException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using M = Irs::Map;
constexpr IgcUChar Sentinel = 0x35;  // 0011 0101: distinct bits in both nibbles
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// ---- Independent sample access: the packing rule, written out.

int WidthOf(IgcDataTypeId dt) { return 1 << dt; }
// DS228 shares the 8-bit data type with Normal8 but takes a map value of its own, so the real maps
// after it lie one above their data type, hence the minus one. This depends on the order of both
// enums.
IgcDataTypeId DtOf(M m) { return m == M::DS228 ? IgcDtBit8Id : IgcDataTypeId(m <= M::Normal16 ? m : m - 1); }

// Samples narrower than a byte are packed from the most significant bit down. For 2-bit sample 5,
// the bit offset is 10, so byte 1 is shifted right by 8 - 2 - 2 = 4 and masked with 3. Only the
// integer data types up to 16 bits are handled; wider ones would fall into the 16-bit branch.
unsigned GetInt(IgcUChar const* b, IgcDataTypeId dt, int k)
{
    int const w = WidthOf(dt);
    if (w < 8) {
        int const bit = k * w;
        return (b[bit / 8] >> (8 - w - bit % 8)) & ((1u << w) - 1);
    }
    if (w == 8)
        return b[k];
    // The copy through memcpy needs no alignment of the byte pointer and keeps the machine's own
    // byte order, which is how the 16-bit samples are stored.
    uint16_t s;
    std::memcpy(&s, b + 2 * k, 2);
    return s;
}

void PutInt(IgcUChar* b, IgcDataTypeId dt, int k, unsigned v)
{
    int const w = WidthOf(dt);
    if (w < 8) {
        int const bit = k * w;
        int const shift = 8 - w - bit % 8;
        unsigned const mask = (1u << w) - 1;
        // The field is cleared before the new bits go in, so its neighbours in the byte survive.
        // Writing 2 as 2-bit sample 1 of 0x35 clears mask 0x30, leaving 0x05, and ORs in 0x20 to
        // give 0x25.
        b[bit / 8] = IgcUChar((b[bit / 8] & ~(mask << shift)) | ((v & mask) << shift));
    } else if (w == 8) {
        b[k] = IgcUChar(v);
    } else {
        uint16_t const s = uint16_t(v);
        std::memcpy(b + 2 * k, &s, 2);
    }
}

// Float, double, or complex with the imaginary part given.
void PutReal(IgcUChar* b, IgcDataTypeId dt, int k, double x, double im = 0.0)
{
    // The imaginary argument matters only in the last branch; for float and double it is dropped.
    // Any data type other than those two is written as a 16-byte complex, so callers must not pass
    // integer types.
    if (dt == IgcDtFloatId) {
        float const f = float(x);
        std::memcpy(b + 4 * k, &f, 4);
    } else if (dt == IgcDtDoubleId) {
        std::memcpy(b + 8 * k, &x, 8);
    } else {
        double const c[2] = {x, im};
        std::memcpy(b + 16 * k, c, 16);
    }
}

// Starting from a known pattern in all 96 bytes is what lets the tests tell an untouched byte from
// one that was written.
IrsBufSolid Filled(IgcUChar byte = Sentinel)
{
    IrsBufSolid v;
    std::memset(v.c(), byte, 96);
    return v;
}

// On the one-sample kind c() yields a reference to the first byte, so its address is taken to
// reach the 16 bytes.
IrsBufSolid1 Filled1(IgcUChar byte = Sentinel)
{
    IrsBufSolid1 v;
    std::memset(&v.c(), byte, 16);
    return v;
}

// Copies the storage out, so a snapshot taken before an in-place operation stays valid after it.
std::vector<IgcUChar> Bytes(IrsBufSolid const& v) { return {v.c(), v.c() + 96}; }
std::vector<IgcUChar> Bytes(IrsBufSolid1 const& v) { return {&v.c(), &v.c() + 16}; }

bool IsIntMap(M m) { return m <= M::DS228; }
// The inner shift gives the bits per sample and the outer one the number of codes: Normal4 has map
// value 2, so 1 << 2 is 4 bits and (1 << 4) - 1 is 15. DS228 does not follow this formula and is
// answered first.
unsigned MaxOf(M m) { return m == M::DS228 ? 255 : (1u << (1 << m)) - 1; }

constexpr M IntMaps[] = {M::Normal1, M::Normal2, M::Normal4, M::Normal8, M::Normal16, M::DS228};
constexpr M AllMaps[] = {M::Normal1, M::Normal2, M::Normal4,  M::Normal8,   M::Normal16,
                         M::DS228,   M::MapFloat, M::MapDouble, M::MapComplex};

// ---- Reference conversions of an integer code, from what the codes mean.

// The code of to for code v of from, both integer maps.
unsigned RefIntToInt(M from, M to, unsigned v)
{
    // Signed arithmetic is needed here: DS228 codes below 28 stand for negative values, and an
    // unsigned v - 28 would wrap to a huge number instead of being clamped to 0.
    long const n = MaxOf(from), m = MaxOf(to);
    // DS228 places 0 at code 28 and 1 at code 228, with headroom on both sides. Code 95 to Normal2
    // gives 67 * 3 / 200 + 0.5 = 1.505, hence 1, while code 0 to Normal8 gives a negative result
    // that is clamped to 0.
    if (from == M::DS228) {
        if (to == M::Normal1)
            return v >= 128;
        // (v - 28)/200 of m, to nearest, halves up, within the map.
        double const r = std::floor((long(v) - 28) * m / 200.0 + 0.5);
        return unsigned(r < 0 ? 0 : r > m ? m : r);
    }
    // The integer division does the flooring. Normal4 code 10 gives (4000 + 16) / 30 = 133, plus
    // 28 is 161; Normal2 code 2 gives (800 + 4) / 6 = 134, plus 28 is 162.
    if (to == M::DS228) {
        if (from == M::Normal1)
            return v ? 228 : 28;
        // 200 v/n + (n + 1)/(2n), floored: rounds up from a hair below half.
        return unsigned((400 * long(v) + n + 1) / (2 * n) + 28);
    }
    if (from == M::Normal1)
        return v ? unsigned(m) : 0;
    // The largest code n is odd, so no code sits exactly in the middle and the strict comparison
    // has no tie to settle. For Normal16, 32767 gives 65534, not above 65535, and 32768 gives
    // 65536, which is.
    if (to == M::Normal1)
        return 2 * long(v) > n;
    // Widening is exact because the smaller maximum divides the larger one: Normal2 code 2 to
    // Normal16 is 2 * 65535 / 3 = 43690. The expectation guards that divisibility, without which
    // the division would silently truncate.
    if (m > n) {
        EXPECT_EQ(v * m % n, 0u);
        return unsigned(v * m / n);
    }
    // Narrowing truncates and does not round: 0xABCD to Normal4 is 0xABCD * 16 / 65536 = 0xA.
    return unsigned(v * (m + 1) / (n + 1));  // the top bits
}

double RefIntToReal(M from, unsigned v)
{
    // The cast to int lets codes below 28 come out negative; the real maps are not clamped, so
    // code 0 becomes -0.14 and code 255 becomes 1.135.
    if (from == M::DS228)
        return (int(v) - 28) / 200.0;
    return double(v) / MaxOf(from);
}

// The expected storage after converting: the source storage with the target
// samples written over it.
std::vector<IgcUChar> ExpectedConversion(IrsBufSolid const& src, M from, M to, int count)
{
    // Samples are read from src and written to the copy. Reading from the copy would fail when
    // widening, since a 16-bit sample 0 covers bytes 0 and 1 and would overwrite 8-bit sample 1
    // before it was read.
    std::vector<IgcUChar> out = Bytes(src);
    for (int k = 0; k < count; ++k) {
        unsigned const v = GetInt(src.c(), DtOf(from), k);
        if (IsIntMap(to))
            PutInt(out.data(), DtOf(to), k, RefIntToInt(from, to, v));
        else
            PutReal(out.data(), DtOf(to), k, RefIntToReal(from, v));
    }
    return out;
}

TEST(IrsBufSolid, ConvertEveryIntegerCodeToEveryMap)
{
    for (M from : IntMaps) {
        unsigned const n = MaxOf(from);
        // Each fill holds six consecutive codes, so a step of 6 still reaches every 16-bit code.
        // The smaller maps step by 1, which also brings each code to each of the six positions.
        // The modulo at the fill wraps codes past the maximum back to 0.
        unsigned const step = n > 255 ? 6 : 1;
        for (M to : AllMaps) {
            if (to == from)
                continue;
            SCOPED_TRACE(std::string(Irs::Str(from)) + " -> " + Irs::Str(to));
            for (unsigned start = 0; start <= n; start += step) {
                IrsBufSolid v = Filled();
                for (int k = 0; k < 6; ++k)
                    PutInt(v.c(), DtOf(from), k, (start + k) % (n + 1));
                // The prediction must be taken before convert, which overwrites the source samples
                // in place.
                std::vector<IgcUChar> const expected = ExpectedConversion(v, from, to, 6);
                v.convert(from, to);
                // One failure ends the run for this pair of maps, which keeps a systematic error
                // from printing thousands of messages.
                if (Bytes(v) != expected) {
                    ADD_FAILURE() << "codes from " << start;
                    break;
                }
            }
            // The one-component value converts its sample alike and keeps the
            // rest of its storage.
            for (unsigned code = 0; code <= n; code += step) {
                IrsBufSolid w = Filled();
                PutInt(w.c(), DtOf(from), 0, code);
                IrsBufSolid1 one = Filled1();
                one = w;
                std::vector<IgcUChar> expected = ExpectedConversion(w, from, to, 1);
                // Only the leading 16 bytes exist in the one-sample value, and they are enough for
                // the largest target, a single complex.
                expected.resize(16);
                one.convert(from, to);
                if (Bytes(one) != expected) {
                    ADD_FAILURE() << "IrsBufSolid1 code " << code;
                    break;
                }
            }
        }
    }
}

// Named cases, so that a slip shared by the code and the reference shows.
TEST(IrsBufSolid, ConvertNamedIntegerCases)
{
    // The table holds the rounding edges. DS228 161 and 162 both return to Normal2 code 2, as 133
    // * 3 / 200 + 0.5 = 2.495 and 134 * 3 / 200 + 0.5 = 2.51. DS228 codes 0 and 255 lie outside
    // the 28 to 228 range and end at the limits of the target map.
    struct Case {
        M from;
        unsigned v;
        M to;
        unsigned expected;
    } const cases[] = {
        {M::Normal2, 2, M::DS228, 162},     {M::Normal4, 10, M::DS228, 161},  {M::Normal8, 170, M::DS228, 161},
        {M::DS228, 161, M::Normal2, 2},     {M::DS228, 162, M::Normal2, 2},   {M::DS228, 95, M::Normal2, 1},
        {M::Normal8, 128, M::DS228, 128},   {M::DS228, 128, M::Normal8, 128}, {M::DS228, 28, M::Normal8, 0},
        {M::DS228, 228, M::Normal8, 255},   {M::DS228, 0, M::Normal8, 0},     {M::DS228, 255, M::Normal8, 255},
        {M::Normal16, 32768, M::Normal1, 1}, {M::Normal16, 32767, M::Normal1, 0}, {M::DS228, 128, M::Normal1, 1},
        {M::DS228, 127, M::Normal1, 0},     {M::Normal2, 2, M::Normal16, 43690}, {M::Normal16, 0xABCD, M::Normal4, 0xA},
        {M::Normal16, 65535, M::DS228, 228}, {M::Normal1, 1, M::DS228, 228},  {M::DS228, 255, M::Normal16, 65535},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(Irs::Str(c.from)) + " " + std::to_string(c.v) + " -> " + Irs::Str(c.to));
        IrsBufSolid1 v = Filled1();
        PutInt(&v.c(), DtOf(c.from), 0, c.v);
        v.convert(c.from, c.to);
        EXPECT_EQ(GetInt(&v.c(), DtOf(c.to), 0), c.expected);
    }
}

TEST(IrsBufSolid, ConvertDS228EndpointsToExactReals)
{
    // Codes 28, 128 and 228 must give 0, 0.5 and 1 without rounding error, so exact equality on
    // doubles is intended.
    IrsBufSolid v = Filled();
    for (int k = 0; k < 3; ++k)
        v.c(k) = IgcUChar(28 + 100 * k);
    v.convert(M::DS228, M::MapDouble);
    EXPECT_EQ(v.d(0), 0.0);
    EXPECT_EQ(v.d(1), 0.5);
    EXPECT_EQ(v.d(2), 1.0);
}

TEST(IrsBufSolid, ConvertFromRealMaps)
{
    // Out-of-range values and infinities stop at the ends of the target map, NaN becomes code 0,
    // and a complex source contributes its real part alone. DS228 clamps at codes 0 and 255, not
    // at 28 and 228, so 1.7 ends at 255. Exactly 0.5 converts to Normal1 code 0, whereas frac
    // turns the same value into 1.
    struct Case {
        M from;
        double x, im;  // im: the imaginary part of a complex source
        M to;
        double expected;  // a code for the integer maps
    } const cases[] = {
        {M::MapFloat, 0.5, 0, M::Normal1, 0},
        {M::MapDouble, 0.5000001, 0, M::Normal1, 1},
        {M::MapDouble, 1.7, 0, M::Normal8, 255},
        {M::MapDouble, 1.7, 0, M::DS228, 255},
        {M::MapDouble, 1.7, 0, M::Normal16, 65535},
        {M::MapDouble, -0.3, 0, M::Normal8, 0},
        {M::MapDouble, -0.3, 0, M::DS228, 0},
        {M::MapDouble, 0.5, 0, M::Normal8, 128},
        {M::MapDouble, 0.5, 0, M::Normal2, 2},
        {M::MapDouble, 0.5, 0, M::Normal16, 32768},
        {M::MapDouble, 0.5, 0, M::DS228, 128},
        {M::MapDouble, 0.498, 0, M::Normal8, 127},
        {M::MapDouble, -0.14, 0, M::DS228, 0},
        {M::MapDouble, -0.13671875, 0, M::DS228, 1},  // floor(-27.34375 + 0.5) + 28
        {M::MapDouble, 1e300, 0, M::Normal16, 65535},
        {M::MapDouble, Inf, 0, M::Normal8, 255},
        {M::MapDouble, -Inf, 0, M::DS228, 0},
        {M::MapDouble, NaN, 0, M::Normal1, 0},
        {M::MapDouble, NaN, 0, M::Normal4, 0},
        {M::MapDouble, NaN, 0, M::Normal16, 0},
        {M::MapDouble, NaN, 0, M::DS228, 0},
        {M::MapFloat, NaN, 0, M::Normal8, 0},
        {M::MapComplex, NaN, 0, M::Normal8, 0},
        {M::MapComplex, 0.25, 7.0, M::Normal8, 64},
        {M::MapComplex, 0.25, 7.0, M::MapDouble, 0.25},
        {M::MapComplex, 0.1, 7.0, M::MapFloat, double(float(0.1))},
        {M::MapDouble, 0.1, 0, M::MapFloat, double(float(0.1))},
        {M::MapFloat, 0.1, 0, M::MapDouble, double(float(0.1))},
        {M::MapFloat, 0.1, 0, M::MapComplex, double(float(0.1))},
        {M::MapDouble, 0.1, 0, M::MapComplex, 0.1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(Irs::Str(c.from)) + " " + std::to_string(c.x) + " -> " + Irs::Str(c.to));
        IrsBufSolid v = Filled();
        for (int k = 0; k < 6; ++k)
            PutReal(v.c(), DtOf(c.from), k, c.x, c.im);
        // Built on the source image, so when the target is narrower the bytes beyond its six
        // samples must still hold the old source data. A complex target gets imaginary part 0
        // through the default argument of PutReal.
        std::vector<IgcUChar> expected = Bytes(v);
        for (int k = 0; k < 6; ++k) {
            if (IsIntMap(c.to))
                PutInt(expected.data(), DtOf(c.to), k, unsigned(c.expected));
            else
                PutReal(expected.data(), DtOf(c.to), k, c.expected);
        }
        v.convert(c.from, c.to);
        EXPECT_EQ(Bytes(v), expected);
    }
}

TEST(IrsBufSolid, InvertIntegerMapsEveryCode)
{
    for (M m : IntMaps) {
        SCOPED_TRACE(Irs::Str(m));
        unsigned const n = MaxOf(m);
        for (unsigned start = 0; start <= n; start += n > 255 ? 6 : 1) {
            IrsBufSolid v = Filled();
            for (int k = 0; k < 6; ++k)
                PutInt(v.c(), DtOf(m), k, (start + k) % (n + 1));
            std::vector<IgcUChar> expected = Bytes(v);
            for (int k = 0; k < 6; ++k) {
                unsigned const c = (start + k) % (n + 1);
                // Inversion mirrors DS228 around its midpoint 128, which swaps 28 and 228. Code 0
                // would map to 256, which does not fit in a byte, so it is held at 255; inverting
                // that again gives 1, so code 0 does not survive a double inversion.
                unsigned const inv = m != M::DS228 ? n - c : c == 0 ? 255 : 256 - c;
                PutInt(expected.data(), DtOf(m), k, inv);
            }
            // The address comparison checks that invert returns the object itself, so calls can be
            // chained.
            EXPECT_EQ(&v.invert(m), &v);
            if (Bytes(v) != expected) {
                ADD_FAILURE() << "codes from " << start;
                break;
            }
        }
    }
    struct {
        unsigned v, expected;
    } const ds228[] = {{0, 255}, {28, 228}, {128, 128}, {255, 1}, {228, 28}};
    for (auto const& c : ds228) {
        IrsBufSolid1 one = Filled1();
        one.c() = IgcUChar(c.v);
        one.invert(M::DS228);
        EXPECT_EQ(one.c(), c.expected) << c.v;
    }
}

TEST(IrsBufSolid, InvertRealMaps)
{
    IrsBufSolid v = Filled();
    v.f(0) = 0.3f;
    v.invert(M::MapFloat);
    // The expected value is subtracted in double and rounded to float once at the end; doing the
    // arithmetic in float could differ in the last bit.
    EXPECT_EQ(v.f(0), float(1.0 - double(0.3f)));

    // Index 5 is the last sample, so this also shows that the inversion reaches the end of the
    // six.
    v.d(5) = 0.25;
    v.invert(M::MapDouble);
    EXPECT_EQ(v.d(5), 0.75);

    for (int k = 0; k < 6; ++k)
        v.i(k) = {0.25 * k, 2.5};
    v.invert(M::MapComplex);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(v.i(k), (IgcComplex{1.0 - 0.25 * k, -2.5})) << k;

    // Complex inversion is 1 - z, taken on both parts. The sign bit is tested separately because
    // == treats -0 and +0 as equal, so a plain negation of the imaginary part would pass an
    // equality check.
    IrsBufSolid1 one;
    one.i() = {0.25, 0.0};
    one.invert(M::MapComplex);
    EXPECT_EQ(one.i().r_, 0.75);
    EXPECT_FALSE(std::signbit(one.i().i_));  // 0 - 0 is +0
}

TEST(IrsBufSolid, ZeroAndOneInEveryMap)
{
    for (M m : AllMaps) {
        for (bool one : {false, true}) {
            SCOPED_TRACE(std::string(Irs::Str(m)) + (one ? " one" : " zero"));
            IrsBufSolid v = Filled();
            std::vector<IgcUChar> expected = Bytes(v);
            for (int k = 0; k < 6; ++k) {
                // The DS228 test has to come first, since IsIntMap also accepts that map and would
                // lead to 0 and 255 in place of 28 and 228.
                if (m == M::DS228)
                    PutInt(expected.data(), DtOf(m), k, one ? 228 : 28);
                else if (IsIntMap(m))
                    PutInt(expected.data(), DtOf(m), k, one ? MaxOf(m) : 0);
                else
                    PutReal(expected.data(), DtOf(m), k, one ? 1.0 : 0.0);
            }
            one ? v.setOne(m) : v.setZero(m);
            EXPECT_EQ(Bytes(v), expected);

            // The one-component value writes its sample 0 alone.
            IrsBufSolid1 w = Filled1();
            one ? w.setOne(m) : w.setZero(m);
            std::vector<IgcUChar> lead(16, Sentinel);
            // For a real map the size of one sample is 4, 8 or 16 bytes, obtained by shifting 4 by
            // the distance from MapFloat. Integer samples go through PutInt so that the rest of a
            // shared byte keeps the sentinel.
            if (IsIntMap(m))
                PutInt(lead.data(), DtOf(m), 0, GetInt(expected.data(), DtOf(m), 0));
            else
                std::memcpy(lead.data(), expected.data(), std::size_t(4) << (m - M::MapFloat));
            EXPECT_EQ(Bytes(w), lead);
        }
    }
    // The literal bytes of two cases.
    IrsBufSolid v = Filled();
    // Six 2-bit samples fill 12 bits: byte 0 becomes 0xFF, and byte 1 gets its upper nibble set
    // while the lower keeps the 5 of the sentinel, giving 0xF5.
    v.setOne(M::Normal2);
    EXPECT_EQ(v.c(0), 0xFF);
    EXPECT_EQ(v.c(1), 0xF5);
    EXPECT_EQ(v.c(2), Sentinel);
    v.setZero(M::DS228);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(v.c(k), 28);
    EXPECT_EQ(v.c(6), Sentinel);
}

TEST(IrsBufSolid, FracToCode)
{
    // Integer codes are x times the scale plus 0.5, floored and clamped: 0.002 on Normal8 gives
    // 1.01, hence 1, and 0.001 gives 0.755, hence 0. On DS228, -0.135 gives floor(-26.5) + 28 = 1.
    // The real maps store x as it is, without clamping, so -0.3 stays negative.
    struct Case {
        M map;
        double x;
        double expected;  // a code for the integer maps
    } const cases[] = {
        {M::Normal8, 0.5, 128},    {M::Normal16, 0.5, 32768},  {M::DS228, 0.5, 128},      {M::DS228, 1.2, 255},
        {M::DS228, -0.2, 0},       {M::Normal1, 0.5, 1},       {M::Normal1, 0.4999, 0},   {M::Normal2, 0.5, 2},
        {M::Normal4, 0.5, 8},      {M::Normal4, 0.999, 15},    {M::Normal8, 1.0, 255},    {M::Normal8, -0.0, 0},
        {M::Normal8, 0.001, 0},    {M::Normal8, 0.002, 1},     {M::DS228, 1.135, 255},    {M::DS228, 1.1349, 255},
        {M::DS228, -0.1399, 0},    {M::DS228, -0.135, 1},      {M::Normal16, 2.0, 65535}, {M::Normal1, NaN, 0},
        {M::Normal4, NaN, 0},      {M::Normal16, NaN, 0},      {M::DS228, NaN, 0},        {M::Normal8, -Inf, 0},
        {M::MapFloat, 0.1, double(float(0.1))}, {M::MapDouble, 0.1, 0.1}, {M::MapComplex, -0.3, -0.3},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(Irs::Str(c.map)) + " " + std::to_string(c.x));
        IrsBufSolid v = Filled();
        std::vector<IgcUChar> expected = Bytes(v);
        if (IsIntMap(c.map))
            PutInt(expected.data(), DtOf(c.map), 3, unsigned(c.expected));
        else
            PutReal(expected.data(), DtOf(c.map), 3, c.expected);
        // Sample 3 is an interior position, sharing its byte with other samples in the 1-, 2- and
        // 4-bit maps, so writing over neighbours would be noticed.
        v.frac(c.map, c.x, 3);
        EXPECT_EQ(Bytes(v), expected);

        // The one-sample frac must agree bit for bit with frac at index 0 of the larger kind,
        // whose leading 16 bytes are carried over by assignment.
        IrsBufSolid1 one = Filled1();
        one.frac(c.map, c.x);
        IrsBufSolid at0 = Filled();
        at0.frac(c.map, c.x, 0);
        IrsBufSolid1 fromAt0 = Filled1();
        fromAt0 = at0;
        EXPECT_EQ(Bytes(one), Bytes(fromAt0));
    }
}

TEST(IrsBufSolid, SetIntStoresRawLowBits)
{
    // Integer types keep the low bits without clamping, so 70000 is stored as 4464 in 16 bits and
    // -1 sets every bit of its field. The floating types take the value itself.
    int const values[] = {5, -1, 70000, 2, 0x123};
    for (int d = IgcDtMinId; d <= IgcDtMaxId; ++d) {
        IgcDataTypeId const dt = IgcDataTypeId(d);
        SCOPED_TRACE(Irs::Str(dt));
        IrsBufSolid v = Filled();
        std::vector<IgcUChar> expected = Bytes(v);
        for (int k = 0; k < 5; ++k) {
            if (dt <= IgcDtBit16Id)
                PutInt(expected.data(), dt, k, unsigned(values[k]) & ((1u << WidthOf(dt)) - 1));
            else
                PutReal(expected.data(), dt, k, dt == IgcDtFloatId ? double(float(values[k])) : values[k]);
        }
        v.setInt(dt, values[0], values[1], values[2], values[3], values[4]);
        EXPECT_EQ(Bytes(v), expected);  // sample 5 and beyond untouched
    }

    // Only the leading field of byte 0 may change. For 1 bit, the low bit of 3 goes on top of
    // 0x35, giving 0xB5; for 2 bits, 5 is cut to 01, giving 0x75.
    struct {
        IgcDataTypeId dt;
        int a;
        IgcUChar byte0;
    } const one[] = {{IgcDtBit1Id, 3, 0xB5}, {IgcDtBit2Id, 5, 0x75}, {IgcDtBit4Id, 0x1A, 0xA5}, {IgcDtBit8Id, 0x1AB, 0xAB}};
    for (auto const& c : one) {
        IrsBufSolid1 w = Filled1();
        w.setInt(c.dt, c.a);
        std::vector<IgcUChar> expected(16, Sentinel);
        expected[0] = c.byte0;
        EXPECT_EQ(Bytes(w), expected) << Irs::Str(c.dt);
    }
    IrsBufSolid1 w = Filled1();
    // 16777217 is 2 to the 24th plus 1, the first positive integer a float cannot hold, so it
    // rounds to 16777216.
    w.setInt(IgcDtFloatId, 16777217);
    EXPECT_EQ(w.f(), 16777216.0f);
    w.setInt(IgcDtComplexId, -7);
    EXPECT_EQ(w.i(), (IgcComplex{-7.0, 0.0}));
}

TEST(IrsBufSolid, CopyFromMovesOneSampleBitForBit)
{
    for (int d = IgcDtMinId; d <= IgcDtMaxId; ++d) {
        IgcDataTypeId const dt = IgcDataTypeId(d);
        SCOPED_TRACE(Irs::Str(dt));
        // A source whose other bits differ from the target's sentinel.
        IrsBufSolid1 src = Filled1(0xA6);
        IrsBufSolid v = Filled();
        std::vector<IgcUChar> expected = Bytes(v);
        if (dt <= IgcDtBit16Id)
            PutInt(expected.data(), dt, 3, GetInt(&src.c(), dt, 0));
        else
            std::memcpy(expected.data() + 3 * (WidthOf(dt) / 8), &src.c(), WidthOf(dt) / 8);
        // The single-sample side is addressed at sample 0 in both directions and the index picks
        // the sample of the six-sample side. The second half of the loop copies the same sample
        // back into a fresh sentinel value.
        v.copyFrom(src, dt, 3);
        EXPECT_EQ(Bytes(v), expected);

        IrsBufSolid1 back = Filled1();
        std::vector<IgcUChar> expected1 = Bytes(back);
        if (dt <= IgcDtBit16Id)
            PutInt(expected1.data(), dt, 0, GetInt(v.c(), dt, 3));
        else
            std::memcpy(expected1.data(), v.c() + 3 * (WidthOf(dt) / 8), WidthOf(dt) / 8);
        back.copyFrom(v, dt, 3);
        EXPECT_EQ(Bytes(back), expected1);
    }
}

TEST(IrsBufSolid, EqualComparesTheFirstNSamples)
{
    IrsBufSolid a = Filled(), b = Filled();
    b.c(2) = 0;
    // Byte 2 is the only difference, so it counts from a length of 3 on. A length of zero or below
    // compares nothing and reports equality.
    EXPECT_TRUE(a.equal(b, IgcDtBit8Id, 2));
    EXPECT_FALSE(a.equal(b, IgcDtBit8Id, 3));
    EXPECT_TRUE(a.equal(b, IgcDtBit8Id, 0));
    EXPECT_TRUE(a.equal(b, IgcDtBit8Id, -1));

    // Sub-byte: only the fields count. Six 2-bit samples end at bit 12.
    IrsBufSolid c = Filled();
    // The low nibble of byte 1 holds bits 12 to 15, just past the sixth 2-bit sample, and byte 40
    // lies far beyond, so neither may count. The flip of 0x10 below hits bit 11, inside sample 5.
    c.c(1) ^= 0x0F;
    c.c(40) = 0;
    EXPECT_TRUE(a.equal(c, IgcDtBit2Id, 6));
    c.c(1) ^= 0x10;  // sample 5
    EXPECT_FALSE(a.equal(c, IgcDtBit2Id, 6));
    EXPECT_TRUE(a.equal(c, IgcDtBit2Id, 5));

    // 16-bit: unsigned words.
    IrsBufSolid e = Filled();
    e.c(9) ^= 0x80;  // the high byte of word 4 on this machine
    EXPECT_TRUE(a.equal(e, IgcDtBit16Id, 4));
    EXPECT_FALSE(a.equal(e, IgcDtBit16Id, 5));

    // Floating equality: NaN never equal, even to itself; -0 equals +0.
    IrsBufSolid n = Filled();
    n.d(1) = NaN;
    EXPECT_FALSE(n.equal(n, IgcDtDoubleId, 2));
    n.f(0) = float(NaN);
    EXPECT_FALSE(n.equal(n, IgcDtFloatId, 1));
    n.i(0) = {0.0, NaN};
    EXPECT_FALSE(n.equal(n, IgcDtComplexId, 1));
    // Apart from the zeros, both values still hold the sentinel pattern, which reads as a finite
    // number in the floating types and so compares equal to itself.
    IrsBufSolid z = Filled(), y = Filled();
    z.d(0) = 0.0;
    y.d(0) = -0.0;
    EXPECT_TRUE(z.equal(y, IgcDtDoubleId, 1));
    z.i(5) = {1.0, 0.0};
    y.i(5) = {1.0, -0.0};
    EXPECT_TRUE(z.equal(y, IgcDtComplexId, 6));
    // A count past the six samples stops at the storage's end.
    EXPECT_TRUE(z.equal(y, IgcDtComplexId, 100));

    IrsBufSolid1 p = Filled1(), q = Filled1();
    // The flip leaves the top two bits alone, so the 2-bit sample 0 still matches, while the upper
    // nibble changes from 3 to 0.
    q.c() ^= 0x3F;
    EXPECT_TRUE(p.equal(q, IgcDtBit2Id));
    EXPECT_FALSE(p.equal(q, IgcDtBit4Id));
    p.d() = NaN;
    EXPECT_FALSE(p.equal(p, IgcDtDoubleId));
}

TEST(IrsBufSolid, AssignmentBetweenTheTwoKinds)
{
    IrsBufSolid1 one = Filled1(0xA6);
    IrsBufSolid v = Filled();
    // Assigning the smaller kind to the larger replaces the leading 16 bytes and leaves the other
    // 80; the opposite direction takes just those leading 16.
    v = one;
    std::vector<IgcUChar> expected(96, Sentinel);
    std::memset(expected.data(), 0xA6, 16);
    EXPECT_EQ(Bytes(v), expected);

    IrsBufSolid w = Filled();
    for (int k = 0; k < 96; ++k)
        w.c(k) = IgcUChar(k);
    IrsBufSolid1 lead = Filled1();
    lead = w;
    EXPECT_EQ(Bytes(lead), std::vector<IgcUChar>(w.c(), w.c() + 16));
}

TEST(IrsBufSolid, SubByteViewsFollowThePacking)
{
    IrsBufSolid v = Filled();
    // All three writes land in byte 1. From 0x35, the 2-bit write gives 0x25 and the 4-bit write
    // 0x2C; clearing bit 15 then changes nothing, so the three reads below agree with each other.
    v.b2(5) = 2;
    v.b4(3) = 0xC;
    v.b1(15) = 0;
    EXPECT_EQ(GetInt(v.c(), IgcDtBit2Id, 5), 2u);
    EXPECT_EQ(GetInt(v.c(), IgcDtBit4Id, 3), 0xCu);
    EXPECT_EQ(GetInt(v.c(), IgcDtBit1Id, 15), 0u);
    IrsBufSolid const& cv = v;
    EXPECT_EQ(cv.b2(5), 2u);
    EXPECT_EQ(cv.b2().p, v.c());
}

// ---- Refusals

template <class F>
IgcSmartPointerConst<IgcException> Caught(F&& f)
{
    try {
        f();
    } catch (IgcException* e) {
        return IgcAdopt(e);
    }
    return nullptr;
}

void ExpectRefused(IgcSmartPointerConst<IgcException> const& e, char const* message, char const* file, int line)
{
    // The fatal assertion leaves this helper before e is dereferenced, but it does not end the
    // calling test. A line argument of 0 skips the position check.
    ASSERT_TRUE(e);
    EXPECT_NE(dynamic_cast<IgcEx_Unsupported const*>(e.get()), nullptr);
    EXPECT_EQ(std::string(e->what()), std::string("Unsupported: ") + message);
    EXPECT_STREQ(e->where()->file(), file);
    if (line) {
        EXPECT_EQ(e->where()->line(), line);
    }
}

TEST(IrsBufSolid, BadMapsAndDataTypesAreRefusedUntouched)
{
    char const* const mapMsg = "Unexpected Irs::Map";
    char const* const dtMsg = "Unexpected IgcDataTypeId";
    char const* const mapSwitch = "IrsSwitchMapNoIndAll.h";
    char const* const dtSwitch = "IrsSwitchDataTypeAll.h";
    IrsBufSolid v = Filled();
    IrsBufSolid1 w = Filled1();
    std::vector<IgcUChar> const before = Bytes(v), before1 = Bytes(w);

    struct Case {
        char const* name;
        // The lambdas capture nothing, which is what allows them to convert to a plain function
        // pointer; both buffers are passed in and each entry uses what it needs.
        void (*call)(IrsBufSolid&, IrsBufSolid1&);
        bool dataType;
    } const cases[] = {
        {"invert", [](IrsBufSolid& v, IrsBufSolid1&) { v.invert(M::MapInd8); }, false},
        {"setZero", [](IrsBufSolid& v, IrsBufSolid1&) { v.setZero(M(-1)); }, false},
        {"setOne", [](IrsBufSolid& v, IrsBufSolid1&) { v.setOne(M::MapInd1); }, false},
        {"frac", [](IrsBufSolid& v, IrsBufSolid1&) { v.frac(M::MapInd16, 0.5, 0); }, false},
        {"invert1", [](IrsBufSolid&, IrsBufSolid1& w) { w.invert(M(99)); }, false},
        {"setZero1", [](IrsBufSolid&, IrsBufSolid1& w) { w.setZero(M::MapInd2); }, false},
        {"setOne1", [](IrsBufSolid&, IrsBufSolid1& w) { w.setOne(M::MapInd4); }, false},
        {"frac1", [](IrsBufSolid&, IrsBufSolid1& w) { w.frac(M::MapInd8, 0.5); }, false},
        {"setInt", [](IrsBufSolid& v, IrsBufSolid1&) { v.setInt(IgcDataTypeId(8), 1, 1, 1, 1, 1); }, true},
        {"setInt1", [](IrsBufSolid&, IrsBufSolid1& w) { w.setInt(IgcDataTypeId(-1), 1); }, true},
        {"copyFrom", [](IrsBufSolid& v, IrsBufSolid1& w) { v.copyFrom(w, IgcDataTypeId(8), 0); }, true},
        {"copyFrom1", [](IrsBufSolid& v, IrsBufSolid1& w) { w.copyFrom(v, IgcDataTypeId(8), 0); }, true},
        {"equal", [](IrsBufSolid& v, IrsBufSolid1&) { (void)v.equal(v, IgcDataTypeId(8), 0); }, true},
        {"equal1", [](IrsBufSolid&, IrsBufSolid1& w) { (void)w.equal(w, IgcDataTypeId(8)); }, true},
    };
    // The same two values serve all cases, so their bytes are checked after each call and a
    // partial write is pinned to the case that made it. The equal entry passes a count of 0 and is
    // still refused, so the data type is checked even when there is nothing to compare. The
    // numbers 44 and 49 are exact positions inside the two switch headers and must follow if the
    // throw moves there.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefused(Caught([&] { c.call(v, w); }), c.dataType ? dtMsg : mapMsg, c.dataType ? dtSwitch : mapSwitch,
                      c.dataType ? 44 : 49);
        EXPECT_EQ(Bytes(v), before);
        EXPECT_EQ(Bytes(w), before1);
    }

    // convert: any map to itself is a no-op; otherwise both maps are checked
    // before anything is written, each target at a line of its own.
    v.convert(M::MapInd8, M::MapInd8);
    w.convert(M(99), M(99));
    auto const toNormal8 = Caught([&] { v.convert(M::MapInd8, M::Normal8); });
    auto const toDouble = Caught([&] { w.convert(M::MapInd1, M::MapDouble); });
    auto const badTarget = Caught([&] { v.convert(M::Normal8, M::MapInd8); });
    ExpectRefused(toNormal8, mapMsg, "IrsBufSolid.cpp", 0);
    ExpectRefused(toDouble, mapMsg, "IrsBufSolid.cpp", 0);
    ExpectRefused(badTarget, mapMsg, "IrsBufSolid.cpp", 0);
    EXPECT_NE(toNormal8->where()->line(), toDouble->where()->line());
    EXPECT_EQ(Bytes(v), before);
    EXPECT_EQ(Bytes(w), before1);
}

}  // namespace

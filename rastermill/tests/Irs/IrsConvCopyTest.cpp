/*
 * Runs the row steps that copy, invert and fold or spread alpha planes over small rows of packed
 * samples, and compares the results with values worked out independently here. Step turns rows
 * into the pointer, bit offset and increment structures a conversion step takes, and Comp supplies
 * the expected complement for a map. Destinations in the copy and inversion sweep start out
 * random, so samples a step should leave alone are checked as well. The closing tests cover the
 * selectors that choose a step from a map or a pair of pixel types, and the reduction of padded
 * types to unpadded ones.
 */
#include "Irs/IrsConvCopy.h"

#include "IrsConvTestRow.h"

#include "Igc/IgcException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace IrsConvTest;

// Increments count samples, not bytes, and both rows keep their own bit offset. Alpha starts at
// bit 0 whatever its row's offset, and without an alpha row the step gets a null alpha pointer, so
// only steps that leave alpha unread may be run that way.
void Step(IrsConvFP f, Row& out, int outInc, Row const& in, int inInc, int count, Map map, int nComps,
          Row const* alpha = nullptr, int aInc = 0)
{
    IrsConvPAndI o{out.bytes(), out.bitOff, outInc};
    IrsConvConstPAndI i(in.bytes(), in.bitOff, inInc);
    IrsConvConstPAndI a(alpha ? alpha->bytes() : nullptr, 0, aInc);
    IrsConvArgU arg;
    arg.nComps = nComps;
    arg.map = map;
    f(&o, &i, &a, count, &arg);
}

// The default serves both byte maps, Normal8 and DS228. Any other map without a case would
// silently get 255 too, so a new map needs its own line here.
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

// The complement as the maps define it; DS228 256 - x, 256 kept as 255.
double Comp(Map m, double x)
{
    // Code 0 would need 256, which a byte can't hold, so it shares 255 with code 1. The other
    // codes mirror about 128: 28 gives 228 and 228 gives 28.
    if (m == Irs::DS228)
        return x == 0 ? 255 : 256 - x;
    return MaxOf(m) - x;
}

void Randomize(Row& r, long samples, std::mt19937& rng)
{
    // Whole words are filled, so bits around the samples are random too, not just the samples
    // themselves.
    for (auto& word : r.mem)
        word = rng() | uint64_t(rng()) << 32;
    // Random bits could form a NaN, which compares unequal even to itself, so doubles are set
    // again to thousandths from 0 to 0.999. The loop also sets one sample past the count, so the
    // row must have room for it.
    if (r.map == Irs::MapDouble)
        for (long k = 0; k < samples + 1; ++k)
            r.set(k, double(rng() % 1000) / 1000);
}

struct CopyCase {
    Map map;
    IrsConvFP f;
};
// The copy tests take their steps from this table and the selector test takes its expected answers
// from it, so a wrong pairing shows up in both.
constexpr CopyCase Copies[] = {
    {Irs::Normal1, IrsConvCopyNormal1}, {Irs::Normal2, IrsConvCopyNormal2}, {Irs::Normal4, IrsConvCopyNormal4},
    {Irs::Normal8, IrsConvCopyNormal8}, {Irs::Normal16, IrsConvCopyNormal16}, {Irs::DS228, IrsConvCopyDS228},
    {Irs::MapDouble, IrsConvCopyDouble},
};

// ---- Copies and inversion over component counts 0 to 7

TEST(IrsConvCopy, CopyAndInvertMoveTheFirstNComponents)
{
    std::mt19937 rng(4);
    for (CopyCase const& c : Copies)
        for (int n = 0; n <= 7; ++n)
            for (bool invert : {false, true}) {
                SCOPED_TRACE(testing::Message() << Irs::Str(c.map) << " n=" << n << (invert ? " invert" : " copy"));
                // Pixels are 7 samples apart, so for n below 7 each has a tail the step must skip.
                // The 91 samples of a one-bit row end inside a byte, which exercises the partial
                // last byte.
                int const slot = 7, count = 13, w = BitsOf(c.map);
                // Source and destination at different bit positions.
                Row in(c.map, slot * count, w < 8 ? 8 - w : 0), out(c.map, slot * count, 0);
                Randomize(in, slot * count, rng);
                Randomize(out, slot * count, rng);
                Row expect = out;
                // Only counts 1 to 6 change anything. Count 0 has nothing to move, and count 7
                // must also leave the destination as it was, although the slot would hold seven
                // components.
                for (int p = 0; p < count; ++p)
                    for (int k = 0; k < n && n <= 6; ++k) {
                        double const v = in.get(p * slot + k);
                        expect.set(p * slot + k, invert ? Comp(c.map, v) : v);
                    }
                if (invert)
                    Step(IrsConvInvert, out, slot, in, slot, count, c.map, n);
                else
                    Step(c.f, out, slot, in, slot, count, c.map, n);
                EXPECT_TRUE(out == expect);
                if (invert) {
                    // Both rows begin as copies of the input, so the components past n agree
                    // beforehand and any difference comes from reading and writing the same
                    // memory.
                    Row inPlace = in;
                    Step(IrsConvInvert, inPlace, slot, inPlace, slot, count, c.map, n);
                    Row separate = in;
                    Step(IrsConvInvert, separate, slot, in, slot, count, c.map, n);
                    EXPECT_TRUE(inPlace == separate);
                }
            }
}

TEST(IrsConvCopy, InPlaceCopyReturnsWithoutReading)
{
    // A count far beyond the row: any read or write would leave the buffer.
    for (CopyCase const& c : Copies) {
        Row r(c.map, 4);
        Step(c.f, r, 1, r, 1, 1 << 24, c.map, 3);
    }
    // Same byte, another bit: a real copy.
    Row r(Irs::Normal1, 8);
    // Bits count from the top of the byte: bits 0 to 3, 1011, are copied to bits 4 to 7. An early
    // return that compared byte pointers without the bit offsets would leave the low half zero.
    r.bytes()[0] = 0b1011'0000;
    IrsConvPAndI o{r.bytes(), 4, 1};
    IrsConvConstPAndI i(r.bytes(), 0, 1), a;
    IrsConvArgU arg;
    arg.nComps = 1;
    IrsConvCopyNormal1(&o, &i, &a, 4, &arg);
    EXPECT_EQ(r.bytes()[0], 0b1011'1011);
}

TEST(IrsConvCopy, DoubleCopyKeepsEveryBit)
{
    // The patterns include NaNs with payload bits and a negative zero. Comparing as doubles would
    // fail on equal NaNs and miss a lost zero sign, hence the memcmp below.
    uint64_t const bits[] = {0x7FF0000000000001ull, 0xFFF8000000000123ull, 0x8000000000000000ull, 0x3FF0000000000000ull};
    Row in(Irs::MapDouble, 4), out(Irs::MapDouble, 4);
    std::memcpy(in.bytes(), bits, sizeof bits);
    Step(IrsConvCopyDouble, out, 2, in, 2, 2, Irs::MapDouble, 2);
    EXPECT_EQ(std::memcmp(out.bytes(), bits, sizeof bits), 0);
}

TEST(IrsConvCopy, InvertWorkedValues)
{
    Row in(Irs::Normal8, 3), out(Irs::Normal8, 3);
    in.set(0, 0), in.set(1, 255), in.set(2, 17);
    Step(IrsConvInvert, out, 3, in, 3, 1, Irs::Normal8, 3);
    EXPECT_EQ(out.get(0), 255);
    EXPECT_EQ(out.get(1), 0);
    EXPECT_EQ(out.get(2), 238);
    Row ds(Irs::DS228, 4), dso(Irs::DS228, 4);
    // Codes 0 and 1 both invert to 255, so inverting twice does not bring code 0 back.
    double const codes[] = {0, 1, 28, 228}, inverted[] = {255, 255, 228, 28};
    for (int k = 0; k < 4; ++k)
        ds.set(k, codes[k]);
    Step(IrsConvInvert, dso, 1, ds, 1, 4, Irs::DS228, 1);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(dso.get(k), inverted[k]) << codes[k];
}

TEST(IrsConvCopy, PremultipliedInversion)
{
    // Inversion under alpha is alpha minus grey: 40 at 200 gives 160, and at full alpha it equals
    // the plain complement, 255 - 40 = 215. The Normal2 case tells the two apart, since 2 - 1 = 1
    // while the plain complement would be 3 - 1 = 2. An aInc of 0 makes one alpha sample serve the
    // whole row.
    struct Case {
        Map map;
        double grey, alpha;
        int aInc;
        double out;
    } const cases[] = {
        {Irs::Normal8, 40, 200, 1, 160},
        {Irs::Normal8, 40, 255, 0, 215},  // constant opaque alpha: the plain inversion
        {Irs::Normal8, 40, 200, 0, 160},
        {Irs::Normal8, 40, 255, 1, 215},
        {Irs::DS228, 0, 255, 0, 255},  // by way of the DS228 complement
        {Irs::DS228, 0, 200, 0, 200},  // difference of codes
        {Irs::Normal16, 1000, 65535, 0, 64535},
        {Irs::Normal2, 1, 2, 1, 1},
        {Irs::MapDouble, 0.25, 0.5, 1, 0.25},
        {Irs::MapDouble, 0.25, 1.0, 0, 0.75},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << Irs::Str(c.map) << " " << c.grey << " at " << c.alpha);
        Row in(c.map, 3), out(c.map, 3), alpha(c.map, 3);
        // All three alpha samples are equal, so the expected value is the same whether alpha
        // advances or stays put.
        for (int k = 0; k < 3; ++k)
            in.set(k, c.grey), alpha.set(k, c.alpha);
        Step(IrsConvInvertPre, out, 1, in, 1, 3, c.map, 1, &alpha, c.aInc);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(out.get(k), c.out);
    }
    // Count 0 reads no alpha at all.
    Row in(Irs::Normal8, 1), out(Irs::Normal8, 1);
    // With aInc 0 the alpha is constant, and looking at it before testing the count would go
    // through the null pointer.
    Step(IrsConvInvertPre, out, 1, in, 1, 0, Irs::Normal8, 1, nullptr, 0);
}

TEST(IrsConvCopy, AlphaPlaneSteps)
{
    // From 10, 200, 30 the plain step takes the maximum, 200, and its inverted output is 55.
    // Inverted input is complemented first, giving 245, 55, 225, whose maximum is 245; that equals
    // the complement of the minimum, 10.
    struct Case {
        IrsConvFP f;
        std::vector<double> in;
        std::vector<double> out;
    } const cases[] = {
        {IrsConvNA3To1, {10, 200, 30}, {200}},
        {IrsConvNA3ITo1, {10, 200, 30}, {245}},
        {IrsConvNA3ITo1I, {10, 200, 30}, {10}},
        {IrsConvNA3To1I, {10, 200, 30}, {55}},
        {IrsConvNA1To3, {77}, {77, 77, 77}},
        {IrsConvNA1To3I, {0}, {255, 255, 255}},
    };
    for (Case const& c : cases) {
        // Separately and in place.
        Row in(Irs::Normal8, 3), out(Irs::Normal8, 3);
        for (size_t k = 0; k < c.in.size(); ++k)
            in.set(long(k), c.in[k]);
        // In place, the single sample of a one-to-three step lies where the first result goes, so
        // it must be read before anything is written.
        Row inPlace = in;
        Step(c.f, out, 3, in, 3, 1, Irs::Normal8, 0);
        Step(c.f, inPlace, 3, inPlace, 3, 1, Irs::Normal8, 0);
        for (size_t k = 0; k < c.out.size(); ++k) {
            EXPECT_EQ(out.get(long(k)), c.out[k]) << k;
            EXPECT_EQ(inPlace.get(long(k)), c.out[k]) << k;
        }
    }
    // Every map, against max, min and the complement of each.
    std::mt19937 rng(8);
    for (Map m : {Irs::Normal1, Irs::Normal2, Irs::Normal4, Irs::Normal8, Irs::Normal16, Irs::DS228, Irs::MapDouble}) {
        SCOPED_TRACE(Irs::Str(m));
        int const n = 21;
        Row three(m, 3 * n, BitsOf(m) < 8 ? 8 - BitsOf(m) : 0), one(m, n), back(m, 3 * n);
        Randomize(three, 3 * n, rng);
        for (IrsConvFP f : {IrsConvNA3To1, IrsConvNA3To1I, IrsConvNA3ITo1, IrsConvNA3ITo1I}) {
            Step(f, one, 1, three, 3, n, m, 0);
            for (int p = 0; p < n; ++p) {
                double const a = three.get(3 * p), b = three.get(3 * p + 1), c = three.get(3 * p + 2);
                double const hi = std::max({a, b, c}), lo = std::min({a, b, c});
                // For inverted input the minimum is the strongest plane, so it stands as it is for
                // inverted output and is complemented for plain output.
                double const want = f == IrsConvNA3To1 ? hi : f == IrsConvNA3To1I ? Comp(m, hi)
                                                      : f == IrsConvNA3ITo1 ? Comp(m, lo) : lo;
                ASSERT_EQ(one.get(p), want) << p;
            }
        }
        // The row one still holds the result of the last step in the loop above, the minima from
        // IrsConvNA3ITo1I, so this check depends on that loop having run.
        Step(IrsConvNA1To3I, back, 3, one, 1, n, m, 0);
        for (int p = 0; p < 3 * n; ++p)
            ASSERT_EQ(back.get(p), Comp(m, one.get(p / 3))) << p;
    }
}

TEST(IrsConvCopy, UnexpectedMapThrowsBeforeWriting)
{
    IrsConvFP const steps[] = {IrsConvInvert, IrsConvInvertPre, IrsConvNA1To3, IrsConvNA1To3I,
                               IrsConvNA3To1, IrsConvNA3To1I, IrsConvNA3ITo1, IrsConvNA3ITo1I};
    for (IrsConvFP f : steps)
        for (Map m : {Irs::MapFloat, Irs::MapComplex, Irs::MapInd16}) {
            // The rows stay MapDouble; only the argument carries the refused map.
            Row in(Irs::MapDouble, 8), out(Irs::MapDouble, 8), alpha(Irs::MapDouble, 8);
            Row const before = out;
            auto e = Caught([&] { Step(f, out, 3, in, 3, 2, m, 1, &alpha, 1); });
            ASSERT_TRUE(e);
            EXPECT_NE(dynamic_cast<IgcEx_Unsupported const*>(e.get()), nullptr);
            EXPECT_STREQ(e->what(), "Unsupported: Unexpected Irs::Map");
            // The map has to be refused before the first pixel is stored, or a failed conversion
            // would leave a half-written row.
            EXPECT_TRUE(out == before);
        }
}

// ---- Selectors

TEST(IrsConvCopy, CopySelector)
{
    for (CopyCase const& c : Copies)
        EXPECT_EQ(IrsConvCopyFP(c.map), c.f) << Irs::Str(c.map);
    // A map cast from a bare number is refused with the same exception as the named ones.
    for (Map m : {Irs::MapFloat, Irs::MapComplex, Irs::MapInd8, Map(42)}) {
        auto e = Caught([&] { IrsConvCopyFP(m); });
        ASSERT_TRUE(e);
        EXPECT_NE(dynamic_cast<IgcEx_Unsupported const*>(e.get()), nullptr);
        EXPECT_STREQ(e->what(), "Unsupported: Unexpected Irs::Map");
    }
}

TEST(IrsConvCopy, AlphaPlaneSelector)
{
    // Going from one plane to three, two inversions cancel, so MatteInv into Matte3AInv is the
    // plain step. Going from three to one they don't: inverted input needs the minimum rather than
    // the maximum, so all four pairs have their own step.
    struct Case {
        PT dst, src;
        IrsConvFP f;
    } const cases[] = {
        {Irs::Matte3A, Irs::Matte, IrsConvNA1To3},
        {Irs::Matte3A, Irs::MatteInv, IrsConvNA1To3I},
        {Irs::Matte3AInv, Irs::Matte, IrsConvNA1To3I},
        {Irs::Matte3AInv, Irs::MatteInv, IrsConvNA1To3},
        {Irs::Matte, Irs::Matte3A, IrsConvNA3To1},
        {Irs::Matte, Irs::Matte3AInv, IrsConvNA3ITo1},
        {Irs::MatteInv, Irs::Matte3A, IrsConvNA3To1I},
        {Irs::MatteInv, Irs::Matte3AInv, IrsConvNA3ITo1I},
    };
    for (Case const& c : cases)
        EXPECT_EQ(IrsConvNAFP(c.dst, c.src), c.f) << Irs::Str(c.dst) << " from " << Irs::Str(c.src);
    auto e = Caught([] { IrsConvNAFP(Irs::Matte, PT(-1)); });
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->what(), "Unsupported: Unexpected Irs::PixelTypeId");
}

TEST(IrsConvCopy, EffectivePixelTypes)
{
    struct Case {
        PT type, effective;
    } const padded[] = {{Irs::xRGB, Irs::RGB},  {Irs::xRGBU, Irs::RGBU}, {Irs::xBGR, Irs::BGR},
                        {Irs::xBGRU, Irs::BGRU}, {Irs::BGRx, Irs::BGR},   {Irs::BGRxU, Irs::BGRU}};
    // Types outside the padded list, NoPixelTypeId included, must come back unchanged.
    for (int t = Irs::NoPixelTypeId; t < Irs::MaxPixelTypeId; ++t) {
        PT want = PT(t);
        for (Case const& c : padded)
            if (c.type == t)
                want = c.effective;
        EXPECT_EQ(IrsConvEffPixelType(PT(t)), want) << Irs::Str(PT(t));
        // The effective type has the same colours without the pad.
        EXPECT_EQ(Irs::NumCompsUsedOf(want), Irs::NumCompsUsedOf(PT(t)));
    }
    // An id beyond the enumeration is passed through rather than refused, unlike in the selectors
    // above.
    EXPECT_EQ(IrsConvEffPixelType(PT(777)), PT(777));
}

}  // namespace

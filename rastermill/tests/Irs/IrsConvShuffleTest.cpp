/*
 * Checks the steps that reorder, expand and contract colour components, and the two selectors that
 * hand those steps out. Each step is described by a row of Shapes, and the first test builds the
 * expected memory from that row through Row and compares it with what the step wrote. The
 * remaining tests use literal values, a zero count, maps the steps refuse and a table of pixel
 * types. Every step call goes through Step, which packs the arguments into the records the step
 * takes.
 */
#include "Irs/IrsConvShuffle.h"

#include "IrsConvTestRow.h"

#include "Igc/IgcException.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace IrsConvTest;

// The increments are distances between pixels counted in samples, so a lone component uses 1 and
// packed CMYK uses 4. Passing one Row as both out and in gives the in-place case.
void Step(IrsConvFP f, Row& out, int outInc, Row const& in, int inInc, int count, Map map)
{
    IrsConvPAndI o{out.bytes(), out.bitOff, outInc};
    IrsConvConstPAndI i(in.bytes(), in.bitOff, inInc), alpha;  // alpha: null, never read
    IrsConvArgU arg;
    arg.nComps = 99;  // not read
    arg.map = map;
    f(&o, &i, &alpha, count, &arg);
}

// Code 28 is zero in DS228, so a component with no source must come out as 28 there and as 0 in
// the other maps.
double Zero(Map m) { return m == Irs::DS228 ? 28 : 0; }

// The ten steps: destination component j takes source component pick[j],
// or the map's zero where pick is -1.
struct Shape {
    char const* name;
    IrsConvFP f;
    int in;
    // The size is the number of samples written per pixel; a contract step has one entry and must
    // leave the rest of a wider slot alone.
    std::vector<int> pick;
};

// SwapCY's {2, 1, 0, 3} turns (10, 20, 30, 40) into (30, 20, 10, 40). ExpandMOnly's {-1, 0, -1,
// -1} turns a lone 10 into (0, 10, 0, 0), or (28, 10, 28, 28) in DS228.
Shape const Shapes[] = {
    {"IrsConvSwapRB", IrsConvSwapRB, 3, {2, 1, 0}},
    {"IrsConvSwapCY", IrsConvSwapCY, 4, {2, 1, 0, 3}},
    {"IrsConvExpandCOnly", IrsConvExpandCOnly, 1, {0, -1, -1, -1}},
    {"IrsConvExpandMOnly", IrsConvExpandMOnly, 1, {-1, 0, -1, -1}},
    {"IrsConvExpandYOnly", IrsConvExpandYOnly, 1, {-1, -1, 0, -1}},
    {"IrsConvExpandKOnly", IrsConvExpandKOnly, 1, {-1, -1, -1, 0}},
    {"IrsConvContractCOnly", IrsConvContractCOnly, 4, {0}},
    {"IrsConvContractMOnly", IrsConvContractMOnly, 4, {1}},
    {"IrsConvContractYOnly", IrsConvContractYOnly, 4, {2}},
    {"IrsConvContractKOnly", IrsConvContractKOnly, 4, {3}},
};

TEST(IrsConvShuffle, EveryStepInEveryMapSeparateAndInPlace)
{
    // The fixed seed makes a failure repeat with the same samples.
    std::mt19937 rng(9);
    for (Shape const& s : Shapes)
        for (Map m : AllMaps) {
            SCOPED_TRACE(testing::Message() << s.name << " " << Irs::Str(m));
            // Four samples a pixel even for steps that use fewer, so those must skip a gap. With
            // 29 pixels, a run of sub-byte samples also ends inside a byte.
            int const n = 29, slot = 4, w = BitsOf(m);
            // Gives 7, 6 and 4 for one, two and four bits: the first sample ends the first byte
            // and the second starts the next.
            int const off = w < 8 ? 8 - w : 0;  // pixels straddle bytes
            Row in(m, slot * n, off);
            // The padding around the run gets noise too, so a stray write there shows when the
            // whole rows are compared.
            for (auto& word : in.mem)
                word = rng() | uint64_t(rng()) << 32;
            // Random bits can form a NaN, whose bits may not survive a copy as a double, so these
            // samples become plain values from 0 to 0.999.
            if (m == Irs::MapDouble)
                for (long k = 0; k < slot * n; ++k)
                    in.set(k, double(rng() % 1000) / 1000);
            // Both start as copies of the input, so samples the step should not touch have a known
            // value.
            Row out = in, inPlace = in;
            Step(s.f, out, slot, in, slot, n, m);
            Step(s.f, inPlace, slot, inPlace, slot, n, m);
            Row expect = in;
            // Sources are read from in, not expect, because a swap would otherwise pick up a
            // sample already overwritten.
            for (int p = 0; p < n; ++p)
                for (size_t j = 0; j < s.pick.size(); ++j)
                    expect.set(p * slot + long(j), s.pick[j] < 0 ? Zero(m) : in.get(p * slot + s.pick[j]));
            EXPECT_TRUE(out == expect);
            EXPECT_TRUE(inPlace == expect);
        }
}

TEST(IrsConvShuffle, WorkedValues)
{
    // RGB16 (100, 200, 300), also in place.
    Row rgb(Irs::Normal16, 3), out(Irs::Normal16, 3);
    rgb.set(0, 100), rgb.set(1, 200), rgb.set(2, 300);
    Step(IrsConvSwapRB, out, 3, rgb, 3, 1, Irs::Normal16);
    Step(IrsConvSwapRB, rgb, 3, rgb, 3, 1, Irs::Normal16);
    for (Row const* r : {&out, &rgb}) {
        EXPECT_EQ(r->get(0), 300);
        EXPECT_EQ(r->get(1), 200);
        EXPECT_EQ(r->get(2), 100);
    }

    // KOnly into CMYK: DS228 code 150 and MapDouble 0.25.
    Row k228(Irs::DS228, 1), cmyk228(Irs::DS228, 4);
    k228.set(0, 150);
    // cmyk228 starts as zeros, so a 28 can only have been written by the step.
    Step(IrsConvExpandKOnly, cmyk228, 4, k228, 1, 1, Irs::DS228);
    EXPECT_EQ(cmyk228.get(0), 28);
    EXPECT_EQ(cmyk228.get(2), 28);
    EXPECT_EQ(cmyk228.get(3), 150);
    Row kd(Irs::MapDouble, 1), cmykd(Irs::MapDouble, 4);
    kd.set(0, 0.25);
    // All bits set makes each double a NaN, which equals nothing, so a component left unwritten
    // fails its check.
    std::memset(cmykd.bytes(), 0xFF, 32);
    Step(IrsConvExpandKOnly, cmykd, 4, kd, 1, 1, Irs::MapDouble);
    EXPECT_EQ(cmykd.get(0), 0.0);
    EXPECT_EQ(cmykd.get(3), 0.25);

    // Normal2 packed MOnly run into one byte a pixel: the sample lands in
    // bits 5 and 4.
    Row m2(Irs::Normal2, 4), bytes(Irs::Normal2, 16);
    // The samples are 0, 1, 2 and 3 from the top down, so each pixel's value is its index.
    uint8_t const run = 0b00'01'10'11;
    m2.bytes()[0] = run;
    std::memset(bytes.bytes(), 0xFF, 4);
    Step(IrsConvExpandMOnly, bytes, 4, m2, 1, 4, Irs::Normal2);
    // For p = 2, run >> 2 ends in binary 10, so the byte must be 0x20; its other bits must have
    // been cleared from the 0xFF fill.
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(bytes.bytes()[p], ((run >> (6 - 2 * p)) & 3) << 4) << p;

    // YOnly from Normal1 CMYK: the third bit of each four-bit pixel.
    Row cmyk1(Irs::Normal1, 16), y1(Irs::Normal1, 4);
    cmyk1.bytes()[0] = 0b0010'1101;
    cmyk1.bytes()[1] = 0b1110'0001;
    Step(IrsConvContractYOnly, y1, 1, cmyk1, 4, 4, Irs::Normal1);
    // The pixels 0010, 1101, 1110 and 0001 give 1, 0, 1, 0. Four one-bit samples fill only the
    // upper half of the byte, hence the shift.
    EXPECT_EQ(y1.bytes()[0] >> 4, 0b1010);
}

TEST(IrsConvShuffle, CountZeroWritesNothing)
{
    for (Shape const& s : Shapes) {
        Row in(Irs::Normal8, 8), out(Irs::Normal8, 8);
        // The source is all zeros, so even one pixel written over this pattern would show.
        std::memset(out.bytes(), 0x5A, 8);
        Row const before = out;
        Step(s.f, out, 4, in, 4, 0, Irs::Normal8);
        EXPECT_TRUE(out == before) << s.name;
    }
}

TEST(IrsConvShuffle, UnexpectedMapThrowsBeforeWriting)
{
    for (Shape const& s : Shapes)
        for (Map m : {Irs::MapFloat, Irs::MapComplex, Irs::MapInd1, Map(-1)}) {
            SCOPED_TRACE(s.name);
            // The rows are sized for doubles, the widest samples Row models, whichever map the
            // step is told.
            Row in(Irs::MapDouble, 8), out(Irs::MapDouble, 8);
            Row const before = out;
            auto e = Caught([&] { Step(s.f, out, 4, in, 4, 2, m); });
            // Caught returns null when nothing was thrown, so the test must stop here before e is
            // used.
            ASSERT_TRUE(e);
            EXPECT_NE(dynamic_cast<IgcEx_Unsupported const*>(e.get()), nullptr);
            EXPECT_STREQ(e->what(), "Unsupported: Unexpected Irs::Map");
            EXPECT_TRUE(out == before);
        }
}

TEST(IrsConvShuffle, Selectors)
{
    // A swap undoes itself, so both selectors return the same step. A single-ink type expands on
    // the way in and contracts on the way out, with CMYK as the standard form. Types needing no
    // shuffle, even a number such as 500, give null and come back as their own standard.
    struct Case {
        PT type;
        IrsConvFP src, dst;
        PT standard;
    } const cases[] = {
        {Irs::BGR, IrsConvSwapRB, IrsConvSwapRB, Irs::RGB},
        {Irs::BGRU, IrsConvSwapRB, IrsConvSwapRB, Irs::RGBU},
        {Irs::BGR16, IrsConvSwapRB, IrsConvSwapRB, Irs::RGB16},
        {Irs::BGR16U, IrsConvSwapRB, IrsConvSwapRB, Irs::RGB16U},
        {Irs::YMCK228, IrsConvSwapCY, IrsConvSwapCY, Irs::CMYK228},
        {Irs::YMCK228U, IrsConvSwapCY, IrsConvSwapCY, Irs::CMYK228U},
        {Irs::COnly, IrsConvExpandCOnly, IrsConvContractCOnly, Irs::CMYK},
        {Irs::MOnlyU, IrsConvExpandMOnly, IrsConvContractMOnly, Irs::CMYKU},
        {Irs::YOnly, IrsConvExpandYOnly, IrsConvContractYOnly, Irs::CMYK},
        {Irs::KOnlyU, IrsConvExpandKOnly, IrsConvContractKOnly, Irs::CMYKU},
        {Irs::RGB, nullptr, nullptr, Irs::RGB},
        {Irs::RGBU, nullptr, nullptr, Irs::RGBU},
        {Irs::CMYK228, nullptr, nullptr, Irs::CMYK228},
        {Irs::WB16U, nullptr, nullptr, Irs::WB16U},
        {Irs::Matte, nullptr, nullptr, Irs::Matte},
        {Irs::GenericSix, nullptr, nullptr, Irs::GenericSix},
        {Irs::NoPixelTypeId, nullptr, nullptr, Irs::NoPixelTypeId},
        {PT(500), nullptr, nullptr, PT(500)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(Irs::Str(c.type));
        PT standard = Irs::NoPixelTypeId;
        EXPECT_EQ(IrsConvShuffleSrcFP(c.type, &standard), c.src);
        EXPECT_EQ(standard, c.standard);
        // Reset so that the second selector cannot pass on the value the first one stored.
        standard = Irs::NoPixelTypeId;
        EXPECT_EQ(IrsConvShuffleDstFP(c.type, &standard), c.dst);
        EXPECT_EQ(standard, c.standard);
    }
}

}  // namespace

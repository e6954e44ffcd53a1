// Levels: the tables against a level function written here, the worked
// values, which table serves which component, 16-bit samples, the colour map
// of an indexed image, and ImageMagick's -level.

#include "ImfFilter1TestKit.h"

#include "ImfFilter1/ImfOp_LevelsAdjust.h"
#include "Irs/IrsCreate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

using namespace ImfFilter1Test;
using L = ImfOp_DataLevels;

// The record's function: outputLow at or below inputLow, then outputHigh at
// or above inputHigh, between them the power curve truncated toward zero.
int64_t RefLevel(L const& r, int64_t x)
{
    // Tested before the upper end, so a record with equal ends, such as 100 and 100, sends 100 to
    // outputLow and 101 to outputHigh and does not reach the division by zero.
    if (x <= r.inputLow)
        return r.outputLow;
    if (x >= r.inputHigh)
        return r.outputHigh;
    // The fraction lies strictly between 0 and 1 here. With gamma 2, 64 gives sqrt(64 / 255) =
    // 0.501, and times 255 that is 127.7, kept as 127.
    double const p = std::pow(double(x - r.inputLow) / double(r.inputHigh - r.inputLow), 1.0 / r.gamma);
    // The difference is negative when outputHigh is below outputLow. Only the product is
    // truncated, then outputLow is added; the sum is not clipped to a byte.
    return r.outputLow + int64_t(std::trunc(p * (r.outputHigh - r.outputLow)));
}

// Table t of `count` records: channel record t + 1 then the master, in the
// inverted domain for five records; the master alone where the count does
// not reach; identity for no records.
int64_t RefTable(std::vector<L> const& recs, int count, int t, int j)
{
    if (count <= 0)
        return j;
    count = std::min(count, 5);
    // Record 0 is the master, so table t needs record t + 1. With four records, tables 0 to 2 have
    // their own and table 3 gets the master alone.
    if (t + 1 >= count)
        return RefLevel(recs[0], j);
    // Five records work on 255 - j and turn the result back. For 64 with gamma 2 in the channel
    // record: 191 goes to 220, the identity master keeps it, and 255 - 220 = 35.
    if (count == 5)
        return 255 - RefLevel(recs[0], RefLevel(recs[t + 1], 255 - j));
    return RefLevel(recs[0], RefLevel(recs[t + 1], j));
}

// The initialisers follow the field order, in which outputHigh comes before outputLow: {inputLow,
// inputHigh, gamma, outputHigh, outputLow}.
L const Identity{0, 255, 1.0, 255, 0};
L const Gamma2{0, 255, 2.0, 255, 0};
// Stretches 235 input steps over 255: 11 gives 255 / 235 = 1.09, kept as 1, and 244 gives 253.9,
// kept as 253.
L const Ramp{10, 245, 1.0, 255, 0};

}  // namespace

TEST(ImfOpLevelsAdjust, RecordLayoutIsTheHostsTwentyFourBytes)
{
    // The fields fill 4 + 4 + 8 + 4 + 4 bytes without padding. A changed order or type stops
    // compilation, so callers that pass records as raw memory are not misread at run time.
    static_assert(sizeof(ImfOp_DataLevels) == 24);
    static_assert(offsetof(ImfOp_DataLevels, inputLow) == 0 && offsetof(ImfOp_DataLevels, inputHigh) == 4 &&
                  offsetof(ImfOp_DataLevels, gamma) == 8 && offsetof(ImfOp_DataLevels, outputHigh) == 16 &&
                  offsetof(ImfOp_DataLevels, outputLow) == 20);
}

TEST(ImfOpLevelsAdjust, TablesEqualTheLevelFunctionComposedForEveryCount)
{
    // Beside ordinary curves there are a range one step wide, an empty range and reversed outputs.
    // The sixth record, with outputs far outside a byte, has no part in any expected value, since
    // RefTable stops at five.
    std::vector<L> const recs = {{12, 240, 1.3, 250, 3}, {0, 200, 0.7, 255, 20}, {40, 41, 1.0, 180, 90},
                                 {100, 100, 2.0, 255, 0}, {5, 250, 1.9, 10, 240}, {0, 255, 1.0, 600, -300}};
    for (int count : {-1, 0, 1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE(count);
        ImfOp_LevelsAdjust const op(Whole(IgcXY(4, 4)), count, recs.data());
        for (int t = 0; t < 4; ++t)
            for (int j = 0; j < 256; ++j)
                ASSERT_EQ(op.transTable(t)[j], RefTable(recs, count, t, j)) << "table " << t << " entry " << j;
    }
}

TEST(ImfOpLevelsAdjust, WorkedValues)
{
    // Each pair is an input and the exact table entry. With outputs reversed over the full range,
    // 1 gives 255 - 1 = 254; with input 50 to 150 and output 30 to 200, the two ends give 30 and
    // 200.
    struct Case {
        std::vector<L> recs;
        int table;
        std::vector<std::pair<int, int>> map;
    } const cases[] = {
        {{Identity}, 0, {{0, 0}, {77, 77}, {255, 255}}},
        {{Identity, Identity}, 0, {{0, 0}, {77, 77}, {255, 255}}},
        {{Identity, Identity, Identity, Identity, Identity}, 3, {{0, 0}, {77, 77}, {255, 255}}},
        {{Ramp}, 0, {{0, 0}, {10, 0}, {11, 1}, {128, 128}, {244, 253}, {245, 255}}},
        {{Ramp}, 2, {{11, 1}, {244, 253}}},  // one record acts on every channel
        {{Gamma2}, 0, {{64, 127}}},
        {{Identity, Gamma2, Identity, Identity, Identity}, 0, {{64, 35}, {128, 76}}},
        {{{100, 100, 1.0, 255, 0}}, 0, {{99, 0}, {100, 0}, {101, 255}}},
        {{{0, 255, 1.0, 0, 255}}, 0, {{0, 255}, {1, 254}, {128, 127}, {255, 0}}},
        {{{50, 150, 1.0, 200, 30}}, 0, {{50, 30}, {150, 200}}},
    };
    for (Case const& c : cases) {
        ImfOp_LevelsAdjust const op(Whole(IgcXY(4, 4)), int(c.recs.size()), c.recs.data());
        for (auto const& [in, out] : c.map)
            EXPECT_EQ(op.transTable(c.table)[in], out) << c.recs.size() << " records, table " << c.table << ", " << in;
    }
}

TEST(ImfOpLevelsAdjust, AGammaOfZeroOrBelowSaturates)
{
    // 1 / gamma is infinite: the curve is 0 inside the range (gamma 0) or
    // infinite (gamma -0), and the product saturates before the sum is kept,
    // clean under UBSan; gamma -1 gives the reciprocal.
    L const recs[][1] = {{{0, 255, 0.0, 255, 0}}, {{0, 255, -0.0, 255, 0}}, {{0, 255, -0.0, 255, 10}},
                         {{0, 255, -1.0, 255, 0}}};
    // At 128, gamma 0 raises a fraction below 1 to infinity, giving 0; gamma -0 gives infinity,
    // held at INT32_MAX. Gamma -1 gives 255 / 128 * 255 = 508.
    int64_t const want[] = {0, INT32_MAX, 9, 508};
    for (int i = 0; i < 4; ++i) {
        ImfOp_LevelsAdjust const op(Whole(IgcXY(4, 4)), 1, recs[i]);
        // In the third case an outputLow of 10 is added to the saturated product. 0x7FFFFFFF + 10
        // ends in the byte 0x09, and only that byte is compared.
        EXPECT_EQ(i == 2 ? op.transTable(0)[128] & 255 : op.transTable(0)[128], want[i]) << i;
        // 255 is at inputHigh, so it takes outputHigh without going through the curve, whatever
        // the gamma.
        EXPECT_EQ(op.transTable(0)[255], 255);
    }
}

TEST(ImfOpLevelsAdjust, ACountAboveFiveReadsFiveRecords)
{
    // The sixth record is poisoned under ASan.
    std::vector<L> recs(6, Gamma2);
    // With an identity master, the five-record tables show the Gamma2 channel records by
    // themselves.
    recs[0] = Identity;
#if defined(__SANITIZE_ADDRESS__)
    // Any read of the sixth record during construction now stops the test. The mark is lifted
    // right afterwards, before the vector releases its storage.
    ASAN_POISON_MEMORY_REGION(&recs[5], sizeof(L));
#endif
    ImfOp_LevelsAdjust const six(Whole(IgcXY(4, 4)), 6, recs.data());
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(&recs[5], sizeof(L));
#endif
    ImfOp_LevelsAdjust const five(Whole(IgcXY(4, 4)), 5, recs.data());
    for (int t = 0; t < 4; ++t)
        for (int j = 0; j < 256; ++j)
            ASSERT_EQ(six.transTable(t)[j], five.transTable(t)[j]);
}

TEST(ImfOpLevelsAdjust, EachComponentGoesThroughTheTableOfItsRoleAndOthersStay)
{
    // Four different channel tables over a master that keeps the low byte.
    L const recs[] = {{0, 255, 1.0, 511, 0}, {0, 255, 1.0, 0, 255}, {0, 255, 2.0, 255, 0}, {0, 255, 0.5, 255, 0}, {20, 200, 1.0, 255, 0}};
    // Four records stop before the last entry of recs; inks reads all five, which gives table 3 a
    // record of its own and puts all its tables in the inverted domain.
    ImfOp_LevelsAdjust const op(Whole(IgcXY(64, 64)), 4, recs);
    ImfOp_LevelsAdjust const inks(Whole(IgcXY(64, 64)), 5, recs);
    struct Case {
        char const* fixture;
        ImfOp_LevelsAdjust const* op;
        // Tables go by role and not by position, hence 2, 1, 0 for BGR. Alpha is not listed, so
        // RGBUAlpha has three entries.
        std::vector<int> tableOf;  // per stored component; -1 stays
    } const cases[] = {
        {"RGB", &op, {0, 1, 2}},           {"BGR", &op, {2, 1, 0}},     {"xRGB", &op, {-1, 0, 1, 2}},
        {"RGBUAlpha", &op, {0, 1, 2}},     {"BW", &op, {0}},            {"WB", &op, {0}},
        {"CMYK", &inks, {0, 1, 2, 3}},     {"CMYK228", &inks, {0, 1, 2, 3}}, {"Matte", &op, {-1}},
        {"GenericFive", &op, {-1, -1, -1, -1, -1}}, {"BW1", &op, {-1}},
    };
    IgcRect const r(IgcXY(3, 1), IgcXY(40, 9));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.fixture);
        IrsRas const ras = MakeFixture(c.fixture, r);
        IrsRas const before = Copy(ras);
        c.op->filter(ras);
        EXPECT_TRUE(EverySample(ras, [&](int x, int y, int k, double v) {
            int const s = int(Sample(before, x, y, k));
            int const t = c.tableOf[std::size_t(k)];
            // The master's output reaches 511, so entries can exceed a byte and the pixel gets the
            // low eight bits: a master input of 200 becomes 400, stored as 144.
            return v == (t < 0 ? s : c.op->transTable(t)[s] & 255);
        }));
        for (int y = r.mn().y; y < r.mx().y; ++y)
            for (int x = r.mn().x; x < r.mx().x; ++x)
                ASSERT_EQ(AlphaSample(ras, x, y), AlphaSample(before, x, y));
    }
}

TEST(ImfOpLevelsAdjust, ASixteenBitSampleHasItsHighByteMappedAndKeepsItsLowByte)
{
    L const g[] = {Gamma2};  // maps 64 to 127
    ImfOp_LevelsAdjust const op(Whole(IgcXY(4, 4)), 1, g);
    IrsRas const ras = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB16), IgcRect(IgcXY(0, 0), IgcXY(3, 2)), 1.0), nullptr);
    // 0x40AB has the high byte 64, which maps to 127 or 0x7F, and AB stays, giving 0x7FAB. High
    // bytes 0 and 255 map to themselves.
    ras.fill(0x40AB, 0x0012, 0xFFFF, 0, 0);
    op.filter(ras);
    int const want[] = {0x7FAB, 0x0012, 0xFFFF};
    EXPECT_TRUE(EverySample(ras, [&](int, int, int k, double v) { return v == want[k]; }));
}

class ImfOpLevelsAdjustGraph : public GraphTest {};

TEST_P(ImfOpLevelsAdjustGraph, AnRgbImageThroughTheGraphAndAnIndexedOneThroughItsMap)
{
    L const recs[] = {{8, 250, 1.2, 255, 0}, {0, 255, 2.0, 255, 0}, {30, 200, 1.0, 255, 0}, {0, 255, 0.6, 200, 10}};
    IgcXY const dim(260, 140);
    ImfAnchor_SmallRas::Ptr const a = FrozenAnchor(MakeFixture("RGB", IgcRect(IgcXY(0, 0), dim)));
    ImfOp_LevelsAdjust::Ptr const op = ImfOp_LevelsAdjust::Create(Whole(dim), 4, recs);
    op->attach(a.get());
    IrsRas const out = RenderAll(*op);
    EXPECT_TRUE(EverySample(out, [&](int x, int y, int k, double v) {
        // RGB stores its components in table order, so k also picks the table: record k + 1 first,
        // then the master. All outputs lie within a byte here, so the mask changes nothing.
        return v == (RefTable({recs, recs + 4}, 4, k, int(Sample(a->ras(), x, y, k))) & 255);
    }));
    EXPECT_FALSE(ColorMapOf(*op).hasBuf());

    // For an indexed image the same tables act on the components of each map entry, so the
    // expected value is worked out from the entry and not from the index sample.
    ExpectIndexedThroughMap(ImfOp_LevelsAdjust::Create(Whole(IgcXY(140, 130)), 4, recs),
                            [&](int const* in, int k) { return RefTable({recs, recs + 4}, 4, k, in[k]) & 255; });
}

INSTANTIATE_TEST_SUITE_P(Workers, ImfOpLevelsAdjustGraph, WorkerCounts());

TEST(ImfOpLevelsAdjustTools, OneRecordIsImageMagicksLevelOrOneBelow)
{
    Module const m(0);
    TempDir const d;
    // Every grey value, twice.
    IrsRas const ramp = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::BW), IgcRect(IgcXY(0, 0), IgcXY(256, 2)), 1.0), nullptr);
    // Column i holds the value i in both rows, so one small image covers the whole 8-bit domain.
    for (int i = 0; i < 256; ++i)
        ramp.fill(IgcRect(IgcXY(i, 0), IgcXY(i + 1, 2)), i, 0, 0, 0, 0);
    struct Case {
        int low, high;
        double gamma;
    } const cases[] = {{0, 255, 1.0}, {30, 220, 1.7}, {10, 245, 0.6}, {64, 192, 2.5}};
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.low << " " << c.high << " " << c.gamma);
        L const rec[] = {{c.low, c.high, c.gamma, 255, 0}};
        // filter overwrites its raster, and ramp is needed unchanged as the input file below and
        // for the next case.
        IrsRas const ours = Copy(ramp);
        ImfOp_LevelsAdjust(Whole(IgcXY(256, 2)), 1, rec).filter(ours);
        WritePnm(ramp, d.file("in.pgm"), 1, 255);
        // The tool takes levels on a 16-bit scale: times 257, 255 becomes 65535 and 30 becomes
        // 7710.
        ASSERT_EQ(Shell("convert-im6.q16 " + d.file("in.pgm") + " -level " + std::to_string(c.low * 257) + "," +
                        std::to_string(c.high * 257) + "," + std::to_string(c.gamma) + " -depth 8 -compress None " +
                        d.file("im.pgm")),
                  0);
        // Our curve truncates, so where the tool rounds up, our value is one lower. A value above
        // the tool's, or two below it, fails.
        EXPECT_TRUE(MatchesPnm(ours, d.file("im.pgm"), 1, [](int a, int b) { return a == b || a == b - 1; }));
    }
}

// Solarize: the rule by sample count over the fixture matrix against a rule
// written here, the worked values, the refusal of five samples, the colour
// map of an indexed image, and ImageMagick's -solarize.

#include "ImfFilter1TestKit.h"
#include "IrsTestThrown.h"

#include "ImfFilter1/ImfOp_Solarize.h"
#include "Irs/IrsCreate.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using namespace ImfFilter1Test;

// Light samples above t are complemented, ink samples below it.
int RefSolarize(int v, int t, int max, bool ink) { return (ink ? v < t : v > t) ? max - v : v; }

}  // namespace

// The filter works in place, so the expected value comes from a copy taken beforehand. The ink
// flag picks the side of t that RefSolarize complements. It does not follow from the sample count
// alone: xRGB has four samples like CMYK and is still light, so a new fixture needs its flag
// chosen by type.
TEST(ImfOpSolarize, EverySampleOfTheFixturesFollowsTheRuleOfItsCountAndAlphaStays)
{
    IgcRect const r(IgcXY(1, 1), IgcXY(30, 12));
    struct Fixture {
        char const* name;
        bool ink;
    } const fixtures[] = {{"RGB", false},   {"BGR", false},  {"xRGB", false},      {"BW", false},
                          {"WB", false},    {"Matte", false}, {"RGB16", false},    {"RGBUAlpha", false},
                          {"RGBAlpha", false}, {"CMYK", true}, {"CMYK228", true},  {"CMYK16", true}};
    // The list holds the ends of the 8-bit and 16-bit ranges and values outside them. At INT_MAX
    // no light sample lies above t, so light fixtures stay as they are while ink samples are all
    // complemented; at INT_MIN it is the other way round.
    for (int const t : {INT_MIN, -1, 0, 1, 100, 128, 254, 255, 256, 40000, 65535, INT_MAX}) {
        ImfOp_Solarize const op(Whole(IgcXY(64, 64)), t);
        EXPECT_EQ(op.threshold(), t);
        for (Fixture const& f : fixtures) {
            SCOPED_TRACE(::testing::Message() << f.name << " " << t);
            IrsRas const ras = MakeFixture(f.name, r);
            IrsRas const before = Copy(ras);
            op.filter(ras);
            // The complement is taken against the top of the sample's own width, while t is used
            // unscaled: t = 256 still splits a 16-bit fixture but leaves an 8-bit light one alone.
            int const max = IrsPixelType(FixtureNamed(f.name).type).datatype() == IgcDtBit16Id ? 65535 : 255;
            EXPECT_TRUE(EverySample(ras, [&](int x, int y, int k, double v) {
                return v == RefSolarize(int(Sample(before, x, y, k)), t, max, f.ink);
            }));
            for (int y = r.mn().y; y < r.mx().y; ++y)
                for (int x = r.mn().x; x < r.mx().x; ++x)
                    ASSERT_EQ(AlphaSample(ras, x, y), AlphaSample(before, x, y));
        }
    }
}

TEST(ImfOpSolarize, WorkedValues)
{
    // A sample equal to t stays under both rules. RGB16 at 128 turns 1000 into 65535 - 1000 =
    // 64535. GenericTwo follows the light rule (11 > 10 gives 244) and GenericFour the ink rule (9
    // < 10 gives 246). xRGB turns 200 into 55 and keeps 50, where the ink rule would do the
    // reverse. BW1 keeps its 1 even at t = -1.
    struct Case {
        Irs::PixelTypeId type;
        int t, in, out;
    } const cases[] = {
        {Irs::BW, 100, 100, 100},      {Irs::CMYK, 100, 100, 100},  {Irs::RGB16, 1000, 1000, 1000},
        {Irs::RGB, 255, 255, 255},     {Irs::RGB, 300, 255, 255},   {Irs::RGB, -1, 0, 255},
        {Irs::CMYK, 0, 0, 0},          {Irs::CMYK, -5, 0, 0},       {Irs::CMYK, 256, 255, 0},
        {Irs::RGB16, 128, 1000, 64535}, {Irs::GenericTwo, 10, 11, 244}, {Irs::GenericFour, 10, 9, 246},
        {Irs::xRGB, 100, 200, 55},     {Irs::xRGB, 100, 50, 50},    {Irs::BW1, -1, 1, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << IrsPixelType(c.type) << " " << c.t << " " << c.in);
        IrsRas const ras = IrsCreateStandard(IrsSpec(IrsPixelType(c.type), IgcRect(IgcXY(0, 0), IgcXY(3, 2)), 1.0), nullptr);
        // The same value goes into the first four samples, so one in and one out describe the
        // pixel for the types listed, whatever their count.
        ras.fill(c.in, c.in, c.in, c.in, 0);
        ImfOp_Solarize(Whole(IgcXY(3, 2)), c.t).filter(ras);
        EXPECT_TRUE(EverySample(ras, [&](int, int, int, double v) { return v == c.out; }));
    }
}

TEST(ImfOpSolarize, FiveSamplesAreRefusedAtApplyAndLeftWithOneWarningInFilter)
{
    {
        Module const m(0);
        ImfImage::Ptr const image = ImageOver(MakeFixture("GenericFive", IgcRect(IgcXY(0, 0), IgcXY(16, 16))));
        EXPECT_EQ(ApplyRefusal(*image, ImfOp_Solarize::Create(Whole(IgcXY(16, 16)), 100)),
                  "Unsupported: ImfOp_Solarize: pixel type GenericFive not supported.");
    }
    // The log is emptied first, because the count at the end must see this test's messages alone.
    IgcLogEvent::Level(1);
    IgcLogEvent::Clear();
    IrsRas const ras = MakeFixture("GenericSix", IgcRect(IgcXY(0, 0), IgcXY(5, 4)));
    IrsRas const before = Copy(ras);
    ImfOp_Solarize const op(Whole(IgcXY(5, 4)), 100);
    op.filter(ras);
    // The second call on the same op must leave the pixels alone again and add no second message.
    op.filter(ras);
    EXPECT_TRUE(SameSamples(ras, before));
    EXPECT_EQ(Occurrences(LogText(), "ImfOp_Solarize: pixel type GenericSix not supported; pixels left unchanged."), 1);
}

class ImfOpSolarizeGraph : public GraphTest {};

TEST_P(ImfOpSolarizeGraph, AnImageThroughTheGraphAndAnIndexedOneThroughItsMap)
{
    IgcXY const dim(200, 260);
    ImfAnchor_SmallRas::Ptr const a = FrozenAnchor(MakeFixture("BGR", IgcRect(IgcXY(0, 0), dim)));
    ImfOp_Solarize::Ptr const op = ImfOp_Solarize::Create(Whole(dim), 90);
    op->attach(a.get());
    IrsRas const out = RenderAll(*op);
    EXPECT_TRUE(EverySample(out, [&](int x, int y, int k, double v) {
        // The expectation reads the anchor's raster after rendering, so the op must not write into
        // its input. A source sample of 100 renders as 155; had the source become 155 as well, the
        // rule would give 100 and the comparison would fail.
        return v == RefSolarize(int(Sample(a->ras(), x, y, k)), 90, 255, false);
    }));
    EXPECT_FALSE(ColorMapOf(*op).hasBuf());

    // Here in is one entry of the colour map and k the sample within it; the rule is applied to
    // the entry's samples one by one.
    ExpectIndexedThroughMap(ImfOp_Solarize::Create(Whole(IgcXY(140, 130)), 90),
                            [](int const* in, int k) { return RefSolarize(in[k], 90, 255, false); });
}

// The graph test runs once for each value of WorkerCounts(), and the expected pixels do not depend
// on it.
INSTANTIATE_TEST_SUITE_P(Workers, ImfOpSolarizeGraph, WorkerCounts());

TEST(ImfOpSolarizeTools, EqualsImageMagickSolarizeForOneToThreeSamples)
{
    TempDir const d;
    IgcXY const dim(256, 30);
    for (int const t : {0, 100, 200, 254}) {
        for (char const* fixture : {"BW", "RGB"}) {
            SCOPED_TRACE(::testing::Message() << fixture << " " << t);
            // The sample count decides how the PNM file is written and read back: one for grey,
            // three for colour.
            int const comps = std::string(fixture) == "BW" ? 1 : 3;
            IrsRas const in = MakeFixture(fixture, IgcRect(IgcXY(0, 0), dim));
            IrsRas const ours = Copy(in);
            ImfOp_Solarize(Whole(dim), t).filter(ours);
            WritePnm(in, d.file("in.pnm"), comps, 255);
            // With 16-bit quanta an 8-bit value v becomes 257 * v. Adding 128 puts the threshold
            // halfway between two such values, so both sides split alike: t = 100 gives 25828,
            // between 25700 for 100 and 25957 for 101. The ASSERT stops the test before an output
            // file is read that the command did not write.
            ASSERT_EQ(Shell("convert-im6.q16 " + d.file("in.pnm") + " -solarize " + std::to_string(257 * t + 128) +
                            " -depth 8 -compress None " + d.file("im.pnm")),
                      0);
            EXPECT_TRUE(MatchesPnm(ours, d.file("im.pnm"), comps, [](int a, int b) { return a == b; }));
        }
    }
}

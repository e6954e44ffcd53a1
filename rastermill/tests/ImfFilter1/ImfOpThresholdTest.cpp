// Threshold: the lightness rules over the fixture matrix against rules
// written here, the worked values, the refusal of five samples, the colour
// map of an indexed image, and ImageMagick's -threshold on grey.

#include "ImfFilter1TestKit.h"

#include "ImfFilter1/ImfOp_Threshold.h"
#include "Irs/IrsCreate.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using namespace ImfFilter1Test;

// The weights add up to 1024, so a grey pixel keeps its value: 1024 * v / 1024 = v. The division
// truncates: pure red gives 306 * 255 / 1024 = 76.
int Luma(int r, int g, int b) { return (306 * r + 601 * g + 117 * b) / 1024; }

// How a fixture's pixel is read: grey (one sample), light with red, green
// and blue at the given positions (others stay), or ink.
struct Reading {
    char const* fixture;
    // The positions r, g and b are used for Light alone; Grey and Ink entries carry zeros there.
    enum { Grey, Light, Ink } kind;
    int r, g, b;
};

// The expected samples of pixel s under threshold t.
std::vector<int> RefThreshold(Reading const& how, std::vector<int> s, int t)
{
    switch (how.kind) {
    // The comparison is strict, so t = 255 makes every grey black and t = -1 makes every grey
    // white.
    case Reading::Grey: s[0] = s[0] > t ? 255 : 0; break;
    case Reading::Light: {
        // The verdict is one per pixel and is written to the three named positions. For xRGB these
        // are 1, 2 and 3, so sample 0 passes through unchanged.
        int const v = Luma(s[std::size_t(how.r)], s[std::size_t(how.g)], s[std::size_t(how.b)]) > t ? 255 : 0;
        s[std::size_t(how.r)] = s[std::size_t(how.g)] = s[std::size_t(how.b)] = v;
        break;
    }
    case Reading::Ink: {
        // Darkness is the truncated mean of the inks that are not zero. {200, 0, 0, 0} has
        // darkness 200, not 50, and so lightness 55: at t = 54 it turns blank, at t = 55 black.
        int sum = 0, inks = 0;
        for (int v : s)
            sum += v, inks += v != 0;
        // A blank pixel has no inks to divide by; it counts as darkness 0, which is lightness 255.
        int const darkness = inks != 0 ? sum / inks : 0;
        // Black is written as full ink in the last sample with the first three cleared, whichever
        // inks the pixel had before. A light pixel loses all its ink.
        s = {0, 0, 0, 255 - darkness > t ? 0 : 255};
        break;
    }
    }
    return s;
}

}  // namespace

TEST(ImfOpThreshold, EveryPixelOfTheFixturesFollowsTheRuleOfItsShapeAndAlphaStays)
{
    IgcRect const r(IgcXY(1, 3), IgcXY(33, 11));
    Reading const readings[] = {
        {"RGB", Reading::Light, 0, 1, 2},       {"BGR", Reading::Light, 2, 1, 0}, {"xRGB", Reading::Light, 1, 2, 3},
        {"RGBUAlpha", Reading::Light, 0, 1, 2}, {"RGBAlpha", Reading::Light, 0, 1, 2}, {"BW", Reading::Grey, 0, 0, 0},
        {"WB", Reading::Grey, 0, 0, 0},         {"Matte", Reading::Grey, 0, 0, 0}, {"CMYK", Reading::Ink, 0, 0, 0},
        {"CMYK228", Reading::Ink, 0, 0, 0},
    };
    // The values below 0 and from 255 up check that t is not clamped: 255 and 1000 must turn all
    // pixels dark, and -1 must turn all of them light, even one of lightness 0.
    for (int const t : {INT_MIN, -1, 0, 60, 127, 200, 254, 255, 1000, INT_MAX}) {
        ImfOp_Threshold const op(Whole(IgcXY(64, 64)), t);
        EXPECT_EQ(op.threshold(), t);
        for (Reading const& how : readings) {
            SCOPED_TRACE(::testing::Message() << how.fixture << " " << t);
            IrsRas const ras = MakeFixture(how.fixture, r);
            IrsRas const before = Copy(ras);
            op.filter(ras);
            // The loops cover all samples of the pixel type, so the unused sample of xRGB is
            // compared too and has to stay.
            int const n = ras.bufRawConst()->pixelType().numComps();
            for (int y = r.mn().y; y < r.mx().y; ++y)
                for (int x = r.mn().x; x < r.mx().x; ++x) {
                    std::vector<int> in, got;
                    for (int k = 0; k < n; ++k)
                        in.push_back(int(Sample(before, x, y, k))), got.push_back(int(Sample(ras, x, y, k)));
                    ASSERT_EQ(got, RefThreshold(how, in, t)) << x << "," << y;
                    ASSERT_EQ(AlphaSample(ras, x, y), AlphaSample(before, x, y));
                }
        }
    }
    // Other widths stay.
    for (char const* other : {"RGB16", "CMYK16", "BW1", "RGBF"}) {
        SCOPED_TRACE(other);
        IrsRas const ras = MakeFixture(other, r);
        IrsRas const before = Copy(ras);
        ImfOp_Threshold(Whole(IgcXY(64, 64)), 100).filter(ras);
        EXPECT_TRUE(SameSamples(ras, before));
    }
}

TEST(ImfOpThreshold, WorkedValues)
{
    // Pure red has lightness 76, hence the pairs at 75 and 76, with 255 in the last position for
    // BGR. GenericTwo holds {100, 101}, and at t = 100 both samples become 0: the pixel is judged
    // as a whole, where a rule per sample would give {0, 255}. The out list is indexed by sample
    // and not padded, so it needs one entry for each sample of the type.
    struct Case {
        Irs::PixelTypeId type;
        int t;
        std::vector<int> in, out;
    } const cases[] = {
        {Irs::BW, 127, {127}, {0}},
        {Irs::BW, 127, {128}, {255}},
        {Irs::BW, 255, {255}, {0}},
        {Irs::BW, -1, {0}, {255}},
        {Irs::RGB, 75, {255, 0, 0}, {255, 255, 255}},
        {Irs::RGB, 76, {255, 0, 0}, {0, 0, 0}},
        {Irs::BGR, 75, {0, 0, 255}, {255, 255, 255}},
        {Irs::BGR, 76, {0, 0, 255}, {0, 0, 0}},
        {Irs::BGRU, 75, {0, 0, 255}, {255, 255, 255}},
        {Irs::BGRU, 76, {0, 0, 255}, {0, 0, 0}},
        {Irs::xRGB, 75, {9, 255, 0, 0}, {9, 255, 255, 255}},
        {Irs::xRGB, 76, {9, 255, 0, 0}, {9, 0, 0, 0}},
        {Irs::BGRx, 75, {0, 0, 255, 9}, {255, 255, 255, 9}},
        {Irs::GenericTwo, 99, {100, 101}, {255, 255}},
        {Irs::GenericTwo, 100, {100, 101}, {0, 0}},
        {Irs::GenericThree, 75, {255, 0, 0}, {255, 255, 255}},  // read in order
        {Irs::CMYK, 254, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {Irs::CMYK, 255, {0, 0, 0, 0}, {0, 0, 0, 255}},
        {Irs::CMYK, 54, {200, 0, 0, 0}, {0, 0, 0, 0}},
        {Irs::CMYK, 55, {200, 0, 0, 0}, {0, 0, 0, 255}},
        {Irs::CMYK, 0, {255, 255, 0, 0}, {0, 0, 0, 255}},
        {Irs::CMYK, -1, {255, 255, 0, 0}, {0, 0, 0, 0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << IrsPixelType(c.type) << " " << c.t << " " << ::testing::PrintToString(c.in));
        IrsRas const ras = IrsCreateStandard(IrsSpec(IrsPixelType(c.type), IgcRect(IgcXY(0, 0), IgcXY(2, 2)), 1.0), nullptr);
        std::vector<int> in = c.in;
        // The fill takes five values whatever the type, so shorter lists are padded with zeros.
        in.resize(5, 0);
        ras.fill(in[0], in[1], in[2], in[3], in[4]);
        ImfOp_Threshold(Whole(IgcXY(2, 2)), c.t).filter(ras);
        EXPECT_TRUE(EverySample(ras, [&](int, int, int k, double v) { return v == c.out[std::size_t(k)]; }));
    }
}

TEST(ImfOpThreshold, FiveSamplesAreRefusedAtApply)
{
    Module const m(0);
    for (char const* shape : {"GenericFive", "GenericSix", "GenericFive16"}) {
        SCOPED_TRACE(shape);
        ImfImage::Ptr const image = ImageOver(MakeFixture(shape, IgcRect(IgcXY(0, 0), IgcXY(16, 16))));
        // The type's name is part of the expected text, so the refusal has to name the very shape
        // it was given. GenericFive16 shows that 16-bit samples do not escape it.
        EXPECT_EQ(ApplyRefusal(*image, ImfOp_Threshold::Create(Whole(IgcXY(16, 16)), 100)),
                  std::string("Unsupported: ImfOp_Threshold: pixel type ") + shape + " not supported.");
    }
}

class ImfOpThresholdGraph : public GraphTest {};

TEST_P(ImfOpThresholdGraph, AnImageThroughTheGraphAndAnIndexedOneThroughItsMap)
{
    IgcXY const dim(150, 290);
    ImfAnchor_SmallRas::Ptr const a = FrozenAnchor(MakeFixture("CMYK", IgcRect(IgcXY(0, 0), dim)));
    ImfOp_Threshold::Ptr const op = ImfOp_Threshold::Create(Whole(dim), 120);
    op->attach(a.get());
    IrsRas const out = RenderAll(*op);
    Reading const ink{"CMYK", Reading::Ink, 0, 0, 0};
    for (int y = 0; y < dim.y; ++y)
        for (int x = 0; x < dim.x; ++x) {
            // Whole pixels are gathered before comparing, because the ink rule needs all four
            // samples to decide any one of them.
            std::vector<int> in, got;
            for (int k = 0; k < 4; ++k)
                in.push_back(int(Sample(a->ras(), x, y, k))), got.push_back(int(Sample(out, x, y, k)));
            ASSERT_EQ(got, RefThreshold(ink, in, 120)) << x << "," << y;
        }
    EXPECT_FALSE(ColorMapOf(*op).hasBuf());

    // The sample index is ignored: the samples of a map entry all take the verdict on that entry's
    // lightness.
    ExpectIndexedThroughMap(ImfOp_Threshold::Create(Whole(IgcXY(140, 130)), 120),
                            [](int const* in, int) { return Luma(in[0], in[1], in[2]) > 120 ? 255 : 0; });
}

INSTANTIATE_TEST_SUITE_P(Workers, ImfOpThresholdGraph, WorkerCounts());

TEST(ImfOpThresholdTools, EqualsImageMagickThresholdOnGrey)
{
    TempDir const d;
    // Column i holds grey i, so one small raster covers all 256 values and both sides of each
    // threshold.
    IrsRas const ramp = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::BW), IgcRect(IgcXY(0, 0), IgcXY(256, 3)), 1.0), nullptr);
    for (int i = 0; i < 256; ++i)
        ramp.fill(IgcRect(IgcXY(i, 0), IgcXY(i + 1, 3)), i, 0, 0, 0, 0);
    WritePnm(ramp, d.file("in.pgm"), 1, 255);
    for (int const t : {0, 50, 127, 200, 254}) {
        SCOPED_TRACE(t);
        // Each round filters a fresh copy. The ramp must stay as it was written to in.pgm, or
        // later thresholds would compare different inputs.
        IrsRas const ours = Copy(ramp);
        ImfOp_Threshold(Whole(IgcXY(256, 3)), t).filter(ours);
        // An 8-bit value v is 257 * v in 16-bit quanta, and the added 128 keeps the threshold
        // clear of any of them: t = 127 gives 32767, between 32639 for 127 and 32896 for 128.
        ASSERT_EQ(Shell("convert-im6.q16 " + d.file("in.pgm") + " -threshold " + std::to_string(257 * t + 128) +
                        " -depth 8 -compress None " + d.file("im.pgm")),
                  0);
        EXPECT_TRUE(MatchesPnm(ours, d.file("im.pgm"), 1, [](int a, int b) { return a == b; }));
    }
}

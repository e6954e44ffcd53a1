// The Gaussian blur: its margin and coefficients against worked values,
// constant images through both passes, the shapes it blurs, copies or
// refuses, and libvips's Gaussian as an outside oracle.

#include "ImfFilter1Netpbm.h"
#include "ImfOpTestKit.h"
#include "IrsTestThrown.h"

#include "ImfFilter1/ImfOp_GaussianBlur.h"
#include "Irs/IrsCreate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <tuple>
#include <string>

namespace {

using namespace ImfOpTest;
using namespace ImfFilter1Test;

// The blur is checked in two ways: plain tests read the margin and coefficients of a node that was
// never attached, and graph tests render whole images once for each worker count. Blur does the
// rendering: it puts the raster in a frozen anchor, attaches a blur over the same rectangle and
// collects the result. Expected pixels come from worked constants, from the source itself, from a
// second blur by the same operation, or from an outside program. Recorder replaces the anchor
// where a test must show that no tile was requested.
IgcRect Box(int w, int h) { return IgcRect(IgcXY(0, 0), IgcXY(w, h)); }

// The whole of in blurred through the graph.
IrsRas Blur(IrsRasConst const& in, double radius)
{
    ImfAnchor_SmallRas::Ptr const a = Anchor(in);
    a->freeze();
    ImfOp_GaussianBlur::Ptr const op = ImfOp_GaussianBlur::Create(IgcRectArea(in.rect()), radius);
    op->attach(a.get());
    return RenderAll(*op);
}

IrsRas Flat(Irs::PixelTypeId type, IgcXY dim, int v)
{
    IrsRas const r = IrsCreateStandard(IrsSpec(IrsPixelType(type), Box(dim.x, dim.y), 1.0), nullptr);
    // The value goes into each of the four leading arguments, so one call serves types with one
    // component and types with three.
    r.fill(v, v, v, v, 0);
    return r;
}

class ImfOpGaussianBlurGraph : public GraphTest {};

TEST(ImfOpGaussianBlur, TheMarginFollowsTheRadius)
{
    // The margin is far from zero even for small radii, and it grows in steps: 120.5 gets the 498
    // of radius 121, not the 464 of 120.
    for (auto [radius, want] : {std::pair{1.0, 68}, {2.0, 70}, {5.0, 80}, {10.0, 98}, {100.0, 396}, {120.0, 464},
                                {120.5, 498}, {121.0, 498}}) {
        ImfOp_GaussianBlur const op(IgcRectArea(), radius);
        EXPECT_EQ(op.halfK(), want) << radius;
        EXPECT_EQ(op.clone()->stateRef()->className(), std::string("ImfOp_GaussianBlur"));
    }
}

TEST(ImfOpGaussianBlur, RadiiWithoutAMarginAreRefused)
{
    double const inf = std::numeric_limits<double>::infinity();
    // Minus infinity is refused although finite negative radii are taken and simply copy the
    // source. 6.0e6 is finite, but its margin would pass the limit that 5.0e6 still meets.
    for (double r : {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 6.0e6}) {
        std::string const text = IrsTest::Thrown([&] { ImfOp_GaussianBlur op(IgcRectArea(), r); });
        EXPECT_NE(text.find("ImfOp_GaussianBlur: radius"), std::string::npos) << r << ": " << text;
    }
    // The largest margin taken: 2^24 pixels.
    ImfOp_GaussianBlur const big(IgcRectArea(), 5.0e6);
    EXPECT_LE(big.halfK(), 1 << 24);
}

TEST(ImfOpGaussianBlur, TheSteadyResponsesOfBothRecursions)
{
    // On constant input a recursion settles at the sum of its n terms over one plus the sum of its
    // d terms. The two directions add up to slightly more than one, 0.6996 + 0.3006 = 1.0002 at
    // radius 1, and this is the gain seen in the constant images below.
    for (auto [sigma, plus, minus] : {std::tuple{1.0, 0.6996, 0.3006}, {10.0, 0.5201, 0.4802}}) {
        ImfOp_GaussianBlur const op(IgcRectArea(), sigma);
        auto const& c = op.coefficients();
        double sp = 0, sm = 0, d = 0;
        for (int i = 0; i < 5; ++i) {
            sp += c.nPlus[i];
            sm += c.nMinus[i];
            d += c.dPlus[i];
            // Both directions share their feedback terms, so one sum d serves both quotients.
            EXPECT_EQ(c.dMinus[i], c.dPlus[i]);
        }
        EXPECT_NEAR(sp / (1 + d), plus, 5e-5) << sigma;
        EXPECT_NEAR(sm / (1 + d), minus, 5e-5) << sigma;
        // The forward recursion has no fifth input term and the backward one no first, so the
        // centre pixel is counted once and not twice. The first feedback term is zero because the
        // leading 1 is written out in 1 + d.
        EXPECT_EQ(c.nPlus[4], 0.0);
        EXPECT_EQ(c.nMinus[0], 0.0);
        EXPECT_EQ(c.dPlus[0], 0.0);
    }
}

TEST(ImfOpGaussianBlur, TwoNodesOfOneRadiusHaveTheSameCoefficients)
{
    ImfOp_GaussianBlur const a(IgcRectArea(), 3.7), b(IgcRectArea(Box(5, 5)), 3.7);
    // Compared byte for byte, not within a tolerance. The two areas differ, so this also shows
    // that the area has no part in the coefficients.
    EXPECT_EQ(std::memcmp(&a.coefficients(), &b.coefficients(), sizeof(ImfOp_GaussianBlur::Coefficients)), 0);
    ImfOp_GaussianBlur const copy(a);
    EXPECT_EQ(std::memcmp(&a.coefficients(), &copy.coefficients(), sizeof(ImfOp_GaussianBlur::Coefficients)), 0);
    EXPECT_EQ(copy.radius(), 3.7);
    EXPECT_EQ(copy.halfK(), a.halfK());
    EXPECT_EQ(copy.deltaArea(), a.deltaArea());
}

TEST_P(ImfOpGaussianBlurGraph, ConstantImagesGainOnlyTheRoundingOfBothPasses)
{
    // Two passes at radius 1 each gain about 0.0002, so 60000 becomes 60000 x 1.0004 = 60024. In 8
    // bits the same gain is a tenth of a unit at 255 and disappears.
    struct Case {
        Irs::PixelTypeId type;
        int value;
        double radius;
        int want;
    } const cases[] = {
        {Irs::WB, 200, 1, 200},        {Irs::WB, 255, 1, 255},        {Irs::WB, 200, 10, 200},
        {Irs::RGB, 255, 5, 255},       {Irs::WB16, 60000, 1, 60024},  {Irs::WB16, 60000, 2, 60016},
        {Irs::WB16, 60000, 10, 60032}, {Irs::RGB16, 60000, 2, 60016},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.value << " at radius " << c.radius);
        IrsRas const out = Blur(Flat(c.type, IgcXY(150, 140), c.value), c.radius);
        EXPECT_TRUE(EverySample(out, [&](int, int, int, double v) { return v == c.want; }));
    }
}

TEST_P(ImfOpGaussianBlurGraph, NoRadiusCopiesTheSource)
{
    // Zero and negative radii are valid settings that must return the samples exactly, not a very
    // narrow blur.
    for (double radius : {0.0, -3.0}) {
        IrsRas const in = MakeFixture("RGB", Box(40, 30));
        EXPECT_TRUE(SameSamples(Blur(in, radius), in)) << radius;
    }
}

TEST_P(ImfOpGaussianBlurGraph, SixComponentsEqualEachBlurredAlone)
{
    IrsRas const in = MakeFixture("GenericSix", Box(45, 33));
    IrsRas const out = Blur(in, 2.5);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        IrsRas const one = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::WB), in.rect(), 1.0), nullptr);
        // Component k is copied pixel by pixel into a raster with one component, so that its blur
        // cannot be touched by the other five.
        for (int y = 0; y < 33; ++y)
            for (int x = 0; x < 45; ++x)
                one.fill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)), int(Sample(in, x, y, k)), 0, 0, 0, 0);
        IrsRas const alone = Blur(one, 2.5);
        EXPECT_TRUE(EverySample(alone, [&](int x, int y, int, double v) { return v == Sample(out, x, y, k); }));
    }
}

TEST_P(ImfOpGaussianBlurGraph, AFlatUnpremultipliedColourUnderHalfAlphaStaysFlat)
{
    IrsRas const in = Flat(Irs::RGBU, IgcXY(30, 20), 90);
    (void)in.alphaBuf();
    // Colour and alpha are both constant, so the blur has nothing to spread. Colour left
    // multiplied by alpha would show as 90 x 128 / 255, about 45.
    in.alphaFill(in.rect(), 128);
    IrsRas const out = Blur(in, 3);
    EXPECT_TRUE(EverySample(out, [](int, int, int, double v) { return v == 90; }));
    EXPECT_EQ(AlphaSample(out, 7, 7), 128);
}

TEST_P(ImfOpGaussianBlurGraph, SampleTypesWithoutARecursionAreTheSource)
{
    // One-bit and float samples come back unchanged and without an error, unlike indexed images,
    // which are refused.
    for (char const* type : {"BW1", "RGBF"}) {
        SCOPED_TRACE(type);
        IrsRas const in = MakeFixture(type, Box(21, 17));
        EXPECT_TRUE(SameSamples(Blur(in, 2), in));
    }
}

TEST_P(ImfOpGaussianBlurGraph, ACloneBlursIdentically)
{
    IrsRas const in = MakeFixture("RGBAlpha", Box(50, 40));
    ImfAnchor_SmallRas::Ptr const a = Anchor(in);
    a->freeze();
    ImfOp_GaussianBlur::Ptr const op = ImfOp_GaussianBlur::Create(IgcRectArea(in.rect()), 1.5);
    // Cloned before either node is attached, so the clone gets its settings from the original and
    // its source from its own attach.
    IgcSmartPointer<ImfNode> const clone = op->clone();
    op->attach(a.get());
    clone->attach(a.get());
    EXPECT_TRUE(SameSamples(RenderAll(*clone->stateRef()), RenderAll(*op)));
}

TEST_P(ImfOpGaussianBlurGraph, AnIndexedImageIsRefusedAtApplyBeforeAnyTile)
{
    Recorder::Ptr const pred = Recorder::Create(MakeFixture("Index", Box(8, 8)));
    ImfImage::Ptr const image = ImageOver(pred.get());
    ImfOp_GaussianBlur::Ptr const op = ImfOp_GaussianBlur::Create(IgcRectArea(Box(8, 8)), 2);
    EXPECT_EQ(ApplyRefusal(*image, op), "Unsupported: ImfOp_GaussianBlur: indexed image not supported.");
    // No recorded request means that the refusal came before any pixel was asked of the source.
    EXPECT_TRUE(pred->specs().empty());
}

// A radius whose margin fits but which the recursion cannot take is refused
// at apply, before any tile, rather than failing every tile.
TEST_P(ImfOpGaussianBlurGraph, ARadiusBeyondTheRecursionIsRefusedAtApplyBeforeAnyTile)
{
    // Two limits apply: construction checks only the margin, which 5.0e6 still passes, while apply
    // also checks what the recursion can take, up to 1.0e6.
    for (double r : {1.0e6 + 1.0, 2.0e6, 5.0e6}) {
        SCOPED_TRACE(r);
        Recorder::Ptr const pred = Recorder::Create(MakeFixture("RGB", Box(8, 8)));
        ImfImage::Ptr const image = ImageOver(pred.get());
        ImfOp_GaussianBlur::Ptr const op = ImfOp_GaussianBlur::Create(IgcRectArea(Box(8, 8)), r);
        EXPECT_NE(ApplyRefusal(*image, op).find("ImfOp_GaussianBlur: radius"), std::string::npos);
        EXPECT_TRUE(pred->specs().empty());
    }
    // The largest radius the recursion takes is still accepted.
    Recorder::Ptr const pred = Recorder::Create(MakeFixture("RGB", Box(8, 8)));
    ImfImage::Ptr const image = ImageOver(pred.get());
    EXPECT_EQ(ApplyRefusal(*image, ImfOp_GaussianBlur::Create(IgcRectArea(Box(8, 8)), 1.0e6)), "");
}

// libvips's float Gaussian with its mask cut at 0.001, read as floats: the
// recursion truncates after each pass, so samples may differ by a unit or
// two.
TEST_P(ImfOpGaussianBlurGraph, TexturedImagesAreWithinTwoOfVipsGaussblur)
{
    TempDir dir;
    IgcRect const r = Box(97, 83);
    IrsRas const in = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), r, 1.0), nullptr);
    for (int y = 0; y < r.mx().y; ++y)
        for (int x = 0; x < r.mx().x; ++x) {
            // The three channels differ in texture: a smooth wave between 7 and 247, a ramp with
            // blocks of 55 added, which peaks at 254, and a square that wraps at 256 and so has
            // hard jumps.
            int const v[3] = {int(127.5 + 120 * std::sin(x * 0.31) * std::cos(y * 0.17)),
                              (x * 5 + y * 3) % 200 + ((x / 9 + y / 7) % 2) * 55, (x * x + y * 11) % 256};
            in.fill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)), v[0], v[1], v[2], 0, 0);
        }
    std::string const src = dir.path + "/in.ppm", blurred = dir.path + "/out.v", raw = dir.path + "/out.raw";
    WriteNetpbm(in, src);
    for (double sigma : {2.0, 5.0}) {
        SCOPED_TRACE(sigma);
        // Float samples, compared before any rounding.
        std::string const cmd = "vips gaussblur " + src + " " + blurred + " " + std::to_string(sigma) +
                                " --precision float --min-ampl 0.001 && vips rawsave " + blurred + " " + raw;
        // The commands are joined so that a failure of either one stops the test before the raw
        // file is read.
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::vector<float> vips(std::size_t(97 * 83 * 3));
        std::ifstream(raw, std::ios::binary).read(reinterpret_cast<char*>(vips.data()), std::streamsize(vips.size() * 4));
        IrsRas const out = Blur(in, sigma);
        EXPECT_TRUE(EverySample(out, [&](int x, int y, int c, double v) {
            // The raw file holds the three channels side by side, row after row: pixel (2, 1)
            // starts at (97 + 2) x 3 = 297.
            return std::fabs(v - vips[std::size_t((y * 97 + x) * 3 + c)]) <= 2;
        }));
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, ImfOpGaussianBlurGraph, WorkerCounts());

}  // namespace

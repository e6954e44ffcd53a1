// The unsharp mask: the triangle blur against a weighted sum written out
// here (with the division rule, also where 32-bit sums would overflow), the
// worked step, the dead zone, the parameters of each level, the tile sizes,
// reduced views computed at their own scale, and the node-chain text.

#include "ImfOpTestKit.h"
#include "IrsTestThrown.h"

#include "ImfCore/ImfCore.h"
#include "ImfFilter1/ImfOp_UnsharpMask.h"
#include "Irs/IrsCreate.h"
#include "Irs/MtrxIrsArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace ImfOpTest;

IgcRect Box(int w, int h) { return IgcRect(IgcXY(0, 0), IgcXY(w, h)); }

// A one-component raster over r with sample f(x, y).
template <class F>
IrsRas Grey(Irs::PixelTypeId type, IgcRect const& r, F f)
{
    IrsRas const g = IrsCreateStandard(IrsSpec(IrsPixelType(type), r, 1.0), nullptr);
    for (int y = r.mn().y; y < r.mx().y; ++y)
        for (int x = r.mn().x; x < r.mx().x; ++x)
            g.fill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)), f(x, y), 0, 0, 0, 0);
    return g;
}

// The triangle blur of the one-component raster g at (x, y): weights
// b - |i| for |i| < b on each axis, b = 2a + 1; divided by b^4 at once when
// b^4 is below the bound, else by b^2 after the x sums and again after the
// y sums, truncating.
int64_t TriangleAt(IrsRasConst const& g, int x, int y, int a, int64_t bound)
{
    // For a = 1 the weights are 1 2 3 2 1, which add up to 9 = b^2; over both axes the total
    // weight is b^4. With a = 0 the one weight is 1 and the blur is the sample itself. The raster
    // g must reach 2a pixels beyond (x, y) on all sides.
    int64_t const b = 2 * a + 1;
    auto w = [&](int i) { return b - std::abs(i); };
    // The bounds passed in are such that the largest sum still fits a signed 32-bit integer:
    // 8388607 * 255 and 32767 * 65535 are both just below 2^31. For 16 bits, a = 6 (13^4 = 28561)
    // still divides once and a = 7 (15^4 = 50625) divides twice.
    bool const once = b * b * b * b < bound;
    int64_t total = 0;
    for (int j = -2 * a; j <= 2 * a; ++j) {
        int64_t row = 0;
        for (int i = -2 * a; i <= 2 * a; ++i)
            row += w(i) * int64_t(Sample(g, x + i, y + j, 0));
        // Dividing each row first drops its fraction, so the two ways can differ in the result;
        // the reference has to choose the same one as the filter.
        total += w(j) * (once ? row : row / (b * b));
    }
    return once ? total / (b * b * b * b) : total / (b * b);
}

// x + the correction amount (x - blur), truncated, less the dead zone t.
int64_t Sharpened(int64_t x, int64_t m, double amount, int t, int64_t max)
{
    // The cast truncates towards zero, so small corrections of either sign vanish alike.
    int64_t v = int64_t(amount * double(x - m));
    // What lies within t is dropped and the rest moves towards zero by t: with t = 10, a
    // correction of 25 becomes 15 and one of 10 becomes 0. A t below 1 switches this off.
    if (t >= 1)
        v = v > t ? v - t : v < -t ? v + t : 0;
    return std::clamp<int64_t>(x + v, 0, max);
}

TEST(ImfOpUnsharpMask, TheTriangleBlurIsTheWeightedSumWithItsDivisionRule)
{
    struct Case {
        Irs::PixelTypeId type;
        int a, w, h, base;
    } const cases[] = {{Irs::WB, 0, 5, 4, 0},     {Irs::WB, 1, 9, 7, 0},    {Irs::WB, 3, 6, 5, 0},
                       {Irs::WB16, 2, 7, 6, 0},   {Irs::WB16, 20, 3, 4, 0},
                       // b^2 * 65535 * b^2 / b^2 reaches beyond 2^31 here.
                       {Irs::WB16, 91, 3, 2, 60000}};
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "a " << c.a);
        bool const wide = c.type == Irs::WB16;
        // The blur returns just the pixels whose whole window lies in the source, so the source is
        // made 2a larger on each side to get w by h back.
        IgcRect const r(IgcXY(-2 * c.a, -2 * c.a), IgcXY(c.w + 2 * c.a, c.h + 2 * c.a));
        // A 16-bit sample is at most 60000 + 4999 = 64999, so the base does not push the pattern
        // out of range.
        IrsRas const g = Grey(c.type, r, [&](int x, int y) {
            return c.base + int(PatternValue(x, y, 0) % (wide ? 5000u : 256u));
        });
        Mtrx::Array<int> const blur = wide ? FilterTriang16(MtrxIrsArray::Wrap<unsigned short>(IrsRasConst(g)), c.a)
                                           : FilterTriang(MtrxIrsArray::Wrap<unsigned char>(IrsRasConst(g)), c.a);
        // Width 0 is the x extent and width 1 the y extent, while elements are addressed as (0, y,
        // x).
        ASSERT_EQ(blur.size().width(0), c.w);
        ASSERT_EQ(blur.size().width(1), c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                ASSERT_EQ(blur(0, y, x), TriangleAt(g, x, y, c.a, wide ? 32767 : 8388607)) << x << "," << y;
    }
}

TEST(ImfOpUnsharpMask, SharpeningFollowsTheDeadZone)
{
    // With a = 2 the filter needs four source pixels around the 8 by 6 result.
    IgcRect const r(IgcXY(-4, -4), IgcXY(12, 10));
    IrsRas const g = Grey(Irs::WB, r, [](int x, int y) { return int(PatternValue(x, y, 0) % 256u); });
    for (double threshold : {0.0, 0.4 / 255, 10.0 / 255, 0.2}) {
        SCOPED_TRACE(threshold);
        // The threshold is a fraction of full scale, rounded to a whole sample step: 0.4 / 255
        // becomes 0 and so has no dead zone, 10 / 255 becomes 10 and 0.2 becomes 51.
        int const t = int(std::floor(threshold * 255 + 0.5));
        IrsRas const out = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::WB), Box(8, 6), 1.0), nullptr);
        Mtrx::Array<unsigned char> d = MtrxIrsArray::Wrap<unsigned char>(out);
        Filter8(d, MtrxIrsArray::Wrap<unsigned char>(IrsRasConst(g)), 1.7, 2, threshold);
        // Filter8 writes into out through d; the wrapper is let go before out is read.
        d = Mtrx::Array<unsigned char>(0, 0, 0);
        EXPECT_TRUE(EverySample(out, [&](int x, int y, int, double v) {
            return v == Sharpened(int64_t(Sample(g, x, y, 0)), TriangleAt(g, x, y, 2, 8388607), 1.7, t, 255);
        }));
    }
    EXPECT_EQ(SymmThreshold(-11, 10), -1);
    EXPECT_EQ(SymmThreshold(10, 10), 0);
    EXPECT_EQ(SymmThreshold(-10, 10), 0);
    EXPECT_EQ(SymmThreshold(25, 10), 15);
}

TEST(ImfOpUnsharpMask, ParametersAtEachScale)
{
    ImfOp_UnsharpMask::Ptr const crisp = ImfOp_UnsharpMask::Create();
    // With crisping on, the radius of 30 and the threshold of 0.1 have no effect: the op uses 1
    // and 0 at each level. The amount is 0 at full size, then 0.56 + 0.23 * l at level l, held at
    // 1.5; level 5 would otherwise reach 1.71.
    crisp->pyramidCrisping(1);
    crisp->radius(30);
    crisp->threshold(0.1);
    double const wants[] = {0, 0.79, 1.02, 1.25, 1.48, 1.5};
    for (int l = 0; l < 6; ++l) {
        double const s = std::ldexp(1.0, -l);
        EXPECT_NEAR(crisp->amountAtScale(s), wants[l], 1e-12) << s;
        EXPECT_EQ(crisp->radiusAtScale(s), 1.0);
        EXPECT_EQ(crisp->thresholdAtScale(s), 0.0);
    }

    ImfOp_UnsharpMask::Ptr const op = ImfOp_UnsharpMask::Create();
    op->amount(1);
    op->radius(4);
    op->threshold(0.1);
    EXPECT_EQ(op->amountAtScale(1.0), 1.0);
    // The radius shrinks a little faster than the image: 4 becomes about 1.79 at half size, which
    // rounds up to a = 2.
    EXPECT_NEAR(op->radiusAtScale(0.5), 4 * std::pow(0.5, 1.16), 1e-12);
    EXPECT_EQ(std::ceil(op->radiusAtScale(0.5)), 2);
    EXPECT_DOUBLE_EQ(op->amountAtScale(0.5), 23.0 / 24);
    EXPECT_EQ(op->thresholdAtScale(0.5), 0.1);
    // One halving takes 1/24 off the amount. By the 25th nothing is left, and the amount must stop
    // at 0 instead of turning negative.
    EXPECT_EQ(op->amountAtScale(std::ldexp(1.0, -25)), 0.0);
    op->radius(1);
    EXPECT_NEAR(op->radiusAtScale(0.5), 0.448, 5e-4);
    // Once the scaled radius falls below 1, here about 0.448, it also multiplies the amount. The
    // radius of 4 above stays over 1 at this scale, so there the amount was 23 / 24 alone.
    EXPECT_DOUBLE_EQ(op->amountAtScale(0.5), 23.0 / 24 * std::pow(0.5, 1.16));
    // A negative radius acts as none.
    op->radius(-3);
    EXPECT_EQ(op->radiusAtScale(1.0), 0.0);
    EXPECT_EQ(op->amountAtScale(0.5), 0.0);
}

TEST(ImfOpUnsharpMask, TilesGrowToFourTimesTheRadiusPowerOfTwo)
{
    // The expected sizes below rest on a default tile of 128 by 128.
    ImfCore::Test_DefaultTileDim(IgcXY(128, 128));
    ImfOp_UnsharpMask::Ptr const op = ImfOp_UnsharpMask::Create();
    EXPECT_EQ(op->scaleHandling_(0.25), 0);
    EXPECT_EQ(op->scaleHandling_(1.0), 0);
    // Four times the radius is rounded up to a power of two, with the default as the least: 10
    // gives 40 and stays at 128, 33 gives 132 and so 256, 100 gives 400 and so 512. At half scale
    // the radius of 100 is about 45, which gives 179 and so 256.
    for (auto [radius, scale, want] : {std::tuple{10.0, 1.0, 128}, {100.0, 1.0, 512}, {33.0, 1.0, 256},
                                       {100.0, 0.5, 256}, {0.0, 1.0, 128}}) {
        op->radius(radius);
        EXPECT_EQ(op->tileDim_(scale), IgcXY(want, want)) << radius << " at " << scale;
    }
}

// The node over a predecessor of in, frozen; margin and area set.
struct Over {
    Over(IrsRas const& in, ImfOp_UnsharpMask::Ptr op_) : pred(Recorder::Create(in)), op(op_)
    {
        // The predecessor is frozen before op is attached to it. The op is shared with the caller,
        // who sets its parameters before building an Over.
        pred->freeze();
        op->attach(pred.get());
    }
    Recorder::Ptr pred;
    ImfOp_UnsharpMask::Ptr op;
};

class ImfOpUnsharpMaskGraph : public GraphTest {};

TEST_P(ImfOpUnsharpMaskGraph, AStepGainsItsWorkedOvershoot)
{
    IrsRas const in = Grey(Irs::WB, Box(20, 9), [](int x, int) { return x < 10 ? 100 : 200; });
    ImfOp_UnsharpMask::Ptr const op = ImfOp_UnsharpMask::Create();
    op->amount(1);
    Over const o(in, op);
    EXPECT_EQ(op->halfK(), 2);
    EXPECT_EQ(op->deltaArea(), IgcRectArea(Box(20, 9)));
    IrsRas const out = RenderAll(*op);
    // The default radius of 1 weighs columns 1 2 3 2 1 over 9. Column 8 has blur 1000 / 9 = 111
    // and becomes 100 - 11 = 89; column 9 has 133 and becomes 67; column 10 has 166 and becomes
    // 234; column 11 has 188 and becomes 212. Truncating the blur makes the rise of 34 one larger
    // than the dip of 33.
    int const want[] = {100, 100, 89, 67, 234, 212, 200, 200};
    for (int y = 0; y < 9; ++y)
        for (int x = 6; x < 14; ++x)
            ASSERT_EQ(Sample(out, x, y, 0), want[x - 6]) << x << "," << y;
}

TEST_P(ImfOpUnsharpMaskGraph, NoRadiusGivesTheSource)
{
    IrsRas const in = MakeFixture("RGB16", Box(30, 20));
    ImfOp_UnsharpMask::Ptr const op = ImfOp_UnsharpMask::Create();
    // With no radius the blur equals the source, so the correction is 0 whatever the amount, and
    // no margin is needed.
    op->radius(0);
    op->amount(3);
    Over const o(in, op);
    EXPECT_EQ(op->halfK(), 0);
    EXPECT_TRUE(SameSamples(RenderAll(*op), in));
}

// A reduced tile is Filter8 of the predecessor's reduced pixels with that
// level's parameters (away from the image's edge, which the family tests).
TEST_P(ImfOpUnsharpMaskGraph, AReducedTileIsSharpenedAtItsOwnScale)
{
    IrsRas const in = MakeFixture("BW", Box(300, 260));
    // Here a is the scaled radius at half size, rounded up: 4 gives 1.79 and so 2, 1 gives 0.448
    // and so 1. Crisping uses 1 in spite of the radius of 9, with its own amount of 0.79.
    struct Case {
        char const* name;
        double radius, amount, crisping;
        int a;
        double levelAmount;
    } const cases[] = {
        {"radius 4", 4, 1, 0, 2, 23.0 / 24},
        {"radius 1", 1, 1, 0, 1, 23.0 / 24 * std::pow(0.5, 1.16)},
        {"pyramid crisping", 9, 1, 1, 1, 0.79},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ImfOp_UnsharpMask::Ptr const op = ImfOp_UnsharpMask::Create();
        op->radius(c.radius);
        op->amount(c.amount);
        // The crisping case sets a large threshold on purpose: the expected tile is computed with
        // 0, so the op has to ignore it.
        op->threshold(c.crisping != 0 ? 0.5 : 0.0);
        op->pyramidCrisping(c.crisping);
        Over const o(in, op);
        IrsRas const predHalf = Render(*o.pred, Box(150, 130), 0.5);
        IrsRas const want = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::BW), Box(150, 130), 1.0), nullptr);
        // The raster inner is a second handle on the pixels of want with a smaller rectangle, so
        // Filter8 fills the middle of want and leaves a border of 2a pixels for which predHalf has
        // no full window.
        IrsRas inner = want;
        inner.rect(IgcRect(IgcXY(2 * c.a, 2 * c.a), IgcXY(150 - 2 * c.a, 130 - 2 * c.a)));
        Mtrx::Array<unsigned char> d = MtrxIrsArray::Wrap<unsigned char>(inner);
        Filter8(d, MtrxIrsArray::Wrap<unsigned char>(IrsRasConst(predHalf)), c.levelAmount, c.a, 0.0);
        d = Mtrx::Array<unsigned char>(0, 0, 0);
        IrsRas const got = RenderTile(*op, 0, 0, 0.5);
        // The comparison is cut to what both rasters hold: the first tile ends at 128, and for a =
        // 2 the filtered middle ends at row 126.
        EXPECT_TRUE(SameSamples(got, want, IgcRect(inner.rect().mn(), IgcXY(128, std::min(128, inner.rect().mx().y)))));
        if (c.crisping != 0) {
            // The margin is that of radius 1, not 9. At full size the crisping amount is 0, so the
            // source comes back unchanged.
            EXPECT_EQ(op->halfK(), 2);
            EXPECT_TRUE(SameSamples(RenderAll(*op), in));
        }
    }
}

TEST_P(ImfOpUnsharpMaskGraph, AnIndexedImageIsRefusedAndNoPredecessorIsALogicError)
{
    ImfOp_UnsharpMask::Ptr const lone = ImfOp_UnsharpMask::Create();
    std::string const text = IrsTest::Thrown([&] { lone->freeze(); });
    EXPECT_NE(text.find("without a predecessor"), std::string::npos) << text;
    // A radius whose margin would pass 2^24 is refused before anything changes.
    ImfImage::Ptr const image = ImageOver(MakeFixture("RGB", Box(8, 8)));
    ImfOp_UnsharpMask::Ptr const huge = ImfOp_UnsharpMask::Create();
    huge->radius(1e8);
    EXPECT_EQ(ApplyRefusal(*image, huge), "Unsupported: ImfOp_UnsharpMask: radius 1e+08 not supported.");
}

INSTANTIATE_TEST_SUITE_P(Workers, ImfOpUnsharpMaskGraph, WorkerCounts());

TEST(ImfOpUnsharpMask, NodeChainText)
{
    ImfOpTest::Module const module(0);
    ImfAnchor_SmallRas::Ptr const a = Anchor(MakeFixture("RGB", Box(10, 10)));
    a->freeze();
    ImfOp_UnsharpMask::Ptr const op = ImfOp_UnsharpMask::Create();
    // The numbers stand in the order amount, threshold, radius, crisping; this line shows their
    // defaults.
    EXPECT_TRUE(GoldenText(*op, "ImfOp_UnsharpMask <id>\n0.5 0 1 0\n"));
    op->amount(1234.5);
    op->threshold(0.0392157);
    op->radius(2.5);
    op->pyramidCrisping(1);
    op->attach(a.get());
    EXPECT_TRUE(GoldenText(*op, "ImfOp_UnsharpMask <id>\n1234.5 0.0392157 2.5 1\n"));
    EXPECT_TRUE(GoldenText(*op->clone(), "ImfOp_UnsharpMask <id>\n1234.5 0.0392157 2.5 1\n"));

    IgcLoadRefList refs;
    // The list ties the stored id to the live node, which is how the loader finds the predecessor
    // named in the text.
    refs.insertSorted(IgcLoadRef(a->uniqueStorageId(), static_cast<ImfNode*>(a.get())));
    IgcSmartPointer<ImfNode> const back = LoadText(Record(*op, a->uniqueStorageId()), refs, ImfOp_UnsharpMask::LoadSelf);
    ASSERT_FALSE(back.isNull());
    auto const* const u = dynamic_cast<ImfOp_UnsharpMask const*>(back.get());
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->amount(), 1234.5);
    EXPECT_EQ(u->threshold(), 0.0392157);
    EXPECT_EQ(u->radius(), 2.5);
    EXPECT_EQ(u->pyramidCrisping(), 1.0);
    // The loaded node has to come back frozen and attached, ready for use. Its margin is 2
    // although the radius is 2.5, because crisping is on and puts the radius at 1.
    EXPECT_TRUE(u->isFrozen());
    EXPECT_EQ(u->halfK(), 2);
    EXPECT_EQ(back->predNodeRaw(), a.get());

    std::string const id = std::to_string(a->uniqueStorageId());
    std::string const tail = "\nPredecessor " + id + "\n!END_OF_OBJECT\n";
    // Each text has one defect, so a refusal can be put down to it: an id that is not in refs, a
    // nan, 1e400, which is beyond the range of a double, a radius with too wide a margin, and a
    // parameter line that is one number short. The loader answers with a null pointer and does not
    // throw.
    struct Case {
        char const* name;
        std::string text;
    } const cases[] = {
        {"unknown predecessor", "ImfOp_UnsharpMask 1\n0.5 0 1 0\nPredecessor " +
                                    std::to_string(a->uniqueStorageId() + 1000) + "\n!END_OF_OBJECT\n"},
        {"nan", "ImfOp_UnsharpMask 1\n0.5 nan 1 0" + tail},
        {"infinite radius", "ImfOp_UnsharpMask 1\n0.5 0 1e400 0" + tail},
        {"margin beyond 2^24", "ImfOp_UnsharpMask 1\n0.5 0 1e8 0" + tail},
        {"three numbers", "ImfOp_UnsharpMask 1\n0.5 0 1" + tail},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(LoadText(c.text, refs, ImfOp_UnsharpMask::LoadSelf).isNull());
    }
}

}  // namespace

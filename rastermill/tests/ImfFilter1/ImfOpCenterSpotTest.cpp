// Centre spot: the centre's rounding, worked factors on grey and CMYK, the
// centre pixel, intensity 0 and negative settings, 16 bits, padded RGB,
// reduced scales, far spots, and the refusals.

#include "ImfFilter1EffectKit.h"

#include "IgcMath/IgcMathBagItems.h"
#include "ImfFilter1/ImfOp_CenterSpot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ImfFilter1Test;

// An unapplied spot whose own properties give the image dimension.
ImfOp_CenterSpot::Ptr Spot(IgcXY dim, int intensity, int radius, int ox = 0, int oy = 0)
{
    ImfOp_CenterSpot::Ptr const op = ImfOp_CenterSpot::Create(Whole(dim), intensity, radius, ox, oy);
    // filter needs the image dimension to place the centre, and without an attached image the
    // operation's own properties have to supply it, so this must be set before filter is called.
    op->props().bag()->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), dim));
    return op;
}

// What a sample v at (x, y) of a raster at scale s becomes, from the rule:
// factor intensity / 32 * radius / distance (all at the raster's scale),
// MAX at the centre; four-sample values divided by it.
double Expected(double v, int x, int y, IgcXY dimAtScale, double s, int intensity, int radius, int ox, int oy,
                bool divide, double max)
{
    // Rounds to the nearest pixel with halves going down: for width 201 it is ceil(100.5 - 0.5) =
    // 100. The dimension is already at the raster's scale, so only the offset is multiplied by s.
    double const cx = std::ceil(dimAtScale.x / 2.0 + ox * s - 0.5);
    double const cy = std::ceil(dimAtScale.y / 2.0 + oy * s - 0.5);
    double const dx = x - cx, dy = y - cy;
    // The rule would divide by zero at the centre, so that pixel gets the largest sample value as
    // its factor: 1 becomes 255 and 0 stays 0.
    double f = max;
    if (dx != 0 || dy != 0)
        f = intensity / 32.0 * (radius * s / std::hypot(dx, dy));
    double q;
    if (divide)
        q = f == 0 ? (v > 0 ? max : 0) : v / f;
    else
        q = v * f;
    // Truncated, not rounded, and then limited: 66.67 becomes 66, 333.3 ends at 255 and negative
    // results at 0.
    return std::clamp(std::trunc(q), 0.0, max);
}

}  // namespace

TEST(ImfOpCenterSpot, WorkedValues)
{
    // 201 x 101: the centre is (100, 50), halves rounding down.
    IgcXY const dim(201, 101);
    // Each case is a single pixel. The four-sample ink types divide, so a factor of 2 turns 100
    // into 50. At the centre 255 / 255 is 1, while 254 / 255 is cut to 0.
    struct Case {
        Irs::PixelTypeId type;
        int intensity, radius;
        int x, y, v, want;
    } const cases[] = {
        {Irs::WB, 32, 100, 200, 50, 100, 100},  // distance 100
        {Irs::WB, 32, 100, 150, 50, 100, 200},  // 50
        {Irs::WB, 32, 100, 100, 250, 100, 50},  // 200 (outside, by y)
        {Irs::WB, 32, 100, 130, 50, 100, 255},  // 30: 333.3
        {Irs::WB, 32, 100, 100, 47, 2, 66},     // 3: 66.67
        {Irs::WB, 32, 100, 100, 50, 1, 255},    // the centre
        {Irs::WB, 32, 100, 100, 50, 0, 0},
        {Irs::CMYK, 32, 100, 150, 50, 100, 50},
        {Irs::CMYK, 32, 100, 100, 250, 100, 200},
        {Irs::CMYK, 32, 100, 100, 50, 255, 1},
        {Irs::CMYK, 32, 100, 100, 50, 254, 0},
        {Irs::RGB16, 32, 100, 100, 50, 1, 65535},
        {Irs::RGB16, 32, 100, 150, 50, 40000, 65535},
        {Irs::RGB16, 32, 100, 200, 50, 40000, 40000},
        {Irs::CMYK16, 32, 100, 100, 50, 65535, 1},
        // Intensity 0: the centre alone keeps a factor.
        {Irs::WB, 0, 100, 101, 50, 200, 0},
        {Irs::CMYK, 0, 100, 101, 50, 1, 255},
        {Irs::CMYK, 0, 100, 101, 50, 0, 0},
        // Negative factors give 0.
        {Irs::WB, -32, 100, 150, 50, 100, 0},
        {Irs::WB, 32, -100, 150, 50, 100, 0},
        {Irs::CMYK, -32, 100, 150, 50, 100, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << IrsPixelType(c.type) << " " << c.intensity << "/" << c.radius << " at "
                                          << c.x << "," << c.y << " v " << c.v);
        ImfOp_CenterSpot::Ptr const op = Spot(dim, c.intensity, c.radius);
        // The raster is one pixel placed at the case's position, so the distance has to come from
        // the raster's own coordinates. The position may even lie outside the image, as y = 250
        // does.
        IrsRas const r = IrsCreateStandard(IrsSpec(IrsPixelType(c.type), IgcRect(IgcXY(c.x, c.y), IgcXY(c.x + 1, c.y + 1)), 1.0), nullptr);
        r.fill(c.v, c.v, c.v, c.v, 0);
        op->filter(r);
        EXPECT_TRUE(EverySample(r, [&](int, int, int, double v) { return v == c.want; }));
    }
}

TEST(ImfOpCenterSpot, WholeRastersFollowTheRule)
{
    IgcXY const dim(150, 90);
    IgcRect const r(IgcXY(10, 5), IgcXY(140, 80));
    for (char const* name : {"RGB", "xRGB", "BW", "CMYK", "CMYK228", "RGB16", "CMYK16", "RGBAlpha", "Matte", "GenericFive"}) {
        SCOPED_TRACE(name);
        IrsRas const ras = MakeFixture(name, r);
        IrsRas const before = Copy(ras);
        IrsPixelType const t = before.bufRawConst()->pixelType();
        // Four samples alone do not mean ink: xRGB has four as well but belongs to the RGB group
        // and is multiplied.
        bool const divide = t.numComps() == 4 && t.group() != Irs::CG_RGB;
        double const max = t.datatype() == IgcDtBit8Id ? 255 : 65535;
        // The centre is (55, 52) and the factor 37.5 / distance, so the rectangle holds both
        // brightened pixels near the centre and darkened ones beyond 37.5 pixels.
        Spot(dim, 40, 30, -20, 7)->filter(ras);
        // Called directly, filter leaves types with more than four samples as they are; the
        // refusal of such an image happens at apply.
        if (t.numComps() > 4) {
            EXPECT_TRUE(SameSamples(ras, before));
            continue;
        }
        EXPECT_TRUE(EverySample(ras, [&](int x, int y, int k, double v) {
            return v == Expected(Sample(before, x, y, k), x, y, dim, 1.0, 40, 30, -20, 7, divide, max);
        }));
        for (int y = r.mn().y; y < r.mx().y; ++y)
            for (int x = r.mn().x; x < r.mx().x; ++x) {
                ASSERT_EQ(AlphaSample(ras, x, y), AlphaSample(before, x, y));
            }
    }
    // Floating point and one-bit samples come back unchanged.
    for (char const* name : {"RGBF", "BW1"}) {
        IrsRas const ras = MakeFixture(name, r);
        IrsRas const before = Copy(ras);
        Spot(dim, 40, 30)->filter(ras);
        EXPECT_TRUE(SameSamples(ras, before)) << name;
    }
}

TEST(ImfOpCenterSpot, PaddedRgbMatchesRgbPadIncluded)
{
    IgcXY const dim(60, 40);
    IrsRas const rgb = Flat(Irs::RGB, 60, 40, {10, 50, 90});
    // The pad value 30 comes first, which is why sample k of the RGB raster is compared with
    // sample k + 1 of this one.
    IrsRas const x = Flat(Irs::xRGB, 60, 40, {30, 10, 50, 90});
    Spot(dim, 50, 12)->filter(rgb);
    Spot(dim, 50, 12)->filter(x);
    EXPECT_TRUE(EverySample(rgb, [&](int px, int py, int k, double v) { return v == Sample(x, px, py, k + 1); }));
    // The three colour samples were compared just above, so only the pad is checked against the
    // rule: it is multiplied like the others.
    EXPECT_TRUE(EverySample(x, [&](int px, int py, int k, double v) {
        return k != 0 || v == Expected(30, px, py, dim, 1.0, 50, 12, 0, 0, false, 255);
    }));
}

TEST(ImfOpCenterSpot, AFarSpotDoesNotOverflow)
{
    // 60000 pixels away the squared distance leaves 32 bits.
    IgcXY const dim(64, 64);
    IrsRas const r = Flat(Irs::WB, 64, 64, {100});
    // The centre lies at (60032, 32). Even 60000 squared is 3.6e9, above the signed 32-bit limit
    // of 2147483647.
    Spot(dim, 32, 60000, 60000, 0)->filter(r);
    EXPECT_TRUE(EverySample(r, [&](int x, int y, int, double v) {
        return v == Expected(100, x, y, dim, 1.0, 32, 60000, 60000, 0, false, 255);
    }));
    // The quotient is about 99.95, and truncation makes it 99.
    EXPECT_EQ(Sample(r, 0, 32, 0), 99);  // 100 * 60000 / 60032
}

class ImfOpCenterSpotGraph : public GraphTest {};

TEST_P(ImfOpCenterSpotGraph, TheSpotKeepsItsPlaceAndSizeAtHalfScale)
{
    IgcXY const dim(402, 202);
    ImfImage::Ptr const image = ImageOver(Flat(Irs::WB, dim.x, dim.y, {100}));
    ImfOp_CenterSpot::Ptr const op = ImfOp_CenterSpot::Create(Whole(dim), 32, 100, 40, -20);
    image->apply(op.get(), nullptr);
    IrsRas const full = RenderAll(*op);
    // Taken from the operation's properties, so the expected centre starts from the same reduced
    // dimension that the operation works with.
    IgcXY const halfDim = op->props().dim(0.5);
    IrsRas const half = Render(*op, IgcRect(IgcXY(0, 0), halfDim), 0.5);
    EXPECT_TRUE(EverySample(full, [&](int x, int y, int, double v) {
        return v == Expected(100, x, y, dim, 1.0, 32, 100, 40, -20, false, 255);
    }));
    // The half-scale result is checked against the rule worked out at half scale, not against a
    // reduction of the full-scale pixels.
    EXPECT_TRUE(EverySample(half, [&](int x, int y, int, double v) {
        return v == Expected(100, x, y, halfDim, 0.5, 32, 100, 40, -20, false, 255);
    }));
    // The same spot: the centre at (241, 81) is (120.5, 40.5) at half scale,
    // rounded down; 50 full-scale pixels are 25 there.
    EXPECT_EQ(Sample(full, 241, 81, 0), 255);
    EXPECT_EQ(Sample(half, 120, 40, 0), 255);
    EXPECT_EQ(Sample(full, 291, 81, 0), 200);
    EXPECT_EQ(Sample(half, 145, 40, 0), 200);
}

TEST_P(ImfOpCenterSpotGraph, RefusedImages)
{
    IgcXY const dim(140, 130);
    ImfImage::Ptr const indexed = ImageOver(MakeFixture("Index", IgcRect(IgcXY(0, 0), dim)));
    EXPECT_EQ(ApplyRefusal(*indexed, ImfOp_CenterSpot::Create(Whole(dim), 32, 100, 0, 0)),
              "Unsupported: ImfOp_CenterSpot: indexed image not supported.");
    ImfImage::Ptr const five = ImageOver(MakeFixture("GenericFive", IgcRect(IgcXY(0, 0), dim)));
    // The refusal for an unsupported type names that type, unlike the one for an indexed image.
    EXPECT_EQ(ApplyRefusal(*five, ImfOp_CenterSpot::Create(Whole(dim), 32, 100, 0, 0)),
              "Unsupported: ImfOp_CenterSpot: pixel type GenericFive not supported.");
}

INSTANTIATE_TEST_SUITE_P(Workers, ImfOpCenterSpotGraph, WorkerCounts());

TEST(ImfOpCenterSpot, ACopyOrCloneKeepsTheSettingsAndTheTextIsTheLeafs)
{
    ImfOp_CenterSpot::Ptr const op = ImfOp_CenterSpot::Create(Whole(IgcXY(30, 20)), 17, 40, -3, 9);
    IgcSmartPointer<ImfNode> const clone = op->clone();
    auto const* const c = dynamic_cast<ImfOp_CenterSpot const*>(clone.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->intensity(), 17);
    EXPECT_EQ(c->radius(), 40);
    EXPECT_EQ(c->offsetX(), -3);
    EXPECT_EQ(c->offsetY(), 9);
    EXPECT_EQ(c->deltaArea(), op->deltaArea());
    // The stored text holds none of the settings, only a note that the class has no store of its
    // own, so intensity, radius and offsets survive a clone but not a save.
    EXPECT_TRUE(GoldenText(*op, "ImfLeafNode <id>\nImfOp_CenterSpot has not implemented store\n!END_OF_OBJECT\n"));
}

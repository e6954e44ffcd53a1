// Colour balance: the settings' adjustment by mode, the exponents, the
// clipped curve against a transcription written here, the sample types it
// maps and passes, CMYK black, copies, the colour map of an indexed image
// and the refusal of floating point.

#include "ImfFilter1EffectKit.h"

#include "ImfFilter1/ImfOp_ColorBalance.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using namespace ImfFilter1Test;

using Bytes = std::array<int8_t, 9>;

// The nine settings are three groups of three: 0 to 2 shadows, 3 to 5 midtones, 6 to 8 highlights,
// each in channel order, so channel k reads k, 3 + k and 6 + k. The default size serves tests that
// call filter() directly on rasters of their own size; the graph tests pass the image's size.
ImfOp_ColorBalance::Ptr Make(Bytes const& b, int mode, IgcXY dim = IgcXY(64, 64))
{
    return ImfOp_ColorBalance::Create(Whole(dim), b.data(), mode);
}

// The curve as written for one sample: white clip, black clip, power.
int Expected(int full, int x, int lo, int hi, int midtone)
{
    double p;
    // The pieces meet at their joints: -100 gives 2 from either formula and 100 gives 1/2. Beyond
    // them the slope doubles, so -128 gives 2 + 28/50 = 2.56, where the inner formula would give
    // 2.28. Zero takes the third branch and gives 1.
    if (midtone < -100)
        p = 2 - (midtone + 100) / 50.0;
    else if (midtone <= -1)
        p = 1 - midtone / 100.0;
    else if (midtone <= 100)
        p = 1 / (1 + midtone / 100.0);
    else
        p = 1 / (2 + (midtone - 100) / 50.0);
    // The white clip must be tested first, since with a negative span a sample can meet both. With
    // lo -255, hi 255 and full 255, x = 1 is white here (254 < 255) but would be black if the next
    // test came first. The comparison is strict: with hi 10, x = 246 clips and x = 245 goes on to
    // the power.
    if (full - x < hi)
        return full;
    if (x < -lo)
        return 0;
    // Past both clips x lies between -lo and full - hi, so x + lo lies between 0 and span. The
    // ratio therefore stays within 0 to 1, and a negative span never gets this far. Only a span of
    // exactly 0 is left to guard against, as it would divide by zero.
    int const span = full + lo - hi;
    if (span == 0)
        return 0;
    // The result is cut, not rounded: x = 64 with midtone 50 gives 255 * (64/255)^(2/3) = 101.46,
    // hence 101.
    return int(std::trunc(full * std::pow(double(x + lo) / span, p)));
}

// Settings chosen to reach every branch: plain, both clips, steep and flat
// exponents beyond +-100, and a negative span (mode 1 pushes the black
// point to -255 and the white point to 255).
struct Setting {
    Bytes bytes;
    int mode;
};
std::vector<Setting> const& Settings()
{
    static std::vector<Setting> const all = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {{-20, -10, 0, 50, -50, 0, 30, 10, 0}, 1},
        {{-128, 127, 127, 127, -128, 90, 127, -128, -128}, 1},
        {{-40, -5, -90, 120, -120, -128, 60, 3, 127}, 0},
        {{10, 20, -30, 40, -50, 60, -70, 80, -90}, 0},
        {{10, 20, -30, 40, -50, 60, -70, 80, -90}, 1},
    };
    return all;
}

}  // namespace

TEST(ImfOpColorBalance, SettingsAreAdjustedByMode)
{
    // In mode 0 half of each shadow and highlight goes into the channel's midtone before the
    // clamps: shadows 20, 0, -10 add 10, 0, -5, though the 20 itself is then clamped to 0. In mode
    // 1 the largest shadow, here 20, is subtracted from all three, and each midtone loses half the
    // sum of the other two, so 30, 0, 0 becomes 30, -15, -15.
    struct Case {
        Bytes in;
        int mode;
        std::array<int, 9> want;
    } const cases[] = {
        {{20, 0, -10, 0, 0, 0, 0, 0, 0}, 0, {0, 0, -10, 10, 0, -5, 0, 0, 0}},
        {{20, 0, -10, 0, 0, 0, 0, 0, 0}, 1, {0, -20, -30, 0, 0, 0, 0, 0, 0}},
        {{0, 0, 0, 30, 0, 0, 0, 0, 0}, 1, {0, 0, 0, 30, -15, -15, 0, 0, 0}},
        // Mode 0 halves toward zero and clamps shadows at 0 from above and
        // highlights from below.
        {{-3, 5, 0, 0, 0, 0, 7, -9, 1}, 0, {-3, 0, 0, 2, -2, 0, 7, 0, 1}},
        // Mode 1: the highlights' smallest is subtracted (here -9).
        {{0, 0, 0, 0, 0, 0, 7, -9, 1}, 7, {0, 0, 0, 0, 0, 0, 16, 0, 10}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " first " << int(c.in[0]));
        ImfOp_ColorBalance::Ptr const op = Make(c.in, c.mode);
        // The mode is reported as it was passed: the last case gives 7, is adjusted as mode 1 is,
        // and must still read back 7.
        EXPECT_EQ(op->mode(), c.mode);
        EXPECT_EQ(std::vector<int>(op->settings(), op->settings() + 9), std::vector<int>(c.want.begin(), c.want.end()));
    }
}

TEST(ImfOpColorBalance, Exponents)
{
    struct Case {
        int m;
        double p;
    } const cases[] = {{-100, 2.0}, {100, 0.5}, {0, 1.0}, {-128, 2.56}, {127, 1 / 2.54}, {-50, 1.5}, {50, 1 / 1.5}};
    // These call the operation's own function, so an error shared by the curve and its
    // transcription above would still show against the literal values.
    for (Case const& c : cases)
        EXPECT_DOUBLE_EQ(ImfOp_ColorBalance::Exponent(c.m), c.p) << c.m;
}

TEST(ImfOpColorBalance, WorkedEightBitValues)
{
    // Channel 0 in mode 1, which leaves the red settings as given here.
    struct Case {
        // Worked by hand: shadow -20 at 64 gives 255 * 44 / 235 = 47.7, so 47; highlight 30 at 64
        // gives 255 * 64 / 225 = 72.5, so 72. With shadow -10, x = 9 is clipped, x = 10 reaches
        // the power with a base of 0, and x = 11 gives 255 / 245, so 1.
        int lo, mid, hi, x, want;
    } const cases[] = {
        {0, 50, 0, 64, 101},  {0, 50, 0, 128, 161}, {0, -50, 0, 64, 32},  {-20, 0, 0, 64, 47},
        {0, 0, 30, 64, 72},   {0, 0, 10, 246, 255}, {0, 0, 10, 245, 255}, {-10, 0, 0, 9, 0},
        {-10, 0, 0, 0, 0},    {-10, 0, 0, 10, 0},   {-10, 0, 0, 11, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lo << " " << c.mid << " " << c.hi << " at " << c.x);
        ImfOp_ColorBalance::Ptr const op = Make({int8_t(c.lo), 0, 0, int8_t(c.mid), 0, 0, int8_t(c.hi), 0, 0}, 1);
        // These guard the table: if the adjustment altered the red settings, the wanted values
        // below would belong to another curve, so the test stops here.
        ASSERT_EQ(op->settings()[0], c.lo);
        ASSERT_EQ(op->settings()[3], c.mid);
        IrsRas const r = Flat(Irs::RGB, 2, 2, {c.x, 0, 0});
        op->filter(r);
        EXPECT_EQ(Sample(r, 1, 1, 0), c.want);
    }
}

TEST(ImfOpColorBalance, ANegativeSpanSendsSamplesAboveTheWhitePointToFullAndTheRestToZero)
{
    // Mode 1 subtracts the largest shadow, 127, from -128 and the smallest highlight, -128, from
    // 127. That gives red -255 and 255, a span of 255 - 255 - 255 = -255, and leaves the other two
    // channels at 0.
    ImfOp_ColorBalance::Ptr const op = Make({-128, 127, 127, 0, 0, 0, 127, -128, -128}, 1);
    ASSERT_EQ(op->settings()[0], -255);
    ASSERT_EQ(op->settings()[6], 255);
    IrsRas const r = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(256, 1)), 1.0), nullptr);
    for (int x = 0; x < 256; ++x)
        r.fill(IgcRect(IgcXY(x, 0), IgcXY(x + 1, 1)), x, x, x, 0, 0);
    op->filter(r);
    // Only red has the extreme settings, so other components are let through. At x = 0 the white
    // test 255 < 255 fails and the black test 0 < 255 gives 0; from x = 1 on the white test holds.
    EXPECT_TRUE(EverySample(r, [](int x, int, int k, double v) { return k != 0 || v == (x > 0 ? 255 : 0); }));
}

TEST(ImfOpColorBalance, TheCurveEqualsItsTranscriptionForEveryEightBitValueAndASixteenBitSweep)
{
    for (Setting const& s : Settings()) {
        ImfOp_ColorBalance::Ptr const op = Make(s.bytes, s.mode);
        int const* const st = op->settings();
        SCOPED_TRACE(::testing::Message() << "mode " << s.mode << " shadows " << st[0] << " " << st[1] << " " << st[2]);
        struct Width {
            Irs::PixelTypeId rgb, cmyk;
            int full, step;
        } const widths[] = {{Irs::RGB, Irs::CMYK, 255, 1}, {Irs::RGB16, Irs::CMYK16, 65535, 37}};
        for (Width const& w : widths) {
            // Step 1 gives 256 columns, one for each 8-bit value. Step 37 gives 1772 columns, the
            // last at 1771 * 37 = 65527, so the 16-bit sweep covers nearly the whole range.
            int const n = w.full / w.step + 1;
            IgcRect const rect(IgcXY(0, 0), IgcXY(n, 1));
            IrsRas const rgb = IrsCreateStandard(IrsSpec(IrsPixelType(w.rgb), rect, 1.0), nullptr);
            IrsRas const cmyk = IrsCreateStandard(IrsSpec(IrsPixelType(w.cmyk), rect, 1.0), nullptr);
            // The offset of 11 per component gives each channel its own value in a column, so a
            // setting applied to the wrong channel shows. The modulo wraps values past the top: at
            // 8 bits, x = 250 and k = 1 give 261 % 256 = 5.
            auto value = [&](int x, int k) { return std::min(w.full, (x * w.step + k * 11) % (w.full + 1)); };
            for (int x = 0; x < n; ++x) {
                rgb.fill(IgcRect(IgcXY(x, 0), IgcXY(x + 1, 1)), value(x, 0), value(x, 1), value(x, 2), 0, 0);
                cmyk.fill(IgcRect(IgcXY(x, 0), IgcXY(x + 1, 1)), value(x, 0), value(x, 1), value(x, 2), value(x, 3), 0);
            }
            op->filter(rgb);
            op->filter(cmyk);
            EXPECT_TRUE(EverySample(rgb, [&](int x, int, int k, double v) {
                return v == Expected(w.full, value(x, k), st[k], st[6 + k], st[3 + k]);
            }));
            // Inks through their complements; black never changes.
            EXPECT_TRUE(EverySample(cmyk, [&](int x, int, int k, double v) {
                if (k == 3)
                    return v == value(x, 3);
                return v == w.full - Expected(w.full, w.full - value(x, k), st[k], st[6 + k], st[3 + k]);
            }));
        }
    }
}

TEST(ImfOpColorBalance, ZeroSettingsChangeNothingAndOtherGroupsAndAlphaPass)
{
    // The rectangle starts away from the origin, so indexing by buffer position instead of by
    // coordinate would not go unnoticed.
    IgcRect const r(IgcXY(3, 1), IgcXY(40, 9));
    for (int mode : {0, 1}) {
        ImfOp_ColorBalance::Ptr const zero = Make({0, 0, 0, 0, 0, 0, 0, 0, 0}, mode);
        ImfOp_ColorBalance::Ptr const strong = Make({-40, 20, -10, 90, -60, 30, 50, 5, 70}, mode);
        for (FixtureType const& f : Fixtures()) {
            IrsPixelType const t(f.type);
            SCOPED_TRACE(::testing::Message() << f.name << " mode " << mode);
            if (!ImfOp_ColorBalance::Supports(t))
                continue;
            IrsRas const a = MakeFixture(f, r), b = MakeFixture(f, r);
            IrsRas const before = Copy(a);
            zero->filter(a);
            // With zero settings the curve is full * (x / full), truncated, so a product landing
            // just below a whole number would show here as a sample one too small.
            EXPECT_TRUE(SameSamples(a, before));
            strong->filter(b);
            bool const mapped = t.group() == Irs::CG_RGB || t.group() == Irs::CG_CMYK;
            // The check works both ways: RGB and CMYK images must change under the strong
            // settings, and supported types of any other group must come back untouched.
            EXPECT_EQ(bool(SameSamples(b, before)), !mapped);
            for (int y = r.mn().y; y < r.mx().y; ++y)
                for (int x = r.mn().x; x < r.mx().x; ++x) {
                    ASSERT_EQ(AlphaSample(b, x, y), AlphaSample(before, x, y));
                    if (t.group() == Irs::CG_CMYK) {
                        int const k = t.index(Irs::SemCMYK_K);
                        ASSERT_EQ(Sample(b, x, y, k), Sample(before, x, y, k));
                    }
                    // Component 0 of xRGB is the pad. It must keep its value although the three
                    // components after it are mapped.
                    if (t == IrsPixelType(Irs::xRGB)) {
                        ASSERT_EQ(Sample(b, x, y, 0), Sample(before, x, y, 0));
                    }
                }
        }
    }
}

TEST(ImfOpColorBalance, SixteenBitClipsMoveByTheSameSampleUnits)
{
    // White point 10: at 16 bits the last 10 units clip, not 10/255 of the
    // range.
    ImfOp_ColorBalance::Ptr const op = Make({0, 0, 0, 0, 0, 0, 10, 0, 0}, 1);
    ASSERT_EQ(op->settings()[6], 10);
    IrsRas const r = Flat(Irs::RGB16, 3, 1, {0, 0, 0});
    // With hi 10, 65526 is 9 below full and clips. 65525 is exactly 10 below, so it goes through
    // the power with a ratio of 1 and still ends at 65535. 65000 gives 65009.9, cut to 65009.
    int const in[3] = {65526, 65525, 65000};
    for (int x = 0; x < 3; ++x)
        r.fill(IgcRect(IgcXY(x, 0), IgcXY(x + 1, 1)), in[x], 0, 0, 0, 0);
    op->filter(r);
    EXPECT_EQ(Sample(r, 0, 0, 0), 65535);
    EXPECT_EQ(Sample(r, 1, 0, 0), 65535);  // 65535 * 65525 / 65525
    EXPECT_EQ(Sample(r, 2, 0, 0), std::trunc(65535.0 * 65000 / 65525));
}

TEST(ImfOpColorBalance, ALackingInkIsMappedAndTheOthersLeftAlone)
{
    ImfOp_ColorBalance::Ptr const op = Make({-20, 0, 0, 0, 0, 0, 0, 0, 0}, 1);
    IrsRas const c = Flat(Irs::COnly, 2, 1, {200});
    IrsRas const m = Flat(Irs::MOnly, 2, 1, {200});
    op->filter(c);
    op->filter(m);
    // The cyan 200 is mapped as its complement 55: 255 * 35 / 235 = 37.98, cut to 37, so the ink
    // becomes 218. Magenta takes its settings from index 1, which are 0, and so keeps its 200.
    EXPECT_EQ(Sample(c, 0, 0, 0), 255 - Expected(255, 55, -20, 0, 0));
    EXPECT_EQ(Sample(m, 0, 0, 0), 200);
}

TEST(ImfOpColorBalance, ACopyOrCloneMapsAsItsSource)
{
    ImfOp_ColorBalance::Ptr const op = Make({-40, 20, -10, 90, -60, 30, 50, 5, 70}, 0);
    // A copy has to take over the adjusted settings as they are. In mode 0 red's midtone here is
    // already 90 - 20 + 25 = 95, and adjusting a second time would make it 100.
    ImfOp_ColorBalance const copy(*op);
    IgcSmartPointer<ImfNode> const clone = op->clone();
    // clone() hands back a base pointer, so the cast also checks that the concrete type survived.
    // The raw pointer is usable only while the smart pointer above holds the node.
    auto const* const cloned = dynamic_cast<ImfOp_ColorBalance const*>(clone.get());
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(copy.deltaArea(), op->deltaArea());
    EXPECT_EQ(cloned->deltaArea(), op->deltaArea());
    EXPECT_EQ(std::vector<int>(copy.settings(), copy.settings() + 9), std::vector<int>(op->settings(), op->settings() + 9));
    IgcRect const r(IgcXY(0, 0), IgcXY(50, 20));
    IrsRas const a = MakeFixture("RGB", r), b = MakeFixture("RGB", r), c = MakeFixture("RGB", r);
    op->filter(a);
    copy.filter(b);
    cloned->filter(c);
    EXPECT_TRUE(SameSamples(a, b));
    EXPECT_TRUE(SameSamples(a, c));
}

class ImfOpColorBalanceGraph : public GraphTest {};

TEST_P(ImfOpColorBalanceGraph, TheImageIsMappedTileByTile)
{
    IgcXY const dim(300, 140);
    IrsRas const src = MakeFixture("CMYK16", IgcRect(IgcXY(0, 0), dim));
    ImfImage::Ptr const image = ImageOver(src);
    ImfOp_ColorBalance::Ptr const op = Make({-40, 20, -10, 90, -60, 30, 50, 5, 70}, 1, dim);
    image->apply(op.get(), nullptr);
    IrsRas const out = RenderAll(*op);
    // The source is copied because filter() writes in place. The same operation then maps the
    // whole raster in one call, so a difference can come only from rendering through the graph.
    IrsRas const direct = Copy(src);
    op->filter(direct);
    EXPECT_TRUE(SameSamples(out, direct));
}

TEST_P(ImfOpColorBalanceGraph, AnIndexedImageGetsAMappedRgbMapAndKeepsItsIndexSamples)
{
    IgcXY const dim(140, 130);
    ImfAnchor_SmallRas::Ptr const a = Anchor(MakeFixture("Index", IgcRect(IgcXY(0, 0), dim)));
    a->freeze();
    // The copy is taken before attach(), as it serves both as input for the expected map and as
    // proof that the predecessor's own map was not written to.
    IrsRas const mapBefore = Copy(ColorMapOf(*a));
    ImfOp_ColorBalance::Ptr const op = Make({-40, 20, -10, 90, -60, 30, 50, 5, 70}, 0, dim);
    op->attach(a.get());
    int const* const st = op->settings();
    IrsRasConst const own = ColorMapOf(*op);
    ASSERT_TRUE(own.hasBuf());
    EXPECT_EQ(own.bufRawConst()->pixelType(), IrsPixelType(Irs::RGB));
    EXPECT_TRUE(EverySample(own, [&](int x, int y, int k, double v) {
        return v == Expected(255, int(Sample(mapBefore, x, y, k)), st[k], st[6 + k], st[3 + k]);
    }));
    EXPECT_TRUE(SameSamples(ColorMapOf(*a), mapBefore));
    // Index samples are positions in the map, not colours; putting them through the curve would
    // send pixels to other entries.
    EXPECT_TRUE(IndexTileUnchanged(*op, *a));
}

INSTANTIATE_TEST_SUITE_P(Workers, ImfOpColorBalanceGraph, WorkerCounts());

TEST(ImfOpColorBalance, AFloatingImageIsRefusedAtApplyAndItsHistoryStays)
{
    Module const m(0);
    TypeOnly::Ptr const leaf = TypeOnly::Create(IgcXY(16, 16), Irs::RGBF);
    ImfImage::Ptr const image = ImageOver(leaf.get());
    // All settings are 0 here and would change nothing, yet the type is still refused: the refusal
    // depends on the pixel type, not on whether there is work to do.
    EXPECT_EQ(ApplyRefusal(*image, Make({0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, IgcXY(16, 16))),
              "Unsupported: ImfOp_ColorBalance: pixel type RGBF not supported.");
}

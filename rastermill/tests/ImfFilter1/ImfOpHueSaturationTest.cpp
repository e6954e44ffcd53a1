// Hue, saturation and lightness: worked colours, the limits of each setting,
// CMYK through RGB with its black kept, the types passed and refused, the
// colour map of an indexed image, the stored settings and their text, and
// hue turns against ImageMagick's -modulate.

#include "ImfFilter1EffectKit.h"

#include "ImfCore/ImfException.h"
#include "ImfFilter1/ImfOp_HueSaturation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

using namespace ImfFilter1Test;

// Filters one pixel of the type holding v; its samples afterwards.
std::vector<int> One(ImfOp_HueSaturation const& op, Irs::PixelTypeId type, std::initializer_list<int> v)
{
    // The op works in place on a raster of one pixel. All components are returned, so black is
    // checked along with the inks.
    IrsRas const r = Flat(type, 1, 1, v);
    op.filter(r);
    std::vector<int> out;
    for (int k = 0; k < IrsPixelType(type).numComps(); ++k)
        out.push_back(int(Sample(r, 0, 0, k)));
    return out;
}

using V = std::vector<int>;

}  // namespace

TEST(ImfOpHueSaturation, NoChangeLeavesRgbAndCmykAsTheyAreButAFullBlackLosesItsInks)
{
    ImfOp_HueSaturation const op(0, 0, 0);
    IgcRect const r(IgcXY(0, 0), IgcXY(60, 20));
    for (char const* name : {"RGB", "BGR", "RGB16", "CMYK", "CMYK16"}) {
        SCOPED_TRACE(name);
        IrsRas const ras = MakeFixture(name, r);
        IrsRas const before = Copy(ras);
        op.filter(ras);
        double const full = IrsPixelType(FixtureNamed(name).type).datatype() == IgcDtBit8Id ? 255 : 65535;
        bool const inks = IrsPixelType(FixtureNamed(name).type).group() == Irs::CG_CMYK;
        EXPECT_TRUE(EverySample(ras, [&](int x, int y, int k, double v) {
            // A CMYK pixel whose black is full is the one exception: its inks come back as 0 even
            // with all settings at zero, while its black stays.
            if (inks && Sample(before, x, y, 3) == full)
                return v == (k == 3 ? full : 0);
            return v == Sample(before, x, y, k);
        }));
    }
    EXPECT_EQ(One(op, Irs::CMYK, {10, 200, 30, 255}), (V{0, 0, 0, 255}));
    EXPECT_EQ(One(op, Irs::CMYK16, {1000, 0, 65535, 65535}), (V{0, 0, 0, 65535}));
}

TEST(ImfOpHueSaturation, HueTurnsKeepLightnessAndSaturation)
{
    EXPECT_EQ(One(ImfOp_HueSaturation(180, 0, 0), Irs::RGB, {255, 0, 0}), (V{0, 255, 255}));
    EXPECT_EQ(One(ImfOp_HueSaturation(180, 0, 0), Irs::RGB16, {65535, 0, 0}), (V{0, 65535, 65535}));
    // A half turn keeps the largest and smallest value and mirrors each one between them: 200 + 50
    // = 250, so 200, 100, 50 become 50, 150, 200.
    EXPECT_EQ(One(ImfOp_HueSaturation(180, 0, 0), Irs::RGB, {200, 100, 50}), (V{50, 150, 200}));
    IgcRect const r(IgcXY(0, 0), IgcXY(64, 32));
    IrsRas const a = MakeFixture("RGB", r), b = MakeFixture("RGB", r), full = MakeFixture("RGB", r);
    IrsRas const before = Copy(a);
    ImfOp_HueSaturation(-90, 0, 0).filter(a);
    ImfOp_HueSaturation(270, 0, 0).filter(b);
    // Both settings name the same turn, but they may round differently on the way, so one unit is
    // allowed. A full turn has to be exact.
    EXPECT_TRUE(EverySample(a, [&](int x, int y, int k, double v) { return std::abs(v - Sample(b, x, y, k)) <= 1; }));
    ImfOp_HueSaturation(360, 0, 0).filter(full);
    EXPECT_TRUE(SameSamples(full, before));
    // A grey has no hue to turn, so it must come back unchanged for any angle, even one that goes
    // nearly twice round below zero.
    for (int h : {1, 45, 180, 359, -700})
        for (int g : {0, 1, 128, 254, 255})
            EXPECT_EQ(One(ImfOp_HueSaturation(h, 0, 0), Irs::RGB, {g, g, g}), (V{g, g, g})) << h << " " << g;
}

TEST(ImfOpHueSaturation, SaturationLimits)
{
    IgcRect const r(IgcXY(0, 0), IgcXY(64, 32));
    IrsRas const grey = MakeFixture("RGB", r);
    IrsRas const in = Copy(grey);
    // Full desaturation moves all three channels to the middle of the largest and smallest,
    // rounded half up: 0, 40, 200 becomes 100 throughout. It is not their average, which would be
    // 80.
    ImfOp_HueSaturation(0, 0, -1.0).filter(grey);
    EXPECT_TRUE(EverySample(grey, [&](int x, int y, int, double v) {
        double const hi = std::max({Sample(in, x, y, 0), Sample(in, x, y, 1), Sample(in, x, y, 2)});
        double const lo = std::min({Sample(in, x, y, 0), Sample(in, x, y, 1), Sample(in, x, y, 2)});
        return v == std::trunc((hi + lo) / 2 + 0.5);
    }));
    // Positive saturation: no room at the near end, no move; otherwise the
    // values spread away from the middle without leaving 0 .. F.
    for (int s : {1, 30, 100}) {
        SCOPED_TRACE(s);
        ImfOp_HueSaturation const op(0, 0, s / 100.0);
        EXPECT_EQ(One(op, Irs::RGB, {0, 40, 200}), (V{0, 40, 200}));      // lo 0, m 100
        EXPECT_EQ(One(op, Irs::RGB, {255, 100, 20}), (V{255, 100, 20}));  // hi F, m 137.5
        IrsRas const spread = MakeFixture("RGB", r);
        op.filter(spread);
        EXPECT_TRUE(EverySample(spread, [&](int x, int y, int k, double v) {
            double const o[3] = {Sample(in, x, y, 0), Sample(in, x, y, 1), Sample(in, x, y, 2)};
            double const m = (std::max({o[0], o[1], o[2]}) + std::min({o[0], o[1], o[2]})) / 2;
            // Each value moves away from the middle (or stays), by rounding
            // at most half a unit toward it.
            return v >= 0 && v <= 255 && (o[k] - m) * (v - o[k]) >= -0.5 * std::abs(o[k] - m);
        }));
    }
}

TEST(ImfOpHueSaturation, LightnessLimits)
{
    IgcRect const r(IgcXY(0, 0), IgcXY(64, 32));
    // At full or no lightness the result must not depend on hue or saturation, so both are varied
    // here.
    for (int h : {0, 77})
        for (int s : {-60, 0, 60}) {
            SCOPED_TRACE(::testing::Message() << h << " " << s);
            IrsRas const white = MakeFixture("RGB", r), black = MakeFixture("RGB", r);
            // The constructor takes hue, lightness and saturation in that order, the last two as
            // fractions of one.
            ImfOp_HueSaturation(h, 1.0, s / 100.0).filter(white);
            ImfOp_HueSaturation(h, -1.0, s / 100.0).filter(black);
            EXPECT_TRUE(EverySample(white, [](int, int, int, double v) { return v == 255; }));
            EXPECT_TRUE(EverySample(black, [](int, int, int, double v) { return v == 0; }));
            IrsRas const cw = MakeFixture("CMYK", r), ck = MakeFixture("CMYK", r);
            IrsRas const in = Copy(cw);
            // In CMYK, white means no ink and black means full inks, while the black component
            // itself keeps its value in both cases.
            ImfOp_HueSaturation(h, 1.0, s / 100.0).filter(cw);
            ImfOp_HueSaturation(h, -1.0, s / 100.0).filter(ck);
            EXPECT_TRUE(EverySample(cw, [&](int x, int y, int k, double v) {
                return k == 3 ? v == Sample(in, x, y, 3) : v == 0;
            }));
            EXPECT_TRUE(EverySample(ck, [&](int x, int y, int k, double v) {
                // Where black was already full the inks are 0 even at the darkest setting, as they
                // are with no change at all.
                bool const fullBlack = Sample(in, x, y, 3) == 255;
                return k == 3 ? v == Sample(in, x, y, 3) : v == (fullBlack ? 0 : 255);
            }));
        }
    EXPECT_EQ(One(ImfOp_HueSaturation(0, -1.0, 0), Irs::CMYK, {0, 0, 0, 255}), (V{0, 0, 0, 255}));
    IrsRas const deep = MakeFixture("RGB16", r);
    IrsRas const in = Copy(deep);
    ImfOp_HueSaturation(0, 0.5, 0).filter(deep);
    EXPECT_TRUE(EverySample(deep, [&](int x, int y, int k, double v) {
        double const o = Sample(in, x, y, k);
        // Lightness 50 moves each sample half of the way to the top: 1000 becomes 1000 + 32267.5,
        // which rounds to 33268.
        return v == std::trunc(o + 50 * (65535 - o) / 100 + 0.5);
    }));
}

TEST(ImfOpHueSaturation, SettingsBeyondTheRangeStopAtZeroAndFull)
{
    // Saturation -300 pushes the outer values past both ends.
    ImfOp_HueSaturation const op(0, 0, -3.0);
    // The middle is (250 + 10) / 2 = 130, and at -300 each distance from it is multiplied by -2.
    // So 250 goes to -110 and stops at 0, 10 goes to 370 and stops at 255, and 130 stays.
    EXPECT_EQ(One(op, Irs::RGB, {250, 10, 130}), (V{0, 255, 130}));
    EXPECT_EQ(One(ImfOp_HueSaturation(0, -2.0, 0), Irs::RGB, {250, 10, 130}), (V{0, 0, 0}));
}

TEST(ImfOpHueSaturation, PassedTypesPaddedRgbAndOtherGroups)
{
    // None of the settings is zero, so a type that is adjusted at all has to show a difference.
    ImfOp_HueSaturation const op(100, -0.3, 0.4);
    IgcRect const r(IgcXY(1, 2), IgcXY(50, 30));
    for (char const* name : {"BW", "WB", "Matte", "BW1", "RGBF", "Index", "RGBUAlpha", "RGBAlpha"}) {
        SCOPED_TRACE(name);
        IrsRas const ras = MakeFixture(name, r);
        IrsRas const before = Copy(ras);
        op.filter(ras);
        // Only the two RGB types with alpha count as adjusted. RGBF has the same prefix but holds
        // float samples, which are passed through, so it is excluded by name. Index samples stay
        // here too; their map is adjusted in the graph.
        bool const adjusted = std::string(name).starts_with("RGB") && std::string(name) != "RGBF";
        EXPECT_EQ(bool(SameSamples(ras, before)), !adjusted);
        for (int y = r.mn().y; y < r.mx().y; ++y)
            for (int x = r.mn().x; x < r.mx().x; ++x) {
                // Alpha must stay the same in the adjusted types as well as in the passed ones.
                ASSERT_EQ(AlphaSample(ras, x, y), AlphaSample(before, x, y));
            }
    }
    // Four-component generic samples have no roles.
    IrsRas const four = Flat(Irs::GenericFour, 3, 3, {200, 10, 30, 40});
    op.filter(four);
    EXPECT_TRUE(EverySample(four, [](int, int, int k, double v) { return v == (int[]){200, 10, 30, 40}[k]; }));

    for (Irs::PixelTypeId padded : {Irs::xRGB, Irs::xBGR, Irs::BGRx}) {
        SCOPED_TRACE(IrsPixelType(padded).numComps());
        IrsPixelType const t(padded);
        IrsRas const rgb = MakeFixture("RGB", r);
        IrsRas const pad = IrsCreateStandard(IrsSpec(t, r, 1.0), nullptr);
        // These are the places of red, green and blue in the padded layout. The same colours can
        // then be stored in each layout and compared by role, not by position.
        int const at[3] = {t.index(Irs::SemRGB_R), t.index(Irs::SemRGB_G), t.index(Irs::SemRGB_B)};
        int const padAt = t.index(Irs::SemPad);
        for (int y = r.mn().y; y < r.mx().y; ++y)
            for (int x = r.mn().x; x < r.mx().x; ++x) {
                int s[4] = {0, 0, 0, 0};
                for (int k = 0; k < 3; ++k)
                    s[at[k]] = int(Sample(rgb, x, y, k));
                // The pad sample varies from pixel to pixel, 5 at (1, 2) for example, so a filter
                // that wrote to it or took it for a colour would be noticed.
                s[padAt] = (x * 3 + y) & 255;
                pad.fill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)), s[0], s[1], s[2], s[3], 0);
            }
        op.filter(rgb);
        op.filter(pad);
        // Each colour must equal its partner in the plain raster, and the pad sample must still
        // hold its pattern.
        EXPECT_TRUE(EverySample(rgb, [&](int x, int y, int k, double v) { return v == Sample(pad, x, y, at[k]); }));
        EXPECT_TRUE(EverySample(pad, [&](int x, int y, int k, double v) { return k != padAt || v == ((x * 3 + y) & 255); }));
    }
}

class ImfOpHueSaturationGraph : public GraphTest {};

TEST_P(ImfOpHueSaturationGraph, FreezeCoversTheWholeImageWhateverItsArea)
{
    IgcXY const dim(300, 140);
    IrsRas const src = MakeFixture("CMYK16", IgcRect(IgcXY(0, 0), dim));
    ImfImage::Ptr const image = ImageOver(src);
    ImfOp_HueSaturation::Ptr const op = ImfOp_HueSaturation::Create(30, 0.1, 0.2);
    // Created without an area, the node has none until apply, which sets it to the whole image.
    EXPECT_FALSE(op->deltaAreaIsSet());
    image->apply(op.get(), nullptr);
    EXPECT_EQ(op->deltaArea(), Whole(dim));
    IrsRas const out = RenderAll(*op);
    IrsRas const direct = Copy(src);
    // Each pixel depends on itself alone, so filtering the whole raster at once must equal the
    // result put together from tiles.
    op->filter(direct);
    EXPECT_TRUE(SameSamples(out, direct));
}

TEST_P(ImfOpHueSaturationGraph, AnIndexedImageGetsAnAdjustedRgbMapAndKeepsItsIndexSamples)
{
    IgcXY const dim(140, 130);
    ImfAnchor_SmallRas::Ptr const a = Anchor(MakeFixture("Index", IgcRect(IgcXY(0, 0), dim)));
    a->freeze();
    // Copied before the op is attached, so that a change written into the anchor's own map would
    // show in the comparison further down.
    IrsRas const mapBefore = Copy(ColorMapOf(*a));
    ImfOp_HueSaturation::Ptr const op = ImfOp_HueSaturation::Create(120, 0.1, -0.4);
    op->attach(a.get());
    IrsRasConst const own = ColorMapOf(*op);
    // This has to stop the test on failure, as the next check reads the pixel type from the
    // buffer.
    ASSERT_TRUE(own.hasBuf());
    EXPECT_EQ(own.bufRawConst()->pixelType(), IrsPixelType(Irs::RGB));
    // Each entry as an RGB pixel adjusted by the same operation.
    IrsRas const expected = Copy(mapBefore);
    // The map is itself a raster of RGB pixels, so the same filter can produce the expected
    // entries.
    op->filter(expected);
    EXPECT_TRUE(SameSamples(own, expected));
    // Without this check a map that was merely copied would go unnoticed if the filter also did
    // nothing.
    EXPECT_FALSE(SameSamples(own, mapBefore));
    // The adjusted map belongs to the op; the one of its predecessor keeps its colours.
    EXPECT_TRUE(SameSamples(ColorMapOf(*a), mapBefore));
    EXPECT_TRUE(IndexTileUnchanged(*op, *a));
}

INSTANTIATE_TEST_SUITE_P(Workers, ImfOpHueSaturationGraph, WorkerCounts());

TEST(ImfOpHueSaturation, FiveComponentsAreRefusedAtApplyAndTheHistoryStays)
{
    Module const m(0);
    ImfImage::Ptr const image = ImageOver(MakeFixture("GenericFive", IgcRect(IgcXY(0, 0), IgcXY(16, 16))));
    // Five components are refused with an error at apply, whereas the four generic components
    // above pass through the filter unchanged.
    EXPECT_EQ(ApplyRefusal(*image, ImfOp_HueSaturation::Create(30, 0.2, -0.5)),
              "Unsupported: ImfOp_HueSaturation: pixel type GenericFive not supported.");
}

// ---- settings and text -------------------------------------------------------------------

TEST(ImfOpHueSaturation, StoredSettings)
{
    ImfOp_HueSaturation::Ptr const op = ImfOp_HueSaturation::Create(30, 0.2, -0.5);
    EXPECT_EQ(op->hue(), 30);
    // Lightness and saturation are given as fractions and stored as whole percentages.
    EXPECT_EQ(op->lightness(), 20);
    EXPECT_EQ(op->saturation(), -50);
    // Fractions are cut toward zero, so -45.9 degrees is stored as -45, and below 25.5 percent
    // becomes 25 and -25.5 becomes -25.
    EXPECT_EQ(ImfOp_HueSaturation(-45.9, 0.255, -0.255).hue(), -45);
    EXPECT_EQ(ImfOp_HueSaturation(0, 0.255, -0.255).lightness(), 25);
    EXPECT_EQ(ImfOp_HueSaturation(0, 0.255, -0.255).saturation(), -25);
    // Cutting alone would not be enough for whole percentages: 0.29 * 100 is 28.999999999999996 in
    // doubles and would be stored as 28. Each setting from -100 to 100 must come back as the
    // number it was made from.
    for (int n = -100; n <= 100; ++n) {
        ImfOp_HueSaturation const o(0, n / 100.0, n / 100.0);
        EXPECT_EQ(o.lightness(), n);
        EXPECT_EQ(o.saturation(), n);
    }
    ImfOp_HueSaturation const copy(*op);
    EXPECT_EQ(copy.hue(), 30);
    EXPECT_EQ(copy.saturation(), -50);
    EXPECT_EQ(copy.lightness(), 20);
}

TEST(ImfOpHueSaturation, StoredTextAndLoadingIt)
{
    Module const m(0);
    ImfAnchor_SmallRas::Ptr const a = Anchor(MakeFixture("RGB", IgcRect(IgcXY(0, 0), IgcXY(300, 200))));
    a->freeze();
    ImfOp_HueSaturation::Ptr const op = ImfOp_HueSaturation::Create(30, 0.2, -0.5);
    op->attach(a.get());
    // The text lists hue, saturation, lightness, which is not the order of the constructor: 30,
    // 0.2, -0.5 is written as 30 -50 20. The area is that of the attached image, although none was
    // given.
    std::string const golden = "ImfOp_HueSaturation <id>\n<IgcRectArea>\n1 rects\n[(0,0)(300,200)]\n\n30 -50 20\n";
    EXPECT_TRUE(GoldenText(*op, golden));
    EXPECT_TRUE(GoldenText(*op->clone(), golden));

    IgcLoadRefList refs;
    // The list ties the anchor's storage id to the live node, so that the loader can turn the id
    // in the text back into a predecessor.
    refs.addTail(IgcLoadRef(a->uniqueStorageId(), static_cast<ImfNode*>(a.get())));
    IgcSmartPointer<ImfNode> const back = LoadText(Record(*op, a->uniqueStorageId()), refs, ImfOp_HueSaturation::LoadSelf);
    ASSERT_TRUE(back);
    auto const* const hs = dynamic_cast<ImfOp_HueSaturation const*>(back.get());
    ASSERT_NE(hs, nullptr);
    EXPECT_EQ(hs->hue(), 30);
    EXPECT_EQ(hs->saturation(), -50);
    EXPECT_EQ(hs->lightness(), 20);
    // The loaded node must be connected to this very anchor, not to a copy of it.
    EXPECT_EQ(back->predNodeRaw(), static_cast<ImfNode*>(a.get()));

    // An id that the list does not hold gives no node, rather than one without a predecessor.
    EXPECT_FALSE(LoadText(Record(*op, a->uniqueStorageId() + 1000), refs, ImfOp_HueSaturation::LoadSelf));
    // This text stops after two of the three numbers, and loading it must give no node, not one
    // with a setting left at some default.
    EXPECT_FALSE(LoadText("ImfOp_HueSaturation 5\n<IgcRectArea>\n1 rects\n[(0,0)(3,2)]\n\n30 -50\n", refs,
                          ImfOp_HueSaturation::LoadSelf));

    ImfNode* const raw = back.get();
    // DropSelf is given a reference of its own, taken by hand here, because the smart pointer
    // still holds one and lets go of it at the end of the test.
    IgcRefCount_detail::Take(static_cast<ImfNode const*>(raw), nullptr, false);
    ImfOp_HueSaturation::DropSelf(raw);
}

// ---- ImageMagick ---------------------------------------------------------------------------

TEST(ImfOpHueSaturationTools, HueTurnsMatchImageMagickModulate)
{
    // A writable array and not a string literal, because mkdtemp replaces the six X characters in
    // place.
    char dir[] = "/tmp/ImfOpHueSatXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string const d = dir;
    IgcRect const r(IgcXY(0, 0), IgcXY(97, 61));
    IrsRas const src = MakeFixture("RGB", r);
    std::string const in = d + "/in.ppm", out = d + "/out.ppm";
    WritePpm(src, in, 255);
    for (int h : {180, 30, 90, -60, 270}) {
        SCOPED_TRACE(h);
        IrsRas const ours = Copy(src);
        ImfOp_HueSaturation(h, 0, 0).filter(ours);
        char mod[64];
        // ImageMagick takes the hue as a percentage where 100 means no turn and 200 means 180
        // degrees, so one percent is 1.8 degrees: 90 becomes 150 and -60 becomes 66.67.
        std::snprintf(mod, sizeof mod, "100,100,%.10g", 100 + h / 1.8);
        ASSERT_EQ(Shell("convert-im6.q16 " + in + " -modulate " + mod + " -depth 8 -compress None " + out), 0);
        int w = 0, hh = 0;
        std::vector<int> const theirs = ReadPpm(out, w, hh);
        // The width read from the file is used to find each pixel below, so a wrong one must end
        // the test here.
        ASSERT_EQ(w, r.width());
        // A half turn has to match exactly; the other angles may differ by one unit of rounding.
        int const tolerance = h == 180 ? 0 : 1;
        EXPECT_TRUE(EverySample(ours, [&](int x, int y, int k, double v) {
            return std::abs(v - theirs[(std::size_t(y) * w + x) * 3 + k]) <= tolerance;
        }));
    }
    std::system(("rm -rf " + d).c_str());
}

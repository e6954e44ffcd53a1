// Brightness and contrast: both tables against a transcription of the
// transfer function written here, the worked values, the direction by pixel
// type, every sample of the fixtures through its table, the colour map, the
// refusals, and the node-chain text.

#include "ImfFilter1TestKit.h"
#include "IrsTestThrown.h"

#include "ImfFilter1/ImfOp_BrightnessContrast.h"
#include "Irs/IrsCreate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace ImfFilter1Test;

// The transfer function: brightness b moves by b * 100 / 255 of the scale
// (the other way for inks and white-is-zero grey), before a stretch
// (contrast c >= 0, slope 1 / (1 - c)) and after a flattening (slope 1 + c),
// about the pivot; full contrast is a threshold at one half.
double RefCalc(double b, double c, bool reversed, double x, double pivot)
{
    // Full brightness moves a value by 100 of 255 levels, so s is about 0.392 for b = 1.
    double s = b * 100.0 / 255.0;
    if (reversed)
        s = -s;
    // Added before the slope is applied, the shift is stretched too: at contrast 0.5 the slope is
    // 2 and the shift counts double. For negative contrast it is added after the slope and keeps
    // its size.
    if (c >= 0)
        x += s;
    // Has to come before the slope, which would divide by zero at c = 1. The limit itself is not
    // above the limit, so 0.999999 still takes the slope of about a million.
    if (c > 0.999999)
        return x >= 0.5 ? 1.0 : 0.0;
    double y = (x - pivot) * (c >= 0 ? 1.0 / (1.0 - c) : 1.0 + c) + pivot;
    if (c < 0)
        y += s;
    // NaN fails both comparisons, so it needs its own check to end up as 0.
    return std::isnan(y) || y < 0 ? 0.0 : y > 1 ? 1.0 : y;
}

// A NaN setting counts as -1. Without the explicit check it would pass both comparisons and come
// back as NaN.
double Clamped(double v) { return std::isnan(v) || v < -1 ? -1 : v > 1 ? 1 : v; }

// Rounds to the nearest entry with halves going up: 0.5 * 255 = 127.5 becomes 128.
unsigned RefEntry(double v, unsigned max) { return v <= 0 ? 0 : v >= 1 ? max : unsigned(v * max + 0.5); }

// A frozen operation over an image of the type.
ImfOp_BrightnessContrast::Ptr FrozenOver(Irs::PixelTypeId type, double b, double c, ImfAnchor_SmallRas::Ptr* keep)
{
    // Only the pixel type matters to the tables, so a small black raster will do. The anchor goes
    // out through keep, so the caller holds a reference to it for as long as the operation is in
    // use.
    IrsRas const r = IrsCreateStandard(IrsSpec(IrsPixelType(type), IgcRect(IgcXY(0, 0), IgcXY(8, 8)), 1.0), nullptr);
    r.fill(0, 0, 0, 0, 0);
    *keep = FrozenAnchor(r);
    ImfOp_BrightnessContrast::Ptr const op = ImfOp_BrightnessContrast::Create(b, c);
    // The tables appear with this call; an operation that was not attached has none.
    op->attach(keep->get());
    return op;
}

}  // namespace

TEST(ImfOpBrightnessContrast, BothTablesEqualTheTransferFunctionEntryForEntry)
{
    Module const m(0);
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // Besides ordinary values the list has settings beyond the limits, NaN in either place, and
    // contrasts on both sides of the threshold rule: 0.9999995 is a threshold, 0.999999 still a
    // slope.
    double const settings[][2] = {{0, 0},     {1, 0},      {-1, 0},    {0, 1},   {0, -1},    {0, 0.5},  {0.3, -0.4},
                                  {-0.7, 0.6}, {2.5, -2.5}, {nan, 0.2}, {0.2, nan}, {0.1, 0.9999995}, {0.45, 0.999999}};
    struct Type {
        // Which way positive brightness moves the samples. WB and CMYK run backwards at both
        // depths, while WBU and WB16U go the same way as RGB.
        Irs::PixelTypeId id;
        bool reversed;
    } const types[] = {{Irs::RGB, false},  {Irs::BW, false},    {Irs::WB, true},    {Irs::WBU, false},
                       {Irs::CMYK, true},  {Irs::RGB16, false}, {Irs::WB16, true},  {Irs::WB16U, false},
                       {Irs::CMYK16, true}};
    for (Type const& t : types)
        for (auto const& s : settings) {
            SCOPED_TRACE(::testing::Message() << IrsPixelType(t.id) << " " << s[0] << " " << s[1]);
            ImfAnchor_SmallRas::Ptr a;
            ImfOp_BrightnessContrast::Ptr const op = FrozenOver(t.id, s[0], s[1], &a);
            double const b = Clamped(s[0]), c = Clamped(s[1]);
            // After attach the accessors give the clamped settings, not those passed to Create.
            EXPECT_EQ(op->brightness(), b);
            EXPECT_EQ(op->contrast(), c);
            ASSERT_NE(op->lut8(), nullptr);
            // The 8-bit table is there for 16-bit types too. Its pivot is the entry 128, so
            // contrast alone leaves 128 where it is.
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(op->lut8()[i], RefEntry(RefCalc(b, c, t.reversed, i / 255.0, 128 / 255.0), 255)) << i;
            bool const wide = IrsPixelType(t.id).datatype() == IgcDtBit16Id;
            ASSERT_EQ(op->lut16() != nullptr, wide);
            // The condition on wide leaves the loop empty for 8-bit types, which have no second
            // table. The 16-bit pivot is 0.5, between the entries 32767 and 32768.
            for (int i = 0; wide && i < 65536; ++i)
                ASSERT_EQ(op->lut16()[i], RefEntry(RefCalc(b, c, t.reversed, i / 65535.0, 0.5), 65535)) << i;
        }
}

TEST(ImfOpBrightnessContrast, WorkedTables)
{
    Module const m(0);
    struct Case {
        Irs::PixelTypeId type;
        double b, c;
        // Closed formulas that do not use RefCalc, so an error shared by the transcription and the
        // operation would still show. For contrast 0.5 the slope is 2 about 128, giving 2 * i -
        // 128: entry 64 becomes 0, 100 becomes 72, and from 192 on the result is 255. Contrast 5
        // is clamped to 1 and so has the same table as 1.
        int (*entry)(int i);
    } const cases[] = {
        {Irs::RGB, 0, 0, [](int i) { return i; }},
        {Irs::RGB16, 0, 0, [](int i) { return i; }},
        {Irs::RGB, 1, 0, [](int i) { return i < 155 ? i + 100 : 255; }},
        {Irs::CMYK, 1, 0, [](int i) { return i < 100 ? 0 : i - 100; }},
        {Irs::RGB, -1, 0, [](int i) { return i < 100 ? 0 : i - 100; }},
        {Irs::CMYK, -1, 0, [](int i) { return i < 155 ? i + 100 : 255; }},
        {Irs::RGB, 0, 1, [](int i) { return i <= 127 ? 0 : 255; }},
        {Irs::RGB, 0, 5, [](int i) { return i <= 127 ? 0 : 255; }},
        {Irs::RGB, 0, -1, [](int) { return 128; }},
        {Irs::RGB16, 0, -1, [](int) { return 32768; }},
        {Irs::RGB, 0, 0.5, [](int i) { return std::clamp(2 * i - 128, 0, 255); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << IrsPixelType(c.type) << " " << c.b << " " << c.c);
        ImfAnchor_SmallRas::Ptr a;
        ImfOp_BrightnessContrast::Ptr const op = FrozenOver(c.type, c.b, c.c, &a);
        bool const wide = IrsPixelType(c.type).datatype() == IgcDtBit16Id;
        for (int i = 0; i < (wide ? 65536 : 256); ++i)
            ASSERT_EQ(wide ? op->lut16()[i] : op->lut8()[i], c.entry(i)) << i;
    }
}

TEST(ImfOpBrightnessContrast, EverySampleOfTheFixturesGoesThroughItsTableAndAlphaStays)
{
    Module const m(0);
    IgcRect const r(IgcXY(1, 2), IgcXY(23, 11));
    for (FixtureType const& f : Fixtures()) {
        IrsPixelType const t(f.type);
        // Index samples are positions in a colour map and must not be remapped themselves; the map
        // is covered by a test of its own. Other datatypes have no table.
        if (t.group() == Irs::CG_Index || (t.datatype() != IgcDtBit8Id && t.datatype() != IgcDtBit16Id))
            continue;
        SCOPED_TRACE(f.name);
        IrsRas const ras = MakeFixture(f, r);
        IrsRas const before = Copy(ras);
        ImfAnchor_SmallRas::Ptr a;
        // Built over an image of the fixture's own type, so that the direction and the table width
        // fit the raster given to filter.
        ImfOp_BrightnessContrast::Ptr const op = FrozenOver(f.type, 0.3, 0.4, &a);
        op->filter(ras);
        bool const wide = t.datatype() == IgcDtBit16Id;
        // The expected value is looked up with the sample as it was before the filter, at the same
        // place and component.
        EXPECT_TRUE(EverySample(ras, [&](int x, int y, int k, double v) {
            unsigned const s = unsigned(Sample(before, x, y, k));
            return v == (wide ? op->lut16()[s] : op->lut8()[s]);
        }));
        for (int y = r.mn().y; y < r.mx().y; ++y)
            for (int x = r.mn().x; x < r.mx().x; ++x)
                ASSERT_EQ(AlphaSample(ras, x, y), AlphaSample(before, x, y));
    }
}

TEST(ImfOpBrightnessContrast, RastersItCannotMapThrowAndAMissingTableLeavesTheRasterWithOneWarning)
{
    // Clears the log, so that the count at the end covers this test's own warnings only.
    IgcLogEvent::Level(1);
    IgcLogEvent::Clear();
    ImfOp_BrightnessContrast const op(0.5, 0.0);  // not frozen: no tables
    // The same operation meets two failures: a datatype it cannot handle makes filter throw, while
    // a type it could handle but has no table for only leaves a warning.
    IrsRas const bw1 = MakeFixture("BW1", IgcRect(IgcXY(0, 0), IgcXY(9, 3)));
    EXPECT_EQ(IrsTest::Thrown([&] { op.filter(bw1); }),
              "Unsupported: ImfOp_BrightnessContrast for 8-bit and 16-bit components only.");
    IrsRas const ras = MakeFixture("RGB", IgcRect(IgcXY(0, 0), IgcXY(9, 3)));
    IrsRas const before = Copy(ras);
    // Called twice on purpose: the warning must appear once, not once per call.
    op.filter(ras);
    op.filter(ras);
    EXPECT_TRUE(SameSamples(ras, before));
    EXPECT_EQ(Occurrences(LogText(), "ImfOp_BrightnessContrast: pixel type RGB not supported; pixels left unchanged."), 1);
}

TEST(ImfOpBrightnessContrast, OneBitAndFloatingImagesAreRefusedAtApplyAndTheHistoryStays)
{
    Module const m(0);
    for (Irs::PixelTypeId const type : {Irs::BW1, Irs::RGBF}) {
        SCOPED_TRACE(IrsPixelType(type));
        IgcSmartPointer<ImfNode> pred;
        if (type == Irs::RGBF)
            pred = TypeOnly::Create(IgcXY(16, 16), type);
        else
            pred = Anchor(MakeFixture("BW1", IgcRect(IgcXY(0, 0), IgcXY(16, 16))));
        ImfImage::Ptr const image = ImageOver(pred.get());
        // The refusal at apply carries the same text that filter throws when it is given such a
        // raster directly.
        EXPECT_EQ(ApplyRefusal(*image, ImfOp_BrightnessContrast::Create(0.2, 0.2)),
                  "Unsupported: ImfOp_BrightnessContrast for 8-bit and 16-bit components only.");
    }
}

TEST(ImfOpBrightnessContrast, AColourMapGoesThroughTheEightBitTableEvenOnASixteenBitImage)
{
    Module const m(0);
    {
        ImfOp_BrightnessContrast::Ptr const op = ImfOp_BrightnessContrast::Create(0.4, -0.3);
        IgcUChar lut[256];
        ImfAnchor_SmallRas::Ptr a;
        // The expected table comes from a second operation with the same settings over a plain RGB
        // image, so it does not depend on the indexed operation under test.
        ImfOp_BrightnessContrast::Ptr const frozen = FrozenOver(Irs::RGB, 0.4, -0.3, &a);
        std::copy(frozen->lut8(), frozen->lut8() + 256, lut);
        ExpectIndexedThroughMap(op, [&](int const* in, int k) { return lut[in[k]]; });
    }
    // A 16-bit image that carries a colour map.
    IrsRas const r16 = MakeFixture("RGB16", IgcRect(IgcXY(0, 0), IgcXY(20, 10)));
    // The map goes into the properties before the anchor is frozen, and the operation is attached
    // last.
    ImfAnchor_SmallRas::Ptr const a = Anchor(r16);
    a->props().bag()->set(new IgcBagItem_IrsRas(IGC_KEY_ID(IgcKey_ImageColorMap), PatternColorMap()));
    a->freeze();
    ImfOp_BrightnessContrast::Ptr const op = ImfOp_BrightnessContrast::Create(0.25, 0.1);
    op->attach(a.get());
    // Shows that the image counts as 16-bit, so that using the 8-bit table for the map below is a
    // real choice between two tables.
    ASSERT_NE(op->lut16(), nullptr);
    IrsRasConst const own = ColorMapOf(*op);
    ASSERT_TRUE(own.hasBuf());
    IrsRas const map = PatternColorMap();
    EXPECT_TRUE(EverySample(own, [&](int x, int y, int k, double v) { return v == op->lut8()[int(Sample(map, x, y, k))]; }));
}

class ImfOpBrightnessContrastGraph : public GraphTest {};

TEST_P(ImfOpBrightnessContrastGraph, FiveSamplesAreRemappedAndAMaplessImageGetsNoMap)
{
    IgcXY const dim(200, 150);
    ImfAnchor_SmallRas::Ptr const a = FrozenAnchor(MakeFixture("GenericFive", IgcRect(IgcXY(0, 0), dim)));
    ImfOp_BrightnessContrast::Ptr const op = ImfOp_BrightnessContrast::Create(-0.2, 0.3);
    op->attach(a.get());
    // Create was given no area; once attached, the operation covers the whole image.
    EXPECT_EQ(op->deltaArea(), Whole(dim));
    IrsRas const out = RenderAll(*op);
    EXPECT_TRUE(EverySample(out, [&](int x, int y, int k, double v) { return v == op->lut8()[int(Sample(a->ras(), x, y, k))]; }));
    EXPECT_FALSE(ColorMapOf(*op).hasBuf());
}

INSTANTIATE_TEST_SUITE_P(Workers, ImfOpBrightnessContrastGraph, WorkerCounts());

TEST(ImfOpBrightnessContrast, TheIntegerConstructorTakesPercentagesAndTheTextShowsTheClampedValues)
{
    Module const m(0);
    // The percentages are divided by 100 but not yet limited, so 250 becomes 2.5.
    ImfOp_BrightnessContrast::Ptr const op(new ImfOp_BrightnessContrast(Whole(IgcXY(5, 5)), 250, -250));
    EXPECT_EQ(op->brightness(), 2.5);
    EXPECT_EQ(op->contrast(), -2.5);
    // The area handed to the constructor is not recorded as the operation's delta area.
    EXPECT_FALSE(op->deltaAreaIsSet());
    EXPECT_TRUE(GoldenText(*op, "ImfOp_BrightnessContrast <id>\n2.5 -2.5\n"));
    ImfAnchor_SmallRas::Ptr const a = FrozenAnchor(MakeFixture("RGB", IgcRect(IgcXY(0, 0), IgcXY(30, 20))));
    // Attaching clamps the settings to -1 .. 1, and the text written afterwards shows the new
    // values.
    op->attach(a.get());
    EXPECT_EQ(op->brightness(), 1.0);
    EXPECT_EQ(op->contrast(), -1.0);
    EXPECT_TRUE(GoldenText(*op, "ImfOp_BrightnessContrast <id>\n1 -1\n"));

    // A copy has the settings and nothing built.
    IgcSmartPointer<ImfNode> const c = op->clone();
    auto const* const copy = static_cast<ImfOp_BrightnessContrast const*>(c.get());
    EXPECT_EQ(copy->brightness(), 1.0);
    EXPECT_EQ(copy->lut8(), nullptr);
    EXPECT_EQ(copy->test_shift(), 0.0);
    EXPECT_FALSE(copy->deltaAreaIsSet());
}

TEST(ImfOpBrightnessContrast, StoreThenLoadGivesTheSettingsToSixDigits)
{
    Module const m(0);
    ImfAnchor_SmallRas::Ptr const a = FrozenAnchor(MakeFixture("RGB", IgcRect(IgcXY(0, 0), IgcXY(30, 20))));
    ImfOp_BrightnessContrast::Ptr const op = ImfOp_BrightnessContrast::Create(0.123456789, -0.000123456789);
    // Six significant digits, not six decimals: the small contrast keeps 0.000123457.
    EXPECT_TRUE(GoldenText(*op, "ImfOp_BrightnessContrast <id>\n0.123457 -0.000123457\n"));
    // Maps the stored id to a live node, which is how the loader finds the predecessor named in
    // the record.
    IgcLoadRefList refs;
    refs.addTail(IgcLoadRef(a->uniqueStorageId(), static_cast<ImfNode*>(a.get())));
    IgcSmartPointer<ImfNode> const back =
        LoadText(Record(*op, a->uniqueStorageId()), refs, ImfOp_BrightnessContrast::LoadSelf);
    ASSERT_TRUE(back);
    auto const* const loaded = static_cast<ImfOp_BrightnessContrast const*>(back.get());
    // Exact comparison is right here: what was lost in writing stays lost, and the loaded value is
    // the one that the text spells.
    EXPECT_EQ(loaded->brightness(), 0.123457);
    EXPECT_EQ(loaded->contrast(), -0.000123457);
    EXPECT_EQ(back->predNodeRaw(), static_cast<ImfNode*>(a.get()));

    // Both records must give a null pointer: the first names a predecessor id that refs does not
    // hold, the second has one setting where two are stored.
    EXPECT_FALSE(LoadText(Record(*op, a->uniqueStorageId() + 1000), refs, ImfOp_BrightnessContrast::LoadSelf));
    EXPECT_FALSE(LoadText("ImfOp_BrightnessContrast 5\n0.5\n", refs, ImfOp_BrightnessContrast::LoadSelf));

    ImfNode* const raw = back.get();
    // back keeps its own reference and releases it at the end of the test, so DropSelf needs a
    // separate one to give up; it is taken here first.
    IgcRefCount_detail::Take(static_cast<ImfNode const*>(raw), nullptr, false);
    ImfOp_BrightnessContrast::DropSelf(raw);
}

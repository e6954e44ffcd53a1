// Gamma correction: both tables against the curve written here, the worked
// values, every sample of the fixtures, the 16-bit table built once under
// concurrent tiles, clones, the colour map of an indexed image, and the
// pixels of ImageMagick and netpbm.

#include "ImfFilter1TestKit.h"

#include "ImfFilter1/ImfOp_GammaCorrection.h"
#include "Irs/IrsCreate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using namespace ImfFilter1Test;

// in^(1/gamma) on the scale, rounded half up.
unsigned RefCurve(unsigned i, unsigned max, double gamma)
{
    // For 64 of 255 at gamma 2.0 the root is 0.501, which scales to 127.75; adding a half and
    // rounding down gives 128.
    return unsigned(std::floor(std::pow(double(i) / max, 1.0 / gamma) * max + 0.5));
}

// The 16-bit table of op, built by filtering a 16-bit pixel.
IgcUShort const* Table16(ImfOp_GammaCorrection const& op)
{
    // One pixel is enough, since its value does not matter here: filtering any 16-bit raster makes
    // the op build its table. The pointer returned comes from op and is used only while op lives.
    IrsRas const r = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::WB16), IgcRect(IgcXY(0, 0), IgcXY(1, 1)), 1.0), nullptr);
    op.filter(r);
    return op.table16();
}

}  // namespace

TEST(ImfOpGammaCorrection, BothTablesFollowTheCurve)
{
    // Gammas above one brighten and those below one darken; 0.1 means an exponent of 10, which
    // sends many low entries to 0.
    for (double const g : {1.0, 2.0, 0.45, 2.2, 3.7, 0.1}) {
        SCOPED_TRACE(g);
        ImfOp_GammaCorrection const op(Whole(IgcXY(4, 4)), g);
        EXPECT_EQ(op.gamma(), g);
        for (unsigned i = 0; i < 256; ++i)
            ASSERT_EQ(op.table8()[i], RefCurve(i, 255, g)) << i;
        // The 8-bit table is there from construction, the 16-bit one only after a 16-bit raster
        // was filtered. This check must therefore come before Table16, which triggers the build.
        EXPECT_EQ(op.table16(), nullptr);
        IgcUShort const* const t16 = Table16(op);
        ASSERT_NE(t16, nullptr);
        for (unsigned i = 0; i < 65536; ++i)
            ASSERT_EQ(t16[i], RefCurve(i, 65535, g)) << i;
    }
}

TEST(ImfOpGammaCorrection, WorkedValuesAndGammasOfZeroOrBelow)
{
    ImfOp_GammaCorrection const one(Whole(IgcXY(4, 4)), 1.0), two(Whole(IgcXY(4, 4)), 2.0);
    for (unsigned i = 0; i < 256; ++i)
        ASSERT_EQ(one.table8()[i], i);
    for (unsigned i = 0; i < 65536; ++i)
        ASSERT_EQ(Table16(one)[i], i);
    EXPECT_EQ(two.table8()[64], 128);

    // Clean under UBSan: the infinite products saturate before the low bits
    // are kept.
    ImfOp_GammaCorrection const zero(Whole(IgcXY(4, 4)), 0.0), minus(Whole(IgcXY(4, 4)), -1.0);
    // In floating point 1 / 0.0 is an infinite exponent. A base below one raised to it is 0 and a
    // base of exactly one stays 1, so only the last entry is not 0.
    for (unsigned i = 0; i < 255; ++i)
        ASSERT_EQ(zero.table8()[i], 0) << i;
    EXPECT_EQ(zero.table8()[255], 255);
    for (unsigned i = 0; i < 65535; ++i)
        ASSERT_EQ(Table16(zero)[i], 0) << i;
    EXPECT_EQ(Table16(zero)[65535], 65535);
    // Gamma -1 means the exponent -1. Zero raised to it is infinite, and the entry has to stop at
    // the top of the scale.
    EXPECT_EQ(minus.table8()[0], 255);
    EXPECT_EQ(Table16(minus)[0], 65535);
}

TEST(ImfOpGammaCorrection, EverySampleOfTheFixturesGoesThroughItsTableAndOtherWidthsAndAlphaStay)
{
    // The rectangle starts away from the origin, so a filter that counted pixels from (0, 0) would
    // be noticed.
    IgcRect const r(IgcXY(2, 1), IgcXY(31, 10));
    ImfOp_GammaCorrection const op(Whole(IgcXY(64, 64)), 2.2);
    IgcUShort const* const t16 = Table16(op);
    for (FixtureType const& f : Fixtures()) {
        IrsPixelType const t(f.type);
        // Samples of an indexed raster are positions in a colour map, not brightness. The graph
        // test below covers them through the map.
        if (t.group() == Irs::CG_Index)
            continue;
        SCOPED_TRACE(f.name);
        IrsRas const ras = MakeFixture(f, r);
        // The filter writes into the raster it is given, so the input values have to be copied
        // first.
        IrsRas const before = Copy(ras);
        op.filter(ras);
        IgcDataTypeId const d = t.datatype();
        EXPECT_TRUE(EverySample(ras, [&](int x, int y, int k, double v) {
            double const s = Sample(before, x, y, k);
            // 8-bit samples go through one table and 16-bit samples through the other; a sample of
            // another width must come out as it went in.
            return v == (d == IgcDtBit8Id ? op.table8()[int(s)] : d == IgcDtBit16Id ? t16[int(s)] : s);
        }));
        for (int y = r.mn().y; y < r.mx().y; ++y)
            for (int x = r.mn().x; x < r.mx().x; ++x)
                ASSERT_EQ(AlphaSample(ras, x, y), AlphaSample(before, x, y));
    }
}

TEST(ImfOpGammaCorrection, SixteenBitTilesFilteredAtOnceBuildTheTableOnce)
{
    // Nothing may ask for the 16-bit table before the threads start, or they would find it already
    // built and the count below would prove nothing.
    ImfOp_GammaCorrection const op(Whole(IgcXY(64, 64)), 1.8);
    int const n = 8;
    std::vector<IrsRas> rasters;
    // Each thread filters a raster of its own, so the op is the only thing they share while
    // filtering.
    for (int i = 0; i < n; ++i)
        rasters.push_back(MakeFixture("RGB16", IgcRect(IgcXY(0, 0), IgcXY(64, 8))));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            // Each thread counts itself in and spins until all eight have arrived, so that the
            // filters start as close together as possible and meet the table unbuilt.
            ready.fetch_add(1);
            while (ready.load() < n) {
            }
            op.filter(rasters[std::size_t(i)]);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(op.test_shortTablesBuilt(), 1);
    // These are the unfiltered samples, made afresh because the rasters were changed in place; the
    // table is applied to them in the comparison.
    IrsRas const want = MakeFixture("RGB16", IgcRect(IgcXY(0, 0), IgcXY(64, 8)));
    for (IrsRas const& r : rasters)
        EXPECT_TRUE(EverySample(r, [&](int x, int y, int k, double v) { return v == op.table16()[int(Sample(want, x, y, k))]; }));
}

TEST(ImfOpGammaCorrection, ACloneStartsWithoutTheSixteenBitTable)
{
    Module const m(0);
    ImfOp_GammaCorrection::Ptr const op = ImfOp_GammaCorrection::Create(Whole(IgcXY(10, 10)), 0.7);
    // The original must have its table before it is cloned. Otherwise the null found in the clone
    // would not show that the table is left behind.
    ASSERT_NE(Table16(*op), nullptr);
    IgcSmartPointer<ImfNode> const c = op->clone();
    auto const* const copy = static_cast<ImfOp_GammaCorrection const*>(c.get());
    EXPECT_EQ(copy->table16(), nullptr);
    EXPECT_EQ(copy->gamma(), 0.7);
    EXPECT_EQ(copy->deltaArea(), op->deltaArea());
    // The 8-bit table has equal contents at another address, so neither node depends on the
    // other's storage.
    EXPECT_NE(copy->table8(), op->table8());
    EXPECT_TRUE(std::equal(op->table8(), op->table8() + 256, copy->table8()));
    ASSERT_NE(Table16(*copy), nullptr);
    // The count belongs to the clone alone: with the original's build carried over it would be 2.
    EXPECT_EQ(copy->test_shortTablesBuilt(), 1);
}

class ImfOpGammaCorrectionGraph : public GraphTest {};

TEST_P(ImfOpGammaCorrectionGraph, AnImageThroughTheGraphAndAnIndexedOneThroughItsMap)
{
    IgcXY const dim(270, 150);
    ImfAnchor_SmallRas::Ptr const a = FrozenAnchor(MakeFixture("CMYK16", IgcRect(IgcXY(0, 0), dim)));
    ImfOp_GammaCorrection::Ptr const op = ImfOp_GammaCorrection::Create(Whole(dim), 2.0);
    op->attach(a.get());
    IrsRas const out = RenderAll(*op);
    EXPECT_TRUE(EverySample(out, [&](int x, int y, int k, double v) {
        return v == RefCurve(unsigned(Sample(a->ras(), x, y, k)), 65535, 2.0);
    }));
    // However many tiles and workers took part, they shared a single build.
    EXPECT_EQ(op->test_shortTablesBuilt(), 1);
    EXPECT_FALSE(ColorMapOf(*op).hasBuf());

    // At gamma 2.0 an entry (64, 64, 64) becomes (128, 128, 128).
    ExpectIndexedThroughMap(ImfOp_GammaCorrection::Create(Whole(IgcXY(140, 130)), 2.0),
                            [](int const* in, int k) { return RefCurve(unsigned(in[k]), 255, 2.0); });
    EXPECT_EQ(RefCurve(64, 255, 2.0), 128u);
}

INSTANTIATE_TEST_SUITE_P(Workers, ImfOpGammaCorrectionGraph, WorkerCounts());

TEST(ImfOpGammaCorrectionTools, EqualsImageMagickGammaAndPnmgamma)
{
    Module const m(0);
    TempDir const d;
    IgcXY const dim(256, 40);
    for (double const g : {2.0, 0.45, 1.7}) {
        SCOPED_TRACE(g);
        std::string const gs = std::to_string(g);
        for (char const* fixture : {"RGB", "RGB16"}) {
            SCOPED_TRACE(fixture);
            bool const wide = std::string(fixture) == "RGB16";
            IrsRas const in = MakeFixture(fixture, IgcRect(IgcXY(0, 0), dim));
            IrsRas const ours = Copy(in);
            ImfOp_GammaCorrection(Whole(dim), g).filter(ours);
            WritePnm(in, d.file("in.ppm"), 3, wide ? 65535 : 255);
            // ImageMagick's own 8-bit output truncates its 16-bit quantum,
            // so its value is read at 16 bits and rounded to the 8-bit scale.
            ASSERT_EQ(Shell("convert-im6.q16 " + d.file("in.ppm") + " -gamma " + gs + " -depth 16 -compress None " +
                            d.file("im.ppm")),
                      0);
            // An 8-bit value v is 257 v on the 16-bit scale, and 128 is half of 257 rounded down,
            // so this rounds to nearest: 32767 gives 127 and 32768 gives 128.
            EXPECT_TRUE(MatchesPnm(ours, d.file("im.ppm"), 3, [&](int a, int b) {
                return wide ? a == b : a == (b + 128) / 257;
            }));
            if (!wide) {
                ASSERT_EQ(Shell("(pnmgamma " + gs + " " + d.file("in.ppm") + " > " + d.file("netpbm.ppm") + ")"), 0);
                EXPECT_TRUE(MatchesPnm(ours, d.file("netpbm.ppm"), 3, [](int a, int b) { return a == b; }));
            }
        }
    }
}

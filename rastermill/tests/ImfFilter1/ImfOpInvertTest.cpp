// Invert: every component complemented within its width over the fixture
// matrix, alpha and empty rectangles left alone, indexed images inverted
// through their colour map only, floating point refused, the node-chain
// text, and the pixels of libvips and ImageMagick at 8 and 16 bits.

#include "ImfFilter1EffectKit.h"
#include "IrsTestThrown.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcKey.h"
#include "ImfCore/ImfException.h"
#include "ImfCore/ImfTileAddr.h"
#include "ImfFilter1/ImfOp_Invert.h"
#include "Irs/IrsCreate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace ImfFilter1Test;

// The complement of a stored sample, from the width and map of the type.
double Complement(IrsPixelType t, double v)
{
    // Inks of this map lie between 28 and 228, so subtracting from 256 keeps them in that range:
    // 28 gives 228, 228 gives 28 and 128 stays 128.
    if (t.map() == Irs::DS228)
        return 256 - v;
    // The largest value of the width less the sample: 1 - v at 1 bit, 255 - v at 8 bits, 65535 - v
    // at 16 bits.
    return double((1u << t.depth()) - 1) - v;
}

}  // namespace

// Runs filter twice on one raster. The first pass is held against the complement of a copy taken
// beforehand, the second must bring that copy back.
TEST(ImfOpInvert, EveryComponentOfEveryFixtureIsComplementedWithinItsWidthAndAlphaStays)
{
    IgcRect const r(IgcXY(2, 3), IgcXY(29, 12));  // odd width: the 1-bit rows end inside a byte
    for (FixtureType const& f : Fixtures()) {
        IrsPixelType const t(f.type);
        // Index samples are numbers into a colour map and filter leaves them alone, so the
        // complement rule does not hold for them. Types that Supports refuses have no complement
        // to check either.
        if (t.group() == Irs::CG_Index || !ImfOp_Invert::Supports(t))
            continue;
        SCOPED_TRACE(f.name);
        IrsRas const ras = MakeFixture(f, r);
        // filter works in place even through a const IrsRas, so the expected values need a copy of
        // their own, made before the call.
        IrsRas const before = Copy(ras);
        ImfOp_Invert const op(Whole(IgcXY(64, 64)));
        op.filter(ras);
        EXPECT_TRUE(EverySample(ras, [&](int x, int y, int k, double v) {
            return v == Complement(t, Sample(before, x, y, k));
        }));
        // EverySample hands over the colour components without the alpha, so alpha is compared
        // pixel by pixel here.
        for (int y = r.mn().y; y < r.mx().y; ++y)
            for (int x = r.mn().x; x < r.mx().x; ++x)
                ASSERT_EQ(AlphaSample(ras, x, y), AlphaSample(before, x, y)) << x << "," << y;
        // The complement is its own inverse, 255 - (255 - v) = v, so a second pass that differs
        // from the start would show a lost or clipped value.
        op.filter(ras);
        EXPECT_TRUE(SameSamples(ras, before));
    }
}

TEST(ImfOpInvert, TheEndsOfEachWidthSwap)
{
    // Here the results are literal numbers, independent of Complement, so a mistake shared by that
    // helper and the filter would still show.
    struct Case {
        Irs::PixelTypeId type;
        int in, out;
    } const cases[] = {
        {Irs::RGB, 0, 255}, {Irs::RGB, 255, 0}, {Irs::RGB16, 0, 65535}, {Irs::RGB16, 65535, 0},
        {Irs::BW1, 0, 1},   {Irs::BW1, 1, 0},   {Irs::CMYK228, 28, 228}, {Irs::CMYK228, 228, 28},
    };
    IgcRect const r(IgcXY(0, 0), IgcXY(3, 2));
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << IrsPixelType(c.type) << " " << c.in);
        IrsRas const ras = IrsCreateStandard(IrsSpec(IrsPixelType(c.type), r, 1.0), nullptr);
        // The same value goes into all four component arguments, so one expected number serves
        // one-, three- and four-component types alike. The last argument is the alpha.
        ras.fill(c.in, c.in, c.in, c.in, 0);
        ImfOp_Invert(Whole(IgcXY(3, 2))).filter(ras);
        EXPECT_TRUE(EverySample(ras, [&](int, int, int, double v) { return v == c.out; }));
    }
}

TEST(ImfOpInvert, AnEmptyRectangleAndIndexSamplesAreLeftAlone)
{
    IgcRect const r(IgcXY(0, 0), IgcXY(8, 4));
    IrsRas ras = MakeFixture("RGB", r);
    IrsRas const before = Copy(ras);
    IrsRas empty = ras;
    // Zero width with a height of two: x runs from 3 to 3, y from 2 to 4. The check below reads
    // ras, because the empty rectangle itself has no samples to compare.
    empty.rect(IgcRect(IgcXY(3, 2), IgcXY(3, 4)));
    ImfOp_Invert const op(Whole(IgcXY(8, 4)));
    op.filter(empty);
    EXPECT_TRUE(SameSamples(ras, before));

    // filter sees only the index samples here. The colours of an indexed image change through its
    // map, which the graph test covers.
    IrsRas const index = MakeFixture("Index", r);
    IrsRas const indexBefore = Copy(index);
    op.filter(index);
    EXPECT_TRUE(SameSamples(index, indexBefore));
}

TEST(ImfOpInvert, AFloatingRasterHandedToFilterIsLeftUnchangedWithOneWarning)
{
    // The log is emptied first, because the count below would otherwise include warnings from
    // tests that ran earlier in the same process.
    IgcLogEvent::Level(1);
    IgcLogEvent::Clear();
    IrsRas const ras = MakeFixture("RGBF", IgcRect(IgcXY(0, 0), IgcXY(4, 4)));  // stored as doubles
    IrsRas const before = Copy(ras);
    ImfOp_Invert const op(Whole(IgcXY(4, 4)));
    // Two calls on the same op show that the warning is given once for the op and not once for
    // each call.
    op.filter(ras);
    op.filter(ras);
    EXPECT_TRUE(SameSamples(ras, before));
    EXPECT_EQ(Occurrences(LogText(), "ImfOp_Invert: pixel type RGBD not supported; pixels left unchanged."), 1);
    EXPECT_TRUE(op.test_warned());
}

// Parameterised so that each graph test runs once for each of the WorkerCounts() values; the
// pixels have to be the same for all of them.
class ImfOpInvertGraph : public GraphTest {};

TEST_P(ImfOpInvertGraph, TheImageIsComplementedAndAMaplessImageGetsNoMap)
{
    IgcXY const dim(300, 200);
    ImfAnchor_SmallRas::Ptr const a = Anchor(MakeFixture("xRGB", IgcRect(IgcXY(0, 0), dim)));
    a->freeze();
    ImfOp_Invert::Ptr const op = ImfOp_Invert::Create(Whole(dim));
    op->attach(a.get());
    IrsRas const out = RenderAll(*op);
    // The rule makes no exception for any k, so the component ahead of red in xRGB is complemented
    // too.
    EXPECT_TRUE(EverySample(out, [&](int x, int y, int k, double v) { return v == 255 - Sample(a->ras(), x, y, k); }));
    EXPECT_FALSE(ColorMapOf(*op).hasBuf());
}

TEST_P(ImfOpInvertGraph, AnIndexedImageGetsAComplementedRgbMapAndKeepsItsIndexSamples)
{
    // Slightly more than 128 each way, so tiles of that size at the right and lower edges are only
    // partly covered by the image.
    IgcXY const dim(140, 130);
    ImfAnchor_SmallRas::Ptr const a = Anchor(MakeFixture("Index", IgcRect(IgcXY(0, 0), dim)));
    a->freeze();
    // Copied before the op is attached, so that a map complemented in place, in the predecessor's
    // own buffer, would be noticed.
    IrsRas const mapBefore = Copy(ColorMapOf(*a));
    ImfOp_Invert::Ptr const op = ImfOp_Invert::Create(Whole(dim));
    op->attach(a.get());

    IrsRasConst const own = ColorMapOf(*op);
    ASSERT_TRUE(own.hasBuf());
    // The op must own a separate buffer: sharing the predecessor's would invert the colours of
    // other users of that image as well.
    EXPECT_NE(own.bufRawConst(), ColorMapOf(*a).bufRawConst());
    EXPECT_EQ(own.bufRawConst()->pixelType(), IrsPixelType(Irs::RGB));
    EXPECT_TRUE(EverySample(own, [&](int x, int y, int k, double v) { return v == 255 - Sample(mapBefore, x, y, k); }));
    EXPECT_TRUE(SameSamples(ColorMapOf(*a), mapBefore));

    // A tile run over the predecessor's index samples leaves them as they
    // are.
    IgcSmartPointer<ImfTile> const t(new ImfTile(ImfTileAddr(
        ImfTileAddrSpatial(1.0, IgcUnitSquare(1, 0), IgcXY(128, 128)), op.get(), IrsPixelType(Irs::Index),
        ImfTileAddr::EncodingNone)));
    // The tile starts out with the predecessor's samples for its rectangle, and the list of
    // suppliers is empty, so tileRun has nothing but these to work on.
    IrsRas bg = Copy(a->ras());
    bg.rect(t->rasRect());
    t->ras(bg);
    IgcWorkSupplierList none;
    op->tileRun(*t, none.begin(), none.end());
    EXPECT_TRUE(SameSamples(t->rasRaw(), a->ras(), t->rasRect()));

    // Through the graph, every tile's index samples are the predecessor's.
    IrsRas const out = RenderAll(*op);
    EXPECT_TRUE(EverySample(out, [&](int x, int y, int k, double v) { return v == Sample(a->ras(), x, y, k); }));
}

INSTANTIATE_TEST_SUITE_P(Workers, ImfOpInvertGraph, WorkerCounts());

TEST(ImfOpInvert, AFloatingImageIsRefusedAtApplyAndItsHistoryStays)
{
    Module const m(0);
    TypeOnly::Ptr const leaf = TypeOnly::Create(IgcXY(16, 16), Irs::RGBF);
    ImfImage::Ptr const image = ImageOver(leaf.get());
    // The message names RGBF, the type of the image, while the warning from filter names RGBD, the
    // type the raster is stored as.
    EXPECT_EQ(ApplyRefusal(*image, ImfOp_Invert::Create(Whole(IgcXY(16, 16)))),
              "Unsupported: ImfOp_Invert: pixel type RGBF not supported.");
}

// ---- node-chain text -----------------------------------------------------------------------

TEST(ImfOpInvert, StoredTextAndLoadingIt)
{
    // Tests outside GraphTest that build nodes or images create a Module first; those that only
    // call filter on a raster do without.
    Module const m(0);
    ImfOp_Invert::Ptr const op = ImfOp_Invert::Create(Whole(IgcXY(300, 200)));
    EXPECT_TRUE(GoldenText(*op, "ImfOp_Invert <id>\n<IgcRectArea>\n1 rects\n[(0,0)(300,200)]\n\n"));
    EXPECT_TRUE(GoldenText(*op->clone(), "ImfOp_Invert <id>\n<IgcRectArea>\n1 rects\n[(0,0)(300,200)]\n\n"));

    ImfAnchor_SmallRas::Ptr const a = Anchor(MakeFixture("RGB", IgcRect(IgcXY(0, 0), IgcXY(300, 200))));
    a->freeze();
    IgcLoadRefList refs;
    // The loader finds the predecessor by looking up the stored id in this list, so the id written
    // by Record must match the one entered here.
    refs.addTail(IgcLoadRef(a->uniqueStorageId(), static_cast<ImfNode*>(a.get())));
    IgcSmartPointer<ImfNode> const back = LoadText(Record(*op, a->uniqueStorageId()), refs, ImfOp_Invert::LoadSelf);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->deltaArea(), op->deltaArea());
    EXPECT_EQ(back->predNodeRaw(), static_cast<ImfNode*>(a.get()));

    // A predecessor not loaded and a stream that fails give none (the node
    // freed: ASan).
    EXPECT_FALSE(LoadText(Record(*op, a->uniqueStorageId() + 1000), refs, ImfOp_Invert::LoadSelf));
    // The text announces two rectangles and ends before the first, so reading fails after the
    // node's own line was accepted.
    EXPECT_FALSE(LoadText("ImfOp_Invert 5\n<IgcRectArea>\n2 rects\n", refs, ImfOp_Invert::LoadSelf));

    // DropSelf gives back the reference a loader holds.
    ImfNode* const raw = back.get();
    // Adds a second reference beside the one held by back. DropSelf must release just one, since
    // back still releases its own at the end of the test.
    IgcRefCount_detail::Take(static_cast<ImfNode const*>(raw), nullptr, false);
    ImfOp_Invert::DropSelf(raw);
}

// ---- outside tools -----------------------------------------------------------------------

TEST(ImfOpInvertTools, EqualsVipsInvertAndImageMagickNegateAt8And16Bits)
{
    Module const m(0);
    // mkdtemp writes the final name over the X characters, so this has to be a writable array, and
    // d is copied from it only afterwards.
    char dir[] = "/tmp/ImfOpInvertXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string const d = dir;
    IgcXY const dim(157, 93);
    struct Case {
        char const* fixture;
        int maxval;
    } const cases[] = {{"RGB", 255}, {"RGB16", 65535}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.fixture);
        ImfAnchor_SmallRas::Ptr const a = Anchor(MakeFixture(c.fixture, IgcRect(IgcXY(0, 0), dim)));
        a->freeze();
        ImfOp_Invert::Ptr const op = ImfOp_Invert::Create(Whole(dim));
        op->attach(a.get());
        IrsRas const ours = RenderAll(*op);
        std::string const in = d + "/in.ppm", vips = d + "/vips.ppm", im = d + "/im.ppm";
        WritePpm(a->ras(), in, c.maxval);
        // The output depth follows maxval, so that the numbers read back are on the same scale as
        // ours.
        std::string const depth = c.maxval > 255 ? "16" : "8";
        ASSERT_EQ(Shell("vips invert " + in + " " + vips), 0);
        ASSERT_EQ(Shell("convert-im6.q16 " + in + " -negate -depth " + depth + " -compress None " + im), 0);
        for (std::string const& path : {vips, im}) {
            SCOPED_TRACE(path);
            int w = 0, h = 0;
            std::vector<int> const theirs = ReadPpm(path, w, h);
            ASSERT_EQ(w, dim.x);
            ASSERT_EQ(h, dim.y);
            EXPECT_TRUE(EverySample(ours, [&](int x, int y, int k, double v) {
                // Samples are interleaved in rows from the top: pixel (2, 1) of a 157-wide image
                // starts at (157 + 2) * 3 = 477. The rendered rectangle starts at (0,0), so x and
                // y serve as offsets unchanged.
                return v == theirs[(std::size_t(y) * w + x) * 3 + k];
            }));
        }
    }
    std::system(("rm -rf " + d).c_str());
}

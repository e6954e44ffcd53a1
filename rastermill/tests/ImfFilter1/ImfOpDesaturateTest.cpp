// Desaturate: worked values of the RGB and CMYK rules, the types copied
// from the source, the once-per-process grey note, and the grey colour map
// of an indexed image.

#include "ImfOpTestKit.h"

#include "ImfFilter1/ImfOp_Desaturate.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsCreateIndexed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ImfOpTest;

IgcRect Box(int w, int h) { return IgcRect(IgcXY(0, 0), IgcXY(w, h)); }

// Every call builds a fresh image and a fresh node and renders all of it, so nothing kept per node
// carries over from one call to the next.
IrsRas Desaturate(IrsRasConst const& in)
{
    ImfImage::Ptr const image = ImageOver(in);
    ImfOp_Desaturate::Ptr const op = ImfOp_Desaturate::Create(IgcRectArea(in.rect()));
    image->apply(op.get(), nullptr);
    return RenderAll(*op);
}

// Lays the pixels out as a single row, one per column, with samples in the type's own component
// order.
IrsRas Pixels(Irs::PixelTypeId type, std::vector<std::vector<int>> const& px)
{
    IrsRas const r = IrsCreateStandard(IrsSpec(IrsPixelType(type), Box(int(px.size()), 1), 1.0), nullptr);
    for (int x = 0; x < int(px.size()); ++x) {
        // This is a copy because it is padded to the five values fill() takes; the case table must
        // keep its original lengths.
        std::vector<int> v = px[std::size_t(x)];
        v.resize(5, 0);
        r.fill(IgcRect(IgcXY(x, 0), IgcXY(x + 1, 1)), v[0], v[1], v[2], v[3], v[4]);
    }
    return r;
}

class ImfOpDesaturateGraph : public GraphTest {};

TEST_P(ImfOpDesaturateGraph, WorkedValues)
{
    struct Case {
        char const* name;
        Irs::PixelTypeId type;
        // RGB types take (30 R + 59 G + 11 B) / 100, cut: 200, 100, 50 gives 12450 / 100 = 124,
        // and 1, 0, 0 gives 0. BGR must give the same 124 from the reversed order, which proves
        // the weights follow the channel and not the position. CMYK takes the cut mean of the
        // three inks, (10 + 10 + 11) / 3 = 10, and keeps black.
        std::vector<std::vector<int>> in, want;  // samples in the type's order
    } const cases[] = {
        {"RGB", Irs::RGB,
         {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {200, 100, 50}, {1, 0, 0}},
         {{76, 76, 76}, {150, 150, 150}, {28, 28, 28}, {255, 255, 255}, {124, 124, 124}, {0, 0, 0}}},
        {"BGR", Irs::BGR, {{50, 100, 200}, {255, 0, 0}}, {{124, 124, 124}, {28, 28, 28}}},
        // The pad is not written: the tile's zero stays.
        {"xRGB", Irs::xRGB, {{9, 200, 100, 50}}, {{0, 124, 124, 124}}},
        {"RGB16", Irs::RGB16,
         {{65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}, {65535, 65535, 65535}},
         {{19660, 19660, 19660}, {38665, 38665, 38665}, {7208, 7208, 7208}, {65535, 65535, 65535}}},
        {"CMYK", Irs::CMYK, {{255, 0, 0, 17}, {10, 10, 11, 200}}, {{85, 85, 85, 17}, {10, 10, 10, 200}}},
        {"CMYK16", Irs::CMYK16, {{65535, 1, 2, 7}}, {{21846, 21846, 21846, 7}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IrsRas const out = Desaturate(Pixels(c.type, c.in));
        EXPECT_TRUE(EverySample(out, [&](int x, int, int k, double v) { return v == c.want[std::size_t(x)][std::size_t(k)]; }));
    }
}

// Floating RGB is among these types: it is passed through unchanged, neither weighted nor refused.
TEST_P(ImfOpDesaturateGraph, TypesWithoutAColourRuleAreTheSource)
{
    // Matte images cannot be pulled through the graph yet: see the tile test.
    for (char const* type : {"BW", "WB", "GenericFive", "GenericFive16", "BW1", "RGBF"}) {
        SCOPED_TRACE(type);
        IrsRas const in = MakeFixture(type, Box(40, 30));
        EXPECT_TRUE(SameSamples(Desaturate(in), in));
    }
}

TEST_P(ImfOpDesaturateGraph, TheGreyNoteIsLoggedOncePerProcess)
{
    IgcLogEvent::Level(5);
    IrsRas const in = MakeFixture("BW", Box(300, 270));
    // Two separate nodes are rendered, so a flag kept in the node would log the note twice and
    // fail the count below.
    for (int node = 0; node < 2; ++node)
        EXPECT_TRUE(SameSamples(Desaturate(in), in));
    EXPECT_EQ(Occurrences(LogText(), "Desaturate on gray scale is a no-op"), 1);
}

TEST_P(ImfOpDesaturateGraph, TheGreyNoteIsNeverLoggedWhenTheFirstGreyTileFindsTheLevelLow)
{
    // The level has to be low before the first grey render. That render uses up the single chance
    // to log although nothing is written, so raising the level afterwards must not bring the note
    // back.
    IgcLogEvent::Level(1);
    IrsRas const in = MakeFixture("WB", Box(140, 20));
    (void)Desaturate(in);
    IgcLogEvent::Level(5);
    (void)Desaturate(in);
    EXPECT_EQ(Occurrences(LogText(), "Desaturate on gray scale is a no-op"), 0);
}

TEST_P(ImfOpDesaturateGraph, AnIndexedImageGetsAGreyColourMap)
{
    IrsRas const in = MakeFixture("Index", Box(16, 16));
    ImfImage::Ptr const image = ImageOver(in);
    // Taken before the first apply() so that it names the source's node. Its map is read after
    // both operations, to show that neither wrote to it.
    ImfNode* const pred = image->node().get();
    ImfOp_Desaturate::Ptr const once = ImfOp_Desaturate::Create(IgcRectArea(in.rect()));
    image->apply(once.get(), nullptr);
    ImfOp_Desaturate::Ptr const twice = ImfOp_Desaturate::Create(IgcRectArea(in.rect()));
    image->apply(twice.get(), nullptr);
    // A node without the item yields an empty raster, which the hasBuf() check below turns into a
    // clean failure.
    auto map = [](ImfNode const& n) {
        IgcBagItem_ const* const item = n.props().bag()->get(IGC_KEY_ID(IgcKey_ImageColorMap));
        return item != nullptr ? item->as<IrsRas>()->value : IrsRas();
    };
    IrsRas const mine = map(*once), original = map(*pred), again = map(*twice);
    ASSERT_TRUE(mine.hasBuf());
    EXPECT_EQ(mine.bufRawConst()->pixelType(), IrsPixelType(Irs::RGB));
    EXPECT_TRUE(SameSamples(original, PatternColorMap()));
    // The weights add up to 100, so a grey y gives 100 y / 100 = y exactly, and a second pass must
    // reproduce the map without any loss.
    EXPECT_TRUE(SameSamples(again, mine));
    for (int i = 0; i < 256; ++i) {
        // Entry i of the pattern map is i, 255 - i and 3 i modulo 256. The division comes once,
        // after the sum: entry 100 gives 3000 + 9145 + 484 = 12629, so 126.
        unsigned const y = (30u * i + 59u * (255 - i) + 11u * ((3 * i) & 255)) / 100u;
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(Sample(mine, i, 0, k), y) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, ImfOpDesaturateGraph, WorkerCounts());

// Indexed and matte images cannot be pulled through the graph yet: one tile
// each, directly.
TEST(ImfOpDesaturate, IndexedAndMatteTilesAreTheSource)
{
    ImfOp_Desaturate op{IgcRectArea()};
    // The source is one pixel larger than the tile on every side, so its first pixel is not the
    // tile's. A copy that ignored coordinates would be off by one in both directions.
    IrsRas const index = MakeFixture("Index", IgcRect(IgcXY(-1, -1), IgcXY(13, 10)));
    // An index raster is created together with a colour map, hence a different creator from the
    // matte tile's.
    IrsRas const indexTile = IrsCreateIndexed(IrsSpec(IrsPixelType(Irs::Index), Box(12, 9), 1.0), PatternColorMap(), nullptr);
    op.filter(indexTile, index);
    EXPECT_TRUE(EverySample(indexTile, [&](int x, int y, int k, double v) { return v == Sample(index, x, y, k); }));
    IrsRas const matte = MakeFixture("Matte", IgcRect(IgcXY(-1, -1), IgcXY(13, 10)));
    IrsRas const matteTile = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::Matte), Box(12, 9), 1.0), nullptr);
    op.filter(matteTile, matte);
    EXPECT_TRUE(EverySample(matteTile, [&](int x, int y, int k, double v) { return v == Sample(matte, x, y, k); }));
}

TEST(ImfOpDesaturate, AnEmptyIntersectionWritesNothing)
{
    ImfOp_Desaturate op{IgcRectArea()};
    for (char const* type : {"RGB", "BW", "GenericFive"}) {
        SCOPED_TRACE(type);
        // The source covers x from 20 to 30 and the tile 0 to 10, so they share no pixel. The tile
        // must keep the zeros it was created with, whether its type is weighted, grey or generic.
        IrsRas const src = MakeFixture(type, IgcRect(IgcXY(20, 0), IgcXY(30, 10)));
        IrsRas const dst = IrsCreateStandard(IrsSpec(src.bufRawConst()->pixelType(), Box(10, 10), 1.0), nullptr);
        op.filter_(dst, src);
        EXPECT_TRUE(EverySample(dst, [](int, int, int, double v) { return v == 0; }));
    }
}

}  // namespace

// Compositing the tiles of layer-state lists: the empty list, colour layers
// at full and partial opacity in 8 and 16 bits, positions at reduced scales,
// mask tiles, masks shown on colour tiles and what each layer is asked for.

#include "ImfLayerCompositeKit.h"

#include "ImfCore/ImfTile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// These colours have three samples and no alpha. Near() compares as many samples as the wanted
// pixel has, so alpha is checked only where a test writes a fourth value.
ImfTestPx const Red = {255, 0, 0};
ImfTestPx const Blue = {0, 0, 255};
ImfTestPx const White = {255, 255, 255};
ImfTestPx const Black = {0, 0, 0};

// Each sample of got within tol of want.
::testing::AssertionResult Near(ImfTestPx const& got, ImfTestPx const& want, int tol)
{
    // Runs over want, so extra samples in got are ignored, while a got that is too short fails
    // instead of being read past its end.
    for (std::size_t k = 0; k < want.size(); ++k)
        if (k >= got.size() || std::abs(got[k] - want[k]) > tol) {
            auto f = ::testing::AssertionFailure() << "got";
            for (int v : got)
                f << " " << v;
            f << ", want";
            for (int v : want)
                f << " " << v;
            return f;
        }
    return ::testing::AssertionSuccess();
}

// The tile is first run by hand, which shows what tileRun itself does, and then pulled through the
// graph.
TEST(ImfLayerStateListTile, AListWithoutLayersClearsItsTileAndAsksForNothing)
{
    ImfTestModule const m;
    ImfTestProps const props;
    ImfLayerStateList::Ptr const l = ImfTestIntern(props.p, {});
    IgcSmartPointer<ImfTile> const t = ImfTestAddr(l.get(), 1.0, 0, 0).findCreate();
    ASSERT_TRUE(t);
    // White is put in first so that the zeros read below can only come from the run having cleared
    // the tile.
    t->ras_().fill(IrsPixelValue::White);
    IgcWorkSupplierList none;
    // With no layers there are no suppliers to wait for, so a single run finishes the tile and
    // leaves no runs to do.
    EXPECT_EQ(l->tileRun(*t, none.begin(), none.end()), 0);
    EXPECT_EQ(t->runsRemaining(), 0);
    IrsRasConst const r = t->ras_();
    // The steps of 9 and 7 take a sparse sample of the 128 x 128 tile.
    for (int y = 0; y < 128; y += 9)
        for (int x = 0; x < 128; x += 7)
            ASSERT_TRUE(Near(ImfTestRead(r, x, y), {0, 0, 0}, 0)) << x << "," << y;
    // Through the graph too.
    IrsRasConst const pulled = ImfTestPull(*l, IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(640, 480)), 1.0);
    ASSERT_TRUE(pulled.hasBuf());
    EXPECT_TRUE(Near(ImfTestRead(pulled, 639, 479), {0, 0, 0}, 0));
}

// Opacity and view opacity must have the same effect on the result: 128 in either one gives the
// same mix.
TEST(ImfLayerStateListTile, AColourLayerCoversOrMixesWithWhatIsBelow)
{
    ImfTestModule const m;
    struct Case {
        Irs::PixelTypeId tile;
        int opacity;
        int viewOpacity;
        // At opacity 128 red is 128 and blue is 255 - 128 = 127. In 16 bits each is multiplied by
        // 257, which gives 32896 and 32639. Full opacity has to be exact; a mix may be off by
        // rounding.
        ImfTestPx inside;  // the top layer's rectangle, in the tile's samples
        int tol;
    };
    // 128 : 127 of red over blue; in 16 bits the same fraction of 65535.
    Case const cases[] = {
        {Irs::RGB, 255, 255, {255, 0, 0}, 0},
        {Irs::RGB, 128, 255, {128, 0, 127}, 1},
        {Irs::RGB, 255, 128, {128, 0, 127}, 1},
        {Irs::RGB16, 255, 255, {65535, 0, 0}, 0},
        {Irs::RGB16, 128, 255, {32896, 0, 32639}, 2},
    };
    // Both images are 8-bit RGB even when the tile is RGB16, so the 16-bit cases also check that
    // 255 is widened to 65535.
    IgcSmartPointer<ImfImageState> const below = ImfTestFlat(Irs::RGB, IgcXY(64, 64), Blue);
    IgcSmartPointer<ImfImageState> const above = ImfTestFlat(Irs::RGB, IgcXY(16, 16), Red);
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tile << " " << c.opacity << " " << c.viewOpacity);
        ImfTestProps const props(c.tile);
        ImfLayerStateList::Ptr const l = ImfTestIntern(
            props.p, {{below, ImfTestAttr()}, {above, ImfTestAttr(c.opacity, IgcXY(8, 8), c.viewOpacity)}});
        IrsRasConst const r = ImfTestPull(*l, IrsPixelType(c.tile), IgcRect(IgcXY(0, 0), IgcXY(64, 64)), 1.0);
        ASSERT_TRUE(r.hasBuf());
        // Full blue in the samples of the tile, for the places where the lower layer shows through
        // unchanged.
        int const one = c.tile == Irs::RGB16 ? 65535 : 255;
        // The upper layer covers 8 to 23 in both directions, so the first two points are its
        // opposite corners.
        for (auto [x, y] : {std::pair{8, 8}, {23, 23}, {15, 20}})
            EXPECT_TRUE(Near(ImfTestRead(r, x, y), c.inside, c.tol)) << x << "," << y;
        // These points lie one step outside the left, right and bottom edges and at the corners of
        // the lower layer. No tolerance is given, since nothing is mixed there.
        for (auto [x, y] : {std::pair{7, 8}, {24, 23}, {15, 24}, {0, 0}, {63, 63}})
            EXPECT_TRUE(Near(ImfTestRead(r, x, y), {0, 0, one}, 0)) << x << "," << y;
    }
}

// Each case compares all the pixels of the pulled area, so a layer that lands one pixel off fails.
TEST(ImfLayerStateListTile, PositionsAreScaledAndRoundedHalvesDown)
{
    ImfTestModule const m;
    ImfTestProps const props;
    struct Case {
        IgcXY at;
        double scale;
        IgcXY landsAt;  // the layer's minimum corner in the tile
        int size;       // its size there
    };
    // At scale 0.25 the position 5 becomes 1.25 and lands at 1; at scale 0.5 the position 3
    // becomes 1.5, an exact half, and also lands at 1. The size of 8 shrinks to 2 and 4.
    Case const cases[] = {
        {IgcXY(4, -6), 0.5, IgcXY(2, -3), 4},
        {IgcXY(5, 0), 0.25, IgcXY(1, 0), 2},
        {IgcXY(3, 0), 0.5, IgcXY(1, 0), 4},
        {IgcXY(6, 2), 1.0, IgcXY(6, 2), 8},
    };
    // The black ground fills the pulled area, so each pixel outside the red layer has a known
    // value.
    IgcSmartPointer<ImfImageState> const ground = ImfTestFlat(Irs::RGB, IgcXY(64, 64), Black);
    IgcSmartPointer<ImfImageState> const red = ImfTestFlat(Irs::RGB, IgcXY(8, 8), Red);
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.at << " at " << c.scale);
        ImfLayerStateList::Ptr const l = ImfTestIntern(props.p, {{ground, ImfTestAttr()}, {red, ImfTestAttr(255, c.at)}});
        // The ground is 64 wide, so the area is 32, 16 or 64 pixels on a side depending on the
        // scale.
        int const side = int(64 * c.scale);
        IrsRasConst const r = ImfTestPull(*l, IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(side, side)), c.scale);
        ASSERT_TRUE(r.hasBuf());
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // The maximum edges are exclusive. In the first case the layer spans rows -3 to 0,
                // so only row 0 of it can be seen.
                bool const in = x >= c.landsAt.x && x < c.landsAt.x + c.size && y >= c.landsAt.y &&
                                y < c.landsAt.y + c.size;
                ASSERT_TRUE(Near(ImfTestRead(r, x, y), in ? Red : Black, 0)) << x << "," << y;
            }
    }
}

// On a mask tile the values are replaced and not mixed. At opacity 10 a mix of 50 over 200 would
// give about 194, but 50 is expected.
TEST(ImfLayerStateListTile, OnAMaskTileALaterLayerReplacesAnEarlierOneWhateverItsOpacity)
{
    ImfTestModule const m;
    ImfTestProps const props(Irs::Matte);
    IgcSmartPointer<ImfImageState> const below = ImfTestFlat(Irs::Matte, IgcXY(64, 64), {200});
    IgcSmartPointer<ImfImageState> const above = ImfTestFlat(Irs::Matte, IgcXY(16, 16), {50});
    for (int opacity : {255, 10, 0}) {
        SCOPED_TRACE(opacity);
        ImfLayerStateList::Ptr const l =
            ImfTestIntern(props.p, {{below, ImfTestAttr()}, {above, ImfTestAttr(opacity, IgcXY(8, 8))}});
        IrsRasConst const r = ImfTestPullTile(*l, 1.0, 0, 0);
        ASSERT_TRUE(r.hasBuf());
        // An opacity of 0 leaves the layer out of the reduced list altogether.
        EXPECT_EQ(ImfTestRead(r, 10, 10)[0], opacity == 0 ? 200 : 50);
        // The upper mask covers 8 to 23, so (7, 10) is just left of it and (24, 24) just past its
        // corner; both keep the lower mask's 200.
        EXPECT_EQ(ImfTestRead(r, 7, 10)[0], 200);
        EXPECT_EQ(ImfTestRead(r, 24, 24)[0], 200);
    }
}

// The mask does not cover what is below it but lays its mask colour over it, as strongly as the
// mask value and the layer's opacity say.
TEST(ImfLayerStateListTile, AMaskShownOnAColourTileTintsWhereItIsHighOrWhenInvertedWhereLow)
{
    ImfTestModule const m;
    // The mask is full in its left half and empty in its right half.
    IgcSmartPointer<ImfImageState> const mask = ImfTestRasState(
        ImfTestRaster(Irs::Matte, IgcXY(16, 16), false, [](int x, int) { return ImfTestPx{x < 8 ? 255 : 0}; }));
    // The white layer is larger than the mask, so the pixels beyond the mask's rectangle have a
    // known colour to keep.
    IgcSmartPointer<ImfImageState> const white = ImfTestFlat(Irs::RGB, IgcXY(64, 64), White);
    ImfColor red;
    red.rgb(255, 0, 0);
    red.a(255);
    struct Case {
        Irs::PixelTypeId tile;
        bool inverted;
        int opacity;
        ImfTestPx left, right;  // inside the mask's rectangle
        ImfTestPx outside;      // beyond it: unchanged
        int tol;
    };
    // At opacity 128 red stays full while green and blue fall to 255 - 128 = 127, or 127 * 257 =
    // 32639 in 16 bits. At opacity 0 nothing is tinted, inverted or not.
    Case const cases[] = {
        {Irs::RGB, false, 255, Red, White, White, 0},
        {Irs::RGB, true, 255, White, Red, White, 0},
        {Irs::RGB, false, 0, White, White, White, 0},
        {Irs::RGB, true, 0, White, White, White, 0},
        {Irs::RGB, false, 128, {255, 127, 127}, White, White, 1},
        {Irs::RGB16, false, 255, {65535, 0, 0}, {65535, 65535, 65535}, {65535, 65535, 65535}, 0},
        {Irs::RGB16, true, 255, {65535, 65535, 65535}, {65535, 0, 0}, {65535, 65535, 65535}, 0},
        {Irs::RGB16, false, 128, {65535, 32639, 32639}, {65535, 65535, 65535}, {65535, 65535, 65535}, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tile << " " << c.inverted << " " << c.opacity);
        // The mask is moved to (8, 8), so its full half lies at x from 8 to 15 and its empty half
        // from 16 to 23.
        ImfLayerAttr a = ImfTestAttr(c.opacity, IgcXY(8, 8));
        a.maskColor(red);
        a.viewInverted(c.inverted);
        ImfTestProps const props(c.tile);
        ImfLayerStateList::Ptr const l = ImfTestIntern(props.p, {{white, ImfTestAttr()}, {mask, a}});
        IrsRasConst const r = ImfTestPullTile(*l, 1.0, 0, 0);
        ASSERT_TRUE(r.hasBuf());
        // x = 9 falls in the full half and x = 20 in the empty half; inverting the view swaps
        // which of them is tinted.
        EXPECT_TRUE(Near(ImfTestRead(r, 9, 12), c.left, c.tol));
        EXPECT_TRUE(Near(ImfTestRead(r, 20, 12), c.right, c.tol));
        // Beyond its rectangle the mask has no say. Even when inverted, the outside is not taken
        // for an empty mask and tinted.
        EXPECT_TRUE(Near(ImfTestRead(r, 7, 12), c.outside, c.tol));
        EXPECT_TRUE(Near(ImfTestRead(r, 30, 30), c.outside, c.tol));
    }
}

// A test state that records what it is asked for.
class SpyState : public ImfTestLeaf {
public:
    using ImfTestLeaf::ImfTestLeaf;
    // Notes the request and then passes it on unchanged, so the tile is still composited from the
    // leaf's real raster.
    void getRasSuppliers_(IgcWorkSupplierList& list, ImfRasSupplierSpec const& spec) const override
    {
        {
            // Requests may come from several threads. The lock covers only the note and is
            // released before the leaf does its work.
            std::lock_guard<std::mutex> const hold(m);
            asked.push_back(spec);
        }
        ImfTestLeaf::getRasSuppliers_(list, spec);
    }
    // Mutable, as is the list below, because the method that records is const.
    mutable std::mutex m;
    mutable std::vector<ImfRasSupplierSpec> asked;
};

TEST(ImfLayerStateListTile, EachLayerIsAskedForItsPartOfTheTileInTheTypeItNeeds)
{
    ImfTestModule const m;
    struct Case {
        Irs::PixelTypeId layer, tile, asked;
    };
    // A colour layer on an RGB16 tile is asked for RGB16, but one in RGB3A is asked for its own
    // type. A mask on a colour tile is asked for Matte, and a Matte16 mask on a Matte tile for the
    // tile's type.
    Case const cases[] = {
        {Irs::RGB, Irs::RGB16, Irs::RGB16},
        {Irs::RGB3A, Irs::RGB, Irs::RGB3A},
        {Irs::Matte, Irs::RGB, Irs::Matte},
        {Irs::Matte16, Irs::Matte, Irs::Matte},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.layer << " on " << c.tile);
        // Typed as SpyState and not as its base, so that the recorded requests can be read after
        // the pull.
        IgcSmartPointer<SpyState> const spy = new SpyState(IgcXY(300, 300), c.layer);
        spy->freeze();
        // A second layer keeps the tile from being served by the spy alone.
        ImfTestProps const props(c.tile);
        ImfLayerStateList::Ptr const l =
            ImfTestIntern(props.p, {{ImfTestState(IgcXY(300, 300)), ImfTestAttr()}, {spy, ImfTestAttr(255, IgcXY(6, -4))}});
        // The tile (1, 1) at scale 0.5; the layer lies at (3, -2) there.
        IgcRect const tileRect = ImfTestAddr(l.get(), 0.5, 1, 1).rasRect();
        // The raster is not looked at; the pull is made for the requests it sends to the spy.
        ImfTestPullTile(*l, 0.5, 1, 1);
        // Declared after spy, so the lock is let go before the spy and its mutex can be destroyed.
        std::lock_guard<std::mutex> const hold(spy->m);
        ASSERT_FALSE(spy->asked.empty());
        // Only the first request is examined; others may follow it.
        ImfRasSupplierSpec const& s = spy->asked.front();
        EXPECT_EQ(s.pixelType, c.asked);
        EXPECT_EQ(s.scale, 0.5);
        // The area is in the layer's own coordinates. The tile starts at (128, 128), so the
        // request starts at (125, 130) and ends at (253, 258). It is not cut to the layer, which
        // is 150 x 150 at this scale.
        EXPECT_EQ(s.area.rect(),
                  IgcRect::FromCorners(tileRect.mn() - IgcXY(3, -2), tileRect.mx() - IgcXY(3, -2)));
        // One raster is wanted for the whole area, and not one in aligned tiles, as the moved area
        // does not fall on the layer's tile grid.
        EXPECT_EQ(s.singleRaster, 1);
        EXPECT_EQ(s.alignedTiles, 0);
        // The area can reach past the layer, so the fill must be clear or it would cover the
        // layers below.
        EXPECT_TRUE(s.fillValue.hasZeroAlpha());
    }
}

// Tiles that one layer reaches only in part, or no layer at all, are whole
// and clear where no layer lies.
TEST(ImfLayerStateListTile, WhatNoLayerReachesIsClearInEveryTile)
{
    ImfTestModule const m;
    ImfTestProps const props;
    IgcSmartPointer<ImfImageState> const near = ImfTestFlat(Irs::RGB, IgcXY(100, 100), Red);
    IgcSmartPointer<ImfImageState> const far = ImfTestFlat(Irs::RGB, IgcXY(100, 100), Blue);
    // The far layer stretches the list to 1100 x 800, so there are tiles inside its dimension that
    // no layer touches.
    ImfLayerStateList::Ptr const l =
        ImfTestIntern(props.p, {{near, ImfTestAttr()}, {far, ImfTestAttr(255, IgcXY(1000, 700))}});
    // Tile (0, 0) holds only the red layer, which ends at 100.
    IrsRasConst const first = ImfTestPullTile(*l, 1.0, 0, 0);
    ASSERT_TRUE(first.hasBuf());
    // The raster is the full tile and not just the 100 x 100 part that the red layer fills.
    EXPECT_EQ(first.rect(), IgcRect(IgcXY(0, 0), IgcXY(128, 128)));
    // Four samples are given here so that alpha is compared as well: 255 at the layer's last pixel
    // and 0 one step beyond it.
    EXPECT_TRUE(Near(ImfTestRead(first, 99, 99), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(ImfTestRead(first, 100, 50), {0, 0, 0, 0}, 0));
    EXPECT_TRUE(Near(ImfTestRead(first, 50, 127), {0, 0, 0, 0}, 0));
    // Tile (5, 4), beyond 640 x 480, holds nothing.
    IrsRasConst const empty = ImfTestPullTile(*l, 1.0, 5, 4);
    ASSERT_TRUE(empty.hasBuf());
    // 5 * 128 = 640 and 4 * 128 = 512. The tile is inside the list's dimension but outside 640 x
    // 480, so an answer based on the empty list's default size would fail here.
    EXPECT_EQ(empty.rect(), IgcRect(IgcXY(640, 512), IgcXY(768, 640)));
    EXPECT_TRUE(Near(ImfTestRead(empty, 700, 600), {0, 0, 0, 0}, 0));
}

// Three random premultiplied RGBA layers, seen through opacities and moved
// off the origin, against vips laying the same layers (each scaled by its
// opacity) over a clear canvas.
TEST(ImfLayerStateListTile, ThreeLayersEqualVipsCompositingPremultipliedOver)
{
    ImfTestModule const m(4);
    struct Layer {
        IgcXY dim, at;
        int opacity;
    };
    // Two layers begin at negative positions and are cut by the canvas. The opacities 255, 200 and
    // 128 cover the plain and the scaled case.
    Layer const layers[] = {
        {IgcXY(150, 120), IgcXY(5, 7), 255},
        {IgcXY(100, 90), IgcXY(40, -10), 200},
        {IgcXY(130, 70), IgcXY(-20, 80), 128},
    };
    // The process id in the name keeps test programs that run at the same time out of each other's
    // files.
    std::string const dir = ::testing::TempDir() + "layers3_" + std::to_string(getpid()) + "/";
    ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
    // A fixed seed makes the same pixels in each run.
    std::mt19937 rng(43);
    ImfTestLayers stack;
    IgcXY dim(0, 0);
    std::ostringstream script;
    script << "set -e; cd " << dir << "; ";
    for (int i = 0; i < 3; ++i) {
        Layer const& l = layers[i];
        std::vector<uint8_t> bytes;
        // The callback fills the raster and the bytes for vips together. This relies on being
        // called once per pixel, row by row from the left, because that is the order in which
        // rawload reads the file.
        IrsRas const r = ImfTestRaster(Irs::RGB, l.dim, true, [&](int, int) {
            // Alpha is drawn first and each colour sample is kept at or below it, as premultiplied
            // pixels require.
            int const a = int(rng() % 256);
            ImfTestPx px;
            for (int k = 0; k < 3; ++k)
                px.push_back(a == 0 ? 0 : int(rng() % (a + 1)));
            px.push_back(a);
            bytes.insert(bytes.end(), px.begin(), px.end());
            return px;
        });
        // The stream is a temporary, so the file is written out and closed by the end of the
        // statement, before vips opens it.
        std::ofstream(dir + "l" + std::to_string(i) + ".raw", std::ios::binary)
            .write(reinterpret_cast<char const*>(bytes.data()), std::streamsize(bytes.size()));
        stack.push_back({ImfTestRasState(r), ImfTestAttr(l.opacity, l.at)});
        // The layers end at (155, 127), (140, 80) and (110, 150), which makes the canvas 155 x
        // 150.
        dim = IgcXY(std::max(dim.x, l.at.x + l.dim.x), std::max(dim.y, l.at.y + l.dim.y));
        // The pixels are premultiplied, so opacity scales all four bands alike; for 128 the factor
        // is about 0.502.
        double const k = l.opacity / 255.0;
        script << "vips rawload l" << i << ".raw r" << i << ".v " << l.dim.x << " " << l.dim.y << " 4; "
               << "vips linear r" << i << ".v f" << i << ".v \"" << k << " " << k << " " << k << " " << k
               << "\" \"0 0 0 0\"; vips copy f" << i << ".v s" << i << ".v --interpretation srgb; ";
    }
    // Four bands of zero are a clear canvas. It is cast to float so that the steps in vips do not
    // round to 8 bits on the way.
    script << "vips black b.v " << dim.x << " " << dim.y << " --bands 4; vips cast b.v bf.v float; "
           << "vips copy bf.v c0.v --interpretation srgb; ";
    // Each step lays layer i over the result so far, c0 to c3, in the same order from bottom to
    // top as the stack.
    for (int i = 0; i < 3; ++i)
        script << "vips composite2 c" << i << ".v s" << i << ".v c" << i + 1 << ".v over --premultiplied --x "
               << layers[i].at.x << " --y " << layers[i].at.y << "; ";
    script << "vips rawsave c3.v out.raw";
    // The script is passed to sh in single quotes, so it must contain none itself; its own
    // arguments use double quotes. Its set -e makes the first vips command that fails end the
    // script with an error.
    ASSERT_EQ(std::system(("sh -c '" + script.str() + "'").c_str()), 0) << script.str();
    std::ifstream in(dir + "out.raw", std::ios::binary);
    std::vector<char> const raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 155 * 150 pixels of four floats are 372000 bytes. The check comes before the copy, so the
    // index used below stays within the data.
    ASSERT_EQ(raw.size(), std::size_t(dim.x) * dim.y * 4 * sizeof(float));
    std::vector<float> want(raw.size() / sizeof(float));
    std::memcpy(want.data(), raw.data(), raw.size());

    ImfTestProps const props;
    ImfLayerStateList::Ptr const l = ImfTestIntern(props.p, stack);
    // Both sides must agree on the canvas, or the pixels compared below would not be the same
    // ones.
    ASSERT_EQ(l->props().dim(), dim);
    IrsRasConst const got = ImfTestPull(*l, IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), dim), 1.0);
    ASSERT_TRUE(got.hasBuf());
    // The raster may come back without alpha; then the three colour samples are compared alone.
    bool const alpha = got.bufRawConst()->hasAlpha();
    int worst = 0;
    for (int y = 0; y < dim.y; ++y)
        for (int x = 0; x < dim.x; ++x) {
            ImfTestPx const px = ImfTestRead(got, x, y);
            for (int k = 0; k < (alpha ? 4 : 3); ++k) {
                // vips's result in 8 bits, rounded.
                int const w = int(std::lround(want[(std::size_t(y) * dim.x + x) * 4 + k]));
                // vips mixes in floats and rounds once at the end, so a difference of 1 is allowed
                // against compositing in 8 bits.
                int const d = std::abs(px[k] - w);
                worst = std::max(worst, d);
                ASSERT_LE(d, 1) << x << "," << y << " component " << k << ": " << px[k] << " vs " << w;
            }
        }
    // The largest difference is put in the test report, so a change in precision can be seen even
    // while it stays within the limit.
    RecordProperty("worst", worst);
    // Reached only if the checks above pass; a failed ASSERT returns earlier and leaves the
    // directory in place.
    std::system(("rm -rf " + dir).c_str());
}

}  // namespace

// The synchronous source search over a chain of test states whose tiles are
// computed (or left uncomputed) by the test: which state answers for which
// part of the wanted area, which scales and grids are looked at, and which
// of two tiles of a cell is taken.

#include "ImfView/ImfImageState_SyncSource.h"

#include "ImfTileTestKit.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace ImfTileTest;

// A state that computes every tile itself, at every scale, grid and pixel
// type (no resampling or conversion from other tiles, which would put more
// live tiles into the table), leaving a raster of the tile's own spec.
class SState : public TState {
public:
    explicit SState(IgcXY dim) : TState(dim)
    {
        // The raster is allocated but no pixels are written: the tests identify a tile by the
        // address of its store, so its contents do not matter.
        onRun = [](ImfTile& t, Iter, Iter) {
            t.ras(t.rasSpec());
            return 0;
        };
    }
    int scaleHandling_(double) const override { return TileRun; }
    bool tileIsPrimary_(ImfTileAddr const&) const override { return true; }
};

// With the standard 128 by 128 grid this makes two by two tiles at scale 1; at scale 0.5 and below
// a single tile covers the image.
IgcXY const Dim(256, 256);

IgcSmartPointer<SState> Anchor()
{
    IgcSmartPointer<SState> s = new SState(Dim);
    s->freeze();
    return s;
}

// The predecessor and delta area are set before the freeze. Passing false for frozen leaves the
// state open, for the test of how the search treats such a state.
IgcSmartPointer<SState> Over(SState* pred, IgcRect const& delta, bool frozen = true)
{
    IgcSmartPointer<SState> s = new SState(Dim);
    s->predState(pred);
    s->deltaArea(IgcRectArea(delta));
    if (frozen)
        s->freeze();
    return s;
}

// A tile of s, computed unless asked not to.
IgcSmartPointer<ImfTile> Tile(ImfImageState* s, double scale, int x, int y, IgcXY grid = IgcXY(128, 128),
                              Irs::PixelTypeId pt = Irs::RGB, bool run = true)
{
    IgcSmartPointer<ImfTile> t = Addr(s, scale, x, y, grid, pt).findCreate();
    EXPECT_TRUE(t);
    // Without the run the tile is found in the table but has no computed raster, which is how the
    // tests get a tile whose pin fails.
    if (run) {
        EXPECT_TRUE(RunToDone(t.get()));
    }
    return t;
}

// Row by row, so index 1 is the tile at x 1, y 0, covering (128, 0) to (256, 128) at scale 1.
std::vector<IgcSmartPointer<ImfTile>> AllTiles(ImfImageState* s)
{
    std::vector<IgcSmartPointer<ImfTile>> out;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            out.push_back(Tile(s, 1.0, x, y));
    return out;
}

IgcRectArea Area(IgcRect const& r) { return IgcRectArea(r); }

// The stores the search's pieces show.
std::set<IrsBuf const*> Sources(ImfImageState_SyncSource const& ss)
{
    std::set<IrsBuf const*> out;
    // A store shown by several pieces counts once in the set. The cast is there because the pieces
    // are walked through a const search object.
    for (IrsRasMulti_Node const& n : const_cast<IrsRasMulti::NodeList&>(ss.nodes))
        out.insert(n.bufRawConst());
    return out;
}

std::set<IrsBuf const*> Stores(std::vector<IgcSmartPointer<ImfTile>> const& tiles)
{
    std::set<IrsBuf const*> out;
    for (auto const& t : tiles)
        out.insert(t->rasRaw().bufRawConst());
    return out;
}

IgcRect const Whole(IgcXY(0, 0), Dim);

// Both states have all four tiles computed, so the earlier state could answer as well. The delta
// area of s2 covers the whole image, hence none of the stores of s1 may appear.
TEST(ImfImageState_SyncSource, TheCurrentStateServesItsDeltaAreaAlone)
{
    Module m;
    IgcSmartPointer<SState> const s1 = Anchor();
    IgcSmartPointer<SState> const s2 = Over(s1.get(), Whole);
    auto const old = AllTiles(s1.get());
    auto const now = AllTiles(s2.get());
    ImfImageState_SyncSource ss(s2.get());
    ss.scale = 1.0;
    ss.wantedArea = Area(Whole);
    ss.find();
    EXPECT_EQ(ss.coveredArea, Area(Whole));
    EXPECT_EQ(Sources(ss), Stores(now));
}

TEST(ImfImageState_SyncSource, OutsideItsDeltaAreaTheNearestEarlierStateServes)
{
    Module m;
    IgcSmartPointer<SState> const s1 = Anchor();
    IgcSmartPointer<SState> const s2 = Over(s1.get(), IgcRect(IgcXY(0, 0), IgcXY(128, 128)));
    // The two delta areas take the left column, s2 the upper cell and s3 the lower one. The wanted
    // upper right cell lies outside both, so the search passes through two states without tiles
    // and ends at old[1] of s1.
    IgcSmartPointer<SState> const s3 = Over(s2.get(), IgcRect(IgcXY(0, 128), IgcXY(128, 256)));
    auto const old = AllTiles(s1.get());
    ImfImageState_SyncSource ss(s3.get());
    ss.scale = 1.0;
    IgcRect const right(IgcXY(128, 0), IgcXY(256, 128));
    ss.wantedArea = Area(right);
    ss.find();
    EXPECT_EQ(ss.coveredArea, Area(right));
    EXPECT_EQ(Sources(ss), std::set<IrsBuf const*>{old[1]->rasRaw().bufRawConst()});
}

// The left half was changed by s2, so the tiles of s1 are out of date there and must not stand in
// for it. Only the right half, (128, 0) to (256, 256), is reported as covered.
TEST(ImfImageState_SyncSource, ADeltaAreaWithoutTilesStaysUnservedThoughAnEarlierStateHasPixels)
{
    Module m;
    IgcSmartPointer<SState> const s1 = Anchor();
    IgcSmartPointer<SState> const s2 = Over(s1.get(), IgcRect(IgcXY(0, 0), IgcXY(128, 256)));
    auto const old = AllTiles(s1.get());
    ImfImageState_SyncSource ss(s2.get());
    ss.scale = 1.0;
    ss.wantedArea = Area(Whole);
    ss.find();
    EXPECT_EQ(ss.coveredArea, Area(IgcRect(IgcXY(128, 0), IgcXY(256, 256))));
}

// The delta area of s2 is the whole image, which would block s1 if s2 were frozen. As it is not,
// all four tiles of s1 serve.
TEST(ImfImageState_SyncSource, AnUnfrozenStatePassesTheWholeAreaOn)
{
    Module m;
    IgcSmartPointer<SState> const s1 = Anchor();
    IgcSmartPointer<SState> const s2 = Over(s1.get(), Whole, false);
    auto const old = AllTiles(s1.get());
    ImfImageState_SyncSource ss(s2.get());
    ss.scale = 1.0;
    ss.wantedArea = Area(Whole);
    ss.find();
    EXPECT_EQ(ss.coveredArea, Area(Whole));
    EXPECT_EQ(Sources(ss), Stores(old));
}

// Target scale 0.3: which single tile present serves the image.
TEST(ImfImageState_SyncSource, ScalesAreTriedFromTheCappedPowerOfTwoDownOnBothGrids)
{
    struct Case {
        char const* name;
        double maxScale;
        double minScale;  // 0: the default
        double tileScale;
        bool imageGrid;  // the image at that scale as one tile, else the standard grid
        bool served;
    };
    // With maximum 1 the series for target 0.3 starts at 0.5, the first power of two that is not
    // below the target, and goes on with 0.25 and 0.125; 1 and 0.3 are not in it. With maximum 0.3
    // the series is 0.3, 0.15, 0.075, so 0.25 is left out.
    Case const cases[] = {
        {"0.5 below max 1", 1.0, 0, 0.5, false, true},
        {"0.125 far down", 1.0, 0, 0.125, false, true},
        {"0.3 is not a power of two below 1", 1.0, 0, 0.3, true, false},
        {"1 is above the target", 1.0, 0, 1.0, false, false},
        {"0.125 below min 0.25", 1.0, 0.25, 0.125, false, false},
        {"max 0.3 itself, image grid", 0.3, 0, 0.3, true, true},
        {"max 0.3 itself, standard grid", 0.3, 0, 0.3, false, true},
        {"max 0.3 halved, image grid", 0.3, 0, 0.15, true, true},
        {"max 0.3 halved twice, standard grid", 0.3, 0, 0.075, false, true},
        {"max 0.3 leaves out 0.25", 0.3, 0, 0.25, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own module and state, so a tile of an earlier case cannot serve. The
        // module is declared first and therefore destroyed last, after the search, tile and state.
        Module m;
        IgcSmartPointer<SState> const s = Anchor();
        // On the image grid the cell is as large as the scaled image, so tile (0, 0) is the whole
        // image in one piece.
        IgcXY const grid = c.imageGrid ? s->props().dim(c.tileScale) : IgcXY(128, 128);
        IgcSmartPointer<ImfTile> const t = Tile(s.get(), c.tileScale, 0, 0, grid);
        ImfImageState_SyncSource ss(s.get());
        ss.scale = 0.3;
        ss.maxScale = c.maxScale;
        if (c.minScale != 0)
            ss.minScale = c.minScale;
        // The wanted area is in pixels of the target scale, not of the tile's: 256 times 0.3 is
        // 76.8, so about 77 a side.
        IgcRect const wanted(IgcXY(0, 0), s->props().dim(0.3));
        ss.wantedArea = Area(wanted);
        ss.find();
        if (c.served) {
            EXPECT_EQ(ss.coveredArea, Area(wanted));
            EXPECT_EQ(Sources(ss), std::set<IrsBuf const*>{t->rasRaw().bufRawConst()});
        } else {
            EXPECT_TRUE(ss.coveredArea.isEmpty());
        }
    }
}

TEST(ImfImageState_SyncSource, HigherScalesWinOverLowerOnes)
{
    Module m;
    IgcSmartPointer<SState> const s = Anchor();
    // Either tile alone covers the whole image, 64 pixels a side at 0.25 and 128 at 0.5. Once the
    // finer one has served, no area is left for the coarse one to add a piece.
    IgcSmartPointer<ImfTile> const coarse = Tile(s.get(), 0.25, 0, 0);
    IgcSmartPointer<ImfTile> const fine = Tile(s.get(), 0.5, 0, 0);
    ImfImageState_SyncSource ss(s.get());
    ss.scale = 0.3;
    ss.wantedArea = Area(IgcRect(IgcXY(0, 0), s->props().dim(0.3)));
    ss.find();
    EXPECT_EQ(Sources(ss), std::set<IrsBuf const*>{fine->rasRaw().bufRawConst()});
}

// Two tiles of one cell: which is taken.
TEST(ImfImageState_SyncSource, OfTwoTilesOfACellTheBetterRankedPinnableOneIsTaken)
{
    struct Case {
        char const* name;
        Irs::PixelTypeId target;
        std::vector<std::pair<Irs::PixelTypeId, bool>> tiles;  // type, computed
        int taken;                                             // index, -1 none
    };
    // The winner is the second tile in the first row and the first in the next, so the order of
    // creation does not decide. In the fourth row Matte ranks higher but is uncomputed, and the
    // search falls back to RGB instead of leaving the cell empty.
    Case const cases[] = {
        {"the target type first", Irs::Matte, {{Irs::RGB, true}, {Irs::Matte, true}}, 1},
        {"the state's type next", Irs::Matte, {{Irs::RGB, true}, {Irs::CMYK, true}}, 0},
        {"an unranked type alone", Irs::RGB, {{Irs::CMYK, true}}, 0},
        {"a tile whose pin fails is passed over", Irs::Matte, {{Irs::RGB, true}, {Irs::Matte, false}}, 0},
        {"nothing pinnable", Irs::RGB, {{Irs::RGB, false}}, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Module m;
        IgcSmartPointer<SState> const s = Anchor();
        std::vector<IgcSmartPointer<ImfTile>> tiles;
        for (auto const& [pt, run] : c.tiles)
            tiles.push_back(Tile(s.get(), 1.0, 0, 0, IgcXY(128, 128), pt, run));
        ImfImageState_SyncSource ss(s.get());
        ss.scale = 1.0;
        ss.pixelType = IrsPixelType(c.target);
        IgcRect const cell(IgcXY(0, 0), IgcXY(128, 128));
        ss.wantedArea = Area(cell);
        ss.find();
        if (c.taken < 0) {
            EXPECT_TRUE(ss.coveredArea.isEmpty());
        } else {
            EXPECT_EQ(ss.coveredArea, Area(cell));
            EXPECT_EQ(Sources(ss), std::set<IrsBuf const*>{tiles[c.taken]->rasRaw().bufRawConst()});
        }
    }
}

TEST(ImfImageState_SyncSource, JudgeRanksInOrderAndATypeListedTwiceByItsFirstPlace)
{
    Module m;
    // Built by hand instead of through Anchor, which freezes at once: the render pixel type is set
    // before the freeze.
    IgcSmartPointer<SState> const s = new SState(Dim);
    s->renderPixelType(IrsPixelType(Irs::RGB3A));
    s->freeze();
    ImfImageState_SyncSource ss(s.get());
    // The search starts out with RGB as its target type even though the state renders RGB3A.
    EXPECT_EQ(ss.pixelType.id(), Irs::RGB);
    ss.pixelType = IrsPixelType(Irs::Matte);
    ss.altPixelType = IrsPixelType(Irs::RGB16);
    ss.scale = 1.0;
    // No wanted area is set, so this call is not about pieces; both halves of the test ask judge
    // only after find.
    ss.find();
    Irs::PixelTypeId const types[] = {Irs::Matte, Irs::RGB3A, Irs::RGB, Irs::RGB16, Irs::CMYK};
    // The ranks fall from 4 for the target Matte through 3 for the state's RGB3A, 2 for RGB and 1
    // for the alternative RGB16 to 0 for CMYK, which is not listed.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ss.judge(IrsPixelType(types[i])), 4 - i) << i;

    ImfImageState_SyncSource twice(s.get());
    twice.altPixelType = IrsPixelType(Irs::RGB3A);
    twice.find();
    // RGB is now the target and keeps 4 instead of dropping to the 2 it had above. RGB3A is both
    // the state's type and the alternative, and keeps the 3 of its earlier place instead of 1.
    EXPECT_EQ(twice.judge(IrsPixelType(Irs::RGB)), 4);
    EXPECT_EQ(twice.judge(IrsPixelType(Irs::RGB3A)), 3);
}

}  // namespace

// Image states: ids and the registry, freezing, the chain, scale handling and
// tiling, delta areas, reduction with primary and secondary entries, the
// suppliers of an area, failures and destruction.

#include "ImfCore/ImfImageState.h"

#include "IgcWork/IgcWaiter.h"
#include "IgcWork/IgcWork_Wanter.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfRasSolid.h"
#include "ImfCore/ImfRasSupplierMulti.h"
#include "ImfCore/ImfTileAddrSpatialOrder.h"
#include "ImfEndToEndKit.h"
#include "ImfStateTestKit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <latch>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// anchor <- mid <- top over a 512 x 512 image; mid changes the top-left tile,
// top nothing.
struct Chain {
    // Built from the anchor up, with each delta area given before the attach. There is no freeze
    // call for mid and top, yet the tests read their anchors, which an unfrozen state refuses:
    // attaching to a frozen predecessor freezes them. The ids therefore follow the order anchor,
    // mid, top.
    Chain()
    {
        anchor->freeze();
        mid->deltaArea(IgcRectArea(IgcRect(IgcXY(0, 0), IgcXY(128, 128))));
        mid->attach(anchor.get());
        top->deltaArea(IgcRectArea());
        top->attach(mid.get());
    }
    // Member initializers run before the constructor body, so all three exist when it starts.
    // Destruction goes in reverse: top lets go first, the anchor last.
    ImfTestLeafPtr anchor = new ImfTestLeaf(IgcXY(512, 512));
    ImfTestLeafPtr mid = new ImfTestLeaf;
    ImfTestLeafPtr top = new ImfTestLeaf;
};

TEST(ImfImageState, TheFirstFrozenStateHasIdOneAndIsFoundUntilDestroyed)
{
    ImfTestLeafPtr a = new ImfTestLeaf(IgcXY(64, 64));
    ImfTestLeafPtr b = new ImfTestLeaf(IgcXY(64, 64));
    a->freeze();
    b->freeze();
    // Ids are handed out by freeze and not by construction. The values 1 and 2 need a counter that
    // starts anew for this test.
    EXPECT_EQ(a->id(), 1);
    EXPECT_EQ(b->id(), 2);
    EXPECT_EQ(ImfImageState::Find(1).get(), a.get());
    EXPECT_EQ(ImfImageState::Find(2).get(), b.get());
    EXPECT_TRUE(ImfImageState::Find(3).isNull());
    EXPECT_TRUE(ImfImageState::Find(0).isNull());
    // Widened to long before the addition, since INT_MAX + 2 would overflow an int. An id beyond
    // the int range simply finds nothing.
    EXPECT_TRUE(ImfImageState::Find(long(INT_MAX) + 2).isNull());
    // The pointers Find returned above were temporaries, so this drops the last hard reference.
    // The registry must not keep a state alive or go on naming one that ended.
    a = nullptr;
    EXPECT_TRUE(ImfImageState::Find(1).isNull());
    EXPECT_EQ(ImfImageState::Find(2).get(), b.get());
}

TEST(ImfImageState, AnUnfrozenStateHasNoId)
{
    ImfTestLeafPtr a = new ImfTestLeaf(IgcXY(64, 64));
    EXPECT_EQ(ImfTestRaises<IgcEx_LogicError>([&] { (void)a->id(); }),
              "Internal Logic Error: ImageState not frozen");
    EXPECT_EQ(ImfTestRaises<IgcEx_LogicError>([&] { (void)a->anchorStateRaw(); }),
              "Internal Logic Error: ImageState not frozen");
    // Unlike the id and the anchor, the depth can be asked before the freeze.
    EXPECT_EQ(a->test_anchorDepth(), 0);
}

TEST(ImfImageState, AFrozenAnchorChangesItsWholeImage)
{
    ImfTestLeafPtr a = new ImfTestLeaf(IgcXY(300, 200));
    // A one-pixel area is set on purpose: an anchor has no predecessor to take the other pixels
    // from, so freeze must replace it with the whole 300 x 200.
    a->deltaArea(IgcRectArea(IgcRect(IgcXY(5, 5), IgcXY(6, 6))));
    a->freeze();
    EXPECT_TRUE(a->deltaAreaIsSet());
    EXPECT_TRUE(a->deltaArea() == IgcRectArea(IgcRect(IgcXY(0, 0), IgcXY(300, 200))));
    EXPECT_EQ(a->anchorStateRaw(), static_cast<ImfImageState*>(a.get()));
    EXPECT_EQ(a->anchorState().get(), static_cast<ImfImageState*>(a.get()));
    EXPECT_EQ(a->test_anchorDepth(), 0);
    EXPECT_TRUE(a->isAnchorState());
    EXPECT_TRUE(a->predStateRect().isEmpty());
}

TEST(ImfImageState, ThePredecessorChainGivesAnchorDepthAndRects)
{
    Chain c;
    EXPECT_EQ(c.top->anchorStateRaw(), static_cast<ImfImageState*>(c.anchor.get()));
    EXPECT_EQ(c.mid->anchorStateRaw(), static_cast<ImfImageState*>(c.anchor.get()));
    // The depth counts the steps down to the anchor: top to mid, mid to anchor.
    EXPECT_EQ(c.top->test_anchorDepth(), 2);
    EXPECT_EQ(c.top->predStateRaw(), static_cast<ImfImageState*>(c.mid.get()));
    EXPECT_EQ(c.top->predState().get(), static_cast<ImfImageState*>(c.mid.get()));
    EXPECT_EQ(c.top->predStateRect(), IgcRect(IgcXY(0, 0), IgcXY(512, 512)));
}

TEST(ImfImageState, AnOverflowingIdLeavesTheStateUnfrozen)
{
    // The next id after INT_MAX no longer fits an int, so the freeze must raise instead of
    // registering a negative number.
    ImageStateImp__::StateIdCounter_.store(INT_MAX);
    ImfTestLeafPtr a = new ImfTestLeaf(IgcXY(64, 64));
    // The qualified calls bypass virtual dispatch, so it is the state's own freeze that runs and
    // the state's own flag that is read.
    EXPECT_EQ(ImfTestRaises<ImfEx_ImageStateSeqNumOverflow>([&] { a->ImfImageState::freeze(); }),
              "Sequential number is negative");
    EXPECT_FALSE(a->ImfImageState::isFrozen());
    // A second try must fail in the same way; a state left half frozen by the first would show
    // here.
    EXPECT_EQ(ImfTestRaises<ImfEx_ImageStateSeqNumOverflow>([&] { a->ImfImageState::freeze(); }),
              "Sequential number is negative");
    EXPECT_FALSE(a->ImfImageState::isFrozen());
}

TEST(ImfImageState, ScaleHandling)
{
    ImfTestLeafPtr a = new ImfTestLeaf(IgcXY(64, 64));
    // Levels are the powers of two from 1 down to 2^-19. Other scales below 1, including 2^-20,
    // are downsampled. Above 1 a scale is available when it is a power of two and upsampling is
    // on: 2 and 4 are, 1.5 is not.
    struct Case {
        double scale;
        bool upsampling;
        int handling;
    } const cases[] = {
        {2.0, true, ImfImageState::TileUpsample},
        {2.0, false, ImfImageState::TileUnavailable},
        {4.0, true, ImfImageState::TileUpsample},
        {1.5, true, ImfImageState::TileUnavailable},
        {1.5, false, ImfImageState::TileUnavailable},
        {1.0, false, ImfImageState::TileRun},
        {0.5, false, ImfImageState::TileRun},
        {0.75, false, ImfImageState::TileDownsample},
        {std::ldexp(1.0, -19), false, ImfImageState::TileRun},
        {std::ldexp(1.0, -20), false, ImfImageState::TileDownsample},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << (c.upsampling ? " upsampling" : ""));
        ImfCore::Test_TileSupportUpsampling(c.upsampling);
        EXPECT_EQ(a->scaleHandling(c.scale), c.handling);
        EXPECT_EQ(a->hasDataAtScale(c.scale), c.handling != ImfImageState::TileUnavailable);
    }
    // The switch is global to the module, so it is turned off again for whatever runs next.
    ImfCore::Test_TileSupportUpsampling(false);
}

TEST(ImfImageState, TileDimensions)
{
    ImfTestLeafPtr a = new ImfTestLeaf(IgcXY(300, 200));
    // The image is 150 x 100 at a half, but a level's tile size is not cut down to the image.
    EXPECT_EQ(a->tileDim(0.5), IgcXY(128, 128));
    EXPECT_EQ(a->tileDim(1.0), IgcXY(128, 128));
    // Not a power of two: one tile for the whole image at that scale.
    EXPECT_EQ(a->tileDim(0.3), IgcXY(90, 60));
    EXPECT_EQ(a->tileScaleMax(), 1.0);
    EXPECT_EQ(a->tileScaleMin(), std::ldexp(1.0, -19));

    // From here the leaf wants 512 x 256 tiles, which is 131072 pixels each.
    a->tileDimAt = [](double) { return IgcXY(512, 256); };
    // The limit is inclusive: 131072 keeps the large tile, 131071 falls back to 128 x 128. At 0.3,
    // no power of two, even a limit of 0 leaves the single tile for the whole image, 300 * 0.3 by
    // 200 * 0.3.
    struct Case {
        double scale;
        int limit;
        IgcXY dim;
    } const cases[] = {
        {1.0, 512 * 256 - 1, IgcXY(128, 128)},
        {1.0, 512 * 256, IgcXY(512, 256)},
        {0.5, 0, IgcXY(128, 128)},
        {0.3, 0, IgcXY(90, 60)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " limit " << c.limit);
        EXPECT_EQ(a->tileDimLimited(c.scale, c.limit), c.dim);
    }
}

TEST(ImfImageState, DeltaAreasDownTheChain)
{
    Chain c;
    // Replaces the empty area that top was attached with, so that two states of the chain now
    // change something.
    c.top->ImfImageState::deltaArea(IgcRectArea(IgcRect(IgcXY(400, 400), IgcXY(512, 512))));
    // The state passed in is where the collecting stops, and its own area is left out: from top to
    // top nothing remains. The casts choose the overload that takes a state.
    EXPECT_TRUE(c.top->deltaArea(static_cast<ImfImageState const*>(c.top.get())).isEmpty());
    IgcRectArea all = c.anchor->deltaArea();
    // With null nothing stops the walk, so the anchor's area, the whole image, is included.
    EXPECT_TRUE(c.top->deltaArea(static_cast<ImfImageState const*>(nullptr)) == all);
    IgcRectArea upper(IgcRect(IgcXY(0, 0), IgcXY(128, 128)));
    upper |= IgcRect(IgcXY(400, 400), IgcXY(512, 512));
    // Stopping at the anchor gives the union of the areas of top and mid.
    EXPECT_TRUE(c.top->deltaArea(static_cast<ImfImageState const*>(c.anchor.get())) == upper);
    // The overload with a scale gives this state's own area scaled: 400 to 512 becomes 200 to 256.
    EXPECT_TRUE(c.top->deltaArea(0.5) == IgcRectArea(IgcRect(IgcXY(200, 200), IgcXY(256, 256))));
}

TEST(ImfImageState, SuppliesATileWhereTheDeltaAreaOverlapsIt)
{
    Chain c;
    EXPECT_TRUE(c.mid->suppliesTile(ImfTestAddr(c.mid.get(), 1.0, 0, 0)));
    // Rectangles are half-open: mid's area ends at x = 128, just where tile 1,0 begins, and a
    // shared edge is no overlap.
    EXPECT_FALSE(c.mid->suppliesTile(ImfTestAddr(c.mid.get(), 1.0, 1, 0)));
    // At half scale the first tile covers the full-scale (0, 0)-(256, 256).
    EXPECT_TRUE(c.mid->suppliesTile(ImfTestAddr(c.mid.get(), 0.5, 0, 0)));
    // Tile 1,1 at a half covers (256, 256)-(512, 512) at full scale, well clear of mid's area.
    EXPECT_FALSE(c.mid->suppliesTile(ImfTestAddr(c.mid.get(), 0.5, 1, 1)));
    // An empty delta area supplies no tile, which lets requests pass through such a state.
    EXPECT_FALSE(c.top->suppliesTile(ImfTestAddr(c.top.get(), 1.0, 0, 0)));
}

TEST(ImfImageState, ReductionEndsAtTheFirstStateThatSuppliesTheTile)
{
    Chain c;
    // Coarser tiles cover more, so mid supplies more of them. At a quarter the one tile spans the
    // whole 512 x 512 and so touches mid's area; at a half, tile 1,0 covers x from 256 to 512 and
    // falls through to the anchor.
    struct Case {
        double scale;
        int x, y;
        ImfImageState* supplier;
    } const cases[] = {
        {1.0, 0, 0, c.mid.get()},
        {1.0, 3, 3, c.anchor.get()},
        {0.5, 0, 0, c.mid.get()},
        {0.25, 0, 0, c.mid.get()},
        {0.5, 1, 0, c.anchor.get()},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(testing::Message() << k.scale << " [" << k.x << "," << k.y << "]");
        ImfTileAddr a = ImfTestAddr(c.top.get(), k.scale, k.x, k.y);
        // No tile exists yet, so there is none to return; the result of the walk is the state
        // written into the address.
        EXPECT_TRUE(c.top->reduce(a).isNull());
        EXPECT_EQ(a.state(), k.supplier);
        // The address's own form rewrites it the same way.
        ImfTileAddr b = ImfTestAddr(c.top.get(), k.scale, k.x, k.y);
        b.reduce();
        EXPECT_EQ(b.state(), k.supplier);
        // An address carries both the state and its implementation part, and the two must move
        // together.
        EXPECT_EQ(b.stateImp(), k.supplier->imp_());
    }
}

TEST(ImfImageState, ReductionOffTheChainOutsideTheImageIsRefused)
{
    Chain c;
    // At scale 1 the image has 512 / 128 = 4 tiles a side, so 0 to 3 are valid and 4 is the first
    // index outside.
    for (IgcUnitSquare const xy : {IgcUnitSquare(4, 0), IgcUnitSquare(0, 4), IgcUnitSquare(-1, 0)}) {
        SCOPED_TRACE(testing::Message() << xy.x << "," << xy.y);
        ImfTileAddr a = ImfTestAddr(c.top.get(), 1.0, xy.x, xy.y);
        EXPECT_EQ(ImfTestRaises<ImfEx_OutsideTileInstantiation>([&] { (void)a.findCreate(); }),
                  "Attempt to instantiate tile outside image");
    }
    // The refusal comes before anything is registered, at either end of the chain.
    EXPECT_EQ(ImfTestTileEntries(*c.anchor), 0);
    EXPECT_EQ(ImfTestTileEntries(*c.top), 0);
}

TEST(ImfImageState, AReducedTileIsRegisteredOnceInTheAskingState)
{
    Chain c;
    // Tile 2,1 lies outside mid's area, so the anchor makes it. The anchor holds the primary entry
    // and top a secondary one that borrows the tile.
    ImfTileAddr const want = ImfTestAddr(c.top.get(), 1.0, 2, 1);
    IgcSmartPointer<ImfTile> const t = want.findCreate();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->state(), static_cast<ImfImageState*>(c.anchor.get()));
    EXPECT_EQ(ImfTestTileEntries(*c.anchor), 1);
    EXPECT_EQ(ImfTestTileEntries(*c.mid), 0);  // passed by, not registered
    EXPECT_EQ(ImfTestTileEntries(*c.top), 1);
    // The LRU counts secondary entries, so it stands at one although two hashes name the tile.
    EXPECT_EQ(ImfTile_Secondary::Test_LruCount(), 1);

    // Found in the asking state's own hash: no walk, nothing registered anew.
    ImfTileAddr again = want;
    bool here = false;
    // The flag tells that the tile came from the asking state's own hash. The address is rewritten
    // to the supplier even on this short path.
    EXPECT_EQ(c.top->reduce(again, here).get(), t.get());
    EXPECT_TRUE(here);
    EXPECT_EQ(again.state(), static_cast<ImfImageState*>(c.anchor.get()));
    EXPECT_EQ(want.findCreate().get(), t.get());
    EXPECT_EQ(want.find().get(), t.get());
    EXPECT_EQ(ImfTestTileEntries(*c.top), 1);
    EXPECT_EQ(ImfTestTileEntries(*c.mid), 0);
    EXPECT_EQ(ImfTile_Secondary::Test_LruCount(), 1);

    // Asked through the middle state it is registered there too.
    EXPECT_EQ(ImfTestAddr(c.mid.get(), 1.0, 2, 1).findCreate().get(), t.get());
    EXPECT_EQ(ImfTestTileEntries(*c.mid), 1);
    EXPECT_EQ(ImfTile_Secondary::Test_LruCount(), 2);
}

TEST(ImfImageState, ABorrowedEntryOfATileThatWentIsReplaced)
{
    Chain c;
    ImfTileAddr const want = ImfTestAddr(c.top.get(), 1.0, 3, 0);
    // The temporary pointer ends with this statement and takes the tile with it, so gone must not
    // be dereferenced afterwards.
    ImfTile* const gone = want.findCreate().get();  // no raster: destroyed at once
    EXPECT_EQ(ImfTestTileEntries(*c.anchor), 0);
    EXPECT_EQ(ImfTestTileEntries(*c.top), 1);  // still names it
    // The borrowed entry does not keep its tile alive; a lookup through a stale one gives null.
    EXPECT_TRUE(want.find().isNull());

    IgcSmartPointer<ImfTile> const t = want.findCreate();
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->isDead());
    EXPECT_EQ(ImfTestTileEntries(*c.anchor), 1);
    // The new tile takes the place of the stale entry, so neither top's hash nor the LRU grows.
    EXPECT_EQ(ImfTestTileEntries(*c.top), 1);
    EXPECT_EQ(ImfTile_Secondary::Test_LruCount(), 1);
    EXPECT_EQ(want.find().get(), t.get());
    EXPECT_EQ(ImfTestTile::Destroyed.load(), 1);
    (void)gone;
}

TEST(ImfImageState, FindThroughABorrowedEntryRevivesACachedTileInItsOwnState)
{
    Chain c;
    ImfTileAddr const want = ImfTestAddr(c.top.get(), 1.0, 3, 0);
    ImfTile* raw;
    {
        IgcSmartPointer<ImfTile> const t = want.findCreate();
        t->ras(t->rasSpec());  // a raster: cached when released
        raw = t.get();
    }
    // Dead means without hard references, not destroyed: the raster keeps the tile in the cache,
    // so raw can still be read here.
    EXPECT_TRUE(raw->isDead());
    EXPECT_EQ(ImfTestTileEntries(*c.anchor), 1);
    IgcSmartPointer<ImfTile> const back = want.find();
    EXPECT_EQ(back.get(), raw);
    // The single reference is the one in back. That no second tile was made shows a revival and
    // not a replacement.
    EXPECT_EQ(raw->hardCount(), 1);
    EXPECT_TRUE(raw->hasRas());
    EXPECT_EQ(ImfTestTile::Made.load(), 1);
}

TEST(ImfImageState, AWantedPixelTypeOfZeroTakesTheImagesTiles)
{
    Chain c;
    ImfTileAddr any = ImfTestAddr(c.anchor.get(), 1.0, 1, 1);
    // No pixel type and an unspecified encoding act as wildcards. They resolve to the image's RGB,
    // unencoded, so the fully given address below reaches the same tile.
    any.pixelType(IrsPixelType());
    any.encoding(ImfTileAddr::EncodingUnspecified);
    IgcSmartPointer<ImfTile> const t = any.findCreate();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->pixelType(), IrsPixelType(Irs::RGB));
    EXPECT_EQ(t->encoding(), ImfTileAddr::EncodingNone);
    EXPECT_TRUE(t->isPrimary());
    EXPECT_EQ(ImfTestAddr(c.anchor.get(), 1.0, 1, 1).findCreate().get(), t.get());
    EXPECT_EQ(ImfTestTile::Made.load(), 1);
}

TEST(ImfImageState, ThreadsRacingForOneNewTileGetOneAndDropTheirCandidates)
{
    ImfTestLeafPtr a = new ImfTestLeaf(IgcXY(512, 512));
    a->freeze();
    ImfTileAddr const want = ImfTestAddr(a.get(), 1.0, 1, 2);
    int const n = 16;
    // The slots are made before the threads start, and each thread writes its own one, so the
    // vector needs no lock.
    std::vector<IgcSmartPointer<ImfTile>> got(n);
    // The latch counts all the threads, so the last to arrive releases them together and they meet
    // at the empty hash.
    std::latch start(n);
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            got[i] = want.findCreate();
        });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(got[i].get(), got[0].get()) << i;
    ASSERT_TRUE(got[0]);
    EXPECT_EQ(ImfTestTileEntries(*a), 1);
    // How many candidates are made depends on timing, from 1 to 16. What is fixed is the
    // difference: one tile survives.
    EXPECT_GE(ImfTestTile::Made.load(), 1);
    EXPECT_EQ(ImfTestTile::Made.load() - ImfTestTile::Destroyed.load(), 1);
}

// Sixty-four tiles fall in every shard of the hash: threads asking for all of
// them in different orders get one tile per address, each found again, and
// the state's end empties every shard.
TEST(ImfImageState, ThreadsAskingForManyTilesGetOneEachAndTheEndEmptiesTheWholeHash)
{
    // 1024 / 128 gives 8 tiles a side, hence the 64 cells below.
    ImfTestLeafPtr a = new ImfTestLeaf(IgcXY(1024, 1024));
    a->freeze();
    int const n = 8, side = 8, cells = side * side;
    std::vector<std::vector<IgcSmartPointer<ImfTile>>> got(n, std::vector<IgcSmartPointer<ImfTile>>(cells));
    std::latch start(n);
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            for (int j = 0; j < cells; ++j) {
                // Thread i starts at cell 11 * i and steps by 5, both modulo 64: thread 0 takes 0,
                // 5, 10 and thread 1 takes 11, 16, 21. Cell 11 is tile 3,1.
                int const k = (j * 5 + i * 11) % cells;  // 5 is prime to 64: every cell once
                got[i][k] = ImfTestAddr(a.get(), 1.0, k % side, k / side).findCreate();
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int k = 0; k < cells; ++k) {
        ASSERT_TRUE(got[0][k]) << k;
        for (int i = 1; i < n; ++i)
            EXPECT_EQ(got[i][k].get(), got[0][k].get()) << i << " " << k;
        EXPECT_EQ(ImfTestAddr(a.get(), 1.0, k % side, k / side).find().get(), got[0][k].get()) << k;
        if (k > 0) {
            EXPECT_NE(got[0][k].get(), got[0][k - 1].get()) << k;
        }
    }
    EXPECT_EQ(ImfTestTileEntries(*a), cells);
    EXPECT_EQ(ImfTestTile::Made.load() - ImfTestTile::Destroyed.load(), cells);

    ImfTestLeaf* const s = a.get();
    // The soft reference keeps the memory when the last hard one goes, so the ended state can
    // still be examined through s.
    s->addSoftRef();
    a = nullptr;
    EXPECT_TRUE(s->isZombie());
    EXPECT_EQ(ImfTestTileEntries(*s), 0);
    // The tiles live on with their holders.
    for (int k = 0; k < cells; ++k)
        EXPECT_FALSE(got[0][k]->isDead()) << k;
    // Gives back the soft reference taken above; until then the memory of the ended state stays.
    s->delSoftRef();
}

TEST(ImfImageState, ANonPrimaryAddressGetsAPlainTile)
{
    ImfTestLeafPtr a = new ImfTestLeaf(IgcXY(512, 512));
    a->freeze();
    ImfTileAddr gray = ImfTestAddr(a.get(), 1.0, 0, 0);
    // The image is RGB, so a BW address is not primary. Such a tile is a plain one and not of the
    // leaf's own tile class, which is why the count of test tiles stays at 0.
    gray.pixelType(IrsPixelType(Irs::BW));
    IgcSmartPointer<ImfTile> const t = gray.findCreate();
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->isPrimary());
    EXPECT_EQ(dynamic_cast<ImfTestTile*>(t.get()), nullptr);
    EXPECT_EQ(ImfTestTile::Made.load(), 0);
    // The image's own tile of the same place is another entry.
    IgcSmartPointer<ImfTile> const own = ImfTestAddr(a.get(), 1.0, 0, 0).findCreate();
    EXPECT_NE(own.get(), t.get());
    // The pixel type is part of the key, so both tiles of index 0,0 have their own entry.
    EXPECT_EQ(ImfTestTileEntries(*a), 2);
}

TEST(ImfImageState, TheStandardTileOfAnIndex)
{
    ImfTestLeafPtr a = new ImfTestLeaf(IgcXY(300, 200));
    a->freeze();
    IgcSmartPointer<ImfTile> const t = a->tile(IgcUnitSquare(2, 1), 1.0);
    ASSERT_TRUE(t);
    // Tile 2,1 starts at (2 * 128, 1 * 128) and is clipped to the image, leaving 44 x 72 pixels.
    // Its nominal dimension stays 128 x 128.
    EXPECT_EQ(t->rasRect(), IgcRect(IgcXY(256, 128), IgcXY(300, 200)));
    EXPECT_EQ(t->dim(), IgcXY(128, 128));
}

// What a supplier list holds: "T" and the tile's index for a tile, "S" and
// the rectangle for a solid supplier, "M" for an assembly.
std::string Describe(IgcWorkSupplierList const& list)
{
    // Walks the list in its own order, so the text checks the sequence as well as the kinds. Each
    // entry ends in a space, and so do the expected strings; an unknown supplier shows as a
    // question mark.
    std::ostringstream os;
    for (IgcWorkSupplierNode const* n = list.first(); n != nullptr; n = n->next()) {
        if (auto const* t = dynamic_cast<ImfTile const*>(n->obj_))
            os << "T" << t->xy().x << "," << t->xy().y << " ";
        else if (auto const* s = dynamic_cast<ImfRasSupplierSolid const*>(n->obj_))
            os << "S" << s->addr().rect().mn().x << "," << s->addr().rect().mn().y << "-"
               << s->addr().rect().mx().x << "," << s->addr().rect().mx().y << " ";
        else if (dynamic_cast<ImfRasSupplierMulti const*>(n->obj_) != nullptr)
            os << "M ";
        else
            os << "? ";
    }
    return os.str();
}

// An empty rectangle leaves the area of the spec untouched, which asks for the whole image. With
// both flags at 0 an area over several tiles comes as separate suppliers and not as one assembly.
ImfRasSupplierSpec TilesOnly(IgcRect const& area = IgcRect())
{
    ImfRasSupplierSpec s;
    if (!area.isEmpty())
        s.area = IgcRectArea(area);
    s.singleRaster = 0;
    s.alignedTiles = 0;
    return s;
}

TEST(ImfImageState, SuppliersOfAnAreaAreTilesAndSolidsOutsideInImageOrder)
{
    ImfTestLeafPtr a = new ImfTestLeaf(IgcXY(256, 256));
    a->freeze();
    // What lies beyond the image is covered by solids, placed in the same order as the tiles: for
    // x from -128 to 128 the solid up to 0 comes before the tile. A tile that is partly wanted is
    // listed whole, as the 100 x 100 area shows.
    struct Case {
        char const* name;
        ImfRasSupplierSpec spec;
        std::string expected;
    } const cases[] = {
        {"whole image", TilesOnly(), "T0,0 T1,0 T0,1 T1,1 "},
        {"reaching right", TilesOnly(IgcRect(IgcXY(0, 0), IgcXY(384, 128))), "T0,0 T1,0 S256,0-384,128 "},
        {"left of the image", TilesOnly(IgcRect(IgcXY(-128, 128), IgcXY(128, 256))), "S-128,128-0,256 T0,1 "},
        {"own tile size", TilesOnly(IgcRect(IgcXY(0, 0), IgcXY(100, 100))), "T0,0 "},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcWorkSupplierList list;
        a->getRasSuppliers(list, c.spec);
        EXPECT_EQ(Describe(list), c.expected);
    }

    ImfRasSupplierSpec small = TilesOnly();
    // Half the usual width gives 256 / 64 = 4 columns in 2 rows, so eight tiles, still row by row.
    small.tileDim = IgcXY(64, 128);
    IgcWorkSupplierList list;
    a->getRasSuppliers(list, small);
    EXPECT_EQ(Describe(list), "T0,0 T1,0 T2,0 T3,0 T0,1 T1,1 T2,1 T3,1 ");
    for (IgcWorkSupplierNode const* n = list.first(); n != nullptr; n = n->next())
        EXPECT_EQ(dynamic_cast<ImfTile const*>(n->obj_)->dim(), IgcXY(64, 128));
}

TEST(ImfImageState, SuppliersFollowTheImagesOrder)
{
    ImfTestLeafPtr a = new ImfTestLeaf(IgcXY(256, 256));
    ImfTileAddrSpatialOrder order;
    order.increasingX(false);
    order.increasingY(false);
    // The order has to be in the bag before the freeze, which caches it. Both directions are
    // reversed, but x still varies fastest: 1,1 then 0,1.
    a->ImfNode::props().bag()->set(new IgcBagItem_ImfTileAddrSpatialOrder(IGC_KEY_ID(IgcKey_ImageOrder), order));
    a->freeze();
    IgcWorkSupplierList list;
    a->getRasSuppliers(list, TilesOnly());
    EXPECT_EQ(Describe(list), "T1,1 T0,1 T1,0 T0,0 ");
}

TEST(ImfImageState, OneRasterThatTheTilesDoNotGiveIsAnAssembly)
{
    ImfTestLeafPtr a = new ImfTestLeaf(IgcXY(256, 256));
    a->freeze();
    // A rectangle that matches one tile exactly is served by that tile. A part of a tile, or two
    // tiles together, needs an assembly that copies into one raster.
    struct Case {
        IgcRect rect;
        std::string expected;
    } const cases[] = {
        {IgcRect(IgcXY(0, 0), IgcXY(128, 128)), "T0,0 "},
        {IgcRect(IgcXY(128, 128), IgcXY(256, 256)), "T1,1 "},
        {IgcRect(IgcXY(10, 10), IgcXY(100, 100)), "M "},
        {IgcRect(IgcXY(0, 0), IgcXY(256, 128)), "M "},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.mn().x << "," << c.rect.mn().y);
        IgcSmartPointer<ImfRasSupplier> const s = a->rasSupplier(IrsSpec(IrsPixelType(Irs::RGB), c.rect, 1.0));
        ASSERT_TRUE(s);
        // Describe takes a list, so the single supplier is wrapped in one; s holds it meanwhile.
        IgcWorkSupplierList one;
        one.add(s.get());
        EXPECT_EQ(Describe(one), c.expected);
    }
    // Without a spec the whole image is asked for as one raster. It spans four tiles, hence an
    // assembly.
    IgcSmartPointer<ImfRasSupplier> const whole = a->rasSupplier();
    IgcWorkSupplierList one;
    one.add(whole.get());
    EXPECT_EQ(Describe(one), "M ");
}

// A supply at a scale without levels is refused at once; a scale of 0 used
// to give an assembly that never finished.
TEST(ImfImageState, ASupplyAtAScaleNotPositiveAndFiniteIsRefused)
{
    ImfTestLeafPtr a = new ImfTestLeaf(IgcXY(300, 200));
    a->freeze();
    // NaN compares false with every number, so a check such as s <= 0 alone would let it through;
    // infinity is positive and needs its own check too.
    for (double s : {0.0, -0.0, -1.0, -0.5, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(ImfTestRaises<IgcEx_Unsupported>([&] {
                      a->rasSupplier(IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(10, 10)), s));
                  }),
                  "Unsupported: Raster supply at a scale that is not positive and finite");
    }
}

TEST(ImfImageState, TheFirstCaughtFailureIsRecordedAndPostedOnce)
{
    ImfTestLeafPtr a = new ImfTestLeaf(IgcXY(64, 64));
    a->freeze();
    // The queue is polled below, so anything left in it from before would be taken for this test's
    // exception.
    IgcException::Flush();
    IgcSmartPointer<IgcException> const first(new ImfEx_TileUnavailable(IGC_WHERE));
    IgcSmartPointer<IgcException> const second(new ImfEx_TileUnavailable(IGC_WHERE));

    // Notifying records the failure in the state but posts nothing; catching, used on b below,
    // does both.
    a->notifyException(first);
    EXPECT_TRUE(a->failed());
    EXPECT_EQ(a->exception().get(), first.get());
    EXPECT_TRUE(IgcException::QueueIsEmpty());

    ImfTestLeafPtr b = new ImfTestLeaf(IgcXY(64, 64));
    b->freeze();
    EXPECT_FALSE(b->failed());
    b->catchException(first);
    // The second failure neither replaces the first nor posts again, so one Poll must empty the
    // queue.
    b->catchException(second);
    EXPECT_EQ(b->exception().get(), first.get());
    IgcSmartPointerConst<IgcException> const posted = IgcException::Poll();
    ASSERT_TRUE(posted);
    // What is posted is not the failure itself but a wrapper that names the state and has the
    // failure as its cause.
    auto const* failed = dynamic_cast<ImfEx_StateFailed const*>(posted.get());
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->id(), b->id());
    EXPECT_EQ(posted->cause().get(), first.get());
    // The number is 2 because b is the second state frozen here. what() is not const, hence the
    // cast.
    EXPECT_STREQ(const_cast<IgcException*>(posted.get())->what(), "ImfImageState failure: state sequence number is 2");
    EXPECT_TRUE(IgcException::QueueIsEmpty());
}

TEST(ImfImageState, ADestroyedStateReducesToNothingAndRegistersNothing)
{
    Chain c;
    IgcSmartPointer<ImfTile> const t = ImfTestAddr(c.anchor.get(), 1.0, 3, 3).findCreate();
    ImfTestLeaf* const top = c.top.get();
    top->addSoftRef();  // keeps the memory past the last hard reference
    c.top = nullptr;
    EXPECT_TRUE(top->isZombie());
    EXPECT_EQ(top->destroys, 1);
    // As the last of the chain to be frozen, top had id 3.
    EXPECT_TRUE(ImfImageState::Find(3).isNull());

    ImfTileAddr a = ImfTestAddr(top, 1.0, 3, 3);
    EXPECT_TRUE(a.stateIsZombie());
    // The anchor below could supply this tile, but an ended state no longer walks its chain, and
    // the address keeps naming top.
    EXPECT_TRUE(top->reduce(a).isNull());
    EXPECT_EQ(a.state(), static_cast<ImfImageState*>(top));  // not rewritten
    // Registering a borrowed tile by hand must be ignored too: both the hash and the LRU stay
    // empty.
    top->imp_()->hashSecondary(t, ImfTestAddr(top, 1.0, 3, 3));
    EXPECT_EQ(ImfTestTileEntries(*top), 0);
    EXPECT_EQ(ImfTile_Secondary::Test_LruCount(), 0);

    // A tile asked of it is made but not hooked in: nothing would ever
    // empty that hash again.
    IgcSmartPointer<ImfTile> const orphan = ImfTestAddr(top, 1.0, 0, 0).findCreate();
    EXPECT_TRUE(orphan);
    EXPECT_EQ(ImfTestTileEntries(*top), 0);
    top->delSoftRef();
}

TEST(ImfImageState, DestroyingEmptiesTheHashesAndReleasesThePredecessor)
{
    Chain c;
    // Tile 3,3 comes from the anchor and 0,0 from mid, so top borrows both and has two secondary
    // entries.
    IgcSmartPointer<ImfTile> const kept = ImfTestAddr(c.top.get(), 1.0, 3, 3).findCreate();
    IgcSmartPointer<ImfTile> const own = ImfTestAddr(c.top.get(), 1.0, 0, 0).findCreate();  // the middle state's
    EXPECT_EQ(ImfTestTileEntries(*c.top), 2);
    EXPECT_EQ(ImfTile_Secondary::Test_LruCount(), 2);
    int const anchorHard = c.anchor->hardCount();
    ImfTestLeaf* const mid = c.mid.get();
    mid->addSoftRef();
    c.mid = nullptr;  // still held by the top state and node
    EXPECT_FALSE(mid->isZombie());
    // The end of top cascades: it releases mid, whose last hard reference that was, and mid in
    // turn releases the anchor. The anchor lives on through c, with a lower count.
    c.top = nullptr;
    EXPECT_TRUE(mid->isZombie());
    EXPECT_EQ(ImfTile_Secondary::Test_LruCount(), 0);
    // The tile 0,0 is still held here, yet mid's hash is emptied: an entry goes with its state,
    // not with the tile's last holder.
    EXPECT_EQ(ImfTestTileEntries(*mid), 0);
    EXPECT_LT(c.anchor->hardCount(), anchorHard);
    // The tiles live on with their consumers.
    EXPECT_FALSE(kept->isDead());
    mid->delSoftRef();
}

TEST(ImfImageState, NamesAndPrinting)
{
    ImfTestLeafPtr a = new ImfTestLeaf(IgcXY(64, 64));
    EXPECT_STREQ(a->stateName(), "ImfTestLeaf");
    std::ostringstream os;
    // The leaf is a node as well as a state, so the cast picks the state's printing. A pointer
    // adds its own prefix to the same text, and a null one prints <NULL>.
    os << *static_cast<ImfImageState*>(a.get());
    os << IgcSmartPointerConst<ImfImageState>(a.get());
    os << IgcSmartPointerConst<ImfImageState>();
    EXPECT_EQ(os.str(), "ImfImageState: type ImfTestLeaf\nImfImageStatePtr: ImfImageState: type ImfTestLeaf\n"
                        "ImfImageStatePtr: <NULL>\n");
}

TEST(ImfImageState, TheTrackerSwitchToggles)
{
    // Toggling returns the setting from before the call, so the switch now stands at the opposite
    // of was. The second toggle below puts it back.
    bool const was = ImfImageState::Test_toggleAutoTileTracker();
    EXPECT_EQ(ImfCore_AutoTileTracker(), !was);
    ImfTestLeafPtr a = new ImfTestLeaf(IgcXY(64, 64));
    a->freeze();  // the hook has no effect
    EXPECT_EQ(ImfImageState::Test_toggleAutoTileTracker(), !was);
    EXPECT_EQ(ImfCore_AutoTileTracker(), was);
}

// Work through the scheduler: the module is up for these.
class ImfImageStateWork : public testing::Test {
protected:
    void SetUp() override { ImfCore::Grab(); }
    void TearDown() override
    {
        // Cached tiles are purged while the module is still up, before the Grab of SetUp is given
        // back.
        ImfTestPurgeAll();
        ImfCore::Drop();
    }
};

TEST_F(ImfImageStateWork, WaitingForAllTilesComputesEveryLevel)
{
    // Four levels end at 0.125, which keeps the expected number of runs small. The setting is
    // global and is put back to 20 after the state has gone.
    ImfCore::Test_TileLevels(4);
    {
        ImfTestLeafPtr a = new ImfTestLeaf(IgcXY(300, 200));
        a->freeze();
        ASSERT_TRUE(a->test_waitForAllTiles(IgcPri::Raw(0x30000000)));
        // 1.0: 3 x 2 tiles; 0.5: 2 x 1; 0.25 and 0.125: one each.
        EXPECT_EQ(a->runs.load(), 10);
        EXPECT_EQ(ImfTestTileEntries(*a), 10);
        for (double s : {1.0, 0.5, 0.25, 0.125}) {
            IgcSmartPointer<ImfTile> const t = ImfTestAddr(a.get(), s, 0, 0).find();
            ASSERT_TRUE(t) << s;
            // No one holds these tiles any more; they are found because a computed raster keeps
            // them cached.
            EXPECT_TRUE(t->hasRas()) << s;
        }
    }
    ImfCore::Test_TileLevels(20);
}

// Each tile filled with one grey that depends on its scale; `odd` makes the
// quarter-scale level differ.
ImfTestLeafPtr ScaleGreys(bool odd)
{
    ImfTestLeafPtr a = new ImfTestLeaf(IgcXY(300, 200));
    a->onRun = [odd](ImfTile& t, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) {
        // The greys are 100, 50 and 25 at the first three scales. With odd the quarter gets 7 in
        // place of 25, so two such leaves differ at that level and agree above it.
        int const g = odd && t.scale() == 0.25 ? 7 : static_cast<int>(100 * t.scale());
        t.ras(t.rasSpec()).fill(IrsPixelValue(IrsPixelType(Irs::RGB), 255, g, g, g, 0));
        return 0;
    };
    a->freeze();
    return a;
}

TEST_F(ImfImageStateWork, TheRasterHashCoversTheLevelsAskedFor)
{
    ImfTestLeafPtr const a = ScaleGreys(false);
    ImfTestLeafPtr const same = ScaleGreys(false);
    ImfTestLeafPtr const odd = ScaleGreys(true);
    int const one = a->rasterHash(IgcPow2().n(0));
    // Scale 1 only: 3 x 2 tiles.
    EXPECT_EQ(a->runs.load(), 6);
    EXPECT_EQ(one, same->rasterHash(IgcPow2().n(0)));
    // The odd leaf differs at the quarter, which a hash of scale 1 alone does not reach; the hash
    // down to -2 below does.
    EXPECT_EQ(one, odd->rasterHash(IgcPow2().n(0)));
    // The six tiles of scale 1 are cached from the first hash, so just the new levels run: 9 runs
    // in all and not 15.
    int const three = a->rasterHash(IgcPow2().n(-2));
    // And 2 x 1 at a half, 1 at a quarter.
    EXPECT_EQ(a->runs.load(), 6 + 3);
    EXPECT_NE(three, one);
    EXPECT_EQ(three, same->rasterHash(IgcPow2().n(-2)));
    EXPECT_NE(three, odd->rasterHash(IgcPow2().n(-2)));
    EXPECT_TRUE(IgcException::QueueIsEmpty());
}

TEST_F(ImfImageStateWork, ASpeculativeListBecomesTilesWantedByOneWanter)
{
    ImfTestLeafPtr a = new ImfTestLeaf(IgcXY(300, 200));
    a->freeze();
    ImfTileAddrSpatialList list;
    list.addTail(ImfTileAddrSpatial(1.0, IgcUnitSquare(0, 0), IgcXY(128, 128)));
    // The image is 300 wide, so columns 0 to 2 exist at scale 1. At a half it is 150 wide, which
    // makes the next entry's column 1 valid.
    list.addTail(ImfTileAddrSpatial(1.0, IgcUnitSquare(5, 0), IgcXY(128, 128)));  // outside: skipped
    list.addTail(ImfTileAddrSpatial(0.5, IgcUnitSquare(1, 0), IgcXY(128, 128)));
    a->X_initSpeculativeWork(list);
    // The call takes the addresses out of the list, the skipped one included, and the state keeps
    // the wanter.
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(a->test_wanter().isNull());
    EXPECT_EQ(ImfTestTileEntries(*a), 2);
    IgcSmartPointer<ImfTile> const wanted[] = {ImfTestAddr(a.get(), 1.0, 0, 0).find(),
                                               ImfTestAddr(a.get(), 0.5, 1, 0).find()};
    // Let the wanted tiles finish before the state goes: one finishing after
    // it would stay cached, unreachable, until the purger takes it.
    for (IgcSmartPointer<ImfTile> const& t : wanted) {
        ASSERT_TRUE(t);
        IgcWaiter w(t.get());
        EXPECT_TRUE(w.wait(IgcPri::Raw(0x30000000)));
    }
}

}  // namespace

namespace {

// Two chains over one small LRU: requests through the second evict the
// first's secondary entries while the first chain's top state is torn down.
// Every entry must be unhooked and deleted once (the sanitizers watch).
TEST(ImfImageStateConcurrency, EvictionRacesTheTeardownOfTheEntriesState)
{
    // Four entries are far fewer than the requests below make, so eviction runs nearly all the
    // time.
    ImfTile_Secondary::Test_LruMax(4);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        Chain one;
        Chain two;
        // Rows 1 to 3 lie outside mid's area, so these twelve requests leave secondary entries in
        // the top state. The tiles are dropped at once; the entries do not hold them.
        for (int x = 0; x < 4; ++x)
            for (int y = 1; y < 4; ++y)
                (void)ImfTestAddr(one.top.get(), 1.0, x, y).findCreate();
        // Four workers and this thread, which joins in so that the teardown starts together with
        // the requests.
        std::latch start(5);
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                for (int k = 0; k < 200; ++k) {
                    // Twelve steps of k visit each of the 4 x 3 cells once: x changes at every
                    // step, the row after four. The offset i has the threads begin at different
                    // cells.
                    int const x = (k + i) % 4;
                    int const y = 1 + (k / 4 + i) % 3;
                    IgcSmartPointer<ImfTile> const t = ImfTestAddr(two.top.get(), 1.0, x, y).findCreate();
                    EXPECT_TRUE(t);
                }
            });
        start.arrive_and_wait();
        // The end of top unhooks its entries while the workers evict from the same LRU. This must
        // come before mid is released, since top keeps mid alive.
        one.top = nullptr;
        one.mid = nullptr;
        for (std::thread& t : threads)
            t.join();
        // The limit has to hold again once the threads are done, whichever side removed an entry.
        EXPECT_LE(ImfTile_Secondary::Test_LruCount(), 4);
    }
    // The limit is shared by the whole process and is put back for later tests.
    ImfTile_Secondary::Test_LruMax(8000);
}

// Many threads reduce through a chain at once: every request of one address
// ends at the same tile, registered once in the asking state.
TEST(ImfImageStateConcurrency, ConcurrentReductionSharesOneTilePerAddress)
{
    Chain c;
    int const n = 8;
    std::latch start(n);
    // Held until all are compared: a released tile without raster goes.
    std::vector<std::vector<IgcSmartPointer<ImfTile>>> got(n);
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            for (int k = 0; k < 16; ++k) {
                // Thread i starts at cell 5 * i modulo 16, so thread 1 begins at cell 5, tile 1,1.
                // Each thread appends to its own inner vector.
                int const j = (k + 5 * i) % 16;
                got[i].push_back(ImfTestAddr(c.top.get(), 1.0, j % 4, j / 4).findCreate());
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 16; ++k) {
            // The same formula as in the threads turns slot k back into the address it was asked
            // for.
            int const j = (k + 5 * i) % 16;
            EXPECT_EQ(got[i][k].get(), ImfTestAddr(c.top.get(), 1.0, j % 4, j / 4).find().get()) << i << " " << k;
        }
    EXPECT_EQ(ImfTestTileEntries(*c.top), 16);
    // Of the sixteen addresses, tile 0,0 comes from mid and the other fifteen from the anchor. An
    // entry in mid for a tile that merely passed through would raise the sum above 16.
    EXPECT_EQ(ImfTestTileEntries(*c.anchor) + ImfTestTileEntries(*c.mid), 16);
    EXPECT_EQ(ImfTestTileEntries(*c.mid), 1);
}

}  // namespace

// The solid and the small-raster anchors: their properties, their tiles at
// every scale they serve, the small raster's one shared tile and its
// survival of purges.

#include "ImfCore/ImfAnchor_SmallRas.h"
#include "ImfCore/ImfAnchor_Solid.h"

#include "ImfEndToEndKit.h"

#include "IgcWork/IgcPurger.h"
#include "IgcWork/IgcWaiter.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfRasSupplier.h"
#include "ImfCore/ImfTile.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsCreateIndexed.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdint>
#include <vector>

namespace {

IgcPri Fg() { return IgcWork::Make(3, 1000); }

void PurgeAll() { ImfTestPurgeAll(); }

// Whether the tile holds a raster, read under its state's tile lock, which
// the tile's clean-up on a worker holds while it lets go of the raster.
bool HoldsRaster(ImfRasSupplier const& s)
{
    // The cast is unchecked: pass only suppliers that are tiles, as TilesAt returns for these
    // anchors.
    auto const& t = static_cast<ImfTile const&>(s);
    IgcRWLockerTemplate<IgcRWLock_Static__> hold(&t.stateImp()->tileLockOf(t));
    hold.read();
    return t.hasPurgeableMem();
}

// Purges until the tile has let go of its raster: a released waiter unsticks
// its supplier on a worker, and the purge runs there too, a little later.
// False after 20 seconds.
bool PurgedWithin(ImfRasSupplier const& s)
{
    // 2000 rounds of 10 ms make the 20 seconds. The purge is requested anew in each round because
    // one that arrives while the tile is still stuck leaves it alone.
    for (int i = 0; i < 2000 && HoldsRaster(s); ++i) {
        PurgeAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !HoldsRaster(s);
}

// The module up for one test.
struct Module {
    // Declare it first in a test. Locals are destroyed in reverse order, so waiters, tiles and
    // anchors are released before the destructor purges and drops the module.
    Module() { ImfCore::Grab(); }
    ~Module()
    {
        // The purge comes before the drop, while the module still holds the scheduler up to carry
        // it out.
        PurgeAll();
        ImfCore::Drop();
    }
};

// Every supplier of the whole image at scale s, one a tile.
std::vector<IgcSmartPointer<ImfRasSupplier>> TilesAt(ImfImageState const& state, double s)
{
    ImfRasSupplierSpec spec;
    spec.scale = s;
    spec.singleRaster = 0;
    spec.alignedTiles = 0;
    spec.edgeRepl = 0;
    IgcWorkSupplierList list;
    state.getRasSuppliers(list, spec);
    std::vector<IgcSmartPointer<ImfRasSupplier>> v;
    // Each entry takes its own reference, because the list and its hold on the suppliers end with
    // this function. The cast relies on the state handing out only raster suppliers.
    for (auto i = list.begin(); i != list.end(); ++i)
        v.emplace_back(static_cast<ImfRasSupplier*>(i->obj_));
    return v;
}

// Whether every pixel of r over its rect reads v (colour and alpha).
::testing::AssertionResult AllRead(IrsRasConst const& r, IrsPixelValue const& v)
{
    // The upper corner is exclusive. An empty rect has no pixel to compare and passes, so callers
    // that care about the size check it themselves.
    for (int32_t y = r.rect().mn().y; y < r.rect().mx().y; ++y)
        for (int32_t x = r.rect().mn().x; x < r.rect().mx().x; ++x)
            if (!(r.pixelValue(IgcUnitSquare(x, y)) == v))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " reads " << r.pixelValue({x, y});
    return ::testing::AssertionSuccess();
}

IrsPixelValue Rgb(int r, int g, int b) { return IrsPixelValue(IrsPixelType(Irs::RGB), r, g, b, 0, 0); }

// ---- solid anchor -------------------------------------------------------------

TEST(ImfAnchor_Solid, PropertiesFromTheRectAndTheValue)
{
    // The corners (10, 20) and (110, 70) give position (10, 20) and size 100 by 50. The delta area
    // is expected at the origin, since the position is kept apart from the pixels.
    ImfAnchor_Solid::Ptr const a = ImfAnchor_Solid::Create(IgcRect(IgcXY(10, 20), IgcXY(110, 70)), Rgb(1, 2, 3));
    a->freeze();
    EXPECT_EQ(a->props().position(), IgcXY(10, 20));
    EXPECT_EQ(a->props().dim(), IgcXY(100, 50));
    EXPECT_EQ(a->props().pixelType().id(), Irs::RGB);
    EXPECT_TRUE(a->isAnchorState());
    EXPECT_EQ(a->deltaArea(), IgcRectArea(IgcRect(IgcXY(0, 0), IgcXY(100, 50))));
}

TEST(ImfAnchor_Solid, CornersTheWrongWayRoundNameTheSameImage)
{
    // FromCorners receives the larger corner first, and the image must come out with the same
    // position and size as in the test before.
    ImfAnchor_Solid::Ptr const a =
        ImfAnchor_Solid::Create(IgcRect::FromCorners(IgcXY(110, 70), IgcXY(10, 20)), Rgb(1, 2, 3));
    a->freeze();
    EXPECT_EQ(a->props().position(), IgcXY(10, 20));
    EXPECT_EQ(a->props().dim(), IgcXY(100, 50));
}

TEST(ImfAnchor_Solid, EveryTileAtEveryServedScaleHoldsTheValue)
{
    Module const m;
    IrsPixelValue const v = Rgb(10, 200, 30);
    // 300 x 200: three by two tiles at 1, partial at the right and bottom.
    ImfAnchor_Solid::Ptr const a = ImfAnchor_Solid::Create(IgcRect(IgcXY(10, 20), IgcXY(310, 220)), v);
    a->freeze();
    std::vector<double> scales = {0.75, 0.3};  // one whole-image tile each, derived from finer levels
    // Halving keeps each scale an exact power of two, so the comparison with tileScaleMin includes
    // the smallest scale itself.
    for (double s = 1.0; s >= a->tileScaleMin(); s /= 2)
        scales.push_back(s);
    for (double s : scales) {
        SCOPED_TRACE(s);
        std::vector<IgcSmartPointer<ImfRasSupplier>> const tiles = TilesAt(*a, s);
        IgcXY const d = a->props().dim(s);
        IgcXY const step = a->tileDim(s);
        // Rounds up, so that a partial tile at the right or bottom edge counts as one. With a step
        // of 128, for example, 300 by 200 gives (300 + 127) / 128 = 3 across and (200 + 127) / 128
        // = 2 down.
        ASSERT_EQ(tiles.size(), size_t(((d.x + step.x - 1) / step.x) * ((d.y + step.y - 1) / step.y)));
        for (auto const& t : tiles) {
            // The waiter stays in scope while the pixels are read: it keeps the tile stuck, and a
            // tile that is not stuck may lose its raster to a purge.
            IgcWaiter w(t.get());
            ASSERT_TRUE(w.wait(Fg()));
            EXPECT_TRUE(AllRead(t->ras(), v));
        }
    }
}

TEST(ImfAnchor_Solid, AValueOfAPixelTypeIsZeroInColourAndAlpha)
{
    Module const m;
    for (Irs::PixelTypeId id : {Irs::RGB, Irs::BW, Irs::CMYK, Irs::RGBU}) {
        IrsPixelType const t(id);
        SCOPED_TRACE(t);
        // Creating the anchor from a pixel type alone, with no value, stands for zero in every
        // component, alpha included. The 40 by 30 image fits in one tile.
        ImfAnchor_Solid::Ptr const a = ImfAnchor_Solid::Create(IgcRect(IgcXY(0, 0), IgcXY(40, 30)), t);
        a->freeze();
        EXPECT_TRUE(a->value().isZero());
        EXPECT_TRUE(a->value().hasZeroAlpha());
        EXPECT_EQ(a->props().pixelType().id(), id);
        std::vector<IgcSmartPointer<ImfRasSupplier>> const tiles = TilesAt(*a, 1.0);
        ASSERT_EQ(tiles.size(), 1u);
        IgcWaiter w(tiles[0].get());
        ASSERT_TRUE(w.wait(Fg()));
        EXPECT_TRUE(AllRead(tiles[0]->ras(), IrsPixelValue(t)));
    }
}

TEST(ImfAnchor_Solid, TilesArePurgedAndMadeAgain)
{
    Module const m;
    ImfAnchor_Solid::Ptr const a = ImfAnchor_Solid::Create(IgcRect(IgcXY(0, 0), IgcXY(100, 100)), Rgb(7, 8, 9));
    a->freeze();
    IgcSmartPointer<ImfRasSupplier> const t = TilesAt(*a, 1.0).at(0);
    {
        // The block ends the waiter's hold on the tile. Were the waiter still alive, the purge
        // below would balk and PurgedWithin would run to its time-out.
        IgcWaiter w(t.get());
        ASSERT_TRUE(w.wait(Fg()));
    }
    ASSERT_TRUE(HoldsRaster(*t));
    ASSERT_TRUE(PurgedWithin(*t));
    // A new wait on the same supplier object must compute the raster afresh, with the same value
    // as before.
    IgcWaiter w(t.get());
    ASSERT_TRUE(w.wait(Fg()));
    EXPECT_TRUE(AllRead(t->ras(), Rgb(7, 8, 9)));
}

// ---- small-raster anchor ------------------------------------------------------

// 8-bit RGB over (5, 5)-(69, 37), every pixel different.
IrsRas SmallSource()
{
    // Starts at (5, 5) rather than the origin, so that a test notices when an anchor mixes up
    // image and raster coordinates. The size is 64 by 32.
    IgcRect const r(IgcXY(5, 5), IgcXY(69, 37));
    IrsRas ras = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), r, 1.0), {});
    IrsBuf* const b = ras.buf().get();
    IrsBufSolid v;
    for (int32_t y = r.mn().y; y < r.mx().y; ++y)
        for (int32_t x = r.mn().x; x < r.mx().x; ++x) {
            // The mask keeps each component within 8 bits. At (5, 5) the values are 185 + 55 =
            // 240, then 25 + 355 = 380, masked to 124, and 0.
            v.setInt(IgcDtBit8Id, (x * 37 + y * 11) & 255, (x * 5 + y * 71) & 255, (x ^ y) * 3 & 255, 0, 0);
            // The buffer has its own coordinates, reached by adding the raster's offset to the
            // image position.
            b->set(IgcUnitSquare(x + ras.offset().x, y + ras.offset().y), v);
        }
    return ras;
}

TEST(ImfAnchor_SmallRas, PropertiesAndTheRasterMovedToTheOrigin)
{
    IrsRas const src = SmallSource();
    ImfAnchor_SmallRas::Ptr const a = ImfAnchor_SmallRas::Create(src);
    a->freeze();
    EXPECT_EQ(a->props().position(), IgcXY(5, 5));
    EXPECT_EQ(a->props().dim(), IgcXY(64, 32));
    EXPECT_EQ(a->props().pixelType().id(), Irs::RGB);
    EXPECT_EQ(a->ras().rect(), IgcRect(IgcXY(0, 0), IgcXY(64, 32)));
    // Equal buffer pointers show that moving the raster to the origin copies no pixels. Source
    // pixel (5, 5) is read at (0, 0), and (68, 36) at (63, 31).
    EXPECT_EQ(a->ras().bufRawConst(), src.bufRawConst());
    EXPECT_TRUE(a->ras().pixelValue({0, 0}) == src.pixelValue({5, 5}));
    EXPECT_TRUE(a->ras().pixelValue({63, 31}) == src.pixelValue({68, 36}));
}

TEST(ImfAnchor_SmallRas, ARasterWithoutBufferIsRefused)
{
    try {
        ImfAnchor_SmallRas::Create(IrsRas());
        FAIL() << "no refusal";
    } catch (IgcException* e) {
        // The exception is thrown as a pointer, so the handler has to take a reference for it to
        // be released.
        IgcSmartPointerConst<IgcException> const hold(e);
        EXPECT_STREQ(e->what(), "Unsupported: IrsRas with no underlying buffer");
    }
}

TEST(ImfAnchor_SmallRas, ScaleHandlingAndOneTileAtEveryScale)
{
    ImfAnchor_SmallRas::Ptr const a = ImfAnchor_SmallRas::Create(SmallSource());
    a->freeze();
    struct Case {
        double scale;
        int handling;
    } const cases[] = {{1.0, 0}, {0.5, 1}, {0.75, 1}, {std::ldexp(1.0, -19), 1}, {2.0, 3}, {1.5, 3}};
    // Scale 1 is answered with 0, smaller scales with 1 and larger ones with 3. Tile sizes are
    // compared only up to scale 1, where one tile covers the whole scaled image: 64 by 32 becomes
    // 32 by 16 at one half.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(a->scaleHandling(c.scale), c.handling);
        if (c.scale <= 1.0) {
            EXPECT_EQ(a->tileDim(c.scale), a->props().dim(c.scale));
        }
    }
    EXPECT_EQ(a->tileDim_(0.5), IgcXY(32, 16));
}

TEST(ImfAnchor_SmallRas, TheScaleOneTileSharesTheBufferAndSurvivesPurging)
{
    Module const m;
    IrsRas const src = SmallSource();
    ImfAnchor_SmallRas::Ptr const a = ImfAnchor_SmallRas::Create(src);
    a->freeze();
    // A purgeable neighbour shows that the purge did run.
    ImfAnchor_Solid::Ptr const solid = ImfAnchor_Solid::Create(IgcRect(IgcXY(0, 0), IgcXY(64, 32)), Rgb(1, 1, 1));
    solid->freeze();
    IgcSmartPointer<ImfRasSupplier> const other = TilesAt(*solid, 1.0).at(0);
    {
        // The neighbour is computed and then released, so that it holds a raster which a purge is
        // free to take.
        IgcWaiter w(other.get());
        ASSERT_TRUE(w.wait(Fg()));
    }

    std::vector<IgcSmartPointer<ImfRasSupplier>> const tiles = TilesAt(*a, 1.0);
    ASSERT_EQ(tiles.size(), 1u);
    auto* const t = dynamic_cast<ImfTile_SmallRas*>(tiles[0].get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->dim(), IgcXY(64, 32));
    // The tile refers to the anchor's buffer instead of owning one, so it offers the purger
    // nothing to free.
    EXPECT_FALSE(t->hasPurgeableMem());
    EXPECT_EQ(t->rasRaw().bufRawConst(), src.bufRawConst());

    // Only once the neighbour has lost its raster is it certain that a purge has run; without
    // that, the checks on the small tile could pass for want of any purge.
    ASSERT_TRUE(PurgedWithin(*other));
    PurgeAll();
    ASSERT_TRUE(t->hasRas());
    EXPECT_EQ(t->rasRaw().bufRawConst(), src.bufRawConst());
    IgcWaiter w(t);
    ASSERT_TRUE(w.wait(Fg()));  // done from its creation: nothing to run
    // The pointer is compared again after the wait, to show that waiting did not replace the
    // shared buffer with a computed one.
    EXPECT_EQ(t->ras().bufRawConst(), src.bufRawConst());
    EXPECT_EQ(t->ras().rect(), IgcRect(IgcXY(0, 0), IgcXY(64, 32)));
}

TEST(ImfAnchor_SmallRas, TheHalfScaleTileIsTheTwoByTwoMean)
{
    Module const m;
    IrsRas const src = SmallSource();
    ImfAnchor_SmallRas::Ptr const a = ImfAnchor_SmallRas::Create(src);
    a->freeze();
    std::vector<IgcSmartPointer<ImfRasSupplier>> const tiles = TilesAt(*a, 0.5);
    ASSERT_EQ(tiles.size(), 1u);
    IgcWaiter w(tiles[0].get());
    ASSERT_TRUE(w.wait(Fg()));
    IrsRasConst const r = tiles[0]->ras();
    ASSERT_EQ(r.rect(), IgcRect(IgcXY(0, 0), IgcXY(32, 16)));
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            IrsPixelValue const got = r.pixelValue({x, y});
            for (int c = 0; c < 3; ++c) {
                // The source is still addressed from (5, 5), so output pixel (31, 15) averages
                // columns 67 and 68 with rows 35 and 36, the last ones. Adding 2 before dividing
                // rounds halves up: a sum of 10 gives 3, a sum of 9 gives 2.
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += src.pixelValue({5 + 2 * x + dx, 5 + 2 * y + dy}).color().c(c);
                ASSERT_EQ(got.color().c(c), (sum + 2) / 4) << x << "," << y << " component " << c;
            }
        }
}

// An 8-bit index image over (0, 0)-(40, 24) with a 256-entry RGB map,
// index (x * 7 + y * 3) mod 256.
IrsRas IndexSource()
{
    // The map is a raster of 256 by 1 with entry i at column i. Entry 100 is (100, 155, 44), the
    // last from 300 masked to 8 bits.
    IrsRas const cm = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(256, 1)), 1.0), {});
    for (int i = 0; i < 256; ++i)
        cm.fill(IgcRect(IgcXY(i, 0), IgcXY(i + 1, 1)), i, 255 - i, (3 * i) & 255, 0, 0);
    IgcRect const r(IgcXY(0, 0), IgcXY(40, 24));
    IrsRas const ras = IrsCreateIndexed(IrsSpec(IrsPixelType(Irs::Index), r, 1.0), cm, {});
    IrsBufSolid v;
    for (int32_t y = 0; y < r.mx().y; ++y)
        for (int32_t x = 0; x < r.mx().x; ++x) {
            // Only the first component carries the index. At (39, 23) it is 273 + 69 = 342, masked
            // to 86.
            v.setInt(IgcDtBit8Id, (x * 7 + y * 3) & 255, 0, 0, 0, 0);
            ras.buf()->set(IgcUnitSquare(x + ras.offset().x, y + ras.offset().y), v);
        }
    return ras;
}

// Index images are pulled through the graph like any other: a request
// inside the image gives its samples, the pixels a request has outside the
// image read index 0, and a reduced view takes the first sample of each
// block (index numbers are never averaged).
TEST(ImfAnchor_SmallRas, AnIndexImageIsPulledThroughTheGraph)
{
    Module const m;
    IrsRas const src = IndexSource();
    ImfAnchor_SmallRas::Ptr const a = ImfAnchor_SmallRas::Create(src);
    a->freeze();
    IrsPixelType const t(Irs::Index);
    // The requests cover the whole image, a part of it, a rect that overhangs it on all four
    // sides, and the whole image at a half and a quarter scale.
    struct Case {
        IgcRect rect;
        double scale;
    } const cases[] = {{IgcRect(IgcXY(0, 0), IgcXY(40, 24)), 1.0},
                       {IgcRect(IgcXY(3, 2), IgcXY(17, 20)), 1.0},
                       {IgcRect(IgcXY(-4, -3), IgcXY(45, 26)), 1.0},
                       {IgcRect(IgcXY(0, 0), IgcXY(20, 12)), 0.5},
                       {IgcRect(IgcXY(0, 0), IgcXY(10, 6)), 0.25}};
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rect << " at " << c.scale);
        IgcSmartPointer<ImfRasSupplier> const sup = a->rasSupplier(IrsSpec(t, c.rect, c.scale));
        IgcWaiter w(sup.get());
        ASSERT_TRUE(w.wait(Fg())) << (w->exception() ? w->exception()->what() : "not done");
        IrsRasConst const r = sup->ras();
        // The result must still hold indices; had it been converted through the map, the
        // comparison of component 0 below would mean nothing.
        ASSERT_EQ(r.bufRawConst()->pixelType().id(), Irs::Index);
        // Exact for the scales used here, giving 1, 2 and 4.
        int const f = int(1.0 / c.scale);
        for (int32_t y = c.rect.mn().y; y < c.rect.mx().y; ++y)
            for (int32_t x = c.rect.mn().x; x < c.rect.mx().x; ++x) {
                bool const inside = x >= 0 && y >= 0 && x < 40 / f && y < 24 / f;
                // At scale 0.5 pixel (3, 2) expects 2 * 3 * 7 + 2 * 2 * 3 = 54, the index stored
                // at source pixel (6, 4), which is the top left of its block. Outside the image
                // the expected index is 0.
                int const want = inside ? (f * x * 7 + f * y * 3) & 255 : 0;
                ASSERT_EQ(r.pixelValue({x, y}).color().c(0), want) << x << "," << y;
            }
    }
}

TEST(ImfAnchorDeathTest, TheSmallRasterTileRunStopsTheProcess)
{
    Module const m;
    ImfAnchor_SmallRas::Ptr const a = ImfAnchor_SmallRas::Create(SmallSource());
    a->freeze();
    IgcSmartPointer<ImfRasSupplier> const t = TilesAt(*a, 1.0).at(0);
    // An empty list supplies matching begin and end iterators; the run is expected to stop before
    // it needs any supplier.
    IgcWorkSupplierList none;
    auto run = [&] {
        // Flushing comes before the redirection, so that text still buffered for standard output
        // does not reach standard error and precede the message, which the pattern anchors at the
        // start.
        std::fflush(stdout);
        // EXPECT_DEATH matches what the child process writes to standard error, so descriptor 1 is
        // made to point there. This happens in the child and leaves the parent's output as it was.
        dup2(2, 1);  // the stop writes to standard output
        a->tileRun(*static_cast<ImfTile*>(t.get()), none.begin(), none.end());
    };
    EXPECT_DEATH(run(), "^Unrecoverable condition at ImfAnchor_SmallRas \\(72\\)");
}

// Both kinds of anchor answer clone with a null pointer, so code that clones states has to check
// the result before using it.
TEST(ImfAnchor, NeitherAnchorIsCloned)
{
    EXPECT_TRUE(ImfAnchor_Solid::Create(IgcRect(IgcXY(0, 0), IgcXY(8, 8)), Rgb(1, 2, 3))->clone().isNull());
    EXPECT_TRUE(ImfAnchor_SmallRas::Create(SmallSource())->clone().isNull());
}

TEST(ImfAnchor, FileOperationsOfAnAnchorDoNothing)
{
    ImfAnchor_Solid::Ptr const a = ImfAnchor_Solid::Create(IgcRect(IgcXY(0, 0), IgcXY(8, 8)), Rgb(1, 2, 3));
    a->freeze();
    // The calls are made on a frozen anchor, with a name that need not exist, and must return and
    // leave it frozen.
    a->closeFile();
    a->openFile();
    a->fileRenamed("elsewhere");
    EXPECT_TRUE(a->isFrozen());
}

}  // namespace

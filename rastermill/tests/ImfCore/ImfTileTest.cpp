// Tiles: construction, the generic parts of their runs (forced solid,
// failed and zombie fills, non-primary conversion, background copy),
// supply specs and conversion, finalizing, purging, delivery and dumps.

#include "ImfTileTestKit.h"

#include "Igc/IgcLogEvent.h"
#include "IgcWork/IgcPurger.h"
#include "IgcMath/IgcMat3x2.h"
#include "IrsOp/IrsOpAffine.h"
#include "IrsOp/IrsScale.h"
#include "ImfCore/ImfException.h"
#include "Irs/IrsBuf_Solid.h"
#include "Irs/IrsDebugColor.h"

#include <sstream>
#include <thread>

namespace ImfTileTest {
namespace {

class ImfTileF : public testing::Test {
protected:
    void TearDown() override
    {
        Imf_DebugForceSolidTiles.store(0);
        Imf_DebugTileOutlineOn.store(0);
    }
    Module mod_;
};

TEST_F(ImfTileF, AtAScaleWithoutDataTheTileIsNotMade)
{
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    int const was = ImfCore::SupportUpsampling_.load();
    ImfCore::SupportUpsampling_.store(0);
    EXPECT_EQ(Raises<ImfEx_TileUnavailable>([&] { IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 2.0, 0, 0))); }),
              "Tile cannot be created.");
    ImfCore::SupportUpsampling_.store(1);
    IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 2.0, 0, 0)));
    EXPECT_EQ(t->scale(), 2.0);
    ImfCore::SupportUpsampling_.store(was);
}

TEST_F(ImfTileF, ForcedSolidTilesCompleteWithZeroAndFullAlphaWithoutRunning)
{
    Imf_DebugForceSolidTiles.store(1);
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    // A primary edge tile and a non-primary one (another pixel type).
    for (Irs::PixelTypeId pt : {Irs::RGB, Irs::BW}) {
        SCOPED_TRACE(pt);
        IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 1.0, 2, 1, IgcXY(128, 128), pt)));
        ASSERT_TRUE(RunToDone(t.get()));
        IrsRasConst const r = t->ras();
        EXPECT_EQ(r.rect(), IgcRect(IgcXY(256, 128), IgcXY(300, 200)));
        IrsPixelValue const black(IrsPixelType(pt), 0, 0, 0, 0, 0);
        EXPECT_TRUE(At(r, 256, 128) == black);
        EXPECT_TRUE(At(r, 299, 199) == black);
    }
    EXPECT_EQ(s->runs.load(), 0);
    EXPECT_TRUE(s->specs.empty());
}

TEST_F(ImfTileF, TilesOfFailedAndZombieStatesAreFilledWithTheirColour)
{
    struct Case {
        char const* name;
        bool zombie;
        Irs::PixelTypeId pt;
        bool hasRas;
        IrsPixelValue expected;
    } const cases[] = {
        {"failed RGB", false, Irs::RGB, true, IrsPixelValue(IrsPixelType(Irs::RGB), 0, 204, 153, 0, 0)},
        {"zombie RGB", true, Irs::RGB, true, IrsPixelValue(IrsPixelType(Irs::RGB), 0, 255, 100, 0, 0)},
        // 8-bit samples widen to 16 bits as v * 257.
        {"failed RGB16", false, Irs::RGB16, true,
         IrsPixelValue(IrsPixelType(Irs::RGB16), 0, 204 * 257, 153 * 257, 0, 0)},
        {"failed matte", false, Irs::Matte, false, IrsPixelValue()},
        {"zombie matte", true, Irs::Matte, false, IrsPixelValue()},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
        IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 1.0, 0, 0, IgcXY(128, 128), c.pt)));
        if (c.zombie)
            s = nullptr;
        else
            s->notifyException(IgcSmartPointer<IgcException>(new IgcException(IGC_WHERE)));
        ASSERT_EQ(t->stateIsZombie(), c.zombie);
        ASSERT_TRUE(RunToDone(t.get()));
        EXPECT_EQ(t->hasRas(), c.hasRas);
        if (c.hasRas) {
            EXPECT_TRUE(At(t->ras(), 0, 0) == c.expected);
            EXPECT_TRUE(At(t->ras(), 127, 127) == c.expected);
        }
        if (s) {
            EXPECT_EQ(s->runs.load(), 0);
        }
    }
}

// A failing run is recorded in the state, with a consumer told of it (and
// not posted) or without one; the state's next tile is then filled with the
// failed colour.
TEST_F(ImfTileF, AFailingRunFailsTheStateAndLaterTilesTakeTheFailedColour)
{
    for (bool consumer : {true, false}) {
        SCOPED_TRACE(consumer);
        IgcException::Flush();
        IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
        s->onRun = [](ImfTile&, Iter, Iter) -> int { throw new IgcException(IGC_WHERE, "run failed"); };
        IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 1.0, 0, 0)));
        if (consumer) {
            EXPECT_FALSE(RunToDone(t.get()));
        } else {
            t->pri(Pri());
            StepAll();
            t->priReset();
        }
        EXPECT_EQ(s->runs.load(), 1);
        EXPECT_TRUE(s->failed());
        if (consumer) {
            EXPECT_TRUE(IgcException::QueueIsEmpty());
        }

        IgcSmartPointer<ImfTile> next(new ImfTile(Addr(s.get(), 1.0, 1, 0)));
        ASSERT_TRUE(RunToDone(next.get()));
        EXPECT_EQ(s->runs.load(), 1);
        EXPECT_TRUE(At(next->ras(), 130, 3) == IrsPixelValue(IrsPixelType(Irs::RGB), 0, 204, 153, 0, 0));
    }
}

// The graph tells a failing tile of its failure before it hands it to the
// tile's catchException: a tile nobody consumes still has its state post
// exactly one state failure, caused by the run's own exception; a consumed
// tile leaves the failure to its consumer and posts nothing.
TEST_F(ImfTileF, AFailingTileWithoutConsumerPostsOneStateFailure)
{
    for (bool consumer : {false, true}) {
        SCOPED_TRACE(consumer);
        IgcException::Flush();
        IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
        IgcException* thrown = nullptr;
        s->onRun = [&](ImfTile&, Iter, Iter) -> int {
            thrown = new IgcException(IGC_WHERE, "run failed");
            throw thrown;
        };
        IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 1.0, 0, 0)));
        if (consumer) {
            EXPECT_FALSE(RunToDone(t.get()));
        } else {
            t->pri(Pri());
            StepAll();
            t->priReset();
        }
        ASSERT_EQ(s->runs.load(), 1);
        ASSERT_TRUE(s->failed());
        EXPECT_EQ(s->exception().get(), thrown);
        if (consumer) {
            EXPECT_TRUE(IgcException::QueueIsEmpty());
            continue;
        }
        IgcSmartPointerConst<IgcException> const posted = IgcException::Poll();
        ASSERT_TRUE(posted);
        auto const* failed = dynamic_cast<ImfEx_StateFailed const*>(posted.get());
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->id(), s->id());
        EXPECT_EQ(posted->cause().get(), thrown);
        EXPECT_TRUE(IgcException::QueueIsEmpty());
    }
}

// A tile filled for a failed state is marked with the state's failure, and
// a tile made from a marked supply takes the mark, though its own state has
// not failed: whoever saves the pixels learns they are not the image's.
TEST_F(ImfTileF, ATileShowingAFailureIsMarkedWithIt)
{
    IgcSmartPointer<IgcException> const e(new IgcException(IGC_WHERE, "tile unreadable"));
    {
        IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
        IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 1.0, 0, 0)));
        s->notifyException(e);
        ASSERT_TRUE(RunToDone(t.get()));
        EXPECT_EQ(t->failedFrom().get(), e.get());
    }
    for (bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "a marked supply" : "unmarked supplies");
        IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
        std::vector<IgcSmartPointer<RasSupplier>> made;
        s->supply = [&](IgcWorkSupplierList& l, ImfRasSupplierSpec const& spec) {
            IgcRect const b = spec.area.rect();
            int const mid = b.mn().x + static_cast<int>(b.width() / 2);
            for (IgcRect const& r : {IgcRect(b.mn(), IgcXY(mid, b.mx().y)), IgcRect(IgcXY(mid, b.mn().y), b.mx())}) {
                made.emplace_back(new RasSupplier(Pattern(Irs::RGB, r)));
                l.add(made.back().get());
            }
            if (marked)
                made.back()->failedFrom(e);
        };
        IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 1.0, 1, 0, IgcXY(128, 128), Irs::RGB16)));
        ASSERT_TRUE(RunToDone(t.get()));
        EXPECT_FALSE(s->failed());
        EXPECT_EQ(t->failedFrom().get(), marked ? e.get() : nullptr);
        EXPECT_EQ(t->isFailedFrom(), marked);
    }
}

// A non-primary tile of another pixel type takes the state's own tiles
// over its rect, one run each, converting every one into its raster.
TEST_F(ImfTileF, NonPrimaryOfAnotherTypeConvertsEachSupplier)
{
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    std::vector<IgcSmartPointer<RasSupplier>> made;
    s->supply = [&](IgcWorkSupplierList& l, ImfRasSupplierSpec const& spec) {
        // Two halves of the wanted rect, as two tiles would give them.
        IgcRect const b = spec.area.rect();
        int const mid = b.mn().x + static_cast<int>(b.width() / 2);
        for (IgcRect const& r : {IgcRect(b.mn(), IgcXY(mid, b.mx().y)), IgcRect(IgcXY(mid, b.mn().y), b.mx())}) {
            made.emplace_back(new RasSupplier(Pattern(Irs::RGB, r)));
            l.add(made.back().get());
        }
    };
    IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 1.0, 1, 0, IgcXY(128, 128), Irs::RGB16)));
    ASSERT_FALSE(t->isPrimary());
    ASSERT_TRUE(RunToDone(t.get()));
    ASSERT_EQ(s->specs.size(), 1u);
    ImfRasSupplierSpec const& spec = s->specs[0];
    EXPECT_EQ(spec.pixelType, Irs::RGB);
    EXPECT_EQ(spec.scale, 1.0);
    EXPECT_EQ(spec.area.rect(), IgcRect(IgcXY(128, 0), IgcXY(256, 128)));
    EXPECT_EQ(spec.singleRaster, 0);
    EXPECT_EQ(spec.alignedTiles, 0);
    EXPECT_FALSE(t->isConverting());
    EXPECT_EQ(s->runs.load(), 0);
    for (IgcSmartPointer<RasSupplier> const& m : made)
        EXPECT_EQ(m->runs.load(), 1);
    IrsRasConst const r = t->ras();
    EXPECT_EQ(r.bufRawConst()->pixelType(), IrsPixelType(Irs::RGB16));
    for (IgcXY p : {IgcXY(128, 0), IgcXY(191, 127), IgcXY(192, 0), IgcXY(255, 127)}) {
        int const v = (p.x * 7 + p.y * 13) & 0xff;
        EXPECT_TRUE(At(r, p.x, p.y) == IrsPixelValue(IrsPixelType(Irs::RGB16), v * 257, (255 - v) * 257, (v / 2) * 257, 0, 0))
            << p;
    }
}

// Encoding 0 from a state whose tiles are encoded: the one encoded supply
// that is exactly the tile is taken and decoded.
TEST_F(ImfTileF, ANonPrimaryTileWithNothingToConvertIsDoneNotConverting)
{
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    s->supply = [](IgcWorkSupplierList&, ImfRasSupplierSpec const&) {};
    IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 1.0, 0, 0, IgcXY(128, 128), Irs::RGB16)));
    ASSERT_TRUE(RunToDone(t.get()));
    EXPECT_FALSE(t->isConverting());
    EXPECT_FALSE(t->hasRas());
}

TEST_F(ImfTileF, AnEncodedSupplyIsTakenAndDecoded)
{
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    s->encoding = ImfTileAddr::EncodingJpeg_Quality_75;
    IgcRect const rect(IgcXY(0, 0), IgcXY(128, 128));
    IrsRas const plain = Pattern(Irs::RGB, rect);
    IgcSmartPointer<RasSupplier> sup(new RasSupplier(Encoded(plain)));
    s->supply = [&](IgcWorkSupplierList& l, ImfRasSupplierSpec const&) { l.add(sup.get()); };
    IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 1.0, 0, 0)));
    ASSERT_FALSE(t->isPrimary());
    ASSERT_TRUE(RunToDone(t.get()));
    ASSERT_EQ(s->specs.size(), 1u);
    EXPECT_EQ(s->specs[0].encoding, ImfTileAddr::EncodingJpeg_Quality_75);
    EXPECT_EQ(s->specs[0].singleRaster, 1);
    IrsRasConst const r = t->ras();
    EXPECT_FALSE(r.bufRawConst()->isEncoded());
    EXPECT_EQ(r.rect(), rect);
    EXPECT_EQ(r.test_hash(), plain.test_hash());
}

// A tile whose encoding the encoded supplier tile fits keeps the shared
// encoded store.
TEST_F(ImfTileF, AFittingEncodedSupplierTileIsShared)
{
    FakeJpegCodec codec;
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    IgcSmartPointer<ImfTile> src(new ImfTile(Addr(s.get(), 1.0, 0, 0, IgcXY(128, 128), Irs::RGB,
                                                  ImfTileAddr::EncodingJpeg_Unspecified)));
    IrsRas const enc = Encoded(Pattern(Irs::RGB, src->rasRect()));
    src->ras(enc);
    IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 1.0, 0, 0, IgcXY(128, 128), Irs::RGB,
                                                ImfTileAddr::EncodingJpeg_Quality_50)));
    IgcWorkSupplierList l;
    l.add(src.get());
    t->autoSupplyConvert(l.begin(), l.end());
    EXPECT_EQ(t->rasRaw().bufRawConst(), enc.bufRawConst());
}

TEST_F(ImfTileF, SupplySpecOfAWholeImageTileBetweenLevels)
{
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    // The shape tnDimBounds gives at 0.75: the whole image as one tile.
    ImfTileAddr a = Addr(s.get(), 0.75, 0, 0, IgcXY(225, 150));
    ASSERT_EQ(s->scaleHandling(0.75), ImfImageState::TileDownsample);
    IgcSmartPointer<ImfTile> t(new ImfTile(a));
    ImfRasSupplierSpec spec;
    t->getSupplySpec(spec, s.get());
    EXPECT_EQ(spec.scale, 1.0);
    EXPECT_EQ(spec.singleRaster, 1);
    EXPECT_EQ(spec.alignedTiles, 0);
    // (0, 0)-(225, 150) times 4/3, rounded outward.
    EXPECT_EQ(spec.area.rect(), IgcRect(IgcXY(0, 0), IgcXY(300, 200)));

    // Asked of another state, the tile's own scale stays.
    IgcSmartPointer<TState> other = Frozen(IgcXY(300, 200));
    ImfRasSupplierSpec fromOther;
    t->getSupplySpec(fromOther, other.get());
    EXPECT_EQ(fromOther.scale, 0.75);

    // An up-sampled level is supplied from full scale.
    int const was = ImfCore::SupportUpsampling_.load();
    ImfCore::SupportUpsampling_.store(1);
    IgcSmartPointer<ImfTile> up(new ImfTile(Addr(s.get(), 2.0, 0, 0)));
    ImfRasSupplierSpec upSpec;
    up->getSupplySpec(upSpec, s.get());
    EXPECT_EQ(upSpec.scale, 1.0);
    EXPECT_EQ(upSpec.area.rect(), IgcRect(IgcXY(0, 0), IgcXY(64, 64)));
    ImfCore::SupportUpsampling_.store(was);
}

TEST_F(ImfTileF, SupplySpecsForEachScaleRatio)
{
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    struct Case {
        char const* name;
        double tileScale, supplyScale;
        IgcXY dim;
        int x, y;
        Irs::PixelTypeId pt;
        IgcRect area;
        int singleRaster, alignedTiles, edgeRepl, halving;
        IgcXY tileDim;
    } const cases[] = {
        // Same scale, the state's own shape: one aligned raster.
        {"same", 1.0, 1.0, {128, 128}, 2, 1, Irs::RGB, IgcRect(IgcXY(256, 128), IgcXY(300, 200)), 1, 1, 1, 0, {0, 0}},
        // Same scale, another tile size: cut in the state's size.
        {"other size", 1.0, 1.0, {64, 64}, 1, 1, Irs::RGB, IgcRect(IgcXY(64, 64), IgcXY(128, 128)), 0, 0, 1, 0,
         {128, 128}},
        // Same scale, another type: no single raster.
        {"other type", 1.0, 1.0, {128, 128}, 0, 0, Irs::BW, IgcRect(IgcXY(0, 0), IgcXY(128, 128)), 0, 0, 1, 0, {0, 0}},
        // Exact halving: doubled, with edge replication and halving.
        {"halving", 0.5, 1.0, {128, 128}, 1, 0, Irs::RGB, IgcRect(IgcXY(256, 0), IgcXY(300, 200)), 0, 0, 1, 1,
         {0, 0}},
        // Up-scaling from a coarser level: a quarter, rounded outward.
        {"up", 1.0, 0.25, {128, 128}, 1, 1, Irs::RGB, IgcRect(IgcXY(32, 32), IgcXY(64, 50)), 0, 0, 1, 0, {0, 0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), c.tileScale, c.x, c.y, c.dim, c.pt)));
        ImfRasSupplierSpec spec;
        t->getSupplySpec_(spec, s.get(), c.supplyScale);
        EXPECT_EQ(spec.pixelType, Irs::RGB);
        EXPECT_EQ(spec.scale, c.supplyScale);
        EXPECT_EQ(spec.area.rect(), c.area);
        EXPECT_EQ(spec.singleRaster, c.singleRaster);
        EXPECT_EQ(spec.alignedTiles, c.alignedTiles);
        EXPECT_EQ(spec.edgeRepl, c.edgeRepl);
        EXPECT_EQ(spec.halving, c.halving);
        EXPECT_EQ(spec.tileDim, c.tileDim);
    }
}

// A whole-image tile at 0.75 resampled from 1.0: through IrsScale when the
// supply covers the image, else through IrsAffine with Lanczos2.
TEST_F(ImfTileF, BetweenLevelsTheWholeImageScalesElseResamples)
{
    IgcSmartPointer<TState> s = Frozen(IgcXY(40, 24));
    ImfTileAddr const a = Addr(s.get(), 0.75, 0, 0, IgcXY(30, 18));
    for (bool whole : {true, false}) {
        SCOPED_TRACE(whole);
        IgcRect const src = whole ? IgcRect(IgcXY(0, 0), IgcXY(40, 24)) : IgcRect(IgcXY(0, 0), IgcXY(40, 20));
        IrsRas const r = Pattern(Irs::RGB, src);
        IgcSmartPointer<RasSupplier> sup(new RasSupplier(r));
        IgcSmartPointer<ImfTile> t(new ImfTile(a));
        IgcWorkSupplierList l;
        l.add(sup.get());
        t->autoSupplyConvert(l.begin(), l.end());
        IrsRas expect = IrsCreateStandard(t->rasSpec(), nullptr);
        expect.fill(IrsPixelValue(IrsPixelType(Irs::RGB), 0, 0, 0, 0, 0));
        if (whole)
            IrsScale(expect, r, true);
        else
            IrsAffine(expect, Irs::Lanczos2, IgcMat3x2(0.75, 0, 0, 0.75, 0, 0), r);
        EXPECT_EQ(t->rasRaw().test_hash(), expect.test_hash());
    }
}

TEST_F(ImfTileF, ExactHalvingReducesEachSupplier)
{
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 0.5, 0, 0)));
    IgcRect const halves[2] = {IgcRect(IgcXY(0, 0), IgcXY(128, 200)), IgcRect(IgcXY(128, 0), IgcXY(256, 200))};
    IgcWorkSupplierList l;
    std::vector<IgcSmartPointer<RasSupplier>> made;
    for (IgcRect const& h : halves) {
        // A flat value per half, so that each 2x2 mean is that value.
        IrsRas r = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), h, 1.0), nullptr);
        r.fill(IrsPixelValue(IrsPixelType(Irs::RGB), h.mn().x == 0 ? 10 : 200, 20, 30, 0, 0));
        made.emplace_back(new RasSupplier(r));
        l.add(made.back().get());
    }
    t->autoSupplyConvert(l.begin(), l.end());
    IrsRasConst const& r = t->rasRaw();
    EXPECT_EQ(r.rect(), IgcRect(IgcXY(0, 0), IgcXY(128, 100)));
    EXPECT_TRUE(At(r, 0, 0) == IrsPixelValue(IrsPixelType(Irs::RGB), 10, 20, 30, 0, 0));
    EXPECT_TRUE(At(r, 63, 99) == IrsPixelValue(IrsPixelType(Irs::RGB), 10, 20, 30, 0, 0));
    EXPECT_TRUE(At(r, 64, 0) == IrsPixelValue(IrsPixelType(Irs::RGB), 200, 20, 30, 0, 0));
    EXPECT_TRUE(At(r, 127, 99) == IrsPixelValue(IrsPixelType(Irs::RGB), 200, 20, 30, 0, 0));
}

// 1/q truncates to 0 above 2: a whole q reduces by q, any other resamples.
TEST_F(ImfTileF, ReductionByMoreThanTwo)
{
    IgcSmartPointer<TState> s = Frozen(IgcXY(64, 64));
    IgcRect const src(IgcXY(0, 0), IgcXY(64, 64));
    IrsRas r = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), src, 1.0), nullptr);
    r.fill(IrsPixelValue(IrsPixelType(Irs::RGB), 40, 80, 120, 0, 0));
    IgcSmartPointer<RasSupplier> sup(new RasSupplier(r));
    for (double scale : {0.25, 0.3}) {
        SCOPED_TRACE(scale);
        IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), scale, 0, 0, s->props().dim(scale))));
        IgcWorkSupplierList l;
        l.add(sup.get());
        t->autoSupplyConvert(l.begin(), l.end());
        IrsRasConst const& d = t->rasRaw();
        ASSERT_TRUE(d.hasBuf());
        EXPECT_TRUE(At(d, 0, 0) == IrsPixelValue(IrsPixelType(Irs::RGB), 40, 80, 120, 0, 0));
        IgcXY const last(d.rect().mx().x - 1, d.rect().mx().y - 1);
        EXPECT_TRUE(At(d, last.x, last.y) == IrsPixelValue(IrsPixelType(Irs::RGB), 40, 80, 120, 0, 0));
    }
}

// A background tile whose predecessor supplies nothing completes on its
// first run without raster; its raster is then a new zero one.
TEST_F(ImfTileF, AnEmptyBackgroundCompletesWithoutRaster)
{
    IgcSmartPointer<TState> p = Frozen(IgcXY(300, 200));
    p->supply = [](IgcWorkSupplierList&, ImfRasSupplierSpec const&) {};
    IgcSmartPointer<TState> s(new TState(IgcXY(300, 200)));
    s->predState(p.get());
    s->needsBg = true;
    s->freeze();
    IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 1.0, 0, 0)));
    ASSERT_TRUE(t->needsBackground());
    ASSERT_TRUE(RunToDone(t.get()));
    EXPECT_EQ(p->specs.size(), 1u);
    EXPECT_EQ(s->runs.load(), 0);
    EXPECT_FALSE(t->hasRas());
    IrsRasConst const r = t->ras();
    EXPECT_EQ(r.rect(), IgcRect(IgcXY(0, 0), IgcXY(128, 128)));
    EXPECT_TRUE(At(r, 5, 5) == IrsPixelValue(IrsPixelType(Irs::RGB), 0, 0, 0, 0, 0));
}

// The run that copies the last background supply marks the background done
// and goes on to the state's run with an empty range.
TEST_F(ImfTileF, TheLastBackgroundSupplyLeadsToTheStateRun)
{
    IgcSmartPointer<TState> p = Frozen(IgcXY(300, 200));
    IgcSmartPointer<RasSupplier> bg(new RasSupplier(Pattern(Irs::RGB, IgcRect(IgcXY(0, 0), IgcXY(128, 128)))));
    p->supply = [&](IgcWorkSupplierList& l, ImfRasSupplierSpec const&) { l.add(bg.get()); };
    IgcSmartPointer<TState> s(new TState(IgcXY(300, 200)));
    s->predState(p.get());
    s->needsBg = true;
    s->freeze();
    IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 1.0, 0, 0)));
    ASSERT_TRUE(RunToDone(t.get()));
    EXPECT_EQ(s->runs.load(), 1);
    EXPECT_TRUE(s->lastRangeEmpty);
    EXPECT_TRUE(s->sawBackground);
    EXPECT_EQ(t->ras().test_hash(), bg->ras().test_hash());
}

TEST_F(ImfTileF, FinalizeBringsTheRasterToTheAddress)
{
    FakeJpegCodec codec;
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    IgcRect const tileRect(IgcXY(256, 128), IgcXY(300, 200));
    struct Case {
        char const* name;
        int encoding;
        bool startEncoded;   // the raster is already a (fake) JPEG store
        bool larger;         // the raster covers more than the tile
        std::vector<int> qualities;
        bool sameBuf;        // the raster's store is kept
        bool endsEncoded;
    } const cases[] = {
        {"150: quality 50", 150, false, false, {50}, false, true},
        {"201 from plain: quality 75", 201, false, false, {75}, false, true},
        {"201 already JPEG", 201, true, false, {}, true, true},
        // Another encoding of an encoded store: decoded, then encoded.
        {"150 from encoded", 150, true, false, {50}, false, true},
        {"1 unspecified", 1, false, false, {}, true, false},
        {"0 decodes", 0, true, false, {}, false, false},
        {"larger is cut", 0, false, true, {}, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        codec.qualities.clear();
        IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 1.0, 2, 1, IgcXY(128, 128), Irs::RGB, c.encoding)));
        IgcRect const r = c.larger ? IgcRect(IgcXY(200, 100), IgcXY(320, 220)) : tileRect;
        IrsRas const plain = Pattern(Irs::RGB, r);
        IrsRas const start = c.startEncoded ? Encoded(plain) : plain;
        t->ras(start);
        t->tileFinalize();
        IrsRasConst const& d = t->rasRaw();
        EXPECT_EQ(codec.qualities, c.qualities);
        EXPECT_EQ(codec.encodedInputs, 0);
        EXPECT_EQ(d.bufRawConst() == start.bufRawConst(), c.sameBuf);
        EXPECT_EQ(d.bufRawConst()->isEncoded(), c.endsEncoded);
        EXPECT_EQ(d.rect(), tileRect);
        if (FakeEncodedBuf* f = FakeOf(d)) {
            EXPECT_EQ(f->freezes, 1);
        }
        if (!c.endsEncoded) {
            EXPECT_TRUE(At(d, 256, 128) == At(plain, 256, 128));
            EXPECT_TRUE(At(d, 299, 199) == At(plain, 299, 199));
        }
    }
}

TEST_F(ImfTileF, FinalizeOfAnotherPixelTypeConverts)
{
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 1.0, 0, 0, IgcXY(128, 128), Irs::RGB16)));
    IrsRas r = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), t->rasRect(), 1.0), nullptr);
    r.fill(IrsPixelValue(IrsPixelType(Irs::RGB), 1, 2, 3, 0, 0));
    t->ras(r);
    t->tileFinalize();
    EXPECT_EQ(t->rasRaw().bufRawConst()->pixelType(), IrsPixelType(Irs::RGB16));
    EXPECT_TRUE(At(t->rasRaw(), 9, 9) == IrsPixelValue(IrsPixelType(Irs::RGB16), 257, 514, 771, 0, 0));
}

TEST_F(ImfTileF, JpegEncodingWithoutACodecIsRefused)
{
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 1.0, 0, 0, IgcXY(128, 128), Irs::RGB, 150)));
    t->ras(t->rasSpec());
    Raises<IgcException>([&] { t->tileFinalize(); });
}

TEST_F(ImfTileF, OutlineFramesTheTileInItsColour)
{
    Imf_DebugTileOutlineOn.store(1);
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    for (Irs::PixelTypeId pt : {Irs::RGB, Irs::RGB16}) {
        SCOPED_TRACE(pt);
        IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 1.0, 2, 1, IgcXY(128, 128), pt)));
        t->ras(t->rasSpec());
        t->tileFinalize();
        IrsPixelValue edge = pt == Irs::RGB ? IrsPixelValue(IrsPixelType(pt), 60, 150, 80, 0, 0)
                                            : IrsPixelValue(IrsPixelType(pt), 255 * 257, 30 * 257, 90 * 257, 0, 0);
        IrsPixelValue const black(IrsPixelType(pt), 0, 0, 0, 0, 0);
        IrsRasConst const& r = t->rasRaw();
        for (IgcXY p : {IgcXY(256, 128), IgcXY(299, 150), IgcXY(270, 199), IgcXY(256, 199)})
            EXPECT_TRUE(At(r, p.x, p.y) == edge) << p << " " << At(r, p.x, p.y) << " " << edge;
        EXPECT_TRUE(At(r, 257, 129) == black);
        EXPECT_TRUE(At(r, 298, 198) == black);
    }
}

TEST_F(ImfTileF, DeliveredResultReplacesTheRasterWithoutARun)
{
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 1.0, 0, 0)));
    IrsRas const r = Pattern(Irs::RGB, t->rasRect());
    t->deliverResult(r);
    ASSERT_TRUE(RunToDone(t.get()));
    EXPECT_EQ(t->rasRaw().bufRawConst(), r.bufRawConst());
    EXPECT_TRUE(t->hasBackground());
    EXPECT_FALSE(t->isConverting());
    EXPECT_EQ(s->runs.load(), 0);
}

TEST_F(ImfTileF, DeliveryOfAnotherHolderKindIsABadCast)
{
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 1.0, 0, 0)));
    IgcSmartPointer<IgcWorkResultHolder> h(new IgcWorkResultHolder);
    EXPECT_THROW(t->deliverResult_(h.get()), std::bad_cast);
}

// A node of the graph that supplies no raster.
class PlainNode : public IgcWorkNode {
public:
    int run_(Iter, Iter) override { return 0; }
    void cleanup_() override {}
    void catchException(IgcSmartPointer<IgcException>) override {}
};

TEST_F(ImfTileF, ASupplierThatIsNoRasterSupplierIsABadCast)
{
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 1.0, 0, 0)));
    IgcSmartPointer<PlainNode> n(new PlainNode);
    IgcWorkSupplierList l;
    l.add(n.get());
    EXPECT_THROW(t->autoSupplyConvert(l.begin(), l.end()), std::bad_cast);
}

TEST_F(ImfTileF, WorstCaseSizeIsOneAndAHalfPlainSizes)
{
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    struct Case {
        Irs::PixelTypeId pt;
        IgcXY dim;
        int expected;
    } const cases[] = {
        {Irs::RGB, {128, 128}, 73728},
        {Irs::RGB16, {128, 128}, 147456},
        // Bits round up to whole bytes: a 1-bit pixel counts one byte.
        {Irs::BW1, {128, 128}, 24576},
        {Irs::BW, {3, 3}, 13},
        // A whole-image tile past 32 bits reads as the largest size.
        {Irs::RGB, {30000, 30000}, 2147483647},
        // 10 bytes a pixel times 3/2 over the largest dimension: past 2^63.
        {Irs::CMYK16, {0x7fffffff, 0x7fffffff}, 2147483647},
    };
    for (Case const& c : cases) {
        IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 1.0, 0, 0, c.dim, c.pt)));
        EXPECT_EQ(t->worstCaseSize(), c.expected) << c.pt;
    }
}

TEST_F(ImfTileF, RastersAreMadeLazilyAndAccountedToTheTile)
{
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 1.0, 2, 1)));
    EXPECT_FALSE(t->hasRas());
    EXPECT_FALSE(t->hasPurgeableMem());
    IrsRas const& r = t->ras(t->rasSpec());
    EXPECT_TRUE(t->hasPurgeableMem());
    EXPECT_EQ(r.rect(), t->rasRect());
    EXPECT_EQ(r.offset(), IgcXY(-256, -128));
    EXPECT_EQ(r.bufRawConst()->allocator().get(), t->rasAllocator().get());
    EXPECT_TRUE(At(r, 299, 199) == IrsPixelValue(IrsPixelType(Irs::RGB), 0, 0, 0, 0, 0));
    // A raster there is returned whatever is asked.
    EXPECT_EQ(&t->ras(IrsSpec(IrsPixelType(Irs::BW), IgcRect(IgcXY(0, 0), IgcXY(1, 1)), 2.0)), &r);
}

// The graph asks whether a tile holds purgeable memory from under the node's
// own state lock, while a purge or a state's teardown clears the raster under
// the tile lock on another thread; the answer follows the raster and the two
// never race (this test is for the thread sanitizer build).
TEST_F(ImfTileF, ThePurgeableAnswerIsReadWhileAnotherThreadClearsTheRaster)
{
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 1.0, 0, 0)));
    IgcCacheable const& asked = *t;
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            (void)asked.hasPurgeableMem();
            reads.fetch_add(1);
        }
    });
    while (reads.load() == 0)
        std::this_thread::yield();
    for (int i = 0; i < 200; ++i) {
        t->ras(t->rasSpec());
        ASSERT_TRUE(asked.hasPurgeableMem());
        t->cleanup_();
        ASSERT_FALSE(asked.hasPurgeableMem());
    }
    stop.store(true);
    reader.join();
    EXPECT_FALSE(t->destroyed());
}

// The last reference to a state goes while one of its tiles is running on a
// worker: the teardown leaves the running tile's raster to the run, which
// finishes writing it (a cleared raster would be written after its free).
TEST(ImfTileTeardown, AStateTornDownUnderARunningTileLeavesItsRasterToTheRun)
{
    Module mod(1);
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    std::atomic<bool> started{false};
    std::atomic<bool> go{false};
    IrsPixelValue const red(IrsPixelType(Irs::RGB), 0, 255, 0, 0, 0);
    s->onRun = [&](ImfTile& t, Iter, Iter) -> int {
        IrsRas& r = t.ras(t.rasSpec());
        started.store(true);
        while (!go.load())
            std::this_thread::yield();
        r.fill(red);
        return 0;
    };
    IgcSmartPointer<ImfTile> t = Addr(s.get(), 1.0, 0, 0).findCreate();
    ASSERT_TRUE(t);
    bool done = false;
    std::thread waiter([&] { done = RunToDone(t.get()); });
    while (!started.load())
        std::this_thread::yield();
    s = nullptr;
    ASSERT_TRUE(t->stateIsZombie());
    go.store(true);
    waiter.join();
    EXPECT_TRUE(done);
    ASSERT_TRUE(t->hasRas());
    EXPECT_TRUE(At(t->rasRaw(), 0, 0) == red);
    EXPECT_TRUE(At(t->rasRaw(), 127, 127) == red);
}

// A tile whose run wrote its raster and then failed lets the raster go as
// the failure is recorded; released, it goes at the latest with its state's
// teardown: it stays Running with its failure recorded, but its run is over
// (taken for running, it was passed over and kept for ever, with its state;
// no purge takes a Running node).
TEST(ImfTileTeardown, AReleasedTileWhoseRunFailedGoesWithItsState)
{
    Module mod;
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    s->onRun = [](ImfTile& t, Iter, Iter) -> int {
        t.ras(t.rasSpec());
        throw new IgcException(IGC_WHERE, "run failed");
    };
    IgcSmartPointer<ImfTile> t = Addr(s.get(), 1.0, 0, 0).findCreate();
    ASSERT_TRUE(t);
    IgcSoftPointer<ImfTile> const kept(t.get());
    EXPECT_FALSE(RunToDone(t.get()));
    ASSERT_TRUE(t->disabled());
    EXPECT_FALSE(t->hasRas()) << "a failed tile kept its raster";
    t = nullptr;
    StepAll();
    // Holding nothing, it may go at once; at the latest with its state.
    s = nullptr;
    StepAll();
    EXPECT_TRUE(kept->destroyed());
    EXPECT_FALSE(kept->hasRas());
    IgcException::Flush();
}

TEST_F(ImfTileF, RasAlphaMakesARasterWithAlphaOrSwitchesIt)
{
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 1.0, 0, 0)));
    t->rasAlpha(true);
    ASSERT_TRUE(t->hasRas());
    EXPECT_TRUE(t->rasRaw().bufRawConst()->alphaEnabled());
    EXPECT_TRUE(At(t->rasRaw(), 3, 3) == IrsPixelValue(IrsPixelType(Irs::RGB), 0, 0, 0, 0, 0));
    t->rasAlpha(false);
    EXPECT_FALSE(t->rasRaw().bufRawConst()->alphaEnabled());
}

TEST_F(ImfTileF, DumpNamesTheFlagsInOrder)
{
    IgcSmartPointer<TState> p = Frozen(IgcXY(300, 200));
    IgcSmartPointer<TState> s(new TState(IgcXY(300, 200)));
    s->predState(p.get());
    s->needsBg = true;
    s->freeze();
    auto dump = [](ImfTile const& t) {
        std::ostringstream os;
        os << t;
        std::string const d = os.str();
        // Past the address: the class name and the address come first.
        std::ostringstream a;
        a << "ImfTile" << t.addr();
        EXPECT_EQ(d.rfind(a.str(), 0), 0u) << d;
        return d.substr(a.str().size());
    };
    IgcSmartPointer<ImfTile> bg(new ImfTile(Addr(s.get(), 1.0, 0, 0)));
    EXPECT_EQ(dump(*bg), " needsBg bgNotDone noRas\n");
    IgcSmartPointer<ImfTile> np(new ImfTile(Addr(p.get(), 1.0, 0, 0, IgcXY(128, 128), Irs::RGB16)));
    EXPECT_EQ(dump(*np), " nonPrimary noRas\n");
    IgcSmartPointer<ImfTile> t(new ImfTile(Addr(p.get(), 1.0, 0, 0)));
    t->ras(IrsCreateSolid(IrsPixelValue(IrsPixelType(Irs::RGB), 1, 2, 3, 0, 0), t->rasRect(), 1.0));
    EXPECT_EQ(dump(*t), " isSolid alphaIsSolid\n");
    t->ras(Encoded(Pattern(Irs::RGB, t->rasRect())));
    EXPECT_EQ(dump(*t), " isEncoded\n");
    t->ras(IrsCreateStandard(t->rasSpec(), nullptr));
    EXPECT_EQ(dump(*t), " noContents alphaIsSolid\n");
    t->ras(IrsRas());
    t->rasAlpha(true);
    EXPECT_EQ(dump(*t), " alphaIsRaster\n");
    // A matte's alpha is not told.
    IgcSmartPointer<ImfTile> m(new ImfTile(Addr(p.get(), 1.0, 0, 0, IgcXY(128, 128), Irs::Matte)));
    m->rasAlpha(true);
    EXPECT_EQ(dump(*m), " nonPrimary\n");

    std::ostringstream os;
    os << IgcSmartPointer<ImfTile>();
    EXPECT_EQ(os.str(), "ImfTile::Ptr: <NULL>\n");
}

TEST_F(ImfTileF, ScalingWithConversionIsLoggedOnceWhenLogging)
{
    IgcSmartPointer<TState> s = Frozen(IgcXY(256, 256));
    IrsRas const src = Pattern(Irs::RGB, IgcRect(IgcXY(0, 0), IgcXY(256, 256)));
    IgcSmartPointer<RasSupplier> sup(new RasSupplier(src));
    IgcLogEvent::Level(1);
    for (int i = 0; i < 2; ++i) {
        IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 0.5, 0, 0, IgcXY(128, 128), Irs::RGB16)));
        IgcWorkSupplierList l;
        l.add(sup.get());
        t->autoSupplyConvert(l.begin(), l.end());
        EXPECT_EQ(t->rasRaw().bufRawConst()->pixelType(), IrsPixelType(Irs::RGB16));
    }
    std::ostringstream os;
    IgcLogEvent::Dump(os);
    std::string const log = os.str();
    std::string const text = "ImfTile: scaling and pixel conversion at once is not recommended or optimized!";
    size_t const first = log.find(text);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(text, first + 1), std::string::npos);
}

TEST_F(ImfTileF, ScalingWithConversionIsNotLoggedWhenTheFirstTimeWasQuiet)
{
    IgcSmartPointer<TState> s = Frozen(IgcXY(256, 256));
    IgcSmartPointer<RasSupplier> sup(new RasSupplier(Pattern(Irs::RGB, IgcRect(IgcXY(0, 0), IgcXY(256, 256)))));
    for (int level : {0, 1}) {
        IgcLogEvent::Level(level);
        IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 0.5, 0, 0, IgcXY(128, 128), Irs::RGB16)));
        IgcWorkSupplierList l;
        l.add(sup.get());
        t->autoSupplyConvert(l.begin(), l.end());
    }
    std::ostringstream os;
    IgcLogEvent::Dump(os);
    EXPECT_EQ(os.str().find("scaling and pixel conversion"), std::string::npos);
}

TEST_F(ImfTileF, PurgeDropsTheRasterAndTheNextWantRunsAgain)
{
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    s->onRun = [](ImfTile& t, Iter, Iter) {
        t.ras(t.rasSpec()).fill(IrsPixelValue(IrsPixelType(Irs::RGB), 9, 9, 9, 0, 0));
        return 0;
    };
    IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 1.0, 0, 0)));
    ASSERT_TRUE(RunToDone(t.get()));
    EXPECT_EQ(s->runs.load(), 1);
    StepAll();  // the waiter lets go of the result
    t->purgeAsync();
    StepAll();
    EXPECT_FALSE(t->hasRas());
    EXPECT_NE(t->X_state(), IgcCacheable::Done);
    ASSERT_TRUE(RunToDone(t.get()));
    EXPECT_EQ(s->runs.load(), 2);
    EXPECT_TRUE(At(t->ras(), 0, 0) == IrsPixelValue(IrsPixelType(Irs::RGB), 9, 9, 9, 0, 0));
}

// Released one-pass tiles are listed with all they hold: the tile, its
// store and the store's block; a borrowed store its owner still holds counts
// for the owner alone. A trim of the whole list takes the same bytes off.
TEST_F(ImfTileF, ReleasedOnePassTilesListWhatTheyHoldUntilTrimmed)
{
    IgcPurger_Static& pg = ThePurger();
    pg.onePassMaxKB(1e12);
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    auto const block = [](int64_t n) { return ((n + 7) / 8) * 8 + int64_t{sizeof(IgcBufBase)}; };
    int64_t const tile = sizeof(ImfTile), standard = sizeof(IrsBuf_Standard);
    IrsRas const owned = Pattern(Irs::RGB, IgcRect(IgcXY(128, 128), IgcXY(256, 200)));
    struct K {
        int x, y;
        std::function<void(ImfTile&)> fill;
        int64_t want;
    } const ks[] = {
        {0, 0, [](ImfTile& t) { t.ras_(); }, tile + standard},  // one shared pixel, in the store
        {1, 0, [](ImfTile& t) { t.ras_().buf()->mutateRasterize(); }, tile + standard + block(128 * 128 * 3)},
        {2, 0, [](ImfTile& t) { t.ras_().buf()->mutateRasterize(); },
         tile + standard + block(44 * 128 * 3)},  // cut at the right edge
        {0, 1, [](ImfTile& t) { t.ras(IrsCreateSolid(t.rasSpec())); }, tile + int64_t{sizeof(IrsBuf_Solid)}},
        {1, 1, [&](ImfTile& t) { t.rasBorrowed(owned); }, tile},
        {2, 1, [](ImfTile& t) { t.rasBorrowed(Pattern(Irs::RGB, t.rasRect())); },
         tile + standard + block(44 * 72 * 3)},  // no one else holds it
    };
    int64_t const before = pg.onePassBytes();
    int64_t sum = 0;
    for (K const& k : ks) {
        SCOPED_TRACE(std::to_string(k.x) + "," + std::to_string(k.y));
        IgcSmartPointer<ImfTile> t = Addr(s.get(), 1.0, k.x, k.y).findCreate();
        ASSERT_TRUE(t);
        t->markOnePass(true);
        k.fill(*t);
        t = nullptr;
        sum += k.want;
        EXPECT_EQ(before + sum, pg.onePassBytes());
    }
    pg.onePassMaxKB(0);
    pg.onePassTrim();
    StepAll();
    EXPECT_EQ(before, pg.onePassBytes());
    pg.onePassMaxKB(IgcPurger_Static::OnePassMaxKBDefault);
}

}  // namespace
}  // namespace ImfTileTest

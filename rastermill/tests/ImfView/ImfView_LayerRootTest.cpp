// A layer's asynchronous repair: the root that requests the damaged tiles and
// delivers them, the handshake with repairOff, and the repair of a single
// tile, driven either by the scheduler or by handing a tile to X_repair.

#include "ImfView/ImfView_LayerRoot.h"

#include "BufUpdateRecorder.h"
#include "../Igc/IgcSleepWatch.h"
#include "ImfLayerCompositeKit.h"
#include "TestView.h"

#include "Igc/IgcException.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfImage.h"
#include "ImfView/ImfView.h"
#include "ImfView/ImfView_Layer.h"
#include "Irs/IrsBufSolid.h"
#include "Irs/IrsCreate.h"
#include "Irs/Vcc.h"
#include "../Irs/VccTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

IgcRect R(int x0, int y0, int x1, int y1) { return IgcRect::FromCorners(IgcXY(x0, y0), IgcXY(x1, y1)); }
IgcRectArea A(int x0, int y0, int x1, int y1) { return IgcRectArea(R(x0, y0, x1, y1)); }

int P(int x, int y) { return (x * 7 + y * 13) & 0xff; }
ImfTestPx Bgr(int x, int y) { return {P(x, y) / 2, 255 - P(x, y), P(x, y), 255}; }

void SetRaw(IrsRasConst const& r, int x, int y, ImfTestPx const& px)
{
    IrsBuf* const b = const_cast<IrsBuf*>(r.bufRawConst());
    int const n = b->pixelType().numComps();
    IgcUnitSquare const at(x + r.offset().x, y + r.offset().y);
    IrsBufSolid c;
    c.setInt(IgcDtBit8Id, px[0], n > 1 ? px[1] : 0, n > 2 ? px[2] : 0, 0, 0);
    b->set(at, c);
}

// A 32 x 32 BGR leaf in 16 x 16 tiles holding the pattern.
ImfImage::Ptr PatternImage()
{
    ImfTestLeafPtr const leaf = new ImfTestLeaf(IgcXY(32, 32), Irs::BGR);
    leaf->tileDimAt = [](double) { return IgcXY(16, 16); };
    leaf->onRun = [](ImfTile& t, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) {
        t.ras(t.rasSpec());
        IrsRas const& r = t.ras_();
        for (int y = r.rect().mn().y; y < r.rect().mx().y; ++y)
            for (int x = r.rect().mn().x; x < r.rect().mx().x; ++x)
                SetRaw(r, x, y, Bgr(x, y));
        return 0;
    };
    leaf->freeze();
    return ImfImage::Create(leaf.get());
}

// A BGR raster over r of one colour.
IrsRas Flat(IgcRect const& r, int b, int g, int rr)
{
    IrsRas t = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::BGR), r, 1.0), nullptr);
    t.fill(b, g, rr, 0, 0);
    return t;
}

ImfTestPx Colour(IrsRasConst const& r, int x, int y)
{
    ImfTestPx v = ImfTestRead(r, x, y);
    v.pop_back();
    return v;
}

ImfTestPx const Bg{TestView::BgA, TestView::BgB, TestView::BgC};

// A 32 x 32 view at scale 1 showing the pattern image whole (the Edit layer
// is its proxy, with the whole layer damaged); repair stays off.
// Before the module starts: 0 means no worker threads at all.
struct Workers {
    explicit Workers(int n) { IgcWork__::SchedulerSafe().numWorkers(n); }
};

struct Fixture {
    explicit Fixture(int workers = 0) : workers(workers), module(workers), img(PatternImage()), v(R(0, 0, 32, 32))
    {
        v.rect(R(0, 0, 32, 32));
        v.image(img, nullptr);
        v.clearLog();
    }
    ~Fixture() { v.editLayer().repairOff(); }
    ImfView_Layer& edit() { return v.editLayer(); }

    Workers workers;
    ImfTestModule module;
    ImfImage::Ptr img;
    TestView v;
};

TEST(ImfView_LayerRoot, WholeProxyImageArrivesTileByTile)
{
    for (int workers : {0, 4}) {
        SCOPED_TRACE(workers);
        Fixture f(workers);
        ASSERT_TRUE(f.edit().isProxy());
        ASSERT_EQ(f.edit().damaged, A(0, 0, 32, 32));
        f.edit().repairOn();
        ASSERT_TRUE(f.edit().root);
        f.edit().test_wait();
        EXPECT_TRUE(f.edit().damaged.isEmpty());
        EXPECT_TRUE(f.v.X_delta().isEmpty());
        // Four tiles, four write-only ports, never merged.
        EXPECT_EQ(f.v.calls("windowPortWriteOnly_"), 4);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                ImfTestPx want = Bgr(x, y);
                want.pop_back();
                ASSERT_EQ(Colour(f.v.canvas(), x, y), want) << x << "," << y;
            }
    }
}

TEST(ImfView_LayerRoot, EmptyDamageMakesNoRootAndOffReturnsAtOnce)
{
    Fixture f;
    f.edit().damaged = IgcRectArea();
    f.edit().repairOn();
    EXPECT_FALSE(f.edit().root);
    f.edit().repairOff();
    EXPECT_EQ(f.edit().repairsRunning, 0);
    EXPECT_EQ(f.edit().repairWaiters, 0);
}

// Tiles handed to the layer directly, on a view with no worker threads, so
// the root itself never runs.
TEST(ImfView_LayerRoot, OneTileIsClippedToDamageAndImage)
{
    struct Case {
        IgcRect tile;
        IgcRectArea damaged;
        IgcRect port;  // empty: no port asked for
        IgcRectArea damagedAfter;
    };
    Case const cases[] = {
        // Wholly outside the damage: nothing changes.
        {R(16, 16, 32, 32), A(0, 0, 16, 16), IgcRect(), A(0, 0, 16, 16)},
        // Beyond the image's extent: clipped to it.
        {R(24, 24, 40, 40), A(0, 0, 32, 32), R(24, 24, 32, 32), []() {
             IgcRectArea a = A(0, 0, 32, 32);
             a -= R(24, 24, 32, 32);
             return a;
         }()},
        // Partly damaged: only the damaged part is written.
        {R(0, 0, 16, 16), A(8, 0, 32, 32), R(8, 0, 16, 16), []() {
             IgcRectArea a = A(8, 0, 32, 32);
             a -= R(8, 0, 16, 16);
             return a;
         }()},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tile);
        Fixture f;
        f.edit().repairOn();
        f.edit().damaged = c.damaged;
        f.v.X_delta();
        f.v.clearLog();
        f.edit().X_repair(f.edit().root.get(), Flat(c.tile, 1, 2, 3));
        EXPECT_EQ(f.edit().damaged, c.damagedAfter);
        EXPECT_EQ(f.edit().repairsRunning, 0);
        if (c.port.isEmpty()) {
            EXPECT_EQ(f.v.calls("windowPortWriteOnly_"), 0);
        } else {
            auto const log = f.v.log();
            ASSERT_FALSE(log.empty());
            std::ostringstream want;
            want << "windowPortWriteOnly_ " << c.port << " 1";
            EXPECT_EQ(log[0], want.str());
        }
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                bool const written = c.port.includes(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)));
                ASSERT_EQ(Colour(f.v.canvas(), x, y), written ? ImfTestPx({1, 2, 3}) : Bg) << x << "," << y;
            }
    }
}

TEST(ImfView_LayerRoot, TilesOfADroppedRootAreIgnored)
{
    Fixture f;
    f.edit().repairOn();
    IgcSmartPointer<ImfView_LayerRoot> const first = f.edit().root;
    f.edit().repairOff();
    EXPECT_FALSE(f.edit().root);
    // Dropped: ignored, and nothing waits for it.
    f.edit().X_repair(first.get(), Flat(R(0, 0, 16, 16), 1, 2, 3));
    EXPECT_EQ(f.v.calls("windowPortWriteOnly_"), 0);
    EXPECT_EQ(f.edit().damaged, A(0, 0, 32, 32));

    // Off and on again: the old root stays ignored, the new one writes.
    f.edit().repairOn();
    ASSERT_TRUE(f.edit().root);
    ASSERT_NE(f.edit().root.get(), first.get());
    f.edit().X_repair(first.get(), Flat(R(0, 0, 16, 16), 1, 2, 3));
    EXPECT_EQ(f.v.calls("windowPortWriteOnly_"), 0);
    f.edit().X_repair(f.edit().root.get(), Flat(R(0, 0, 16, 16), 4, 5, 6));
    EXPECT_EQ(f.v.calls("windowPortWriteOnly_"), 1);
    EXPECT_EQ(Colour(f.v.canvas(), 0, 0), ImfTestPx({4, 5, 6}));
    IgcRectArea left = A(0, 0, 32, 32);
    left -= R(0, 0, 16, 16);
    EXPECT_EQ(f.edit().damaged, left);
}

std::promise<void>* Entered = nullptr;
std::shared_future<void>* Release = nullptr;

TEST(ImfView_LayerRoot, RepairOffWaitsForTheTileBeingWritten)
{
    Fixture f;
    f.edit().repairOn();
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    Entered = &entered;
    Release = &released;
    ImfView_LayerRoot::test_midRepairHook = [](ImfView_Layer&) {
        Entered->set_value();
        Release->wait();
    };
    std::thread worker([&] { f.edit().X_repair(f.edit().root.get(), Flat(R(0, 0, 16, 16), 1, 2, 3)); });
    entered.get_future().wait();
    std::atomic<bool> offReturned{false};
    std::thread off([&] {
        IgcSleepWatch::Watch();
        f.edit().repairOff();
        offReturned = true;
    });
    // Asleep, waiting for the repair.
    EXPECT_TRUE(IgcSleepWatch::AwaitSleeps(1));
    EXPECT_FALSE(offReturned.load());
    release.set_value();
    off.join();
    worker.join();
    ImfView_LayerRoot::test_midRepairHook = nullptr;
    EXPECT_TRUE(offReturned.load());
    EXPECT_EQ(f.edit().repairsRunning, 0);
    EXPECT_EQ(f.edit().repairWaiters, 0);
    // The tile ended its bookkeeping: out of the pending area.
    IgcRectArea left = A(0, 0, 32, 32);
    left -= R(0, 0, 16, 16);
    EXPECT_EQ(f.edit().damaged, left);
}

// A view's repairOff that finds repair already switched off by another
// thread returns only once that thread's stop is complete.
TEST(ImfView_LayerRoot, ASecondRepairOffWaitsForTheStopUnderWay)
{
    Fixture f;
    f.edit().repairOn();
    f.v.repairIsOn(true);
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    Entered = &entered;
    Release = &released;
    ImfView_LayerRoot::test_midRepairHook = [](ImfView_Layer&) {
        Entered->set_value();
        Release->wait();
    };
    std::thread worker([&] { f.edit().X_repair(f.edit().root.get(), Flat(R(0, 0, 16, 16), 1, 2, 3)); });
    entered.get_future().wait();
    std::thread first([&] { f.v.repairOff(); });
    while (f.v.repairIsOn())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> secondReturned{false};
    std::thread second([&] {
        f.v.repairOff();
        secondReturned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(secondReturned.load()) << "returned while a tile was still being written";
    release.set_value();
    second.join();
    first.join();
    worker.join();
    ImfView_LayerRoot::test_midRepairHook = nullptr;
    EXPECT_TRUE(secondReturned.load());
    EXPECT_EQ(f.edit().repairsRunning, 0);
}

// A change notice suspends repair on the thread that changed the image while
// the client suspends it too: the switch and the level are shared between
// them (the ThreadSanitizer build checks this test). Without an image the
// synchronous passes touch no damage.
TEST(ImfView_LayerRoot, SuspensionsOnTwoThreadsShareTheSwitchAndTheLevel)
{
    Workers workers(0);
    ImfTestModule module(0);
    TestView v;
    v.repairOn();
    ASSERT_TRUE(v.repairIsOn());
    auto suspend = [&v](int32_t level) {
        for (int i = 0; i < 300; ++i) {
            ImfViewRepairSuspend s(&v, level);
            EXPECT_GE(v.repairLevel(), level);
            (void)v.asynchRemaining();
        }
    };
    std::thread notices(suspend, ImfView::LevelNotice);
    suspend(ImfView::LevelEdit);
    notices.join();
    // Whatever the interleaving, the last scope to end left no level above
    // what a scope still raises.
    EXPECT_LE(v.repairLevel(), ImfView::LevelEdit);
}

// A proxy Edit layer at (8, 0) holds its damage in its offset coordinates;
// a tile's window area is in layer coordinates and must not take other
// damage with it.
TEST(ImfView_LayerRoot, ATileOfAPositionedProxyTakesOnlyItsOwnDamage)
{
    Fixture f;
    ImfLayerAttr attr;
    attr.xy(IgcXY(8, 0));
    f.v.image(f.img, &attr);
    ASSERT_TRUE(f.edit().isProxy());
    ASSERT_EQ(f.edit().damaged, A(-8, 0, 24, 32));
    f.edit().repairOn();
    f.v.clearLog();
    f.edit().X_repair(f.edit().root.get(), Flat(R(0, 0, 16, 16), 1, 2, 3));
    IgcRectArea left = A(-8, 0, 24, 32);
    left -= R(0, 0, 16, 16);
    EXPECT_EQ(f.edit().damaged, left);
    EXPECT_EQ(&f.v.X_delta(), &f.edit().damaged);
    // Shown at its place in the window.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            bool const tile = x >= 8 && x < 24 && y < 16;
            ASSERT_EQ(Colour(f.v.canvas(), x, y), tile ? ImfTestPx({1, 2, 3}) : Bg) << x << "," << y;
        }
}

// A failing tile repair still lowers the count and puts its area back.
TEST(ImfView_LayerRoot, AFailedTileLowersTheCountAndKeepsItsDamage)
{
    Fixture f;
    f.edit().repairOn();
    ImfView_LayerRoot::test_midRepairHook = [](ImfView_Layer&) { throw 7; };
    EXPECT_THROW(f.edit().X_repair(f.edit().root.get(), Flat(R(0, 0, 16, 16), 1, 2, 3)), int);
    ImfView_LayerRoot::test_midRepairHook = nullptr;
    EXPECT_EQ(f.edit().repairsRunning, 0);
    EXPECT_EQ(f.edit().damaged, A(0, 0, 32, 32));
    f.edit().repairOff();
}

TEST(ImfView_LayerRoot, OnlyTheFirstFailureIsPosted)
{
    Fixture f;
    f.edit().repairOn();
    IgcException::Flush();
    IgcSmartPointer<ImfView_LayerRoot> const r = f.edit().root;
    r->catchException(IgcSmartPointer<IgcException>(new IgcException(IgcWhere::CreateRaw("t", 1))));
    r->catchException(IgcSmartPointer<IgcException>(new IgcException(IgcWhere::CreateRaw("t", 2))));
    auto const first = IgcException::Poll();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->where()->line(), 1);
    EXPECT_TRUE(IgcException::QueueIsEmpty());
}

TEST(ImfView_LayerRoot, DestroyDetachesTheLayer)
{
    Fixture f;
    f.edit().repairOn();
    ImfView_LayerRoot* const r = f.edit().root.get();
    IgcSoftPointer<ImfView_LayerRoot> const keep(r);
    f.edit().repairOff();
    EXPECT_EQ(r->destroyed.load(), 1);
    EXPECT_EQ(r->layer.load(), nullptr);
}

// On a split view the Edit layer's tile is written into its buffer, but
// what the Over layer still has to repair is not shown until the Over layer
// wrote it too; then that one flush covers both.
TEST(ImfView_LayerRoot, WhatAnotherLayerStillRepairsIsNotFlushed)
{
    Fixture f;
    f.edit().isProxy(false);
    ImfImage::Ptr const over = PatternImage();
    f.v.overLayer().image(over.get(), nullptr);
    f.edit().damaged = A(0, 0, 32, 32);
    f.v.overLayer().damaged = A(0, 0, 16, 16);
    BufUpdateRecorder rec;
    f.v.attachReceiver(&rec);
    f.edit().repairOn();
    f.v.overLayer().repairOn();

    f.edit().X_repair(f.edit().root.get(), Flat(R(0, 0, 32, 16), 1, 2, 3));
    EXPECT_EQ(Colour(f.edit().ras(), 5, 5), ImfTestPx({1, 2, 3}));
    for (auto const& e : rec.log()) {
        EXPECT_EQ(e.updateCode, ImfBufUpdateMessage::AsynchTile);
        EXPECT_EQ(e.area, A(16, 0, 32, 16));
    }
    EXPECT_FALSE(rec.log().empty());
    EXPECT_EQ(Colour(f.v.canvas(), 5, 5), Bg);
    EXPECT_EQ(Colour(f.v.canvas(), 20, 5), ImfTestPx({1, 2, 3}));

    rec.clear();
    f.v.overLayer().X_repair(f.v.overLayer().root.get(), Flat(R(0, 0, 16, 16), 4, 5, 6));
    for (auto const& e : rec.log())
        EXPECT_EQ(e.area, A(0, 0, 16, 16));
    EXPECT_FALSE(rec.log().empty());
    EXPECT_EQ(Colour(f.v.canvas(), 5, 5), ImfTestPx({4, 5, 6}));
    EXPECT_TRUE(f.v.overLayer().damaged.isEmpty());
    f.v.detachAndAwait(&rec);
}

// A mask image shown by a proxy, opaque and shown inverted (so the colour's
// alpha is the full opacity): where the mask is set the window keeps its
// background, elsewhere it shows the mask colour.
TEST(ImfView_LayerRoot, AMaskTileShowsTheMaskColourOverTheBackground)
{
    Workers workers(0);
    ImfTestModule module;
    ImfTestLeafPtr const leaf = new ImfTestLeaf(IgcXY(32, 32), Irs::Matte);
    leaf->freeze();
    ImfImage::Ptr const img = ImfImage::Create(leaf.get());
    TestView v(R(0, 0, 32, 32));
    v.rect(R(0, 0, 32, 32));
    ImfLayerAttr a;
    a.maskColor(ImfColor(200, 100, 50, 0, 0, 0, 0, 255));
    a.viewInverted(true);
    v.image(img, &a);
    ASSERT_TRUE(v.editLayer().isProxy());
    v.editLayer().repairOn();
    IrsRas const tile = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::Matte), R(0, 0, 16, 16), 1.0), nullptr);
    tile.fill(R(0, 0, 8, 16), 255, 0, 0, 0, 0);
    tile.fill(R(8, 0, 16, 16), 0, 0, 0, 0, 0);
    v.editLayer().X_repair(v.editLayer().root.get(), tile);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(Colour(v.canvas(), x, y), x < 8 ? Bg : ImfTestPx({50, 100, 200})) << x << "," << y;
    EXPECT_EQ(v.calls("background_"), 1);
}

// A proxy's tile goes into the window with the view's options: through a
// converter of the host's generator only above Draft between two spaces.
TEST(ImfView_LayerRoot, ProxyTilesAreColourManagedWithTheViewsOptions)
{
    struct Case {
        int engineRef;  // -1: no options
        bool generator;
        int generated;
        ImfTestPx shown;
    };
    Case const cases[] = {
        {-1, true, 0, {1, 2, 3}},
        {0, true, 0, {1, 2, 3}},
        {1, true, 1, {254, 253, 252}},
    };
    auto const oldGen = Irs::VccGen.load();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.engineRef);
        Fixture f;
        f.v.portSpace = VccTest::Space(Irs::CG_RGB);
        if (c.engineRef >= 0)
            f.v.vccOptions(VccTest::Options(c.engineRef));
        Irs::VccGen = c.generator ? &VccTest::CountingGenerator : nullptr;
        VccTest::GeneratorCalls = 0;
        f.edit().repairOn();
        IrsRas const tile = Flat(R(0, 0, 16, 16), 1, 2, 3);
        tile.buf()->mutateColorSpace(VccTest::Space(Irs::CG_RGB));
        f.edit().X_repair(f.edit().root.get(), tile);
        EXPECT_EQ(VccTest::GeneratorCalls.load(), c.generated);
        EXPECT_EQ(Colour(f.v.canvas(), 3, 3), c.shown);
    }
    Irs::VccGen = oldGen;
}

// Without a generator the root's tile fails, and that failure is posted.
TEST(ImfView_LayerRoot, WithoutAGeneratorTheFirstFailureIsPosted)
{
    auto const oldGen = Irs::VccGen.load();
    Irs::VccGen = nullptr;
    IgcException::Flush();
    {
        Fixture f;
        f.v.portSpace = VccTest::Space(Irs::CG_RGB);
        f.v.vccOptions(VccTest::Options(1));
        f.edit().repairOn();
        IrsRas const tile = Flat(R(0, 0, 16, 16), 1, 2, 3);
        tile.buf()->mutateColorSpace(VccTest::Space(Irs::CG_RGB));
        IgcSmartPointer<ImfView_LayerRoot> const r = f.edit().root;
        for (int i = 0; i < 2; ++i) {
            IgcSmartPointer<IgcException> e;
            try {
                f.edit().X_repair(r.get(), tile);
            } catch (IgcException* x) {
                e = IgcSmartPointer<IgcException>(x);
            }
            ASSERT_TRUE(e);
            r->catchException(e);
        }
        EXPECT_EQ(f.edit().repairsRunning, 0);
        EXPECT_EQ(f.edit().damaged, A(0, 0, 32, 32));
    }
    auto const posted = IgcException::Poll();
    ASSERT_TRUE(posted);
    EXPECT_EQ(std::string(posted->what()), "Unsupported: No Vcc Converter Generator");
    EXPECT_TRUE(IgcException::QueueIsEmpty());
    Irs::VccGen = oldGen;
}

// Views dropped while their tiles are in flight on worker threads: nothing
// is reported, and a view made afterwards over the same image still gets the
// whole of it.
TEST(ImfView_LayerRoot, ViewsGoWhileTilesAreInFlight)
{
    Workers workers(8);
    ImfTestModule module(8);
    ImfImage::Ptr const img = PatternImage();
    for (int round = 0; round < 200; ++round) {
        auto v = std::make_unique<TestView>(R(0, 0, 32, 32));
        v->rect(R(0, 0, 32, 32));
        v->image(img, nullptr);
        v->editLayer().repairOn();
        if (round % 3 == 1)
            std::this_thread::sleep_for(std::chrono::microseconds(round * 5));
        if (round % 3 == 2)
            v->editLayer().repairOff();
        v.reset();
    }
    EXPECT_TRUE(IgcException::QueueIsEmpty());
    TestView last(R(0, 0, 32, 32));
    last.rect(R(0, 0, 32, 32));
    last.image(img, nullptr);
    last.editLayer().repairOn();
    last.editLayer().test_wait();
    EXPECT_TRUE(last.editLayer().damaged.isEmpty());
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            ImfTestPx want = Bgr(x, y);
            want.pop_back();
            ASSERT_EQ(Colour(last.canvas(), x, y), want) << x << "," << y;
        }
    last.editLayer().repairOff();
}

// Repair switched off and on at random moments on 8 workers: whatever was
// interrupted stays damaged, and the last root completes the window.
TEST(ImfView_LayerRoot, InterruptedRepairsEndWithTheWholeImage)
{
    Fixture f(8);
    for (int round = 0; round < 100; ++round) {
        f.edit().repairOn();
        if (round % 2 == 1)
            std::this_thread::sleep_for(std::chrono::microseconds(round * 3));
        f.edit().repairOff();
        ASSERT_EQ(f.edit().repairsRunning, 0) << round;
    }
    f.edit().repairOn();
    f.edit().test_wait();
    EXPECT_TRUE(f.edit().damaged.isEmpty());
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            ImfTestPx want = Bgr(x, y);
            want.pop_back();
            ASSERT_EQ(Colour(f.v.canvas(), x, y), want) << x << "," << y;
        }
}

}  // namespace

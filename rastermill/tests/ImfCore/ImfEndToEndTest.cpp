// Whole graphs on the worker threads: rectangles of a formula image read
// through raster suppliers, every level computed for a state, thousands of
// tiles of one solid image on eight workers, and speculative work prepared
// when a node is attached.

#include "ImfEndToEndKit.h"
#include "../IgcWork/IgcWorkNodeTestKit.h"

#include "Igc/IgcHeap.h"
#include "IgcWork/IgcPurger.h"
#include "IgcWork/IgcWorkScheduler.h"
#include "IgcWork/IgcWork_Config.h"
#include "IgcWork/IgcWork_Wanter.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfTileAddrSpatialHotlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

// The module up for one test, with `workers` worker threads (0: the
// default count).
struct Module {
    explicit Module(int workers = 0)
    {
        if (workers > 0)
            IgcWork__::SchedulerSafe().numWorkers(workers);
        ImfCore::Grab();
    }
    ~Module()
    {
        ImfTestPurgeAll();
        ImfCore::Drop();
    }
};

// Waits up to 20 seconds for a condition the workers bring about.
template <class F>
bool Eventually(F f)
{
    for (int i = 0; i < 2000; ++i) {
        if (f())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return f();
}

// ---- rectangles through raster suppliers ---------------------------------------

// The pixel of r at (x, y) against the formula inside the image and the clear
// fill outside it.
::testing::AssertionResult ReadsFormula(IrsRasConst const& r, IgcRect const& want, IgcXY dim)
{
    if (!r.rect().includes(want))
        return ::testing::AssertionFailure() << "the raster covers only " << r.rect();
    bool const alpha = r.bufRawConst()->hasAlpha();
    IrsBuf const* const b = r.bufRawConst();
    IgcXY const o = r.offset();
    IrsBufSolid v, a;
    uint8_t rgb[3];
    for (int32_t y = want.mn().y; y < want.mx().y; ++y)
        for (int32_t x = want.mn().x; x < want.mx().x; ++x) {
            bool const inside = x >= 0 && y >= 0 && x < dim.x && y < dim.y;
            if (inside)
                ImfTestFormula(x, y, rgb);
            else
                rgb[0] = rgb[1] = rgb[2] = 0;
            b->get(IgcUnitSquare(x + o.x, y + o.y), v);
            if (v.c(0) != rgb[0] || v.c(1) != rgb[1] || v.c(2) != rgb[2])
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " reads " << int(v.c(0)) << " " << int(v.c(1)) << " "
                       << int(v.c(2)) << ", wanted " << int(rgb[0]) << " " << int(rgb[1]) << " " << int(rgb[2]);
            if (alpha) {
                b->alphaGet(IgcUnitSquare(x + o.x, y + o.y), a);
                if (a.c(0) != (inside ? 255 : 0))
                    return ::testing::AssertionFailure() << "alpha " << x << "," << y << " reads " << int(a.c(0));
            }
        }
    return ::testing::AssertionSuccess();
}

TEST(ImfEndToEnd, RectanglesReadTheFormulaAcrossTilesAndTheClearFillOutside)
{
    Module const m;
    // 1000 x 700: the last column and row of tiles are partial.
    IgcXY const dim(1000, 700);
    ImfTestFormulaLeaf::Ptr const leaf = ImfTestFormulaLeaf::Create(dim);
    leaf->freeze();

    std::vector<IgcRect> rects = {
        IgcRect(IgcXY(128, 256), IgcXY(256, 384)),  // exactly one tile
        IgcRect(IgcXY(896, 640), IgcXY(1000, 700)), // the partial corner tile
        IgcRect(IgcXY(120, 120), IgcXY(140, 140)),  // four tiles' corners
        IgcRect(IgcXY(0, 0), dim),                  // the whole image
        IgcRect(IgcXY(-30, -20), IgcXY(40, 30)),    // over the top-left edge
        IgcRect(IgcXY(990, 690), IgcXY(1010, 720)), // over the bottom-right edge
        IgcRect(IgcXY(1100, 800), IgcXY(1150, 820)),// wholly outside
    };
    std::mt19937 rng(35);
    std::uniform_int_distribution<int> corner(-60, 1040), size(1, 300);
    for (int i = 0; i < 24; ++i) {
        IgcXY const mn(corner(rng), corner(rng) * 7 / 10);
        rects.emplace_back(mn, IgcXY(mn.x + size(rng), mn.y + size(rng)));
    }
    for (IgcRect const& want : rects) {
        SCOPED_TRACE(::testing::Message() << want);
        IgcSmartPointer<ImfRasSupplier> const s = leaf->rasSupplier(IrsSpec(IrsPixelType(Irs::RGB), want, 1.0));
        ASSERT_TRUE(s);
        IgcWaiter w(s.get());
        ASSERT_TRUE(w.wait(ImfTestPri()));
        EXPECT_TRUE(ReadsFormula(s->ras(), want, dim));
    }
    // Every tile of the image ran once, whatever the overlaps of the requests.
    for (auto const& [key, n] : leaf->log.runs())
        EXPECT_EQ(n, 1) << key.scale << " " << key.x << "," << key.y;
}

// ---- every level ------------------------------------------------------------------

TEST(ImfEndToEnd, WaitingForAllTilesComputesEveryLevelOnce)
{
    Module const m;
    IgcXY const dim(300, 200);
    ImfTestFormulaLeaf::Ptr const leaf = ImfTestFormulaLeaf::Create(dim);
    leaf->freeze();
    ASSERT_TRUE(leaf->test_waitForAllTiles(ImfTestPri()));

    // Written independently: at each level 2^-19 .. 1, ceil(ceil(W s) / 128)
    // by ceil(ceil(H s) / 128) tiles.
    std::map<ImfTestRunLog::Key, int> want;
    for (int n = 19; n >= 0; --n) {
        double const s = std::ldexp(1.0, -n);
        int const w = int(std::ceil(dim.x * s)), h = int(std::ceil(dim.y * s));
        for (int y = 0; y < (h + 127) / 128; ++y)
            for (int x = 0; x < (w + 127) / 128; ++x)
                want[{s, x, y}] = 1;
    }
    EXPECT_EQ(leaf->log.runs(), want);

    // The levels below 1 hold the formula at the positions they stand for.
    IgcRect const r(IgcXY(0, 0), IgcXY(75, 50));
    IgcSmartPointer<ImfRasSupplier> const s = leaf->rasSupplier(IrsSpec(IrsPixelType(Irs::RGB), r, 0.25));
    IgcWaiter w(s.get());
    ASSERT_TRUE(w.wait(ImfTestPri()));
    IrsRasConst const ras = s->ras();
    uint8_t rgb[3];
    IrsBufSolid v;
    for (IgcUnitSquare const p : {IgcUnitSquare(0, 0), IgcUnitSquare(74, 49), IgcUnitSquare(33, 31)}) {
        ImfTestFormula(4 * p.x, 4 * p.y, rgb);
        ras.bufRawConst()->get(IgcUnitSquare(p.x + ras.offset().x, p.y + ras.offset().y), v);
        EXPECT_EQ(v.c(0), rgb[0]);
        EXPECT_EQ(v.c(1), rgb[1]);
        EXPECT_EQ(v.c(2), rgb[2]);
    }
    EXPECT_EQ(leaf->log.runs(), want);  // nothing ran again
}

// ---- thousands of tiles on eight workers -------------------------------------------

TEST(ImfEndToEnd, EightWorkersRunEachOf4096SolidTilesOnce)
{
    int const workers = 8;
    Module const m(workers);
    int const threads = std::min(workers, IgcWorkScheduler_Static::ProcessorCount());
    IrsPixelValue const v(IrsPixelType(Irs::RGB), 10, 20, 30, 0, 0);
    ImfTestSolidLeaf::Ptr const leaf = ImfTestSolidLeaf::Create(IgcRect(IgcXY(0, 0), IgcXY(8192, 8192)), v);
    leaf->freeze();
    // The first run on each thread waits until `threads` threads have begun
    // one: only truly concurrent runs get past it in time.
    leaf->log.gate(threads, std::chrono::seconds(20));

    std::atomic<int> consumed{0}, wrong{0};
    auto check = [&](ImfRasSupplier const& s) {
        IrsRasConst const r = s.ras();
        ++consumed;
        if (r.rect().mx() - r.rect().mn() != IgcXY(128, 128) ||
            !(r.pixelValue(IgcUnitSquare(r.rect().mn())) == v) ||
            !(r.pixelValue(IgcUnitSquare(r.rect().mx() - IgcXY(1, 1))) == v))
            ++wrong;
    };
    IgcSmartPointer<ImfTestPullAll<decltype(check)>> const pull(new ImfTestPullAll<decltype(check)>(leaf.get(), check));
    IgcWaiter w(pull.get());
    ASSERT_TRUE(w.wait(ImfTestPri()));
    EXPECT_TRUE(pull->failure.isNull());
    EXPECT_EQ(consumed.load(), 4096);
    EXPECT_EQ(wrong.load(), 0);

    std::map<ImfTestRunLog::Key, int> const runs = leaf->log.runs();
    EXPECT_EQ(runs.size(), 4096u);
    for (auto const& [key, n] : runs) {
        EXPECT_EQ(key.scale, 1.0);
        EXPECT_EQ(n, 1) << key.x << "," << key.y;
    }
    EXPECT_GE(leaf->log.threadCount(), size_t(threads));
}

// ---- a cache limit below the engine's own memory -------------------------------------

// Memory stays over a limit of 777 KiB throughout (the engine's own heap and
// tables take more): every tile is still made and read, more slowly.
TEST(ImfEndToEnd, AGraphEndsUnderACacheLimitBelowTheEnginesOwnMemory)
{
    Module const m(4);
    // What the engine holds of its own, beyond any cache: more than the limit.
    struct Held {
        void* block = IgcHeap::Alloc(4 << 20, false);
        Held() { std::memset(block, 1, 4 << 20); }
        ~Held() { IgcHeap::Free(block); }
    } const held;
    IgcWork_Config c;
    double const limit = c.kMemMax;
    c.kMemMax = 777;
    c.reconfig();
    ASSERT_FALSE(IgcWork::KMemFits(0, ThePurger().kMemMax()));
    IgcXY const dim(1000, 700);
    ImfTestFormulaLeaf::Ptr const leaf = ImfTestFormulaLeaf::Create(dim);
    leaf->freeze();
    std::atomic<int> consumed{0}, wrong{0};
    auto check = [&](ImfRasSupplier const& s) {
        ++consumed;
        IrsRasConst const r = s.ras();
        IgcXY const mx(std::min(r.rect().mx().x, dim.x), std::min(r.rect().mx().y, dim.y));
        if (!ReadsFormula(r, IgcRect(r.rect().mn(), mx), dim))
            ++wrong;
    };
    {
        IgcWorkNodeTest::Watchdog const dog(20);
        IgcSmartPointer<ImfTestPullAll<decltype(check)>> const pull(
            new ImfTestPullAll<decltype(check)>(leaf.get(), check));
        IgcWaiter w(pull.get());
        ASSERT_TRUE(w.wait(ImfTestPri()));
        EXPECT_TRUE(pull->failure.isNull());
        // Below a level's tiles, a level under one image of the leaf.
        IgcSmartPointer<ImfRasSupplier> const half =
            leaf->rasSupplier(IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(500, 350)), 0.5));
        IgcWaiter wh(half.get());
        ASSERT_TRUE(wh.wait(ImfTestPri()));
    }
    EXPECT_EQ(consumed.load(), 8 * 6);
    EXPECT_EQ(wrong.load(), 0);
    c.kMemMax = limit;
    c.reconfig();
}

// ---- speculative work --------------------------------------------------------------

// An anchor, frozen (with speculation off), and a node to attach to it that
// changes the whole image.
struct Speculated {
    explicit Speculated(IgcXY dim) : anchor(ImfTestFormulaLeaf::Create(dim)), node(ImfTestFormulaLeaf::Create(dim))
    {
        anchor->freeze();
        node->deltaArea(IgcRectArea(IgcRect(IgcXY(0, 0), dim)));
    }
    ImfTestFormulaLeaf::Ptr anchor, node;
};

struct SpeculationOn {
    SpeculationOn() { IgcWork_SpeculativeEnabledDefault(1); }
    ~SpeculationOn() { IgcWork_SpeculativeEnabledDefault(0); }
};

TEST(ImfEndToEndSpeculative, LevelsQualifyingAtOneScaleOnlyPrepareNothing)
{
    Module const m;
    ImfCore::Test_TileLevels(1);  // scale 1 alone carries tiles
    Speculated s(IgcXY(300, 200));
    SpeculationOn const on;
    int32_t const soft = s.node->softCount();
    s.node->attach(s.anchor.get());
    EXPECT_TRUE(s.node->doSpeculativeWork());
    // No work item was made: it would hold the node by a soft reference
    // beside the one of the state's record.
    EXPECT_EQ(s.node->softCount(), soft + 1);
    EXPECT_TRUE(s.node->test_wanter().isNull());
    ASSERT_TRUE(IgcWorkTest::WaitFor(IgcWorkTest::Quiet, 20));
    EXPECT_TRUE(s.node->log.runs().empty());
    ImfCore::Test_TileLevels(20);
}

TEST(ImfEndToEndSpeculative, TwoQualifyingLevelsComputeTheirTilesAhead)
{
    Module const m;
    ImfCore::Test_TileLevels(2);
    Speculated s(IgcXY(300, 200));
    SpeculationOn const on;
    s.node->attach(s.anchor.get());
    // Both levels: 2 x 1 tiles at 1/2, 3 x 2 at 1, each once.
    ASSERT_TRUE(Eventually([&] { return s.node->log.runs().size() == 8; }));
    ASSERT_TRUE(IgcWorkTest::WaitFor(IgcWorkTest::Quiet, 20));
    EXPECT_EQ(s.node->log.runs().size(), 8u);
    for (auto const& [key, n] : s.node->log.runs())
        EXPECT_EQ(n, 1);
    EXPECT_TRUE(s.anchor->log.runs().empty());  // the node changes every pixel
    ImfCore::Test_TileLevels(20);
}

TEST(ImfEndToEndSpeculative, ABudgetOfZeroPreparesAtMostTheFirstHotTile)
{
    Module const m;
    int const limit = IgcWork_WanterMemLimitDefault();
    IgcWork_WanterMemLimitDefault(0);
    Speculated s(IgcXY(1200, 800));
    SpeculationOn const on;
    ImfTileAddrSpatialHotlist hot(8);
    hot.touch(ImfTileAddrSpatial(1.0, IgcUnitSquare(0, 0), IgcXY(128, 128)));
    hot.touch(ImfTileAddrSpatial(0.5, IgcUnitSquare(1, 0), IgcXY(256, 256)));  // the newest
    s.node->attach(s.anchor.get(), hot);
    // The newest hot tile, in the state's cells at 1/2: (256, 0)-(384, 128).
    std::map<ImfTestRunLog::Key, int> const want = {{{0.5, 2, 0}, 1}};
    ASSERT_TRUE(Eventually([&] { return s.node->log.runs() == want; }));
    ASSERT_TRUE(IgcWorkTest::WaitFor(IgcWorkTest::Quiet, 20));
    EXPECT_EQ(s.node->log.runs(), want);
    IgcWork_WanterMemLimitDefault(limit);
}

TEST(ImfEndToEndSpeculative, ABudgetOfZeroWithoutHotTilesPreparesNothing)
{
    Module const m;
    int const limit = IgcWork_WanterMemLimitDefault();
    IgcWork_WanterMemLimitDefault(0);
    Speculated s(IgcXY(300, 200));
    SpeculationOn const on;
    int32_t const soft = s.node->softCount();
    s.node->attach(s.anchor.get());
    EXPECT_EQ(s.node->softCount(), soft + 1);
    EXPECT_TRUE(s.node->test_wanter().isNull());
    ASSERT_TRUE(IgcWorkTest::WaitFor(IgcWorkTest::Quiet, 20));
    EXPECT_TRUE(s.node->log.runs().empty());
    IgcWork_WanterMemLimitDefault(limit);
}

}  // namespace

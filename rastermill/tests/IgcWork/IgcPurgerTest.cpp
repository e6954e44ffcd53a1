#include "IgcCacheTestKit.h"

#include "Igc/IgcHeap.h"
#include "Igc/IgcResourceAccounting.h"
#include "IgcWork/IgcCache.h"
#include "IgcWork/IgcWork_Config.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

TEST(IgcPurger, CacheLimitFromStartupMemory)
{
    struct Case {
        int64_t memKB;
        double limit;
    };
    // (M - 30720) / 2 in signed arithmetic, never below 8192.
    for (Case const& k : {Case{102400, 35840}, Case{40960, 8192}, Case{20000, 8192}, Case{0, 8192},
                          Case{47105, 8192.5}, Case{16777216, 8373248}}) {
        SCOPED_TRACE(k.memKB);
        EXPECT_EQ(k.limit, IgcPurger_Static::CacheLimitKB(k.memKB, 31457280));
    }
}

TEST(IgcPurger, AllocatorSettingsByWorkerCount)
{
    using S = IgcPurger_Static::AllocatorSettings;
    struct Case {
        int workers;
        S settings;
    };
    // Up to the heap's sub-heaps the allocator keeps its own arenas and
    // sizes; beyond them, one arena per sub-heap, each made 8 MiB at once,
    // and blocks from 1 MiB mapped by themselves. Large blocks are shared
    // between workers from two workers on.
    S const shared{IgcHeap::MaxHeaps, std::size_t{8} << 20, std::size_t{1} << 20, true};
    S own;
    own.shareLargeBlocks = true;
    for (Case const& k : {Case{0, S{}}, Case{1, S{}}, Case{2, own}, Case{IgcHeap::MaxHeaps, own},
                          Case{IgcHeap::MaxHeaps + 1, shared}, Case{22, shared}, Case{64, shared}}) {
        SCOPED_TRACE(k.workers);
        S const got = IgcPurger_Static::AllocatorSettingsFor(k.workers);
        EXPECT_EQ(k.settings.arenas, got.arenas);
        EXPECT_EQ(k.settings.firstHeapBytes, got.firstHeapBytes);
        EXPECT_EQ(k.settings.mapFromBytes, got.mapFromBytes);
        EXPECT_EQ(k.settings.shareLargeBlocks, got.shareLargeBlocks);
    }
}

TEST(IgcPurger, ConstructionDefaults)
{
    IgcPurger_Static& p = ThePurger();
    EXPECT_EQ(-274877906944.0, p.priFadePurge());
    EXPECT_EQ(-256, p.fadeStep());
    EXPECT_EQ(31457280, p.appMemGiveback());
    EXPECT_FALSE(p.havePurgerThread());
    EXPECT_GE(p.kMemMax(), 8192.0);
    EXPECT_EQ(IgcPurger_Static::CacheLimitKB(IgcPurger_Static::StartupMemoryKB(), 31457280), p.kMemMax());
}

TEST(IgcPurger, FadeStepFromThePriorityFade)
{
    struct Case {
        double fade;
        int step;
    };
    for (Case const& k : {Case{1048576, 67108864}, Case{-274877906944.0, -256}, Case{268435456.0, 262144},
                          Case{1.0, 2147483647}, Case{-1.0, -2147483647 - 1}}) {
        SCOPED_TRACE(k.fade);
        EXPECT_EQ(k.step, IgcPurger_Static::FadeStepFor(k.fade));
    }
    ThePurger().priFadePurge(1048576);
    EXPECT_EQ(67108864, ThePurger().fadeStep());
}

namespace {
class CgroupFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/igcwork_cg_XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(tmpl));
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    void put(std::string const& rel, std::string const& text)
    {
        std::filesystem::path const p = dir_ + "/" + rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    int64_t limit() { return IgcPurger_Static::CgroupLimitKB((dir_ + "/self").c_str(), (dir_ + "/cg").c_str()); }
    std::string dir_;
};
}  // namespace

TEST_F(CgroupFiles, TightestLimitOfTheGroupAndItsParents)
{
    put("self", "0::/a/b\n");
    put("cg/a/b/memory.max", "max\n");
    put("cg/a/memory.max", "1073741824\n");
    put("cg/memory.max", "2147483648\n");
    EXPECT_EQ(1048576, limit());
}

TEST_F(CgroupFiles, NoLimitGivesZero)
{
    put("self", "12:memory:/old\n0::/a\n");
    put("cg/a/memory.max", "max\n");
    EXPECT_EQ(0, limit());
}

TEST_F(CgroupFiles, UnreadableOrForeignFilesGiveZero)
{
    put("self", "3:cpu:/x\n");
    EXPECT_EQ(0, limit());
    put("self", "0::/a\n");
    put("cg/a/memory.max", "lots\n");
    EXPECT_EQ(0, limit());
}

TEST(IgcPurger, EmptyHeapRoundEndsAtOnceAndBlocksNothing)
{
    AlwaysOverLimit();
    IgcPurger_Static& p = ThePurger();
    ASSERT_EQ(nullptr, p.Test_topA());
    EXPECT_EQ(IgcPurger_Static::MaybePurgeDone, p.maybePurge__());
    TestCacheablePtr work(new TestCacheable);
    work->setWant(PriOf(3.5));
    work->setRun(PriOf(3.5));
    IgcWork::StepStatus st = IgcWork::GraphDone;
    EXPECT_FALSE(p.purgeAndBlockTest(work.get(), st));
    work->setWant(PriOf(1.5));
    EXPECT_FALSE(p.purgeAndBlockTest(work.get(), st));
    EXPECT_EQ(IgcWork::GraphDone, st);
}

TEST(IgcPurger, UnderTheLimitNothingIsPurged)
{
    NeverOverLimit();
    TestCacheablePtr c(new TestCacheable);
    c->isDone();
    EXPECT_EQ(1, ThePurger().maybePurge());
    EXPECT_EQ(IgcPurger_Static::MaybePurgeDone, ThePurger().maybePurge__());
    EXPECT_EQ(0, c->purged);
    EXPECT_TRUE(c->onQueue());
}

TEST(IgcPurger, LowestPurgePriorityGoesFirst)
{
    NeverOverLimit();
    std::vector<TestCacheable*> order;
    std::vector<TestCacheablePtr> held;
    int32_t const pris[] = {0x30000000, 0x10000000, 0x28000000, 0x08000000, 0x20000000, 0x18000000};
    for (int i = 0; i < 6; ++i) {
        held.emplace_back(new TestCacheable(&order, i));
        {
            IgcCacheable::StateLocker hold(*held.back());
            held.back()->L_state(IgcCacheable::Done);
        }
        held.back()->X_addPurgeQ(PriRaw(pris[i]));
    }
    AlwaysOverLimit();
    EXPECT_EQ(IgcPurger_Static::MaybePurgeDone, ThePurger().maybePurge__());
    NeverOverLimit();
    ASSERT_EQ(6u, order.size());
    int const expected[] = {3, 1, 5, 4, 2, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], order[i]->tag()) << i;
    for (auto const& c : held)
        EXPECT_FALSE(c->onQueue());
}

TEST(IgcPurger, StuckTopIsDroppedNotPurgedAndTheRoundGoesOn)
{
    NeverOverLimit();
    TestCacheablePtr stuck(new TestCacheable), next(new TestCacheable);
    stuck->isDone();
    next->isDone();
    stuck->X_addTouchPurgeQ(PriOf(0.5), false);
    EXPECT_EQ(1, stuck->X_stick(PriOf(3.0), 0.5));
    // The stick touched nothing: the stuck object still heads heap A.
    EXPECT_EQ(stuck.get(), ThePurger().Test_topA());
    PurgeRoundOverLimit();
    EXPECT_EQ(0, stuck->purged);
    EXPECT_TRUE(stuck->L_isDone());
    EXPECT_FALSE(stuck->onQueue());
    EXPECT_EQ(1, next->purged);
    stuck->X_unstick();
    EXPECT_TRUE(stuck->onQueue());  // back once unstuck
}

TEST(IgcPurger, RunningObjectIsNotPurged)
{
    NeverOverLimit();
    TestCacheablePtr c(new TestCacheable);
    c->isDone();
    {
        IgcCacheable::StateLocker hold(*c);
        c->L_state(IgcCacheable::Running);
    }
    PurgeRoundOverLimit();
    EXPECT_EQ(0, c->purged);
    EXPECT_FALSE(c->onQueue());
}

TEST(IgcPurger, SpeculativeWorkIsBlockedByValuableCache)
{
    // Want 1.5, reuse 0.5, throttle 0.1: the threshold is 1.5 x 0.5 x 0.9.
    int32_t const threshold = static_cast<int32_t>(PriOf(1.5).raw() * 0.5 * 0.9);
    EXPECT_EQ(PriOf(0.675).raw(), threshold);
    struct Case {
        int32_t purge;
        int32_t run;
        bool blocked;
    };
    for (Case const& k : {Case{threshold, 0, true}, Case{threshold - 1, 0, false}, Case{0, threshold, true},
                          Case{0, threshold - 1, false}, Case{threshold - 1, threshold - 1, false},
                          Case{0x30000000, 0, true}}) {
        SCOPED_TRACE(testing::Message() << k.purge << " " << k.run);
        NeverOverLimit();
        TestCacheablePtr top(new TestCacheable);
        top->setRun(PriRaw(k.run));
        top->X_addPurgeQ(PriRaw(k.purge));
        TestCacheablePtr work(new TestCacheable);
        work->setWant(PriOf(1.5));
        work->setRun(PriOf(1.5));
        IgcWork::StepStatus st = IgcWork::GraphDone;
        EXPECT_EQ(k.blocked, ThePurger().purgeAndBlockTest(work.get(), st));
        EXPECT_EQ(k.blocked ? IgcWork::GraphBlockedMem : IgcWork::GraphDone, st);
        EXPECT_EQ(0, top->purged);  // speculative work never evicts
    }
}

TEST(IgcPurger, ForegroundWorkEvictsLowerRunPriorityOrIsBlocked)
{
    NeverOverLimit();
    TestCacheablePtr low(new TestCacheable), high(new TestCacheable);
    low->setRun(PriOf(2.0));
    high->setRun(PriOf(3.25));
    for (TestCacheable* c : {low.get(), high.get()}) {
        IgcCacheable::StateLocker hold(*c);
        c->L_state(IgcCacheable::Done);
    }
    // Heap A's top is the higher one by purge priority, list B's head the
    // lower one by run priority.
    high->X_addPurgeQ(PriOf(0.25));
    low->X_addPurgeQ(PriOf(1.0));
    TestCacheablePtr work(new TestCacheable);
    work->setWant(PriOf(3.0));

    IgcWork::StepStatus st = IgcWork::GraphDone;
    work->setRun(PriOf(3.5));  // at least the top's run priority: runs
    EXPECT_FALSE(ThePurger().purgeAndBlockTest(work.get(), st));

    work->setRun(PriOf(3.0));  // below the top: evicts from B
    EXPECT_TRUE(ThePurger().purgeAndBlockTest(work.get(), st));
    EXPECT_EQ(IgcWork::GraphNotDone, st);
    EXPECT_EQ(1, low->purged);
    EXPECT_EQ(0, high->purged);

    work->setRun(PriOf(3.25));  // the new top's run priority: runs
    EXPECT_FALSE(ThePurger().purgeAndBlockTest(work.get(), st));
    work->setRun(PriOf(3.0));  // nothing in B below it: blocked
    EXPECT_TRUE(ThePurger().purgeAndBlockTest(work.get(), st));
    EXPECT_EQ(IgcWork::GraphBlockedMem, st);
    EXPECT_EQ(0, high->purged);
}

TEST(IgcPurger, PurgeWithRunPriTakesTheLowestRunPriorityOnly)
{
    NeverOverLimit();
    std::vector<TestCacheable*> order;
    std::vector<TestCacheablePtr> held;
    double const runs[] = {2.5, 1.25, 3.0};
    for (int i = 0; i < 3; ++i) {
        held.emplace_back(new TestCacheable(&order, i));
        held.back()->setRun(PriOf(runs[i]));
        held.back()->isDone();
    }
    EXPECT_EQ(0, ThePurger().purgeWithRunPri(PriOf(1.25)));  // not greater
    EXPECT_EQ(1, ThePurger().purgeWithRunPri(PriOf(3.5)));
    EXPECT_EQ(1, ThePurger().purgeWithRunPri(PriOf(3.5)));
    ASSERT_EQ(2u, order.size());
    EXPECT_EQ(1, order[0]->tag());
    EXPECT_EQ(0, order[1]->tag());
    EXPECT_TRUE(held[2]->onQueue());
}

TEST(IgcPurger, TouchRepositionsWithoutAdding)
{
    NeverOverLimit();
    TestCacheablePtr a(new TestCacheable), b(new TestCacheable), loose(new TestCacheable);
    a->X_addPurgeQ(PriOf(1.0));
    b->X_addPurgeQ(PriOf(2.0));
    EXPECT_EQ(a.get(), ThePurger().Test_topA());
    a->X_addTouchPurgeQ(PriOf(3.0), false);
    EXPECT_EQ(b.get(), ThePurger().Test_topA());
    loose->X_addTouchPurgeQ(PriOf(0.5), false);
    EXPECT_FALSE(loose->onQueue());
    EXPECT_EQ(PriOf(0.5), loose->purgePri());
}

// A touch that raises a queued result's key leaves it where it stands in
// heap A; whoever takes a top brings its key up first, and a touch that
// lowers it (after a raise too) moves it up at once: the rounds purge in
// the order of the priorities the last touches gave.
TEST(IgcPurger, RaisedAndLoweredResultsArePurgedInTheOrderOfTheirLastTouch)
{
    struct Touch {
        int at;
        double pri;
    };
    struct Case {
        std::vector<Touch> touches;
        std::vector<int> order;
    };
    for (Case const& k : {Case{{{0, 5.0}}, {1, 2, 3, 0}},
                          Case{{{3, 6.0}, {3, 0.5}}, {3, 0, 1, 2}},
                          Case{{{2, 0.5}, {2, 1.5}}, {0, 2, 1, 3}},
                          Case{{{1, 2.2}, {1, 2.4}, {1, 3.5}}, {0, 2, 1, 3}},
                          Case{{{0, 4.5}, {1, 4.25}, {2, 0.25}}, {2, 3, 1, 0}}}) {
        SCOPED_TRACE(k.order[0]);
        NeverOverLimit();
        std::vector<TestCacheable*> order;
        std::vector<TestCacheablePtr> held;
        for (int i = 0; i < 4; ++i) {
            held.emplace_back(new TestCacheable(&order, i));
            {
                IgcCacheable::StateLocker hold(*held.back());
                held.back()->L_state(IgcCacheable::Done);
            }
            held.back()->X_addPurgeQ(PriOf(1.0 + i));
        }
        for (Touch const& t : k.touches) {
            held[t.at]->X_addTouchPurgeQ(PriOf(t.pri), false);
            EXPECT_EQ(PriOf(t.pri), held[t.at]->purgePri());
        }
        EXPECT_EQ(held[k.order[0]].get(), ThePurger().Test_topA());
        PurgeRoundOverLimit();
        ASSERT_EQ(4u, order.size());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(k.order[i], order[i]->tag()) << i;
    }
}

// List B is sorted by run priority when consulted: a result whose run
// priority changed after that is placed anew by its next touch, also one
// that only raises its purge priority; one still waiting to be sorted is
// placed by the run priority it has then.
TEST(IgcPurger, ARunPriorityChangedAfterListBWasSortedIsPlacedAnewByTheNextTouch)
{
    for (bool sortedFirst : {true, false}) {
        SCOPED_TRACE(sortedFirst);
        NeverOverLimit();
        std::vector<TestCacheable*> order;
        // Both in one shard, whose list B then holds them in one order.
        TestCacheablePtr x(new TestCacheable(&order, 0)), y;
        std::vector<TestCacheablePtr> others;
        while (y.isNull()) {
            TestCacheablePtr c(new TestCacheable(&order, 1));
            if (IgcPurger_Static::ShardOf(c.get()) == IgcPurger_Static::ShardOf(x.get()))
                y = c;
            else
                others.push_back(c);
        }
        x->setRun(PriOf(1.0));
        y->setRun(PriOf(2.0));
        x->isDone();
        y->isDone();
        if (sortedFirst) {
            EXPECT_EQ(0, ThePurger().purgeWithRunPri(PriOf(0.5)));  // sorts B: x, y
        }
        y->setRun(PriOf(0.5));
        y->X_addTouchPurgeQ(PriOf(3.75), false);
        EXPECT_EQ(1, ThePurger().purgeWithRunPri(PriOf(0.75)));
        ASSERT_EQ(1u, order.size());
        EXPECT_EQ(1, order[0]->tag());
        EXPECT_TRUE(x->onQueue());
        ThePurger().detach(x.get());
    }
}

// A touch at the priority a result already has still renews its age once
// the clock has moved; at the same clock it changes nothing; and a result
// off the queues goes in whatever priority it had.
TEST(IgcPurger, ATouchAtTheSamePriorityRenewsTheAgeAndQueuesWhatIsOff)
{
    NeverOverLimit();
    IgcPurger_Static& pg = ThePurger();
    auto advance = [&pg] {
        pg.reportAlloc(4096);
        pg.reportAlloc(-4096);
    };
    TestCacheablePtr a(new TestCacheable), b(new TestCacheable), fresh(new TestCacheable);
    a->X_addPurgeQ(PriOf(1.0));
    advance();
    b->X_addPurgeQ(PriOf(1.0));
    EXPECT_EQ(a.get(), pg.Test_topA());  // the older
    advance();
    a->X_addTouchPurgeQ(PriOf(1.0), false);
    EXPECT_EQ(b.get(), pg.Test_topA());
    a->X_addTouchPurgeQ(PriOf(1.0), false);
    b->X_addTouchPurgeQ(b->purgePri(), false);
    EXPECT_EQ(b.get(), pg.Test_topA());
    EXPECT_EQ(2, pg.Test_countA());

    pg.detach(b.get());
    b->X_addPurgeQ(b->purgePri());
    EXPECT_TRUE(b->onQueue());
    fresh->X_addPurgeQ(IgcPri());
    EXPECT_TRUE(fresh->onQueue());
    EXPECT_EQ(fresh.get(), pg.Test_topA());
    for (TestCacheable* c : {a.get(), b.get(), fresh.get()})
        pg.detach(c);
}

TEST(IgcPurger, DetachReleasesTheQueueReference)
{
    NeverOverLimit();
    TestCacheablePtr c(new TestCacheable);
    int const soft = c->softCount();
    c->isDone();
    EXPECT_EQ(soft + 1, c->softCount());
    ThePurger().detach(c.get());
    EXPECT_EQ(soft, c->softCount());
    ThePurger().M_detach(c.get());  // not queued: nothing
    EXPECT_EQ(soft, c->softCount());
}

TEST(IgcPurger, FlushEmptiesTheQueuesAndReleases)
{
    NeverOverLimit();
    TestCacheablePtr a(new TestCacheable), b(new TestCacheable);
    int const soft = a->softCount();
    a->isDone();
    b->isDone();
    ThePurger().flush();
    EXPECT_EQ(0, ThePurger().Test_countA());
    EXPECT_EQ(nullptr, ThePurger().Test_topA());
    EXPECT_FALSE(a->onQueue());
    EXPECT_EQ(soft, a->softCount());
    a->isDone();  // queues again
    EXPECT_TRUE(a->onQueue());
}

TEST(IgcPurger, FadeWithoutRestamp)
{
    NeverOverLimit();
    TestCacheablePtr c(new TestCacheable);
    c->X_addPurgeQ(PriRaw(500));
    IgcLocker<IgcMutex_Static__> hold(ThePurger().queueLock(c.get()));
    unsigned const stamp = c->stamp();
    ThePurger().L_priFadePurge(*c, 3);
    EXPECT_EQ(497, c->rawPurgePri().raw());
    EXPECT_EQ(stamp, c->stamp());
}

TEST(IgcPurger, PurgerThreadPurgesWhenWoken)
{
    IgcPurger_Static& p = ThePurger();
    p.havePurgerThread(true);
    p.startup(1);
    ASSERT_TRUE(p.threadRunning());
    NeverOverLimit();
    TestCacheablePtr c(new TestCacheable);
    c->isDone();
    AlwaysOverLimit();
    IgcCache::ReportAlloc(1024);  // wakes the thread, does not purge here
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (c->onQueue() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    NeverOverLimit();
    EXPECT_FALSE(c->onQueue());
    p.shutdown();
    EXPECT_FALSE(p.threadRunning());
    EXPECT_EQ(IgcPurger_Static::Stopped, p.state());
    EXPECT_EQ(1, c->purged);
    IgcCache::ReportFree(1024);
}

TEST(IgcPurger, NoThreadWithoutWorkers)
{
    IgcPurger_Static& p = ThePurger();
    p.havePurgerThread(true);
    p.startup(0);
    EXPECT_FALSE(p.threadRunning());
    p.shutdown();
}

// Eight threads queue and touch results at once; one round then purges them
// all, each once, lowest purge priority first, as from a single queue, and
// the queues hold what was added and nothing once purged.
TEST(IgcPurger, ResultsQueuedAndTouchedFromEightThreadsArePurgedInPriorityOrder)
{
    NeverOverLimit();
    ThePurger().Test_fadeStep(0);  // priorities stay as set
    constexpr int Threads = 8, Each = 200;
    std::vector<TestCacheable*> order;
    std::vector<TestCacheablePtr> all(Threads * Each);
    for (int i = 0; i < Threads * Each; ++i)
        all[i] = TestCacheablePtr(new TestCacheable(&order, i));
    int const before = ThePurger().Test_countA();
    // Distinct priorities, interleaved over the threads; every other result
    // is touched again to a new one.
    auto pri = [](int tag, bool touched) { return PriRaw(1000 + ((tag * 7919) % (Threads * Each)) * 64 + (touched ? 32 : 0)); };
    std::vector<std::thread> ts;
    for (int t = 0; t < Threads; ++t) {
        ts.emplace_back([&, t] {
            for (int i = t * Each; i < (t + 1) * Each; ++i)
                all[i]->X_addPurgeQ(pri(i, false));
            for (int i = t * Each; i < (t + 1) * Each; i += 2)
                all[i]->X_addTouchPurgeQ(pri(i, true), false);
        });
    }
    for (std::thread& t : ts)
        t.join();
    EXPECT_EQ(before + Threads * Each, ThePurger().Test_countA());
    PurgeRoundOverLimit();
    ThePurger().Test_fadeStep(-256);
    EXPECT_EQ(before, ThePurger().Test_countA());
    ASSERT_EQ(static_cast<size_t>(Threads * Each), order.size());
    for (size_t k = 1; k < order.size(); ++k) {
        int const a = order[k - 1]->tag(), b = order[k]->tag();
        EXPECT_LT(pri(a, a % 2 == 0).raw(), pri(b, b % 2 == 0).raw()) << k;
    }
    for (TestCacheablePtr const& c : all)
        EXPECT_EQ(1, c->purged);
}

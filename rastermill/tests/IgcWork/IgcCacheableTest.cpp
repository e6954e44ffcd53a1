#include "IgcCacheTestKit.h"

#include "Igc/IgcException.h"
#include "Igc/IgcResourceAccounting.h"
#include "Igc/IgcSoftPointer.h"
#include "IgcWork/IgcCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <latch>
#include <thread>
#include <vector>

namespace {
std::array<int, 4> Sample() { return IgcCacheableStats_Static::sample(); }
constexpr std::array<int, 4> None{0, 0, 0, 0};

// The mix written from its definition: above `newer`, the reuse probability
// r pulls the value from `newer` toward `older`.
int32_t Mix(double r, int32_t older, int32_t newer) { return static_cast<int32_t>((1.0 - r) * newer + r * older); }
}  // namespace

TEST(IgcCacheable, NewObjectIsWaitingUnqueuedAndUnstuck)
{
    TestCacheablePtr c(new TestCacheable);
    EXPECT_EQ(IgcCacheable::Waiting, c->L_state());
    EXPECT_FALSE(c->onQueue());
    EXPECT_FALSE(c->test_isSticky());
    EXPECT_EQ(5000, c->reuseProbability());
    EXPECT_EQ(0, c->purgePri().raw());
    EXPECT_EQ(0, c->doneHistory());
}

TEST(IgcCacheable, IsDoneQueuesAtThreeAndAHalf)
{
    TestCacheablePtr c(new TestCacheable);
    c->isDone();
    EXPECT_TRUE(c->L_isDone());
    EXPECT_TRUE(c->onQueue());
    EXPECT_EQ(0x38000000, c->purgePri().raw());
}

TEST(IgcCacheable, StuckTwiceUnstuckOnceStaysUnpurgeable)
{
    NeverOverLimit();
    TestCacheablePtr c(new TestCacheable);
    c->setWant(PriOf(1.5));
    c->isDone();
    EXPECT_EQ(1, c->X_stick(PriOf(2.0), 0.8));
    EXPECT_EQ(1, c->X_stick(PriOf(3.0), 0.8));
    c->X_unstick();
    EXPECT_TRUE(c->test_isSticky());

    // A round over the limit takes it off the queues but leaves it whole.
    AlwaysOverLimit();
    EXPECT_EQ(IgcPurger_Static::MaybePurgeDone, ThePurger().maybePurge__());
    EXPECT_EQ(0, c->purged);
    EXPECT_TRUE(c->L_isDone());
    EXPECT_FALSE(c->onQueue());

    // The second unstick puts it back, between the want priority and the
    // higher stick priority: r = 0.8 from the stick, older 3.0, newer 1.5.
    NeverOverLimit();
    c->X_unstick();
    EXPECT_FALSE(c->test_isSticky());
    EXPECT_TRUE(c->onQueue());
    EXPECT_EQ(8000, c->reuseProbability());
    int32_t const expected = Mix(8000 * 0.0001, PriOf(3.0).raw(), PriOf(1.5).raw());
    EXPECT_EQ(expected, c->purgePri().raw());
    EXPECT_GT(c->purgePri(), PriOf(1.5));
    EXPECT_LT(c->purgePri(), PriOf(3.0));
    EXPECT_EQ(0, c->usePri().raw());
}

TEST(IgcCacheable, UnstickWithoutStickChangesNothing)
{
    TestCacheablePtr c(new TestCacheable);
    c->X_unstick();
    EXPECT_EQ(0, c->stickyCount());
    EXPECT_FALSE(c->onQueue());
}

TEST(IgcCacheable, NeverDoneStickReturnsZeroAndCountsNoMiss)
{
    TestCacheablePtr c(new TestCacheable);
    Sample();
    EXPECT_EQ(0, c->X_stick(PriOf(3.0), 0.5));
    EXPECT_EQ(None, Sample());
    EXPECT_FALSE(c->test_isSticky());
}

TEST(IgcCacheable, ResultMadeAtOnceIsStuckWithoutAHit)
{
    TestCacheablePtr c(new TestCacheable);
    c->canMake = true;
    Sample();
    EXPECT_EQ(1, c->X_stick(PriOf(3.0), 0.5));
    EXPECT_TRUE(c->L_isDone());
    EXPECT_EQ(2, c->doneHistory());
    EXPECT_EQ(None, Sample());
    EXPECT_TRUE(c->test_isSticky());
    c->X_unstick();
}

TEST(IgcCacheable, StickAfterPurgeCountsOneMissByRank)
{
    struct Case {
        double pri;
        std::array<int, 4> stats;
    };
    for (Case const& k : {Case{3.25, {0, 1, 0, 0}}, Case{2.0, {0, 1, 0, 0}}, Case{1.75, {0, 0, 0, 1}},
                          Case{0.5, {0, 0, 0, 1}}}) {
        SCOPED_TRACE(k.pri);
        TestCacheablePtr c(new TestCacheable);
        c->isDone();
        PurgeRoundOverLimit();
        ASSERT_EQ(1, c->purged);
        EXPECT_TRUE(c->L_isWaiting());
        EXPECT_EQ(0, c->reuseProbability());
        Sample();
        EXPECT_EQ(0, c->X_stick(PriOf(k.pri), 0.5));
        EXPECT_EQ(k.stats, Sample());
        EXPECT_FALSE(c->test_isSticky());
    }
}

TEST(IgcCacheable, SpeculativeResultStuckInForegroundCountsHitsUntilPurged)
{
    NeverOverLimit();
    TestCacheablePtr c(new TestCacheable);
    c->isDone();
    c->setMadeAtSpec();
    Sample();
    EXPECT_EQ(1, c->X_stick(PriOf(3.0), 0.5));
    c->X_unstick();
    EXPECT_TRUE(c->usedAtNonSpecPri());
    EXPECT_EQ((std::array<int, 4>{1, 0, 0, 0}), Sample());
    EXPECT_EQ(1, c->X_stick(PriOf(2.0), 0.5));
    c->X_unstick();
    EXPECT_EQ((std::array<int, 4>{1, 0, 0, 0}), Sample());
    EXPECT_EQ(1, c->X_stick(PriOf(1.0), 0.5));
    c->X_unstick();
    EXPECT_EQ((std::array<int, 4>{0, 0, 1, 0}), Sample());

    PurgeRoundOverLimit();
    EXPECT_FALSE(c->madeAtSpecPri());
    EXPECT_FALSE(c->usedAtNonSpecPri());
    EXPECT_EQ(2, c->doneHistory());
}

TEST(IgcCacheable, SampleGivesTheCountsThenZeros)
{
    Sample();
    IgcCache::ReportCacheMiss(PriOf(3.0));
    IgcCache::ReportCacheMiss(PriOf(2.0));
    IgcCache::ReportCacheMiss(PriOf(1.0));
    IgcCache::Count(IgcCache::SpecHits);
    EXPECT_EQ((std::array<int, 4>{0, 2, 1, 1}), Sample());
    EXPECT_EQ(None, Sample());
}

TEST(IgcCacheable, BeenDoneMarksTheHistorySeen)
{
    TestCacheablePtr c(new TestCacheable);
    EXPECT_FALSE(c->beenDone());
    EXPECT_EQ(1, c->doneHistory());
    c->isDone();
    EXPECT_TRUE(c->beenDone());
    EXPECT_EQ(2, c->doneHistory());
}

TEST(IgcCacheable, FadingLowersByTheClockAdvanceNeverBelowZero)
{
    struct Case {
        int32_t raw;
        unsigned advance;
        int32_t expected;
    };
    IgcPurger_Static& p = ThePurger();
    ASSERT_EQ(-256, p.fadeStep());
    for (Case const& k : {Case{1000, 10, 990}, Case{1000, 0, 1000}, Case{5, 10, 0}, Case{0x30000000, 1000, 0x30000000 - 1000}}) {
        SCOPED_TRACE(k.raw);
        TestCacheablePtr c(new TestCacheable);
        c->X_addPurgeQ(PriRaw(k.raw));
        IgcLocker<IgcMutex_Static__> hold(p.queueLock(c.get()));
        p.Test_fadeClock(c->stamp() + k.advance);
        EXPECT_EQ(k.expected, c->L_purgePri().raw());
        EXPECT_EQ(p.fadeClock(), c->stamp());
        // A second read with the clock unchanged fades no further.
        EXPECT_EQ(k.expected, c->L_purgePri().raw());
        hold.unlock();
        c->L_detachPurgeQ();
        c->delSoftRef();
    }
}

TEST(IgcCacheable, SubUnitFadesAddUpInTheResidue)
{
    IgcPurger_Static& p = ThePurger();
    p.Test_fadeStep(-64);  // a quarter unit per clock step
    TestCacheablePtr c(new TestCacheable);
    c->X_addPurgeQ(PriRaw(100));
    IgcLocker<IgcMutex_Static__> hold(p.queueLock(c.get()));
    for (int i = 1; i <= 8; ++i) {
        p.Test_fadeClock(p.fadeClock() + 1);
        c->L_purgePri();
    }
    EXPECT_EQ(98, c->rawPurgePri().raw());
}

TEST(IgcCacheable, CalcPurgePriFollowsTheMix)
{
    TestCacheablePtr c(new TestCacheable);  // reuse 0.5
    IgcPri const a = PriOf(3.0), b = PriOf(1.5);
    EXPECT_EQ(Mix(0.5, a.raw(), b.raw()), c->calcPurgePri(a, b, PriOf(2.0)).raw());
    EXPECT_EQ(PriOf(1.0), c->calcPurgePri(a, b, PriOf(1.0)));  // current below newer, newer below older
    EXPECT_EQ(b, c->calcPurgePri(PriOf(1.0), b, PriOf(1.0)));   // newer above older
}

TEST(IgcCacheable, DestroyLeavesThePurgeQueues)
{
    NeverOverLimit();
    int before = ThePurger().Test_countA();
    {
        TestCacheablePtr c(new TestCacheable);
        c->isDone();
        EXPECT_EQ(before + 1, ThePurger().Test_countA());
    }
    EXPECT_EQ(before, ThePurger().Test_countA());
}

TEST(IgcCacheable, StickerHoldsAndLetsGo)
{
    NeverOverLimit();
    TestCacheablePtr c(new TestCacheable);
    c->isDone();
    {
        IgcSticker s;
        EXPECT_EQ(1, s.stick(c.get(), PriOf(3.0)));
        EXPECT_TRUE(c->test_isSticky());
        EXPECT_EQ(c.get(), s.cacheable());
    }
    EXPECT_FALSE(c->test_isSticky());
    EXPECT_TRUE(c->onQueue());
}

TEST(IgcCacheable, StickerOnAnUnavailableResultHoldsNothingStuck)
{
    TestCacheablePtr c(new TestCacheable);
    IgcSticker s;
    EXPECT_EQ(0, s.stick(c.get(), PriOf(3.0)));
    EXPECT_EQ(0, s.sticky());
    s.unstick();
    EXPECT_EQ(nullptr, s.cacheable());
    EXPECT_EQ(0, c->stickyCount());
}

// ---- the accounting allocator

namespace {
class CountingBase : public IgcAllocator {
public:
    void* alloc_(unsigned long bytes) override
    {
        ++allocs;
        return fail ? nullptr : ::operator new(bytes);
    }
    void free_(void* p, unsigned long) override
    {
        ++frees;
        ::operator delete(p);
    }
    bool fail = false;
    int allocs = 0;
    int frees = 0;
};

int64_t Purgeable() { return IgcResourceAccounting::PurgeableBytes_.load(); }
}  // namespace

TEST(IgcCacheableAllocator, AccountsEveryByteItHandsOut)
{
    NeverOverLimit();
    TestCacheablePtr c(new TestCacheable);
    IgcSmartPointer<IgcAllocator> a = c->allocator();
    EXPECT_EQ(a.get(), c->allocator().get());  // made once
    int64_t const before = Purgeable();
    void* p = a->alloc_(65536);
    void* q = a->alloc_(1000);
    EXPECT_EQ(before + 66536, Purgeable());
    a->free_(p, 65536);
    EXPECT_EQ(before + 1000, Purgeable());
    a->free_(q, 1000);
    EXPECT_EQ(before, Purgeable());
    EXPECT_FALSE(a->isSharable_());
}

TEST(IgcCacheableAllocator, UsesItsBaseAndRaisesWhenItFails)
{
    NeverOverLimit();
    IgcSmartPointer<CountingBase> base(new CountingBase);
    TestCacheablePtr c(new TestCacheable);
    IgcSmartPointer<IgcAllocator> a = c->allocator(base.get());
    int64_t const before = Purgeable();
    void* p = a->alloc_(64);
    EXPECT_EQ(1, base->allocs);
    a->free_(p, 64);
    EXPECT_EQ(1, base->frees);
    EXPECT_EQ(before, Purgeable());

    base->fail = true;
    bool raised = false;
    try {
        a->alloc_(64);
    } catch (IgcException* e) {
        raised = true;
        IgcAdopt(e);
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(before, Purgeable());  // nothing accounted for a failure
}

TEST(IgcCacheableAllocator, ClockAdvancesByKilobytes)
{
    NeverOverLimit();
    TestCacheablePtr c(new TestCacheable);
    IgcSmartPointer<IgcAllocator> a = c->allocator();
    unsigned const t0 = ThePurger().R_now();
    void* p = a->alloc_(5 * 1024 + 1023);
    EXPECT_EQ(t0 + 5, ThePurger().R_now());
    a->free_(p, 5 * 1024 + 1023);
}

// ---- a purge wanted under a state lock runs after its release

TEST(IgcCacheable, AllocationUnderTheStateLockPurgesAfterRelease)
{
    NeverOverLimit();
    TestCacheablePtr victim(new TestCacheable);
    victim->isDone();
    TestCacheablePtr maker(new TestCacheable);
    maker->canMake = true;
    void* block = nullptr;
    int purgedDuring = -1;
    maker->onMake = [&] {
        AlwaysOverLimit();
        block = maker->allocator()->alloc_(4096);
        purgedDuring = victim->purged;
        EXPECT_TRUE(IgcCache::InStateLock());
    };
    EXPECT_EQ(1, maker->X_stick(PriOf(3.0), 0.5));
    EXPECT_EQ(0, purgedDuring);
    EXPECT_EQ(1, victim->purged);
    NeverOverLimit();
    maker->X_unstick();
    maker->allocator()->free_(block, 4096);
}

TEST(IgcCacheable, EitherHoldOfAStateLockCountsAsInIt)
{
    TestCacheablePtr c(new TestCacheable);
    EXPECT_FALSE(IgcCache::InStateLock());
    {
        IgcCacheable::StateHold outer(*c);
        EXPECT_TRUE(IgcCache::InStateLock());
        {
            IgcCacheable::StateLocker inner(*c);
            EXPECT_TRUE(IgcCache::InStateLock());
        }
        EXPECT_TRUE(IgcCache::InStateLock());
    }
    EXPECT_FALSE(IgcCache::InStateLock());
    {
        IgcCacheable::StateLocker hold(*c);
        EXPECT_TRUE(IgcCache::InStateLock());
        hold.unlock();
        EXPECT_FALSE(IgcCache::InStateLock());
    }
}

// A purging thread waits for a pooled state lock that another thread holds
// while it makes a result at once and reports the allocation: the report
// must not wait for the round in progress.
TEST(IgcCacheable, AReportUnderAStateLockNeverWaitsForAPurgingRound)
{
    NeverOverLimit();
    TestCacheablePtr maker(new TestCacheable);
    maker->canMake = true;
    // A victim that shares the maker's pooled state lock.
    std::vector<TestCacheablePtr> others;
    TestCacheable* victim = nullptr;
    for (int i = 0; i < 200 && victim == nullptr; ++i) {
        others.emplace_back(new TestCacheable);
        if (&others.back()->stateLock() == &maker->stateLock())
            victim = others.back().get();
    }
    ASSERT_NE(nullptr, victim);
    victim->isDone();

    std::atomic<int> phase{0};
    void* block = nullptr;
    maker->onMake = [&] {
        phase.store(1);  // the state lock is held from here
        // The round has taken the victim off the queues under the outer
        // lock, and needs this state lock next to purge it.
        auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((phase.load() < 2 || victim->onQueue()) && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        block = maker->allocator()->alloc_(4096);
    };
    std::atomic<bool> stuckDone{false}, roundDone{false};
    std::thread a([&] {
        maker->X_stick(PriOf(3.0), 0.5);
        stuckDone.store(true);
    });
    while (phase.load() < 1)
        std::this_thread::yield();
    AlwaysOverLimit();
    std::thread b([&] {
        phase.store(2);
        ThePurger().maybePurge__();
        roundDone.store(true);
    });
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(stuckDone.load() && roundDone.load()) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!(stuckDone.load() && roundDone.load())) {
        ADD_FAILURE() << "deadlock between the report and the purging round";
        std::_Exit(1);
    }
    a.join();
    b.join();
    NeverOverLimit();
    EXPECT_EQ(1, victim->purged);
    maker->X_unstick();
    maker->allocator()->free_(block, 4096);
}

namespace {
// Stays cached when released, for a lookup to revive, as a tile does.
class KeptCacheable : public TestCacheable {
public:
    void drop_() override { X_releasedCached(1024); }
    void take() const { ASSERT_TRUE(reviveHardRef_(nullptr)); }
    void release() const { delHardRef__(); }
};
}  // namespace

TEST(IgcCacheable, AOnePassResultTakenUpAgainLeavesTheListWithItsPriorityAndIsNotPurged)
{
    IgcPurger_Static& pg = ThePurger();
    NeverOverLimit();
    pg.onePassMaxKB(1e12);
    auto* const raw = new KeptCacheable;
    IgcSoftPointer<KeptCacheable> const c(raw);
    c->markOnePass(true);
    c->take();
    c->isDone();
    int32_t const before = c->rawPurgePri().raw();
    int64_t const listed = pg.onePassBytes();

    // Released: listed, below everything else.
    c->release();
    EXPECT_EQ(listed + 1024, pg.onePassBytes());
    EXPECT_EQ(0, c->rawPurgePri().raw());
    // Revived and stuck: off the list, its priority back.
    c->take();
    ASSERT_EQ(1, c->X_stick(PriOf(2.0), 0.5));
    EXPECT_EQ(listed, pg.onePassBytes());
    EXPECT_EQ(before, c->rawPurgePri().raw());
    c->X_unstick();
    int32_t const used = c->rawPurgePri().raw();  // the use moved it
    c->release();
    EXPECT_EQ(listed + 1024, pg.onePassBytes());

    // Revived (a lookup, nothing stuck yet) when the list is trimmed: kept,
    // queued as before its listing.
    c->take();
    pg.onePassMaxKB(0);
    pg.onePassTrim();
    EXPECT_EQ(0, c->purged);
    EXPECT_TRUE(c->onQueue());
    EXPECT_EQ(used, c->rawPurgePri().raw());
    EXPECT_EQ(0, pg.onePassBytes());

    // Released for good: purged at once.
    c->release();
    EXPECT_EQ(1, c->purged);
    EXPECT_EQ(0, pg.onePassBytes());
    pg.onePassMaxKB(IgcPurger_Static::OnePassMaxKBDefault);
    raw->destroy();
}

// Taken up again, a result leaves the list's count at once but stays
// linked until the trim meets it: the trim then lets go of it (and of the
// list's reference) without purging it, and purges the listed one behind
// it; released again, it is listed and counted anew, once.
TEST(IgcCacheable, TheTrimLeavesAResultTakenUpSinceItsListingAndPurgesTheNext)
{
    IgcPurger_Static& pg = ThePurger();
    NeverOverLimit();
    pg.onePassMaxKB(1e12);
    int64_t const before = pg.onePassBytes();
    KeptCacheable* raw[2];
    std::vector<IgcSoftPointer<KeptCacheable>> held;
    for (KeptCacheable*& r : raw) {
        r = new KeptCacheable;
        held.emplace_back(r);
        r->markOnePass(true);
        r->take();
        r->isDone();
    }
    int const soft = raw[0]->softCount();
    raw[0]->release();
    raw[0]->take();
    ASSERT_EQ(1, raw[0]->X_stick(PriOf(2.0), 0.5));
    raw[0]->X_unstick();
    EXPECT_EQ(before, pg.onePassBytes());
    raw[1]->release();
    EXPECT_EQ(before + 1024, pg.onePassBytes());

    pg.onePassMaxKB(static_cast<double>(before) / 1024.0);
    pg.onePassTrim();
    EXPECT_EQ(0, raw[0]->purged);
    EXPECT_EQ(1, raw[1]->purged);
    EXPECT_EQ(soft, raw[0]->softCount());
    EXPECT_TRUE(raw[0]->onQueue());
    EXPECT_EQ(before, pg.onePassBytes());

    pg.onePassMaxKB(1e12);
    raw[0]->release();
    EXPECT_EQ(before + 1024, pg.onePassBytes());
    EXPECT_EQ(soft + 1, raw[0]->softCount());
    for (KeptCacheable* r : raw)
        r->destroy();
    EXPECT_EQ(before, pg.onePassBytes());
    EXPECT_EQ(soft - 1, raw[0]->softCount());  // neither the list nor the queue holds it
    pg.onePassMaxKB(IgcPurger_Static::OnePassMaxKBDefault);
}

// One taken off the middle of the one-pass list leaves the others in the
// order they were listed: the trim still takes the oldest first.
TEST(IgcCacheable, TheOnePassListTrimsOldestFirstAfterOneLeavesItsMiddle)
{
    IgcPurger_Static& pg = ThePurger();
    NeverOverLimit();
    pg.onePassMaxKB(1e12);
    int64_t const before = pg.onePassBytes();
    std::vector<KeptCacheable*> raw;
    std::vector<IgcSoftPointer<KeptCacheable>> held;
    for (int i = 0; i < 4; ++i) {
        raw.push_back(new KeptCacheable);
        held.emplace_back(raw.back());
        raw.back()->markOnePass(true);
        raw.back()->take();
        raw.back()->isDone();
        raw.back()->release();
    }
    ASSERT_EQ(before + 4096, pg.onePassBytes());
    raw[1]->destroy();
    EXPECT_EQ(before + 3072, pg.onePassBytes());
    pg.onePassMaxKB(static_cast<double>(before) / 1024.0 + 2.0);
    pg.onePassTrim();
    EXPECT_EQ((std::vector<int>{1, 0, 0, 0}), (std::vector<int>{raw[0]->purged, raw[1]->purged, raw[2]->purged,
                                                                 raw[3]->purged}));
    EXPECT_EQ(before + 2048, pg.onePassBytes());
    for (int i : {0, 2, 3})
        raw[i]->destroy();
    EXPECT_EQ(before, pg.onePassBytes());
    pg.onePassMaxKB(IgcPurger_Static::OnePassMaxKBDefault);
}

// Spent by a one-pass root and read by nobody else, a released result goes
// at its release and is never listed; read by a neighbour too, not spent,
// or stuck by somebody when released, or with an allowance as large as the
// cache, it is listed as before; one a view held is neither. One made for
// its one consumer goes at its release spent or not, whoever read it,
// under the same exceptions.
TEST(IgcCacheable, ASpentResultGoesAtItsReleaseUnlessAnotherReadItOrItIsStuck)
{
    IgcPurger_Static& pg = ThePurger();
    NeverOverLimit();
    pg.onePassMaxKB(1e12);  // below the limit: nothing is trimmed
    struct Case {
        bool spent, other, stuck, shown, whole, single;
        int purged;
        int64_t listed;
    };
    // `whole`: an allowance as large as the cache, which keeps everything.
    for (Case const k :
         {Case{true, false, false, false, false, false, 1, 0}, Case{true, true, false, false, false, false, 0, 1024},
          Case{false, false, false, false, false, false, 0, 1024}, Case{true, false, true, false, false, false, 0, 1024},
          Case{true, false, false, true, false, false, 0, 0}, Case{true, false, false, false, true, false, 0, 1024},
          Case{false, true, false, false, false, true, 1, 0}, Case{false, false, true, false, false, true, 0, 1024},
          Case{false, false, false, true, false, true, 0, 0}, Case{false, false, false, false, true, true, 0, 1024}}) {
        SCOPED_TRACE(::testing::Message() << k.spent << k.other << k.stuck << k.shown << k.whole << k.single);
        pg.onePassMaxKB(k.whole ? pg.kMemMax() : 1e12);
        auto* const raw = new KeptCacheable;
        IgcSoftPointer<KeptCacheable> const c(raw);
        c->markOnePass(true);
        c->take();
        c->isDone();
        if (k.spent)
            c->markOnePassSpent();
        if (k.other)
            c->markReadByOther();
        if (k.single)
            c->markOnePassSingleUse();
        if (k.shown) {
            // A view held it once: kept by the cache's usual rules.
            IgcSticker view;
            ASSERT_EQ(1, view.stick(c.get(), PriOf(2.0)));
        }
        if (k.stuck) {
            ASSERT_EQ(1, c->X_stick(PriOf(2.0), 0.5));
        }
        int64_t const before = pg.onePassBytes();
        int const atOnce = pg.onePassAtOnce(), singles = pg.onePassSingleUsePurges();
        c->release();
        EXPECT_EQ(k.purged, c->purged);
        EXPECT_EQ(k.purged, pg.onePassAtOnce() - atOnce);
        EXPECT_EQ(k.single ? k.purged : 0, pg.onePassSingleUsePurges() - singles);
        EXPECT_EQ(before + k.listed, pg.onePassBytes());
        // Stuck at its release: listed, still queued when let go.
        if (k.stuck) {
            c->X_unstick();
            EXPECT_TRUE(c->onQueue());
            EXPECT_EQ(0, c->purged);
        }
        raw->destroy();
        EXPECT_EQ(before, pg.onePassBytes());
    }
    pg.onePassMaxKB(IgcPurger_Static::OnePassMaxKBDefault);
}

namespace {
class KeyedCacheable : public KeptCacheable {
public:
    explicit KeyedCacheable(uint64_t key) : key_(key) {}
    uint64_t onePassKey() const noexcept override { return key_; }

private:
    uint64_t key_;
};
}  // namespace

// Trimmed results made again grow an adaptive allowance once enough of them
// are (OnePassStepMin, and a share of the trimmed), in one step to the
// allowance that would have kept all but a OnePassStepShare-th of them (a
// result's need: the allowance it was trimmed under and what the trim took
// after it); the step from the floor goes a OnePassStepShare-th past it. A
// later step waits for twice as many and grows by a OnePassStepShare-th at
// most. One the allowance keeps by then counts for nothing.
TEST(IgcCacheable, TheAllowanceGrowsToWhatTheResultsMadeAgainNeeded)
{
    IgcPurger_Static& pg = ThePurger();
    NeverOverLimit();
    pg.onePassAdaptive(8);  // eight results of 1 KiB
    std::vector<IgcSoftPointer<KeyedCacheable>> all;
    // n results of 1 KiB made and released in order: the list trims the
    // oldest beyond the allowance.
    auto make = [&](uint64_t base, int n) {
        for (int i = 0; i < n; ++i) {
            IgcSoftPointer<KeyedCacheable> const c(new KeyedCacheable(base + 2 * uint64_t(i) + 1));
            c->markOnePass(true);
            c->take();
            c->isDone();
            c->release();
            all.push_back(c);
        }
    };
    // The `trimmed` results from `first`, trimmed in that order under
    // `allowance`, made again in the same order: the allowance steps once
    // OnePassStepMin (twice that past the floor) that it would not have kept
    // count. The need that grew it.
    auto again = [&](int first, int trimmed, double allowance, bool fromFloor) {
        int const stepAt = fromFloor ? IgcPurger_Static::OnePassStepMin : 2 * IgcPurger_Static::OnePassStepMin;
        double most = 0;
        int counted = 0;
        std::vector<double> needs;
        for (int i = 0; i < trimmed; ++i) {
            int const asked = pg.onePassReasked();
            pg.onePassRunning(all[first + i]->onePassKey());
            // Two keys that share a slot: the later trim keeps it.
            if (pg.onePassReasked() == asked)
                continue;
            double const need = allowance + (trimmed - (i + 1));
            if (counted < stepAt && need > allowance) {
                needs.push_back(need);
                ++counted;
                if (counted == stepAt) {
                    std::sort(needs.begin(), needs.end(), std::greater<double>());
                    most = needs[stepAt / IgcPurger_Static::OnePassStepShare];
                }
            }
            double const share = IgcPurger_Static::OnePassStepShare;
            double const grown = fromFloor ? most + most / share : std::min(most, allowance + allowance / share);
            EXPECT_EQ(counted < stepAt ? allowance : grown, pg.onePassMaxKB()) << i;
        }
        EXPECT_EQ(stepAt, counted);
        return most;
    };
    constexpr int N = 64, Listed = 8;
    // The purger's count is the process's: what these results add.
    int const purges = pg.onePassPurges();
    make(0x5000, N);
    ASSERT_EQ(N - Listed, pg.onePassPurges() - purges);
    ASSERT_EQ(1, all[N - Listed - 1]->purged);
    ASSERT_EQ(0, all[N - Listed]->purged);
    ASSERT_EQ(Listed * 1024, pg.onePassBytes());
    EXPECT_GT(again(0, N - Listed, Listed, true), 40);
    // Neither asked again twice, nor asked when never trimmed.
    int const asked = pg.onePassReasked();
    pg.onePassRunning(all[0]->onePassKey());
    pg.onePassRunning(all[N - 1]->onePassKey());
    EXPECT_EQ(asked, pg.onePassReasked());
    // A second round past the grown allowance: the first round's last
    // results go first, then those of the second round but the newest.
    double const grown = pg.onePassMaxKB();
    int const keeps = int(grown), more = keeps + 2 * N;
    make(0x9000, more);
    ASSERT_EQ(keeps * 1024, pg.onePassBytes());
    EXPECT_GT(again(N, more - keeps, grown, false), grown + 40);
    for (auto const& c : all)
        c->destroy();
    EXPECT_EQ(0, pg.onePassBytes());
    pg.onePassMaxKB(IgcPurger_Static::OnePassMaxKBDefault);
}

// A new adaptation forgets what the trim took before it: a result made since
// under a key an old trim recorded (its address used again) is not taken for
// one asked for again.
TEST(IgcCacheable, ARestartedAllowanceForgetsTheResultsTrimmedBefore)
{
    IgcPurger_Static& pg = ThePurger();
    NeverOverLimit();
    pg.onePassAdaptive(0);
    IgcSoftPointer<KeyedCacheable> const c(new KeyedCacheable(0x7001));
    c->markOnePass(true);
    c->take();
    c->isDone();
    int const purges = pg.onePassPurges();
    c->release();
    ASSERT_EQ(purges + 1, pg.onePassPurges()) << "trimmed at its release";
    pg.onePassAdaptive(0);
    int const asked = pg.onePassReasked();
    pg.onePassRunning(0x7001);
    EXPECT_EQ(asked, pg.onePassReasked());
    EXPECT_EQ(0, pg.onePassMaxKB());
    c->destroy();
}

// A released result that somebody still holds stuck when the list's trim
// reaches it keeps its place on the queue: let go, it is purged by the next
// round over the limit rather than cached on no queue for good.
TEST(IgcCacheable, AStuckResultTheTrimReachesStaysQueuedAndIsPurgedOnceLetGo)
{
    IgcPurger_Static& pg = ThePurger();
    NeverOverLimit();
    pg.onePassMaxKB(1e12);
    auto* const raw = new KeptCacheable;
    IgcSoftPointer<KeptCacheable> const c(raw);
    c->markOnePass(true);
    c->take();
    c->isDone();
    ASSERT_EQ(1, c->X_stick(PriOf(2.0), 0.5));
    int64_t const before = pg.onePassBytes();
    c->release();
    EXPECT_EQ(before + 1024, pg.onePassBytes());

    pg.onePassMaxKB(0);
    pg.onePassTrim();
    EXPECT_EQ(0, c->purged);
    EXPECT_EQ(before, pg.onePassBytes());
    EXPECT_TRUE(c->onQueue());
    c->X_unstick();
    EXPECT_TRUE(c->onQueue());

    PurgeRoundOverLimit();
    EXPECT_EQ(1, c->purged);
    pg.onePassMaxKB(IgcPurger_Static::OnePassMaxKBDefault);
    raw->destroy();
}

// A released result that an ordinary round over the limit reaches while it
// is stuck is not purged, and comes back to the queue at its last unstick
// (as a live one does): a later round purges it, rather than leaving it
// cached on no queue for good.
TEST(IgcCacheable, AReleasedResultARoundFindsStuckIsPurgedOnceLetGo)
{
    NeverOverLimit();
    auto* const raw = new KeptCacheable;
    IgcSoftPointer<KeptCacheable> const c(raw);
    c->take();
    c->isDone();
    ASSERT_EQ(1, c->X_stick(PriOf(2.0), 0.5));
    ASSERT_EQ(1, c->X_stick(PriOf(2.0), 0.5));
    c->release();
    ASSERT_TRUE(c->onQueue());

    PurgeRoundOverLimit();
    EXPECT_EQ(0, c->purged);
    c->X_unstick();
    EXPECT_FALSE(c->onQueue());  // still stuck by the other
    c->X_unstick();
    EXPECT_TRUE(c->onQueue());

    PurgeRoundOverLimit();
    EXPECT_EQ(1, c->purged);
    raw->destroy();
}

// The list lives in the shards of its entries: released in one order, the
// trim still takes them oldest first whichever shard each is in.
TEST(IgcCacheable, TheOnePassListTrimsOldestFirstAcrossItsShards)
{
    IgcPurger_Static& pg = ThePurger();
    NeverOverLimit();
    pg.onePassMaxKB(1e12);
    int64_t const before = pg.onePassBytes();
    constexpr int N = 64;
    std::vector<KeptCacheable*> raw;
    std::vector<IgcSoftPointer<KeptCacheable>> held;
    for (int i = 0; i < N; ++i) {
        raw.push_back(new KeptCacheable);
        held.emplace_back(raw.back());
        raw.back()->markOnePass(true);
        raw.back()->take();
        raw.back()->isDone();
    }
    for (KeptCacheable* c : raw)
        c->release();
    ASSERT_EQ(before + N * 1024, pg.onePassBytes());
    pg.onePassMaxKB(static_cast<double>(before) / 1024.0 + N / 2);
    pg.onePassTrim();
    for (int i = 0; i < N; ++i)
        EXPECT_EQ(i < N / 2 ? 1 : 0, raw[i]->purged) << i;
    EXPECT_EQ(before + N / 2 * 1024, pg.onePassBytes());
    for (int i = N / 2; i < N; ++i)
        raw[i]->destroy();
    EXPECT_EQ(before, pg.onePassBytes());
    pg.onePassMaxKB(IgcPurger_Static::OnePassMaxKBDefault);
}

// Threads releasing, reviving and sticking their own results at once list
// and unlist them in every shard: the list's byte count stays exact, and a
// trim then purges each result once.
TEST(IgcCacheable, TheOnePassListCountsExactlyUnderConcurrentReleasesAndTakeUps)
{
    IgcPurger_Static& pg = ThePurger();
    NeverOverLimit();
    pg.onePassMaxKB(1e12);
    int64_t const before = pg.onePassBytes();
    constexpr int Threads = 8, PerThread = 32, Rounds = 400;
    std::vector<KeptCacheable*> raw;
    std::vector<IgcSoftPointer<KeptCacheable>> held;
    for (int i = 0; i < Threads * PerThread; ++i) {
        raw.push_back(new KeptCacheable);
        held.emplace_back(raw.back());
        raw.back()->markOnePass(true);
        raw.back()->take();
        raw.back()->isDone();
    }
    std::latch start(Threads);
    std::atomic<int> stickFailures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int r = 0; r < Rounds; ++r)
                for (int i = t * PerThread; i < (t + 1) * PerThread; ++i) {
                    KeptCacheable* const c = raw[i];
                    c->release();  // listed
                    c->take();
                    if (c->X_stick(PriOf(2.0), 0.5) != 1)  // unlisted
                        stickFailures.fetch_add(1);
                    c->X_unstick();
                }
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(0, stickFailures.load());
    EXPECT_EQ(before, pg.onePassBytes());
    for (KeptCacheable* c : raw)
        c->release();
    EXPECT_EQ(before + Threads * PerThread * 1024, pg.onePassBytes());
    pg.onePassMaxKB(static_cast<double>(before) / 1024.0);
    pg.onePassTrim();
    int purged = 0;
    for (KeptCacheable* c : raw)
        purged += c->purged;
    EXPECT_EQ(Threads * PerThread, purged);
    EXPECT_EQ(before, pg.onePassBytes());
    pg.onePassMaxKB(IgcPurger_Static::OnePassMaxKBDefault);
}

namespace {
// A result whose pixels are a buffer: made at once by a stick that finds it
// purged, written over and freed by its purge. A reader that has it stuck
// finds it whole; one that read it while a purge ran would see the marks
// the purge leaves (and a race or use after free under the sanitizers).
class BufferCacheable : public TestCacheable {
public:
    static constexpr int Size = 64, Mark = 0x5A5A;
    BufferCacheable() { canMake = true; }
    ~BufferCacheable() override { delete[] buf_; }
    void makeSync_() override
    {
        buf_ = new int[Size];
        std::fill(buf_, buf_ + Size, Mark);
        ++made;
        X_makeSync = 1;
    }
    void purgeSync_() override
    {
        // A purged result a late unstick queued again is purged again.
        if (buf_ == nullptr)
            return;
        std::fill(buf_, buf_ + Size, 0);
        delete[] buf_;
        buf_ = nullptr;
        ++purged;
    }
    // Whether the buffer is whole; read only while stuck.
    bool whole() const { return buf_ != nullptr && std::all_of(buf_, buf_ + Size, [](int v) { return v == Mark; }); }
    int made = 0;

private:
    int* buf_ = nullptr;
};
}  // namespace

// Sticks of a done result take no lock; the purger decides from the count
// under the state lock with the lock-free sticks shut out, so a purge never
// frees what a stick that succeeded reads, and a stick never succeeds on a
// result half purged. Two stickers overlap (first, further and last sticks
// and unsticks) while a third thread purges whenever the result is queued.
TEST(IgcCacheable, AStickRacingAPurgeNeverReadsAPurgedResult)
{
    NeverOverLimit();
    TestCacheablePtr const holder(new BufferCacheable);
    auto* const c = static_cast<BufferCacheable*>(holder.get());
    ASSERT_EQ(1, c->X_stick(PriOf(2.0), 0.5));  // made at once
    c->X_unstick();  // queued
    ASSERT_TRUE(c->onQueue());

    constexpr int Sticks = 20000, PurgesWanted = 200, RoundsAtMost = 2000000;
    std::atomic<bool> stop{false};
    std::atomic<int> broken{0}, stuck{0};
    std::latch start(3);
    auto sticker = [&] {
        start.arrive_and_wait();
        for (int i = 0; i < Sticks || !stop.load(std::memory_order_relaxed); ++i) {
            if (c->X_stick(PriOf(2.0), 0.5) == 0) {
                broken.fetch_add(1);  // made at once whenever purged
                continue;
            }
            stuck.fetch_add(1, std::memory_order_relaxed);
            if (!c->whole())
                broken.fetch_add(1);
            c->X_unstick();
        }
    };
    std::thread a(sticker), b(sticker);
    std::thread purger([&] {
        start.arrive_and_wait();
        for (int r = 0; r < RoundsAtMost && c->purged < PurgesWanted; ++r)
            PurgeRoundOverLimit();
        stop.store(true);
    });
    purger.join();
    a.join();
    b.join();

    EXPECT_EQ(0, broken.load());
    EXPECT_GT(c->purged, 0);
    // Every purge found it done, and each one after the first making made
    // it again.
    EXPECT_EQ(c->made, c->purged + (c->L_isDone() ? 1 : 0));
    EXPECT_EQ(0, c->stickyCount());
    EXPECT_GE(stuck.load(), 2 * Sticks);
}

// A theft takes a result only from its one sticker: decided under the state
// lock with lock-free sticks shut out, a second stick either comes first
// (and the result stays) or finds it no longer done.
TEST(IgcCacheable, AStickGateHoldsTheCountForTheDecision)
{
    TestCacheablePtr const c(new TestCacheable);
    c->isDone();
    ASSERT_EQ(1, c->X_stick(PriOf(2.0), 0.5));
    std::latch start(2);
    std::atomic<int> second{-1};
    std::thread t([&] {
        start.arrive_and_wait();
        second.store(c->X_stick(PriOf(2.0), 0.5));
    });
    bool took = false;
    {
        start.arrive_and_wait();
        IgcCacheable::StateLocker hold(*c);
        IgcCacheable::StickGate gate(*c);
        int const n = c->stickyCount();
        if (n == 1) {
            c->L_state(IgcCacheable::Waiting);
            took = true;
        }
        // Shut: the count holds still until the decision is done.
        EXPECT_EQ(n, c->stickyCount());
    }
    t.join();
    if (took) {
        EXPECT_EQ(0, second.load());
        EXPECT_EQ(1, c->stickyCount());
    } else {
        EXPECT_EQ(1, second.load());
        EXPECT_EQ(2, c->stickyCount());
        c->X_unstick();
    }
    c->X_unstick();
    EXPECT_EQ(0, c->stickyCount());
}

// Purging real memory: results that hold 64 KiB each, taken through their
// accounting allocators, against a cache limit 1 MiB above the memory in use
// when the test starts.

#include "IgcWorkTestKit.h"

#include "Igc/IgcHeap.h"
#include "Igc/IgcResourceAccounting.h"
#include "IgcWork/IgcCache.h"
#include "IgcWork/IgcPurger.h"
#include "IgcWork/IgcWorkScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

using IgcWorkTest::Job;
using IgcWorkTest::Module;
using IgcWorkTest::WaitFor;

namespace {
constexpr int Size = 65536;

IgcPri Raw(int32_t r) { return IgcPri(IgcFixedPoint<28>::Raw(r)); }
int64_t Purgeable() { return IgcResourceAccounting::PurgeableBytes_.load(); }

class Block;
// Every block of a test, for the order check made at each purge.
std::mutex BlocksLock;
std::vector<Block*> Blocks;
std::atomic<int> OrderFaults{0};
// The order check reads other blocks unlocked: single-threaded tests only.
bool CheckOrder = true;

class Block : public IgcCacheable {
public:
    Block(int id, IgcPri purge, IgcPri run) : id_(id), purge_(purge)
    {
        runPri_ = run;
        alloc_ = allocator();
    }
    ~Block() override
    {
        if (data_ != nullptr)
            alloc_->free_(data_, Size);
    }

    // Takes the memory (which may purge others), then joins the queues.
    void fill()
    {
        data_ = static_cast<unsigned char*>(alloc_->alloc_(Size));
        std::memset(data_, id_ & 0xFF, Size);
        {
            StateLocker hold(*this);
            L_state(Done);
        }
        X_addPurgeQ(purge_);
    }
    void purgeSync_() override
    {
        checkOrder();
        alloc_->free_(data_, Size);
        data_ = nullptr;
        purged.fetch_add(1);
    }
    IgcPri purgeRunPri() const override { return runPri_; }
    bool intact() const
    {
        if (data_ == nullptr)
            return false;
        return std::all_of(data_, data_ + Size, [&](unsigned char b) { return b == (id_ & 0xFF); });
    }
    IgcPri wantedPurgePri() const { return purge_; }

    std::atomic<int> purged{0};

private:
    // No other purgeable block still queued may be cheaper than this one
    // (fading moves priorities by far less than their spacing).
    void checkOrder()
    {
        if (!CheckOrder)
            return;
        std::lock_guard<std::mutex> hold(BlocksLock);
        for (Block* b : Blocks) {
            if (b == this || b->stickyCount() > 0)
                continue;
            IgcLocker<IgcMutex_Static__> q(ThePurger().queueLock(b));
            if (b->L_isOnPurgeQ() && b->purgePri().raw() + 0x100000 < purgePri().raw())
                OrderFaults.fetch_add(1);
        }
    }

    int id_;
    IgcPri purge_;
    IgcSmartPointer<IgcAllocator> alloc_;
    unsigned char* data_ = nullptr;
};
using BlockPtr = IgcSmartPointer<Block>;

// Distinct purge priorities in a scrambled order, spaced far apart.
IgcPri PurgePriOf(int i) { return Raw(0x01000000 + ((i * 37) % 64) * 0x00400000); }

BlockPtr NewBlock(int i, IgcPri run = Raw(0x30000000))
{
    BlockPtr b(new Block(i, PurgePriOf(i), run));
    std::lock_guard<std::mutex> hold(BlocksLock);
    Blocks.push_back(b.get());
    return b;
}

class PurgeMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        base_ = Purgeable();
        ThePurger().kMemMax(static_cast<double>(IgcWork::KMemUsed() + 1024));
    }
    void TearDown() override
    {
        CheckOrder = true;
        std::lock_guard<std::mutex> hold(BlocksLock);
        Blocks.clear();
    }
    int64_t overBase() const { return Purgeable() - base_; }
    int64_t base_ = 0;
};
}  // namespace

TEST_F(PurgeMemory, PurgesLowestFirstKeepsTheStuckAndStaysUnderTheLimit)
{
    Module m(0);
    ThePurger().kMemMax(static_cast<double>(IgcWork::KMemUsed() + 1024));
    std::vector<BlockPtr> blocks;
    // The cheapest block of all is held by a consumer from the start.
    blocks.push_back(NewBlock(0));
    blocks[0]->fill();
    IgcSticker holder;
    ASSERT_EQ(1, holder.stick(blocks[0].get(), Raw(0x30000000)));
    ASSERT_EQ(PurgePriOf(0), std::min_element(blocks.begin(), blocks.end(), [](auto& a, auto& b) {
                                  return a->wantedPurgePri() < b->wantedPurgePri();
                              })->get()->wantedPurgePri());

    int64_t most = 0;
    for (int i = 1; i < 48; ++i) {
        blocks.push_back(NewBlock(i));
        blocks.back()->fill();
        most = std::max(most, overBase());
    }
    EXPECT_LE(most, 1024 * 1024 + Size);
    EXPECT_GE(most, 512 * 1024);  // the cache was filled up to its limit
    int purgedBlocks = 0, resident = 0;
    for (auto& b : blocks) {
        purgedBlocks += b->purged.load();
        resident += b->intact() ? 1 : 0;
    }
    EXPECT_GT(purgedBlocks, 20);  // 3 MiB went through a 1 MiB cache
    EXPECT_GE(resident, 6);       // and it was not simply emptied
    EXPECT_EQ(0, OrderFaults.load());
    EXPECT_TRUE(blocks[0]->intact());
    EXPECT_EQ(0, blocks[0]->purged.load());

    // Sticking a purged block again is one foreground miss.
    auto gone = std::find_if(blocks.begin(), blocks.end(), [](auto& b) { return b->purged.load() > 0; });
    ASSERT_NE(blocks.end(), gone);
    IgcCacheableStats_Static::sample();
    EXPECT_EQ(0, (*gone)->X_stick(Raw(0x38000000), 0.5));
    EXPECT_EQ((std::array<int, 4>{0, 1, 0, 0}), IgcCacheableStats_Static::sample());

    holder.unstick();
    blocks.clear();
    EXPECT_EQ(0, overBase());
}

TEST_F(PurgeMemory, WorkIsBlockedWhenAllThatItCouldEvictIsStuck)
{
    Module m(0);
    ThePurger().kMemMax(static_cast<double>(IgcWork::KMemUsed() + 1024));
    std::vector<BlockPtr> blocks;
    // The cheapest block was made in the foreground (run 3.0); the others
    // are speculative results (run 1.0) that background work may evict.
    blocks.push_back(NewBlock(0, Raw(0x30000000)));
    for (int i = 1; i < 8; ++i)
        blocks.push_back(NewBlock(i, Raw(0x10000000)));
    std::vector<std::unique_ptr<IgcSticker>> stuck;
    for (auto& b : blocks) {
        b->fill();
        stuck.push_back(std::make_unique<IgcSticker>());
        ASSERT_EQ(1, stuck.back()->stick(b.get(), Raw(0x30000000)));
    }
    // Memory now sits just under the limit, so the work's own need is what
    // takes it over: no purging round runs first.
    ThePurger().kMemMax(static_cast<double>(IgcWork::KMemUsed() + 32));

    IgcSmartPointer<Job> work(new Job);
    work->pri(Raw(0x28000000));
    EXPECT_EQ(IgcWork::GraphBlockedMem, IgcWork::Test_StepLoop());
    EXPECT_EQ(0, work->runs.load());
    for (auto& b : blocks)
        EXPECT_TRUE(b->intact());

    // Unstuck, the speculative results make room and the work runs.
    stuck.clear();
    EXPECT_EQ(IgcWork::GraphDone, IgcWork::Test_StepLoop());
    EXPECT_EQ(1, work->runs.load());
    EXPECT_TRUE(blocks[0]->intact());
    blocks.clear();
}

// A worker that finds a run blocked for memory puts it back and sleeps; the
// free that makes room wakes it (frees wake a sleeper only while such a run
// may wait), with the monitor's tick kept from waking anyone.
TEST_F(PurgeMemory, AFreeWakesTheWorkerOfARunBlockedForMemory)
{
    CheckOrder = false;
    IgcWorkScheduler_Static::Test_MonitorWakes_ = false;
    static std::atomic<int> idles{0};
    struct Restore {
        ~Restore()
        {
            IgcWorkScheduler_Static::Test_MonitorWakes_ = true;
            IgcWorkScheduler_Static::Test_BeforeIdle_ = nullptr;
            IgcWork__::AsyncNodesPending_ = 0;
        }
    } const restore;
    Module m(1);
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    ASSERT_TRUE(WaitFor([&] { return s.idleCount() == 1 && s.Test_WakesUntaken() == 0; }, 10));
    std::vector<BlockPtr> blocks;
    std::vector<std::unique_ptr<IgcSticker>> stuck;
    for (int i = 0; i < 8; ++i) {
        blocks.push_back(NewBlock(i));
        blocks.back()->fill();
        stuck.push_back(std::make_unique<IgcSticker>());
        ASSERT_EQ(1, stuck.back()->stick(blocks.back().get(), Raw(0x30000000)));
    }
    ThePurger().kMemMax(static_cast<double>(IgcWork::KMemUsed() + 32));
    // Other work in flight: a worker does not take the blocked run ahead.
    IgcWork__::AsyncNodesPending_ = 1;
    idles = 0;
    IgcWorkScheduler_Static::Test_BeforeIdle_ = [](IgcWorker&) { idles.fetch_add(1); };
    IgcSmartPointer<Job> work(new Job);
    work->pri(Raw(0x28000000));
    ASSERT_TRUE(WaitFor([&] { return idles.load() > 0 && s.idleCount() == 1 && s.Test_WakesUntaken() == 0; }, 10));
    EXPECT_EQ(0, work->runs.load());
    // Let go and freed: the blocks' memory goes back, and the run fits.
    stuck.clear();
    blocks.clear();
    ASSERT_TRUE(WaitFor([&] { return work->runs.load() == 1; }, 10));
}

TEST_F(PurgeMemory, ThePurgerThreadKeepsTheLimit)
{
    CheckOrder = false;
    ThePurger().havePurgerThread(true);
    Module m(1);
    ASSERT_TRUE(ThePurger().threadRunning());
    ThePurger().kMemMax(static_cast<double>(IgcWork::KMemUsed() + 1024));
    std::vector<BlockPtr> blocks;
    int64_t most = 0;
    for (int i = 0; i < 48; ++i) {
        blocks.push_back(NewBlock(i));
        blocks.back()->fill();
        // The thread purges on its own time; wait for it to catch up.
        ASSERT_TRUE(WaitFor([&] {
            return static_cast<double>(IgcWork::KMemUsed()) <= ThePurger().kMemMax() ||
                   ThePurger().Test_topA() == nullptr;
        }, 20));
        most = std::max(most, overBase());
    }
    EXPECT_LE(most, 1024 * 1024 + Size);
    EXPECT_GE(most, 512 * 1024);
    int purgedBlocks = 0;
    for (auto& b : blocks)
        purgedBlocks += b->purged.load();
    EXPECT_GT(purgedBlocks, 20);
    blocks.clear();
}

TEST_F(PurgeMemory, EightWorkersFillingAtOnce)
{
    CheckOrder = false;
    Module m(8);
    ThePurger().kMemMax(static_cast<double>(IgcWork::KMemUsed() + 1024));
    std::mutex keepLock;
    std::vector<BlockPtr> keep;
    std::atomic<int64_t> most{0};
    std::vector<IgcSmartPointer<Job>> jobs;
    for (int j = 0; j < 8; ++j) {
        jobs.emplace_back(new Job([&, j] {
            for (int i = 0; i < 12; ++i) {
                BlockPtr b = NewBlock(j * 12 + i);
                b->fill();
                int64_t const now = overBase();
                int64_t seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::lock_guard<std::mutex> hold(keepLock);
                keep.push_back(b);
            }
        }));
        jobs.back()->pri(Raw(0x38000000));
    }
    ASSERT_TRUE(WaitFor([&] {
        return std::all_of(jobs.begin(), jobs.end(), [](auto& j) { return j->runs.load() == 1; }) &&
               [&] {
                   std::lock_guard<std::mutex> hold(keepLock);
                   return keep.size() == 96u;
               }();
    }, 60));
    // Each of the eight threads may be one block ahead of a purge.
    EXPECT_LE(most.load(), 1024 * 1024 + 8 * Size);
    int purgedBlocks = 0, resident = 0;
    {
        std::lock_guard<std::mutex> hold(keepLock);
        for (auto& b : keep) {
            purgedBlocks += b->purged.load();
            resident += b->intact() ? 1 : 0;
        }
    }
    EXPECT_GT(purgedBlocks, 50);
    EXPECT_GE(resident, 4);
    std::lock_guard<std::mutex> hold(keepLock);
    keep.clear();
}

namespace {
// A finished one-shot result that counts how often its memory is let go.
class DoneJob : public XxxWorkSingleton {
public:
    void run_() override {}
    void cleanup_() override { cleanups.fetch_add(1); }
    void catchException(IgcSmartPointer<IgcException>) override {}
    std::atomic<int> cleanups{0};
};
}  // namespace

TEST_F(PurgeMemory, AFinishedWorkObjectIsPurgedLikeAnyResult)
{
    Module m(0);
    IgcSmartPointer<DoneJob> w(new DoneJob);
    w->preDone(1);
    {
        IgcLocker<IgcMutex_Static__> q(ThePurger().queueLock(w.get()));
        EXPECT_TRUE(w->L_isOnPurgeQ());
    }
    ThePurger().kMemMax(-1.0);
    EXPECT_EQ(IgcPurger_Static::MaybePurgeDone, ThePurger().maybePurge__());
    ThePurger().kMemMax(1e18);
    EXPECT_EQ(1, w->cleanups.load());
    IgcCacheable::StateLocker hold(*w);
    EXPECT_TRUE(w->L_isWaiting());
    EXPECT_EQ(0, w->reuseProbability());
    EXPECT_EQ(2, w->doneHistory());
}

// The test against the limit that runs and purges ask: the sum's answer on
// both sides of it, whether or not the bound settles it.
TEST(IgcMemoryLimit, FitsAnswersAsTheSumDoesOnBothSidesOfTheLimit)
{
    std::vector<void*> held;
    for (int i = 0; i < 40; ++i)
        held.push_back(IgcHeap::Alloc(std::size_t(1) << 20, false));
    int64_t const used = IgcWork::KMemUsed();
    for (int64_t extra : {int64_t(0), int64_t(128), int64_t(50000)})
        for (int64_t d : {int64_t(-100000), int64_t(-8000), int64_t(-1), int64_t(0), int64_t(1), int64_t(8000),
                          int64_t(100000), int64_t(1) << 40}) {
            double const max = static_cast<double>(used + extra + d);
            SCOPED_TRACE(testing::Message() << "extra " << extra << " kB, limit " << d << " kB from the need");
            EXPECT_EQ(IgcWork::KMemFits(extra, max), IgcWork::KMemUsed() + extra <= max);
        }
    for (void* b : held)
        IgcHeap::Free(b);
}

TEST(IgcPurgerThread, StartsAgainAfterEachStop)
{
    IgcPurger_Static& p = ThePurger();
    p.havePurgerThread(true);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        p.kMemMax(1e18);
        p.startup(2);
        ASSERT_TRUE(p.threadRunning());
        IgcSmartPointer<DoneJob> w(new DoneJob);
        w->preDone(1);
        p.kMemMax(-1.0);
        EXPECT_EQ(0, p.maybePurge());  // handed to the thread
        EXPECT_TRUE(WaitFor([&] { return w->cleanups.load() == 1; }, 20));
        p.kMemMax(1e18);
        p.shutdown();
        EXPECT_FALSE(p.threadRunning());
    }
}

#include "Igc/IgcHeap.h"

#include "Igc/IgcException.h"
#include "Igc/IgcResourceAccounting.h"
#include "IgcSleepWatch.h"
#include "Igc/IgcThread.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kPad = 16;

struct Counters {
    int64_t objects;
    int64_t bytes;
    int64_t overhead;

    static Counters Now()
    {
        return {IgcResourceAccounting::HeapObjects_.load(), IgcResourceAccounting::HeapObjectBytes_.load(),
                IgcResourceAccounting::HeapOverheadBytes_.load()};
    }
    Counters plus(int64_t blocks, int64_t size) const
    {
        return {objects + blocks, bytes + size, overhead + kPad * blocks};
    }
    bool operator==(Counters const&) const = default;
};

void PrintTo(Counters const& c, std::ostream* os)
{
    *os << "{objects " << c.objects << ", bytes " << c.bytes << ", overhead " << c.overhead << "}";
}

template <class Pred>
bool WaitFor(Pred done, std::chrono::milliseconds limit = 10s)
{
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// An engine thread that runs the tasks it is handed, in order. Being an
// engine thread, its per-thread record is freed when it ends.
class Agent : public IgcThread {
public:
    Agent() { start(); }
    ~Agent() override
    {
        post({});
        reap();
    }

    // Hands a task over and returns at once; an empty task ends the thread.
    void post(std::function<void()> task)
    {
        std::lock_guard hold(m_);
        tasks_.push_back(std::move(task));
        ++pending_;
        cv_.notify_all();
    }
    // Whether every task handed over has finished, waiting at most `limit`.
    bool idle(std::chrono::milliseconds limit = 10s)
    {
        std::unique_lock hold(m_);
        return cv_.wait_for(hold, limit, [&] { return pending_ == 0; });
    }
    void run(std::function<void()> task)
    {
        post(std::move(task));
        ASSERT_TRUE(idle());
    }

protected:
    intptr_t start_() override
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock hold(m_);
                cv_.wait(hold, [&] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            if (!task)
                return 0;
            task();
            std::lock_guard hold(m_);
            --pending_;
            cv_.notify_all();
        }
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    int pending_ = 0;
};

// The threads of this process. A sanitizer's runtime may start a helper
// thread along with the first thread made; one made and joined first (and
// waited for until the system has removed it) keeps that out of the count.
int TaskCount()
{
    static bool const settled = [] {
        std::atomic<pid_t> tid{0};
        std::thread([&] { tid = gettid(); }).join();
        std::string const path = "/proc/self/task/" + std::to_string(tid.load());
        return WaitFor([&] { return !std::filesystem::exists(path); });
    }();
    EXPECT_TRUE(settled);
    int n = 0;
    for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

bool Aligned16(void const* p)
{
    return reinterpret_cast<uintptr_t>(p) % 16 == 0;
}

// Eight sub-heaps whatever the machine: 16 processors, injected.
void UseEightSubHeaps()
{
    ASSERT_EQ(IgcHeap::Init(), 0) << "the heap was set up before the test";
    IgcHeap::Parallelism__ = 0;
    IgcMpNumProcessors_Override = 16;
    IgcHeap::Free(IgcHeap::Alloc(1, false));
    ASSERT_EQ(IgcHeap::NumHeaps(), 8);
}

// Every sub-heap's lock but the first's taken (on) or let go: what is
// served meanwhile is served without them.
void LockSubHeaps(bool on)
{
    for (int i = 1; i < IgcHeap::NumHeaps(); ++i) {
        if (on)
            IgcHeap::SubHeap(i)->mutex().lock();
        else
            IgcHeap::SubHeap(i)->mutex().unlock();
    }
}

// ---- Set-up -------------------------------------------------------------------

TEST(IgcHeap, FirstAllocationSetsTheHeapUpAndStartsOneCompactorThread)
{
    ASSERT_EQ(IgcHeap::Init(), 0);
    Counters const zero{0, 0, 0};
    ASSERT_EQ(Counters::Now(), zero);

    // Neither touches a heap that is not set up, nor sets it up.
    IgcHeap::CompactAll();
    IgcHeap::Free(nullptr);
    EXPECT_EQ(IgcHeap::Init(), 0);
    EXPECT_EQ(IgcHeap::NumHeaps(), 0);
    EXPECT_EQ(Counters::Now(), zero);

    int const threads = TaskCount();
    void* const p = IgcHeap::Alloc(0, false);
    EXPECT_EQ(IgcHeap::Init(), 1);
    EXPECT_EQ(IgcHeap::PadSize(), kPad);
    EXPECT_EQ(IgcHeap::NumHeaps(), IgcHeap::Parallelism_());
    EXPECT_EQ(TaskCount(), threads + 1);

    void* const q = IgcHeap::Alloc(0, false);
    EXPECT_EQ(TaskCount(), threads + 1);
    IgcHeap::Free(q);
    IgcHeap::Free(p);
    EXPECT_EQ(Counters::Now(), zero);
}

TEST(IgcHeap, DisabledHeapIsPlainMallocWithNoSetUpNoAccountingAndNoCompactor)
{
    ASSERT_EQ(IgcHeap::Init(), 0);
    IgcHeap::Enabled_ = 0;
    int const threads = TaskCount();
    std::vector<void*> blocks;
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{100}, std::size_t{1} << 16}) {
        void* const p = IgcHeap::Alloc(size, false);
        ASSERT_NE(p, nullptr);
        std::memset(p, 0x5a, size);
        blocks.push_back(p);
    }
    // No header in front: the system allocator itself takes the block back.
    std::free(blocks.back());
    blocks.pop_back();
    for (void* p : blocks)
        IgcHeap::Free(p);
    IgcHeap::Free(nullptr);

    EXPECT_EQ(IgcHeap::Init(), 0);
    EXPECT_EQ(IgcHeap::NumHeaps(), 0);
    EXPECT_EQ(Counters::Now(), (Counters{0, 0, 0}));
    EXPECT_EQ(TaskCount(), threads);
}

TEST(IgcHeap, NumberOfSubHeapsIsTheSettingOrProcessorsPlusOneAtMostEight)
{
    ASSERT_EQ(IgcHeap::Init(), 0);
    struct Case {
        int parallelism;
        int processors;
        int heaps;
    };
    Case const cases[] = {
        {0, 16, 8}, {0, 8, 8}, {0, 7, 8}, {0, 6, 7}, {0, 1, 2},
        {1, 16, 1}, {5, 2, 5}, {8, 1, 8}, {12, 1, 8},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "Parallelism__ " << c.parallelism << ", " << c.processors << " processors");
        IgcHeap::Parallelism__ = c.parallelism;
        IgcMpNumProcessors_Override = c.processors;
        EXPECT_EQ(IgcMpNumProcessors(), c.processors);
        EXPECT_EQ(IgcHeap::Parallelism_(), c.heaps);
    }
    EXPECT_EQ(IgcHeap::Init(), 0);

    ASSERT_NO_FATAL_FAILURE(UseEightSubHeaps());
    for (int i = 0; i < IgcHeap::NumHeaps(); ++i)
        EXPECT_EQ(IgcHeap::SubHeap(i)->index(), i);
    // Fixed at set-up.
    IgcHeap::Parallelism__ = 2;
    IgcHeap::Free(IgcHeap::Alloc(1, false));
    EXPECT_EQ(IgcHeap::NumHeaps(), 8);
}

// ---- Blocks and accounting ----------------------------------------------------

TEST(IgcHeap, BlocksAreAlignedDistinctWritableAndCountedByTheSizeAskedFor)
{
    ASSERT_EQ(IgcHeap::Init(), 0);
    Counters const start = Counters::Now();
    std::size_t const sizes[] = {0, 0, 1, 7, 15, 16, 17, 100, 4096, std::size_t{1} << 20};
    std::vector<unsigned char*> blocks;
    std::set<unsigned char*> distinct;
    Counters expected = start;
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        auto* const p = static_cast<unsigned char*>(IgcHeap::Alloc(size, false));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(Aligned16(p));
        EXPECT_TRUE(distinct.insert(p).second);
        EXPECT_EQ(IgcHeap::OwnerIndex(p), 0);  // the main thread's sub-heap
        expected = expected.plus(1, static_cast<int64_t>(size));
        EXPECT_EQ(Counters::Now(), expected);
        std::memset(p, static_cast<int>(size & 0xff), size);
        blocks.push_back(p);
    }
    // Give back in another order than taken; each release undoes its own size.
    for (std::size_t i : {1, 3, 5, 7, 9, 0, 2, 4, 6, 8}) {
        SCOPED_TRACE(sizes[i]);
        for (std::size_t k = 0; k < sizes[i]; ++k)
            ASSERT_EQ(blocks[i][k], static_cast<unsigned char>(sizes[i] & 0xff));
        IgcHeap::Free(blocks[i]);
        expected = expected.plus(-1, -static_cast<int64_t>(sizes[i]));
        EXPECT_EQ(Counters::Now(), expected);
    }
    EXPECT_EQ(Counters::Now(), start);
}

TEST(IgcHeap, SizesOf4GiBAndMoreAreKeptWhole)
{
    std::size_t const size = (std::size_t{1} << 32) + 5;
    Counters const start = Counters::Now();
    auto* const p = static_cast<unsigned char*>(IgcHeap::Alloc(size, false));
    EXPECT_EQ(Counters::Now(), start.plus(1, static_cast<int64_t>(size)));
    p[0] = 1;
    p[size - 1] = 2;
    IgcHeap::Free(p);
    EXPECT_EQ(Counters::Now(), start);
}

TEST(IgcHeap, ImpossibleSizeThrowsOutOfMemoryAfterTheNewHandlerGivesUp)
{
    static int handlerCalls = 0;
    struct Case {
        char const* name;
        std::size_t size;
        bool useNewHandler;
        int handlerCalls;
    };
    std::size_t const max = std::numeric_limits<std::size_t>::max();
    Case const cases[] = {
        {"largest size", max, false, 0},
        {"wraps to 0 with the header", max - (kPad - 1), false, 0},
        {"wraps to 8 with the header", max - (kPad - 9), false, 0},
        {"handler asked for", max, true, 1},
    };
    IgcHeap::Free(IgcHeap::Alloc(1, false));
    Counters const start = Counters::Now();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        handlerCalls = 0;
        // Gives up after one call, as a handler with nothing left to free does.
        std::set_new_handler([] {
            ++handlerCalls;
            std::set_new_handler(nullptr);
        });
        try {
            void* const p = IgcHeap::Alloc(c.size, c.useNewHandler);
            ADD_FAILURE() << "served " << p;
        } catch (IgcException* e) {
            IgcSmartPointerConst<IgcException> const held = IgcAdopt(e);
            EXPECT_NE(dynamic_cast<IgcEx_Alloc const*>(held.get()), nullptr);
            EXPECT_STREQ(held->what(), "Out of memory");
            EXPECT_EQ(held->where(), IgcWhere::StaticNowhere());
        }
        std::set_new_handler(nullptr);
        EXPECT_EQ(handlerCalls, c.handlerCalls);
        EXPECT_EQ(Counters::Now(), start);
    }
}

TEST(IgcHeap, ForeignPointerIsRejectedAndChangesNothing)
{
    ASSERT_EQ(IgcHeap::Init(), 0);
    // A fake block: the pointer lies 16 bytes into our own buffer, so the
    // header the heap reads is ours.
    auto* const buffer = static_cast<unsigned char*>(std::calloc(1, 64));
    void* const fake = buffer + kPad;
    auto setOwner = [&](void const* owner) {
        std::memset(buffer, 0, kPad);
        std::memcpy(buffer, &owner, sizeof owner);
        std::uint64_t const size = 48;
        std::memcpy(buffer + 8, &size, sizeof size);
    };
    auto expectRejected = [&] {
        Counters const before = Counters::Now();
        try {
            IgcHeap::Free(fake);
            ADD_FAILURE() << "freed";
        } catch (IgcException* e) {
            IgcSmartPointerConst<IgcException> const held = IgcAdopt(e);
            EXPECT_NE(dynamic_cast<IgcEx_LogicError const*>(held.get()), nullptr);
            EXPECT_STREQ(held->what(), "Internal Logic Error: IgcHeap error: invalid argument to free");
            EXPECT_STREQ(held->where()->file(), "IgcHeap");
            EXPECT_EQ(held->where()->line(), 367);
        }
        // The report's own location was a heap block; it is gone again.
        EXPECT_EQ(Counters::Now(), before);
    };

    {
        SCOPED_TRACE("before set-up");
        setOwner(nullptr);
        expectRejected();
    }
    EXPECT_EQ(Counters::Now(), (Counters{0, 0, 0}));
    IgcHeap::Free(IgcHeap::Alloc(1, false));
    auto const first = reinterpret_cast<uintptr_t>(IgcHeap::SubHeap(0));
    uintptr_t const stride = sizeof(IgcHeap_Imp_);
    auto at = [](uintptr_t a) { return reinterpret_cast<void const*>(a); };
    struct Case {
        char const* name;
        void const* owner;
    };
    Case const cases[] = {
        {"no owner", nullptr},
        {"inside sub-heap 0", at(first + 8)},
        {"before the first sub-heap", at(first - stride)},
        {"after the last sub-heap", at(first + stride * static_cast<uintptr_t>(IgcHeap::NumHeaps()))},
        {"our own buffer", buffer},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        setOwner(c.owner);
        expectRejected();
    }
    std::free(buffer);
}

// ---- Sub-heaps and threads ----------------------------------------------------

TEST(IgcHeap, WithOneSubHeapEveryAllocationTakesTheLockFreeFastPath)
{
    ASSERT_EQ(IgcHeap::Init(), 0);
    IgcHeap::Parallelism__ = 1;
    Counters const start = Counters::Now();
    void* const mine = IgcHeap::Alloc(8, false);
    ASSERT_EQ(IgcHeap::NumHeaps(), 1);
    EXPECT_EQ(IgcHeap::OwnerIndex(mine), 0);

    // Sub-heap 0's lock is held all along: nobody may wait for it.
    std::atomic<bool> workersDone{false};
    std::atomic<bool> doneWhileHeld{false};
    Agent holder;
    holder.post([&] {
        IgcMutexLocker hold(IgcHeap::SubHeap(0)->mutex());
        doneWhileHeld = WaitFor([&] { return workersDone.load(); }, 5s);
    });

    constexpr int kWorkers = 4;
    constexpr int kBlocks = 32;
    std::atomic<int> notZero{0};
    std::vector<void*> kept(kWorkers);
    {
        std::vector<std::unique_ptr<Agent>> workers;
        for (int w = 0; w < kWorkers; ++w) {
            workers.push_back(std::make_unique<Agent>());
            workers.back()->post([&, w] {
                for (int i = 0; i < kBlocks; ++i) {
                    void* const p = IgcHeap::Alloc(static_cast<std::size_t>(i), false);
                    notZero += IgcHeap::OwnerIndex(p) != 0;
                    IgcHeap::Free(p);
                }
                kept[static_cast<std::size_t>(w)] = IgcHeap::Alloc(24, false);
                notZero += IgcHeap::OwnerIndex(kept[static_cast<std::size_t>(w)]) != 0;
            });
        }
        for (auto& w : workers)
            EXPECT_TRUE(w->idle(5s));
        for (void* p : kept)
            IgcHeap::Free(p);
        IgcHeap::Free(mine);
        workersDone = true;
    }
    EXPECT_TRUE(holder.idle());
    EXPECT_TRUE(doneWhileHeld);
    EXPECT_EQ(notZero.load(), 0);
    EXPECT_EQ(Counters::Now(), start);
}

TEST(IgcHeap, MainThreadUsesSubHeapZeroAndNeverWaitsForALock)
{
    ASSERT_NO_FATAL_FAILURE(UseEightSubHeaps());
    std::atomic<bool> mainDone{false};
    std::atomic<bool> doneWhileHeld{false};
    std::atomic<bool> holding{false};
    Agent holder;
    holder.post([&] {
        for (int i = 0; i < IgcHeap::NumHeaps(); ++i)
            IgcHeap::SubHeap(i)->mutex().lock();
        holding = true;
        doneWhileHeld = WaitFor([&] { return mainDone.load(); }, 5s);
        for (int i = 0; i < IgcHeap::NumHeaps(); ++i)
            IgcHeap::SubHeap(i)->mutex().unlock();
    });
    ASSERT_TRUE(WaitFor([&] { return holding.load(); }));

    Counters const start = Counters::Now();
    std::vector<void*> blocks;
    for (std::size_t size : {0, 1, 64, 1000})
        blocks.push_back(IgcHeap::Alloc(size, false));
    for (void* p : blocks) {
        EXPECT_EQ(IgcHeap::OwnerIndex(p), 0);
        IgcHeap::Free(p);
    }
    mainDone = true;
    EXPECT_TRUE(holder.idle());
    EXPECT_TRUE(doneWhileHeld);
    EXPECT_EQ(Counters::Now(), start);
}

TEST(IgcHeap, WorkerTriesItsLastSubHeapFirstMovesOnWhenBusyAndWaitsOnlyWhenAllAre)
{
    ASSERT_NO_FATAL_FAILURE(UseEightSubHeaps());
    int const n = IgcHeap::NumHeaps();
    auto sub = [](int i) -> IgcMutex_Static__& { return IgcHeap::SubHeap(i)->mutex(); };
    Counters const start = Counters::Now();
    std::vector<void*> blocks;
    std::mutex blocksLock;
    auto owners = [&](std::size_t from) {
        std::lock_guard hold(blocksLock);
        std::vector<int> o;
        for (std::size_t i = from; i < blocks.size(); ++i)
            o.push_back(IgcHeap::OwnerIndex(blocks[i]));
        return o;
    };
    auto allocate = [&] {
        void* const p = IgcHeap::Alloc(40, false);
        std::lock_guard hold(blocksLock);
        blocks.push_back(p);
    };

    Agent worker;
    // A new thread starts at sub-heap 1; it is busy, so the next one serves,
    // and the thread stays there even once sub-heap 1 is free again.
    sub(1).lock();
    worker.run(allocate);
    worker.run(allocate);
    sub(1).unlock();
    worker.run(allocate);
    EXPECT_EQ(owners(0), (std::vector<int>{2, 2, 2}));

    // Every sub-heap busy: the waiting pass starts again where the try pass
    // began, so only the release of sub-heap 2 lets the worker go on.
    for (int i = 1; i < n; ++i)
        sub(i).lock();
    worker.post(allocate);
    EXPECT_FALSE(worker.idle(200ms));
    for (int i = 1; i < n; ++i)
        if (i != 2)
            sub(i).unlock();
    EXPECT_FALSE(worker.idle(200ms));
    sub(2).unlock();
    EXPECT_TRUE(worker.idle());
    EXPECT_EQ(owners(3), (std::vector<int>{2}));

    {
        Agent fresh;
        fresh.run(allocate);
    }
    EXPECT_EQ(owners(4), (std::vector<int>{1}));

    EXPECT_EQ(Counters::Now(), start.plus(5, 5 * 40));
    for (void* p : blocks)
        IgcHeap::Free(p);
    EXPECT_EQ(Counters::Now(), start);
}

TEST(IgcHeap, BlockFreedOnTheMainThreadGoesBackToTheWorkersSubHeapUnderItsLock)
{
    ASSERT_NO_FATAL_FAILURE(UseEightSubHeaps());
    Counters const start = Counters::Now();
    void* block = nullptr;
    {
        Agent worker;
        worker.run([&] { block = IgcHeap::Alloc(100, false); });
    }
    int const owner = IgcHeap::OwnerIndex(block);
    ASSERT_EQ(owner, 1);
    ASSERT_EQ(Counters::Now(), start.plus(1, 100));

    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};
    Agent holder;
    holder.post([&] {
        IgcMutex_Static__& lock = IgcHeap::SubHeap(owner)->mutex();
        lock.lock();
        holding = true;
        // Free counts the block out before it takes the lock, and then
        // sleeps in it.
        WaitFor([&] { return Counters::Now() == start; }, 500ms);
        IgcSleepWatch::AwaitSleeps(1);
        released = true;
        lock.unlock();
    });
    ASSERT_TRUE(WaitFor([&] { return holding.load(); }));
    IgcSleepWatch::Watch();
    IgcHeap::Free(block);
    IgcSleepWatch::Unwatch();
    EXPECT_TRUE(released) << "Free did not wait for the owner's lock";
    EXPECT_TRUE(holder.idle());
    EXPECT_EQ(Counters::Now(), start);
}

TEST(IgcHeap, CompactAllVisitsEverySubHeapButTheFirstUnderItsLock)
{
    ASSERT_NO_FATAL_FAILURE(UseEightSubHeaps());
    struct Case {
        int subHeap;
        bool visited;
    };
    Case const cases[] = {{0, false}, {1, true}, {4, true}, {7, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.subHeap);
        std::atomic<bool> holding{false};
        std::atomic<bool> compacted{false};
        std::atomic<bool> released{false};
        Agent holder;
        holder.post([&] {
            IgcMutex_Static__& lock = IgcHeap::SubHeap(c.subHeap)->mutex();
            lock.lock();
            holding = true;
            // Long enough for an unvisited sub-heap to let CompactAll finish.
            WaitFor([&] { return compacted.load(); }, c.visited ? 300ms : 5s);
            released = true;
            lock.unlock();
        });
        ASSERT_TRUE(WaitFor([&] { return holding.load(); }));
        IgcHeap::CompactAll();
        EXPECT_EQ(released.load(), c.visited);
        compacted = true;
        EXPECT_TRUE(holder.idle());
    }
}

TEST(IgcHeap, ManyThreadsAllocatingAndFreeingKeepTheAccountingExact)
{
    ASSERT_NO_FATAL_FAILURE(UseEightSubHeaps());
    Counters const start = Counters::Now();
    constexpr int kThreads = 12;
    constexpr int kKept = 64;
    constexpr int kChurn = 2000;
    auto sizeOf = [](int t, int i) { return static_cast<std::size_t>((t * 131 + i * 37) % 300); };

    struct Block {
        unsigned char* p;
        std::size_t size;
    };
    std::vector<std::vector<Block>> kept(kThreads);
    std::barrier<> allKept(kThreads + 1);
    std::barrier<> goFree(kThreads + 1);
    std::vector<std::unique_ptr<Agent>> agents;
    for (int t = 0; t < kThreads; ++t) {
        agents.push_back(std::make_unique<Agent>());
        agents.back()->post([&, t] {
            auto& mine = kept[static_cast<std::size_t>(t)];
            for (int i = 0; i < kChurn; ++i) {
                std::size_t const size = sizeOf(t, i);
                auto* const p = static_cast<unsigned char*>(IgcHeap::Alloc(size, false));
                std::memset(p, t, size);
                if (i % (kChurn / kKept) == 0 && static_cast<int>(mine.size()) < kKept)
                    mine.push_back({p, size});
                else
                    IgcHeap::Free(p);
            }
            allKept.arrive_and_wait();
            goFree.arrive_and_wait();
            // Free a neighbour's blocks, so most go back across threads.
            int const other = (t + 1) % kThreads;
            for (Block const& b : kept[static_cast<std::size_t>(other)]) {
                if (std::any_of(b.p, b.p + b.size, [&](unsigned char v) { return v != other; }))
                    ADD_FAILURE() << "a block of thread " << other << " was overwritten";
                IgcHeap::Free(b.p);
                IgcHeap::Free(IgcHeap::Alloc(static_cast<std::size_t>(t), false));
            }
        });
    }
    allKept.arrive_and_wait();
    int64_t keptBytes = 0;
    int64_t keptBlocks = 0;
    for (auto const& mine : kept) {
        keptBlocks += static_cast<int64_t>(mine.size());
        for (Block const& b : mine)
            keptBytes += static_cast<int64_t>(b.size);
    }
    EXPECT_EQ(keptBlocks, kThreads * kKept);
    EXPECT_EQ(Counters::Now(), start.plus(keptBlocks, keptBytes));
    goFree.arrive_and_wait();
    for (auto& a : agents)
        EXPECT_TRUE(a->idle(60s));
    agents.clear();
    EXPECT_EQ(Counters::Now(), start);
}

// A worker keeps the blocks of its sub-heaps that it frees and serves its
// next allocations of about their size from them, without any sub-heap
// lock; the counters move as for a free and an allocation, the kept bytes
// are reported, and the thread's end gives its blocks back.
TEST(IgcHeap, WorkerReusesTheBlocksItFreedWithoutALockAndGivesThemBackAtItsEnd)
{
    ASSERT_NO_FATAL_FAILURE(UseEightSubHeaps());
    Counters const start = Counters::Now();
    int64_t const keptBefore = IgcHeap::KeptBytes();
    struct Case {
        std::size_t freed, asked;
        bool kept, reused;
    } const cases[] = {
        {100, 100, true, true},       {49152, 49152, true, true}, {49152, 45000, true, true},
        {49152, 20000, true, false},  // twice the size: left for its own size
        {1000, 5000, true, false},    {3u << 20, 3u << 20, false, false},  // too large to keep
    };
    Agent worker;
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.freed << " then " << c.asked);
        void* first = nullptr;
        worker.run([&] { first = IgcHeap::Alloc(c.freed, false); });
        ASSERT_GE(IgcHeap::OwnerIndex(first), 1);
        worker.run([&] { IgcHeap::Free(first); });
        EXPECT_EQ(Counters::Now(), start);
        EXPECT_EQ(IgcHeap::KeptBytes() > keptBefore, c.kept);
        void* second = nullptr;
        if (c.reused)
            LockSubHeaps(true);  // a lock taken now would never be granted
        worker.post([&] { second = IgcHeap::Alloc(c.asked, false); });
        bool const done = worker.idle(5s);
        if (c.reused)
            LockSubHeaps(false);
        ASSERT_TRUE(done && worker.idle());
        // (A block not kept may come back from the system allocator too.)
        if (c.reused || c.kept) {
            EXPECT_EQ(second == first, c.reused);
        }
        EXPECT_EQ(Counters::Now(), start.plus(1, int64_t(c.asked)));
        EXPECT_EQ(IgcHeap::KeptBytes() > keptBefore, c.kept && !c.reused);
        std::memset(second, 0x5A, c.asked);
        worker.run([&] {
            IgcHeap::Free(second);
            IgcHeap::ReleaseKept();
        });
        EXPECT_EQ(IgcHeap::KeptBytes(), keptBefore);
    }
    // The last free was kept (a small block); the thread's end hands it back.
    worker.run([] { IgcHeap::Free(IgcHeap::Alloc(64, false)); });
    EXPECT_GT(IgcHeap::KeptBytes(), keptBefore);
    {
        Agent other;
        other.run([] { IgcHeap::Free(IgcHeap::Alloc(64, false)); });
        EXPECT_GT(IgcHeap::KeptBytes(), keptBefore);
    }
    worker.run([] { IgcHeap::ReleaseKept(); });
    EXPECT_EQ(IgcHeap::KeptBytes(), keptBefore);
    EXPECT_EQ(Counters::Now(), start);
}

// Blocks freed on one worker and needed on another: the freeing thread keeps
// them, the other allocates afresh; the heap's accounting stays exact and
// every block the threads kept is given back at their end.
TEST(IgcHeap, BlocksKeptAcrossThreadsEndWithTheirThreads)
{
    ASSERT_NO_FATAL_FAILURE(UseEightSubHeaps());
    IgcHeap::ShareLargeBlocks(true);
    Counters const start = Counters::Now();
    int64_t const keptBefore = IgcHeap::KeptBytes();
    {
        Agent a, b;
        std::vector<void*> blocks(200);
        a.run([&] {
            for (std::size_t i = 0; i < blocks.size(); ++i)
                blocks[i] = IgcHeap::Alloc(16 + 97 * i, false);
        });
        b.run([&] {
            for (void* p : blocks)
                IgcHeap::Free(p);
        });
        EXPECT_EQ(Counters::Now(), start);
        EXPECT_GT(IgcHeap::KeptBytes(), keptBefore);
        EXPECT_LE(IgcHeap::KeptBytes() - keptBefore, int64_t(1) << 20);
        a.run([&] {
            for (void*& p : blocks)
                p = IgcHeap::Alloc(64, false);
        });
        b.run([&] {
            for (void* p : blocks)
                IgcHeap::Free(p);
        });
        EXPECT_EQ(Counters::Now(), start);
    }
    // Large blocks neither thread could keep wait for any worker's next
    // allocation until given back.
    IgcHeap::ReleaseShared();
    EXPECT_EQ(IgcHeap::KeptBytes(), keptBefore);
}

// Shared: tiles one worker frees beyond what it keeps serve another worker's
// next allocations of their size class (and of the class below), without
// any sub-heap lock; the counters move as for frees and allocations, and a
// pause of keeping gives the rest back. Not shared: they go back at once.
TEST(IgcHeap, LargeBlocksAWorkerCannotKeepServeAnotherWorkerWhenShared)
{
    ASSERT_NO_FATAL_FAILURE(UseEightSubHeaps());
    {
        int64_t const keptBefore = IgcHeap::KeptBytes();
        std::vector<void*> blocks(8);
        Agent maker, freer;
        maker.run([&] {
            for (void*& p : blocks)
                p = IgcHeap::Alloc(49152, false);
        });
        freer.run([&] {
            for (void* p : blocks)
                IgcHeap::Free(p);
            IgcHeap::ReleaseKept();
        });
        EXPECT_EQ(IgcHeap::KeptBytes(), keptBefore);
    }
    IgcHeap::ShareLargeBlocks(true);
    Counters const start = Counters::Now();
    int64_t const keptBefore = IgcHeap::KeptBytes();
    constexpr std::size_t kTile = 49152;  // 128 x 128 RGB
    constexpr std::size_t kSmaller = kTile - 4000;
    std::vector<void*> blocks(8);  // more than a thread keeps (256 KiB)
    Agent maker, freer, taker;
    maker.run([&] {
        for (void*& p : blocks)
            p = IgcHeap::Alloc(kTile, false);
    });
    freer.run([&] {
        for (void* p : blocks)
            IgcHeap::Free(p);
    });
    EXPECT_EQ(Counters::Now(), start);
    EXPECT_GT(IgcHeap::KeptBytes() - keptBefore, int64_t(1) << 18);
    void* got[2] = {};
    LockSubHeaps(true);  // a lock taken now would never be granted
    taker.post([&] {
        got[0] = IgcHeap::Alloc(kTile, false);
        got[1] = IgcHeap::Alloc(kSmaller, false);
    });
    bool const done = taker.idle(5s);
    LockSubHeaps(false);
    ASSERT_TRUE(done && taker.idle());
    for (void* g : got)
        EXPECT_NE(std::find(blocks.begin(), blocks.end(), g), blocks.end());
    EXPECT_NE(got[0], got[1]);
    EXPECT_EQ(Counters::Now(), start.plus(2, int64_t(kTile + kSmaller)));
    std::memset(got[0], 0x5A, kTile);
    std::memset(got[1], 0x5A, kSmaller);
    taker.run([&] {
        for (void* g : got)
            IgcHeap::Free(g);
        IgcHeap::ReleaseKept();
    });
    freer.run([] { IgcHeap::ReleaseKept(); });
    EXPECT_GT(IgcHeap::KeptBytes(), keptBefore);  // the eighth tile
    IgcHeap::PauseKeeping(true);
    IgcHeap::PauseKeeping(false);
    EXPECT_EQ(IgcHeap::KeptBytes(), keptBefore);
    EXPECT_EQ(Counters::Now(), start);
    IgcHeap::ShareLargeBlocks(false);
}

}  // namespace

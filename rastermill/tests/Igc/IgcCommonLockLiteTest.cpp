#include "Igc/IgcCommonLockLite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The histogram is process-wide; every test runs in a process of its own,
// so each one starts from an empty histogram.

namespace {

using Clock = std::chrono::steady_clock;

std::string HistoDump()
{
    std::ostringstream os;
    Test_IgcLockLiteHistoDump(os);
    return os.str();
}

// Waits (bounded) until `n` threads have announced a wait.
bool WaitForWaiters(int n)
{
    Clock::time_point const giveUp = Clock::now() + std::chrono::seconds(20);
    while (IgcCommonLockLite_::WaitingCount() < n) {
        if (Clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(IgcCommonLockLite, StateCountsReadersAndMarksTheWriter)
{
    static_assert(sizeof(IgcCommonLockLite_) == 4, "a lite lock is one integer");
    IgcCommonLockLite_ lock;
    EXPECT_EQ(lock.state(), 0);
    lock.rLock();
    // Another thread reads alongside without waiting.
    std::thread([&] {
        lock.rLock();
        EXPECT_EQ(lock.state(), 2);
        lock.rUnlock();
    }).join();
    lock.rLock();
    EXPECT_EQ(lock.state(), 2);
    lock.rUnlock();
    EXPECT_EQ(lock.state(), 1);
    lock.rUnlock();
    EXPECT_EQ(lock.state(), 0);
    lock.wLock();
    EXPECT_EQ(lock.state(), -1);
    lock.wUnlock();
    EXPECT_EQ(lock.state(), 0);
    // Only freeing releases were recorded, none with a waiter.
    EXPECT_EQ(HistoDump(), "IgcLockLiteHistoDump: \n0  2\n");
}

TEST(IgcCommonLockLite, HistogramOfAnUncontendedProcess)
{
    EXPECT_EQ(HistoDump(), "IgcLockLiteHistoDump: \n");
    IgcCommonLockLite_ lock;
    lock.wLock();
    lock.wUnlock();
    EXPECT_EQ(HistoDump(), "IgcLockLiteHistoDump: \n0  1\n");
    lock.wLock();
    lock.wUnlock();
    EXPECT_EQ(HistoDump(), "IgcLockLiteHistoDump: \n0  2\n");
}

TEST(IgcCommonLockLite, WriterWaitsForBothReaders)
{
    IgcCommonLockLite_ lock;
    lock.rLock();
    lock.rLock();  // the second reader; readers do not own the lock
    std::atomic<bool> writing{false};
    std::thread writer([&] {
        lock.wLock();
        writing = true;
        lock.wUnlock();
    });
    ASSERT_TRUE(WaitForWaiters(1));
    lock.rUnlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(writing.load());
    EXPECT_EQ(lock.state(), 1);
    lock.rUnlock();
    writer.join();
    EXPECT_TRUE(writing.load());
    EXPECT_EQ(lock.state(), 0);
    // The last reader's release saw one waiter; the writer's release none.
    EXPECT_EQ(HistoDump(), "IgcLockLiteHistoDump: \n0  1\n1  1\n");
}

TEST(IgcCommonLockLite, ReadersWaitForTheWriterAndManyWaitersShareTheLastBin)
{
    // Waiting readers at the writer's release; 99 and more share bin 99.
    int const cases[] = {2, 98, 99, 120};
    for (int const readerCount : cases) {
        SCOPED_TRACE(readerCount);
        IgcCommonLockLite_ lock;
        lock.wLock();
        std::atomic<int> reading{0};
        std::vector<std::thread> readers;
        for (int i = 0; i < readerCount; ++i)
            readers.emplace_back([&] {
                lock.rLock();
                reading.fetch_add(1);
                lock.rUnlock();
            });
        ASSERT_TRUE(WaitForWaiters(readerCount));
        EXPECT_EQ(reading.load(), 0);
        lock.wUnlock();
        for (std::thread& t : readers)
            t.join();
        EXPECT_EQ(reading.load(), readerCount);
        EXPECT_EQ(lock.state(), 0);
    }
    // Readers of one case leave one by one: only the last release frees the
    // lock, and the waiters had all been woken by then. Lines come in index order.
    std::string const dump = HistoDump();
    EXPECT_NE(dump.find("\n2  1\n98  1\n99  2\n"), std::string::npos) << dump;
    EXPECT_EQ(dump.rfind("IgcLockLiteHistoDump: \n0  ", 0), 0u) << dump;
}

// Threads take a few lite locks for reading and writing at random; a writer
// must be alone and readers must see no writer. Bounded in count and time.
TEST(IgcCommonLockLite, StressExclusion)
{
    constexpr int kLocks = 3;
    constexpr int kThreads = 8;
    constexpr int kOps = 4000;
    struct Guarded {
        IgcCommonLockLite_ lock;
        std::atomic<int> readers{0};
        std::atomic<int> writers{0};
        long long value = 0;  // written only under the write lock
    };
    Guarded g[kLocks];
    std::atomic<int> faults{0};
    std::atomic<long long> writesDone{0};
    Clock::time_point const giveUp = Clock::now() + std::chrono::seconds(5);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            unsigned seed = 12345u + static_cast<unsigned>(t);
            for (int i = 0; i < kOps && Clock::now() < giveUp; ++i) {
                seed = seed * 1103515245u + 12345u;
                Guarded& x = g[(seed >> 8) % kLocks];
                if ((seed >> 16) % 4 == 0) {
                    x.lock.wLock();
                    if (x.writers.fetch_add(1) != 0 || x.readers.load() != 0)
                        faults.fetch_add(1);
                    ++x.value;
                    x.writers.fetch_sub(1);
                    x.lock.wUnlock();
                    writesDone.fetch_add(1);
                } else {
                    x.lock.rLock();
                    x.readers.fetch_add(1);
                    if (x.writers.load() != 0)
                        faults.fetch_add(1);
                    long long volatile v = x.value;
                    (void)v;
                    x.readers.fetch_sub(1);
                    x.lock.rUnlock();
                }
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(faults.load(), 0);
    long long sum = 0;
    for (Guarded& x : g) {
        EXPECT_EQ(x.lock.state(), 0);
        sum += x.value;
    }
    EXPECT_EQ(sum, writesDone.load());
    EXPECT_EQ(IgcCommonLockLite_::WaitingCount(), 0);
}

// Locks spread over the shards: `same` holds locks of one shard, `other` one
// lock of each of as many other shards.
struct ShardPick {
    static constexpr int kPool = 512;
    IgcCommonLockLite_ pool[kPool];
    std::vector<IgcCommonLockLite_*> same;
    std::vector<IgcCommonLockLite_*> other;
    ShardPick(int sameCount, int otherCount)
    {
        int const shard = IgcCommonLockLite_::Test_ShardOf(pool[0]);
        std::vector<int> seen{shard};
        for (IgcCommonLockLite_& l : pool) {
            int const s = IgcCommonLockLite_::Test_ShardOf(l);
            if (s == shard) {
                if (static_cast<int>(same.size()) < sameCount)
                    same.push_back(&l);
            } else if (static_cast<int>(other.size()) < otherCount &&
                       std::find(seen.begin(), seen.end(), s) == seen.end()) {
                seen.push_back(s);
                other.push_back(&l);
            }
        }
    }
};

// A waiter sleeps with the other locks of its shard: the release of any of
// them wakes it, and it waits again while its own lock is still held. A
// release in another shard neither wakes it nor counts it.
TEST(IgcCommonLockLite, ReleaseWakesTheWaitersOfItsShardOnly)
{
    ShardPick pick(2, 1);
    ASSERT_EQ(pick.same.size(), 2u);
    ASSERT_EQ(pick.other.size(), 1u);
    IgcCommonLockLite_& held = *pick.same[0];
    IgcCommonLockLite_& neighbour = *pick.same[1];
    IgcCommonLockLite_& apart = *pick.other[0];
    held.wLock();
    std::atomic<bool> reading{false};
    std::thread reader([&] {
        held.rLock();
        reading = true;
        held.rUnlock();
    });
    ASSERT_TRUE(WaitForWaiters(1));
    apart.wLock();
    apart.wUnlock();  // no waiter in its shard
    EXPECT_EQ(IgcCommonLockLite_::WaitingCount(), 1);
    neighbour.wLock();
    neighbour.wUnlock();  // wakes the reader, which finds `held` taken
    ASSERT_TRUE(WaitForWaiters(1));
    EXPECT_FALSE(reading.load());
    held.wUnlock();
    reader.join();
    EXPECT_TRUE(reading.load());
    EXPECT_EQ(held.state(), 0);
    // apart and the reader's own release saw none; neighbour and held one.
    EXPECT_EQ(HistoDump(), "IgcLockLiteHistoDump: \n0  2\n1  2\n");
}

// Many threads over locks that share a shard and locks that don't: readers,
// writers holding a lock while they wait for a second one of the same shard,
// and holds long enough that others sleep. Exclusion holds, every write is
// counted and every waiter is woken: a lost wake-up would leave a thread
// asleep, which the watchdog reports instead of hanging.
TEST(IgcCommonLockLite, StressAcrossAndWithinShards)
{
    constexpr int kSame = 4;
    constexpr int kOther = 4;
    constexpr int kThreads = 24;
    constexpr int kOps = 3000;
    ShardPick pick(kSame, kOther);
    ASSERT_EQ(pick.same.size(), static_cast<size_t>(kSame));
    ASSERT_EQ(pick.other.size(), static_cast<size_t>(kOther));
    struct Guarded {
        IgcCommonLockLite_* lock = nullptr;
        std::atomic<int> readers{0};
        std::atomic<int> writers{0};
        long long value = 0;  // written only under the write lock
    };
    constexpr int kLocks = kSame + kOther;
    Guarded g[kLocks];
    for (int i = 0; i < kLocks; ++i)
        g[i].lock = i < kSame ? pick.same[i] : pick.other[i - kSame];
    std::atomic<int> faults{0};
    std::atomic<long long> writesDone{0};
    std::atomic<int> finished{0};
    std::atomic<long long> opsDone{0};

    auto write = [&](Guarded& x) {
        if (x.writers.fetch_add(1) != 0 || x.readers.load() != 0)
            faults.fetch_add(1);
        ++x.value;
        x.writers.fetch_sub(1);
        writesDone.fetch_add(1);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            unsigned seed = 777u + 31u * static_cast<unsigned>(t);
            for (int i = 0; i < kOps; ++i) {
                seed = seed * 1103515245u + 12345u;
                unsigned const r = seed >> 8;
                Guarded& x = g[r % kLocks];
                bool const linger = (r >> 12) % 8 == 0;
                switch ((r >> 4) % 8) {
                case 0: {
                    // Two locks of the shared shard, in index order, as a
                    // buffer takes its pixel lock before its alpha lock.
                    int const a = static_cast<int>((r >> 16) % kSame);
                    int const b = (a + 1 + static_cast<int>((r >> 20) % (kSame - 1))) % kSame;
                    Guarded& first = g[a < b ? a : b];
                    Guarded& second = g[a < b ? b : a];
                    first.lock->wLock();
                    second.lock->wLock();
                    write(first);
                    write(second);
                    second.lock->wUnlock();
                    first.lock->wUnlock();
                    break;
                }
                case 1:
                case 2:
                    x.lock->wLock();
                    write(x);
                    if (linger)
                        std::this_thread::yield();
                    x.lock->wUnlock();
                    break;
                default:
                    x.lock->rLock();
                    x.readers.fetch_add(1);
                    if (x.writers.load() != 0)
                        faults.fetch_add(1);
                    if (linger)
                        std::this_thread::yield();
                    long long volatile v = x.value;
                    (void)v;
                    x.readers.fetch_sub(1);
                    x.lock->rUnlock();
                    break;
                }
                opsDone.fetch_add(1, std::memory_order_relaxed);
            }
            finished.fetch_add(1);
        });
    Clock::time_point const giveUp = Clock::now() + std::chrono::seconds(60);
    while (finished.load() < kThreads) {
        if (Clock::now() > giveUp) {
            std::fprintf(stderr, "lite-lock stress: %d of %d threads unfinished after %lld ops\n",
                         kThreads - finished.load(), kThreads, opsDone.load());
            std::abort();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(faults.load(), 0);
    long long sum = 0;
    for (Guarded& x : g) {
        EXPECT_EQ(x.lock->state(), 0);
        sum += x.value;
    }
    EXPECT_EQ(sum, writesDone.load());
    EXPECT_EQ(IgcCommonLockLite_::WaitingCount(), 0);
}

}  // namespace

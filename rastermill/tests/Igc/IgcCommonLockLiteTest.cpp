#include "Igc/IgcCommonLockLite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

}  // namespace

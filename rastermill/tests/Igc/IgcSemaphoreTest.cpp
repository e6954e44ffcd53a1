/*
 * Checks a counting semaphore: what zero, timed and unbounded waits do to its count, how a static
 * one is made on first use, and what its wait failure reports. Elapsed times come from a steady
 * clock, so a change of the system time cannot disturb them. Where a post has to wake a sleeper,
 * the waiter first registers with the sleep watch, and the test posts after awaiting its sleep.
 */
#include "Igc/IgcSemaphore.h"
#include "IgcSleepWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The cast drops the fraction, so a 50 ms wait that ended after 49.9 ms reads as 49 and fails its
// lower bound.
long long MsSince(Clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

TEST(IgcSemaphore, ZeroWaitTakesOnlyWhatIsThere)
{
    struct Case {
        unsigned int start;
        int takes;  // wait(0) calls that must succeed before one fails
    };
    Case const cases[] = {{0, 0}, {1, 1}, {3, 3}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.start);
        IgcSemaphore s(c.start);
        for (int i = 0; i < c.takes; ++i)
            EXPECT_TRUE(s.wait(0));
        EXPECT_EQ(s.count(), 0u);
        Clock::time_point const t0 = Clock::now();
        EXPECT_FALSE(s.wait(0));
        EXPECT_LT(MsSince(t0), 500);
        EXPECT_EQ(s.count(), 0u);
    }
}

TEST(IgcSemaphore, TimedWaitLastsItsTimeAndNoMore)
{
    // Whole-second deadlines would end these early (or up to a second late
    // in the other direction); the bounds allow for a loaded machine.
    unsigned int const waits[] = {1, 50, 120, 1250};
    for (unsigned int ms : waits) {
        SCOPED_TRACE(ms);
        IgcSemaphore s(0);
        Clock::time_point const t0 = Clock::now();
        EXPECT_FALSE(s.wait(ms));
        long long const took = MsSince(t0);
        EXPECT_GE(took, static_cast<long long>(ms));
        EXPECT_LT(took, static_cast<long long>(ms) + 900);
    }
}

TEST(IgcSemaphore, PostWakesAWaiter)
{
    IgcSemaphore s(0);
    s.post();
    Clock::time_point t0 = Clock::now();
    EXPECT_TRUE(s.wait());
    EXPECT_LT(MsSince(t0), 500);

    // A post from another thread ends a long timed wait early, and an
    // unbounded wait as well.
    std::atomic<bool> got{false};
    t0 = Clock::now();
    std::thread waiter([&] {
        IgcSleepWatch::Watch();
        got = s.wait(20000);
    });
    // Posted any earlier, the unit could already be there when the waiter arrives, and no sleeping
    // thread would be woken.
    EXPECT_TRUE(IgcSleepWatch::AwaitSleeps(1));
    s.post();
    waiter.join();
    EXPECT_TRUE(got);
    // Far below the 20000 ms asked for, so a time-out cannot pass for a wake-up.
    EXPECT_LT(MsSince(t0), 10000);

    std::thread blocked([&] {
        IgcSleepWatch::Watch();
        s.wait();
    });
    EXPECT_TRUE(IgcSleepWatch::AwaitSleeps(2));
    s.post();
    blocked.join();
    EXPECT_EQ(s.count(), 0u);
}

// constinit demands constant initialization, so the object is usable before any dynamic
// initializer has run.
constinit IgcSemaphore_Static StaticSem_;

TEST(IgcSemaphore, StaticIsMadeOnceOnFirstUse)
{
    // Holds only while nothing in this process has used StaticSem_ yet.
    EXPECT_FALSE(StaticSem_.isDone());
    EXPECT_EQ(StaticSem_.get(), nullptr);
    constexpr int kThreads = 8;
    IgcSemaphore* seen[kThreads] = {};
    // Holds the threads back until all are started, so that their first calls race. Each writes
    // its own element of seen, read after the joins.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            seen[i] = &StaticSem_.semaphore();
        });
    go = true;
    for (std::thread& t : threads)
        t.join();
    ASSERT_TRUE(StaticSem_.isDone());
    for (IgcSemaphore* p : seen)
        EXPECT_EQ(p, StaticSem_.get());
    EXPECT_EQ(StaticSem_.get()->count(), 0u);
    StaticSem_.initOnce();  // no second semaphore
    EXPECT_EQ(StaticSem_.get(), seen[0]);
}

TEST(IgcSemaphore, WaitFailedCarriesItsMessageAndCause)
{
    // The line numbers 100 and 101 differ so that the checks can tell the outer exception from its
    // cause.
    IgcSmartPointerConst<IgcException> e = IgcAdopt(new IgcEx_SemaphoreWaitFailed(
        IgcWhere::CreateRaw("IgcSemaphore", 100),
        new IgcEx_System(IgcSysErrno(EINVAL), IgcWhere::CreateRaw("IgcSemaphore", 101))));
    EXPECT_STREQ(e->what(), "Semaphore wait failed");
    EXPECT_STREQ(e->where()->file(), "IgcSemaphore");
    EXPECT_EQ(e->where()->line(), 100);
    ASSERT_TRUE(e->cause());
    EXPECT_EQ(e->cause()->where()->line(), 101);
    auto const* sys = dynamic_cast<IgcEx_System const*>(e->cause().get());
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(sys->errNo(), EINVAL);
}

// Producers post a fixed number of units; consumers take them with short
// timed waits, so time-outs race with posts. Every unit is taken exactly once.
TEST(IgcSemaphore, StressEveryUnitTakenOnce)
{
    constexpr int kProducers = 4;
    constexpr int kConsumers = 4;
    constexpr int kPerProducer = 3000;
    constexpr int kTotal = kProducers * kPerProducer;
    IgcSemaphore s(0);
    std::atomic<int> taken{0};
    // If a unit were lost, taken would never reach 12000; this limit then ends the consumers and
    // the final check fails.
    Clock::time_point const giveUp = Clock::now() + std::chrono::seconds(5);
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&] {
            for (int i = 0; i < kPerProducer; ++i) {
                s.post();
                if (i % 64 == 0)
                    std::this_thread::yield();
            }
        });
    for (int c = 0; c < kConsumers; ++c)
        threads.emplace_back([&] {
            while (taken.load() < kTotal && Clock::now() < giveUp) {
                if (s.wait(1))
                    taken.fetch_add(1);
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(taken.load(), kTotal);
    // A wait that succeeded without a post would bring taken to 12000 too early and leave a unit
    // here.
    EXPECT_EQ(s.count(), 0u);
}

}  // namespace

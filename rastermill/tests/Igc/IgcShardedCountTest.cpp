#include "Igc/IgcShardedCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

constinit IgcShardedCount<int64_t> Count_;
constinit IgcShardedCountSet<3, false> AtomicSet_;
constinit IgcShardedColumn<int32_t, IgcShardedCountSet<3, false>> Objects_(AtomicSet_, 0);
constinit IgcShardedColumn<int64_t, IgcShardedCountSet<3, false>> Bytes_(AtomicSet_, 1);
constinit IgcShardedColumn<int64_t, IgcShardedCountSet<3, false>> Other_(AtomicSet_, 2);
constinit IgcShardedCountSet<2, true> LockedSet_;
constinit IgcShardedColumn<int32_t, IgcShardedCountSet<2, true>> Hits_(LockedSet_, 0);
constinit IgcShardedColumn<int32_t, IgcShardedCountSet<2, true>> Misses_(LockedSet_, 1);

template <class F>
void OnThreads(int n, F&& body)
{
    std::vector<std::thread> ts;
    for (int t = 0; t < n; ++t)
        ts.emplace_back([&body, t] { body(t); });
    for (auto& t : ts)
        t.join();
}

// First in its process (each test runs alone): no thread has drawn a slot yet.
TEST(IgcShardedCount, AStoredTotalReadsBackBeforeAnyChange)
{
    Count_ = 5;
    Bytes_ = -3;
    EXPECT_EQ(Count_.load(), 5);
    EXPECT_EQ(Count_.exact(), 5);
    EXPECT_EQ(Bytes_.load(), -3);
}

TEST(IgcShardedCount, ThreadsUpToTheSlotCountDrawSlotsOfTheirOwn)
{
    std::atomic<int> ready{0};
    std::vector<int> slots(IgcShardSlots);
    OnThreads(IgcShardSlots, [&](int t) {
        // All alive at once, so no thread's slot is drawn after another ended.
        ready.fetch_add(1);
        while (ready.load() < IgcShardSlots)
            std::this_thread::yield();
        slots[t] = IgcShardSlot();
        EXPECT_EQ(IgcShardSlot(), slots[t]);  // drawn once
    });
    EXPECT_EQ(std::set<int>(slots.begin(), slots.end()).size(), size_t(IgcShardSlots));
    for (int s : slots)
        EXPECT_TRUE(s >= 0 && s < IgcShardSlots) << s;
}

TEST(IgcShardedCount, SumsAreExactOnceTheThreadsHaveJoined)
{
    struct Case {
        int threads;  // more than the slots: some share one
        int steps;
    };
    for (Case const c : {Case{1, 1000}, Case{8, 20000}, Case{IgcShardSlots + 9, 3000}}) {
        SCOPED_TRACE(c.threads);
        Count_ = 5;
        AtomicSet_.store(0, 0);
        Bytes_ = -7;
        Other_ = 0;
        Hits_ = 0;
        Misses_ = 0;
        OnThreads(c.threads, [&](int t) {
            for (int i = 0; i < c.steps; ++i) {
                Count_.add(t % 2 == 0 ? 3 : -1);
                IgcIntMt::Inc(Hits_);
                if (i % 3 == 0)
                    IgcIntMt::Add<int32_t>(Misses_, 2);
                // A block made on one thread may be freed on another: a
                // slot may go below zero while the sum stays right.
                Objects_.add(t % 3 == 0 ? -1 : 2);
                Bytes_.add(int64_t(1) << 33);
            }
        });
        int64_t const n = c.threads, s = c.steps;
        int64_t const evens = (n + 1) / 2, thirds = (n + 2) / 3;
        EXPECT_EQ(Count_.load(), 5 + s * (3 * evens - (n - evens)));
        EXPECT_EQ(Count_.exact(), Count_.load());
        EXPECT_EQ(Hits_.load(), n * s);
        EXPECT_EQ(Misses_.exact(), n * 2 * ((s + 2) / 3));
        EXPECT_EQ(Objects_.load(), s * (2 * (n - thirds) - thirds));
        EXPECT_EQ(Bytes_.load(), -7 + n * s * (int64_t(1) << 33));
        EXPECT_EQ(Other_.load(), 0);
    }
}

TEST(IgcShardedCount, ANarrowColumnWrapsAsItsTypeWould)
{
    Objects_ = std::numeric_limits<int32_t>::max();
    OnThreads(2, [](int) { Objects_.add(1); });
    EXPECT_EQ(Objects_.load(), std::numeric_limits<int32_t>::min() + 1);
    Objects_ = 0;
}

TEST(IgcShardedCount, TakeReadsAndClearsInOneMoment)
{
    Hits_ = 0;
    std::atomic<bool> stop{false};
    std::atomic<int64_t> added{0};
    int64_t taken = 0;
    std::thread adder([&] {
        while (!stop.load()) {
            Hits_.add(1);
            added.fetch_add(1);
        }
    });
    for (int i = 0; i < 200; ++i)
        taken += Hits_.take();
    stop.store(true);
    adder.join();
    EXPECT_EQ(taken + Hits_.take(), added.load());
    EXPECT_EQ(Hits_.load(), 0);
}

// The hand-overs' count: `most`, or fewer once two seconds have passed (a
// loaded machine hands over slowly; a thousand rounds are always made). Side
// 0 decides at the start of each of its rounds; side 1 makes as many.
class Rounds {
public:
    explicit Rounds(int most) : count_(most) {}
    bool go(int me, int i)
    {
        if (me == 0 && i >= 1000 && std::chrono::steady_clock::now() > end_)
            count_.store(i);
        return more(i);
    }
    bool more(int i) const { return i < count_.load(); }

private:
    std::atomic<int> count_;
    std::chrono::steady_clock::time_point const end_ = std::chrono::steady_clock::now() + std::chrono::seconds(2);
};

// One in flight at a time, counted up on one thread and down on another (as
// a run that starts on one worker and completes on another): every value the
// counter had is 0 or 1. A sum of slots read at different moments may show
// -1 or 2; the exact read, all slot locks held, never does.
TEST(IgcShardedCount, TheExactValueIsOneTheCounterHad)
{
    Count_ = 0;
    std::atomic<int> turn{0};
    std::atomic<bool> stop{false};
    Rounds rounds(50000);  // about 3 s under the sanitizers on an idle machine
    auto side = [&](int me, int64_t delta) {
        for (int i = 0; rounds.go(me, i); ++i) {
            // Spinning keeps the hand-overs short enough to fall inside a
            // read of the slots; yielding now and then keeps a loaded machine going.
            for (int spin = 0; turn.load() != me; ++spin) {
                if (!rounds.more(i))
                    return;
                if (spin % 1024 == 1023)
                    std::this_thread::yield();
            }
            Count_.add(delta);
            turn.store(1 - me);
        }
    };
    std::thread up([&] { side(0, 1); });
    std::thread down([&] { side(1, -1); });
    std::thread reader([&] {
        while (!stop.load()) {
            int64_t const v = Count_.exact();
            ASSERT_TRUE(v == 0 || v == 1) << v;
        }
    });
    up.join();
    down.join();
    stop.store(true);
    reader.join();
    EXPECT_EQ(Count_.exact(), 0);
}

// The balance of operations begun on one thread and ended on another, with
// one more begun before and ended after: the balance never falls below 1,
// so a read that says 0 would call a running job finished. A sum of slots
// read in passing may say 0; the exact read (ended first, begun after)
// never does, and says 0 once the last one has ended.
TEST(IgcShardedCount, ABalanceEndedElsewhereReadsZeroOnlyWhenNothingIsInFlight)
{
    static IgcShardedBalance<int32_t> balance;
    balance = 0;
    balance.add(1);
    std::atomic<int> turn{0};
    std::atomic<bool> stop{false};
    Rounds rounds(20000);
    auto side = [&](int me, int32_t delta) {
        for (int i = 0; rounds.go(me, i); ++i) {
            for (int spin = 0; turn.load() != me; ++spin) {
                if (!rounds.more(i))
                    return;
                if (spin % 1024 == 1023)
                    std::this_thread::yield();
            }
            balance.add(delta);
            turn.store(1 - me);
        }
    };
    std::thread begins([&] { side(0, 1); });
    std::thread ends([&] { side(1, -1); });
    std::thread reader([&] {
        while (!stop.load()) {
            int32_t const v = balance.exact();
            ASSERT_GE(v, 1);
        }
    });
    begins.join();
    ends.join();
    stop.store(true);
    reader.join();
    EXPECT_EQ(balance.exact(), 1);
    balance.add(-1);
    EXPECT_EQ(balance.exact(), 0);
    EXPECT_EQ(balance.load(), 0);
}

// The in-flight count's protocol, with more threads than slots (some share
// one): an operation that finds the flag down changes its pair of words
// uncounted-for by any lock; a reader that raised the flag and then finds
// nothing in flight reads every pair whole, under the lock the operations
// take while the flag is up.
TEST(IgcShardedCount, AReaderThatFindsNothingInFlightSeesWholeOperations)
{
    static IgcShardedInFlight inFlight;
    constexpr int Ops = IgcShardSlots + 4;
    std::mutex lock;
    std::atomic<int> flag{0};
    std::atomic<bool> stop{false};
    struct alignas(64) Pair {
        int64_t a = 0;
        int64_t b = 0;
    };
    std::vector<Pair> pairs(Ops);
    std::atomic<int> started{0};
    std::thread reader([&] {
        while (started.load() < Ops)
            std::this_thread::yield();
        for (int i = 0; i < 100; ++i) {
            flag.fetch_add(1, std::memory_order_seq_cst);
            // With the flag up no operation stays counted: those in flight
            // finish, later ones back out, so the wait ends however loaded the
            // machine is (a single look could find some in flight every time).
            while (inFlight.any())
                std::this_thread::yield();
            {
                std::lock_guard<std::mutex> hold(lock);
                for (Pair const& p : pairs)
                    ASSERT_EQ(p.a, p.b);
            }
            flag.fetch_sub(1, std::memory_order_release);
            std::this_thread::yield();
        }
        stop.store(true);
    });
    OnThreads(Ops, [&](int t) {
        started.fetch_add(1);
        Pair& p = pairs[t];
        auto change = [&p] {
            ++p.a;
            std::this_thread::yield();
            ++p.b;
        };
        while (!stop.load()) {
            if (flag.load(std::memory_order_relaxed) == 0) {
                int const slot = inFlight.enter();
                if (flag.load(std::memory_order_seq_cst) == 0) {
                    change();
                    inFlight.leave(slot);
                    continue;
                }
                inFlight.leave(slot);
            }
            std::lock_guard<std::mutex> hold(lock);
            change();
        }
    });
    reader.join();
    EXPECT_FALSE(inFlight.any());
}

}  // namespace

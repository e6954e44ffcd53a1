#include "Igc/IgcMutex.h"

#include "Igc/IgcSemaphore.h"
#include "IgcSleepWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Locks under test live in static storage (zero-filled or constinit), as the
// engine's do: a lock's run-time constructor writes only its kind switch.

// Whether another thread can take `m` right now; it gives the lock back if so.
template <class M>
bool OtherThreadCanTake(M const& m)
{
    bool taken = false;
    std::thread([&] {
        taken = m.tryLock();
        if (taken)
            m.unlock();
    }).join();
    return taken;
}

// Stops the compiler from carrying values across a placement new: C++ calls
// an object's bytes indeterminate when its constructor starts, and GCC's
// lifetime-DSE acts on that. The engine never constructs a used lock at run
// time (static locks are constinit); only these tests do.
template <class T>
[[gnu::noinline]] T* ConstructAtRunTime(void* where)
{
    asm volatile("" ::: "memory");
    T* const p = ::new (where) T;
    asm volatile("" ::: "memory");
    return p;
}

template <class T>
T* AsZeroFilled(unsigned char* storage)
{
    return std::launder(reinterpret_cast<T*>(storage));
}

// Holds the thread for a few microseconds without yielding: on a loaded
// machine a yield can hand the processor away for a whole time slice, and
// thousands of them would add up to minutes.
void HoldBriefly()
{
    auto const until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
    while (std::chrono::steady_clock::now() < until) {
    }
}

// Lets a fixed set of threads through together, round after round. Every
// wait blocks on the core's semaphores, so a loaded machine cannot starve the
// thread that the others wait for. Once through, the threads meet with a
// bounded run of yields, so that they still reach the code under test close
// together (and go on regardless when one is held up).
class StartingGate {
public:
    explicit StartingGate(int threads) : ready_(0)
    {
        for (int t = 0; t < threads; ++t)
            go_.push_back(std::make_unique<IgcSemaphore>(0));
    }

    // Thread `t`'s pass through round `round` (both counted from 0). Each
    // thread has a semaphore of its own, so a fast one cannot take a slow
    // one's turn and run a round ahead.
    void pass(int t, int round)
    {
        ready_.post();
        go_[size_t(t)]->wait();
        int const all = int(go_.size()) * (round + 1);
        arrived_.fetch_add(1);
        for (int n = 0; n < kMeetYields && arrived_.load() < all; ++n)
            std::this_thread::yield();
    }

    // Waits until every thread is at the gate, then lets them all through.
    void open()
    {
        for (size_t t = 0; t < go_.size(); ++t)
            ready_.wait();
        for (auto const& go : go_)
            go->post();
    }

private:
    static constexpr int kMeetYields = 1000;
    IgcSemaphore ready_;
    std::vector<std::unique_ptr<IgcSemaphore>> go_;
    std::atomic<int> arrived_{0};
};

// ---- Kinds --------------------------------------------------------------------

constinit IgcMutex_Static__ PlainLock_;
constinit IgcMutexNestable_Static NestableLock_;
constinit IgcLockTemplate_Static<IgcMutex_Static__> TemplateLock_;

TEST(IgcMutex, KindsOfTheLockTypesAndNamedLocks)
{
    struct Case {
        char const* name;
        IgcMutex_Static__ const& lock;
        bool nestable;
    };
    Case const cases[] = {
        {"IgcMutex_Static__", PlainLock_, false},
        {"IgcMutexNestable_Static", NestableLock_, true},
        {"IgcLockTemplate_Static<IgcMutex_Static__>", TemplateLock_, false},
        {"IgcIntMt_Lock_", IgcIntMt_Lock_, false},
        {"CoutMutex", CoutMutex, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.lock.isNestable(), c.nestable);
        c.lock.lock();
        EXPECT_TRUE(c.lock.isInitialised());
        EXPECT_EQ(c.lock.depth(), 1);
        EXPECT_TRUE(c.lock.heldBySelf());
        EXPECT_FALSE(OtherThreadCanTake(c.lock));
        c.lock.unlock();  // one release frees a lock taken once, of either kind
        EXPECT_EQ(c.lock.depth(), 0);
        EXPECT_FALSE(c.lock.heldBySelf());
        EXPECT_TRUE(OtherThreadCanTake(c.lock));
    }
    EXPECT_EQ(&IgcIntMt::Lock(), &IgcIntMt_Lock_);
}

TEST(IgcMutex, NestableLockTakenThreeTimesIsReleasedOnlyByTheThirdRelease)
{
    IgcMutexNestable_Static const& m = NestableLock_;
    m.lock();
    m.lock();
    m.lock();
    EXPECT_EQ(m.depth(), 3);

    std::atomic<bool> waiterHasIt{false};
    std::thread waiter([&] {
        m.lock();
        waiterHasIt.store(true);
        m.unlock();
    });
    for (int release = 1; release <= 2; ++release) {
        SCOPED_TRACE(release);
        m.unlock();
        EXPECT_EQ(m.depth(), 3 - release);
        EXPECT_TRUE(m.heldBySelf());
        EXPECT_FALSE(OtherThreadCanTake(m));
        EXPECT_FALSE(waiterHasIt.load());
    }
    m.unlock();
    waiter.join();
    EXPECT_TRUE(waiterHasIt.load());
    EXPECT_EQ(m.depth(), 0);
}

TEST(IgcMutex, LockerReleasesWhenItsScopeIsLeftByAnException)
{
    try {
        IgcMutexLocker hold(PlainLock_);
        EXPECT_TRUE(hold.holds());
        EXPECT_FALSE(OtherThreadCanTake(PlainLock_));
        throw std::runtime_error("leave");
    } catch (std::runtime_error const&) {
    }
    EXPECT_TRUE(OtherThreadCanTake(PlainLock_));

    IgcMutexLocker later(PlainLock_, false);
    EXPECT_FALSE(later.holds());
    later.lock();
    later.lock();  // the locker remembers it holds the plain lock
    EXPECT_EQ(PlainLock_.depth(), 1);
    later.unlock();
    EXPECT_TRUE(OtherThreadCanTake(PlainLock_));
}

// ---- Zero-filled static storage ------------------------------------------------

alignas(IgcMutex_Static__) unsigned char ZeroStorePlain_[sizeof(IgcMutex_Static__)];
alignas(IgcMutexNestable_Static) unsigned char ZeroStoreNestable_[sizeof(IgcMutexNestable_Static)];

TEST(IgcMutex, ZeroFilledLockWorksBeforeItsConstructorRunsAndAfter)
{
    struct Case {
        char const* name;
        unsigned char* storage;
        IgcMutex_Static__* (*construct)(void*);
        bool nestableAfter;
    };
    Case const cases[] = {
        {"plain", ZeroStorePlain_, &ConstructAtRunTime<IgcMutex_Static__>, false},
        {"nestable", ZeroStoreNestable_, [](void* w) -> IgcMutex_Static__* {
             return ConstructAtRunTime<IgcMutexNestable_Static>(w);
         }, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Before the constructor: all-zero memory is a nestable lock, not yet set up.
        IgcMutex_Static__ const& early = *AsZeroFilled<IgcMutex_Static__>(c.storage);
        EXPECT_FALSE(early.isInitialised());
        EXPECT_TRUE(early.isNestable());
        early.lock();
        early.lock();
        EXPECT_TRUE(early.isInitialised());
        EXPECT_EQ(early.depth(), 2);
        EXPECT_FALSE(OtherThreadCanTake(early));
        early.unlock();
        early.unlock();
        EXPECT_TRUE(OtherThreadCanTake(early));

        // The constructor runs while start-up code holds the lock: it writes
        // only the switch, so the held platform mutex, owner and depth survive.
        early.lock();
        IgcMutex_Static__ const& m = *c.construct(c.storage);
        EXPECT_EQ(m.isNestable(), c.nestableAfter);
        EXPECT_TRUE(m.isInitialised());
        EXPECT_EQ(m.depth(), 1);
        EXPECT_TRUE(m.heldBySelf());
        EXPECT_FALSE(OtherThreadCanTake(m));
        m.unlock();
        EXPECT_EQ(m.depth(), 0);
        EXPECT_TRUE(OtherThreadCanTake(m));

        // And it goes on working as its kind.
        m.lock();
        if (c.nestableAfter) {
            m.lock();
            EXPECT_EQ(m.depth(), 2);
            m.unlock();
        }
        EXPECT_FALSE(OtherThreadCanTake(m));
        m.unlock();
        EXPECT_TRUE(OtherThreadCanTake(m));
    }
}

// ---- First use under a race ---------------------------------------------------

constexpr int kFreshLocks = 1000;
constexpr int kRacers = 4;
alignas(IgcMutex_Static__) unsigned char FreshLocks_[kFreshLocks][sizeof(IgcMutex_Static__)];

// Racers released together onto never-used locks. If the platform mutex were
// set up twice, a late set-up would reset it while another racer holds it and
// let a second racer in; each racer therefore checks it is alone inside.
TEST(IgcMutex, RacingFirstUsesSetTheLockUpOnceAndAllGetItInTurn)
{
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::vector<int> entries(kFreshLocks, 0);  // changed under the lock under test

    StartingGate gate(kRacers);
    std::vector<std::thread> racers;
    for (int r = 0; r < kRacers; ++r) {
        racers.emplace_back([&, r] {
            for (int i = 0; i < kFreshLocks; ++i) {
                gate.pass(r, i);
                IgcMutex_Static__ const& m = *AsZeroFilled<IgcMutex_Static__>(FreshLocks_[i]);
                m.lock();
                if (inside.fetch_add(1) != 0)
                    overlaps.fetch_add(1);
                ++entries[i];
                HoldBriefly();
                inside.fetch_sub(1);
                m.unlock();
            }
        });
    }
    for (int i = 0; i < kFreshLocks; ++i)
        gate.open();
    for (std::thread& t : racers)
        t.join();

    EXPECT_EQ(overlaps.load(), 0);
    for (int i = 0; i < kFreshLocks; ++i) {
        IgcMutex_Static__ const& m = *AsZeroFilled<IgcMutex_Static__>(FreshLocks_[i]);
        ASSERT_EQ(entries[i], kRacers) << "lock " << i;
        ASSERT_TRUE(m.isInitialised()) << "lock " << i;
        ASSERT_EQ(m.depth(), 0) << "lock " << i;
    }
}

// ---- Member locks ---------------------------------------------------------------

TEST(IgcMutex, MemberLockIsSetUpByItsOwnerAndTornDown)
{
    // Heap memory holds garbage: the owner's set-up must not rely on zeros.
    void* raw = std::malloc(sizeof(IgcMutex_Static__));
    ASSERT_NE(raw, nullptr);
    std::memset(raw, 0xA5, sizeof(IgcMutex_Static__));
    IgcMutex_Static__* m = ::new (raw) IgcMutex_Static__;
    m->initNonStatic();
    EXPECT_TRUE(m->isInitialised());
    EXPECT_FALSE(m->isNestable());
    EXPECT_EQ(m->depth(), 0);
    EXPECT_FALSE(m->heldBySelf());
    m->lock();
    EXPECT_FALSE(OtherThreadCanTake(*m));
    m->unlock();
    EXPECT_TRUE(OtherThreadCanTake(*m));
    m->uninitNonStatic();
    EXPECT_FALSE(m->isInitialised());
    m->~IgcMutex_Static__();
    std::free(raw);
}

// ---- Interlocked counters -------------------------------------------------------

TEST(IgcMutex, InterlockedCounterLosesNoChangeUnderContention)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::atomic<int32_t> word{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                IgcIntMt::Inc(word);
                IgcIntMt::Add(word, int32_t(2));
                IgcIntMt::Dec(word);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(word.load(), 2 * kThreads * kRounds);
    EXPECT_EQ(IgcIntMt::Add(word, int32_t(-5)), 2 * kThreads * kRounds - 5);
    EXPECT_EQ(IgcIntMt_Lock_.depth(), 0);
}

// A holder that keeps the lock past the waiter's tries: the waiter goes on to
// wait in the platform mutex and enters only after the release.
TEST(IgcMutex, AWaiterOutlastingItsTriesEntersAfterTheRelease)
{
    IgcMutex_Static__ m;
    m.initNonStatic();
    std::atomic<bool> released{false};
    std::atomic<bool> waiting{false};
    bool sawRelease = false;
    m.lock();
    std::thread waiter([&] {
        IgcSleepWatch::Watch();
        waiting.store(true);
        m.lock();
        sawRelease = released.load();
        EXPECT_TRUE(m.heldBySelf());
        m.unlock();
    });
    while (!waiting.load())
        std::this_thread::yield();
    // Past its tries, the waiter sleeps in the platform mutex.
    EXPECT_TRUE(IgcSleepWatch::AwaitSleeps(1));
    released.store(true);
    m.unlock();
    waiter.join();
    EXPECT_TRUE(sawRelease);
    EXPECT_EQ(m.depth(), 0);
    EXPECT_FALSE(m.heldBySelf());
    m.uninitNonStatic();
}

// ---- Pooled lock sets -------------------------------------------------------------

template <class T, int N>
std::vector<int> DrawIndexes(IgcMulti_Static<T, N>& set, int draws)
{
    std::vector<int> got;
    for (int d = 0; d < draws; ++d) {
        T const* lock = &set.getOne();
        int idx = -1;
        for (int i = 0; i < N; ++i)
            if (&set.at(i) == lock)
                idx = i;
        got.push_back(idx);
    }
    return got;
}

constinit IgcMulti_Static<IgcMutexNestable_Static, 16> Set16_;
constinit IgcMulti_Static<IgcLockTemplate_Static<IgcMutex_Static__>, 5> Set5_;
constinit IgcMulti_Static<IgcMutexNestable_Static, 1> Set1_;

TEST(IgcMulti, GetOneHandsOutTheLocksRoundRobinStartingAtOne)
{
    EXPECT_EQ(DrawIndexes(Set16_, 17), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1}));
    EXPECT_EQ(DrawIndexes(Set5_, 7), (std::vector<int>{1, 2, 3, 4, 0, 1, 2}));
    EXPECT_EQ(DrawIndexes(Set1_, 3), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(Set16_.at(0).isNestable());
    EXPECT_FALSE(Set5_.at(0).isNestable());
}

constinit IgcMulti_Static<IgcMutexNestable_Static, 16> SetRaced_;

TEST(IgcMulti, GetOneFromManyThreadsAlwaysReturnsALockOfTheSet)
{
    constexpr int kThreads = 8;
    std::atomic<int> outside{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                IgcMutexNestable_Static const* lock = &SetRaced_.getOne();
                if (lock < &SetRaced_.at(0) || lock > &SetRaced_.at(15))
                    outside.fetch_add(1);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(outside.load(), 0);
}

// ---- One-time steps ---------------------------------------------------------------

constexpr int kOnceGuards = 200;
constinit IgcOnceLock_Static OnceGuards_[kOnceGuards];

TEST(IgcOnceLock, StepRunsOnceWhenThreadsReachItTogether)
{
    constexpr int kThreads = 6;
    std::vector<int> runs(kOnceGuards, 0);     // written by the step only
    std::vector<int> results(kOnceGuards, 0);  // what the step built
    std::atomic<int> missed{0};

    StartingGate gate(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kOnceGuards; ++i) {
                gate.pass(t, i);
                OnceGuards_[i].run([&] {
                    ++runs[i];
                    HoldBriefly();
                    results[i] = 1000 + i;
                });
                // Every caller, locked or not, sees what the step built.
                if (!OnceGuards_[i].isDone() || results[i] != 1000 + i)
                    missed.fetch_add(1);
            }
        });
    }
    for (int i = 0; i < kOnceGuards; ++i)
        gate.open();
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(missed.load(), 0);
    for (int i = 0; i < kOnceGuards; ++i)
        ASSERT_EQ(runs[i], 1) << "guard " << i;
}

constinit IgcOnceLock_Static ThrowingGuard_;

// A step that leaves by an exception is not marked done: the next caller
// tries again.
TEST(IgcOnceLock, StepThatThrowsIsRunAgainByTheNextCaller)
{
    int runs = 0;
    EXPECT_THROW(ThrowingGuard_.run([&] {
        ++runs;
        throw std::runtime_error("step failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(ThrowingGuard_.isDone());

    // The guard's lock was released on the way out: another thread gets through.
    std::thread([&] { ThrowingGuard_.run([&] { ++runs; }); }).join();
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(ThrowingGuard_.isDone());

    ThrowingGuard_.run([&] { ++runs; });
    EXPECT_EQ(runs, 2);
}

alignas(IgcOnceLock_Static) unsigned char ZeroOnce_[sizeof(IgcOnceLock_Static)];

TEST(IgcOnceLock, ZeroFilledGuardWorksBeforeItsConstructorAndStaysDoneAfter)
{
    IgcOnceLock_Static& early = *AsZeroFilled<IgcOnceLock_Static>(ZeroOnce_);
    EXPECT_FALSE(early.isDone());
    int runs = 0;
    early.run([&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(early.isDone());

    // Its constructor sets the lock plain and leaves the done flag alone.
    IgcOnceLock_Static& g = *ConstructAtRunTime<IgcOnceLock_Static>(ZeroOnce_);
    EXPECT_TRUE(g.isDone());
    g.run([&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

// ---- Reader/writer locks ----------------------------------------------------------

constinit IgcRWLock_Static__ RWLock_;
using RWLocker = IgcRWLockerTemplate<IgcRWLock_Static__>;

TEST(IgcRWLock, ReadAccessExcludesASecondReader)
{
    int owner = 0;
    RWLocker first(&RWLock_, &owner);
    EXPECT_EQ(first.owner(), &owner);
    EXPECT_EQ(first.mode(), RWLocker::None);
    first.read();
    EXPECT_EQ(first.mode(), RWLocker::Read);
    EXPECT_FALSE(OtherThreadCanTake(RWLock_));

    std::atomic<bool> secondReads{false};
    std::thread second([&] {
        RWLocker reader(&RWLock_);
        reader.read();
        secondReads.store(true);
    });
    // Only a wrong lock lets the second reader in here; a right one never fails.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(secondReads.load());
    first.release();
    EXPECT_EQ(first.mode(), RWLocker::None);
    second.join();
    EXPECT_TRUE(secondReads.load());
    EXPECT_TRUE(OtherThreadCanTake(RWLock_));  // the second locker's destructor released it
}

TEST(IgcRWLock, ModeChangesOnTheRealLockKeepItHeld)
{
    {
        RWLocker locker(&RWLock_);
        locker.write();
        locker.write();  // nothing happens in write mode (the mutex is not taken twice)
        EXPECT_EQ(locker.mode(), RWLocker::Write);
        EXPECT_FALSE(OtherThreadCanTake(RWLock_));
        locker.read();
        EXPECT_EQ(locker.mode(), RWLocker::Read);
        EXPECT_FALSE(OtherThreadCanTake(RWLock_));
        locker.write();
        EXPECT_EQ(locker.mode(), RWLocker::Write);
        EXPECT_FALSE(OtherThreadCanTake(RWLock_));
    }
    EXPECT_TRUE(OtherThreadCanTake(RWLock_));
}

// A lock that records what a locker does to it.
struct RecordingLock {
    mutable std::string calls;
    void lock() const { calls += 'L'; }
    void unlock() const { calls += 'U'; }
};

TEST(IgcRWLock, EachModeChangeReleasesThenTakesTheMutex)
{
    struct Step {
        char const* name;
        void (*act)(IgcRWLockerTemplate<RecordingLock>&);
        char const* calls;  // L lock, U unlock
        int mode;
    };
    using Locker = IgcRWLockerTemplate<RecordingLock>;
    Step const steps[] = {
        {"read from none", [](Locker& l) { l.read(); }, "L", 1},
        {"write from read", [](Locker& l) { l.write(); }, "UL", 2},
        {"write from write", [](Locker& l) { l.write(); }, "", 2},
        {"read from write", [](Locker& l) { l.read(); }, "UL", 1},
        {"release from read", [](Locker& l) { l.release(); }, "U", 0},
        {"release from none", [](Locker& l) { l.release(); }, "", 0},
        {"write from none", [](Locker& l) { l.write(); }, "L", 2},
        {"release from write", [](Locker& l) { l.release(); }, "U", 0},
        {"read again", [](Locker& l) { l.read(); }, "L", 1},
    };
    RecordingLock lock;
    {
        Locker locker(&lock);
        for (Step const& s : steps) {
            SCOPED_TRACE(s.name);
            lock.calls.clear();
            s.act(locker);
            EXPECT_EQ(lock.calls, s.calls);
            EXPECT_EQ(static_cast<int>(locker.mode()), s.mode);
        }
        lock.calls.clear();
    }
    EXPECT_EQ(lock.calls, "U");  // the destructor releases read access
}

TEST(IgcRWLock, MemberLockIsCreatedAndDestroyedByItsOwner)
{
    auto* rw = new IgcRWLock_Static__;
    rw->initNonStatic();
    {
        RWLocker locker(rw);
        locker.read();
        EXPECT_FALSE(OtherThreadCanTake(*rw));
    }
    EXPECT_TRUE(OtherThreadCanTake(*rw));
    rw->uninitNonStatic();
    delete rw;
}

// ---- Standard-output lock ---------------------------------------------------------

TEST(IgcCoutLock, IsNestableAndHeldForItsLifetime)
{
    {
        IgcCoutLock__ outer;
        {
            IgcCoutLock__ inner;  // a plain lock would block here for good
            EXPECT_EQ(CoutMutex.depth(), 2);
            EXPECT_FALSE(OtherThreadCanTake(CoutMutex));
        }
        EXPECT_EQ(CoutMutex.depth(), 1);
        EXPECT_FALSE(OtherThreadCanTake(CoutMutex));
    }
    EXPECT_EQ(CoutMutex.depth(), 0);
    EXPECT_TRUE(OtherThreadCanTake(CoutMutex));
}

}  // namespace

#include "Igc/IgcRefCount.h"

namespace {

constinit IgcMutex_Static__ CountedLock_;
constinit IgcMutexNestable_Static CountedNestable_;

// The counts see every real take (a nested one is none), the pooled locks'
// among them, and a take that found the lock held; off, nothing is counted.
TEST(IgcMutex, CountsSeeTakesPooledTakesAndContendedTakesOnlyWhileOn)
{
    CountedLock_.lock();
    CountedLock_.unlock();
    IgcMutexCounts::Start();
    for (int i = 0; i < 3; ++i) {
        CountedLock_.lock();
        CountedLock_.unlock();
    }
    CountedNestable_.lock();
    CountedNestable_.lock();
    CountedNestable_.unlock();
    CountedNestable_.unlock();
    auto& pooled = IgcRefCount2__::MutexMulti_.at(3);
    ASSERT_TRUE(pooled.tryLock());
    pooled.unlock();
    pooled.lock();
    pooled.unlock();
    IgcMutexCounts::Totals t = IgcMutexCounts::Read();
    EXPECT_EQ(t.takes, 6u);
    EXPECT_EQ(t.pooled, 2u);
    EXPECT_EQ(t.contended, 0u);

    // Held here until the other thread is seen to try: its take is contended.
    CountedLock_.lock();
    std::atomic<bool> trying{false};
    std::thread other([&] {
        trying = true;
        CountedLock_.lock();
        CountedLock_.unlock();
    });
    while (!trying.load())
        std::this_thread::yield();
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (IgcMutexCounts::Read().contended == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    CountedLock_.unlock();
    other.join();
    t = IgcMutexCounts::Stop();
    EXPECT_EQ(t.takes, 8u);
    EXPECT_EQ(t.contended, 1u);
    EXPECT_LE(t.waits, 1u);

    CountedLock_.lock();
    CountedLock_.unlock();
    EXPECT_EQ(IgcMutexCounts::Read().takes, 8u);
}

}  // namespace

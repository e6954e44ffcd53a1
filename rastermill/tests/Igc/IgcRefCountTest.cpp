/*
 * Checks the intrusive counts and the pointers and handles built on them: a single count, a pair
 * of hard and soft counts, and a copy-on-write value handle. A new object is floating until the
 * first smart pointer takes it, which makes the count 1; the last release marks it dying before it
 * is destroyed. With two counts the last hard release ends the object, while soft references keep
 * its memory. The test objects report to a probe or to counters that outlive them, so the results
 * can be read after the object is gone. The threaded tests repeat the same checks under contention
 * and read the results after joining.
 */
#include "Igc/IgcRefCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// ---- Single count ---------------------------------------------------------------

// What a counted object saw of its own end.
struct Probe {
    // Atomic because the destructor may run on any thread. The plain fields are read after the
    // release on the same thread or after a join.
    std::atomic<int> destructions{0};
    int countInDestructor = 0;
    // Starts at the value the test rejects, so a destructor that did not run cannot pass for a
    // good result.
    bool countLockHeldInDestructor = true;
    // Optional: the smart pointer being released, for the destructor to look at. It must still
    // exist at that moment.
    IgcSmartPointerConst<struct Counted> const* holder = nullptr;
    bool holderClearedFirst = false;
};

// A copy shares the probe pointer, so originals and copies add to the same destruction count.
struct Counted : IgcRefCount {
    explicit Counted(Probe* p, int v = 0) : probe(p), value(v) {}
    ~Counted() override
    {
        probe->countInDestructor = refCount();
        probe->countLockHeldInDestructor = IgcIntMt_Lock_.heldBySelf();
        if (probe->holder)
            probe->holderClearedFirst = probe->holder->get() == nullptr;
        probe->destructions.fetch_add(1);
    }
    Probe* probe;
    int value;
};

// Adds nothing of its own; it lets a test delete a derived object through a pointer to its base.
struct CountedChild : Counted {
    using Counted::Counted;
};

TEST(IgcRefCount, NewObjectCountsOneACopyTwoAndTheLastReleaseDestroysItOnce)
{
    Probe probe;
    Counted* raw = new Counted(&probe);
    EXPECT_EQ(raw->refCount(), IgcRefCount::Floating);

    // The first take replaces the floating mark with 1 instead of adding to it.
    IgcSmartPointer<Counted> first(raw);
    EXPECT_EQ(raw->refCount(), 1);
    {
        IgcSmartPointer<Counted> second(first);
        EXPECT_EQ(raw->refCount(), 2);
        EXPECT_EQ(second.get(), raw);
    }
    EXPECT_EQ(raw->refCount(), 1);
    EXPECT_EQ(probe.destructions.load(), 0);

    // The pointer has to be cleared before the object is destroyed; otherwise a destructor that
    // reaches back through it would find the dying object.
    probe.holder = &first;
    first.reset();
    EXPECT_EQ(probe.destructions.load(), 1);
    EXPECT_EQ(probe.countInDestructor, IgcRefCount::Dying);
    EXPECT_TRUE(probe.holderClearedFirst);
    // Destruction runs after the count lock is released, so a destructor may take it.
    EXPECT_FALSE(probe.countLockHeldInDestructor);
    EXPECT_TRUE(first.isNull());
}

TEST(IgcRefCount, EveryWayOfTakingAndLettingGoKeepsTheCount)
{
    // Each action ends with `held` the only holder again.
    struct Case {
        char const* name;
        // A plain function pointer is enough, because the lambdas below capture nothing and
        // convert to it.
        void (*act)(IgcSmartPointer<Counted>& held, Counted* raw);
    };
    Case const cases[] = {
        {"self-assignment", [](IgcSmartPointer<Counted>& p, Counted*) {
             // Assigning through a reference avoids a self-assignment warning. The held reference
             // is the only one, so releasing before taking would destroy the object in
             // mid-assignment.
             IgcSmartPointer<Counted>& alias = p;
             p = alias;
         }},
        {"assigning the held raw pointer", [](IgcSmartPointer<Counted>& p, Counted* r) { p = r; }},
        {"assigning a pointer to the same object", [](IgcSmartPointer<Counted>& p, Counted* r) {
             // The copy makes the count 2 and the assignment must leave it there; other gives its
             // reference back when the lambda returns.
             IgcSmartPointer<Counted> other(p);
             p = other;
             EXPECT_EQ(r->refCount(), 2);
         }},
        {"copy-assigning into an empty pointer", [](IgcSmartPointer<Counted>& p, Counted* r) {
             IgcSmartPointer<Counted> other;
             other = p;
             EXPECT_EQ(r->refCount(), 2);
         }},
        {"a second raw take of an owned object", [](IgcSmartPointer<Counted>&, Counted* r) {
             // The object is no longer floating, so this raw take adds to the count, from 1 to 2,
             // instead of starting it afresh.
             IgcSmartPointer<Counted> again(r);
             EXPECT_EQ(r->refCount(), 2);
         }},
        {"moving out and back", [](IgcSmartPointer<Counted>& p, Counted* r) {
             // A move hands the reference over: the source becomes null and the count stays 1 in
             // both directions.
             IgcSmartPointer<Counted> moved(std::move(p));
             EXPECT_TRUE(p.isNull());
             EXPECT_EQ(r->refCount(), 1);
             p = std::move(moved);
         }},
        {"a const pointer to the base", [](IgcSmartPointer<Counted>& p, Counted* r) {
             IgcSmartPointerConst<IgcRefCount> base(p);
             EXPECT_EQ(base.get(), r);
             EXPECT_EQ(r->refCount(), 2);
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Probe probe;
        Counted* raw = new Counted(&probe);
        {
            IgcSmartPointer<Counted> held(raw);
            c.act(held, raw);
            EXPECT_EQ(held.get(), raw);
            EXPECT_EQ(raw->refCount(), 1);
            EXPECT_EQ(probe.destructions.load(), 0);
        }
        // Read after held has left its block. A leaked reference would leave 0 here, a release too
        // many could give 2.
        EXPECT_EQ(probe.destructions.load(), 1);
    }
}

TEST(IgcRefCount, AssigningAnotherObjectReleasesTheHeldOneAndTakesTheNew)
{
    Probe a, b;
    IgcSmartPointer<Counted> p(new Counted(&a));
    Counted* second = new CountedChild(&b);
    p = second;
    EXPECT_EQ(a.destructions.load(), 1);
    EXPECT_EQ(second->refCount(), 1);

    // This object reports to probe a as well, so that probe reaches 2 once q lets it go.
    IgcSmartPointer<Counted> q(new Counted(&a));
    q = p;
    EXPECT_EQ(a.destructions.load(), 2);
    EXPECT_EQ(second->refCount(), 2);
    // p's release takes the count from 2 to 1; q's is the last and destroys the object through its
    // base type.
    p = nullptr;
    q = nullptr;
    EXPECT_EQ(b.destructions.load(), 1);
    EXPECT_EQ(b.countInDestructor, IgcRefCount::Dying);
}

// Threads that take the same floating objects at once each get a reference
// of their own: none is lost to a second "first" count.
TEST(IgcRefCount, ThreadsTakingOneFloatingObjectAtOnceEachCount)
{
    constexpr int Threads = 4, Objects = 20000;
    Probe probe;
    std::vector<Counted*> raw;
    for (int i = 0; i < Objects; ++i)
        raw.push_back(new Counted(&probe));
    // One list for each thread, so the threads contend for the counts and not for a container.
    std::vector<std::vector<IgcSmartPointerConst<Counted>>> held(Threads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            // The threads spin until all four have arrived, then walk the objects in the same
            // order, which makes simultaneous first takes likely.
            ready.fetch_add(1);
            while (ready.load() < Threads) {
            }
            for (Counted* c : raw)
                held[t].emplace_back(c);
        });
    for (std::thread& th : threads)
        th.join();
    // Mismatches are summed so that a failure gives one message rather than thousands. With a lost
    // first count an object would stand at 3 instead of 4.
    int wrong = 0;
    for (Counted* c : raw)
        wrong += c->refCount() != Threads;
    EXPECT_EQ(0, wrong);
    held.clear();
    EXPECT_EQ(Objects, probe.destructions.load());
}

TEST(IgcRefCount, ObjectOnTheStackOrAMemberStaysFloatingAndIsDestroyedByItsOwner)
{
    Probe probe;
    {
        // No smart pointer may take these locals: its release would delete an object that did not
        // come from new.
        Counted onStack(&probe, 7);
        EXPECT_EQ(onStack.refCount(), IgcRefCount::Floating);
        Counted copy(onStack);  // a copy is a new object: floating too
        EXPECT_EQ(copy.refCount(), IgcRefCount::Floating);
        EXPECT_EQ(copy.value, 7);

        IgcSmartPointer<Counted> owned(new Counted(&probe));
        // Copying an object whose count is 1 must not copy the count, or the new object would
        // claim a holder it does not have.
        Counted copyOfOwned(*owned);
        EXPECT_EQ(copyOfOwned.refCount(), IgcRefCount::Floating);
        copyOfOwned = *owned;  // assignment leaves the count alone
        EXPECT_EQ(copyOfOwned.refCount(), IgcRefCount::Floating);
        EXPECT_EQ(owned->refCount(), 1);
        owned.reset();
        EXPECT_EQ(probe.destructions.load(), 1);
        EXPECT_EQ(onStack.refCount(), IgcRefCount::Floating);
    }
    // The two stack objects and their copies, each once, by scope.
    EXPECT_EQ(probe.destructions.load(), 4);
    // Locals are destroyed in reverse order, so the last value written comes from onStack, which
    // was not counted.
    EXPECT_EQ(probe.countInDestructor, IgcRefCount::Floating);
}

TEST(IgcRefCount, ManyThreadsCopyingAndReleasingEndWithOneDestruction)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    for (int trial = 0; trial < 20; ++trial) {
        Probe probe;
        std::vector<IgcSmartPointer<Counted>> own(kThreads);
        {
            // origin ends before the threads start, leaving exactly eight references, one for each
            // thread.
            IgcSmartPointer<Counted> origin(new Counted(&probe));
            for (auto& p : own)
                p = origin;
        }
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                IgcSmartPointer<Counted>& mine = own[t];
                // 20000 / 20 gives 1000 rounds for each thread in each of the 20 trials.
                for (int i = 0; i < kRounds / 20; ++i) {
                    // The count rises by two and falls by two in each round. mine holds a
                    // reference throughout, so no release in the loop can be the last.
                    IgcSmartPointer<Counted> a(mine);
                    IgcSmartPointerConst<Counted> b(a);
                    a.reset();
                }
                mine.reset();  // the last of these, on some thread, destroys it
            });
        }
        for (std::thread& t : threads)
            t.join();
        ASSERT_EQ(probe.destructions.load(), 1) << "trial " << trial;
        ASSERT_EQ(probe.countInDestructor, IgcRefCount::Dying);
    }
}

// ---- Two counts -------------------------------------------------------------------

struct Probe2 {
    // The stages of the end are counted apart: the drop, the destroy step, and the deletion of the
    // memory.
    std::atomic<int> drops{0};
    std::atomic<int> destroys{0};
    std::atomic<int> deletions{0};
    int hardInDestroy = 0;
    int softInDestroy = 0;
    bool lockHeldInDrop = true;
    bool hardCopyInDropWasNull = false;
};

struct TwoCounted : IgcRefCount2 {
    explicit TwoCounted(Probe2* p) : probe(p) {}
    ~TwoCounted() override { probe->deletions.fetch_add(1); }
    // Watches the drop from inside, then lets the base class do its part.
    void drop_() override
    {
        probe->drops.fetch_add(1);
        // The lock must be free here, since the take that follows needs the count of this same
        // object.
        probe->lockHeldInDrop = lock().heldBySelf();
        // The last hard reference is being dropped: a new one fails.
        IgcSmartPointer<TwoCounted> late(this);
        // Had the take succeeded, late would release a hard reference on leaving and start a
        // second drop within the first.
        probe->hardCopyInDropWasNull = late.isNull();
        IgcRefCount2::drop_();
    }
    void destroy() override
    {
        probe->destroys.fetch_add(1);
        probe->hardInDestroy = hardCount();
        probe->softInDestroy = softCount();
    }
    Probe2* probe;
};

TEST(IgcRefCount2, LastHardReleaseDropsOnceAndTheMemoryGoesWithIt)
{
    Probe2 probe;
    TwoCounted* raw = new TwoCounted(&probe);
    EXPECT_EQ(raw->hardCount(), IgcRefCount::Floating);
    EXPECT_EQ(raw->softCount(), 0);

    IgcSmartPointer<TwoCounted> first(raw);
    EXPECT_EQ(raw->hardCount(), 1);
    IgcSmartPointer<TwoCounted> second(first);
    EXPECT_EQ(raw->hardCount(), 2);
    second.reset();
    EXPECT_EQ(raw->hardCount(), 1);
    EXPECT_EQ(probe.drops.load(), 0);

    first.reset();
    EXPECT_EQ(probe.drops.load(), 1);
    EXPECT_EQ(probe.destroys.load(), 1);
    EXPECT_EQ(probe.deletions.load(), 1);
    EXPECT_EQ(probe.hardInDestroy, IgcRefCount::Dying);
    EXPECT_EQ(probe.softInDestroy, 1);  // the releasing thread's own soft reference
    EXPECT_FALSE(probe.lockHeldInDrop);
    EXPECT_TRUE(probe.hardCopyInDropWasNull);
}

TEST(IgcRefCount2, SoftReferenceKeepsTheMemoryOfADeadObjectUntilItGoes)
{
    Probe2 probe;
    TwoCounted* raw = new TwoCounted(&probe);
    IgcSmartPointer<TwoCounted> hard(raw);
    // Soft references are counted by hand in these tests; each call needs its own delSoftRef().
    raw->addSoftRef();
    EXPECT_EQ(raw->softCount(), 1);

    hard.reset();
    EXPECT_EQ(probe.drops.load(), 1);
    EXPECT_EQ(probe.deletions.load(), 0);  // dead, but its memory is kept
    EXPECT_TRUE(raw->isDead());
    EXPECT_EQ(raw->hardCount(), IgcRefCount::Dying);
    // The releasing thread's own soft reference has been given back by now; the one left was added
    // by the test.
    EXPECT_EQ(raw->softCount(), 1);

    // A hard counted pointer to a dead object comes out null.
    IgcSmartPointer<TwoCounted> revived(raw);
    // Taking by construction and taking by assignment are separate paths, and both must refuse a
    // dead object.
    EXPECT_TRUE(revived.isNull());
    IgcSmartPointerConst<TwoCounted> revivedConst;
    revivedConst = raw;
    EXPECT_TRUE(revivedConst.isNull());

    raw->addSoftRef();  // a dead object may still gain soft references
    raw->delSoftRef();
    EXPECT_EQ(probe.deletions.load(), 0);
    // The soft count goes from 1 to 0 and the memory is freed, so from here on raw dangles and the
    // checks read the probe.
    raw->delSoftRef();
    EXPECT_EQ(probe.deletions.load(), 1);
    EXPECT_EQ(probe.drops.load(), 1);
    EXPECT_EQ(probe.destroys.load(), 1);
}

TEST(IgcRefCount2, SoftReleaseWhileHardReferencesRemainFreesNothing)
{
    Probe2 probe;
    TwoCounted* raw = new TwoCounted(&probe);
    IgcSmartPointer<TwoCounted> hard(raw);
    raw->addSoftRef();
    raw->addSoftRef();
    raw->delSoftRef();
    // The soft count reaches 0, but one hard reference remains, so neither a drop nor a deletion
    // may follow.
    raw->delSoftRef();
    EXPECT_EQ(raw->softCount(), 0);
    EXPECT_EQ(raw->hardCount(), 1);
    EXPECT_EQ(probe.drops.load(), 0);
    EXPECT_EQ(probe.deletions.load(), 0);
    hard.reset();
    EXPECT_EQ(probe.drops.load(), 1);
    EXPECT_EQ(probe.deletions.load(), 1);
}

struct PlainTwo : IgcRefCount2 {
    void destroy() override {}
};

TEST(IgcRefCount2, ObjectsDrawNestableLocksFromThePoolInTurn)
{
    auto& pool = IgcRefCount2__::MutexMulti_;
    // Finds an object's lock in the pool by address; -1 means that it came from elsewhere.
    auto indexOf = [&](IgcRefCount2 const& o) {
        for (int i = 0; i < pool.size(); ++i)
            if (&pool.at(i) == &o.lock())
                return i;
        return -1;
    };
    std::vector<IgcSmartPointer<PlainTwo>> objects;
    // One object more than the pool has locks, so the last draw wraps round to the first object's
    // lock.
    for (int i = 0; i < 17; ++i)
        objects.emplace_back(new PlainTwo);
    // Earlier objects in the same process have drawn locks too, so the start may be any index. If
    // it is 5, object 11 gets (5 + 11) % 16 = 0 and object 16 gets 5 again.
    int const first = indexOf(*objects[0]);
    ASSERT_GE(first, 0);
    for (int i = 1; i < 17; ++i)
        EXPECT_EQ(indexOf(*objects[i]), (first + i) % 16) << "object " << i;
    EXPECT_EQ(pool.size(), 16);
    EXPECT_TRUE(objects[0]->lock().isNestable());

    // Objects 0 and 16 share a lock: holding it while taking a reference to
    // the other works because the pooled locks are nestable.
    ASSERT_EQ(&objects[0]->lock(), &objects[16]->lock());
    {
        IgcLocker<IgcMutex_Static__> hold(objects[0]->lock());
        // Taking and releasing both happen under hold, as extra is destroyed before it.
        IgcSmartPointer<PlainTwo> extra(objects[16]);
        EXPECT_EQ(objects[16]->hardCount(), 2);
    }
    EXPECT_EQ(objects[16]->hardCount(), 1);
}

TEST(IgcRefCount2, ManyThreadsWithHardAndSoftReferencesEndWithOneDropAndOneDeletion)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 1000;
    for (int trial = 0; trial < 20; ++trial) {
        Probe2 probe;
        TwoCounted* raw = new TwoCounted(&probe);
        std::vector<IgcSmartPointer<TwoCounted>> own(kThreads);
        {
            IgcSmartPointer<TwoCounted> origin(raw);
            for (auto& p : own)
                p = origin;
        }
        // Taken before any thread starts, so each thread can use raw up to its own delSoftRef(),
        // whatever the others have released.
        for (int t = 0; t < kThreads; ++t)
            raw->addSoftRef();  // each thread's soft reference, given back at its end

        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kRounds; ++i) {
                    IgcSmartPointer<TwoCounted> a(own[t]);
                    raw->addSoftRef();
                    IgcSmartPointerConst<TwoCounted> b(a);
                    // Cannot free anything: the thread still has its hard reference and the soft
                    // one given to it at the start.
                    raw->delSoftRef();
                }
                own[t].reset();
                // Dead or not, the memory is still ours: a hard take may fail, never crash.
                IgcSmartPointer<TwoCounted> late(raw);
                // late may have succeeded if another thread still had a hard reference. This reset
                // can then be the last hard release, and the total remains one drop.
                late.reset();
                // The thread's last use of raw; the object may be gone right after it.
                raw->delSoftRef();
            });
        }
        for (std::thread& t : threads)
            t.join();
        ASSERT_EQ(probe.drops.load(), 1) << "trial " << trial;
        ASSERT_EQ(probe.destroys.load(), 1) << "trial " << trial;
        ASSERT_EQ(probe.deletions.load(), 1) << "trial " << trial;
    }
}

// The last hard and the last soft reference let go at the same moment, and a
// third thread revives the object meanwhile: one drop per life, the memory
// goes once, after the last drop, and never while a revival holds it.
TEST(IgcRefCount2, LastHardAndSoftReleasesAndARevivalAtOnceDeleteOnceAfterTheDrop)
{
    // Records how many drops had happened when the memory went, so a deletion that came too early
    // can be told from a proper one.
    struct Raced : IgcRefCount2 {
        std::atomic<int>* drops;
        std::atomic<int>* deletions;
        std::atomic<int>* dropsAtDeletion;
        ~Raced() override
        {
            dropsAtDeletion->store(drops->load());
            deletions->fetch_add(1);
        }
        void destroy() override { drops->fetch_add(1); }
    };
    // Which interleaving occurs is left to chance, so the race is repeated many times.
    for (int trial = 0; trial < 2000; ++trial) {
        // The -1 stands for no deletion yet and cannot be mistaken for a drop count.
        std::atomic<int> drops{0}, deletions{0}, dropsAtDeletion{-1}, revived{0};
        auto* o = new Raced;
        o->drops = &drops;
        o->deletions = &deletions;
        o->dropsAtDeletion = &dropsAtDeletion;
        IgcSmartPointer<Raced> hard(o);
        o->addSoftRef();  // the releasing thread's
        o->addSoftRef();  // the reviving thread's, given back after its try
        std::atomic<int> ready{0};
        // Holds the three threads back until all have arrived, so that their releases and the
        // revival overlap.
        auto go = [&] {
            ready.fetch_add(1);
            while (ready.load() < 3) {
            }
        };
        std::thread a([&] {
            go();
            hard.reset();
        });
        std::thread b([&] {
            go();
            o->delSoftRef();
        });
        std::thread c([&] {
            go();
            // On success the caller owns a hard reference and must give it back. The count is then
            // 2 if hard is still held, or 1 if the revival stands alone.
            if (o->reviveHardRef_(nullptr)) {
                revived.fetch_add(1);
                EXPECT_GE(o->hardCount(), 1);
                // May be the last hard release. If the first drop has already happened, this one
                // makes the count 2.
                o->delHardRef__();
            }
            // Given back last, so the memory is there for the whole attempt, successful or not.
            o->delSoftRef();
        });
        a.join();
        b.join();
        c.join();
        ASSERT_EQ(deletions.load(), 1) << "trial " << trial;
        // A revival after the first drop makes a second life, dropped again.
        ASSERT_TRUE(drops.load() == 1 || (revived.load() != 0 && drops.load() == 2)) << "trial " << trial;
        // If the memory went between two drops, the stored value would be 1 while the final count
        // is 2.
        ASSERT_EQ(dropsAtDeletion.load(), drops.load()) << "trial " << trial;
    }
}

// ---- Value handles ----------------------------------------------------------------

std::atomic<int> BodiesAlive_{0};

// A tiny copy-on-write body and its handle.
struct NumberBody : IgcRefCount {
    explicit NumberBody(int v) : value(v) { BodiesAlive_.fetch_add(1); }
    // Written out so that clones are counted as well; a default copy would skip the increment
    // while the destructor still takes one off. The base gives the new body a floating count of
    // its own.
    NumberBody(NumberBody const& o) : IgcRefCount(o), value(o.value) { BodiesAlive_.fetch_add(1); }
    ~NumberBody() override { BodiesAlive_.fetch_sub(1); }
    NumberBody* clone() const { return new NumberBody(*this); }
    int value;
};

// Reads go through body(), writes through bodyW_(), which first makes sure that this handle is the
// body's sole holder. A write that bypassed it would change the value of other handles too.
class Number : public IgcSmartValue<NumberBody> {
public:
    explicit Number(int v) : IgcSmartValue(new NumberBody(v)) {}
    int value() const { return body()->value; }
    void set(int v) { bodyW_()->value = v; }
};

TEST(IgcSmartValue, ChangeThroughOneOfTwoSharingHandlesClonesTheBody)
{
    {
        Number a(1);
        EXPECT_EQ(a.body()->refCount(), 1);
        Number b(a);
        ASSERT_EQ(a.body(), b.body());
        EXPECT_EQ(a.body()->refCount(), 2);
        NumberBody const* shared = a.body();

        // Two handles share the body, so b gets a clone and writes there. The old body stays with
        // a, and each body ends with a count of 1.
        b.set(5);
        EXPECT_NE(b.body(), shared);
        EXPECT_EQ(a.body(), shared);
        EXPECT_EQ(a.value(), 1);
        EXPECT_EQ(b.value(), 5);
        EXPECT_EQ(b.body()->refCount(), 1);
        EXPECT_EQ(a.body()->refCount(), 1);
        EXPECT_EQ(BodiesAlive_.load(), 2);

        // The only holder changes its body in place.
        NumberBody const* own = b.body();
        b.set(6);
        EXPECT_EQ(b.body(), own);
        EXPECT_EQ(b.value(), 6);

        // The body with value 1 had a as its sole holder, so it is destroyed and the number alive
        // falls from 2 to 1.
        a = b;  // sharing again: a's old body goes
        EXPECT_EQ(BodiesAlive_.load(), 1);
        EXPECT_EQ(a.body()->refCount(), 2);
        // The body is shared once more, so this time it is a that receives the clone, and b keeps
        // 6.
        a.set(7);
        EXPECT_EQ(a.value(), 7);
        EXPECT_EQ(b.value(), 6);
        EXPECT_EQ(BodiesAlive_.load(), 2);
    }
    // Both handles are gone; anything above 0 is a leaked body, anything below it a double
    // release.
    EXPECT_EQ(BodiesAlive_.load(), 0);
}

}  // namespace

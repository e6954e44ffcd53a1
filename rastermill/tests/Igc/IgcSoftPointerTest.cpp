#include "Igc/IgcSoftPointer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

namespace {

// Counts its destroys and deletions.
struct Two : IgcRefCount2 {
    static int Destroyed;
    static int Deleted;
    ~Two() override { ++Deleted; }
    void destroy() override { ++Destroyed; }
};
int Two::Destroyed = 0;
int Two::Deleted = 0;

TEST(IgcSoftPointer, KeepsTheMemoryOfADestroyedObjectUntilTheLastSoftReferenceGoes)
{
    Two::Destroyed = Two::Deleted = 0;
    IgcSoftPointer<Two> soft;
    {
        IgcSmartPointer<Two> hard(new Two);
        soft = hard.get();
        EXPECT_EQ(hard->softCount(), 1);
        EXPECT_FALSE(soft.isZombie());
    }
    EXPECT_EQ(Two::Destroyed, 1);
    EXPECT_EQ(Two::Deleted, 0);
    EXPECT_TRUE(soft.isZombie());
    EXPECT_EQ(soft->softCount(), 1);
    IgcSoftPointer<Two> copy = soft;
    EXPECT_EQ(soft->softCount(), 2);
    soft = nullptr;
    EXPECT_EQ(Two::Deleted, 0);
    copy.reset();
    EXPECT_EQ(Two::Deleted, 1);
}

TEST(IgcSoftPointer, CopiesMovesAndAssignmentsBalanceTheCount)
{
    Two::Destroyed = Two::Deleted = 0;
    IgcSmartPointer<Two> a(new Two);
    IgcSmartPointer<Two> b(new Two);
    {
        IgcSoftPointer<Two> p(a.get());
        IgcSoftPointer<Two> q(p);
        EXPECT_EQ(a->softCount(), 2);
        IgcSoftPointer<Two> r(std::move(q));
        EXPECT_EQ(q.get(), nullptr);
        EXPECT_EQ(a->softCount(), 2);
        r = b.get();
        EXPECT_EQ(a->softCount(), 1);
        EXPECT_EQ(b->softCount(), 1);
        p = p;
        EXPECT_EQ(a->softCount(), 1);
        p = std::move(r);
        EXPECT_EQ(a->softCount(), 0);
        EXPECT_EQ(b->softCount(), 1);
        EXPECT_TRUE(p == IgcSoftPointer<Two>(b.get()));
        EXPECT_FALSE(p == IgcSoftPointer<Two>());
    }
    EXPECT_EQ(a->softCount(), 0);
    EXPECT_EQ(b->softCount(), 0);
    EXPECT_EQ(Two::Deleted, 0);
}

}  // namespace

namespace {

TEST(IgcRefCount2, ReviveBringsADeadObjectBackWithOneHardReference)
{
    Two::Destroyed = Two::Deleted = 0;
    IgcSoftPointer<Two> soft;
    {
        IgcSmartPointer<Two> hard(new Two);
        soft = hard.get();
    }
    ASSERT_TRUE(soft.isZombie());
    EXPECT_TRUE(soft->reviveHardRef_(nullptr));
    EXPECT_EQ(soft->hardCount(), 1);
    EXPECT_FALSE(soft.isZombie());
    {
        // The revived reference handed to a counted pointer.
        IgcSmartPointer<Two> again(soft.get());
        soft->delHardRef__();
        EXPECT_EQ(soft->hardCount(), 1);
    }
    // Its work ends a second time; the memory stays with the soft pointer.
    EXPECT_EQ(Two::Destroyed, 2);
    EXPECT_EQ(Two::Deleted, 0);
    soft.reset();
    EXPECT_EQ(Two::Deleted, 1);
}

TEST(IgcRefCount2, ReviveOfALiveObjectAddsOne)
{
    IgcSmartPointer<Two> hard(new Two);
    EXPECT_TRUE(hard->reviveHardRef_(nullptr));
    EXPECT_EQ(hard->hardCount(), 2);
    hard->delHardRef__();
    EXPECT_EQ(hard->hardCount(), 1);
}

}  // namespace

namespace {

// A lookup that reaches the object while its destroy runs (here: from the
// destroy itself, as another thread's lookup would between the last release
// and the end of the destroy).
struct RevivedInDestroy : IgcRefCount2 {
    int destroys = 0;
    bool revived = false;
    int32_t hardAfterRevive = 0;
    void destroy() override
    {
        ++destroys;
        if (destroys == 1) {
            revived = reviveHardRef_(nullptr);
            hardAfterRevive = hardCount();
        }
    }
};

TEST(IgcRefCount2, ReviveFailsWhileTheDestroyRunsAndSucceedsOnceItHasEnded)
{
    IgcSoftPointer<RevivedInDestroy> soft;
    {
        IgcSmartPointer<RevivedInDestroy> hard(new RevivedInDestroy);
        soft = hard.get();
    }
    RevivedInDestroy* const o = soft.get();
    EXPECT_FALSE(o->revived);
    EXPECT_EQ(o->hardAfterRevive, IgcRefCount::Dying);
    EXPECT_TRUE(soft.isZombie());
    if (o->revived)
        o->delHardRef__();  // the revival's reference, so the object can go
    EXPECT_EQ(o->destroys, 1);

    // The destroy has ended: a lookup may bring the zombie back.
    ASSERT_TRUE(o->reviveHardRef_(nullptr));
    EXPECT_EQ(o->hardCount(), 1);
    o->delHardRef__();
    EXPECT_EQ(o->destroys, 2);
    EXPECT_TRUE(soft.isZombie());
}

// The destroy raises: its soft reference still goes, and revival is allowed
// again.
struct ThrowsInDestroy : IgcRefCount2 {
    static int Deleted;
    ~ThrowsInDestroy() override { ++Deleted; }
    void destroy() override { throw 7; }
};
int ThrowsInDestroy::Deleted = 0;

TEST(IgcRefCount2, ADestroyThatRaisesStillGivesBackItsSoftReference)
{
    ThrowsInDestroy::Deleted = 0;
    auto* const o = new ThrowsInDestroy;
    IgcSoftPointer<ThrowsInDestroy> soft(o);
    ASSERT_TRUE(o->addHardRef_(nullptr));
    EXPECT_THROW(o->delHardRef__(), int);
    EXPECT_EQ(o->softCount(), 1);
    EXPECT_TRUE(o->reviveHardRef_(nullptr));
    EXPECT_THROW(o->delHardRef__(), int);
    soft.reset();
    EXPECT_EQ(ThrowsInDestroy::Deleted, 1);
}

// Two holders take a floating object at once, released together from one
// flag, many times over: the floating test and the first count are one step,
// so both references count whichever comes first.
TEST(IgcRefCount2, TwoHoldersTakingAFloatingObjectAtOnceCountTwo)
{
    for (int round = 0; round < 200; ++round) {
        auto* const o = new Two;
        IgcSoftPointer<Two> soft(o);
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        auto take = [&] {
            ready.fetch_add(1);
            while (!go.load())
                std::this_thread::yield();
            EXPECT_TRUE(o->addHardRef_(nullptr));
        };
        std::thread first(take), second(take);
        while (ready.load() < 2)
            std::this_thread::yield();
        go.store(true);
        first.join();
        second.join();
        ASSERT_EQ(o->hardCount(), 2) << "round " << round;
        o->delHardRef__();
        EXPECT_FALSE(soft.isZombie());
        o->delHardRef__();
        EXPECT_TRUE(soft.isZombie());
    }
}

}  // namespace

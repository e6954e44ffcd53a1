#include "Igc/IgcSoftPointer.h"

#include <gtest/gtest.h>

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
    soft->reviveHardRef_(nullptr);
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
    hard->reviveHardRef_(nullptr);
    EXPECT_EQ(hard->hardCount(), 2);
    hard->delHardRef__();
    EXPECT_EQ(hard->hardCount(), 1);
}

}  // namespace

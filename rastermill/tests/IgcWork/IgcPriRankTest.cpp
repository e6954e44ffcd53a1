/*
 * Checks how work objects are ordered by a fixed-point priority whose bits from 28 up hold a rank
 * and whose lower 28 bits hold a fraction drawn from one descending counter. Ranking an object
 * gives it the counter's next value under its rank, so earlier objects come first within a rank.
 * The table, its counter and the scheduler's queues are shared by the whole process, so most tests
 * make a Module first and run StepAll to drain queued work before they finish or read settled
 * values.
 */
#include "IgcWorkTestKit.h"

#include "IgcWork/IgcPriRank.h"

#include <gtest/gtest.h>

#include <vector>

using IgcWorkTest::Job;
using IgcWorkTest::Module;

namespace {
// Takes the bits as they stand: 0x38000000 is rank 3 with fraction 0x08000000, or 3.5.
IgcPri Raw(int32_t r) { return IgcPri(IgcFixedPoint<28>::Raw(r)); }
constexpr double Unit = 1.0 / 268435456.0;

// Lists the objects in table order, highest priority first. The pointers hold no reference, so
// callers keep the objects alive.
std::vector<IgcWork__*> Ranked()
{
    std::vector<IgcWork__*> v;
    IgcPriRank::PriRank_().Test_forEach([&](IgcWork__* w) { v.push_back(w); });
    return v;
}
}  // namespace

TEST(IgcPriRank, FractionBitsOfAFraction)
{
    struct Case {
        double f;
        int32_t bits;
    };
    // Negative input gives 0 and 1.0 or more gives the largest fraction, so nothing carries into
    // the rank. A tiny positive value still yields one unit, while 2.5 units truncate to 2.
    for (Case const& k : {Case{0.0, 0}, Case{-0.25, 0}, Case{0.5, 0x08000000}, Case{1.0, 0x0FFFFFFF},
                          Case{7.5, 0x0FFFFFFF}, Case{1e-12, 1}, Case{Unit * 2.5, 2}, Case{1.0 - Unit, 0x0FFFFFFF}}) {
        SCOPED_TRACE(k.f);
        EXPECT_EQ(k.bits, IgcPriRank::FractionBits(k.f));
    }
}

TEST(IgcPriRank, BumpsKeepTheClass)
{
    struct Case {
        int32_t from;
        double d;
        int32_t to;
    };
    // A bump saturates at the edges of its class: 2.5 plus 1.0 stops at 0x2FFFFFFF, and 2.5 minus
    // 2.0 stops at 0x20000000.
    for (Case const& k : {Case{0x20000000, 1.0, 0x2FFFFFFF}, Case{0x28000000, 1.0, 0x2FFFFFFF},
                          Case{0x28000000, -2.0, 0x20000000}, Case{0x10000000, 1e-12, 0x10000001},
                          Case{0x38000000, -0.25, 0x34000000}, Case{0x7FFFFFFF, 0.5, 0x7FFFFFFF}}) {
        SCOPED_TRACE(k.from);
        EXPECT_EQ(k.to, IgcPriRank::Bumped(Raw(k.from), k.d).raw());
    }
}

TEST(IgcPriRank, JoinClampsToThePriorityRange)
{
    EXPECT_EQ(0x30000005, IgcPriRank::Join(3, 5).raw());
    // Rank 8 would need 0x80000000, one more than a signed 32-bit value can hold.
    EXPECT_EQ(0x7FFFFFFF, IgcPriRank::Join(8, 0).raw());
    EXPECT_EQ(-0x10000000, IgcPriRank::Join(-1, 0).raw());
}

TEST(IgcPriRank, StaticHandOutsCountDownFromAHalf)
{
    // No Module is made here, so the expected values need the counter to stand at 0x08000000 on
    // entry.
    EXPECT_EQ(0x37FFFFFF, IgcWork__::PriRankFg().raw());
    EXPECT_EQ(0x37FFFFFE, IgcWork__::PriRankFg().raw());
    // All ranks draw on the same counter, so this third hand-out ends in FD although it is the
    // first of rank 2.
    EXPECT_EQ(0x27FFFFFD, IgcWork__::PriRankBg().raw());
    EXPECT_EQ(0x17FFFFFC, IgcWork__::PriRankSpec().raw());
    EXPECT_EQ(0x37FFFFFC, IgcWork__::PriRankFgLast().raw());
    EXPECT_EQ(0x27FFFFFC, IgcWork__::PriRankBgLast().raw());
    EXPECT_EQ(0x17FFFFFC, IgcWork__::PriRankSpecLast().raw());
    // Only the rank of the argument counts; its fraction is replaced by the counter's current
    // value, which does not advance.
    EXPECT_EQ(0x27FFFFFC, IgcWork__::PriRank(Raw(0x2ABCDEF0)).raw());
    EXPECT_EQ(0x17FFFFFC, IgcWork__::PriRankSpecLast().raw());  // Last does not advance
}

TEST(IgcPriRank, EarlierRankedObjectsOutrankLaterOnes)
{
    Module m(0);
    IgcSmartPointer<Job> a(new Job), b(new Job);
    a->priRankFg();
    b->priRankFg();
    EXPECT_EQ(0x37FFFFFF, a->pri().raw());
    EXPECT_EQ(0x37FFFFFF - 1, b->pri().raw());
    EXPECT_EQ(2, IgcPriRank::PriRank_().Test_nodeCount());
    EXPECT_EQ((std::vector<IgcWork__*>{a.get(), b.get()}), Ranked());
    IgcWorkTest::StepAll();
}

TEST(IgcPriRank, RankingTakesTheRankOfThePriorityGiven)
{
    Module m(0);
    IgcSmartPointer<Job> a(new Job), b(new Job);
    a->priRank(Raw(0x2FFFFFFF));
    b->priRankSpec();
    EXPECT_EQ(0x27FFFFFF, a->pri().raw());
    EXPECT_EQ(0x17FFFFFE, b->pri().raw());
    IgcWorkTest::StepAll();
}

TEST(IgcPriRank, ACompletedObjectDropsBelowEveryEarlierOne)
{
    Module m(0);
    IgcSmartPointer<Job> a(new Job), b(new Job), c(new Job), bg(new Job);
    a->priRankFg();
    b->priRankFg();
    bg->priRankBg();
    c->priRankFg();
    // Before this call a holds the highest value; it is renumbered beneath c, the last foreground
    // object ranked.
    IgcWork__::M_PriRankHandleDone(a.get());
    EXPECT_LT(a->pri(), c->pri());
    EXPECT_LT(a->pri(), b->pri());
    EXPECT_EQ(3, IgcPriRank::RankOf(a->pri()));
    EXPECT_GT(a->pri(), bg->pri());  // still above the lower rank
    EXPECT_EQ((std::vector<IgcWork__*>{b.get(), c.get(), a.get(), bg.get()}), Ranked());
    IgcWorkTest::StepAll();
}

TEST(IgcPriRank, RankingQueuesOneFinalizeForManyChanges)
{
    Module m(0);
    IgcSmartPointer<Job> a(new Job);
    a->priRankFg();
    a->priRankFg();
    a->priRankFg();
    EXPECT_EQ(1, IgcPriRank::PriRank_().Test_nodeCount());
    EXPECT_EQ(0x37FFFFFD, a->pri().raw());
    IgcWorkTest::StepAll();
    EXPECT_EQ(a->pri(), a->wantPri());  // the finalize saw the last value
}

TEST(IgcPriRank, RenormalizesOnTheCallThatFindsTheFractionBelowAQuarter)
{
    Module m(0);
    IgcSmartPointer<Job> a(new Job), b(new Job), d(new Job);
    a->priRankFg();
    d->priRankBg();
    b->priRankFg();
    IgcWorkTest::StepAll();
    IgcPriRank& t = IgcPriRank::PriRank_();
    // The next two calls hand out fractions 0x04000000 and 0x03FFFFFF. The check looks at the
    // counter before lowering it, so only the third call renumbers.
    t.Test_counter(Raw(0x04000001));
    // A quarter exactly is not below it: no renumbering yet.
    EXPECT_EQ(0x34000000, IgcWork__::PriRankFg().raw());
    EXPECT_EQ(0x33FFFFFF, IgcWork__::PriRankFg().raw());
    IgcPri const pa = a->pri(), pb = b->pri(), pd = d->pri();
    EXPECT_EQ(0x37FFFFFF, pa.raw());
    // This call finds the fraction below a quarter: all ranked objects
    // are renumbered in their order, just below a half.
    EXPECT_EQ(0x37FFFFFC, IgcWork__::PriRankFg().raw());
    EXPECT_EQ(0x37FFFFFF, a->pri().raw());
    EXPECT_EQ(0x37FFFFFE, b->pri().raw());
    // Renumbering follows table order, not ranking order: d was ranked before b but has the lower
    // rank, so it gets the third number and the caller the fourth.
    EXPECT_EQ(0x27FFFFFD, d->pri().raw());
    EXPECT_EQ((std::vector<IgcWork__*>{a.get(), b.get(), d.get()}), Ranked());
    (void)pb;
    (void)pd;
    IgcWorkTest::StepAll();
    EXPECT_EQ(b->pri(), b->wantPri());
}

TEST(IgcPriRank, RankingObjectsNeverRenormalizesAndStopsAtZero)
{
    Module m(0);
    IgcPriRank& t = IgcPriRank::PriRank_();
    // The counter goes 2, 1, 0 and then stays at 0, so b and c tie rather than borrow from the
    // rank.
    t.Test_counter(Raw(2));
    IgcSmartPointer<Job> a(new Job), b(new Job), c(new Job);
    a->priRankFg();
    b->priRankFg();
    c->priRankFg();
    EXPECT_EQ(0x30000001, a->pri().raw());
    EXPECT_EQ(0x30000000, b->pri().raw());
    EXPECT_EQ(0x30000000, c->pri().raw());
    IgcWorkTest::StepAll();
}

TEST(IgcPriRank, RemovingReleasesTheNodeAndItsReference)
{
    Module m(0);
    IgcSmartPointer<Job> a(new Job);
    // Taken before ranking, so the later difference of one is the table node's own soft reference.
    int const soft = a->softCount();
    a->priRankFg();
    IgcWorkTest::StepAll();  // the scheduler's queues let go of it
    EXPECT_EQ(soft + 1, a->softCount());
    EXPECT_NE(nullptr, a->L_priRank);
    IgcPriRank::PriRank_().remove(a.get());
    EXPECT_EQ(nullptr, a->L_priRank);
    EXPECT_EQ(soft, a->softCount());
    EXPECT_EQ(0, IgcPriRank::PriRank_().Test_nodeCount());
    IgcPriRank::PriRank_().remove(a.get());  // not ranked: nothing
    IgcWorkTest::StepAll();
}

TEST(IgcPriRank, ResetEmptiesTheTableAndRestartsTheCounter)
{
    Module m(0);
    IgcSmartPointer<Job> a(new Job), b(new Job);
    a->priRankFg();
    b->priRankBg();
    IgcPriRank::PriRank_().priReset();
    EXPECT_EQ(0, IgcPriRank::PriRank_().Test_nodeCount());
    // Reset also clears the object's link to its node, not just the table.
    EXPECT_EQ(nullptr, a->L_priRank);
    EXPECT_EQ(0x08000000, IgcPriRank::PriRank_().counter().raw());
    EXPECT_TRUE(Ranked().empty());
    IgcWorkTest::StepAll();
}

TEST(IgcPriRank, ADeadObjectIsNotRanked)
{
    Module m(0);
    Job* raw = new Job;
    raw->addSoftRef();  // keeps the memory after the last hard reference
    { IgcSmartPointer<Job> hold(raw); }
    ASSERT_TRUE(raw->isDead());
    // Ranking a dead object must leave no node behind. Reading raw here is valid only through the
    // soft reference taken above.
    IgcPriRank::PriRank_().priRank(raw, 3);
    EXPECT_EQ(nullptr, raw->L_priRank);
    IgcWorkTest::StepAll();
    raw->delSoftRef();
}

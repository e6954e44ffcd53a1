/*
 * Tests the base work object: priority arithmetic, the finalize and run queues, the counts of
 * outstanding work (Eta), purging, one-shot jobs and destruction. Most tests start the module with
 * no workers and drive the scheduler from the test thread, so each intermediate state can be
 * examined. A priority change first queues a finalization; processing that moves the counts and
 * puts wanted work on the run queue or takes unwanted work off. StepAll goes on to run the work,
 * while the loops over maybeMessage and maybeFinalize stop short of running it.
 */
#include "IgcWorkTestKit.h"

#include "IgcWork/IgcCacheable.h"
#include "IgcWork/IgcPriRank.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace IgcWorkTest;

namespace {

IgcPri Raw(int32_t r)
{
    return IgcPri::Raw(r);
}

// The counts of outstanding work are the process's, and a module's stop
// drops the finalizations that would take an object released in an earlier
// test out of them: a test reads what its own objects add.
class EtaSince {
public:
    // The baseline is taken for classes 1 to 3, which map to buckets 0 to 2 and so fill the array.
    // Construct it before the objects whose counts are to be measured.
    EtaSince()
    {
        for (int r = 1; r <= 3; ++r)
            base_[IgcWork__::bucket(Pri(r))] = IgcWork::Eta(Pri(r));
    }
    double operator()(IgcPri p) const { return IgcWork::Eta(p) - base_[IgcWork__::bucket(p)]; }

private:
    // Indexed by bucket, not by class: class 3 is at index 2.
    double base_[3] = {};
};

// The bump written from its definition: fraction plus x, clamped to
// [0, 1 - 2^-52], truncated to 28 bits, a non-zero sum never 0.
int32_t BumpOracle(int32_t raw, double x)
{
    // The low 28 bits are the fraction in units of 2^-28. For 0x18000000 and x = 0.25 this gives
    // 0.5 + 0.25 = 0.75, which becomes 0x0C000000 and, with the class put back, 0x1C000000.
    long double f = (raw & 0x0FFFFFFF) / 268435456.0L + x;
    if (f < 0)
        f = 0;
    // Without this clamp a sum of 1 would give 0x10000000, a bit that belongs to the class:
    // 0x20000000 bumped by 1.0 would come out as class 3.
    if (f >= 1)
        f = 1 - std::ldexp(1.0L, -52);
    auto bits = static_cast<int64_t>(std::floor(f * 268435456.0L));
    // A sum of 2^-30 is a quarter of a unit and truncates to 0; it is raised to 1 so that a
    // positive fraction stays distinct from none.
    if (bits == 0 && f != 0)
        bits = 1;
    return (raw & ~0x0FFFFFFF) | static_cast<int32_t>(bits);
}

TEST(IgcWork__, PriBumpKeepsTheClassAndClamps)
{
    Module mod(0);
    struct Row {
        int32_t start;
        double x;
        int32_t want;
    };
    Row const rows[] = {
        {0x20000000, 1.0, 0x2FFFFFFF},          // never class 3
        {0x2FFFFFFF, 1e-9, 0x2FFFFFFF},         // already at the top
        {0x28000000, -1.0, 0x20000000},         // down below 0: fraction 0
        {0x20000000, 0x1p-30, 0x20000001},      // less than a unit from 0: 1
        {0x30000100, 0x1p-28, 0x30000101},      // one unit
        {0x18000000, 0.25, 0x1C000000},
        {0x18000000, -0.125, 0x16000000},
    };
    // Each row is checked three ways: bumping up by x, bumping down by -x, and the oracle. The
    // priority is set again between the bumps because the first has already moved it.
    for (Row const& r : rows) {
        SCOPED_TRACE(r.start);
        IgcSmartPointer<Probe> p(new Probe);
        p->setPri_(Raw(r.start));
        p->priBumpUp(r.x);
        EXPECT_EQ(p->pri().raw(), r.want);
        EXPECT_EQ(r.want, BumpOracle(r.start, r.x));
        p->setPri_(Raw(r.start));
        p->priBumpDown(-r.x);
        EXPECT_EQ(p->pri().raw(), r.want);
    }
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
}

TEST(IgcWork__, FractionAdvanceNeverLeavesTheFraction)
{
    struct Row {
        int32_t bits;
        double d;
        int32_t want;
    };
    // A step of -2^-28 takes off exactly one unit, half a unit added to 0x0FFFFFFE is truncated
    // away, and a NaN step yields fraction 0 whatever the starting bits were.
    Row const rows[] = {
        {0x08000000, -0x1p-28, 0x07FFFFFF}, {0, -1.0, 0}, {0, 0x1p-40, 1}, {0x0FFFFFFF, 1.0, 0x0FFFFFFF},
        {0x0FFFFFFE, 0x1p-29, 0x0FFFFFFE},  {5, std::nan(""), 0},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.bits);
        EXPECT_EQ(IgcWork::FractionAdvance(r.bits, r.d), r.want);
    }
}

// Bucket 0 takes classes 0 and 1 and also negative raw values, so a bucket can index a three-entry
// array without a range check.
TEST(IgcWork__, BucketsShareClassesZeroAndOne)
{
    EXPECT_EQ(IgcWork__::bucket(Raw(0x00000000)), 0);
    EXPECT_EQ(IgcWork__::bucket(Raw(0x0FFFFFFF)), 0);
    EXPECT_EQ(IgcWork__::bucket(Raw(0x10000000)), 0);
    EXPECT_EQ(IgcWork__::bucket(Raw(0x1FFFFFFF)), 0);
    EXPECT_EQ(IgcWork__::bucket(Raw(0x20000000)), 1);
    EXPECT_EQ(IgcWork__::bucket(Raw(0x3FFFFFFF)), 2);
    EXPECT_EQ(IgcWork__::bucket(Raw(-0x10000000)), 0);
}

TEST(IgcWork__, SetPriWithTheSameValueStillQueuesOneFinalize)
{
    Module mod(0);
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    IgcSmartPointer<Probe> p(new Probe);
    p->setPri_(Pri(2, 7));
    // Processing the first finalization brings wantPri up to date and empties the queue, so that
    // what follows is due to the repeated calls alone.
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(p->wantPri(), Pri(2, 7));
    EXPECT_FALSE(p->L_isOnFinalizeQ());
    p->setPri_(Pri(2, 7));
    p->setPri_(Pri(2, 7));
    EXPECT_TRUE(p->L_isOnFinalizeQ());
    // The two setPri_ calls share one queue entry: the first maybeFinalize handles it and the
    // second finds nothing.
    EXPECT_EQ(s.maybeFinalize(), 1);
    EXPECT_EQ(s.maybeFinalize(), 0);
    // X_setPri_ with the same value queues nothing.
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    // Unlike setPri_, X_setPri_ compares first: an equal value queues nothing, while a fraction
    // one unit higher does.
    p->X_setPri_(Pri(2, 7));
    EXPECT_FALSE(p->L_isOnFinalizeQ());
    p->X_setPri_(Pri(2, 8));
    EXPECT_TRUE(p->L_isOnFinalizeQ());
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
}

TEST(IgcWork__, AClassZeroPriResetsAndLeavesTheRankTable)
{
    Module mod(0);
    IgcSmartPointer<Probe> p(new Probe);
    p->priRankFg();
    ASSERT_NE(p->L_priRank, nullptr);
    EXPECT_EQ(IgcWork::RankOf(p->pri()), 3);
    // The fraction 12345 is dropped along with the class: a priority of class 0 is stored as raw
    // 0, and the object gives up its entry in the rank table.
    p->pri(Pri(0, 12345));
    EXPECT_EQ(p->L_priRank, nullptr);
    EXPECT_EQ(p->pri().raw(), 0);
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(p->wantPri().raw(), 0);
}

TEST(IgcWork__, FinalizeMovesTheEtaCountsAndQueuesWantedWork)
{
    Module mod(0);
    EtaSince const eta;
    IgcSmartPointer<Probe> p(new Probe);
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    p->pri(Pri(3, 1));
    // Handles messages first and finalizations once no message is left, until both are used up. It
    // does not run work, so the object can still be seen on the run queue.
    while (s.maybeMessage() != 0 || s.maybeFinalize() != 0) {
    }
    EXPECT_EQ(eta(Pri(3)), 1.0);
    EXPECT_TRUE(p->L_isOnRunQ());  // became wanted: queued to run
    p->pri(Pri(2, 1));
    while (s.maybeMessage() != 0 || s.maybeFinalize() != 0) {
    }
    // The object moves from one bucket to another, so the count for class 3 must fall by the same
    // one that class 2 gains.
    EXPECT_EQ(eta(Pri(3)), 0.0);
    EXPECT_EQ(eta(Pri(2)), 1.0);
    p->pri(Pri(0));
    while (s.maybeMessage() != 0 || s.maybeFinalize() != 0) {
    }
    EXPECT_EQ(eta(Pri(2)), 0.0);
    EXPECT_FALSE(p->L_isOnRunQ());  // unwanted: off the run queue
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    // The object was taken off the run queue before any step could run it.
    EXPECT_EQ(p->tryRuns.load(), 0);
}

TEST(IgcWork__, APurgeOfAStuckResultBalks)
{
    Module mod(0);
    IgcSmartPointer<Probe> p(new Probe);
    p->preDone();
    IgcSticker st;
    // The sticker holds the finished result in place, so the purge must return without calling
    // either cleanup_ or workPurge_ and leave the state at Done.
    ASSERT_EQ(st.stick(p.get(), Pri(3)), 1);
    EXPECT_EQ(p->purgeNow(), IgcWork__::PurgeBalk_);
    EXPECT_EQ(p->X_state(), IgcCacheable::Done);
    EXPECT_EQ(p->cleanups.load() + p->workPurges.load(), 0);
}

// A finished result goes to workPurge_ unless prejudice is set, when it goes to cleanup_ instead;
// an unfinished one goes to cleanup_. In all three cases the object ends up Waiting.
TEST(IgcWork__, PurgeResults)
{
    struct Row {
        char const* name;
        bool done;
        int prejudice;
        int result;
        int cleanups;
        int workPurges;
    };
    Row const rows[] = {
        {"waiting", false, 0, IgcWork__::PurgeWasNotDone_, 1, 0},
        {"done", true, 0, IgcWork__::PurgeWasDone_, 0, 1},
        {"done, prejudiced", true, 1, IgcWork__::PurgeWasDone_, 1, 0},
    };
    Module mod(0);
    for (Row const& r : rows) {
        SCOPED_TRACE(r.name);
        IgcSmartPointer<Probe> p(new Probe);
        if (r.done)
            p->preDone();
        // The prejudice is static and applies to every purge in the process, so it is cleared
        // straight after the call, before the next row.
        IgcWork__::PurgePrejudice_ = r.prejudice;
        EXPECT_EQ(p->purgeNow(), r.result);
        IgcWork__::PurgePrejudice_ = 0;
        EXPECT_EQ(p->cleanups.load(), r.cleanups);
        EXPECT_EQ(p->workPurges.load(), r.workPurges);
        EXPECT_EQ(p->X_state(), IgcCacheable::Waiting);
    }
}

TEST(IgcWork__, APurgedDoneResultThatIsWantedCountsInTheEta)
{
    Module mod(0);
    IgcSmartPointer<Probe> p(new Probe);
    p->pri(Pri(2, 3));
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    while (s.maybeMessage() != 0 || s.maybeFinalize() != 0) {
    }
    // Read once the demand has been finalized, so the object's own priority change is already in
    // the figure. The one more expected below comes from the purge, which makes a wanted result
    // outstanding again.
    double const before = IgcWork::Eta(Pri(2));
    p->preDone();
    EXPECT_EQ(p->purgeNow(), IgcWork__::PurgeWasDone_);
    EXPECT_EQ(IgcWork::Eta(Pri(2)), before + 1);
}

// A one-shot job leaves the count when it has run, though its state goes back to Waiting. Moving
// it from class 3 to class 2 neither runs it again nor changes a count; only dropping to class 0
// and being wanted anew does, which makes the second run.
TEST(IgcWork__, ASingletonRunsOnceAndLeavesTheEta)
{
    Module mod(0);
    EtaSince const eta;
    IgcSmartPointer<Job> j(new Job);
    j->pri(Pri(3, 100));
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(j->runs.load(), 1);
    EXPECT_EQ(eta(Pri(3)), 0.0);
    EXPECT_EQ(j->X_state(), IgcCacheable::Waiting);
    // A later change of class does not count it out a second time.
    j->pri(Pri(2, 100));
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(eta(Pri(2)), 0.0);
    EXPECT_EQ(eta(Pri(3)), 0.0);
    EXPECT_EQ(j->runs.load(), 1);
    // Unwanted and wanted again: counted and run afresh.
    j->pri(Pri(0));
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(eta(Pri(3)), 0.0);
    j->pri(Pri(3, 5));
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    // Stops before the run, so that the renewed count of 1 can be seen; StepAll then runs the job
    // and the count returns to 0.
    while (s.maybeMessage() != 0 || s.maybeFinalize() != 0) {
    }
    EXPECT_EQ(eta(Pri(3)), 1.0);
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(j->runs.load(), 2);
    EXPECT_EQ(eta(Pri(3)), 0.0);
    // Releasing it leaves the counts alone.
    j = nullptr;
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(eta(Pri(3)), 0.0);
}

TEST(IgcWork__, ASingletonsFailureGoesToCatchException)
{
    Module mod(0);
    EtaSince const eta;
    IgcSmartPointer<Job> j(new Job([] { IgcThrow(new IgcEx_LogicError("run", IGC_WHERE)); }));
    // A thrown int is no IgcException, so catchException receives a substitute with the text
    // "Unknown failure."; the job still leaves the count.
    IgcSmartPointer<Job> k(new Job([] { throw 42; }));
    j->pri(Pri(2, 100));
    k->pri(Pri(2, 99));
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(j->caught.load(), 1);
    ASSERT_TRUE(j->last);
    EXPECT_STREQ(j->last->what(), "Internal Logic Error: run");
    EXPECT_EQ(k->caught.load(), 1);
    ASSERT_TRUE(k->last);
    EXPECT_STREQ(k->last->what(), "Unknown failure.");
    EXPECT_EQ(eta(Pri(2)), 0.0);
}

TEST(IgcWork__, DestroyingWorkLeavesEveryQueue)
{
    Module mod(0);
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    // The plain pointer outlives the smart pointer in order to look at the object after its
    // release. Only the queues' references keep the memory, so raw must not be used once StepAll
    // has emptied them.
    Probe* raw = new Probe;
    {
        IgcSmartPointer<Probe> p(raw);
        p->pri(Pri(3, 5));
        while (s.maybeMessage() != 0 || s.maybeFinalize() != 0) {
        }
        ASSERT_TRUE(p->L_isOnRunQ());
        p->preDone(0);  // onto the purge queues
    }
    // Zombie now; its destroy message and the queues' references keep it.
    EXPECT_TRUE(raw->isDead());
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    // The last soft reference went with the queues: nothing is left queued.
    EXPECT_EQ(s.runQIncoming(0).count() + s.runQSorted(0).count(), 0);
}

TEST(IgcWork__, ASpeculativeResultDestroyedUnusedCountsAsWasted)
{
    // Sampling resets the process-wide counts, so that the later sample holds just this test's
    // result.
    Module mod(0);
    IgcWork_SpecStats_Static::sample();
    Probe* raw = new Probe;
    {
        IgcSmartPointer<Probe> p(raw);
        p->preDone();
        p->setMadeAtSpec();
        raw->addSoftRef();  // keeps the zombie readable after its destroy
    }
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(raw->cleanups.load(), 1);
    IgcWork_SpecStats_Static::Sample const s = IgcWork_SpecStats_Static::sample();
    EXPECT_EQ(s.wasted, 1);
    EXPECT_EQ(s.paidOff, 0);
    // Comes last, since giving up this reference may free the object.
    raw->delSoftRef();
}

TEST(IgcWork__, AFailedCleanupIsRecordedAndCaught)
{
    Module mod(0);
    IgcSmartPointer<Probe> p(new Probe);
    p->preDone();
    p->failCleanup = true;
    // Prejudice sends the finished result through cleanup_, where the Probe throws. The purge then
    // reports PurgeWasNotDone_, disables the object and passes catchException a work exception
    // whose cause is the one thrown.
    IgcWork__::PurgePrejudice_ = 1;
    EXPECT_EQ(p->purgeNow(), IgcWork__::PurgeWasNotDone_);
    IgcWork__::PurgePrejudice_ = 0;
    EXPECT_TRUE(p->disabled());
    ASSERT_TRUE(p->caught);
    auto const* we = dynamic_cast<IgcWorkException const*>(p->caught.get());
    ASSERT_NE(we, nullptr);
    EXPECT_EQ(we->failType(), IgcWork::FailCleanup);
    EXPECT_STREQ(p->caught->what(), "Work graph failure.");
    ASSERT_TRUE(p->caught->cause());
    EXPECT_STREQ(p->caught->cause()->what(), "Internal Logic Error: cleanup");
    // Disabled work is not queued to run.
    p->pri(Pri(3, 1));
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_FALSE(p->L_isOnRunQ());
    EXPECT_EQ(p->tryRuns.load(), 0);
}

TEST(IgcWork__, SpecStatsSampleGivesTheCountsThenZeros)
{
    IgcWork::SpecStats_[0] = 3;
    IgcWork::SpecStats_[1] = 4;
    IgcWork_SpecStats_Static::Sample const a = IgcWork_SpecStats_Static::sample();
    // The second sample has nothing between it and the first, so its zeros show that reading also
    // clears.
    IgcWork_SpecStats_Static::Sample const b = IgcWork_SpecStats_Static::sample();
    EXPECT_EQ(a.paidOff, 3);
    EXPECT_EQ(a.wasted, 4);
    EXPECT_EQ(b.paidOff, 0);
    EXPECT_EQ(b.wasted, 0);
}

}  // namespace

namespace {

// Raw priorities above class 3 are valid values of the type: they count and
// queue with foreground work rather than past the three counts or behind
// speculative work.
TEST(IgcWork__, AClassAboveForegroundCountsAndQueuesAsForeground)
{
    Module mod(0);
    EtaSince const eta;
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    // These raw values have classes 4, 5 and 7. Each must land in bucket 2 and on level 0, the
    // same places as class 3.
    for (int32_t raw : {0x40000000, 0x5ABCDEF0, 0x7FFFFFFF}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(IgcWork__::bucket(IgcPri::Raw(raw)), 2);
        EXPECT_EQ(IgcWorkScheduler_Static::LevelOf(IgcPri::Raw(raw)), 0);
        IgcSmartPointer<Job> j(new Job);
        j->pri(IgcPri::Raw(raw));
        while (s.maybeMessage() != 0 || s.maybeFinalize() != 0) {
        }
        EXPECT_EQ(eta(Pri(3)), 1.0);
        EXPECT_EQ(s.runQIncoming(0).count(), 1);
        EXPECT_EQ(StepAll(), IgcWork::GraphDone);
        EXPECT_EQ(j->runs.load(), 1);
        EXPECT_EQ(eta(Pri(3)), 0.0);
    }
}

}  // namespace

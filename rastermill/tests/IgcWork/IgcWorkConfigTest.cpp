/*
 * Checks how IgcWork_Config moves settings between the process-wide defaults, the purger and the
 * scheduler link. Constructing one takes a snapshot of the current values, config() writes its
 * fields back, and reconfig() does so and then restarts, wakes or purges as the new values demand.
 * A fake link makes the scheduler's side visible as plain integers. The defaults and the purger
 * outlive each test, so the tests expecting initial values come ahead of those that change them.
 */
#include "IgcCacheTestKit.h"

#include "IgcWork/IgcCache.h"
#include "IgcWork/IgcWork_Config.h"

#include <gtest/gtest.h>

namespace {
// Stands in for the scheduler: records what a configuration does to it.
class FakeScheduler : public IgcWork_SchedulerLink {
public:
    int linkWorkerCount() const override { return workers; }
    void linkWorkerCount(int n) override { workers = n; }
    int linkTimeout() const override { return timeout; }
    void linkTimeout(int t) override { timeout = t; }
    int linkSwapMinRunRank(int r) override
    {
        int const old = minRunRank;
        minRunRank = r;
        return old;
    }
    void linkShutdown() override { ++shutdowns; }
    void linkStartup() override { ++startups; }
    void linkWakeIfIdle() override { ++wakes; }

    // A snapshot taken with this link installed starts from 6 workers and a timeout of 15.
    int workers = 6;
    int timeout = 15;
    int minRunRank = 1;
    int shutdowns = 0;
    int startups = 0;
    int wakes = 0;
};

class IgcWorkConfigTest : public ::testing::Test {
protected:
    // The fake is new for each test, so its counters start at zero; the link is removed before the
    // fake is destroyed.
    void SetUp() override { IgcWork_SchedulerLink::Install(&fake); }
    void TearDown() override { IgcWork_SchedulerLink::Install(nullptr); }
    FakeScheduler fake;
};
}  // namespace

TEST(IgcWorkSettings, Defaults)
{
    EXPECT_EQ(2, IgcWork_MinWorkers());
    EXPECT_EQ(100, IgcWork_MaxWorkers());
    EXPECT_EQ(1, IgcWork_TimeQuantumMultiplier());
    EXPECT_EQ(0, IgcWork_SpeculativeEnabledDefault());
    EXPECT_EQ(15, IgcWork_SpeculativeMemPercentDefault());
    EXPECT_EQ(8388608, IgcWork_WanterMemLimitDefault());
    EXPECT_EQ(1, IgcWork_MinRunRankDefault());
    EXPECT_EQ(31457280, IgcWork_AppMemGivebackDefault());
    EXPECT_EQ(8192, IgcCache::IdRegistryMax_.load());
    EXPECT_EQ(0.1, IgcCacheable::Test_SpecPurgeThrottleFactor());
}

TEST_F(IgcWorkConfigTest, SnapshotReadsEverySource)
{
    IgcWork_SpeculativeEnabledDefault(7);
    ThePurger().kMemMax(12345.0);
    IgcWork_Config c;
    EXPECT_EQ(6, c.workerCount);
    EXPECT_EQ(15, c.workerTimeout);
    EXPECT_EQ(12345.0, c.kMemMax);
    EXPECT_EQ(31457280, c.appMemGiveback);
    EXPECT_EQ(1, c.timeQuantumMultiplier);
    EXPECT_EQ(-274877906944.0, c.priFadePurge);
    EXPECT_EQ(0, c.havePurgerThread);
    EXPECT_EQ(1, c.speculativeEnabled);  // a flag, not the setting's value
    EXPECT_EQ(15, c.speculativeMemPercent);
    EXPECT_EQ(8388608, c.wanterMemLimit);
    EXPECT_EQ(1, c.minRunRank);
}

TEST_F(IgcWorkConfigTest, ConfigAppliesEveryField)
{
    IgcWork_Config c;
    c.workerCount = 30;
    c.workerTimeout = 1;
    c.kMemMax = 4096;
    c.appMemGiveback = 1000;
    c.timeQuantumMultiplier = 3;
    c.priFadePurge = 1048576;
    c.havePurgerThread = 1;
    c.speculativeEnabled = 1;
    c.speculativeMemPercent = 20;
    c.wanterMemLimit = 99;
    c.minRunRank = 2;
    // Set apart from the 2 in the snapshot, so the check below can tell the default from the
    // scheduler's rank.
    IgcWork_MinRunRankDefault(1);
    c.config();
    EXPECT_EQ(24, fake.workers);  // the worker table's size
    EXPECT_EQ(1, fake.timeout);   // the multiplier is not applied again
    EXPECT_EQ(4096, ThePurger().kMemMax());
    EXPECT_EQ(1000, ThePurger().appMemGiveback());
    EXPECT_EQ(3, IgcWork_TimeQuantumMultiplier());
    EXPECT_EQ(1048576, ThePurger().priFadePurge());
    // No field sets the step directly: with priFadePurge at 1048576 it must read 67108864, 64
    // times as much.
    EXPECT_EQ(67108864, ThePurger().fadeStep());
    EXPECT_TRUE(ThePurger().havePurgerThread());
    EXPECT_EQ(1, IgcWork_SpeculativeEnabledDefault());
    EXPECT_EQ(20, IgcWork_SpeculativeMemPercentDefault());
    EXPECT_EQ(99, IgcWork_WanterMemLimitDefault());
    EXPECT_EQ(2, fake.minRunRank);
    EXPECT_EQ(1, IgcWork_MinRunRankDefault());  // only the scheduler's changes
    EXPECT_EQ(0, fake.shutdowns);
    // The purger is shared, so the flag must not stay on for later tests.
    ThePurger().havePurgerThread(false);
}

TEST_F(IgcWorkConfigTest, ReconfigRestartsOnlyForANewWorkerCount)
{
    NeverOverLimit();
    IgcWork_Config c;
    // The untouched snapshot asks for the 6 workers already there: no restart, just one wake.
    c.reconfig();
    EXPECT_EQ(0, fake.shutdowns);
    EXPECT_EQ(0, fake.startups);
    EXPECT_EQ(1, fake.wakes);

    c.workerCount = 30;
    c.reconfig();
    EXPECT_EQ(1, fake.shutdowns);
    EXPECT_EQ(1, fake.startups);
    EXPECT_EQ(24, fake.workers);

    c.reconfig();  // 30 asks for the 24 already running
    EXPECT_EQ(1, fake.shutdowns);

    // A negative count is raised to 0, which differs from the running 24 and so costs a second
    // restart.
    c.workerCount = -3;
    c.reconfig();
    EXPECT_EQ(0, fake.workers);
    EXPECT_EQ(2, fake.startups);
}

TEST_F(IgcWorkConfigTest, ReconfigPurgesWhenOverTheLimit)
{
    NeverOverLimit();
    TestCacheablePtr c(new TestCacheable);
    c->isDone();
    IgcWork_Config r;
    // Even zero memory in use exceeds a negative limit, so the purge does not depend on the
    // object's size.
    r.kMemMax = -1.0;
    r.reconfig();
    EXPECT_EQ(1, c->purged);
    NeverOverLimit();
}

TEST(IgcWorkConfig, WithoutASchedulerOnlyTheCacheSideChanges)
{
    IgcWork_SchedulerLink::Install(nullptr);
    IgcWork_Config c;
    // With no link to ask, the snapshot reports no workers.
    EXPECT_EQ(0, c.workerCount);
    c.kMemMax = 777;
    c.reconfig();
    EXPECT_EQ(777, ThePurger().kMemMax());
}

// Every test of the program starts from the settings a new process has (the
// work module's tests, and the file tests above them, which link this too).
// ctest runs each test in a process of its own, but a developer runs the
// program whole, shuffled or repeated: the scheduler, the purger, the rank
// table and the module's settings are process-wide, and a test that changes
// one (a cache limit, the purger's thread, a worker time-out, a fade step,
// the worker count) or leaves work queued for the next start would hand it
// to whatever test runs next.

#include "Igc/IgcHeap.h"
#include "IgcWork/IgcCacheable.h"
#include "IgcWork/IgcPriRank.h"
#include "IgcWork/IgcPurger.h"
#include "IgcWork/IgcWorkScheduler.h"
#include "IgcWork/IgcWork_Config.h"

#include <gtest/gtest.h>

namespace {

class StartState : public ::testing::EmptyTestEventListener {
public:
    // Before the first test: what the process starts with. The scheduler is
    // not made here (a test checks what its construction reads).
    void OnTestProgramStart(::testing::UnitTest const&) override
    {
        minWorkers_ = IgcWork_MinWorkers();
        maxWorkers_ = IgcWork_MaxWorkers();
        quantum_ = IgcWork_TimeQuantumMultiplier();
        specEnabled_ = IgcWork_SpeculativeEnabledDefault();
        specPercent_ = IgcWork_SpeculativeMemPercentDefault();
        wanterLimit_ = IgcWork_WanterMemLimitDefault();
        minRunRank_ = IgcWork_MinRunRankDefault();
        giveback_ = IgcWork_AppMemGivebackDefault();
        IgcPurger_Static& p = ThePurger();
        kMemMax_ = p.kMemMax();
        appGiveback_ = p.appMemGiveback();
        fade_ = p.priFadePurge();
        purgerThread_ = p.havePurgerThread();
        throttle_ = IgcCacheable::Test_SpecPurgeThrottleFactor();
    }

    void OnTestStart(::testing::TestInfo const&) override { restore(); }

private:
    void restore()
    {
        IgcMpNumProcessors_Override = 0;
        IgcWork_MinWorkers(minWorkers_);
        IgcWork_MaxWorkers(maxWorkers_);
        IgcWork_TimeQuantumMultiplier(quantum_);
        IgcWork_SpeculativeEnabledDefault(specEnabled_);
        IgcWork_SpeculativeMemPercentDefault(specPercent_);
        IgcWork_WanterMemLimitDefault(wanterLimit_);
        IgcWork_MinRunRankDefault(minRunRank_);
        IgcWork_AppMemGivebackDefault(giveback_);

        IgcPurger_Static& p = ThePurger();
        p.kMemMax(kMemMax_);
        p.appMemGiveback(appGiveback_);
        p.priFadePurge(fade_);
        p.havePurgerThread(purgerThread_);
        p.onePassAdaptive();
        // A clock a test moved ahead would fade every later stamp.
        p.Test_fadeClock(p.R_now());
        IgcCacheable::Test_SpecPurgeThrottleFactor(throttle_);
        IgcPriRank::PriRank_().priReset();

        using S = IgcWorkScheduler_Static;
        S::Test_BeforeIdle_ = nullptr;
        S::Test_RunTaken_ = nullptr;
        S::Test_MonitorSawWorker_ = nullptr;
        S::Test_MonitorWakes_ = true;
        S::Test_WaitingDutyNs_ = 2'000'000;
        if (S* const s = S::Peek()) {
            // A test may take the scheduler's link away to show a
            // configuration without one.
            IgcWork_SchedulerLink::Install(s);
            s->timeout(15 * quantum_);
            s->swapMinRunRank(1);
            if (!IgcWork_Test_IsAlive()) {
                s->numWorkers(S::InitialWorkerCount(S::ProcessorCount()));
                // Objects an earlier test let go after its module stopped
                // queued their last finalizations for the next start.
                s->flush();
            }
        }
    }

    int minWorkers_ = 0, maxWorkers_ = 0, quantum_ = 0, specEnabled_ = 0, specPercent_ = 0, wanterLimit_ = 0,
        minRunRank_ = 0, giveback_ = 0, appGiveback_ = 0;
    double kMemMax_ = 0, fade_ = 0, throttle_ = 0;
    bool purgerThread_ = false;
};

// Registered before main runs the tests (the listener list owns it).
[[maybe_unused]] bool const Registered_ = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new StartState);
    return true;
}();

}  // namespace

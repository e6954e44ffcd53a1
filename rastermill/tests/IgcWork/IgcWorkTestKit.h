#pragma once
// Work objects for the scheduler tests, and bounded waits.

#include "IgcWork/IgcWork__.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace IgcWorkTest {

// Starts the module with the given worker count and stops it at the end.
class Module {
public:
    explicit Module(int workers)
    {
        IgcWork__::SchedulerSafe().numWorkers(workers);
        IgcWork_Grab();
    }
    ~Module() { IgcWork_Drop(); }
    Module(Module const&) = delete;
    Module& operator=(Module const&) = delete;
};

// Runs body in a new process, the program started again for this test
// alone: for what happens once a process (a construction, a first log). The
// body's failures fail it.
template <class Body>
void InANewProcess(Body body)
{
    std::string const style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// Waits for pred, polling, at most `seconds`; false on time-out.
inline bool WaitFor(std::function<bool()> const& pred, double seconds = 30)
{
    auto const end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Steps the scheduler by hand until it reports GraphDone (bounded).
inline IgcWork::StepStatus StepAll()
{
    IgcWork::StepStatus r = IgcWork::GraphNotDone;
    for (int i = 0; i < 100000 && r == IgcWork::GraphNotDone; ++i)
        r = IgcWork::Step();
    return r;
}

// The scheduler has settled: no work object has messages queued, every
// worker counts itself idle and none is busy. A worker counts itself idle
// before it looks at the posts once more, but clears its busy mark only on
// its way to sleep with nothing posted, so the three together mean that the
// messages posted so far have all been processed.
inline bool Settled()
{
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    if (!s.messageQ().isEmpty() || s.idleCount() != s.numWorkers())
        return false;
    for (int i = 0; i < IgcWorkScheduler_Static::TableSize; ++i)
        if (IgcWorker const* w = s.worker(i); w && w->busy.load(std::memory_order_relaxed) != 0)
            return false;
    return s.messageQ().isEmpty();
}

// Settled, with nothing left on the run and finalize queues: short of a new
// demand, no worker has anything more to do. What a test checks did not
// happen has not happened by then, and will not.
inline bool Quiet()
{
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    {
        IgcMutexLocker hold(s.runQLock());
        for (int level = 0; level < IgcWorkScheduler_Static::Levels; ++level)
            if (!s.runQSorted(level).isEmpty() || !s.runQIncoming(level).isEmpty())
                return false;
    }
    {
        IgcMutexLocker hold(s.finalizeQLock());
        if (!s.finalizeQ().isEmpty())
            return false;
    }
    return Settled();
}

inline IgcPri Pri(int rank, int32_t fraction = 0)
{
    return IgcWork::Make(rank, fraction);
}

// One-shot work that runs a function; counts its runs and failures.
class Job : public XxxWorkSingleton {
public:
    explicit Job(std::function<void()> body = {}) : body_(std::move(body)) {}
    void run_() override
    {
        runs.fetch_add(1);
        if (body_)
            body_();
    }
    void catchException(IgcSmartPointer<IgcException> e) override
    {
        caught.fetch_add(1);
        last = e;
    }
    std::atomic<int> runs{0};
    std::atomic<int> caught{0};
    IgcSmartPointer<IgcException> last;

private:
    std::function<void()> body_;
};

// A plain work object whose supply messages record their generation numbers
// (the payload) and detect re-entry.
class Probe : public IgcWork__ {
public:
    void purgeSync_() override {}
    void cleanup_() override
    {
        cleanups.fetch_add(1);
        if (failCleanup)
            IgcThrow(new IgcEx_LogicError("cleanup", IGC_WHERE));
    }
    void setMadeAtSpec() { madeAtSpecPri_ = 1; }
    void workPurge_() override { workPurges.fetch_add(1); }
    // The purge's own reference, as the purger's purgeAsync takes it.
    int purgeNow()
    {
        addSoftRef();
        return M_purge();
    }
    void catchException(IgcSmartPointer<IgcException> e) override { caught = e; }
    void M_tryRun() override { tryRuns.fetch_add(1); }
    void M_supplyIsDone(int g) override
    {
        if (inside.fetch_add(1) != 0)
            reentered.store(true);
        if (onMessage)
            onMessage(g);
        seen.push_back(g);
        inside.fetch_sub(1);
    }
    std::function<void(int)> onMessage;
    std::vector<int> seen;
    std::atomic<int> inside{0};
    std::atomic<bool> reentered{false};
    std::atomic<int> tryRuns{0};
    std::atomic<int> cleanups{0};
    std::atomic<int> workPurges{0};
    bool failCleanup = false;
    IgcSmartPointer<IgcException> caught;
};

}  // namespace IgcWorkTest

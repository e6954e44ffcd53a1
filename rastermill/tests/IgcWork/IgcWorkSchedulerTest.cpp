#include "IgcWorkTestKit.h"

#include "Igc/IgcBlocking.h"
#include "Igc/IgcException.h"
#include "Igc/IgcHeap.h"
#include "Igc/IgcSemaphore.h"
#include "IgcWork/IgcCacheable.h"
#include "IgcWork/IgcPurger.h"
#include "IgcWork/IgcWork_Config.h"

#include <dirent.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <memory>
#include <mutex>
#include <semaphore>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace IgcWorkTest;

namespace {

// The process's threads by id. The workers of an earlier start may still be
// on their way out (they leave the list a moment after the stop returns),
// so a test compares sets, not counts: what it started is what is new.
std::set<long> TaskIds()
{
    std::set<long> ids;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                ids.insert(std::strtol(e->d_name, nullptr, 10));
        closedir(d);
    }
    return ids;
}

// Threads now that were not in `base`.
int NewTasks(std::set<long> const& base)
{
    int n = 0;
    for (long id : TaskIds())
        n += base.count(id) == 0 ? 1 : 0;
    return n;
}

// Sets the minimum run rank or the cache limit through a configuration.
void ConfigMinRunRank(int rank)
{
    IgcWork_Config c;
    c.minRunRank = rank;
    c.config();
}
void ConfigKMemMax(double kb)
{
    IgcWork_Config c;
    c.kMemMax = kb;
    c.config();
}

// What logging probes write to. Held by the probes as well as the test: a
// probe released at the end of a test is finalized again by a later worker,
// perhaps in the next test, after the test's own frame is gone.
template <class T>
struct SharedLog {
    std::mutex m;
    std::vector<T> lines;
};

// Messages and finalizations until none is left, without running anything.
void Settle()
{
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    while (s.maybeMessage() != 0 || s.maybeFinalize() != 0) {
    }
}

// Holds a module's one worker in a run of the given priority until opened,
// so that what the test queues meanwhile waits for it.
class WorkerGate {
public:
    // False when the worker did not reach the gate.
    bool close(IgcPri p)
    {
        job_ = new Job([this] {
            in_ = true;
            WaitFor([this] { return open_.load(); }, 30);
        });
        job_->pri(p);
        return WaitFor([this] { return in_.load(); });
    }
    void open() { open_ = true; }

private:
    std::atomic<bool> open_{false};
    std::atomic<bool> in_{false};
    IgcSmartPointer<Job> job_;
};

TEST(IgcWorkScheduler, WorkerCountFromProcessors)
{
    struct Row {
        int processors;
        int workers;
    };
    Row const rows[] = {{1, 2}, {2, 3}, {4, 6}, {15, 22}, {16, 24}, {17, 24}, {64, 24}};
    for (Row const& r : rows) {
        SCOPED_TRACE(r.processors);
        EXPECT_EQ(IgcWorkScheduler_Static::InitialWorkerCount(r.processors), r.workers);
    }
}

// The scheduler is made once a process: in a program run whole an earlier
// test has made it.
TEST(IgcWorkScheduler, ConstructionUsesTheInjectedProcessorCount)
{
    InANewProcess([] {
        ASSERT_EQ(IgcWorkScheduler_Static::Peek(), nullptr);
        IgcMpNumProcessors_Override = 64;
        EXPECT_EQ(IgcWork::numWorkers(), 24);
        IgcMpNumProcessors_Override = 0;
    });
}

TEST(IgcWorkScheduler, ProcessorsAreThoseThisProcessMayUse)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(IgcWorkScheduler_Static::ProcessorCount(), CPU_COUNT(&set));
}

TEST(IgcWorkScheduler, ReconfigCapsAtTheTableAndRestartsOnlyOnAChange)
{
    Module mod(2);
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    ASSERT_TRUE(WaitFor([&] { return s.idleCount() == 2; }));
    IgcWork_Config c;
    c.workerCount = 30;
    c.reconfig();
    EXPECT_EQ(s.numWorkers(), 24);
    EXPECT_EQ(s.liveWorkers(), 24);
    ASSERT_TRUE(WaitFor([&] { return s.idleCount() == 24; }));
    std::vector<IgcWorker*> before;
    for (int i = 0; i < 24; ++i)
        before.push_back(s.worker(i));
    IgcWork_Config same;
    same.reconfig();
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(s.worker(i), before[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(s.liveWorkers(), 24);
}

TEST(IgcWorkScheduler, ARestartKeepsTheQueues)
{
    Module mod(0);
    IgcSmartPointer<Job> j(new Job);
    j->pri(Pri(3, 9));
    Settle();
    ASSERT_TRUE(j->L_isOnRunQ());
    IgcWork_Config c;
    c.workerCount = 2;
    c.reconfig();
    ASSERT_TRUE(WaitFor([&] { return j->runs.load() == 1; })) << "the queued run was dropped";
}

TEST(IgcWorkScheduler, FinalizeQueueServesTheLatestPushFirst)
{
    Module mod(0);
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    IgcSmartPointer<Probe> a(new Probe), b(new Probe), c(new Probe);
    a->pushFinalizeQ();
    b->pushFinalizeQ();
    c->pushFinalizeQ();
    a->pushFinalizeQ();  // moves to the front, not twice on the queue
    EXPECT_EQ(s.finalizeQ().count(), 3);
    std::vector<IgcWork__*> served;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(s.maybeFinalize(), 1);
        IgcWork__* const w = s.messageQ().take();  // the finalize message's object
        served.push_back(w);
        w->processMessages();
        w->delSoftRef();
    }
    EXPECT_EQ(s.maybeFinalize(), 0);
    EXPECT_EQ(served, (std::vector<IgcWork__*>{a.get(), c.get(), b.get()}));
}

TEST(IgcWorkScheduler, ARunQueuedObjectIsNotLinkedTwice)
{
    Module mod(0);
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    IgcSmartPointer<Probe> p(new Probe);
    int const soft = p->softCount();
    p->M_pushRunQ();
    p->M_pushRunQ();
    EXPECT_EQ(s.runQIncoming(2).count(), 1);
    EXPECT_EQ(p->softCount(), soft + 1);
    s.flushRunQ();
    EXPECT_EQ(p->softCount(), soft);
}

TEST(IgcWorkScheduler, OneGatedWorkerRunsByClassThenDescendingPriority)
{
    Module mod(1);
    std::mutex m;
    std::vector<int> order;
    WorkerGate gate;
    ASSERT_TRUE(gate.close(Pri(3, 0x0FFFFFFF)));
    struct Row {
        int rank;
        int32_t fraction;
    };
    Row const rows[] = {{1, 900}, {2, 5}, {3, 7}, {1, 901}, {3, 70}, {2, 500}, {2, 6}, {3, 8}};
    std::vector<IgcSmartPointer<Job>> jobs;
    for (Row const& r : rows) {
        int const key = r.rank * 10000 + r.fraction;
        jobs.emplace_back(new Job([&, key] {
            std::lock_guard<std::mutex> hold(m);
            order.push_back(key);
        }));
        jobs.back()->pri(Pri(r.rank, r.fraction));
    }
    gate.open();
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> hold(m);
        return order.size() == std::size(rows);
    }));
    std::vector<int> want;
    for (Row const& r : rows)
        want.push_back(r.rank * 10000 + r.fraction);
    std::sort(want.begin(), want.end(), std::greater<>());
    std::lock_guard<std::mutex> hold(m);
    EXPECT_EQ(order, want);
}

// The worker that finalizes an object runs it next only when nothing queued
// is better: a better queued run goes first, either way round.
TEST(IgcWorkScheduler, AWorkersOwnNewRunWaitsForABetterQueuedOne)
{
    struct Row {
        int32_t finalized;  // fraction of the object the worker makes ready
        int32_t queued;     // fraction of the one already on the run queue
    };
    for (Row const r : {Row{7, 5}, Row{5, 7}}) {
        std::mutex m;
        std::vector<int32_t> order;
        Module mod(1);
        WorkerGate gate;
        ASSERT_TRUE(gate.close(Pri(3, 1)));
        auto logged = [&](int32_t key) {
            return new Job([&, key] {
                std::lock_guard<std::mutex> hold(m);
                order.push_back(key);
            });
        };
        IgcSmartPointer<Job> queued(logged(r.queued));
        queued->L_setPri(Pri(2, r.queued), Pri(2, r.queued));
        queued->M_pushRunQ();
        IgcSmartPointer<Job> finalized(logged(r.finalized));
        finalized->pri(Pri(2, r.finalized));  // made ready on the worker
        gate.open();
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> hold(m);
            return order.size() == 2;
        }));
        std::lock_guard<std::mutex> hold(m);
        EXPECT_EQ(order, (std::vector<int32_t>{std::max(r.finalized, r.queued), std::min(r.finalized, r.queued)}))
            << r.finalized << " after " << r.queued;
    }
}

// Finalizations an object's handler pushes on a worker keep the order of
// the pushes (latest first), its own among them.
TEST(IgcWorkScheduler, FinalizationsPushedOnAWorkerServeTheLatestFirst)
{
    class Logged : public Probe {
    public:
        explicit Logged(std::shared_ptr<SharedLog<Probe*>> log) : log_(std::move(log)) {}
        void M_finalizePri(IgcPri newWant, IgcPri oldWant, IgcPri newRun) override
        {
            {
                std::lock_guard<std::mutex> hold(log_->m);
                log_->lines.push_back(this);
            }
            Probe::M_finalizePri(newWant, oldWant, newRun);
        }

    private:
        std::shared_ptr<SharedLog<Probe*>> const log_;
    };
    for (bool ownFirst : {true, false}) {
        auto const book = std::make_shared<SharedLog<Probe*>>();
        std::mutex& m = book->m;
        std::vector<Probe*>& log = book->lines;
        Module mod(1);
        IgcSmartPointer<Logged> self(new Logged(book)), other(new Logged(book));
        self->onMessage = [&](int) {
            if (ownFirst) {
                self->pri(Pri(2, 1));
                other->pri(Pri(2, 1));
            } else {
                other->pri(Pri(2, 1));
                self->pri(Pri(2, 1));
            }
        };
        self->msg_SupplyIsDone(0);
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> hold(m);
            return log.size() >= 2;
        }));
        std::lock_guard<std::mutex> hold(m);
        EXPECT_EQ(std::vector<Probe*>(log.begin(), log.begin() + 2),
                  ownFirst ? (std::vector<Probe*>{other.get(), self.get()})
                           : (std::vector<Probe*>{self.get(), other.get()}))
            << (ownFirst ? "own push first" : "own push last");
    }
}

// A probe that logs its finalizations and, through onMessage, its messages.
class FinalizeLogged : public Probe {
public:
    FinalizeLogged(std::shared_ptr<SharedLog<std::string>> log, std::string name)
        : log_(std::move(log)), name_(std::move(name))
    {
    }
    void note(std::string const& what)
    {
        std::lock_guard<std::mutex> hold(log_->m);
        log_->lines.push_back(name_ + " " + what);
    }
    bool logged(std::string const& line)
    {
        std::lock_guard<std::mutex> hold(log_->m);
        return std::find(log_->lines.begin(), log_->lines.end(), line) != log_->lines.end();
    }
    void M_finalizePri(IgcPri newWant, IgcPri oldWant, IgcPri newRun) override
    {
        note("finalized");
        Probe::M_finalizePri(newWant, oldWant, newRun);
    }

private:
    std::shared_ptr<SharedLog<std::string>> const log_;
    std::string const name_;
};

// With another worker about, a finalization an object hands to its worker
// while messages wait waits for one message duty, not for all of them.
TEST(IgcWorkScheduler, AHandedOffFinalizationWaitsOneMessageDutyWhenOtherWorkersRun)
{
    auto const book = std::make_shared<SharedLog<std::string>>();
    std::mutex& m = book->m;
    std::vector<std::string>& log = book->lines;
    auto probe = [&](char const* name) { return IgcSmartPointer<FinalizeLogged>(new FinalizeLogged(book, name)); };
    // Outlive the workers: the objects' releases finalize them again.
    IgcSmartPointer<FinalizeLogged> stall = probe("stall"), self = probe("self"), first = probe("first"),
                                    second = probe("second");
    Module mod(2);
    // One worker held in a run: the other serves everything below alone.
    WorkerGate gate;
    ASSERT_TRUE(gate.close(Pri(3, 1)));
    std::atomic<bool> stalled{false}, go{false};
    stall->onMessage = [&](int) {
        stalled = true;
        WaitFor([&] { return go.load(); });
    };
    self->onMessage = [&](int) {
        self->note("message");
        self->pri(Pri(2, 1));
    };
    first->onMessage = [&](int) { first->note("message"); };
    second->onMessage = [&](int) { second->note("message"); };
    stall->msg_SupplyIsDone(0);
    ASSERT_TRUE(WaitFor([&] { return stalled.load(); }));
    // Queued in this order behind the stalled message.
    self->msg_SupplyIsDone(0);
    first->msg_SupplyIsDone(0);
    second->msg_SupplyIsDone(0);
    go = true;
    bool const all = WaitFor([&] {
        std::lock_guard<std::mutex> hold(m);
        return log.size() >= 4;
    });
    gate.open();
    ASSERT_TRUE(all);
    std::lock_guard<std::mutex> hold(m);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4),
              (std::vector<std::string>{"self message", "first message", "self finalized", "second message"}));
}

// A finalization parked for a message duty that then blocks is served by
// another worker before that one sleeps.
TEST(IgcWorkScheduler, AFinalizationParkedForABlockingMessageDutyIsServedElsewhere)
{
    auto const book = std::make_shared<SharedLog<std::string>>();
    auto probe = [&](char const* name) { return IgcSmartPointer<FinalizeLogged>(new FinalizeLogged(book, name)); };
    IgcSmartPointer<FinalizeLogged> stall = probe("stall"), self = probe("self"), blocker = probe("blocker");
    Module mod(2);
    WorkerGate gate;
    ASSERT_TRUE(gate.close(Pri(3, 1)));
    std::atomic<bool> stalled{false}, go{false}, blocking{false}, servedMeanwhile{false}, through{false};
    stall->onMessage = [&](int) {
        stalled = true;
        WaitFor([&] { return go.load(); });
    };
    self->onMessage = [&](int) { self->pri(Pri(2, 1)); };
    blocker->onMessage = [&](int) {
        blocking = true;
        servedMeanwhile = WaitFor([&] { return self->logged("self finalized"); }, 10);
        through = true;
    };
    stall->msg_SupplyIsDone(0);
    ASSERT_TRUE(WaitFor([&] { return stalled.load(); }));
    self->msg_SupplyIsDone(0);
    blocker->msg_SupplyIsDone(0);
    go = true;
    bool const reached = WaitFor([&] { return blocking.load(); });
    // The held worker comes free while the other blocks in its duty.
    gate.open();
    ASSERT_TRUE(reached);
    ASSERT_TRUE(WaitFor([&] { return self->logged("self finalized"); }));
    EXPECT_TRUE(WaitFor([&] { return through.load(); }));
    EXPECT_TRUE(servedMeanwhile.load());
}

// A message duty keeps its worker's look (posts skip waking a sleeper for
// it), so one that comes to wait must not hold back what is posted
// meanwhile: inside a blocking scope it gives its look up at once, outside
// one the monitor's tick wakes a sleeper past it. The other worker sleeps
// when the test posts the job that the duty waits for.
TEST(IgcWorkScheduler, WorkPostedByAMessageDutyThatWaitsRunsOnASleeper)
{
    struct Case {
        char const* name;
        bool inScope;
        bool monitorWakes;
    };
    for (Case const c : {Case{"in a blocking scope, no monitor", true, false},
                         Case{"outside a scope, the monitor's tick", false, true}}) {
        IgcWorkScheduler_Static::Test_MonitorWakes_ = c.monitorWakes;
        struct Restore {
            ~Restore() { IgcWorkScheduler_Static::Test_MonitorWakes_ = true; }
        } const restore;
        auto const book = std::make_shared<SharedLog<std::string>>();
        IgcSmartPointer<FinalizeLogged> waiter(new FinalizeLogged(book, "waiter"));
        Module mod(2);
        IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
        ASSERT_TRUE(WaitFor([&] { return s.idleCount() == 2 && s.Test_WakesUntaken() == 0; })) << c.name;
        IgcSmartPointer<Job> job(new Job);
        std::atomic<bool> waiting{false}, ran{false}, through{false};
        waiter->onMessage = [&](int) {
            auto wait = [&] {
                waiting = true;
                ran = WaitFor([&] { return job->runs.load() == 1; }, 10);
            };
            if (c.inScope) {
                IgcBlockingScope const scope;
                wait();
            } else {
                wait();
            }
            through = true;
        };
        waiter->msg_SupplyIsDone(0);
        ASSERT_TRUE(WaitFor([&] { return waiting.load(); })) << c.name;
        // Posted from another thread: the duty's own posts never count its look.
        job->pri(Pri(3, 1));
        ASSERT_TRUE(WaitFor([&] { return through.load(); }, 20)) << c.name;
        EXPECT_TRUE(ran.load()) << c.name;
    }
}

// A duty's own posts wake nobody until it ends, but a duty that comes to
// wait makes them first: in a semaphore's wait and at a blocking scope. The
// monitor's tick is off and the other worker sleeps, so only that wake-up
// can run the job the duty posted and then waits for.
TEST(IgcWorkScheduler, AWakeUpPutOffByADutyIsMadeBeforeTheDutyWaits)
{
    IgcWorkScheduler_Static::Test_MonitorWakes_ = false;
    struct Restore {
        ~Restore() { IgcWorkScheduler_Static::Test_MonitorWakes_ = true; }
    } const restore;
    for (bool const inScope : {false, true}) {
        SCOPED_TRACE(inScope ? "a blocking scope" : "a semaphore");
        auto const book = std::make_shared<SharedLog<std::string>>();
        IgcSmartPointer<FinalizeLogged> waiter(new FinalizeLogged(book, "waiter"));
        Module mod(2);
        IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
        ASSERT_TRUE(WaitFor([&] { return s.idleCount() == 2 && s.Test_WakesUntaken() == 0; }));
        IgcSemaphore done(0);
        IgcSmartPointer<Job> job(new Job([&] { done.post(); }));
        std::atomic<bool> ran{false}, through{false};
        waiter->onMessage = [&](int) {
            job->pri(Pri(3, 1));
            auto wait = [&] { ran = done.wait(10000); };
            if (inScope) {
                IgcBlockingScope const scope;
                wait();
            } else {
                wait();
            }
            through = true;
        };
        waiter->msg_SupplyIsDone(0);
        ASSERT_TRUE(WaitFor([&] { return through.load(); }, 20));
        EXPECT_TRUE(ran.load());
    }
}

// A job's run may wait where nothing settles for it (a poll, outside any
// blocking scope, a contended lock or a semaphore): what it posts before it
// waits must wake a sleeper as it comes. The monitor's tick is off and the
// other worker sleeps, so only that wake-up can run the job the run posted
// and then waits for.
TEST(IgcWorkScheduler, WorkPostedByAJobsRunThatThenPollsRunsOnASleeper)
{
    IgcWorkScheduler_Static::Test_MonitorWakes_ = false;
    struct Restore {
        ~Restore() { IgcWorkScheduler_Static::Test_MonitorWakes_ = true; }
    } const restore;
    // Outlive the module's stop, which waits for the jobs.
    std::atomic<bool> ran{false}, inTime{false}, through{false};
    Module mod(2);
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    ASSERT_TRUE(WaitFor([&] { return s.idleCount() == 2 && s.Test_WakesUntaken() == 0; }));
    IgcSmartPointer<Job> posted(new Job([&] { ran = true; }));
    IgcSmartPointer<Job> poster(new Job([&] {
        posted->pri(Pri(3, 1));
        inTime = WaitFor([&] { return ran.load(); }, 5);
        through = true;
    }));
    poster->pri(Pri(3, 2));
    ASSERT_TRUE(WaitFor([&] { return through.load(); }, 20));
    EXPECT_TRUE(inTime.load()) << "the posted job waited for the poster's run to end";
    EXPECT_TRUE(WaitFor([&] { return ran.load(); }));
}

// A post skips waking a sleeper while another worker is awake between
// duties, which goes round again and takes the work; one that takes a run
// instead stops its look for the run's length, so it looks at the queues
// first and wakes a sleeper for what it finds. A worker is held between its
// take of a job's run and the run while the test posts another job (which
// wakes nobody then: the worker looks); the run polls for the posted job
// outside any blocking scope. The monitor's tick is off, so only that look
// can run the posted job.
// Holds the first worker that passes a test hook once armed, until let go.
struct HoldGate {
    std::atomic<int> state{0};  // 1 armed, 2 holding, 3 let go
    void arm() { state = 1; }
    void pass()
    {
        int expected = 1;
        if (!state.compare_exchange_strong(expected, 2))
            return;
        state.notify_all();
        for (int v = 2; v == 2; v = state.load())
            state.wait(v);
    }
    bool holding() const { return state.load() == 2; }
    void letGo()
    {
        state = 3;
        state.notify_all();
    }
};

HoldGate RunHold_;

void HoldTheRunTaken_()
{
    RunHold_.pass();
}

TEST(IgcWorkScheduler, WorkPostedAsAWorkerTakesARunRunsOnASleeper)
{
    IgcWorkScheduler_Static::Test_MonitorWakes_ = false;
    struct Restore {
        ~Restore() { IgcWorkScheduler_Static::Test_MonitorWakes_ = true; }
    } const restore;
    // Outlive the module's stop, which waits for the jobs.
    std::atomic<bool> ran{false}, inTime{false}, through{false};
    Module mod(2);
    // Let go before the module stops.
    struct Unhook {
        ~Unhook()
        {
            IgcWorkScheduler_Static::Test_RunTaken_ = nullptr;
            RunHold_.letGo();
        }
    } const unhook;
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    ASSERT_TRUE(WaitFor([&] { return s.idleCount() == 2 && s.Test_WakesUntaken() == 0; }));
    IgcSmartPointer<Job> posted(new Job([&] { ran = true; }));
    IgcSmartPointer<Job> poller(new Job([&] {
        inTime = WaitFor([&] { return ran.load(); }, 5);
        through = true;
    }));
    RunHold_.arm();
    IgcWorkScheduler_Static::Test_RunTaken_ = &HoldTheRunTaken_;
    poller->pri(Pri(3, 2));
    ASSERT_TRUE(WaitFor([&] { return RunHold_.holding(); }, 10));
    posted->pri(Pri(3, 1));
    RunHold_.letGo();
    ASSERT_TRUE(WaitFor([&] { return through.load(); }, 20));
    EXPECT_TRUE(inTime.load()) << "the posted job waited for the run to end";
    EXPECT_TRUE(WaitFor([&] { return ran.load(); }));
}

TEST(IgcWorkScheduler, OverTheLimitWithNothingToPurgeForItBlocks)
{
    Module mod(0);
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    // A cached result worth more than the work: it may not be evicted for it.
    IgcSmartPointer<Probe> keep(new Probe);
    keep->pri(Pri(3, 50));
    Settle();
    s.flushRunQ();
    keep->preDone(0);
    IgcSmartPointer<Job> j(new Job);
    j->pri(Pri(2, 10));
    Settle();
    ASSERT_TRUE(j->L_isOnRunQ());
    ConfigKMemMax(1);
    EXPECT_EQ(s.maybeRun(), IgcWork::GraphBlockedMem);
    EXPECT_TRUE(j->L_isOnRunQ());
    EXPECT_EQ(j->runs.load(), 0);
    ConfigKMemMax(1e15);
    EXPECT_EQ(s.maybeRun(), 1);
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(j->runs.load(), 1);
}

TEST(IgcWorkScheduler, WorkBelowTheMinimumRunRankIsDropped)
{
    Module mod(0);
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    ConfigMinRunRank(2);
    // The rank is process-wide: the next test in this process starts at 1.
    struct Restore {
        ~Restore() { ConfigMinRunRank(1); }
    } const restore;
    IgcSmartPointer<Job> j(new Job);
    j->pri(Pri(1, 10));
    Settle();
    ASSERT_TRUE(j->L_isOnRunQ());
    EXPECT_EQ(s.maybeRun(), IgcWork::GraphBlockedPri);
    EXPECT_FALSE(j->L_isOnRunQ());
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(j->runs.load(), 0);
}

TEST(IgcWorkScheduler, WhileStoppingOnlyClassTwoAndAboveRun)
{
    Module mod(1);
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    WorkerGate gate;
    ASSERT_TRUE(gate.close(Pri(3, 1)));
    IgcSmartPointer<Job> spec(new Job), bg(new Job);
    spec->pri(Pri(1, 1000));
    bg->pri(Pri(2, 1));
    std::thread stopper([&] { s.shutdown(); });
    ASSERT_TRUE(WaitFor([&] { return s.minRunRank() == 2; }));
    gate.open();
    stopper.join();
    EXPECT_EQ(bg->runs.load(), 1);
    EXPECT_EQ(spec->runs.load(), 0);
    EXPECT_EQ(s.liveWorkers(), 0);
    EXPECT_EQ(s.minRunRank(), 1);
    s.startup();  // for the module's drop
}

// A speculative run taken while a restart winds the workers down waits for
// the next generation instead of being dropped.
TEST(IgcWorkScheduler, SpeculativeWorkTakenDuringAStopRunsAfterTheRestart)
{
    Module mod(1);
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    WorkerGate gate;
    ASSERT_TRUE(gate.close(Pri(3, 1)));
    IgcSmartPointer<Job> spec(new Job);
    spec->pri(Pri(1, 1000));
    std::thread stopper([&] { s.shutdown(); });
    ASSERT_TRUE(WaitFor([&] { return s.minRunRank() == 2; }));
    gate.open();
    stopper.join();
    EXPECT_EQ(spec->runs.load(), 0);
    s.startup();
    EXPECT_TRUE(WaitFor([&] { return spec->runs.load() == 1; })) << "the speculative run was dropped";
}

// Low-priority work posted while the worker count goes down and up: every
// item runs, once.
TEST(IgcWorkScheduler, WorkPostedWhileTheWorkerCountChangesRunsExactlyOnce)
{
    Module mod(4);
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    constexpr int kJobs = 3000;
    std::vector<IgcSmartPointer<Job>> jobs;
    jobs.reserve(kJobs);
    for (int i = 0; i < kJobs; ++i)
        jobs.emplace_back(new Job);
    std::atomic<bool> posted{false};
    std::thread poster([&] {
        for (int i = 0; i < kJobs; ++i) {
            // Mostly speculative, some background, as a view's look-ahead.
            jobs[size_t(i)]->pri(Pri(i % 5 == 0 ? 2 : 1, 10 + i % 97));
            if (i % 64 == 0)
                std::this_thread::yield();
        }
        posted = true;
    });
    int const counts[] = {1, 6, 0, 3, 8, 2, 5, 1, 7, 4};
    for (int round = 0; !posted.load() || round < 20; ++round)
        s.numWorkers(counts[size_t(round) % std::size(counts)]);
    poster.join();
    s.numWorkers(4);
    bool const all = WaitFor(
        [&] {
            for (auto const& j : jobs)
                if (j->runs.load() == 0)
                    return false;
            return true;
        },
        60);
    int never = 0, twice = 0;
    for (auto const& j : jobs) {
        never += j->runs.load() == 0;
        twice += j->runs.load() > 1;
    }
    EXPECT_TRUE(all);
    EXPECT_EQ(never, 0);
    EXPECT_EQ(twice, 0);
}

TEST(IgcWorkScheduler, AStuckWorkerIsReplacedAndReportsItsLateReturn)
{
    Module mod(1);
    IgcException::FlushWarnings();
    IgcWork_Config c;
    // A one-tick time-out left behind would replace the workers of any
    // later test whose duties last a second.
    struct Restore {
        int const ticks = IgcWork__::SchedulerSafe().timeout();
        ~Restore() { IgcWork__::SchedulerSafe().timeout(ticks); }
    } const restore;
    c.workerTimeout = 1;
    c.reconfig();
    std::atomic<bool> slowDone{false};
    IgcSmartPointer<Job> slow(new Job([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        slowDone = true;
    }));
    slow->pri(Pri(3, 1));
    ASSERT_TRUE(WaitFor([&] { return slow->runs.load() == 1; }));
    IgcSmartPointer<Job> quick(new Job);
    quick->pri(Pri(3, 2));
    ASSERT_TRUE(WaitFor([&] { return quick->runs.load() == 1; }, 10));
    EXPECT_FALSE(slowDone.load()) << "only the late worker was there to run it";
    ASSERT_TRUE(WaitFor([&] { return slowDone.load(); }, 10));
    std::vector<std::string> warnings;
    ASSERT_TRUE(WaitFor(
        [&] {
            while (IgcSmartPointerConst<IgcException> w = IgcException::PollWarnings())
                warnings.emplace_back(w->what());
            return warnings.size() >= 2;
        },
        10));
    EXPECT_EQ(warnings, (std::vector<std::string>{"Worker thread restarted", "Worker thread returned late"}));
}

TEST(IgcWorkScheduler, StepReportsOutstandingAsynchronousWork)
{
    Module mod(0);
    EXPECT_EQ(IgcWork::Step(), IgcWork::GraphDone);
    IgcWork__::AsyncNodesPending_ = 1;
    EXPECT_EQ(IgcWork::Step(), IgcWork::GraphNotDone);
    IgcWork__::AsyncNodesPending_ = 0;
    EXPECT_EQ(IgcWork::Test_StepLoop(), IgcWork::GraphDone);
}

TEST(IgcWorkScheduler, EightWorkersRunEightBlockingJobsAtOnce)
{
    Module mod(8);
    std::latch all(8);
    std::mutex m;
    std::set<pthread_t> threads;
    std::atomic<int> finished{0};
    std::vector<IgcSmartPointer<Job>> jobs;
    for (int i = 0; i < 8; ++i) {
        jobs.emplace_back(new Job([&] {
            {
                std::lock_guard<std::mutex> hold(m);
                threads.insert(pthread_self());
            }
            all.count_down();
            // The watchdog: a scheduler that runs fewer at once fails here.
            if (WaitFor([&] { return all.try_wait(); }, 30))
                finished.fetch_add(1);
        }));
        jobs.back()->pri(Pri(3, i));
    }
    ASSERT_TRUE(WaitFor([&] { return finished.load() == 8; }, 40));
    std::lock_guard<std::mutex> hold(m);
    EXPECT_EQ(threads.size(), 8u);
    EXPECT_EQ(threads.count(pthread_self()), 0u);
}

// No more workers are woken than there are processors while those run,
// but one that waits in its duty leaves its processor to a sleeper: six
// jobs, each queued once the one before has started, that wait for one
// another all run at once on two processors, none of them waiting for the
// monitor's tick (which is kept from waking anyone here, so that a run
// that needed it fails on the watchdog whatever the machine's load).
TEST(IgcWorkScheduler, JobsThatWaitForOneAnotherRunAtOnceOnFewerProcessors)
{
    IgcMpNumProcessors_Override = 2;
    IgcWorkScheduler_Static::Test_MonitorWakes_ = false;
    struct Restore {
        ~Restore()
        {
            IgcMpNumProcessors_Override = 0;
            IgcWorkScheduler_Static::Test_MonitorWakes_ = true;
        }
    } const restore;
    constexpr int N = 6;
    Module mod(N);
    std::latch all(N);
    std::mutex m;
    std::set<pthread_t> threads;
    std::atomic<int> started{0}, finished{0};
    std::vector<IgcSmartPointer<Job>> jobs;
    for (int i = 0; i < N; ++i) {
        jobs.emplace_back(new Job([&] {
            {
                std::lock_guard<std::mutex> hold(m);
                threads.insert(pthread_self());
            }
            started.fetch_add(1);
            all.count_down();
            if (WaitFor([&] { return all.try_wait(); }, 30))
                finished.fetch_add(1);
        }));
        jobs.back()->pri(Pri(3, i));
        ASSERT_TRUE(WaitFor([&] { return started.load() == i + 1; }, 30)) << i;
    }
    ASSERT_TRUE(WaitFor([&] { return finished.load() == N; }, 40));
    std::lock_guard<std::mutex> hold(m);
    EXPECT_EQ(threads.size(), std::size_t{N});
}

// A worker that yields its processor leaves the work to duties it takes to
// compute; should they come to wait outside a blocking scope, the poller
// must go in its place. One processor, two workers, no duty taken to wait
// at first: one runs a job that waits for a second one; the other, woken
// past the processors' count, yields to it and is held on its way to sleep
// while the second job is queued. No worker is idle then, so that post
// wakes nobody and makes no poller. Let go, the held worker sleeps with no
// wake-up left; nothing but a poller it leaves can run the second job (the
// monitor's tick is kept from waking anyone).
HoldGate YieldHold_;

void HoldAfterTheYield_(IgcWorker&)
{
    YieldHold_.pass();
}

TEST(IgcWorkScheduler, AWorkerThatYieldsToDutiesThatComeToWaitLeavesAPoller)
{
    IgcMpNumProcessors_Override = 1;
    IgcWorkScheduler_Static::Test_MonitorWakes_ = false;
    IgcWorkScheduler_Static::Test_WaitingDutyNs_ = int64_t{1} << 60;
    struct Restore {
        ~Restore()
        {
            IgcMpNumProcessors_Override = 0;
            IgcWorkScheduler_Static::Test_MonitorWakes_ = true;
            IgcWorkScheduler_Static::Test_WaitingDutyNs_ = 2'000'000;
        }
    } const restore;
    // Outlive the module's stop, which waits for the first job.
    std::atomic<bool> firstIn{false}, secondRan{false};
    Module mod(2);
    // Let go before the module stops.
    struct Unhook {
        ~Unhook()
        {
            IgcWorkScheduler_Static::Test_BeforeIdle_ = nullptr;
            YieldHold_.letGo();
        }
    } const unhook;
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    ASSERT_TRUE(WaitFor([&] { return s.idleCount() == 2 && s.Test_WakesUntaken() == 0; }, 10));
    IgcSmartPointer<Job> second(new Job([&] { secondRan = true; }));
    IgcSmartPointer<Job> first(new Job([&] {
        firstIn = true;
        WaitFor([&] { return secondRan.load(); }, 10);
    }));
    first->pri(Pri(3, 1));
    ASSERT_TRUE(WaitFor([&] { return firstIn.load(); }, 10));
    YieldHold_.arm();
    IgcWorkScheduler_Static::Test_BeforeIdle_ = &HoldAfterTheYield_;
    s.wakeIfIdle(false);
    ASSERT_TRUE(WaitFor([&] { return YieldHold_.holding(); }, 10));
    ASSERT_EQ(s.idleCount(), 0);
    second->pri(Pri(3, 2));
    // The first job's duty is taken to wait from now on.
    IgcWorkScheduler_Static::Test_WaitingDutyNs_ = 2'000'000;
    YieldHold_.letGo();
    // Well before the first job gives up its wait and its worker goes round.
    EXPECT_TRUE(WaitFor([&] { return secondRan.load(); }, 5)) << "no poller went for the job left queued";
}

// The workers beyond the processors run only while others wait in the
// kernel. Two processors, six workers, long duties not taken to wait (so the
// count is exact): six workers started at once on twelve queued jobs compute
// two at a time; a job inside a blocking scope lends its processor, so two
// more compute at once beside it; its wait over, it goes on while both
// processors are taken (they wait for it).
TEST(IgcWorkScheduler, WorkersBeyondTheProcessorsRunOnlyWhileOthersWaitInTheKernel)
{
    IgcMpNumProcessors_Override = 2;
    IgcWorkScheduler_Static::Test_WaitingDutyNs_ = int64_t{1} << 60;
    struct Restore {
        ~Restore()
        {
            IgcMpNumProcessors_Override = 0;
            IgcWorkScheduler_Static::Test_WaitingDutyNs_ = 2'000'000;
        }
    } const restore;
    Module mod(0);
    std::atomic<int> computing{0}, most{0};
    auto begin = [&] {
        int const n = computing.fetch_add(1) + 1;
        int m = most.load();
        while (n > m && !most.compare_exchange_weak(m, n)) {
        }
    };
    std::vector<IgcSmartPointer<Job>> jobs;
    for (int i = 0; i < 12; ++i) {
        jobs.emplace_back(new Job([&] {
            begin();
            // Long enough that workers woken together overlap.
            auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
            while (std::chrono::steady_clock::now() < end) {
            }
            computing.fetch_sub(1);
        }));
        jobs.back()->pri(Pri(3, i));
    }
    Settle();
    IgcWork_Config c;
    c.workerCount = 6;
    c.reconfig();
    ASSERT_TRUE(WaitFor([&] {
        return std::all_of(jobs.begin(), jobs.end(), [](auto const& j) { return j->runs.load() == 1; });
    }));
    EXPECT_LE(most.load(), 2) << "more jobs computed at once than there are processors";

    most = 0;
    std::atomic<bool> inScope{false}, release{false}, waiterDone{false};
    IgcSmartPointer<Job> waiter(new Job([&] {
        {
            IgcBlockingScope const waits;
            inScope = true;
            WaitFor([&] { return release.load(); });
        }
        waiterDone = true;
    }));
    waiter->pri(Pri(3, 100));
    ASSERT_TRUE(WaitFor([&] { return inScope.load(); }));
    std::latch both(2);
    std::atomic<int> pairDone{0};
    std::vector<IgcSmartPointer<Job>> pair;
    for (int i = 0; i < 2; ++i) {
        pair.emplace_back(new Job([&] {
            begin();
            both.count_down();
            if (WaitFor([&] { return both.try_wait(); }) && WaitFor([&] { return waiterDone.load(); }))
                pairDone.fetch_add(1);
            computing.fetch_sub(1);
        }));
        pair.back()->pri(Pri(3, 200 + i));
    }
    ASSERT_TRUE(WaitFor([&] { return both.try_wait(); })) << "the waiting job kept its processor";
    release = true;
    ASSERT_TRUE(WaitFor([&] { return pairDone.load() == 2; })) << "the wait's end waited for a processor";
    EXPECT_EQ(most.load(), 2);
    // Every worker asleep again counts as runnable no more.
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    EXPECT_TRUE(WaitFor([&] { return s.runnableCount() == 0 && s.idleCount() == 6; }));
}

TEST(IgcWorkScheduler, GrabAndDropLeaveNoThreads)
{
    // The heap's compactor thread lives from the heap's start on.
    IgcHeap::InitOnce();
    IgcWork__::SchedulerSafe().numWorkers(4);
    ASSERT_FALSE(IgcWork_Test_IsAlive());
    std::set<long> const base = TaskIds();
    for (int i = 0; i < 50; ++i) {
        IgcWork_Grab();
        EXPECT_TRUE(IgcWork_Test_IsAlive());
        {
            IgcSmartPointer<Job> j(new Job);
            j->pri(Pri(2, 1));
        }
        IgcWork_Drop();
    }
    // Ended threads leave the task list a moment after they return.
    EXPECT_TRUE(WaitFor([&] { return NewTasks(base) == 0; }, 10)) << NewTasks(base) << " threads left";
}

TEST(IgcWorkScheduler, NewArenasAreMadeLargeOnlyUntilEveryWorkerHasAllocated)
{
    IgcHeap::InitOnce();
    ASSERT_FALSE(IgcWork_Test_IsAlive());
    IgcPurger_Static& p = ThePurger();
    struct Case {
        int workers;
        bool raised;  // at the start, before the workers allocate
    };
    for (Case const& k : {Case{IgcHeap::MaxHeaps, false}, Case{IgcHeap::MaxHeaps + 1, true}, Case{22, true}}) {
        SCOPED_TRACE(k.workers);
        IgcWork__::SchedulerSafe().numWorkers(k.workers);
        // The workers start only with the module: what the purger starts
        // with is seen before any of them allocates.
        p.startup(k.workers);
        EXPECT_EQ(k.raised, p.firstHeapRaised());
        p.shutdown();
        EXPECT_FALSE(p.firstHeapRaised());
        IgcWork_Grab();
        // Every worker allocates as it starts; the last sets the pad back.
        EXPECT_TRUE(WaitFor([&] { return !p.firstHeapRaised(); }, 10));
        // A restart with another count while the module runs raises nothing.
        IgcWork__::SchedulerSafe().numWorkers(k.workers + 1);
        EXPECT_FALSE(p.firstHeapRaised());
        IgcWork_Drop();
        EXPECT_FALSE(p.firstHeapRaised());
    }
    IgcWork__::SchedulerSafe().numWorkers(4);
}

}  // namespace

namespace {

TEST(IgcWorkScheduler, AConfigurationBeforeTheStartStartsNoThreads)
{
    IgcHeap::InitOnce();
    std::set<long> const base = TaskIds();
    IgcWork_Config c;
    c.workerCount = 3;
    c.reconfig();
    EXPECT_EQ(IgcWork__::SchedulerSafe().liveWorkers(), 0);
    EXPECT_EQ(NewTasks(base), 0);
    {
        Module mod(3);
        EXPECT_EQ(IgcWork__::SchedulerSafe().liveWorkers(), 3);
    }
    EXPECT_EQ(IgcWork__::SchedulerSafe().liveWorkers(), 0);
    EXPECT_TRUE(WaitFor([&] { return NewTasks(base) == 0; }, 10));
}

}  // namespace

namespace {

// The module's stop drops what is queued and releases the queues' holds; the
// dropped objects lose their queued marks, so later requests queue them again
// and nothing pending is lost for good.
TEST(IgcWorkScheduler, TheStopsFlushLetsDroppedObjectsQueueAgain)
{
    IgcSmartPointer<Probe> p(new Probe);
    int soft;
    {
        Module mod(0);
        soft = p->softCount();
        p->msg_SupplyIsDone(1);
        p->setPri_(Pri(2, 3));
        EXPECT_TRUE(p->L_testIsOnMessageQ());
        EXPECT_TRUE(p->L_isOnFinalizeQ());
    }
    EXPECT_FALSE(p->L_testIsOnMessageQ());
    EXPECT_FALSE(p->L_isOnFinalizeQ());
    EXPECT_EQ(p->softCount(), soft);
    EXPECT_TRUE(p->seen.empty());
    Module mod(0);
    p->msg_SupplyIsDone(2);
    p->setPri_(Pri(2, 4));
    EXPECT_TRUE(p->L_testIsOnMessageQ());
    EXPECT_TRUE(p->L_isOnFinalizeQ());
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(p->seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(p->wantPri(), Pri(2, 4));
}

}  // namespace

namespace {

// Holds the one worker between its last empty look at the queues and its
// wait, while the test queues work; the monitor, whose tick would mask a
// lost wake-up, is stopped.
std::atomic<bool> WindowArmed_{false};
std::binary_semaphore WindowReached_{0};
std::binary_semaphore WindowGo_{0};

void HoldInWindow_(IgcWorker&)
{
    if (!WindowArmed_.exchange(false))
        return;
    WindowReached_.release();
    (void)WindowGo_.try_acquire_for(std::chrono::seconds(30));
}

TEST(IgcWorkScheduler, WorkQueuedAsTheLastWorkerGoesIdleIsServedAtOnce)
{
    Module mod(1);
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    s.stopMonitor();
    ASSERT_TRUE(WaitFor([&] { return s.idleCount() == 1; }));
    IgcWorkScheduler_Static::Test_BeforeIdle_ = &HoldInWindow_;
    struct Unhook {
        ~Unhook()
        {
            WindowArmed_ = false;
            WindowGo_.release();
            IgcWorkScheduler_Static::Test_BeforeIdle_ = nullptr;
        }
    } const unhook;

    // A repetition in this process finds the last one's release of the go.
    while (WindowGo_.try_acquire() || WindowReached_.try_acquire()) {
    }
    WindowArmed_ = true;
    IgcSmartPointer<Job> first(new Job);
    first->pri(Pri(3, 1));
    ASSERT_TRUE(WindowReached_.try_acquire_for(std::chrono::seconds(30)));
    ASSERT_EQ(first->runs.load(), 1);
    EXPECT_EQ(s.idleCount(), 0);
    // No worker counts as idle now, so no wake-up is posted for this one.
    IgcSmartPointer<Job> second(new Job);
    second->pri(Pri(3, 2));
    WindowGo_.release();
    // Nothing but the worker's own second look can serve it.
    EXPECT_TRUE(WaitFor([&] { return second->runs.load() == 1; }, 5)) << "the wake-up was lost";
}

}  // namespace

namespace {

// A stop that begins while the monitor looks at a busy worker: the worker
// may not end on it, and so delete itself, under the monitor's eyes.
std::atomic<bool> MonitorArmed_{false};
std::atomic<bool> GateOpen_{false};

void StopWhileMonitorLooks_(IgcWorker&)
{
    if (!MonitorArmed_.exchange(false))
        return;
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    std::thread([] { IgcWork__::SchedulerSafe().shutdown(); }).detach();
    WaitFor([&] { return s.minRunRank() == 2; });
    GateOpen_ = true;
    // A worker that may end now does so within this wait; the read of it
    // after the hook then finds freed memory.
    WaitFor([&] { return s.liveWorkers() == 0; }, 1);
}

TEST(IgcWorkScheduler, AStopDuringTheMonitorsLookEndsNoWorkerUnderIt)
{
    Module mod(1);
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    s.stopMonitor();
    std::atomic<bool> inGate{false};
    IgcSmartPointer<Job> gate(new Job([&] {
        inGate = true;
        WaitFor([&] { return GateOpen_.load(); }, 30);
    }));
    gate->pri(Pri(3, 1));
    ASSERT_TRUE(WaitFor([&] { return inGate.load(); }));
    IgcWorkScheduler_Static::Test_MonitorSawWorker_ = &StopWhileMonitorLooks_;
    MonitorArmed_ = true;
    s.checkTimeout();
    IgcWorkScheduler_Static::Test_MonitorSawWorker_ = nullptr;
    GateOpen_ = true;
    EXPECT_FALSE(MonitorArmed_.load()) << "the monitor saw no worker";
    ASSERT_TRUE(WaitFor([&] { return s.state() == IgcWorkScheduler_Static::Stopped; }));
    EXPECT_EQ(s.liveWorkers(), 0);
    s.startup();  // for the module's drop
}

}  // namespace

namespace {

TEST(IgcWorkScheduler, AStrayDropLeavesTheNextGrabStarting)
{
    IgcWork__::SchedulerSafe().numWorkers(2);
    ASSERT_FALSE(IgcWork_Test_IsAlive());
    IgcWork_Drop();
    EXPECT_FALSE(IgcWork_Test_IsAlive());
    IgcWork_Grab();
    EXPECT_TRUE(IgcWork_Test_IsAlive());
    EXPECT_EQ(IgcWork__::SchedulerSafe().liveWorkers(), 2);
    IgcWork_Drop();
    EXPECT_FALSE(IgcWork_Test_IsAlive());
    EXPECT_EQ(IgcWork__::SchedulerSafe().liveWorkers(), 0);
}

}  // namespace

/*
 * Checks what a wait on a graph node reports and who does the work meanwhile. A waiter is built on
 * a supplier node, and waiting at a priority returns true once the supplier's result is in, false
 * after a failure or a blocked step. With no workers the waiting thread steps the graph itself;
 * with workers it sleeps until they finish. The later tests change the worker count between,
 * during and from inside waits, because that count decides which of the two ways a wait takes. The
 * module is created before any node or waiter, so it is destroyed after them.
 */
#include "IgcWorkNodeTestKit.h"

#include "IgcWork/IgcWaiter.h"
#include "IgcWork/IgcWorkScheduler.h"
#include "IgcWork/IgcWork_Config.h"

namespace IgcWorkNodeTest {
namespace {

using IgcWorkTest::Module;

// Counts its runs.
class CountingWaiter : public IgcWaiterNode_ {
public:
    using IgcWaiterNode_::IgcWaiterNode_;
    // Counts before handing on to the base, so a run that ends in an exception is counted too.
    int run_(Iter b, Iter e) override
    {
        runs.fetch_add(1);
        return IgcWaiterNode_::run_(b, e);
    }
    std::atomic<int> runs{0};
};

// Never queued to run: only a delivered result makes it done.
class Gate : public TNode {
public:
    // Left empty so that giving the gate a priority queues nothing, which leaves a stepping waiter
    // with an idle graph.
    void M_maybePushRunQ() override {}
    void deliverResult_(IgcWorkResultHolder*) override {}
};

// The supplier is done from the start, so it must not run at all (0 runs), while the waiter still
// needs two runs of its own. The result is marked purgeable to show that the waiter makes it
// sticky while it holds it.
TEST(IgcWaiter, AWaiterForADoneSupplierRunsTwiceAndHoldsTheResult)
{
    Module mod(0);
    Drain drain;
    IgcSmartPointer<TNode> s = Leaf(true);
    s->purgeable = true;
    IgcSmartPointer<CountingWaiter> w(new CountingWaiter(s.get()));
    Watchdog dog;
    EXPECT_TRUE(w->wait(Pri(3)));
    EXPECT_EQ(w->runs.load(), 2);
    EXPECT_NE(w->isDone(), 0);
    EXPECT_EQ(w->state(), IgcWaiterNode_::Done_);
    EXPECT_EQ(w->result(), s.get());
    EXPECT_TRUE(s->test_isSticky());
    EXPECT_FALSE(w->failed());
    EXPECT_EQ(s->runs.load(), 0);
}

TEST(IgcWaiter, WaitingTwiceAfterSuccessDoesNotStep)
{
    Module mod(0);
    Drain drain;
    IgcSmartPointer<TNode> s = Leaf();
    IgcWaiter w(s.get());
    Watchdog dog;
    EXPECT_TRUE(w.wait(Pri(3)));
    EXPECT_EQ(s->runs.load(), 1);
    // Work that a step would run.
    IgcSmartPointer<TNode> other = Leaf();
    // Same priority as the waits below: if either of them stepped the graph, this leaf could run
    // and its count would leave 0.
    other->pri(Pri(3));
    EXPECT_TRUE(w.wait(Pri(3)));
    EXPECT_TRUE(w.wait(Pri(2)));
    EXPECT_EQ(other->runs.load(), 0);
    // Withdraws the request, so the leaf that was never run is not left wanted when the test ends.
    other->priReset();
}

TEST(IgcWaiter, WithoutWorkersAnIdleStepDoesNotEndTheWait)
{
    Module mod(0);
    Drain drain;
    IgcSmartPointer<Gate> g(new Gate);
    IgcWaiter w(g.get());
    std::atomic<bool> delivered{false};
    IgcSmartPointer<IgcWorkResultHolder> h(new IgcWorkResultHolder);
    // Delivered once the waiter has found the graph idle a few times.
    long const idle = IgcWaiterNode_::Test_IdleSteps();
    // The idle count carries over from earlier waits, so the target is relative: starting from 7,
    // delivery comes at 10. After 20 seconds the thread delivers anyway, which lets the wait end
    // and the join return.
    std::thread t([&] {
        auto const giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (IgcWaiterNode_::Test_IdleSteps() < idle + 3 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        delivered.store(true);
        g->deliverResult(h.get());
    });
    bool ok;
    {
        Watchdog dog;
        ok = w.wait(Pri(3));
    }
    t.join();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(delivered.load());
    EXPECT_EQ(g->runs.load(), 0);
    EXPECT_EQ(w->result(), g.get());
}

// The exception is already on the waiter when the wait starts, so the wait never passes a priority
// on. That is why the supplier stays at 0 runs and a step by hand finds nothing to do.
TEST(IgcWaiter, AFailureBeforeTheWaitReturnsFalseWithoutAPriority)
{
    Module mod(0);
    Drain drain;
    IgcSmartPointer<TNode> s = Leaf();
    IgcWaiter w(s.get());
    w->catchException(IgcSmartPointer<IgcException>(new IgcEx_LogicError("early", IGC_WHERE)));
    EXPECT_FALSE(w.wait(Pri(3)));
    EXPECT_EQ(w->pri().raw(), 0);
    EXPECT_TRUE(w->failed());
    EXPECT_FALSE(w->isBlocked());
    EXPECT_STREQ(w->exception()->what(), "Internal Logic Error: early");
    EXPECT_EQ(IgcWork::Step(), IgcWork::GraphDone);
    EXPECT_EQ(s->runs.load(), 0);
}

TEST(IgcWaiter, AFailureOfTheWorkEndsTheWaitWithTheCause)
{
    Module mod(0);
    Drain drain;
    // The return type is spelled out because the body only throws; a deduced one would be void and
    // not fit a body that returns an int.
    IgcSmartPointer<TNode> s(
        new TNode([](TNode&, Iter, Iter) -> int { IgcThrow(new IgcEx_LogicError("bad tile", IGC_WHERE)); }));
    IgcWaiter w(s.get());
    Watchdog dog;
    EXPECT_FALSE(w.wait(Pri(3)));
    ASSERT_TRUE(w->exception());
    EXPECT_STREQ(w->exception()->what(), "Internal Logic Error: bad tile");
    EXPECT_EQ(w->isDone(), 0);
    EXPECT_EQ(w->pri().raw(), 0);
    EXPECT_FALSE(w.wait(Pri(3)));  // at once
}

TEST(IgcWaiter, ABlockedStepEndsTheWaitAndResetsThePriority)
{
    Module mod(0);
    Drain drain;
    IgcSmartPointer<TNode> s = Leaf();
    IgcWaiter w(s.get());
    // Rank 1 work lies below a minimum of 2, so the step is blocked rather than run. The old
    // minimum is put back before the checks, as it belongs to the shared scheduler and would block
    // later tests.
    int const old = IgcWork__::SchedulerSafe().swapMinRunRank(2);
    {
        Watchdog dog;
        EXPECT_FALSE(w.wait(Pri(1, 5)));
    }
    IgcWork__::SchedulerSafe().swapMinRunRank(old);
    EXPECT_TRUE(w->isBlocked());
    EXPECT_TRUE(w->failed());
    EXPECT_EQ(w->state(), IgcWaiterNode_::Blocked_);
    EXPECT_EQ(w->pri().raw(), 0);
    EXPECT_EQ(s->runs.load(), 0);
}

TEST(IgcWaiter, AWaiterForADeadSupplierFailsInsteadOfWaitingForEver)
{
    Module mod(0);
    Drain drain;
    IgcWaiter w(nullptr);
    Watchdog dog;
    EXPECT_FALSE(w.wait(Pri(3)));
    EXPECT_TRUE(w->exception());
}

TEST(IgcWaiter, WithWorkersTheWaitingThreadSleepsWhileWorkersRun)
{
    Module mod(4);
    Drain drain;
    std::thread::id const mainId = std::this_thread::get_id();
    std::atomic<int> onMain{0};
    auto body = [&](TNode&, Iter, Iter) {
        if (std::this_thread::get_id() == mainId)
            onMain.fetch_add(1);
        // Keeps the workers busy long enough that a waiting thread which stepped instead of
        // sleeping would have time to pick up a leaf and show in onMain.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return IgcWorkNode::RunDone;
    };
    std::vector<IgcSmartPointer<TNode>> s;
    for (int i = 0; i < 8; ++i)
        s.emplace_back(new TNode(body));
    // Expected to run nine times for its eight suppliers, one run more than there are suppliers.
    IgcSmartPointer<TNode> c(new TNode(Attach(s, true)));
    IgcWaiter w(c.get());
    Watchdog dog;
    EXPECT_TRUE(w.wait(Pri(3)));
    EXPECT_EQ(c->runs.load(), 9);
    EXPECT_EQ(onMain.load(), 0);
    for (auto& x : s)
        EXPECT_EQ(x->runs.load(), 1);
}

// The worker count changed while the module runs, after waits that stepped
// by hand (and the other way round): the count always names the workers that
// run, so the next wait is served instead of sleeping with no one to wake it.
TEST(IgcWaiter, AWorkerCountChangedWhileRunningServesTheNextWait)
{
    enum How { Setter, Config, Reconfig };
    struct Case {
        char const* name;
        How how;
        int from, to;
    } const cases[] = {
        {"setter 0 to 4", Setter, 0, 4}, {"config 0 to 4", Config, 0, 4}, {"reconfig 0 to 4", Reconfig, 0, 4},
        {"setter 4 to 0", Setter, 4, 0}, {"config 4 to 0", Config, 4, 0}, {"reconfig 4 to 0", Reconfig, 4, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Module mod(c.from);
        IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
        // Each call uses a fresh leaf, since a finished one would satisfy the wait without needing
        // a worker or a step.
        auto waitOnce = [] {
            Drain drain;
            IgcSmartPointer<TNode> leaf = Leaf();
            IgcWaiter w(leaf.get());
            Watchdog dog(30);
            EXPECT_TRUE(w.wait(Pri(3)));
            EXPECT_EQ(leaf->runs.load(), 1);
        };
        waitOnce();
        ASSERT_EQ(s.liveWorkers(), c.from);
        if (c.how == Setter) {
            s.numWorkers(c.to);
        } else {
            IgcWork_Config cfg;
            cfg.workerCount = c.to;
            if (c.how == Config)
                cfg.config();
            else
                cfg.reconfig();
        }
        // The configured count and the threads actually running are checked apart: a wait chooses
        // between sleeping and stepping by the first, but is served only if the second agrees.
        EXPECT_EQ(IgcWork::numWorkers(), c.to);
        EXPECT_EQ(s.liveWorkers(), c.to);
        waitOnce();
    }
}


// A waiter that fell asleep while the count still named workers that no
// longer run (stopped, as in the middle of a restart): lowering the count to
// 0 wakes it, and it steps the work itself.
TEST(IgcWaiter, ASleepingWaiterStepsOnceTheCountIsLoweredToNone)
{
    Module mod(2);
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    // Stops the threads but leaves the count at 2, so the waiter below goes to sleep with nobody
    // to run its leaf. Both asserts stand before the helper thread starts, because returning with
    // an unjoined thread would end the process.
    s.shutdown();
    ASSERT_EQ(s.liveWorkers(), 0);
    ASSERT_EQ(IgcWork::numWorkers(), 2);
    Drain drain;
    IgcSmartPointer<TNode> leaf = Leaf();
    std::thread lower([&] {
        // Once the waiter is asleep.
        auto const giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Lowering the count any earlier would let the waiter see 0 at once and step without ever
        // having slept.
        while (IgcWaiterNode_::Test_Sleepers() < 1 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        s.numWorkers(0);
    });
    {
        IgcWaiter w(leaf.get());
        Watchdog dog(60);
        EXPECT_TRUE(w.wait(Pri(3)));
    }
    lower.join();
    EXPECT_EQ(IgcWork::numWorkers(), 0);
    EXPECT_EQ(leaf->runs.load(), 1);
}

// Restarts asked for at once through the setter and through reconfig: each
// holds the module lock, so after every such pair as many workers run as
// the count names, and the next wait is served.
TEST(IgcWaiter, RestartsFromTheSetterAndFromReconfigDoNotInterleave)
{
    Module mod(1);
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    int mismatches = 0;
    {
        Watchdog dog(240);
        for (int round = 0; round < 60; ++round) {
            std::atomic<int> ready{0};
            // Both threads spin until the second arrives, so the two restarts begin as close
            // together as possible.
            auto lineUp = [&ready] {
                ready.fetch_add(1);
                while (ready.load() < 2) {
                }
            };
            std::thread byConfig([&] {
                IgcWork_Config c;
                c.workerCount = 1 + round % 3;
                lineUp();
                c.reconfig();
            });
            std::thread bySetter([&] {
                lineUp();
                // Always differs from the count given to reconfig: round 0 asks for 1 and 2, round
                // 2 for 3 and 1. Either may come last, so the check compares live workers with the
                // current count, not with a fixed number.
                s.numWorkers(1 + (round + 1) % 3);
            });
            byConfig.join();
            bySetter.join();
            // Read after both joins, when no restart is under way.
            if (s.liveWorkers() != IgcWork::numWorkers())
                ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
    Drain drain;
    IgcSmartPointer<TNode> leaf = Leaf();
    IgcWaiter w(leaf.get());
    Watchdog dog(30);
    EXPECT_TRUE(w.wait(Pri(3)));
}

// On a worker thread a new worker count would wait for that worker to end:
// it raises instead, and the count stays.
TEST(IgcWaiter, AWorkerCountAskedForOnAWorkerRaises)
{
    enum How { Setter, Reconfig };
    for (How const how : {Setter, Reconfig}) {
        SCOPED_TRACE(how == Setter ? "setter" : "reconfig");
        Module mod(2);
        Drain drain;
        std::string what;
        IgcSmartPointer<TNode> n(new TNode([&](TNode&, Iter, Iter) {
            // Caught inside the body so that the node still finishes and the wait succeeds. If
            // nothing were raised, the text would stay empty and the search for "worker thread"
            // below would fail.
            try {
                if (how == Setter) {
                    IgcWork__::SchedulerSafe().numWorkers(3);
                } else {
                    IgcWork_Config c;
                    c.workerCount = 3;
                    c.reconfig();
                }
            } catch (IgcException* e) {
                // The exception is thrown as a pointer, so a smart pointer takes it over, and its
                // text is copied out before that pointer goes.
                IgcSmartPointerConst<IgcException> const held = IgcAdopt(e);
                what = held->what();
            }
            return IgcWorkNode::RunDone;
        }));
        IgcWaiter w(n.get());
        Watchdog dog(60);
        EXPECT_TRUE(w.wait(Pri(3)));
        EXPECT_NE(what.find("worker thread"), std::string::npos) << what;
        EXPECT_EQ(IgcWork::numWorkers(), 2);
    }
}

}  // namespace
}  // namespace IgcWorkNodeTest

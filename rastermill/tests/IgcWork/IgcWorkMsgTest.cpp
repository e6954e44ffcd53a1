#include "IgcWorkTestKit.h"

#include "Igc/IgcBlocking.h"
#include "Igc/IgcException.h"
#include "Igc/IgcHeap.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcSemaphore.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using namespace IgcWorkTest;

namespace {

TEST(IgcWorkMsg, EveryKindFitsTheLargestBlock)
{
    EXPECT_EQ(IgcWorkMsg::MaxMessageSize(), sizeof(IgcWorkMsg_Attach));
    struct Row {
        IgcWorkMsg* m;
        char const* name;
        int flag;
    };
    Row const rows[] = {
        {new IgcWorkMsg_Attach(nullptr, IgcPri(), 0), "Attach", 1},
        {new IgcWorkMsg_CatchException(nullptr), "CatchException", 2},
        {new IgcWorkMsg_DeliverResult(nullptr), "DeliverResult", 4},
        {new IgcWorkMsg_Destroy, "Destroy", 8},
        {new IgcWorkMsg_Detach(nullptr), "Detach", 16},
        {new IgcWorkMsg_DropSuppliers, "DropSuppliers", 32},
        {new IgcWorkMsg_Finalize, "Finalize", 64},
        {new IgcWorkMsg_Purge, "Purge", 128},
        {new IgcWorkMsg_RunCompleted, "RunCompleted", 256},
        {new IgcWorkMsg_SupplyIsDone(0), "SupplyIsDone", 512},
        {new IgcWorkMsg_SupplyIsNotDone(0), "SupplyIsNotDone", 1024},
        {new IgcWorkMsg_SupplyStolen(nullptr), "SupplyStolen", 2048},
        {new IgcWorkMsg_TryRun, "TryRun", 4096},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(r.m->name(), r.name);
        EXPECT_EQ(r.m->flag(), r.flag);
        delete r.m;
    }
}

TEST(IgcWorkMsg, SeveralMessagesQueueAnIdleObjectOnceAndKeepTheirOrder)
{
    Module mod(0);
    IgcSmartPointer<Probe> p(new Probe);
    for (int g = 1; g <= 5; ++g)
        p->msg_SupplyIsDone(g);
    EXPECT_TRUE(p->L_testIsOnMessageQ());
    IgcWork_MessageQ& q = IgcWork__::SchedulerSafe().messageQ();
    IgcWork__* taken = q.take();
    EXPECT_EQ(taken, p.get());
    EXPECT_EQ(q.take(), nullptr) << "queued more than once";
    EXPECT_EQ(taken->processMessages(), IgcWorkMsg_types_::NoRun);
    taken->delSoftRef();
    EXPECT_EQ(p->seen, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(p->L_workerAssignedNow());
}

TEST(IgcWorkMsg, PostsToSeveralObjectsKeepEachOnesOrderAndQueueEachOnceInTurn)
{
    Module mod(0);
    // Several messages to each object in one batch; one object already
    // queued; more messages than one batch holds.
    std::vector<IgcSmartPointer<Probe>> p;
    for (int i = 0; i < 8; ++i)
        p.emplace_back(new Probe);
    p[7]->msg_SupplyIsDone(100);
    {
        IgcWorkPosts posts;
        for (int g = 1; g <= 3; ++g)
            for (int i = 6; i >= 0; --i)
                posts.add(*p[i], *new IgcWorkMsg_SupplyIsDone(g * 10 + i));
        posts.add(*p[7], *new IgcWorkMsg_SupplyIsDone(101));
    }
    IgcWork_MessageQ& q = IgcWork__::SchedulerSafe().messageQ();
    std::vector<IgcWork__*> order;
    while (IgcWork__* w = q.take()) {
        order.push_back(w);
        EXPECT_EQ(w->processMessages(), IgcWorkMsg_types_::NoRun);
        w->delSoftRef();
    }
    EXPECT_EQ(order, (std::vector<IgcWork__*>{p[7].get(), p[6].get(), p[5].get(), p[4].get(), p[3].get(),
                                               p[2].get(), p[1].get(), p[0].get()}));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(p[i]->seen, (std::vector<int>{10 + i, 20 + i, 30 + i})) << i;
    EXPECT_EQ(p[7]->seen, (std::vector<int>{100, 101}));
}

TEST(IgcWorkMsg, APostDuringThePassIsHandledInIt)
{
    Module mod(0);
    IgcSmartPointer<Probe> p(new Probe);
    p->onMessage = [&](int g) {
        if (g == 1)
            p->msg_SupplyIsDone(2);
    };
    p->msg_SupplyIsDone(1);
    EXPECT_EQ(IgcWork__::SchedulerSafe().maybeMessage(), 1);
    EXPECT_EQ(p->seen, (std::vector<int>{1, 2}));
    EXPECT_FALSE(p->L_testIsOnMessageQ());
    // After the pass found the queue empty, a new post queues it again.
    p->msg_SupplyIsDone(3);
    EXPECT_TRUE(p->L_testIsOnMessageQ());
    EXPECT_EQ(IgcWork__::SchedulerSafe().maybeMessage(), 1);
    EXPECT_EQ(p->seen, (std::vector<int>{1, 2, 3}));
}

TEST(IgcWorkMsg, NoMessagesGivesZeroAndLeavesTheObjectUnassigned)
{
    Module mod(0);
    IgcSmartPointer<Probe> p(new Probe);
    EXPECT_EQ(p->processMessages(), IgcWorkMsg_types_::NoMsg);
    EXPECT_FALSE(p->L_workerAssignedNow());
    EXPECT_EQ(IgcWork__::SchedulerSafe().maybeMessage(), 0);
}

TEST(IgcWorkMsg, APassWithATryRunGivesTwo)
{
    Module mod(0);
    IgcSmartPointer<Probe> p(new Probe);
    p->msg_SupplyIsDone(1);
    p->msg_TryRun();
    p->msg_SupplyIsDone(2);
    EXPECT_EQ(IgcWork__::SchedulerSafe().maybeMessage(), 2);
    EXPECT_EQ(p->tryRuns.load(), 1);
    EXPECT_EQ(p->seen, (std::vector<int>{1, 2}));
    // Step stops at a pass that ran something.
    p->msg_TryRun();
    EXPECT_EQ(IgcWork::Step(), IgcWork::GraphNotDone);
    EXPECT_EQ(IgcWork::Step(), IgcWork::GraphDone);
}

// A handler's escaping failure is posted, and the object's later messages are
// still processed.
TEST(IgcWorkMsg, AnEscapingFailureIsPostedAndTheRestStillRuns)
{
    Module mod(0);
    IgcException::Flush();
    IgcSmartPointer<Probe> p(new Probe);
    p->onMessage = [](int g) {
        if (g == 2)
            IgcThrow(new IgcEx_LogicError("handler", IGC_WHERE));
    };
    for (int g = 1; g <= 4; ++g)
        p->msg_SupplyIsDone(g);
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(p->seen, (std::vector<int>{1, 3, 4}));
    IgcSmartPointerConst<IgcException> const e = IgcException::Poll();
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->what(), "Internal Logic Error: handler");
    EXPECT_FALSE(p->L_workerAssignedNow());
    // And the object is not stranded: a new post is processed.
    p->msg_SupplyIsDone(5);
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(p->seen.back(), 5);
}

// The messages not yet handled when one fails stay ahead of those posted
// since, by the failing handler too.
TEST(IgcWorkMsg, AFailureKeepsTheRestAheadOfLaterPosts)
{
    Module mod(0);
    IgcException::Flush();
    IgcSmartPointer<Probe> p(new Probe);
    p->onMessage = [&](int g) {
        if (g == 2) {
            p->msg_SupplyIsDone(10);
            p->inside.fetch_sub(1);  // the handler leaves before the probe's own count
            IgcThrow(new IgcEx_LogicError("handler", IGC_WHERE));
        }
    };
    for (int g = 1; g <= 4; ++g)
        p->msg_SupplyIsDone(g);
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(p->seen, (std::vector<int>{1, 3, 4, 10}));
    EXPECT_FALSE(p->reentered.load());
    EXPECT_FALSE(p->L_workerAssignedNow());
    IgcException::Flush();
}

// Many queued objects on busy workers: every object's messages arrive once
// and in order, and failures on some objects strand none of them.
TEST(IgcWorkMsg, ManyObjectsWithFailuresOnWorkers)
{
    constexpr int Objects = 64;
    constexpr int Each = 50;
    constexpr int Fails = 7;
    Module mod(4);
    IgcException::Flush();
    std::vector<IgcSmartPointer<Probe>> probes;
    std::atomic<int> handled{0};
    for (int i = 0; i < Objects; ++i) {
        IgcSmartPointer<Probe> p(new Probe);
        Probe* const raw = p.get();
        bool const failing = i % 5 == 0;
        p->onMessage = [raw, failing, &handled](int g) {
            if (failing && g == Fails) {
                raw->inside.fetch_sub(1);
                handled.fetch_add(1);
                IgcThrow(new IgcEx_LogicError("handler", IGC_WHERE));
            }
            handled.fetch_add(1);
        };
        probes.push_back(p);
    }
    for (int g = 0; g < Each; ++g)
        for (auto& p : probes)
            p->msg_SupplyIsDone(g);
    ASSERT_TRUE(WaitFor([&] { return handled.load() == Objects * Each; }, 60)) << handled.load();
    for (auto& p : probes)
        ASSERT_TRUE(WaitFor([&] { return !p->L_workerAssignedNow(); }, 10));
    for (int i = 0; i < Objects; ++i) {
        SCOPED_TRACE(i);
        std::vector<int> want;
        for (int g = 0; g < Each; ++g)
            if (i % 5 != 0 || g != Fails)
                want.push_back(g);
        EXPECT_EQ(probes[static_cast<std::size_t>(i)]->seen, want);
        EXPECT_FALSE(probes[static_cast<std::size_t>(i)]->reentered.load());
    }
    IgcException::Flush();
}

TEST(IgcWorkMsg, EightSendersToOneObject)
{
    constexpr int Senders = 8;
    constexpr int Each = 10000;
    Module mod(4);
    IgcSmartPointer<Probe> p(new Probe);
    std::vector<int> last(Senders, -1);
    std::atomic<int> outOfOrder{0};
    std::atomic<int> handled{0};
    p->onMessage = [&](int g) {
        int const s = g / Each;
        int const i = g % Each;
        if (i != last[static_cast<std::size_t>(s)] + 1)
            outOfOrder.fetch_add(1);
        last[static_cast<std::size_t>(s)] = i;
        handled.fetch_add(1);
    };
    std::vector<std::thread> senders;
    for (int s = 0; s < Senders; ++s)
        senders.emplace_back([&, s] {
            for (int i = 0; i < Each; ++i)
                p->msg_SupplyIsDone(s * Each + i);
        });
    for (auto& t : senders)
        t.join();
    ASSERT_TRUE(WaitFor([&] { return handled.load() == Senders * Each; }, 60)) << handled.load();
    ASSERT_TRUE(WaitFor([&] { return !p->L_workerAssignedNow(); }, 10));
    EXPECT_EQ(p->seen.size(), std::size_t{Senders * Each});
    EXPECT_EQ(outOfOrder.load(), 0);
    EXPECT_FALSE(p->reentered.load());
}

TEST(IgcWorkMsg, AFlushedObjectKeepsItsMessagesAheadOfLaterOnes)
{
    Module mod(0);
    IgcSmartPointer<Probe> p(new Probe);
    p->msg_SupplyIsDone(1);  // queues it, its list taken for the worker
    p->msg_SupplyIsDone(2);
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    s.flush();
    EXPECT_FALSE(p->L_workerAssignedNow());
    EXPECT_FALSE(p->L_testIsOnMessageQ());
    p->msg_SupplyIsDone(3);
    IgcWork__* const taken = s.messageQ().take();
    ASSERT_EQ(taken, p.get());
    EXPECT_EQ(s.messageQ().take(), nullptr) << "queued more than once";
    EXPECT_EQ(taken->processMessages(), IgcWorkMsg_types_::NoRun);
    taken->delSoftRef();
    EXPECT_EQ(p->seen, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(p->L_workerAssignedNow());
}

TEST(IgcWorkMsg, BatchedSendersToTwoObjects)
{
    // Each batch holds several messages to each object, pushed together
    // while the workers take what came before.
    constexpr int Senders = 4;
    constexpr int Each = 6000;
    Module mod(4);
    IgcSmartPointer<Probe> p[2] = {IgcSmartPointer<Probe>(new Probe), IgcSmartPointer<Probe>(new Probe)};
    std::vector<int> last[2] = {std::vector<int>(Senders, -1), std::vector<int>(Senders, -1)};
    std::atomic<int> outOfOrder{0};
    std::atomic<int> handled{0};
    for (int o = 0; o < 2; ++o)
        p[o]->onMessage = [&, o](int g) {
            int const s = g / Each;
            int const i = g % Each;
            if (i != last[o][static_cast<std::size_t>(s)] + 1)
                outOfOrder.fetch_add(1);
            last[o][static_cast<std::size_t>(s)] = i;
            handled.fetch_add(1);
        };
    std::vector<std::thread> senders;
    for (int s = 0; s < Senders; ++s)
        senders.emplace_back([&, s] {
            int i[2] = {0, 0};
            for (int k = 0; i[0] < Each || i[1] < Each; ++k) {
                IgcWorkPosts posts;
                // 1 to 16 messages, unevenly spread over the two objects.
                for (int m = 0; m <= (k * 7 + s) % 16; ++m) {
                    int const o = (m * 5 + k) % 3 == 0 ? 1 : 0;
                    if (i[o] < Each) {
                        posts.add(*p[o], *new IgcWorkMsg_SupplyIsDone(s * Each + i[o]));
                        ++i[o];
                    }
                }
            }
        });
    for (auto& t : senders)
        t.join();
    ASSERT_TRUE(WaitFor([&] { return handled.load() == 2 * Senders * Each; }, 60)) << handled.load();
    for (int o = 0; o < 2; ++o) {
        ASSERT_TRUE(WaitFor([&] { return !p[o]->L_workerAssignedNow(); }, 10));
        EXPECT_EQ(p[o]->seen.size(), std::size_t{Senders * Each});
        EXPECT_FALSE(p[o]->reentered.load());
    }
    EXPECT_EQ(outOfOrder.load(), 0);
}

// Handlers on workers post to other objects, which the posting worker
// keeps and processes itself before its duty ends (more at once than it
// keeps, and chains longer than one duty serves, go through the queue):
// each message is handled once, a pair posted by one handler in its order,
// no handler re-entered, and nothing is left marked.
TEST(IgcWorkMsg, PostsFromHandlersOnWorkersAreEachHandledOnceInOrder)
{
    constexpr int Objects = 32;
    constexpr int FanOut = 6;
    constexpr int Depth = 4;
    constexpr int Pairs = 1 + 6 + 36 + 216 + 1296;  // sum of FanOut^d, d <= Depth
    struct Case {
        int workers;
        int processors;  // 0: the machine's
    };
    for (Case const c : {Case{1, 0}, Case{4, 0}, Case{4, 1}}) {
        SCOPED_TRACE(testing::Message() << c.workers << " workers, processors " << c.processors);
        IgcMpNumProcessors_Override = c.processors;
        struct Restore {
            ~Restore() { IgcMpNumProcessors_Override = 0; }
        } const restore;
        Module mod(c.workers);
        std::vector<IgcSmartPointer<Probe>> p;
        for (int i = 0; i < Objects; ++i)
            p.emplace_back(new Probe);
        std::vector<int> depthOf(Pairs, -1);
        std::atomic<int> nextId{1};
        std::atomic<int> handled{0};
        for (int i = 0; i < Objects; ++i) {
            p[i]->onMessage = [&, i](int v) {
                handled.fetch_add(1);
                int const id = v >> 1;
                if ((v & 1) == 0 || depthOf[id] == 0)
                    return;
                // Half through one batch of posts, half one by one.
                IgcWorkPosts posts;
                for (int k = 0; k < FanOut; ++k) {
                    int const to = (i + 5 * k + 1) % Objects;
                    int const n = nextId.fetch_add(1);
                    depthOf[n] = depthOf[id] - 1;
                    if (id % 2 == 0) {
                        posts.add(*p[to], *new IgcWorkMsg_SupplyIsDone(2 * n));
                        posts.add(*p[to], *new IgcWorkMsg_SupplyIsDone(2 * n + 1));
                    } else {
                        p[to]->msg_SupplyIsDone(2 * n);
                        p[to]->msg_SupplyIsDone(2 * n + 1);
                    }
                }
            };
        }
        depthOf[0] = Depth;
        p[0]->msg_SupplyIsDone(0);
        p[0]->msg_SupplyIsDone(1);
        ASSERT_TRUE(WaitFor([&] { return handled.load() == 2 * Pairs; }, 10)) << handled.load();
        ASSERT_TRUE(WaitFor(Settled, 10));
        EXPECT_EQ(nextId.load(), Pairs);
        std::vector<int> count(2 * Pairs, 0);
        for (int i = 0; i < Objects; ++i) {
            SCOPED_TRACE(i);
            EXPECT_FALSE(p[i]->L_workerAssignedNow());
            EXPECT_FALSE(p[i]->reentered.load());
            std::vector<bool> firstSeen(Pairs, false);
            for (int v : p[i]->seen) {
                ++count[v];
                if ((v & 1) == 0)
                    firstSeen[v >> 1] = true;
                else
                    EXPECT_TRUE(firstSeen[v >> 1]) << "pair " << (v >> 1) << " out of order";
            }
        }
        EXPECT_EQ(std::count(count.begin(), count.end(), 1), 2 * Pairs);
    }
}

// A handler that posts to an idle object and then waits until that object
// has handled the post (in a semaphore, on a lock another thread holds, in
// a blocking scope), with the monitor kept from waking anyone: what its
// worker kept of the post is queued before the wait, and the other worker
// takes it up.
TEST(IgcWorkMsg, WhatAHandlerWaitsForAfterPostingItIsHandledElsewhere)
{
    // One processor for two workers: the posting worker keeps what it posts.
    IgcMpNumProcessors_Override = 1;
    IgcWorkScheduler_Static::Test_MonitorWakes_ = false;
    struct Restore {
        ~Restore()
        {
            IgcMpNumProcessors_Override = 0;
            IgcWorkScheduler_Static::Test_MonitorWakes_ = true;
        }
    } const restore;
    enum Wait { Semaphore, Lock, Scope };
    for (Wait const wait : {Semaphore, Lock, Scope}) {
        SCOPED_TRACE(wait == Semaphore ? "a semaphore" : wait == Lock ? "a held lock" : "a blocking scope");
        Module mod(2);
        IgcSmartPointer<Probe> waiter(new Probe), other(new Probe);
        IgcSemaphore handled(0);
        std::atomic<bool> served{false};
        std::atomic<int> inTime{-1};
        static constinit IgcMutex_Static__ held;
        other->onMessage = [&](int) {
            served.store(true);
            handled.post();
        };
        waiter->onMessage = [&](int) {
            other->msg_SupplyIsDone(7);
            switch (wait) {
            case Semaphore:
                inTime.store(handled.wait(5000) ? 1 : 0);
                break;
            case Lock:
                held.lock();
                inTime.store(served.load() ? 1 : 0);
                held.unlock();
                break;
            case Scope: {
                IgcBlockingScope const waits;
                inTime.store(handled.wait(5000) ? 1 : 0);
                break;
            }
            }
        };
        // Both workers asleep: the post wakes one, and only what the waiting
        // one gives up before it waits can bring the other.
        ASSERT_TRUE(WaitFor(Settled, 10));
        if (wait == Lock)
            held.lock();
        waiter->msg_SupplyIsDone(1);
        if (wait == Lock) {
            // Let go once the other object is served, or at the time limit.
            WaitFor([&] { return served.load(); }, 5);
            held.unlock();
        }
        ASSERT_TRUE(WaitFor([&] { return inTime.load() >= 0; }, 20));
        EXPECT_EQ(inTime.load(), 1);
        ASSERT_TRUE(WaitFor([&] { return !other->L_workerAssignedNow() && !waiter->L_workerAssignedNow(); }, 10));
        EXPECT_EQ(other->seen, std::vector<int>{7});
        ASSERT_TRUE(WaitFor(Settled, 10));
    }
}

TEST(IgcWorkMsgDeathTest, AGraphMessageToASingletonStops)
{
    struct Row {
        char const* name;
        void (*post)(IgcWork__&);
        char const* stop;
    };
    Row const rows[] = {
        {"Attach", [](IgcWork__& w) { w.msg_Attach(nullptr, IgcPri(), 0); }, "\\(605\\)"},
        {"Detach", [](IgcWork__& w) { w.msg_Detach(nullptr); }, "\\(609\\)"},
        {"SupplyIsNotDone", [](IgcWork__& w) { w.msg_SupplyIsNotDone(0); }, "\\(614\\)"},
        {"RunCompleted", [](IgcWork__& w) { w.msg_RunCompleted(); }, "\\(612\\)"},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_DEATH(
            {
                dup2(2, 1);  // the stop writes to standard output
                Module mod(0);
                IgcSmartPointer<Job> j(new Job);
                r.post(*j);
                StepAll();
            },
            std::string("Unrecoverable condition at IgcWork__ ") + r.stop);
    }
}

}  // namespace

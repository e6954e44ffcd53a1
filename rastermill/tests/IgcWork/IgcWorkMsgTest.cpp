#include "IgcWorkTestKit.h"

#include "Igc/IgcException.h"

#include <gtest/gtest.h>

#include <unistd.h>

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

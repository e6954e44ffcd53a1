#include "IgcWorkNodeTestKit.h"
#include "IgcCacheTestKit.h"

#include "Igc/IgcBlocking.h"
#include "Igc/IgcHeap.h"
#include "Igc/IgcLogEvent.h"
#include "Igc/IgcSemaphore.h"
#include "IgcWork/IgcCache.h"
#include "IgcWork/IgcPurger.h"

#include <array>
#include <iomanip>
#include <sstream>
#include <string>

namespace IgcWorkNodeTest {
namespace {

using IgcWorkTest::Module;

std::vector<IgcWorkNode*> Raw(std::vector<IgcSmartPointer<TNode>> const& v)
{
    std::vector<IgcWorkNode*> r;
    for (auto const& p : v)
        r.push_back(p.get());
    return r;
}

std::vector<IgcWorkNode*> ListOf(IgcWorkNode const& n)
{
    std::vector<IgcWorkNode*> r;
    for (auto* x = n.test_suppliers().firstNode(); x != n.test_suppliers().root(); x = x->nextNode())
        r.push_back(x->element().obj_);
    return r;
}

TEST(IgcWorkNode, AttachingAnEmptyListChangesNothing)
{
    Module mod(0);
    Drain drain;
    IgcSmartPointer<TNode> n(new TNode);
    IgcWorkSupplierList l;
    n->attachSerialList(l);
    EXPECT_TRUE(n->modeIsBatch());
    n->setMode(IgcWorkNode::Serial);
    n->attachBatchList(l);
    EXPECT_TRUE(n->modeIsSerial());
    EXPECT_EQ(n->runsRemaining(), 0);
    EXPECT_EQ(n->supplyNotDone(), 0);
    EXPECT_EQ(n->supplierSetId(), 0);
}

TEST(IgcWorkNode, ASerialNodeRunsOncePerSupplierInTheOrderTheyCanBeStuck)
{
    Module mod(0);
    Drain drain;
    std::vector<IgcSmartPointer<TNode>> s = {Leaf(), Leaf(true), Leaf()};
    IgcSmartPointer<TNode> c(new TNode(Attach(s, true)));
    c->pri(Pri(3));
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    ASSERT_EQ(c->runs.load(), 4);
    EXPECT_TRUE(c->ranges[0].empty());
    // s[1] was done already: it is stuck first; then by priority.
    std::vector<std::vector<IgcWorkNode*>> const want = {{}, {s[1].get()}, {s[0].get()}, {s[2].get()}};
    EXPECT_EQ(c->ranges, want);
    EXPECT_EQ(c->X_state(), IgcCacheable::Done);
    EXPECT_EQ(c->runsRemaining(), 0);
    EXPECT_TRUE(c->test_suppliers().isEmpty());
    for (auto const& x : s)
        EXPECT_TRUE(x->test_consumers().isEmpty());
}

TEST(IgcWorkNode, SuppliersARunAttachesComeAfterTheOnesStillWaiting)
{
    Module mod(0);
    Drain drain;
    IgcSmartPointer<TNode> a = Leaf(), b = Leaf(true), d = Leaf(true);
    IgcSmartPointer<TNode> n(new TNode([&](TNode& self, Iter begin, Iter end) -> int {
        IgcWorkSupplierList l;
        if (begin == end)
            l.add(a.get()), l.add(b.get());
        else if (begin->obj_ == b.get())
            l.add(d.get());
        self.attachSerialList(l);
        return IgcWorkNode::RunDone;
    }));
    n->L_setPri(Pri(3), Pri(3));
    n->M_tryRun();
    EXPECT_EQ(ListOf(*n), (std::vector<IgcWorkNode*>{a.get(), b.get()}));
    // a is not ready; b is, and its run attaches d behind a.
    n->M_tryRun();
    ASSERT_EQ(n->runs.load(), 2);
    EXPECT_EQ(n->ranges[1], (std::vector<IgcWorkNode*>{b.get()}));
    EXPECT_EQ(ListOf(*n), (std::vector<IgcWorkNode*>{a.get(), d.get()}));
    EXPECT_FALSE(a->test_isSticky());
    EXPECT_FALSE(b->test_isSticky());
    n->L_setPri(IgcPri(), IgcPri());
}

TEST(IgcWorkNode, ABatchNodeRunsOnlyWhenEverySupplierCanBeStuck)
{
    Module mod(0);
    Drain drain;
    std::vector<IgcSmartPointer<TNode>> s = {Leaf(true), Leaf(true), Leaf(true)};
    for (auto& x : s)
        x->purgeable = true;
    IgcSmartPointer<TNode> c(new TNode);
    {
        IgcWorkSupplierList l;
        for (auto& x : s)
            l.add(x.get());
        c->attachBatchList(l);
    }
    EXPECT_EQ(c->runsRemaining(), 1);
    EXPECT_EQ(c->supplyNotDone(), 3);
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(c->supplyNotDone(), 0);  // each answered SupplyIsDone at once

    // s[1] is purged before the consumer's try: nothing runs, nothing moves.
    s[1]->addSoftRef();
    EXPECT_EQ(s[1]->M_purge(), IgcWork__::PurgeWasDone_);
    c->L_setPri(Pri(3), Pri(3));
    c->M_tryRun();
    EXPECT_EQ(c->runs.load(), 0);
    EXPECT_EQ(ListOf(*c), Raw(s));
    EXPECT_FALSE(s[0]->test_isSticky());
    c->L_setPri(IgcPri(), IgcPri());

    // Wanted now: the purged supplier is computed again and its notice
    // lets the batch run over all three.
    c->pri(Pri(3));
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(s[1]->runs.load(), 1);
    ASSERT_EQ(c->runs.load(), 1);
    EXPECT_EQ(c->ranges[0], Raw(s));
    EXPECT_EQ(c->X_state(), IgcCacheable::Done);
}

TEST(IgcWorkNode, APurgedSupplierStillWantedRunsForTheNextConsumerToAttach)
{
    Module mod(0);
    Drain drain;
    IgcSmartPointer<TNode> s = Leaf(true);
    s->purgeable = true;
    // Purged as a released result is: its want from a consumer gone since
    // outlives it, and no run request is left behind.
    s->L_setPri(Pri(3), Pri(3));
    s->addSoftRef();
    ASSERT_EQ(s->M_purge(), IgcWork__::PurgeWasDone_);
    IgcWork__::SchedulerSafe().flushRunQ();
    ASSERT_EQ(s->X_state(), IgcCacheable::Waiting);

    // A consumer as urgent as the one gone attaches it from its run.
    IgcSmartPointer<TNode> c(new TNode(Attach({s}, false)));
    c->pri(Pri(3));
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(s->runs.load(), 1);
    EXPECT_EQ(c->runs.load(), 2);
    EXPECT_EQ(c->X_state(), IgcCacheable::Done);
}

// Released and kept while `keep`, as a hash keeps a result for a lookup to
// take up again.
class KeptNode : public TNode {
public:
    using TNode::TNode;
    void drop_() override
    {
        if (!keep)
            destroy();
    }
    bool keep = true;
};

TEST(IgcWorkNode, StickingANodeCountsAMissOnlyForAResultMadeBeforeAndGone)
{
    Module mod(0);
    Drain drain;
    // {made, purged since, rank of the stick}: what X_stick answers and
    // counts (fg hits, fg misses, spec hits, spec misses).
    struct Case {
        bool made, purged;
        int rank;
        int stuck;
        std::array<int, 4> counts;
    };
    Case const cases[] = {
        {false, false, 3, 0, {0, 0, 0, 0}}, {false, false, 1, 0, {0, 0, 0, 0}},
        {true, false, 3, 1, {1, 0, 0, 0}},  {true, false, 1, 1, {0, 0, 1, 0}},
        {true, true, 3, 0, {0, 1, 0, 0}},   {true, true, 1, 0, {0, 0, 0, 1}},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(testing::Message() << k.made << k.purged << k.rank);
        IgcSmartPointer<TNode> n = Leaf(k.made);
        if (k.purged) {
            n->addSoftRef();
            ASSERT_EQ(n->M_purge(), IgcWork__::PurgeWasDone_);
        }
        IgcCacheableStats_Static::sample();
        EXPECT_EQ(n->X_stick(Pri(k.rank), 0.5), k.stuck);
        EXPECT_EQ(IgcCacheableStats_Static::sample(), k.counts);
        EXPECT_EQ(n->test_isSticky(), k.stuck != 0);
        if (k.stuck != 0)
            n->X_unstick();
    }
}

TEST(IgcWorkNode, ANodeReleasedWhileWaitingHearsItsSuppliersAndRunsWhenTakenUpAgain)
{
    // What reaches the waiting node while nobody holds it: a supplier done,
    // or a done supplier purged.
    struct Case {
        bool serial;
        bool purged;
    };
    for (Case const k : {Case{true, false}, Case{false, false}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << "serial " << k.serial << " purged " << k.purged);
        Module mod(0);
        Drain drain;
        auto pending = [](TNode&, Iter, Iter) { return IgcWorkNode::RunPending; };
        std::vector<IgcSmartPointer<TNode>> s = {k.purged ? Leaf(true) : IgcSmartPointer<TNode>(new TNode(pending)),
                                                 IgcSmartPointer<TNode>(new TNode(pending))};
        s[0]->purgeable = k.purged;
        IgcSmartPointer<KeptNode> held(new KeptNode(Attach(s, k.serial)));
        KeptNode* const c = held.get();
        c->pri(Pri(3));
        StepAll();  // attached; the suppliers' runs stay pending
        ASSERT_EQ(c->runs.load(), 1);
        c->addSoftRef();
        held = nullptr;
        ASSERT_TRUE(c->isDead());
        if (k.purged) {
            s[0]->addSoftRef();
            ASSERT_EQ(s[0]->M_purge(), IgcWork__::PurgeWasDone_);
        } else {
            s[0]->postRunCompleted();
            StepAll();
        }
        // Taken up again, as a lookup does.
        ASSERT_TRUE(c->reviveHardRef_(nullptr));
        IgcSmartPointer<KeptNode> const back(c);
        c->delHardRef__();
        c->delSoftRef();
        StepAll();
        s[1]->postRunCompleted();
        EXPECT_EQ(StepAll(), IgcWork::GraphDone);
        EXPECT_EQ(c->X_state(), IgcCacheable::Done);
        std::vector<std::vector<IgcWorkNode*>> const want =
            k.serial ? std::vector<std::vector<IgcWorkNode*>>{{}, {s[0].get()}, {s[1].get()}}
                     : std::vector<std::vector<IgcWorkNode*>>{{}, Raw(s)};
        EXPECT_EQ(c->ranges, want);
        c->keep = false;
    }
}

TEST(IgcWorkNode, ASupplierReleasedBeforeItsRunEndsTellsTheConsumersItStillListsThatItIsDone)
{
    // A consumer may stick a result as soon as it shows done, consume it and
    // let it go before the result's own notices are posted; a serial one
    // counts on that notice all the same.
    class Hearing : public TNode {
    public:
        using TNode::TNode;
        void M_supplyIsDone(int generation) override
        {
            heard.fetch_add(1);
            TNode::M_supplyIsDone(generation);
        }
        std::atomic<int> heard{0};
    };
    Module mod(0);
    Drain drain;
    auto pending = [](TNode&, Iter, Iter) { return IgcWorkNode::RunPending; };
    IgcSmartPointer<KeptNode> held(new KeptNode(pending));
    KeptNode* const s = held.get();
    IgcSmartPointer<Hearing> const c(new Hearing([s, first = true](TNode& n, Iter b, Iter e) mutable {
        if (b == e && first) {
            first = false;
            IgcWorkSupplierList l;
            l.add(s);
            n.attachSerialList(l);
        }
        return IgcWorkNode::RunDone;
    }));
    c->pri(Pri(3));
    StepAll();  // attached; the supplier's run stays pending
    s->addSoftRef();
    held = nullptr;
    // Its run ends, and the consumer lets it go before that is handled.
    s->postRunCompleted();
    c->M_dropSuppliers();
    ASSERT_TRUE(s->isDead());
    StepAll();
    EXPECT_EQ(s->X_state(), IgcCacheable::Done);
    EXPECT_EQ(c->heard.load(), 1);
    s->keep = false;
    ASSERT_TRUE(s->reviveHardRef_(nullptr));
    s->delSoftRef();
    s->delHardRef__();  // destroyed now
}

TEST(IgcWorkNode, ANoticeOfAnOlderGenerationIsIgnored)
{
    Module mod(0);
    Drain drain;
    IgcSmartPointer<TNode> s = Leaf();
    IgcSmartPointer<TNode> c(new TNode);
    IgcWorkSupplierList l;
    l.add(s.get());
    c->attachBatchList(l);
    EXPECT_EQ(c->supplierSetId(), 1);
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(c->supplyNotDone(), 1);
    c->M_supplyIsDone(0);
    EXPECT_EQ(c->supplyNotDone(), 1);
    c->M_supplyIsNotDone(0);
    EXPECT_EQ(c->supplyNotDone(), 1);
    c->M_supplyIsDone(1);
    EXPECT_EQ(c->supplyNotDone(), 0);
    // Dropping the batch starts a new generation.
    c->M_dropSuppliers();
    EXPECT_EQ(c->supplierSetId(), 2);
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_TRUE(s->test_consumers().isEmpty());
}

TEST(IgcWorkNode, SerialSuppliersRunFurtherBelowTheirConsumerOneBumpEach)
{
    Module mod(0);
    Drain drain;
    std::vector<IgcSmartPointer<TNode>> s = {Leaf(), Leaf(), Leaf(), Leaf()};
    IgcSmartPointer<TNode> c(new TNode);
    IgcWorkSupplierList l;
    for (auto& x : s)
        l.add(x.get());
    c->attachSerialList(l);
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    IgcPri const cp = Pri(3, 1000000);
    c->L_setPri(cp, cp);
    for (int k = 0; k < 4; ++k) {
        IgcWorkConsumerNode const* e = s[k]->test_consumers().first();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->bump_.raw(), 1 + k * 2684);
        IgcPri want, run;
        s[k]->calcPri(want, run);
        EXPECT_EQ(want, cp);
        EXPECT_EQ(run.raw(), cp.raw() - (1 + k * 2684));
    }
    c->L_setPri(IgcPri(), IgcPri());
}

TEST(IgcWorkNode, RunPriorityIsTheMostUrgentConsumerLessItsBump)
{
    Module mod(0);
    Drain drain;
    IgcSmartPointer<TNode> s = Leaf();
    IgcSmartPointer<TNode> a(new TNode), b(new TNode);
    for (TNode* c : {a.get(), b.get()}) {
        IgcWorkSupplierList l;
        l.add(s.get());
        c->attachBatchList(l);
    }
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    a->L_setPri(Pri(3, 10), Pri(2, 500));
    b->L_setPri(Pri(2, 10), Pri(3, 7));
    IgcPri want, run;
    s->calcPri(want, run);
    EXPECT_EQ(want, Pri(3, 10));
    EXPECT_EQ(run, Pri(3, 6));
    // An intrinsic priority above that wins, its run with the fraction cleared
    // when the bump-down takes it below.
    s->pri(Pri(3, 100));
    s->calcPri(want, run);
    EXPECT_EQ(want, Pri(3, 100));
    EXPECT_EQ(run, Pri(3, 100));
    a->L_setPri(IgcPri(), IgcPri());
    b->L_setPri(IgcPri(), IgcPri());
    s->priReset();
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
}

TEST(IgcWorkNode, WithoutConsumersOrIntrinsicPriorityANodeNeverRuns)
{
    Module mod(0);
    Drain drain;
    IgcSmartPointer<TNode> n(new TNode);
    n->M_maybePushRunQ();
    n->pri(Pri(3));
    n->priReset();
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    IgcPri want, run;
    n->calcPri(want, run);
    EXPECT_EQ(IgcWork::RankOf(want), 0);
    EXPECT_EQ(IgcWork::RankOf(n->wantPri()), 0);
    EXPECT_EQ(n->runs.load(), 0);
    EXPECT_FALSE(n->L_isOnRunQ());
}

TEST(IgcWorkNode, APendingRunEndsOnlyWithItsCompletionFromAnotherThread)
{
    Module mod(0);
    Drain drain;
    IgcSmartPointer<TNode> n(new TNode([](TNode&, Iter, Iter) { return IgcWorkNode::RunPending; }));
    n->pri(Pri(3));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(IgcWork::Step(), IgcWork::GraphNotDone);
    EXPECT_EQ(n->runs.load(), 1);
    EXPECT_EQ(n->runsPending(), 1);
    EXPECT_EQ(n->X_state(), IgcCacheable::Running);
    // A purge meanwhile balks and changes nothing.
    n->addSoftRef();
    EXPECT_EQ(n->M_purge(), IgcWork__::PurgeBalk_);
    EXPECT_EQ(n->X_state(), IgcCacheable::Running);
    EXPECT_EQ(n->runsPending(), 1);
    std::thread t([&] { n->postRunCompleted(); });
    t.join();
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(n->runsPending(), 0);
    EXPECT_EQ(n->X_state(), IgcCacheable::Done);
    EXPECT_EQ(n->runs.load(), 1);
}

// A purge that balks at a pending run (the round's test of the running
// state, or the purge message posted before the run began) leaves the
// result off the purge queue; the run's end queues it again, so that it is
// purged later rather than held outside the cache's limit for good.
TEST(IgcWorkNode, AResultWhosePurgeBalkedAtAPendingRunIsQueuedAgainWhenTheRunEnds)
{
    Module mod(0);
    Drain drain;
    for (bool const message : {false, true}) {
        SCOPED_TRACE(message ? "purge message" : "purge round");
        NeverOverLimit();
        IgcSmartPointer<TNode> n(new TNode([](TNode&, Iter, Iter) { return IgcWorkNode::RunPending; }));
        n->purgeable = true;
        n->pri(Pri(3));
        for (int i = 0; i < 50 && n->runs.load() == 0; ++i)
            IgcWork::Step();
        ASSERT_EQ(n->runsPending(), 1);
        ASSERT_TRUE(n->L_isOnPurgeQ());

        if (message) {
            // As the purger does before the purge it posts.
            ThePurger().detach(n.get());
            n->addSoftRef();
            EXPECT_EQ(n->M_purge(), IgcWork__::PurgeBalk_);
        } else {
            PurgeRoundOverLimit();
            for (int i = 0; i < 50; ++i)
                IgcWork::Step();
        }
        EXPECT_FALSE(n->L_isOnPurgeQ());
        EXPECT_EQ(n->runsPending(), 1);

        std::thread t([&] { n->postRunCompleted(); });
        t.join();
        EXPECT_EQ(StepAll(), IgcWork::GraphDone);
        EXPECT_EQ(n->X_state(), IgcCacheable::Done);
        EXPECT_TRUE(n->L_isOnPurgeQ());

        n->priReset();
        PurgeRoundOverLimit();
        StepAll();
        EXPECT_EQ(n->X_state(), IgcCacheable::Waiting);
        EXPECT_FALSE(n->L_isOnPurgeQ());
    }
}

TEST(IgcWorkNode, ARunThatThrowsRestoresThePendingCountAndIsRecorded)
{
    Module mod(0);
    Drain drain;
    struct Case {
        std::function<void()> thrower;
        char const* what;
        bool unknown;
    };
    std::vector<Case> const cases = {
        {[] { IgcThrow(new IgcEx_LogicError("boom", IGC_WHERE)); }, "Internal Logic Error: boom", false},
        {[] { throw 42; }, "Unknown failure.", true},
    };
    for (Case const& k : cases) {
        IgcSmartPointer<TNode> n(new TNode([&k](TNode&, Iter, Iter) {
            k.thrower();
            return IgcWorkNode::RunDone;
        }));
        n->pri(Pri(3));
        EXPECT_EQ(StepAll(), IgcWork::GraphDone);
        EXPECT_EQ(n->runs.load(), 1);
        EXPECT_EQ(n->runsPending(), 0);
        EXPECT_EQ(n->X_state(), IgcCacheable::Running);
        EXPECT_TRUE(n->disabled());
        EXPECT_EQ(n->caught.load(), 1);
        ASSERT_TRUE(n->last);
        EXPECT_STREQ(n->last->what(), k.what);
        EXPECT_EQ(dynamic_cast<IgcEx_Unknown const*>(n->last.get()) != nullptr, k.unknown);
        ASSERT_TRUE(n->lastWork);
        EXPECT_EQ(n->lastWork->failType(), IgcWork::FailRun);
        EXPECT_NE(dynamic_cast<IgcWorkEx_RunFailed const*>(n->lastWork.get()), nullptr);
        EXPECT_EQ(n->exception().get(), n->last.get());
        n->priReset();
        EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    }
}

TEST(IgcWorkNode, AFailureReachesTheFarEndOfADiamondTwiceAndIsCaughtOnce)
{
    Module mod(0);
    Drain drain;
    IgcSmartPointer<TNode> a(new TNode([](TNode&, Iter, Iter) -> int { IgcThrow(new IgcEx_LogicError("A", IGC_WHERE)); }));
    IgcSmartPointer<TNode> b(new TNode(Attach({a}, false)));
    IgcSmartPointer<TNode> c(new TNode(Attach({a}, false)));
    IgcSmartPointer<TNode> d(new TNode(Attach({b, c}, false)));
    d->pri(Pri(3));
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(a->runs.load(), 1);
    EXPECT_EQ(a->caught.load(), 0);
    EXPECT_EQ(b->caught.load() + c->caught.load(), 0);
    EXPECT_EQ(b->notified.load(), 1);
    EXPECT_EQ(c->notified.load(), 1);
    EXPECT_EQ(d->notified.load(), 2);
    EXPECT_EQ(d->caught.load(), 1);
    EXPECT_TRUE(d->disabled());
    ASSERT_TRUE(d->last);
    EXPECT_STREQ(d->last->what(), "Internal Logic Error: A");
    // One exception object went every way.
    EXPECT_EQ(b->lastWork.get(), a->lastWork.get());
    EXPECT_EQ(d->lastWork.get(), a->lastWork.get());
    EXPECT_EQ(d->runs.load(), 1);
    d->priReset();
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
}

TEST(IgcWorkNode, AFailedNodeWithoutConsumersCatchesEachFailureOnce)
{
    Module mod(0);
    Drain drain;
    IgcSmartPointer<TNode> n(new TNode);
    n->M_handleException(IgcWork::FailRun, new IgcEx_LogicError("one", IGC_WHERE));
    EXPECT_EQ(n->caught.load(), 1);
    n->M_handleException(IgcWork::FailPurge, new IgcEx_LogicError("two", IGC_WHERE));
    EXPECT_EQ(n->caught.load(), 2);
    EXPECT_STREQ(n->last->what(), "Internal Logic Error: two");
    EXPECT_TRUE(n->disabled());
    n->exceptionClear();
    EXPECT_FALSE(n->disabled());
    EXPECT_TRUE(n->exception().isNull());
}

TEST(IgcWorkNode, AttachingToAFailedSupplierFailsTheConsumer)
{
    Module mod(0);
    Drain drain;
    IgcSmartPointer<TNode> a(new TNode([](TNode&, Iter, Iter) -> int { IgcThrow(new IgcEx_LogicError("A", IGC_WHERE)); }));
    a->pri(Pri(3));
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    ASSERT_TRUE(a->disabled());
    a->priReset();
    IgcSmartPointer<TNode> x(new TNode(Attach({a}, true)));
    x->pri(Pri(3));
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_TRUE(x->disabled());
    ASSERT_TRUE(x->lastWork);
    EXPECT_NE(dynamic_cast<IgcWorkEx_AttachFailed const*>(x->lastWork.get()), nullptr);
    EXPECT_EQ(x->lastWork->failType(), IgcWork::FailAttach);
    EXPECT_EQ(x->lastWork->cause().get(), a->exception().get());
    EXPECT_NE(x->lastWork.get(), a->lastWork.get());
    EXPECT_EQ(x->caught.load(), 1);
    EXPECT_EQ(x->last.get(), a->exception().get());
    EXPECT_EQ(x->runs.load(), 1);  // disabled: the supply is never consumed
    x->priReset();
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
}

// A node listed among its own suppliers would wait on itself, its priority
// going round the loop for ever: it fails at once and nothing is attached.
TEST(IgcWorkNode, ANodeAmongItsOwnSuppliersFailsInsteadOfWaitingOnItself)
{
    Module mod(0);
    Drain drain;
    for (bool const serial : {true, false}) {
        SCOPED_TRACE(serial ? "serial" : "batch");
        IgcSmartPointer<TNode> other(new TNode);
        IgcSmartPointer<TNode> n(new TNode([serial, other](TNode& self, Iter b, Iter e) -> int {
            if (b == e) {
                IgcWorkSupplierList l;
                l.add(other.get());
                l.add(&self);
                if (serial)
                    self.attachSerialList(l);
                else
                    self.attachBatchList(l);
            }
            return 0;
        }));
        n->pri(Pri(3));
        EXPECT_EQ(StepAll(), IgcWork::GraphDone);
        ASSERT_TRUE(n->disabled());
        EXPECT_STREQ(n->exception()->what(), "Internal Logic Error: A work node cannot supply itself");
        EXPECT_TRUE(ListOf(*n).empty());
        EXPECT_EQ(other->runs.load(), 0);
        n->priReset();
        EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    }
}

TEST(IgcWorkNode, EveryFailTypeMakesItsKind)
{
    Module mod(0);
    Drain drain;
    struct Case {
        int type;
        std::function<bool(IgcWorkException const*)> isKind;
    };
    auto kind = [](auto* tag) {
        using K = std::remove_pointer_t<decltype(tag)>;
        return [](IgcWorkException const* e) { return dynamic_cast<K const*>(e) != nullptr; };
    };
    std::vector<Case> const cases = {
        {0, kind((IgcWorkEx_AttachFailed*)nullptr)},        {1, kind((IgcWorkEx_RunFailed*)nullptr)},
        {2, kind((IgcWorkEx_PurgeFailed*)nullptr)},         {3, kind((IgcWorkEx_CleanupFailed*)nullptr)},
        {4, kind((IgcWorkEx_NotifyDoneFailed*)nullptr)},    {5, kind((IgcWorkEx_DeliverResultFailed*)nullptr)},
        {6, kind((IgcWorkEx_KillStubFailed*)nullptr)},      {9, kind((IgcWorkEx_AttachFailed*)nullptr)},
    };
    for (Case const& k : cases) {
        IgcSmartPointer<TNode> n(new TNode);
        n->M_handleException(static_cast<IgcWork::FailType>(k.type), new IgcEx_LogicError("x", IGC_WHERE));
        ASSERT_TRUE(n->lastWork) << k.type;
        EXPECT_TRUE(k.isKind(n->lastWork.get())) << k.type;
        EXPECT_EQ(static_cast<int>(n->lastWork->failType()), k.type);
        EXPECT_EQ(static_cast<int>(n->lastType), k.type);
        EXPECT_STREQ(n->lastWork->what(), "Work graph failure.");
        EXPECT_STREQ(n->lastWork->where()->file(), IgcWhere::StaticNowhere()->file());
    }
}

TEST(IgcWorkException, AlreadySeenByRemembersEachIdentity)
{
    IgcSmartPointer<IgcWorkException> e(IgcWorkException::Create(IgcWork::FailRun, nullptr));
    EXPECT_FALSE(e->alreadySeenBy(3));
    EXPECT_FALSE(e->alreadySeenBy(4));
    EXPECT_TRUE(e->alreadySeenBy(3));
    EXPECT_TRUE(e->alreadySeenBy(4));
    EXPECT_FALSE(e->alreadySeenBy(5));
}

TEST(IgcWorkNode, DeliveredResultMakesTheNodeDoneAndTellsItsConsumers)
{
    Module mod(0);
    Drain drain;
    struct Taker : TNode {
        void deliverResult_(IgcWorkResultHolder* h) override { got = h; }
        IgcWorkResultHolder* got = nullptr;
    };
    IgcSmartPointer<Taker> s(new Taker);
    IgcSmartPointer<TNode> c(new TNode);
    IgcWorkSupplierList l;
    l.add(s.get());
    c->attachBatchList(l);
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(c->supplyNotDone(), 1);
    IgcSmartPointer<IgcWorkResultHolder> h(new IgcWorkResultHolder);
    std::thread t([&] { s->deliverResult(h.get()); });
    t.join();
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(s->got, h.get());
    EXPECT_EQ(s->X_state(), IgcCacheable::Done);
    EXPECT_EQ(s->runs.load(), 0);
    EXPECT_EQ(c->supplyNotDone(), 0);
}

// ---- dumps

std::vector<std::string> Lines(std::string const& s)
{
    std::vector<std::string> r;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);)
        r.push_back(line);
    return r;
}

std::string Prefix(std::string const& s, std::string const& p)
{
    return s.substr(0, std::min(s.size(), p.size()));
}

TEST(IgcWorkNode, TheDumpShowsItsLinesInOrderAndOnlyWhenSet)
{
    Module mod(0);
    Drain drain;
    std::vector<IgcSmartPointer<TNode>> s = {Leaf(), Leaf()};
    IgcSmartPointer<TNode> c(new TNode);
    {
        IgcWorkSupplierList l;
        for (auto& x : s)
            l.add(x.get());
        c->attachBatchList(l);
    }
    c->pri(Pri(2));
    {
        std::ostringstream os;
        os << *c;
        std::vector<std::string> const v = Lines(os.str());
        ASSERT_EQ(v.size(), 6u) << os.str();
        EXPECT_EQ(v[0], "workState    : Waiting");
        EXPECT_EQ(Prefix(v[1], "refs         : 1, "), "refs         : 1, ");
        EXPECT_EQ(v[2], "runsRemaining: 1");
        EXPECT_EQ(v[3], "suppliersLeft: 2 [batch]");
        std::ostringstream p;
        p << Pri(2);
        EXPECT_EQ(v[4], "intrinsicPri : " + p.str());
        EXPECT_EQ(Prefix(v[5], "purgePri     : "), "purgePri     : ");
    }
    // Not wanted after all: the suppliers stay attached and waiting.
    c->priReset();
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    IgcWorkNodeInfo_ info(c.get());
    c->test_getSuppliersConsumers(info);
    std::ostringstream os;
    os << info;
    std::vector<std::string> const v = Lines(os.str());
    ASSERT_GE(v.size(), 3u) << os.str();
    for (int i = 0; i < 2; ++i) {
        std::ostringstream e;
        e << "S" << std::left << std::setw(2) << i << static_cast<void const*>(s[i].get()) << ": "
          << "IgcWorkNodeTest::TNode";
        EXPECT_EQ(v[1 + i], e.str());
    }
    EXPECT_EQ(Prefix(v[3], "refs"), "refs");
    // The node's own dump has no list lines.
    std::ostringstream own;
    own << *c;
    EXPECT_EQ(own.str().find("\nS"), std::string::npos);
    EXPECT_EQ(own.str().find("\nC"), std::string::npos);
}

TEST(IgcWorkNode, TheDumpOfADoneFailedNodeAndItsConsumerLines)
{
    Module mod(0);
    Drain drain;
    IgcSmartPointer<TNode> s = Leaf(true);
    IgcSmartPointer<TNode> c(new TNode);
    IgcWorkSupplierList l;
    l.add(s.get());
    c->attachSerialList(l);
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    s->M_handleException(IgcWork::FailRun, new IgcEx_LogicError("x", IGC_WHERE));
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    IgcWorkNodeInfo_ info(s.get());
    s->test_getSuppliersConsumers(info);
    std::ostringstream os;
    os << info;
    std::vector<std::string> const v = Lines(os.str());
    ASSERT_GE(v.size(), 3u);
    EXPECT_EQ(v[0], "workState    : Done   [DISABLED!]");
    std::ostringstream e;
    e << "C" << std::left << std::setw(2) << 0 << static_cast<void const*>(c.get()) << ": IgcWorkNodeTest::TNode";
    EXPECT_EQ(v[1], e.str());
    EXPECT_EQ(Prefix(v[2], "refs         : "), "refs         : ");
    // The consumer: serial, one supply counted done (none left), one run to go.
    std::ostringstream oc;
    oc << *c;
    EXPECT_NE(oc.str().find("runsRemaining: 1\n"), std::string::npos);
    EXPECT_EQ(oc.str().find("suppliersLeft"), std::string::npos);
    EXPECT_NE(oc.str().find("workState    : Waiting   [DISABLED!]\n"), std::string::npos);
}

// A snapshot taken twice while a change runs without the lock.
void SnapshotsDuringAnUnlockedChange()
{
    Module mod(0);
    Drain drain;
    IgcLogEvent::Level(1);
    IgcLogEvent::Clear();
    IgcSmartPointer<TNode> s = Leaf();
    IgcSmartPointer<TNode> c(new TNode);
    IgcWorkSupplierList l;
    l.add(s.get());
    c->attachBatchList(l);
    {
        IgcWorkGraphLocker__ change;  // a change in progress without the lock
        for (int i = 0; i < 2; ++i) {
            IgcWorkNodeInfo_ info(c.get());
            c->test_getSuppliersConsumers(info);
            EXPECT_TRUE(info.suppliers.isEmpty());
        }
    }
    std::ostringstream os;
    IgcLogEvent::Dump(os);
    std::string const text = "Race condition in IgcWorkNode::test_getSuppliersConsumers!!";
    std::string const d = os.str();
    size_t const first = d.find(text);
    EXPECT_NE(first, std::string::npos) << d;
    EXPECT_EQ(d.find(text, first + 1), std::string::npos);
    IgcWorkNodeInfo_ info(c.get());
    c->test_getSuppliersConsumers(info);
    EXPECT_EQ(info.suppliers.count(), 1);
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
}

// Logged once a process: in a program run whole an earlier test may have.
TEST(IgcWorkNode, ASnapshotDuringAnUnlockedChangeLogsTheRaceOnce)
{
    IgcWorkTest::InANewProcess([] { SnapshotsDuringAnUnlockedChange(); });
}

// A node whose consumer list the test changes by hand, as a handler would.
struct ListNode : TNode {
    using IgcWorkNode::consumers;
};

// Changes racing the snapshot, each on its own node's list as handlers make
// them: a change of two entries inside one locker is wholly in a copy or
// wholly out of it; a snapshot that meets a change in progress copies nothing.
TEST(IgcWorkNode, ASnapshotRacingListChangesCopiesWholeChangesOnly)
{
    Module mod(0);
    Drain drain;
    constexpr int Changers = 4;
    IgcSmartPointer<TNode> x = Leaf();
    std::vector<IgcSmartPointer<ListNode>> nodes;
    for (int t = 0; t < Changers; ++t)
        nodes.emplace_back(new ListNode);
    std::atomic<bool> stop{false};
    std::vector<std::thread> changers;
    for (int t = 0; t < Changers; ++t)
        changers.emplace_back([&, t] {
            IgcWorkConsumerList& list = nodes[t]->consumers;
            while (!stop.load()) {
                IgcWorkConsumerNode* a;
                IgcWorkConsumerNode* b;
                {
                    IgcWorkGraphLocker__ change;
                    a = new IgcWorkConsumerNode(x.get(), IgcPri::Raw(0), 0);
                    list.addTail(a);
                    std::this_thread::yield();
                    b = new IgcWorkConsumerNode(x.get(), IgcPri::Raw(0), 0);
                    list.addTail(b);
                }
                IgcWorkGraphLocker__ change;
                delete a;
                std::this_thread::yield();
                delete b;
            }
        });
    for (int i = 0; i < 400; ++i) {
        IgcWorkNodeInfo_ info(nodes[i % Changers].get());
        nodes[i % Changers]->test_getSuppliersConsumers(info);
        int const n = info.consumers.count();
        ASSERT_TRUE(n == 0 || n == 2) << n;
        for (auto it = info.consumers.begin(); !it.isEnd(); ++it)
            EXPECT_EQ(it->node, x.get());
    }
    stop.store(true);
    for (auto& t : changers)
        t.join();
    // Quiet now: every snapshot copies.
    IgcWorkNodeInfo_ info(nodes[0].get());
    nodes[0]->test_getSuppliersConsumers(info);
    EXPECT_EQ(info.consumers.count(), 0);
}

// ---- theft

TEST(IgcWorkNode, ATheftMovesTheResultAndItsAccountingToTheThief)
{
    Module mod(0);
    Drain drain;
    IgcSmartPointer<TNode> v = Leaf();
    v->purgeable = true;
    v->pri(Pri(2));
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    ASSERT_EQ(v->X_state(), IgcCacheable::Done);
    IgcSmartPointer<IgcAllocator> const va = v->allocator();
    void* block = va->alloc_(4096);
    v->priReset();
    // Another consumer, attached and satisfied.
    IgcSmartPointer<TNode> o(new TNode);
    {
        IgcWorkSupplierList l;
        l.add(v.get());
        o->attachBatchList(l);
    }
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(o->supplyNotDone(), 0);
    bool stole = false;
    IgcSmartPointer<TNode> t(new TNode([&, first = true](TNode& self, Iter b, Iter e) mutable {
        if (first) {
            first = false;
            IgcWorkSupplierList l;
            l.add(v.get());
            self.attachBatchList(l);
        } else if (b != e) {
            stole = self.tryToSteal(b->obj_);
        }
        return IgcWorkNode::RunDone;
    }));
    t->pri(Pri(3));
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_TRUE(stole);
    EXPECT_EQ(t->stolen, v.get());
    EXPECT_EQ(t->allocator().get(), va.get());
    EXPECT_NE(v->allocator().get(), va.get());
    EXPECT_EQ(o->supplyNotDone(), 1);  // told SupplyIsNotDone; the thief is not
    EXPECT_EQ(t->X_state(), IgcCacheable::Done);
    EXPECT_NE(v->X_state(), IgcCacheable::Done);
    va->free_(block, 4096);
    // A second theft of a result that is not done fails.
    EXPECT_FALSE(v->X_attemptTheft(t.get()));
}

// Suppliers that finish in a scrambled order, some alone and some several
// at a time, with the consumer trying between them: each time it consumes
// the done ones in list order, one run each; notices that come while it has
// nothing left to ask are not lost, nor are suppliers attached between
// runs.
TEST(IgcWorkNode, ASerialNodeConsumesSuppliersInListOrderAsTheyFinish)
{
    Module mod(0);
    Drain drain;
    constexpr int N = 48;
    auto pending = [](TNode&, Iter, Iter) { return IgcWorkNode::RunPending; };
    std::vector<IgcSmartPointer<TNode>> s, late;
    for (int i = 0; i < N; ++i)
        s.emplace_back(new TNode(pending));
    for (int i = 0; i < 4; ++i)
        late.emplace_back(new TNode(pending));
    int runs = 0;
    IgcSmartPointer<TNode> c(new TNode([&](TNode& self, Iter b, Iter e) {
        ++runs;
        std::vector<IgcSmartPointer<TNode>> const* add = runs == 1 ? &s : runs == 10 ? &late : nullptr;
        if (add != nullptr) {
            IgcWorkSupplierList l;
            for (auto const& x : *add)
                l.add(x.get());
            self.attachSerialList(l);
        }
        (void)b;
        (void)e;
        return IgcWorkNode::RunDone;
    }));
    c->pri(Pri(3));
    StepAll();  // the suppliers' runs stay pending
    // Groups of suppliers finished together, the late ones among them.
    std::vector<std::vector<IgcWorkNode*>> groups;
    {
        std::vector<int> order(N);
        for (int i = 0; i < N; ++i)
            order[i] = (i * 29 + 7) % N;
        std::size_t k = 0;
        for (int g = 1; k < order.size(); g = g % 4 + 1) {
            std::vector<IgcWorkNode*> group;
            for (int j = 0; j < g && k < order.size(); ++j)
                group.push_back(s[order[k++]].get());
            groups.push_back(group);
        }
        groups.insert(groups.begin() + 9, {late[2].get(), late[0].get()});
        groups.push_back({late[3].get(), late[1].get()});
    }
    std::vector<IgcWorkNode*> attached;
    for (auto const& x : s)
        attached.push_back(x.get());
    std::vector<std::vector<IgcWorkNode*>> want = {{}};
    for (auto const& group : groups) {
        // Done together: consumed in the order of the list.
        for (IgcWorkNode* x : attached)
            for (IgcWorkNode* y : group)
                if (x == y)
                    want.push_back({x});
        if (want.size() >= 10 && attached.size() == s.size())
            for (auto const& x : late)
                attached.push_back(x.get());
        for (IgcWorkNode* y : group)
            y->postRunCompleted();
        StepAll();
    }
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(c->ranges, want);
    EXPECT_EQ(c->X_state(), IgcCacheable::Done);
    EXPECT_EQ(c->runsRemaining(), 0);
    EXPECT_TRUE(c->test_suppliers().isEmpty());
}

TEST(IgcWorkNode, ASerialNodeThatHasAskedEverySupplierLeftTriesAgainOnlyOnANotice)
{
    // Counts the tries: a run whose walk would find nothing is not queued.
    class Counting : public TNode {
    public:
        using TNode::TNode;
        void M_tryRun() override
        {
            ++tries;
            TNode::M_tryRun();
        }
        int tries = 0;  // handlers only
    };
    Module mod(0);
    Drain drain;
    auto pending = [](TNode&, Iter, Iter) { return IgcWorkNode::RunPending; };
    std::vector<IgcSmartPointer<TNode>> s;
    for (int i = 0; i < 3; ++i)
        s.emplace_back(new TNode(pending));
    IgcSmartPointer<Counting> c(new Counting(Attach(s, true)));
    c->pri(Pri(3));
    StepAll();  // attached, every supplier asked, none done
    int const before = c->tries;
    s[1]->postRunCompleted();
    StepAll();
    EXPECT_EQ(c->tries - before, 1);
    EXPECT_FALSE(c->L_isOnRunQ());
    s[2]->postRunCompleted();
    s[0]->postRunCompleted();
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(c->tries - before, 3);
    std::vector<std::vector<IgcWorkNode*>> const want = {{}, {s[1].get()}, {s[0].get()}, {s[2].get()}};
    EXPECT_EQ(c->ranges, want);
    EXPECT_EQ(c->X_state(), IgcCacheable::Done);
}

// ---- long lists and the anti-fake checks

TEST(IgcWorkNodeStress, ASerialListOf40000SuppliersGives40001Runs)
{
    Module mod(0);
    Drain drain;
    constexpr int N = 40000;
    IgcSmartPointer<TNode> c(new TNode([](TNode& self, Iter b, Iter e) {
        if (b == e && self.runs.load() == 1) {
            IgcWorkSupplierList l;
            for (int i = 0; i < N; ++i) {
                IgcSmartPointer<TNode> s = Leaf(true);
                l.add(s.get());
            }
            self.attachSerialList(l);
        }
        return IgcWorkNode::RunDone;
    }));
    c->pri(Pri(3));
    EXPECT_EQ(IgcWork::Test_StepLoop(), IgcWork::GraphDone);
    EXPECT_EQ(c->runs.load(), N + 1);
    EXPECT_EQ(c->X_state(), IgcCacheable::Done);
    EXPECT_EQ(c->runsRemaining(), 0);
    EXPECT_EQ(c->supplyNotDone(), 0);
}

TEST(IgcWorkNodeStress, BatchSuppliersRunInParallelOnWorkersNotOnTheWaitingThread)
{
    constexpr int N = 64;
    constexpr auto RunTime = std::chrono::milliseconds(20);
    std::atomic<int> inFlight{0}, highWater{0}, onMain{0};
    std::thread::id const mainId = std::this_thread::get_id();
    auto slow = [&](TNode&, Iter, Iter) {
        if (std::this_thread::get_id() == mainId)
            onMain.fetch_add(1);
        int const now = inFlight.fetch_add(1) + 1;
        int hw = highWater.load();
        while (now > hw && !highWater.compare_exchange_weak(hw, now)) {
        }
        std::this_thread::sleep_for(RunTime);
        inFlight.fetch_sub(1);
        return IgcWorkNode::RunDone;
    };
    Module mod(8);
    Drain drain;
    std::vector<IgcSmartPointer<TNode>> s;
    for (int i = 0; i < N; ++i)
        s.emplace_back(new TNode(slow));
    IgcSmartPointer<TNode> c(new TNode(Attach(s, false)));
    IgcWaiter w(c.get());
    bool ok;
    {
        Watchdog dog(120);
        ok = w.wait(Pri(3));
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(c->X_state(), IgcCacheable::Done);
    // Parallelism shows in the overlap of runs, not in wall time, which a
    // loaded machine stretches at will.
    int const processors = IgcWorkScheduler_Static::ProcessorCount();
    EXPECT_GE(highWater.load(), std::min(8, processors));
    EXPECT_EQ(onMain.load(), 0);
    ASSERT_EQ(c->runs.load(), 2);
    EXPECT_EQ(c->ranges[1].size(), static_cast<size_t>(N));
}

// A run that attaches a supplier and then waits, before it returns, until
// the supplier has run (in a semaphore, or in a blocking scope), with the
// monitor kept from waking anyone: the attachment its worker kept for the
// run's end is queued before the wait, and the other worker makes the
// supplier wanted and runs it.
TEST(IgcWorkNode, ARunThatWaitsAfterAttachingHasItsSupplierRunElsewhere)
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
    for (bool const scope : {false, true}) {
        SCOPED_TRACE(scope ? "in a blocking scope" : "in a semaphore");
        Module mod(2);
        IgcSemaphore ran(0);
        std::atomic<int> inTime{-1};
        IgcSmartPointer<TNode> s(new TNode([&](TNode&, Iter, Iter) {
            ran.post();
            return IgcWorkNode::RunDone;
        }));
        IgcWorkNode* const raw = s.get();
        IgcSmartPointer<TNode> c(new TNode([&, first = true](TNode& n, Iter b, Iter e) mutable {
            if (b != e || !first)
                return IgcWorkNode::RunDone;
            first = false;
            IgcWorkSupplierList l;
            l.add(raw);
            n.attachSerialList(l);
            if (scope) {
                IgcBlockingScope const waits;
                inTime.store(ran.wait(5000) ? 1 : 0);
            } else {
                inTime.store(ran.wait(5000) ? 1 : 0);
            }
            return IgcWorkNode::RunDone;
        }));
        ASSERT_TRUE(IgcWorkTest::WaitFor(IgcWorkTest::Settled, 10));
        IgcWaiter w(c.get());
        bool ok;
        {
            Watchdog dog(60);
            ok = w.wait(Pri(3));
        }
        EXPECT_TRUE(ok);
        EXPECT_EQ(inTime.load(), 1);
        EXPECT_EQ(s->runs.load(), 1);
        EXPECT_EQ(c->X_state(), IgcCacheable::Done);
    }
}

// A result is one-pass while every consumer it had was (down from a root
// that says so, as a save does); a consumer of another kind, or a stick from
// outside the graph, puts it under the cache's usual rules for good.
TEST(IgcWorkNode, OnePassMarksFollowTheConsumersAndAnyOtherUseEndsThemForGood)
{
    Module mod(0);
    Drain drain;
    IgcSmartPointer<TNode> const b = Leaf();
    IgcSmartPointer<TNode> const a(new TNode(Attach({b}, true)));
    IgcSmartPointer<TNode> const root(new TNode(Attach({a}, true)));
    root->markOnePass(true);
    root->pri(Pri(3));
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_TRUE(a->onePass());
    EXPECT_TRUE(b->onePass());
    // Released by their consumers: the marks stay as those left them.
    EXPECT_TRUE(a->test_consumers().isEmpty());
    EXPECT_TRUE(a->onePass());

    IgcSmartPointer<TNode> const other(new TNode(Attach({a}, true)));
    other->pri(Pri(3));
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_FALSE(a->onePass());
    EXPECT_TRUE(a->keepUse());
    // A one-pass consumer again does not bring the mark back.
    IgcSmartPointer<TNode> const again(new TNode(Attach({a}, true)));
    again->markOnePass(true);
    again->pri(Pri(3));
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_FALSE(a->onePass());

    IgcSticker hold;
    hold.stick(b.get(), Pri(3));
    EXPECT_FALSE(b->onePass());
}

// Below a one-pass root, its direct suppliers are read by it alone; what
// they read is read by another consumer, for good.
TEST(IgcWorkNode, WhatOnlyAOnePassRootReadsIsToldApartFromWhatItsSuppliersRead)
{
    Module mod(0);
    Drain drain;
    IgcSmartPointer<TNode> const b = Leaf();
    IgcSmartPointer<TNode> const a(new TNode(Attach({b}, true)));
    IgcSmartPointer<TNode> const root(new TNode(Attach({a}, true)));
    root->markOnePass(true);
    root->markOnePassRoot();
    root->pri(Pri(3));
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_TRUE(a->onePass());
    EXPECT_FALSE(a->readByOther());
    EXPECT_TRUE(b->onePass());
    EXPECT_TRUE(b->readByOther());
    // A second consumer below another root: a is read by another now.
    IgcSmartPointer<TNode> const other(new TNode(Attach({a}, true)));
    other->markOnePass(true);
    IgcSmartPointer<TNode> const root2(new TNode(Attach({other}, true)));
    root2->markOnePass(true);
    root2->markOnePassRoot();
    root2->pri(Pri(3));
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_TRUE(a->onePass());
    EXPECT_TRUE(a->readByOther());
}

}  // namespace
}  // namespace IgcWorkNodeTest

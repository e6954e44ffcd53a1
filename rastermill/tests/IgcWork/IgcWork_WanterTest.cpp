/*
 * Creates speculative wanters by hand and checks the queue they share: its order, its limits on
 * count and memory, and how entries leave it. Wish builds a wanter around one leaf node of a
 * chosen size, and the tests then read the process-wide Count and QueuedMem. Module(0) starts the
 * module without workers, so supplier work runs when a test calls StepAll.
 */
#include "IgcWorkNodeTestKit.h"

#include "IgcWork/IgcPurger.h"
#include "IgcWork/IgcWork_Wanter.h"

namespace IgcWorkNodeTest {
namespace {

using IgcWorkTest::Module;

// Passing keep gives the test its own reference to the supplier, so its runs and state can be read
// later. Create takes the suppliers out of the list, which is empty afterwards.
IgcSmartPointer<IgcWork_Wanter> Wish(IgcPri p, int size, std::vector<IgcSmartPointer<TNode>>* keep = nullptr)
{
    IgcSmartPointer<TNode> s = Leaf();
    s->size = size;
    if (keep != nullptr)
        keep->push_back(s);
    IgcWorkSupplierList l;
    l.add(s.get());
    IgcSmartPointer<IgcWork_Wanter> w = IgcWork_Wanter::Create(l, p);
    EXPECT_TRUE(l.isEmpty());
    return w;
}

// With a cache limit of 3000 the bound is 3000 * 1024 * 100 / 15 = 20480000 bytes, and at 40
// percent it falls to 7680000. Both settings are process-wide, so they are put back at the end.
TEST(IgcWork_Wanter, TheMemoryBoundIsTheCacheLimitTimesAHundredOverThePercentage)
{
    Module mod(0);
    double const old = ThePurger().kMemMax();
    ThePurger().kMemMax(3000);
    EXPECT_DOUBLE_EQ(IgcWork_Wanter::MemBound(), 3000.0 * 1024 * 100 / 15);
    IgcWork_SpeculativeMemPercentDefault(40);
    EXPECT_DOUBLE_EQ(IgcWork_Wanter::MemBound(), 3000.0 * 1024 * 100 / 40);
    IgcWork_SpeculativeMemPercentDefault(15);
    ThePurger().kMemMax(old);
}

// Each newcomer ages the wanters already queued. The first starts halfway up class 1, is still
// above fraction 0 after nine newcomers, reaches it at the tenth and stays there, never dropping
// into class 0.
TEST(IgcWork_Wanter, AgeingKeepsTheRank)
{
    Module mod(0);
    Drain drain;
    std::vector<IgcSmartPointer<IgcWork_Wanter>> all;
    all.push_back(Wish(Pri(1, 0x08000000), 0));  // 1.5
    for (int i = 1; i <= 15; ++i) {
        all.push_back(Wish(Pri(2, 0x0F000000), 0));
        if (i == 9) {
            EXPECT_GT(all[0]->pri(), Pri(1, 0));
        }
        if (i >= 10) {
            EXPECT_EQ(all[0]->pri(), Pri(1, 0)) << i;
        }
    }
    EXPECT_TRUE(all[0]->isQueued());
    EXPECT_EQ(IgcWork_Wanter::Count(), 16);
}

TEST(IgcWork_Wanter, The1001stWanterEvictsTheLowest)
{
    Module mod(0);
    Drain drain;
    std::vector<IgcSmartPointer<IgcWork_Wanter>> all;
    for (int i = 0; i < 1000; ++i)
        all.push_back(Wish(Pri(1, 0x0F000000), 0));
    EXPECT_EQ(IgcWork_Wanter::Count(), 1000);
    // Pri(2) lies above every class 1 priority, so the minimum found is that of a real wanter.
    IgcPri lowest = Pri(2);
    for (auto& w : all)
        lowest = std::min(lowest, w->pri());
    all.push_back(Wish(Pri(1, 0x0F000000), 0));
    EXPECT_EQ(IgcWork_Wanter::Count(), 1000);
    EXPECT_TRUE(all.back()->isQueued());
    int out = 0;
    for (auto& w : all) {
        if (!w->isQueued()) {
            ++out;
            EXPECT_EQ(w->pri().raw(), 0);  // reset: its demand is withdrawn
        } else {
            EXPECT_GE(w->pri(), lowest);
        }
    }
    // Exactly one wanter leaves, and it is not the newcomer. The lock is held for the walk because
    // it follows the queue's own links.
    EXPECT_EQ(out, 1);
    // The queue stays in order, highest first.
    IgcMutexLocker hold(IgcWork_Wanter::Lock_);
    IgcPri prev = Pri(2);
    for (auto* n = IgcWork_Wanter::L_q.firstNode(); n != IgcWork_Wanter::L_q.root(); n = n->nextNode()) {
        EXPECT_LE(n->element().pri(), prev);
        prev = n->element().pri();
    }
}

TEST(IgcWork_Wanter, AWanterLargerThanTheBoundEvictsTheLowerOnesThenItself)
{
    Module mod(0);
    Drain drain;
    double const old = ThePurger().kMemMax();
    ThePurger().kMemMax(15);  // bound: 102400 bytes
    // The two small wanters total 2000 bytes, well under 102400. The 200000 of the third exceed
    // the bound alone, so evicting the others cannot make room and the queue ends empty.
    IgcSmartPointer<IgcWork_Wanter> a = Wish(Pri(1, 100), 1000);
    IgcSmartPointer<IgcWork_Wanter> b = Wish(Pri(1, 200), 1000);
    EXPECT_EQ(IgcWork_Wanter::Count(), 2);
    EXPECT_EQ(IgcWork_Wanter::QueuedMem(), 2000);
    IgcSmartPointer<IgcWork_Wanter> big = Wish(Pri(3, 0), 200000);
    EXPECT_EQ(big->totalMem(), 200000);
    EXPECT_FALSE(a->isQueued());
    EXPECT_FALSE(b->isQueued());
    EXPECT_FALSE(big->isQueued());
    EXPECT_EQ(IgcWork_Wanter::Count(), 0);
    EXPECT_EQ(IgcWork_Wanter::QueuedMem(), 0);
    ThePurger().kMemMax(old);
}

TEST(IgcWork_Wanter, DestroyingAQueuedWanterLowersCountAndMemory)
{
    Module mod(0);
    Drain drain;
    IgcSmartPointer<IgcWork_Wanter> a = Wish(Pri(1, 100), 300);
    IgcSmartPointer<IgcWork_Wanter> b = Wish(Pri(1, 200), 500);
    EXPECT_EQ(IgcWork_Wanter::Count(), 2);
    EXPECT_EQ(IgcWork_Wanter::QueuedMem(), 800);
    // Dropping the reference destroys a while it is still queued, which must take its 300 bytes
    // off the total and leave b's 500.
    a = nullptr;
    EXPECT_EQ(IgcWork_Wanter::Count(), 1);
    EXPECT_EQ(IgcWork_Wanter::QueuedMem(), 500);
    b = nullptr;
    EXPECT_EQ(IgcWork_Wanter::Count(), 0);
    EXPECT_EQ(IgcWork_Wanter::QueuedMem(), 0);
}

TEST(IgcWork_Wanter, AWanterComputesItsSuppliersAndAResetOneIsDroppedByTheNext)
{
    Module mod(0);
    Drain drain;
    std::vector<IgcSmartPointer<TNode>> keep;
    IgcSmartPointer<IgcWork_Wanter> a = Wish(Pri(2, 100), 0, &keep);
    EXPECT_EQ(StepAll(), IgcWork::GraphDone);
    EXPECT_EQ(keep[0]->runs.load(), 1);
    EXPECT_EQ(keep[0]->X_state(), IgcCacheable::Done);
    // The reset wanter stays referenced by the test, so it is the next wanter's arrival that
    // removes it from the queue, not its destruction.
    a->priReset();
    IgcSmartPointer<IgcWork_Wanter> b = Wish(Pri(2, 100), 0, &keep);
    EXPECT_FALSE(a->isQueued());
    EXPECT_TRUE(b->isQueued());
    EXPECT_EQ(IgcWork_Wanter::Count(), 1);
}

}  // namespace
}  // namespace IgcWorkNodeTest

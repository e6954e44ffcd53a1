/*
 * Exercises the intrusive-style list template through int, double, unsigned long and a
 * destruction-counting type: building, removal, lookup, sorted insertion, sorting, merging and
 * clean-up. Two helpers read a list back, one as node pointers and one as values. Node pointers
 * matter where equal values must be told apart, since the tie order is part of what is pinned down
 * here. The value helper also walks backwards and compares the count, so each use of it checks the
 * links in both directions.
 */
#include "Igc/IgcList.h"

#include "Igc/IgcResourceAccounting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using IntList = IgcListT<int, IgcList_int__cmp>;
using DoubleList = IgcListT<double, IgcList_double__cmp>;
using ULongList = IgcListT<unsigned long, IgcList_unsigned_long__cmp>;

static_assert(std::bidirectional_iterator<IntList::IterConst>);

// Collects node addresses in list order; the walk relies on next() giving null after the last
// node.
template <class L>
std::vector<typename L::Node*> Nodes(L const& list)
{
    std::vector<typename L::Node*> out;
    for (auto* n = list.first(); n != nullptr; n = n->next())
        out.push_back(n);
    return out;
}

template <class L>
auto Values(L const& list)
{
    std::vector<std::remove_cvref_t<decltype(*list.begin())>> out(list.begin(), list.end());
    // The ring read backwards must agree.
    std::vector<std::remove_cvref_t<decltype(*list.begin())>> back;
    // The iterator steps back before it is read, because end() itself holds no value. On an empty
    // list begin equals end and the loop does not run.
    for (auto it = list.end(); it != list.begin();)
        back.push_back(*--it);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, out);
    EXPECT_EQ(list.count(), static_cast<int>(out.size()));
    return out;
}

// A value that counts its destructions.
struct Counted {
    static int Destroyed;
    int v = 0;
    Counted(int x) : v(x) {}
    Counted(Counted const&) = default;
    ~Counted() { ++Destroyed; }
};
int Counted::Destroyed = 0;

// An empty comparator is enough, as the test only adds and deletes, and members of a class
// template are compiled only when used.
struct Counted_cmp {};
using CountedList = IgcListT<Counted, Counted_cmp>;

TEST(IgcList, DestroyingDeletesEveryNodeIntoTheHeap)
{
    {
        CountedList warm;  // the heap's own start-up is not counted below
        warm.addTail(0);
    }
    for (int n : {0, 1, 5}) {
        SCOPED_TRACE(n);
        int32_t const heapBefore = IgcResourceAccounting::HeapObjects_.load();
        auto* list = new CountedList;
        for (int i = 0; i < n; ++i)
            list->addTail(i);
        // The rise is n and not n + 1: the nodes are counted, the list object itself is not.
        EXPECT_EQ(IgcResourceAccounting::HeapObjects_.load(), heapBefore + n);
        // Reset just before the delete, because each addTail(i) above also destroyed a temporary
        // Counted.
        Counted::Destroyed = 0;
        delete list;
        EXPECT_EQ(Counted::Destroyed, n);
        EXPECT_EQ(IgcResourceAccounting::HeapObjects_.load(), heapBefore);
    }
}

TEST(IgcList, AddRemoveAndFind)
{
    IntList list;
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_TRUE(list.begin() == list.end());
    EXPECT_TRUE(list.end().isEnd());

    auto* two = list.addTail(2);
    list.addHead(1);
    auto* four = list.addTail(4);
    list.insertBefore(3, four);
    // A null position appends at the tail, so the 5 lands after the 4.
    list.insertBefore(5, nullptr);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(list.find(4), four);
    EXPECT_EQ(list.find(9), nullptr);

    // The pointer returned by addTail stays usable after other nodes are inserted around it.
    list.removeNode(two);
    list.removeNode(list.last());
    EXPECT_EQ(Values(list), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(list.find(2), nullptr);

    list.clear();
    EXPECT_TRUE(list.isEmpty());
    list.addTail(7);  // usable again after clearing
    EXPECT_EQ(Values(list), (std::vector<int>{7}));
}

TEST(IgcList, SortedInsertPutsNewEqualValueInFront)
{
    ULongList list;
    for (unsigned long v : {3ul, 1ul, 2ul})
        list.insertSorted(v);
    EXPECT_EQ(Values(list), (std::vector<unsigned long>{1, 2, 3}));

    auto* firstTwo = list.find(2);
    // The new 2 goes in before the existing one, giving 1, new 2, old 2, 3; only the node
    // addresses can show this.
    auto* secondTwo = list.insertSorted(2);
    auto nodes = Nodes(list);
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[1], secondTwo);
    EXPECT_EQ(nodes[2], firstTwo);

    // Unsigned at full width: nothing truncated to 32 bits, nothing signed.
    ULongList wide;
    // Cut to 32 bits, 1ul << 32 would equal 0; read as signed, ULONG_MAX would be -1 and come
    // first. The shift needs a 64-bit unsigned long.
    for (unsigned long v : {ULONG_MAX, 1ul << 32, 5ul, 0ul, (1ul << 32) + 1})
        wide.insertSorted(v);
    EXPECT_EQ(Values(wide), (std::vector<unsigned long>{0, 5, 1ul << 32, (1ul << 32) + 1, ULONG_MAX}));
}

TEST(IgcList, SortFollowsTheQueueTieOrder)
{
    // `order` names the original positions in their sorted order.
    struct Case {
        std::vector<int> in;
        std::vector<int> order;
    };
    // Among equal values the one added later comes first: in {2, 1, 2} the order is position 1,
    // then 2, then 0. The row with INT_MIN and INT_MAX would expose a comparison by subtraction,
    // which overflows there.
    Case const cases[] = {
        {{}, {}},
        {{4}, {0}},
        {{2, 1, 2}, {1, 2, 0}},
        {{5, 5, 1}, {2, 1, 0}},
        {{1, 5, 5}, {0, 2, 1}},
        {{3, -1, INT_MIN, 2, INT_MAX, 0}, {2, 1, 5, 3, 0, 4}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        IntList list;
        std::vector<IntList::Node*> made;
        for (int v : c.in)
            made.push_back(list.addTail(v));
        list.sort();
        std::vector<IntList::Node*> want;
        for (int i : c.order)
            want.push_back(made[i]);
        // Comparing addresses also requires that sort() relinks the existing nodes and does not
        // swap values between them.
        EXPECT_EQ(Nodes(list), want);
    }
}

TEST(IgcList, DoublesSortAscending)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> d(-1e6, 1e6);
    DoubleList list;
    std::vector<double> want;
    for (int i = 0; i < 300; ++i) {
        // Indexes 0, 7, 14 and so on up to 294 give 43 copies of 0.5.
        double const v = i % 7 == 0 ? 0.5 : d(rng);  // some ties
        want.push_back(v);
        list.addTail(v);
    }
    // Close to 0.5 on purpose: a difference of 0.75 cut to an int would be 0 and make the two look
    // equal.
    list.addTail(-0.25);
    want.push_back(-0.25);
    list.sort();
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Values(list), want);

    // Merging two sorted lists through their queues.
    DoubleList a;
    DoubleList b;
    DoubleList out;
    for (double v : {-1.5, 0.0, 2.25})
        a.addTail(v);
    for (double v : {-2.0, 1.0})
        b.addTail(v);
    // Both inputs must already be sorted by the same comparison. The nodes move into out, which
    // leaves a and b empty.
    out.queue().takeMerge(a.queue(), b.queue(), out.cmp());
    EXPECT_TRUE(a.isEmpty());
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(Values(out), (std::vector<double>{-2.0, -1.5, 0.0, 1.0, 2.25}));
}

}  // namespace

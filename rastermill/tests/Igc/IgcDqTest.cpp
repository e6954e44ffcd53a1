/*
 * Checks an intrusive ring queue with small text scripts: a string such as "2a 1 2b" becomes
 * items, an operation relinks them, and the resulting order is compared with another string. Pool
 * owns the items while a queue merely links them, so tests that use both declare the pool first
 * and it outlives the queues. Names() turns a queue back into text and verifies the links in both
 * directions on the way, so an order check made through it also checks the ring. The last test
 * uses a separate element type that sits on two queues at once.
 */
#include "Igc/IgcDq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Items are written "5b": the leading digits are the key, the whole token
// names the node, so expected orders below name node identities.
struct Item;
struct Item_d {};

// Orders by key and treats equal keys as equivalent unless tieByAddress is set. The counter is
// reached through a pointer, so calls made on a copy of the comparator still add to the test's own
// variable.
struct ItemCmp {
    using Node = IgcDqNode<Item, ItemCmp, Item_d>;
    int* calls = nullptr;
    bool tieByAddress = false;
    // Only declared here: the body calls element() and reads the key, which needs the complete
    // Item, and Item in turn names this type in its base.
    int operator()(Node const& a, Node const& b) const;
};

struct Item : IgcDqNode<Item, ItemCmp, Item_d> {
    int key = 0;
    std::string name;
};

int ItemCmp::operator()(Node const& a, Node const& b) const
{
    if (calls != nullptr)
        ++*calls;
    int const ka = a.element().key;
    int const kb = b.element().key;
    if (ka != kb)
        return ka < kb;
    // With tieByAddress two distinct nodes are never equivalent, so a sorted result has exactly
    // one valid order. Without it a tie yields 0 both ways round.
    return tieByAddress && &a < &b;
}

using Queue = IgcDq<Item, ItemCmp, Item_d>;
using Node = Queue::Node;

// The range test below steps backwards from end(), which needs at least a bidirectional iterator.
static_assert(std::bidirectional_iterator<Queue::Iter>);

// Owns the items of a test; a deque keeps their addresses fixed.
struct Pool {
    std::deque<Item> items;

    Item* make(int key, std::string name)
    {
        Item& it = items.emplace_back();
        it.key = key;
        it.name = std::move(name);
        return &it;
    }

    // Creates the items without linking them. std::stoi stops at the first non-digit, so "5b"
    // gives key 5 and name "5b"; a token without leading digits would throw.
    std::vector<Item*> parse(std::string const& text)
    {
        std::vector<Item*> out;
        std::istringstream in(text);
        for (std::string tok; in >> tok;)
            out.push_back(make(std::stoi(tok), tok));
        return out;
    }

    // Appends in text order behind whatever the queue already holds.
    void fill(Queue& q, std::string const& text)
    {
        for (Item* it : parse(text))
            q.addTail(it);
    }
};

// The names along the queue, after checking the ring both ways.
std::string Names(Queue const& q)
{
    std::vector<Item*> fwd;
    // Starting at the root lets the first pass of the loop check the link between the root and the
    // first node like any other link.
    Node const* prev = q.root();
    for (Item* x = q.first(); x != nullptr; x = x->next()) {
        Node const* n = x;
        if (n->prevNode() != prev || prev->nextNode() != n)
            ADD_FAILURE() << "broken link before " << x->name;
        fwd.push_back(x);
        prev = n;
        // A damaged ring may loop without reaching the root again; the cap turns that into a
        // failure instead of an endless test.
        if (fwd.size() > 100000) {
            ADD_FAILURE() << "ring does not close";
            break;
        }
    }
    // For an empty queue prev is still the root here, so this checks that the root links to itself
    // in both directions.
    if (q.lastNode() != prev || prev->nextNode() != q.root())
        ADD_FAILURE() << "broken link at the root";
    std::vector<Item*> bwd;
    // Stops one element past the forward length: after 3 nodes forward, a backward walk that does
    // not end is cut at 4, which is enough to make the comparison fail.
    for (Item* x = q.last(); x != nullptr && bwd.size() <= fwd.size(); x = x->prev())
        bwd.push_back(x);
    std::reverse(bwd.begin(), bwd.end());
    if (bwd != fwd)
        ADD_FAILURE() << "backward walk differs from forward walk";
    if (q.count() != static_cast<int>(fwd.size()))
        ADD_FAILURE() << "count " << q.count() << " for " << fwd.size() << " nodes";
    if (q.isEmpty() != fwd.empty())
        ADD_FAILURE() << "isEmpty disagrees with the walk";

    std::string s;
    for (Item* x : fwd)
        s += (s.empty() ? "" : " ") + x->name;
    return s;
}

TEST(IgcDq, EmptyQueueIsItsOwnRing)
{
    Queue q;
    Node const* root = q.root();
    EXPECT_TRUE(root->isRoot());
    EXPECT_EQ(q.firstNode(), root);
    EXPECT_EQ(q.lastNode(), root);
    EXPECT_EQ(q.first(), nullptr);
    EXPECT_EQ(q.last(), nullptr);
    EXPECT_EQ(q.removeHead(), nullptr);
    EXPECT_EQ(q.begin(), q.end());
    EXPECT_EQ(Names(q), "");

    Item x;
    Node const& n = x;
    EXPECT_FALSE(n.isRoot());
    EXPECT_FALSE(x.isLinked());
    EXPECT_EQ(x.nextNode(), nullptr);
    EXPECT_EQ(x.prevNode(), nullptr);
    EXPECT_EQ(x.next(), nullptr);
    // Elem() maps both null and the root to null, which matches next() and prev() returning null
    // at the ends of the queue and on an unlinked node.
    EXPECT_EQ(Node::Elem(nullptr), nullptr);
    EXPECT_EQ(Node::Elem(q.root()), nullptr);
}

TEST(IgcDq, LinkOperations)
{
    Pool pool;
    Queue q;
    auto v = pool.parse("1 2 3 4 5");

    // Builds the queue out of order: "3", "1 3", "1 2 3", then 5 goes in before the root, which
    // means at the tail, and finally 4 in front of 5.
    q.addTail(v[2]);
    q.addHead(v[0]);
    q.insertBefore(v[1], v[2]);
    q.insertBefore(v[4], q.root());
    q.insertBefore(v[3], v[4]);
    EXPECT_EQ(Names(q), "1 2 3 4 5");
    EXPECT_TRUE(v[3]->isLinked());
    EXPECT_EQ(q.first(), v[0]);
    EXPECT_EQ(q.last(), v[4]);
    EXPECT_EQ(v[0]->prev(), nullptr);
    EXPECT_EQ(v[4]->next(), nullptr);

    // remove() needs no queue, only the node itself. It is tried on a middle node first, then on
    // the first and the last, whose neighbour is the root.
    v[2]->remove();
    EXPECT_FALSE(v[2]->isLinked());
    EXPECT_EQ(v[2]->prevNode(), nullptr);
    EXPECT_EQ(Names(q), "1 2 4 5");
    v[0]->remove();
    v[4]->remove();
    EXPECT_EQ(Names(q), "2 4");

    // Removing again, or a node never linked, touches nothing.
    v[2]->remove();
    Item lone;
    lone.remove();
    EXPECT_FALSE(lone.isLinked());
    EXPECT_EQ(Names(q), "2 4");

    EXPECT_EQ(q.removeHead(), v[1]);
    EXPECT_FALSE(v[1]->isLinked());
    EXPECT_EQ(q.removeHead(), v[3]);
    EXPECT_EQ(Names(q), "");
}

TEST(IgcDq, CopiedNodeStartsUnlinkedAndAssignmentKeepsPlace)
{
    Pool pool;
    Queue q;
    pool.fill(q, "1 2");
    // Links must not be copied: the copy would point into the ring while its supposed neighbours
    // still pointed at the original.
    Item copy = *q.first();
    EXPECT_FALSE(copy.isLinked());
    EXPECT_EQ(copy.name, "1");

    // Assignment replaces key and name but leaves the target's links alone, so the queue then
    // reads "1 1" and still has two nodes.
    Item* second = q.last();
    *second = copy;
    EXPECT_EQ(second->name, "1");
    EXPECT_EQ(q.count(), 2);
    EXPECT_EQ(q.last(), second);
}

TEST(IgcDq, TakeRunMovesConsecutiveNodesToTail)
{
    // The run is half-open, [from, to). In the first case indices 1 to 4 move 2, 3 and 4, and 5
    // stays behind; equal indices move nothing.
    struct Case {
        const char* src;
        int from;
        int to;  // index of the end node; the source's size means its root
        const char* dst;
        const char* srcAfter;
        const char* dstAfter;
    };
    Case const cases[] = {
        {"1 2 3 4 5", 1, 4, "7 8", "1 5", "7 8 2 3 4"},
        {"1 2 3", 0, 3, "", "", "1 2 3"},
        {"1 2 3", 2, 3, "9", "1 2", "9 3"},
        {"1 2 3", 1, 1, "9", "1 2 3", "9"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.src) + " [" + std::to_string(c.from) + "," +
                     std::to_string(c.to) + ") to " + c.dst);
        Pool pool;
        Queue src;
        Queue dst;
        pool.fill(dst, c.dst);
        auto v = pool.parse(c.src);
        for (Item* x : v)
            src.addTail(x);
        // Maps the index one past the last item to the source's root, the end marker for a run
        // that reaches the tail.
        auto at = [&](int i) -> Node* {
            return i == static_cast<int>(v.size()) ? src.root() : v[i];
        };
        dst.takeRun(at(c.from), at(c.to));
        EXPECT_EQ(Names(src), c.srcAfter);
        EXPECT_EQ(Names(dst), c.dstAfter);
    }
}

TEST(IgcDq, IteratorsDelimitRanges)
{
    Pool pool;
    Queue q;
    pool.fill(q, "4 8 15 16 23 42");
    std::string keys;
    for (Item& x : q)
        keys += std::to_string(x.key) + ",";
    EXPECT_EQ(keys, "4,8,15,16,23,42,");

    // The range starts at 8 and ends before 23, leaving 8, 15 and 16. Key 4 is in the queue but
    // outside the range, so the second search has to return `to`.
    Queue::Iter from = std::next(q.begin());
    Queue::Iter to = std::prev(q.end(), 2);
    EXPECT_EQ(std::distance(from, to), 3);
    auto hit = std::find_if(from, to, [](Item const& x) { return x.key > 10; });
    EXPECT_EQ(hit->name, "15");
    EXPECT_EQ(std::find_if(from, to, [](Item const& x) { return x.key == 4; }), to);
    EXPECT_TRUE(q.end().isEnd());
    EXPECT_FALSE(from.isEnd());
}

// Where tied nodes end up is fixed by the split and merge steps.
TEST(IgcDq, SortSmallQueuesExactOrder)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // The sort is not stable: "5a 5b" comes out as "5b 5a". Code that needs arrival order among
    // equal keys cannot rely on it; a change to the split or merge steps may show up here first.
    Case const cases[] = {
        {"", ""},
        {"7", "7"},
        {"1 2", "1 2"},
        {"2 1", "1 2"},
        {"5a 5b", "5b 5a"},
        {"5a 5b 1", "1 5b 5a"},
        {"5a 1 5b", "1 5b 5a"},
        {"1 5a 5b", "1 5b 5a"},
        {"3 1 2", "1 2 3"},
        {"1a 1b 1c", "1a 1c 1b"},
        {"3a 3b 3c 3d", "3b 3a 3d 3c"},
        {"1a 2 1b 3", "1a 1b 2 3"},
        {"4 3 2 1", "1 2 3 4"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.in);
        Pool pool;
        Queue q;
        pool.fill(q, c.in);
        q.sort(ItemCmp{}, q.count());
        EXPECT_EQ(Names(q), c.out);
    }
}

TEST(IgcDq, SortMatchesIndependentOrder)
{
    // A fixed seed makes a failing run repeatable.
    std::mt19937 rng(20240611);
    std::vector<int> sizes;
    for (int n = 0; n <= 40; ++n)
        sizes.push_back(n);
    // Sizes just below, at and just above a power of two, plus larger ones; 4097 is one more than
    // 4096.
    sizes.insert(sizes.end(), {63, 64, 65, 1000, 4097});

    for (int n : sizes) {
        for (bool tieByAddress : {false, true}) {
            SCOPED_TRACE("n=" + std::to_string(n) + (tieByAddress ? " by address" : ""));
            Pool pool;
            Queue q;
            std::vector<Item*> items;
            // The key range is kept small to force ties: 40 items draw from the 11 keys 0 to 10,
            // so some keys must repeat.
            std::uniform_int_distribution<int> key(0, std::max(1, n / 4));
            for (int i = 0; i < n; ++i) {
                Item* x = pool.make(key(rng), std::to_string(i));
                items.push_back(x);
                q.addTail(x);
            }
            int calls = 0;
            ItemCmp cmp{&calls, tieByAddress};
            q.sort(cmp, n);

            std::vector<Item*> got;
            for (Item& x : q)
                got.push_back(&x);
            ASSERT_EQ(got.size(), items.size());
            // A total order allows an exact comparison with std::sort. With open ties only the key
            // order can be checked, and comparing the pointers as sorted sets then shows that no
            // node was lost or duplicated.
            if (tieByAddress) {
                std::sort(items.begin(), items.end(), [](Item* a, Item* b) {
                    return a->key != b->key ? a->key < b->key : a < b;
                });
                EXPECT_EQ(got, items);
            } else {
                EXPECT_TRUE(std::is_sorted(got.begin(), got.end(),
                                           [](Item* a, Item* b) { return a->key < b->key; }));
                std::vector<Item*> a = got;
                std::sort(a.begin(), a.end());
                std::sort(items.begin(), items.end());
                EXPECT_EQ(a, items);
            }
            // Called for its link checks alone; the text is not needed.
            Names(q);
            // O(n log n) comparisons: a generous bound that an accidental
            // quadratic step would break.
            int log2n = 0;
            // Rounds the logarithm up: n = 1000 gives 10 and a bound of 60002 calls. For n of 0 or
            // 1 it stays 0, and the bound is 2.
            while ((1 << log2n) < n)
                ++log2n;
            EXPECT_LE(calls, 6 * n * log2n + 2);
        }
    }
}

TEST(IgcDq, TakeMergeOrder)
{
    struct Case {
        const char* target;
        const char* a;
        const char* b;
        const char* out;
        // Counts are pinned where a range is empty (0 calls), where a can go whole before b (1)
        // and where b goes whole before a (2). Interleaving cases fix the order alone.
        int calls;  // -1: not checked
    };
    // The target's own nodes are neither compared nor moved: "9 0" stays in front although it is
    // unsorted. The caller therefore has to make sure that the merged part fits behind them.
    Case const cases[] = {
        {"", "", "", "", 0},
        {"", "", "1 2", "1 2", 0},
        {"", "1 2", "", "1 2", 0},
        {"9", "", "3 1", "9 3 1", 0},  // appended as it stands
        // Non-interleaving ranges are appended whole.
        {"", "1 2", "3 4", "1 2 3 4", 1},
        {"", "3 4", "1 2", "1 2 3 4", 2},
        {"9 0", "1 2", "3", "9 0 1 2 3", 1},
        {"", "2a", "2b", "2a 2b", 1},
        // First of a tied with last of b: all of b goes in front.
        {"", "5a", "1 5b", "1 5b 5a", 2},
        // Tied heads alternate, a's first.
        {"", "1a 1b 2", "1c 3", "1a 1c 1b 2 3", -1},
        {"", "1a 1b 3", "1c 1d 2", "1a 1c 1b 1d 2 3", -1},
        {"", "1 3 5 7", "2 4 6 8", "1 2 3 4 5 6 7 8", -1},
        {"", "1 2 3 7 8", "4 5 9", "1 2 3 4 5 7 8 9", -1},
        {"0", "2 5 6", "1 3 4 7", "0 1 2 3 4 5 6 7", -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string("[") + c.target + "] + [" + c.a + "] + [" + c.b + "]");
        Pool pool;
        Queue t;
        Queue a;
        Queue b;
        pool.fill(t, c.target);
        pool.fill(a, c.a);
        pool.fill(b, c.b);
        int calls = 0;
        t.takeMerge(a, b, ItemCmp{&calls});
        EXPECT_EQ(Names(t), c.out);
        // Both sources must end up as valid empty rings, which Names() verifies, not just lose
        // their nodes.
        EXPECT_EQ(Names(a), "");
        EXPECT_EQ(Names(b), "");
        if (c.calls >= 0) {
            EXPECT_EQ(calls, c.calls);
        }
    }
}

TEST(IgcDq, Reverse)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Reversal goes by position and uses no comparator, so tied nodes swap as well: "2 2b" becomes
    // "2b 2".
    Case const cases[] = {{"", ""}, {"1", "1"}, {"1 2 3", "3 2 1"}, {"1 2 2b 4", "4 2b 2 1"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.in);
        Pool pool;
        Queue q;
        pool.fill(q, c.in);
        q.reverse();
        EXPECT_EQ(Names(q), c.out);
    }
}

TEST(IgcDq, SiftOnUnlinkedOrOnlyNodeStopsAtOnce)
{
    // The count must stay 0: the comparator calls element() on both arguments, so the root, which
    // stands for no element, must not be passed to it.
    int calls = 0;
    ItemCmp cmp{&calls};
    Item lone;
    lone.siftUp(cmp);
    lone.siftDown(cmp);
    EXPECT_FALSE(lone.isLinked());

    Pool pool;
    Queue q;
    pool.fill(q, "5");
    q.first()->siftUp(cmp);
    q.first()->siftDown(cmp);
    EXPECT_EQ(Names(q), "5");
    EXPECT_EQ(calls, 0);
}

// Sorted insertion: tail + siftUp is first in, first out among equals;
// head + siftDown is last in, first out.
TEST(IgcDq, SortedInsertionBySifting)
{
    enum Way { TailUp, HeadDown };
    struct Case {
        Way way;
        const char* arrivals;
        const char* out;
    };
    // Each sift relies on the rest of the queue being sorted already. When 2b arrives at "1a 2a",
    // siftUp from the tail leaves it behind 2a, while siftDown from the head passes 1a and stops
    // in front of 2a.
    Case const cases[] = {
        {TailUp, "2a 1a 2b 1b 3 2c", "1a 1b 2a 2b 2c 3"},
        {HeadDown, "2a 1a 2b 1b 3 2c", "1b 1a 2c 2b 2a 3"},
        {TailUp, "5 4 3 2 1", "1 2 3 4 5"},
        {HeadDown, "1 2 3 4 5", "1 2 3 4 5"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.way == TailUp ? "tail+siftUp " : "head+siftDown ") +
                     c.arrivals);
        Pool pool;
        Queue q;
        for (Item* x : pool.parse(c.arrivals)) {
            if (c.way == TailUp) {
                q.addTail(x);
                x->siftUp(ItemCmp{});
            } else {
                q.addHead(x);
                x->siftDown(ItemCmp{});
            }
        }
        EXPECT_EQ(Names(q), c.out);
    }
}

// A node whose key changed is put back by sifting, and stops in front of
// (siftDown) or behind (siftUp) the nodes now equivalent to it.
TEST(IgcDq, SiftPutsBackRekeyedNode)
{
    struct Case {
        const char* in;
        int index;
        int newKey;
        bool up;
        const char* out;
    };
    // Names keep the old token after the key changes, so "4x" has key 2 when it passes 3 and stops
    // behind 2a. In the last case the queue is left unsorted: the caller has to pick the direction
    // that fits the change.
    Case const cases[] = {
        {"1 2a 3 4x", 3, 2, true, "1 2a 4x 3"},
        {"1x 2a 3 4", 0, 3, false, "2a 1x 3 4"},
        {"1x 2 3", 0, 9, false, "2 3 1x"},
        {"1 2 3x", 2, 0, true, "3x 1 2"},
        {"1 2x 3", 1, 0, false, "1 2x 3"},  // wrong way: no move
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.in) + (c.up ? " up" : " down"));
        Pool pool;
        Queue q;
        auto v = pool.parse(c.in);
        for (Item* x : v)
            q.addTail(x);
        v[c.index]->key = c.newKey;
        if (c.up)
            v[c.index]->siftUp(ItemCmp{});
        else
            v[c.index]->siftDown(ItemCmp{});
        EXPECT_EQ(Names(q), c.out);
    }
}

// One element on two queues through two tags; the second node base sits
// at a non-zero offset, so reaching the element needs the real downcast.
struct Work;
struct WorkRun_d {};
struct WorkFinalize_d {};
struct WorkCmp {
    int operator()(IgcDqNode<Work, WorkCmp, WorkRun_d> const& a,
                   IgcDqNode<Work, WorkCmp, WorkRun_d> const& b) const;
};
// Has no call operator, which is enough for a queue that is never sorted, merged or sifted.
struct Work_d_cmp {};
struct WorkPayload {
    int pri = 0;
};
struct Work : WorkPayload,
              IgcDqNode<Work, WorkCmp, WorkRun_d>,
              IgcDqNode<Work, Work_d_cmp, WorkFinalize_d> {};
int WorkCmp::operator()(IgcDqNode<Work, WorkCmp, WorkRun_d> const& a,
                        IgcDqNode<Work, WorkCmp, WorkRun_d> const& b) const
{
    // Greater-than puts the highest pri first, the reverse of ItemCmp's order.
    return a.element().pri > b.element().pri;
}
using RunQ = IgcDq<Work, WorkCmp, WorkRun_d>;
using FinQ = IgcDq<Work, Work_d_cmp, WorkFinalize_d>;
using RunNode = RunQ::Node;
using FinNode = FinQ::Node;

TEST(IgcDq, ElementOnTwoQueuesThroughTwoTags)
{
    Work w[3];
    RunQ run;
    FinQ fin;
    // The run queue gets 0, 1, 2 and needs the sort to become 2, 1, 0; the other queue reaches the
    // same order by inserting at the head.
    for (int i = 0; i < 3; ++i) {
        w[i].pri = i;
        run.addTail(&w[i]);
        fin.addHead(&w[i]);
    }
    run.sort(WorkCmp{}, run.count());

    std::vector<Work*> r;
    std::vector<Work*> f;
    for (Work& x : run)
        r.push_back(&x);
    for (Work& x : fin)
        f.push_back(&x);
    std::vector<Work*> const want{&w[2], &w[1], &w[0]};
    EXPECT_EQ(r, want);
    EXPECT_EQ(f, want);

    // The cast picks one of the two node bases, as a plain w[1].remove() would be ambiguous. Only
    // the run links are cut, so w[2] is now followed by w[0] on one queue and still by w[1] on the
    // other.
    static_cast<RunNode&>(w[1]).remove();
    EXPECT_FALSE(static_cast<RunNode&>(w[1]).isLinked());
    EXPECT_TRUE(static_cast<FinNode&>(w[1]).isLinked());
    EXPECT_EQ(run.count(), 2);
    EXPECT_EQ(fin.count(), 3);
    EXPECT_EQ(static_cast<RunNode&>(w[2]).next(), &w[0]);
    EXPECT_EQ(static_cast<FinNode&>(w[2]).next(), &w[1]);
    EXPECT_EQ(static_cast<FinNode&>(w[1]).element().pri, 1);
    EXPECT_EQ(fin.last(), &w[0]);
}

}  // namespace

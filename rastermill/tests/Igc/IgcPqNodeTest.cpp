#include "Igc/IgcPqNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// A job with a priority and a precision byte, ordered like the purger's
// cacheables: the lower priority above, on equal priorities the lower or
// equal byte above (so equal jobs may stand above each other).
struct Job;
struct Job_d {};

struct JobCmp {
    using Node = IgcPqNode<Job, JobCmp, Job_d>;
    int operator()(Node const& a, Node const& b) const;
};

struct Job : IgcPqNode<Job, JobCmp, Job_d> {
    int pri = 0;
    std::uint8_t prec = 0;
    std::string name;
};

using Node = JobCmp::Node;

int JobCmp::operator()(Node const& a, Node const& b) const
{
    Job const& x = a.element();
    Job const& y = b.element();
    return x.pri < y.pri || (x.pri == y.pri && x.prec <= y.prec);
}

std::pair<int, int> Key(Job const& j) { return {j.pri, j.prec}; }

// The heap and the jobs of a test; a deque keeps the jobs' addresses fixed.
struct Heap {
    Node holder;
    std::deque<Job> jobs;
    JobCmp cmp;

    Job* make(int pri, std::string name = {}, std::uint8_t prec = 0)
    {
        Job& j = jobs.emplace_back();
        j.pri = pri;
        j.prec = prec;
        j.name = std::move(name);
        return &j;
    }

    Node* top() const { return holder.right; }

    // The owner's step for an empty heap, add otherwise.
    void add(Job* j)
    {
        if (holder.right == nullptr) {
            holder.right = j;
            j->parent = &holder;
            j->count = 1;
        } else {
            holder.right->add(j, cmp);
        }
    }
};

// Checks links, counts and heap order below n; returns the subtree's nodes.
int Check(Node const* n, Node const* parent, JobCmp const& cmp, std::set<Node const*>& seen)
{
    if (n == nullptr)
        return 0;
    if (!seen.insert(n).second) {
        ADD_FAILURE() << "node reached twice";
        return 0;
    }
    if (n->parent != parent)
        ADD_FAILURE() << n->element().name << ": parent link broken";
    for (Node const* c : {n->left, n->right})
        if (c != nullptr && cmp(*n, *c) == 0)
            ADD_FAILURE() << n->element().name << " may not stand above " << c->element().name;
    int const size = 1 + Check(n->left, n, cmp, seen) + Check(n->right, n, cmp, seen);
    if (n->count != size)
        ADD_FAILURE() << n->element().name << ": count " << n->count << " for " << size << " nodes";
    return size;
}

void CheckHeap(Heap const& h, std::set<Node const*> const& expected)
{
    EXPECT_EQ(h.holder.parent, nullptr);
    EXPECT_EQ(h.holder.left, nullptr);
    std::set<Node const*> seen;
    Check(h.top(), &h.holder, h.cmp, seen);
    EXPECT_EQ(seen, expected);
}

void ExpectOut(Node const* n)
{
    EXPECT_EQ(n->parent, nullptr);
    EXPECT_EQ(n->left, nullptr);
    EXPECT_EQ(n->right, nullptr);
    EXPECT_EQ(n->count, 0);
}

TEST(IgcPqNode, ThreeRisingPrioritiesFillRightThenLeft)
{
    Heap h;
    Job* a = h.make(1, "a");
    Job* b = h.make(2, "b");
    Job* c = h.make(3, "c");
    ExpectOut(a);
    h.add(a);
    h.add(b);
    h.add(c);
    EXPECT_EQ(h.top(), a);
    EXPECT_EQ(a->right, b);
    EXPECT_EQ(a->left, c);
    EXPECT_EQ(a->count, 3);
    EXPECT_EQ(b->count, 1);
    EXPECT_EQ(c->count, 1);
    CheckHeap(h, {a, b, c});
}

TEST(IgcPqNode, NewNodeEqualToTopBecomesTop)
{
    Heap h;
    Job* old = h.make(4, "old", 2);
    Job* eq = h.make(4, "eq", 2);
    h.add(old);
    h.add(eq);
    EXPECT_EQ(h.top(), eq);
    EXPECT_EQ(eq->parent, &h.holder);
    EXPECT_EQ(eq->right, old);
    EXPECT_EQ(old->parent, eq);
    EXPECT_EQ(eq->count, 2);
    EXPECT_EQ(old->count, 1);

    // A lower precision byte is below; it does not displace the top.
    Job* finer = h.make(4, "finer", 3);
    h.add(finer);
    EXPECT_EQ(h.top(), eq);
    EXPECT_EQ(eq->left, finer);
    CheckHeap(h, {old, eq, finer});
}

TEST(IgcPqNode, OperationsOutsideAHeapDoNothing)
{
    Heap h;
    Job* lone = h.make(1, "lone");
    lone->detach(h.cmp);
    lone->siftUp(h.cmp);
    lone->siftDown(h.cmp);
    lone->swapParent();
    ExpectOut(lone);

    // Null takes nothing out.
    h.add(lone);
    EXPECT_EQ(lone->swapExternal(nullptr), nullptr);
    EXPECT_EQ(h.top(), lone);
    EXPECT_EQ(lone->count, 1);

    // The top neither rises above the holder nor trades places with it.
    lone->siftUp(h.cmp);
    lone->swapParent();
    EXPECT_EQ(h.top(), lone);
    EXPECT_EQ(lone->parent, &h.holder);

    lone->detach(h.cmp);
    EXPECT_EQ(h.top(), nullptr);
    ExpectOut(lone);
}

TEST(IgcPqNode, HolderCountIsLeftAlone)
{
    Heap h;
    h.holder.count = INT32_MIN;  // never read; must never be stepped either
    std::vector<Job*> v;
    for (int p : {3, 1, 2, 5, 4})
        v.push_back(h.make(p, std::to_string(p)));
    for (Job* j : v)
        h.add(j);
    v[2]->detach(h.cmp);  // an inner node
    while (h.top() != nullptr)
        h.top()->detach(h.cmp);
    EXPECT_EQ(h.holder.count, INT32_MIN);
}

TEST(IgcPqNode, TiesGoAsDescribed)
{
    // A top with a left and a right child; the top is then re-keyed and sunk
    // or detached, or the left child re-keyed and raised.
    struct Case {
        const char* what;
        int leftPri;
        int rightPri;
        int newTopPri;  // re-key of the top before siftDown; 0 = detach it
        char newTop;    // 't', 'l' or 'r': who ends on top
    };
    Case const cases[] = {
        {"sift, left lower", 3, 5, 9, 'l'},
        {"sift, right lower", 5, 3, 9, 'r'},
        {"sift, equal children: left", 4, 4, 9, 'l'},
        {"sift, top equal to the left: passed", 4, 6, 4, 'l'},
        {"sift, top equal to both: left", 4, 4, 4, 'l'},
        {"sift, top still lowest", 4, 4, 2, 't'},
        {"detach, left lower", 3, 5, 0, 'l'},
        {"detach, right lower", 5, 3, 0, 'r'},
        {"detach, equal children: left", 4, 4, 0, 'l'},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Heap h;
        Job* top = h.make(1, "top");
        Job* right = h.make(c.rightPri, "right");
        Job* left = h.make(c.leftPri, "left");
        h.add(top);
        h.add(right);
        h.add(left);
        ASSERT_EQ(top->left, left);
        ASSERT_EQ(top->right, right);
        if (c.newTopPri == 0) {
            top->detach(h.cmp);
            ExpectOut(top);
            CheckHeap(h, {left, right});
        } else {
            top->pri = c.newTopPri;
            top->siftDown(h.cmp);
            CheckHeap(h, {top, left, right});
        }
        Node* const expected = c.newTop == 'l' ? left : c.newTop == 'r' ? right : top;
        EXPECT_EQ(h.top(), expected);
    }

    // siftUp passes an equal parent.
    Heap h;
    Job* top = h.make(1, "top");
    Job* right = h.make(2, "right");
    Job* left = h.make(3, "left");
    h.add(top);
    h.add(right);
    h.add(left);
    left->pri = 1;
    left->siftUp(h.cmp);
    EXPECT_EQ(h.top(), left);
    EXPECT_EQ(left->left, top);
    EXPECT_EQ(left->right, right);
    CheckHeap(h, {top, left, right});
}

TEST(IgcPqNode, SwapExternalPutsOutsiderInPlace)
{
    Heap h;
    std::vector<Job*> v;
    for (int p = 1; p <= 5; ++p)
        v.push_back(h.make(p, std::to_string(p)));
    for (Job* j : v)
        h.add(j);
    // 1 on top, 2 right with 4 right below it, 3 left with 5 right below.
    Job* inner = v[1];
    ASSERT_EQ(inner->parent, v[0]);
    Node* const l = inner->left;
    Node* const r = inner->right;
    int const cnt = inner->count;

    Job* outsider = h.make(2, "outsider");
    EXPECT_EQ(inner->swapExternal(outsider), inner);
    ExpectOut(inner);
    EXPECT_EQ(outsider->parent, v[0]);
    EXPECT_EQ(v[0]->right, outsider);
    EXPECT_EQ(outsider->left, l);
    EXPECT_EQ(outsider->right, r);
    EXPECT_EQ(outsider->count, cnt);
    CheckHeap(h, {v[0], outsider, v[2], v[3], v[4]});

    // At the top, the holder's link follows.
    Job* newTop = h.make(0, "newTop");
    EXPECT_EQ(v[0]->swapExternal(newTop), v[0]);
    EXPECT_EQ(h.top(), newTop);
    CheckHeap(h, {newTop, outsider, v[2], v[3], v[4]});
}

TEST(IgcPqNode, AddsAloneKeepTheShapeBalanced)
{
    // Positions keep their counts whatever is displaced, so after adds alone
    // every right subtree holds as many nodes as its left one, or one more.
    std::mt19937 rng(7);
    Heap h;
    std::set<Node const*> in;
    for (int i = 0; i < 200; ++i) {
        Job* j = h.make(static_cast<int>(rng() % 10), std::to_string(i));
        h.add(j);
        in.insert(j);
    }
    CheckHeap(h, in);
    for (Job const& j : h.jobs) {
        int const l = j.left ? j.left->count : 0;
        int const r = j.right ? j.right->count : 0;
        EXPECT_TRUE(r - l == 0 || r - l == 1) << j.name << ": left " << l << ", right " << r;
    }
}

TEST(IgcPqNode, RandomOperationsMatchAReference)
{
    std::mt19937 rng(20240611);
    Heap h;
    for (int i = 0; i < 64; ++i)
        h.make(0, "j" + std::to_string(i));
    std::vector<Job*> all;
    for (Job& j : h.jobs)
        all.push_back(&j);
    std::set<Node const*> in;  // the reference: which jobs are in the heap

    auto rekey = [&](Job* j) {
        j->pri = static_cast<int>(rng() % 8);  // few values, many ties
        j->prec = static_cast<std::uint8_t>(rng() % 2);
    };
    auto minKey = [&] {
        std::pair<int, int> m{INT_MAX, INT_MAX};
        for (Node const* n : in)
            m = std::min(m, Key(n->element()));
        return m;
    };

    for (int step = 0; step < 4000; ++step) {
        Job* j = all[rng() % all.size()];
        bool const isIn = in.count(j) != 0;
        unsigned const op = rng() % 4;
        if (!isIn) {
            rekey(j);
            h.add(j);
            in.insert(j);
        } else if (op == 0) {
            j->detach(h.cmp);
            ExpectOut(j);
            in.erase(j);
        } else if (op == 1) {
            Node* const t = h.top();
            t->detach(h.cmp);
            in.erase(t);
        } else {
            // Touched: re-keyed, then put back as the owner does.
            rekey(j);
            j->siftUp(h.cmp);
            j->siftDown(h.cmp);
        }
        SCOPED_TRACE("step " + std::to_string(step));
        CheckHeap(h, in);
        if (!in.empty()) {
            ASSERT_EQ(Key(h.top()->element()), minKey());
        }
        if (::testing::Test::HasFailure())
            break;
    }

    // Draining from the top yields the keys in ascending order.
    std::vector<std::pair<int, int>> want;
    for (Node const* n : in)
        want.push_back(Key(n->element()));
    std::sort(want.begin(), want.end());
    std::vector<std::pair<int, int>> got;
    while (h.top() != nullptr) {
        Node* t = h.top();
        got.push_back(Key(t->element()));
        t->detach(h.cmp);
    }
    EXPECT_EQ(got, want);
    for (Job const* j : all)
        ExpectOut(j);
}

}  // namespace

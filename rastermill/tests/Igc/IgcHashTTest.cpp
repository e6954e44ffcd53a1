#include "Igc/IgcHashT.h"

#include "Igc/Iqa.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <deque>
#include <set>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace {

// The key's value is its hash, so a test picks the bucket (value AND mask).
struct Key {
    unsigned int k = 0;
    unsigned int hash() const;
    bool operator==(Key const& o) const { return k == o.k; }
};

// When set, the hash computation that brings the count to zero throws.
int HashCallsBeforeThrow = -1;

unsigned int Key::hash() const
{
    if (HashCallsBeforeThrow >= 0 && HashCallsBeforeThrow-- == 0)
        throw std::runtime_error("hash failed");
    return k;
}

struct Ent : IgcHashTNode<Ent, Key>, Key {
    Ent(unsigned int key, int tag_, int* deleted_ = nullptr) : tag(tag_), deleted(deleted_) { k = key; }
    ~Ent() override
    {
        if (deleted != nullptr)
            ++*deleted;
    }
    void die_() override { ++dies; }

    int tag;
    int dies = 0;
    int* deleted;
};

using Table = IgcHashT<Ent, Key>;

// Every entry exactly once: the cursor runs by ascending bucket index and,
// within a bucket, from the most recently filed link.
std::vector<Ent*> Walk(Table const& t)
{
    std::vector<Ent*> out;
    IgcHashTLink const* l;
    int index;
    int lastIndex = -1;
    for (t.iterBegin_(l, index); l != nullptr; t.iterNext_(l, index)) {
        Ent* const e = Table::Elem(l);
        EXPECT_GE(index, lastIndex);
        EXPECT_EQ(static_cast<int>(e->k & static_cast<unsigned int>(t.mask)), index);
        EXPECT_EQ(e->table, &t);
        lastIndex = index;
        out.push_back(e);
    }
    EXPECT_EQ(static_cast<int>(out.size()), t.entries);
    EXPECT_EQ(std::set<Ent*>(out.begin(), out.end()).size(), out.size());
    return out;
}

struct Sizes {
    int count;  // entries after the step
    int mask, lowMark, highMark;
};

// Inserting key i before step i + 1, then removing the most recent first.
constexpr Sizes Growing[] = {
    {1, 127, 1, 190},     {190, 127, 1, 190},   {191, 255, 65, 382},   {382, 255, 65, 382},
    {383, 511, 193, 766}, {766, 511, 193, 766}, {767, 1023, 449, 1534},
};
constexpr Sizes Shrinking[] = {
    {449, 1023, 449, 1534}, {448, 511, 193, 766}, {193, 511, 193, 766}, {192, 255, 65, 382},
    {65, 255, 65, 382},     {64, 127, 1, 190},    {1, 127, 1, 190},
};

void ExpectSizes(Table const& t, Sizes const& s)
{
    EXPECT_EQ(t.entries, s.count);
    EXPECT_EQ(t.mask, s.mask);
    EXPECT_EQ(t.lowMark, s.lowMark);
    EXPECT_EQ(t.highMark, s.highMark);
    ASSERT_NE(t.buckets, nullptr);
}

TEST(IgcHashT, ArrayGrowsAndShrinksAtTheMarksAndIsFreedWhenEmpty)
{
    for (bool useMalloc : {false, true}) {
        SCOPED_TRACE(useMalloc ? "malloc" : "array new");
        std::deque<Ent> ents;
        Ent again(7, 0);
        Table t;
        t.useMalloc = useMalloc;
        EXPECT_EQ(t.buckets, nullptr);
        EXPECT_EQ(t.mask, 0);

        std::size_t g = 0;
        for (unsigned int i = 0; i < 767; ++i) {
            t.hashIn_(&ents.emplace_back(i, static_cast<int>(i)));
            if (g < std::size(Growing) && t.entries == Growing[g].count) {
                SCOPED_TRACE(t.entries);
                ExpectSizes(t, Growing[g++]);
                EXPECT_EQ(Walk(t).size(), ents.size());
            }
        }
        ASSERT_EQ(g, std::size(Growing));

        std::size_t s = 0;
        while (!ents.empty()) {
            t.hashOut_(&ents.back());
            EXPECT_EQ(ents.back().table, nullptr);
            EXPECT_EQ(ents.back().next, nullptr);
            ents.pop_back();
            if (s < std::size(Shrinking) && t.entries == Shrinking[s].count) {
                SCOPED_TRACE(t.entries);
                ExpectSizes(t, Shrinking[s++]);
                for (Ent& e : ents)
                    ASSERT_EQ(t.find(e), &e);
            }
        }
        ASSERT_EQ(s, std::size(Shrinking));
        EXPECT_EQ(t.entries, 0);
        EXPECT_EQ(t.buckets, nullptr);
        EXPECT_EQ(t.mask, 0);

        t.hashIn_(&again);
        ExpectSizes(t, {1, 127, 1, 190});
        EXPECT_EQ(t.find(Key{7}), &again);
        t.hashOut_(&again);
        EXPECT_EQ(t.buckets, nullptr);
    }
}

TEST(IgcHashT, EqualKeysFindTheLastInsertedUntilAResizeReversesThem)
{
    Ent a(5, 1), b(5, 2), c(5, 3);
    std::deque<Ent> others;
    Table t;
    EXPECT_EQ(t.find(Key{5}), nullptr);  // no array yet
    t.hashIn_(&a);
    t.hashIn_(&b);
    EXPECT_EQ(t.entries, 2);
    EXPECT_EQ(t.find(Key{5}), &b);
    EXPECT_EQ(t.find(Key{5 + 128}), nullptr);  // same chain, other key
    t.hashOut_(&b);
    EXPECT_EQ(t.find(Key{5}), &a);
    t.hashIn_(&b);

    // 188 more entries of other keys; the 191st insertion grows first and
    // then files its entry in front: find gives it, not a or b.
    for (unsigned int i = 0; i < 188; ++i)
        t.hashIn_(&others.emplace_back(1000 + i, 0));
    ASSERT_EQ(t.mask, 127);
    t.hashIn_(&c);
    ASSERT_EQ(t.mask, 255);
    EXPECT_EQ(t.find(Key{5}), &c);
    // The growth refiled b then a, each to the front.
    t.hashOut_(&c);
    EXPECT_EQ(t.find(Key{5}), &a);
    t.hashOut_(&a);
    EXPECT_EQ(t.find(Key{5}), &b);
    t.removeAllEntries();
}

TEST(IgcHashT, IterationSkipsEmptiedChainsAndYieldsNothingWithoutEntries)
{
    // Bucket 0 becomes an empty ring: the cursor must not take the slot for
    // a link. Buckets 3 and 127 hold two and one entries.
    Ent e0(0, 0), e3a(3, 1), e3b(3 + 128, 2), e127(127, 3);
    Table t;
    IgcHashTLink const* l = &e0;
    int index = 9;
    t.iterBegin_(l, index);
    EXPECT_EQ(l, nullptr);
    EXPECT_EQ(index, 0);

    for (Ent* e : {&e0, &e3a, &e3b, &e127})
        t.hashIn_(e);
    t.hashOut_(&e0);
    std::vector<Ent*> const want{&e3b, &e3a, &e127};
    EXPECT_EQ(Walk(t), want);

    // A node takes itself out; again, or while in no table, it is a no-op.
    e3b.hashOut();
    EXPECT_EQ(e3b.table, nullptr);
    EXPECT_EQ(e3b.next, nullptr);
    e3b.hashOut();
    e0.hashOut();
    EXPECT_EQ(t.entries, 2);
    EXPECT_EQ(Walk(t), (std::vector<Ent*>{&e3a, &e127}));
    t.removeAllEntries();
}

TEST(IgcHashT, WholesaleOperationsTreatEveryEntryOnceAndFreeTheArray)
{
    enum class Op { Remove, Kill, Delete };
    for (Op op : {Op::Remove, Op::Kill, Op::Delete}) {
        SCOPED_TRACE(static_cast<int>(op));
        // 300 entries: 256 buckets, so a shrink during the loop would show.
        int deleted = 0;
        std::vector<Ent*> ents;
        Ent x(1, 0);
        Table t;
        for (unsigned int i = 0; i < 300; ++i) {
            ents.push_back(new Ent(i % 200, static_cast<int>(i), &deleted));
            t.hashIn_(ents.back());
        }
        ASSERT_EQ(t.mask, 255);
        switch (op) {
        case Op::Remove: t.removeAllEntries(); break;
        case Op::Kill: t.killAllEntries(); break;
        case Op::Delete: t.deleteAllEntries(); break;
        }
        EXPECT_EQ(t.entries, 0);
        EXPECT_EQ(t.buckets, nullptr);
        EXPECT_EQ(t.mask, 0);
        EXPECT_EQ(deleted, op == Op::Delete ? 300 : 0);
        if (op != Op::Delete) {
            for (Ent* e : ents) {
                EXPECT_EQ(e->table, nullptr);
                EXPECT_EQ(e->next, nullptr);
                EXPECT_EQ(e->dies, op == Op::Kill ? 1 : 0);
                delete e;
            }
        }
        // The table is usable again.
        t.hashIn_(&x);
        EXPECT_EQ(t.mask, 127);
        EXPECT_EQ(t.find(Key{1}), &x);
        t.hashOut_(&x);
    }
}

TEST(IgcHashT, DestroyingATableUnhooksItsEntriesAndDeletesNone)
{
    int deleted = 0;
    std::deque<Ent> ents;
    {
        Table t;
        for (unsigned int i = 0; i < 200; ++i)
            t.hashIn_(&ents.emplace_back(i, 0, &deleted));
    }
    EXPECT_EQ(deleted, 0);
    for (Ent& e : ents) {
        EXPECT_EQ(e.table, nullptr);
        EXPECT_EQ(e.next, nullptr);
        EXPECT_EQ(e.dies, 0);
    }
}

TEST(IgcHashT, CopiedNodeIsInNoTable)
{
    Ent a(4, 1);
    Table t;
    t.hashIn_(&a);
    Ent b(a);
    EXPECT_EQ(b.table, nullptr);
    EXPECT_EQ(b.next, nullptr);
    b = a;
    EXPECT_EQ(b.table, nullptr);
    t.removeAllEntries();
}

// A rehash that fails part way frees the old array; the links it had not
// refiled are left in no chain, so taking them out later changes nothing.
TEST(IgcHashT, FailedRehashLeavesUnfiledLinksOutOfEveryChain)
{
    std::deque<Ent> ents;
    Ent last(190, 0);
    Table t;
    for (unsigned int i = 0; i < 190; ++i)
        t.hashIn_(&ents.emplace_back(i, 0));
    HashCallsBeforeThrow = 1 + 50;  // the new entry's own hash, then 50 refiled
    EXPECT_THROW(t.hashIn_(&last), std::runtime_error);
    HashCallsBeforeThrow = -1;
    EXPECT_EQ(t.mask, 255);
    EXPECT_EQ(t.entries, 50);
    EXPECT_EQ(last.next, nullptr);
    EXPECT_EQ(last.table, nullptr);
    std::vector<Ent*> const filed = Walk(t);
    ASSERT_EQ(filed.size(), 50u);

    int unfiled = 0;
    for (Ent& e : ents)
        unfiled += e.next == nullptr;
    EXPECT_EQ(unfiled, 140);
    for (Ent& e : ents)
        e.hashOut();
    EXPECT_EQ(t.entries, 0);
    EXPECT_EQ(t.buckets, nullptr);
}

struct Plain : IgcHashTNode<Plain, Key>, Key {
    explicit Plain(unsigned int key) { k = key; }
};

TEST(IgcHashTDeathTest, KillingAnEntryWithoutItsOwnDieStopsTheProcess)
{
    struct Case {
        int automated;
        bool exits;
    };
    for (Case c : {Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.automated);
        auto kill = [&] {
            std::fflush(stdout);
            dup2(2, 1);  // the stop writes to standard output
            IqaRunningAutomated = c.automated;
            Plain p(3);
            IgcHashT<Plain, Key> t;
            t.hashIn_(&p);
            t.killAllEntries();
        };
        if (c.exits)
            EXPECT_EXIT(kill(), testing::ExitedWithCode(1), "^Unrecoverable condition at IgcHashT\\.h \\(365\\)");
        else
            EXPECT_EXIT(kill(), testing::KilledBySignal(SIGABRT), "^Unrecoverable condition at IgcHashT\\.h \\(365\\)");
    }
}

}  // namespace

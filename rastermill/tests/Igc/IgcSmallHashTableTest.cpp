#include "Igc/IgcSmallHashTable.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

// When set, the hash() call that brings the count to zero throws.
int HashCallsBeforeThrow = -1;

// Learns its table through the table's hook, as an entry that keeps a
// pointer to its table would; `reported` overrides what it answers.
struct Ent : IgcSmallHashable {
    Ent(unsigned int h_, int tag_, int* deleted_ = nullptr) : h(h_), tag(tag_), deleted(deleted_) {}
    ~Ent() override
    {
        if (deleted != nullptr)
            ++*deleted;
    }
    unsigned int hash() const override
    {
        if (HashCallsBeforeThrow >= 0 && HashCallsBeforeThrow-- == 0)
            throw std::runtime_error("hash failed");
        return h;
    }
    IgcSmallHashTable* hashTable() const override { return lying ? reported : table; }
    void hashTableProtected(IgcSmallHashTable* t) override
    {
        table = t;
        ++hooks;
    }

    unsigned int h;
    int tag;
    int* deleted;
    IgcSmallHashTable* table = nullptr;
    bool lying = false;
    IgcSmallHashTable* reported = nullptr;
    int hooks = 0;
};

struct ByTag : IgcSmallHashableFinder {
    explicit ByTag(int tag_) : tag(tag_) {}
    int ok(IgcSmallHashable const* e) const override
    {
        ++calls;
        return tag < 0 || static_cast<Ent const*>(e)->tag == tag;
    }
    int tag;
    mutable int calls = 0;
};

// Shows the table's state to the test.
struct Table final : IgcSmallHashTable {
    int entryCount() const { return entries; }
    int maskValue() const { return mask; }
    int low() const { return lowMark; }
    int high() const { return highMark; }
    bool hasArray() const { return buckets != nullptr; }
    void remove(IgcSmallHashable* e) { hashOutProtected(e); }
};

// Every entry once, by ascending bucket and then from the front of a chain.
std::vector<Ent*> Walk(Table const& t)
{
    std::vector<Ent*> out;
    int lastIndex = -1;
    for (IgcSmallHashTableIter it = t.begin(); it.element != nullptr; it.next_()) {
        auto* const e = static_cast<Ent*>(it.element);
        EXPECT_EQ(it.table, &t);
        EXPECT_GE(it.index, lastIndex);
        EXPECT_EQ(static_cast<int>(e->h & static_cast<unsigned int>(t.maskValue())), it.index);
        lastIndex = it.index;
        out.push_back(e);
    }
    EXPECT_EQ(static_cast<int>(out.size()), t.entryCount());
    EXPECT_EQ(std::set<Ent*>(out.begin(), out.end()).size(), out.size());
    return out;
}

TEST(IgcSmallHashTable, FindCallsTheFinderOnlyAlongAChainThatWasUsed)
{
    Ent a(3, 1), b(3 + 128, 2), c(5, 3);
    Table t;
    ByTag any(-1);
    EXPECT_EQ(t.find(3, &any), nullptr);  // no array
    for (Ent* e : {&a, &b, &c})
        e->hashIn(t);
    EXPECT_EQ(t.find(4, &any), nullptr);  // slot never used
    t.remove(&c);
    EXPECT_EQ(t.find(5, &any), nullptr);  // slot now an empty chain
    EXPECT_EQ(any.calls, 0);

    // The first accepted entry in chain order, the newest first.
    EXPECT_EQ(t.find(3, &any), &b);
    EXPECT_EQ(any.calls, 1);
    ByTag one(1), none(9);
    EXPECT_EQ(t.find(3 + 256, &one), &a);
    EXPECT_EQ(one.calls, 2);
    EXPECT_EQ(t.find(3, &none), nullptr);
    EXPECT_EQ(none.calls, 2);
}

TEST(IgcSmallHashTable, HashInMovesAnEntryAndHashOutOfAnUnlinkedEntryDoesNothing)
{
    Ent e(7, 1);
    Table a, b;
    e.hashOut();  // in no table
    e.table = &a;  // claims a table but has no link
    e.hashOut();
    a.remove(&e);
    EXPECT_FALSE(a.hasArray());
    e.table = nullptr;

    ByTag any(-1);
    e.hashIn(a);
    EXPECT_EQ(e.table, &a);
    EXPECT_EQ(a.entryCount(), 1);
    e.hashIn(b);
    EXPECT_EQ(e.table, &b);
    EXPECT_EQ(a.entryCount(), 0);
    EXPECT_FALSE(a.hasArray());
    EXPECT_EQ(a.find(7, &any), nullptr);
    EXPECT_EQ(b.find(7, &any), &e);
    e.hashIn(b);  // into its own table again: still once
    EXPECT_EQ(b.entryCount(), 1);
    EXPECT_EQ(Walk(b), std::vector<Ent*>{&e});
    e.hashOut();
    EXPECT_EQ(e.next, nullptr);
    EXPECT_EQ(e.table, nullptr);
    EXPECT_FALSE(b.hasArray());
}

TEST(IgcSmallHashTable, IterationSkipsEmptiedChainsAndNeverYieldsASlot)
{
    Ent e0(0, 0), e7a(7, 1), e7b(7 + 128, 2), e9(9, 3);
    Table t;
    EXPECT_EQ(t.begin().element, nullptr);
    for (Ent* e : {&e0, &e7a, &e7b, &e9})
        e->hashIn(t);
    e0.hashOut();  // the first used slot becomes an empty chain
    EXPECT_EQ(Walk(t), (std::vector<Ent*>{&e7b, &e7a, &e9}));
    e9.hashOut();  // and the last
    EXPECT_EQ(Walk(t), (std::vector<Ent*>{&e7b, &e7a}));
}

TEST(IgcSmallHashTable, ArrayGrowsAndShrinksAtTheMarksAndIsFreedWhenEmpty)
{
    struct Sizes {
        int count, mask, low, high;
    };
    Sizes const growing[] = {{1, 127, 1, 190}, {190, 127, 1, 190}, {191, 255, 65, 382}, {383, 511, 193, 766}};
    Sizes const shrinking[] = {{193, 511, 193, 766}, {192, 255, 65, 382}, {65, 255, 65, 382}, {64, 127, 1, 190}, {1, 127, 1, 190}};
    auto expect = [](Table const& t, Sizes const& s) {
        SCOPED_TRACE(s.count);
        EXPECT_EQ(t.maskValue(), s.mask);
        EXPECT_EQ(t.low(), s.low);
        EXPECT_EQ(t.high(), s.high);
    };

    std::deque<Ent> ents;
    Ent again(1, 0);
    Table t;
    std::size_t g = 0;
    for (unsigned int i = 0; i < 383; ++i) {
        ents.emplace_back(i, static_cast<int>(i)).hashIn(t);
        if (g < std::size(growing) && t.entryCount() == growing[g].count)
            expect(t, growing[g++]);
    }
    ASSERT_EQ(g, std::size(growing));
    EXPECT_EQ(Walk(t).size(), 383u);
    for (Ent& e : ents)
        EXPECT_EQ(e.table, &t);

    std::size_t s = 0;
    while (!ents.empty()) {
        ents.back().hashOut();
        EXPECT_EQ(ents.back().next, nullptr);
        EXPECT_EQ(ents.back().table, nullptr);
        ents.pop_back();
        if (s < std::size(shrinking) && t.entryCount() == shrinking[s].count) {
            expect(t, shrinking[s++]);
            for (Ent& e : ents) {
                ByTag mine(e.tag);
                ASSERT_EQ(t.find(e.h, &mine), &e);
            }
        }
    }
    ASSERT_EQ(s, std::size(shrinking));
    EXPECT_EQ(t.entryCount(), 0);
    EXPECT_FALSE(t.hasArray());
    EXPECT_EQ(t.maskValue(), 0);

    again.hashIn(t);
    expect(t, {1, 127, 1, 190});
    again.hashOut();
}

TEST(IgcSmallHashTable, DeleteAllDeletesEachEntryOnceAndDestroyingKeepsThemAlive)
{
    int deleted = 0;
    {
        Ent x(3, 0);
        Table t;
        for (unsigned int i = 0; i < 300; ++i)
            (new Ent(i % 150, static_cast<int>(i), &deleted))->hashIn(t);
        t.deleteAllEntries();
        EXPECT_EQ(deleted, 300);
        EXPECT_EQ(t.entryCount(), 0);
        EXPECT_FALSE(t.hasArray());
        t.deleteAllEntries();  // without an array
        x.hashIn(t);
        EXPECT_EQ(t.maskValue(), 127);
        x.hashOut();
    }

    deleted = 0;
    std::deque<Ent> ents;
    {
        Table t;
        for (unsigned int i = 0; i < 300; ++i)
            ents.emplace_back(i % 150, static_cast<int>(i), &deleted).hashIn(t);
    }
    EXPECT_EQ(deleted, 0);
    for (Ent& e : ents) {
        EXPECT_EQ(e.next, nullptr);
        EXPECT_EQ(e.table, nullptr);
    }
}

// An entry that reports another table (or none), or whose hash changed, is
// not found for removal; the wholesale removals take it out all the same.
TEST(IgcSmallHashTable, WholesaleRemovalEndsWhenEntriesMisreportTheirTableOrHash)
{
    Table other;
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destructor" : "deleteAllEntries");
        int deleted = 0;
        Ent* const elsewhere = new Ent(1, 1, &deleted);
        Ent* const nowhere = new Ent(2, 2, &deleted);
        Ent* const rehashed = new Ent(3, 3, &deleted);
        auto* t = new Table;
        for (Ent* e : {elsewhere, nowhere, rehashed})
            e->hashIn(*t);
        elsewhere->lying = true;
        elsewhere->reported = &other;
        nowhere->lying = true;
        rehashed->h = 4;
        for (Ent* e : {elsewhere, nowhere, rehashed})
            e->hashOut();
        EXPECT_EQ(t->entryCount(), 3);

        if (destroy) {
            delete t;
            for (Ent* e : {elsewhere, nowhere, rehashed}) {
                EXPECT_EQ(e->next, nullptr);
                EXPECT_EQ(e->table, nullptr);
                delete e;
            }
        } else {
            t->deleteAllEntries();
            EXPECT_FALSE(t->hasArray());
            delete t;
        }
        EXPECT_EQ(deleted, 3);
    }
}

// An entry still on a chain that answers no table cannot be taken out by
// hashIn; filing it elsewhere anyway would splice the two chains.
TEST(IgcSmallHashTable, HashInLeavesAnEntryThatCouldNotBeTakenOutWhereItIs)
{
    Ent e(5, 1), f(5 + 128, 2);
    Table a, b;
    e.hashIn(a);
    f.hashIn(a);
    e.lying = true;  // answers null
    e.hashIn(b);
    EXPECT_FALSE(b.hasArray());
    EXPECT_EQ(Walk(a), (std::vector<Ent*>{&f, &e}));
    e.lying = false;
    e.hashIn(b);
    EXPECT_EQ(Walk(a), std::vector<Ent*>{&f});
    EXPECT_EQ(Walk(b), std::vector<Ent*>{&e});
}

// A rehash that fails part way frees the old array and leaves the entries
// it had not refiled in no chain.
TEST(IgcSmallHashTable, FailedRehashLeavesUnfiledEntriesOutOfEveryChain)
{
    std::deque<Ent> ents;
    Ent last(190, 0);
    Table t;
    for (unsigned int i = 0; i < 190; ++i)
        ents.emplace_back(i, 0).hashIn(t);
    HashCallsBeforeThrow = 50;
    EXPECT_THROW(last.hashIn(t), std::runtime_error);
    HashCallsBeforeThrow = -1;
    EXPECT_EQ(t.maskValue(), 255);
    EXPECT_EQ(t.entryCount(), 50);
    EXPECT_EQ(last.next, nullptr);
    EXPECT_EQ(Walk(t).size(), 50u);
    int unfiled = 0;
    for (Ent& e : ents)
        unfiled += e.next == nullptr;
    EXPECT_EQ(unfiled, 140);
    for (Ent& e : ents)
        e.hashOut();
    EXPECT_EQ(t.entryCount(), 0);
    EXPECT_FALSE(t.hasArray());
}

}  // namespace

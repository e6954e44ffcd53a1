/*
 * Checks a list of half-open integer intervals that collects what it is given and sorts and joins
 * it only when read. Tables cover arithmetic, set operations and the containment tests, and random
 * lists are compared with plain sets of integers. Further tests cover overflow, copying and the
 * printed form. The last two let many threads read one unmerged list at once, since even a const
 * read may trigger the merge.
 */
#include "IgcMath/IgcExtentList.h"

#include "Igc/IgcException.h"

#include <gtest/gtest.h>

#include <barrier>
#include <climits>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Ivs = std::vector<std::pair<int, int>>;

IgcExtentList L(Ivs const& ivs)
{
    IgcExtentList l;
    // Appended as given; the list stays unmerged until it is read.
    for (auto const& [a, b] : ivs)
        l |= IgcExtent(a, b);
    return l;
}

// Iterating is a read, so this brings the list into merged form as a side effect; isMerged must be
// checked before it to see the unmerged state.
Ivs Of(IgcExtentList const& l)
{
    Ivs out;
    for (IgcExtent const& e : l)
        out.push_back({e.mn(), e.mx()});
    return out;
}

std::string Text(IgcExtentList const& l)
{
    std::ostringstream os;
    os << l;
    return os.str();
}

// Merged form, checked independently of the list's own merge.
void ExpectMerged(IgcExtentList const& l)
{
    Ivs const v = Of(l);
    for (std::size_t i = 0; i < v.size(); ++i) {
        EXPECT_LT(v[i].first, v[i].second) << "empty interval " << i;
        if (i > 0) {
            // Strictly greater, because intervals that merely touch, such as [0,5] and [5,8], have
            // to be joined into one.
            EXPECT_GT(v[i].first, v[i - 1].second) << "intervals " << i - 1 << " and " << i << " touch";
        }
    }
    // An empty list reports 0 for both bounds, so bounds alone do not tell whether a list is
    // empty.
    EXPECT_EQ(l.mn(), v.empty() ? 0 : v.front().first);
    EXPECT_EQ(l.mx(), v.empty() ? 0 : v.back().second);
    EXPECT_EQ(l.count(), int(v.size()));
}

// Expands the list into the integers it covers. The upper bound is excluded, so [0,3] gives 0, 1
// and 2.
std::set<int> Points(IgcExtentList const& l)
{
    std::set<int> s;
    for (IgcExtent const& e : l)
        for (int i = e.mn(); i < e.mx(); ++i)
            s.insert(i);
    return s;
}

TEST(IgcExtentList, MergesLazily)
{
    // Out of order on purpose: [0,5] and [5,8] touch and become [0,8], and the empty [3,3]
    // disappears.
    IgcExtentList l = L({{5, 8}, {0, 5}, {3, 3}, {10, 12}});
    EXPECT_FALSE(l.isMerged());
    EXPECT_EQ(Of(l), (Ivs{{0, 8}, {10, 12}}));
    EXPECT_TRUE(l.isMerged());
    EXPECT_EQ(l.mn(), 0);
    EXPECT_EQ(l.mx(), 12);
    ExpectMerged(l);

    IgcExtentList const empty = L({{3, 3}, {7, 7}});
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.mn(), 0);
    EXPECT_EQ(empty.mx(), 0);
    EXPECT_TRUE(IgcExtentList().isMerged());
}

TEST(IgcExtentList, ArithmeticTable)
{
    struct Case {
        char const* what;
        Ivs in;
        std::function<void(IgcExtentList&)> op;
        Ivs want;
    };
    // Fractional results grow outward. Times 0.5 turns [1,2] into [0,1] and [3,4] into [1,2],
    // which then touch and join. A negative factor also swaps the bounds and reverses the order of
    // the intervals. makeEven lowers the start and raises the end to even numbers, so [1,3]
    // becomes [0,4].
    Case const cases[] = {
        {"times -2", {{1, 3}, {5, 6}}, [](IgcExtentList& l) { l *= -2; }, {{-12, -10}, {-6, -2}}},
        {"times 0.5 merges", {{1, 2}, {3, 4}}, [](IgcExtentList& l) { l *= 0.5; }, {{0, 2}}},
        {"times -1.5", {{1, 3}}, [](IgcExtentList& l) { l *= -1.5; }, {{-5, -1}}},
        {"times 0 empties", {{1, 3}}, [](IgcExtentList& l) { l *= 0; }, {}},
        {"shift", {{1, 3}, {5, 6}}, [](IgcExtentList& l) { l += -4; }, {{-3, -1}, {1, 2}}},
        {"shift back", {{1, 3}}, [](IgcExtentList& l) { l -= 2; }, {{-1, 1}}},
        {"makeEven joins", {{1, 3}, {4, 5}, {-3, -1}}, [](IgcExtentList& l) { l.makeEven(); }, {{-4, 6}}},
        {"makeEven apart", {{1, 2}, {5, 6}}, [](IgcExtentList& l) { l.makeEven(); }, {{0, 2}, {4, 6}}},
        {"assign extent", {{1, 3}}, [](IgcExtentList& l) { l = IgcExtent(7, 9); }, {{7, 9}}},
        {"assign empty extent", {{1, 3}}, [](IgcExtentList& l) { l = IgcExtent(4, 4); }, {}},
        {"clip to extent", {{0, 3}, {5, 9}, {12, 20}}, [](IgcExtentList& l) { l &= IgcExtent(2, 13); },
         {{2, 3}, {5, 9}, {12, 13}}},
        {"clip to empty", {{0, 3}}, [](IgcExtentList& l) { l &= IgcExtent(2, 2); }, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        IgcExtentList l = L(c.in);
        c.op(l);
        EXPECT_EQ(Of(l), c.want);
        // Repeated after each operation, because scaling and rounding can make separate intervals
        // touch or reverse their order.
        ExpectMerged(l);
    }
}

TEST(IgcExtentList, DifferenceAndIntersection)
{
    IgcExtentList a = L({{0, 10}});
    a -= L({{2, 3}, {5, 7}});
    EXPECT_EQ(Of(a), (Ivs{{0, 2}, {3, 5}, {7, 10}}));

    IgcExtentList self = L({{0, 10}});
    // The argument is the list being changed, so the operation must not read intervals it has
    // already overwritten.
    self -= self;
    EXPECT_TRUE(self.isEmpty());
    ExpectMerged(self);

    IgcExtentList b = L({{0, 10}});
    b -= IgcExtentList();
    EXPECT_EQ(Of(b), (Ivs{{0, 10}}));

    // Gaps reach below and above both lists.
    IgcExtentList c = L({{0, 4}, {6, 12}});
    c -= L({{-5, 1}, {3, 7}, {11, 30}});
    EXPECT_EQ(Of(c), (Ivs{{1, 3}, {7, 11}}));

    IgcExtentList d = L({{0, 4}, {6, 12}});
    d &= L({{2, 7}, {11, 20}});
    EXPECT_EQ(Of(d), (Ivs{{2, 4}, {6, 7}, {11, 12}}));
    d &= d;
    EXPECT_EQ(Of(d), (Ivs{{2, 4}, {6, 7}, {11, 12}}));
}

TEST(IgcExtentList, TestsTable)
{
    struct Case {
        Ivs a, b;
        bool includes, touches, overlaps;
    };
    // An empty list is included in every list but touches and overlaps none. A shared border is
    // enough to touch, while overlapping needs a common integer: [5,7] fits exactly between [0,5]
    // and [7,9], so it touches both and overlaps neither.
    Case const cases[] = {
        {{{0, 5}, {10, 20}}, {{12, 15}}, true, true, true},
        {{{0, 5}, {10, 20}}, {{4, 6}}, false, true, true},
        {{{0, 5}, {10, 20}}, {}, true, false, false},
        {{}, {}, true, false, false},
        {{}, {{1, 2}}, false, false, false},
        {{{0, 5}}, {{5, 8}}, false, true, false},
        {{{0, 5}}, {{6, 8}}, false, false, false},
        {{{0, 5}, {7, 9}}, {{5, 7}}, false, true, false},
        {{{0, 5}, {7, 9}}, {{1, 2}, {7, 9}}, true, true, true},
        {{{0, 5}, {7, 9}}, {{1, 2}, {6, 9}}, false, true, true},
    };
    for (Case const& c : cases) {
        IgcExtentList const a = L(c.a);
        IgcExtentList const b = L(c.b);
        SCOPED_TRACE(Text(a) + " vs " + Text(b));
        EXPECT_EQ(a.includes(b), c.includes);
        EXPECT_EQ(a.touches(b), c.touches);
        // Touching and overlapping must not depend on which list asks, so both directions are
        // tried. Inclusion has a direction and is checked one way only.
        EXPECT_EQ(b.touches(a), c.touches);
        EXPECT_EQ(a.overlaps(b), c.overlaps);
        EXPECT_EQ(b.overlaps(a), c.overlaps);
    }
    IgcExtentList const some = L({{1, 2}});
    IgcExtentList const none;
    EXPECT_TRUE(some.touches(some));
    EXPECT_TRUE(some.overlaps(some));
    EXPECT_TRUE(some.includes(some));
    EXPECT_FALSE(none.touches(none));
    EXPECT_FALSE(none.overlaps(none));
    EXPECT_TRUE(none.includes(none));
    EXPECT_TRUE(L({{0, 3}, {3, 5}}) == L({{0, 5}}));
    EXPECT_FALSE(L({{0, 3}, {4, 5}}) == L({{0, 5}}));
    EXPECT_FALSE(L({{0, 3}}) == L({{0, 3}, {4, 5}}));
}

TEST(IgcExtentList, FreeOperations)
{
    // Taking one extent from another can leave two pieces, one or none, which is why the result is
    // a list.
    EXPECT_EQ(Of(IgcExtent(0, 10) - IgcExtent(3, 4)), (Ivs{{0, 3}, {4, 10}}));
    EXPECT_EQ(Of(IgcExtent(0, 10) - IgcExtent(-5, 20)), Ivs{});
    EXPECT_EQ(Of(IgcExtent(0, 10) - IgcExtent(10, 20)), (Ivs{{0, 10}}));
    EXPECT_EQ(Of(IgcExtent(0, 10) - IgcExtent(5, 5)), (Ivs{{0, 10}}));
    EXPECT_EQ(Of(IgcExtent(0, 10) - IgcExtent(-5, 4)), (Ivs{{4, 10}}));
    EXPECT_EQ(Of(IgcExtent(3, 3) - IgcExtent(0, 1)), Ivs{});
    EXPECT_EQ(Of(IgcExtent(0, 2) | IgcExtent(2, 4)), (Ivs{{0, 4}}));
    EXPECT_EQ(Of(IgcExtent(0, 2) | IgcExtent(3, 4)), (Ivs{{0, 2}, {3, 4}}));
    EXPECT_EQ(Of(IgcExtent(0, 2) | IgcExtent(3, 3)), (Ivs{{0, 2}}));
    EXPECT_TRUE((IgcExtent(0, 2) | IgcExtent(3, 4)).isMerged());
}

TEST(IgcExtentList, AgreesWithAPointSetReference)
{
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> c(-20, 20);
    std::uniform_int_distribution<int> n(0, 6);
    // Builds a list and the matching set of integers side by side. The ends may come in either
    // order, so the set uses min and max, and equal ends add nothing to it. Few intervals in a
    // narrow range make overlaps, touches and empty lists frequent.
    auto random = [&] {
        IgcExtentList l;
        std::set<int> s;
        for (int i = n(rng); i > 0; --i) {
            int const a = c(rng), b = c(rng);
            l |= IgcExtent(a, b);
            for (int k = std::min(a, b); k < std::max(a, b); ++k)
                s.insert(k);
        }
        return std::pair(std::move(l), s);
    };
    for (int round = 0; round < 600; ++round) {
        auto [a, sa] = random();
        auto [b, sb] = random();
        SCOPED_TRACE(Text(a) + " / " + Text(b));
        std::set<int> both, either = sa, less;
        for (int k : sa)
            (sb.count(k) ? both : less).insert(k);
        either.insert(sb.begin(), sb.end());
        bool subset = true;
        bool near = false;
        for (int k : sb) {
            subset &= sa.count(k) != 0;
            // Touching, seen as integers, means that b holds a point of a or one right beside it:
            // [0,5] ends with 4 and [5,8] begins with 5.
            near |= sa.count(k - 1) || sa.count(k) || sa.count(k + 1);
        }
        EXPECT_EQ(Points(a), sa);
        EXPECT_EQ(a.includes(b), subset);
        EXPECT_EQ(a.overlaps(b), !both.empty());
        EXPECT_EQ(a.touches(b), near);

        // Each operation changes its left operand, so it works on a copy and a stays usable for
        // the next one.
        IgcExtentList u = a;
        u |= b;
        EXPECT_EQ(Points(u), either);
        ExpectMerged(u);
        IgcExtentList i = a;
        i &= b;
        EXPECT_EQ(Points(i), both);
        ExpectMerged(i);
        IgcExtentList d = a;
        d -= b;
        EXPECT_EQ(Points(d), less);
        ExpectMerged(d);
        EXPECT_EQ(a == b, sa == sb);
    }
}

TEST(IgcExtentList, TextForm)
{
    EXPECT_EQ(Text(IgcExtentList()), "nil\n");
    EXPECT_EQ(Text(L({{10, 20}, {0, 5}})), "[0,5], [10,20], \n");
    IgcExtentList many;
    for (int i = 0; i < 14; ++i)
        many |= IgcExtent(10 * i, 10 * i + 1);
    // The first line holds six intervals, the second seven and the last the remaining one. Each
    // interval is followed by a comma and a space, also before a line break.
    std::string const want = "[0,1], [10,11], [20,21], [30,31], [40,41], [50,51], \n"
                             "[60,61], [70,71], [80,81], [90,91], [100,101], [110,111], [120,121], \n"
                             "[130,131], \n";
    EXPECT_EQ(Text(many), want);
}

TEST(IgcExtentList, CopiesAndMoves)
{
    // Given out of order and with touching parts, so copies must show the merged form and not just
    // the intervals as appended.
    IgcExtentList const src = L({{4, 6}, {0, 2}, {2, 3}});
    IgcExtentList copy(src);
    EXPECT_EQ(Of(copy), (Ivs{{0, 3}, {4, 6}}));
    EXPECT_TRUE(copy.isMerged());
    IgcExtentList moved(std::move(copy));
    EXPECT_EQ(Of(moved), (Ivs{{0, 3}, {4, 6}}));
    EXPECT_TRUE(copy.isEmpty());  // a moved-from list is empty
    IgcExtentList assigned = L({{100, 101}});
    assigned = src;
    EXPECT_EQ(Of(assigned), (Ivs{{0, 3}, {4, 6}}));
    // Assigning a list to itself, and below adding it to itself, must not lose intervals by
    // clearing or moving storage that is still being read.
    assigned = assigned;
    EXPECT_EQ(Of(assigned), (Ivs{{0, 3}, {4, 6}}));
    assigned |= assigned;
    EXPECT_EQ(Of(assigned), (Ivs{{0, 3}, {4, 6}}));
}

TEST(IgcExtentList, OverflowLeavesTheListAlone)
{
    // [0,1] survives each operation while the second interval does not fit, so a change applied
    // interval by interval would leave the first one altered. INT_MAX is odd, so makeEven would
    // have to raise it to 2^31.
    IgcExtentList l = L({{0, 1}, {5, INT_MAX}});
    auto expectOverflow = [](std::function<void()> const& f) {
        try {
            f();
            ADD_FAILURE() << "no exception";
        } catch (IgcException* e) {
            auto const held = IgcAdopt(e);
            EXPECT_NE(dynamic_cast<IgcEx_Overflow const*>(held.get()), nullptr);
        }
    };
    expectOverflow([&] { l *= 2; });
    expectOverflow([&] { l *= 1.5; });
    expectOverflow([&] { l += 1; });
    expectOverflow([&] { l.makeEven(); });
    // All four failed calls must have left the values exactly as they were.
    EXPECT_EQ(Of(l), (Ivs{{0, 1}, {5, INT_MAX}}));
}

TEST(IgcExtentList, SharedListMergesOnceAcrossThreads)
{
    // Many readers of one unmerged list, and writers that copy from it, race
    // to its lazy merge; every one must see the merged intervals.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> c(0, 5000);
    IgcExtentList shared;
    std::set<int> ref;
    for (int i = 0; i < 2000; ++i) {
        int const a = c(rng);
        shared |= IgcExtent(a, a + 3);
        for (int k = a; k < a + 3; ++k)
            ref.insert(k);
    }
    // The race is only worth running from an unmerged list. A fatal check may return here because
    // no thread has been started yet.
    ASSERT_FALSE(shared.isMerged());
    // Counts the runs of consecutive integers, which is the number of merged intervals: 3, 4, 5, 9
    // makes two. last + 1 cannot overflow at INT_MIN, and no stored value equals it, so the first
    // one starts a run.
    int const want = [&] {
        int n = 0;
        int last = INT_MIN;
        for (int k : ref) {
            n += k != last + 1;
            last = k;
        }
        return n;
    }();
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so the vectors need no lock. A -1 left over means a
    // thread never wrote, and -2 below means the inclusion test failed.
    std::vector<int> counts(8, -1);
    std::vector<int> copies(8, -1);
    for (int t = 0; t < 8; ++t) {
        // t is captured by value, because the loop variable changes while the threads run.
        threads.emplace_back([&, t] {
            if (t % 2 == 0) {
                counts[t] = shared.count();
            } else {
                IgcExtentList mine;
                mine |= shared;
                copies[t] = mine.count();
                counts[t] = shared.includes(mine) ? shared.count() : -2;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(counts[t], want) << t;
        if (t % 2 == 1) {
            EXPECT_EQ(copies[t], want) << t;
        }
    }
    EXPECT_EQ(Points(shared), ref);
}

}  // namespace

TEST(IgcExtentList, ReadersRacingToMergeEachRoundAllSeeOneResult)
{
    // Round after round the owner leaves the list unmerged, then every
    // reader starts at once: one claims the merge, the others wait for its
    // flag, and all read the same intervals and bounds.
    constexpr int Readers = 8, Rounds = 200;
    IgcExtentList shared;
    // Counts the readers and the owner. Both sides must wait twice in every round and run the same
    // number of rounds, or the test would hang.
    std::barrier sync(Readers + 1);
    std::vector<int> counts(Readers), mns(Readers), mxs(Readers);
    // Threads count mismatches here and the result is checked once after joining. The plain want
    // values need no atomics, since the barrier orders the owner's writes before the readers'
    // reads.
    std::atomic<int> wrong{0};
    int want = 0, wantMn = 0, wantMx = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < Readers; ++t)
        threads.emplace_back([&, t] {
            for (int r = 0; r < Rounds; ++r) {
                sync.arrive_and_wait();  // the list is ready
                // Odd readers copy the shared list first, so copying races with direct reads for
                // the same merge.
                int const n = t % 2 == 0 ? shared.count() : IgcExtentList(shared).count();
                if (n != want || shared.mn() != wantMn || shared.mx() != wantMx)
                    wrong.fetch_add(1);
                sync.arrive_and_wait();  // all have read
            }
        });
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> at(0, 3000);
    for (int r = 0; r < Rounds; ++r) {
        // Replaces the list merged in the previous round; the readers are finished with it, as the
        // second wait has passed.
        shared = IgcExtentList();
        std::set<int> ref;
        for (int i = 0; i < 300; ++i) {
            int const a = at(rng);
            shared |= IgcExtent(a, a + 2);
            ref.insert(a);
            ref.insert(a + 1);
        }
        int n = 0, last = INT_MIN;
        for (int k : ref) {
            n += k != last + 1;
            last = k;
        }
        want = n;
        wantMn = *ref.begin();
        // The upper bound is excluded, so it lies one above the largest covered integer. The set
        // always holds points here, so both ends exist.
        wantMx = *ref.rbegin() + 1;
        // Not a fatal check: returning here would leave the readers stuck at the barrier and
        // destroy threads that were never joined, which ends the program.
        EXPECT_FALSE(shared.isMerged());
        sync.arrive_and_wait();
        sync.arrive_and_wait();
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(0, wrong.load());
}

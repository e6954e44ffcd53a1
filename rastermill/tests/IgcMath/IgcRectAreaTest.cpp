// Rectangle areas: worked cases of the set operations, strips, copies and
// overflow; text and dump forms; readers racing to the lazy caches. The
// properties against a pixel reference are in IgcRectAreaPropertyTest.cpp.

#include "IgcRectAreaTestKit.h"

#include <locale>
#include <sstream>

namespace {

using namespace IgcRectAreaTest;

// ---- Worked cases -----------------------------------------------------------------------

TEST(IgcRectArea, SetOperationTable)
{
    // The four expected views are checked apart because they can disagree: strips is the stored
    // form, rects the order of iteration, area the pixel count and isRect the area's own answer.
    // make is called inside the loop, so a failure while building already carries the row's name.
    struct Case {
        char const* what;
        std::function<IgcRectArea()> make;
        Bands strips;
        std::vector<IgcRect> rects;
        int64_t area;
        bool isRect;
    };
    // The strips pin the stored form as well as the shape. Intervals that meet, such as [0,4) and
    // [4,8), become one, and so do meeting bands with equal lists. The overlapping squares split
    // at rows 2 and 4 and count 2*4 + 2*6 + 2*4 = 28. Scaling rounds outward: 1..3 halved is
    // 0.5..1.5, which becomes 0..2.
    Case const cases[] = {
        {"side by side", [] { return A({R(0, 0, 4, 2), R(4, 0, 8, 2)}); }, {{0, 2, {{0, 8}}}}, {R(0, 0, 8, 2)}, 16, true},
        {"stacked", [] { return A({R(0, 0, 4, 2), R(0, 2, 4, 4)}); }, {{0, 4, {{0, 4}}}}, {R(0, 0, 4, 4)}, 16, true},
        {"overlapping squares", [] { return A({R(0, 0, 4, 4), R(2, 2, 6, 6)}); },
         {{0, 2, {{0, 4}}}, {2, 4, {{0, 6}}}, {4, 6, {{2, 6}}}},
         {R(0, 0, 4, 2), R(0, 2, 6, 4), R(2, 4, 6, 6)}, 28, false},
        {"square minus square",
         [] {
             IgcRectArea a(R(0, 0, 4, 4));
             a -= R(1, 1, 3, 3);
             return a;
         },
         {{0, 1, {{0, 4}}}, {1, 3, {{0, 1}, {3, 4}}}, {3, 4, {{0, 4}}}},
         {R(0, 0, 4, 1), R(0, 1, 1, 3), R(3, 1, 4, 3), R(0, 3, 4, 4)}, 12, false},
        {"disjoint intersection",
         [] {
             // isRect is expected true for this emptied area, while EmptyAreas expects false for a
             // default one, so the answer means little without isEmpty.
             IgcRectArea a(R(0, 0, 4, 4));
             a &= IgcRectArea(R(5, 5, 6, 6));
             return a;
         },
         {}, {}, 0, true},
        {"intersection", [] { return A({R(0, 0, 4, 4), R(6, 0, 8, 4)}) &= R(2, 1, 7, 3); },
         {{1, 3, {{2, 4}, {6, 7}}}}, {R(2, 1, 4, 3), R(6, 1, 7, 3)}, 6, false},
        {"scaleInv", [] { return IgcRectArea(R(1, 1, 3, 3)).scaleInv(IgcXY(2, 2)); }, {{0, 2, {{0, 2}}}},
         {R(0, 0, 2, 2)}, 4, true},
        {"makeEven", [] { return A({R(0, 0, 1, 1), R(2, 1, 3, 2), R(4, 2, 5, 3)}).makeEven(); },
         {{0, 2, {{0, 4}}}, {2, 4, {{4, 6}}}}, {R(0, 0, 4, 2), R(4, 2, 6, 4)}, 12, false},
        // Growth by a fraction does not normalise: the strips overlap in row 1.
        {"times 1.5", [] { return A({R(0, 0, 1, 1), R(2, 1, 3, 2)}) *= 1.5; },
         {{0, 2, {{0, 2}}}, {1, 3, {{3, 5}}}}, {R(0, 0, 2, 2), R(3, 1, 5, 3)}, 8, false},
        {"times -2", [] { return A({R(0, 0, 1, 1), R(2, 1, 3, 2)}) *= -2; },
         {{-4, -2, {{-6, -4}}}, {-2, 0, {{-2, 0}}}}, {R(-6, -4, -4, -2), R(-2, -2, 0, 0)}, 8, false},
        {"translate", [] { return A({R(0, 0, 1, 1)}) += IgcXY(-3, 5); }, {{5, 6, {{-3, -2}}}}, {R(-3, 5, -2, 6)}, 1, true},
        {"reversed rectangle", [] { return IgcRectArea(R(4, 4, 0, 0)); }, {{0, 4, {{0, 4}}}}, {R(0, 0, 4, 4)}, 16, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        IgcRectArea const a = c.make();
        EXPECT_EQ(StripsOf(a), c.strips);
        EXPECT_EQ(RectsOf(a), c.rects);
        EXPECT_EQ(a.area(), c.area);
        EXPECT_EQ(a.isRect(), c.isRect);
    }
}

TEST(IgcRectArea, EmptyAreas)
{
    // Kept to the end as a witness: it holds the default body, so a write that reached that body
    // through another handle would show here.
    IgcRectArea const none;
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(none.isRect());
    EXPECT_EQ(none.rect(), IgcRect());
    EXPECT_EQ(none.begin(), none.end());
    EXPECT_EQ(IgcRectArea(R(2, 2, 2, 9)).body(), none.body());  // all share the default body
    EXPECT_TRUE(none.body()->isDefault());

    IgcRectArea disjoint(R(0, 0, 4, 4));
    disjoint &= IgcRectArea(R(5, 5, 6, 6));
    EXPECT_TRUE(disjoint.isEmpty());
    EXPECT_TRUE(disjoint.rect().isEmpty());
    EXPECT_TRUE(disjoint == none);

    IgcRectArea z(R(0, 0, 3, 3));
    // A zero factor on one axis is enough to empty the area, and it does not throw, whereas a
    // rectangle's scaleInv reports 0/0 as overflow.
    z.scaleInv(IgcXY(0, 5));
    EXPECT_TRUE(z.isEmpty());
    IgcRectArea k(R(0, 0, 3, 3));
    k *= 0;
    EXPECT_TRUE(k.isEmpty());
    IgcRectArea f(R(0, 0, 3, 3));
    f *= 0.0;
    EXPECT_TRUE(f.isEmpty());
    EXPECT_EQ(f.area(), 0);

    // Changing an empty area never changes the default body.
    IgcRectArea e;
    e += IgcXY(3, 3);
    e *= 2;
    e.makeEven();
    e -= R(0, 0, 1, 1);
    EXPECT_TRUE(none.body()->isDefault());
    EXPECT_TRUE(none.body()->strips().isEmpty());
    e |= R(0, 0, 1, 1);
    EXPECT_EQ(e.area(), 1);
    EXPECT_TRUE(none.isEmpty());
}

TEST(IgcRectArea, CopiesAreIndependent)
{
    // Stored as rows 0..2 with [0,4) and [6,8), and rows 2..4 with [0,4): 12 + 8 = 20 pixels, the
    // figure checked at the end.
    IgcRectArea a = A({R(0, 0, 4, 4), R(6, 0, 8, 2)});
    IgcRectArea b = a;
    ASSERT_EQ(a.body(), b.body());
    a += IgcXY(0, 0);
    EXPECT_EQ(a.body(), b.body());  // no clone for a null move
    a += IgcXY(1, 0);
    EXPECT_NE(a.body(), b.body());
    EXPECT_EQ(RectsOf(b), (std::vector<IgcRect>{R(0, 0, 4, 2), R(6, 0, 8, 2), R(0, 2, 4, 4)}));
    EXPECT_EQ(RectsOf(a), (std::vector<IgcRect>{R(1, 0, 5, 2), R(7, 0, 9, 2), R(1, 2, 5, 4)}));
    // By now a has its own body, so equality has to come from comparing contents and not from a
    // shared pointer.
    a -= IgcXY(1, 0);
    EXPECT_TRUE(a == b);

    // Union shortcuts: nothing to add keeps the body; an empty area shares.
    IgcRectArea_body const* const before = b.body();
    b |= R(1, 1, 3, 3);
    b |= IgcRectArea(R(6, 0, 7, 1));
    EXPECT_EQ(b.body(), before);
    IgcRectArea e;
    e |= b;
    EXPECT_EQ(e.body(), b.body());
    // Intersection with an including area keeps the body too.
    b &= IgcRectArea(R(-1, -1, 9, 9));
    EXPECT_EQ(b.body(), before);

    // Each handle's change leaves the other sharing handles alone.
    IgcRectArea c = b;
    // Here c still shares the body with b. The union reaches outside the area and so must detach
    // c. b is checked by area as well as by pointer, since a write in place would keep the
    // pointer.
    c |= R(20, 20, 21, 21);
    c -= R(0, 0, 1, 1);
    c &= R(0, 0, 30, 3);
    c *= 2;
    EXPECT_EQ(b.area(), 20);
    EXPECT_EQ(b.body(), before);
}

TEST(IgcRectArea, OperandAliasingItself)
{
    IgcRectArea a = A({R(0, 0, 4, 4), R(6, 0, 8, 2)});
    // The operand is the object being changed, so an operation that reads it after starting to
    // write would see its own partial result.
    a |= a;
    EXPECT_EQ(a.area(), 20);
    a &= a;
    EXPECT_EQ(a.area(), 20);
    a -= a;
    EXPECT_TRUE(a.isEmpty());
    // The same with a second handle sharing the body.
    IgcRectArea b = A({R(0, 0, 4, 4)});
    IgcRectArea c = b;
    // The objects differ but the body is one, so comparing the addresses of the handles would not
    // catch this case.
    b -= c;
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(c.area(), 16);
}

TEST(IgcRectArea, ShrinkingJoinsEqualBands)
{
    // Halved, the two bands fall into one row range with the same list: the
    // result is the one rectangle, and must compare and count as one.
    IgcRectArea a = A({R(0, 0, 20, 7), R(4, 7, 6, 8)});
    // Rows 0..7 become 0..3.5 and round to 0..4; rows 7..8 become 3.5..4 and round to 3..4. The
    // second interval, 4..6 halved to 2..3, lies within 0..10, so row 3 ends up with the same list
    // as the rows before it.
    a *= 0.5;
    EXPECT_EQ(StripsOf(a), (Bands{{0, 4, {{0, 10}}}}));
    EXPECT_TRUE(a.isRect());
    EXPECT_TRUE(a == IgcRectArea(R(0, 0, 10, 4)));
    ExpectCanonical(a);
}

// Only growth by a real factor may leave a body out of canonical form, and
// only such a body is checked before it is read; every other result is
// known canonical (and debug builds check that it is).
TEST(IgcRectArea, OnlyRealGrowthMarksABodyAsPossiblyLoose)
{
    IgcRectArea const two = A({R(0, 0, 2, 1), R(0, 1, 1, 2)});
    struct Case {
        char const* name;
        IgcRectArea area;
        bool loose;
    } const cases[] = {
        {"made", two, false},
        {"times 1.5", IgcRectArea(two) *= 1.5, true},
        {"times 1.0", IgcRectArea(two) *= 1.0, false},
        {"times 0.5", IgcRectArea(two) *= 0.5, false},
        {"times 3", IgcRectArea(two) *= 3, false},
        {"moved", IgcRectArea(two) += IgcXY(5, -7), false},
        {"grown, then united", (IgcRectArea(two) *= 1.5) |= R(10, 10, 11, 11), false},
        {"grown, then cut", (IgcRectArea(two) *= 1.5) -= R(0, 0, 1, 1), false},
        {"grown, then moved", (IgcRectArea(two) *= 1.5) += IgcXY(1, 1), true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A move keeps the mark that growth set, while union and cut clear it.
        EXPECT_EQ(c.area.body()->mayBeLoose(), c.loose);
        if (!c.loose) {
            // Unmarked bodies alone are checked: the mark says that a body may be loose, not that
            // it is.
            EXPECT_TRUE(c.area.body()->isCanonical());
        }
    }
}

TEST(IgcRectArea, GrowthThatLeavesBandsOverlapping)
{
    // Times 1.5 the bands overlap in row 1 where their lists overlap too: the
    // pixel count, the tests and the set operations must count row 1 once.
    IgcRectArea a = A({R(0, 0, 2, 1), R(0, 1, 1, 2)});
    a *= 1.5;
    EXPECT_EQ(StripsOf(a), (Bands{{0, 2, {{0, 3}}}, {1, 3, {{0, 2}}}}));
    Pixels want;
    // A set holds a pixel once, so this is 6 + 4 - 2 = 8 pixels; adding up the strips would give
    // 10.
    Paint(want, R(0, 0, 3, 2));
    Paint(want, R(0, 1, 2, 3));
    ExpectReaders(a, want);
    EXPECT_TRUE(a == A({R(0, 0, 3, 2), R(0, 2, 2, 3)}));
    EXPECT_TRUE(a.includes(R(0, 1, 2, 3)));
    IgcRectArea cut = a;
    // Row 1 lies in both strips, so it has to go from both; taken from one alone it would survive
    // in the other. Rows 0 and 2 keep 3 + 2 pixels.
    cut -= R(0, 1, 3, 2);
    Pixels left;
    Paint(left, R(0, 0, 3, 1));
    Paint(left, R(0, 2, 2, 3));
    ExpectReaders(cut, left);
    ExpectCanonical(cut);
    IgcRectArea kept = a;
    kept &= R(1, 1, 3, 3);
    Pixels both;
    Paint(both, R(1, 1, 3, 2));
    Paint(both, R(1, 2, 2, 3));
    ExpectReaders(kept, both);
    ExpectCanonical(kept);
}

TEST(IgcRectArea, OverflowLeavesTheAreaAlone)
{
    // The 4 by 4 square could move or double without trouble; it is the second rectangle, ending
    // at INT_MAX, that overflows. A change applied piece by piece before the failure would
    // therefore show in the square.
    IgcRectArea a = A({R(0, 0, 4, 4), R(INT_MAX - 4, 0, INT_MAX, 1)});
    IgcRectArea const before = a;
    auto expectOverflow = [](std::function<void()> const& f) {
        try {
            f();
            ADD_FAILURE() << "no exception";
        } catch (IgcException* e) {
            auto const held = IgcAdopt(e);
            EXPECT_NE(dynamic_cast<IgcEx_Overflow const*>(held.get()), nullptr);
        }
    };
    expectOverflow([&] { a += IgcXY(1, 0); });
    expectOverflow([&] { a *= 2; });
    expectOverflow([&] { a *= 2.5; });
    // INT_MAX is odd, so the even edge above it would be INT_MAX + 1.
    expectOverflow([&] { a.makeEven(); });
    EXPECT_TRUE(a == before);
    EXPECT_EQ(StripsOf(a), StripsOf(before));
}

TEST(IgcRectArea, StripOperations)
{
    auto xs = [](IgcStrip const& s) {
        Ivs v;
        for (IgcExtent const& e : s.list())
            v.push_back({e.mn(), e.mx()});
        return v;
    };
    IgcStrip s(IgcExtent(1, 3));
    s.list() |= IgcExtent(7, 9);
    s.list() |= IgcExtent(2, 5);
    EXPECT_EQ(s.boundingBox(), R(2, 1, 9, 3));
    EXPECT_TRUE(s.boxValid());
    // x is multiplied by 2 and y by -1, so rows 1..3 turn into -3..-1. The stored box is now
    // stale, and boundingBox must work it out anew.
    s.mul(2, -1);  // rows swap for a negative factor
    EXPECT_FALSE(s.boxValid());
    EXPECT_EQ(s.boundingBox(), R(4, -3, 18, -1));
    s /= 2;  // outward: rows [-1.5, -0.5) become [-2, 0)
    EXPECT_EQ(s.y, IgcExtent(-2, 0));
    EXPECT_EQ(xs(s), (Ivs{{2, 5}, {7, 9}}));
    s += IgcXY(1, 2);
    EXPECT_EQ(s.boundingBox(), R(3, 0, 10, 2));
    s -= IgcXY(0, 1);
    s.makeEven();
    EXPECT_EQ(s.y, IgcExtent(-2, 2));
    EXPECT_EQ(xs(s), (Ivs{{2, 6}, {8, 10}}));
    s.mul(0.5, 1.5);
    EXPECT_EQ(s.y, IgcExtent(-3, 3));
    EXPECT_EQ(xs(s), (Ivs{{1, 3}, {4, 5}}));
    s /= 1.0;
    EXPECT_EQ(xs(s), (Ivs{{1, 3}, {4, 5}}));
    IgcStrip copy(s);
    EXPECT_TRUE(copy == s);
    EXPECT_TRUE(copy.boxValid() == s.boxValid());
    copy.y = IgcExtent(-3, 4);
    EXPECT_FALSE(copy == s);
}

// ---- Text and dump forms ---------------------------------------------------------------

TEST(IgcRectAreaText, WriteAndReadBack)
{
    EXPECT_EQ(Text(IgcRectArea()), "<IgcRectArea>\n0 rects\n");
    IgcRectArea const two = A({R(0, 0, 4, 2), R(6, 0, 8, 2)});
    EXPECT_EQ(Text(two), "<IgcRectArea>\n2 rects\n[(0,0)(4,2)]\n[(6,0)(8,2)]\n");

    // Two areas and a word share one stream: each read must stop after its last rectangle, or the
    // next one starts in the wrong place.
    std::istringstream is(Text(IgcRectArea()) + Text(two) + "tail");
    // Starts out filled, so that reading "0 rects" has to clear it.
    IgcRectArea e(R(0, 0, 1, 1));
    IgcRectArea t;
    is >> e;
    ASSERT_FALSE(is.fail());
    EXPECT_TRUE(e.isEmpty());
    is >> t;
    ASSERT_FALSE(is.fail());
    EXPECT_TRUE(t == two);
    std::string rest;
    is >> rest;
    EXPECT_EQ(rest, "tail");

    // Reversed rectangles are taken normalised; empty ones are skipped.
    std::istringstream rev("<IgcRectArea>\n3 rects\n[(4,4)(0,0)]\n[(9,0)(9,5)]\n[(4,0)(5,1)]\n");
    // The count covers the written rectangles, the empty (9,0)(9,5) included. The other two meet
    // at x = 4 in row 0, giving [0,5) there and [0,4) in rows 1..4.
    IgcRectArea r;
    rev >> r;
    ASSERT_FALSE(rev.fail());
    EXPECT_TRUE(r == A({R(0, 0, 5, 1), R(0, 1, 4, 4)}));
}

// The text is written and read in the classic locale whatever the stream's:
// a locale that groups digits ("1.234" in German) would not read back. The
// stream keeps its own locale afterwards.
TEST(IgcRectAreaText, ADigitGroupingLocaleWritesAndReadsPlainDigits)
{
    // The grouping "\1" makes groups of a single digit, so 1000 would come out as 1'0'0'0 if the
    // stream's locale were used.
    struct Grouping : std::numpunct<char> {
        char do_thousands_sep() const override { return '\''; }
        std::string do_grouping() const override { return "\1"; }
    };
    // std::locale throws if the named locale is not installed on the machine. The second locale
    // owns the new facet and deletes it.
    std::locale const locales[] = {std::locale("de_DE.UTF-8"), std::locale(std::locale::classic(), new Grouping)};
    IgcRectArea const area = A({R(1000, -2000, 12345, 40000), R(20000, 40000, 1234567, 99999)});
    std::string const plain = "<IgcRectArea>\n2 rects\n[(1000,-2000)(12345,40000)]\n"
                              "[(20000,40000)(1234567,99999)]\n";
    for (std::locale const& loc : locales) {
        SCOPED_TRACE(loc.name());
        std::ostringstream os;
        os.imbue(loc);
        os << area;
        EXPECT_EQ(os.str(), plain);
        EXPECT_TRUE(os.getloc() == loc);
        std::istringstream is(plain);
        is.imbue(loc);
        IgcRectArea back;
        is >> back;
        ASSERT_FALSE(is.fail());
        EXPECT_TRUE(back == area);
        EXPECT_TRUE(is.getloc() == loc);
    }
}

TEST(IgcRectAreaText, BadTextLeavesTheTargetAlone)
{
    struct Case {
        char const* what;
        std::string text;
    };
    std::string const longWord(1 << 20, 'x');
    Case const cases[] = {
        {"negative count", "<IgcRectArea>\n-2 rects\n[(0,0)(1,1)]\n"},
        {"no count", "<IgcRectArea>\nmany rects\n"},
        {"count too large for the type", "<IgcRectArea>\n99999999999 rects\n"},
        {"truncated", "<IgcRectArea>\n2 rects\n[(0,0)(4,2)]\n"},
        {"bad rectangle", "<IgcRectArea>\n1 rects\n[(0,0)(4,2]\n"},
        {"hostile count", "<IgcRectArea>\n2000000000 rects\n[(0,0)(4,2)]\n"},
        {"empty text", ""},
        {"overlong words", longWord + " 1 " + longWord + " [(0,0)(1,1)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream is(c.text);
        IgcRectArea target(R(7, 7, 9, 9));
        IgcRectArea_body const* const before = target.body();
        auto const t0 = std::chrono::steady_clock::now();
        is >> target;
        // The limit is wide and catches runaway work, such as going through a claimed count of
        // 2000000000 when one rectangle follows.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
        EXPECT_TRUE(is.bad());
        EXPECT_EQ(target.body(), before);
        EXPECT_EQ(RectsOf(target), std::vector<IgcRect>{R(7, 7, 9, 9)});
    }
}

TEST(IgcRectAreaText, DumpForms)
{
    // Level 0 gives the summary line alone; level 1 adds a line per rectangle for an area of
    // several, but none for a single rectangle or an empty area.
    auto dump = [](IgcRectArea const& a, int level, IgcDumpPrefix p) {
        std::ostringstream os;
        IgcDump(a, os, level, p);
        return os.str();
    };
    EXPECT_EQ(dump(IgcRectArea(), 1, IgcDumpPrefix()), "<IgcRectArea><empty>\n");
    EXPECT_EQ(dump(IgcRectArea(R(0, 0, 4, 2)), 1, IgcDumpPrefix("A", 0)), "A: Bounds [(0,0)(4,2)], Area 8 (isRect)\n");
    IgcRectArea const two = A({R(0, 0, 4, 2), R(6, 0, 8, 2)});
    EXPECT_EQ(dump(two, 0, IgcDumpPrefix()), "Bounds [(0,0)(8,2)], Area 12\n");
    EXPECT_EQ(dump(two, 1, IgcDumpPrefix(nullptr, 1, "t")),
              "    t: Bounds [(0,0)(8,2)], Area 12\n"
              "subrect:         t: 0: [(0,0)(4,2)]\n"
              "subrect:         t: 1: [(6,0)(8,2)]\n");
    EXPECT_EQ(Text(*two.body()->strips().first()), "Strip Stream [0,4], [6,8], \nHeight [0,2]\n");
}

// ---- Concurrency --------------------------------------------------------------------------

TEST(IgcRectAreaThreads, SharedBodyReadersRaceToItsLazyCaches)
{
    // One body, its lists unmerged and its boxes and bounds stale, read and
    // copied from several threads at once; the answers must match those of
    // an area built the same way but not shared.
    auto build = [] {
        // The seed is fixed, so the two calls of build give equal areas with separate bodies.
        std::mt19937 rng(77);
        std::uniform_int_distribution<int> c(0, 300);
        std::uniform_int_distribution<int> len(1, 12);
        IgcRectArea a;
        for (int i = 0; i < 400; ++i) {
            int const x = c(rng), y = c(rng);
            a |= R(x, y, x + len(rng), y + len(rng));
        }
        a += IgcXY(1, 1);  // lists unmerged, boxes stale
        a *= 2;            // and the bounds too
        // Returned unread: asking for bounds, area or text here could fill the caches that the
        // threads are to race for.
        return a;
    };
    IgcRectArea const expected = build();
    int64_t const wantArea = expected.area();
    IgcRect const wantRect = expected.rect();
    std::string const wantText = Text(expected);
    IgcRect const probe = R(40, 40, 90, 90);
    IgcRectArea wantCut = expected;
    wantCut -= probe;
    int64_t const wantCutArea = wantCut.area();

    // Must not be read before the threads run, or there would be no race left to test.
    IgcRectArea const shared = build();
    constexpr int kThreads = 8;
    // int and not bool: a std::vector<bool> packs its elements, so threads writing neighbouring
    // ones would race.
    std::vector<int> ok(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it; the rest is shared by reference and
        // outlives the threads, which are joined in this scope.
        threads.emplace_back([&, t] {
            IgcRectArea mine = shared;
            bool good = true;
            switch (t % 4) {
            case 0:
                good &= mine.rect() == wantRect;
                good &= mine.area() == wantArea;
                break;
            case 1:
                good &= Text(mine) == wantText;
                good &= !mine.isRect();
                break;
            case 2:
                mine -= probe;
                good &= mine.area() == wantCutArea;
                good &= shared.includes(mine);
                break;
            default:
                good &= mine == expected;
                good &= shared.overlaps(probe) == expected.overlaps(probe);
                good &= shared.touches(wantCut);
                // wantCut is a part of the area, so the union adds nothing and the pixel count
                // stays.
                mine |= wantCut;
                good &= mine.area() == wantArea;
                break;
            }
            ok[t] = good ? 1 : 0;
        });
    }
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(ok[t], 1) << "thread " << t;
    EXPECT_EQ(shared.area(), wantArea);
}

}  // namespace

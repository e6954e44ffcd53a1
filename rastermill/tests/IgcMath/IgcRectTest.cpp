/*
 * Checks integer and real rectangles, points, extents and unit squares by worked cases, and then
 * the predicates and the spiral walk against slow, simple models: sets of pixels and a
 * cell-by-cell walk. Many cases turn on one distinction: a lattice point on the far edge belongs
 * to a rectangle, while the pixel starting there does not. The random cases use fixed seeds, so a
 * failure can be repeated. Engine errors arrive as thrown pointers that the tests adopt, and an
 * operation that overflows must leave its target as it was.
 */
#include "IgcMath/IgcRect.h"

#include "Igc/IgcException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr IgcCoordIndex X = IgcCoordIndex_X;
constexpr IgcCoordIndex Y = IgcCoordIndex_Y;

// The cases rely on FromCorners keeping the corners in the order given: R(5, 1, 0, 0) has to stay
// reversed for normalize to have work to do.
IgcRect R(int x0, int y0, int x1, int y1) { return IgcRect::FromCorners(IgcXY(x0, y0), IgcXY(x1, y1)); }

template <class T>
std::string Text(T const& v)
{
    std::ostringstream os;
    os << v;
    return os.str();
}

// Runs f, which must throw the engine's overflow exception.
void ExpectOverflow(std::function<void()> const& f)
{
    try {
        f();
        ADD_FAILURE() << "no exception";
    } catch (IgcException* e) {
        // The exception is thrown by pointer; held owns it from here on and must live until the
        // failure message has read what().
        auto const held = IgcAdopt(e);
        EXPECT_NE(dynamic_cast<IgcEx_Overflow const*>(held.get()), nullptr) << held->what();
    }
}

// ---- Predicates --------------------------------------------------------------------

TEST(IgcRect, PredicatesAtTheEdges)
{
    IgcRect const r = R(0, 0, 10, 10);
    EXPECT_TRUE(r.includes(IgcXY(10, 10)));  // closed for lattice points
    EXPECT_TRUE(r.includes(IgcFXY(10.0, 0.0)));
    EXPECT_FALSE(r.includes(IgcFXY(10.0000001, 0.0)));
    // The pixel at (10,10) covers 10..11 on both axes and so lies outside, although the lattice
    // point (10,10) is included.
    EXPECT_FALSE(r.includes(IgcUnitSquare(10, 10)));
    EXPECT_TRUE(r.includes(IgcUnitSquare(9, 9)));
    EXPECT_TRUE(r.touches(IgcUnitSquare(10, 10)));  // corner contact
    EXPECT_TRUE(r.touches(IgcUnitSquare(-1, -1)));
    EXPECT_FALSE(r.touches(IgcUnitSquare(11, 5)));
    EXPECT_FALSE(r.overlaps(IgcUnitSquare(10, 10)));
    EXPECT_TRUE(r.touches(R(10, 0, 20, 10)));  // edge contact
    EXPECT_FALSE(r.overlaps(R(10, 0, 20, 10)));
    // Emptiness is not tested by the comparisons.
    EXPECT_TRUE(R(2, 2, 2, 4).overlaps(R(0, 0, 5, 5)));
    // The rectangle has no width, yet its edge x = 2 lies strictly within 0..5, which is all that
    // overlaps compares. Code that needs a shared pixel must ask isEmpty as well.
    EXPECT_TRUE(R(2, 2, 2, 4).isEmpty());

    // Mixed with real rectangles.
    IgcFRect const f = IgcFRect::FromCorners(IgcFXY(9.5, 9.5), IgcFXY(12, 12));
    EXPECT_TRUE(r.overlaps(f));
    EXPECT_FALSE(r.includes(f));
    EXPECT_TRUE(r.touches(IgcFRect::FromCorners(IgcFXY(10, 10), IgcFXY(11, 11))));
    EXPECT_FALSE(r.overlaps(IgcFRect::FromCorners(IgcFXY(10, 10), IgcFXY(11, 11))));
}

TEST(IgcRect, PredicatesAgreeWithPixelSets)
{
    // Independent oracle: for nonempty rectangles, overlaps means a shared
    // pixel, touches that two closed pixels meet (Chebyshev distance <= 1 of
    // pixel corners), includes a pixel subset.
    auto pixels = [](IgcRect const& r) {
        std::set<std::pair<int, int>> s;
        for (int y = r.mn().y; y < r.mx().y; ++y)
            for (int x = r.mn().x; x < r.mx().x; ++x)
                s.insert({x, y});
        return s;
    };
    std::mt19937 rng(101);
    // Corners in -4..6 and sides of 1..4 keep the two rectangles close, so that overlap, bare
    // contact and gaps all come up.
    std::uniform_int_distribution<int> c(-4, 6);
    std::uniform_int_distribution<int> len(1, 4);
    for (int i = 0; i < 2000; ++i) {
        int const ax = c(rng), ay = c(rng), bx = c(rng), by = c(rng);
        IgcRect const a = R(ax, ay, ax + len(rng), ay + len(rng));
        IgcRect const b = R(bx, by, bx + len(rng), by + len(rng));
        auto const pa = pixels(a);
        auto const pb = pixels(b);
        // subset starts true and one pixel of b missing from a clears it; the other two start
        // false and need one hit.
        bool shared = false, near = false, subset = true;
        for (auto const& p : pb) {
            shared |= pa.count(p) != 0;
            subset &= pa.count(p) != 0;
            // Pixels at x = 3 and 4 share the edge at 4, those at 3 and 5 share nothing, hence the
            // limit of 1 on each axis.
            for (auto const& q : pa)
                near |= std::abs(p.first - q.first) <= 1 && std::abs(p.second - q.second) <= 1;
        }
        SCOPED_TRACE(Text(a) + " " + Text(b));
        EXPECT_EQ(a.overlaps(b), shared);
        EXPECT_EQ(a.touches(b), near);
        EXPECT_EQ(a.includes(b), subset);
        IgcUnitSquare const u(bx, by);
        EXPECT_EQ(a.includes(u), pa.count({bx, by}) != 0);
        EXPECT_EQ(a.overlaps(u), pa.count({bx, by}) != 0);
        EXPECT_EQ(a.touches(u), a.touches(R(bx, by, bx + 1, by + 1)));
        // A real copy of a rectangle answers as the rectangle does.
        IgcFRect const fa(a);
        EXPECT_EQ(fa.overlaps(b), shared);
        EXPECT_EQ(fa.touches(b), near);
        EXPECT_EQ(fa.includes(b), subset);
        EXPECT_EQ(fa.includes(u), a.includes(u));
        EXPECT_EQ(fa.touches(u), a.touches(u));
    }
}

TEST(IgcRect, PredicatesNearTheIntegerLimits)
{
    // A pixel's far edge is one past its corner; that must not wrap.
    IgcRect const r = R(INT_MAX - 1, 0, INT_MAX, 1);
    EXPECT_TRUE(r.touches(IgcUnitSquare(INT_MAX, 0)));
    EXPECT_FALSE(r.overlaps(IgcUnitSquare(INT_MAX, 0)));
    EXPECT_TRUE(r.overlaps(IgcUnitSquare(INT_MAX - 1, 0)));
    // The width is 2^32 - 1, too large for int, so it has to be computed and returned in 64 bits.
    EXPECT_EQ(R(INT_MIN, 0, INT_MAX, 1).width(), int64_t(UINT32_MAX));
}

// ---- Construction and mutators ---------------------------------------------------------

TEST(IgcRect, ConstructionAndAxisAccess)
{
    // Unlike FromCorners, this constructor sorts each axis: x 5, 2 becomes 2..5.
    EXPECT_EQ(IgcRect(IgcXY(5, 1), IgcXY(2, 7)), R(2, 1, 5, 7));
    EXPECT_EQ(IgcRect(IgcExtent(3, 1), IgcExtent(4, 9)), R(1, 4, 3, 9));
    EXPECT_EQ(IgcExtent(5, 2), IgcExtent(2, 5));
    EXPECT_EQ(IgcExtent(5, 2).mn(), 2);
    EXPECT_EQ(R(1, 2, 3, 4).x(), IgcExtent(1, 3));
    EXPECT_EQ(R(1, 2, 3, 4).y(IgcExtent(7, 8)), R(1, 7, 3, 8));
    EXPECT_EQ(IgcRect::mn(4, -2), -2);
    EXPECT_EQ(IgcRect::mx(4, -2), 4);
    EXPECT_EQ(IgcFRect::mn(0.5, -0.5), -0.5);
    EXPECT_EQ(IgcRect(), R(0, 0, 0, 0));
}

TEST(IgcRect, MutatorTable)
{
    struct Case {
        char const* what;
        IgcRect in;
        std::function<void(IgcRect&)> op;
        IgcRect want;
    };
    // A disjoint intersect1D leaves an empty range at the other's near edge: 0..5 with 7..9 gives
    // 7..7. A bound set past the opposite one drags that along, so the last one set holds.
    // makeEven moves the lower edge down and the upper one up, so the empty -3..-3 becomes -4..-2.
    // Scaling rounds outward after sorting: 1..5 divided by -2 is -2.5..-0.5, then -3..0.
    Case const cases[] = {
        {"intersect1D x, disjoint", R(0, 0, 5, 5), [](IgcRect& r) { r.intersect1D(R(7, 0, 9, 5), X); }, R(7, 0, 7, 5)},
        {"intersect1D y", R(0, 0, 5, 5), [](IgcRect& r) { r.intersect1D(R(-9, 2, 9, 9), Y); }, R(0, 2, 5, 5)},
        {"mx below lower", R(0, 0, 5, 5), [](IgcRect& r) { r.mx(X, -3); }, R(-3, 0, -3, 5)},
        {"mn above upper", R(0, 0, 5, 5), [](IgcRect& r) { r.mn(Y, 8); }, R(0, 8, 5, 8)},
        {"mn inside", R(0, 0, 5, 5), [](IgcRect& r) { r.mn(X, 2); }, R(2, 0, 5, 5)},
        {"normalize", R(5, 1, 0, 0), [](IgcRect& r) { r.normalize(); }, R(0, 0, 5, 1)},
        {"negate", R(1, 2, 3, 5), [](IgcRect& r) { r.negate(); }, R(-3, -5, -1, -2)},
        {"makeEven", R(-3, 1, 3, 4), [](IgcRect& r) { r.makeEven(); }, R(-4, 0, 4, 4)},
        {"makeEven odd negatives", R(-3, -5, -3, -1), [](IgcRect& r) { r.makeEven(); }, R(-4, -6, -2, 0)},
        {"inflate", R(0, 0, 5, 5), [](IgcRect& r) { r.inflate(1, 2); }, R(-1, -1, 7, 7)},
        {"inflate per axis", R(0, 0, 5, 5), [](IgcRect& r) { r.inflate(IgcXY(1, 0), IgcXY(0, 3)); }, R(-1, 0, 5, 8)},
        {"scale negative x", R(1, 1, 3, 4), [](IgcRect& r) { r.scale(IgcXY(-2, 1)); }, R(-6, 1, -2, 4)},
        {"times 0.5", R(1, 1, 3, 3), [](IgcRect& r) { r *= 0.5; }, R(0, 0, 2, 2)},
        {"times -0.5", R(1, 1, 3, 3), [](IgcRect& r) { r *= -0.5; }, R(-2, -2, 0, 0)},
        {"times 1.5", R(1, 0, 3, 1), [](IgcRect& r) { r *= 1.5; }, R(1, 0, 5, 2)},
        {"scaleInv", R(0, 0, 5, 5), [](IgcRect& r) { r.scaleInv(IgcXY(2, 2)); }, R(0, 0, 3, 3)},
        {"scaleInv around 0", R(-5, -5, 5, 5), [](IgcRect& r) { r.scaleInv(IgcXY(2, 2)); }, R(-3, -3, 3, 3)},
        {"scaleInv negative", R(1, 0, 5, 2), [](IgcRect& r) { r.scaleInv(IgcXY(-2, 1)); }, R(-3, 0, 0, 2)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        IgcRect r = c.in;
        c.op(r);
        EXPECT_EQ(r, c.want) << Text(r);
    }
}

TEST(IgcRect, RealRectangles)
{
    auto F = [](double a, double b, double c, double d) { return IgcFRect::FromCorners(IgcFXY(a, b), IgcFXY(c, d)); };
    // Rounds inward, the opposite of scaling: 0.5..3.5 gives 1..3 and 0.5..2.2 gives 1..2.
    EXPECT_EQ(F(0.5, 0.5, 3.5, 2.2).iInside(), R(1, 1, 3, 2));
    // No whole number lies in 0.2..0.8: the lower edge rounds up to 1 and the upper down to 0.
    // Both axes then collapse onto the lower corner (1,0), even though y alone would have fitted.
    EXPECT_EQ(F(0.2, 0, 0.8, 5).iInside(), R(1, 0, 1, 0));
    EXPECT_EQ(F(0.2, 0, 0.8, 5).inside(), F(1, 0, 1, 0));
    EXPECT_EQ(F(0.5, 0.5, 3.5, 2.2).inside(), F(1, 1, 3, 2));
    EXPECT_EQ(F(0, 0, 4, 2).intersect1D(F(5, 0, 9, 1), X), F(5, 0, 5, 2));
    EXPECT_EQ(F(3, 0, 1, 2).normalize(), F(1, 0, 3, 2));
    EXPECT_EQ(F(1, 2, 3, 4).negate(), F(-3, -4, -1, -2));
    EXPECT_EQ(F(1, 2, 3, 4).scaleInv(IgcFXY(-2, 2)), F(-1.5, 1, -0.5, 2));
    EXPECT_EQ(F(0, 0, 1, 1).mx(X, -1.5), F(-1.5, 0, -1.5, 1));
    // Closed at both corners; a pixel must fit wholly.
    EXPECT_TRUE(F(0, 0, 1, 1).includes(IgcXY(1, 1)));
    EXPECT_TRUE(F(0, 0, 1, 1).includes(IgcUnitSquare(0, 0)));
    // The width is enough, but a height of 0.9 cannot hold a pixel of height 1.
    EXPECT_FALSE(F(0, 0, 1.5, 0.9).includes(IgcUnitSquare(0, 0)));
    EXPECT_TRUE(F(0, 0, 1.5, 0.9).overlaps(IgcUnitSquare(0, 0)));
    EXPECT_TRUE(F(0, 0, 1, 1).touches(IgcUnitSquare(1, 1)));
}

TEST(IgcRect, OverflowIsReportedNotWrapped)
{
    IgcRect r = R(0, 0, INT_MAX, 1);
    ExpectOverflow([&] { r.inflate(0, 1); });
    // INT_MAX is odd, so rounding the right edge up to an even number needs INT_MAX + 1.
    ExpectOverflow([&] { r.makeEven(); });
    ExpectOverflow([&] { r *= 2.0; });
    ExpectOverflow([&] { r.scale(IgcXY(2, 1)); });
    EXPECT_EQ(r, R(0, 0, INT_MAX, 1));  // unchanged by every failure
    IgcRect m = R(INT_MIN, 0, 0, 1);
    // -INT_MIN is 2^31, one more than INT_MAX.
    ExpectOverflow([&] { m.negate(); });
    ExpectOverflow([&] { m.scaleInv(IgcXY(0, 1)); });  // 0/0 is NaN
    EXPECT_EQ(m, R(INT_MIN, 0, 0, 1));
    IgcExtent e(1, 3);
    ExpectOverflow([&] { e *= 1e300; });
    EXPECT_EQ(e, IgcExtent(1, 3));
}

// ---- Points and extents -----------------------------------------------------------------

TEST(IgcXY, PointOperations)
{
    EXPECT_EQ(IgcExtent(1, 3) *= -1.5, IgcExtent(-5, -1));
    EXPECT_EQ(IgcExtent(1, 3) *= 0.5, IgcExtent(0, 2));
    EXPECT_TRUE(IgcExtent(0, 5).touches(IgcExtent(5, 8)));
    EXPECT_FALSE(IgcExtent(0, 5).touches(IgcExtent(6, 8)));
    // Halves go down, towards minus infinity, on both sides of zero. std::round would move them
    // away from zero and give 1 for 0.5.
    EXPECT_EQ(IgcFXY::round(-0.5), -1);
    EXPECT_EQ(IgcFXY::round(0.5), 0);
    EXPECT_EQ(IgcFXY::round(2.5), 2);
    EXPECT_EQ(IgcFXY::round(-2.5), -3);
    EXPECT_EQ(IgcFXY::floor(-0.5), -1);
    EXPECT_EQ(IgcFXY::ceil(-0.5), 0);
    // The tolerance is a little above 0.1 because 1.1 - 1 in double comes out slightly larger than
    // 0.1.
    EXPECT_TRUE(IgcFXY(1, 2).nearEqual(IgcFXY(1.1, 1.9), 0.1000001));
    EXPECT_FALSE(IgcFXY(1, 2).nearEqual(IgcFXY(1.2, 2), 0.1));

    IgcXY p(7, -7);
    // Points do not round outward as rectangles do: 7/2 gives 3 and -7/2 gives -3.
    EXPECT_EQ(p.scaleInv(IgcXY(2, 2)), IgcXY(3, -3));  // truncates toward zero
    EXPECT_EQ(p.scale(IgcXY(-1, 2)), IgcXY(-3, -6));
    ExpectOverflow([] { IgcXY(INT_MIN, 0).scaleInv(IgcXY(-1, 1)); });
    ExpectOverflow([] { IgcXY(INT_MAX, 0).scale(IgcXY(2, 1)); });
    try {
        IgcXY(1, 1).scaleInv(IgcXY(0, 1));
        ADD_FAILURE() << "a zero divisor passed";
    } catch (IgcException* e) {
        // Adopted just to release it; which kind of exception a zero divisor throws is not
        // checked.
        IgcAdopt(e);
    }

    IgcXY s(100, 50);
    // The limits allow factors 200/100 = 2 and 200/50 = 4, and the smaller one counts. The integer
    // form returns a value just under 2, yet the point lands exactly on (200,100); the real form
    // below returns 2.0.
    EXPECT_NEAR(s.fitTo(IgcXY(200, 200)), 1.999999, 1e-12);
    EXPECT_EQ(s, IgcXY(200, 100));
    IgcXY t(50, 100);
    EXPECT_NEAR(t.fitTo(IgcXY(200, 200)), 1.999999, 1e-12);
    EXPECT_EQ(t, IgcXY(100, 200));
    IgcFXY f(100, 50);
    EXPECT_EQ(f.fitTo(IgcFXY(200, 200)), 2.0);
    EXPECT_EQ(f, IgcFXY(200, 100));
    IgcFXY g(10, 10);
    EXPECT_EQ(g.fitTo(IgcFXY(20, 20)), 2.0);  // a tie takes the y factor
    EXPECT_EQ(g, IgcFXY(20, 20));
}

// ---- Spiral walk -----------------------------------------------------------------------------

// The walk as the cell-by-cell rule describes it, for comparison.
std::vector<IgcUnitSquare> NaiveSpiral(IgcRect const& r, IgcUnitSquare start)
{
    std::vector<IgcUnitSquare> out;
    // Without this an empty rectangle would still yield the start cell pushed below.
    if (r.isEmpty())
        return out;
    // A start outside is pulled to the nearest cell, the last one being mx - 1.
    int64_t cx = std::min<int64_t>(std::max<int64_t>(start.x, r.mn().x), r.mx().x - 1);
    int64_t cy = std::min<int64_t>(std::max<int64_t>(start.y, r.mn().y), r.mx().y - 1);
    int64_t const total = r.width() * r.height();
    out.push_back(IgcUnitSquare(int(cx), int(cy)));
    // Legs run 1, 1, 2, 2, 3, 3 and so on, first along x and then along y. After each y leg the
    // length grows and the direction flips. From (1,1) that is one step right to (2,1), one to
    // (2,2), then two back to (0,2).
    int dir = 1, leg = 1, left = 1;
    bool alongX = true;
    // The walk stops when every cell of the rectangle has been recorded, however far outside it
    // goes in between. Its cost grows with the square of the distance to the farthest cell, so it
    // suits small rectangles alone.
    while (int64_t(out.size()) < total) {
        (alongX ? cx : cy) += dir;
        if (--left == 0) {
            if (!alongX) {
                ++leg;
                dir = -dir;
            }
            alongX = !alongX;
            left = leg;
        }
        if (r.includes(IgcUnitSquare(int(cx), int(cy))))
            out.push_back(IgcUnitSquare(int(cx), int(cy)));
    }
    return out;
}

std::vector<IgcUnitSquare> Walk(IgcRect const& r, IgcUnitSquare start)
{
    std::vector<IgcUnitSquare> out;
    IgcRect::IterSpiralConst it(r);
    it.init(start);
    // init is called on an empty rectangle too, but its cell is not part of one, and the do loop
    // would record it. For others the start cell is current after init, so it is taken before the
    // first ++.
    if (r.isEmpty())
        return out;
    do
        out.push_back(*it);
    while (++it);
    return out;
}

TEST(IgcRectSpiral, VisitsInTheDocumentedOrder)
{
    std::vector<IgcUnitSquare> const want = {{1, 1}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {0, 0}, {1, 0}, {2, 0}};
    EXPECT_EQ(Walk(R(0, 0, 3, 3), IgcUnitSquare(1, 1)), want);

    IgcRect::IterSpiralConst it(R(0, 0, 3, 3));
    // The start (9,9) is outside and is moved to the nearest cell; centre reports that cell and
    // not the one passed in.
    it.init(IgcUnitSquare(9, 9));
    EXPECT_EQ(*it, IgcUnitSquare(2, 2));
    EXPECT_EQ(it.centre(), IgcUnitSquare(2, 2));

    // The raw steps around a centre, inside a rectangle or not.
    IgcRect::IterSpiralConst raw(R(-100, -100, 100, 100));
    raw.init(IgcUnitSquare(0, 0));
    std::vector<IgcUnitSquare> const path = {{1, 0},  {1, 1},  {0, 1},  {-1, 1}, {-1, 0}, {-1, -1}, {0, -1},
                                             {1, -1}, {2, -1}, {2, 0},  {2, 1},  {2, 2},  {1, 2}};
    for (IgcUnitSquare const& p : path) {
        // step goes to the next cell of the path whether or not it lies in the rectangle, while ++
        // goes on to the next one inside.
        raw.step();
        EXPECT_EQ(*raw, p);
    }

    IgcRect::IterSpiralConst empty(R(4, 4, 4, 9));
    empty.init(IgcUnitSquare(0, 0));
    // After init on an empty rectangle the current cell is not in it, so a caller has to test
    // before using it.
    EXPECT_FALSE(R(4, 4, 4, 9).includes(*empty));
    EXPECT_FALSE(++empty);
}

TEST(IgcRectSpiral, MatchesTheCellByCellRule)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> c(-5, 5);
    std::uniform_int_distribution<int> len(1, 7);
    for (int i = 0; i < 300; ++i) {
        int const x = c(rng), y = c(rng);
        IgcRect const r = R(x, y, x + len(rng), y + len(rng));
        // Doubled, the start ranges over -10..10 and often falls outside the rectangle.
        IgcUnitSquare const start(c(rng) * 2, c(rng) * 2);
        SCOPED_TRACE(Text(r) + " from " + Text(start));
        // Vectors are compared, so the order of the visits counts and not just the set of cells.
        EXPECT_EQ(Walk(r, start), NaiveSpiral(r, start));
    }
}

TEST(IgcRectSpiral, LongThinRectangleFinishesQuickly)
{
    // Cell by cell, reaching the far end would take (2 * 200000)^2 steps.
    IgcRect const r = R(0, 0, 200000, 1);
    auto const t0 = std::chrono::steady_clock::now();
    std::vector<IgcUnitSquare> const w = Walk(r, IgcUnitSquare(0, 0));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    // Must hold before w[1] and w.back() are read, which need a filled vector.
    ASSERT_EQ(w.size(), 200000u);
    EXPECT_EQ(w[1], IgcUnitSquare(1, 0));
    EXPECT_EQ(w.back(), IgcUnitSquare(199999, 0));
    // Near the top of the integer range the spiral leaves it without wrapping.
    IgcRect const top = R(INT_MAX - 3, INT_MAX - 2, INT_MAX, INT_MAX);
    EXPECT_EQ(Walk(top, IgcUnitSquare(INT_MAX, INT_MAX)).size(), 6u);
}

// ---- Text and dump forms ----------------------------------------------------------------------

TEST(IgcRectText, WriteForms)
{
    EXPECT_EQ(Text(IgcXY(3, 4)), "(3,4)");
    EXPECT_EQ(Text(IgcFXY(0.5, -2)), "(0.5,-2)");
    EXPECT_EQ(Text(IgcUnitSquare(3, 4)), "[3,4]");
    EXPECT_EQ(Text(IgcExtent(0, 5)), "[0,5]");
    EXPECT_EQ(Text(IgcFExtent(0.25, 5)), "[0.25,5]");
    EXPECT_EQ(Text(R(0, 0, 10, 20)), "[(0,0)(10,20)]");
    EXPECT_EQ(Text(IgcFRect::FromCorners(IgcFXY(0, 0.5), IgcFXY(1, 2))), "[(0,0.5)(1,2)]");

    std::ostringstream os;
    // The indent of 1 adds four spaces after the label; the default prefixes below write nothing
    // in front.
    IgcDump(R(0, 0, 1, 1), os, 1, IgcDumpPrefix("Box", 1));
    IgcDump(IgcXY(2, 3), os, 0, IgcDumpPrefix());
    IgcDump(IgcUnitSquare(2, 3), os, 0, IgcDumpPrefix());
    IgcDump(IgcFXY(2.5, 3), os, 0, IgcDumpPrefix());
    IgcDump(IgcFRect(), os, 0, IgcDumpPrefix());
    EXPECT_EQ(os.str(), "Box:     [(0,0)(1,1)]\n(2,3)\n[2,3]\n(2.5,3)\n[(0,0)(0,0)]\n");
}

TEST(IgcRectText, ReadGoodForms)
{
    // Blanks and tabs may stand around every number and delimiter, and the chained reads show that
    // each one stops behind its closing bracket.
    std::istringstream is(" ( 3 ,\t-4 )  [ (0,1) ( 4 ,5)] (0.5,1e2) [(5,5)(0,0)] tail");
    IgcXY p;
    IgcRect r;
    IgcFXY f;
    IgcRect rev;
    is >> p >> r >> f >> rev;
    ASSERT_TRUE(is.good());
    EXPECT_EQ(p, IgcXY(3, -4));
    EXPECT_EQ(r, R(0, 1, 4, 5));
    EXPECT_EQ(f, IgcFXY(0.5, 100));
    EXPECT_EQ(rev, R(5, 5, 0, 0));  // taken as read, not normalised
    std::string rest;
    is >> rest;
    EXPECT_EQ(rest, "tail");
}

TEST(IgcRectText, ReadBadFormsLeavesTargetAndStreamBad)
{
    struct Case {
        char const* text;
        bool rect;
        char pushedBack;  // the wrong delimiter, back in the stream; 0 for none
    };
    // A row with 0 leaves the stream's position unchecked. In "(3, x)" and "(99999999999,1)" it is
    // the number that fails, not a delimiter: one is missing, the other too large for int.
    Case const cases[] = {
        {"(3, x)", false, 0},
        {"(3;4)", false, ';'},
        {"3,4)", false, '3'},
        {"(3,4", false, 0},
        {"(99999999999,1)", false, 0},
        {"", false, 0},
        {"[(0,0)(4,4)", true, 0},
        {"[(0,0)(4,4)}", true, '}'},
        {"[(0,0)]", true, 0},
        {"((0,0)(4,4)]", true, '('},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream is(c.text);
        IgcXY p(-7, -7);
        IgcRect r = R(1, 2, 3, 4);
        if (c.rect)
            is >> r;
        else
            is >> p;
        EXPECT_TRUE(is.bad());
        EXPECT_EQ(p, IgcXY(-7, -7));
        EXPECT_EQ(r, R(1, 2, 3, 4));
        if (c.pushedBack != 0) {
            // get extracts nothing from a bad stream, so the state is cleared before the character
            // is looked at.
            is.clear();
            EXPECT_EQ(is.get(), c.pushedBack);
        }
    }
}

}  // namespace

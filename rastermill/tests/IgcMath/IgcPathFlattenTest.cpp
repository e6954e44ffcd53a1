// Flattening, closing, winding numbers and stroking.

#include "IgcMath/IgcPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// The pointers lead into p's body, so the path has to outlive the returned vector. A call such as
// Contours(f)[0]->body() is fine while f stands unchanged.
std::vector<IgcContour const*> Contours(IgcPath const& p)
{
    std::vector<IgcContour const*> out;
    for (IgcContour const* c = p.body()->contours().first(); c != nullptr; c = c->next())
        out.push_back(c);
    return out;
}

// The points of a straight contour: start, then every segment's end.
std::vector<IgcFXY> Points(IgcContour_body const& c)
{
    // A contour of n segments gives n + 1 points. In a closed one the first point comes again at
    // the end, so a rectangle yields five.
    std::vector<IgcFXY> out{c.pointFirst()};
    for (IgcContourSegment const* s = c.segments().first(); s != nullptr; s = s->next()) {
        // Type 1 is a straight segment. A curve here would lose its control points in the list, so
        // it is reported, but the walk goes on because EXPECT does not return.
        EXPECT_EQ(s->type(), 1);
        out.push_back(s->pointLast());
    }
    return out;
}

IgcFRect R(double x0, double y0, double x1, double y1) { return IgcFRect(IgcFXY(x0, y0), IgcFXY(x1, y1)); }

// With close set, closepath adds a line from p3 back to p0 where the two differ, so the path then
// has two segments.
IgcPath Curve(IgcFXY p0, IgcFXY p1, IgcFXY p2, IgcFXY p3, bool close)
{
    IgcPath p;
    p.moveto(p0);
    p.curveto(p1, p2, p3);
    if (close)
        p.closepath();
    return p;
}

// The height is 3 * size * t * (1 - t), which peaks at t = 0.5 with three quarters of size. That
// is where the 7.5 in the bounds for size 10 comes from, although the control points reach 10.
IgcPath Arch(double size = 10, bool close = false)
{
    return Curve({0, 0}, {0, size}, {size, size}, {size, 0}, close);
}

// The corners run (x0,y0), (x1,y0), (x1,y1), (x0,y1). With x0 < x1 and y0 < y1 this direction
// counts as -1 in the winding tests. Left open, the path lacks the side from (x0,y1) to (x0,y0).
IgcPath Square(double x0, double y0, double x1, double y1, bool close = true)
{
    IgcPath p;
    p.moveto({x0, y0});
    p.lineto({x1, y0});
    p.lineto({x1, y1});
    p.lineto({x0, y1});
    if (close)
        p.closepath();
    return p;
}

// Distance from p to the segment ab.
double SegmentDistance(IgcFXY p, IgcFXY a, IgcFXY b)
{
    double const dx = b.x - a.x;
    double const dy = b.y - a.y;
    double const l2 = dx * dx + dy * dy;
    // A segment of no length would divide 0 by 0. Taking t = 0 instead measures the distance to a.
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
    // Beyond either end the nearest point is that end. For p (12,5) and the segment (0,0) to
    // (10,0), t is 1.2, is cut to 1, and the distance is hypot(2,5).
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

}  // namespace

// ---- Flattening -------------------------------------------------------------

TEST(IgcPathFlattenTest, StraightCurveBecomesOneLine)
{
    // The control points lie on the chord in order, so the curve is its own chord and even the
    // finest tolerance gives no reason to split it.
    IgcPath const p = Curve({0, 0}, {1, 0}, {2, 0}, {3, 0}, false);
    for (double tol : {10.0, 0.1, 1e-6}) {
        SCOPED_TRACE(tol);
        IgcPath const f = p.flatten(tol);
        ASSERT_EQ(f.len(), 1);
        EXPECT_EQ(Points(*Contours(f)[0]->body()), (std::vector<IgcFXY>{{0, 0}, {3, 0}}));
    }
}

TEST(IgcPathFlattenTest, ArchSegmentCounts)
{
    // The counts pin the splitting exactly. 64 is 2 to the 6th and 65536 is 2 to the 16th.
    // Tolerances of zero, below zero and NaN must give the same 64 as 0.01, so none of them may
    // run on to the depth limit.
    struct Case {
        double size;
        double tolerance;
        int segments;
    } const cases[] = {
        {10, 1, 6},
        {10, 0.1, 16},
        {10, 0.01, 64},
        {10, 0.001, 64},  // below 0.01 counts as 0.01
        {10, 0, 64},
        {10, -3, 64},
        {10, std::numeric_limits<double>::quiet_NaN(), 64},
        {1e9, 0.1, 65536},  // the depth limit
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " at " << c.tolerance);
        IgcPath const a = Arch(c.size);
        IgcPath const f = a.flatten(c.tolerance);
        EXPECT_FALSE(f.curved());
        EXPECT_FALSE(f.body()->movePending());
        ASSERT_EQ(f.len(), 1);
        IgcContour_body const& b = *Contours(f)[0]->body();
        EXPECT_FALSE(b.curved());
        EXPECT_FALSE(b.closed());
        // The arch is open, so no closing line is included in this count.
        EXPECT_EQ(b.len(), c.segments);
        std::vector<IgcFXY> const pts = Points(b);
        EXPECT_EQ(pts.front(), IgcFXY(0, 0));
        EXPECT_EQ(pts.back(), IgcFXY(c.size, 0));
        // Every chord stays near the curve: its vertices are curve points,
        // so the outline stays within the arch's bounds.
        EXPECT_TRUE(a.boundRect().includes(b.boundRect()));
        // The source is unchanged.
        EXPECT_TRUE(a.curved());
        EXPECT_EQ(Contours(a)[0]->body()->len(), 1);
    }
}

TEST(IgcPathFlattenTest, StraightContoursAreSharedAndBoundsCoverAll)
{
    // One curved, closed contour and one straight, open contour, so that rebuilding and sharing
    // are both seen in a single call.
    IgcPath p = Arch(10, true);
    p.fill(IgcPath_types::EvenOdd);
    p.moveto({20, 20});
    p.lineto({30, 25});
    IgcPath const f = p.flatten(0.1);
    ASSERT_EQ(f.len(), 2);
    EXPECT_EQ(f.fill(), IgcPath_types::EvenOdd);
    // The addresses are compared, not the contents: a contour without curves is taken over as the
    // same body instead of being copied.
    EXPECT_EQ(Contours(f)[1]->body(), Contours(p)[1]->body());
    // The arch covers (0,0) to (10,7.5) and the line (20,20) to (30,25). The union must include
    // the shared contour as well as the rebuilt one.
    EXPECT_EQ(f.boundRect(), R(0, 0, 30, 25));
    // This is the start of the last contour, not its end at (30,25).
    EXPECT_EQ(f.body()->current(), IgcFXY(20, 20));
    EXPECT_FALSE(f.curved());

    // The closed arch keeps its own closing line and gets no second one.
    IgcContour_body const& arch = *Contours(f)[0]->body();
    EXPECT_TRUE(arch.closed());
    // Tolerance 0.1 turns the curve into 16 chords, as in the table of ArchSegmentCounts, and the
    // line from (10,0) to (0,0) is the one added.
    EXPECT_EQ(arch.len(), 16 + 1);
    EXPECT_EQ(Points(arch).back(), IgcFXY(0, 0));
}

// ---- Closing ----------------------------------------------------------------

TEST(IgcPathFlattenTest, CloseAllDropsWhatEnclosesNothing)
{
    // Closing a single line would only run back over it, so this contour is dropped. The square is
    // closed already and keeps its body.
    IgcPath p;
    p.moveto({50, 50});
    p.lineto({60, 60});
    p.moveto({0, 0});
    p.lineto({10, 0});
    p.lineto({10, 10});
    p.lineto({0, 10});
    p.closepath();
    IgcPath const c = p.closeAll();
    ASSERT_EQ(c.len(), 1);
    EXPECT_EQ(Contours(c)[0]->body(), Contours(p)[1]->body());
    // The bounds are those of the contours that remain. The dropped line would have stretched them
    // to (60,60).
    EXPECT_EQ(c.boundRect(), R(0, 0, 10, 10));
    EXPECT_TRUE(c.closed());

    // Nothing left: the all-zero rectangle.
    IgcPath one;
    one.moveto({50, 50});
    one.lineto({60, 60});
    EXPECT_EQ(one.closeAll().len(), 0);
    EXPECT_EQ(one.closeAll().boundRect(), IgcFRect());
}

TEST(IgcPathFlattenTest, CloseAllClosesOpenContoursWithoutTouchingTheSource)
{
    IgcPath const arch = Arch();
    IgcPath const c = arch.closeAll();
    ASSERT_EQ(c.len(), 1);
    IgcContour_body const& b = *Contours(c)[0]->body();
    EXPECT_TRUE(b.closed());
    // The curve, plus the line from (10,0) to (0,0) that closing adds.
    EXPECT_EQ(b.len(), 2);
    EXPECT_EQ(b.segments().last()->pointFirst(), IgcFXY(10, 0));
    EXPECT_EQ(b.segments().last()->pointLast(), IgcFXY(0, 0));
    EXPECT_TRUE(c.curved());
    EXPECT_EQ(c.boundRect(), R(0, 0, 10, 7.5));
    EXPECT_FALSE(arch.closed());
    EXPECT_EQ(Contours(arch)[0]->body()->len(), 1);

    // An open contour already back at its start only gets the flag.
    IgcPath loop;
    // The third line ends on the start, so a closing line would have no length and the count stays
    // at 3.
    loop.moveto({0, 0});
    loop.lineto({4, 0});
    loop.lineto({0, 4});
    loop.lineto({0, 0});
    IgcPath const lc = loop.closeAll();
    EXPECT_EQ(Contours(lc)[0]->body()->len(), 3);
    EXPECT_TRUE(lc.closed());
    // Open contours count as 0 in the winding tests, so the -1 shows that the flag alone makes
    // this one count.
    EXPECT_EQ(lc.windingNumber({1, 1}), -1);
}

// ---- Winding numbers --------------------------------------------------------

TEST(IgcPathFlattenTest, WindingNumbers)
{
    IgcPath const square = Square(0, 0, 10, 10);
    IgcPath const open = Square(0, 0, 10, 10, false);
    IgcPath const arch = Arch(10, true);
    IgcPath const empty;
    // The inner square turns the same way as the outer one, so the two add up: -2 at (5,5), but -1
    // at (1,5), which lies between them.
    IgcPath nested = Square(0, 0, 10, 10);
    nested.moveto({2, 2});
    nested.lineto({8, 2});
    nested.lineto({8, 8});
    nested.lineto({2, 8});
    nested.closepath();

    // Points on an edge belong to one side by rule. For the square the edges at x = 10 and y = 10
    // count as inside, those at x = 0 and y = 0 as outside. The arch turns the other way and gives
    // +1; (5,7) lies under its top at 7.5 and (5,8) above it.
    struct Case {
        IgcPath const* path;
        IgcFXY at;
        int expected;
    } const cases[] = {
        {&square, {5, 5}, -1}, {&square, {10, 5}, -1}, {&square, {0, 5}, 0},   {&square, {5, 10}, -1},
        {&square, {5, 0}, 0},  {&square, {11, 5}, 0},  {&open, {5, 5}, 0},     {&open, {10, 5}, 0},
        {&arch, {5, 2}, 1},    {&arch, {5, 8}, 0},     {&arch, {5, 7}, 1},     {&arch, {-1, 2}, 0},
        {&nested, {5, 5}, -2}, {&nested, {1, 5}, -1},  {&empty, {0, 0}, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at);
        EXPECT_EQ(c.path->windingNumber(c.at), c.expected);
    }
}

TEST(IgcPathFlattenTest, CurveWindingAgreesWithFlattenedOutline)
{
    // The curve rule (quadrants, then roots) against the line rule on a fine
    // flattening, at grid points away from the outline. The rows through the
    // segments' end points put those points on the ray's line, where both
    // rules must count the end as lying on the side of larger y.
    std::vector<IgcPath> shapes = {
        Curve({0, 0}, {0, 10}, {10, 10}, {10, 0}, true),
        Curve({10, 0}, {10, 10}, {0, 10}, {0, 0}, true),    // the other way round
        Curve({0, 0}, {20, 10}, {-10, 10}, {10, 0}, true),  // a loop
        Curve({0, 0}, {15, 20}, {-5, -10}, {10, 5}, true),  // an S
    };
    IgcPath lens;  // two curves meeting on the rows of their ends
    lens.moveto({0, 0});
    lens.curveto({3, 6}, {7, 6}, {10, 0});
    lens.curveto({7, -6}, {3, -6}, {0, 0});
    lens.closepath();
    shapes.push_back(lens);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(-10, 10);
    for (int i = 0; i < 12; ++i) {
        IgcPath p;
        p.moveto({double(coord(rng)), double(coord(rng))});
        // The number of curves runs through 1, 2 and 3, so four of the twelve shapes have each
        // count. All stay in one contour, since the loop below reads just the first.
        for (int k = 0; k < 1 + i % 3; ++k)
            p.curveto({double(coord(rng)), double(coord(rng))}, {double(coord(rng)), double(coord(rng))},
                      {double(coord(rng)), double(coord(rng))});
        p.closepath();
        shapes.push_back(p);
    }

    for (IgcPath const& shape : shapes) {
        SCOPED_TRACE(testing::Message() << shape);
        // A tolerance below 0.01 counts as 0.01, so this is the finest flattening there is.
        IgcPath const flat = shape.flatten(0.001);
        std::vector<IgcFXY> const outline = Points(*Contours(flat)[0]->body());
        IgcFRect const box = shape.boundRect();
        std::vector<double> rows;
        for (double y = box.mn().y - 0.5; y <= box.mx().y + 0.5; y += 0.37)
            rows.push_back(y);
        // These rows hit the end points exactly, which the steps of 0.37 would do only by chance.
        for (IgcContourSegment const* s = Contours(shape)[0]->body()->segments().first(); s; s = s->next())
            rows.push_back(s->pointLast().y);
        int compared = 0;
        for (double y : rows) {
            for (double x = box.mn().x - 0.5; x <= box.mx().x + 0.5; x += 0.41) {
                IgcFXY const p(x, y);
                double d = std::numeric_limits<double>::infinity();
                for (size_t i = 1; i < outline.size(); ++i)
                    d = std::min(d, SegmentDistance(p, outline[i - 1], outline[i]));
                // Close to the outline a point can lie between the curve and its chord, where the
                // two answers may rightly differ. The margin of 0.05 is well above the flattening
                // tolerance of 0.01.
                if (d < 0.05)
                    continue;
                ++compared;
                ASSERT_EQ(shape.windingNumber(p), flat.windingNumber(p)) << p;
            }
        }
        // Without this a shape whose points were nearly all skipped would pass with nothing
        // compared.
        EXPECT_GT(compared, 100);
    }
}

// ---- Stroking ---------------------------------------------------------------

TEST(IgcPathFlattenTest, StrokeOfOneSegment)
{
    IgcPath line;
    line.moveto({0, 0});
    line.lineto({10, 0});
    IgcPath const s = line.strokeDumb(1);
    ASSERT_EQ(s.len(), 1);
    IgcContour_body const& b = *Contours(s)[0]->body();
    EXPECT_TRUE(b.closed());
    // The width is laid off on each side and past each end: x runs from 0 - 1 to 10 + 1, y from -1
    // to 1. The stroke is thus 2 units thick for a width of 1.
    EXPECT_EQ(Points(b), (std::vector<IgcFXY>{{-1, 1}, {11, 1}, {11, -1}, {-1, -1}, {-1, 1}}));
    EXPECT_EQ(s.boundRect(), R(-1, -1, 11, 1));
    EXPECT_EQ(s.body()->current(), IgcFXY(-1, 1));
    EXPECT_FALSE(s.body()->movePending());

    // A curve is stroked along its chord.
    IgcPath const arch = Arch();
    // The arch runs from (0,0) to (10,0), the same ends as the line, so its stroke is the same
    // path.
    EXPECT_EQ(arch.strokeDumb(1), s);

    // A negative width gives the same rectangle, entered at the opposite
    // corner and turning the same way.
    IgcPath const n = line.strokeDumb(-1);
    EXPECT_EQ(Points(*Contours(n)[0]->body()),
              (std::vector<IgcFXY>{{11, -1}, {-1, -1}, {-1, 1}, {11, 1}, {11, -1}}));
    EXPECT_EQ(n.boundRect(), s.boundRect());
    EXPECT_EQ(n.windingNumber({5, 0}), s.windingNumber({5, 0}));
    EXPECT_NE(s.windingNumber({5, 0}), 0);
    // Even a segment shorter than the width: not turned inside out.
    IgcPath stub;
    stub.moveto({0, 0});
    stub.lineto({1, 0});
    EXPECT_EQ(stub.strokeDumb(-2).windingNumber({0.5, 0.5}), stub.strokeDumb(2).windingNumber({0.5, 0.5}));
    // The length of 1 grows by 2 at either end, so x runs from -2 to 3. Merely flipping the sign
    // of the offsets would move the ends inwards past each other and give -1 to 2.
    EXPECT_EQ(stub.strokeDumb(-2).boundRect(), R(-2, -2, 3, 2));
}

TEST(IgcPathFlattenTest, StrokeSkipsWhatHasNoLength)
{
    // A segment that ends where it starts has no direction to lay a rectangle along, so it adds no
    // contour.
    IgcPath dot;
    dot.moveto({5, 5});
    dot.lineto({5, 5});
    EXPECT_EQ(dot.strokeDumb(1).len(), 0);
    EXPECT_EQ(IgcPath().strokeDumb(1).len(), 0);

    // Width 0: each segment a contour A, B, B, A enclosing nothing.
    IgcPath line;
    line.moveto({0, 0});
    line.lineto({10, 0});
    IgcPath const z = line.strokeDumb(0);
    ASSERT_EQ(z.len(), 1);
    EXPECT_EQ(Points(*Contours(z)[0]->body()), (std::vector<IgcFXY>{{0, 0}, {10, 0}, {10, 0}, {0, 0}}));
    EXPECT_TRUE(z.closed());
}

TEST(IgcPathFlattenTest, StrokedSquareOverlapsAddUp)
{
    // The even-odd rule is set on the source to show that the stroke does not take it over. Where
    // two side rectangles overlap the winding number is 2, which even-odd would leave as a hole.
    IgcPath sq = Square(0, 0, 10, 10);
    sq.fill(IgcPath_types::EvenOdd);
    IgcPath const s = sq.strokeDumb(1);
    EXPECT_EQ(s.fill(), IgcPath_types::Winding);
    EXPECT_EQ(s.len(), 4);
    EXPECT_TRUE(s.closed());
    EXPECT_EQ(s.boundRect(), R(-1, -1, 11, 11));
    // All four rectangles turn the same way, so overlaps add and do not cancel. The corners (0,0)
    // and (10,10) lie under two sides, (5,0) and (5,10.5) under one, and (5,5) is farther than the
    // width from every side.
    struct Case {
        IgcFXY at;
        int expected;
    } const cases[] = {{{10, 10}, 2}, {{5, 0}, 1}, {{5, 5}, 0}, {{0, 0}, 2}, {{5, 10.5}, 1}, {{12, 5}, 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at);
        EXPECT_EQ(s.windingNumber(c.at), c.expected);
    }
}

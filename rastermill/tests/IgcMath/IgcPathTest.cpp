/*
 * Checks how a path grows through moveto, lineto, curveto and closepath, and what it then reports
 * as bounds, flags, current point and name. A path is a handle on a shared body, and so is each
 * contour in it: copies share bodies until one of them changes, which then gets its own. The tests
 * therefore compare body addresses to see what is shared and values to see what is equal. The
 * helpers turn contours into lists of plain segments, so that a whole outline can be compared in
 * one step. Later tests cover equality, tolerance and transforms, both as a product and in place.
 */
#include "IgcMath/IgcPath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A segment as plain values, read through the public interface.
struct Seg {
    // 1 for a line, 2 for a curve.
    int type;
    IgcFXY a, c1, c2, b;
    // Compares the type and all four points exactly, with no tolerance.
    bool operator==(Seg const&) const = default;
};

std::vector<Seg> Segs(IgcContour_body const& c)
{
    std::vector<Seg> out;
    for (IgcContourSegment const* s = c.segments().first(); s != nullptr; s = s->next())
        out.push_back({s->type(), s->pointFirst(), s->point1(), s->point2(), s->pointLast()});
    return out;
}

// The pointers belong to p's body, so they hold as long as that body lives and its contours are
// not changed.
std::vector<IgcContour const*> Contours(IgcPath const& p)
{
    std::vector<IgcContour const*> out;
    for (IgcContour const* c = p.body()->contours().first(); c != nullptr; c = c->next())
        out.push_back(c);
    return out;
}

// The control points are left at their defaults. Comparing with this therefore also requires that
// a line reports default points for point1 and point2.
Seg L(IgcFXY a, IgcFXY b) { return {1, a, {}, {}, b}; }
Seg C(IgcFXY a, IgcFXY c1, IgcFXY c2, IgcFXY b) { return {2, a, c1, c2, b}; }

IgcFRect R(double x0, double y0, double x1, double y1) { return IgcFRect(IgcFXY(x0, y0), IgcFXY(x1, y1)); }

// Two lines are drawn; closepath adds the third, from (10,10) to (0,0).
IgcPath Triangle()
{
    IgcPath p;
    p.moveto({0, 0});
    p.lineto({10, 0});
    p.lineto({10, 10});
    p.closepath();
    return p;
}

IgcPath Arch()
{
    IgcPath p;
    p.moveto({0, 0});
    p.curveto({0, 10}, {10, 10}, {10, 0});
    return p;
}

}  // namespace

TEST(IgcPathTest, NewPathIsEmptyAndShared)
{
    IgcPath p;
    EXPECT_EQ(p.len(), 0);
    // With no contours there is none that is open, so an empty path counts as closed.
    EXPECT_TRUE(p.closed());
    EXPECT_EQ(p.boundRect(), IgcFRect());
    EXPECT_EQ(p.fill(), IgcPath_types::Winding);
    EXPECT_FALSE(p.curved());

    // Building on one new path leaves the shared default body empty.
    IgcPath q;
    // New paths start on one common body. The moveto below must give q a body of its own, or each
    // path made later would begin with q's contour.
    EXPECT_EQ(p.body(), q.body());
    q.moveto({1, 1});
    q.lineto({2, 2});
    EXPECT_EQ(IgcPath().len(), 0);
    EXPECT_EQ(IgcPath().boundRect(), IgcFRect());
}

TEST(IgcPathTest, MovetoSetsBoundsWithoutContour)
{
    IgcPath p;
    p.moveto({3, 4});
    EXPECT_EQ(p.boundRect(), R(3, 4, 3, 4));
    EXPECT_EQ(p.len(), 0);
    EXPECT_TRUE(p.body()->movePending());
    // The second moveto replaces the first. If the points were united, the bounds would be (3,4)
    // to (5,6).
    p.moveto({5, 6});
    EXPECT_EQ(p.boundRect(), R(5, 6, 5, 6));
    EXPECT_EQ(p.len(), 0);
}

TEST(IgcPathTest, ClosepathAddsClosingSegmentOnlyWhenNeeded)
{
    IgcPath const t = Triangle();
    ASSERT_EQ(t.len(), 1);
    IgcContour_body const& c = *Contours(t)[0]->body();
    EXPECT_TRUE(c.closed());
    EXPECT_TRUE(t.closed());
    EXPECT_EQ(Segs(c), (std::vector<Seg>{L({0, 0}, {10, 0}), L({10, 0}, {10, 10}), L({10, 10}, {0, 0})}));
    EXPECT_EQ(c.boundRect(), R(0, 0, 10, 10));
    EXPECT_EQ(t.boundRect(), R(0, 0, 10, 10));

    IgcPath back;
    back.moveto({0, 0});
    back.lineto({10, 0});
    // The outline is back at its start, so closepath sets the flag and adds no third segment.
    back.lineto({0, 0});
    back.closepath();
    EXPECT_EQ(Contours(back)[0]->body()->len(), 2);
    EXPECT_TRUE(back.closed());
}

TEST(IgcPathTest, SegmentsWithoutOpenContourAreDropped)
{
    IgcPath p = Triangle();
    IgcPath const before = Triangle();
    // closepath ended the contour and no moveto followed, so there is nothing for the line to
    // extend.
    p.lineto({20, 20});
    EXPECT_EQ(p, before);
    EXPECT_EQ(p.boundRect(), R(0, 0, 10, 10));
    EXPECT_FALSE(p.curved());
    p.curveto({30, 30}, {40, 40}, {50, 50});
    EXPECT_EQ(p, before);
    EXPECT_EQ(p.boundRect(), R(0, 0, 10, 10));
    // The dropped curve still sets the path's curved mark, although no contour has a curve.
    // Equality does not see the mark, so the comparison above holds.
    EXPECT_TRUE(p.curved());

    // Nor on a path that never had a moveto.
    IgcPath q;
    q.lineto({1, 1});
    q.closepath();
    EXPECT_EQ(q.len(), 0);
    EXPECT_EQ(q.boundRect(), IgcFRect());
}

TEST(IgcPathTest, MovetoThenClosepathCancels)
{
    IgcPath p;
    p.moveto({0, 0});
    p.lineto({1, 0});
    p.moveto({5, 5});
    // This takes back the pending move and does not close the earlier contour. The current point
    // stays at (5,5), but the next line continues the old contour from its end at (1,0).
    p.closepath();
    EXPECT_FALSE(p.body()->movePending());
    EXPECT_EQ(p.body()->current(), IgcFXY(5, 5));
    p.lineto({7, 7});
    ASSERT_EQ(p.len(), 1);
    IgcContour_body const& c = *Contours(p)[0]->body();
    EXPECT_FALSE(c.closed());
    EXPECT_EQ(Segs(c), (std::vector<Seg>{L({0, 0}, {1, 0}), L({1, 0}, {7, 7})}));

    // On a path without contours the moved point keeps the bounds.
    IgcPath q;
    q.moveto({2, 3});
    q.closepath();
    EXPECT_EQ(q.len(), 0);
    EXPECT_EQ(q.boundRect(), R(2, 3, 2, 3));
}

TEST(IgcPathTest, CurveBoundsFollowTheCurveNotItsControlPoints)
{
    IgcPath const a = Arch();
    // The height along the curve is 30 * t * (1 - t), at most 7.5 for t = 0.5, while the control
    // points lie at 10.
    EXPECT_EQ(a.boundRect(), R(0, 0, 10, 7.5));
    EXPECT_TRUE(a.curved());
    EXPECT_TRUE(Contours(a)[0]->body()->curved());
    EXPECT_EQ(Segs(*Contours(a)[0]->body()), (std::vector<Seg>{C({0, 0}, {0, 10}, {10, 10}, {10, 0})}));
}

TEST(IgcPathTest, BoundsUniteContours)
{
    IgcPath p;
    p.moveto({0, 0});
    p.lineto({1, 1});
    p.moveto({-5, 3});
    EXPECT_EQ(p.boundRect(), R(0, 0, 1, 1));  // a pending move adds nothing
    p.lineto({-4, 8});
    // The union of (0,0) to (1,1) and (-5,3) to (-4,8), added once the pending move has become a
    // contour.
    EXPECT_EQ(p.boundRect(), R(-5, 0, 1, 8));
    EXPECT_EQ(p.len(), 2);
    EXPECT_FALSE(p.closed());
}

TEST(IgcPathTest, CopiesAreIndependent)
{
    IgcPath p;
    p.moveto({0, 0});
    p.lineto({1, 0});
    p.closepath();
    p.moveto({5, 5});
    p.curveto({6, 6}, {7, 6}, {8, 5});

    IgcPath q = p;
    EXPECT_EQ(q.body(), p.body());
    std::vector<IgcContour const*> const pc = Contours(p);
    // Taken as values before q changes, so the later comparison does not rest on bodies that the
    // change might have touched.
    std::vector<Seg> const pSegs = Segs(*pc[1]->body());
    IgcFRect const pBounds = p.boundRect();

    q.lineto({20, 0});
    EXPECT_NE(q.body(), p.body());
    // q has moved to a body of its own and let go of the old one, which leaves p as the single
    // holder.
    EXPECT_EQ(p.body()->refCount(), 1);
    EXPECT_EQ(Segs(*Contours(p)[1]->body()), pSegs);
    EXPECT_EQ(p.boundRect(), pBounds);
    // The curve rises from 5 towards control points at 6 and peaks at 5 + 0.75. The new line
    // reaches (20,0).
    EXPECT_EQ(q.boundRect(), R(0, 0, 20, 5.75));
    EXPECT_EQ(Contours(q)[1]->body()->len(), 2);
    EXPECT_TRUE(q.curved());
    // The unchanged contour is still shared, the changed one was copied.
    EXPECT_EQ(Contours(q)[0]->body(), Contours(p)[0]->body());
    EXPECT_NE(Contours(q)[1]->body(), Contours(p)[1]->body());

    // And the other way round.
    IgcPath r = p;
    // This time the original is changed while r shares its body, so p is the one to get a new body
    // and r keeps the old fill rule.
    p.fill(IgcPath_types::EvenOdd);
    EXPECT_EQ(r.fill(), IgcPath_types::Winding);
    EXPECT_EQ(p.fill(), IgcPath_types::EvenOdd);
}

TEST(IgcPathTest, CopiedContourOutlivesItsOriginal)
{
    // The copied contour's segments must chain inside the copy, not into the
    // body it came from.
    IgcPath q;
    {
        IgcPath p;
        p.moveto({1, 2});
        p.lineto({3, 4});
        p.curveto({5, 6}, {7, 8}, {9, 10});
        q = p;
        q.lineto({11, 12});
    }
    // p is gone by now, so a link left pointing into its contour would be read after that contour
    // was freed.
    std::vector<Seg> const s = Segs(*Contours(q)[0]->body());
    EXPECT_EQ(s, (std::vector<Seg>{L({1, 2}, {3, 4}), C({3, 4}, {5, 6}, {7, 8}, {9, 10}), L({9, 10}, {11, 12})}));
}

TEST(IgcPathTest, Equality)
{
    EXPECT_EQ(Triangle(), Triangle());
    EXPECT_EQ(IgcPath(), IgcPath());

    // A pending move takes part in equality even though it adds no segment.
    IgcPath pending = Triangle();
    pending.moveto({3, 3});
    EXPECT_FALSE(pending == Triangle());

    IgcPath evenOdd = Triangle();
    evenOdd.fill(IgcPath_types::EvenOdd);
    EXPECT_FALSE(evenOdd == Triangle());

    IgcPath open;
    open.moveto({0, 0});
    open.lineto({10, 0});
    open.lineto({10, 10});
    open.lineto({0, 0});
    EXPECT_FALSE(open == Triangle());  // same segments, not closed

    IgcPath longer = Triangle();
    longer.moveto({0, 0});
    longer.lineto({1, 1});
    EXPECT_FALSE(longer == Triangle());
    // Both orders are tried, because a comparison that stops at the end of the shorter list would
    // call a path equal to a longer one that begins the same way.
    EXPECT_FALSE(Triangle() == longer);
    EXPECT_FALSE(IgcPath() == Triangle());

    // A line and a curve through the same points differ.
    IgcPath line;
    line.moveto({0, 0});
    line.lineto({10, 0});
    IgcPath curve;
    curve.moveto({0, 0});
    // With the control points on the ends, the curve covers the same straight stretch as the line.
    // The segment types alone make the two unequal.
    curve.curveto({0, 0}, {10, 0}, {10, 0});
    EXPECT_FALSE(line == curve);

    // Bounds, the curved mark and the current point are not compared.
    IgcPath marked = Triangle();
    // The triangle is closed, so the curve is dropped and just the curved mark is set.
    marked.curveto({1, 1}, {2, 2}, {3, 3});
    EXPECT_EQ(marked, Triangle());
}

TEST(IgcPathTest, NearEqualTolerance)
{
    // Shifts every point by d in both x and y, so each coordinate differs from make(0) by exactly
    // the offset.
    auto make = [](double d) {
        IgcPath p;
        p.moveto({0 + d, 0 + d});
        p.curveto({0 + d, 10 + d}, {10 + d, 10 + d}, {10 + d, 0 + d});
        p.closepath();
        return p;
    };
    // The limit itself still counts as near: 0.5 passes and 0.6 fails, with the same result for
    // negative offsets.
    struct Case {
        double offset;
        bool near;
    } const cases[] = {{0, true}, {0.5, true}, {-0.5, true}, {0.6, false}, {-0.6, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(make(0).nearEqual(make(c.offset), 0.5), c.near);
        EXPECT_EQ(make(c.offset) == make(0), c.offset == 0);
    }
}

TEST(IgcPathTest, TranslatedCopyMovesEveryPoint)
{
    IgcPath p;
    p.moveto({0, 0});
    p.curveto({0, 10}, {10, 10}, {10, 0});
    p.closepath();
    // Leaves a move pending, to show that a transform carries the flag over and moves the current
    // point too: (1,2) becomes (6,7).
    p.moveto({1, 2});
    IgcMat3x2 const t(1, 0, 0, 1, 5, 5);
    IgcPath const q = p * t;
    // The arch's (0,0) to (10,7.5) shifted by 5 in both directions. The pending point adds
    // nothing.
    EXPECT_EQ(q.boundRect(), R(5, 5, 15, 12.5));
    EXPECT_EQ(q.body()->current(), IgcFXY(6, 7));
    EXPECT_TRUE(q.body()->movePending());
    EXPECT_TRUE(q.curved());
    EXPECT_EQ(Segs(*Contours(q)[0]->body()),
              (std::vector<Seg>{C({5, 5}, {5, 15}, {15, 15}, {15, 5}), L({15, 5}, {5, 5})}));
    EXPECT_TRUE(Contours(q)[0]->body()->closed());
    // The source is untouched.
    EXPECT_EQ(p.boundRect(), R(0, 0, 10, 7.5));

    IgcPath inPlace = p;
    // inPlace shares its body with p here, so the transform has to work on a copy; the checks on p
    // below would otherwise see moved points.
    inPlace.transform(t);
    EXPECT_EQ(inPlace, q);
    EXPECT_EQ(inPlace.boundRect(), q.boundRect());
    EXPECT_EQ(inPlace.body()->current(), IgcFXY(6, 7));
    EXPECT_EQ(p.boundRect(), R(0, 0, 10, 7.5));
    EXPECT_EQ(Segs(*Contours(p)[0]->body())[0], C({0, 0}, {0, 10}, {10, 10}, {10, 0}));
}

TEST(IgcPathTest, RotatedCurveGetsItsTrueBounds)
{
    IgcMat3x2 const rot90(0, 1, -1, 0, 0, 0);  // (x, y) -> (-y, x)
    IgcPath const a = Arch() * rot90;
    // The top at y = 7.5 becomes x = -7.5 and the width of 10 becomes the height. Bounds taken
    // from the turned control points would reach -10.
    EXPECT_EQ(a.boundRect(), R(-7.5, 0, 0, 10));
    IgcPath b = Arch();
    b.transform(rot90);
    EXPECT_EQ(b.boundRect(), R(-7.5, 0, 0, 10));
    EXPECT_EQ(Contours(b)[0]->body()->boundRect(), R(-7.5, 0, 0, 10));
}

// Without contours the two forms differ in their bounds: the product reports the all-zero
// rectangle, the transform in place keeps the rectangle from before. Both move the current point
// to (8,9).
TEST(IgcPathTest, MovetoOnlyPathUnderTransforms)
{
    IgcPath p;
    p.moveto({3, 4});
    IgcMat3x2 const t(1, 0, 0, 1, 5, 5);
    IgcPath const q = p * t;
    EXPECT_EQ(q.boundRect(), IgcFRect());
    EXPECT_EQ(q.body()->current(), IgcFXY(8, 9));
    p.transform(t);
    EXPECT_EQ(p.boundRect(), R(3, 4, 3, 4));
    EXPECT_EQ(p.body()->current(), IgcFXY(8, 9));
}

TEST(IgcPathTest, ContourHandlesCompareBodies)
{
    IgcPath const a = Triangle();
    IgcPath const b = Triangle();
    IgcContour const& ca = *Contours(a)[0];
    IgcContour const& cb = *Contours(b)[0];
    // The bodies are distinct, so the equality that follows must come from comparing contents.
    EXPECT_NE(ca.body(), cb.body());
    EXPECT_TRUE(ca == cb);
    IgcContour const copy(ca);
    EXPECT_EQ(copy.body(), ca.body());
    EXPECT_TRUE(copy == ca);
    // The temporary path lives until the end of this statement, so its contour can still be read
    // during the comparison.
    EXPECT_FALSE(copy == *Contours(Arch())[0]);
}

// The name travels with the outline through every new body made from it, is
// cut at 255 bytes, and leaves equality alone.
TEST(IgcPathTest, NameTravelsWithTheOutline)
{
    IgcPath p;
    EXPECT_STREQ(p.name(), "");
    p.moveto({0, 0});
    p.lineto({4, 0});
    p.lineto({4, 3});
    p.closepath();
    IgcPath const unnamed = p;
    p.name("Path 1");
    EXPECT_STREQ(unnamed.name(), "") << "naming a shared path makes it private first";
    EXPECT_TRUE(p == unnamed);

    IgcMat3x2 const m(2, 0, 0, 2, 1, 1);
    EXPECT_STREQ((p * m).name(), "Path 1");
    IgcPath moved = p;
    moved.transform(m);
    EXPECT_STREQ(moved.name(), "Path 1");
    EXPECT_STREQ(p.flatten(0.1).name(), "Path 1");
    EXPECT_STREQ(p.closeAll().name(), "Path 1");
    // A stroke is a new outline and starts without a name, unlike the flattened or closed form of
    // the same path.
    EXPECT_STREQ(p.strokeDumb(1).name(), "");

    std::string const longName(300, 'n');
    p.name(longName.c_str());
    EXPECT_EQ(std::string(p.name()), std::string(255, 'n'));
    // A null pointer clears the name, and reading it then gives an empty string, not null.
    p.name(nullptr);
    EXPECT_STREQ(p.name(), "");
}

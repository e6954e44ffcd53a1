// Anti-aliased scan conversion: edge cutting, slices, coverage and merges.

#include "IgcScanConverterTestKit.h"

namespace {

using namespace IgcScanTest;

// ---- Anti-aliased edges and slices ---------------------------------------------------

TEST(IgcScanConverterAA, EdgesAreCutAtWholeRows)
{
    IgcScanConverter sc{IgcPath()};
    sc.L_addPathEdgeAA({0.5, 0.25}, {2.5, 3.75});
    IgcEdgeList const& e = sc.pendingEdges();
    // The cuts fall at y 1 and 3: a partial top row 0.25 to 1, the whole rows 1 to 3 kept as one
    // piece, and a partial bottom row 3 to 3.75.
    ASSERT_EQ(e.count(), 3);
    // Added at the head: the bottom piece first.
    IgcEdge const* b = e.first();
    IgcEdge const* m = b->next();
    IgcEdge const* t = m->next();
    // This is the x step per unit of y. Each partial row is 0.75 high, so x is about 0.929 at the
    // upper cut and 2.071 at the lower one.
    double const slope = 2 / 3.5;
    EXPECT_EQ(t->x0, 0.5);
    EXPECT_EQ(t->y0, 0.25);
    EXPECT_NEAR(t->x1, 0.5 + 0.75 * slope, 4 * kEps);
    EXPECT_EQ(t->y1, 1.0);
    // Neighbouring pieces must share the cut point exactly. Even a rounding difference would fail
    // here, although the cut itself is checked only to a tolerance.
    EXPECT_EQ(m->x0, t->x1);
    EXPECT_NEAR(m->x1, 2.5 - 0.75 * slope, 4 * kEps);
    EXPECT_EQ(m->y1, 3.0);
    EXPECT_EQ(b->x0, m->x1);
    EXPECT_EQ(b->x1, 2.5);
    EXPECT_EQ(b->y1, 3.75);
    for (IgcEdge const* x : {t, m, b})
        EXPECT_EQ(x->dir, 1);

    // The same line run upwards gives the same number of pieces, and only the direction changes
    // sign.
    IgcScanConverter up{IgcPath()};
    up.L_addPathEdgeAA({2.5, 3.75}, {0.5, 0.25});
    ASSERT_EQ(up.pendingEdges().count(), 3);
    for (IgcEdge const* x = up.pendingEdges().first(); x != nullptr; x = x->next())
        EXPECT_EQ(x->dir, -1);

    // An edge that stays within row 2 remains one piece. The horizontal one adds nothing, so the
    // count is still 1.
    IgcScanConverter one{IgcPath()};
    one.L_addPathEdgeAA({1, 2.2}, {3, 2.8});
    one.L_addPathEdgeAA({0, 4}, {9, 4});  // horizontal: dropped
    EXPECT_EQ(one.pendingEdges().count(), 1);

    // Both ends lie on whole rows, so three rows stay one pending edge. Loading row 2 to 3 makes
    // it active: y1 is the bottom of the current row, end keeps the real lower end, and steps
    // counts the rows still to come, 5 - 3 = 2.
    IgcScanConverter tall{IgcPath()};
    tall.L_addPathEdgeAA({1, 2}, {1, 5});
    ASSERT_EQ(tall.pendingEdges().count(), 1);
    tall.L_loadActiveEdges(2, 3);
    ASSERT_EQ(tall.activeEdges().count(), 1);
    auto const* a = static_cast<IgcActiveEdge const*>(tall.activeEdges().first());
    EXPECT_EQ(a->steps, 2);
    EXPECT_EQ(a->dy, 1.0);
    EXPECT_EQ(a->y1, 3.0);
    EXPECT_EQ(a->end, IgcFXY(1, 5));
}

std::vector<double> CutsOfRow(IgcPath const& p, int row)
{
    IgcScanConverter sc(p);
    sc.skipTo(row);
    IgcSlice slice;
    IgcScanCutList cuts;
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns a vector.
    EXPECT_TRUE(sc.getInitialSlice(slice, cuts));
    EXPECT_EQ(slice.top, row);
    return std::vector<double>(cuts.begin(), cuts.end());
}

TEST(IgcScanConverterAA, RowsAreCutWhereEdgesEndOrCross)
{
    // A vertex inside row 2.
    EXPECT_EQ(CutsOfRow(Poly({{0, 0}, {4, 2.5}, {0, 5}}), 2), (std::vector<double>{2.5, 2.5}));
    // A bow tie whose diagonals cross at (1, 4.3); the ends they share with
    // the sides give no crossing.
    std::vector<double> c = CutsOfRow(Poly({{0, 4}, {2, 4.6}, {2, 4}, {0, 4.6}}), 4);
    // Duplicates are kept: the four edges each end at 4.6 and each adds that height, and the
    // crossing adds 4.3, which makes five cuts in ascending order.
    ASSERT_EQ(c.size(), 5u);
    EXPECT_NEAR(c[0], 4.3, 4 * kEps);
    for (std::size_t i = 1; i < c.size(); ++i)
        EXPECT_EQ(c[i], 4.6);
    // Two edges that cross (at ~12.2235) inside row 12 where one of them ends inside it,
    // left of the other's lower end: (29.36, 12.168)-(26.614, 12.873) and
    // (29.426, 12)-(28.164, 13).
    IgcFXY const a0(29.36, 12.168), a1(26.614, 12.873), b0(29.426, 12), b1(28.164, 13);
    double const ta = a1.x - a0.x, tb = b1.x - b0.x, ha = a1.y - a0.y, hb = b1.y - b0.y;
    // x of both lines equal: a0.x + ta (y - a0.y)/ha = b0.x + tb (y - b0.y)/hb.
    double const yc = (b0.x - a0.x + ta * a0.y / ha - tb * b0.y / hb) / (ta / ha - tb / hb);
    // The expected height is checked against the worked figure first, so a slip in the formula is
    // not mistaken for a fault in the converter.
    EXPECT_NEAR(yc, 12.2235, 1e-4);
    std::vector<double> const d = CutsOfRow(Poly({b0, b1, {31.2, 14.1}, a0, a1, {25.3, 14.4}, {27.5, 10.9}}), 12);
    // Edge ends inside the row add cuts of their own, so the crossing is searched for rather than
    // expected at a fixed index.
    EXPECT_TRUE(std::any_of(d.begin(), d.end(), [&](double h) { return std::fabs(h - yc) < 1e-12; }))
        << testing::PrintToString(d);
}

TEST(IgcScanConverterAA, SplitCutsOffTheUpperPart)
{
    auto s = MakeSlice(0, 1, {{1, 3}, {5, 5}});
    // split hands back the upper part as a raw pointer, which the unique_ptr takes over, while s
    // itself shrinks to the lower part.
    std::unique_ptr<IgcSlice> top(s->split(0.25));
    EXPECT_EQ(top->top, 0.0);
    EXPECT_EQ(top->bottom, 0.25);
    EXPECT_EQ(s->top, 0.25);
    ASSERT_EQ(top->edges.count(), 2);
    // The left edge runs from x 1 to 3 over the slice, so at 0.25 it is at 1 + 0.25 * 2 = 1.5. The
    // upper piece must end there and the lower one start there.
    EXPECT_EQ(top->edges.first()->x1, 1.5);
    EXPECT_EQ(s->edges.first()->x0, 1.5);
    EXPECT_EQ(s->edges.first()->y0, 0.25);
}

// ---- Coverage and merging -------------------------------------------------------------

struct SpanCase {
    char const* name;
    double top, bottom;
    // Each pair holds an edge's x at the top and at the bottom of the slice, so {2, 4} slants
    // right by two columns.
    std::vector<std::pair<double, double>> edges;  // left and right edge
    // Values are shares of a whole pixel, not of the slice: a column filled across a half-high
    // slice counts 0.5. Untouched columns must be left out, because the sizes are compared.
    std::map<int, double> coverage;
    // Solid means filled over the list's own height, so column 3 of the half-height case is solid
    // although its coverage is 0.5.
    int solidColumns;                              // columns in solid spans
};

TEST(IgcSpanListAA, TrapezoidCoverage)
{
    // In the parallelogram the left edge is at 2 + 2y and leaves column 2 at y 0.5, so that column
    // gets 0.5 * 1 / 2 = 0.25. No column is full, hence no solid ones.
    SpanCase const cases[] = {
        {"vertical edges", 0, 1, {{2.25, 2.25}, {4.75, 4.75}}, {{2, 0.75}, {3, 1}, {4, 0.75}}, 1},
        {"half height", 0, 0.5, {{2.25, 2.25}, {4.75, 4.75}}, {{2, 0.375}, {3, 0.5}, {4, 0.375}}, 1},
        {"parallelogram", 0, 1, {{2, 4}, {3, 5}}, {{2, 0.25}, {3, 0.5}, {4, 0.25}}, 0},
    };
    for (SpanCase const& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = MakeSlice(c.top, c.bottom, c.edges);
        IgcSpanList l(c.top, c.bottom);
        l.addSpanCoverage(*s, s->edges.first(), s->edges.last());
        l.horizontalMergeAA();
        int solid = 0;
        for (IgcSpan const* x = l.first(); x != nullptr; x = x->next())
            solid += x->isSolid() ? static_cast<int>(x->width()) : 0;
        EXPECT_EQ(solid, c.solidColumns);
        std::map<int, double> got = Coverage(l);
        ASSERT_EQ(got.size(), c.coverage.size());
        for (auto [col, v] : c.coverage)
            EXPECT_NEAR(got[col], v, 4 * kEps) << "column " << col;
    }
}

TEST(IgcSpanListAA, TriangleValuesSumToItsArea)
{
    IgcSpanList l(0, 1);
    l.addTriangleCoverage(1.2, 3.7, 1, 1);
    ASSERT_EQ(l.count(), 1);
    IgcSpan const* s = l.first();
    EXPECT_EQ(s->x0, 1.0);
    EXPECT_EQ(s->x1, 4.0);
    // The edge rises 0.4 per column. Column 1 holds 0.8 * 0.32 / 2 = 0.128, column 2 the mean
    // height (0.32 + 0.72) / 2 = 0.52, and column 3 0.7 * 0.86 = 0.602. Together they make 1.25,
    // half of 2.5 by 1.
    double const want[] = {0.128, 0.52, 0.602};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(s->values[i], want[i], 4 * kEps);
    // A right edge mirrors the columns.
    IgcSpanList r(0, 1);
    // 1.3 to 3.8 is 1.2 to 3.7 mirrored about x 2.5, so the same values must come out in reverse
    // column order.
    r.addTriangleCoverage(1.3, 3.8, 1, -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(r.first()->values[2 - i], want[i], 4 * kEps);
}

TEST(IgcSpanListAA, SlicesSumIntoTheRow)
{
    auto upper = MakeSlice(0, 0.5, {{2.25, 2.25}, {4.75, 4.75}});
    auto lower = MakeSlice(0.5, 1, {{2.25, 2.25}, {4.75, 4.75}});
    // The row starts with no height and grows downwards as the slices are merged in order from top
    // to bottom, until y1 reaches 1.
    IgcSpanList row(0, 0), a(0, 0.5), b(0.5, 1);
    a.addSpanCoverage(*upper, upper->edges.first(), upper->edges.last());
    b.addSpanCoverage(*lower, lower->edges.first(), lower->edges.last());
    row.verticalMergeAA(a);
    row.verticalMergeAA(b);
    EXPECT_EQ(row.y1, 1.0);
    ASSERT_EQ(row.count(), 3);
    // Each half gives 0.375 here. The middle column gets 0.5 twice and must come out as a solid
    // span again, not as a span holding the value 1.
    EXPECT_EQ(row.first()->values[0], 0.75);
    IgcSpan const* mid = row.first()->next();
    EXPECT_TRUE(mid->isSolid());
    EXPECT_EQ(mid->x0, 3.0);
    EXPECT_EQ(mid->x1, 4.0);
    EXPECT_EQ(row.last()->values[0], 0.75);
}

TEST(IgcSpanListAA, HorizontalMergeJoinsTouchingValuedSpans)
{
    IgcSpanList l(0, 1);
    // A valued span needs one value per column, so 1 to 3 takes two. Nothing here deletes the
    // spans or their arrays.
    l.addSpan(new IgcSpan(1, 3, new double[2]{0.1, 0.2}));
    l.addSpan(new IgcSpan(3, 4, new double[1]{0.3}));
    l.addSpan(new IgcSpan(4, 6));
    l.horizontalMergeAA();
    // The valued spans touch at 3 and become one with their values in column order. The solid span
    // also touches, at 4, but stays separate.
    ASSERT_EQ(l.count(), 2);
    EXPECT_EQ(Capture(l), (RowData{0, 1, {{1, 4, {0.1, 0.2, 0.3}}, {4, 6, {}}}}));
}

TEST(IgcScanConverterAA, SquareOnHalfPixels)
{
    IgcScanConverter sc(Rect(1.5, 1.5, 3.5, 3.5));
    // The corners cover a quarter pixel, the sides a half and the middle all of it. These are
    // exact binary fractions, so the maps can be compared without a tolerance.
    std::vector<std::map<int, double>> want = {
        {{1, 0.25}, {2, 0.5}, {3, 0.25}},
        {{1, 0.5}, {2, 1}, {3, 0.5}},
        {{1, 0.25}, {2, 0.5}, {3, 0.25}},
    };
    IgcSpanList l;
    for (int row = 1; row <= 3; ++row) {
        ASSERT_TRUE(sc.get(l));
        EXPECT_EQ(l.y0, row);
        EXPECT_EQ(l.y1, row + 1);
        EXPECT_EQ(Coverage(l), want[row - 1]) << "row " << row;
    }
    EXPECT_FALSE(sc.get(l));
}

}  // namespace

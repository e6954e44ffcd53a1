// Scan conversion: rows and skipping, hostile paths, span values, and several
// threads on one converter. Edge cutting and coverage are in
// IgcScanConverterAATest.cpp, point sampling and the properties in
// IgcScanConverterPropertyTest.cpp.

#include "IgcScanConverterTestKit.h"

namespace {

using namespace IgcScanTest;

// ---- Rows, skipping and the request loop ---------------------------------------

TEST(IgcScanConverter, RectangleGivesItsRowsInBothModes)
{
    // Both modes run the same checks, because whole-number corners leave no partly covered pixel
    // and the two must agree.
    for (int aa : {1, 0}) {
        SCOPED_TRACE(aa);
        IgcScanConverter sc(Rect(2, 3, 5, 7));
        sc.antialias = aa;
        EXPECT_EQ(sc.boundRect(), IgcRect(IgcXY(2, 3), IgcXY(5, 7)));
        std::vector<RowData> rows = AllRows(sc);
        ASSERT_EQ(rows.size(), 4u);
        // An empty values list means a solid span, so even the antialiased pass may not return an
        // array of ones here. For i = 0 the row is the band 3 to 4 with one span from 2 to 5.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(rows[i], (RowData{3.0 + i, 4.0 + i, {{2, 5, {}}}}));
        IgcSpanList l;
        EXPECT_FALSE(sc.get(l));
        EXPECT_FALSE(sc.getMT(l));
    }
}

TEST(IgcScanConverter, SkipToPassesOverRowsAndEnds)
{
    for (int aa : {1, 0}) {
        SCOPED_TRACE(aa);
        IgcScanConverter sc(Rect(2, 3, 5, 7));
        sc.antialias = aa;
        // Rows 3 and 4 are dropped without being read, so the next get hands out the band 5 to 6.
        sc.skipTo(5);
        sc.skipTo(4);  // before the next row: nothing
        IgcSpanList l;
        ASSERT_TRUE(sc.get(l));
        EXPECT_EQ(Capture(l), (RowData{5, 6, {{2, 5, {}}}}));
        // Row 6 is still waiting at this point. Skipping past the bottom discards it, and the
        // failing get also empties the list it was given.
        sc.skipTo(100);
        EXPECT_FALSE(sc.get(l));
        EXPECT_TRUE(l.isEmpty());
        EXPECT_EQ(l.y0, 5.0);  // the band of the last row stays
    }
}

TEST(IgcScanConverter, LongSkipMatchesTheRowByRowSweep)
{
    // A slanted shape, so active edges move while they are skipped.
    Pts const pts{{0.3, 0.2}, {40.7, 5.1}, {33.2, 97.6}, {2.9, 60.4}};
    for (int aa : {1, 0}) {
        SCOPED_TRACE(aa);
        IgcScanConverter all(Poly(pts)), skipped(Poly(pts));
        all.antialias = skipped.antialias = aa;
        std::vector<RowData> rows = AllRows(all);
        skipped.skipTo(50);
        std::vector<RowData> rest = AllRows(skipped);
        // The top of the shape at y 0.2 falls in row 0, so index and row number coincide and
        // rows[50] is the first row that skipTo(50) leaves. A shape starting lower would need
        // another offset.
        ASSERT_EQ(rest.size() + 50, rows.size());
        for (std::size_t i = 0; i < rest.size(); ++i) {
            RowData const& a = rows[i + 50];
            RowData const& b = rest[i];
            ASSERT_EQ(a.y0, b.y0);
            ASSERT_EQ(a.spans.size(), b.spans.size()) << "row " << a.y0;
            // Span ends must match exactly, while coverage may differ by 1e-12. That leaves room
            // for rounding to differ between one long step and fifty short ones.
            for (std::size_t k = 0; k < a.spans.size(); ++k) {
                EXPECT_EQ(a.spans[k].x0, b.spans[k].x0);
                EXPECT_EQ(a.spans[k].x1, b.spans[k].x1);
                ASSERT_EQ(a.spans[k].values.size(), b.spans[k].values.size());
                for (std::size_t j = 0; j < a.spans[k].values.size(); ++j)
                    EXPECT_NEAR(a.spans[k].values[j], b.spans[k].values[j], 1e-12);
            }
        }
    }
}

TEST(IgcScanConverter, EmptyPathHasNoRows)
{
    // The braces matter: with round brackets this line would declare a function taking a function,
    // not a converter.
    IgcScanConverter sc{IgcPath()};
    EXPECT_TRUE(sc.boundRect().isEmpty());
    IgcSpanList l;
    EXPECT_FALSE(sc.get(l));
    EXPECT_TRUE(l.isEmpty());
}

TEST(IgcScanConverter, GetMTPassesOverRowsWithoutSpans)
{
    // Rows 3 to 19 lie inside the bounds but between the two rectangles. getMT has to step over
    // them inside one call, from y 2 straight to y 20.
    IgcPath p = Rect(1, 1, 4, 3);
    AddContour(p, RectPts(1, 20, 4, 22));
    for (int aa : {1, 0}) {
        SCOPED_TRACE(aa);
        IgcScanConverter sc(p);
        sc.antialias = aa;
        IgcSpanList l;
        std::vector<double> ys;
        while (sc.getMT(l))
            ys.push_back(l.y0);
        EXPECT_EQ(ys, (std::vector<double>{1, 2, 20, 21}));
    }
}

TEST(IgcScanConverter, OpenAndCurvedPathsAreClosedAndFlattened)
{
    Pts const tri{{1, 1}, {9, 2.5}, {4, 8.2}};
    // The open path lacks only its closepath, so equal rows show that filling joins the last point
    // back to the first.
    IgcScanConverter open(Poly(tri, IgcPath_types::Winding, false)), closed(Poly(tri));
    EXPECT_EQ(AllRows(open), AllRows(closed));

    IgcPath curve;
    curve.moveto({2, 10});
    curve.curveto({2, 0}, {18, 0}, {18, 10});
    curve.curveto({18, 20}, {2, 20}, {2, 10});
    curve.closepath();
    // The second converter gets a path already flattened at 0.1. Demanding identical rows ties the
    // converter's own flattening to that tolerance, so a change there is likely to show here.
    IgcScanConverter c(curve), flat(curve.flatten(0.1));
    std::vector<RowData> rows = AllRows(c);
    EXPECT_FALSE(rows.empty());
    EXPECT_EQ(rows, AllRows(flat));
}

TEST(IgcScanConverter, UnknownFillRuleGivesRowsWithoutSpans)
{
    for (int aa : {1, 0}) {
        SCOPED_TRACE(aa);
        IgcScanConverter sc(Rect(0, 0, 3, 2, static_cast<IgcPath_types::FillType>(7)));
        sc.antialias = aa;
        std::vector<RowData> rows = AllRows(sc);
        // get still returns true for both rows and only leaves the lists empty, so an empty list
        // is not the sign that the rows have ended.
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_TRUE(rows[0].spans.empty());
        EXPECT_TRUE(rows[1].spans.empty());
    }
}

// ---- Hostile paths ------------------------------------------------------------------

TEST(IgcScanConverter, HugeAndNonFiniteBoundsAreHarmless)
{
    // This is 1073741823. Bounds held to plus or minus this value have a width of at most
    // 2147483646, which still fits a 32-bit int.
    double const lim = (1 << 30) - 1;
    double const inf = std::numeric_limits<double>::infinity();
    double const nan = std::numeric_limits<double>::quiet_NaN();
    {
        IgcScanConverter sc(Rect(-1e300, -1e300, 1e300, 1e300));
        EXPECT_EQ(sc.boundRect(), IgcRect(IgcXY(-lim, -lim), IgcXY(lim, lim)));
    }
    for (int aa : {1, 0}) {
        SCOPED_TRACE(aa);
        // Taller and wider than the range: the rows far off are skipped in
        // one step, the columns folded onto the range's edge.
        IgcScanConverter tall(Rect(-1e300, -1e300, 3, 1e300));
        tall.antialias = aa;
        // The first row lies near -lim, so reaching row 0 one row at a time would take about a
        // thousand million steps.
        tall.skipTo(0);
        IgcSpanList l;
        ASSERT_TRUE(tall.get(l));
        // The left edge at -1e300 is reported at -lim, while the right edge at 3 is inside the
        // range and stays exact.
        EXPECT_EQ(Capture(l), (RowData{0, 1, {{-lim, 3, {}}}}));
        // Row lim - 1 is the last one, its band ending at lim, so one more get must fail.
        tall.skipTo(static_cast<int>(lim) - 1);
        ASSERT_TRUE(tall.get(l));
        EXPECT_EQ(l.y0, lim - 1);
        EXPECT_FALSE(tall.get(l));
    }
    for (double bad : {inf, -inf, nan}) {
        SCOPED_TRACE(bad);
        // One non-finite x among four points is enough to leave the whole path without bounds and
        // rows. The bad point is not merely dropped.
        IgcScanConverter sc(Poly({{0, 0}, {5, 0}, {bad, 3}, {0, 4}}));
        EXPECT_TRUE(sc.boundRect().isEmpty());
        IgcSpanList l;
        EXPECT_FALSE(sc.get(l));
    }
}

// ---- Spans ----------------------------------------------------------------------------

TEST(IgcSpan, ByteAndWordValuesAreClampedAndCached)
{
    IgcSpan s(0, 4, new double[4]{-0.2, 0.5, 1.0, 1.3});
    uint8_t const* v8 = s.values8();
    uint16_t const* v16 = s.values16();
    // Values are clamped to 0 and 1, scaled and then cut, not rounded: 0.5 gives 127.5 and so 127,
    // and in 16 bits 32767.5 and so 32767.
    EXPECT_EQ(std::vector<int>(v8, v8 + 4), (std::vector<int>{0, 127, 255, 255}));
    EXPECT_EQ(std::vector<int>(v16, v16 + 4), (std::vector<int>{0, 32767, 65535, 65535}));
    EXPECT_EQ(s.values8(), v8);
    // A span built without values is solid and has no arrays to offer, so callers must take null
    // as full coverage and not read through it.
    IgcSpan solid(0, 4);
    EXPECT_EQ(solid.values8(), nullptr);
    EXPECT_EQ(solid.values16(), nullptr);

    // A copy keeps values and caches; a split drops the caches, which
    // described the whole span.
    IgcSpan c(9, 10);
    c = s;
    ASSERT_NE(c.cache8, nullptr);
    EXPECT_EQ(std::vector<int>(c.cache8, c.cache8 + 4), (std::vector<int>{0, 127, 255, 255}));
    // The returned span is the left part and belongs to the caller, while c shrinks to the right
    // part, 1 to 4. As c starts at 0, the argument 1 is both an x position and a count of columns
    // here.
    std::unique_ptr<IgcSpan> left(c.splitSpan(1));
    EXPECT_EQ(left->x0, 0.0);
    EXPECT_EQ(left->x1, 1.0);
    EXPECT_EQ(left->values[0], -0.2);
    EXPECT_EQ(c.x0, 1.0);
    EXPECT_EQ(std::vector<double>(c.values, c.values + 3), (std::vector<double>{0.5, 1.0, 1.3}));
    EXPECT_EQ(c.cache8, nullptr);
    // The bytes are computed afresh from the three values left. A cache kept from before the split
    // would still start with the 0 of the removed column.
    uint8_t const* w8 = c.values8();
    EXPECT_EQ(std::vector<int>(w8, w8 + 3), (std::vector<int>{127, 255, 255}));
}

// ---- Several threads on one converter ------------------------------------------------------

class RowTaker : public IgcThread {
public:
    // Only a reference is kept, so the converter must outlive every taker that runs on it.
    explicit RowTaker(IgcScanConverter& sc) : sc_(sc) {}
    std::vector<RowData> rows;

protected:
    intptr_t start_() override
    {
        // The list and the rows belong to this taker alone. The converter is the one object the
        // threads share, so getMT carries all the synchronisation.
        IgcSpanList l;
        while (sc_.getMT(l))
            rows.push_back(Capture(l));
        return 0;
    }

private:
    IgcScanConverter& sc_;
};

TEST(IgcScanConverterMT, ThreadsShareTheRowsExactly)
{
    // The 600 vertices alternate between radius 190 and 60, and the shape is about 380 rows high.
    // That gives the threads many rows with many spans to compete for.
    IgcPath const star = Poly(Star(200.3, 200.7, 190, 60, 600));
    for (int aa : {1, 0}) {
        SCOPED_TRACE(aa);
        // The reference also comes from getMT, so rows without spans are left out on both sides of
        // the comparison.
        IgcScanConverter one(star);
        one.antialias = aa;
        std::vector<RowData> want;
        IgcSpanList l;
        while (one.getMT(l))
            want.push_back(Capture(l));
        ASSERT_GT(want.size(), 300u);

        IgcScanConverter shared(star);
        // The mode is set before the first thread starts and stays fixed while they run.
        shared.antialias = aa;
        std::vector<std::unique_ptr<RowTaker>> threads;
        for (int i = 0; i < 8; ++i)
            threads.push_back(std::make_unique<RowTaker>(shared));
        for (auto& t : threads)
            ASSERT_TRUE(t->start());
        std::vector<RowData> got;
        for (auto& t : threads) {
            // The rows of a taker are read only after reap, because nothing guards that vector
            // while its thread is filling it.
            t->reap();
            got.insert(got.end(), t->rows.begin(), t->rows.end());
        }
        // Which thread gets which row varies from run to run, so the rows are put in order of y0
        // before comparing.
        std::sort(got.begin(), got.end(), [](RowData const& a, RowData const& b) { return a.y0 < b.y0; });
        // Disjoint: no row twice; the union: exactly the single-threaded rows.
        EXPECT_EQ(got, want);
    }
}

}  // namespace

// Point-sampled scan conversion, and properties of both modes against
// independent oracles (polygon clipping and the winding number).

#include "IgcScanConverterTestKit.h"

namespace {

using namespace IgcScanTest;

// ---- Point sampling ----------------------------------------------------------------------

TEST(IgcScanConverterPS, PixelCentresDecide)
{
    struct Case {
        char const* name;
        IgcPath path;
        std::vector<RowData> rows;
    };
    // Both contours run the same way, so columns 2 and 3 have winding number 2: inside by the
    // winding rule, outside by even-odd.
    IgcPath overlapW = Rect(0, 0, 4, 1), overlapE = Rect(0, 0, 4, 1, IgcPath_types::EvenOdd);
    AddContour(overlapW, RectPts(2, 0, 6, 1));
    AddContour(overlapE, RectPts(2, 0, 6, 1));
    // The first rectangle holds the centres 2.5 to 5.5 across and 4.5 to 6.5 down, so rows 3 and 7
    // are still delivered, but empty. In the second, row 3 has its centre on the top edge and
    // stays empty, while row 4 has it on the bottom edge and is filled.
    Case const cases[] = {
        {"off-grid rectangle", Rect(2.4, 3.6, 5.6, 7.4),
         {{3, 4, {}}, {4, 5, {{2, 6, {}}}}, {5, 6, {{2, 6, {}}}}, {6, 7, {{2, 6, {}}}}, {7, 8, {}}}},
        {"centre on the edges", Rect(2, 3.5, 5, 4.5), {{3, 4, {}}, {4, 5, {{2, 5, {}}}}}},
        {"overlap, winding", overlapW, {{0, 1, {{0, 6, {}}}}}},
        {"overlap, even-odd", overlapE, {{0, 1, {{0, 2, {}}, {4, 6, {}}}}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcScanConverter sc(c.path);
        sc.antialias = 0;
        EXPECT_EQ(AllRows(sc), c.rows);
    }
}

TEST(IgcScanConverterPS, TouchingSquaresJoin)
{
    // The squares share the edge x 4, between the centres 3.5 and 4.5. Whichever way the second
    // one runs, each row must be a single span 2 to 6, with neither a gap nor a split at the
    // shared edge.
    Pts const a = RectPts(2, 0, 4, 2), b = RectPts(4, 0, 6, 2);
    for (auto rule : {IgcPath_types::Winding, IgcPath_types::EvenOdd})
        for (bool reverse : {false, true}) {
            SCOPED_TRACE(testing::Message() << rule << reverse);
            Pts bb = b;
            if (reverse)
                std::reverse(bb.begin(), bb.end());
            IgcPath p = Poly(a, rule);
            AddContour(p, bb);
            IgcScanConverter sc(p);
            sc.antialias = 0;
            for (RowData const& r : AllRows(sc))
                EXPECT_EQ(r.spans, (std::vector<SpanData>{{2, 6, {}}}));
        }
}

TEST(IgcSpanListPS, CrossingPairsCoverTheCentresBetween)
{
    struct Case {
        // Both ends count: a pair at 3.5 and 3.5 has no width but still covers column 3, and 0.2
        // to 4.5 reaches column 4 through its centre. Between 3.4 and 3.45 there is no centre, so
        // no span is added.
        double a, b;
        std::vector<SpanData> spans;
    } const cases[] = {{3.4, 3.45, {}}, {3.4, 3.6, {{3, 4, {}}}}, {3.5, 3.5, {{3, 4, {}}}}, {0.2, 4.5, {{0, 5, {}}}}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        IgcScanbeam beam;
        // The two crossings are built by hand and the beam is left as constructed, so the rounding
        // to columns is tested without a path or a converter.
        IgcIsect l({c.a, 0}, 1), r({c.b, 0}, -1);
        IgcSpanList list;
        list.addSpanCoverage(beam, &l, &r);
        EXPECT_EQ(Capture(list).spans, c.spans);
    }
}

// ---- Properties against independent oracles ----------------------------------------------

TEST(IgcScanConverterProperty, PixelCoverageIsTheAreaInside)
{
    // A fixed seed repeats the same shapes on each run of a given build, so the trial number in
    // the trace is enough to find a failing polygon again.
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> centre(6, 14), size(2, 8);
    for (int trial = 0; trial < 40; ++trial) {
        Pts const poly = RandomPolygon(rng, centre(rng), centre(rng), size(rng), 3 + trial % 12);
        // Both rules enclose the same area when a polygon does not cross itself, so one clipping
        // oracle serves for either.
        auto const rule = trial % 3 == 0 ? IgcPath_types::EvenOdd : IgcPath_types::Winding;
        SCOPED_TRACE(trial);
        IgcScanConverter sc(Poly(poly, rule));
        IgcRect const b = sc.boundRect();
        IgcSpanList l;
        double total = 0;
        for (int row = b.mn().y; row < b.mx().y; ++row) {
            // Each row of the bounding box must be delivered in turn, with none skipped, and get
            // must fail once the box is used up.
            ASSERT_TRUE(sc.get(l));
            ASSERT_EQ(l.y0, row);
            ExpectWellFormed(l);
            std::map<int, double> got = Coverage(l);
            // One extra column on either side of the box catches coverage that spills out of the
            // shape.
            for (int col = b.mn().x - 1; col <= b.mx().x; ++col) {
                double const want = AreaIn(poly, col, row, col + 1, row + 1);
                // The count test keeps the lookup from inserting columns. A column missing from
                // the map means no coverage.
                EXPECT_NEAR(got.count(col) ? got[col] : 0.0, want, 1e-9) << "pixel " << col << "," << row;
                total += got.count(col) ? got[col] : 0.0;
            }
        }
        EXPECT_FALSE(sc.get(l));
        // The area from Shoelace is signed by the direction of the contour, hence fabs. The
        // tolerance grows with the height because each row adds its own rounding.
        EXPECT_NEAR(total, std::fabs(Shoelace(poly)), 1e-9 * b.height());
    }
}

TEST(IgcScanConverterProperty, CircleRowsSumToTheirArea)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> off(0, 1), rad(5, 60);
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE(trial);
        // 90 to 840 vertices put many short edges into a row, so rows are cut many times. With
        // centres near 70 and radii below 60 the circle stays inside the clip window from -1 to
        // 200.
        Pts const poly = Circle(70 + off(rng), 70 + off(rng), rad(rng), 90 + 150 * trial);
        IgcScanConverter sc(Poly(poly));
        IgcSpanList l;
        double total = 0;
        int rows = 0;
        while (sc.get(l)) {
            double sum = 0;
            for (auto [col, v] : Coverage(l))
                sum += v;
            // Only the sum over the row is compared here, against the polygon clipped to that
            // row's full width.
            EXPECT_NEAR(sum, AreaIn(poly, -1, l.y0, 200, l.y1), 1e-9) << "row " << l.y0;
            total += sum;
            ++rows;
        }
        EXPECT_NEAR(total, std::fabs(Shoelace(poly)), 1e-9 * rows);
    }
}

TEST(IgcScanConverterProperty, ShapeAndComplementCoverEveryPixel)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> centre(8, 12), size(2, 7);
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        auto const rule = trial % 2 ? IgcPath_types::EvenOdd : IgcPath_types::Winding;
        Pts shape = RandomPolygon(rng, centre(rng), centre(rng), size(rng), 5 + trial);
        // The frame must enclose the shape completely, or the two coverages would not add up to 1
        // in each of its pixels.
        Pts frame = RectPts(0, 0, 20, 20);
        // Under the winding rule the hole must run against the frame.
        if ((Shoelace(shape) > 0) == (Shoelace(frame) > 0))
            std::reverse(shape.begin(), shape.end());
        // Inside the shape the frame counts 1 and the reversed hole -1, so the winding number is 0
        // there. Under even-odd the count of two contours does the same, whatever their
        // directions.
        IgcPath complement = Poly(frame, rule);
        AddContour(complement, shape);
        IgcScanConverter a(Poly(shape, rule)), c(complement);
        IgcSpanList la, lc;
        for (int row = 0; row < 20; ++row) {
            ASSERT_TRUE(c.get(lc));
            std::map<int, double> ca;
            a.skipTo(row);
            // The shape covers fewer rows than the frame. Checking nextRow first keeps a later row
            // from being taken for this one, and ca stays empty, which counts as no coverage.
            if (a.nextRow() == row && a.get(la))
                ca = Coverage(la);
            std::map<int, double> cc = Coverage(lc);
            for (int col = 0; col < 20; ++col)
                EXPECT_NEAR(ca[col] + cc[col], 1.0, 1e-9) << "pixel " << col << "," << row;
        }
    }
}

TEST(IgcScanConverterProperty, PointSamplesFollowTheWindingNumber)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> centre(8, 12), size(3, 8);
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE(trial);
        auto const rule = trial % 2 ? IgcPath_types::EvenOdd : IgcPath_types::Winding;
        // Two overlapping shapes, so the rules differ.
        IgcPath p = Poly(RandomPolygon(rng, centre(rng), centre(rng), size(rng), 4 + trial % 9), rule);
        AddContour(p, RandomPolygon(rng, centre(rng), centre(rng), size(rng), 4 + trial % 7));
        IgcScanConverter sc(p);
        sc.antialias = 0;
        IgcRect const b = sc.boundRect();
        IgcSpanList l;
        while (sc.get(l)) {
            std::map<int, double> got = Coverage(l);
            for (int col = b.mn().x - 1; col <= b.mx().x; ++col) {
                // The path's own winding number at the pixel centre is the oracle, independent of
                // how the converter orders its edges.
                int const w = p.windingNumber({col + 0.5, l.y0 + 0.5});
                // Testing for not 0 rather than for 1 matters with negative winding numbers, since
                // -1 % 2 is -1 in C++.
                bool const in = rule == IgcPath_types::Winding ? w != 0 : w % 2 != 0;
                // Only the presence of a column is compared, as a point sample is either in or
                // out.
                EXPECT_EQ(got.count(col) != 0, in) << "pixel " << col << "," << l.y0;
            }
        }
    }
}

}  // namespace

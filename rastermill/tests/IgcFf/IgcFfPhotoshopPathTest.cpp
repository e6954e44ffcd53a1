// Path records to engine paths and back, the scalings between pixels and
// fractions of the image, and AllCurves.

#include "IgcFfPhotoshopKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace IgcFfPsKit;
using IgcFfFormatKit::ExpectThrow;
using Writer = IgcFfPhotoshopResourceWriter;

namespace {

// The path of one path block holding the records.
IgcPath ReadRecords(std::string const& records, char const* name = "P")
{
    // The stream holds no 2999 block, so the path counts as ordinary and arrives in paths[0]
    // instead of becoming the clipping path. The clipPath() call is made only so that the stream
    // is walked before the embedded paths are fetched; its result is dropped.
    IgcFfMemoryPhotoshopResourceReader r(Buf(Block(2000, name, records)));
    r.clipPath();
    IgcPath paths[5];
    r.getEmbeddedPath(paths);
    return paths[0];
}

// The records a path is written as (the block's data).
std::string Records(IgcPath const& p)
{
    StringWriter w;
    w.embeddedPaths[0] = p;
    w.writeResources();
    // A failed EXPECT_EQ does not leave the function, so the return below still has to cope with
    // an empty list before it indexes b[0].
    std::vector<Parsed> const b = Split(w.bytes);
    EXPECT_EQ(1u, b.size());
    return b.empty() ? std::string() : b[0].data;
}

// Dividing a 32-bit integer by 2^24 is exact in a double, which is why the tests can compare
// points with == and need no tolerance.
IgcFXY F(int32_t x, int32_t y) { return IgcFXY(x / double(One), y / double(One)); }

Fixed const A{0, 0}, B{One / 2, 0}, C{One / 2, One / 2}, D{0, One / 2};

TEST(IgcFfPhotoshopPath, SquareOfStraightKnotsReadsAsFourStraightCurves)
{
    std::string rec = FillRecord() + LengthRecord(0, 4);
    for (Fixed const& p : {A, B, C, D})
        rec += KnotRecord(1, p, p, p);
    IgcPath const p = ReadRecords(rec);
    std::vector<Contour> const c = Contours(p);
    ASSERT_EQ(1u, c.size());
    EXPECT_TRUE(c[0].closed);
    IgcFXY const a = F(0, 0), b = F(One / 2, 0), cc = F(One / 2, One / 2), d = F(0, One / 2);
    std::vector<Seg> const want = {{2, a, a, b, b}, {2, b, b, cc, cc}, {2, cc, cc, d, d}, {2, d, d, a, a}};
    EXPECT_EQ(want, c[0].segs);

    // The knots went in with selector 1 but are expected back with selector 2: reading turned
    // every side into a curve, and a knot that starts a curve is written as 2. Only the selector
    // differs; the points match exactly.
    std::string back = FillRecord() + LengthRecord(0, 4);
    for (Fixed const& q : {A, B, C, D})
        back += KnotRecord(2, q, q, q);
    EXPECT_EQ(back, Records(p));
}

TEST(IgcFfPhotoshopPath, OnlyTheSelectorsLowByteCountsAndUnknownOnesAreSkipped)
{
    std::string plain = FillRecord() + LengthRecord(0, 3);
    // 0x0100 has low byte 0 and so opens a closed subpath, and 0x0702 has low byte 2 and so is a
    // knot. The records with selectors 8 and 7 must neither add points nor use up the subpath's
    // three knots.
    std::string odd = FillRecord() + LengthRecord(0x0100, 3);
    for (Fixed const& p : {A, B, C}) {
        plain += KnotRecord(2, p, p, p);
        odd += KnotRecord(8, D, D, D) + KnotRecord(0x0702, p, p, p) + LengthRecord(7, 9);
    }
    LogCapture log;
    IgcPath const p = ReadRecords(odd);
    // Six records are skipped, two per round, but three messages are expected, so not every
    // skipped record is logged with this text.
    EXPECT_EQ(3, log.count("Unknown Photoshop Path selector"));
    EXPECT_EQ(Contours(ReadRecords(plain))[0].segs, Contours(p)[0].segs);
    EXPECT_TRUE(Contours(p)[0].closed);
}

TEST(IgcFfPhotoshopPath, SubpathShapes)
{
    IgcFXY const a = F(0, 0), b = F(One / 2, 0), c = F(One / 2, One / 2);
    struct Case {
        char const* what;
        std::string records;
        // The returning curve is added when the announced number of knots has been read. With a
        // length of 2, knots A and B give a-b and then b-a; with a length of 0 that number is
        // never reached, so A, B, C give just a-b and b-c and the contour stays open. A curve
        // takes its first control from the post point of the knot it leaves and its second from
        // the pre point of the knot it reaches.
        std::vector<Contour> want;
    } const cases[] = {
        {"an open subpath gets the returning curve but stays open",
         LengthRecord(3, 3) + KnotRecord(5, A, A, A) + KnotRecord(4, B, B, B) + KnotRecord(5, C, C, C),
         {{false, {{2, a, a, b, b}, {2, b, b, c, c}, {2, c, c, a, a}}}}},
        {"one knot is only a move", LengthRecord(0, 1) + KnotRecord(2, A, A, A), {}},
        {"a length of 0 never returns",
         LengthRecord(0, 0) + KnotRecord(2, A, A, A) + KnotRecord(2, B, B, B) + KnotRecord(2, C, C, C),
         {{false, {{2, a, a, b, b}, {2, b, b, c, c}}}}},
        {"two subpaths", LengthRecord(0, 2) + KnotRecord(2, A, A, A) + KnotRecord(2, B, B, B) +
                             LengthRecord(3, 2) + KnotRecord(5, C, C, C) + KnotRecord(5, A, A, A),
         {{true, {{2, a, a, b, b}, {2, b, b, a, a}}}, {false, {{2, c, c, a, a}, {2, a, a, c, c}}}}},
        {"pre and post go to their own curves",
         LengthRecord(0, 2) + KnotRecord(2, D, A, B) + KnotRecord(2, B, C, D),
         {{true, {{2, a, b, b, c}, {2, c, F(0, One / 2), F(0, One / 2), a}}}}},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<Contour> const got = Contours(ReadRecords(k.records));
        ASSERT_EQ(k.want.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(k.want[i].closed, got[i].closed) << i;
            EXPECT_EQ(k.want[i].segs, got[i].segs) << i;
        }
    }
}

TEST(IgcFfPhotoshopPath, ALineThenACurveBackWritesTwoKnots)
{
    // The path ends where it began, so it has two knots, not three. The first starts a line: it
    // gets selector 1 and its own anchor as pre and post, which drops the curve's second control
    // (1/8, 1/4). The second starts a curve: selector 2, the line's start A as pre and the curve's
    // first control as post.
    IgcPath p;
    p.moveto(F(0, 0));
    p.lineto(F(One / 2, 0));
    p.curveto(F(One / 4, One / 8), F(One / 8, One / 4), F(0, 0));
    p.closepath();
    Fixed const c1{One / 4, One / 8};
    EXPECT_EQ(FillRecord() + LengthRecord(0, 2) + KnotRecord(1, A, A, A) + KnotRecord(2, A, B, c1), Records(p));
}

// The round trip is lossy by design where a curve meets a line.
TEST(IgcFfPhotoshopPath, ACurveBeforeALineLosesItsSecondControl)
{
    // Knot b starts a line, so its pre point is written as b itself and c2 is lost; c1 survives as
    // the post point of knot a.
    IgcFXY const a = F(0, 0), b = F(One / 2, 0), c1 = F(One / 8, One / 8), c2 = F(3 * One / 8, One / 8);
    IgcPath p;
    p.moveto(a);
    p.curveto(c1, c2, b);
    p.lineto(a);
    p.closepath();
    // The line comes back straight: its controls on the line's start.
    std::vector<Seg> const want = {{2, a, c1, b, b}, {2, b, b, b, a}};
    EXPECT_EQ(want, Contours(ReadRecords(Records(p)))[0].segs);

    // A closed contour of curves that returns to its start comes back whole.
    IgcPath q;
    q.moveto(a);
    q.curveto(c1, c2, b);
    q.curveto(F(One / 2, One / 4), F(One / 4, One / 2), a);
    q.closepath();
    EXPECT_EQ(Contours(q)[0].segs, Contours(ReadRecords(Records(q)))[0].segs);
}

TEST(IgcFfPhotoshopPath, CoordinatesRoundToNearestWithHalvesDown)
{
    struct Case {
        double units;
        // Halves go towards negative infinity, so 2.5 becomes 2 and -2.5 becomes -3. Values beyond
        // 32 bits are clamped to the nearest limit, not wrapped.
        int32_t written;
    } const cases[] = {{2.5, 2}, {2.6, 3}, {2.4, 2}, {-2.5, -3}, {-2.4, -2}, {3.5, 3}, {1e12, INT32_MAX},
                       {-1e12, INT32_MIN}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.units);
        IgcFXY const pt(c.units / One, 0.25);
        IgcPath p;
        p.moveto(pt);
        p.lineto(F(0, 0));
        p.closepath();
        // The offset below skips the fill and length records of 26 bytes each (52), the knot's
        // selector (2) and its pre point (8).
        std::string const r = Records(p);
        // The first knot's anchor: vertical then horizontal.
        EXPECT_EQ(Be32(uint32_t(One / 4)) + Be32(uint32_t(c.written)), r.substr(52 + 2 + 8, 8));
    }
}

TEST(IgcFfPhotoshopPath, AllCurvesOfATriangle)
{
    IgcFXY const a(0, 0), b(4, 0), c(0, 3);
    IgcPath tri = Polygon({a, b, c}, "Tri");
    tri.fill(IgcPath_types::EvenOdd);
    IgcPath const curves = Writer::AllCurves(tri);
    std::vector<Contour> const k = Contours(curves);
    ASSERT_EQ(1u, k.size());
    EXPECT_TRUE(k[0].closed);
    // A line becomes a curve with both controls on its end point, unlike a line read back from a
    // file, whose controls sit on its start. The name and the even-odd fill of the input are not
    // carried over.
    std::vector<Seg> const want = {{2, a, b, b, b}, {2, b, c, c, c}, {2, c, a, a, a}};
    EXPECT_EQ(want, k[0].segs);
    EXPECT_STREQ("", curves.name());
    EXPECT_EQ(IgcPath_types::Winding, curves.fill());
    EXPECT_EQ(1, Contours(tri)[0].segs[0].type) << "the input stays as it was";

    // Curves are copied; an open contour stays open.
    IgcPath open;
    open.moveto(a);
    open.curveto(b, c, b);
    open.lineto(c);
    std::vector<Contour> const o = Contours(Writer::AllCurves(open));
    ASSERT_EQ(1u, o.size());
    EXPECT_FALSE(o[0].closed);
    std::vector<Seg> const wantOpen = {{2, a, b, c, b}, {2, b, c, c, c}};
    EXPECT_EQ(wantOpen, o[0].segs);
}

TEST(IgcFfPhotoshopPath, ScalingBetweenPixelsAndFractions)
{
    IgcPath p = Polygon({{0, 0}, {0.5, 0}, {0.5, 0.25}}, "Outline");
    p.fill(IgcPath_types::EvenOdd);
    // At 1 by 1 both conversions hand back the very same body, so no geometry is copied.
    EXPECT_EQ(p.body(), IgcFfPhotoshopResourceReader::ConvertPathFromPhotoshop(p, 1, 1).body());
    EXPECT_EQ(p.body(), Writer::ConvertPathToPhotoshop(p, 1, 1).body());

    IgcPath const px = IgcFfPhotoshopResourceReader::ConvertPathFromPhotoshop(p, 200, 40);
    EXPECT_NE(p.body(), px.body());
    EXPECT_STREQ("Outline", px.name());
    EXPECT_EQ(IgcPath_types::EvenOdd, px.fill());
    std::vector<Seg> const segs = Contours(px)[0].segs;
    // x is scaled by the width and y by the height: 0.5 * 200 = 100 and 0.25 * 40 = 10.
    EXPECT_EQ(IgcFXY(100, 0), segs[0].b);
    EXPECT_EQ(IgcFXY(100, 10), segs[1].b);

    IgcPath const back = Writer::ConvertPathToPhotoshop(px, 200, 40);
    EXPECT_STREQ("Outline", back.name());
    EXPECT_TRUE(back.nearEqual(p, 1e-12));

    // The size is a divisor in this direction, so a zero or negative width or height is refused
    // with an exception.
    for (IgcXY const bad : {IgcXY(0, 5), IgcXY(5, 0), IgcXY(-1, 5)})
        ExpectThrow<IgcEx_LogicError>([&] { Writer::ConvertPathToPhotoshop(p, bad.x, bad.y); });
}

}  // namespace

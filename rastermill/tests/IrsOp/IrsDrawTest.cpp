// Path fill: the coverage merge per map, span clipping, rows, increments,
// the zero fill and the refusal, the colour painter and IrsOpDraw, and the
// shoelace area of random polygons as an outside measure.

#include "IrsOp/IrsDraw.h"

#include "IrsOpTestKit.h"
#include "IrsRasCopyTestRaster.h"
#include "IrsTestThrown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace IrsOpTest;

// Closed rectangle with corners at path coordinates, not pixel indices. Whole-number corners cover
// whole pixels, and a fractional corner such as x1 = 0.5 covers that share of the pixel it falls
// in, which is how the tests below choose a coverage.
IgcPath Box(double x0, double y0, double x1, double y1)
{
    IgcPath p;
    p.moveto(IgcFXY(x0, y0));
    p.lineto(IgcFXY(x1, y0));
    p.lineto(IgcFXY(x1, y1));
    p.lineto(IgcFXY(x0, y1));
    p.closepath();
    return p;
}

// Merges the path's coverage into m without a colour. The antialias flag is a member of the
// converter, so it has to be set after construction and before IrsDraw takes the converter.
void Cover(IrsRas const& m, IgcPath const& path, bool antialias = true)
{
    IgcScanConverter conv(path);
    conv.antialias = antialias ? 1 : 0;
    IrsDraw(m, conv);
}

// The one-pixel reads and writes of an inverted matte give m, not the
// stored 1 - m: these move between the two.
double MaxOf(Irs::PixelTypeId pt)
{
    // The stored value of full coverage: depth 2 gives 3, depth 16 gives 65535, and the double
    // types use 1.0. The shift works on an int, so apart from the 64-bit case it needs a depth
    // below 31.
    int const d = IrsPixelType(pt).depth();
    return d == 64 ? 1.0 : double((1 << d) - 1);
}
// Undoes the inversion of the one-pixel read. A MatteInv sample stored as 200 reads as 55, and 255
// - 55 gives back 200.
double GetRaw(IrsRasConst const& m, int x, int y)
{
    IrsPixelType const pt = m.bufRawConst()->pixelType();
    double const v = Get(m, x, y);
    return pt.isInverted() ? MaxOf(pt.id()) - v : v;
}
// The counterpart of GetRaw: it hands over max - raw for an inverted type, so that the sample in
// memory ends up as raw.
void SetRaw(IrsRas const& m, int x, int y, double raw)
{
    IrsPixelType const pt = m.bufRawConst()->pixelType();
    Set(m, x, y, 0, pt.isInverted() ? MaxOf(pt.id()) - raw : raw);
}

// Pixel (0, 0) of a one-pixel matte storing `stored`, drawn with a box that
// covers the fraction k of it; the stored sample after.
double DrawOne(Irs::PixelTypeId pt, double stored, double k, int times = 1)
{
    IrsRas const m = Make(pt, R(0, 0, 1, 1));
    SetRaw(m, 0, 0, stored);
    // A draw onto a store without contents zero-fills it first, so the store is marked as holding
    // pixels before the stored sample is merged with anything.
    m.buf()->setHasContents();
    // Repeated draws merge into the previous result. From 0 with k = 0.5 a Matte goes to 128, then
    // to 128 + 128 - 128 * 128 / 255 = 191.75, which rounds to 192.
    for (int t = 0; t < times; ++t)
        Cover(m, Box(0, 0, k, 1));
    return GetRaw(m, 0, 0);
}

TEST(IrsDrawCoverage, MergePerMap)
{
    // Coverage is first rounded to the type's own steps, then merged. Matte, 100 at k 0.5: v = 128
    // and 100 + 128 - 50 = 178. Inverted types shrink instead: MatteInv, 200 at k 0.25 has v = 64
    // and 200 * 191 / 255 rounds to 150. With one bit, 0.5 rounds up to covered and 0.49999 down
    // to nothing.
    struct Case {
        Irs::PixelTypeId pt;
        double stored, k;
        int times;
        double want;
    } const cases[] = {
        {Irs::Matte, 100, 0.5, 1, 178},        {Irs::Matte, 0, 0.5, 1, 128},       {Irs::Matte, 0, 0.5, 2, 192},
        {Irs::MatteInv, 200, 0.25, 1, 150},    {Irs::Matte16, 0, 1.0 / 3, 1, 21845},
        {Irs::Matte16, 65535, 0.3, 1, 65535},  {Irs::Matte16Inv, 30000, 1.0 / 3, 1, 20000},
        {Irs::Matte2, 1, 0.5, 1, 2},           {Irs::Matte2Inv, 3, 0.5, 1, 1},
        {Irs::Matte1, 0, 0.5, 1, 1},           {Irs::Matte1, 0, 0.49999, 1, 0},
        {Irs::Matte1Inv, 1, 0.5, 1, 0},        {Irs::Matte4, 5, 0.5, 1, 10},  // 5 + 8 - floor((40 + 7) / 15)
        {Irs::MatteD, 0.25, 0.5, 1, 0.25 + (0.5 - 0.125)}, {Irs::MatteDInv, 0.5, 0.25, 1, 0.5 - 0.125},
        {Irs::Matte, 77, 0.0, 1, 77},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.pt) << " stored " << c.stored << " k " << c.k);
        EXPECT_EQ(DrawOne(c.pt, c.stored, c.k, c.times), c.want);
    }
}

// The DS228 union, written from the table's rule: T(v, x) =
// floor(v (x - 28) / 255 + 28.5).
TEST(IrsDrawCoverage, Ds228Union)
{
    // Worked through for s = 100, k = 0.5: v = 128, T(128, 156) = floor(64.25 + 28.5) = 92, and
    // the result is 100 + 92 - 28 = 164. Samples run from 28 (none) to 228 (full), so the offset
    // of 28 is taken off once after the addition.
    auto T = [](int v, int x) { return int(std::floor(double(v * (x - 28)) / 255.0 + 28.5)); };
    // No matte type has DS228 samples: the writer touches the first
    // component of a DS228 colour type.
    for (int s : {28, 29, 100, 200, 227, 228})
        for (double k : {0.0, 0.25, 0.5, 1.0}) {
            SCOPED_TRACE(testing::Message() << s << " " << k);
            IrsRas const m = Make(Irs::CMYK228, R(0, 0, 1, 1));
            Set(m, 0, 0, 0, s);
            // A marker in the second component. It must still read 99 after the draw, which shows
            // that the writer leaves the other components alone.
            Set(m, 0, 0, 1, 99);
            m.buf()->setHasContents();
            Cover(m, Box(0, 0, k, 1));
            EXPECT_EQ(Get(m, 0, 0, 1), 99.0);
            // Coverage is rounded to 8 bits, halves up: 0.25 becomes 64 and 0.5 becomes 128. The
            // ends are pinned to 0 and 255.
            int const v = k <= 0 ? 0 : k >= 1 ? 255 : int(std::floor(k * 255 + 0.5));
            int const want = k >= 1 ? 228 : s + T(v, 256 - s) - 28;
            EXPECT_EQ(Get(m, 0, 0), double(want));
        }
}

TEST(IrsDrawCoverage, FullRunsWriteTheMapsOne)
{
    // The values are stored samples, so full coverage is 255 for Matte but 0 for MatteInv,
    // whatever was there before.
    struct Case {
        Irs::PixelTypeId pt;
        double before, want;
    } const cases[] = {
        {Irs::Matte, 17, 255}, {Irs::MatteInv, 17, 0}, {Irs::MatteD, 0.25, 1.0}, {Irs::MatteDInv, 0.25, 0.0},
        {Irs::Matte16, 3, 65535}, {Irs::Matte1Inv, 1, 0},
    };
    // The box has whole-number edges, so both antialias settings must give the same result:
    // columns 1 to 3 full, and columns 0 and 4 as they were.
    for (bool aa : {false, true})
        for (Case const& c : cases) {
            SCOPED_TRACE(testing::Message() << int(c.pt) << " aa " << aa);
            IrsRas const m = Make(c.pt, R(0, 0, 5, 3));
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x)
                    SetRaw(m, x, y, c.before);
            Cover(m, Box(1, 0, 4, 3), aa);
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(GetRaw(m, x, 1), x >= 1 && x < 4 ? c.want : c.before) << x;
        }
    IrsRas const m = Make(Irs::CMYK228, R(0, 0, 3, 1));
    Cover(m, Box(0, 0, 2, 1), false);
    EXPECT_EQ(Get(m, 0, 0, 0), 228.0);
    EXPECT_EQ(Get(m, 2, 0, 0), 28.0);  // the zero fill of a store without contents
}

// A slanted edge gives every pixel its own coverage; rasters cut out of the
// reference at any place must hold the same values there.
TEST(IrsDrawCoverage, SpansAreClippedToTheRaster)
{
    // The slanted edge drops from (9.3, 0) to (-5, 1), so the coverage falls by 1 / 14.3 per
    // pixel, about 18 of 255 steps. A clipped span that started one pixel off would therefore show
    // up as a wrong value in the middle of the triangle.
    IgcPath tri;
    tri.moveto(IgcFXY(-5, 0));
    tri.lineto(IgcFXY(9.3, 0));
    tri.lineto(IgcFXY(-5, 1));
    tri.closepath();
    // The reference reaches past the triangle on both sides, so its own values depend on no
    // clipping.
    IrsRas const ref = Make(Irs::Matte, R(-6, 0, 11, 1));
    Cover(ref, tri);
    // The rasters start inside the triangle, end inside it, or enclose it. R(-7, 0, 12, 1) is
    // wider than the reference itself, so its outermost pixels, -7 and 11, are expected to be 0
    // instead of being looked up.
    for (IgcRect const& r : {R(0, 0, 8, 1), R(-5, 0, 3, 1), R(3, 0, 9, 1), R(-7, 0, 12, 1), R(9, 0, 10, 1)}) {
        SCOPED_TRACE(r.mn().x);
        IrsRas const m = Make(Irs::Matte, r);
        Cover(m, tri);
        for (int x = r.mn().x; x < r.mx().x; ++x)
            EXPECT_EQ(Get(m, x, 0), x >= -6 && x < 11 ? Get(ref, x, 0) : 0.0) << x;
    }
    // Spans ending at x0 or starting at x1 write nothing.
    IrsRas const m = Make(Irs::Matte, R(0, 0, 4, 1));
    // These boxes only touch the raster's edges. Spans are half-open, so a span ending at 0 does
    // not include pixel 0, and one starting at 4 lies past the last pixel, 3.
    Cover(m, Box(-3, 0, 0, 1));
    Cover(m, Box(4, 0, 7, 1));
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(Get(m, x, 0), 0.0);
}

TEST(IrsDrawCoverage, OnlyTheRasterRowsChange)
{
    IrsRas const store = Make(Irs::Matte, R(0, 0, 4, 31));
    FillWith(store, [](int, int, int) { return 7.0; });
    // The copy shares the pixels of store, and rect() only narrows the copy's view. That is why a
    // draw through part can be checked through store, including the rows part must not reach.
    IrsRas part = store;
    part.rect(R(0, 10, 4, 20));
    // The box spans all 31 rows while part holds rows 10 to 19, so the scan has to skip rows
    // before the raster and stop after it.
    Cover(part, Box(0, 0, 4, 31));
    for (int y = 0; y < 31; ++y)
        EXPECT_EQ(Get(store, 2, y), y >= 10 && y < 20 ? 255.0 : 7.0) << y;
}

TEST(IrsDrawCoverage, IncrementsLeaveTheSamplesBetween)
{
    // Samples lie 2 apart in a row of 8 and rows are 8 apart, with memory preset to 0x5A. The odd
    // positions belong to no pixel and must keep that value.
    auto cr = IrsRasCopyTest::MakeRaster(Irs::Matte, IgcXY(4, 2), IgcXY(2, 8), 0, 0x5A);
    IrsRas const m = cr->ras();
    // Client memory counts as holding pixels: no zero fill.
    double const kept = m.bufRawConst()->hasContents() ? 0x5A : 0;
    Cover(m, Box(1, 0, 3, 2));
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 8; ++i) {
            // Position i holds pixel i / 2 when i is even. The box covers pixels 1 and 2, so
            // positions 2 and 4 become 255, while 0 and 6 keep the value worked out above.
            double const want = i % 2 ? 0x5A : (i / 2 >= 1 && i / 2 < 3 ? 255 : kept);
            EXPECT_EQ(cr->plane.get(0, y, i), want) << i;
        }
}

TEST(IrsDrawCoverage, ZeroFillAndRefusal)
{
    IrsRas const m = Make(Irs::Matte, R(0, 0, 3, 3));
    // Even a path that covers no pixel zero-fills the fresh store and marks it as having contents,
    // so the raster is defined after any successful draw.
    Cover(m, Box(50, 50, 60, 60));  // wholly outside
    EXPECT_TRUE(m.bufRawConst()->hasContents());
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(Get(m, x, 2), 0.0);
    // Float mattes have no coverage merge. The draw throws, and the message is part of what is
    // checked.
    IrsRas const f = MakeFloat(Irs::MatteF, IgcXY(2, 2));
    EXPECT_EQ(IrsTest::Thrown([&] { Cover(f, Box(0, 0, 1, 1)); }), "Unsupported: Unexpected Irs::Map");
}

TEST(IrsDrawPainter, BlendsByTheEightBitCoverage)
{
    for (Irs::PixelTypeId pt : {Irs::RGBU, Irs::RGB16U, Irs::RGBDU}) {
        SCOPED_TRACE(int(pt));
        int const bits = IrsPixelType(pt).depth();
        double const one = bits == 8 ? 255 : bits == 16 ? 65535 : 1.0;
        IrsRas const dst = Make(pt, R(0, 0, 4, 2));
        // The components start at 0.2, 0.3 and 0.4 of full scale, so that a mix-up of components
        // cannot pass unnoticed.
        FillWith(dst, [&](int, int, int k) { return one * (0.2 + 0.1 * k); });
        IrsPixelValue colour(IrsPixelType(Irs::RGBU), 255, 0, 51, 0, 0);
        IgcPath p = Box(0.75, 0, 3, 2);  // pixel 0: a quarter, 1 and 2: full, 3: none
        IrsDraw(dst, p, colour, true);
        IrsPixelValue conv = colour;
        // The colour is converted to the raster's type before the expected components are read.
        // c(), s() and d() are the 8-bit, 16-bit and double views, and the one matching the depth
        // is used below.
        conv.pixelType(IrsPixelType(pt));
        double const c = std::floor(0.25 * 255 + 0.5) / 255;  // the 8-bit coverage
        for (int k = 0; k < 3; ++k) {
            double const before = one * (0.2 + 0.1 * k);
            double const col = bits == 8 ? conv.color().c(k) : bits == 16 ? conv.color().s(k) : conv.color().d(k);
            EXPECT_EQ(Get(dst, 1, 1, k), col);
            EXPECT_EQ(Get(dst, 2, 0, k), col);
            // Integer rasters hold the truncated fill (0.3 * 255 = 76.5 is stored as 76), so an
            // untouched pixel is compared with the floor. Doubles are compared as they are.
            EXPECT_EQ(Get(dst, 3, 0, k), bits == 64 ? before : std::floor(before));
            double const blend = before * (1 - c) + col * c;
            // Worked for component 0 in 8 bits: 51 * 191 / 255 + 255 * 64 / 255 = 102.2. Integer
            // types get one step of tolerance, since the stored start value is truncated and the
            // result is a whole number.
            EXPECT_NEAR(Get(dst, 0, 0, k), blend, bits == 64 ? 1e-12 : 1.0) << k;
        }
    }
}

TEST(IrsOpDraw, InPlaceTransform)
{
    IgcPath p = Box(0, 0, 2, 2);
    IrsPixelValue const colour(IrsPixelType(Irs::BW), 99, 0, 0, 0, 0);
    IrsOpDraw op(p, colour, false);
    IrsSpec const d(IrsPixelType(Irs::RGB), R(3, 3, 9, 9), 2.0);
    // The op asks for a source of the same spec as the destination, and it reports itself as in
    // place even when the source spec is a default one.
    EXPECT_EQ(op.srcSpec_(d, R(0, 0, 1, 1)), d);
    EXPECT_TRUE(op.isInPlace_(d, IrsSpec(), R(5, 5, 6, 6)));
    EXPECT_FALSE(op.antialias());
    IrsRas ras = Make(Irs::BW, R(0, 0, 4, 4));
    FillWith(ras, [](int, int, int) { return 5.0; });
    // The last argument does not bound the painting in pixels: (1, 1) lies outside R(0, 0, 1, 1)
    // and is painted, while (2, 2) keeps its value because the path ends there.
    op.apply1(ras, IrsSpecOf(ras), R(0, 0, 1, 1));
    EXPECT_EQ(Get(ras, 1, 1), 99.0);
    EXPECT_EQ(Get(ras, 2, 2), 5.0);
    IrsRas const dst = Make(Irs::BW, R(0, 0, 4, 4));
    op.apply2(dst, ras, R(0, 0, 1, 1));  // through the in-place route on a copy
    EXPECT_EQ(Get(dst, 0, 0), 99.0);
    // The op defines no separate two-raster step, so calling apply2_ directly reaches the base
    // class and throws. The public apply2 avoids this by taking the in-place route.
    EXPECT_EQ(IrsTest::Thrown([&] { op.apply2_(dst, ras, R(0, 0, 1, 1)); }),
              "Internal Logic Error: IrsTransform virtual not defined");
    // The setters change the op between applies. The next apply1 must use the new colour and path
    // together, so only pixel (3, 3) becomes 7.
    op.color(IrsPixelValue(IrsPixelType(Irs::BW), 7, 0, 0, 0, 0));
    op.path(Box(3, 3, 4, 4));
    op.antialias(true);
    op.apply1(ras, IrsSpecOf(ras), R(0, 0, 1, 1));
    EXPECT_EQ(Get(ras, 3, 3), 7.0);
}

TEST(IrsDrawCoverage, AreaOfRandomPolygonsIsTheShoelaceArea)
{
    // A fixed seed makes the twelve polygons the same on every run, so a failure can be repeated
    // from the number t in the message.
    Lcg rng{11};
    for (int t = 0; t < 12; ++t) {
        // Star-shaped about the centre, so simple: the shoelace area is the
        // covered area.
        int const n = 3 + int(rng.next() % 9);
        std::vector<double> ang;
        for (int i = 0; i < n; ++i)
            ang.push_back((rng.next() % 100000) / 100000.0 * 2 * M_PI);
        // Sorting the angles makes the vertices go round the centre in order. In drawn order the
        // edges could cross, and the shoelace sum would no longer equal the covered area.
        std::sort(ang.begin(), ang.end());
        std::vector<IgcFXY> pts;
        for (double a : ang) {
            // Radii stay below 23 around (25.3, 24.7), so each vertex lies between about 1.7 and
            // 48.3. No part of the polygon is cut off by the 50 x 50 raster, which would make the
            // sum too small.
            double const rad = 3 + (rng.next() % 1000) / 1000.0 * 20;
            pts.emplace_back(25.3 + rad * std::cos(a), 24.7 + rad * std::sin(a));
        }
        double area = 0;
        for (int i = 0; i < n; ++i) {
            IgcFXY const& a = pts[size_t(i)];
            IgcFXY const& b = pts[size_t((i + 1) % n)];
            area += a.x * b.y - b.x * a.y;
        }
        // The sum is twice the signed area, and its sign depends on the direction of travel, so it
        // is made positive and halved.
        area = std::fabs(area) / 2;
        IgcPath p;
        p.moveto(pts[0]);
        for (int i = 1; i < n; ++i)
            p.lineto(pts[size_t(i)]);
        p.closepath();
        IrsRas const m = Make(Irs::Matte, R(0, 0, 50, 50));
        Cover(m, p);
        double sum = 0;
        int partial = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x) {
                double const v = Get(m, x, y);
                sum += v / 255;
                partial += v > 0 && v < 255;
            }
        // A partly covered pixel is stored in steps of 1 / 255 and so may be off by half a step.
        // The allowance grows with the number of such pixels: 100 of them allow about 0.196. Full
        // and empty pixels add no rounding error.
        EXPECT_NEAR(sum, area, partial * 0.5 / 255 + 1e-9) << t;
    }
}

}  // namespace

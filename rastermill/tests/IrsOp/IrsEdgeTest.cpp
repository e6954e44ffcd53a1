// Edge replication and mirroring: the strip steps, their stops, over-long
// strips, alpha, the inner borders against a reflection formula and
// against vips embed --extend copy.

#include "IrsOp/IrsEdge.h"

#include "IrsOpTestKit.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using namespace IrsOpTest;

// Adding 20 keeps the terms non-negative for coordinates down to -20, and the mask keeps the
// result in 8 bits. Neighbours differ by 17 in x and 5 in y and components by 101, so a value
// taken from the wrong neighbour is noticed. Pat(1, 0, 2) = (357 + 100 + 202) & 255 = 147.
double Pat(int x, int y, int k) { return double(((x + 20) * 17 + (y + 20) * 5 + k * 101) & 255); }

// The columns of row 0 after op on a fresh 10 x 3 pattern raster.
template <class Op>
std::vector<int> Row0(Op op)
{
    // Row 0 is filled with its own column numbers, so each entry of the returned vector names the
    // column its value came from.
    IrsRas const r = Make(Irs::BW, R(0, 0, 10, 3));
    FillWith(r, [](int x, int y, int) { return double(10 * y + x); });
    op(r);
    std::vector<int> v;
    for (int x = 0; x < 10; ++x)
        v.push_back(int(Get(r, x, 0)));
    return v;
}

TEST(IrsEdge, StripSteps)
{
    using V = std::vector<int>;
    // The sign of the count gives the direction: 10 steps go right from column 5 and stop at the
    // raster's edge, -2 goes left over columns 4 and 3. A mirror step i writes column 5 + i from
    // column 5 - i.
    IgcRect const col5 = R(5, 0, 6, 3), col1 = R(1, 0, 2, 3);
    EXPECT_EQ(Row0([&](IrsRas const& r) { IrsReplicateStripVert(r, col5, 10); }), (V{0, 1, 2, 3, 4, 5, 5, 5, 5, 5}));
    EXPECT_EQ(Row0([&](IrsRas const& r) { IrsReplicateStripVert(r, col5, -2); }), (V{0, 1, 2, 5, 5, 5, 6, 7, 8, 9}));
    EXPECT_EQ(Row0([&](IrsRas const& r) { IrsMirrorAboutStripVert(r, col5, 3); }), (V{0, 1, 2, 3, 4, 5, 4, 3, 2, 9}));
    // Step 1 copies column 0 to column 2. Steps 2 and 3 would need columns -1 and -2, which do not
    // exist, so they repeat column 0.
    EXPECT_EQ(Row0([&](IrsRas const& r) { IrsMirrorAboutStripVert(r, col1, 3); }), (V{0, 1, 0, 0, 0, 5, 6, 7, 8, 9}));
    EXPECT_EQ(Row0([&](IrsRas const& r) { IrsMirrorAboutStripVert(r, col5, -3); }), (V{0, 1, 8, 7, 6, 5, 6, 7, 8, 9}));
    V const same{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(Row0([&](IrsRas const& r) { IrsReplicateStripVert(r, col5, 0); }), same);
    EXPECT_EQ(Row0([&](IrsRas const& r) { IrsMirrorAboutStripVert(r, col5, 0); }), same);
    // A strip already at the edge it should grow towards has no room left, so the raster stays as
    // it was.
    EXPECT_EQ(Row0([&](IrsRas const& r) { IrsReplicateStripVert(r, R(9, 0, 10, 3), 4); }), same);
    EXPECT_EQ(Row0([&](IrsRas const& r) { IrsMirrorAboutStripVert(r, R(0, 0, 1, 3), -4); }), same);
    // Rows: row 1 replicated upwards.
    IrsRas const r = Make(Irs::BW, R(0, 0, 4, 4));
    FillWith(r, [](int x, int y, int) { return double(10 * y + x); });
    IrsReplicateStripHorz(r, R(0, 1, 4, 2), -3);
    EXPECT_EQ(Get(r, 2, 0), 12.0);
    EXPECT_EQ(Get(r, 2, 2), 22.0);
    // This mirror reads the result of the replication above: row 0 now holds row 1's values, so
    // row 2 receives 13 at x = 3 and not the original 3.
    IrsMirrorAboutStripHorz(r, R(0, 1, 4, 2), 2);
    EXPECT_EQ(Get(r, 3, 2), 13.0);
    EXPECT_EQ(Get(r, 3, 3), 13.0);  // row -1 lies outside: row 0 repeats
}

// The extreme counts: steps past the raster write nothing, so these end as
// soon as the raster is covered, whatever the count's magnitude.
TEST(IrsEdge, ExtremeCountsEndPastTheRaster)
{
    using V = std::vector<int>;
    // The smallest int has no positive counterpart, so a step count taken by negating it would
    // overflow. Both extremes are therefore tried with both operations.
    int const most = std::numeric_limits<int>::max(), least = std::numeric_limits<int>::min();
    IgcRect const col5 = R(5, 0, 6, 3);
    EXPECT_EQ(Row0([&](IrsRas const& r) { IrsReplicateStripVert(r, col5, most); }), (V{0, 1, 2, 3, 4, 5, 5, 5, 5, 5}));
    EXPECT_EQ(Row0([&](IrsRas const& r) { IrsReplicateStripVert(r, col5, least); }), (V{5, 5, 5, 5, 5, 5, 6, 7, 8, 9}));
    EXPECT_EQ(Row0([&](IrsRas const& r) { IrsMirrorAboutStripVert(r, col5, most); }), (V{0, 1, 2, 3, 4, 5, 4, 3, 2, 1}));
    // Going left, column 1 still finds column 9, but column 0 would need column 10. It repeats the
    // last valid source, hence the two nines.
    EXPECT_EQ(Row0([&](IrsRas const& r) { IrsMirrorAboutStripVert(r, col5, least); }), (V{9, 9, 8, 7, 6, 5, 6, 7, 8, 9}));
}

TEST(IrsEdge, OverLongStripGetsOneClippedStep)
{
    for (bool mirror : {false, true}) {
        SCOPED_TRACE(mirror);
        IrsRas const big = Make(Irs::BW, R(-4, -4, 14, 8));
        FillWith(big, [](int, int, int) { return 200.0; });
        // r is a 10 x 3 window into big's pixels, surrounded by the value 200. A write that leaves
        // the window stays in valid memory, where the check on row -1 can see it.
        IrsRas r = big;
        r.rect(R(0, 0, 10, 3));
        FillWith(r, [](int x, int y, int) { return double(10 * y + x); });
        // The strip has 10 rows, the raster 3. Although the count is 3, only column 6 is written:
        // from column 4 when mirroring, from column 5 when replicating. Column 7 keeps its own
        // value.
        IgcRect const longStrip = R(5, -3, 6, 7);
        if (mirror)
            IrsMirrorAboutStripVert(r, longStrip, 3);
        else
            IrsReplicateStripVert(r, longStrip, 3);
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(Get(r, 6, y), mirror ? 10.0 * y + 4 : 10.0 * y + 5);
            EXPECT_EQ(Get(r, 7, y), 10.0 * y + 7);
        }
        // Nothing outside the raster's rect was written.
        for (int x = -4; x < 14; ++x)
            EXPECT_EQ(Get(big, x, -1), 200.0);
    }
}

// The raster is its whole store here: a read or write past the strip's
// clipped part would leave the store's memory (AddressSanitizer).
TEST(IrsEdge, OverLongStripStaysInsideTheStore)
{
    for (bool horz : {false, true})
        for (bool mirror : {false, true}) {
            SCOPED_TRACE(testing::Message() << horz << mirror);
            IrsRas const r = Make(Irs::RGB, R(0, 0, 6, 6));
            FillWith(r, Pat);
            // The strip is the line at coordinate 2, running far past both ends of the raster in
            // its long direction. The horizontal flag swaps the roles of x and y.
            IgcRect const strip = horz ? R(-40, 2, 50, 3) : R(2, -40, 3, 50);
            if (mirror)
                IrsMirrorAboutStrip(r, strip, 3, horz);
            else
                IrsReplicateStrip(r, strip, 3, horz);
            for (int i = 0; i < 6; ++i) {
                int const x = horz ? i : 3, y = horz ? 3 : i;
                int const sx = horz ? i : (mirror ? 1 : 2), sy = horz ? (mirror ? 1 : 2) : i;
                EXPECT_EQ(Get(r, x, y, 1), Pat(sx, sy, 1)) << i;
                EXPECT_EQ(Get(r, horz ? i : 4, horz ? 4 : i, 1), Pat(horz ? i : 4, horz ? 4 : i, 1)) << i;
            }
        }
}

TEST(IrsEdge, AlphaTravelsAlong)
{
    IrsRas const r = Make(Irs::RGBU, R(0, 0, 6, 1), true);
    FillWith(r, Pat);
    // Alpha rises by 40 per column, so its value names the source column. Mirroring about column 2
    // gives column 3 the 40 of column 1 and column 4 the 0 of column 0.
    for (int x = 0; x < 6; ++x)
        r.alphaBuf().fill(R(x, 0, x + 1, 1), 40 * x, 0, 0, 0, 0);
    IrsMirrorAboutStripVert(r, R(2, 0, 3, 1), 2);
    EXPECT_EQ(GetAlpha(r, 3, 0), 40.0);
    EXPECT_EQ(GetAlpha(r, 4, 0), 0.0);
    IrsReplicateStripVert(r, R(1, 0, 2, 1), -1);
    EXPECT_EQ(GetAlpha(r, 0, 0), 40.0);
    EXPECT_EQ(Get(r, 0, 0, 2), Pat(1, 0, 2));
}

TEST(IrsEdge, InnerBordersOfTheWorkedSizes)
{
    // Pixel values are 10 * y + x, so the two digits of a result are the source row and the source
    // column.
    auto make = [](int n) {
        IrsRas r = Make(Irs::BW, R(0, 0, n, n));
        FillWith(r, [](int x, int y, int) { return double(10 * y + x); });
        return r;
    };
    // A border of 2 on a size of 6 leaves the inner area 2 to 3, and each border pixel takes the
    // nearest inner one. (5, 0) goes to column 3 of row 2, which is 23, and (1, 5) to column 2 of
    // row 3, which is 32.
    IrsRas const rep = make(6);
    IrsReplicateInnerBorder(rep, 2);
    EXPECT_EQ(Get(rep, 0, 0), 22.0);
    EXPECT_EQ(Get(rep, 5, 0), 23.0);
    EXPECT_EQ(Get(rep, 1, 5), 32.0);
    EXPECT_EQ(Get(rep, 4, 4), 33.0);
    EXPECT_EQ(Get(rep, 0, 3), 32.0);
    IrsRas const m7 = make(7);
    IrsMirrorAboutInnerBorder(m7, 2);
    EXPECT_EQ(Get(m7, 0, 0), 44.0);
    // Size 6 is below 3w + 1 = 7, so the mirror sources of the corner lie in the opposite border.
    // The expected 40 is what pixel (0, 4) held at the start, whereas size 7 gives the true
    // reflection, 44 from (4, 4).
    IrsRas const m6 = make(6);
    IrsMirrorAboutInnerBorder(m6, 2);
    EXPECT_EQ(Get(m6, 0, 0), 40.0);
    IrsRas const zero = make(5);
    IrsReplicateInnerBorder(zero, 0);
    IrsMirrorAboutInnerBorder(zero, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(Get(zero, x, y), 10.0 * y + x);
}

// On rasters of at least 3w + 1 the mirror is the point reflection about
// the inner area's edge pixels, written here independently.
TEST(IrsEdge, MirrorInnerBorderIsAReflection)
{
    // The first and last cases sit exactly on the limit of 3w + 1 (10 for w = 3, 4 for w = 1). The
    // second starts at (7, -5), so offsets from the raster's corner must not be confused with
    // coordinates.
    struct Case {
        IgcRect r;
        int w;
    } const cases[] = {{R(0, 0, 13, 10), 3}, {R(7, -5, 20, 6), 2}, {R(0, 0, 4, 4), 1}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.w);
        IrsRas const r = Make(Irs::RGB, c.r);
        FillWith(r, Pat);
        IrsMirrorAboutInnerBorder(r, c.w);
        int const W = int(c.r.width()), H = int(c.r.height());
        // Works on offsets from the corner. With w = 3 and n = 13, offset 0 reflects about 3 to 6
        // and offset 12 reflects about 9 to 6; offsets 3 to 9 map to themselves.
        auto refl = [&](int v, int n) { return v < c.w ? 2 * c.w - v : v > n - c.w - 1 ? 2 * (n - c.w - 1) - v : v; };
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(Get(r, c.r.mn().x + x, c.r.mn().y + y, k),
                              Pat(c.r.mn().x + refl(x, W), c.r.mn().y + refl(y, H), k))
                        << x << "," << y;
    }
}

// vips embed with --extend copy repeats the edge pixels of the inner area.
TEST(IrsEdge, ReplicateInnerBorderMatchesVipsEmbed)
{
    std::string const dir = TempDir();
    int const W = 17, H = 12, w = 3;
    Pnm in;
    // The tool gets only the 11 x 6 inner area and makes the border itself, so the two results
    // have nothing but the inner pixels in common.
    in.w = W - 2 * w;
    in.h = H - 2 * w;
    in.comps = 3;
    Lcg rng{7};
    for (int i = 0; i < in.w * in.h * 3; ++i)
        in.v.push_back(rng.next() & 255);
    std::string const a = dir + "/in.ppm", b = dir + "/out.ppm";
    WritePnm(a, in);
    RunTool("vips embed " + a + " " + b + " " + std::to_string(w) + " " + std::to_string(w) + " " +
            std::to_string(W) + " " + std::to_string(H) + " --extend copy");
    Pnm const out = ReadPnm(b);
    // The sizes are asserted before the comparison, because the loops below read out at every
    // position up to W and H.
    ASSERT_EQ(out.w, W);
    ASSERT_EQ(out.h, H);
    IrsRas const r = Make(Irs::RGB, R(0, 0, W, H));
    FillWith(r, [&](int x, int y, int k) {
        bool const inner = x >= w && x < W - w && y >= w && y < H - w;
        // The border starts at 0, so the values compared there can only come from the replication.
        return inner ? double(in.at(x - w, y - w, k)) : 0.0;
    });
    IrsReplicateInnerBorder(r, w);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(Get(r, x, y, k), double(out.at(x, y, k))) << x << "," << y << "," << k;
}

}  // namespace

// Whole-factor replication: regions, run counters on negative and odd
// starts, factor 1, constant sources, alpha, packed samples, refusals, and
// vips zoom as the outside oracle.

#include "Irs/IrsRas.h"

#include "IrsOpTestKit.h"
#include "IrsTestThrown.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using namespace IrsOpTest;

// Integer division truncates towards zero, so negative a is rounded away from zero by hand: -5 by
// 3 gives -((5 + 2) / 3) = -2, where plain division gives -1. Exact multiples are unaffected, as
// -6 gives -(8 / 3) = -2. The divisor must be positive.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The offsets of 50 keep the terms positive for the small negative source coordinates used here.
// The steps of 29, 7 and 3 make neighbours in x, y and component differ, so a shift by one pixel
// is seen.
double Pat(int x, int y, int k) { return double(((x + 50) * 29 + (y + 50) * 7 + k * 3) & 255); }

// Destination pixel x shows source pixel floor(x / a), and pixels whose source falls outside the
// source rect stay as they were. In the third case column -8 is the second copy of source column
// -3, whose block is -9 to -7, while column 6 maps to source column 2 and is not written. The last
// case has no overlap at all.
TEST(IrsRasScaleUp, EverySourcePixelBecomesABlock)
{
    struct Case {
        int a;
        IgcRect src, dst;
    } const cases[] = {
        {2, R(0, 0, 3, 2), R(0, 0, 6, 4)},
        {4, R(0, 0, 3, 1), R(5, 0, 12, 4)},
        {3, R(-3, -2, 2, 2), R(-8, -7, 7, 5)},
        {2, R(1, 1, 3, 3), R(0, 0, 8, 8)},   // larger than the enlarged source
        {5, R(0, 0, 9, 9), R(-11, 3, -2, 9)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "a " << c.a << " dst.x0 " << c.dst.mn().x);
        IrsRas const src = Make(Irs::RGB, c.src);
        FillWith(src, Pat);
        IrsRas const dst = Make(Irs::RGB, c.dst);
        // The preset 250 stands for untouched pixels, such as the border around the enlarged 2 to
        // 6 square in the fourth case.
        FillWith(dst, [](int, int, int) { return 250.0; });
        dst.scaleUpFrom(src, c.a);
        for (int y = c.dst.mn().y; y < c.dst.mx().y; ++y)
            for (int x = c.dst.mn().x; x < c.dst.mx().x; ++x) {
                IgcXY const sp(FloorDiv(x, c.a), FloorDiv(y, c.a));
                bool const in = c.src.includes(IgcUnitSquare(sp));
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(Get(dst, x, y, k), in ? Pat(sp.x, sp.y, k) : 250.0) << x << "," << y << "," << k;
            }
    }
}

// The run has to start inside a block: column 5 is the second of the four copies of source column
// 1, so only three copies are left before column 8 switches to source column 2.
TEST(IrsRasScaleUp, FactorFourFromAnOddStart)
{
    IrsRas const src = Make(Irs::BW, R(0, 0, 3, 1));
    FillWith(src, [](int x, int, int) { return 10.0 + x; });
    IrsRas const dst = Make(Irs::BW, R(5, 0, 12, 4));
    dst.scaleUpFrom(src, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 5; x < 12; ++x)
            EXPECT_EQ(Get(dst, x, y), x < 8 ? 11.0 : 12.0);
}

// The enlarged source covers 0 to 4 and misses the destination, yet the contents flag is set. The
// reduction behaves differently and leaves the flag alone, so the two cannot share that step
// unchanged.
TEST(IrsRasScaleUp, DisjointWritesNothingButMarksContents)
{
    IrsRas const src = Make(Irs::BW, R(0, 0, 2, 2));
    FillWith(src, [](int, int, int) { return 9.0; });
    IrsRas const dst = Make(Irs::BW, R(10, 10, 12, 12));
    ASSERT_FALSE(dst.bufRawConst()->hasContents());
    dst.scaleUpFrom(src, 2);
    EXPECT_TRUE(dst.bufRawConst()->hasContents());
}

// Source rects times the factor pass the 32-bit range: a destination
// ending at the largest coordinate, and a source far beyond a destination.
TEST(IrsRasScaleUp, RectsNearTheCoordinateLimits)
{
    int const top = std::numeric_limits<int32_t>::max();
    // The source ends at 2^30, and twice that is 2^31, one more than a 32-bit coordinate can hold.
    // The enlarged rect therefore has to be computed in a wider type or clipped before
    // multiplying.
    IrsRas const src = Make(Irs::BW, R((1 << 30) - 3, 0, 1 << 30, 1));
    FillWith(src, [](int x, int, int) { return double(x & 255); });
    // The rect covers columns 2^31 - 6 to 2^31 - 2. The first is the start of the block of source
    // column 2^30 - 3, and the last is the start of the block of 2^30 - 1.
    IrsRas const dst = Make(Irs::BW, R(top - 5, 0, top, 2));
    dst.scaleUpFrom(src, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = top - 5; x < top; ++x)
            EXPECT_EQ(Get(dst, x, y), double((x / 2) & 255)) << x << "," << y;

    // Four times 2^30 is 2^32, which wraps to 0 in 32 bits. A product of that width would place
    // this source right over the destination at the origin and write its 9s there.
    IrsRas const far = Make(Irs::BW, R(1 << 30, 0, (1 << 30) + 2, 1));
    FillWith(far, [](int, int, int) { return 9.0; });
    IrsRas const near = Make(Irs::BW, R(0, 0, 4, 2));
    FillWith(near, [](int, int, int) { return 3.0; });
    near.scaleUpFrom(far, 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Get(near, x, y), 3.0);
}

// Factor 1 still clips to the common rect and converts the sample type where the two differ.
// Source pixel (2, 2) holds 2 + 3 * 2 = 8 and becomes 8 * 257 = 2056 in 16 bits, the multiplier
// that takes 255 to 65535. Pixel (4, 4) lies beyond the source and keeps its 7.
TEST(IrsRasScaleUp, FactorOneCopiesOrConverts)
{
    IrsRas const src = Make(Irs::BW, R(0, 0, 3, 3));
    FillWith(src, [](int x, int y, int) { return double(x + 3 * y); });
    IrsRas const d16 = Make(Irs::BW16, R(1, 1, 5, 5));
    FillWith(d16, [](int, int, int) { return 7.0; });
    d16.scaleUpFrom(src, 1);
    EXPECT_EQ(Get(d16, 2, 2), 8.0 * 257);
    EXPECT_EQ(Get(d16, 4, 4), 7.0);
    IrsRas const d8 = Make(Irs::BW, R(0, 0, 2, 2));
    d8.scaleUpFrom(src, 1);
    EXPECT_EQ(Get(d8, 1, 1), 4.0);
}

// A solid source carries its alpha in the pixel value, and both have to arrive. The checked pixel
// (3, 3) is the last one inside the enlarged 4 by 4 square of the 5 by 5 destination.
TEST(IrsRasScaleUp, ConstantSourceFillsColourAndAlpha)
{
    IrsPixelValue v(IrsPixelType(Irs::RGBU), 1, 2, 3, 0, 0);
    v.alpha(77);
    IrsRas const src = IrsCreateSolid(v, R(0, 0, 2, 2), 1.0);
    IrsRas const dst = Make(Irs::RGBU, R(0, 0, 5, 5), true);
    dst.scaleUpFrom(src, 2);
    EXPECT_EQ(Get(dst, 3, 3, 2), 3.0);
    EXPECT_EQ(GetAlpha(dst, 3, 3), 77.0);
}

TEST(IrsRasScaleUp, AlphaIsReplicatedOrFilled)
{
    IrsRas const src = Make(Irs::RGB, R(0, 0, 2, 1), true);
    FillWith(src, Pat);
    src.alphaBuf().fill(R(0, 0, 1, 1), 10, 0, 0, 0, 0);
    src.alphaBuf().fill(R(1, 0, 2, 1), 20, 0, 0, 0, 0);
    IrsRas const dst = Make(Irs::RGB, R(0, 0, 6, 3), true);
    // The preset 1 matches neither 10 nor 20, so alpha that was not replicated shows up. The check
    // below reads row 2, the last copy of the only source row.
    dst.alphaFill(R(0, 0, 6, 3), 1);
    dst.scaleUpFrom(src, 3);
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(GetAlpha(dst, x, 2), x < 3 ? 10.0 : 20.0);

    IrsRas const opaque = Make(Irs::RGB, R(0, 0, 2, 1));
    FillWith(opaque, Pat);
    // The same destination is used again, so the replicated 20 at column 4 must be replaced by the
    // opaque 255.
    dst.scaleUpFrom(opaque, 3);
    EXPECT_EQ(GetAlpha(dst, 4, 1), 255.0);

    // With no alpha plane in the destination the colour alone is replicated; pixel (5, 2) is the
    // last copy of source pixel (1, 0).
    IrsRas const plain = Make(Irs::RGB, R(0, 0, 6, 3));
    plain.scaleUpFrom(src, 3);
    EXPECT_EQ(Get(plain, 5, 2, 1), Pat(1, 0, 1));
}

TEST(IrsRasScaleUp, PackedSamplesKeepTheirNeighbours)
{
    IrsRas const src = Make(Irs::BW1, R(0, 0, 4, 1));
    FillWith(src, [](int x, int, int) { return double(x & 1); });
    IrsRas dst = Make(Irs::BW1, R(0, 0, 16, 2));
    FillWith(dst, [](int, int, int) { return 1.0; });
    // The copy shares its samples with dst, and narrowing its rect limits what the call may write.
    // The result is then read back through dst.
    IrsRas part = dst;
    part.rect(R(3, 0, 7, 1));  // off the byte boundary on both ends
    part.scaleUpFrom(src, 2);
    for (int x = 0; x < 16; ++x) {
        // Columns 3 to 6 read source columns 1, 2, 2 and 3, that is 1, 0, 0, 1. Only columns 4 and
        // 5 change from the preset, and the other bits of the byte must survive.
        double const want = x >= 3 && x < 7 ? double((x / 2) & 1) : 1.0;
        EXPECT_EQ(Get(dst, x, 0), want) << x;
        EXPECT_EQ(Get(dst, x, 1), 1.0) << x;
    }
}

// The refusals match those of the reduction: float samples are unsupported, and BW onto RGB is a
// logic error, although BW onto BW16 is converted at factor 1.
TEST(IrsRasScaleUp, Refusals)
{
    IrsRas const f = MakeFloat(Irs::BWF, IgcXY(2, 2));
    IrsRas const fd = MakeFloat(Irs::BWF, IgcXY(4, 4));
    EXPECT_EQ(IrsTest::Thrown([&] { fd.scaleUpFrom(f, 2); }), "Unsupported: Unexpected IgcDataTypeId");
    IrsRas const g = Make(Irs::BW, R(0, 0, 2, 2));
    IrsRas const rgb = Make(Irs::RGB, R(0, 0, 4, 4));
    EXPECT_NE(IrsTest::Thrown([&] { rgb.scaleUpFrom(g, 2); }).find("Internal Logic Error"), std::string::npos);
    EXPECT_NE(IrsTest::Thrown([&] { rgb.scaleUpFrom(g, 0); }).find("Internal Logic Error"), std::string::npos);
}

TEST(IrsRasScaleUp, SixComponentsAreAllCopied)
{
    IrsRas const src = Make(Irs::GenericSix, R(0, 0, 1, 1));
    FillWith(src, [](int, int, int k) { return 40.0 + k; });
    IrsRas const dst = Make(Irs::GenericSix, R(0, 0, 2, 2));
    dst.scaleUpFrom(src, 2);
    // Pixel (1, 1) is the last of the block, so it is right only if the copying ran both along the
    // row and down to the second row, for all six components.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(Get(dst, 1, 1, k), 40.0 + k);
}

// vips zoom replicates pixels exactly as the engine does.
TEST(IrsRasScaleUp, MatchesVipsZoom)
{
    std::string const dir = TempDir();
    int const w = 13, h = 9;
    // The factor also seeds the generator, so each round has its own repeatable image; the file
    // names are reused and overwritten.
    for (int a : {2, 3, 4}) {
        SCOPED_TRACE(a);
        Pnm in;
        in.w = w;
        in.h = h;
        in.comps = 3;
        Lcg rng{uint32_t(a)};
        for (int i = 0; i < w * h * 3; ++i)
            in.v.push_back(rng.next() & 255);
        std::string const pa = dir + "/in.ppm", pb = dir + "/out.ppm";
        WritePnm(pa, in);
        // vips takes the horizontal and the vertical factor separately; both are given the same
        // value, as scaleUpFrom has only one.
        RunTool("vips zoom " + pa + " " + pb + " " + std::to_string(a) + " " + std::to_string(a));
        Pnm const out = ReadPnm(pb);
        // The sizes must agree before the loops below use our coordinates to index the tool's
        // output.
        ASSERT_EQ(out.w, w * a);
        ASSERT_EQ(out.h, h * a);
        IrsRas const src = Make(Irs::RGB, R(0, 0, w, h));
        FillWith(src, [&](int x, int y, int k) { return double(in.at(x, y, k)); });
        IrsRas const dst = Make(Irs::RGB, R(0, 0, w * a, h * a));
        dst.scaleUpFrom(src, a);
        for (int y = 0; y < h * a; ++y)
            for (int x = 0; x < w * a; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(Get(dst, x, y, k), double(out.at(x, y, k))) << x << "," << y << "," << k;
    }
}

}  // namespace

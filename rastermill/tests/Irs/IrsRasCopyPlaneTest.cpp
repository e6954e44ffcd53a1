// Plane copy and plane splicing.

#include "Irs/IrsRas.h"

#include "IrsRasCopyTestRaster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace IrsRasCopyTest;
using IrsRasTest::Refusal;

TEST(IrsRasCopyPlane, OnePlaneMovesTheRestStays)
{
    // Plane numbers count stored components from 0, the pad byte of xRGB included. The increments
    // and phases add reversed pixels, reversed rows and starts inside a byte.
    struct Case {
        char const* name;
        Irs::PixelTypeId dst, src;
        int dPlane, sPlane;
        IgcXY dIncs;
        int dPhase;
    } const cases[] = {
        {"1 bit", Irs::GenericThree1, Irs::GenericTwo1, 1, 1, {3, 23}, 5},
        {"2 bit, plane 2 from plane 0", Irs::GenericThree2, Irs::Matte2, 2, 0, {-3, 20}, 2},
        {"xRGB pad byte", Irs::xRGB, Irs::Matte, 0, 0, {4, 24}, 0},
        {"16 bit", Irs::RGB16, Irs::CMYK16, 1, 3, {3, -15}, 0},
        {"double", Irs::GenericSixD, Irs::RGBD, 5, 2, {6, 36}, 0},
    };
    // The source is 7 by 4. Shifted by (2, 1), the 5 by 3 destination reads source columns 2 to 6
    // and rows 1 to 3, so it reaches the source's last column and row.
    IgcXY const dim(5, 3);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto src = MakeNormal(c.src, IgcXY(7, 4));
        // Source and destination get different pattern seeds, so that a moved sample can be told
        // from one that stayed.
        FillPattern(*src, 1);
        auto dst = MakeRaster(c.dst, dim, c.dIncs, c.dPhase, 0x96);
        FillPattern(*dst, 2);
        std::vector<unsigned char> const before = dst->plane.bytes;
        // Handle point (x, y) is destination pixel (x, y) and source pixel
        // (x + 2, y + 1).
        IrsRas s = src->ras();
        // The source handle now spans (-2, -1) to (5, 3), which contains the destination's (0, 0)
        // to (5, 3). The clip is therefore the whole destination.
        s.pos(IgcXY(-2, -1));
        dst->ras().copyPlane(c.dPlane, s, c.sPlane);
        // The expected bytes start from the destination as it was, and one plane is replaced. The
        // final comparison thus also covers the other planes and the gaps between pixels.
        Plane expect = dst->plane;
        expect.bytes = before;
        for (int y = 0; y < dim.y; ++y)
            for (int x = 0; x < dim.x; ++x)
                expect.set(x, y, c.dPlane, src->get(x + 2, y + 1, c.sPlane));
        EXPECT_EQ(dst->plane.bytes, expect.bytes);
    }
}

TEST(IrsRasCopyPlane, Refusals)
{
    auto rgb = MakeNormal(Irs::RGB, IgcXY(2, 2));
    auto m = MakeNormal(Irs::Matte, IgcXY(2, 2));
    auto m16 = MakeNormal(Irs::Matte16, IgcXY(2, 2));
    std::vector<unsigned char> const before = rgb->plane.bytes;
    // RGB has planes 0 to 2 and Matte just plane 0, so the three range refusals cover a
    // destination plane too high, a source plane too high and a negative one.
    EXPECT_EQ(Refusal([&] { rgb->ras().copyPlane(3, m->ras(), 0); }), "Plane number out of range");
    EXPECT_EQ(Refusal([&] { rgb->ras().copyPlane(0, m->ras(), 1); }), "Plane number out of range");
    EXPECT_EQ(Refusal([&] { rgb->ras().copyPlane(-1, m->ras(), 0); }), "Plane number out of range");
    EXPECT_EQ(Refusal([&] { rgb->ras().copyPlane(0, m16->ras(), 0); }), "Planes of different data types");
    EXPECT_EQ(rgb->plane.bytes, before);
    IgcSmartPointer<TestStore> const f(new TestStore(Irs::MatteF, IgcXY(2, 2), IgcXY(1, 2), 0x11));
    IgcSmartPointer<TestStore> const g(new TestStore(Irs::RGBF, IgcXY(2, 2), IgcXY(3, 6)));
    // Both stores hold floats and both plane numbers are in range, so the earlier checks pass and
    // the unsupported data type itself is what gets refused.
    EXPECT_EQ(Refusal([&] { IrsRas(IgcSmartPointer<IrsBuf>(f)).copyPlane(0, IrsRas(IgcSmartPointer<IrsBuf>(g)), 2); }),
              "Unexpected IgcDataTypeId");
    EXPECT_EQ(f->colour.bytes, std::vector<unsigned char>(f->colour.bytes.size(), 0x11));
}

TEST(IrsRasCopySplice, JoiningFillsConsecutivePlanes)
{
    auto rgb = MakeNormal(Irs::RGB, IgcXY(3, 2));
    auto matte = MakeNormal(Irs::Matte, IgcXY(3, 2));
    FillPattern(*rgb, 1);
    FillPattern(*matte, 2);
    auto four = MakeNormal(Irs::GenericFour, IgcXY(3, 2));
    IrsRas const a = rgb->ras(), b = matte->ras();
    // Inputs take planes in argument order: the three of a fill planes 0 to 2 and the one of b
    // goes to plane 3, which fills the destination exactly.
    four->ras().spliceIn(&a, &b, nullptr, nullptr, nullptr);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(four->get(x, y, k), rgb->get(x, y, k));
            EXPECT_EQ(four->get(x, y, 3), matte->get(x, y, 0));
        }
    // A null middle input leaves its plane alone; surplus planes are dropped.
    auto three = MakeNormal(Irs::GenericThree, IgcXY(3, 2));
    FillPattern(*three, 3);
    // A snapshot of the destination, needed to show that plane 1 keeps its samples.
    ClientRaster const old = *three;
    // b fills plane 0, the null input passes over plane 1, and the first plane of a lands in plane
    // 2. The other two planes of a and the second b find no room left.
    three->ras().spliceIn(&b, nullptr, &a, &b, nullptr);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(three->get(x, y, 0), matte->get(x, y, 0));
            EXPECT_EQ(three->get(x, y, 1), old.get(x, y, 1));
            EXPECT_EQ(three->get(x, y, 2), rgb->get(x, y, 0));
        }
}

TEST(IrsRasCopySplice, SplittingSharesThePixels)
{
    IgcSmartPointer<IrsBuf_Standard> const srcBuf = Owned(Irs::CMYK, IgcXY(4, 3));
    IrsRas const src{IgcSmartPointer<IrsBuf>(srcBuf)};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            src.fill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)), x, y, 10 + x, 20 + y, 0);
    // A null output takes up no planes of the source: with the first one absent, the matte output
    // starts at plane 0 rather than 3. This differs from joining, where a null input passes over
    // one plane.
    for (bool firstNull : {false, true}) {
        SCOPED_TRACE(firstNull ? "first output absent" : "both outputs");
        // The outputs begin as 1 by 1 buffers of their own, so the dimension check after the split
        // shows that they were really pointed at the source's pixels.
        IrsRas const rgb{IgcSmartPointer<IrsBuf>(Owned(Irs::RGB, IgcXY(1, 1)))};
        IrsRas const matte{IgcSmartPointer<IrsBuf>(Owned(Irs::Matte, IgcXY(1, 1)))};
        src.spliceOut(firstNull ? nullptr : &rgb, &matte, nullptr, nullptr, nullptr);
        IgcSmartPointer<IrsBuf> const m = matte.buf();
        ASSERT_EQ(m->dim(), IgcXY(4, 3));
        int const start = firstNull ? 0 : 3;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                IrsBufSolid s = IrsBufSolid(), v = IrsBufSolid();
                // Expected values are read from the source on the spot instead of from the fill
                // formula, because the write at the end of the first pass leaves a 77 in the
                // shared pixels.
                srcBuf->get(IgcUnitSquare(x, y), s);
                m->get(IgcUnitSquare(x, y), v);
                EXPECT_EQ(v.c(0), s.c(start));
                if (!firstNull) {
                    rgb.buf()->get(IgcUnitSquare(x, y), v);
                    EXPECT_EQ(v.c(0), s.c(0));
                    EXPECT_EQ(v.c(2), s.c(2));
                }
            }
        // A write through the matte output lands in the source.
        IrsBufSolid one = IrsBufSolid();
        one.c(0) = 77;
        // Matte has one component, so this reaches plane 3 of the source when both outputs are
        // given and plane 0 when the first is absent.
        m->set(IgcUnitSquare(2, 1), one);
        IrsBufSolid s = IrsBufSolid();
        srcBuf->get(IgcUnitSquare(2, 1), s);
        EXPECT_EQ(s.c(start), 77);
    }
}

TEST(IrsRasCopySplice, SplittingRefusesBeforeRewiring)
{
    IgcSmartPointer<IrsBuf_Standard> const srcBuf = Owned(Irs::CMYK, IgcXY(4, 3));
    IrsRas const src{IgcSmartPointer<IrsBuf>(srcBuf)};
    IrsRas const rgb{IgcSmartPointer<IrsBuf>(Owned(Irs::RGB, IgcXY(1, 1)))};
    IrsRas const rgb2{IgcSmartPointer<IrsBuf>(Owned(Irs::RGB, IgcXY(1, 1)))};
    IrsRas const rgb16{IgcSmartPointer<IrsBuf>(Owned(Irs::RGB16, IgcXY(1, 1)))};
    // This store matches the source in size and sample type, which leaves the kind of buffer as
    // the reason for its refusal.
    IrsRas const store{IgcSmartPointer<IrsBuf>(new TestStore(Irs::Matte, IgcXY(4, 3), IgcXY(1, 4)))};
    // Two RGB outputs ask for 3 + 3 = 6 planes, and CMYK has four.
    EXPECT_EQ(Refusal([&] { src.spliceOut(&rgb, &rgb2, nullptr, nullptr, nullptr); }),
              "Splice output runs past the source's last plane");
    EXPECT_EQ(Refusal([&] { src.spliceOut(&rgb, &store, nullptr, nullptr, nullptr); }),
              "Splicing needs standard buffers");
    EXPECT_EQ(Refusal([&] { src.spliceOut(&rgb16, nullptr, nullptr, nullptr, nullptr); }),
              "Planes of different data types");
    EXPECT_EQ(Refusal([&] { src.spliceOut(&src, nullptr, nullptr, nullptr, nullptr); }),
              "Splice output shares the source's buffer");
    // In the first two calls rgb was a valid first output followed by a bad second one. Had the
    // outputs been rewired one by one while being checked, it would now be 4 by 3.
    EXPECT_EQ(rgb.buf()->dim(), IgcXY(1, 1));  // not rewired
}

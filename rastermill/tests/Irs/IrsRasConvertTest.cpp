// Raster conversion, the decision order's shortcuts: nothing to convert,
// equal types, opaque and transparent sources, solid sources and the alpha
// step. The other themes: IrsRasConvertPaletteTest.cpp (palettes and
// dithering), IrsRasConvertEdgeTest.cpp (refusals, the area variant,
// exceptions), IrsRasConvertEndToEndTest.cpp (against the plan by hand).

#include "Irs/IrsConvRun.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsCreateIndexed.h"
#include "Irs/IrsRas.h"

#include "IrsRasConvertTest.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace IrsRasConvertTest;

namespace {

using I = Irs;

}  // namespace

// Disjoint rectangles (and an empty source handle): nothing is touched, the
// destination is still marked as having contents.
TEST(IrsRasConvert, NothingToConvertStillMarksContents)
{
    IgcSmartPointer<Probe> const db(new Probe(I::RGB16, IgcXY(4, 4)));
    IrsRas const dst{IgcSmartPointer<IrsBuf>(db)};
    IrsRas src = Make(I::RGB, R(10, 10, 12, 12), true);
    dst.convertFrom(src, I::DitherNearest);
    EXPECT_EQ(db->contentsMarks, 1);
    dst.convertFrom(IrsRasConst(), I::DitherNearest);
    EXPECT_EQ(db->contentsMarks, 2);
    EXPECT_EQ(db->accesses + db->fills + db->alphaFills, 0);

    IrsRas const plain = Make(I::RGB16, R(0, 0, 4, 4), false);
    ASSERT_FALSE(plain.bufRawConst()->hasContents());
    plain.convertFrom(src, I::DitherNearest);
    EXPECT_TRUE(plain.bufRawConst()->hasContents());
}

// Equal value types copy; the area is the overlap of the two handles.
TEST(IrsRasConvert, SameValueTypeCopies)
{
    IrsRas const src = Make(I::RGB, R(2, 1, 9, 6), true);
    Paint(src, Spread, HighAlpha);
    IrsRas const dst = Make(I::RGB, R(0, 0, 6, 4), true);
    Paint(dst, [](int, int, int) { return 0.5; }, [](int, int, int) { return 0.25; });
    dst.convertFrom(src, I::DitherErrorProp);
    ExpectSame(dst, src, R(2, 1, 6, 4), true);
    EXPECT_EQ(ColourAt(dst, IgcXY(1, 1), 0), 127);  // outside the overlap
    EXPECT_EQ(AlphaAt(dst, IgcXY(0, 0), 0), 63);
}

// An indexed source never counts as equal: with a 16-bit index and
// error-prop dithering it takes the dithering path even though its colour
// map has the destination's type; with nearest the indexes are expanded.
TEST(IrsRasConvert, IndexedSourceIsNeverEqual)
{
    std::vector<RGB3> const map = {{10, 20, 30}, {200, 100, 50}, {0, 255, 128}};
    IrsRas const cmap = Palette(map);
    IrsRas const src = Indexed(I::Index16, R(0, 0, 5, 3), cmap, [](int x, int y) { return (x + y) % 3; });
    IrsRas const dst = Make(I::RGB, R(0, 0, 5, 3), false);
    EXPECT_EQ(Thrown<IgcEx_Unsupported>([&] { dst.convertFrom(src, I::DitherErrorProp); }), Quantize);
    dst.convertFrom(src, I::DitherNearest);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(ColourAt(dst, IgcXY(x, y), k), map[std::size_t((x + y) % 3)][std::size_t(k)]);
}

// RGB from RGBU with every alpha one is a raw copy: the colour samples come
// over as stored, untouched by whatever the alpha plane holds.
TEST(IrsRasConvert, OpaqueTwinsCopyRaw)
{
    IgcSmartPointer<Probe> const sb(new Probe(I::RGBU, IgcXY(4, 3)));
    sb->avc = I::One;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            sb->alpha.set(x, y, 0, 100);
            for (int k = 0; k < 3; ++k)
                sb->colour.set(x, y, k, 150 + x * 20 + y * 5 + k);
        }
    IrsRas const dst = Make(I::RGB, R(0, 0, 4, 3), true);
    dst.convertFrom(IrsRasConst(IgcSmartPointerConst<IrsBuf>(sb)), I::DitherNearest);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(ColourAt(dst, IgcXY(x, y), k), 150 + x * 20 + y * 5 + k);
        }
}

// With every alpha one the plan between the unpremultiplied twins is used.
// WB from BW shows it: the premultiplied plan would invert under the alpha
// plane's 100 (100 - v), the twins' plan inverts plainly (255 - v).
TEST(IrsRasConvert, OpaqueSourceUsesTheTwinsPlan)
{
    struct Case {
        PT dst, src, planDst, planSrc;
        double (*want)(double v);
    } const cases[] = {
        {I::RGB16, I::RGBU, I::RGB16U, I::RGBU, [](double v) { return v * 257; }},
        {I::WB, I::BW, I::WBU, I::BWU, [](double v) { return 255 - v; }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(I::Str(c.dst));
        IgcSmartPointer<Probe> const sb(new Probe(c.src, IgcXY(5, 2)));
        sb->avc = I::One;
        int const n = IrsPixelType(c.src).numComps();
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 5; ++x) {
                sb->alpha.set(x, y, 0, 100);
                for (int k = 0; k < n; ++k)
                    sb->colour.set(x, y, k, (x * 41 + y * 17 + k * 29) % 100);
            }
        IrsRasConst const src{IgcSmartPointerConst<IrsBuf>(sb)};
        IrsRas const dst = Make(c.dst, R(0, 0, 5, 2), false);
        dst.convertFrom(src, I::DitherNearest);
        IrsRas const byHand = Make(c.dst, R(0, 0, 5, 2), false);
        IrsConvRun(c.planDst, c.planSrc, src, byHand, byHand, R(0, 0, 5, 2));
        ExpectSame(dst, byHand, R(0, 0, 5, 2), false);
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(ColourAt(dst, IgcXY(3, 1), k), c.want(sb->colour.get(3, 1, k)));
    }
}

// A fully transparent source into a premultiplied type: colour and alpha
// zero over the area, the rest untouched.
TEST(IrsRasConvert, TransparentIntoPremultipliedIsZero)
{
    IgcSmartPointer<Probe> const sb(new Probe(I::RGBU, IgcXY(3, 3), 0x77));
    sb->avc = I::Zero;
    IrsRas const dst = Make(I::RGB16, R(0, 0, 4, 4), true);
    Paint(dst, [](int, int, int) { return 0.5; }, [](int, int, int) { return 0.75; });
    dst.convertFrom(IrsRasConst(IgcSmartPointerConst<IrsBuf>(sb)), I::DitherNearest);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            bool const in = x < 3 && y < 3;
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(ColourAt(dst, IgcXY(x, y), k), in ? 0 : 32767) << x << ", " << y;
            EXPECT_EQ(AlphaAt(dst, IgcXY(x, y), 0), in ? 0 : 49151) << x << ", " << y;
        }
}

// A solid red source over 100 x 100: one pixel is converted and the area
// filled once, colour and the alpha as the alpha step left it.
TEST(IrsRasConvert, SolidSourceConvertsOnePixelAndFills)
{
    IrsRas const src = IrsCreateSolid(IrsSpec(IrsPixelType(I::RGB), R(0, 0, 100, 100), 1.0));
    IrsBufSolid red = IrsBufSolid();
    red.setInt(IgcDtBit8Id, 200, 0, 0, 0, 0);
    IrsBufSolid a = IrsBufSolid();
    a.setInt(IgcDtBit8Id, 200, 0, 0, 0, 0);
    src.buf()->fill(R(0, 0, 100, 100), red);
    src.buf()->alphaFill(R(0, 0, 100, 100), a);
    ASSERT_EQ(src.bufRawConst()->valueCase(), I::Solid);

    IrsRas const dst = Make(I::RGB16, R(0, 0, 100, 100), true);
    dst.convertFrom(src, I::DitherNearest);
    int bad = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            IgcXY const p(x, y);
            bool const ok = ColourAt(dst, p, 0) == 51400 && ColourAt(dst, p, 1) == 0 && ColourAt(dst, p, 2) == 0 &&
                            AlphaAt(dst, p, 0) == 51400;
            if (!ok && bad++ < 3)
                ADD_FAILURE() << "(" << x << ", " << y << ")";
        }

    // The same into a probe, moved: no direct write, one fill of each plane
    // over the area in store coordinates.
    IgcSmartPointer<Probe> const db(new Probe(I::RGB16, IgcXY(110, 110)));
    IrsRas pr{IgcSmartPointer<IrsBuf>(db)};
    pr.pos(IgcXY(-5, -5));
    pr.convertFrom(src, I::DitherNearest);
    EXPECT_EQ(db->accesses, 0);
    EXPECT_EQ(db->fills, 1);
    EXPECT_EQ(db->fillRect, R(5, 5, 105, 105));
    EXPECT_EQ(Sample(db->fillValue, IgcDtBit16Id, 0), 51400);
    EXPECT_EQ(Sample(db->fillValue, IgcDtBit16Id, 1), 0);
    EXPECT_EQ(db->alphaFills, 2);  // the alpha step, then the fill of the pixel value
    EXPECT_EQ(db->alphaFillRect, R(5, 5, 105, 105));
    EXPECT_EQ(Sample(db->alphaFillValue, IgcDtBit16Id, 0), 51400);
}

// The alpha step: equal constant alphas need nothing; a differing constant
// is read once at the area's first pixel, converted and filled.
TEST(IrsRasConvert, ConstantAlphasFilledOnlyWhenTheyDiffer)
{
    struct Case {
        I::ValueCase dst, src;
        int dstAlpha, srcAlpha;
        int fills;
    } const cases[] = {
        {I::One, I::One, 255, 255, 0},     {I::Zero, I::Zero, 0, 0, 0},   {I::Solid, I::Solid, 77, 77, 0},
        {I::Solid, I::Solid, 77, 99, 1},   {I::Raster, I::One, 3, 255, 1}, {I::Raster, I::Solid, 3, 99, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(I::Str(c.dst)) + " from " + I::Str(c.src) + ", " + std::to_string(c.srcAlpha));
        IgcSmartPointer<Probe> const db(new Probe(I::RGBU, IgcXY(3, 2)));
        IgcSmartPointer<Probe> const sb(new Probe(I::CMYKU, IgcXY(3, 2)));
        db->avc = c.dst;
        sb->avc = c.src;
        for (int x = 0; x < 3; ++x) {
            db->alpha.set(x, 0, 0, c.dstAlpha);
            sb->alpha.set(x, 0, 0, c.srcAlpha);
        }
        IrsRas const dst{IgcSmartPointer<IrsBuf>(db)};
        dst.convertFrom(IrsRasConst(IgcSmartPointerConst<IrsBuf>(sb)), I::DitherNearest);
        EXPECT_EQ(db->alphaFills, c.fills);
        if (c.fills) {
            EXPECT_EQ(db->alphaFillRect, R(0, 0, 3, 2));
            EXPECT_EQ(Sample(db->alphaFillValue, IgcDtBit8Id, 0), c.srcAlpha);
        }
        EXPECT_EQ(db->accesses, 1);  // the colour, by plan
    }
}

// A solid three-alpha source into a one-alpha type keeps the largest.
TEST(IrsRasConvert, ThreeSolidAlphasKeepTheLargest)
{
    IrsRas const src = IrsCreateSolid(IrsSpec(IrsPixelType(I::RGB3A), R(0, 0, 6, 4), 1.0));
    IrsBufSolid a = IrsBufSolid();
    a.setInt(IgcDtBit8Id, 51, 230, 128, 0, 0);
    src.buf()->alphaFill(R(0, 0, 6, 4), a);
    ASSERT_EQ(src.bufRawConst()->alphaValueCase(), I::Solid);
    IrsRas const dst = Make(I::RGB, R(0, 0, 6, 4), true);
    dst.convertFrom(src, I::DitherNearest);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(AlphaAt(dst, IgcXY(x, y), 0), 230);
}

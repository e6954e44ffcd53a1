// Colour-converter faults found in review: each case failed before its mend.

#include "VccTestKit.h"

#include <gtest/gtest.h>

using namespace VccTest;

namespace {

IgcRect R(int x0, int y0, int x1, int y1) { return IgcRect::FromCorners(IgcXY(x0, y0), IgcXY(x1, y1)); }

// A converter run from a solid standard store into part of that same store:
// the write access rasterizes the store, which waited for ever on the read
// access already held.
TEST(VccConvertReview, PartOfASolidStoreFromItself)
{
    IgcSmartPointer<VccConverter> const c(
        new TestConverter(Space(Irs::CG_RGB), Space(Irs::CG_RGB), Options(1)));
    IrsRas const whole = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::xBGRU), R(0, 0, 4, 4), 1.0), nullptr);
    whole.fill(whole.rect(), 0, 10, 20, 30, 0);
    ASSERT_TRUE(IrsBuf::IsSolid(whole.bufRawConst()->valueCase()));
    IrsRas part = whole;
    part.rect(R(0, 0, 2, 2));
    EXPECT_FALSE(Caught([&] { c->convert(part, whole); }));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 1; k < 4; ++k) {
                int const was = 10 * k;
                EXPECT_EQ(Sample(whole, x, y, k), x < 2 && y < 2 ? 255 - was : was) << x << ", " << y << ", " << k;
            }
}

}  // namespace

namespace {

// A source whose colour is one value but whose alpha varies: the converter's
// temporaries must keep the varying alpha (a solid temporary cannot hold it),
// whether the source needs a temporary or not, into a solid destination too.
TEST(VccConvertReview, SolidColourWithVaryingAlpha)
{
    IgcSmartPointer<VccConverter> const c(
        new TestConverter(Space(Irs::CG_RGB), Space(Irs::CG_RGB), Options(1)));
    struct Case {
        Irs::PixelTypeId src;
        bool solidDst;
    } const cases[] = {{Irs::RGBU, false}, {Irs::RGBU, true}, {Irs::xBGRU, true}};
    for (Case const& k : cases) {
        SCOPED_TRACE(Irs::Str(k.src) + std::string(k.solidDst ? " into solid" : ""));
        IrsRas src = IrsCreateStandard(IrsSpec(IrsPixelType(k.src), R(0, 0, 3, 1), 1.0), nullptr);
        src.mutateAlphaEnabled(true);
        int const red = k.src == Irs::xBGRU ? 3 : 0;
        IrsBufSolid v = IrsBufSolid();
        v.c()[red] = 10;
        src.fill(src.rect(), v);
        for (int x = 0; x < 3; ++x)
            src.alphaFill(R(x, 0, x + 1, 1), 100 + x);
        ASSERT_TRUE(IrsBuf::IsSolid(src.bufRawConst()->valueCase()));
        ASSERT_EQ(src.bufRawConst()->alphaValueCase(), Irs::Raster);
        // With an alpha plane of its own, which the conversion writes.
        IrsRas dst = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGBU), R(0, 0, 3, 1), 1.0), nullptr);
        dst.mutateAlphaEnabled(true);
        dst.alphaFill(R(0, 0, 1, 1), 7);
        if (k.solidDst)
            dst.fill(dst.rect(), 1, 2, 3, 0, 0);
        else
            dst.rasterize();
        ASSERT_TRUE(dst.bufRawConst()->hasAlpha());
        ASSERT_EQ(IrsBuf::IsSolid(dst.bufRawConst()->valueCase()), k.solidDst);
        EXPECT_FALSE(Caught([&] { dst.convertFrom(src, c); }));
        for (int x = 0; x < 3; ++x) {
            IrsBufSolid a = IrsBufSolid();
            dst.bufRawConst()->alphaGet(IgcUnitSquare(x, 0), a);
            EXPECT_EQ(a.c()[0], 100 + x) << x;
            EXPECT_EQ(Sample(dst, x, 0, 0), 255 - 10) << x;  // the complement of red
        }
    }
}

}  // namespace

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

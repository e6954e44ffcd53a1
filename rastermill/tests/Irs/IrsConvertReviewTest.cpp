// Conversion faults found in review: each case failed before its mend.

#include "Irs/IrsCreate.h"
#include "Irs/IrsRas.h"

#include "IrsRasConvertTest.h"

#include <gtest/gtest.h>

using namespace IrsRasConvertTest;

namespace {

using I = Irs;

// A solid source into a destination whose handle starts outside its store:
// the plan of BW16 from WB reads the destination's alpha (already in its
// map) at the area's first pixel, which lies outside the store's memory.
// That pixel's alpha is the one the alpha step left over the store.
TEST(IrsConvertReview, SolidSourceIntoHandleStartingOutsideItsStore)
{
    for (IgcRect const& rect : {R(0, 0, 4, 4), R(-3, -3, 8, 8)}) {
        SCOPED_TRACE(rect.mn().x);
        IrsRas dst = Make(I::BW16, R(0, 0, 4, 4), true);
        dst.rect(rect);
        IrsRas const src = IrsCreateSolid(IrsSpec(IrsPixelType(I::WB), R(-5, -5, 9, 9), 1.0));
        src.fill(src.rect(), 64, 0, 0, 0, 0);
        src.alphaFill(src.rect(), 128);
        dst.convertFrom(src, I::DitherNearest);
        // Premultiplied inversion in Normal16: alpha - value.
        int const alpha = 128 * 257, value = alpha - 64 * 257;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(AlphaAt(dst, IgcXY(x, y), 0), alpha) << x << ", " << y;
                EXPECT_EQ(ColourAt(dst, IgcXY(x, y), 0), value) << x << ", " << y;
            }
    }
}

}  // namespace

namespace {

// The plan's alpha comes from the destination only when the alpha step has
// written it there: a destination without alpha gives no such alpha, and the
// colour must be the one a destination with alpha receives.
TEST(IrsConvertReview, DestinationWithoutAlphaDoesNotFeedThePlan)
{
    for (bool solid : {false, true}) {
        SCOPED_TRACE(solid);
        IrsRas src = solid ? IrsCreateSolid(IrsSpec(IrsPixelType(I::WB), R(0, 0, 4, 4), 1.0))
                           : Make(I::WB, R(0, 0, 4, 4), true);
        if (!solid)
            src.rasterize();
        src.fill(src.rect(), 64, 0, 0, 0, 0);
        src.alphaFill(src.rect(), 128);
        IrsRas const with = Make(I::BW16, R(0, 0, 4, 4), true);
        IrsRas const without = Make(I::BW16, R(0, 0, 4, 4), false);
        ASSERT_TRUE(with.bufRawConst()->alphaEnabled());
        ASSERT_FALSE(without.bufRawConst()->alphaEnabled());
        with.convertFrom(src, I::DitherNearest);
        without.convertFrom(src, I::DitherNearest);
        int const value = 128 * 257 - 64 * 257;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(ColourAt(with, IgcXY(x, y), 0), value) << x << ", " << y;
                EXPECT_EQ(ColourAt(without, IgcXY(x, y), 0), value) << x << ", " << y;
            }
    }
}

}  // namespace

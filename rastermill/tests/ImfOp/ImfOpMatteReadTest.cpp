// Images whose samples have no colour meaning (mattes, generic components)
// are read through the graph in their own type: the outside of the image is
// the type's zero, since no colour converts into them.
#include "ImfOpTestKit.h"

#include <gtest/gtest.h>

using namespace ImfOpTest;

class ImfOpMatteRead : public GraphTest {};

TEST_P(ImfOpMatteRead, ReadsInsideAsStoredAndOutsideAsZero)
{
    for (char const* name : {"Matte", "GenericFive", "GenericFive16"}) {
        SCOPED_TRACE(name);
        IgcRect const image(IgcXY(0, 0), IgcXY(300, 140));
        IrsRas const src = MakeFixture(name, image);
        ImfAnchor_SmallRas::Ptr const a = Anchor(src);
        ImfImage::Ptr const img = ImageOver(a.get());
        ImfImageState const& s = *a;
        IgcRect const wide(IgcXY(-5, -3), IgcXY(310, 150));
        IrsRas const got = Render(s, wide);
        ASSERT_TRUE(got.hasBuf());
        EXPECT_TRUE(SameSamples(src, got, image));
        IrsPixelType const t = src.bufRawConst()->pixelType();
        int const n = t.numComps();
        for (IgcXY p : {IgcXY(-5, -3), IgcXY(305, 10), IgcXY(20, 145), IgcXY(309, 149)})
            for (int k = 0; k < n; ++k)
                EXPECT_EQ(Sample(got, p.x, p.y, k), 0.0) << p.x << "," << p.y << " k " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, ImfOpMatteRead, WorkerCounts());

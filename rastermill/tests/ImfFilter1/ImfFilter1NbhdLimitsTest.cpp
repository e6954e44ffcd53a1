// The neighbourhood effects at the ends of their parameters' ranges: the
// largest and smallest integers, infinities and NaN give the limit each
// effect's rule reaches, never a read outside the source or a wrapped sum.

#include "ImfFilter1NbhdKit.h"

#include "Igc/IgcRandom.h"

#include "ImfFilter1/ImfOp_Despeckle.h"
#include "ImfFilter1/ImfOp_Diffuse.h"
#include "ImfFilter1/ImfOp_Emboss.h"
#include "ImfFilter1/ImfOp_FindEdge.h"
#include "ImfFilter1/ImfOp_Median.h"
#include "ImfFilter1/ImfOp_TraceContour.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <limits>

namespace {

using namespace ImfFilter1Test;

constexpr double Inf = std::numeric_limits<double>::infinity();
// Every ordered comparison with NaN is false, so what an effect does with it depends on which way
// round its threshold test is written.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A vertical edge with the same values in every row and component: columns 0 to 3 hold low, 4 to 7
// hold high.
IrsRas Step(Irs::PixelTypeId type, int low, int high)
{
    return Made(type, Box(8, 5), [=](int x, int, int) { return x < 4 ? low : high; });
}

TEST(ImfFilter1NbhdLimits, MedianAndDiffuseRadiiAtTheIntegerEnds)
{
    IrsRas const in = MakeFixture("GenericFive16", Box(13, 9));
    EXPECT_TRUE(SameSamples(Direct(ImfOp_Median(Area(in), INT_MIN, 0), in), in));
    // Direct grows the source by the op's own halfK(), so the radius has to be held to 10 there
    // too, or the margin would be INT_MAX pixels wide.
    for (int whole : {0, 1})
        EXPECT_TRUE(SameSamples(Direct(ImfOp_Median(Area(in), INT_MAX, whole), in),
                                Direct(ImfOp_Median(Area(in), 10, whole), in)));
    // A mode outside the known ones leaves the picture as it was, even with a usable radius of 3.
    for (auto [r, mode] : {std::pair{INT_MIN, 0}, {3, INT_MIN}, {3, INT_MAX}})
        EXPECT_TRUE(SameSamples(Direct(ImfOp_Diffuse(Area(in), r, mode), in), in)) << r << " " << mode;
    IgcRandomRaw::UniqueSeed_.store(70);
    IrsRas const wide = Direct(ImfOp_Diffuse(Area(in), INT_MAX, 0), in);
    // Diffuse draws random numbers, so the seed is set again before the second run; otherwise the
    // two results could differ although the radii act alike.
    IgcRandomRaw::UniqueSeed_.store(70);
    EXPECT_TRUE(SameSamples(wide, Direct(ImfOp_Diffuse(Area(in), 10, 0), in)));
}

TEST(ImfFilter1NbhdLimits, EmbossStrengthsAndAnglesAtTheIntegerEnds)
{
    struct Case {
        // Column 3 is the last low one, so its right neighbour lies across the step. Rising from 0
        // to 65535 at INT_MAX ends at 0, and a negative strength swaps the ends. With 9 on both
        // sides the difference is zero, which leaves the middle grey 32767 at any strength.
        int strength, low, high, want;  // at the step's left side, distance 1, angle 0
    } const cases[] = {{INT_MAX, 0, 65535, 0}, {INT_MAX, 65535, 0, 65535}, {INT_MIN, 0, 65535, 65535},
                       {INT_MIN, 65535, 0, 0},  {INT_MAX, 9, 9, 32767}};
    for (Case const& c : cases) {
        IrsRas const in = Step(Irs::BW16, c.low, c.high);
        EXPECT_EQ(Sample(Direct(ImfOp_Emboss(Area(in), 1, 0, c.strength), in), 3, 2, 0), c.want)
            << c.strength << " " << c.low << " " << c.high;
    }
    // INT_MIN has no positive counterpart in an int, while INT_MIN + 1 does. Only the bound is
    // checked: neither part of the offset may exceed the distance, 7.
    for (int angle : {INT_MIN, INT_MAX, INT_MIN + 1}) {
        IgcXY const o = ImfOp_Emboss(IgcRectArea(), 7, angle, 100).offset();
        EXPECT_LE(std::abs(o.x), 7) << angle;
        EXPECT_LE(std::abs(o.y), 7) << angle;
    }
}

TEST(ImfFilter1NbhdLimits, ThresholdsAtInfinityNaNAndTheIntegerEnds)
{
    IrsRas const in = MakeFixture("RGB", Box(12, 10));
    // The reference for a picture without edges: the comparisons with Inf and NaN hold only
    // because 4.0 already finds none in this fixture.
    IrsRas const smooth = Direct(ImfOp_Despeckle(Area(in), 4.0), in);
    // Every gradient is above -Inf, so each pixel counts as an edge and keeps its value.
    EXPECT_TRUE(SameSamples(Direct(ImfOp_Despeckle(Area(in), -Inf), in), in));
    EXPECT_TRUE(SameSamples(Direct(ImfOp_Despeckle(Area(in), Inf), in), smooth));
    // No gradient is greater than NaN: nothing is an edge.
    EXPECT_TRUE(SameSamples(Direct(ImfOp_Despeckle(Area(in), NaN), in), smooth));

    EXPECT_TRUE(EverySample(Direct(ImfOp_FindEdge(Area(in), Inf), in), [](int, int, int, double v) { return v == 255; }));
    EXPECT_TRUE(SameSamples(Direct(ImfOp_FindEdge(Area(in), -Inf), in), Direct(ImfOp_FindEdge(Area(in), 0.0), in)));
    // NaN acts as 0.0 here, unlike in despeckle, where it gives the same result as Inf.
    EXPECT_TRUE(SameSamples(Direct(ImfOp_FindEdge(Area(in), NaN), in), Direct(ImfOp_FindEdge(Area(in), 0.0), in)));

    // Both levels lie outside 0 to 255, so the result is flat: 255 at the low end, 0 at the high
    // end.
    EXPECT_TRUE(EverySample(Direct(ImfOp_TraceContour(Area(in), INT_MIN, 0), in), [](int, int, int, double v) { return v == 255; }));
    EXPECT_TRUE(EverySample(Direct(ImfOp_TraceContour(Area(in), INT_MAX, 0), in), [](int, int, int, double v) { return v == 0; }));
}

}  // namespace

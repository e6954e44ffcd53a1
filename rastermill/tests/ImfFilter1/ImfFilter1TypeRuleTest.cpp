// What every effect does with the sample shapes it has no rule for: each row
// an effect, each column a shape (five and six components, 16-bit five, one
// bit, floating point), each cell processed, unchanged or refused at apply.
// Effects add their rows here.

#include "ImfOpTestKit.h"

#include "ImfFilter1/ImfOp_AddNoise.h"
#include "ImfFilter1/ImfOp_BrightnessContrast.h"
#include "ImfFilter1/ImfOp_CenterSpot.h"
#include "ImfFilter1/ImfOp_ColorBalance.h"
#include "ImfFilter1/ImfOp_Desaturate.h"
#include "ImfFilter1/ImfOp_Despeckle.h"
#include "ImfFilter1/ImfOp_Diffuse.h"
#include "ImfFilter1/ImfOp_EdgeDetection.h"
#include "ImfFilter1/ImfOp_Emboss.h"
#include "ImfFilter1/ImfOp_FindEdge.h"
#include "ImfFilter1/ImfOp_Median.h"
#include "ImfFilter1/ImfOp_TraceContour.h"
#include "ImfFilter1/ImfOp_GammaCorrection.h"
#include "ImfFilter1/ImfOp_GaussianBlur.h"
#include "ImfFilter1/ImfOp_HueSaturation.h"
#include "ImfFilter1/ImfOp_Invert.h"
#include "ImfFilter1/ImfOp_LevelsAdjust.h"
#include "ImfFilter1/ImfOp_Posterize.h"
#include "ImfFilter1/ImfOp_SelectiveColor.h"
#include "ImfFilter1/ImfOp_Solarize.h"
#include "ImfFilter1/ImfOp_Threshold.h"
#include "ImfFilter1/ImfOp_UnsharpMask.h"
#include "ImfOp/ImfOp_Convolution3x3.h"

#include <gtest/gtest.h>

namespace {

using namespace ImfOpTest;
using enum Answer;

IgcRectArea Whole(IgcXY dim) { return IgcRectArea(IgcRect(IgcXY(0, 0), dim)); }

// Columns: GenericFive, GenericSix, GenericFive16, BW1, RGBF.
RuleRow const Rows[] = {
    {"invert", [](IgcXY d) { return IgcSmartPointer<ImfNode>(ImfOp_Invert::Create(Whole(d))); },
     {Processed, Processed, Processed, Processed, Refused}},
    {"3x3 convolution",
     [](IgcXY) { return IgcSmartPointer<ImfNode>(ImfOp_Convolution3x3::Create(IgcConvolution3x3::Sharpen())); },
     {Processed, Processed, Processed, Unchanged, Unchanged}},
    // Acts on the RGB and CMYK groups alone.
    {"colour balance",
     [](IgcXY d) {
         int8_t const s[9] = {-40, 20, -10, 90, -60, 30, 50, 5, 70};
         return IgcSmartPointer<ImfNode>(ImfOp_ColorBalance::Create(Whole(d), s, 0));
     },
     {Unchanged, Unchanged, Unchanged, Unchanged, Refused}},
    // Roles and counts: three and four components only; other widths pass.
    {"hue/saturation", [](IgcXY) { return IgcSmartPointer<ImfNode>(ImfOp_HueSaturation::Create(30, 0.1, 0.2)); },
     {Refused, Refused, Refused, Unchanged, Unchanged}},
    // Acts on the RGB and CMYK groups alone.
    {"selective colour",
     [](IgcXY d) {
         int8_t s[40] = {};
         s[28] = 20;  // neutrals: every pixel
         return IgcSmartPointer<ImfNode>(ImfOp_SelectiveColor::Create(Whole(d), s, 0));
     },
     {Unchanged, Unchanged, Unchanged, Unchanged, Refused}},
    // Every sample alike; only 8 and 16 bits take noise.
    {"add noise", [](IgcXY d) { return IgcSmartPointer<ImfNode>(ImfOp_AddNoise::Create(Whole(d), 20, 1, 0)); },
     {Processed, Processed, Processed, Unchanged, Unchanged}},
    // Counts: one to four samples of 8 and 16 bits.
    {"centre spot", [](IgcXY d) { return IgcSmartPointer<ImfNode>(ImfOp_CenterSpot::Create(Whole(d), 40, 30, 0, 0)); },
     {Refused, Refused, Refused, Unchanged, Unchanged}},
    {"brightness and contrast", [](IgcXY) { return IgcSmartPointer<ImfNode>(ImfOp_BrightnessContrast::Create(0.3, 0.2)); },
     {Processed, Processed, Processed, Refused, Refused}},
    {"levels",
     [](IgcXY d) {
         ImfOp_DataLevels const r[] = {{20, 230, 1.5, 255, 0}};
         return IgcSmartPointer<ImfNode>(ImfOp_LevelsAdjust::Create(Whole(d), 1, r));
     },
     {Unchanged, Unchanged, Unchanged, Unchanged, Unchanged}},
    {"gamma", [](IgcXY d) { return IgcSmartPointer<ImfNode>(ImfOp_GammaCorrection::Create(Whole(d), 2.0)); },
     {Processed, Processed, Processed, Unchanged, Unchanged}},
    {"solarize", [](IgcXY d) { return IgcSmartPointer<ImfNode>(ImfOp_Solarize::Create(Whole(d), 100)); },
     {Refused, Refused, Refused, Unchanged, Unchanged}},
    {"posterize", [](IgcXY d) { return IgcSmartPointer<ImfNode>(ImfOp_Posterize::Create(Whole(d), 4)); },
     {Processed, Processed, Unchanged, Unchanged, Unchanged}},
    {"threshold", [](IgcXY d) { return IgcSmartPointer<ImfNode>(ImfOp_Threshold::Create(Whole(d), 100)); },
     {Refused, Refused, Refused, Unchanged, Unchanged}},
    {"Gaussian blur", [](IgcXY d) { return IgcSmartPointer<ImfNode>(ImfOp_GaussianBlur::Create(Whole(d), 2)); },
     {Processed, Processed, Processed, Unchanged, Unchanged}},
    {"unsharp mask", [](IgcXY) { return IgcSmartPointer<ImfNode>(ImfOp_UnsharpMask::Create()); },
     {Processed, Processed, Processed, Unchanged, Unchanged}},
    {"desaturate", [](IgcXY d) { return IgcSmartPointer<ImfNode>(ImfOp_Desaturate::Create(Whole(d))); },
     {Unchanged, Unchanged, Unchanged, Unchanged, Unchanged}},
    // The neighbourhood effects treat every sample alike; find edges, whose
    // inversion depends on the count, refuses five and six.
    {"emboss", [](IgcXY d) { return IgcSmartPointer<ImfNode>(ImfOp_Emboss::Create(Whole(d), 2, 30, 100)); },
     {Processed, Processed, Processed, Unchanged, Unchanged}},
    {"median per component", [](IgcXY d) { return IgcSmartPointer<ImfNode>(ImfOp_Median::Create(Whole(d), 1, 0)); },
     {Processed, Processed, Processed, Unchanged, Unchanged}},
    {"median whole pixel", [](IgcXY d) { return IgcSmartPointer<ImfNode>(ImfOp_Median::Create(Whole(d), 1, 1)); },
     {Processed, Processed, Processed, Unchanged, Unchanged}},
    {"diffuse", [](IgcXY d) { return IgcSmartPointer<ImfNode>(ImfOp_Diffuse::Create(Whole(d), 3, 0)); },
     {Processed, Processed, Processed, Unchanged, Unchanged}},
    {"find edges", [](IgcXY d) { return IgcSmartPointer<ImfNode>(ImfOp_FindEdge::Create(Whole(d), 0.128)); },
     {Refused, Refused, Refused, Unchanged, Unchanged}},
    {"edge detection", [](IgcXY d) { return IgcSmartPointer<ImfNode>(ImfOp_EdgeDetection::Create(Whole(d), 0)); },
     {Processed, Processed, Processed, Unchanged, Unchanged}},
    {"despeckle", [](IgcXY d) { return IgcSmartPointer<ImfNode>(ImfOp_Despeckle::Create(Whole(d), 4.0)); },
     {Processed, Processed, Processed, Unchanged, Unchanged}},
    {"trace contour", [](IgcXY d) { return IgcSmartPointer<ImfNode>(ImfOp_TraceContour::Create(Whole(d), 10, 0)); },
     {Processed, Processed, Processed, Unchanged, Unchanged}},
};

}  // namespace

TEST(ImfFilter1TypeRule, EachEffectProcessesLeavesOrRefusesTheUnhandledShapesAsTabled)
{
    Module const m(8);
    for (RuleRow const& row : Rows)
        CheckRuleRow(row);
}

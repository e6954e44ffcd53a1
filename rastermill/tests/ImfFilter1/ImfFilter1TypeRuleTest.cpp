// What every effect does with the sample shapes no Part handles: each row
// an effect, each column a shape (five and six components, 16-bit five, one
// bit, floating point), each cell processed, unchanged or refused at apply.
// Effects add their rows here.

#include "ImfOpTestKit.h"

#include "ImfFilter1/ImfOp_BrightnessContrast.h"
#include "ImfFilter1/ImfOp_GammaCorrection.h"
#include "ImfFilter1/ImfOp_Invert.h"
#include "ImfFilter1/ImfOp_LevelsAdjust.h"
#include "ImfFilter1/ImfOp_Posterize.h"
#include "ImfFilter1/ImfOp_Solarize.h"
#include "ImfFilter1/ImfOp_Threshold.h"

#include <gtest/gtest.h>

namespace {

using namespace ImfOpTest;
using enum Answer;

IgcRectArea Whole(IgcXY dim) { return IgcRectArea(IgcRect(IgcXY(0, 0), dim)); }

// Columns: GenericFive, GenericSix, GenericFive16, BW1, RGBF.
RuleRow const Rows[] = {
    {"invert", [](IgcXY d) { return IgcSmartPointer<ImfNode>(ImfOp_Invert::Create(Whole(d))); },
     {Processed, Processed, Processed, Processed, Refused}},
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
};

}  // namespace

TEST(ImfFilter1TypeRule, EachEffectProcessesLeavesOrRefusesTheUnhandledShapesAsTabled)
{
    Module const m(8);
    for (RuleRow const& row : Rows)
        CheckRuleRow(row);
}

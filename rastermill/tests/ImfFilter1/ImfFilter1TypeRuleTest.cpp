// What every effect does with the sample shapes no Part handles: each row
// an effect, each column a shape (five and six components, 16-bit five, one
// bit, floating point), each cell processed, unchanged or refused at apply.
// Effects add their rows here.

#include "ImfOpTestKit.h"

#include "ImfFilter1/ImfOp_Desaturate.h"
#include "ImfFilter1/ImfOp_GaussianBlur.h"
#include "ImfFilter1/ImfOp_Invert.h"
#include "ImfFilter1/ImfOp_UnsharpMask.h"

#include <gtest/gtest.h>

namespace {

using namespace ImfOpTest;
using enum Answer;

IgcRectArea Whole(IgcXY dim) { return IgcRectArea(IgcRect(IgcXY(0, 0), dim)); }

// Columns: GenericFive, GenericSix, GenericFive16, BW1, RGBF.
RuleRow const Rows[] = {
    {"invert", [](IgcXY d) { return IgcSmartPointer<ImfNode>(ImfOp_Invert::Create(Whole(d))); },
     {Processed, Processed, Processed, Processed, Refused}},
    {"Gaussian blur", [](IgcXY d) { return IgcSmartPointer<ImfNode>(ImfOp_GaussianBlur::Create(Whole(d), 2)); },
     {Processed, Processed, Processed, Unchanged, Unchanged}},
    {"unsharp mask", [](IgcXY) { return IgcSmartPointer<ImfNode>(ImfOp_UnsharpMask::Create()); },
     {Processed, Processed, Processed, Unchanged, Unchanged}},
    {"desaturate", [](IgcXY d) { return IgcSmartPointer<ImfNode>(ImfOp_Desaturate::Create(Whole(d))); },
     {Unchanged, Unchanged, Unchanged, Unchanged, Unchanged}},
};

}  // namespace

TEST(ImfFilter1TypeRule, EachEffectProcessesLeavesOrRefusesTheUnhandledShapesAsTabled)
{
    Module const m(8);
    for (RuleRow const& row : Rows)
        CheckRuleRow(row);
}

// The filter-effect exports and the edit frame they share: the node each
// adds, its pixels against the same op applied to the image directly, the
// reuse of the step undone last, the kernels of the fixed convolutions, and
// the repair around an edit.

#include "BrmClientViewKit.h"

#include "IgcMath/IgcRectArea.h"
#include "ImfCore/ImfImage.h"
#include "ImfFilter1/ImfOp_AddNoise.h"
#include "ImfFilter1/ImfOp_CenterSpot.h"
#include "ImfFilter1/ImfOp_Desaturate.h"
#include "ImfFilter1/ImfOp_Despeckle.h"
#include "ImfFilter1/ImfOp_Diffuse.h"
#include "ImfFilter1/ImfOp_EdgeDetection.h"
#include "ImfFilter1/ImfOp_Emboss.h"
#include "ImfFilter1/ImfOp_FindEdge.h"
#include "ImfFilter1/ImfOp_GaussianBlur.h"
#include "ImfFilter1/ImfOp_Invert.h"
#include "ImfFilter1/ImfOp_Median.h"
#include "ImfFilter1/ImfOp_Solarize.h"
#include "ImfFilter1/ImfOp_TraceContour.h"
#include "ImfFilter1/ImfOp_UnsharpMask.h"
#include "ImfOp/IgcConvolution3x3.h"
#include "ImfOp/ImfOp_Convolution3x3.h"
#include "ImfView/ImfView.h"
#include "Irs/IrsPixelValue.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Runs the filter-effect calls on views of a generated 9 by 7 RGB image and examines the node,
// pixels, undo steps and repair state that result. The table returned by Entries() drives the
// general tests: they open a view per entry, make the call, then read the top node or the raster.
// Direct construction of the same op supplies the expected pixels, and a second process supplies
// them once more at the end. The frame tests also write the process-wide tile size, so they set it
// to a known value just before the call they judge.
constexpr int W = 9, H = 7;

using Call = std::function<void(long)>;
using Check = std::function<void(ImfNode const*)>;
using Direct = std::function<IgcSmartPointer<ImfNode>(IgcRectArea const&)>;
using M = std::array<int, 9>;

// Returns null after recording a failure, since a fatal gtest assertion cannot be used in a
// function that returns a value. The checks that go on to read settings therefore test the result
// first.
template <class Op>
Op const* As(ImfNode const* n)
{
    Op const* const op = dynamic_cast<Op const*>(n);
    EXPECT_NE(op, nullptr) << "the node is not of the op's class";
    return op;
}

// Compares the nine weights by value through a std::array copy, and also demands divisor 1 and
// offset 0, so a kernel with the right weights but another scaling still fails.
void ExpectKernel(ImfNode const* n, M const& m)
{
    if (auto const* op = As<ImfOp_Convolution3x3>(n)) {
        IgcConvolution3x3 const& k = op->kernel();
        EXPECT_EQ(M(std::to_array(k.k)), m);
        EXPECT_EQ(k.divisor, 1);
        EXPECT_EQ(k.offset, 0);
    }
}

// Builds the expected convolution node for the pixel comparison. Divisor and offset are set to the
// same 1 and 0 that ExpectKernel asks for, so the weighted sum is used as it is.
IgcSmartPointer<ImfNode> Conv(M const& m)
{
    IgcConvolution3x3 k{};
    std::copy(m.begin(), m.end(), k.k);
    k.divisor = 1;
    k.offset = 0;
    return IgcSmartPointer<ImfNode>(new ImfOp_Convolution3x3(k));
}

// Kernels as the effects' documentation gives them, rows first.
M const LAP1{0, -1, 0, -1, 4, -1, 0, -1, 0}, LAP2{-1, -1, -1, -1, 8, -1, -1, -1, -1},
    LAP3{1, -2, 1, -2, 4, -2, 1, -2, 1}, LDIAG{-1, 0, -1, 0, 4, 0, -1, 0, -1}, LHORZ{0, -1, 0, 0, 2, 0, 0, -1, 0},
    LVERT{0, 0, 0, -1, 2, -1, 0, 0, 0};
// The weights add up to 0, so a flat area turns to 0. SHORZ subtracts the entry in row 0, column 1
// from the centre, SVERT the one in row 1, column 0, and SDIAG the one in row 0, column 0.
M const SHORZ{0, -1, 0, 0, 1, 0, 0, 0, 0}, SVERT{0, 0, 0, -1, 1, 0, 0, 0, 0}, SDIAG{-1, 0, 0, 0, 1, 0, 0, 0, 0};
// These eight each add up to 1, for example -3 + 1 + 3 for EEN, so a flat area keeps its value and
// only differences across the named direction show.
M const EEN{-1, -1, -1, 0, 1, 0, 1, 1, 1}, EENE{-1, -1, 0, -1, 1, 1, 0, 1, 1}, EEE{-1, 0, 1, -1, 1, 1, -1, 0, 1},
    EESE{0, 1, 1, -1, 1, 1, -1, -1, 0}, EES{1, 1, 1, 0, 1, 0, -1, -1, -1}, EESW{1, 1, 0, 1, 1, -1, 0, -1, -1},
    EEW{1, 0, -1, 1, 1, -1, 1, 0, -1}, EENW{0, -1, -1, 1, 1, -1, 1, 1, 0};
// Same layout as the embossing kernels but with -2 in the centre and no zero weights. Each adds up
// to 0, as in GEEN with -3 + 1 - 2 + 1 + 3, so a flat area turns to 0.
M const GEEN{-1, -1, -1, 1, -2, 1, 1, 1, 1}, GEENE{-1, -1, 1, -1, -2, 1, 1, 1, 1}, GEEE{-1, 1, 1, -1, -2, 1, -1, 1, 1},
    GEESE{1, 1, 1, -1, -2, 1, -1, -1, 1}, GEES{1, 1, 1, 1, -2, 1, -1, -1, -1}, GEESW{1, 1, 1, 1, -2, -1, 1, -1, -1},
    GEEW{1, 1, -1, 1, -2, -1, 1, 1, -1}, GEENW{1, -1, -1, 1, -2, -1, 1, 1, 1};

// One entry point: a call, a call with other arguments, what the first
// call's node holds, and for the pixels a call with the op built directly
// (the random effects with settings that draw nothing).
struct Entry {
    // More than a trace text: it is the key into the rmhost verb table, the stem of the raw file's
    // name, and what the pixel test compares to find the effects that change nothing.
    char const* label;
    // The name the node itself reports, which can differ from the label in spacing and capitals,
    // as Despeckle does from DeSpeckle.
    char const* node;
    // False for the four effects that use the bare frame: LaplacianEdge, ShiftAndDifference,
    // GradientDirectional and CenterSpot.
    bool whole;  // the whole frame, with the reuse test
    // False for the convolution effects and UnsharpMask, whose ops are built here without an area,
    // so the direct builder ignores its argument.
    bool area;   // built over the image rectangle
    // The second call is null where the effect takes no arguments and for the four bare-frame
    // effects. Calling an empty std::function throws, so a user of the table has to test it first.
    Call a, b;
    Check check;
    // Often the same call as the first, but AddNoise, Diffuse and UnsharpMask use other settings
    // here. It must stay in step with the direct op next to it and with the verb arguments in the
    // rmhost test.
    Call px;
    Direct pxOp;
};

// The table is built on the first call and then shared by reference. Its lambdas capture nothing
// and receive the view handle or node as an argument, so no state passes from one test to the next
// through it.
std::vector<Entry> const& Entries()
{
    using A = IgcRectArea const&;
    using P = IgcSmartPointer<ImfNode>;
    static std::vector<Entry> const e = {
        {"Invert", "Invert", true, true, [](long v) { Invert(v); }, nullptr,
         [](ImfNode const* n) { As<ImfOp_Invert>(n); }, [](long v) { Invert(v); },
         [](A a) { return P(new ImfOp_Invert(a)); }},
        {"DeSpeckle", "Despeckle", true, true, [](long v) { DeSpeckle(v); }, nullptr,
         [](ImfNode const* n) {
             if (auto op = As<ImfOp_Despeckle>(n)) {
                 // The entry point takes no setting, so this pins the constant it passes to the
                 // op. The direct op must use the same 0.45 or the pixel comparison would fail.
                 EXPECT_EQ(op->threshold(), 0.45);
             }
         },
         [](long v) { DeSpeckle(v); }, [](A a) { return P(new ImfOp_Despeckle(a, 0.45)); }},
        {"FindEdges", "Find Edges", true, true, [](long v) { FindEdges(v); }, nullptr,
         [](ImfNode const* n) {
             if (auto op = As<ImfOp_FindEdge>(n)) {
                 // Another fixed setting that the caller cannot choose; the direct op repeats it.
                 EXPECT_EQ(op->threshold(), 0.128);
             }
         },
         [](long v) { FindEdges(v); }, [](A a) { return P(new ImfOp_FindEdge(a, 0.128)); }},
        {"DeSaturate", "Desaturate", true, true, [](long v) { DeSaturate(v); }, nullptr,
         [](ImfNode const* n) { As<ImfOp_Desaturate>(n); }, [](long v) { DeSaturate(v); },
         [](A a) { return P(new ImfOp_Desaturate(a)); }},
        {"GaussianBlur", "Gaussian Blur", true, true, [](long v) { GaussianBlur(v, 3); },
         [](long v) { GaussianBlur(v, 4); },
         [](ImfNode const* n) {
             if (auto op = As<ImfOp_GaussianBlur>(n)) {
                 EXPECT_EQ(op->radius(), 3.0);
             }
         },
         [](long v) { GaussianBlur(v, 3); }, [](A a) { return P(new ImfOp_GaussianBlur(a, 3.0)); }},
        {"UnsharpMask", "Unsharp Mask", true, false, [](long v) { UnsharpMask(v, 50, 2, 10); },
         [](long v) { UnsharpMask(v, 51, 2, 10); },
         [](ImfNode const* n) {
             if (auto op = As<ImfOp_UnsharpMask>(n)) {
                 // The call takes a percentage and a level out of 255, while the op stores
                 // fractions: 50 becomes 0.5 and 10 becomes 10/255, about 0.039. The radius goes
                 // through unscaled.
                 EXPECT_EQ(op->amount(), 0.5);
                 EXPECT_EQ(op->radius(), 2.0);
                 EXPECT_EQ(op->threshold(), 10 / 255.0);
                 EXPECT_EQ(op->pyramidCrisping(), 0.0);
             }
         },
         [](long v) { UnsharpMask(v, 150, 2, 3); },
         [](A) {
             // This op is made by its factory and filled through setters, with the conversion done
             // by hand: amount 150 is 1.5 and threshold 3 is 3/255. Pyramid crisping is left as
             // the factory sets it.
             ImfOp_UnsharpMask::Ptr const op = ImfOp_UnsharpMask::Create();
             op->amount(1.5);
             op->radius(2.0);
             op->threshold(3 / 255.0);
             return P(op.get());
         }},
        {"Solarize", "Solarize", true, true, [](long v) { Solarize(v, 100); }, [](long v) { Solarize(v, 101); },
         [](ImfNode const* n) {
             if (auto op = As<ImfOp_Solarize>(n)) {
                 EXPECT_EQ(op->threshold(), 100);
             }
         },
         [](long v) { Solarize(v, 100); }, [](A a) { return P(new ImfOp_Solarize(a, 100)); }},
        {"Diffuse", "Diffuse", true, true, [](long v) { Diffuse(v, 3, 1); }, [](long v) { Diffuse(v, 3, 2); },
         [](ImfNode const* n) {
             if (auto op = As<ImfOp_Diffuse>(n)) {
                 // The node check uses radius 3, but the pixel call uses radius 0, because a
                 // random displacement could not be compared between two runs.
                 EXPECT_EQ(op->radius(), 3);
                 EXPECT_EQ(op->mode(), 1);
             }
         },
         [](long v) { Diffuse(v, 0, 1); }, [](A a) { return P(new ImfOp_Diffuse(a, 0, 1)); }},
        {"Emboss", "Emboss", true, true, [](long v) { Emboss(v, 2, 45, 100); }, [](long v) { Emboss(v, 2, 46, 100); },
         [](ImfNode const* n) {
             if (auto op = As<ImfOp_Emboss>(n)) {
                 // Three plain integers in the order of the call; distinct values make a swapped
                 // pair show up.
                 EXPECT_EQ(op->distance(), 2);
                 EXPECT_EQ(op->angle(), 45);
                 EXPECT_EQ(op->strength(), 100);
             }
         },
         [](long v) { Emboss(v, 2, 45, 100); }, [](A a) { return P(new ImfOp_Emboss(a, 2, 45, 100)); }},
        {"EmbossingEffects", "Embossing Effects", true, false, [](long v) { EmbossingEffects(v, 3); },
         [](long v) { EmbossingEffects(v, 4); }, [](ImfNode const* n) { ExpectKernel(n, EESE); },
         [](long v) { EmbossingEffects(v, 3); }, [](A) { return Conv(EESE); }},
        {"EdgeDetection", "Edge Detection", true, true, [](long v) { EdgeDetection(v, 1); },
         [](long v) { EdgeDetection(v, 2); },
         [](ImfNode const* n) {
             if (auto op = As<ImfOp_EdgeDetection>(n)) {
                 EXPECT_EQ(op->operatorKind(), 1);
             }
         },
         [](long v) { EdgeDetection(v, 1); }, [](A a) { return P(new ImfOp_EdgeDetection(a, 1)); }},
        {"LaplacianEdge", "Laplacian Edge", false, false, [](long v) { LaplacianEdge(v, 2); }, nullptr,
         [](ImfNode const* n) { ExpectKernel(n, LAP3); }, [](long v) { LaplacianEdge(v, 2); },
         [](A) { return Conv(LAP3); }},
        {"ShiftAndDifference", "Shift & Difference", false, false, [](long v) { ShiftAndDifference(v, 2); },
         nullptr, [](ImfNode const* n) { ExpectKernel(n, SDIAG); }, [](long v) { ShiftAndDifference(v, 2); },
         [](A) { return Conv(SDIAG); }},
        {"TraceContour", "Trace Contour", true, true, [](long v) { TraceContour(v, 90, true); },
         [](long v) { TraceContour(v, 90, false); },
         [](ImfNode const* n) {
             if (auto op = As<ImfOp_TraceContour>(n)) {
                 EXPECT_EQ(op->threshold(), 90);
                 // The flag arrives as a bool and is stored as a number, so only non-zero is asked
                 // for.
                 EXPECT_NE(op->darkContours(), 0);
             }
         },
         [](long v) { TraceContour(v, 90, true); }, [](A a) { return P(new ImfOp_TraceContour(a, 90, 1)); }},
        {"GradientDirectional", "Gradient Directional", false, false, [](long v) { GradientDirectional(v, 5); },
         nullptr, [](ImfNode const* n) { ExpectKernel(n, GEESW); }, [](long v) { GradientDirectional(v, 5); },
         [](A) { return Conv(GEESW); }},
        {"AddNoise", "Add Noise", true, true, [](long v) { AddNoise(v, 30, 1, 0); },
         [](long v) { AddNoise(v, 30, 1, 1); },
         [](ImfNode const* n) {
             if (auto op = As<ImfOp_AddNoise>(n)) {
                 // Checks the order of the three arguments. The pixel call uses amount 0 instead,
                 // which leaves the random noise without effect.
                 EXPECT_EQ(op->amount(), 30);
                 EXPECT_EQ(op->uniform(), 1);
                 EXPECT_EQ(op->monochromatic(), 0);
             }
         },
         [](long v) { AddNoise(v, 0, 1, 0); }, [](A a) { return P(new ImfOp_AddNoise(a, 0, 1, 0)); }},
        {"Median", "Median", true, true, [](long v) { Median(v, 2, 1); }, [](long v) { Median(v, 1, 1); },
         [](ImfNode const* n) {
             if (auto op = As<ImfOp_Median>(n)) {
                 EXPECT_EQ(op->radius(), 2);
                 EXPECT_EQ(op->wholePixel(), 1);
             }
         },
         [](long v) { Median(v, 2, 1); }, [](A a) { return P(new ImfOp_Median(a, 2, 1)); }},
        {"CenterSpot", "Center Spot", false, true, [](long v) { CenterSpot(v, 80, 4, 2, -1); }, nullptr,
         [](ImfNode const* n) {
             if (auto op = As<ImfOp_CenterSpot>(n)) {
                 // The offsets differ in size and sign, so exchanged or negated coordinates would
                 // be noticed.
                 EXPECT_EQ(op->intensity(), 80);
                 EXPECT_EQ(op->radius(), 4);
                 EXPECT_EQ(op->offsetX(), 2);
                 EXPECT_EQ(op->offsetY(), -1);
             }
         },
         [](long v) { CenterSpot(v, 80, 4, 2, -1); },
         [](A a) { return P(new ImfOp_CenterSpot(a, 80, 4, 2, -1)); }},
    };
    return e;
}

class BrmClientFilters : public BrmClientViewTest {
protected:
    // A small RGB image with a different value in most samples.
    std::string image()
    {
        // The pixel formulas wrap at 256, and the loops run row by row as putdata expects. Pixel x
        // = 1, y = 2 gets 29, 2 * 37 + 5 = 79 and 22 + 40 = 62. W and H are spliced into the
        // script, so the file follows the constants that the area and raster checks use.
        return py("rgb.tif", "im = Image.new('RGB', (" + std::to_string(W) + ", " + std::to_string(H) +
                                 "))\n"
                                 "im.putdata([((x * 29) % 256, (y * 37 + x * 5) % 256, (x * y * 11 + 40) % 256)"
                                 " for y in range(" + std::to_string(H) + ") for x in range(" +
                                 std::to_string(W) + ")])\n"
                                 "im.save(P)\n");
    }
    // Looks the image up afresh at each use, which matters in tests that swap the document's
    // image.
    static ImfImage& Img(long v) { return *Doc(v)->image(); }
    // The current raster at three samples per pixel, 9 * 7 * 3 = 189 bytes. The leading size_t
    // makes the whole product unsigned and wide.
    static std::vector<uint8_t> Pixels(long v) { return CurrentRaster(v, size_t(W) * H * 3); }
};

// ---- the node each entry point adds, and its pixels

TEST_P(BrmClientFilters, EachEntryPointAddsItsNamedNodeOverTheImage)
{
    std::string const file = image();
    for (Entry const& e : Entries()) {
        SCOPED_TRACE(e.label);
        long& v = open(file);
        // A step to redo, which the whole frame's test and the bare frame's
        // apply both drop.
        InvertStep(Img(v));
        Undo(v, 1);
        // Proves that there really is a step to redo; without it the zero expected after the call
        // would say nothing.
        ASSERT_EQ(Img(v).reapplyLen(), 1);
        e.a(v);
        // The undone step does not count, so the one step here belongs to the call itself.
        EXPECT_EQ(UndoLength(v), 1);
        EXPECT_EQ(Img(v).reapplyLen(), 0);
        ImfNode const* const n = Img(v).node().get();
        EXPECT_STREQ(n->name(), e.node);
        e.check(n);
        auto const* state = dynamic_cast<ImfImageState const*>(n);
        // A fatal check, since the area reads below dereference the pointer.
        ASSERT_NE(state, nullptr);
        if (e.area) {
            // Both are checked because an area that was never set and an area equal to the full
            // rectangle are different states.
            EXPECT_TRUE(state->deltaAreaIsSet());
            EXPECT_EQ(state->deltaArea(), IgcRectArea(IgcRect(IgcXY(0, 0), IgcXY(W, H))));
        }
        DeleteView(v);
    }
}

TEST_P(BrmClientFilters, EachEntryPointGivesThePixelsOfItsOpAppliedDirectly)
{
    std::string const file = image();
    long& v0 = open(file);
    std::vector<uint8_t> const original = Pixels(v0);
    for (Entry const& e : Entries()) {
        SCOPED_TRACE(e.label);
        // Two fresh views of one file: the entry point edits the first, and the op built by hand
        // goes straight onto the second's image, past the entry point and its frame.
        long& v = open(file);
        long& d = open(file);
        e.px(v);
        IgcSmartPointer<ImfNode> const op = e.pxOp(IgcRectArea(IgcRect(IgcXY(0, 0), IgcXY(W, H))));
        Img(d).apply(op.get(), nullptr);
        std::vector<uint8_t> const got = Pixels(v);
        EXPECT_EQ(got, Pixels(d));
        // The two random effects run with settings that draw nothing, and
        // this smooth image has no speck to remove.
        bool const same = !std::strcmp(e.label, "AddNoise") || !std::strcmp(e.label, "Diffuse") ||
                          !std::strcmp(e.label, "DeSpeckle");
        // Agreement alone would also hold if both sides did nothing, so the result must differ
        // from the untouched raster too, except for the three effects named above.
        EXPECT_EQ(got != original, !same);
        DeleteView(v);
        DeleteView(d);
    }
}

// ---- reuse of the step undone last

TEST_P(BrmClientFilters, TheSameCallAfterAnUndoRedoesTheNodeAndKeepsTheOtherRedoSteps)
{
    expectTheSameCallAfterAnUndoRedoesTheNode(image(), Entries());
}

TEST_P(BrmClientFilters, OtherArgumentsAfterAnUndoApplyANewNodeAndEmptyTheRedoList)
{
    expectOtherArgumentsAfterAnUndoApplyANewNode(image(), Entries());
}

TEST_P(BrmClientFilters, TwoEqualCallsInARowGiveTwoNodes)
{
    expectTwoEqualCallsInARowGiveTwoNodes(image(), Entries());
}

TEST_P(BrmClientFilters, OnlyTheStepUndoneLastIsTried)
{
    expectOnlyTheStepUndoneLastIsTried(image(), Entries());
}

// Pairs of calls: the second made after undoing the first.
TEST_P(BrmClientFilters, ReuseComparesTheSettingsAsTheOpStoresThem)
{
    // The last member says whether the second call brings back the undone node. EmbossingEffects 8
    // then 0 does, because mode 8 falls back to the kernel of mode 0 and the op stores only the
    // kernel. LaplacianEdge with an equal mode does not, as the bare frame has no reuse. Median
    // then Diffuse passes the same numbers 2 and 1, yet the op's class differs.
    std::vector<ReusePair> const cases = {
        {"UnsharpMask 50 2 10 twice", [](long v) { UnsharpMask(v, 50, 2, 10); },
         [](long v) { UnsharpMask(v, 50, 2, 10); }, true},
        {"UnsharpMask 50 then 51", [](long v) { UnsharpMask(v, 50, 2, 10); },
         [](long v) { UnsharpMask(v, 51, 2, 10); }, false},
        {"UnsharpMask other threshold", [](long v) { UnsharpMask(v, 50, 2, 10); },
         [](long v) { UnsharpMask(v, 50, 2, 11); }, false},
        {"UnsharpMask other radius", [](long v) { UnsharpMask(v, 50, 2, 10); },
         [](long v) { UnsharpMask(v, 50, 3, 10); }, false},
        {"TraceContour invert true twice", [](long v) { TraceContour(v, 90, true); },
         [](long v) { TraceContour(v, 90, true); }, true},
        {"TraceContour invert true then false", [](long v) { TraceContour(v, 90, true); },
         [](long v) { TraceContour(v, 90, false); }, false},
        {"TraceContour invert false twice", [](long v) { TraceContour(v, 90, false); },
         [](long v) { TraceContour(v, 90, false); }, true},
        {"TraceContour other level", [](long v) { TraceContour(v, 90, true); },
         [](long v) { TraceContour(v, 91, true); }, false},
        {"DeSpeckle twice", [](long v) { DeSpeckle(v); }, [](long v) { DeSpeckle(v); }, true},
        {"EmbossingEffects 8 then 0", [](long v) { EmbossingEffects(v, 8); },
         [](long v) { EmbossingEffects(v, 0); }, true},
        {"EmbossingEffects 0 then 1", [](long v) { EmbossingEffects(v, 0); },
         [](long v) { EmbossingEffects(v, 1); }, false},
        {"LaplacianEdge same mode", [](long v) { LaplacianEdge(v, 1); }, [](long v) { LaplacianEdge(v, 1); },
         false},
        {"Median then Diffuse", [](long v) { Median(v, 2, 1); }, [](long v) { Diffuse(v, 2, 1); }, false},
        {"Invert then DeSaturate", [](long v) { Invert(v); }, [](long v) { DeSaturate(v); }, false},
        {"GaussianBlur 3 twice", [](long v) { GaussianBlur(v, 3); }, [](long v) { GaussianBlur(v, 3); }, true},
        {"Emboss other amount", [](long v) { Emboss(v, 2, 45, 100); }, [](long v) { Emboss(v, 2, 45, 99); },
         false},
        {"AddNoise other type", [](long v) { AddNoise(v, 30, 1, 0); }, [](long v) { AddNoise(v, 30, 0, 0); },
         false},
    };
    expectReuseOfPairs(image(), cases);
}

// ---- kernels

TEST_P(BrmClientFilters, EachModeChoosesItsKernel)
{
    // Modes outside an effect's range fall back to its first kernel: 6, 7 and -1 for
    // LaplacianEdge, 3, 7 and -3 for ShiftAndDifference, 8 and -1 for EmbossingEffects, 8 and 1000
    // for GradientDirectional.
    struct Case {
        char const* label;
        // A plain function pointer is enough, as the four effects share one signature: the view
        // handle and the mode.
        void (*call)(long, long);
        long mode;
        M const* kernel;
    } const cases[] = {
        {"LaplacianEdge", LaplacianEdge, 0, &LAP1},   {"LaplacianEdge", LaplacianEdge, 1, &LAP2},
        {"LaplacianEdge", LaplacianEdge, 2, &LAP3},   {"LaplacianEdge", LaplacianEdge, 3, &LDIAG},
        {"LaplacianEdge", LaplacianEdge, 4, &LHORZ},  {"LaplacianEdge", LaplacianEdge, 5, &LVERT},
        {"LaplacianEdge", LaplacianEdge, 6, &LAP1},   {"LaplacianEdge", LaplacianEdge, 7, &LAP1},
        {"LaplacianEdge", LaplacianEdge, -1, &LAP1},  {"ShiftAndDifference", ShiftAndDifference, 0, &SHORZ},
        {"ShiftAndDifference", ShiftAndDifference, 1, &SVERT}, {"ShiftAndDifference", ShiftAndDifference, 2, &SDIAG},
        {"ShiftAndDifference", ShiftAndDifference, 3, &SHORZ}, {"ShiftAndDifference", ShiftAndDifference, 7, &SHORZ},
        {"ShiftAndDifference", ShiftAndDifference, -3, &SHORZ}, {"EmbossingEffects", EmbossingEffects, 0, &EEN},
        {"EmbossingEffects", EmbossingEffects, 1, &EENE}, {"EmbossingEffects", EmbossingEffects, 2, &EEE},
        {"EmbossingEffects", EmbossingEffects, 3, &EESE}, {"EmbossingEffects", EmbossingEffects, 4, &EES},
        {"EmbossingEffects", EmbossingEffects, 5, &EESW}, {"EmbossingEffects", EmbossingEffects, 6, &EEW},
        {"EmbossingEffects", EmbossingEffects, 7, &EENW}, {"EmbossingEffects", EmbossingEffects, 8, &EEN},
        {"EmbossingEffects", EmbossingEffects, -1, &EEN}, {"GradientDirectional", GradientDirectional, 0, &GEEN},
        {"GradientDirectional", GradientDirectional, 1, &GEENE}, {"GradientDirectional", GradientDirectional, 2, &GEEE},
        {"GradientDirectional", GradientDirectional, 3, &GEESE}, {"GradientDirectional", GradientDirectional, 4, &GEES},
        {"GradientDirectional", GradientDirectional, 5, &GEESW}, {"GradientDirectional", GradientDirectional, 6, &GEEW},
        {"GradientDirectional", GradientDirectional, 7, &GEENW}, {"GradientDirectional", GradientDirectional, 8, &GEEN},
        {"GradientDirectional", GradientDirectional, 1000, &GEEN},
    };
    // One view serves the whole table. The calls pile up nodes with no undo between them, so the
    // current node is the one the latest call added.
    long& v = open(image());
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.label << " " << c.mode);
        c.call(v, c.mode);
        ExpectKernel(Img(v).node().get(), *c.kernel);
    }
}

// ---- the frame around the edit

TEST_P(BrmClientFilters, TheWholeFrameRepairsOnceAtTheEndAndPushesTheTileSize)
{
    long& v = open(image());
    ASSERT_TRUE(View(v)->repairIsOn());
    // The tile size is global to the process. 64 differs from the image width of 9, so a push can
    // be told from no push.
    ImfCore::TileSize_.store(64, std::memory_order_relaxed);
    Invert(v);
    // The value pushed is the width of the image.
    EXPECT_EQ(ImfCore::TileSize_.load(), W);
    EXPECT_TRUE(View(v)->repairIsOn());
    // No budget may be left pending once the call returns, besides repair being on again.
    EXPECT_EQ(View(v)->repairLevel(), ImfView::LevelNone);
    // A reused step builds nothing and pushes nothing.
    Undo(v, 1);
    // Set again because the first call left 9 there; still finding 64 afterwards shows that the
    // redo path skips the push.
    ImfCore::TileSize_.store(64, std::memory_order_relaxed);
    Invert(v);
    EXPECT_EQ(UndoLength(v), 1);
    EXPECT_EQ(ImfCore::TileSize_.load(), 64);
    EXPECT_TRUE(View(v)->repairIsOn());
    EXPECT_EQ(View(v)->repairLevel(), ImfView::LevelNone);
}

TEST_P(BrmClientFilters, AnEditThatFailsEndsTheSuspensionAndPassesTheException)
{
    long& v = open(image());
    // Keeps the view's own image alive while another stands in its place, so that it can be put
    // back.
    IgcSmartPointer<ImfImage> const kept = Doc(v)->image();
    // Invert refuses floating-point samples when it is applied.
    IgcSmartPointer<ImfImage> const floating =
        ImfImage::Create(IrsPixelValue(IrsPixelType(Irs::RGBF)), IgcRect(IgcXY(0, 0), IgcXY(4, 4)));
    // The swap goes through the document only, so the call meets a pixel type that the op rejects
    // at apply time, after the frame has begun its work.
    Doc(v)->image(floating);
    std::string text;
    try {
        Invert(v);
    } catch (IgcException* e) {
        // Takes charge of the thrown pointer. The text is copied into a string that outlives the
        // exception. If nothing is thrown the string stays empty and the comparison below fails.
        IgcSmartPointerConst<IgcException> const hold(e);
        text = e->what();
    }
    Doc(v)->image(kept);
    EXPECT_EQ(text, "Unsupported: ImfOp_Invert: pixel type RGBF not supported.");
    // The failed edit must leave no step on the image it was tried on.
    EXPECT_EQ(floating->collectLen(), 0);
    EXPECT_TRUE(View(v)->repairIsOn());
    EXPECT_EQ(View(v)->repairLevel(), ImfView::LevelNone);
}

TEST_P(BrmClientFilters, InsideAnotherSuspensionTheEditLeavesRepairOffWithTheRaisedBudget)
{
    long& v = open(image());
    {
        // The edit's own suspension nests inside this one, and its end must not switch repair on
        // while this one still stands. The pending level rises from 5 to 1000 and stays there for
        // the outer suspension to deal with.
        ImfViewRepairSuspend outer(View(v), 5);
        Invert(v);
        EXPECT_FALSE(View(v)->repairIsOn());
        EXPECT_EQ(View(v)->repairLevel(), 1000);
    }
    // Read after the block, because only the destructor of the outer suspension turns repair on
    // again.
    EXPECT_TRUE(View(v)->repairIsOn());
}

// Inside a suspension the image's change notice raises the pending budget
// to its own level only; the whole frame would raise it to 1000, and run
// the synchronous repair at that level when repair is on.
TEST_P(BrmClientFilters, TheBareFrameNeitherSuspendsNorPushesTheTileSize)
{
    // The same four effects that the table marks as not using the whole frame.
    Call const bare[] = {
        [](long v) { LaplacianEdge(v, 1); },
        [](long v) { ShiftAndDifference(v, 1); },
        [](long v) { GradientDirectional(v, 1); },
        [](long v) { CenterSpot(v, 80, 4, 2, -1); },
    };
    long& v = open(image());
    // Let the budget the view was opened with go.
    { ImfViewRepairSuspend settle(View(v), ImfView::LevelNone); }
    // Without a level of none at the start, a leftover budget could hide what the calls below
    // raise.
    ASSERT_EQ(View(v)->repairLevel(), ImfView::LevelNone);
    for (Call const& c : bare) {
        {
            ImfViewRepairSuspend outer(View(v), 5);
            ImfCore::TileSize_.store(64, std::memory_order_relaxed);
            c(v);
            // Must be read before the block closes, while the outer suspension still holds the
            // level back.
            EXPECT_EQ(View(v)->repairLevel(), ImfView::LevelNotice);
            EXPECT_EQ(ImfCore::TileSize_.load(), 64);
        }
        View(v)->test_wait();
    }
    // The four calls ran on one view without an undo, and each added its own step.
    EXPECT_EQ(UndoLength(v), 4);
}

TEST_P(BrmClientFilters, AnImageWithoutPixelsGetsANodeWithAnEmptyArea)
{
    long& v = open(image());
    IgcSmartPointer<ImfImage> const kept = Doc(v)->image();
    // One image has no width and the other no height; either way there is no pixel to cover,
    // although the other dimension is positive.
    for (IgcRect const r : {IgcRect(IgcXY(0, 0), IgcXY(0, 5)), IgcRect(IgcXY(0, 0), IgcXY(6, 0))}) {
        IgcSmartPointer<ImfImage> const empty =
            ImfImage::Create(IrsPixelValue(IrsPixelType(Irs::RGB), 1, 2, 3, 0, 0), r);
        Doc(v)->image(empty);
        Invert(v);
        // The edit is still recorded as a step, so an empty image behaves like another one for
        // undo; only the area is empty.
        EXPECT_EQ(empty->collectLen(), 1);
        auto const* state = dynamic_cast<ImfImageState const*>(empty->node().get());
        ASSERT_NE(state, nullptr);
        EXPECT_TRUE(state->deltaArea().isEmpty());
        // Put back in each round, so the view does not keep an image that exists only for this
        // case.
        Doc(v)->image(kept);
    }
}

// ---- the host program

// rmhost applies each effect verb, with the arguments of the in-process
// call, to a view of its own and writes the current raster.
TEST_P(BrmClientFilters, RmhostVerbsGiveTheRasterOfTheInProcessCalls)
{
    // Keyed by the entries' labels. The arguments repeat the pixel call and not the first call:
    // UnsharpMask 150 2 3, Diffuse 0 1, AddNoise 0 1 0. The bool of TraceContour is written as 1.
    std::map<std::string, std::string> const verbs = {
        {"Invert", "Invert"},
        {"DeSpeckle", "DeSpeckle"},
        {"FindEdges", "FindEdges"},
        {"DeSaturate", "DeSaturate"},
        {"GaussianBlur", "GaussianBlur 3"},
        {"UnsharpMask", "UnsharpMask 150 2 3"},
        {"Solarize", "Solarize 100"},
        {"Diffuse", "Diffuse 0 1"},
        {"Emboss", "Emboss 2 45 100"},
        {"EmbossingEffects", "EmbossingEffects 3"},
        {"EdgeDetection", "EdgeDetection 1"},
        {"LaplacianEdge", "LaplacianEdge 2"},
        {"ShiftAndDifference", "ShiftAndDifference 2"},
        {"TraceContour", "TraceContour 90 1"},
        {"GradientDirectional", "GradientDirectional 5"},
        {"AddNoise", "AddNoise 0 1 0"},
        {"Median", "Median 2 1"},
        {"CenterSpot", "CenterSpot 80 4 2 -1"},
    };
    std::string const file = image();
    std::string script;
    std::string expectOut;
    for (Entry const& e : Entries()) {
        // Stops with the label when an entry has no verb here, before the lookup below would
        // throw.
        ASSERT_EQ(verbs.count(e.label), 1u) << e.label;
        script += "open " + file + " -1; " + verbs.at(e.label) + "; raster " + path(std::string(e.label) + ".raw") +
                  "; close\n";
        // One reply for each of the four commands on a script line: open, the effect, raster and
        // close. The raster reply also gives the byte count, 9 * 7 * 3 = 189.
        expectOut += "ok\nok\nok " + std::to_string(W * H * 3) + "\nok\n";
    }
    std::string const scriptFile = path("effects.rmhost");
    IgcFfTestKit::WriteAll(scriptFile, script);
    // The other process gets the worker count of this test instance, so both sides of the
    // comparison run under the same setting.
    IgcFfTestKit::ToolResult const r =
        IgcFfTestKit::Run(std::string(BRM_RMHOST) + " --workers " + std::to_string(GetParam()) + " " + scriptFile);
    EXPECT_EQ(r.status, 0) << r.out;
    // Compares the whole output, so an extra, missing or reordered reply fails even when the exit
    // status is 0.
    EXPECT_EQ(r.out, expectOut);
    for (Entry const& e : Entries()) {
        SCOPED_TRACE(e.label);
        // The expected raster is computed here with the in-process call and compared with the file
        // the other process wrote.
        long& v = open(file);
        e.px(v);
        std::vector<uint8_t> const want = Pixels(v);
        std::string const got = IgcFfTestKit::ReadAll(path(std::string(e.label) + ".raw"));
        // The file is read into chars, so it is copied into unsigned bytes before the comparison.
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), want);
        DeleteView(v);
    }
}

// Supplies the parameter that the rmhost test reads through GetParam. GoogleTest does not run
// TEST_P bodies of a suite that is never instantiated.
BRM_CLIENT_WORKERS(BrmClientFilters);

}  // namespace

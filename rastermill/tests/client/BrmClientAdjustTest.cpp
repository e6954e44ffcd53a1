// The adjustment exports: the node each adds, its pixels against the same op
// applied to the image directly, the reuse of the step undone last with the
// settings as the ops keep them, and the settings that are refused before
// the history changes.

#include "BrmClientViewKit.h"

#include "Igc/IgcException.h"
#include "IgcMath/IgcRectArea.h"
#include "ImfCore/ImfImage.h"
#include "ImfFilter1/ImfOp_BrightnessContrast.h"
#include "ImfFilter1/ImfOp_ColorBalance.h"
#include "ImfFilter1/ImfOp_GammaCorrection.h"
#include "ImfFilter1/ImfOp_HueSaturation.h"
#include "ImfFilter1/ImfOp_LevelsAdjust.h"
#include "ImfFilter1/ImfOp_Posterize.h"
#include "ImfFilter1/ImfOp_SelectiveColor.h"
#include "ImfFilter1/ImfOp_Threshold.h"
#include "ImfOp/ImfOp_ChangePixelType.h"
#include "ImfOp/ImfOp_RemapChannels.h"
#include "ImfView/ImfView.h"
#include "Irs/IrsPixelValue.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace {

// Small sides that differ from each other, so swapped dimensions show. An RGB raster is 9 * 7 * 3
// = 189 bytes, a grey one 63, and the width comes back as the tile size a whole-frame edit stores.
constexpr int W = 9, H = 7;

using Call = std::function<void(long)>;
using Check = std::function<void(ImfNode const*)>;
using Direct = std::function<IgcSmartPointer<ImfNode>(IgcRectArea const&)>;
using P = IgcSmartPointer<ImfNode>;
using A = IgcRectArea const&;

// Casts a history node to the op class a test expects. A wrong class records a failure without
// ending the test and gives null, so callers test the result, with an if or an ASSERT, before they
// read settings from it.
template <class Op>
Op const* As(ImfNode const* n)
{
    Op const* const op = dynamic_cast<Op const*>(n);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in
    // a function that returns a pointer.
    EXPECT_NE(op, nullptr) << "the node is not of the op's class";
    return op;
}

// Colour balance: shadows, midtones, highlights; red, green, blue each.
int8_t const kBalance[9] = {-10, 0, 0, 5, -5, 20, 0, 0, 30};
// Differs from kBalance in the sixth value alone, the blue of the midtones, 21 for 20. Reuse that
// overlooked this one byte would bring back the wrong node.
int8_t const kBalanceOther[9] = {-10, 0, 0, 5, -5, 21, 0, 0, 30};

// Fills the 40 bytes with values from -30 to 30. With seed 3 the first is 3 % 61 - 30 = -27 and
// the last (273 + 3) % 61 - 30 = 2.
std::array<int8_t, 40> Selective(int8_t seed)
{
    std::array<int8_t, 40> s{};
    for (int i = 0; i < 40; ++i)
        s[size_t(i)] = int8_t((i * 7 + seed) % 61 - 30);
    return s;
}
// Seeds one apart give remainders that differ at every index, so no byte of the two arrays agrees.
std::array<int8_t, 40> const kSelective = Selective(3), kSelectiveOther = Selective(4);

// A master record and one per colour channel of an RGB image.
ImfOp_DataLevels const kLevels[4] = {
    {10, 240, 1.2, 250, 5}, {0, 200, 1.0, 255, 0}, {30, 255, 0.8, 255, 0}, {0, 255, 1.5, 230, 20}};
// The same records but for the second one, whose highlight is 201 instead of 200. The master is
// equal in both, so a comparison must go on to the channel records.
ImfOp_DataLevels const kLevelsOther[4] = {
    {10, 240, 1.2, 250, 5}, {0, 201, 1.0, 255, 0}, {30, 255, 0.8, 255, 0}, {0, 255, 1.5, 230, 20}};

// Wraps the table in a struct so that it can be returned and copied by value, which a bare array
// cannot.
struct Curve {
    unsigned char t[256];
};
// Entry i is k * (i + 17) modulo 256. For k = 3 entry 0 is 51, entry 68 is 255 and entry 69 wraps
// to 2. An odd k makes the table a permutation of 0 to 255, so distinct samples stay distinct
// after the lookup.
Curve MakeCurve(int k)
{
    Curve c{};
    for (int i = 0; i < 256; ++i)
        c.t[i] = static_cast<unsigned char>((i * k + 17 * k) % 256);
    return c;
}
// All four multipliers are odd and different, so tables put in the wrong channel or compared with
// the wrong one are noticed.
Curve const kC0 = MakeCurve(3), kC1 = MakeCurve(5), kC2 = MakeCurve(7), kC3 = MakeCurve(9);

// One entry point: a call, a call with other arguments, what the first
// call's node holds, and the op built directly for the pixels.
struct Entry {
    // The label also serves as the key into the verb table of the host program test and as the
    // name of the raster file written there, so it must be unique and usable in a path.
    char const* label;
    // The name the history node reports. It need not be the label: the Curves entry adds a node
    // called RemapChannels.
    char const* node;
    bool whole;  // the whole frame, with the reuse test
    bool area;   // built over the image rectangle
    // Both calls are made on a view handle. They must differ in a setting the op keeps, or the
    // second would count as a repeat of the first.
    Call a, b;
    // Receives the top node after call a, so its expected values have to be kept in step with the
    // arguments of a.
    Check check;
    // Builds a new op on each call for the rectangle it is given. Entries with area set to false
    // ignore the rectangle.
    Direct op;
};

// The list is built once, on first use, and shared by the tests, which is possible because its
// lambdas capture nothing and read constants of namespace scope. A new entry also needs a verb in
// the host program test.
std::vector<Entry> const& Entries()
{
    static std::vector<Entry> const e = {
        {"BrightnessContrast", "Brightness/Contrast", true, false, [](long v) { BrightnessContrast(v, 29, 57); },
         [](long v) { BrightnessContrast(v, 29, 58); },
         [](ImfNode const* n) {
             if (auto op = As<ImfOp_BrightnessContrast>(n)) {
                 // The host's whole numbers are kept as fractions, 29 as 0.29. The test does the
                 // same division, so exact equality of the doubles is a fair demand.
                 EXPECT_EQ(op->brightness(), 29 / 100.0);
                 EXPECT_EQ(op->contrast(), 57 / 100.0);
             }
         },
         [](A a) { return P(new ImfOp_BrightnessContrast(a, 29, 57)); }},
        {"ColorBalance", "Color Balance", true, true, [](long v) { ColorBalance(v, kBalance, true); },
         [](long v) { ColorBalance(v, kBalanceOther, true); },
         [](ImfNode const* n) {
             if (auto op = As<ImfOp_ColorBalance>(n)) {
                 // The preserve flag, passed as true, arrives in the op as mode 1.
                 EXPECT_EQ(op->mode(), 1);
                 // The op may keep other numbers than it was given, so the settings are compared
                 // with those of an op built from the same input and not with kBalance. The empty
                 // rectangle is enough, as no pixels are touched.
                 ImfOp_ColorBalance const normal(IgcRectArea(), kBalance, 1);
                 EXPECT_TRUE(std::equal(op->settings(), op->settings() + 9, normal.settings()));
             }
         },
         [](A a) { return P(new ImfOp_ColorBalance(a, kBalance, 1)); }},
        {"HueSaturation", "Hue/Saturation", true, false, [](long v) { HueSaturation(v, 40, 29, -15); },
         [](long v) { HueSaturation(v, 40, 29, -16); },
         [](ImfNode const* n) {
             if (auto op = As<ImfOp_HueSaturation>(n)) {
                 // The node reports the whole numbers of the call. The op built directly takes
                 // fractions instead, and in another order: hue, then lightness -0.15, then
                 // saturation 0.29.
                 EXPECT_EQ(op->hue(), 40);
                 EXPECT_EQ(op->saturation(), 29);
                 EXPECT_EQ(op->lightness(), -15);
             }
         },
         [](A) { return P(new ImfOp_HueSaturation(40, -0.15, 0.29)); }},
        {"SelectiveColor", "Selective Color", true, true, [](long v) { SelectiveColor(v, kSelective.data(), 1); },
         [](long v) { SelectiveColor(v, kSelectiveOther.data(), 1); },
         [](ImfNode const* n) {
             if (auto op = As<ImfOp_SelectiveColor>(n)) {
                 EXPECT_EQ(op->relative(), 1);
                 // All 40 bytes must be kept as given, unlike those of the colour balance, which
                 // are compared after the op has worked on them.
                 EXPECT_EQ(std::memcmp(op->colorSettings(), kSelective.data(), 40), 0);
             }
         },
         [](A a) { return P(new ImfOp_SelectiveColor(a, kSelective.data(), 1)); }},
        {"GammaCorrection", "Gamma Correction", true, true, [](long v) { GammaCorrection(v, 50); },
         [](long v) { GammaCorrection(v, 51); },
         [](ImfNode const* n) {
             if (auto op = As<ImfOp_GammaCorrection>(n)) {
                 // The host's 50 becomes 1 + 3 * 50 / 100 = 2.5, which is also what the directly
                 // built op is given.
                 EXPECT_EQ(op->gamma(), 2.5);
             }
         },
         [](A a) { return P(new ImfOp_GammaCorrection(a, 2.5)); }},
        {"Threshold", "Threshold", true, true, [](long v) { Threshold(v, 128); }, [](long v) { Threshold(v, 127); },
         [](ImfNode const* n) {
             if (auto op = As<ImfOp_Threshold>(n)) {
                 EXPECT_EQ(op->threshold(), 128);
             }
         },
         [](A a) { return P(new ImfOp_Threshold(a, 128)); }},
        {"Posterize", "Posterize", true, true, [](long v) { Posterize(v, 4); }, [](long v) { Posterize(v, 5); },
         [](ImfNode const* n) {
             if (auto op = As<ImfOp_Posterize>(n)) {
                 EXPECT_EQ(op->level(), 4);
             }
         },
         [](A a) { return P(new ImfOp_Posterize(a, 4)); }},
        {"Levels", "Levels", true, true, [](long v) { Levels(v, 4, kLevels); }, [](long v) { Levels(v, 4, kLevelsOther); },
         [](ImfNode const* n) {
             if (auto op = As<ImfOp_LevelsAdjust>(n)) {
                 // The check looks at the lookup tables and not at the records: one table for the
                 // master and one for each of the three channels, against those of an op built
                 // from the same records.
                 ImfOp_LevelsAdjust const direct(IgcRectArea(), 4, kLevels);
                 for (int t = 0; t < 4; ++t)
                     EXPECT_TRUE(std::equal(op->transTable(t), op->transTable(t) + 256, direct.transTable(t))) << t;
             }
         },
         [](A a) { return P(new ImfOp_LevelsAdjust(a, 4, kLevels)); }},
        {"Curves", "RemapChannels", true, true, [](long v) { Curves(v, kC0.t, kC1.t, kC2.t, nullptr); },
         [](long v) { Curves(v, kC0.t, kC1.t, kC3.t, nullptr); },
         [](ImfNode const* n) {
             if (auto op = As<ImfOp_RemapChannels>(n)) {
                 // The fourth table of the call is null, so three are kept. The fatal assertion
                 // leaves the lambda before tables 0 to 2 are read if the count is wrong.
                 ASSERT_EQ(op->channelCount(), 3);
                 EXPECT_EQ(std::memcmp(op->table(0), kC0.t, 256), 0);
                 EXPECT_EQ(std::memcmp(op->table(1), kC1.t, 256), 0);
                 EXPECT_EQ(std::memcmp(op->table(2), kC2.t, 256), 0);
             }
         },
         [](A a) { return P(new ImfOp_RemapChannels(a, kC0.t, kC1.t, kC2.t, nullptr)); }},
        {"ChangePixelType", "ChangePixelType", false, false, [](long v) { ChangePixelType(v, 2); },
         [](long v) { ChangePixelType(v, 3); },
         [](ImfNode const* n) {
             if (auto op = As<ImfOp_ChangePixelType>(n)) {
                 // Code 2 of the host stands for BGR. This entry has no area test, since its node
                 // is not built over a rectangle.
                 EXPECT_EQ(op->pixelType().id(), Irs::BGR);
             }
         },
         [](A) { return P(new ImfOp_ChangePixelType(IrsPixelType(Irs::BGR))); }},
    };
    return e;
}

// The test parameter is a number of workers, which the host program tests pass on with --workers
// so that both sides run with the same setting.
class BrmClientAdjust : public BrmClientViewTest {
protected:
    // A small RGB image with a different value in most samples.
    std::string image()
    {
        // Pixels are listed row by row, x running fastest. The pixel at (1, 1) is (29, 37 + 5, 11
        // + 40) = (29, 42, 51). The three channels follow different formulas, so exchanged
        // channels change the raster.
        return py("rgb.tif", "im = Image.new('RGB', (" + std::to_string(W) + ", " + std::to_string(H) +
                                 "))\n"
                                 "im.putdata([((x * 29) % 256, (y * 37 + x * 5) % 256, (x * y * 11 + 40) % 256)"
                                 " for y in range(" + std::to_string(H) + ") for x in range(" +
                                 std::to_string(W) + ")])\n"
                                 "im.save(P)\n");
    }
    std::string grey()
    {
        // The largest sample is 8 * 29 + 6 * 3 = 250, so nothing wraps, and as 6 * 3 is below 29
        // all 63 samples differ. A mapping applied to the wrong pixel cannot go unnoticed.
        return py("grey.tif", "im = Image.new('L', (" + std::to_string(W) + ", " + std::to_string(H) +
                                  "))\nim.putdata([(x * 29 + y * 3) % 256 for y in range(" + std::to_string(H) +
                                  ") for x in range(" + std::to_string(W) + ")])\nim.save(P)\n");
    }
    // Looks the image up through the document on each call, because a document can be given
    // another image while its view stays open.
    static ImfImage& Img(long v) { return *Doc(v)->image(); }
    // The raster size is fixed by the constants, so comps must match the image: 3 for RGB and BGR,
    // 1 for grey.
    static std::vector<uint8_t> Pixels(long v, size_t comps = 3) { return CurrentRaster(v, size_t(W) * H * comps); }

    // The exception an edit raises, its history unchanged: one step done,
    // one to redo.
    void expectRefused(Call const& call, char const* label)
    {
        SCOPED_TRACE(label);
        long& v = open(image());
        // Two steps and one undo leave one done and one to redo. With an empty redo list a call
        // that dropped it before refusing would look the same as one that did not.
        Invert(v);
        InvertStep(Img(v));
        Undo(v, 1);
        // The smart pointer keeps the node alive, so the pointer comparison below cannot match a
        // new node placed at the same address.
        IgcSmartPointer<ImfNode> const top = Img(v).node();
        bool unsupported = false;
        try {
            call(v);
        } catch (IgcException* e) {
            // The exception is thrown as a pointer, so the handler puts it in a smart pointer that
            // lets go of it at the end of the block.
            IgcSmartPointerConst<IgcException> const hold(e);
            // Stays false both when nothing is thrown and when another kind of IgcException
            // arrives, so either case fails the expectation below.
            unsupported = dynamic_cast<IgcEx_Unsupported*>(e) != nullptr;
        }
        EXPECT_TRUE(unsupported);
        EXPECT_EQ(Img(v).node().get(), top.get());
        EXPECT_EQ(UndoLength(v), 1);
        EXPECT_EQ(Img(v).reapplyLen(), 1);
        // A refusal that left through the exception with repairs still suspended would leave the
        // view without updates.
        EXPECT_TRUE(View(v)->repairIsOn());
    }
};

// ---- the node each entry point adds, and its pixels

TEST_P(BrmClientAdjust, EachEntryPointAddsItsNamedNodeOverTheImage)
{
    std::string const file = image();
    for (Entry const& e : Entries()) {
        SCOPED_TRACE(e.label);
        long& v = open(file);
        // A step to redo, which both frames drop here.
        InvertStep(Img(v));
        // Leaves nothing done and one step to redo. After the call the lengths must be 1 and 0:
        // the edit was added and the undone step was discarded.
        Undo(v, 1);
        ASSERT_EQ(Img(v).reapplyLen(), 1);
        e.a(v);
        EXPECT_EQ(UndoLength(v), 1);
        EXPECT_EQ(Img(v).reapplyLen(), 0);
        // A plain pointer is enough here, because the image holds the node until the view is
        // deleted at the end of the round.
        ImfNode const* const n = Img(v).node().get();
        EXPECT_STREQ(n->name(), e.node);
        e.check(n);
        if (e.area) {
            // The rectangle is kept by the image state, a class the node is also expected to have,
            // so it is reached by a second cast.
            auto const* state = dynamic_cast<ImfImageState const*>(n);
            ASSERT_NE(state, nullptr);
            EXPECT_TRUE(state->deltaAreaIsSet());
            // The area must be set and cover the frame from (0, 0) to (9, 7), not merely be as
            // large.
            EXPECT_EQ(state->deltaArea(), IgcRectArea(IgcRect(IgcXY(0, 0), IgcXY(W, H))));
        }
        DeleteView(v);
    }
}

TEST_P(BrmClientAdjust, EachEntryPointGivesThePixelsOfItsOpAppliedDirectly)
{
    std::string const file = image();
    long& v0 = open(file);
    // Taken from a view that is not edited, as the reference for the test that something changed.
    std::vector<uint8_t> const original = Pixels(v0);
    for (Entry const& e : Entries()) {
        SCOPED_TRACE(e.label);
        long& v = open(file);
        long& d = open(file);
        e.a(v);
        IgcSmartPointer<ImfNode> const op = e.op(IgcRectArea(IgcRect(IgcXY(0, 0), IgcXY(W, H))));
        // The second view receives the op straight through its image, without the client call, so
        // any difference in the rasters comes from how the call turns its arguments into settings.
        Img(d).apply(op.get(), nullptr);
        std::vector<uint8_t> const got = Pixels(v);
        EXPECT_EQ(got, Pixels(d));
        // Equality alone would also hold if neither side did anything. This line demands a visible
        // effect, so the arguments of a must change at least one sample of the test image.
        EXPECT_NE(got, original);
        DeleteView(v);
        DeleteView(d);
    }
}

// ---- reuse of the step undone last

TEST_P(BrmClientAdjust, TheSameCallAfterAnUndoRedoesTheNodeAndKeepsTheOtherRedoSteps)
{
    expectTheSameCallAfterAnUndoRedoesTheNode(image(), Entries());
}

// Most second calls differ from the first by one unit in one setting, such as contrast 58 for 57
// or threshold 127 for 128, so a comparison that skipped this setting would redo the old node.
TEST_P(BrmClientAdjust, OtherArgumentsAfterAnUndoApplyANewNodeAndEmptyTheRedoList)
{
    expectOtherArgumentsAfterAnUndoApplyANewNode(image(), Entries());
}

TEST_P(BrmClientAdjust, TwoEqualCallsInARowGiveTwoNodes)
{
    expectTwoEqualCallsInARowGiveTwoNodes(image(), Entries());
}

TEST_P(BrmClientAdjust, OnlyTheStepUndoneLastIsTried)
{
    expectOnlyTheStepUndoneLastIsTried(image(), Entries());
}

// The second call after undoing the first.
TEST_P(BrmClientAdjust, ReuseComparesTheSettingsAsTheOpKeepsThem)
{
    // The two shadow rows differ by the same 10 in each colour. With the preserve flag the op
    // keeps only the proportion between the colours, so (-10, 0, 0) and (0, 10, 10) count as
    // equal. The arrays are static so that lambdas without captures can use them.
    static int8_t const balanceA[9] = {-10, 0, 0, 4, 4, 4, 0, 0, 0};
    static int8_t const balanceB[9] = {0, 10, 10, 4, 4, 4, 0, 0, 0};
    static ImfOp_DataLevels const one[1] = {{0, 255, 1.0, 255, 0}};
    static ImfOp_DataLevels const oneOther[1] = {{0, 254, 1.0, 255, 0}};
    // The last field tells whether the second call should bring back the undone node. The false
    // cases each alter one thing: a flag, a single setting, the number of tables, or, with
    // Threshold and Posterize at the same 128, the class of the op.
    std::vector<ReusePair> const cases = {
        {"BrightnessContrast 29 57 twice", [](long v) { BrightnessContrast(v, 29, 57); },
         [](long v) { BrightnessContrast(v, 29, 57); }, true},
        {"ColorBalance preserve, (-10, 0, 0) then (0, 10, 10)", [](long v) { ColorBalance(v, balanceA, true); },
         [](long v) { ColorBalance(v, balanceB, true); }, true},
        {"ColorBalance preserve then not", [](long v) { ColorBalance(v, balanceA, true); },
         [](long v) { ColorBalance(v, balanceA, false); }, false},
        {"Threshold 128 then Posterize 128", [](long v) { Threshold(v, 128); }, [](long v) { Posterize(v, 128); },
         false},
        {"GammaCorrection -50 twice", [](long v) { GammaCorrection(v, -50); },
         [](long v) { GammaCorrection(v, -50); }, true},
        {"SelectiveColor absolute 1 then 0", [](long v) { SelectiveColor(v, kSelective.data(), 1); },
         [](long v) { SelectiveColor(v, kSelective.data(), 0); }, false},
        {"HueSaturation other hue", [](long v) { HueSaturation(v, 40, 29, -15); },
         [](long v) { HueSaturation(v, 41, 29, -15); }, false},
        {"Levels one record twice", [](long v) { Levels(v, 1, one); }, [](long v) { Levels(v, 1, one); }, true},
        {"Levels one record, other highlight", [](long v) { Levels(v, 1, one); },
         [](long v) { Levels(v, 1, oneOther); }, false},
        {"Curves three tables then four", [](long v) { Curves(v, kC0.t, kC1.t, kC2.t, nullptr); },
         [](long v) { Curves(v, kC0.t, kC1.t, kC2.t, kC3.t); }, false},
    };
    expectReuseOfPairs(image(), cases);
}

// ---- settings

TEST_P(BrmClientAdjust, GammaFollowsTheHostsScale)
{
    struct Case {
        int g;
        double gamma;
    } const cases[] = {{0, 1.0}, {100, 4.0}, {-100, 0.5}, {-50, 1 / 1.5}, {50, 2.5}, {-25, 1 / 1.25}};
    long& v = open(image());
    for (Case const& c : cases) {
        SCOPED_TRACE(c.g);
        // The calls pile up on one view. That does no harm, because only the settings of the
        // newest node are read, not the pixels.
        GammaCorrection(v, c.g);
        if (auto op = As<ImfOp_GammaCorrection>(Img(v).node().get())) {
            // An exact comparison: the entry point must arrive at the same double as the plain
            // expression in the table, even for 1 / 1.5, which has no exact binary form.
            EXPECT_EQ(op->gamma(), c.gamma);
        }
    }
}

TEST_P(BrmClientAdjust, ChangePixelTypeCodes)
{
    struct Case {
        long mode;
        Irs::PixelTypeId type;
    } const cases[] = {{1, Irs::CMYK}, {2, Irs::BGR}, {3, Irs::WB}, {4, Irs::BW1},
                       {0, Irs::RGB},  {5, Irs::RGB}, {-1, Irs::RGB}};
    std::string const file = image();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.mode);
        long& v = open(file);
        // The image must start as RGB. The fallback codes then ask for the type it already has,
        // and the lines below show that they still add a node and empty the redo list.
        ASSERT_EQ(Img(v).node()->props().pixelType().id(), Irs::RGB);
        InvertStep(Img(v));
        Undo(v, 1);
        ChangePixelType(v, c.mode);
        if (auto op = As<ImfOp_ChangePixelType>(Img(v).node().get())) {
            EXPECT_EQ(op->pixelType().id(), c.type);
        }
        EXPECT_STREQ(Img(v).node()->name(), "ChangePixelType");
        // The type is checked twice, as the setting of the op and as the property of the resulting
        // node, since later edits see the image through the latter.
        EXPECT_EQ(Img(v).node()->props().pixelType().id(), c.type);
        EXPECT_EQ(UndoLength(v), 1);
        EXPECT_EQ(Img(v).reapplyLen(), 0);
        DeleteView(v);
    }
}

TEST_P(BrmClientAdjust, CurvesKeepTheTablesBeforeTheFirstNull)
{
    long& v = open(grey());
    // Confirms that the file was opened as a grey image, whose one channel fits the one table that
    // is left.
    ASSERT_EQ(GetPixelType(v), 2);
    // Tables three and four are given but stand behind the null, so the count is 1 and not 3.
    Curves(v, kC0.t, nullptr, kC2.t, kC3.t);
    auto const* op = As<ImfOp_RemapChannels>(Img(v).node().get());
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->channelCount(), 1);
    // Two tables for three channels: the op refuses the image.
    long& c = open(image());
    // Stays empty if nothing is thrown, and the search for the message below then fails.
    std::string text;
    try {
        // The null in third place leaves two tables. The fourth does not fill the gap, so the
        // count in the message is 2. This refusal comes from the op meeting the image, not from a
        // check of the arguments.
        Curves(c, kC0.t, kC1.t, nullptr, kC3.t);
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> const hold(e);
        // The text is copied while the exception is still held, because it is read after the
        // handler has ended.
        text = e->what();
    }
    EXPECT_NE(text.find("Incorrect channel count for specified image. Specified: 2 Expected: 3."), std::string::npos)
        << text;
}

TEST_P(BrmClientAdjust, OnAGreyImageTheCurveIsMirroredAndInverted)
{
    std::string const file = grey();
    // The three curves behave differently under the mirroring: the identity maps to itself, all
    // white becomes all zero, and kC1 has no such symmetry and so checks the index and the value
    // together.
    Curve identity{}, white{}, any = kC1;
    std::iota(identity.t, identity.t + 256, 0);
    std::memset(white.t, 255, 256);
    struct Case {
        char const* label;
        Curve const* given;
    } const cases[] = {{"identity", &identity}, {"all white", &white}, {"any", &any}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        long& v = open(file);
        std::vector<uint8_t> const before = Pixels(v, 1);
        Curves(v, c.given->t, nullptr, nullptr, nullptr);
        auto const* op = As<ImfOp_RemapChannels>(Img(v).node().get());
        ASSERT_NE(op, nullptr);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(op->table(0)[255 - i], 255 - c.given->t[i]) << i;
        // The address tells which case is running. The identity is the one curve here whose result
        // is known without computing it: the raster must stay as it was.
        if (c.given == &identity) {
            EXPECT_EQ(Pixels(v, 1), before);
        }
        DeleteView(v);
    }
    // Other images keep the curve as given.
    long& rgb = open(image());
    // White is the telling choice. Had this image been treated like a grey one, the table would
    // hold zeros instead of 255.
    Curves(rgb, white.t, white.t, white.t, nullptr);
    auto const* op = As<ImfOp_RemapChannels>(Img(rgb).node().get());
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(std::memcmp(op->table(0), white.t, 256), 0);
}

TEST_P(BrmClientAdjust, OneIdentityLevelsRecordBuildsAnIdentityTable)
{
    // Shadow 0, highlight 255, factor 1.0 and the output range 255 to 0 leave each value where it
    // is, so entry i must be i, without rounding errors at any of the 256 places.
    ImfOp_DataLevels const one[1] = {{0, 255, 1.0, 255, 0}};
    long& v = open(image());
    Levels(v, 1, one);
    auto const* op = As<ImfOp_LevelsAdjust>(Img(v).node().get());
    ASSERT_NE(op, nullptr);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(op->transTable(0)[i], i) << i;
}

TEST_P(BrmClientAdjust, SettingsTheOpsCannotUseAreRefusedBeforeTheHistoryChanges)
{
    // Each record is usable by itself, so the number of records is the sole ground for the
    // refusal. These arrays are static because the lambdas capture nothing.
    static ImfOp_DataLevels const six[6] = {{0, 255, 1.0, 255, 0}, {0, 255, 1.0, 255, 0}, {0, 255, 1.0, 255, 0},
                                            {0, 255, 1.0, 255, 0}, {0, 255, 1.0, 255, 0}, {0, 255, 1.0, 255, 0}};
    // The third record has shadow and highlight both at 40. The others are fine, so the check has
    // to look at every record and not just at the master.
    static ImfOp_DataLevels const flat[4] = {
        {0, 255, 1.0, 255, 0}, {0, 255, 1.0, 255, 0}, {40, 40, 1.0, 255, 0}, {0, 255, 1.0, 255, 0}};
    // The same condition in the one record of a master-only call.
    static ImfOp_DataLevels const flatMaster[1] = {{128, 128, 1.0, 255, 0}};
    expectRefused([](long v) { Posterize(v, 1); }, "Posterize 1");
    expectRefused([](long v) { Posterize(v, 0); }, "Posterize 0");
    expectRefused([](long v) { Posterize(v, -3); }, "Posterize -3");
    expectRefused([](long v) { Levels(v, 6, six); }, "Levels count 6");
    // Counts of zero and below come with a valid pointer, so the count itself must be tested.
    expectRefused([](long v) { Levels(v, 0, six); }, "Levels count 0");
    expectRefused([](long v) { Levels(v, -1, six); }, "Levels count -1");
    expectRefused([](long v) { Levels(v, 4, flat); }, "Levels channel record without a range");
    expectRefused([](long v) { Levels(v, 1, flatMaster); }, "Levels master record without a range");
}

TEST_P(BrmClientAdjust, TheSmallestSettingsTheOpsTakeAreApplied)
{
    // The counterpart of the refusals: two levels are the fewest Posterize accepts, and 5 and 1
    // are the two ends of the record count for Levels. Each record keeps shadow and highlight
    // apart.
    ImfOp_DataLevels const five[5] = {
        {0, 255, 1.0, 255, 0}, {0, 254, 1.0, 255, 0}, {1, 255, 1.0, 255, 0}, {0, 255, 2.0, 255, 0},
        {0, 255, 1.0, 250, 0}};
    long& v = open(image());
    Posterize(v, 2);
    Levels(v, 5, five);
    Levels(v, 1, five);
    // All three calls went to one view, so three steps show that none was dropped or merged.
    EXPECT_EQ(UndoLength(v), 3);
}

// ---- the frame around the adjustments

TEST_P(BrmClientAdjust, AnImageWithoutPixelsGetsANodeThatChangesNothing)
{
    long& v = open(image());
    // Holds the original image while others take its place in the document, so that it can be put
    // back after each round.
    IgcSmartPointer<ImfImage> const kept = Doc(v)->image();
    // First no width, then no height. Either one alone makes the rectangle empty.
    for (IgcRect const r : {IgcRect(IgcXY(0, 0), IgcXY(0, 5)), IgcRect(IgcXY(0, 0), IgcXY(6, 0))}) {
        IgcSmartPointer<ImfImage> const empty =
            ImfImage::Create(IrsPixelValue(IrsPixelType(Irs::RGB), 1, 2, 3, 0, 0), r);
        Doc(v)->image(empty);
        Threshold(v, 128);
        // The step is added to the history even though there is nothing to change, and its area
        // stays empty instead of taking in some default rectangle.
        EXPECT_EQ(empty->collectLen(), 1);
        auto const* state = dynamic_cast<ImfImageState const*>(empty->node().get());
        ASSERT_NE(state, nullptr);
        EXPECT_TRUE(state->deltaArea().isEmpty());
        // The document gets its image back before the empty one goes out of scope.
        Doc(v)->image(kept);
    }
}

TEST_P(BrmClientAdjust, TheWholeFrameRepairsAtTheEndAndPushesTheTileSizeButChangePixelTypeDoesNeither)
{
    long& v = open(image());
    // A starting value other than the width 9, so that the expected change to W can be seen.
    ImfCore::TileSize_.store(64, std::memory_order_relaxed);
    Curves(v, kC0.t, kC1.t, kC2.t, nullptr);
    EXPECT_EQ(ImfCore::TileSize_.load(), W);
    EXPECT_TRUE(View(v)->repairIsOn());
    EXPECT_EQ(View(v)->repairLevel(), ImfView::LevelNone);
    {
        // An edit inside an outer suspension. Its own frame ends before this one, so repairs must
        // still be off afterwards, and the level the edit asked for must be kept in place of the
        // outer 5.
        ImfViewRepairSuspend outer(View(v), 5);
        BrightnessContrast(v, 10, 10);
        EXPECT_FALSE(View(v)->repairIsOn());
        EXPECT_EQ(View(v)->repairLevel(), 1000);
    }
    View(v)->test_wait();
    { ImfViewRepairSuspend settle(View(v), ImfView::LevelNone); }
    {
        ImfViewRepairSuspend outer(View(v), 5);
        // Set again, because the whole-frame edits above have replaced it.
        ImfCore::TileSize_.store(64, std::memory_order_relaxed);
        // This call leaves the tile size at 64 and raises the level from 5 to LevelNotice, not to
        // the 1000 seen after a whole-frame edit.
        ChangePixelType(v, 2);
        EXPECT_EQ(View(v)->repairLevel(), ImfView::LevelNotice);
        EXPECT_EQ(ImfCore::TileSize_.load(), 64);
    }
    View(v)->test_wait();
}

// ---- the host program

std::string Bytes(int8_t const* b, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (i ? "," : "") + std::to_string(int(b[i]));
    return s;
}

// rmhost applies each adjustment verb, with the arguments of the in-process
// call, to a view of its own and writes the current raster.
TEST_P(BrmClientAdjust, RmhostVerbsGiveTheRasterOfTheInProcessCalls)
{
    std::string const c0 = path("c0.curve"), c1 = path("c1.curve"), c2 = path("c2.curve");
    // A curve file is the bare 256 bytes. The length is given explicitly because the table
    // contains a zero byte, at which a plain C string would end.
    IgcFfTestKit::WriteAll(c0, std::string(reinterpret_cast<char const*>(kC0.t), 256));
    IgcFfTestKit::WriteAll(c1, std::string(reinterpret_cast<char const*>(kC1.t), 256));
    IgcFfTestKit::WriteAll(c2, std::string(reinterpret_cast<char const*>(kC2.t), 256));
    // The same settings as call a of each entry, written as text. The two must be changed
    // together, or the rasters no longer match.
    std::map<std::string, std::string> const verbs = {
        {"BrightnessContrast", "BrightnessContrast 29 57"},
        {"ColorBalance", "ColorBalance " + Bytes(kBalance, 9) + " 1"},
        {"HueSaturation", "HueSaturation 40 29 -15"},
        {"SelectiveColor", "SelectiveColor " + Bytes(kSelective.data(), 40) + " 1"},
        {"GammaCorrection", "GammaCorrection 50"},
        {"Threshold", "Threshold 128"},
        {"Posterize", "Posterize 4"},
        {"Levels", "Levels \"10,240,1.2,250,5;0,200,1.0,255,0;30,255,0.8,255,0;0,255,1.5,230,20\""},
        {"Curves", "Curves " + c0 + " " + c1 + " " + c2},
        {"ChangePixelType", "ChangePixelType 2"},
    };
    std::string const file = image();
    std::string script, expectOut;
    for (Entry const& e : Entries()) {
        // Stops with the label of an entry that has no verb, before the lookup below would throw.
        ASSERT_EQ(verbs.count(e.label), 1u) << e.label;
        // One script line per entry: open, verb, raster and close. Each view is closed before the
        // next is opened, so no edit carries over.
        script += "open " + file + " -1; " + verbs.at(e.label) + "; raster " + path(std::string(e.label) + ".raw") +
                  "; close\n";
        // One answer for each of the four commands. The raster command adds the number of bytes
        // written, 189 for these images.
        expectOut += "ok\nok\nok " + std::to_string(W * H * 3) + "\nok\n";
    }
    // The table's other forms: id and inv, and none for a null, after
    // which the tables are ignored (one table for a grey image).
    std::string const greyFile = grey();
    script += "open " + file + " -1; Curves id inv id; raster " + path("forms.raw") + "; close\n";
    // The table behind none exists and is readable, yet must have no effect, as a later table has
    // none behind a null in the direct call.
    script += "open " + greyFile + " -1; Curves inv none " + c2 + "; raster " + path("grey.raw") + "; close\n";
    expectOut += "ok\nok\nok " + std::to_string(W * H * 3) + "\nok\n";
    expectOut += "ok\nok\nok " + std::to_string(W * H) + "\nok\n";
    std::string const scriptFile = path("adjust.rmhost");
    IgcFfTestKit::WriteAll(scriptFile, script);
    IgcFfTestKit::ToolResult const r =
        IgcFfTestKit::Run(std::string(BRM_RMHOST) + " --workers " + std::to_string(GetParam()) + " " + scriptFile);
    EXPECT_EQ(r.status, 0) << r.out;
    // The whole output is compared, so an extra message, a missing answer or a wrong byte count
    // fails even when the rasters are right.
    EXPECT_EQ(r.out, expectOut);
    for (Entry const& e : Entries()) {
        SCOPED_TRACE(e.label);
        long& v = open(file);
        e.a(v);
        std::string const got = IgcFfTestKit::ReadAll(path(std::string(e.label) + ".raw"));
        // The file is read as characters and copied into unsigned bytes, so values above 127
        // compare correctly.
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), Pixels(v));
        DeleteView(v);
    }
    // Tables built here to match the words id and inv of the script: entry i holds i in one and
    // 255 - i in the other.
    Curve id{}, inv{};
    for (int i = 0; i < 256; ++i) {
        id.t[i] = static_cast<unsigned char>(i);
        inv.t[i] = static_cast<unsigned char>(255 - i);
    }
    long& v = open(file);
    Curves(v, id.t, inv.t, id.t, nullptr);
    std::string const forms = IgcFfTestKit::ReadAll(path("forms.raw"));
    EXPECT_EQ(std::vector<uint8_t>(forms.begin(), forms.end()), Pixels(v));
    long& g = open(greyFile);
    // The inverse is unchanged by the mirroring done for grey images: entry 255 - i becomes 255 -
    // (255 - i) = i, which is the inverse again.
    Curves(g, inv.t, nullptr, nullptr, nullptr);
    std::string const greyGot = IgcFfTestKit::ReadAll(path("grey.raw"));
    EXPECT_EQ(std::vector<uint8_t>(greyGot.begin(), greyGot.end()), Pixels(g, 1));
}

// A setting the ops cannot use ends the script with the exception and the
// exit status of one.
TEST_P(BrmClientAdjust, RmhostReportsARefusedSettingAsAnException)
{
    std::string const file = image();
    // Each verb meets a different check: too few levels, six records, and a second record with
    // shadow and highlight both at 9.
    struct Case {
        char const* verb;
        char const* message;
    } const cases[] = {
        {"Posterize 1", "exception Unsupported: Posterize needs at least 2 levels\n"},
        {"Levels \"0,255,1,255,0;0,255,1,255,0;0,255,1,255,0;0,255,1,255,0;0,255,1,255,0;0,255,1,255,0\"",
         "exception Unsupported: Levels takes 1 to 5 records\n"},
        {"Levels \"0,255,1,255,0;9,9,1,255,0\"", "exception Unsupported: Levels record with equal shadow and highlight\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.verb);
        // The script is passed in single quotes, so the double quotes around the Levels records,
        // and the semicolons inside them, reach the program untouched by the shell.
        IgcFfTestKit::ToolResult const r = IgcFfTestKit::Run(std::string(BRM_RMHOST) + " --workers " +
                                                             std::to_string(GetParam()) + " -e 'open " + file +
                                                             " -1; " + c.verb + "; undolen'");
        EXPECT_EQ(r.status, 3);
        // The first ok answers the open. No answer to undolen follows the exception line, which
        // shows that the rest of the script was not run.
        EXPECT_EQ(r.out, std::string("ok\n") + c.message);
    }
}

BRM_CLIENT_WORKERS(BrmClientAdjust);

}  // namespace

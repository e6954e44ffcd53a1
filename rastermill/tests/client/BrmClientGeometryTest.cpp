// The geometry exports (crop, rotation, skew, mirror) and resolution and
// zoom: the affine settings each fills, the node it adds, its pixels
// against the same affine node applied to the image directly, and what the
// resolution functions leave in the history and the document.

#include "BrmClientViewKit.h"

#include "IgcMath/IgcMat3x2.h"
#include "ImfCore/ImfImage.h"
#include "ImfOp/ImfOp_Affine.h"
#include "ImfOp/ImfOp_AffineSpec.h"
#include "ImfView/ImfView.h"
#include "Irs/IrsPixelValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Call = std::function<void(long)>;

// Angles become radians in double as degrees * Pi / 180, and the matrix entries that follow are
// compared with EXPECT_EQ. Keep this order of operations and this precision, or the tests can fail
// by the last bit.
constexpr double Pi = 3.141592653589793;

// colorModel 0 selects the rgbColor member. Three components of 255 are expected to arrive as
// IrsPixelValue::White.
Brastomil::BoxBGColorModel Rgb(int r, int g, int b)
{
    Brastomil::BoxBGColorModel m{};
    m.colorModel = 0;
    m.BGColor.rgbColor = {r, g, b};
    return m;
}
// colorModel 1 selects the cmykColor member; the components are expected to arrive unscaled, so
// 10, 20, 30, 40 become those same four bytes.
Brastomil::BoxBGColorModel Cmyk(int c, int m, int y, int k)
{
    Brastomil::BoxBGColorModel b{};
    b.colorModel = 1;
    b.BGColor.cmykColor = {c, m, y, k};
    return b;
}
// Stands for a call without a background: the tests pass the models 2 and -1, neither of which
// selects a colour, and expect an empty pixel value for both.
Brastomil::BoxBGColorModel NoColour(int16_t model = 2)
{
    Brastomil::BoxBGColorModel b{};
    b.colorModel = model;
    // Garbage the function must not read.
    b.BGColor.cmykColor = {1000, -7, 300, 99};
    return b;
}

// Base fixture for the tests that compare a client call with the node it leaves on top of the
// image's history. The helpers that take a view handle are static, so lambdas without captures in
// the case tables can call them. The test parameter is a number of workers.
class BrmClientGeometry : public BrmClientViewTest {
protected:
    // Writes a TIFF whose samples vary with both x and y, so that a crop, turn or mirror changes
    // the bytes; pixel (2, 1) is 58, 47, 62. The dpi is pasted into the script as Python text,
    // which lets the two axes differ. The file name holds the size but not the dpi, so images of
    // one size with different resolutions share a name.
    std::string image(int w = 9, int h = 7, std::string const& dpi = "(300, 300)")
    {
        return py("rgb" + std::to_string(w) + "x" + std::to_string(h) + ".tif",
                  "im = Image.new('RGB', (" + std::to_string(w) + ", " + std::to_string(h) +
                      "))\n"
                      "im.putdata([((x * 29) % 256, (y * 37 + x * 5) % 256, (x * y * 11 + 40) % 256)"
                      " for y in range(" + std::to_string(h) + ") for x in range(" + std::to_string(w) +
                      ")])\n"
                      "im.save(P, dpi=" + dpi + ")\n");
    }
    static ImfImage& Img(long v) { return *Doc(v)->image(); }
    // Gives a borrowed pointer to the current node, or null after a recorded failure when the node
    // is of another class. It uses EXPECT because gtest's ASSERT macros need a function that
    // returns void.
    static ImfOp_Affine const* Top(long v)
    {
        auto const* op = dynamic_cast<ImfOp_Affine const*>(Img(v).node().get());
        EXPECT_NE(op, nullptr) << "the current node is not an affine node";
        return op;
    }
    // The current state's samples, the buffer generous for any pixel type.
    static std::vector<uint8_t> Raster(long v)
    {
        IgcXY const d = Img(v).node()->props().dim();
        // Sixteen bytes a pixel and sixteen more: 1024 for the 9 x 7 image, of which RGB fills
        // 189. The constant fill makes the unwritten tails of two buffers equal, so whole vectors
        // can be compared. A caller that looks at the samples themselves must cut the tail off
        // first.
        std::vector<uint8_t> out(size_t(d.x) * size_t(d.y) * 16 + 16, 0xCD);
        GetCurrentRasterData(v, out.data());
        return out;
    }
};

// Compares exactly, without a tolerance, so that a value meant to be snapped to a whole number
// fails if it is merely close to it.
void ExpectMat(IgcMat3x2 const& m, double a, double b, double c, double d, double e, double f)
{
    EXPECT_EQ(m.a, a);
    EXPECT_EQ(m.b, b);
    EXPECT_EQ(m.c, c);
    EXPECT_EQ(m.d, d);
    EXPECT_EQ(m.e, e);
    EXPECT_EQ(m.f, f);
}

// ---- crop

TEST_P(BrmClientGeometry, CropGivesTheRectangleFromTheImagesCorner)
{
    struct Case {
        char const* label;
        // The call takes top, left, bottom, right, while the rectangle is built from (x, y)
        // points: 10, 20, 110, 220 becomes (20, 10) to (220, 110). The empty case has top equal to
        // bottom and must still add its node, with a rectangle two wide and zero high.
        long top, left, bottom, right;
        IgcRect rect;
    } const cases[] = {
        {"as given", 10, 20, 110, 220, IgcRect(IgcXY(20, 10), IgcXY(220, 110))},
        {"top and bottom swapped", 110, 20, 10, 220, IgcRect(IgcXY(20, 10), IgcXY(220, 110))},
        {"left and right swapped", 10, 220, 110, 20, IgcRect(IgcXY(20, 10), IgcXY(220, 110))},
        {"empty", 3, 3, 3, 5, IgcRect(IgcXY(3, 3), IgcXY(5, 3))},
    };
    std::string const file = image(240, 120);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        long& v = open(file);
        // One step made and undone leaves something to redo. A redo length of 0 after the crop
        // then shows that the crop dropped it, and an undo length of 1 counts the crop alone.
        InvertStep(Img(v));
        Undo(v, 1);
        Crop(v, c.top, c.left, c.bottom, c.right);
        EXPECT_EQ(UndoLength(v), 1);
        EXPECT_EQ(Img(v).reapplyLen(), 0);
        // No name: the node answers with its class name.
        EXPECT_STREQ(Img(v).node()->name(), "ImfOp_Affine");
        if (ImfOp_Affine const* op = Top(v)) {
            ImfOp_AffineSpec const& s = op->spec();
            EXPECT_EQ(s.rect, c.rect);
            EXPECT_EQ(s.hasRect, 1);
            EXPECT_EQ(s.spareFlag, 0);
            EXPECT_EQ(s.mode, Irs::Lanczos2);
            EXPECT_TRUE(s.mat.isIdentity());
            EXPECT_EQ(s.background, IrsPixelValue());
        }
        DeleteView(v);
    }
}

TEST_P(BrmClientGeometry, CropCountsFromTheCurrentNodesPosition)
{
    long& v = open(image());
    // This reference keeps the opened image alive while the document holds another one; the last
    // line of the test puts it back.
    IgcSmartPointer<ImfImage> const kept = Doc(v)->image();
    IgcSmartPointer<ImfImage> const placed = ImfImage::Create(
        IrsPixelValue(IrsPixelType(Irs::RGB), 1, 2, 3, 0, 0), IgcRect(IgcXY(5, 7), IgcXY(40, 30)));
    Doc(v)->image(placed);
    ASSERT_EQ(placed->node()->props().position(), IgcXY(5, 7));
    // Coordinates count from the node's corner at (5, 7), not from the origin, so 0, 0, 10, 10
    // must give (5, 7) to (15, 17).
    Crop(v, 0, 0, 10, 10);
    if (ImfOp_Affine const* op = Top(v)) {
        EXPECT_EQ(op->spec().rect, IgcRect(IgcXY(5, 7), IgcXY(15, 17)));
    }
    Doc(v)->image(kept);
}

// ---- rotation and skew

TEST_P(BrmClientGeometry, RotateAndSkewFillTheirMatrix)
{
    // All six calls go to one view and stack up. Top reads the newest node, so each matrix must be
    // checked before the next call is made.
    long& v = open(image());
    Rotate(v, 90.0f, NoColour());
    // In double the cosine of 90 * Pi / 180 is about 6e-17, not 0. The exact comparison therefore
    // holds only if the function snaps nearly whole entries to integers.
    ExpectMat(Top(v)->spec().mat, 0, 1, -1, 0, 0, 0);
    Rotate(v, 180.0f, NoColour());
    ExpectMat(Top(v)->spec().mat, -1, 0, 0, -1, 0, 0);
    Rotate(v, 30.0f, NoColour());
    double const t = 30.0 * Pi / 180.0;
    ExpectMat(Top(v)->spec().mat, std::cos(t), std::sin(t), -std::sin(t), std::cos(t), 0, 0);
    // The other side of snapping: the cosine of 30 degrees, about 0.866, must stay as it is and
    // not become 1.
    EXPECT_NE(Top(v)->spec().mat.a, std::round(Top(v)->spec().mat.a));
    Skew(v, 45.0f, NoColour());
    ExpectMat(Top(v)->spec().mat, 1, 0, -1, 1, 0, 0);
    Skew(v, 30.0f, NoColour());
    ExpectMat(Top(v)->spec().mat, 1, 0, -std::tan(30.0 * Pi / 180.0), 1, 0, 0);
    Skew(v, -20.0f, NoColour());
    // The entry is minus the tangent, so a negative angle gives a positive one, here about 0.364.
    ExpectMat(Top(v)->spec().mat, 1, 0, -std::tan(double(-20.0f) * Pi / 180.0), 1, 0, 0);
    // Walks back from the newest node to the first. The bound must match the number of Rotate and
    // Skew calls above, since each pass undoes one of them.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        ImfNode const* n = Img(v).node().get();
        EXPECT_STREQ(n->name(), "ImfOp_Affine");
        auto const* op = dynamic_cast<ImfOp_Affine const*>(n);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->spec().mode, Irs::Lanczos2);
        EXPECT_EQ(op->spec().hasRect, 0);
        EXPECT_EQ(op->spec().spareFlag, 1);
        Undo(v, 1);
    }
}

TEST_P(BrmClientGeometry, TheBackgroundFollowsTheColourModel)
{
    struct Case {
        char const* label;
        Brastomil::BoxBGColorModel bg;
        Call check;
    };
    auto white = [](long v) { EXPECT_EQ(Top(v)->spec().background, IrsPixelValue::White); };
    // Two checks for an empty background: equal to a default pixel value, and without a pixel
    // type. Either fails if the unread components leak into the node.
    auto none = [](long v) {
        EXPECT_EQ(Top(v)->spec().background, IrsPixelValue());
        EXPECT_EQ(Top(v)->spec().background.pixelTypeId(), Irs::NoPixelTypeId);
    };
    // Looks at the parts of the value one by one: the type, the four bytes, no colour space
    // attached and no zero alpha. The const_cast serves reading alone; nothing is written through
    // the pointer.
    auto cmyk = [](long v) {
        IrsPixelValue const& b = Top(v)->spec().background;
        EXPECT_EQ(b.pixelTypeId(), Irs::CMYK);
        IgcUChar const* s = const_cast<IrsBufSolid&>(b.color()).c();
        EXPECT_EQ(std::vector<int>(s, s + 4), (std::vector<int>{10, 20, 30, 40}));
        EXPECT_EQ(b.colorSpace().get(), nullptr);
        EXPECT_FALSE(b.hasZeroAlpha());
    };
    auto red = [](long v) {
        EXPECT_EQ(Top(v)->spec().background, IrsPixelValue(IrsPixelType(Irs::RGB), 200, 10, 0, 0, 0));
    };
    Case const cases[] = {
        {"rgb white", Rgb(255, 255, 255), white}, {"rgb red", Rgb(200, 10, 0), red},
        {"cmyk", Cmyk(10, 20, 30, 40), cmyk},     {"model 2", NoColour(2), none},
        {"model -1", NoColour(-1), none},
    };
    long& v = open(image());
    // The cases share one view, and each adds two nodes. The check must run directly after its
    // call, before the next node covers the one it is about.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        Rotate(v, 30.0f, c.bg);
        c.check(v);
        Skew(v, 10.0f, c.bg);
        c.check(v);
    }
}

// ---- mirror

TEST_P(BrmClientGeometry, FlipAddsOneSymmetryNodePerFlag)
{
    struct Case {
        char const* label;
        // Any nonzero flag counts as set, which is why 7 and 255 appear beside 1. With both flags
        // the left-right mirror comes first and the top-bottom one lies above it.
        unsigned char h, v;
        std::vector<IgcMat3x2> mats;  // the first applied first
    } const cases[] = {
        {"both", 1, 1, {IgcMat3x2(-1, 0, 0, 1, 0, 0), IgcMat3x2(1, 0, 0, -1, 0, 0)}},
        {"left-right", 7, 0, {IgcMat3x2(-1, 0, 0, 1, 0, 0)}},
        {"top-bottom", 0, 255, {IgcMat3x2(1, 0, 0, -1, 0, 0)}},
        {"neither", 0, 0, {}},
    };
    std::string const file = image();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        long& v = open(file);
        ImfNode const* const before = Img(v).node().get();
        Flip(v, c.h, c.v);
        ASSERT_EQ(UndoLength(v), long(c.mats.size()));
        // The history is read from the top, so the matrices are compared from last to first, with
        // one undo for each. The test-then-decrement form keeps the unsigned index from wrapping,
        // and for the case without matrices the body never runs.
        for (size_t i = c.mats.size(); i-- > 0;) {
            EXPECT_STREQ(Img(v).node()->name(), "Image Symmetry");
            if (ImfOp_Affine const* op = Top(v)) {
                EXPECT_EQ(op->spec().mat, c.mats[i]);
                EXPECT_EQ(op->spec().mode, Irs::Bilinear);
                EXPECT_EQ(op->spec().hasRect, 0);
                EXPECT_EQ(op->spec().background, IrsPixelValue());
            }
            Undo(v, 1);
        }
        // Comparing addresses shows that undoing came back to the very node the view started with.
        // For the case without flags it shows that the call added nothing.
        EXPECT_EQ(Img(v).node().get(), before);
        DeleteView(v);
    }
}

// ---- what every geometry function shares

TEST_P(BrmClientGeometry, AnUndoneStepIsNeverReusedAndTheRedoListGoes)
{
    struct Case {
        char const* label;
        Call call;
    } const cases[] = {
        {"Rotate", [](long v) { Rotate(v, 90.0f, NoColour()); }},
        {"Skew", [](long v) { Skew(v, 10.0f, Rgb(1, 2, 3)); }},
        {"Crop", [](long v) { Crop(v, 1, 1, 5, 5); }},
        {"Flip", [](long v) { Flip(v, 1, 0); }},
    };
    std::string const file = image();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        long& v = open(file);
        c.call(v);
        // The smart pointer keeps the first node alive after its undo. Otherwise a new node could
        // be allocated at the freed address, and the comparison of pointers below would fail by
        // chance.
        IgcSmartPointer<ImfNode> const first = Img(v).node();
        InvertStep(Img(v));
        // Takes back both the inversion and the call, leaving an empty history with two steps to
        // redo. Repeating the same call must then make a new node and clear that list.
        Undo(v, 2);
        c.call(v);
        EXPECT_NE(Img(v).node().get(), first.get());
        EXPECT_EQ(UndoLength(v), 1);
        EXPECT_EQ(Img(v).reapplyLen(), 0);
        DeleteView(v);
    }
}

TEST_P(BrmClientGeometry, NeitherSuspensionNorTileSizePush)
{
    Call const calls[] = {
        [](long v) { Crop(v, 1, 1, 5, 5); },
        [](long v) { Rotate(v, 90.0f, NoColour()); },
        [](long v) { Skew(v, 10.0f, NoColour()); },
        [](long v) { Flip(v, 0, 1); },
    };
    long& v = open(image());
    { ImfViewRepairSuspend settle(View(v), ImfView::LevelNone); }
    for (Call const& c : calls) {
        {
            // The suspension is in force around the call, and the level is read before the block
            // ends. The function must leave both that level and the tile size of 64 as it found
            // them.
            ImfViewRepairSuspend outer(View(v), 5);
            ImfCore::TileSize_.store(64, std::memory_order_relaxed);
            c(v);
            EXPECT_EQ(View(v)->repairLevel(), ImfView::LevelNotice);
            EXPECT_EQ(ImfCore::TileSize_.load(), 64);
        }
        // Placed after the inner block so that the suspension has ended before the wait starts;
        // the next call then begins after this wait.
        View(v)->test_wait();
    }
    // One step from each of the four calls; the Flip sets a single flag, so it adds one node and
    // not two.
    EXPECT_EQ(UndoLength(v), 4);
}

TEST_P(BrmClientGeometry, EachFunctionGivesThePixelsOfItsAffineNodeAppliedDirectly)
{
    auto spec = [](IgcMat3x2 m, Irs::FilterId mode) {
        ImfOp_AffineSpec s;
        s.mat = m;
        s.mat.snapToInt(s.snapTolerance);
        s.mode = mode;
        return s;
    };
    ImfOp_AffineSpec crop = spec(IgcMat3x2(), Irs::Lanczos2);
    // The same rectangle as Crop(v, 1, 2, 6, 7) below, with top and left exchanged into x and y:
    // from (2, 1) to (7, 6).
    crop.rect = IgcRect(IgcXY(2, 1), IgcXY(7, 6));
    crop.hasRect = 1;
    crop.spareFlag = 0;
    double const t30 = 30.0 * Pi / 180.0;
    ImfOp_AffineSpec rotWhite = spec(IgcMat3x2(std::cos(t30), std::sin(t30), -std::sin(t30), std::cos(t30), 0, 0),
                                     Irs::Lanczos2);
    rotWhite.background = IrsPixelValue::White;
    struct Case {
        char const* label;
        Call call;
        // Nodes to apply in this order to the second view. The double mirror needs two, since Flip
        // adds a node for each flag.
        std::vector<ImfOp_AffineSpec> direct;
    } const cases[] = {
        {"Crop", [](long v) { Crop(v, 1, 2, 6, 7); }, {crop}},
        {"Rotate 90", [](long v) { Rotate(v, 90.0f, NoColour()); },
         {spec(IgcMat3x2(0, 1, -1, 0, 0, 0), Irs::Lanczos2)}},
        {"Rotate 30 on white", [](long v) { Rotate(v, 30.0f, Rgb(255, 255, 255)); }, {rotWhite}},
        {"Skew 20", [](long v) { Skew(v, 20.0f, NoColour()); },
         {spec(IgcMat3x2(1, 0, -std::tan(20.0 * Pi / 180.0), 1, 0, 0), Irs::Lanczos2)}},
        {"Flip both", [](long v) { Flip(v, 1, 1); },
         {spec(IgcMat3x2(-1, 0, 0, 1, 0, 0), Irs::Bilinear), spec(IgcMat3x2(1, 0, 0, -1, 0, 0), Irs::Bilinear)}},
    };
    std::string const file = image();
    long& v0 = open(file);
    // Pixels before any edit. Without the comparison against them, a call and a direct node that
    // both did nothing would agree and pass.
    std::vector<uint8_t> const original = Raster(v0);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        long& v = open(file);
        long& d = open(file);
        c.call(v);
        for (ImfOp_AffineSpec const& s : c.direct) {
            ImfOp_Affine::Ptr const node = ImfOp_Affine::Create(s);
            Img(d).apply(node.get(), nullptr);
        }
        EXPECT_EQ(Img(v).node()->props().dim(), Img(d).node()->props().dim());
        std::vector<uint8_t> const got = Raster(v);
        EXPECT_EQ(got, Raster(d));
        EXPECT_NE(got, original);
        DeleteView(v);
        DeleteView(d);
    }
}

// ---- the current state's raster

// A rotation makes the state larger than the image as opened: the query
// gives the current size, a block of its byte count takes the copy exactly
// (on the heap, where the sanitizer sees past its end), and the checked
// form refuses a block one byte short, or of the original's count, and
// writes nothing into it.
TEST_P(BrmClientGeometry, TheCurrentRasterQuerySizesTheBlockAfterARotation)
{
    long& v = open(image(40, 25));
    Brastomil::CurrentRasterInfo const before = GetCurrentRasterInfo(v);
    EXPECT_EQ(before.width, 40);
    EXPECT_EQ(before.height, 25);
    EXPECT_EQ(before.bytesPerPixel, 3);
    EXPECT_EQ(before.byteCount, 40 * 25 * 3);
    Rotate(v, 30.0f, Rgb(255, 255, 255));
    Brastomil::CurrentRasterInfo const c = GetCurrentRasterInfo(v);
    // The bounding box of the turned rectangle.
    double const t = 30.0 * Pi / 180.0;
    // For 40 x 25 turned by 30 degrees this is about 47.1 by 41.7. The tolerance of two pixels
    // leaves room for the way the box is rounded to whole pixels.
    EXPECT_NEAR(c.width, 40 * std::cos(t) + 25 * std::sin(t), 2.0);
    EXPECT_NEAR(c.height, 40 * std::sin(t) + 25 * std::cos(t), 2.0);
    EXPECT_EQ(c.bytesPerPixel, 3);
    EXPECT_EQ(c.byteCount, int64_t(c.width) * c.height * 3);
    EXPECT_EQ(GetOriginalWidthHeight(v).imageWidth, 40);  // still the image as opened

    std::vector<uint8_t> exact(size_t(c.byteCount));
    GetCurrentRasterData(v, exact.data());
    // The corner lies outside the turned image: the white background.
    EXPECT_EQ(std::vector<uint8_t>(exact.begin(), exact.begin() + 3), std::vector<uint8_t>(3, 255));
    std::vector<uint8_t> checked(size_t(c.byteCount));
    EXPECT_EQ(GetCurrentRasterDataChecked(v, checked.data(), c.byteCount), 0);
    EXPECT_EQ(checked, exact);
    // The second size is 3000, the count for the image as opened: a host that allocated its block
    // before the rotation would pass it. The result must be -10 and the 0xCD fill must be intact.
    for (int64_t const size : {c.byteCount - 1, before.byteCount}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> small(size_t(size), 0xCD);
        EXPECT_EQ(GetCurrentRasterDataChecked(v, small.data(), size), -10);
        EXPECT_EQ(small, std::vector<uint8_t>(size_t(size), 0xCD));
    }
}

// ---- resolution and zoom

struct Resampled {
    // The expected scale factors along x and y, the filter, and the one resolution the result must
    // report for both axes.
    double sx, sy;
    Irs::FilterId mode;
    double dpi;
};

// Adds the resampling check to the helpers of the geometry fixture. The tests belonging to the
// base suite do not run again under this one.
class BrmClientResolution : public BrmClientGeometry {
protected:
    // The resampling node on top: unnamed, one more step, nothing to redo.
    void expectResampled(long v, Resampled const& r)
    {
        EXPECT_STREQ(Img(v).node()->name(), "ImfOp_Affine");
        EXPECT_EQ(Img(v).reapplyLen(), 0);
        if (ImfOp_Affine const* op = Top(v)) {
            ExpectMat(op->spec().mat, r.sx, 0, 0, r.sy, 0, 0);
            EXPECT_EQ(op->spec().mode, r.mode);
            EXPECT_EQ(op->spec().hasRect, 0);
            EXPECT_EQ(op->props().dpi(), IgcFXY(r.dpi, r.dpi));
        }
    }
};

TEST_P(BrmClientResolution, ApplyResolutionNeverResamplesAboveTheFilesResolution)
{
    struct Case {
        char const* label;
        std::string dpi;
        // On each axis the factor is the target over the file's resolution. Below both resolutions
        // the target is the one asked for, so 100 gives 100/300 and 100/150 with Bilinear. In the
        // other cases it is the larger file resolution with Lanczos3: 200 on 300 x 150 aims at 300
        // and gives 1 and 2.
        double resolution;
        Resampled want;
    } const cases[] = {
        {"150 on 300", "(300, 300)", 150, {0.5, 0.5, Irs::Bilinear, 150}},
        {"600 on 300", "(300, 300)", 600, {1, 1, Irs::Lanczos3, 300}},
        {"300 on 300", "(300, 300)", 300, {1, 1, Irs::Lanczos3, 300}},
        {"200 on 300 x 150", "(300, 150)", 200, {1, 2, Irs::Lanczos3, 300}},
        {"100 on 300 x 150", "(300, 150)", 100, {100.0 / 300, 100.0 / 150, Irs::Bilinear, 100}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        long& v = open(image(12, 10, c.dpi));
        InvertStep(Img(v));
        Undo(v, 1);
        ApplyResolution(v, c.resolution);
        EXPECT_EQ(UndoLength(v), 1);
        expectResampled(v, c.want);
        DeleteView(v);
    }
}

TEST_P(BrmClientResolution, SetImageScaleTakesItsFactorsByTheHorizontalResolution)
{
    struct Case {
        char const* label;
        // With a positive resolution the factors are multiplied by resolution / 300: 2 and 3 at
        // 150 give 1 and 1.5. A resolution of -1 keeps the factors and the 300. The filter follows
        // the resolution, not the factors: 300 and 600 give Lanczos3, while 150 and -1 give
        // Bilinear even where the image grows.
        double x, y, resolution;
        Resampled want;
    } const cases[] = {
        {"0.5 0.5 -1", 0.5, 0.5, -1, {0.5, 0.5, Irs::Bilinear, 300}},
        {"1 1 -1", 1, 1, -1, {1, 1, Irs::Bilinear, 300}},
        {"1 1 600", 1, 1, 600, {2, 2, Irs::Lanczos3, 600}},
        {"2 0.5 -1", 2, 0.5, -1, {2, 0.5, Irs::Bilinear, 300}},
        {"2 3 150", 2, 3, 150, {1, 1.5, Irs::Bilinear, 150}},
        {"2 3 300", 2, 3, 300, {2, 3, Irs::Lanczos3, 300}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        // Another vertical resolution does not enter.
        long& v = open(image(12, 10, "(300, 100)"));
        SetImageScale(v, c.x, c.y, c.resolution);
        EXPECT_EQ(UndoLength(v), 1);
        expectResampled(v, c.want);
        DeleteView(v);
    }
}

TEST_P(BrmClientResolution, TheResampledPixelsAreThoseOfTheScalingAppliedDirectly)
{
    std::string const file = image(12, 10);
    long& v = open(file);
    long& d = open(file);
    ApplyResolution(v, 150);
    ImfOp_AffineSpec s;
    // 150 on a 300 dpi file is a factor of 0.5, so 12 x 10 becomes 6 x 5. The other fields stay at
    // the defaults of the spec, and the pixels must still agree.
    s.mat = IgcMat3x2(0.5, 0, 0, 0.5, 0, 0);
    ImfOp_Affine::Ptr const node = ImfOp_Affine::Create(s);
    Img(d).apply(node.get(), nullptr);
    EXPECT_EQ(Img(v).node()->props().dim(), IgcXY(6, 5));
    EXPECT_EQ(Raster(v), Raster(d));
}

// Taps beyond the image's edge read the edge: a uniform image stays uniform
// at any scale, with no frame of the background.
TEST_P(BrmClientResolution, AUniformImageStaysUniformAtAnyScale)
{
    std::string const file = py("black50.tif", "im = Image.new('RGB', (50, 50))\nim.save(P, dpi=(72, 72))\n");
    // Factors on both sides of 1, some of which give no whole size: 50 * 0.37 is 18.5, while 0.5
    // and 2.0 give 25 and 100.
    for (double s : {0.9, 0.6, 1.5, 0.37, 2.3, 0.5, 2.0}) {
        SCOPED_TRACE(s);
        long& v = open(file);
        SetImageScale(v, s, s, -1);
        IgcXY const d = Img(v).node()->props().dim();
        std::vector<uint8_t> r = Raster(v);
        // Raster pads its buffer with 0xCD. The padding has to go before the count, or it would be
        // taken for lit samples.
        r.resize(size_t(d.x) * size_t(d.y) * 3);
        size_t const lit = size_t(std::count_if(r.begin(), r.end(), [](uint8_t x) { return x != 0; }));
        EXPECT_EQ(lit, 0u) << d.x << " x " << d.y;
        DeleteView(v);
    }
}

// The background still shows where the turned image does not reach: the
// corners of a rotation; inside, the image's own samples.
TEST_P(BrmClientGeometry, ARotationShowsTheBackgroundOnlyBeyondTheImage)
{
    std::string const file = py("black40.tif", "im = Image.new('RGB', (40, 40))\nim.save(P, dpi=(72, 72))\n");
    long& v = open(file);
    Rotate(v, 30.0f, Rgb(255, 255, 255));
    IgcXY const d = Img(v).node()->props().dim();
    std::vector<uint8_t> const r = Raster(v);
    // Reads the first of the three samples of a pixel, which is enough because the image and the
    // background are both grey.
    auto at = [&](int x, int y) { return r[(size_t(y) * size_t(d.x) + size_t(x)) * 3]; };
    for (auto [x, y] : {std::pair{0, 0}, {d.x - 1, 0}, {0, d.y - 1}, {d.x - 1, d.y - 1}})
        EXPECT_EQ(at(x, y), 255) << x << "," << y;
    // Every pixel whose centre lies more than a pixel inside the square
    // turned either way is the image's black.
    double const c = std::cos(30.0 * Pi / 180.0), s = std::sin(30.0 * Pi / 180.0);
    // Turns a point measured from the centre into the axes of the square, whose half side is 20;
    // the limit of 19 keeps clear of the blended edge. With the sine of 30 degrees, (18, 0)
    // becomes about (15.6, -9) and counts as inside. Passing the sine with either sign makes the
    // check independent of the direction of the turn.
    auto inside = [&](double px, double py, double sn) {
        return std::fabs(px * c + py * sn) < 19.0 && std::fabs(-px * sn + py * c) < 19.0;
    };
    for (int y = 0; y < d.y; ++y)
        for (int x = 0; x < d.x; ++x) {
            // The half moves from the pixel's corner to its centre, and subtracting half the size
            // puts the origin in the middle of the box.
            double const px = x + 0.5 - d.x / 2.0, py = y + 0.5 - d.y / 2.0;
            if (inside(px, py, s) && inside(px, py, -s)) {
                ASSERT_EQ(at(x, y), 0) << x << "," << y;
            }
        }
}

TEST_P(BrmClientResolution, GetBoundingRectMeasuresAndLeavesTheStepToRedo)
{
    long& v = open(image(1000, 800));
    IgcSmartPointer<ImfNode> const before = Img(v).node();
    InvertStep(Img(v));
    Undo(v, 1);
    Brastomil::ImageBoundRect const r = GetBoundingRect(v, 600);
    EXPECT_EQ(r.xStart, 0);
    EXPECT_EQ(r.yStart, 0);
    // The measure is the size times 600 / 300, so it may exceed the image as opened: 1000 x 800
    // gives 2000 x 1600.
    EXPECT_EQ(r.xEnd, 2000);
    EXPECT_EQ(r.yEnd, 1600);
    EXPECT_EQ(Img(v).node().get(), before.get());
    EXPECT_EQ(UndoLength(v), 0);
    // The redo list is that one resampling step now.
    EXPECT_EQ(Img(v).reapplyLen(), 1);
    EXPECT_TRUE(View(v)->repairIsOn());
    Redo(v, 1);
    EXPECT_EQ(UndoLength(v), 1);
    // The step left to redo is held to the file's resolution although the measure was not: it
    // scales by 1 at 300 dpi. The measures below therefore still start from 1000 x 800.
    expectResampled(v, {1, 1, Irs::Lanczos3, 300});

    Brastomil::ImageBoundRect const half = GetBoundingRect(v, 150);
    EXPECT_EQ(half.xEnd, 500);
    EXPECT_EQ(half.yEnd, 400);
    // Above 32767 the 16-bit fields hold the largest they can.
    Brastomil::ImageBoundRect const big = GetBoundingRect(v, 12000);
    EXPECT_EQ(big.xEnd, 32767);
    EXPECT_EQ(big.yEnd, 32000);
    Brastomil::ImageBoundRect const bigger = GetBoundingRect(v, 30000);
    EXPECT_EQ(bigger.xEnd, 32767);
    EXPECT_EQ(bigger.yEnd, 32767);
    EXPECT_EQ(bigger.xStart, 0);
}

TEST_P(BrmClientResolution, ApplyZoomChangesOnlyTheDocumentsScale)
{
    struct Case {
        // tileScale is the resolution over 300, at most 1; scale is the next power of two not
        // below it, so 1/3 gives 0.5 and 0.1 gives 0.125. The scaled rectangle follows scale and
        // drops fractions: 30 * 0.125 is 3.75 and gives 3.
        double resolution, tileScale, scale;
        IgcRect scaled;
    } const cases[] = {
        {150, 0.5, 0.5, IgcRect(IgcXY(0, 0), IgcXY(20, 15))},
        {100, 1.0 / 3.0, 0.5, IgcRect(IgcXY(0, 0), IgcXY(20, 15))},
        {1000, 1.0, 1.0, IgcRect(IgcXY(0, 0), IgcXY(40, 30))},
        {30, 0.1, 0.125, IgcRect(IgcXY(0, 0), IgcXY(5, 3))},
    };
    // One view serves all cases, which shows that a zoom replaces the last one instead of
    // multiplying with it: 1000 after 100 gives a scale of 1.
    long& v = open(image(40, 30));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.resolution);
        IgcSmartPointer<ImfNode> const before = Img(v).node();
        EXPECT_EQ(ApplyZoom(v, c.resolution), 0);
        EXPECT_EQ(Doc(v)->GetTileScaleFactor(), c.tileScale);
        EXPECT_EQ(Doc(v)->GetScaleFactor(), c.scale);
        EXPECT_EQ(Doc(v)->GetImageScaledRect(), c.scaled);
        EXPECT_EQ(View(v)->scale(), c.scale);
        EXPECT_EQ(Img(v).node().get(), before.get());
        EXPECT_EQ(UndoLength(v), 0);
    }
}

// ---- the host program

// rmhost applies each geometry and resolution verb, with the arguments of
// the in-process call, to a view of its own and writes the current raster.
TEST_P(BrmClientResolution, RmhostVerbsGiveTheRasterOfTheInProcessCalls)
{
    struct Case {
        char const* label;
        // The verb line and the call must carry the same arguments, since the two rasters are
        // compared byte for byte.
        char const* verb;
        Call call;
    } const cases[] = {
        {"crop", "Crop 1 2 6 7", [](long v) { Crop(v, 1, 2, 6, 7); }},
        {"rotate", "Rotate 90 none", [](long v) { Rotate(v, 90.0f, NoColour()); }},
        {"rotate-white", "Rotate 30 rgb:255,255,255", [](long v) { Rotate(v, 30.0f, Rgb(255, 255, 255)); }},
        {"rotate-cmyk", "Rotate -15 cmyk:0,255,0,0", [](long v) { Rotate(v, -15.0f, Cmyk(0, 255, 0, 0)); }},
        {"skew", "Skew 20 rgb:0,0,255", [](long v) { Skew(v, 20.0f, Rgb(0, 0, 255)); }},
        {"flip", "Flip 1 1", [](long v) { Flip(v, 1, 1); }},
        {"flip-h", "Flip 1 0", [](long v) { Flip(v, 1, 0); }},
        {"resolution", "ApplyResolution 150", [](long v) { ApplyResolution(v, 150); }},
        {"scale", "SetImageScale 2 1.5 -1", [](long v) { SetImageScale(v, 2, 1.5, -1); }},
    };
    std::string const file = image(12, 10);
    std::string script, expectOut;
    std::vector<size_t> sizes;
    for (Case const& c : cases) {
        // This first pass runs the calls to learn the byte count that the script must name for its
        // raster command; the pixels are compared after the host has run.
        long& v = open(file);
        c.call(v);
        // The host's count: the current size and pixel type (a rotation
        // may add alpha).
        IgcXY const d = Img(v).node()->props().dim();
        // Bits are rounded up to whole bytes: 24 bits give 3 and 32 give 4.
        size_t const bpp = size_t(Irs::BitsOf(Img(v).node()->props().pixelType().id()) + 7) / 8;
        sizes.push_back(size_t(d.x) * size_t(d.y) * bpp);
        DeleteView(v);
        script += std::string("open ") + file + " -1; " + c.verb + "; raster " + path(std::string(c.label) + ".raw") +
                  " " + std::to_string(sizes.back()) + "; close\n";
        // One line for each of the four commands on a script line: open, the verb, raster with its
        // byte count, and close.
        expectOut += "ok\nok\nok " + std::to_string(sizes.back()) + "\nok\n";
    }
    // The two measures print their results.
    script += "open " + file + " -1; GetBoundingRect 600; ApplyZoom 150; undolen; close\n";
    // 12 x 10 measured at 600 on 300 dpi gives 24 x 20. ApplyZoom prints its result 0, and the
    // undo length is 0 because neither command leaves a step in the history.
    expectOut += "ok\nok 0 0 24 20\nok 0\nok 0\nok\n";
    std::string const scriptFile = path("geometry.rmhost");
    IgcFfTestKit::WriteAll(scriptFile, script);
    IgcFfTestKit::ToolResult const r =
        IgcFfTestKit::Run(std::string(BRM_RMHOST) + " --workers " + std::to_string(GetParam()) + " " + scriptFile);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, expectOut);
    // Repeats each call on a fresh view and compares its raster with the file the host wrote under
    // the same label.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].label);
        long& v = open(file);
        cases[i].call(v);
        std::string const got = IgcFfTestKit::ReadAll(path(std::string(cases[i].label) + ".raw"));
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), CurrentRaster(v, sizes[i]));
        DeleteView(v);
    }
}

// A suite written with TEST_P runs only once it is instantiated, so the derived fixture needs a
// line of its own.
BRM_CLIENT_WORKERS(BrmClientGeometry);
BRM_CLIENT_WORKERS(BrmClientResolution);

}  // namespace

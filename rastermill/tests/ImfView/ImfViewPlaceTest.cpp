// Placing a view: the scale bounds, the layer geometry, what a change of
// scale, a resize and a move keep and damage, zooming around a pivot and the
// view's own change notice; then the image's change notices, trashed window
// areas and the colour settings.

#include "ImfView/ImfView.h"

#include "BufUpdateRecorder.h"
#include "ImfGroupTestKit.h"
#include "TestView.h"

#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfTileAddrSpatialHotlist.h"
#include "Irs/Vcc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

using namespace ImfGroupTest;

namespace {

// The second corner is exclusive, so R(10, 10, 11, 11) names the single pixel (10, 10). The
// expected damage areas below depend on this half-open reading.
IgcRect R(int x0, int y0, int x1, int y1) { return IgcRect::FromCorners(IgcXY(x0, y0), IgcXY(x1, y1)); }
IgcRectArea A(int x0, int y0, int x1, int y1) { return IgcRectArea(R(x0, y0, x1, y1)); }

// A key is the path of child indices from the group downwards, added one by one at the tail.
// Key({1}) therefore names the second child of the outermost group.
struct Key : ImfLayerKey {
    Key(std::initializer_list<int> indices)
    {
        for (int i : indices)
            addTail(i);
    }
};

// Expected log lines are built through the value's own operator<<, so tests that compare against
// the view's log do not spell out a rectangle's printed form by hand.
template <class T>
std::string Text(T const& v)
{
    std::ostringstream os;
    os << v;
    return os.str();
}

// The notice goes out through the image, so the view gets it as a receiver and not by a direct
// call. The parameter on names the receiver on whose behalf the change is made; null means
// nobody's.
void Notify(ImfImage::Ptr const& img, IgcRectArea const& area, IgcReceiver* on = nullptr,
            ImfMsgNotifyDelta::OpType op = ImfMsgNotifyDelta::OpApply)
{
    img->notifyDelta(ImfMsgNotifyDelta(img.get(), area, on, op));
}

// Three plain layers in a group; with key (1) all three view layers are used
// and the Edit layer is no proxy.
struct Split {
    // The member initialiser of group has run before this body, so the image is ready here. The
    // image has to be set before the Edit layer is chosen, because the key is a path into that
    // image.
    explicit Split(TestView& v)
    {
        v.image(group, nullptr);
        v.groupEditLayer(Key({1}));
    }
    ImfImage::Ptr group = GroupImage({Layer(Img(IgcXY(100, 100))), Layer(Img(IgcXY(100, 100))),
                                      Layer(Img(IgcXY(100, 100)))});
};

// With a proxy Edit layer, X_delta() is the same object as the Edit layer's damaged area;
// otherwise the two are separate. Clearing the pending area and all three layers covers both
// arrangements.
void ClearAllDamage(ImfView& v)
{
    v.X_delta() = IgcRectArea();
    for (ImfView_Layer* l : {&v.underLayer(), &v.editLayer(), &v.overLayer()})
        l->damaged = IgcRectArea();
}

}  // namespace

// ---- scale and geometry ------------------------------------------------------------------

TEST(ImfViewPlace, TheScaleIsClampedIntoItsBounds)
{
    // NaN compares false with every number, so it tests the order and form of the comparisons in
    // the clamp. The rows expect it to end at the lower bound, or at the upper one when the bounds
    // are crossed.
    double const nan = std::nan("");
    struct Row {
        double mn, mx, s, want;
    } const rows[] = {
        {0.0009765625, 64.0, 0.0001, 0.0009765625},
        {0.0009765625, 64.0, nan, 0.0009765625},
        {0.0009765625, 64.0, 100.0, 64.0},
        {0.0009765625, 64.0, 0.5, 0.5},
        // The lower bound above the upper: every call ends at the upper one.
        {2.0, 1.0, 0.5, 1.0},
        {2.0, 1.0, 5.0, 1.0},
        {2.0, 1.0, nan, 1.0},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(testing::Message() << r.mn << " " << r.mx << " " << r.s);
        TestView v;
        // Both bounds are set before the placement, so the requested scale meets them in that one
        // call. With crossed bounds 2 and 1, a request of 0.5 is raised to 2 and then cut to 1.
        v.scaleMin(r.mn);
        v.scaleMax(r.mx);
        v.view(R(0, 0, 10, 10), r.s, IgcXY(0, 0));
        EXPECT_EQ(v.scale(), r.want);
    }
}

TEST(ImfViewPlace, AboveOneTheLayersStayAtScaleOneWithoutUpsampling)
{
    // This switch is a static of ImfCore, shared by every view in the process, and is set before
    // the view works out its layer scale.
    ImfCore::SupportUpsampling_.store(0);
    TestView v;
    v.view(R(0, 0, 101, 51), 2.5, IgcXY(5, 7));
    EXPECT_EQ(v.layerScale(), 1.0);
    EXPECT_EQ(v.layerRelS(), 2);
    // The window size is divided by layerRelS and rounded up, so partly covered layer pixels still
    // exist: 101 / 2 gives 51 and 51 / 2 gives 26. The focus is a point and rounds down: (5, 7)
    // becomes (2, 3).
    EXPECT_EQ(v.layerRect(), R(0, 0, 51, 26));
    EXPECT_EQ(v.focus(), IgcXY(5, 7));
    EXPECT_EQ(v.layerFocus(), IgcXY(2, 3));
}

TEST(ImfViewPlace, TheImageHearsWhichTilesAreWanted)
{
    TestView v;
    ImfImage::Ptr const img = Img(IgcXY(100, 100));
    v.image(img, nullptr);
    // Setting the image may already have left entries in the hotlist, so the test measures the
    // increase from here and not the absolute count.
    int const before = img->hotlist().count();
    v.view(R(0, 0, 20, 20), 0.1);
    EXPECT_GT(img->hotlist().count(), before);
    // The tiles of that rectangle at that scale, nothing else.
    ImfImage::Ptr const same = Img(IgcXY(100, 100));
    // A second image of the same size is touched directly with the same rectangle and scale. It
    // serves as the reference for how many entries the view's call should have added and for one
    // entry that must be among them.
    same->touch(R(0, 0, 20, 20), 0.1);
    EXPECT_EQ(img->hotlist().count() - before, same->hotlist().count());
    ImfTAS_Hotlist const* const want = same->hotlist().first();
    ASSERT_NE(want, nullptr);
    EXPECT_TRUE(img->hotlist().contains(*want));
}

// ---- what a placement keeps and damages --------------------------------------------------

TEST(ImfViewPlace, AScaleChangeOrASizeAndCornerChangeResetsEverything)
{
    // Each row breaks one condition for keeping pixels. The first changes only the scale; the
    // second keeps the scale but moves the corner by (5, 5) and also changes the size from 40 x 30
    // to 45 x 30.
    struct Row {
        char const* what;
        IgcRect to;
        double scale;
        IgcRectArea whole;
    } const rows[] = {
        {"scale", R(0, 0, 40, 30), 0.5, A(0, 0, 40, 30)},
        {"size and corner", R(5, 5, 50, 35), 1.0, A(5, 5, 50, 35)},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.what);
        TestView v;
        v.view(R(0, 0, 40, 30), 1.0);
        Split s(v);
        // Setting up the view and the split leaves damage and log entries of its own. Both are
        // cleared so that the checks see only the second placement.
        ClearAllDamage(v);
        v.clearLog();
        v.view(r.to, r.scale);
        EXPECT_EQ(v.X_delta(), r.whole);
        EXPECT_EQ(v.underLayer().damaged, r.whole);
        EXPECT_EQ(v.editLayer().damaged, r.whole);
        EXPECT_EQ(v.overLayer().damaged, r.whole);
        for (ImfView_Layer* l : {&v.underLayer(), &v.editLayer(), &v.overLayer()})
            EXPECT_EQ(l->ras().rect(), r.whole.rect()) << l->layerName();
        EXPECT_EQ(v.calls("viewChanged_"), 1);
        // The client is told the placement that was left, not the new one: in the second row the
        // view already lies at (5, 5)-(50, 35) while the notice still carries (0, 0)-(40, 30) and
        // scale 1.
        EXPECT_EQ(v.log().back(), "viewChanged_ " + Text(R(0, 0, 40, 30)) + " 1 -");
    }
}

TEST(ImfViewPlace, GrowingKeepsThePixelsAndDamagesOnlyTheNewPart)
{
    TestView v;
    v.view(R(0, 0, 100, 100), 1.0);
    Split s(v);
    IrsRas under = v.underLayer().ras();
    // One marked pixel stands for the old contents. If growing rebuilt the layer without copying,
    // its value would be gone at the check below.
    under.fill(R(10, 10, 11, 11), 1, 2, 3, 0, 0);
    under.alphaFill(under.rect(), 255);
    ClearAllDamage(v);

    v.view(R(0, 0, 150, 100), 1.0);
    EXPECT_EQ(v.X_delta(), A(100, 0, 150, 100));
    EXPECT_EQ(v.underLayer().damaged, A(100, 0, 150, 100));
    EXPECT_EQ(v.editLayer().damaged, A(100, 0, 150, 100));
    EXPECT_EQ(v.underLayer().ras().rect(), R(0, 0, 150, 100));
    // The raster is fetched from the layer again, because growing gave the layer a raster with a
    // wider rectangle than the one behind the handle taken earlier.
    EXPECT_EQ(v.underLayer().ras().pixelValue(IgcUnitSquare(10, 10)),
              IrsPixelValue(IrsPixelType(Irs::BGR), 1, 2, 3, 0, 0));

    // Shrinking adds nothing.
    ClearAllDamage(v);
    v.view(R(0, 0, 60, 100), 1.0);
    EXPECT_TRUE(v.X_delta().isEmpty());
    EXPECT_TRUE(v.underLayer().damaged.isEmpty());
    EXPECT_EQ(v.underLayer().ras().pixelValue(IgcUnitSquare(10, 10)),
              IrsPixelValue(IrsPixelType(Irs::BGR), 1, 2, 3, 0, 0));
}

TEST(ImfViewPlace, GrowingAtRelSTwoDamagesTheLayerPixelsTouched)
{
    TestView v;
    v.view(R(0, 0, 10, 10), 2.0);
    ASSERT_EQ(v.layerRelS(), 2);
    v.image(Img(IgcXY(100, 100)), nullptr);
    ClearAllDamage(v);
    // The layer is 10 / 2 = 5 pixels wide before and 13 / 2 rounded up = 7 after, so layer columns
    // 5 and 6 are new. The height stays at 5 layer pixels.
    v.view(R(0, 0, 13, 10), 2.0);
    EXPECT_EQ(v.X_delta(), A(5, 0, 7, 5));
}

TEST(ImfViewPlace, AMoveDamagesWhereTheImageIsAndWhereItWas)
{
    TestView v;
    BufUpdateRecorder ear;
    v.attachReceiver(&ear);
    v.view(R(0, 0, 200, 200), 1.0);
    v.image(Img(IgcXY(100, 100)), nullptr);
    ASSERT_TRUE(v.editLayer().isProxy());
    ClearAllDamage(v);
    ear.clear();

    v.view(R(50, 0, 250, 200), 1.0);
    // Buffers are relabelled on a move, not redrawn. The image now covers x 50 to 100 of the view,
    // while its old pixels, once at 0 to 100, now carry the labels 50 to 150. The union of both
    // must be repaired, or stale image pixels would remain on the right.
    EXPECT_EQ(v.X_delta(), A(50, 0, 150, 100));
    std::vector<BufUpdateRecorder::Entry> const heard = ear.log();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].sender, static_cast<IgcSender const*>(&v));
    // Receivers are told about the whole new rectangle, which is wider than the pending area,
    // because every pixel has a new label.
    EXPECT_EQ(heard[0].area, A(50, 0, 250, 200));
    EXPECT_EQ(heard[0].updateCode, 3);
    EXPECT_EQ(heard[0].secondCode, 0);
    // The recorder is declared after the view and so is destroyed before it. Detaching here ends
    // the connection while both objects exist.
    v.detachAndAwait(&ear);
}

TEST(ImfViewPlace, TheSamePlacementAgainDamagesTheImagePartAndTellsReceivers)
{
    TestView v;
    BufUpdateRecorder ear;
    v.attachReceiver(&ear);
    v.view(R(20, 20, 200, 200), 1.0);
    v.image(Img(IgcXY(100, 100)), nullptr);
    ClearAllDamage(v);
    ear.clear();
    v.view(R(20, 20, 200, 200), 1.0);
    // Without a shift there is no old position to cover, so the damage is just the view rectangle
    // cut to the image: (20, 20)-(200, 200) with (0, 0)-(100, 100) gives (20, 20)-(100, 100).
    EXPECT_EQ(v.X_delta(), A(20, 20, 100, 100));
    ASSERT_EQ(ear.log().size(), 1u);
    EXPECT_EQ(ear.log()[0].updateCode, 3);
    v.detachAndAwait(&ear);
}

TEST(ImfViewPlace, AMoveTheClientTakesOverLeavesNoPendingDamage)
{
    // The fields are: whether the layers are split, what the client answers to viewChanged_,
    // whether damage stays in X_delta(), and whether the layers hold damage of their own. A client
    // that answers true takes over only the pending part; split layers must still be repaired.
    struct Row {
        bool split;
        bool answer;
        bool pending;
        bool layers;
    } const rows[] = {
        {false, false, true, false},
        {false, true, false, false},
        {true, false, true, true},
        {true, true, false, true},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(testing::Message() << r.split << r.answer);
        TestView v;
        BufUpdateRecorder ear;
        v.attachReceiver(&ear);
        v.view(R(0, 0, 200, 200), 1.0);
        ImfImage::Ptr const img = Img(IgcXY(100, 100));
        // The optional builds the split only in the rows that need it, yet keeps its group alive
        // until the row ends and not just inside the if.
        std::optional<Split> s;
        if (r.split)
            s.emplace(v);
        else
            v.image(img, nullptr);
        ASSERT_EQ(v.editLayer().isProxy(), !r.split);
        ClearAllDamage(v);
        ear.clear();
        // The answer is set after the setup, so it applies to the move under test and not to the
        // placement before it.
        v.viewChangedAnswer = r.answer;

        v.viewMove(IgcXY(50, 0));
        EXPECT_EQ(v.X_delta().isEmpty(), !r.pending);
        EXPECT_EQ(ear.log().size(), r.answer ? 0u : 1u);
        if (r.pending) {
            EXPECT_EQ(v.X_delta(), A(50, 0, 150, 100));
        }
        EXPECT_EQ(v.underLayer().damaged.isEmpty(), !r.layers);
        // In the proxy rows the Edit layer's damage is the pending area itself, so it is present
        // exactly when the damage is pending. In the split rows it is the layer's own and stays
        // even if the client took the move over.
        EXPECT_EQ(v.editLayer().damaged == A(50, 0, 150, 100), r.layers || r.pending);
        v.detachAndAwait(&ear);
    }
}

TEST(ImfViewPlace, AMoveWithoutAnImageDamagesNoImage)
{
    TestView v;
    BufUpdateRecorder ear;
    v.attachReceiver(&ear);
    v.view(R(0, 0, 50, 50), 1.0);
    ClearAllDamage(v);
    v.viewMove(IgcXY(7, 3));
    EXPECT_EQ(v.rect(), R(7, 3, 57, 53));
    // With no image there is nothing to repair, but the rectangle still changed, so receivers hear
    // one update for the whole new rectangle.
    EXPECT_TRUE(v.X_delta().isEmpty());
    ASSERT_EQ(ear.log().size(), 1u);
    EXPECT_EQ(ear.log()[0].area, A(7, 3, 57, 53));
    v.detachAndAwait(&ear);
}

TEST(ImfViewPlace, AMoveRelabelsTheBuffersWithoutMovingPixels)
{
    TestView v;
    v.view(R(0, 0, 40, 40), 1.0);
    Split s(v);
    IrsRas under = v.underLayer().ras();
    under.fill(R(3, 4, 4, 5), 9, 8, 7, 0, 0);
    under.alphaFill(under.rect(), 255);
    v.viewMove(IgcXY(5, -2));
    EXPECT_EQ(v.underLayer().ras().rect(), R(5, -2, 45, 38));
    // The pixel filled at (3, 4) is found at (3 + 5, 4 - 2) = (8, 2): its storage stayed put while
    // the buffer's corner went from (0, 0) to (5, -2).
    EXPECT_EQ(v.underLayer().ras().pixelValue(IgcUnitSquare(8, 2)),
              IrsPixelValue(IrsPixelType(Irs::BGR), 9, 8, 7, 0, 0));
}

// ---- zoom and overloads ------------------------------------------------------------------------

TEST(ImfViewPlace, ZoomKeepsThePivotsImagePointAtItsWindowPlace)
{
    TestView v;
    v.view(R(0, 0, 200, 100), 1.0);
    // The pivot is given in coordinates of the current scale. Point (50, 40) becomes (100, 80) at
    // scale 2 and must stay 50 right of and 40 below the window corner, so the corner goes to (50,
    // 40). The scaled pivot becomes the focus.
    v.zoomXxx(2.0, IgcXY(50, 40));
    EXPECT_EQ(v.rect(), R(50, 40, 250, 140));
    EXPECT_EQ(v.scale(), 2.0);
    EXPECT_EQ(v.focus(), IgcXY(100, 80));

    // Down again around the same window point.
    v.zoomXxx(1.0, IgcXY(100, 80));
    EXPECT_EQ(v.rect(), R(0, 0, 200, 100));
    EXPECT_EQ(v.focus(), IgcXY(50, 40));
}

TEST(ImfViewPlace, ZoomClampsTheScale)
{
    TestView v;
    v.view(R(0, 0, 100, 100), 64.0);
    // The shift has to follow from the clamped scale. The scale stays at 64, so the ratio is 1 and
    // the rectangle must not move; using the requested scale would make the view slide at the
    // limit.
    v.zoomInXxx(IgcXY(10, 10));
    EXPECT_EQ(v.scale(), 64.0);
    EXPECT_EQ(v.rect(), R(0, 0, 100, 100));
}

TEST(ImfViewPlace, OverloadsFillInWhatIsNotGiven)
{
    TestView v;
    v.view(R(0, 0, 5, 5), 1.0);
    // The missing focus becomes the middle of the rectangle, rounded down: 5 / 2 gives 2.
    EXPECT_EQ(v.focus(), IgcXY(2, 2));
    v.view(R(100, 100, 200, 200), 1.0);
    // The two forms of viewMove differ in meaning: a point is added to the current corner, while
    // two integers name the new corner.
    v.viewMove(IgcXY(10, 0));
    EXPECT_EQ(v.rect(), R(110, 100, 210, 200));
    v.viewMove(10, 0);
    EXPECT_EQ(v.rect(), R(10, 0, 110, 100));
    // Giving only a scale keeps the window rectangle as it is; it is not multiplied by the scale.
    v.view(0.5);
    EXPECT_EQ(v.scale(), 0.5);
    EXPECT_EQ(v.rect(), R(10, 0, 110, 100));
}

TEST(ImfViewPlace, SelfCopyLayersBringsRectangleAndOffsetToLayerCoordinates)
{
    TestView v;
    v.view(R(0, 0, 20, 20), 2.0);
    ASSERT_EQ(v.layerRelS(), 2);
    Split s(v);
    BufUpdateRecorder ear;
    v.underLayer().attachReceiver(&ear);
    // A pattern the copy moves: each pixel holds its own coordinates.
    IrsRas under = v.underLayer().ras();
    IgcRect const b = under.rect();
    for (int y = b.mn().y; y < b.mx().y; ++y)
        for (int x = b.mn().x; x < b.mx().x; ++x)
            under.fill(R(x, y, x + 1, y + 1), x + 10, y + 10, 0, 0, 0);
    under.alphaFill(b, 255);

    // The rectangle rounds outwards, but the offset rounds down in both directions: -3 / 2 becomes
    // -2 and 3 / 2 becomes 1. Truncating towards zero would give -1 and read the wrong column.
    v.selfCopyLayers(R(1, 1, 5, 5), IgcXY(-3, 3));
    ASSERT_FALSE(ear.log().empty());
    EXPECT_EQ(ear.log()[0].updateCode, 4);
    // (1, 1)-(5, 5) is (0, 0)-(3, 3) at layerRelS 2, and (-3, 3) is (-2, 1):
    // inside, a pixel holds what was (2, -1) from it; outside nothing moved.
    for (int y = b.mn().y; y < b.mx().y; ++y)
        for (int x = b.mn().x; x < b.mx().x; ++x) {
            // The rectangle is the destination of the copy, not its source. Layer pixel (0, 1)
            // receives what was at (2, 0), so it must hold (12, 10).
            bool const inside = x >= 0 && x < 3 && y >= 0 && y < 3;
            int const sx = inside ? x + 2 : x, sy = inside ? y - 1 : y;
            if (inside && (sy < b.mn().y))
                continue;  // nothing there to copy from
            EXPECT_EQ(under.pixelValue(IgcUnitSquare(x, y)),
                      IrsPixelValue(IrsPixelType(Irs::BGR), sx + 10, sy + 10, 0, 0, 0))
                << x << "," << y;
        }
    v.underLayer().detachAndAwait(&ear);
}

// An Edit layer at (10, 0) holds its buffer at (-10, 0)-(30, 40): the copy
// moves the same window pixels in it as in the Under layer.
TEST(ImfViewPlace, SelfCopyLayersMovesAPositionedEditLayerWithTheOthers)
{
    TestView v;
    v.view(R(0, 0, 40, 40), 1.0);
    // Only the middle layer is shifted, so its buffer coordinates differ from the Under layer's by
    // (10, 0). A copy that used one set of numbers for both buffers would go wrong in one of them.
    ImfImage::Ptr const group = GroupImage(
        {Layer(Img(IgcXY(100, 100))), Layer(Img(IgcXY(100, 100)), At(IgcXY(10, 0))), Layer(Img(IgcXY(100, 100)))});
    v.image(group, nullptr);
    v.groupEditLayer(Key({1}));
    ASSERT_FALSE(v.editLayer().isProxy());
    ASSERT_EQ(v.editLayer().ras().rect(), R(-10, 0, 30, 40));
    // Each pixel holds its own layer coordinates, in both buffers.
    for (ImfView_Layer* l : {&v.underLayer(), &v.editLayer()}) {
        IrsRas buf = l->ras();
        IgcRect const b = buf.rect();
        for (int y = b.mn().y; y < b.mx().y; ++y)
            for (int x = b.mn().x; x < b.mx().x; ++x) {
                // For the Edit layer this adds its position: buffer pixel (-10, 0) is layer pixel
                // (0, 0). Writing layer coordinates into both buffers lets the same expectation
                // serve for both.
                IgcXY const p = l->layerOffToLayer(IgcXY(x, y));
                buf.fill(R(x, y, x + 1, y + 1), p.x + 10, p.y + 10, 0, 0, 0);
            }
        buf.alphaFill(b, 255);
    }
    BufUpdateRecorder ear;
    v.attachReceiver(&ear);
    v.editLayer().attachReceiver(&ear);
    // The ASSERT checks below return from the test at once. Detaching in a destructor happens on
    // that path too, and since this object is declared last, it runs before the recorder and the
    // view are destroyed.
    struct Detach {
        TestView& v;
        BufUpdateRecorder& ear;
        ~Detach()
        {
            v.detachAndAwait(&ear);
            v.editLayer().detachAndAwait(&ear);
        }
    } const detach{v, ear};

    v.selfCopyLayers(R(0, 0, 5, 5), IgcXY(-2, 1));
    for (ImfView_Layer* l : {&v.underLayer(), &v.editLayer()}) {
        SCOPED_TRACE(l->layerName());
        IrsRas const& buf = l->ras();
        IgcRect const b = buf.rect();
        for (int y = b.mn().y; y < b.mx().y; ++y)
            for (int x = b.mn().x; x < b.mx().x; ++x) {
                IgcXY const p = l->layerOffToLayer(IgcXY(x, y));
                bool const inside = p.x >= 0 && p.x < 5 && p.y >= 0 && p.y < 5;
                // The view is at scale 1, so the offset applies unchanged, and the source lies
                // against it: a pixel moved by (-2, 1) came from (2, -1) away.
                IgcXY const from = inside ? p + IgcXY(2, -1) : p;
                if (from.y < 0)
                    continue;  // nothing there to copy from
                ASSERT_EQ(buf.pixelValue(IgcUnitSquare(x, y)),
                          IrsPixelValue(IrsPixelType(Irs::BGR), from.x + 10, from.y + 10, 0, 0, 0))
                    << x << "," << y;
            }
    }
    // The layer tells its own listeners in its coordinates, the view in
    // layer coordinates.
    int seen = 0;
    // The recorder listens to both the view and the Edit layer, so the sender decides which
    // coordinates are expected. Layer area (0, 0)-(5, 5) minus the position (10, 0) is (-10,
    // 0)-(-5, 5).
    for (BufUpdateRecorder::Entry const& e : ear.log()) {
        if (e.updateCode != ImfBufUpdateMessage::SelfCopy)
            continue;
        ++seen;
        if (e.sender == static_cast<IgcSender const*>(&v.editLayer()))
            EXPECT_EQ(e.area, A(-10, 0, -5, 5));
        else
            EXPECT_EQ(e.area, A(0, 0, 5, 5));
    }
    EXPECT_EQ(seen, 4) << "the Edit layer's own, and the view's for each of three layers";
}

// A proxy Edit layer at (10, 0) holds the pending area in its offset
// coordinates, where its repair reads it: every way into the pending area
// moves the layer area (0, 0)-(8, 8) to (-10, 0)-(-2, 8).
TEST(ImfViewPlace, APositionedProxyTakesThePendingAreaInItsOffsetCoordinates)
{
    TestView v;
    v.view(R(0, 0, 40, 40), 1.0);
    ImfImage::Ptr const group = GroupImage({Layer(Img(IgcXY(100, 100)), At(IgcXY(10, 0)))});
    v.image(group, nullptr);
    v.groupEditLayer(Key({0}));
    ASSERT_TRUE(v.editLayer().isProxy());
    ASSERT_EQ(v.editLayer().attrXY(), IgcXY(10, 0));
    // The pending area and the proxy's damage are one object. That is why it must be kept in
    // offset coordinates: the layer's repair reads the very same area.
    ASSERT_EQ(&v.X_delta(), &v.editLayer().damaged);
    ASSERT_EQ(v.X_delta(), A(-10, 0, 30, 40)) << "the whole layer rectangle";
    EXPECT_TRUE(v.deltaOutsideArea().isEmpty()) << "all of it lies on the image";

    struct Case {
        char const* name;
        std::function<void()> op;
        IgcRectArea pending;
    } const cases[] = {
        {"deltasSet", [&] { v.deltasSet(A(0, 0, 8, 8)); }, A(-10, 0, -2, 8)},
        {"deltasAdd", [&] { v.deltasAdd(A(0, 0, 8, 8)); }, A(-10, 0, -2, 8)},
        {"deltasClip",
         [&] {
             // Clipping needs something to cut, so the whole layer is made pending first. The area
             // is stored directly in offset coordinates, while the clip rectangle is passed in
             // layer coordinates.
             v.X_delta() = A(-10, 0, 30, 40);
             v.deltasClip(R(0, 0, 8, 8));
         },
         A(-10, 0, -2, 8)},
        {"addDelta", [&] { v.addDelta(A(0, 0, 8, 8), ImfView::LevelNotice); }, A(-10, 0, -2, 8)},
        {"windowTrashed", [&] { v.windowTrashed(A(0, 0, 8, 8)); }, A(-10, 0, -2, 8)},
        {"notifyDelta", [&] { Notify(group, A(0, 0, 8, 8)); }, A(-10, 0, -2, 8)},
        // The move shows (4, 0)-(44, 40) of the image anew.
        {"move", [&] { v.viewMove(IgcXY(4, 0)); }, A(-6, 0, 34, 40)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Placing the view anew returns it to the origin, so no case depends on the order of the
        // table. The placement itself leaves damage, so the pending area is cleared after it and
        // not before.
        v.view(R(0, 0, 40, 40), 1.0);
        ASSERT_TRUE(v.editLayer().isProxy());
        v.X_delta() = IgcRectArea();
        c.op();
        EXPECT_EQ(v.editLayer().damaged, c.pending);
    }
}

// ---- change notices ------------------------------------------------------------------------

TEST(ImfViewPlace, ANoticeOnTheViewsOwnBehalfChangesNothing)
{
    TestView v;
    v.view(R(0, 0, 40, 40), 1.0);
    Split s(v);
    ClearAllDamage(v);
    // Redoing the split gives the Under layer another image object, so the pointer shows whether a
    // notice was acted on. Here it must stay the same, because the notice names the view itself as
    // its originator.
    ImfImage const* const under = v.underLayer().image().get();
    v.clearLog();
    Notify(s.group, A(0, 0, 10, 10), &v);
    EXPECT_TRUE(v.X_delta().isEmpty());
    EXPECT_EQ(v.underLayer().image().get(), under);
    EXPECT_EQ(v.calls("repairOff"), 0);
}

TEST(ImfViewPlace, EveryNoticeRedoesTheSplitAndAddsItsArea)
{
    for (ImfMsgNotifyDelta::OpType op : {ImfMsgNotifyDelta::NotifyDelta, ImfMsgNotifyDelta::OpApply,
                                         ImfMsgNotifyDelta::OpCollect, ImfMsgNotifyDelta::OpReapply,
                                         ImfMsgNotifyDelta::OpJump}) {
        SCOPED_TRACE(int(op));
        TestView v;
        v.view(R(0, 0, 40, 40), 1.0);
        Split s(v);
        ClearAllDamage(v);
        ImfImage const* under = v.underLayer().image().get();
        Notify(s.group, A(2, 3, 5, 6), nullptr, op);
        EXPECT_EQ(v.X_delta(), A(2, 3, 5, 6));
        EXPECT_NE(v.underLayer().image().get(), under);
        // Outside the layer rectangle: no damage, a split all the same.
        ClearAllDamage(v);
        under = v.underLayer().image().get();
        // The area misses the 40 x 40 layer rectangle, so nothing becomes pending. The split must
        // still be redone, since the layers' images depend on the group's contents and not only on
        // what is visible.
        Notify(s.group, A(50, 50, 60, 60), nullptr, op);
        EXPECT_TRUE(v.X_delta().isEmpty());
        EXPECT_NE(v.underLayer().image().get(), under);
    }
}

TEST(ImfViewPlace, ANoticeIsBroughtToTheLayerScale)
{
    TestView v;
    v.view(R(0, 0, 40, 40), 0.5);
    ImfImage::Ptr const img = Img(IgcXY(80, 80));
    v.image(img, nullptr);
    ClearAllDamage(v);
    Notify(img, A(1, 1, 4, 4));
    // At scale 0.5 the area (1, 1)-(4, 4) becomes (0.5, 0.5)-(2, 2) and is widened to whole
    // pixels. Rounding the lower corner up would miss a pixel that is partly affected.
    EXPECT_EQ(v.X_delta(), A(0, 0, 2, 2));
}

TEST(ImfViewPlace, ARenameNoticeLeavesTheViewAlone)
{
    TestView v;
    v.view(R(0, 0, 40, 40), 1.0);
    Split s(v);
    ClearAllDamage(v);
    ImfImage const* const under = v.underLayer().image().get();
    v.clearLog();
    // The message is handed straight to the view, which has to tell it apart from a delta notice
    // by its type and neither suspend repair nor redo the split.
    v.receive(ImfMsgNotifyRename(s.group.get(), "a", "b", nullptr));
    EXPECT_TRUE(v.X_delta().isEmpty());
    EXPECT_EQ(v.underLayer().image().get(), under);
    EXPECT_EQ(v.calls("repairOff"), 0);
}

TEST(ImfViewPlace, InsideAnOuterSuspensionANoticeOnlyRecords)
{
    TestView v;
    BufUpdateRecorder ear;
    v.attachReceiver(&ear);
    v.view(R(0, 0, 40, 40), 1.0);
    ImfImage::Ptr const img = Img(IgcXY(40, 40));
    v.image(img, nullptr);
    ClearAllDamage(v);
    // Repair is switched on only after the setup damage is cleared, so nothing old is waiting when
    // the suspension begins.
    v.repairIsOn(true);
    v.clearRepairLevel();
    ear.clear();
    {
        // The suspension lasts for this block. The notice inside must neither end it nor replace
        // its level of 1000; it only adds its area, and no update reaches the receivers. Leaving
        // the block switches repair on again.
        ImfViewRepairSuspend outer(&v, 1000);
        Notify(img, A(1, 1, 2, 2));
        EXPECT_EQ(v.X_delta(), A(1, 1, 2, 2));
        EXPECT_EQ(v.repairLevel(), 1000);
        EXPECT_FALSE(v.repairIsOn());
        EXPECT_TRUE(ear.log().empty());
    }
    EXPECT_TRUE(v.repairIsOn());
    v.repairIsOn(false);
    v.detachAndAwait(&ear);
}

// ---- trashed window areas ------------------------------------------------------------------------

TEST(ImfViewPlace, TrashedWindowAreasBecomePendingInLayerCoordinates)
{
    struct Row {
        char const* what;
        IgcRectArea trashed;
        IgcRectArea restoredTo;
        IgcRectArea want;
    } const rows[] = {
        {"inside", A(0, 0, 10, 10), A(50, 50, 55, 55), A(50, 50, 55, 55)},
        {"outside", A(300, 0, 310, 10), IgcRectArea(), IgcRectArea()},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.what);
        TestView v;
        v.view(R(100, 100, 300, 300), 2.0);
        ASSERT_EQ(v.layerRelS(), 2);
        ClearAllDamage(v);
        v.clearLog();
        v.windowTrashed(r.trashed);
        EXPECT_EQ(v.X_delta(), r.want);
        // The client is asked once even when the trashed area misses the view, as in the second
        // row, where x 300 lies beyond the window width of 200. It is then given an empty
        // rectangle.
        ASSERT_EQ(v.calls("restore_"), 1);
        std::vector<std::string> const log = v.log();
        EXPECT_NE(std::find(log.begin(), log.end(), "restore_ " + Text(r.restoredTo.rect())), log.end());
    }
}

TEST(ImfViewPlace, WhatTheClientRestoresIsNotPending)
{
    TestView v;
    v.view(R(0, 0, 40, 40), 1.0);
    v.X_delta() = A(1, 1, 3, 3);
    // The answer is the part the client leaves for the view to repair. An empty one means nothing
    // is added, and the area that was already pending must survive untouched.
    v.restoreAnswer = IgcRectArea();
    v.windowTrashed(A(10, 10, 20, 20));
    EXPECT_EQ(v.X_delta(), A(1, 1, 3, 3));
}

// ---- colour settings ------------------------------------------------------------------------

TEST(ImfViewPlace, AColourSettingShowsEverythingAnewEvenWhenItIsTheSame)
{
    IgcSmartPointer<VccColorSpace> const space = new VccColorSpace(Irs::CG_RGB, "test");
    IgcSmartPointer<VccOptions> const options = new VccOptions(0);
    for (int which = 0; which < 4; ++which) {
        SCOPED_TRACE(which);
        TestView v;
        BufUpdateRecorder ear;
        v.attachReceiver(&ear);
        v.view(R(3, 4, 43, 34), 1.0);
        Split s(v);
        // Both settings are made beforehand, so cases 0 and 1 assign the value already held, while
        // cases 2 and 3 go from a value to null.
        v.colorSpace(space);
        v.vccOptions(options);
        ClearAllDamage(v);
        v.clearLog();
        ear.clear();
        switch (which) {
        case 0: v.colorSpace(space); break;
        case 1: v.vccOptions(options); break;
        case 2: v.colorSpace(nullptr); break;
        default: v.vccOptions(nullptr); break;
        }
        EXPECT_EQ(v.colorSpace().get(), which == 2 ? nullptr : space.get());
        EXPECT_EQ(v.vccOptions().get(), which == 3 ? nullptr : options.get());
        // All four cases expect the full rectangle, so a shortcut that returned early on an equal
        // value would fail here. The client also gets viewChanged_ with an unchanged placement.
        EXPECT_EQ(v.X_delta(), A(3, 4, 43, 34));
        EXPECT_EQ(v.underLayer().damaged, A(3, 4, 43, 34));
        EXPECT_EQ(v.overLayer().damaged, A(3, 4, 43, 34));
        EXPECT_EQ(v.calls("viewChanged_"), 1);
        EXPECT_EQ(v.log().back(), "viewChanged_ " + Text(R(3, 4, 43, 34)) + " 1 -");
        // Repair is off: nothing repaired, the damage stays.
        EXPECT_FALSE(v.repairIsOn());
        EXPECT_TRUE(ear.log().empty());
        v.detachAndAwait(&ear);
    }
}

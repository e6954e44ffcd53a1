// The view's state, scales, repair scope, conversions and damage areas,
// through the in-memory test view.

#include "ImfView/ImfView.h"

#include "ImfCore/ImfCore.h"
#include "ImfGroupTestKit.h"
#include "TestView.h"

#include "Irs/IrsCreate.h"
#include "Irs/IrsSpec.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <optional>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

using ImfGroupTest::At;
using ImfGroupTest::GroupImage;
using ImfGroupTest::Img;
using ImfGroupTest::Layer;

namespace {

IgcRect R(int x0, int y0, int x1, int y1) { return IgcRect(IgcXY(x0, y0), IgcXY(x1, y1)); }
IgcRectArea A(int x0, int y0, int x1, int y1) { return IgcRectArea(R(x0, y0, x1, y1)); }
// Joins the rectangles with |=, so a test can state an expected area made of several pieces, such
// as the two that deltasAdd leaves behind.
IgcRectArea A(std::vector<IgcRect> const& rs)
{
    IgcRectArea a;
    for (IgcRect const& r : rs)
        a |= r;
    return a;
}

// Who sent which buffer-update message.
struct Heard {
    // Kept as a bare address and only ever compared. The destruction test reads it after the
    // sender has been deleted, so it must not be dereferenced.
    void const* sender;
    int32_t code;
    int32_t second;
    IgcRectArea area;
};

// Keeps buffer-update messages alone. The dynamic_cast gives null for any other message type,
// which is then dropped, so heard.size() counts buffer updates in the order they arrived.
class Ear : public IgcReceiver {
public:
    void receive(IgcMessage const& m) override
    {
        if (auto const* u = dynamic_cast<ImfBufUpdateMessage const*>(&m))
            heard.push_back({m.sender(), u->updateCode, u->secondCode, u->area});
    }
    std::vector<Heard> heard;
};

// Builds expected text with the value's own stream operator. The dump tests therefore pin the
// labels and the order of the parts, but not how a rectangle or a point is printed.
template <class T>
std::string Text(T const& v)
{
    std::ostringstream os;
    os << v;
    return os.str();
}

}  // namespace

// ---- a new view ---------------------------------------------------------------

TEST(ImfViewTest, NewViewDefaults)
{
    // Every value is widened to double so that one table can hold scales, levels and switches. The
    // comparisons are exact, which works because the literals, such as 0.0009765625 (1/1024), have
    // exact binary forms.
    TestView v;
    struct Row {
        char const* what;
        double got, want;
    } const rows[] = {
        {"scale", v.scale(), 1.0},
        {"layerScale", v.layerScale(), 1.0},
        {"layerRelS", double(v.layerRelS()), 1.0},
        {"scaleMin", v.scaleMin(), 0.0009765625},
        {"scaleMax", v.scaleMax(), 64.0},
        {"repairIsOn", double(v.repairIsOn()), 0.0},
        {"repairLevel", double(v.repairLevel()), 1000.0},
        {"asynchRemaining", v.asynchRemaining(), 0.0},
        {"priority", v.priority().asDouble(), 3.5},
        {"layerSelfCopy", double(v.layerSelfCopy()), 0.0},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.got, r.want);
    }
    EXPECT_EQ(v.rect(), R(0, 0, 0, 0));
    EXPECT_EQ(v.layerRect(), R(0, 0, 0, 0));
    // The raw priority is fixed point with 28 fraction bits: 3.5 x 2^28 is 0x38000000, the same
    // value that the asDouble row reads as 3.5.
    EXPECT_EQ(v.priority().raw(), 0x38000000);
    EXPECT_TRUE(v.image().isNull());
    EXPECT_TRUE(v.editImage().isNull());
    EXPECT_TRUE(v.X_delta().isEmpty());
}

// ---- scales -------------------------------------------------------------------

TEST(ImfViewTest, LayerScaleFollowsTheUpsamplingSwitch)
{
    // With upsampling off the layer scale stops at 1 and layerRelS takes the whole part of the
    // rest: 2.5 gives layer scale 1 and relS 2. With it on, the layer scale follows the view scale
    // and relS stays 1, as 3.0 shows.
    struct Row {
        bool upsampling;
        double scale;
        double layerScale;
        int32_t relS;
    } const rows[] = {
        {false, 0.25, 0.25, 1}, {false, 3.0, 1.0, 3}, {true, 3.0, 3.0, 1},
        {false, 2.5, 1.0, 2},   {false, 1.0, 1.0, 1}, {true, 0.5, 0.5, 1},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(testing::Message() << r.upsampling << " " << r.scale);
        // The switch belongs to ImfCore and not to a view, so it reaches every view in the
        // process. It is stored before the view is made and scaled.
        ImfCore::SupportUpsampling_.store(r.upsampling);
        TestView v;
        v.scale(r.scale);
        EXPECT_EQ(v.scale(), r.scale);
        EXPECT_EQ(v.layerScale(), r.layerScale);
        EXPECT_EQ(v.layerRelS(), r.relS);
    }
    // Later tests count on the switch being off: a view scale of 2 or 3 must give layer scale 1
    // there. EXPECT does not leave the function, so a failed row still gets here.
    ImfCore::SupportUpsampling_.store(false);
}

// A scale of 0 or NaN is a caller error, but the layer geometry stays sound.
TEST(ImfViewTest, LayerRelSStaysAtLeastOneForBadScales)
{
    // If relS could become 0 or negative, dividing the view rectangle by it would fail or turn the
    // rectangle over. At relS 1 the layer rectangle is simply the view rectangle.
    for (double s : {0.0, std::nan(""), -2.0}) {
        SCOPED_TRACE(s);
        TestView v;
        v.rect(R(0, 0, 10, 10));
        v.scale(s);
        EXPECT_EQ(v.layerRelS(), 1);
        EXPECT_EQ(v.layerRect(), R(0, 0, 10, 10));
    }
}

TEST(ImfViewTest, LayerRectCoversTheViewRectAndFocusRoundsHalvesDown)
{
    // At scale 3 relS is 3. The corners (1, 1) and (10, 8) become 0.33 and 3.33 by 0.33 and 2.67,
    // and rounding outward gives (0, 0)-(4, 3). The focus goes to the nearest pixel instead: 5/3
    // gives 2 and 4/3 gives 1.
    TestView v;
    v.scale(3.0);
    v.rect(R(1, 1, 10, 8));
    v.focus(IgcXY(5, 4));
    EXPECT_EQ(v.layerRect(), R(0, 0, 4, 3));
    EXPECT_EQ(v.layerPos(), IgcXY(0, 0));
    EXPECT_EQ(v.layerFocus(), IgcXY(2, 1));

    // 3/2 is 1.5, which goes down to 1; -3/2 goes down to -2.
    v.scale(2.0);
    v.focus(IgcXY(3, -3));
    EXPECT_EQ(v.layerFocus(), IgcXY(1, -2));
    // Setting the position moves the rectangle and keeps its 9 x 7 size. At relS 2 the left edge
    // -3 becomes -1.5 and goes outward to -2, and the top edge 5 becomes 2.5 and goes to 2.
    v.pos(IgcXY(-3, 5));
    EXPECT_EQ(v.rect(), R(-3, 5, 6, 12));
    EXPECT_EQ(v.layerRect(), R(-2, 2, 3, 6));
}

// ---- levels and suspension ----------------------------------------------------

TEST(ImfViewTest, RepairLevelOnlyRises)
{
    // A new view starts at 1000, so asking for 100 changes nothing. Only clearRepairLevel brings
    // the level down, to -1, which lies below the levels asked for here, and the next request then
    // takes hold.
    TestView v;
    v.setRepairLevel(100);
    EXPECT_EQ(v.repairLevel(), 1000);
    v.clearRepairLevel();
    EXPECT_EQ(v.repairLevel(), -1);
    v.setRepairLevel(100);
    EXPECT_EQ(v.repairLevel(), 100);
    v.setRepairLevel(-1);
    EXPECT_EQ(v.repairLevel(), 100);
}

TEST(ImfViewTest, ScopeBegunWithRepairOffKeepsItOffAndTheLevel)
{
    // The scope notes at its start that repair was off, so its end neither switches repair on nor
    // repairs. With no repair to clear it, the level that the scope raised to 100 stays.
    TestView v;
    v.clearRepairLevel();
    {
        ImfViewRepairSuspend s(&v, 100);
        EXPECT_FALSE(s.wasOn);
        EXPECT_EQ(s.view, &v);
    }
    EXPECT_FALSE(v.repairIsOn());
    EXPECT_EQ(v.repairLevel(), 100);
}

TEST(ImfViewTest, NestedScopesRepairOnceAtTheOuterEnd)
{
    // The inner scope finds repair already off, so its end must do nothing. It still raises the
    // level from 100 to 1000, and that higher level stands until the outer end repairs and clears
    // it to -1.
    TestView v;
    Ear ear;
    v.attachReceiver(&ear);
    v.repairIsOn(true);
    v.clearRepairLevel();
    {
        ImfViewRepairSuspend outer(&v, 100);
        EXPECT_FALSE(v.repairIsOn());
        {
            ImfViewRepairSuspend inner(&v, 1000);
            EXPECT_FALSE(inner.wasOn);
        }
        EXPECT_FALSE(v.repairIsOn());
        EXPECT_EQ(v.repairLevel(), 1000);
        // Nothing may be sent before the outer scope ends. A repair at the inner end would show up
        // here as an early message.
        EXPECT_TRUE(ear.heard.empty());
    }
    EXPECT_TRUE(v.repairIsOn());
    EXPECT_EQ(v.repairLevel(), -1);
    // One synchronous repair, which reports through the view's sender.
    ASSERT_EQ(ear.heard.size(), 1u);
    EXPECT_EQ(ear.heard[0].code, ImfBufUpdateMessage::SyncRepair);
    // The ear is declared after the view and so is destroyed first. Left attached, it would be
    // sent the closing message of the view's destructor when it no longer exists.
    v.detachAndAwait(&ear);
}

// Suspensions begun on two threads are counted under one lock: while either
// is under way repair stays off, and only the last to end switches it on
// again, once. Under ThreadSanitizer this stays clean.
TEST(ImfViewTest, SuspensionsOnTwoThreadsKeepRepairOffUntilTheLastEnds)
{
    TestView v;
    v.repairIsOn(true);
    v.clearRepairLevel();
    // Counts the times a thread saw repair on while inside its own scope. The count must stay 0,
    // whichever thread began or ended first.
    std::atomic<int> seenOn{0};
    // Holds both threads back until both have been created. Otherwise the first could finish many
    // of its rounds before the second starts, and few scopes would overlap.
    std::atomic<bool> go{false};
    auto suspender = [&] {
        while (!go.load())
            std::this_thread::yield();
        for (int i = 0; i < 300; ++i) {
            // The level switches between 100 and 101, so the two threads also compete in raising
            // the level and not just in counting scopes.
            ImfViewRepairSuspend const s(&v, 100 + i % 2);
            for (int k = 0; k < 3; ++k) {
                if (v.repairIsOn())
                    ++seenOn;
                // Yielding inside the scope gives the other thread a chance to end its own scope
                // meanwhile, which is the moment when repair could wrongly come back on.
                std::this_thread::yield();
            }
        }
    };
    std::thread a(suspender), b(suspender);
    go.store(true);
    a.join();
    b.join();
    // Read after both joins, when no scope is left. Repair must be on again and the level cleared,
    // however the 600 scopes were interleaved.
    EXPECT_EQ(seenOn.load(), 0);
    EXPECT_TRUE(v.repairIsOn());
    EXPECT_EQ(v.repairLevel(), -1);
}

TEST(ImfViewTest, ExceptionLeavingAScopeStillEndsIt)
{
    // Unwinding runs the scope's destructor before the handler is entered, so the end takes the
    // same path as a normal exit: repair is on again and the level is cleared to -1.
    TestView v;
    v.repairIsOn(true);
    try {
        ImfViewRepairSuspend s(&v, 1000);
        throw 7;
    } catch (int) {
    }
    EXPECT_TRUE(v.repairIsOn());
    EXPECT_EQ(v.repairLevel(), -1);
}

// ---- remaining share, pending area, dump ------------------------------------------

TEST(ImfViewTest, AsynchRemainingStoresWholePercentsAndCallsTheHookOnChange)
{
    // The share is cut down to whole percents: 0.355 and 0.359 both give 35. The second call
    // therefore stores nothing new and must not call the hook, while going to 0 is a change and
    // does.
    TestView v;
    v.X_asynchRemaining(0.355);
    EXPECT_EQ(v.asynchRemaining(), 35 / 100.0);
    EXPECT_EQ(v.calls("asynchRemainingChanged"), 1);
    v.X_asynchRemaining(0.359);
    EXPECT_EQ(v.asynchRemaining(), 35 / 100.0);
    EXPECT_EQ(v.calls("asynchRemainingChanged"), 1);
    v.X_asynchRemaining(0.0);
    EXPECT_EQ(v.asynchRemaining(), 0.0);
    EXPECT_EQ(v.calls("asynchRemainingChanged"), 2);
}

TEST(ImfViewTest, PendingAreaIsTheProxyEditLayersDamage)
{
    // X_delta returns a reference, so comparing addresses shows which area is in use. While the
    // edit layer is a proxy, its damage is the pending area itself and not a copy, and dumpDelta
    // prints that same area.
    TestView v;
    v.image(Img(IgcXY(20, 20)), nullptr);
    v.editLayer().isProxy(true);
    v.editLayer().damaged = A(1, 2, 3, 4);
    EXPECT_EQ(&v.X_delta(), &v.editLayer().damaged);
    std::ostringstream os;
    v.dumpDelta(os);
    EXPECT_EQ(os.str(), Text(A(1, 2, 3, 4)));

    // The choice is made anew: without the proxy the view's own area serves.
    v.editLayer().isProxy(false);
    EXPECT_NE(&v.X_delta(), &v.editLayer().damaged);
    EXPECT_TRUE(v.X_delta().isEmpty());
}

// The test view's window (test support): a raster drawn at another scale
// reaches the canvas at the layer scale, and only inside its clip, which is
// in view coordinates (layer x layerRelS).
TEST(ImfViewTest, TheTestWindowDrawsARasterAtTheLayerScaleInsideItsClip)
{
    // Source pixel (i, j) holds (4i + 1, 4j + 1, 7): 2 x 2 means stay whole.
    auto source = [](IgcRect const& r, double scale) {
        IrsRas s = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::BGR), r, scale), nullptr);
        for (int y = r.mn().y; y < r.mx().y; ++y)
            for (int x = r.mn().x; x < r.mx().x; ++x)
                s.fill(R(x, y, x + 1, y + 1), 4 * x + 1, 4 * y + 1, 7, 0, 0);
        return s;
    };
    // The clipped row, traced: source (1, 1)-(4, 3) at 0.5 covers (2, 2)-(8, 6) at layer scale 1,
    // and the clip (3, 2)-(6, 9) leaves (3, 2)-(6, 6). In the layerRelS 2 row the clip (2, 2)-(6,
    // 6) is halved to (1, 1)-(3, 3) before it is used.
    struct Case {
        char const* name;
        double viewScale;  // gives layer scale and layerRelS
        IgcRect src;
        double srcScale;
        std::optional<IgcRect> clip;
        IgcRect drawn;  // canvas pixels written
        int k;          // canvas pixel (x, y) shows source (x / k, y / k); 0: the mean of its 2 x 2 block
    } const cases[] = {
        {"same scale", 1.0, R(2, 2, 6, 5), 1.0, std::nullopt, R(2, 2, 6, 5), 1},
        {"coarser, x2", 1.0, R(1, 1, 4, 3), 0.5, std::nullopt, R(2, 2, 8, 6), 2},
        {"coarser, clipped", 1.0, R(1, 1, 4, 3), 0.5, R(3, 2, 6, 9), R(3, 2, 6, 6), 2},
        {"clip in view pixels at layerRelS 2", 2.0, R(0, 0, 4, 4), 1.0, R(2, 2, 6, 6), R(1, 1, 3, 3), 1},
        {"finer, 2 x 2 means", 0.5, R(0, 0, 8, 6), 1.0, std::nullopt, R(0, 0, 4, 3), 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TestView v(R(0, 0, 16, 16));
        v.scale(c.viewScale);
        v.rect(R(0, 0, 16, 16));
        IrsRas const s = source(c.src, c.srcScale);
        // A null clip means that the raster is drawn whole.
        v.putScaled_(s, c.srcScale, c.clip ? &*c.clip : nullptr);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // All 256 canvas pixels are compared, and those outside the drawn rectangle must
                // still hold the background. This catches a write that leaks past the clip as well
                // as a wrong pixel inside it.
                IrsPixelValue want(IrsPixelType(Irs::BGR), TestView::BgA, TestView::BgB, TestView::BgC, 0, 0);
                if (c.drawn.includes(R(x, y, x + 1, y + 1))) {
                    if (c.k == 0)  // the mean of 8x + 1 and 8x + 5
                        want = IrsPixelValue(IrsPixelType(Irs::BGR), 8 * x + 3, 8 * y + 3, 7, 0, 0);
                    else
                        want = IrsPixelValue(IrsPixelType(Irs::BGR), 4 * (x / c.k) + 1, 4 * (y / c.k) + 1, 7, 0, 0);
                }
                // ASSERT stops at the first wrong pixel. A misplaced raster would otherwise report
                // a failure for nearly every pixel it touches.
                ASSERT_EQ(v.canvas().pixelValue(IgcUnitSquare(x, y)), want) << x << "," << y;
            }
    }
}

TEST(ImfViewTest, DumpLines)
{
    // The cast to ImfView picks the stream operator of the base class. The Delta part prints an
    // empty area, as nothing has been added to the new view.
    TestView v;
    v.rect(R(1, 2, 30, 40));
    v.focus(IgcXY(7, 8));
    v.scale(0.5);
    std::string const want = "View:\n Rect:  " + Text(R(1, 2, 30, 40)) + "\n Scale: 0.5\n Delta: " +
                             Text(IgcRectArea()) + " Focus: " + Text(IgcXY(7, 8)) + "\n";
    EXPECT_EQ(Text(static_cast<ImfView const&>(v)), want);

    // Streaming a null pointer must print the marker and not follow the pointer. A held view
    // prints the same prefix and then its whole dump.
    IgcSmartPointer<ImfView> none;
    EXPECT_EQ(Text(none), "ViewPtr: <NULL>\n");
    IgcSmartPointer<ImfView> const held = new TestView;
    EXPECT_EQ(Text(held), "ViewPtr: " + Text(static_cast<ImfView const&>(*held)));
}

// ---- destruction --------------------------------------------------------------

TEST(ImfViewTest, DestructionDetachesAndSendsClosingMessagesViewThenOverEditUnder)
{
    // The image and the ear are declared outside the view's lifetime: the image is asked about its
    // receivers, and the ear about its messages, after the view is gone.
    ImfImage::Ptr const img = Img(IgcXY(10, 10));
    Ear ear;
    auto* v = new TestView;
    v->image(img, nullptr);
    ASSERT_TRUE(img->test_includes(v));
    // The addresses are taken as IgcSender pointers while the view is alive. That base may sit at
    // another address than the whole object, and converting the pointer after the delete would not
    // be allowed.
    void const* const view = static_cast<IgcSender const*>(v);
    void const* const over = static_cast<IgcSender const*>(&v->overLayer());
    void const* const edit = static_cast<IgcSender const*>(&v->editLayer());
    void const* const under = static_cast<IgcSender const*>(&v->underLayer());
    // The attaching order is view, under, edit, over, which differs from the expected message
    // order. A result that merely followed the attaching order would therefore fail.
    for (IgcSender* s : {static_cast<IgcSender*>(v), static_cast<IgcSender*>(&v->underLayer()),
                         static_cast<IgcSender*>(&v->editLayer()), static_cast<IgcSender*>(&v->overLayer())})
        s->attachReceiver(&ear);
    IgcReceiver const* const asReceiver = v;
    delete v;

    EXPECT_FALSE(img->test_includes(const_cast<IgcReceiver*>(asReceiver)));
    ASSERT_EQ(ear.heard.size(), 4u);
    // Each closing message has update code 0, second code 1 and an empty area. Receivers can rely
    // on hearing the view before its layers.
    void const* const order[] = {view, over, edit, under};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ear.heard[i].sender, order[i]);
        EXPECT_EQ(ear.heard[i].code, 0);
        EXPECT_EQ(ear.heard[i].second, 1);
        EXPECT_TRUE(ear.heard[i].area.isEmpty());
    }
}

// ---- coordinates --------------------------------------------------------------

TEST(ImfViewTest, StaticPointConversions)
{
    // View to edit divides by the scale and then takes off the edit position: 10 / 2 - 3 is 2 and
    // 20 / 2 - 4 is 6. Window to edit layer first adds the view position: (0 + 100) / 0.5 is 200.
    struct Row {
        char const* what;
        IgcFXY got, want;
    } const rows[] = {
        {"viewToEdit", ImfView::viewToEdit(IgcFXY(10, 20), 2, IgcXY(3, 4)), IgcFXY(2, 6)},
        {"editToView", ImfView::editToView(IgcFXY(2, 6), 2, IgcXY(3, 4)), IgcFXY(10, 20)},
        {"windowToEditLayer", ImfView::windowToEditLayer(IgcFXY(0, 0), 0.5, IgcXY(100, 50), IgcXY(0, 0)),
         IgcFXY(200, 100)},
        {"editLayerToWindow", ImfView::editLayerToWindow(IgcFXY(200, 100), 0.5, IgcXY(100, 50), IgcXY(0, 0)),
         IgcFXY(0, 0)},
        // A multiplication by the reciprocal, not a division.
        {"reciprocal", ImfView::viewToEdit(IgcFXY(3, 0), 10, IgcXY(0, 0)), IgcFXY(0.30000000000000004, 0)},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.got.x, r.want.x);
        EXPECT_EQ(r.got.y, r.want.y);
    }
    // 3 / 10 would give exactly the double 0.3, while 3 x (1 / 10) ends one step higher. Changing
    // the conversion to a division would move results by such a step and fail here.
    EXPECT_NE(ImfView::viewToEdit(IgcFXY(3, 0), 10, IgcXY(0, 0)).x, 0.3);
}

TEST(ImfViewTest, StaticRectConversionsKeepTheMinimumCorner)
{
    // A negative scale swaps the corners, which must be put back in order: (1, 1)-(3, 2) times -2
    // runs from (-2, -2) to (-6, -4) and comes out as (-6, -4)-(-2, -2).
    auto const F = [](double a, double b, double c, double d) {
        return IgcFRect::FromCorners(IgcFXY(a, b), IgcFXY(c, d));
    };
    struct Row {
        char const* what;
        IgcFRect got, want;
    } const rows[] = {
        {"editToView -2", ImfView::editToView(F(1, 1, 3, 2), -2, IgcXY(0, 0)), F(-6, -4, -2, -2)},
        {"viewToEdit", ImfView::viewToEdit(F(10, 20, 14, 24), 2, IgcXY(3, 4)), F(2, 6, 4, 8)},
        // The exchange comes before the subtraction.
        {"viewToEdit -2", ImfView::viewToEdit(F(2, 2, 6, 4), -2, IgcXY(1, 1)), F(-4, -3, -2, -2)},
        {"windowToEditLayer", ImfView::windowToEditLayer(F(0, 0, 10, 10), 0.5, IgcXY(100, 50), IgcXY(3, 4)),
         F(197, 96, 217, 116)},
        {"editLayerToWindow", ImfView::editLayerToWindow(F(197, 96, 217, 116), 0.5, IgcXY(100, 50), IgcXY(3, 4)),
         F(0, 0, 10, 10)},
        {"editLayerToWindow -1", ImfView::editLayerToWindow(F(0, 0, 2, 3), -1, IgcXY(5, 5), IgcXY(0, 0)),
         F(-7, -8, -5, -5)},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.got, r.want) << r.got;
    }
}

TEST(ImfViewTest, MemberConversionsUseScalePosAndEditPosition)
{
    // Window (0, 0) is view point (10, 20), because the view rectangle starts there. At scale 0.5
    // that is (20, 40) in the image, and taking off the edit position (3, 4) leaves (17, 36). Both
    // ways in must agree, and both ways back must return the start.
    TestView v;
    ImfLayerAttr const attr = At(IgcXY(3, 4));
    v.image(Img(IgcXY(50, 50)), &attr);
    v.scale(0.5);
    v.rect(R(10, 20, 60, 70));
    IgcFXY const q = v.windowToEditLayer(IgcFXY(0, 0));
    EXPECT_EQ(q, IgcFXY(17, 36));
    EXPECT_EQ(v.editLayerToWindow(q), IgcFXY(0, 0));
    EXPECT_EQ(v.viewToEdit(IgcXY(10, 20)), IgcFXY(17, 36));
    EXPECT_EQ(v.editToView(IgcFXY(17, 36)), IgcFXY(10, 20));
}

TEST(ImfViewTest, ClipRectOfAPlainEditImage)
{
    // A partly covered pixel counts as covered: 50 x 0.25 is 12.5, so the height is 13.
    struct Row {
        double layerScale;
        IgcRect want;
    } const rows[] = {{0.25, R(0, 0, 25, 13)}, {1.0, R(0, 0, 100, 50)}, {0.5, R(0, 0, 50, 25)}};
    for (Row const& r : rows) {
        SCOPED_TRACE(r.layerScale);
        TestView v;
        v.image(Img(IgcXY(100, 50)), nullptr);
        v.scale(r.layerScale);
        EXPECT_EQ(v.clipRect(), r.want);
    }
}

TEST(ImfViewTest, ClipRectOverAGroupImage)
{
    // The result is in the edit layer's own coordinates. For (-20, 30) the 80 x 60 group lies at
    // (20, -30)-(100, 30) as seen from the layer, and cutting that with the 100 x 50 edit image
    // leaves (20, 0)-(100, 30).
    struct Row {
        IgcXY at;
        IgcRect want;
    } const rows[] = {
        {IgcXY(10, 0), R(0, 0, 70, 50)},
        {IgcXY(-20, 30), R(20, 0, 100, 30)},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(testing::Message() << r.at);
        TestView v;
        v.image(GroupImage({Layer(Img(IgcXY(80, 60)))}), nullptr);
        ImfLayerAttr const attr = At(r.at);
        // Replaces the edit layer's image alone, so the view keeps the group as its image. The
        // temporary smart pointer ends with this statement, and the layer's own reference keeps
        // the new image alive.
        v.editLayer().image(Img(IgcXY(100, 50)).get(), &attr);
        EXPECT_EQ(v.clipRect(), r.want);
    }

    // Wholly outside the group image: empty.
    TestView v;
    v.image(GroupImage({Layer(Img(IgcXY(80, 60)))}), nullptr);
    ImfLayerAttr const attr = At(IgcXY(200, 0));
    v.editLayer().image(Img(IgcXY(100, 50)).get(), &attr);
    EXPECT_TRUE(v.clipRect().isEmpty());
}

TEST(ImfViewTest, ClipRectWithoutAnImageIsEmpty)
{
    TestView v;
    EXPECT_TRUE(v.clipRect().isEmpty());
}

// ---- damage -------------------------------------------------------------------

TEST(ImfViewTest, AddDeltaClipsToTheViewAndScalesToLayers)
{
    // The last row, traced: the view rectangle starts at x = 3 and cuts the area to (3, 1)-(5, 2).
    // Divided by 3 that is 1 to 1.67 by 0.33 to 0.67, which goes outward to (1, 0)-(2, 1).
    struct Row {
        char const* what;
        double scale;
        IgcRect rect;
        IgcRectArea area;
        IgcRectArea want;
    } const rows[] = {
        {"empty area", 1.0, R(0, 0, 10, 10), IgcRectArea(), IgcRectArea()},
        {"empty rect", 1.0, R(0, 0, 0, 0), A(1, 1, 3, 3), IgcRectArea()},
        {"relS 2", 2.0, R(0, 0, 10, 10), A(1, 1, 3, 3), A(0, 0, 2, 2)},
        {"relS 1 clipped", 1.0, R(0, 0, 2, 2), A(1, 1, 3, 3), A(1, 1, 2, 2)},
        {"relS 3 clipped", 3.0, R(3, 0, 9, 9), A(1, 1, 5, 2), A(1, 0, 2, 1)},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.what);
        TestView v;
        v.scale(r.scale);
        v.rect(r.rect);
        v.addDelta(r.area, 100);
        EXPECT_EQ(v.X_delta(), r.want) << v.X_delta();
        // A level below the current one leaves it.
        EXPECT_EQ(v.repairLevel(), 1000);
    }
}

TEST(ImfViewTest, AddDeltaOfNothingStillRepairsWhenRepairWasOn)
{
    // addDelta opens a repair suspension even for an empty area, so repair goes off once and the
    // end of the scope runs the repair. Returning early for an empty area would lose that repair.
    TestView v;
    Ear ear;
    v.attachReceiver(&ear);
    v.rect(R(0, 0, 10, 10));
    v.repairIsOn(true);
    v.clearRepairLevel();
    v.addDelta(IgcRectArea(), 100);
    EXPECT_TRUE(v.repairIsOn());
    EXPECT_EQ(v.repairLevel(), -1);
    EXPECT_EQ(v.calls("repairOff"), 1);
    ASSERT_EQ(ear.heard.size(), 1u);
    EXPECT_EQ(ear.heard[0].code, ImfBufUpdateMessage::SyncRepair);
    v.detachAndAwait(&ear);
}

TEST(ImfViewTest, DeltasWithAProxyEditLayerChangeOnlyItsDamage)
{
    // With a proxy edit layer the pending area and the layer's damage are one object. The Under
    // and Over layers have images and damage of their own here, so any change to them would show.
    TestView v;
    v.rect(R(0, 0, 40, 40));
    ImfImage::Ptr const img = Img(IgcXY(40, 40));
    v.image(img, nullptr);
    v.underLayer().image(img.get(), nullptr);
    v.overLayer().image(img.get(), nullptr);
    v.editLayer().isProxy(true);
    v.underLayer().damaged = A(0, 0, 1, 1);
    v.overLayer().damaged = A(5, 5, 6, 6);

    v.deltasSet(A(2, 2, 8, 8));
    EXPECT_EQ(v.editLayer().damaged, A(2, 2, 8, 8));
    v.deltasAdd(A(20, 20, 22, 22));
    EXPECT_EQ(v.editLayer().damaged, A({R(2, 2, 8, 8), R(20, 20, 22, 22)}));
    // The clip cuts the first rectangle at x = 6 and removes the second, which starts at x = 20.
    v.deltasClip(R(0, 0, 6, 30));
    EXPECT_EQ(v.editLayer().damaged, A(2, 2, 6, 8));

    EXPECT_EQ(v.underLayer().damaged, A(0, 0, 1, 1));
    EXPECT_EQ(v.overLayer().damaged, A(5, 5, 6, 6));
}

TEST(ImfViewTest, LayersWithoutAnImageKeepTheirDamage)
{
    // The layers have damage but no image, and the three ways of adding and the clip must all pass
    // them by. The view rectangle is not empty, so that cannot be the reason.
    TestView v;
    v.rect(R(0, 0, 40, 40));
    v.underLayer().damaged = A(0, 0, 1, 1);
    v.editLayer().damaged = A(2, 2, 3, 3);
    v.overLayer().damaged = A(5, 5, 6, 6);
    v.deltasSet(A(0, 0, 10, 10));
    v.deltasAdd(A(20, 20, 30, 30));
    v.damageLayers(A(0, 0, 40, 40));
    // The empty clip comes last because it would wipe the damage of any layer it reached. It does
    // reach the view's own pending area, which is empty afterwards.
    v.deltasClip(R(0, 0, 0, 0));
    EXPECT_EQ(v.underLayer().damaged, A(0, 0, 1, 1));
    EXPECT_EQ(v.editLayer().damaged, A(2, 2, 3, 3));
    EXPECT_EQ(v.overLayer().damaged, A(5, 5, 6, 6));
    EXPECT_TRUE(v.X_delta().isEmpty());
}

// An edit image at (10, 0) with Under and Over images, at layer scale 1.
class ImfViewDamage : public testing::Test {
protected:
    // The order matters. The view rectangle comes first, and binding the view's image comes before
    // the edit layer gets its own image and position. deltasSet then replaces whatever damage the
    // bindings left, so each test starts from a known area.
    void SetUp() override
    {
        v.rect(R(0, 0, 40, 40));
        ImfImage::Ptr const img = Img(IgcXY(40, 40));
        v.image(img, nullptr);
        v.editLayer().isProxy(false);
        v.underLayer().image(img.get(), nullptr);
        v.overLayer().image(img.get(), nullptr);
        ImfLayerAttr const attr = At(IgcXY(10, 0));
        v.editLayer().image(Img(IgcXY(30, 30)).get(), &attr);
        v.deltasSet(A(0, 0, 40, 40));
    }
    TestView v;
};

TEST_F(ImfViewDamage, DeltasClipMovesTheRectangleOnlyForTheEditLayer)
{
    // View damage is stored in the edit layer less the layer's position: x from 0 to 40 becomes
    // -10 to 30. It is not cut to the 30 x 30 image.
    ASSERT_EQ(v.editLayer().damaged, A(-10, 0, 30, 40));
    v.deltasClip(R(5, 5, 25, 25));
    EXPECT_EQ(v.X_delta(), A(5, 5, 25, 25));
    EXPECT_EQ(v.underLayer().damaged, A(5, 5, 25, 25));
    EXPECT_EQ(v.editLayer().damaged, A(-5, 5, 15, 25));
    EXPECT_EQ(v.overLayer().damaged, A(5, 5, 25, 25));
}

TEST_F(ImfViewDamage, DeltasClipWithAnEmptyRectangleEmptiesAll)
{
    // A width of 0 is enough to make the rectangle empty, although its height is 6.
    v.deltasClip(R(3, 3, 3, 9));
    EXPECT_TRUE(v.X_delta().isEmpty());
    EXPECT_TRUE(v.underLayer().damaged.isEmpty());
    EXPECT_TRUE(v.editLayer().damaged.isEmpty());
    EXPECT_TRUE(v.overLayer().damaged.isEmpty());
}

TEST_F(ImfViewDamage, DeltasAddAndDamageLayers)
{
    // The fixture starts with the whole view damaged. Without this reset the small areas below
    // would vanish inside it and the test would show nothing.
    v.deltasSet(IgcRectArea());
    v.deltasAdd(A(12, 0, 14, 2));
    EXPECT_EQ(v.X_delta(), A(12, 0, 14, 2));
    EXPECT_EQ(v.underLayer().damaged, A(12, 0, 14, 2));
    EXPECT_EQ(v.editLayer().damaged, A(2, 0, 4, 2));
    EXPECT_EQ(v.overLayer().damaged, A(12, 0, 14, 2));
    // damageLayers leaves the pending area.
    v.damageLayers(A(30, 30, 31, 31));
    EXPECT_EQ(v.X_delta(), A(12, 0, 14, 2));
    EXPECT_EQ(v.editLayer().damaged, A({R(2, 0, 4, 2), R(20, 30, 21, 31)}));
}

TEST(ImfViewTest, DeltaOutsideArea)
{
    // An image with no width or height covers nothing, so the whole pending area lies outside it.
    // The straddling area splits in two: the strip right of x = 100 down to y = 50, and everything
    // below y = 50.
    struct Row {
        char const* what;
        IgcXY dim;
        IgcRectArea pending;
        IgcRectArea want;
    } const rows[] = {
        {"straddles", IgcXY(100, 50), A(90, 40, 120, 60), A({R(100, 40, 120, 50), R(90, 50, 120, 60)})},
        {"zero width", IgcXY(0, 50), A(90, 40, 120, 60), A(90, 40, 120, 60)},
        {"zero height", IgcXY(100, 0), A(1, 1, 2, 2), A(1, 1, 2, 2)},
        {"nothing pending", IgcXY(100, 50), IgcRectArea(), IgcRectArea()},
        {"inside", IgcXY(100, 50), A(1, 1, 2, 2), IgcRectArea()},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.what);
        TestView v;
        v.image(Img(r.dim), nullptr);
        // Written straight through the reference. The view rectangle is still empty here, so
        // addDelta would clip the area away.
        v.X_delta() = r.pending;
        EXPECT_EQ(v.deltaOutsideArea(), r.want) << v.deltaOutsideArea();
        EXPECT_EQ(v.X_delta(), r.pending);
    }

    // At the layer scale: a 100 x 50 image at 0.5 covers (0, 0)-(50, 25).
    TestView v;
    v.image(Img(IgcXY(100, 50)), nullptr);
    v.scale(0.5);
    v.X_delta() = A(40, 20, 60, 30);
    EXPECT_EQ(v.deltaOutsideArea(), A({R(50, 20, 60, 25), R(40, 25, 60, 30)}));
}

TEST(ImfViewTest, AddingInsideThePendingAreaKeepsItsBody)
{
    TestView v;
    v.rect(R(0, 0, 40, 40));
    v.addDelta(A(0, 0, 20, 20), 100);
    // This copy shares the area's body. A write to the pending area would have to make a body of
    // its own, so the unchanged pointer below proves that the three calls wrote nothing.
    IgcRectArea const earlier = v.X_delta();
    IgcRectArea_body const* const body = v.X_delta().body();
    v.addDelta(A(2, 2, 5, 5), 100);
    v.deltasAdd(A(1, 1, 19, 19));
    v.deltasClip(R(0, 0, 30, 30));
    EXPECT_EQ(v.X_delta().body(), body);
    EXPECT_EQ(earlier.body(), body);
}

// ---- ports --------------------------------------------------------------------

namespace {
// A window port that counts its destruction.
class CountedPort : public ImfWindowPort {
public:
    // The counter is a reference to the test's variable, so it can still be read once the port is
    // gone.
    explicit CountedPort(double s, int& deleted) : s_(s), deleted_(deleted) {}
    ~CountedPort() override { ++deleted_; }
    void flush() override { ++flushed; }
    double scale() const override { return s_; }
    int flushed = 0;

private:
    double s_;
    int& deleted_;
};
}  // namespace

// The direct port passes scale and flush on to the inner port and deletes it in its own
// destructor. A caller must not delete the inner port as well, nor use it after the outer one is
// gone.
TEST(ImfViewTest, EditDirectPortOwnsItsWindowPort)
{
    TestView v;
    int deleted = 0;
    auto* inner = new CountedPort(0.75, deleted);
    auto* port = new ImfEditDirectPort(v.editLayer(), inner);
    EXPECT_EQ(port->scale(), 0.75);
    port->flush();
    EXPECT_EQ(inner->flushed, 1);
    delete port;
    EXPECT_EQ(deleted, 1);
}

TEST(ImfViewTest, LayerPortKeepsTheLayerScaleOfItsMaking)
{
    // The port takes the layer scale when it is made. Changing the view's scale to 0.25 afterwards
    // leaves the port at 0.5.
    TestView v;
    v.rect(R(0, 0, 8, 8));
    v.image(Img(IgcXY(8, 8)), nullptr);
    v.editLayer().isProxy(false);
    v.scale(0.5);
    auto* port = new ImfLayerPort(v.editLayer(), R(0, 0, 2, 2));
    v.scale(0.25);
    EXPECT_EQ(port->scale(), 0.5);
    delete port;
}

// ---- the test view itself ------------------------------------------------------------

TEST(ImfViewTest, TestViewCopiesWritesIntoItsCanvasAndFlagsWritesOutside)
{
    TestView v(R(0, 0, 4, 4));
    IrsRas black = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::BGR), R(1, 1, 3, 3), 1.0), nullptr);
    black.fill(0, 0, 0, 0, 0);
    v.put_(black);
    EXPECT_EQ(v.canvas().pixelValue(IgcUnitSquare(1, 1)), IrsPixelValue(IrsPixelType(Irs::BGR), 0, 0, 0, 0, 0));
    EXPECT_EQ(v.canvas().pixelValue(IgcUnitSquare(0, 0)),
              IrsPixelValue(IrsPixelType(Irs::BGR), TestView::BgA, TestView::BgB, TestView::BgC, 0, 0));
    EXPECT_EQ(v.calls("put_"), 1);

    IrsRas outside = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::BGR), R(3, 3, 6, 6), 1.0), nullptr);
    outside.fill(0, 0, 0, 0, 0);
    // The macro passes only if the statement reports exactly one nonfatal failure containing this
    // text. The test view raises such a failure itself, so a stray write in any test that uses it
    // fails that test without an extra check.
    EXPECT_NONFATAL_FAILURE(v.put_(outside), "outside the window");
    EXPECT_NONFATAL_FAILURE(v.drawBackground_(A(-1, 0, 1, 1)), "outside the window");
}

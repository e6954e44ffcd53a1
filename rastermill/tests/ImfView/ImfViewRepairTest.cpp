// The view's repair: the synchronous pass by level (the background outside
// the image, clearing, the layers' repair, flushing, reporting what stays),
// switching repair on and off, and the share of the view still pending.

#include "ImfView/ImfView.h"

#include "BufUpdateRecorder.h"
#include "ImfGroupTestKit.h"
#include "ImfLayerCompositeKit.h"
#include "TestView.h"
#include "../IgcWork/IgcWorkTestKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ImfGroupTest;

namespace {

// Runs a view's repair and compares what it did with tables of expected calls, pending areas and
// flags. A typical test sets the scale and rectangle, shows an image, overrides the pending area
// with deltasSet, clears the log, triggers one repair and then reads the log. That order matters:
// showing an image marks areas pending by itself, and whatever was logged before the clearing
// would be counted too. Much depends on whether the Edit layer is a proxy, so the two Show helpers
// assert that it is not, and tests that want a proxy show a plain image.
IgcRect R(int x0, int y0, int x1, int y1) { return IgcRect::FromCorners(IgcXY(x0, y0), IgcXY(x1, y1)); }
IgcRectArea A(int x0, int y0, int x1, int y1) { return IgcRectArea(R(x0, y0, x1, y1)); }

// Builds the text expected for a logged call: the name, then each argument after one space,
// printed by its stream operator. Arguments must be given in logged order, since entries are
// compared as whole strings.
template <class... T>
std::string Entry(char const* name, T const&... args)
{
    std::ostringstream os;
    os << name;
    ((os << ' ' << args), ...);
    return os.str();
}

// The log entries of one operation.
std::vector<std::string> Only(TestView const& v, std::string const& name)
{
    std::vector<std::string> out;
    // The name has to be the whole entry or be followed by a space; a bare prefix test would also
    // pick up calls whose names merely begin the same way.
    for (std::string const& e : v.log())
        if (e.compare(0, name.size(), name) == 0 && (e.size() == name.size() || e[name.size()] == ' '))
            out.push_back(e);
    return out;
}

// A group of one translucent layer: a single Edit layer that is not a proxy.
void ShowTranslucent(TestView& v, IgcXY dim)
{
    v.image(GroupImage({Layer(Img(dim), At(IgcXY(0, 0), 200))}), nullptr);
    // Without a key naming layer 0 the group would be shown whole by a proxy. With the key, it is
    // the opacity of 200 that keeps this only layer from becoming one.
    ImfLayerKey k;
    k.addTail(0);
    v.groupEditLayer(k);
    ASSERT_FALSE(v.underLayer().isUsed());
    ASSERT_FALSE(v.overLayer().isUsed());
    ASSERT_FALSE(v.editLayer().isProxy());
}

// Three layers of dim, split around the middle one.
void ShowThree(TestView& v, IgcXY dim)
{
    v.image(GroupImage({Layer(Img(dim)), Layer(Img(dim)), Layer(Img(dim))}), nullptr);
    // Index 1 puts the first layer in Under and the third in Over. With layers on both sides the
    // middle one is no proxy, although it has no translucency of its own.
    ImfLayerKey k;
    k.addTail(1);
    v.groupEditLayer(k);
    ASSERT_TRUE(v.underLayer().isUsed());
    ASSERT_TRUE(v.overLayer().isUsed());
    ASSERT_FALSE(v.editLayer().isProxy());
}

}  // namespace

// ---- The synchronous pass.

TEST(ImfViewRepair, TheBackgroundOutsideTheImageIsDrawnOnEveryRepairInViewCoordinates)
{
    // scale, rect and background are in view coordinates, dim, pending and after in layer ones. In
    // the second row the image is 10 wide, which at scale 2 covers view columns 0 to 20, so the
    // background is 20 to 40. The same strip is 10 to 20 in the layer and leaves the pending area,
    // which shrinks from 20 wide to 10.
    struct Row {
        char const* what;
        double scale;
        IgcRect rect;
        IgcXY dim;
        IgcRectArea pending;
        IgcRect background;
        IgcRectArea after;
    } const rows[] = {
        {"nothing outside", 1.0, R(0, 0, 20, 10), IgcXY(20, 10), A(0, 0, 5, 5), IgcRect(), A(0, 0, 5, 5)},
        {"layerRelS 2", 2.0, R(0, 0, 40, 10), IgcXY(10, 5), A(0, 0, 20, 5), R(20, 0, 40, 10), A(0, 0, 10, 5)},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.what);
        ImfTestModule module;
        TestView v(R(0, 0, 40, 10));
        v.scale(r.scale);
        v.rect(r.rect);
        ShowTranslucent(v, r.dim);
        v.deltasSet(r.pending);
        v.clearLog();
        v.syncRepair(ImfView::LevelNone);
        // Exactly one call is expected even when the image covers the view; the rectangle is then
        // empty.
        EXPECT_EQ(Only(v, "drawBackground_"), (std::vector<std::string>{Entry("drawBackground_", r.background)}));
        EXPECT_EQ(v.X_delta(), r.after);
    }
}

// At this level nothing is written to the window and nothing is reported as left over. The only
// trace is one SyncRepair notice with an empty area, and a proxy does not send even that.
TEST(ImfViewRepair, LevelNoneOnlyClearsAndSendsTheClearingNoticeWithoutAProxy)
{
    struct Row {
        char const* what;
        bool proxy;
        int notices;
    } const rows[] = {{"layer", false, 1}, {"proxy", true, 0}};
    for (Row const& r : rows) {
        SCOPED_TRACE(r.what);
        ImfTestModule module;
        // Declared before the view, so the recorder outlives the view it is attached to.
        BufUpdateRecorder rec;
        TestView v(R(0, 0, 20, 10));
        v.rect(R(0, 0, 20, 10));
        if (r.proxy)
            v.image(Img(IgcXY(20, 10)), nullptr);
        else
            ShowTranslucent(v, IgcXY(20, 10));
        ASSERT_EQ(v.editLayer().isProxy(), r.proxy);
        v.deltasSet(A(0, 0, 20, 10));
        v.attachReceiver(&rec);
        v.clearLog();
        v.syncRepair(ImfView::LevelNone);
        v.detachAndAwait(&rec);
        EXPECT_EQ(v.calls("windowPortWriteOnly_"), 0);
        EXPECT_EQ(v.calls("windowPort_"), 0);
        EXPECT_EQ(v.calls("eraseTrash_"), 0);
        auto const log = rec.log();
        ASSERT_EQ(int(log.size()), r.notices);
        if (r.notices == 1) {
            EXPECT_EQ(log[0].updateCode, ImfBufUpdateMessage::SyncRepair);
            EXPECT_TRUE(log[0].area.isEmpty());
        }
        // The image covers the whole view, so there is no background to take out of the pending
        // area, and it stays as it was set.
        EXPECT_EQ(v.X_delta(), A(0, 0, 20, 10));
    }
}

TEST(ImfViewRepair, TheLevelDecidesWhatIsFlushedAndWhatIsReported)
{
    // The pending area reaches past the view (20 x 10 at scale 1, 20 x 10
    // layer pixels at scale 2) over an image 40 wide: only the part in the
    // view is repaired, the rest stays pending and is never reported.
    struct Row {
        // Across these rows a flush needs layers with nothing left to compute, and a report needs
        // level 1000 or 1001 with something still missing. The reported rectangle is in view
        // coordinates: at scale 2 the 20 x 10 layer pixels come out as 40 x 20.
        char const* what;
        int level;
        double scale;
        bool layersPending;
        bool restoreEmpty;
        bool flushed;
        std::optional<IgcRect> erased;
    } const rows[] = {
        {"1000, nothing computed", 1000, 1.0, true, false, false, R(0, 0, 20, 10)},
        {"1000, nothing computed, layerRelS 2", 1000, 2.0, true, false, false, R(0, 0, 40, 20)},
        {"1000, all rendered", 1000, 1.0, false, false, true, std::nullopt},
        {"100, nothing computed", 100, 1.0, true, false, false, std::nullopt},
        {"100, all rendered", 100, 1.0, false, false, true, std::nullopt},
        {"7, all rendered", 7, 1.0, false, false, true, std::nullopt},
        {"1001, nothing computed", 1001, 1.0, true, false, false, R(0, 0, 20, 10)},
        {"1001, all rendered", 1001, 1.0, false, false, true, std::nullopt},
        {"1001, all restored", 1001, 1.0, false, true, false, std::nullopt},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.what);
        ImfTestModule module;
        TestView v(R(0, 0, 40, 20));
        v.scale(r.scale);
        v.rect(r.scale == 1.0 ? R(0, 0, 20, 10) : R(0, 0, 40, 20));
        ShowThree(v, IgcXY(40, 10));
        // Both scales give the same layer rectangle, 40 x 20 divided by 2 or 20 x 10 as it is, so
        // one pending area serves all rows.
        ASSERT_EQ(v.layerRect(), R(0, 0, 20, 10));
        v.deltasSet(A(0, 0, 30, 10));
        // Showing the image left all three layers damaged, which stands for nothing computed.
        // Emptying their damage stands for all rendered; the view's own pending area set above is
        // not touched by this.
        if (!r.layersPending)
            for (ImfView_Layer* l : {&v.underLayer(), &v.editLayer(), &v.overLayer()})
                l->damaged = IgcRectArea();
        // The answer restore_ gives at level 1001. An empty one means the client has restored
        // everything, so there is nothing left to flush or report.
        if (r.restoreEmpty)
            v.restoreAnswer = IgcRectArea();
        v.clearLog();
        v.syncRepair(r.level);

        EXPECT_EQ(v.calls("restore_"), r.level == 1001 ? 1 : 0);
        std::vector<std::string> flushed;
        if (r.flushed)
            flushed.push_back(Entry("windowPortWriteOnly_", R(0, 0, 20, 10), 1));
        EXPECT_EQ(Only(v, "windowPortWriteOnly_"), flushed);
        std::vector<std::string> erased;
        if (r.erased)
            erased.push_back(Entry("eraseTrash_", *r.erased));
        EXPECT_EQ(Only(v, "eraseTrash_"), erased);
        // A flush takes the view's 0 to 20 out of the pending 0 to 30 and leaves 20 to 30. An
        // empty restore answer clears the part outside the view as well, and without either the
        // area is unchanged.
        if (r.restoreEmpty)
            EXPECT_TRUE(v.X_delta().isEmpty());
        else if (r.flushed)
            EXPECT_EQ(v.X_delta(), A(20, 0, 30, 10));
        else
            EXPECT_EQ(v.X_delta(), A(0, 0, 30, 10));
    }
}

TEST(ImfViewRepair, AProxyReportsWhatItCouldNotDrawAtTheFullLevelsEvenWhenNothing)
{
    // erased is the number of reports expected. At 1000 a proxy reports even an empty rectangle,
    // unlike the split layers above, which report nothing once all is rendered.
    struct Row {
        int level;
        int erased;
    // At 1001 the client restores the empty pending area: nothing is left.
    } const rows[] = {{1000, 1}, {1001, 0}, {100, 0}};
    for (Row const& r : rows) {
        SCOPED_TRACE(r.level);
        ImfTestModule module;
        TestView v(R(0, 0, 20, 10));
        v.rect(R(0, 0, 20, 10));
        v.image(Img(IgcXY(20, 10)), nullptr);
        ASSERT_TRUE(v.editLayer().isProxy());
        v.deltasSet(IgcRectArea());
        v.clearLog();
        v.syncRepair(r.level);
        // The parenthesised constructor makes that many copies of the entry, so a count of 0
        // demands that no call was made.
        EXPECT_EQ(Only(v, "eraseTrash_"), std::vector<std::string>(r.erased, Entry("eraseTrash_", IgcRect())));
        EXPECT_EQ(v.calls("windowPortWriteOnly_"), 0);
    }
}

// ---- Switching.

TEST(ImfViewRepair, SwitchingOffStopsTheLayersRepairOnlyWhenOn)
{
    ImfTestModule module;
    TestView v(R(0, 0, 20, 10));
    v.rect(R(0, 0, 20, 10));
    ShowTranslucent(v, IgcXY(20, 10));
    // The layer's repair needs damage to start on; without it the root checked below could be null
    // for the wrong reason.
    ASSERT_FALSE(v.editLayer().damaged.isEmpty());
    // Started on the layer directly, so its repair is running while the view's own switch is still
    // off. The first repairOff must therefore leave it alone.
    v.editLayer().repairOn();
    ASSERT_FALSE(v.editLayer().root.isNull());

    v.repairOff();
    EXPECT_FALSE(v.editLayer().root.isNull()) << "repair was off";

    // With the switch on, the same call has to drop the layer's root and turn the switch off
    // again.
    v.repairIsOn(true);
    v.repairOff();
    EXPECT_FALSE(v.repairIsOn());
    EXPECT_TRUE(v.editLayer().root.isNull());
}

TEST(ImfViewRepair, SwitchingOnTwiceStopsTheRunningRepairFirst)
{
    ImfTestModule module;
    TestView v(R(0, 0, 20, 10));
    v.rect(R(0, 0, 20, 10));
    ShowTranslucent(v, IgcXY(20, 10));
    v.repairOn();
    ASSERT_TRUE(v.repairIsOn());
    // The first repair's calls done, so the log holds the second switch's alone.
    ASSERT_TRUE(IgcWorkTest::WaitFor(IgcWorkTest::Quiet, 20));
    v.clearLog();
    v.repairOn();
    auto const log = v.log();
    ASSERT_FALSE(log.empty());
    // The second repairOn goes through repairOff before anything else, so it starts from a stopped
    // state instead of adding to a running repair.
    EXPECT_EQ(log.front(), "repairOff");
    EXPECT_TRUE(v.repairIsOn());
}

namespace {

class FailingBackgroundView : public TestView {
public:
    using TestView::TestView;
    // The background is drawn on every pass whatever the level, so throwing here makes each
    // synchronous pass fail.
    void drawBackground_(IgcRectArea const&) override { throw std::runtime_error("no window"); }
};

}  // namespace

TEST(ImfViewRepair, RepairIsOnEvenWhenTheSynchronousPassFails)
{
    ImfTestModule module;
    FailingBackgroundView v(R(0, 0, 20, 10));
    v.rect(R(0, 0, 20, 10));
    // The exception reaches the caller, yet the switch stays on, so code that catches it still has
    // to treat the view as repairing.
    EXPECT_THROW(v.repairOn(), std::runtime_error);
    EXPECT_TRUE(v.repairIsOn());
}

TEST(ImfViewRepair, WithRepairOnEveryChangeEndsInARepairAtItsLevelAndTheLevelIsCleared)
{
    // Every tile is computed beforehand, so whatever the level repairs is
    // flushed and nothing is reported.
    struct Row {
        // flushed tells whether anything reaches the window, restored how often the client is
        // asked to restore. A level of -1 still runs a pass, seen by the background call, but
        // flushes nothing.
        char const* what;
        std::function<void(TestView&)> change;
        bool flushed;
        int restored;
    } const rows[] = {
        {"placement", [](TestView& v) { v.view(R(2, 0, 22, 10)); }, true, 0},
        {"addDelta at 100", [](TestView& v) { v.addDelta(A(0, 0, 4, 4), 100); }, true, 0},
        {"addDelta at 1001", [](TestView& v) { v.addDelta(A(0, 0, 4, 4), 1001); }, true, 1},
        {"addDelta at -1", [](TestView& v) { v.addDelta(A(0, 0, 4, 4), -1); }, false, 0},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.what);
        ImfTestModule module;
        TestView v(R(0, 0, 40, 10));
        v.rect(R(0, 0, 20, 10));
        ShowTranslucent(v, IgcXY(40, 10));
        v.repairOn();
        // Waiting for the tiles first makes the outcome of the change depend on its level alone.
        // The level and the log are then cleared so that nothing from switching on is taken for an
        // effect of the change.
        v.test_wait();
        v.clearRepairLevel();
        v.clearLog();
        r.change(v);
        // One background call means one pass: a change must not trigger a second repair.
        EXPECT_EQ(v.calls("drawBackground_"), 1);
        EXPECT_EQ(v.calls("restore_"), r.restored);
        EXPECT_EQ(v.calls("windowPortWriteOnly_") > 0, r.flushed);
        EXPECT_EQ(v.calls("eraseTrash_"), 0);
        EXPECT_EQ(v.repairLevel(), ImfView::LevelNone);
        EXPECT_TRUE(v.repairIsOn());
    }
}

// ---- The share still pending.

TEST(ImfViewRepair, TheShareIsTruncatedHundredthsOfTheViewRectangle)
{
    // share is in hundredths. In the first row 20 x 100 = 2000 of 20000 pixels give 10. At scale 2
    // the 200 x 100 view is 100 x 50 layer pixels, so 20 x 50 = 1000 of 5000 give 20. An empty
    // rectangle gives 0 whatever is pending.
    struct Row {
        char const* what;
        double scale;
        IgcRect rect;
        IgcRectArea pending;
        int share;
    } const rows[] = {
        {"2000 of 200 x 100", 1.0, R(0, 0, 200, 100), A(0, 0, 20, 100), 10},
        // 29 / 100 * 100 lies just below 29 in double.
        {"29 of 100", 1.0, R(0, 0, 100, 1), A(0, 0, 29, 1), 28},
        {"nothing pending", 1.0, R(0, 0, 200, 100), IgcRectArea(), 0},
        // The pending area is in layer coordinates, the rect in view ones.
        {"layerRelS 2, all", 2.0, R(0, 0, 200, 100), A(0, 0, 100, 50), 100},
        {"layerRelS 2, a fifth", 2.0, R(0, 0, 200, 100), A(0, 0, 20, 50), 20},
        {"empty rect", 1.0, R(5, 5, 5, 9), A(0, 0, 10, 10), 0},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.what);
        TestView v;
        v.scale(r.scale);
        v.rect(r.rect);
        v.deltasSet(r.pending);
        v.clearLog();
        v.X_checkAsynchRemaining();
        // Compared exactly, so the stored value has to be a whole number of hundredths divided by
        // 100, not the raw ratio.
        EXPECT_EQ(v.asynchRemaining(), r.share / 100.0);
        // Each check notifies once, and once more when the value changes. A fresh view behaves as
        // if its share were 0, so a share of 0 gives one call, any other gives two, and repeating
        // the check adds one.
        EXPECT_EQ(v.calls("asynchRemainingChanged"), r.share == 0 ? 1 : 2);
        v.X_checkAsynchRemaining();
        EXPECT_EQ(v.calls("asynchRemainingChanged"), r.share == 0 ? 2 : 3) << "unchanged: once";
    }
}

TEST(ImfViewRepair, PriorityIsOnlyStored)
{
    TestView v;
    IgcPri const p = IgcPri::Raw(0x12345678);
    v.priority(p);
    EXPECT_EQ(v.priority(), p);
    // Setting the priority must not start a repair or make any other logged call.
    EXPECT_TRUE(v.log().empty());
}

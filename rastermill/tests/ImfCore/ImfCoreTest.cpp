/*
 * Checks how tile sizes are constrained, how process-wide settings are read and set, how nested
 * module starts and stops reach the modules below, which texts the throw helpers produce, and how
 * tile events are counted. The settings, the event counts and the Calls log are global, and the
 * tests compare them with fixed values. They therefore expect default settings, zero counts and an
 * empty log when they start. Module tests swap in a table of recording functions, run Grab and
 * Drop, then compare the logged order. Tracker tests post events through an instance but read the
 * totals through static functions.
 */
#include "ImfCore/ImfCore.h"

#include "ImfCore/ImfTile.h"

#include "Igc/IgcException.h"
#include "Igc/IgcModule.h"
#include "IgcIo/IgcIoModule.h"
#include "IgcMath/IgcMathModule.h"
#include "IgcWork/IgcWork.h"
#include "Irs/IrsModule.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- ConstrainTileDim --------------------------------------------------------

struct DimCase {
    IgcXY dim;
    IgcXY tile;
    // Power-of-two exponent of the scale applied to dim before the tile is clipped. With n = -2,
    // an image 8000 wide becomes 2000 wide, so a proposed tile width of 8000 comes back as 2000.
    int n;
    IgcXY want;
};

TEST(ImfCoreConstrainTileDim, TheWorkedTable)
{
    // To trace a split by hand, take 5000 x 4000 with an area of 307200. 61 full rows would fit
    // and k is 60; 4000 / 60 rounds up to 67 strips, 4000 / 67 rounds down to 59, and evening that
    // gives 60. The result holds 5000 * 60 = 300000 pixels, still within the area.
    DimCase const cases[] = {
        {{600, 400}, {600, 8}, 0, {600, 400}},            // the whole image fits the area
        {{5000, 4000}, {5000, 1}, 0, {5000, 60}},         // k 60, 67 strips of 59, made even
        {{5000, 4000}, {5000, 4000}, 0, {5000, 60}},      // a whole-image proposal splits alike
        {{1000, 1000}, {1000, 1000}, 0, {1000, 250}},     // k 306, 4 strips
        {{20000, 300}, {20000, 1}, 0, {20000, 14}},       // k 14, 22 strips of 13, made even
        {{400000, 10}, {400000, 1}, 0, {400000, 2}},      // k 0: strips fall back to 2 rows
        {{3000, 5000}, {64, 5000}, 0, {60, 5000}},        // a full-height column split
        {{4000, 3000}, {256, 256}, -1, {256, 256}},       // a true tile is kept
        {{8000, 6000}, {8000, 16}, -2, {2000, 16}},       // the proposal, clipped to the scaled image
        {{5000, 0}, {5000, 1000}, -1, {2500, 0}},         // empty image: no split, no division by 0
        {{0, 5000}, {1000, 5000}, -1, {0, 2500}},         // empty the other way
        {{0, 0}, {0, 0}, 0, {0, 0}},
    };
    for (DimCase const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "dim " << c.dim << " tile " << c.tile << " n " << c.n);
        EXPECT_EQ(ImfCore::ConstrainTileDim(c.dim, c.tile, IgcPow2().n(c.n)), c.want);
    }
}

// What a split promises, over a sweep of strip images: the full width, even
// bands of at least 2 rows (unless clipped to the image), and no band above
// the preferred area except the 2-row minimum.
TEST(ImfCoreConstrainTileDim, StripsAreEvenBandsWithinThePreferredArea)
{
    // The width 300000 forces the 2-row minimum: one row fits the area, but two rows take 600000
    // pixels.
    for (int w : {1, 7, 100, 640, 1000, 4097, 300000}) {
        for (int h : {1, 2, 31, 480, 1000, 4000, 9999}) {
            IgcXY const dim(w, h);
            IgcXY const got = ImfCore::ConstrainTileDim(dim, IgcXY(w, 1), IgcPow2());
            SCOPED_TRACE(::testing::Message() << "dim " << dim << " got " << got);
            EXPECT_EQ(got.x, w);
            // The product needs 64 bits, since 300000 * 9999 is 2999700000 and overflows a 32-bit
            // int. The limit is inclusive: 640 x 480 is exactly 307200 and stays whole.
            if (int64_t(w) * h <= 307200) {
                EXPECT_EQ(got.y, h);
                continue;
            }
            EXPECT_LE(got.y, h);
            // A band as tall as the image is exempt from the evenness rule, because h itself may
            // be odd.
            if (got.y < h) {
                EXPECT_EQ(got.y % 2, 0);
                EXPECT_GE(got.y, 2);
            }
            EXPECT_TRUE(got.y == 2 || int64_t(got.y) * w <= 307200);
        }
    }
}

TEST(ImfCoreConstrainTileDim, FollowsTheAreaSettings)
{
    // The maximum area decides whether an image is split at all. 1000 x 1000 meets this limit
    // exactly, so it stays in one piece.
    ImfCore::Test_TileDimMaxArea(1000000);
    EXPECT_EQ(ImfCore::ConstrainTileDim({1000, 1000}, {1000, 1}, IgcPow2()), IgcXY(1000, 1000));
    // Lowering the maximum makes the same image too large to stay whole; the preferred area then
    // sets the strip height, and 20 rows of 1000 fill 20000 exactly.
    ImfCore::Test_TileDimMaxArea(1000);
    ImfCore::Test_TileDimPreferredArea(20000);
    // k = 19, 20 rows, 50 strips of 20.
    EXPECT_EQ(ImfCore::ConstrainTileDim({1000, 1000}, {1000, 1}, IgcPow2()), IgcXY(1000, 20));
}

// ---- settings ----------------------------------------------------------------

TEST(ImfCoreSettings, DefaultsAndSetters)
{
    EXPECT_EQ(ImfCore::TileSize_, 128);
    EXPECT_EQ(ImfCore::TileLevels_, 20);
    EXPECT_EQ(ImfCore::TileDimMaxArea_, 307200);
    EXPECT_EQ(ImfCore::TileDimPreferredArea_, 307200);
    EXPECT_EQ(ImfCore::TileDimHardLimitArea_, 16777216);
    EXPECT_FALSE(ImfCore::SupportUpsampling_);
    // Called without an argument these functions read the flag; with a bool they set it.
    EXPECT_FALSE(ImfCore_AutoTileTracker());
    EXPECT_FALSE(ImfCore_TrackTiles());

    // Only the x part shows up in TileSize_, which becomes 256; the 7 has no effect on it.
    ImfCore::Test_DefaultTileDim(IgcXY(256, 7));
    ImfCore::Test_TileLevels(5);
    ImfCore::Test_TileSupportUpsampling(true);
    ImfCore_AutoTileTracker(true);
    ImfCore_TrackTiles(true);
    EXPECT_EQ(ImfCore::TileSize_, 256);
    EXPECT_EQ(ImfCore::TileLevels_, 5);
    EXPECT_TRUE(ImfCore::SupportUpsampling_);
    EXPECT_TRUE(ImfCore_AutoTileTracker());
    EXPECT_TRUE(ImfCore_TrackTiles());
}

// ---- module ------------------------------------------------------------------

std::vector<std::string> Calls;
// Defines a grab and drop pair that append their names to Calls, so that one vector shows the
// order across several modules.
#define RECORDER_(M)                                  \
    void M##Grab() { Calls.push_back("grab " #M); }   \
    void M##Drop() { Calls.push_back("drop " #M); }
RECORDER_(A)
RECORDER_(B)
RECORDER_(C)

TEST(ImfCoreModule, OnlyTheFirstGrabAndTheLastDropReachBelowAndDropsFollowTheGrabOrder)
{
    ImfCore::LowerModule const table[] = {{"A", AGrab, ADrop}, {"B", BGrab, BDrop}, {"C", CGrab, CDrop}};
    ImfCore::Test_LowerModules(table, 3);
    ImfCore::Grab();
    ImfCore::Grab();
    EXPECT_TRUE(ImfCore::Test_IsAlive());
    ImfCore::Drop();
    EXPECT_TRUE(ImfCore::Test_IsAlive());
    ImfCore::Drop();
    EXPECT_FALSE(ImfCore::Test_IsAlive());
    // The table is local to the test, so it is replaced before it goes out of scope.
    ImfCore::Test_LowerModules(nullptr, 0);
    std::vector<std::string> const want = {"grab A", "grab B", "grab C", "drop A", "drop B", "drop C"};
    EXPECT_EQ(Calls, want);
}

// Throws a heap-allocated exception by pointer, so whoever catches it must also take over its
// ownership.
void FailingGrab() { throw new IgcEx_Alloc(IGC_WHERE); }

TEST(ImfCoreModule, AFailingStartGivesBackWhatItTook)
{
    // The failing row carries CDrop, so dropping a module whose grab never succeeded would show up
    // as "drop C" in the log.
    ImfCore::LowerModule const table[] = {{"A", AGrab, ADrop}, {"B", BGrab, BDrop}, {"X", FailingGrab, CDrop}};
    ImfCore::Test_LowerModules(table, 3);
    bool threw = false;
    try {
        ImfCore::Grab();
    } catch (IgcException* e) {
        IgcAdopt(e);
        threw = true;
    }
    ImfCore::Test_LowerModules(nullptr, 0);
    EXPECT_TRUE(threw);
    EXPECT_FALSE(ImfCore::Test_IsAlive());
    // Undoing a failed start runs backwards, B before A, unlike an ordinary last drop, which
    // follows the grab order.
    std::vector<std::string> const want = {"grab A", "grab B", "drop B", "drop A"};
    EXPECT_EQ(Calls, want);
}

TEST(ImfCoreModule, TheRealModulesComeUpAndGoDown)
{
    EXPECT_FALSE(Irs_Test_IsAlive());
    ImfCore::Grab();
    EXPECT_TRUE(Igc_Test_IsAlive() && IgcIo_Test_IsAlive() && IgcWork_Test_IsAlive() && IgcMath_Test_IsAlive() &&
                Irs_Test_IsAlive());
    ImfCore::Grab();
    ImfCore::Drop();
    // The inner pair must leave the lower modules up, because the outer grab still needs them.
    EXPECT_TRUE(IgcWork_Test_IsAlive() && Irs_Test_IsAlive());
    ImfCore::Drop();
    // A second drop below would leave counts negative, which reads as alive.
    EXPECT_FALSE(Igc_Test_IsAlive());
    EXPECT_FALSE(IgcIo_Test_IsAlive());
    EXPECT_FALSE(IgcWork_Test_IsAlive());
    EXPECT_FALSE(IgcMath_Test_IsAlive());
    EXPECT_FALSE(Irs_Test_IsAlive());
    // A drop without a grab is ignored.
    ImfCore::Drop();
    // Had the extra drop been counted, the count would be negative and the module would read as
    // alive.
    EXPECT_FALSE(ImfCore::Test_IsAlive());
}

// ---- throw helpers -----------------------------------------------------------

template <class E, class F>
std::string ThrownText(F f)
{
    // Only an exception of type E is caught; another type escapes and fails the calling test
    // instead of being reported as text.
    try {
        f();
    } catch (E* e) {
        // Keeps the exception alive while what() is copied into the returned string, and releases
        // it afterwards.
        IgcSmartPointerConst<IgcException> hold(e);
        return e->what();
    }
    return "(nothing thrown)";
}

TEST(ImfCoreThrow, UnsupportedAndLogicError)
{
    EXPECT_EQ(ThrownText<IgcEx_Unsupported>([] { ImfCore::ThrowUnsupported("sixteen bits", IGC_WHERE); }),
              "Unsupported: sixteen bits");
    EXPECT_EQ(ThrownText<IgcEx_LogicError>([] { ImfCore::ThrowLogicError("ImageState not frozen", IGC_WHERE); }),
              "Internal Logic Error: ImageState not frozen");
}

// ---- tile tracker ------------------------------------------------------------

std::string Dumped()
{
    ::testing::internal::CaptureStdout();
    // The dump goes to standard output, so capturing has to begin before this call and end after
    // it.
    ImfTileTracker::DumpCounts();
    return ::testing::internal::GetCapturedStdout();
}

TEST(ImfTileTracker, DumpRightAfterStartIsSevenZeros)
{
    EXPECT_EQ(Dumped(),
              "ImfTileTracker counts:\n"
              "Created       0\n"
              "Destroyed     0\n"
              "Run           0\n"
              "Done          0\n"
              "Purged        0\n"
              "DeliverResult 0\n"
              "Failed        0\n");
}

TEST(ImfTileTracker, EventsCountByTypeAndOutsideTypesCountNothing)
{
    ImfTileTracker const tracker;
    tracker.postEvent(ImfTileTracker::Created, nullptr);
    tracker.postEvent(ImfTileTracker::Created, nullptr);
    tracker.postEvent(ImfTileTracker::Failed, nullptr);
    // 7 and -1 lie just outside the seven event types, one on either side, and must neither be
    // counted nor disturb a neighbouring count.
    tracker.postEvent(static_cast<ImfTileTracker::EventType>(7), nullptr);
    tracker.postEvent(static_cast<ImfTileTracker::EventType>(-1), nullptr);
    ImfCore_TrackTiles(true);
    // Tracing is on and the tile is null: the event must still be counted without touching a tile.
    tracker.postEvent(ImfTileTracker::DeliverResult, nullptr);
    EXPECT_EQ(Dumped(),
              "ImfTileTracker counts:\n"
              "Created       2\n"
              "Destroyed     0\n"
              "Run           0\n"
              "Done          0\n"
              "Purged        0\n"
              "DeliverResult 1\n"
              "Failed        1\n");
    EXPECT_EQ(ImfTileTracker::Test_Count(static_cast<ImfTileTracker::EventType>(7)), 0);
}

// The least tile there is: enough to be counted.
class TracedTile : public ImfTile {
public:
    TracedTile() : ImfTile(ImfTileAddr()) {}
    // The tests post events for this tile themselves and never schedule it, so the overrides have
    // nothing to do.
    int run_(IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) override { return 0; }
    void cleanup_() override {}
    void catchException(IgcSmartPointer<IgcException>) override {}
};

TEST(ImfTileTracker, TracingHoldsTheTileOnlyForTheCall)
{
    IgcSmartPointer<TracedTile> tile(new TracedTile);
    // Taken as a baseline, so the test does not depend on how many soft references a new tile
    // starts with.
    int32_t const soft = tile->softCount();
    ImfTileTracker const tracker;
    for (bool tracing : {false, true}) {
        ImfCore_TrackTiles(tracing);
        tracker.postEvent(ImfTileTracker::Run, tile.get());
        // Whatever reference tracing takes must be gone when postEvent returns, and the single
        // hard reference is the one held by the local pointer.
        EXPECT_EQ(tile->softCount(), soft);
        EXPECT_EQ(tile->hardCount(), 1);
    }
    // One event per pass gives 2, so counting does not depend on whether tracing is on.
    EXPECT_EQ(ImfTileTracker::Test_Count(ImfTileTracker::Run), 2);
}

}  // namespace

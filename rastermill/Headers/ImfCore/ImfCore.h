#pragma once
// The image graph's module object: its use count, two throw helpers, the
// process-wide tile settings and the choice of a bounded tile dimension for a
// file's natural tile shape; beside it the diagnostic tile-event counter.
//
// The settings are read by worker threads without a lock and are meant to be
// set before images are opened; they are atomic words so that such a read
// always sees a whole value.

#include "Igc/IgcModuleChain.h"
#include "IgcMath/IgcPow2.h"
#include "IgcMath/IgcXY.h"

#include <atomic>
#include <cstdint>

class IgcWhere;
class IgcCompid;
class IgcRect;
class ImfImageState;
class ImfTile;

extern IgcCompid ImfCoreCompid;

class ImfCore {
public:
    ImfCore() = delete;

    // The first grab brings up the core, I/O, work, geometry and raster
    // modules, in that order; the last drop gives each of them back once, in
    // the same order. A failing start gives everything back and rethrows.
    static void Grab();
    static void Drop();
    static bool Test_IsAlive() noexcept;

    // A module below this one, as Grab and Drop reach it.
    using LowerModule = IgcLowerModule;
    // Test seam: replaces the modules below (a null table restores the
    // standard ones); only while the module is not alive.
    static void Test_LowerModules(LowerModule const* table, int count);

    // Throw an IgcEx_Unsupported or IgcEx_LogicError with the text, the
    // location and no cause.
    [[noreturn]] static void ThrowUnsupported(char const* text, IgcWhere const* where);
    [[noreturn]] static void ThrowLogicError(char const* text, IgcWhere const* where);

    // The tile dimension to use at scale level `scale` for an image of `dim`
    // (at scale 1) whose file proposes tiles or strips of `tile` (at scale
    // 1): a true tile is kept, a strip or column is split into balanced even
    // bands of about TileDimPreferredArea_ pixels once it exceeds
    // TileDimMaxArea_.
    static IgcXY ConstrainTileDim(IgcXY dim, IgcXY tile, IgcPow2 scale);

    static void Test_DefaultTileDim(IgcXY d) noexcept;
    static void Test_TileDimMaxArea(int area) noexcept;
    static void Test_TileDimPreferredArea(int area) noexcept;
    static void Test_TileLevels(int levels) noexcept;
    static void Test_TileSupportUpsampling(bool on) noexcept;

    static std::atomic<int> TileSize_;              // 128: square tile edge at every scale
    static std::atomic<int> TileLevels_;            // 20: power-of-two levels that carry tiles
    static std::atomic<int> TileDimMaxArea_;        // 307200: largest strip area left unsplit
    static std::atomic<int> TileDimPreferredArea_;  // 307200: the area a split aims at
    static std::atomic<int> TileDimHardLimitArea_;  // 16777216: largest tile area of a file
    static std::atomic<bool> SupportUpsampling_;    // false: no tiles of their own above scale 1

private:
    static void Init_();
    static void Uninit_();
};

// The automatic tile-tracker switch (read by freezing states) and the
// per-tile tracing switch of ImfTileTracker::postEvent; both start off.
bool ImfCore_AutoTileTracker() noexcept;
void ImfCore_AutoTileTracker(bool on) noexcept;
bool ImfCore_TrackTiles() noexcept;
void ImfCore_TrackTiles(bool on) noexcept;

// Counts tile events process-wide; a diagnostic that nothing in the engine
// calls. No tracker object holds state.
class ImfTileTracker {
public:
    enum EventType : int {
        EventFirst = 0,
        Created = 0,
        Destroyed = 1,
        Run = 2,
        Done = 3,
        Purged = 4,
        DeliverResult = 5,
        Failed = 6,
        EventLast = 7
    };

    // Counts an event of a type from 0 to 6 (others count nothing); with
    // tracing on, holds the tile referenced for the call.
    void postEvent(EventType type, ImfTile* tile) const;
    // "ImfTileTracker counts:" and one line per counter to standard output.
    static void DumpCounts();

    // Hooks without effect.
    void createView(ImfImageState const* state, IgcRect const& rect) const;
    void destroyState(ImfImageState const* state) const;
    void invertView(ImfImageState const* state) const;
    static void Init();

    // The counter of an event type (0 outside 0 to 6).
    static int32_t Test_Count(EventType type) noexcept;
};

#include "ImfCore/ImfCore.h"

#include "Igc/IgcCompid.h"
#include "Igc/IgcException.h"
#include "Igc/IgcModule.h"
#include "Igc/IgcModuleChain.h"
#include "IgcIo/IgcIoModule.h"
#include "IgcMath/IgcMathModule.h"
#include "IgcWork/IgcWork.h"
#include "ImfCore/ImfRasSolid.h"
#include "Irs/IrsModule.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>

// The tag value belongs to the build, which may pass it in.
#ifndef IMFCORE_COMPID_TAG
#define IMFCORE_COMPID_TAG "$Name:  $"
#endif

namespace {

// Writable: the id shortens its tag in place.
char ImfCoreTag_[] = IMFCORE_COMPID_TAG;

constexpr ImfCore::LowerModule StandardLower_[] = {
    {"Igc", Igc_Grab, Igc_Drop},
    {"IgcIo", IgcIo_Grab, IgcIo_Drop},
    {"IgcWork", IgcWork_Grab, IgcWork_Drop},
    {"IgcMath", IgcMath_Grab, IgcMath_Drop},
    {"Irs", Irs_Grab, Irs_Drop},
};

// Dropped in the grab order: each lower module holds its own uses of those
// below it, so giving the core back first takes nothing down early.
constinit IgcModuleChain Chain_(StandardLower_, static_cast<int>(std::size(StandardLower_)));

std::atomic<bool> AutoTileTracker_{false};
std::atomic<bool> TrackTiles_{false};

// The image's extent at the scale: the rectangle (0,0)-dim scaled, its
// maximum corner rounded up.
int32_t ScaledUp_(int32_t v, double s)
{
    return IgcMath_detail::NarrowWhole(std::ceil(static_cast<double>(v) * s));
}

// 2 * ceil(v / 2), at least 2.
int32_t EvenAtLeast2_(int32_t v)
{
    if (v <= 0)
        return 2;
    return v + (v & 1);
}

// The band extent along the split axis: bands of about `preferred` pixels
// given the cross extent, balanced so that all bands are nearly equal.
int32_t BalancedBand_(int32_t cross, int32_t along, double preferred)
{
    int32_t const k = static_cast<int32_t>(preferred / cross - 1.0);
    int32_t const bands = EvenAtLeast2_(k);
    int32_t const count = static_cast<int32_t>(std::ceil(static_cast<double>(along) / bands));
    return EvenAtLeast2_(along / count);
}

}  // namespace

IgcCompid ImfCoreCompid(ImfCoreTag_);

std::atomic<int> ImfCore::TileSize_{128};
std::atomic<int> ImfCore::TileLevels_{20};
std::atomic<int> ImfCore::TileDimMaxArea_{307200};
std::atomic<int> ImfCore::TileDimPreferredArea_{307200};
std::atomic<int> ImfCore::TileDimHardLimitArea_{16777216};
std::atomic<bool> ImfCore::SupportUpsampling_{false};

void ImfCore::Init_()
{
    // The id's text is read so that the module's tag is linked in.
    (void)ImfCoreCompid.str();
    ImfRasSolid::Reopen();
}

// Cached solid rasters hold themselves: released here, or they would outlive
// the modules below.
void ImfCore::Uninit_() { ImfRasSolid::PurgeAll(); }

void ImfCore::Grab() { Chain_.grab(Init_); }

void ImfCore::Drop() { Chain_.drop(Uninit_); }

bool ImfCore::Test_IsAlive() noexcept { return Chain_.alive(); }

void ImfCore::Test_LowerModules(LowerModule const* table, int count) { Chain_.test_lower(table, count); }

void ImfCore::ThrowUnsupported(char const* text, IgcWhere const* where)
{
    IgcThrow(new IgcEx_Unsupported(text, where));
}

void ImfCore::ThrowLogicError(char const* text, IgcWhere const* where)
{
    IgcThrow(new IgcEx_LogicError(text, where));
}

IgcXY ImfCore::ConstrainTileDim(IgcXY dim, IgcXY tile, IgcPow2 scale)
{
    double const s = scale.value();
    IgcXY const S(ScaledUp_(dim.x, s), ScaledUp_(dim.y, s));

    // A true tile, smaller than the image both ways, is kept.
    if (tile.x < dim.x && tile.y < dim.y)
        return {std::min(tile.x, S.x), std::min(tile.y, S.y)};

    // A strip across the whole width or a column down the whole height.
    IgcXY D = scale.n() == 0 ? dim : tile;
    int64_t const area = static_cast<int64_t>(D.x) * D.y;
    // An empty image has nothing to split (and no band count to divide by);
    // nor has a degenerate one of negative extent.
    bool const empty = S.x <= 0 || S.y <= 0;
    if (area > TileDimMaxArea_.load(std::memory_order_relaxed) && !empty) {
        double const preferred = TileDimPreferredArea_.load(std::memory_order_relaxed);
        if (tile.x >= dim.x)
            D.y = std::min(BalancedBand_(S.x, S.y, preferred), D.y);
        else
            D.x = std::min(BalancedBand_(S.y, S.x, preferred), D.x);
    }
    return {std::min(D.x, S.x), std::min(D.y, S.y)};
}

void ImfCore::Test_DefaultTileDim(IgcXY d) noexcept { TileSize_.store(d.x, std::memory_order_relaxed); }
void ImfCore::Test_TileDimMaxArea(int area) noexcept { TileDimMaxArea_.store(area, std::memory_order_relaxed); }
void ImfCore::Test_TileDimPreferredArea(int area) noexcept
{
    TileDimPreferredArea_.store(area, std::memory_order_relaxed);
}
void ImfCore::Test_TileLevels(int levels) noexcept { TileLevels_.store(levels, std::memory_order_relaxed); }
void ImfCore::Test_TileSupportUpsampling(bool on) noexcept
{
    SupportUpsampling_.store(on, std::memory_order_relaxed);
}

bool ImfCore_AutoTileTracker() noexcept { return AutoTileTracker_.load(std::memory_order_relaxed); }
void ImfCore_AutoTileTracker(bool on) noexcept { AutoTileTracker_.store(on, std::memory_order_relaxed); }
bool ImfCore_TrackTiles() noexcept { return TrackTiles_.load(std::memory_order_relaxed); }
void ImfCore_TrackTiles(bool on) noexcept { TrackTiles_.store(on, std::memory_order_relaxed); }

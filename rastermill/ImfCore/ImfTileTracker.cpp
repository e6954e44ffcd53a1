#include "ImfCore/ImfCore.h"

#include "Igc/IgcMutex.h"
#include "Igc/IgcShardedCount.h"
#include "ImfCore/ImfTile.h"

#include <atomic>
#include <cstdint>
#include <iostream>

namespace {

// One column per event type, in type order; every worker posts events, so
// they change in slots, under the slot locks, and are read without them.
constinit IgcShardedCountSet<7, true> Counts_;

// Labels padded to 14 characters.
constexpr char const* Labels_[] = {
    "Created       ", "Destroyed     ", "Run           ", "Done          ",
    "Purged        ", "DeliverResult ", "Failed        ",
};
static_assert(std::size(Labels_) == ImfTileTracker::EventLast - ImfTileTracker::EventFirst);

int32_t Count_(int type) noexcept { return static_cast<int32_t>(Counts_.load(type)); }

bool Known_(ImfTileTracker::EventType type) noexcept
{
    return type >= ImfTileTracker::EventFirst && type < ImfTileTracker::EventLast;
}

}  // namespace

void ImfTileTracker::postEvent(EventType type, ImfTile* tile) const
{
    if (Known_(type))
        Counts_.add(type, 1);
    // Tracing holds the tile, softly, for the call alone.
    if (tile != nullptr && ImfCore_TrackTiles()) {
        tile->addSoftRef();
        tile->delSoftRef();
    }
}

void ImfTileTracker::DumpCounts()
{
    IgcCoutLock__ hold;
    std::cout << "ImfTileTracker counts:\n";
    for (int type = 0; type < int(std::size(Labels_)); ++type)
        std::cout << Labels_[type] << Count_(type) << '\n';
    std::cout.flush();
}

int32_t ImfTileTracker::Test_Count(EventType type) noexcept
{
    return Known_(type) ? Count_(type) : 0;
}

void ImfTileTracker::createView(ImfImageState const*, IgcRect const&) const {}
void ImfTileTracker::destroyState(ImfImageState const*) const {}
void ImfTileTracker::invertView(ImfImageState const*) const {}
void ImfTileTracker::Init() {}

#include "ImfCore/ImfCore.h"

#include "Igc/IgcMutex.h"
#include "ImfCore/ImfTile.h"

#include <atomic>
#include <cstdint>
#include <iostream>

namespace {

// One per event type, in type order; changed under IgcIntMt, read without it.
std::atomic<int32_t> ImfTileTrackerCount_Created{0};
std::atomic<int32_t> ImfTileTrackerCount_Destroyed{0};
std::atomic<int32_t> ImfTileTrackerCount_Run{0};
std::atomic<int32_t> ImfTileTrackerCount_Done{0};
std::atomic<int32_t> ImfTileTrackerCount_Purged{0};
std::atomic<int32_t> ImfTileTrackerCount_DeliverResult{0};
std::atomic<int32_t> ImfTileTrackerCount_Failed{0};

struct Counter_ {
    char const* label;  // padded to 14 characters
    std::atomic<int32_t>* count;
};

constexpr Counter_ Counters_[] = {
    {"Created       ", &ImfTileTrackerCount_Created},
    {"Destroyed     ", &ImfTileTrackerCount_Destroyed},
    {"Run           ", &ImfTileTrackerCount_Run},
    {"Done          ", &ImfTileTrackerCount_Done},
    {"Purged        ", &ImfTileTrackerCount_Purged},
    {"DeliverResult ", &ImfTileTrackerCount_DeliverResult},
    {"Failed        ", &ImfTileTrackerCount_Failed},
};
static_assert(std::size(Counters_) == ImfTileTracker::EventLast - ImfTileTracker::EventFirst);

bool Known_(ImfTileTracker::EventType type) noexcept
{
    return type >= ImfTileTracker::EventFirst && type < ImfTileTracker::EventLast;
}

}  // namespace

void ImfTileTracker::postEvent(EventType type, ImfTile* tile) const
{
    if (Known_(type))
        IgcIntMt::Inc(*Counters_[type].count);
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
    for (Counter_ const& c : Counters_)
        std::cout << c.label << c.count->load(std::memory_order_relaxed) << '\n';
    std::cout.flush();
}

int32_t ImfTileTracker::Test_Count(EventType type) noexcept
{
    return Known_(type) ? Counters_[type].count->load(std::memory_order_relaxed) : 0;
}

void ImfTileTracker::createView(ImfImageState const*, IgcRect const&) const {}
void ImfTileTracker::destroyState(ImfImageState const*) const {}
void ImfTileTracker::invertView(ImfImageState const*) const {}
void ImfTileTracker::Init() {}

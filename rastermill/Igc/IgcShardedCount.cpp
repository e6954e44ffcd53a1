#include "Igc/IgcShardedCount.h"

constinit thread_local int IgcShardSlot_ = -1;
constinit IgcMulti_Static<IgcMutex_Static__, IgcShardSlots> IgcShardLocks_;

std::atomic<int32_t> IgcShardSlotsDrawn_{0};

int IgcShardSlotDraw_() noexcept
{
    int const s = (IgcIntMt::Inc<int32_t>(IgcShardSlotsDrawn_) - 1) & (IgcShardSlots - 1);
    IgcShardSlot_ = s;
    return s;
}

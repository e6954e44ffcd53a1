#pragma once
// What the cache side needs of the work side (the work statics), kept in one
// place.

#include <cstdint>

struct IgcWorkLink_ {
    // A speculative result was stuck by a foreground consumer.
    static void SpecPaidOff();
    // The engine's active memory in kilobytes.
    static int64_t KMemUsed();
    static bool KMemFits(int64_t extraKb, double maxKb);
    // This thread holds a state lock: the purge waits for its release.
    static void MarkPurgeWanted() noexcept;
};

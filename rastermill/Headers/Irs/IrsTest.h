#pragma once
// What the raster diagnostics share beyond their IrsRas members: the last
// hash results, each written with one store after a successful hash, and
// the lock that keeps concurrent dumps from interleaving.

#include "Igc/IgcMutex.h"

#include <atomic>

extern std::atomic<int> IrsLastHashValue;
extern std::atomic<int> IrsLastAlphaHashValue;

// Held by both dumps from the announcement to the closing of the file.
extern IgcMutex_Static__ dumpMutex;

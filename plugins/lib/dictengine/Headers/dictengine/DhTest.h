// Hooks for the engine's own tests.
#pragma once

#include <cstdint>

namespace dict::test {

// After `after` further successful allocations, the next `count` fail.
void FailAllocations(int after, int count);
// Blocks read from exception text files since the last reset.
extern int32_t blockReads;
// Closes every file, frees every area and puts every engine variable back to
// its value at load, as a fresh module would have it.
void Reset();

}  // namespace dict::test

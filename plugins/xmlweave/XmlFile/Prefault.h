// The pages of a block that a pool is about to fill from end to end, made
// present in one call rather than one fault at a time, which costs several
// times more (Linux 5.14; elsewhere the call fails and the pages fault in
// as they are reached).
#pragma once

#include <cstddef>

#include "carbonlite/MacMemory.h"

namespace xmlweave {

inline void Prefault(void* block, size_t bytes) { cl::PopulateNow(block, bytes); }

}  // namespace xmlweave

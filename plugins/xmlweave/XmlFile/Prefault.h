// The pages of a block that a pool is about to fill from end to end, made
// present in one call rather than one fault at a time, which costs several
// times more (Linux 5.14; elsewhere the call fails and the pages fault in
// as they are reached).
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "carbonlite/MacMemory.h"

namespace xmlweave {

inline void Prefault(void* block, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)block;
  (void)bytes;
#endif
}

// The same by the read's helper thread while one runs (cl::PagesAhead),
// which the pages' first user need not wait for.
inline void PrefaultSoon(void* block, size_t bytes) {
  if (!cl::PopulateAhead(block, bytes)) Prefault(block, bytes);
}

}  // namespace xmlweave

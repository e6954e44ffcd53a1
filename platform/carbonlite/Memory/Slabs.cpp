// Slabs mapped from the system, aligned on their size or in one reserved
// range, and pages made present a block at a time.
#include "carbonlite/MacMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace cl {
namespace {

uintptr_t PageSize() {
  static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  return page;
}

}  // namespace

void PopulateNow(void* block, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  const uintptr_t page = PageSize();
  const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)block;
  (void)bytes;
#endif
}

// Twice the size mapped, the rest given back.
void* MapAligned(size_t bytes) {
  void* m = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(m);
  const uintptr_t aligned = (start + bytes - 1) & ~uintptr_t(bytes - 1);
  if (aligned > start) munmap(m, aligned - start);
  const uintptr_t end = start + 2 * bytes;
  if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
  return reinterpret_cast<void*>(aligned);
}

void* SlabRange::Take() {
  uintptr_t base = Base();
  if (!base) {
    try {
      returned_ = new std::vector<size_t>;
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    for (size_t bytes = want_; bytes >= least_ && !base; bytes /= 2) {
      void* m = mmap(nullptr, bytes + slab_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (m == MAP_FAILED) continue;
      base = (reinterpret_cast<uintptr_t>(m) + slab_ - 1) & ~uintptr_t(slab_ - 1);
      bytes_ = bytes;
    }
    if (!base) {
      delete returned_;
      returned_ = nullptr;
      return nullptr;
    }
    base_.store(base, std::memory_order_relaxed);
  }
  if (held_ >= limit_) return nullptr;
  size_t index;
  const size_t slabs = bytes_ / slab_;
  bool fresh = false;
  if (!returned_->empty()) {
    index = returned_->back();
    returned_->pop_back();
  } else if (next_ < slabs) {
    // Room to give every slab back without allocating.
    try {
      if (returned_->capacity() <= next_) returned_->reserve(2 * next_ + 16);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    index = next_++;
    fresh = true;
  } else {
    return nullptr;
  }
  void* slab = reinterpret_cast<void*>(base + index * slab_);
  // A slab given back was made inaccessible again; the first of a step of
  // fresh ones makes the step writable (a call a slab was most of the cost
  // of taking one).
  if (!fresh || index >= writable_) {
    const size_t n = fresh ? std::min(std::max<size_t>(kWritableStep / slab_, 1), slabs - index) : 1;
    if (mprotect(slab, n * slab_, PROT_READ | PROT_WRITE)) {
      returned_->push_back(index);
      return nullptr;
    }
    if (fresh) writable_ = index + n;
  }
  ++held_;
  return slab;
}

void SlabRange::Give(void* slab) {
  mmap(slab, slab_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
  returned_->push_back((reinterpret_cast<uintptr_t>(slab) - Base()) / slab_);
  --held_;
}

}  // namespace cl

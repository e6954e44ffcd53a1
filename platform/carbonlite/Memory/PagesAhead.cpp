// A helper thread that makes pages present ahead of bump allocators (the
// slabs that ask, and the heap's growth at its end), so that the thread
// filling them finds them ready instead of taking a fault per page
// (MADV_POPULATE_WRITE, Linux 5.14; elsewhere the pages fault in as they
// are reached). Making a page present changes no byte of it, so a range
// given back to the system, or reused, before the helper reaches it comes
// to no harm: the call fails or finds the pages there already.
#include "carbonlite/MacMemory.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>

namespace cl {
namespace {

struct Range {
  uintptr_t from, to;
};

struct Helper {
  std::mutex lock;
  std::condition_variable wake;
  // A thread of the system's rather than a std::thread, whose state the
  // new thread frees: its first free would give it a heap arena of its own.
  // Its stack the system's, which the next helper takes up again with its
  // thread data (a stack of our own would give that data back to the heap's
  // per-thread cache at each join, a little more held each time).
  pthread_t thread{};
  // How often, with no request, the helper looks at the heap's end: often
  // enough to be ahead of a parse that fills tens of kilobytes a millisecond.
  // After this many looks with nothing asked and no growth (a dialog the
  // read shows, say) it waits for the next request instead.
  static constexpr std::chrono::microseconds kLook{200};
  static constexpr int kIdleLooks = 50;
  bool running = false;
  int scopes = 0;
  bool stop = false;
  uintptr_t heapStart = 0;  // the heap's end as the scope began
  bool waiting = false;  // a wake costs a system call: only when it waits
  // Slabs mapped ahead, not yet made present: taking one costs no system
  // call (mapping one aligned takes three).
  static constexpr size_t kStock = 4;
  void* stock[kStock] = {};
  size_t stocked = 0;
  // Requests in order; a full queue drops new ones (their pages fault in).
  static constexpr size_t kQueue = 64;
  Range queue[kQueue];
  size_t head = 0, count = 0;

  static void* Start(void* self) {
    static_cast<Helper*>(self)->Run();
    return nullptr;
  }

  void Run() {
    std::unique_lock<std::mutex> hold(lock);
    uintptr_t seen = heapStart;
    int idle = 0;
    for (;;) {
      if (stop) return;
      if (count) {
        idle = 0;
        const Range r = queue[head];
        head = (head + 1) % kQueue;
        --count;
        hold.unlock();
        Populate(r.from, r.to);
        hold.lock();
        continue;
      }
      if (stocked < kStock) {
        hold.unlock();
        void* slab = MapAligned(kAlignedSlabBytes);
        hold.lock();
        if (!slab) continue;
        if (stop || stocked == kStock) {
          munmap(slab, kAlignedSlabBytes);
          continue;
        }
        stock[stocked++] = slab;
        continue;
      }
      hold.unlock();
      const uintptr_t now = HeapGrowth(seen);
      idle = now == seen ? idle + 1 : 0;
      seen = now;
      hold.lock();
      if (stop || count) continue;
      waiting = true;
      if (idle < kIdleLooks) wake.wait_for(hold, kLook);
      else wake.wait(hold);
      waiting = false;
    }
  }

  static void Populate(uintptr_t from, uintptr_t to) {
#ifdef MADV_POPULATE_WRITE
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)to;
#endif
  }

  // The heap's end as the system has it (the C library's copy is its own).
  static uintptr_t Break() { return uintptr_t(syscall(SYS_brk, 0)); }

  // The heap grows at its end by the C library's request, and its new pages
  // fill from their start as blocks are made: what it grew by since the
  // last look (seen) is made present, but for the tail of a large growth
  // (one large block, which its maker may never fill). Returns the end now.
  // The break need not stand on a page boundary (a caller of sbrk may leave
  // it anywhere), and madvise takes whole pages from a boundary: the growth
  // starts at the page that holds the old end.
  static uintptr_t HeapGrowth(uintptr_t seen) {
    constexpr uintptr_t kMost = 2 * 1024 * 1024;
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t now = Break();
    const uintptr_t from = seen & ~(page - 1);
    if (seen && now > seen) Populate(from, now - from > kMost ? from + kMost : now);
    return now;
  }
};

// No heap block of its own: what a read leaves in use is what it made.
// No scope stands at exit, so no thread is left to end then.
Helper gHelper;
Helper& TheHelper() { return gHelper; }

uintptr_t PageSize() {
  static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  return page;
}

}  // namespace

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
  if (!returned_->empty()) {
    index = returned_->back();
    returned_->pop_back();
  } else if (next_ < bytes_ / slab_) {
    // Room to give every slab back without allocating.
    try {
      if (returned_->capacity() <= next_) returned_->reserve(2 * next_ + 16);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    index = next_++;
  } else {
    return nullptr;
  }
  void* slab = reinterpret_cast<void*>(base + index * slab_);
  if (mprotect(slab, slab_, PROT_READ | PROT_WRITE)) {
    returned_->push_back(index);
    return nullptr;
  }
  ++held_;
  return slab;
}

void SlabRange::Give(void* slab) {
  mmap(slab, slab_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
  returned_->push_back((reinterpret_cast<uintptr_t>(slab) - Base()) / slab_);
  --held_;
}

void* MapAlignedSlab() {
  Helper& h = TheHelper();
  {
    std::lock_guard<std::mutex> hold(h.lock);
    if (h.running && !h.stop && h.stocked) {
      void* slab = h.stock[--h.stocked];
      if (!h.waiting) return slab;
      h.wake.notify_one();
      return slab;
    }
  }
  return MapAligned(kAlignedSlabBytes);
}

PagesAhead::PagesAhead() {
  Helper& h = TheHelper();
  std::lock_guard<std::mutex> hold(h.lock);
  if (h.scopes++ || h.running) return;
  h.stop = false;
  h.head = h.count = 0;
  h.heapStart = Helper::Break();
  // Without a helper the pages fault in as they are reached.
  h.running = pthread_create(&h.thread, nullptr, &Helper::Start, &h) == 0;
}

PagesAhead::~PagesAhead() {
  Helper& h = TheHelper();
  {
    std::lock_guard<std::mutex> hold(h.lock);
    if (--h.scopes || !h.running) return;
    h.stop = true;
    h.count = 0;
  }
  h.wake.notify_one();
  pthread_join(h.thread, nullptr);
  std::lock_guard<std::mutex> hold(h.lock);
  h.running = false;
  while (h.stocked) munmap(h.stock[--h.stocked], kAlignedSlabBytes);
}

void PopulateNow(void* block, size_t bytes) {
  const uintptr_t page = PageSize();
  const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
  Helper::Populate(from, to);
}

bool PopulateAhead(void* block, size_t bytes) {
  const uintptr_t page = PageSize();
  const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
  Helper& h = TheHelper();
  {
    std::lock_guard<std::mutex> hold(h.lock);
    if (!h.running || h.stop) return false;
    if (to <= from) return true;
    if (h.count == Helper::kQueue) return true;
    h.queue[(h.head + h.count) % Helper::kQueue] = Range{from, to};
    ++h.count;
    if (!h.waiting) return true;
  }
  h.wake.notify_one();
  return true;
}

}  // namespace cl

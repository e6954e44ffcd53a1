// A lock around a pool's few instructions, taken millions of times in a
// read by one thread: an exchange takes it and a plain store lets it go,
// where a mutex costs two atomic operations and two calls. A waiter spins
// a little, then yields its processor (the holder may need it); it never
// sleeps, so it suits only locks held for a few instructions.
#pragma once

#include "carbonlite/MacTypes.h"

#include <atomic>

namespace cl {

class CL_API SpinLock {
 public:
  void lock() noexcept {
    if (taken_.exchange(true, std::memory_order_acquire)) [[unlikely]]
      Wait();
  }
  void unlock() noexcept { taken_.store(false, std::memory_order_release); }

 private:
  void Wait() noexcept;
  std::atomic<bool> taken_{false};
};

}  // namespace cl

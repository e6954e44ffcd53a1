#pragma once
// A store's "has contents" mark. Threads writing tiles of one store set it
// at the same time, so it is an atomic; no ordering is implied by it.

#include <atomic>

class IrsContentsFlag {
public:
    bool get() const noexcept { return v_.load(std::memory_order_relaxed); }
    void set(bool b) noexcept { v_.store(b, std::memory_order_relaxed); }

private:
    std::atomic<bool> v_{false};
};

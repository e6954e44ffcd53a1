#pragma once
// Process-wide counters that the engine's allocators keep up to date. Every
// change is made under the global count lock; reads take no lock.

#include <atomic>
#include <cstdint>

class IgcResourceAccounting {
public:
    // Live heap blocks, the bytes asked for and the header bytes. The byte
    // counters are 64-bit: live heap bytes may pass 2 GiB.
    static std::atomic<int32_t> HeapObjects_;
    static std::atomic<int64_t> HeapObjectBytes_;
    static std::atomic<int64_t> HeapOverheadBytes_;
};

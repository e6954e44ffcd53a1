#include "Igc/IgcResourceAccounting.h"

#include "Igc/IgcCLocaleNumeric.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcVirtualMemory.h"

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <limits>
#include <ostream>

// Definition order keeps each group apart from the next by its pad.
std::atomic<int32_t> IgcResourceAccounting::HeapOverheadPercent_{20};
constinit IgcShardedCount<int64_t, false> IgcResourceAccounting::PurgeableBytes_;
char IgcResourceAccounting::Pad1_[32];

std::atomic<int32_t> IgcResourceAccounting::IgcObjects_{0};
std::atomic<int64_t> IgcResourceAccounting::IgcObjectBytes_{0};
std::atomic<int64_t> IgcResourceAccounting::IgcOverheadBytes_{0};
std::atomic<int64_t> IgcResourceAccounting::IgcFreeBytes_{0};
char IgcResourceAccounting::Pad2_[32];

std::atomic<int64_t> IgcResourceAccounting::IgcActivePageBytes_{0};
std::atomic<int64_t> IgcResourceAccounting::IgcInactivePageBytes_{0};
char IgcResourceAccounting::Pad3_[32];

constinit IgcResourceAccounting::HeapCountSet IgcResourceAccounting::HeapCounts_;
using Column32_ = IgcShardedColumn<int32_t, IgcResourceAccounting::HeapCountSet>;
using Column64_ = IgcShardedColumn<int64_t, IgcResourceAccounting::HeapCountSet>;
constinit Column32_ IgcResourceAccounting::HeapObjects_(HeapCounts_, HeapObjectsColumn);
constinit Column64_ IgcResourceAccounting::HeapObjectBytes_(HeapCounts_, HeapObjectBytesColumn);
constinit Column64_ IgcResourceAccounting::HeapOverheadBytes_(HeapCounts_, HeapOverheadBytesColumn);
alignas(64) std::atomic<int64_t> IgcResourceAccounting::HeapBytesPublished_{0};
std::atomic<int64_t> IgcResourceAccounting::HeapFreeBytes_{0};
std::atomic<int64_t> IgcResourceAccounting::HeapActivePageBytes_{0};
std::atomic<int64_t> IgcResourceAccounting::HeapInactivePageBytes_{0};

namespace {
template <class C>
int64_t Get(C const& counter) noexcept
{
    return counter.load(std::memory_order_relaxed);
}

// In integers, so the truncation is exact (1.2 has no exact double), and wide
// enough that no product overflows; the result saturates.
int64_t HeapEstimate(int64_t objectBytes, int64_t freeBytes, int64_t percent) noexcept
{
    __int128 const bytes = static_cast<__int128>(objectBytes) + freeBytes;
    __int128 const v = bytes * (100 + static_cast<__int128>(percent)) / 100;
    if (v > std::numeric_limits<int64_t>::max())
        return std::numeric_limits<int64_t>::max();
    if (v < std::numeric_limits<int64_t>::min())
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}
}  // namespace

int64_t IgcResourceAccounting::HeapActivePageBytes() noexcept
{
    return HeapEstimate(Get(HeapObjectBytes_), Get(HeapFreeBytes_), Get(HeapOverheadPercent_));
}

int64_t IgcResourceAccounting::HeapActivePageBytesBound() noexcept
{
    // Each slot in use is within a step of what it published; the kept bytes
    // count without the overhead percentage, the object bytes with it.
    int64_t const bytes = Get(HeapBytesPublished_) + int64_t{IgcShardSlotsInUse()} * HeapPublishStep;
    int64_t const b = bytes < 0 ? 0 : bytes;
    return std::max(HeapEstimate(b, Get(HeapFreeBytes_), Get(HeapOverheadPercent_)), b + Get(HeapFreeBytes_));
}

int64_t IgcResourceAccounting::ActivePageBytes() noexcept
{
    return Get(IgcActivePageBytes_) + Get(HeapActivePageBytes_);
}

int64_t IgcResourceAccounting::InactivePageBytes() noexcept
{
    return Get(IgcInactivePageBytes_) + Get(HeapInactivePageBytes_);
}

int64_t IgcResourceAccounting::IgcTotalPageBytes() noexcept
{
    return Get(IgcActivePageBytes_) + Get(IgcInactivePageBytes_);
}

int64_t IgcResourceAccounting::HeapTotalPageBytes() noexcept
{
    return Get(HeapActivePageBytes_) + Get(HeapInactivePageBytes_);
}

int64_t IgcResourceAccounting::TotalPageBytes() noexcept
{
    return IgcTotalPageBytes() + HeapTotalPageBytes();
}

void IgcResourceAccounting::VerboseDump()
{
    IgcCoutLock__ hold;
    VerboseDump(std::cout);
    std::cout.flush();
}

void IgcResourceAccounting::VerboseDump(std::ostream& os)
{
    int64_t const page = IgcGetSystemPageSize();
    auto pages = [page](int64_t bytes) -> int64_t { return bytes <= 0 ? 0 : (bytes - 1) / page + 1; };
    auto section = [&os](char const* name) { os << "ReAc: =========== " << name << '\n'; };
    auto line = [&os](int64_t value, char const* label) {
        os << "ReAc: " << std::setw(10) << IgcNumberKMG(static_cast<double>(value)) << ' ' << label << '\n';
    };

    int64_t const igcObjects = Get(IgcObjects_), heapObjects = Get(HeapObjects_);
    int64_t const igcObjectBytes = Get(IgcObjectBytes_), heapObjectBytes = Get(HeapObjectBytes_);
    int64_t const igcOverhead = Get(IgcOverheadBytes_), heapOverhead = Get(HeapOverheadBytes_);
    int64_t const igcFree = Get(IgcFreeBytes_), heapFree = Get(HeapFreeBytes_);
    int64_t const igcActive = Get(IgcActivePageBytes_), heapActive = Get(HeapActivePageBytes_);
    int64_t const igcInactive = Get(IgcInactivePageBytes_), heapInactive = Get(HeapInactivePageBytes_);

    section("Objects");
    line(igcObjects, "IgcObjects");
    line(heapObjects, "HeapObjects");
    line(igcObjects + heapObjects, "Objects");

    section("ObjectBytes");
    line(igcObjectBytes, "IgcObjectBytes");
    line(heapObjectBytes, "HeapObjectBytes");
    line(igcObjectBytes + heapObjectBytes, "ObjectBytes");

    section("OverheadBytes");
    line(igcOverhead, "IgcOverheadBytes");
    line(heapOverhead, "HeapOverheadBytes");
    line(igcOverhead + heapOverhead, "OverheadBytes");

    section("FreeBytes");
    line(igcFree, "IgcFreeBytes");
    line(heapFree, "HeapFreeBytes");
    line(igcFree + heapFree, "FreeBytes");

    int64_t const heapTotal = heapObjectBytes + heapFree;
    int64_t const igcTotal = igcObjectBytes + igcOverhead + igcFree;
    section("TotalBytes");
    line(heapTotal, "HeapTotalBytes");
    line(igcTotal, "IgcTotalBytes");
    line(heapTotal + igcTotal, "TotalBytes");

    int64_t const heapEstimate = HeapEstimate(heapObjectBytes, heapFree, Get(HeapOverheadPercent_));
    section("ActivePages");
    line(pages(igcActive), "IgcActivePages");
    line(igcActive, "IgcActivePageBytes");
    line(pages(heapEstimate), "HeapActivePages");
    line(heapEstimate, "HeapActivePageBytes");
    line(pages(igcActive + heapActive), "ActivePages");
    line(igcActive + heapActive, "ActivePageBytes");

    section("InactivePages");
    line(igcInactive, "IgcInactivePageBytes");
    line(pages(igcInactive), "IgcInactivePages");
    line(heapInactive, "HeapInactivePageBytes");
    line(pages(heapInactive), "HeapInactivePages");
    line(igcInactive + heapInactive, "InactivePageBytes");
    line(pages(igcInactive + heapInactive), "InactivePages");

    int64_t const igcPages = igcActive + igcInactive, heapPages = heapActive + heapInactive;
    section("TotalPages");
    line(igcPages, "IgcTotalPageBytes");
    line(pages(igcPages), "IgcTotalPages");
    line(heapPages, "HeapTotalPageBytes");
    line(pages(heapPages), "HeapTotalPages");
    line(igcPages + heapPages, "TotalPageBytes");
    line(pages(igcPages + heapPages), "TotalPages");

    section("PurgeableBytes");
    line(Get(PurgeableBytes_), "PurgeableBytes");
}

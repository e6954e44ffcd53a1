/*
 * Takes a snapshot of the host's memory from /proc/meminfo and sysinfo and holds it as four 32-bit
 * KB figures. The constructor does all the reading, and throws a system error when a source or a
 * needed entry is missing. IgcInitialMemoryStats keeps one snapshot behind a once lock, while
 * IgcCurrentMemoryStats takes a fresh one on each call.
 */
#include "Igc/IgcMemoryStats.h"

#include "Igc/IgcException.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcVirtualMemory.h"

#include <sys/sysinfo.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {
// The page counts of the host, from /proc/meminfo (reported there in kB).
struct PageCounts {
    double free = -1, active = -1, inactive = -1;
};

PageCounts ReadPageCounts(double page)
{
    // Cleared so that a failed open cannot report an older error; ENOENT is used when errno stays
    // 0.
    errno = 0;
    std::ifstream in("/proc/meminfo");
    if (!in)
        IgcThrow(new IgcEx_System(IgcSysErrno(errno != 0 ? errno : ENOENT), IgcWhere::CreateRaw("IgcMemoryStats", 197)));
    PageCounts counts;
    std::string line;
    while (std::getline(in, line)) {
        std::string::size_type const colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string const name = line.substr(0, colon);
        // The whole name must match, so "Active(anon)" does not overwrite the value of "Active".
        double* const slot = name == "MemFree"    ? &counts.free
                             : name == "Active"   ? &counts.active
                             : name == "Inactive" ? &counts.inactive
                                                  : nullptr;
        // strtod skips the padding and stops before the unit: 8192 kB with 4096-byte pages gives
        // 2048 pages.
        if (slot)
            *slot = std::strtod(line.c_str() + colon + 1, nullptr) * 1024.0 / page;
    }
    if (counts.free < 0 || counts.active < 0 || counts.inactive < 0)
        IgcThrow(new IgcEx_System(IgcSysErrno(ENODATA), IgcWhere::CreateRaw("IgcMemoryStats", 197)));
    return counts;
}

uint32_t ToKB(double bytes) noexcept
{
    double const kb = bytes / 1024.0;
    if (!(kb > 0))
        return 0;
    // 4 TiB is 4294967296 KB, one more than fits, and is clamped to UINT32_MAX.
    return kb >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(kb);
}

constinit IgcOnceLock_Static InitialOnce_;
constinit IgcMemoryStats Initial_{0, 0, 0, 0};
}  // namespace

IgcMemoryStats::IgcMemoryStats() : v_{}
{
    double const page = IgcGetSystemPageSize();
    PageCounts const pages = ReadPageCounts(page);
    v_[0] = ToKB((pages.free + pages.active + 2 * pages.inactive) * page);
    v_[1] = ToKB(pages.free * page);

    // The swap space in place of the swap files of a swap folder.
    struct sysinfo info;
    if (sysinfo(&info) != 0)
        IgcThrow(new IgcEx_System(IgcSysErrno::SysErrno(), IgcWhere::CreateRaw("IgcMemoryStats", 214)));
    // Converted to double first, so the product with mem_unit cannot wrap as an integer.
    v_[2] = ToKB(static_cast<double>(info.totalswap) * info.mem_unit);

    v_[3] = ToKB(pages.free * page);
}

IgcMemoryStats IgcInitialMemoryStats()
{
    InitialOnce_.run([] { Initial_ = IgcMemoryStats(); });
    return Initial_;
}

IgcMemoryStats IgcCurrentMemoryStats()
{
    return IgcMemoryStats();
}

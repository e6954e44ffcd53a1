/*
 * Checks the engine's static byte and page counters, the text report built from them, the bound
 * kept above the heap's estimate, and the snapshots of the machine's memory. The accounting tests
 * share those counters, so order matters: the exact report needs an untouched heap and comes
 * first, while the page-line test leaves its added values behind. Tests that need a certain heap
 * figure set the free bytes to make up what the live object bytes lack. The snapshots are compared
 * with /proc/meminfo, which ties them to Linux.
 */
#include "Igc/IgcResourceAccounting.h"

#include "Igc/IgcHeap.h"
#include "Igc/IgcMemoryStats.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcVirtualMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The live heap blocks of the test, given back at the end.
class Blocks {
public:
    Blocks(int count, std::size_t size)
    {
        for (int i = 0; i < count; ++i)
            blocks_.push_back(IgcHeap::Alloc(size, false));
    }
    ~Blocks()
    {
        for (void* b : blocks_)
            IgcHeap::Free(b);
    }

private:
    std::vector<void*> blocks_;
};

std::string Report()
{
    std::ostringstream os;
    IgcResourceAccounting::VerboseDump(os);
    return os.str();
}

// label -> value text of the report's value lines.
std::map<std::string, std::string> Values(std::string const& report)
{
    std::map<std::string, std::string> values;
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        // A heading would otherwise be stored as a label whose value is a row of equals signs.
        if (line.rfind("ReAc: ===", 0) == 0)
            continue;
        // The prefix "ReAc: " is 6 characters, and the extraction skips the padding after it:
        // "ReAc:      29.3k HeapObjectBytes" gives "29.3k" under HeapObjectBytes. A line shorter
        // than the prefix would make substr throw std::out_of_range.
        std::istringstream fields(line.substr(6));
        std::string value, label;
        fields >> value >> label;
        values[label] = value;
    }
    return values;
}

// /proc/meminfo's figure for a name, in kB.
double MemInfoKB(char const* name)
{
    std::ifstream in("/proc/meminfo");
    std::string line;
    // The colon keeps "Active" from matching "Active(anon):", and the match at column 0 keeps it
    // from being found inside other names. strtod then skips the blanks and stops at the unit.
    std::string const want = std::string(name) + ":";
    while (std::getline(in, line))
        if (line.rfind(want, 0) == 0)
            return std::strtod(line.c_str() + want.size(), nullptr);
    ADD_FAILURE() << name << " missing from /proc/meminfo";
    return 0;
}

TEST(IgcResourceAccounting, VerboseDumpOf300HeapBlocks)
{
    // The page counts below hold for this size only: 36000 bytes round up to 9 pages of 4 KiB, but
    // to 3 of 16 KiB.
    ASSERT_EQ(IgcGetSystemPageSize(), 4096);
    // The report gives totals for the whole process, so a block from anywhere else would shift the
    // expected counts.
    ASSERT_EQ(IgcResourceAccounting::HeapObjects_.load(), 0) << "the engine heap was in use before the test";
    Blocks const blocks(300, 100);

    // 30000 bytes asked for, 300 headers of 16 bytes, and an estimate of
    // 30000 x 1.2 = 36000 bytes (9 pages).
    char const* const expected =
        "ReAc: =========== Objects\n"
        "ReAc:          0 IgcObjects\n"
        "ReAc:        300 HeapObjects\n"
        "ReAc:        300 Objects\n"
        "ReAc: =========== ObjectBytes\n"
        "ReAc:          0 IgcObjectBytes\n"
        "ReAc:      29.3k HeapObjectBytes\n"
        "ReAc:      29.3k ObjectBytes\n"
        "ReAc: =========== OverheadBytes\n"
        "ReAc:          0 IgcOverheadBytes\n"
        "ReAc:      4.69k HeapOverheadBytes\n"
        "ReAc:      4.69k OverheadBytes\n"
        "ReAc: =========== FreeBytes\n"
        "ReAc:          0 IgcFreeBytes\n"
        "ReAc:          0 HeapFreeBytes\n"
        "ReAc:          0 FreeBytes\n"
        "ReAc: =========== TotalBytes\n"
        "ReAc:      29.3k HeapTotalBytes\n"
        "ReAc:          0 IgcTotalBytes\n"
        "ReAc:      29.3k TotalBytes\n"
        "ReAc: =========== ActivePages\n"
        "ReAc:          0 IgcActivePages\n"
        "ReAc:          0 IgcActivePageBytes\n"
        "ReAc:          9 HeapActivePages\n"
        "ReAc:     35.16k HeapActivePageBytes\n"
        "ReAc:          0 ActivePages\n"
        "ReAc:          0 ActivePageBytes\n"
        "ReAc: =========== InactivePages\n"
        "ReAc:          0 IgcInactivePageBytes\n"
        "ReAc:          0 IgcInactivePages\n"
        "ReAc:          0 HeapInactivePageBytes\n"
        "ReAc:          0 HeapInactivePages\n"
        "ReAc:          0 InactivePageBytes\n"
        "ReAc:          0 InactivePages\n"
        "ReAc: =========== TotalPages\n"
        "ReAc:          0 IgcTotalPageBytes\n"
        "ReAc:          0 IgcTotalPages\n"
        "ReAc:          0 HeapTotalPageBytes\n"
        "ReAc:          0 HeapTotalPages\n"
        "ReAc:          0 TotalPageBytes\n"
        "ReAc:          0 TotalPages\n"
        "ReAc: =========== PurgeableBytes\n"
        "ReAc:          0 PurgeableBytes\n";
    // Sizes print in units of 1024: 30000 bytes as 29.3k, the 4800 header bytes as 4.69k.
    // HeapTotalBytes leaves the headers out. ActivePages stays 0 beside 9 HeapActivePages because
    // it sums the counters, not the estimate.
    EXPECT_EQ(Report(), expected);

    // The standard-output form is the same report.
    testing::internal::CaptureStdout();
    IgcResourceAccounting::VerboseDump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

TEST(IgcResourceAccounting, PageLinesUseCountersAndEstimateWhereTheyShould)
{
    ASSERT_EQ(IgcGetSystemPageSize(), 4096);
    using RA = IgcResourceAccounting;
    // Subtracted from the free bytes below, so that object plus free bytes come to 10000 whatever
    // the heap holds now.
    int64_t const objectBytes = RA::HeapObjectBytes_.load();
    // Counters nothing in the engine changes, set here to tell the lines apart.
    IgcIntMt::Add<int64_t>(RA::HeapFreeBytes_, 10000 - objectBytes);  // estimate 12000: 3 pages
    IgcIntMt::Add<int64_t>(RA::HeapActivePageBytes_, 5000);           // 2 pages
    IgcIntMt::Add<int64_t>(RA::HeapInactivePageBytes_, 3000);         // 1 page
    IgcIntMt::Add<int32_t>(RA::IgcObjects_, 2);
    IgcIntMt::Add<int64_t>(RA::IgcObjectBytes_, 100);
    IgcIntMt::Add<int64_t>(RA::IgcOverheadBytes_, 20);
    IgcIntMt::Add<int64_t>(RA::IgcFreeBytes_, 3);
    // Widened before the shift, as 3 << 30 does not fit a 32-bit int.
    IgcIntMt::Add<int64_t>(RA::PurgeableBytes_, int64_t(3) << 30);  // past 2 GiB

    // 0x10001 is 65537 bytes, one more than 16 pages, and so takes a 17th. The 1 byte reserved
    // after it counts as 64 KiB. Both are given back at the end with the sizes asked for here.
    void* const active = IgcVirtualMemory::Alloc(0x10001, 0);  // 17 pages active
    void* const reserved = IgcVirtualMemory::Reserve(1, 0);    // 16 pages inactive

    // This accessor gives the estimate, 10000 x 120 / 100. The sums after it use the counters'
    // 5000 and 3000, hence 8000 for the heap's total and not 15000.
    EXPECT_EQ(RA::HeapActivePageBytes(), 12000);
    EXPECT_EQ(RA::ActivePageBytes(), 17 * 4096 + 5000);
    EXPECT_EQ(RA::InactivePageBytes(), 16 * 4096 + 3000);
    EXPECT_EQ(RA::IgcTotalPageBytes(), 33 * 4096);
    EXPECT_EQ(RA::HeapTotalPageBytes(), 8000);
    EXPECT_EQ(RA::TotalPageBytes(), 33 * 4096 + 8000);

    // Page lines round up: 74632 active bytes are 18.2 pages and print as 19, 143168 total bytes
    // are 34.95 and print as 35.
    std::map<std::string, std::string> const values = Values(Report());
    struct Case {
        char const* label;
        char const* value;
    };
    Case const cases[] = {
        {"IgcObjects", "2"},
        {"IgcTotalBytes", "123"},
        {"HeapTotalBytes", "9.77k"},           // object + free bytes: 10000
        {"TotalBytes", "9.89k"},               // 10123
        {"IgcActivePages", "17"},
        {"IgcActivePageBytes", "68k"},
        {"HeapActivePages", "3"},              // of the estimate
        {"HeapActivePageBytes", "11.72k"},     // the estimate: 12000
        {"ActivePages", "19"},                 // of the counters: 69632 + 5000
        {"ActivePageBytes", "72.88k"},
        {"IgcInactivePageBytes", "64k"},
        {"IgcInactivePages", "16"},
        {"HeapInactivePageBytes", "2.93k"},
        {"HeapInactivePages", "1"},
        {"InactivePageBytes", "66.93k"},
        {"InactivePages", "17"},
        {"IgcTotalPageBytes", "132k"},
        {"IgcTotalPages", "33"},
        {"HeapTotalPageBytes", "7.81k"},
        {"HeapTotalPages", "2"},
        {"TotalPageBytes", "139.81k"},
        {"TotalPages", "35"},
        {"PurgeableBytes", "3G"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        auto const found = values.find(c.label);
        ASSERT_NE(found, values.end());
        EXPECT_EQ(found->second, c.value);
    }

    IgcVirtualMemory::Free(active, 0x10001);
    IgcVirtualMemory::Release(reserved, 1);
}

TEST(IgcResourceAccounting, HeapEstimateTruncatesTowardZero)
{
    using RA = IgcResourceAccounting;
    struct Case {
        int64_t bytes;
        int percent;
        int64_t estimate;
    };
    // 7 x 120 / 100 is 8.4 and gives 8. For -7 the result is -8, where rounding down would give
    // -9. The 2^40 case needs more than 32 bits.
    Case const cases[] = {
        {30000, 20, 36000},  {7, 20, 8},   {3, 50, 4},     {12345, 0, 12345}, {0, 20, 0},
        {-7, 20, -8},        {int64_t(1) << 40, 20, 1319413953331},
    };
    int64_t const objectBytes = RA::HeapObjectBytes_.load();
    int const percent = RA::HeapOverheadPercent_.load();
    EXPECT_EQ(percent, 20);
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes at " << c.percent << "%");
        // The estimate works on object plus free bytes, so the free counter takes the difference,
        // negative if need be: with 500 live bytes, the case of 7 stores -493.
        RA::HeapFreeBytes_.store(c.bytes - objectBytes);
        RA::HeapOverheadPercent_.store(c.percent);
        EXPECT_EQ(RA::HeapActivePageBytes(), c.estimate);
    }
    // The last case's 2^40 bytes would otherwise stay in the estimate that the next test reads.
    RA::HeapFreeBytes_.store(0);
    RA::HeapOverheadPercent_.store(percent);
}

// The bound that a test against the cache limit reads first: never under the
// exact sum of the heap's bytes (with the kept ones), and within two steps
// per slot of it, after threads that allocate and free in every size, keep
// blocks, free what others made and end (their slots keep their counts).
TEST(IgcResourceAccounting, TheHeapBoundStaysAboveTheSumAndWithinTwoStepsPerSlot)
{
    using RA = IgcResourceAccounting;
    auto exact = [] { return RA::HeapActivePageBytes() + IgcHeap::KeptBytes(); };
    // Called only while no worker runs: the figures are read one after another and would drift
    // apart if another thread allocated in between.
    auto check = [&](char const* when) {
        SCOPED_TRACE(when);
        int64_t const sum = exact(), bound = RA::HeapActivePageBytesBound();
        EXPECT_GE(bound, sum);
        // Each slot's published part is within a step of its count, on
        // either side; the estimate adds the overhead percentage to that and
        // to the kept bytes as well.
        int64_t const slack = 2 * int64_t{IgcShardSlotsInUse()} * RA::HeapPublishStep + IgcHeap::KeptBytes();
        // The percentage scales the slack as it does the bytes, and the 1 absorbs truncation. At
        // 20 percent, with 2 slots, a step of 1000 and no kept bytes, the gap may reach 4801.
        EXPECT_LE(bound - sum, slack * (100 + RA::HeapOverheadPercent_.load()) / 100 + 1);
    };
    check("at the start");
    // One vector per thread, filled by that thread alone and read after the join, so no lock is
    // needed.
    std::vector<void*> handed[8];
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([t, &handed] {
                uint32_t x = 0x9E3779B9u * uint32_t(t + 1);
                std::vector<void*> live;
                for (int i = 0; i < 4000; ++i) {
                    // Unsigned arithmetic wraps at 32 bits, and the fixed seeds repeat the same
                    // sizes in each run. The top four bits are 0 in about one round of 16; the
                    // other sizes run from 16 to 70015 bytes.
                    x = x * 1664525u + 1013904223u;
                    // Mostly tile-sized and small blocks, now and then 3 MB.
                    std::size_t const size = (x >> 28) == 0 ? (std::size_t(3) << 20) : 16 + (x >> 12) % 70000;
                    live.push_back(IgcHeap::Alloc(size, false));
                    // A 25th block forces a free, so a thread hands over at most 24. The last
                    // entry fills the gap, which also works when k is the last.
                    if (live.size() > 24 || (x & 3) == 0) {
                        std::size_t const k = (x >> 8) % live.size();
                        IgcHeap::Free(live[k]);
                        live[k] = live.back();
                        live.pop_back();
                    }
                }
                handed[t] = std::move(live);
            });
        for (std::thread& th : threads)
            th.join();
    }
    check("with the threads' blocks live");
    // Freed here, by a thread that made none of them.
    for (auto& live : handed)
        for (void* b : live)
            IgcHeap::Free(b);
    check("all freed by the main thread");
    Blocks const many(300, 100000);
    check("with 30 MB live on the main thread");
}

// ---- IgcMemoryStats ---------------------------------------------------------------

TEST(IgcMemoryStats, SnapshotReadsTheMachinesFigures)
{
    IgcMemoryStats const s = IgcCurrentMemoryStats();
    EXPECT_EQ(s.swapKB(), static_cast<uint32_t>(MemInfoKB("SwapTotal")));  // 0 without swap
    EXPECT_EQ(s.availableKB(), s.freeKB());
    EXPECT_EQ(s, IgcMemoryStats(s[0], s[1], s[2], s[3]));
    EXPECT_EQ(s[0], s.memoryKB());

    // The machine changes between the two reads: compare loosely.
    double const memory = MemInfoKB("MemFree") + MemInfoKB("Active") + 2 * MemInfoKB("Inactive");
    // A tenth of the figure, or 64 MiB if that is more: 8000000 kB allow 800000 kB either way.
    double const slack = std::max(65536.0, memory * 0.1);
    EXPECT_NEAR(s.memoryKB(), memory, slack);
    EXPECT_NEAR(s.freeKB(), MemInfoKB("MemFree"), slack);
    EXPECT_GT(s.freeKB(), 0u);
    EXPECT_GT(s.memoryKB(), s.freeKB());
}

TEST(IgcMemoryStats, InitialSnapshotIsTakenOnce)
{
    IgcMemoryStats const first = IgcInitialMemoryStats();
    // Change the machine's figures: 64 MiB touched.
    std::size_t const size = std::size_t(64) << 20;
    char* const touched = static_cast<char*>(std::malloc(size));
    ASSERT_NE(touched, nullptr);
    // On Linux a malloc of this size mostly reserves addresses; writing to the pages makes the
    // kernel supply them, which moves the machine's figures.
    std::memset(touched, 1, size);
    EXPECT_EQ(IgcInitialMemoryStats(), first);
    std::free(touched);
}

}  // namespace

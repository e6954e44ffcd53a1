#include "Igc/IgcVirtualMemory.h"

#include "Igc/IgcException.h"
#include "Igc/IgcResourceAccounting.h"
#include "Igc/IgcThread.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int64_t kPage = 4096;

struct Pages {
    int64_t active, inactive;

    static Pages Now()
    {
        return {IgcResourceAccounting::IgcActivePageBytes_.load(), IgcResourceAccounting::IgcInactivePageBytes_.load()};
    }
    // Counters moved by whole pages from here.
    Pages plus(int64_t activePages, int64_t inactivePages) const
    {
        return {active + activePages * kPage, inactive + inactivePages * kPage};
    }
    bool operator==(Pages const&) const = default;
};

void PrintTo(Pages const& p, std::ostream* os)
{
    *os << "{active " << p.active << ", inactive " << p.inactive << "}";
}

// The permissions column of /proc/self/maps for the mapping that holds p.
std::string MappingPerms(void const* p)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    auto const want = reinterpret_cast<uintptr_t>(p);
    // The entry that contains p: the kernel may merge a new mapping with a
    // neighbour of the same permissions, so none need start at p.
    while (std::getline(maps, line)) {
        std::istringstream in(line);
        std::string range, perms;
        in >> range >> perms;
        std::size_t const dash = range.find('-');
        uintptr_t const start = std::stoull(range.substr(0, dash), nullptr, 16);
        uintptr_t const end = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (start <= want && want < end)
            return perms;
    }
    return "(not mapped)";
}

// Runs f and returns the engine exception it threw (null when none).
IgcSmartPointerConst<IgcException> Caught(std::function<void()> const& f)
{
    try {
        f();
    } catch (IgcException* e) {
        return IgcAdopt(e);
    }
    return {};
}

class Runner : public IgcThread {
public:
    explicit Runner(std::function<void()> body) : body_(std::move(body)) {}

protected:
    intptr_t start_() override
    {
        body_();
        return 0;
    }

private:
    std::function<void()> body_;
};

TEST(IgcVirtualMemory, PageSizeIsTheSystemsAndIsKept)
{
    EXPECT_EQ(IgcSystemPageSize_.load(), 0);
    EXPECT_EQ(IgcGetSystemPageSize(), sysconf(_SC_PAGESIZE));
    EXPECT_EQ(IgcSystemPageSize_.load(), sysconf(_SC_PAGESIZE));
}

TEST(IgcVirtualMemory, ComputePagesRoundsUpAndReservesAtLeast64K)
{
    ASSERT_EQ(IgcGetSystemPageSize(), kPage);
    struct Case {
        unsigned long size;
        int commit, reserve;
    };
    Case const cases[] = {
        {0, 0, 16},       {1, 1, 16},           {4096, 1, 16},        {4097, 2, 16},
        {0x10000, 16, 16}, {0x10001, 17, 17},   {0x20000, 32, 32},
        // The largest request whose page counts fit an int.
        {static_cast<unsigned long>(INT_MAX) * 4096, INT_MAX, INT_MAX},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        int reserve = -1, commit = -1;
        IgcVirtualMemory::ComputePages(c.size, reserve, commit);
        EXPECT_EQ(commit, c.commit);
        EXPECT_EQ(reserve, c.reserve);
    }
}

TEST(IgcVirtualMemory, RequestsBeyondIntPagesOverflowInsteadOfWrapping)
{
    // ULONG_MAX would round up to 0 and reserve 64 KiB for it.
    unsigned long const sizes[] = {ULONG_MAX, ULONG_MAX - 4094, static_cast<unsigned long>(INT_MAX) * 4096 + 1};
    Pages const before = Pages::Now();
    for (unsigned long size : sizes) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        int reserve = 0, commit = 0;
        auto e = Caught([&] { IgcVirtualMemory::ComputePages(size, reserve, commit); });
        EXPECT_TRUE(dynamic_cast<IgcEx_Overflow const*>(e.get()));
        e = Caught([&] { IgcVirtualMemory::Alloc(size, 0); });
        EXPECT_TRUE(dynamic_cast<IgcEx_Overflow const*>(e.get()));
    }
    EXPECT_EQ(Pages::Now(), before);
}

TEST(IgcVirtualMemory, AllocBooksActiveAndFreeRestores)
{
    struct Case {
        unsigned long size;
        int64_t active, inactive;  // pages booked while allocated
    };
    Case const cases[] = {{0, 0, 16}, {1, 1, 15}, {0x10000, 16, 0}, {0x10001, 17, 0}, {300000, 74, 0}};
    Pages const before = Pages::Now();
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        auto* p = static_cast<unsigned char*>(IgcVirtualMemory::Alloc(c.size, 0));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Pages::Now(), before.plus(c.active, c.inactive));

        // The whole reservation is zero-filled, writable and not executable.
        int64_t const reserved = (c.active + c.inactive) * kPage;
        bool zero = true;
        for (int64_t i = 0; i < reserved; i += 512)
            zero = zero && p[i] == 0;
        EXPECT_TRUE(zero);
        std::memset(p, 0xab, static_cast<std::size_t>(reserved));
        EXPECT_EQ(MappingPerms(p), "rw-p");

        EXPECT_EQ(IgcVirtualMemory::Free(p, c.size), 0);
        EXPECT_EQ(Pages::Now(), before);
        EXPECT_EQ(MappingPerms(p), "(not mapped)");
    }
}

TEST(IgcVirtualMemory, CommitAndDecommitMoveBytesWithoutTouchingTheMapping)
{
    Pages const before = Pages::Now();
    void* const p = IgcVirtualMemory::Reserve(0x8000, 0);
    EXPECT_EQ(Pages::Now(), before.plus(0, 16));

    EXPECT_EQ(IgcVirtualMemory::Commit(p, 0x8000), p);
    EXPECT_EQ(Pages::Now(), before.plus(8, 8));
    EXPECT_EQ(MappingPerms(p), "rw-p");

    IgcVirtualMemory::Decommit(p, 0x8000);
    EXPECT_EQ(Pages::Now(), before.plus(0, 16));
    static_cast<char*>(p)[0x8000 - 1] = 1;  // still mapped

    EXPECT_EQ(IgcVirtualMemory::Release(p, 0x8000), 0);
    EXPECT_EQ(Pages::Now(), before);
}

TEST(IgcVirtualMemory, NullAddressIsALogicErrorAtItsLine)
{
    struct Case {
        char const* op;
        std::function<void()> call;
        int line;
    };
    Case const cases[] = {
        {"Release", [] { IgcVirtualMemory::Release(nullptr, 1); }, 346},
        {"Commit", [] { IgcVirtualMemory::Commit(nullptr, 1); }, 366},
        {"Decommit", [] { IgcVirtualMemory::Decommit(nullptr, 1); }, 383},
        {"Free", [] { IgcVirtualMemory::Free(nullptr, 1); }, 383},
    };
    Pages const before = Pages::Now();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.op);
        auto const e = Caught(c.call);
        ASSERT_TRUE(dynamic_cast<IgcEx_LogicError const*>(e.get()));
        EXPECT_NE(std::strstr(e->what(), "Virtual memory logic error: invalid argument"), nullptr) << e->what();
        EXPECT_STREQ(e->where()->file(), "IgcVirtualMemory");
        EXPECT_EQ(e->where()->line(), c.line);
    }
    EXPECT_EQ(Pages::Now(), before);
}

TEST(IgcVirtualMemory, FailedUnmapReturnsTheErrorAndBooksNothing)
{
    auto* const p = static_cast<char*>(IgcVirtualMemory::Reserve(1, 0));
    Pages const reserved = Pages::Now();
    EXPECT_EQ(IgcVirtualMemory::Release(p + 1, 1), EINVAL);  // not page-aligned
    EXPECT_EQ(Pages::Now(), reserved);
    EXPECT_EQ(IgcVirtualMemory::Release(p, 1), 0);
    EXPECT_EQ(Pages::Now(), reserved.plus(0, -16));
}

TEST(IgcVirtualMemory, ReserveFailureCarriesTheSystemError)
{
    auto const e = IgcAdopt(new IgcEx_VirtMemory_ReserveFailure(IgcSysErrno(ENOMEM)));
    EXPECT_TRUE(dynamic_cast<IgcEx_Alloc const*>(e.get()));
    EXPECT_EQ(std::string(e->what()), "System error " + std::to_string(ENOMEM) + ": " + std::strerror(ENOMEM) +
                                          " at line 66");
    EXPECT_EQ(e->where(), IgcWhere::StaticNowhere());
    auto const* f = static_cast<IgcEx_VirtMemory_ReserveFailure const*>(e.get());
    EXPECT_EQ(f->errNo(), ENOMEM);
    EXPECT_STREQ(f->sourceName(), "IgcVirtualMemory");
}

TEST(IgcVirtualMemory, CountersStayExactUnderConcurrentUse)
{
    Pages const before = Pages::Now();
    std::vector<std::unique_ptr<Runner>> threads;
    for (int t = 0; t < 4; ++t) {
        threads.push_back(std::make_unique<Runner>([t] {
            for (int i = 0; i < 200; ++i) {
                unsigned long const size = 1 + static_cast<unsigned long>((t * 7919 + i * 104729) % 200000);
                void* const p = IgcVirtualMemory::Alloc(size, 0);
                static_cast<char*>(p)[size - 1] = 1;
                IgcVirtualMemory::Free(p, size);
            }
        }));
        ASSERT_TRUE(threads.back()->start());
    }
    for (auto& t : threads)
        t->reap();
    EXPECT_EQ(Pages::Now(), before);
}

}  // namespace

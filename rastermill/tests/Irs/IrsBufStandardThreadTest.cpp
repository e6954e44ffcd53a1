// The standard buffer's two-lock discipline across threads. Bounded: every
// wait gives up after a few seconds and fails the test.

#include "Irs/IrsBuf_Standard.h"

#include "Igc/IgcCommonLockLite.h"
#include "../Igc/IgcSleepWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using Ptr = IgcSmartPointer<IrsBuf_Standard>;
using Clock = std::chrono::steady_clock;

class CountingAlloc : public IgcAllocator {
public:
    void* alloc_(unsigned long bytes) override
    {
        calls.fetch_add(1, std::memory_order_relaxed);
        return std::malloc(bytes ? bytes : 1);
    }
    void free_(void* p, unsigned long) override { std::free(p); }
    std::atomic<int> calls{0};
};

IrsBufSolid Rgb(int a, int b, int c)
{
    IrsBufSolid v = IrsBufSolid();
    v.setInt(IgcDtBit8Id, a, b, c, 0, 0);
    return v;
}

TEST(IrsBufStandardThreads, TwoRasterizersAllocateOnce)
{
    for (int round = 0; round < 50; ++round) {
        IgcSmartPointer<CountingAlloc> const alloc(new CountingAlloc);
        Ptr const b = IrsBuf_Standard::Create(IrsSpec(Irs::RGB, IgcRect(IgcXY(0, 0), IgcXY(64, 64)), 1.0), alloc,
                                              IgcXY(0, 0), nullptr);
        b->fill(b->rdim(), Rgb(10, 20, 30));
        std::atomic<int> ready{0};
        auto body = [&] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            // A write access rasterizes first; every pixel it sees holds the
            // former value.
            IrsTAccessR<IgcDtBit8Id> acc;
            acc.access(b.get(), b->rdim(), IgcXY(0, 0));
            bool ok = true;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    ok = ok && acc.ptr()[(x * acc.incs().x + y * acc.incs().y) + 2] == 30;
            acc.unaccess();
            EXPECT_TRUE(ok);
        };
        std::thread t1(body), t2(body);
        t1.join();
        t2.join();
        EXPECT_EQ(alloc->calls.load(), 1);
        EXPECT_EQ(b->incs(), IgcXY(3, 192));
    }
}

TEST(IrsBufStandardThreads, WholeFillWaitsForAnOpenAccess)
{
    Ptr const b = IrsBuf_Standard::Create(IrsSpec(Irs::RGB, IgcRect(IgcXY(0, 0), IgcXY(8, 8)), 1.0), IgcXY(0, 0),
                                          nullptr);
    b->mutateRasterize();
    IrsTAccessConst<IgcDtBit8Id> acc;
    acc.access(b.get(), b->rdim(), IgcXY(0, 0));
    int32_t const waitingBefore = IgcCommonLockLite_::WaitingCount();
    std::atomic<bool> done{false};
    std::thread filler([&] {
        IgcSleepWatch::Watch();
        b->fill(b->rdim(), Rgb(0, 0, 0));
        done.store(true);
    });
    // The filler announces its wait on the pixel lock and stays there.
    auto const deadline = Clock::now() + std::chrono::seconds(5);
    while (IgcCommonLockLite_::WaitingCount() <= waitingBefore && Clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_GT(IgcCommonLockLite_::WaitingCount(), waitingBefore);
    // Asleep on the lock's semaphore: it goes no further until woken.
    EXPECT_TRUE(IgcSleepWatch::AwaitSleeps(1));
    EXPECT_FALSE(done.load());
    EXPECT_EQ(b->byteCost(), 192);
    acc.unaccess();
    filler.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(b->byteCost(), 0);
    EXPECT_EQ(b->valueCase(), Irs::Zero);
}

// One thread makes the alpha plane and drops it again, neither changing a
// value, while others ask about the alpha: each query sees no plane or a
// whole one, never one being made or freed.
TEST(IrsBufStandardThreads, AlphaQueriesWhileThePlaneComesAndGoes)
{
    Ptr const b = IrsBuf_Standard::Create(IrsSpec(Irs::RGB, IgcRect(IgcXY(0, 0), IgcXY(16, 16)), 1.0), IgcXY(0, 0),
                                          nullptr);
    b->fill(b->rdim(), Rgb(10, 20, 30));
    ASSERT_TRUE(b->alphaEnabled());
    IrsBufSolid half = IrsBufSolid();
    half.setInt(IgcDtBit8Id, 128, 0, 0, 0, 0);
    b->alphaFill(b->rdim(), half);
    std::atomic<bool> stop{false};
    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    auto asker = [&] {
        ready.fetch_add(1);
        while (!stop.load(std::memory_order_relaxed)) {
            // Half opaque throughout, as a plane filled with it or as the
            // one shared value.
            if (!b->hasAlpha() || b->alphaValueCase() != Irs::Solid ||
                b->alphaPixelType() != b->pixelType().assocAlphaPixelType())
                wrong.fetch_add(1);
            IrsBufSolid1 a = IrsBufSolid1();
            b->alphaGet(IgcUnitSquare(IgcXY(3, 5)), a);
            if (a.c() != 128)
                wrong.fetch_add(1);
        }
    };
    std::thread t1(asker), t2(asker), t3(asker);
    while (ready.load() < 3)
        std::this_thread::yield();
    for (int round = 0; round < 2000; ++round) {
        // No ASSERT here: a return would leave the askers running.
        if (!b->alphaBuf()) {
            ADD_FAILURE() << "no plane made in round " << round;
            break;
        }
        b->setAlphaBuf(nullptr);
    }
    stop.store(true);
    t1.join();
    t2.join();
    t3.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

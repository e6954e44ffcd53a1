/*
 * Checks the engine's pooled allocators by comparing two process-wide heap counters, live objects
 * and live bytes, before and after each group of allocations and releases. The tests share those
 * counters and the global list of pools, so their order matters: the first needs a process in
 * which no pool has been used, and the last expects both counters at zero, so whatever ran before
 * it must have released everything. The racing test uses pool classes that the others leave alone,
 * so its threads really do meet unused pools.
 */
#include "Igc/IgcAllocPool.h"

#include "Igc/IgcHeap.h"
#include "Igc/IgcResourceAccounting.h"
#include "Igc/IgcThread.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

namespace {

// A snapshot of the heap counters. A test takes one at the start, adds what it expects with plus()
// and compares the sum with a new snapshot.
struct Counters {
    int64_t objects;
    int64_t bytes;

    // The two counters are loaded one after the other, not as a pair, so a snapshot is exact only
    // while no other thread allocates. The tests take theirs before threads start or after they
    // are reaped.
    static Counters Now()
    {
        return {IgcResourceAccounting::HeapObjects_.load(), IgcResourceAccounting::HeapObjectBytes_.load()};
    }
    Counters plus(int64_t blocks, int64_t size) const { return {objects + blocks, bytes + size}; }
    bool operator==(Counters const&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Counters. Without it a failed comparison would show raw bytes.
void PrintTo(Counters const& c, std::ostream* os)
{
    *os << "{objects " << c.objects << ", bytes " << c.bytes << "}";
}

// A joinable engine thread whose body is a function (its per-thread record is
// freed when the body ends).
template <class F>
class BodyThread : public IgcThread {
public:
    explicit BodyThread(F body) : body_(std::move(body)) {}

protected:
    intptr_t start_() override
    {
        // Runs on the new thread. Whatever the body captured by reference must live until the
        // thread has been reaped.
        body_();
        return 0;
    }

private:
    F body_;
};

// Classes with pools of their own, told apart by N.
template <int N>
struct Pooled {
    // The payload below is 9, 17 and 25 bytes for N of 1, 2 and 3, so a block counted with another
    // class's size shows up in the byte total.
    IGC_ALLOC_POOL_DECLARE
    unsigned char payload[8 * N + 1];
};
template <int N>
IGC_ALLOC_POOL_DEFINE(Pooled<N>);

// ---- Per-class pools ----------------------------------------------------------

TEST(IgcAllocPool_Static, PoolsAreNumberedAndListedInTheOrderOfTheirFirstUse)
{
    IgcAllocPool_Static& a = Pooled<1>::PoolAllocator_;
    IgcAllocPool_Static& b = Pooled<2>::PoolAllocator_;
    IgcAllocPool_Static& c = Pooled<3>::PoolAllocator_;
    // Taking the addresses above must not set a pool up: until its first allocation it has no size
    // and no number.
    for (IgcAllocPool_Static const* p : {&a, &b, &c}) {
        EXPECT_FALSE(p->isInitialised());
        EXPECT_EQ(p->objectSize(), 0u);
        EXPECT_EQ(p->number(), 0);
    }
    // Holds only if this test is the first user of any pool in the process; the exact numbers 1 to
    // 3 below depend on it.
    ASSERT_EQ(IgcAllocPool_Static::Count(), 0) << "a pool was used before the test";
    ASSERT_EQ(IgcAllocPool_Static::First(), nullptr);
    Counters const start = Counters::Now();

    // The order 2, 1, 3 differs from the order of declaration, so the numbers prove that first use
    // decides. The second Pooled<2> must not register its pool again, which is why the count stays
    // at 3 for four objects.
    auto* b1 = new Pooled<2>;
    auto* a1 = new Pooled<1>;
    auto* c1 = new Pooled<3>;
    auto* b2 = new Pooled<2>;
    EXPECT_EQ(Counters::Now(), start.plus(4, sizeof(Pooled<1>) + 2 * sizeof(Pooled<2>) + sizeof(Pooled<3>)));

    EXPECT_EQ(b.number(), 1);
    EXPECT_EQ(a.number(), 2);
    EXPECT_EQ(c.number(), 3);
    EXPECT_EQ(IgcAllocPool_Static::Count(), 3);
    // New pools go in at the head, so the list runs from the newest to the oldest: numbers 3, 2,
    // 1, then null.
    ASSERT_EQ(IgcAllocPool_Static::First(), &c);
    EXPECT_EQ(c.next(), &a);
    EXPECT_EQ(a.next(), &b);
    EXPECT_EQ(b.next(), nullptr);
    for (IgcAllocPool_Static const* p : {&a, &b, &c})
        EXPECT_TRUE(p->isInitialised());

    delete b1;
    delete a1;
    delete c1;
    delete b2;
    EXPECT_EQ(Counters::Now(), start);
}

// A larger class that inherits its base's pool, as derived pooled classes do.
struct Small {
    IGC_ALLOC_POOL_DECLARE
    unsigned char bytes[24];
};
IGC_ALLOC_POOL_DEFINE(Small);
// Inherits Small's operator new along with its pool, so new Large asks a pool whose recorded size
// is sizeof(Small) for more than 1000 bytes.
struct Large : Small {
    unsigned char more[1000];
};

TEST(IgcAllocPool_Static, FirstObjectFixesTheRecordedSizeAndLargerRequestsAreServedInFull)
{
    Counters const start = Counters::Now();
    auto* small = new Small;
    EXPECT_EQ(Small::PoolAllocator_.objectSize(), sizeof(Small));

    auto* large = new Large;
    EXPECT_EQ(Small::PoolAllocator_.objectSize(), sizeof(Small));
    EXPECT_EQ(Counters::Now(), start.plus(2, sizeof(Small) + sizeof(Large)));
    // The whole of the larger object is ours (the sanitizer checks every byte).
    std::memset(large, 0xc3, sizeof(Large));

    void* const raw = Small::PoolAllocator_.alloc(4096);
    std::memset(raw, 0x3c, 4096);
    EXPECT_EQ(Small::PoolAllocator_.objectSize(), sizeof(Small));
    EXPECT_EQ(Counters::Now(), start.plus(3, sizeof(Small) + sizeof(Large) + 4096));

    // Free is told neither the pool nor the size, yet the final comparison requires the full 4096
    // bytes to be taken off the counter.
    IgcAllocPool_Static::Free(raw);
    delete large;
    delete small;
    EXPECT_EQ(Counters::Now(), start);
}

// Racers: the same pools' first objects, allocated by several threads at once.
template <int... N>
struct RacePools {
    // The number of pools in the pack, and so the number of rounds each thread runs.
    static constexpr int Size = sizeof...(N);
    static std::vector<IgcAllocPool_Static*> Pools() { return {&Pooled<100 + N>::PoolAllocator_...}; }
    // Allocates the first object of each pool in turn, all threads together.
    static void Run(std::barrier<>& together, std::vector<void*>& out)
    {
        ((together.arrive_and_wait(), out.push_back(new Pooled<100 + N>)), ...);
    }
    // Must match the order in which Run filled the vector: the comma fold goes from left to right,
    // so objects[i] is cast back to the very type it was created as.
    static void Delete(std::vector<void*> const& objects)
    {
        std::size_t i = 0;
        ((delete static_cast<Pooled<100 + N>*>(objects[i++])), ...);
    }
};

TEST(IgcAllocPool_Static, ThreadsRacingToUseAPoolFirstRegisterItOnce)
{
    using Race = RacePools<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15>;
    constexpr int kThreads = 4;
    int const before = IgcAllocPool_Static::Count();
    Counters const start = Counters::Now();

    // Its count must equal the number of threads: each of the 16 rounds waits until all four have
    // arrived, so they reach a pool's first allocation together.
    std::barrier<> together(kThreads);
    // Sized before the threads start. Each thread appends to its own inner vector only, so no lock
    // is needed.
    std::vector<std::vector<void*>> objects(kThreads);
    // t is captured by value because the loop variable changes while earlier threads run; the rest
    // is by reference and outlives the reaping.
    auto body = [&](int t) { return [&, t] { Race::Run(together, objects[static_cast<std::size_t>(t)]); }; };
    using Racer = BodyThread<decltype(body(0))>;
    std::vector<std::unique_ptr<Racer>> racers;
    for (int t = 0; t < kThreads; ++t) {
        racers.push_back(std::make_unique<Racer>(body(t)));
        ASSERT_TRUE(racers.back()->start());
    }
    for (auto& r : racers)
        r->reap();

    // 4 threads times 16 pools make 64 objects, but only 16 new registrations.
    EXPECT_EQ(IgcAllocPool_Static::Count(), before + Race::Size);
    std::set<int> numbers;
    for (IgcAllocPool_Static const* pool : Race::Pools()) {
        EXPECT_TRUE(pool->isInitialised());
        EXPECT_GT(pool->number(), before);
        EXPECT_LE(pool->number(), before + Race::Size);
        numbers.insert(pool->number());
    }
    // 16 different numbers, all above before and at most before + 16, leave no gap and no number
    // used twice.
    EXPECT_EQ(static_cast<int>(numbers.size()), Race::Size);

    // The list holds every pool once: registering one twice would repeat or
    // lose entries.
    std::vector<IgcAllocPool_Static*> const pools = Race::Pools();
    std::set<IgcAllocPool_Static const*> listed;
    int length = 0;
    // The bound ends the walk if a double registration has closed the list into a ring; length
    // then comes out one too large and the check below fails.
    for (IgcAllocPool_Static const* p = IgcAllocPool_Static::First(); p && length <= before + Race::Size;
         p = p->next(), ++length)
        listed.insert(p);
    EXPECT_EQ(length, before + Race::Size);
    for (IgcAllocPool_Static const* pool : pools)
        EXPECT_EQ(listed.count(pool), 1u);

    // Freed on this thread although other threads allocated the objects; the counters must balance
    // all the same.
    for (auto const& mine : objects)
        Race::Delete(mine);
    EXPECT_EQ(Counters::Now(), start);
}

// ---- Pooled bases -------------------------------------------------------------

struct Shape : IgcAllocPool {
    unsigned char payload[40];
};
struct Square : Shape {
    unsigned char more[200];
};
// The pooled base is not the first: the base pointer is not the block start.
struct Named {
    virtual ~Named() = default;
    char name[24];
};
// Named comes first and has a virtual table, so the IgcAllocPool part lies at an offset inside the
// object.
struct NamedSquare : Named, Square {
    unsigned char extra[8];
};

TEST(IgcAllocPool, DeletingThroughTheBaseReturnsTheWholeObjectToTheHeap)
{
    struct Case {
        char const* name;
        IgcAllocPool* (*make)();
        std::size_t size;
    };
    Case const cases[] = {
        {"Shape", []() -> IgcAllocPool* { return new Shape; }, sizeof(Shape)},
        {"Square", []() -> IgcAllocPool* { return new Square; }, sizeof(Square)},
        {"NamedSquare", []() -> IgcAllocPool* { return new NamedSquare; }, sizeof(NamedSquare)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Counters const start = Counters::Now();
        IgcAllocPool* const object = c.make();
        // The count must be the size of the complete class, not of the base that the pointer
        // names.
        EXPECT_EQ(Counters::Now(), start.plus(1, static_cast<int64_t>(c.size)));
        // The static type is the base, so the release has to find the start and the full size of
        // the block by itself. For NamedSquare this pointer differs from the address that was
        // allocated.
        delete object;
        EXPECT_EQ(Counters::Now(), start);
    }

    Counters const start = Counters::Now();
    void* const p = IgcAllocPoolCDT::Alloc(256);
    EXPECT_EQ(Counters::Now(), start.plus(1, 256));
    IgcAllocPoolCDT::Free(p);
    EXPECT_EQ(Counters::Now(), start);
}

// ---- The page pool and null releases -----------------------------------------

TEST(IgcPagePool, ServesFromTheHeapIgnoresTheSizeOnReleaseAndNullEverywhere)
{
    ASSERT_EQ(IgcHeap::Init(), 0);
    // None of the three releases may count a null as a block, or the counters below would drop
    // under zero.
    IgcAllocPool_Static::Free(nullptr);
    IgcPagePool::Pool_.free(nullptr, 4096);
    IgcAllocPoolCDT::Free(nullptr);
    // Not even set up by them.
    EXPECT_EQ(IgcHeap::Init(), 0);
    // Compared with zero and not with a snapshot, so an object left over from an earlier test in
    // the same process would fail here.
    EXPECT_EQ(Counters::Now(), (Counters{0, 0}));

    std::size_t const size = std::size_t{1} << 16;
    void* const page = IgcPagePool::Pool_.alloc(size);
    std::memset(page, 0x11, size);
    EXPECT_EQ(Counters::Now(), (Counters{1, static_cast<int64_t>(size)}));
    // The size given is 1 for a block of 65536 bytes. The counter must still fall by all 65536,
    // which shows that the argument is not used for the accounting.
    IgcPagePool::Pool_.free(page, 1);
    EXPECT_EQ(Counters::Now(), (Counters{0, 0}));
}

}  // namespace

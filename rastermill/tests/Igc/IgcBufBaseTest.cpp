/*
 * Checks how a counted buffer computes its size, obtains and returns its storage, and guards it
 * once frozen. Make builds a buffer from a spec, and Caught turns a thrown exception into a
 * counted pointer that the Expect helpers examine. Storage is watched from two sides: HeapCounts
 * takes differences of the engine heap's counters, and Filler logs the calls made to an allocator.
 * Measurements need the heap warmed up first and any caught exception released before the second
 * reading.
 */
#include "Igc/IgcBufBase.h"

#include "Igc/IgcException.h"
#include "Igc/IgcHeap.h"
#include "Igc/IgcResourceAccounting.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Live engine-heap blocks and bytes, to see exactly what a buffer obtained.
struct HeapCounts {
    int32_t objects;
    int64_t bytes;
    // The two counters are loaded one after the other, so a reading is consistent just while no
    // other thread uses the heap.
    static HeapCounts Now()
    {
        return {IgcResourceAccounting::HeapObjects_.load(), IgcResourceAccounting::HeapObjectBytes_.load()};
    }
    HeapCounts operator-(HeapCounts const& o) const { return {objects - o.objects, bytes - o.bytes}; }
};

// Sets the heap up, so that the first measured allocation is not its start.
void WarmUpHeap()
{
    IgcHeap::Free(IgcHeap::Alloc(8, false));
}

// An allocator that hands out bytes of a known value and logs every call.
struct Filler : IgcAllocator {
    static constexpr unsigned char Given = 0xA5;
    // The log lives outside the allocator because the destructor still writes to it, and the tests
    // read it after the allocator is gone.
    struct Log {
        std::vector<std::string> calls;
        void* lastBlock = nullptr;
        unsigned long allocBytes = 0;
        void* freedBlock = nullptr;
        unsigned long freeBytes = 0;
    };
    // fail refuses every request, while nullWhenEmpty answers null for 0 bytes alone, so an empty
    // buffer can be told apart from a failed one.
    explicit Filler(Log* log, bool fail = false, bool nullWhenEmpty = false)
        : log(log), fail(fail), nullWhenEmpty(nullWhenEmpty) {}
    ~Filler() override { log->calls.push_back("destroyed"); }

    void* alloc_(unsigned long bytes) override
    {
        log->calls.push_back("alloc_");
        log->allocBytes = bytes;
        if (fail || (nullWhenEmpty && bytes == 0))
            return log->lastBlock = nullptr;
        // malloc(0) may return null, so at least one byte is asked for; null from this allocator
        // then stands for the cases chosen by the flags.
        void* p = std::malloc(bytes ? bytes : 1);
        // The known value lets a test see which bytes the buffer code left unwritten.
        std::memset(p, Given, bytes);
        return log->lastBlock = p;
    }
    void free_(void* p, unsigned long bytes) override
    {
        log->calls.push_back("free_");
        log->freedBlock = p;
        log->freeBytes = bytes;
        std::free(p);
    }

    Log* log;
    bool fail;
    bool nullWhenEmpty;
};

IgcSmartPointer<IgcBufBase> Make(IgcBufSpec& spec)
{
    // The spec is used twice: operator new obtains the memory through it, and the constructor then
    // takes that memory over. The result holds the first reference.
    return IgcSmartPointer<IgcBufBase>(new (spec) IgcBufBase(spec));
}

template <class F>
IgcSmartPointerConst<IgcException> Caught(F&& f)
{
    try {
        f();
    } catch (IgcException* e) {
        // The exception arrives as a pointer with a reference to give up. Adopting it means that
        // it is released when the returned pointer goes.
        return IgcAdopt(e);
    }
    // Null says that nothing was thrown, which the Expect helpers report as a failure.
    return nullptr;
}

bool EndsWith(std::string const& s, std::string const& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void ExpectOverflow(IgcSmartPointerConst<IgcException> const& e)
{
    // A failed ASSERT leaves this helper but not the calling test; it keeps the lines below from
    // using a null pointer.
    ASSERT_TRUE(e);
    EXPECT_NE(dynamic_cast<IgcEx_Overflow const*>(e.get()), nullptr);
    EXPECT_STREQ(e->what(), "Computation overflowed");
    EXPECT_STREQ(e->where()->file(), "IgcBuf");
    EXPECT_EQ(e->where()->line(), 440);
}

void ExpectFrozenRefusal(IgcSmartPointerConst<IgcException> const& e)
{
    ASSERT_TRUE(e);
    EXPECT_NE(dynamic_cast<IgcEx_LogicError const*>(e.get()), nullptr);
    // Just the end of the message is compared, so text placed before it does not matter.
    EXPECT_TRUE(EndsWith(e->what(), "Attempt to get read/write access to frozen IgcBuf")) << e->what();
    EXPECT_STREQ(e->where()->file(), "IgcBuf");
    EXPECT_EQ(e->where()->line(), 69);
}

std::string Hex(unsigned long long v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llx", v);
    return text;
}

TEST(IgcBufSpec, ByteCountRoundsUpToWholeBytesAndRejectsMoreThan31Bits)
{
    // Bits are rounded up to bytes: 10 x 12 is 120 bits or 15 bytes, and 9 x 1 needs 2 bytes. A
    // negative count gives 0. The limit applies to the bytes, not the bits: 2^28 x 63 gives
    // 2113929216 and fits, while 2^28 x 64 gives 2^31, one more than INT_MAX.
    struct Case {
        int count, bitSize;
        int bytes;  // -1: overflow
    };
    Case const cases[] = {
        {10, 12, 15},
        {0, 8, 0},
        {1, 1, 1},
        {8, 1, 1},
        {9, 1, 2},
        {3, 24, 9},
        {-4, 8, 0},
        {7, 0, 0},
        {INT_MAX, 1, 268435456},
        {INT_MAX, 8, INT_MAX},
        {1 << 28, 63, 2113929216},
        {1 << 28, 64, -1},  // exactly 2^31 bytes
        {INT_MAX, 9, -1},
        {INT_MAX, INT_MAX, -1},  // would wrap in 32 bits
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.bitSize);
        IgcBufSpec spec;
        spec.init_(c.count, c.bitSize);
        if (c.bytes >= 0)
            EXPECT_EQ(spec.bytes(), c.bytes);
        else
            ExpectOverflow(Caught([&] { (void)spec.bytes(); }));
    }
}

TEST(IgcBufBase, OverflowIsRaisedBeforeAnythingIsAllocated)
{
    WarmUpHeap();
    Filler::Log log;
    IgcSmartPointer<IgcAllocator> filler(new Filler(&log));
    // Both ways of obtaining memory have to check the size first; the log must stay empty even
    // with an allocator present.
    for (bool withAllocator : {false, true}) {
        SCOPED_TRACE(withAllocator ? "allocator" : "heap");
        IgcBufSpec spec(1 << 28, 64, withAllocator ? filler : nullptr);
        HeapCounts const before = HeapCounts::Now();
        // The caught exception is a temporary that is gone at the end of this statement, so it
        // does not disturb the counts taken next.
        ExpectOverflow(Caught([&] { Make(spec); }));
        EXPECT_EQ(spec.data, nullptr);
        HeapCounts const d = HeapCounts::Now() - before;  // the exception is gone again
        EXPECT_EQ(d.objects, 0);
        EXPECT_EQ(d.bytes, 0);
    }
    EXPECT_TRUE(log.calls.empty());
}

TEST(IgcBufBase, WithoutAllocatorTheObjectFollowsTheDataInOneHeapBlock)
{
    struct Case {
        int count, bitSize;
        // dataBytes is bytes rounded up to a multiple of 8, which is where the object starts: 15
        // becomes 16 and 17 becomes 24.
        int bytes, dataBytes;
    };
    Case const cases[] = {
        {10, 12, 15, 16},
        {0, 8, 0, 0},  // the object alone: buf() is the start of the block
        {1, 1, 1, 8},
        {17, 8, 17, 24},
    };
    WarmUpHeap();
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.bitSize);
        HeapCounts const before = HeapCounts::Now();
        IgcBufSpec spec;
        spec.init_(c.count, c.bitSize);
        IgcSmartPointer<IgcBufBase> b = Make(spec);
        // The spec must let go of the block, since the buffer is now the one to free it.
        EXPECT_EQ(spec.data, nullptr);  // taken over by the buffer
        EXPECT_EQ(spec.allocated, 0u);

        HeapCounts const d = HeapCounts::Now() - before;
        std::uint32_t const block = static_cast<std::uint32_t>(c.dataBytes + sizeof(IgcBufBase));
        EXPECT_EQ(d.objects, 1);
        // An exact match shows that data and object share one block with nothing else added.
        EXPECT_EQ(d.bytes, block);
        EXPECT_EQ(b->spec().allocated, block);
        EXPECT_EQ(b->spec().together, 1);
        // With 10 x 12 the object sits 16 bytes after the data, so one byte of padding follows the
        // 15 in use.
        EXPECT_EQ(reinterpret_cast<unsigned char*>(b.get()), b->bufConst() + c.dataBytes);
        EXPECT_EQ(b->bytes(), c.bytes);
        EXPECT_EQ(b->count(), c.count);
        EXPECT_EQ(b->bitSize(), c.bitSize);
        EXPECT_EQ(b->refCount(), 1);
        EXPECT_FALSE(b->isFrozen());
        EXPECT_EQ(b->buf(), b->bufConst());
        EXPECT_EQ(b->bufHandle(), b->bufConst());
        EXPECT_EQ(b->test_bufEnd(), b->buf() + c.bytes);
        if (c.bytes > 0)
            std::memset(b->buf(), 0x5A, static_cast<std::size_t>(c.bytes));

        // Dropping the last reference returns the whole block, data included.
        b.reset();
        HeapCounts const after = HeapCounts::Now() - before;
        EXPECT_EQ(after.objects, 0);
        EXPECT_EQ(after.bytes, 0);
    }
}

TEST(IgcBufBase, WithAllocatorTheDataComesFromItAndGoesBackWithTheSameByteCount)
{
    WarmUpHeap();
    HeapCounts const before = HeapCounts::Now();
    Filler::Log log;
    IgcSmartPointer<IgcAllocator> filler(new Filler(&log));
    HeapCounts const withAllocator = HeapCounts::Now();

    IgcSmartPointer<IgcBufBase> b;
    {
        // The inner scope ends the spec's life, so that it cannot keep the allocator alive when
        // the local reference is dropped further down.
        IgcBufSpec spec(10, 12, filler);
        b = Make(spec);
    }
    ASSERT_EQ(log.calls, std::vector<std::string>{"alloc_"});
    // The allocator is asked for the rounded size, 16 for 15 bytes, and the same figure has to
    // come back in free_.
    EXPECT_EQ(log.allocBytes, 16u);
    EXPECT_EQ(b->bufConst(), log.lastBlock);
    EXPECT_EQ(b->spec().together, 0);
    EXPECT_EQ(b->spec().allocated, 16u);
    EXPECT_EQ(b->allocator().get(), filler.get());
    EXPECT_EQ(b->bytes(), 15);
    // Only the object is on the heap.
    HeapCounts const d = HeapCounts::Now() - withAllocator;
    EXPECT_EQ(d.objects, 1);
    EXPECT_EQ(d.bytes, static_cast<int64_t>(sizeof(IgcBufBase)));

    // The buffer keeps its allocator alive; the data goes back before the
    // allocator does.
    filler.reset();
    // Still the single alloc_ entry: "destroyed" is missing because the buffer holds its own
    // reference.
    EXPECT_EQ(log.calls.size(), 1u);
    // Fetched while the buffer exists, for comparison with the block given to free_.
    void* const data = b->buf();
    b.reset();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"alloc_", "free_", "destroyed"}));
    EXPECT_EQ(log.freedBlock, data);
    EXPECT_EQ(log.freeBytes, log.allocBytes);
    HeapCounts const after = HeapCounts::Now() - before;
    EXPECT_EQ(after.objects, 0);
    EXPECT_EQ(after.bytes, 0);
}

TEST(IgcBufBase, AllocatorFailuresAndEmptyBuffers)
{
    WarmUpHeap();
    // No memory for a non-empty buffer: out of memory, nothing kept.
    {
        Filler::Log log;
        IgcSmartPointer<IgcAllocator> filler(new Filler(&log, true));
        IgcBufSpec spec(4, 8, filler);
        HeapCounts const before = HeapCounts::Now();
        IgcSmartPointerConst<IgcException> e = Caught([&] { Make(spec); });
        ASSERT_TRUE(e);
        EXPECT_NE(dynamic_cast<IgcEx_Alloc const*>(e.get()), nullptr);
        EXPECT_STREQ(e->what(), "Out of memory");
        EXPECT_EQ(e->where(), IgcWhere::StaticNowhere());
        // Released before the counters are read, so that the exception's own memory is not
        // mistaken for a leak.
        e.reset();
        HeapCounts const d = HeapCounts::Now() - before;
        EXPECT_EQ(d.objects, 0);
        // No free_ may follow a failed alloc_, as there is no block to give back.
        EXPECT_EQ(log.calls, std::vector<std::string>{"alloc_"});
    }
    // An empty buffer whose allocator answers 0 bytes with null still exists
    // and gives nothing back.
    {
        Filler::Log log;
        IgcSmartPointer<IgcAllocator> filler(new Filler(&log, false, true));
        IgcBufSpec spec(0, 8, filler);
        IgcSmartPointer<IgcBufBase> b = Make(spec);
        EXPECT_EQ(log.allocBytes, 0u);
        EXPECT_EQ(b->bytes(), 0);
        EXPECT_EQ(b->bufConst(), nullptr);
        // Copying an empty buffer asks the allocator again, even for 0 bytes. That is the second
        // alloc_ in the log.
        IgcSmartPointer<IgcBufBase> copy = b->realloc(0);
        b.reset();
        copy.reset();
        EXPECT_EQ(log.calls, (std::vector<std::string>{"alloc_", "alloc_"}));
    }
}

TEST(IgcBufBase, FrozenBufferRefusesWriteAccessButStaysReadable)
{
    IgcBufSpec spec(10, 12);
    IgcSmartPointer<IgcBufBase> b = Make(spec);
    // The writable pointer has to be fetched before freeze(), because buf() throws afterwards.
    unsigned char* const data = b->buf();
    data[0] = 42;
    b->freeze();
    EXPECT_TRUE(b->isFrozen());
    ExpectFrozenRefusal(Caught([&] { (void)b->buf(); }));
    ExpectFrozenRefusal(Caught([&] { (void)b->test_bufEnd(); }));
    EXPECT_EQ(b->bufConst(), data);
    // bufHandle() goes on working on a frozen buffer, unlike buf() and test_bufEnd().
    EXPECT_EQ(b->bufHandle(), data);
    EXPECT_EQ(b->bufConst()[0], 42);
    EXPECT_EQ(b->bytes(), 15);
}

TEST(IgcBufBase, ReallocCopiesTheBytesBothCountsHaveAndLeavesTheRestAsGiven)
{
    struct Case {
        int count, bitSize, newCount;
    };
    // Growing 10 x 12 to 11 needs 132 bits, so 17 bytes in a block of 24, of which the first 15
    // are copied. Shrinking to 5 needs 60 bits, so 8 bytes, all of them copied.
    Case const cases[] = {
        {20, 8, 40},  // grow
        {20, 8, 3},   // shrink: bytes 3..7 of the new 8-byte block stay as given
        {10, 12, 11},
        {10, 12, 5},
        {5, 8, 5},
        {10, 12, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.bitSize << " -> " << c.newCount);
        Filler::Log log;
        IgcSmartPointer<IgcAllocator> filler(new Filler(&log));
        IgcBufSpec spec(c.count, c.bitSize, filler);
        IgcSmartPointer<IgcBufBase> old = Make(spec);
        int const oldBytes = old->bytes();
        for (int i = 0; i < oldBytes; ++i)
            old->buf()[i] = static_cast<unsigned char>((i + 1) & 0x7f);
        old->freeze();  // copying from a frozen buffer is allowed

        IgcSmartPointer<IgcBufBase> fresh = old->realloc(c.newCount);
        ASSERT_TRUE(fresh);
        EXPECT_NE(fresh.get(), old.get());
        EXPECT_EQ(fresh->count(), c.newCount);
        EXPECT_EQ(fresh->bitSize(), c.bitSize);
        EXPECT_EQ(fresh->allocator().get(), filler.get());
        // The frozen state is not carried over to the copy.
        EXPECT_FALSE(fresh->isFrozen());
        EXPECT_EQ(fresh->bufConst(), log.lastBlock);

        int const newBytes = fresh->bytes();
        int const block = static_cast<int>(log.allocBytes);
        int const copied = std::min(oldBytes, newBytes);
        // The loop covers the whole block, not just newBytes, so a copy that ran on into the
        // padding would be noticed.
        for (int i = 0; i < block; ++i) {
            // Copied values stay below 0x80, so none can be mistaken for the filler value.
            unsigned char const want = i < copied ? static_cast<unsigned char>((i + 1) & 0x7f) : Filler::Given;
            ASSERT_EQ(fresh->bufConst()[i], want) << "byte " << i;
        }
        // The original is untouched.
        EXPECT_EQ(old->count(), c.count);
        EXPECT_TRUE(old->isFrozen());
        for (int i = 0; i < oldBytes; ++i)
            ASSERT_EQ(old->bufConst()[i], (i + 1) & 0x7f);
    }
}

TEST(IgcBufBase, ReallocWithoutAllocatorKeepsDataAndObjectTogether)
{
    IgcBufSpec spec(6, 8);
    IgcSmartPointer<IgcBufBase> old = Make(spec);
    std::memcpy(old->buf(), "abcdef", 6);
    IgcSmartPointer<IgcBufBase> fresh = old->realloc(9);
    EXPECT_EQ(fresh->spec().together, 1);
    // 9 bytes round up to 16, so the object follows there.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(fresh.get()), fresh->bufConst() + 16);
    // Just the 6 old bytes are compared; without Filler the contents of the rest are unknown.
    EXPECT_EQ(std::memcmp(fresh->bufConst(), "abcdef", 6), 0);
    EXPECT_FALSE(fresh->allocator());
}

TEST(IgcBufBase, CountShortensTheBufferButCannotPassItsStorage)
{
    IgcBufSpec spec(10, 12);
    IgcSmartPointer<IgcBufBase> b = Make(spec);
    b->count(4);
    // 4 x 12 is 48 bits, hence 6 bytes. The storage itself is kept, which is why the count can go
    // back up to 10 below.
    EXPECT_EQ(b->bytes(), 6);
    EXPECT_EQ(b->test_bufEnd(), b->buf() + 6);
    EXPECT_EQ(b->realloc(100)->count(), 100);
    b->count(10);  // back to what was obtained
    EXPECT_EQ(b->bytes(), 15);

    // 11 x 12 needs 17 bytes, more than the 16 obtained. The refused call must leave the old count
    // in place.
    IgcSmartPointerConst<IgcException> e = Caught([&] { b->count(11); });
    ASSERT_TRUE(e);
    EXPECT_NE(dynamic_cast<IgcEx_LogicError const*>(e.get()), nullptr);
    EXPECT_EQ(b->count(), 10);
}

TEST(IgcBufBase, TextFormIsHexadecimalAndLeavesTheCallersFlags)
{
    IgcBufSpec spec(26, 8);
    IgcSmartPointer<IgcBufBase> b = Make(spec);
    // The address changes from run to run, so the expected text is built from the buffer's own
    // pointer.
    std::string const address = Hex(reinterpret_cast<std::uintptr_t>(b->bufConst()));

    std::ostringstream unfrozen;
    unfrozen << b;
    // 26 elements of 8 bits print as 1a for both count and length, which tells hexadecimal from
    // decimal.
    EXPECT_EQ(unfrozen.str(), "Address of buffer is " + address +
                                  "\nCount of buffer is 1a\nLength of buffer is 1a\nFrozen of buffer is 0");

    b->freeze();
    std::string const frozenText =
        "Address of buffer is " + address + "\nCount of buffer is 1a\nLength of buffer is 1a\nFrozen of buffer is 1";
    std::ostringstream os;
    // showpos makes a lost flag visible: the 26 after the buffer has to print as +26, neither as
    // 1a nor without its sign.
    os << std::dec << std::showpos;
    os << b << ' ' << 26;
    EXPECT_EQ(os.str(), frozenText + " +26");

    std::ostringstream dump, prefix;
    IgcDumpPrefix const p("buf", 1, "data");
    // The prefix is printed separately, so that the check does not depend on its layout.
    prefix << p;
    IgcDump(b, dump, 1, p);
    EXPECT_EQ(dump.str(), prefix.str() + frozenText + "\n");

    std::ostringstream none;
    // A null pointer prints the address line alone, and the decimal 26 after it shows that this
    // path restores the flags too.
    none << IgcSmartPointer<IgcBufBase>() << ' ' << 26;
    EXPECT_EQ(none.str(), "Address of buffer is 0 26");
}

}  // namespace

#pragma once
// Counted blocks of raw bytes, described before they exist by an IgcBufSpec
// (element count, bits per element, allocator) and created with the placement
// form `new (spec) IgcBufBase(spec)`. Without an allocator the bytes and the
// buffer object share one heap block, the object right after the data. A
// frozen buffer refuses write access; it is what may be shared between threads.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDumpable.h"
#include "Igc/IgcRefCount.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <new>
#include <utility>

// The abstract counted allocator a spec may name instead of the engine heap.
class IgcAllocator : public IgcAllocPool, public IgcRefCount {
public:
    ~IgcAllocator() override = default;

    // Null means no memory.
    virtual void* alloc_(unsigned long bytes) = 0;
    // `bytes` is the count that was given to alloc_ for `p`.
    virtual void free_(void* p, unsigned long bytes) = 0;
    virtual bool isSharable_() const { return false; }

    // IgcEx_Alloc "Out of memory" at the static nowhere.
    [[noreturn]] static void throwFatal();
};

// What a buffer is to be. A plain record: a buffer holds the same six fields.
class IgcBufSpec {
public:
    IgcBufSpec() noexcept = default;
    IgcBufSpec(int count, int bitSize, IgcSmartPointer<IgcAllocator> alloc = nullptr) noexcept
        : allocator(std::move(alloc))
    {
        init_(count, bitSize);
    }

    // Count and bit size; together 1; nothing allocated. The allocator stays.
    void init_(int count, int bitSize) noexcept;

    // ceil(count * bitSize / 8), 0 for an empty or negative product;
    // IgcEx_Overflow when it does not fit a signed 32-bit integer.
    int bytes() const { return Bytes(count, bitSize); }
    static int Bytes(int count, int bitSize);

    // Obtains the data block and returns the memory for a buffer object of
    // `objectSize` bytes.
    void* alloc(unsigned long objectSize);
    // Gives back the data block and, when separate, the object memory; then
    // releases the reference on `allocator` that the caller hands over.
    void free(void* object, IgcAllocator* allocator);

    IgcSmartPointer<IgcAllocator> allocator;  // null: the engine heap
    int count = 0;
    int bitSize = 0;
    int together = 0;              // 1: data and object share one block
    std::uint32_t allocated = 0;   // bytes of the data block (object included when together)
    unsigned char* data = nullptr;
};

// The storage part of a buffer.
class IgcBufMixin {
public:
    // Takes over the storage that operator new obtained through `spec`.
    explicit IgcBufMixin(IgcBufSpec& spec) noexcept;
    virtual ~IgcBufMixin();
    IgcBufMixin(IgcBufMixin const&) = delete;
    IgcBufMixin& operator=(IgcBufMixin const&) = delete;

    static void* operator new(std::size_t size, IgcBufSpec& spec) { return spec.alloc(size); }
    // Only for a constructor that throws before taking the storage over.
    static void operator delete(void* object, IgcBufSpec& spec) noexcept;
    // The data block (and the object, when together) goes with the object,
    // so the fields the release needs are read before the object is destroyed.
    static void operator delete(IgcBufMixin* object, std::destroying_delete_t) noexcept;

    // Write access; IgcEx_LogicError once frozen.
    unsigned char* buf() const;
    unsigned char const* bufConst() const noexcept { return spec_.data; }
    // The data never moves, so the handle needs no locking.
    unsigned char const* bufHandle() const noexcept { return spec_.data; }
    void handleLock() const noexcept {}
    void handleUnlock() const noexcept {}

    int count() const noexcept { return spec_.count; }
    // Only to shorten the buffer to what was written; a count whose bytes
    // exceed the storage throws IgcEx_LogicError.
    void count(int count);
    int bitSize() const noexcept { return spec_.bitSize; }
    int bytes() const { return spec_.bytes(); }

    void freeze() noexcept { frozen_.store(1, std::memory_order_release); }
    bool isFrozen() const noexcept { return frozen_.load(std::memory_order_acquire) != 0; }

    IgcBufSpec const& spec() const noexcept { return spec_; }
    IgcSmartPointer<IgcAllocator> const& allocator() const noexcept { return spec_.allocator; }

    // buf() + bytes(), with the write-access rule of buf().
    unsigned char* test_bufEnd() const;
    void test_checkMemory() const noexcept {}

private:
    IgcBufSpec spec_;
    IgcAllocator* freeAllocator_;  // a second counted reference, released by IgcBufSpec::free
    std::atomic<int> frozen_{0};
    int capacity_;                 // bytes of the storage at creation
};

class IgcBufBase : public IgcBufMixin, public IgcRefCount {
public:
    explicit IgcBufBase(IgcBufSpec& spec) noexcept : IgcBufMixin(spec) {}
    ~IgcBufBase() override = default;

    // A new buffer of `count` elements with this one's allocator, bit size
    // and together flag, holding a copy of the leading bytes both have.
    // Frozen or not, this buffer is left as it is.
    IgcSmartPointer<IgcBufBase> realloc(int count) const;
};

// The object follows the data at a multiple of 8 bytes.
static_assert(alignof(IgcBufBase) <= 8);

// Address, count, length and frozen flag, one line each, in hexadecimal; the
// stream's own format flags are restored afterwards.
std::ostream& operator<<(std::ostream& os, IgcSmartPointer<IgcBufBase> const& buf);
void IgcDump(IgcSmartPointer<IgcBufBase> const& buf, std::ostream& os, IgcDumpable::Level level,
             IgcDumpPrefix prefix);

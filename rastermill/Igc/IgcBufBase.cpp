#include "Igc/IgcBufBase.h"

#include "Igc/IgcException.h"
#include "Igc/IgcHeap.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <ostream>

namespace {
// Object memory up to this size comes through the pooled path.
constexpr unsigned long PooledObjectMax = 256;

[[noreturn]] void ThrowOverflow()
{
    throw static_cast<IgcException*>(new IgcEx_Overflow(IgcWhere::CreateRaw("IgcBuf", 440)));
}

// The data bytes rounded up to whole 8-byte words, so that an object placed
// after them is aligned.
std::int64_t DataBytes(int bytes) noexcept
{
    return (static_cast<std::int64_t>(bytes) + 7) & ~std::int64_t{7};
}
}  // namespace

void IgcAllocator::throwFatal()
{
    throw static_cast<IgcException*>(new IgcEx_Alloc(IgcWhere::StaticNowhere()));
}

void IgcBufSpec::init_(int n, int bits) noexcept
{
    count = n;
    bitSize = bits;
    together = 1;
    allocated = 0;
    data = nullptr;
}

int IgcBufSpec::Bytes(int count, int bitSize)
{
    std::int64_t const bits = static_cast<std::int64_t>(count) * bitSize;
    if (bits <= 0)
        return 0;
    std::int64_t const bytes = (bits + 7) / 8;
    if (bytes > std::numeric_limits<std::int32_t>::max())
        ThrowOverflow();
    return static_cast<int>(bytes);
}

void* IgcBufSpec::alloc(unsigned long objectSize)
{
    std::int64_t const dataBytes = DataBytes(bytes());
    if (allocator)
        together = 0;
    // dataBytes is at most 2^31, so only a huge object size can leave 32 bits.
    std::uint64_t const total = together ? objectSize + static_cast<std::uint64_t>(dataBytes)
                                         : static_cast<std::uint64_t>(dataBytes);
    if (total > std::numeric_limits<std::uint32_t>::max())
        ThrowOverflow();

    void* block;
    if (allocator) {
        block = allocator->alloc_(static_cast<unsigned long>(total));
        // An allocator may answer an empty request with null; that is no failure.
        if (!block && total != 0)
            IgcAllocator::throwFatal();
    } else {
        block = IgcHeap::Alloc(static_cast<std::size_t>(total), false);
    }
    allocated = static_cast<std::uint32_t>(total);
    data = static_cast<unsigned char*>(block);
    if (together)
        return data + dataBytes;

    try {
        return objectSize <= PooledObjectMax ? IgcAllocPoolCDT::Alloc(objectSize)
                                             : IgcHeap::Alloc(objectSize, false);
    } catch (...) {
        // No object will take the data block over: give it back now.
        if (allocator) {
            if (data)
                allocator->free_(data, allocated);
        } else {
            IgcHeap::Free(data);
        }
        data = nullptr;
        allocated = 0;
        throw;
    }
}

void IgcBufSpec::free(void* object, IgcAllocator* alloc)
{
    if (alloc) {
        if (data)
            alloc->free_(data, allocated);
    } else {
        IgcHeap::Free(data);
    }
    bool const separate = !together;
    data = nullptr;
    allocated = 0;
    if (separate)
        IgcAllocPoolCDT::Free(object);
    if (alloc)
        alloc->release_();
}

IgcBufMixin::IgcBufMixin(IgcBufSpec& spec) noexcept
    : freeAllocator_(spec.allocator.get())
{
    spec_.allocator = spec.allocator;
    spec_.count = spec.count;
    spec_.bitSize = spec.bitSize;
    spec_.together = spec.together;
    spec_.allocated = spec.allocated;
    spec_.data = spec.data;
    spec.allocated = 0;
    spec.data = nullptr;
    if (freeAllocator_)
        freeAllocator_->addRef_();
    // operator new has already computed this count without overflow.
    capacity_ = spec_.bytes();
}

IgcBufMixin::~IgcBufMixin() = default;

void IgcBufMixin::operator delete(void* object, IgcBufSpec& spec) noexcept
{
    // The spec still owns what it obtained: free() releases a reference of
    // its own on the allocator, so hand it one.
    IgcAllocator* alloc = spec.allocator.get();
    if (alloc)
        alloc->addRef_();
    spec.free(object, alloc);
}

void IgcBufMixin::operator delete(IgcBufMixin* object, std::destroying_delete_t) noexcept
{
    IgcBufSpec rest;
    rest.together = object->spec_.together;
    rest.allocated = object->spec_.allocated;
    rest.data = object->spec_.data;
    IgcAllocator* const alloc = object->freeAllocator_;
    // The memory operator new handed out begins with the complete object.
    void* const memory = dynamic_cast<void*>(object);
    // Releases the buffer's own allocator reference first.
    object->~IgcBufMixin();
    rest.free(memory, alloc);
}

unsigned char* IgcBufMixin::buf() const
{
    if (isFrozen())
        throw static_cast<IgcException*>(new IgcEx_LogicError(
            "Attempt to get read/write access to frozen IgcBuf", IgcWhere::CreateRaw("IgcBuf", 69)));
    return spec_.data;
}

void IgcBufMixin::count(int count)
{
    if (IgcBufSpec::Bytes(count, spec_.bitSize) > capacity_)
        throw static_cast<IgcException*>(new IgcEx_LogicError(
            "Attempt to set the count of IgcBuf beyond its storage", IGC_WHERE));
    spec_.count = count;
}

unsigned char* IgcBufMixin::test_bufEnd() const
{
    return buf() + bytes();
}

IgcSmartPointer<IgcBufBase> IgcBufBase::realloc(int count) const
{
    IgcBufSpec spec;
    spec.allocator = allocator();
    spec.init_(count, bitSize());
    spec.together = this->spec().together;
    IgcSmartPointer<IgcBufBase> fresh(new (spec) IgcBufBase(spec));
    int const n = std::min(bytes(), fresh->bytes());
    if (n > 0)
        std::memcpy(fresh->buf(), bufConst(), static_cast<std::size_t>(n));
    return fresh;
}

std::ostream& operator<<(std::ostream& os, IgcSmartPointer<IgcBufBase> const& buf)
{
    std::ios_base::fmtflags const flags = os.flags();
    os << std::hex << "Address of buffer is ";
    if (!buf) {
        os << 0;
    } else {
        os << reinterpret_cast<std::uintptr_t>(buf->bufConst()) << '\n'
           << "Count of buffer is " << buf->count() << '\n'
           << "Length of buffer is " << buf->bytes() << '\n'
           << "Frozen of buffer is " << (buf->isFrozen() ? 1 : 0);
    }
    os.flags(flags);
    return os;
}

void IgcDump(IgcSmartPointer<IgcBufBase> const& buf, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix)
{
    os << prefix << buf << '\n';
}

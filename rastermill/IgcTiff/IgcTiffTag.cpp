/*
 * Converts tag values between the entries of a TIFF directory and host-order C++ values. When
 * reading, readEntries loads the directory, puts its fields in host order and hands each entry to
 * the table tag with the same number, which fetches, swaps and converts the value through the get
 * helpers. When writing, writeEntries lets each tag fill the next entry through the put helpers,
 * and byte-swaps the entries only after the last one. Both directions share the cursor cur_ and a
 * single raw buffer, so a pointer into that buffer lasts only until the next request that enlarges
 * it or reuses it.
 */
#include "IgcTiff/IgcTiffTag.h"

#include "Igc/IgcHeap.h"
#include "IgcTiff/IgcTiff.h"
#include "IgcTiff/IgcTiffDir.h"
#include "IgcTiff/IgcTiffException.h"

#include <cerrno>
#include <climits>
#include <cmath>

// Element width in bytes, indexed by TIFF type code from 0 to 13: SHORT is code 3 and takes 2,
// RATIONAL is code 5 and takes 8 for its two 32-bit halves.
uint32_t const IgcTiffDirBuf::dataWidth[14] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};

namespace {

#define IGC_TIFF_TAG_WHERE IGC_TIFF_WHERE("tif_tag")

[[noreturn]] void BadTag_() { IgcThrow(new IgcTiffEx_BadTag(IGC_TIFF_TAG_WHERE)); }

// Copies the bytes out instead of casting the pointer, so the read makes no alignment or aliasing
// assumption about the raw buffer.
template <class T>
T Load_(unsigned char const* p) noexcept
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Reverses each unit in place; with width 4, bytes 0 and 3 change places, then 1 and 2. The unit
// count is 64-bit because byteSwap doubles an entry's 32-bit count for rationals.
void Reverse_(unsigned char* p, uint64_t units, int width) noexcept
{
    for (uint64_t i = 0; i < units; ++i, p += width)
        for (int a = 0, b = width - 1; a < b; ++a, --b)
            std::swap(p[a], p[b]);
}

}  // namespace

// --- The working buffer.

IgcTiffDirBuf::IgcTiffDirBuf(IgcTiffDir* dir, uint32_t count)
    : dir_(dir), tiff_(dir->tiff()),
      begin_(new IgcTiffDirEntry[count < uint32_t(MaxTags) ? count : uint32_t(MaxTags)]), cur_(begin_.get()),
      count_(count)
{
    // The entry array is capped at MaxTags, while count_ keeps the number asked for, so that
    // readEntries can notice a directory that was cut short.
    getBuf(RawStart);
}

IgcTiffDirBuf::~IgcTiffDirBuf() = default;

// Grows but never shrinks, and growing discards the old contents: callers fill the buffer after
// this call and keep no earlier pointer across it.
unsigned char* IgcTiffDirBuf::getBuf(int64_t size)
{
    if (rawSize_ < size) {
        // The old block goes first, so the two never exist together. With rawSize_ at 0 before the
        // allocation, a throwing new leaves the size in agreement with the null pointer.
        raw_.reset();
        rawSize_ = 0;
        raw_.reset(new unsigned char[size_t(size)]);
        rawSize_ = size;
    }
    return raw_.get();
}

void IgcTiffDirBuf::swapEntry(IgcTiffDirEntry& e, bool toFile) const
{
    if (!tiff_->isByteSwapped())
        return;
    // Whether the value field is a position is decided on host-order fields.
    bool const positionBefore = toFile && ValueBytes(e) > 4;
    // From here on the fields are in the other byte order, which is why the writing direction had
    // to take its decision above.
    e.tag = uint16_t((e.tag >> 8) | (e.tag << 8));
    e.type = uint16_t((e.type >> 8) | (e.type << 8));
    Reverse_(reinterpret_cast<unsigned char*>(&e.count), 1, 4);
    // When reading, type and count have just become host order and can be measured now. Only a
    // file position is swapped here; an inline value is left to byteSwap, which knows the element
    // width. Two inline SHORTs also fill 4 bytes, and reversing them as one unit would exchange
    // the two elements.
    if (toFile ? positionBefore : ValueBytes(e) > 4)
        Reverse_(e.value, 1, 4);
}

// Swaps a value array in place, in either direction. The entry's type and count must be in host
// order, as they choose the width and the number of units.
void IgcTiffDirBuf::byteSwap(IgcTiffDirEntry const& e, void* values) const
{
    if (!tiff_->isByteSwapped())
        return;
    auto* p = static_cast<unsigned char*>(values);
    switch (e.type) {
    case IgcTiffType_Short:
    case IgcTiffType_SShort:
        Reverse_(p, e.count, 2);
        break;
    case IgcTiffType_Long:
    case IgcTiffType_SLong:
    case IgcTiffType_Float:
    case IgcTiffType_Ifd:
        Reverse_(p, e.count, 4);
        break;
    case IgcTiffType_Rational:
    case IgcTiffType_SRational:
        // Numerator and denominator keep their places.
        Reverse_(p, uint64_t(e.count) * 2, 4);
        break;
    case IgcTiffType_Double:
        Reverse_(p, e.count, 8);
        break;
    // The remaining types have one-byte elements, which have no byte order.
    default:
        break;
    }
}

// Returns the value's bytes still in file order, in the shared raw buffer. They are valid until
// the next getBuf or readRawData call, so the get helpers copy them out before returning.
unsigned char* IgcTiffDirBuf::readRawData(IgcTiffDirEntry const& e)
{
    uint64_t const n = ValueBytes(e);
    if (n == 0)
        BadTag_();
    // Up to 4 bytes sit in the entry itself, where the value field is data and not a position. Two
    // SHORTs are inline, three (6 bytes) are not.
    if (n <= 4) {
        unsigned char* raw = getBuf(4);
        std::memcpy(raw, e.value, 4);
        return raw;
    }
    // A value reaching past the stream is a bad entry, and no buffer grows
    // beyond what the file can hold.
    if (n > uint64_t(INT_MAX) || uint64_t(e.position()) + n > tiff_->streamLength())
        BadTag_();
    unsigned char* raw = getBuf(int64_t(n));
    tiff_->readFile(e.position(), raw, int(n));
    return raw;
}

// Takes bytes already in file order and settles where they live: beyond 4 bytes they are appended
// to the file and the entry gets their position, otherwise they go into the entry. The entry's own
// fields stay in host order until writeEntries swaps them.
void IgcTiffDirBuf::writeRawData(IgcTiffDirEntry& e, void const* bytes)
{
    uint64_t const n = ValueBytes(e);
    if (n > 4) {
        if (n > uint64_t(INT_MAX))
            IgcThrow(new IgcEx_Overflow(IGC_TIFF_TAG_WHERE));
        uint32_t const pos = tiff_->appendFile(bytes, int(n), 2);
        // Position 0 signals failure; it cannot be a real value position, since a TIFF file begins
        // with its header.
        if (pos == 0)
            IgcThrow(new IgcEx_System(IgcSysErrno::SysErrno(), IGC_TIFF_TAG_WHERE));
        e.position(pos);
    } else {
        // Clears the field first, so a value shorter than 4 bytes leaves zeros behind it and not
        // leftovers of the entry array.
        std::memset(e.value, 0, 4);
        std::memcpy(e.value, bytes, size_t(n));
    }
}

void IgcTiffDirBuf::readEntries(uint32_t position)
{
    // Entries past the cap are dropped with a warning, and the ones that fit are still read.
    uint32_t const used = count_ < uint32_t(MaxTags) ? count_ : uint32_t(MaxTags);
    if (count_ > uint32_t(MaxTags))
        IGC_TIFF_WARN("tif_dir", "readEntries", "TIFF Internal Error: MAX_TAGS limit (%d) exceeded", MaxTags);
    if (used == 0)
        return;
    IgcTiffDirEntry* const first = begin_.get();
    tiff_->readFile(position, first, int(used * sizeof(IgcTiffDirEntry)));
    for (uint32_t i = 0; i < used; ++i)
        swapEntry(first[i], false);

    // Entries and table walk together; an entry below the table position
    // sends it back to the start, so unsorted directories still find every
    // known tag, and sorted ones are matched in one pass.
    IgcTiffTagArray const tags(*dir_);
    // The walk relies on the tag table being in ascending order. cur_ is the entry being offered,
    // and a tag that accepts it moves cur_ on from within read.
    int t = 0;
    for (cur_ = first; cur_ < first + used;) {
        IgcTiffDirEntry* const e = cur_;
        // This also handles a repeated tag. After a first 256 the table stands at the next higher
        // tag, so a second 256 restarts the walk, is matched again, and its value replaces the
        // first.
        if (e->tag < tags[t]->tag())
            t = 0;
        for (;;) {
            unsigned const tn = tags[t]->tag();
            // The table has passed the entry's number, so no known tag wants it.
            if (tn > e->tag)
                break;
            if (tn == e->tag) {
                tags[t]->read(this);
                // The next entry of a sorted directory has a higher number. At the last slot t
                // stays put, which keeps the index valid for the remaining entries.
                if (t < IgcTiffTagArray::Size - 1)
                    ++t;
                break;
            }
            if (t == IgcTiffTagArray::Size - 1)
                break;
            ++t;
        }
        // Nothing consumed the entry, so it is stepped over here; without this an unknown tag
        // would be offered forever.
        if (cur_ == e)
            cur_ = e + 1;
    }
}

// Returns the number of entries filled, in table order. Values over 4 bytes reach the file during
// the loop, but the entries themselves stay in the buffer for the caller to write. The buffer must
// have been constructed with room for every tag that will be written.
uint32_t IgcTiffDirBuf::writeEntries()
{
    IgcTiffDirEntry* const first = begin_.get();
    cur_ = first;
    for (IgcTiffTag* tag : IgcTiffTagArray(*dir_))
        tag->write(this);
    uint32_t const m = uint32_t(cur_ - first);
    // Swapping waits until all tags are done because writing a value measures it from the entry's
    // host-order type and count.
    for (uint32_t i = 0; i < m; ++i)
        swapEntry(first[i], true);
    return m;
}

// --- Entry-level operations.

void IgcTiffTag::read(IgcTiffDirBuf* buf)
{
    IgcTiffDirEntry const& e = *buf->cur();
    if (e.tag != tag())
        return;
    // The type is checked before the value is taken, so a refused entry
    // leaves the tag as it was. Types without a width are refused by every
    // known tag.
    if (e.type > IgcTiffType_Ifd || !validType_(e.type))
        BadTag_();
    // The set mark and the cursor follow only when the value was taken: if read_ throws, the tag
    // is not marked and the entry is not consumed.
    read_(buf, e);
    markSet(true);
    buf->advance();
}

void IgcTiffTag::write(IgcTiffDirBuf* buf)
{
    // A tag set while it holds no value would make an entry of count 0,
    // which no reader accepts: it is left out.
    if (!isSet() || isIgnored() || size_() == 0)
        return;
    // The slot is claimed by the final advance, so a tag skipped above leaves no gap in the
    // directory.
    IgcTiffDirEntry& e = *buf->cur();
    e.tag = uint16_t(tag());
    write_(buf, e);
    buf->advance();
}

// Widens any integer type to 32 bits, so a tag accepts a value whichever width the file used. A
// type that is not an integer gives an empty vector.
std::vector<uint32_t> IgcTiffTag::getInts(IgcTiffDirBuf* buf, IgcTiffDirEntry const& e)
{
    unsigned char* raw = buf->readRawData(e);
    buf->byteSwap(e, raw);
    std::vector<uint32_t> out;
    if (!IgcTiffTypeIsInt(e.type))
        return out;
    out.resize(e.count);
    for (uint32_t i = 0; i < e.count; ++i) {
        switch (e.type) {
        case IgcTiffType_Byte:
            out[i] = raw[i];
            break;
        case IgcTiffType_SByte:
            // Sign-extended through int32_t: the byte 0xFF is -1 and becomes 0xFFFFFFFF.
            out[i] = uint32_t(int32_t(int8_t(raw[i])));
            break;
        case IgcTiffType_Short:
            out[i] = Load_<uint16_t>(raw + 2 * size_t(i));
            break;
        case IgcTiffType_SShort:
            out[i] = uint32_t(int32_t(Load_<int16_t>(raw + 2 * size_t(i))));
            break;
        default:
            // The other integer types are four bytes wide and their bits are taken unchanged.
            out[i] = Load_<uint32_t>(raw + 4 * size_t(i));
            break;
        }
    }
    return out;
}

// The floating-point counterpart of getInts: rationals become quotients, floats are widened, and
// other types give an empty vector.
std::vector<double> IgcTiffTag::getDoubles(IgcTiffDirBuf* buf, IgcTiffDirEntry const& e)
{
    unsigned char* raw = buf->readRawData(e);
    buf->byteSwap(e, raw);
    std::vector<double> out;
    if (!IgcTiffTypeIsDouble(e.type))
        return out;
    out.resize(e.count);
    for (uint32_t i = 0; i < e.count; ++i) {
        switch (e.type) {
        case IgcTiffType_Rational:
            // The numerator comes first, then the denominator. A zero denominator is not refused;
            // in IEEE arithmetic it yields infinity, or NaN for 0/0.
            out[i] = double(Load_<uint32_t>(raw + 8 * size_t(i))) / double(Load_<uint32_t>(raw + 8 * size_t(i) + 4));
            break;
        case IgcTiffType_SRational:
            out[i] = double(Load_<int32_t>(raw + 8 * size_t(i))) / double(Load_<int32_t>(raw + 8 * size_t(i) + 4));
            break;
        case IgcTiffType_Float:
            out[i] = double(Load_<float>(raw + 4 * size_t(i)));
            break;
        default:
            out[i] = Load_<double>(raw + 8 * size_t(i));
            break;
        }
    }
    return out;
}

// Needs no byteSwap, as only BYTE values are returned; another type gives an empty vector.
std::vector<unsigned char> IgcTiffTag::getBytes(IgcTiffDirBuf* buf, IgcTiffDirEntry const& e)
{
    unsigned char* raw = buf->readRawData(e);
    if (e.type != IgcTiffType_Byte)
        return {};
    return std::vector<unsigned char>(raw, raw + e.count);
}

std::unique_ptr<char[]> IgcTiffTag::getChars(IgcTiffDirBuf* buf, IgcTiffDirEntry const& e)
{
    // A zero-length value throws here, so e.count is at least 1 below and the index of the last
    // byte is valid.
    unsigned char* raw = buf->readRawData(e);
    if (e.type != IgcTiffType_Ascii)
        return {};
    // The last byte becomes the terminator: the text ends at the first NUL
    // or one byte before the value's end.
    std::unique_ptr<char[]> text(new char[e.count]);
    std::memcpy(text.get(), raw, e.count);
    text[e.count - 1] = '\0';
    return text;
}

// Copies the bytes as they stand in the file, without byteSwap.
IgcSmartPointer<IgcBufBase> IgcTiffTag::getRaw(IgcTiffDirBuf* buf, IgcTiffDirEntry const& e)
{
    unsigned char* raw = buf->readRawData(e);
    // The cast to int cannot overflow: readRawData has limited the value to INT_MAX bytes, and an
    // element takes at least one.
    IgcBufSpec spec(int(e.count), 8);
    IgcSmartPointer<IgcBufBase> b(new (spec) IgcBufBase(spec));
    std::memcpy(b->buf(), raw, e.count);
    return b;
}

namespace {

// Shared by the writers: type and count, the converted values in the raw
// buffer, the file's byte order, then inline or out of line.
template <class Fill>
void Put_(IgcTiffDirBuf* buf, IgcTiffDirEntry& e, unsigned type, uint32_t count, Fill fill)
{
    // Type and count come first, since the sizing, the swap and the final placement all read them
    // from the entry.
    e.type = uint16_t(type);
    e.count = count;
    unsigned char* raw = buf->getBuf(int64_t(IgcTiffDirBuf::ValueBytes(e)) + 4);
    fill(raw);
    // The swap works on the copy in the raw buffer, so the tag's own values stay in host order and
    // can be written again.
    buf->byteSwap(e, raw);
    buf->writeRawData(e, raw);
}

}  // namespace

void IgcTiffTag::putShorts(IgcTiffDirBuf* buf, IgcTiffDirEntry& e, uint32_t const* v, uint32_t n)
{
    Put_(buf, e, IgcTiffType_Short, n, [&](unsigned char* raw) {
        for (uint32_t i = 0; i < n; ++i) {
            // Only the low 16 bits are kept: 70000 would be stored as 4464.
            uint16_t const s = uint16_t(v[i]);
            std::memcpy(raw + 2 * size_t(i), &s, 2);
        }
    });
}

void IgcTiffTag::putLongs(IgcTiffDirBuf* buf, IgcTiffDirEntry& e, uint32_t const* v, uint32_t n)
{
    Put_(buf, e, IgcTiffType_Long, n, [&](unsigned char* raw) { std::memcpy(raw, v, 4 * size_t(n)); });
}

// Turns v into a fraction by multiplying value and denominator by 8 until either reaches 2^28. 72
// takes eight rounds and becomes 1207959552 / 16777216; 0.5 takes ten and becomes 2^29 / 2^30. The
// fraction is not reduced.
void IgcTiffTag::DenormalizeRational(double v, bool isSigned, char const* path, uint32_t out[2])
{
    double sign = 1;
    if (v < 0) {
        if (!isSigned) {
            IGC_TIFF_WARN("tif_tag", path, "Information lost writing value (%g) as (unsigned) RATIONAL", v);
            v = 0;
        } else {
            sign = -1;
            v = -v;
        }
    }
    // Values of 2^28 and above, zero and NaN skip the scaling and keep the denominator 1.
    uint32_t den = 1;
    constexpr double Limit = double(1u << 28);
    if (v > 0 && v < Limit) {
        do {
            v *= 8;
            den *= 8;
        } while (v < Limit && den < (1u << 28));
    }
    // Truncated toward zero; numerators beyond 32 bits (and NaN) are
    // clamped rather than left to an undefined conversion.
    double const t = std::trunc(sign * (v + 0.5));
    // Half was added to the magnitude before the sign returned, so a scaled 2.5 gives 3 and -2.5
    // gives -3. Negative numerators are stored as their two's-complement bits.
    uint32_t num;
    if (std::isnan(t))
        num = 0;
    else if (isSigned)
        num = t >= 2147483648.0 ? (t >= 4294967296.0 ? 0xFFFFFFFFu : uint32_t(t))
              : t <= -2147483648.0 ? uint32_t(INT32_MIN)
                                   : uint32_t(int32_t(t));
    else
        num = t >= 4294967296.0 ? 0xFFFFFFFFu : uint32_t(t);
    out[0] = num;
    out[1] = den;
}

void IgcTiffTag::putRationals(IgcTiffDirBuf* buf, IgcTiffDirEntry& e, double const* v, uint32_t n)
{
    char const* path = buf->tiff()->path();
    Put_(buf, e, IgcTiffType_Rational, n, [&](unsigned char* raw) {
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t r[2];
            DenormalizeRational(v[i], false, path, r);
            // Numerator and denominator are copied as a pair in host order; byteSwap later
            // reverses each half on its own.
            std::memcpy(raw + 8 * size_t(i), r, 8);
        }
    });
}

void IgcTiffTag::putSRationals(IgcTiffDirBuf* buf, IgcTiffDirEntry& e, double const* v, uint32_t n)
{
    char const* path = buf->tiff()->path();
    Put_(buf, e, IgcTiffType_SRational, n, [&](unsigned char* raw) {
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t r[2];
            DenormalizeRational(v[i], true, path, r);
            std::memcpy(raw + 8 * size_t(i), r, 8);
        }
    });
}

void IgcTiffTag::putDoubles(IgcTiffDirBuf* buf, IgcTiffDirEntry& e, double const* v, uint32_t n)
{
    Put_(buf, e, IgcTiffType_Double, n, [&](unsigned char* raw) { std::memcpy(raw, v, 8 * size_t(n)); });
}

void IgcTiffTag::putBytes(IgcTiffDirBuf* buf, IgcTiffDirEntry& e, unsigned char const* b, uint32_t n)
{
    Put_(buf, e, IgcTiffType_Byte, n, [&](unsigned char* raw) {
        // An empty vector may hand over a null pointer, which memcpy does not accept even for zero
        // bytes.
        if (n)
            std::memcpy(raw, b, n);
    });
}

// The count includes the terminating NUL: "abc" takes 4 bytes and stays inside the entry, "abcd"
// takes 5 and goes out of line.
void IgcTiffTag::putChars(IgcTiffDirBuf* buf, IgcTiffDirEntry& e, char const* text)
{
    size_t const len = std::strlen(text);
    // Leaves room for the terminator, so len + 1 still fits in an int.
    if (len >= size_t(INT_MAX))
        IgcThrow(new IgcEx_Overflow(IGC_TIFF_TAG_WHERE));
    Put_(buf, e, IgcTiffType_Ascii, uint32_t(len + 1), [&](unsigned char* raw) { std::memcpy(raw, text, len + 1); });
}

void IgcTiffTag::putRaw(IgcTiffDirBuf* buf, IgcTiffDirEntry& e, IgcBufBase const* b)
{
    uint32_t const n = b ? uint32_t(b->bytes()) : 0;
    Put_(buf, e, IgcTiffType_Undefined, n, [&](unsigned char* raw) {
        if (n)
            std::memcpy(raw, b->bufConst(), n);
    });
}

// --- The tag kinds.

#define IGC_TIFF_TAG_HEAP_DEFINE(Class)                                                      \
    void* Class::operator new(std::size_t size) { return IgcHeap::Alloc(size, false); }      \
    void* Class::operator new[](std::size_t size) { return IgcHeap::Alloc(size, false); }    \
    void Class::operator delete(void* p) noexcept { IgcHeap::Free(p); }                      \
    void Class::operator delete[](void* p) noexcept { IgcHeap::Free(p); }
// Objects of these classes come from IgcHeap and return to it; the vectors and text they own are
// separate allocations.
IGC_TIFF_TAG_HEAP_DEFINE(IgcTiffTagIntArray)
IGC_TIFF_TAG_HEAP_DEFINE(IgcTiffTagDoubleArray)
IGC_TIFF_TAG_HEAP_DEFINE(IgcTiffTagAscii)
IGC_TIFF_TAG_HEAP_DEFINE(IgcTiffTagRaw)

void IgcTiffTagInt::read_(IgcTiffDirBuf* buf, IgcTiffDirEntry const& e)
{
    // A single-value tag takes the first element of a longer array and ignores the rest. An empty
    // result leaves the earlier value in place.
    std::vector<uint32_t> const v = getInts(buf, e);
    if (!v.empty())
        value_ = v[0];
}

void IgcTiffTagInt::write_(IgcTiffDirBuf* buf, IgcTiffDirEntry& e) { putLongs(buf, e, &value_, 1); }

void IgcTiffTagShort::write_(IgcTiffDirBuf* buf, IgcTiffDirEntry& e) { putShorts(buf, e, &value_, 1); }

// A null pointer or a zero count empties the array but still marks the tag. The values must not
// point into this tag's own vector, which assign does not allow.
void IgcTiffTagIntArray::setArray(uint32_t count, uint32_t const* values)
{
    if (values && count)
        values_.assign(values, values + count);
    else
        values_.clear();
    markSetDirty();
}

void IgcTiffTagIntArray::set(uint32_t index, uint32_t value)
{
    // Writing past the end grows the array and fills the gap with zeros: index 3 on a one-element
    // array makes elements 1 and 2 zero. Widening before adding 1 keeps the largest index from
    // wrapping to 0.
    if (index >= values_.size())
        values_.resize(size_t(index) + 1, 0);
    values_[index] = value;
    markSetDirty();
}

void IgcTiffTagIntArray::read_(IgcTiffDirBuf* buf, IgcTiffDirEntry const& e) { values_ = getInts(buf, e); }

void IgcTiffTagIntArray::write_(IgcTiffDirBuf* buf, IgcTiffDirEntry& e)
{
    putLongs(buf, e, values_.data(), count());
}

// The values are held as 32-bit numbers and narrowed only here, on the way to the file.
void IgcTiffTagShortArray::write_(IgcTiffDirBuf* buf, IgcTiffDirEntry& e)
{
    putShorts(buf, e, values_.data(), count());
}

void IgcTiffTagDouble::read_(IgcTiffDirBuf* buf, IgcTiffDirEntry const& e)
{
    std::vector<double> const v = getDoubles(buf, e);
    if (!v.empty())
        value_ = v[0];
}

void IgcTiffTagDouble::write_(IgcTiffDirBuf* buf, IgcTiffDirEntry& e) { putDoubles(buf, e, &value_, 1); }

// Held as a double and turned into a fraction on writing, so the value read back may differ by the
// rounding of the numerator.
void IgcTiffTagRational::write_(IgcTiffDirBuf* buf, IgcTiffDirEntry& e) { putRationals(buf, e, &value_, 1); }

void IgcTiffTagDoubleArray::set(uint32_t count, double const* values)
{
    if (values && count)
        values_.assign(values, values + count);
    else
        values_.clear();
    markSetDirty();
}

void IgcTiffTagDoubleArray::read_(IgcTiffDirBuf* buf, IgcTiffDirEntry const& e) { values_ = getDoubles(buf, e); }

void IgcTiffTagDoubleArray::write_(IgcTiffDirBuf* buf, IgcTiffDirEntry& e)
{
    putDoubles(buf, e, values_.data(), count());
}

void IgcTiffTagRationalArray::write_(IgcTiffDirBuf* buf, IgcTiffDirEntry& e)
{
    putRationals(buf, e, values_.data(), count());
}

void IgcTiffTagByte::set(uint32_t count, unsigned char const* bytes)
{
    if (bytes && count)
        bytes_.assign(bytes, bytes + count);
    else
        bytes_.clear();
    markSetDirty();
}

void IgcTiffTagByte::read_(IgcTiffDirBuf* buf, IgcTiffDirEntry const& e) { bytes_ = getBytes(buf, e); }

void IgcTiffTagByte::write_(IgcTiffDirBuf* buf, IgcTiffDirEntry& e)
{
    putBytes(buf, e, bytes_.data(), uint32_t(bytes_.size()));
}

void IgcTiffTagAscii::set(char const* text)
{
    if (text) {
        size_t const n = std::strlen(text) + 1;
        // The copy is complete before the old text is released, so text may point into the tag's
        // current string, and a failed allocation leaves that string untouched.
        std::unique_ptr<char[]> copy(new char[n]);
        std::memcpy(copy.get(), text, n);
        text_ = std::move(copy);
    } else {
        text_.reset();
    }
    markSetDirty();
}

// Counts the terminator and is therefore at least 1, so write does not drop a set text tag for
// being empty.
int64_t IgcTiffTagAscii::size_() const { return int64_t(std::strlen(get())) + 1; }

void IgcTiffTagAscii::read_(IgcTiffDirBuf* buf, IgcTiffDirEntry const& e) { text_ = getChars(buf, e); }

// A tag set with no text is written as the empty text.
void IgcTiffTagAscii::write_(IgcTiffDirBuf* buf, IgcTiffDirEntry& e) { putChars(buf, e, get()); }

void IgcTiffTagRaw::set(IgcBufBase const* b)
{
    // Holds the caller's buffer itself, not a copy: bytes changed afterwards are what write_ will
    // store. The const_cast is there only because the smart pointer's type is non-const.
    buf_ = IgcSmartPointer<IgcBufBase>(const_cast<IgcBufBase*>(b));
    markSetDirty();
}

// Unlike the overload taking a buffer, this one copies the bytes. Null bytes drop the value,
// whereas a non-null pointer with count 0 stores an empty buffer.
void IgcTiffTagRaw::set(uint32_t count, unsigned char const* bytes)
{
    if (!bytes) {
        set(static_cast<IgcBufBase const*>(nullptr));
        return;
    }
    if (count > uint32_t(INT_MAX))
        IgcThrow(new IgcEx_Overflow(IGC_TIFF_TAG_WHERE));
    IgcBufSpec spec(int(count), 8);
    IgcSmartPointer<IgcBufBase> b(new (spec) IgcBufBase(spec));
    if (count)
        std::memcpy(b->buf(), bytes, count);
    buf_ = b;
    markSetDirty();
}

unsigned char const* IgcTiffTagRaw::get(uint32_t* count) const
{
    // Without a buffer, the count is still set, so callers can rely on it whenever null comes
    // back.
    if (!buf_) {
        *count = 0;
        return nullptr;
    }
    *count = uint32_t(buf_->bytes());
    return buf_->bufConst();
}

// Absent and empty buffers both report 0, so write leaves the tag out in either case.
int64_t IgcTiffTagRaw::size_() const { return buf_ ? int64_t(buf_->bytes()) : 0; }

void IgcTiffTagRaw::read_(IgcTiffDirBuf* buf, IgcTiffDirEntry const& e) { buf_ = getRaw(buf, e); }

void IgcTiffTagRaw::write_(IgcTiffDirBuf* buf, IgcTiffDirEntry& e) { putRaw(buf, e, buf_.get()); }

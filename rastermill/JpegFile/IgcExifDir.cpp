// The EXIF directory: its tags, the one-pass read with its stop rules in
// either byte order, and the write of a new directory at the end of the file.

#include "JpegFile/IgcExifDir.h"

#include "Igc/IgcException.h"
#include "Igc/IgcLogEvent.h"
#include "IgcIo/IgcFilePath.h"
#include "IgcTiff/IgcTiffTag.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Moves EXIF tag values between the members of an IgcExifDir and a directory in the file. On
// reading, readDir loads the entries into an IgcExifDirBuf and the tags, in table order, compare
// themselves with its cursor and fetch their values. On writing, the set tags fill entries through
// the same cursor, values over four bytes are appended to the file as they come, and the directory
// follows them. Tags see host byte order; the buffer swaps on the way in and out. Its raw block is
// shared scratch space, overwritten by the next value.
IgcWhere const* Where(int line) { return IgcWhere::CreateRaw("IgcExifDir", line); }

template <class T>
T Load_(unsigned char const* p) noexcept
{
    // Copied rather than cast, since the bytes carry no promise of alignment for T.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void Reverse_(unsigned char* p, uint64_t units, int width) noexcept
{
    // Turns each unit round in place; with width 4, the bytes 1 2 3 4 become 4 3 2 1.
    for (uint64_t i = 0; i < units; ++i, p += width)
        for (int a = 0, b = width - 1; a < b; ++a, --b)
            std::swap(p[a], p[b]);
}

uint16_t Swap16(uint16_t v) noexcept { return uint16_t((v >> 8) | (v << 8)); }
uint32_t Swap32(uint32_t v) noexcept
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

}  // namespace

// ---- Tags

void IgcExifTag::read(IgcExifDirBuf* buf)
{
    // The cursor must stand on a valid entry, which readEntries checks before the call. On a
    // mismatch it stays put, so the next tag in the table tries the same entry.
    IgcExifDirEntry const& e = *buf->cur();
    if (e.tag != tag())
        return;
    // An entry with no width or whose value lies outside the block is
    // passed over and the tag stays unset.
    if (buf->sound(e)) {
        read_(buf, e);
        markSet(true);
    }
    buf->advance();
}

void IgcExifTag::write(IgcExifDirBuf* buf)
{
    // A tag left out here takes no slot, so the entries stay packed without gaps.
    if (!isSet() || size_() == 0)
        return;
    IgcExifDirEntry& e = *buf->cur();
    e.tag = uint16_t(tag());
    write_(buf, e);
    buf->advance();
}

void IgcExifTagInt::read_(IgcExifDirBuf* buf, IgcExifDirEntry const& e)
{
    // Of several values the first counts; with none, value_ keeps what it had.
    std::vector<uint32_t> const v = buf->getInts(e);
    if (!v.empty())
        value_ = v[0];
}
void IgcExifTagInt::write_(IgcExifDirBuf* buf, IgcExifDirEntry& e) { buf->put(e, IgcTiffType_Long, 1, &value_); }
void IgcExifTagShort::write_(IgcExifDirBuf* buf, IgcExifDirEntry& e)
{
    // Only the low 16 bits are stored, so the value must fit: 70000 would be written as 4464.
    uint16_t const s = uint16_t(value_);
    buf->put(e, IgcTiffType_Short, 1, &s);
}

void IgcExifTagIntArray::setArray(uint32_t count, uint32_t const* values)
{
    // A null pointer gives an empty range whatever the count says, which clears the array.
    values_.assign(values, values ? values + count : values);
    markSetDirty();
}
void IgcExifTagIntArray::read_(IgcExifDirBuf* buf, IgcExifDirEntry const& e) { values_ = buf->getInts(e); }
void IgcExifTagIntArray::write_(IgcExifDirBuf* buf, IgcExifDirEntry& e)
{
    buf->put(e, IgcTiffType_Long, uint32_t(values_.size()), values_.data());
}
void IgcExifTagShortArray::write_(IgcExifDirBuf* buf, IgcExifDirEntry& e)
{
    std::vector<uint16_t> s(values_.begin(), values_.end());
    buf->put(e, IgcTiffType_Short, uint32_t(s.size()), s.data());
}

namespace {
// As the TIFF writer stores a rational; negative values become 0 here.
std::vector<uint32_t> Rationals(double const* v, size_t n)
{
    // Each value takes two words, numerator then denominator, so 3 values fill 6 words. The
    // entry's count is still 3, as the rational type counts pairs.
    std::vector<uint32_t> out(2 * n);
    for (size_t i = 0; i < n; ++i)
        IgcTiffTag::DenormalizeRational(std::max(v[i], 0.0), false, "", out.data() + 2 * i);
    return out;
}
}  // namespace

void IgcExifTagDouble::read_(IgcExifDirBuf* buf, IgcExifDirEntry const& e)
{
    std::vector<double> const v = buf->getDoubles(e);
    if (!v.empty())
        value_ = v[0];
}
void IgcExifTagDouble::write_(IgcExifDirBuf* buf, IgcExifDirEntry& e) { buf->put(e, IgcTiffType_Double, 1, &value_); }
void IgcExifTagRational::write_(IgcExifDirBuf* buf, IgcExifDirEntry& e)
{
    std::vector<uint32_t> const r = Rationals(&value_, 1);
    buf->put(e, IgcTiffType_Rational, 1, r.data());
}

void IgcExifTagDoubleArray::set(uint32_t count, double const* values)
{
    values_.assign(values, values ? values + count : values);
    markSetDirty();
}
void IgcExifTagDoubleArray::read_(IgcExifDirBuf* buf, IgcExifDirEntry const& e) { values_ = buf->getDoubles(e); }
void IgcExifTagDoubleArray::write_(IgcExifDirBuf* buf, IgcExifDirEntry& e)
{
    buf->put(e, IgcTiffType_Double, uint32_t(values_.size()), values_.data());
}
void IgcExifTagRationalArray::write_(IgcExifDirBuf* buf, IgcExifDirEntry& e)
{
    std::vector<uint32_t> const r = Rationals(values_.data(), values_.size());
    buf->put(e, IgcTiffType_Rational, uint32_t(values_.size()), r.data());
}

void IgcExifTagByte::set(uint32_t count, unsigned char const* bytes)
{
    bytes_.assign(bytes, bytes ? bytes + count : bytes);
    markSetDirty();
}
void IgcExifTagByte::read_(IgcExifDirBuf* buf, IgcExifDirEntry const& e) { bytes_ = buf->getBytes(e, type_()); }
void IgcExifTagByte::write_(IgcExifDirBuf* buf, IgcExifDirEntry& e)
{
    buf->put(e, type_(), uint32_t(bytes_.size()), bytes_.data());
}

void IgcExifTagAscii::set(char* text)
{
    // The old string is freed before the new one is copied, so text must not point into it. A null
    // text leaves the tag with size 0, and write then skips it.
    text_.reset();
    if (text) {
        size_t const n = std::strlen(text) + 1;
        text_.reset(new char[n]);
        std::memcpy(text_.get(), text, n);
    }
    markSetDirty();
}
// The closing NUL is counted, as the ASCII type wants: "abc" has size 4 and still fits inside the
// entry.
int64_t IgcExifTagAscii::size_() const { return text_ ? int64_t(std::strlen(text_.get())) + 1 : 0; }
void IgcExifTagAscii::read_(IgcExifDirBuf* buf, IgcExifDirEntry const& e)
{
    text_.reset();
    std::vector<unsigned char> const b = buf->getBytes(e, IgcTiffType_Ascii);
    if (b.empty())
        return;
    // The text ends at its first NUL, at the latest one byte before the end.
    text_.reset(new char[b.size()]);
    std::memcpy(text_.get(), b.data(), b.size());
    text_[b.size() - 1] = '\0';
}
void IgcExifTagAscii::write_(IgcExifDirBuf* buf, IgcExifDirEntry& e)
{
    buf->put(e, IgcTiffType_Ascii, uint32_t(size_()), text_.get());
}

// The order of IGC_EXIF_TAGS is the order in which tags are matched and written, so moving a line
// there changes what a read finds. The table points into dir and must not outlive it.
IgcExifTagArray::IgcExifTagArray(IgcExifDir& dir) noexcept
    : tags_{
#define IGC_EXIF_TAG_POINTER_(num, member, Kind) &dir.member,
          IGC_EXIF_TAGS(IGC_EXIF_TAG_POINTER_)
#undef IGC_EXIF_TAG_POINTER_
      }
{
}

// ---- Working buffer

uint32_t const IgcExifDirBuf::dataWidth[13] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// Space is limited to one entry per known tag and is at least one, while count_ keeps the number
// asked for; readEntries therefore applies the upper limit again.
IgcExifDirBuf::IgcExifDirBuf(IgcExifDir* dir, uint32_t count)
    : dir_(dir), file_(dir->file()), base_(dir->base()),
      begin_(new IgcExifDirEntry[std::min<uint32_t>(std::max<uint32_t>(count, 1), IgcExifTagArray::Size)]),
      cur_(begin_.get()), count_(count)
{
    getBuf(RawStart);
}

unsigned char* IgcExifDirBuf::getBuf(int64_t size)
{
    // The block only grows, and growing discards its contents, so a pointer from an earlier call
    // is stale after a larger request. The size is zeroed first so that a failed allocation leaves
    // no false size behind.
    if (rawSize_ < size) {
        raw_.reset();
        rawSize_ = 0;
        raw_.reset(new unsigned char[size_t(size)]);
        rawSize_ = size;
    }
    return raw_.get();
}

void IgcExifDirBuf::swapEntry(IgcExifDirEntry& e, bool toFile) const
{
    if (!dir_->swapped())
        return;
    // ValueBytes needs type and count in host order. Towards the file it must be asked before they
    // are swapped, from the file only afterwards.
    bool const positionBefore = toFile && ValueBytes(e) > 4;
    e.tag = Swap16(e.tag);
    e.type = Swap16(e.type);
    e.count = Swap32(e.count);
    // Only a position is turned here. A value of up to four bytes sits in the entry itself and is
    // swapped by its type in byteSwap; two shorts, for instance, must not be reversed as one word.
    if (toFile ? positionBefore : ValueBytes(e) > 4)
        Reverse_(e.value, 1, 4);
}

void IgcExifDirBuf::byteSwap(IgcExifDirEntry const& e, void* values) const
{
    if (!dir_->swapped())
        return;
    auto* p = static_cast<unsigned char*>(values);
    // The entry must be in host order here. A rational is two separate 4-byte words, so they are
    // turned one by one and not as 8 bytes; single-byte types need nothing.
    switch (e.type) {
    case IgcTiffType_Short:
    case IgcTiffType_SShort: Reverse_(p, e.count, 2); break;
    case IgcTiffType_Long:
    case IgcTiffType_SLong:
    case IgcTiffType_Float: Reverse_(p, e.count, 4); break;
    case IgcTiffType_Rational:
    case IgcTiffType_SRational: Reverse_(p, uint64_t(e.count) * 2, 4); break;
    case IgcTiffType_Double: Reverse_(p, e.count, 8); break;
    default: break;
    }
}

bool IgcExifDirBuf::sound(IgcExifDirEntry const& e) const
{
    if (e.type > IgcTiffType_Double)
        return false;
    uint64_t const n = ValueBytes(e);
    // Such a value lies in the entry, so there is no position to check.
    if (n <= 4)
        return true;
    if (n > uint64_t(INT_MAX))
        return false;
    // Summed in 64 bits so that it cannot wrap: position 0xFFFFFFF0 plus 32 bytes gives
    // 0x100000010 and not 0x10. A negative limit means that the block has no known end, and only
    // the file length counts.
    uint64_t const end = uint64_t(e.position()) + n;
    if (dir_->limit() >= 0 && end > uint64_t(dir_->limit()))
        return false;
    return uint64_t(base_) + end <= uint64_t(file_->length());
}

unsigned char* IgcExifDirBuf::readRawData(IgcExifDirEntry const& e)
{
    uint64_t const n = ValueBytes(e);
    if (n == 0)
        return nullptr;
    // Copied out of the entry, so that swapping in place leaves the entry unchanged.
    if (n <= 4) {
        unsigned char* raw = getBuf(4);
        std::memcpy(raw, e.value, 4);
        return raw;
    }
    unsigned char* raw = getBuf(int64_t(n));
    // Relies on sound having passed the entry, as the length is narrowed to int and the position
    // to 32 bits. Positions in entries count from base_, not from the start of the file.
    file_->read(raw, int(n), unsigned(uint64_t(base_) + e.position()));
    return raw;
}

void IgcExifDirBuf::writeRawData(IgcExifDirEntry& e, void const* bytes)
{
    uint64_t const n = ValueBytes(e);
    if (n > 4) {
        if (n > uint64_t(INT_MAX))
            IgcThrow(new IgcEx_Overflow(Where(262)));
        // The bytes must already be in file order. A returned position of 0 stands for failure.
        unsigned const pos = file_->append(bytes, int(n), 2, base_);
        if (pos == 0)
            IgcThrow(new IgcEx_System(IgcSysErrno::SysErrno(), Where(265)));
        // Stored relative to base_: with base 12, data appended at 500 is recorded as 488.
        e.position(uint32_t(pos - unsigned(base_)));
    } else {
        // Short values sit at the front and the rest is zeroed, so a single short leaves two zero
        // bytes after it.
        std::memset(e.value, 0, 4);
        if (n)
            std::memcpy(e.value, bytes, size_t(n));
    }
}

std::vector<uint32_t> IgcExifDirBuf::getInts(IgcExifDirEntry const& e)
{
    std::vector<uint32_t> out;
    unsigned char* raw = readRawData(e);
    // An empty entry or a type that is not an integer gives an empty vector, which the callers
    // must allow for.
    if (!raw || !IgcTiffTypeIsInt(e.type))
        return out;
    byteSwap(e, raw);
    out.resize(e.count);
    for (uint32_t i = 0; i < e.count; ++i) {
        switch (e.type) {
        case IgcTiffType_Byte: out[i] = raw[i]; break;
        // Signed types are sign-extended before the cast, so the byte 0xFF comes out as 0xFFFFFFFF
        // and reads as -1 when taken as signed.
        case IgcTiffType_SByte: out[i] = uint32_t(int32_t(int8_t(raw[i]))); break;
        case IgcTiffType_Short: out[i] = Load_<uint16_t>(raw + 2 * size_t(i)); break;
        case IgcTiffType_SShort: out[i] = uint32_t(int32_t(Load_<int16_t>(raw + 2 * size_t(i)))); break;
        default: out[i] = Load_<uint32_t>(raw + 4 * size_t(i)); break;
        }
    }
    return out;
}

std::vector<double> IgcExifDirBuf::getDoubles(IgcExifDirEntry const& e)
{
    std::vector<double> out;
    unsigned char* raw = readRawData(e);
    if (!raw || !IgcTiffTypeIsDouble(e.type))
        return out;
    byteSwap(e, raw);
    out.resize(e.count);
    for (uint32_t i = 0; i < e.count; ++i) {
        unsigned char const* p = raw + (e.type == IgcTiffType_Float ? 4 : 8) * size_t(i);
        switch (e.type) {
        // The division is in floating point, so a zero denominator does not trap: 1/0 gives
        // infinity and 0/0 gives NaN.
        case IgcTiffType_Rational: out[i] = double(Load_<uint32_t>(p)) / double(Load_<uint32_t>(p + 4)); break;
        case IgcTiffType_SRational: out[i] = double(Load_<int32_t>(p)) / double(Load_<int32_t>(p + 4)); break;
        case IgcTiffType_Float: out[i] = double(Load_<float>(p)); break;
        default: out[i] = Load_<double>(p); break;
        }
    }
    return out;
}

std::vector<unsigned char> IgcExifDirBuf::getBytes(IgcExifDirEntry const& e, unsigned type)
{
    // The type must match exactly. One byte per value is assumed below and nothing is swapped, so
    // this suits single-byte types only.
    if (e.type != type)
        return {};
    unsigned char* raw = readRawData(e);
    if (!raw)
        return {};
    return std::vector<unsigned char>(raw, raw + e.count);
}

void IgcExifDirBuf::put(IgcExifDirEntry& e, unsigned type, uint32_t count, void const* values)
{
    // Type and count go in first, because ValueBytes and byteSwap both work from them.
    e.type = uint16_t(type);
    e.count = count;
    uint64_t const n = ValueBytes(e);
    // The values are copied so that swapping does not touch the caller's data; the extra 4 bytes
    // keep the request above zero for an empty value.
    unsigned char* raw = getBuf(int64_t(n) + 4);
    if (n)
        std::memcpy(raw, values, size_t(n));
    byteSwap(e, raw);
    writeRawData(e, raw);
}

void IgcExifDirBuf::readEntries(uint32_t position)
{
    uint32_t const used = std::min<uint32_t>(count_, IgcExifTagArray::Size);
    if (used == 0)
        return;
    IgcExifDirEntry* const first = begin_.get();
    // The entries are read straight into the structs, so their layout must match the 12-byte
    // record in the file.
    file_->read(first, int(used * sizeof(IgcExifDirEntry)), position);
    for (uint32_t i = 0; i < used; ++i)
        swapEntry(first[i], false);
    // One pass: the table moves on at every tag, the entries only when one
    // is matched, so an unknown or out-of-order entry stops all later ones.
    cur_ = first;
    // With tags A, B, C in the table and entries A, X, C in the file, A is read, then B and C both
    // meet X, and the entry for C is not reached.
    for (IgcExifTag* tag : IgcExifTagArray(*dir_)) {
        // The tags look at the cursor without checking it, so the loop must stop once the last
        // entry is used.
        if (cur_ >= first + used)
            break;
        tag->read(this);
    }
}

uint32_t IgcExifDirBuf::writeEntries()
{
    IgcExifDirEntry* const first = begin_.get();
    cur_ = first;
    for (IgcExifTag* tag : IgcExifTagArray(*dir_))
        tag->write(this);
    // The cursor stays behind the last entry, and writeDir steps back m entries from it to find
    // the first.
    uint32_t const m = uint32_t(cur_ - first);
    // Swapped only when all tags are done, since storing a value needs its entry in host order.
    for (uint32_t i = 0; i < m; ++i)
        swapEntry(first[i], true);
    return m;
}

// ---- Directory

IgcExifDir::IgcExifDir(IgcSmartPointer<IgcFileRaw> const& file, int32_t base, int32_t offset, bool swapped,
                       int64_t limit)
    : file_(file), base_(base), offset_(offset), swapped_(swapped), limit_(limit)
{
}

IgcExifDir::~IgcExifDir() = default;

void IgcExifDir::readDir()
{
    // Added in 64 bits, so that a large offset cannot wrap round to a low position that looks
    // valid.
    uint64_t const p = uint64_t(uint32_t(base_)) + uint32_t(offset_);
    // A directory outside the block or the file is not read (its entries
    // would come from image data, or from a position cut to 32 bits); of
    // one that runs past them only the entries inside are looked at.
    uint64_t end = file_->length();
    if (limit_ >= 0)
        end = std::min(end, uint64_t(uint32_t(base_)) + uint64_t(limit_));
    if (p + 2 > end)
        return;
    uint16_t count;
    file_->read(&count, 2, unsigned(p));
    if (swapped_)
        count = Swap16(count);
    {
        // Only whole entries before the end count: with 100 bytes after the count word, at most 8
        // are read, whatever the file claims.
        IgcExifDirBuf buf(this, uint32_t(std::min<uint64_t>(count, (end - p - 2) / 12)));
        buf.readEntries(unsigned(p + 2));
    }
    // The EXIF IFD ends its chain: another link is only noted. A count that
    // puts the word beyond the block or the file is not read for it.
    uint64_t const at = p + 2 + 12 * uint64_t(count);
    if (at + 4 > end)
        return;
    uint32_t next;
    file_->read(&next, 4, unsigned(at));
    if (swapped_)
        next = Swap32(next);
    if (next != 0 && IgcLogEvent::LevelDirect.load(std::memory_order_relaxed) >= 1) {
        char text[64];
        std::snprintf(text, sizeof text, "Bad value for nextDirOffset of %d", int(next));
        IgcLogEvent::LogOne_(text, Where(380), 1);
    }
}

void IgcExifDir::writeDir()
{
    if (!file_->isWriteable())
        IgcThrow(new IgcExifEx_NoPermission(file_->pathname().path(), Where(387)));
    // One slot for each known tag, so the cursor cannot run past the entries while writing.
    IgcExifDirBuf buf(this, IgcExifTagArray::Size);
    // This already appends the long values to the file; the directory has to come after, as its
    // entries hold their positions.
    uint32_t const m = buf.writeEntries();
    // Count, entries and the end-of-chain word in one piece at the next
    // even position.
    std::vector<unsigned char> ifd(2 + 12 * size_t(m) + 4, 0);
    uint16_t const count = swapped_ ? Swap16(uint16_t(m)) : uint16_t(m);
    std::memcpy(ifd.data(), &count, 2);
    if (m)
        std::memcpy(ifd.data() + 2, buf.cur() - m, 12 * size_t(m));
    if (file_->append(ifd.data(), int(ifd.size()), 2, base_) == 0)
        IgcThrow(new IgcEx_System(IgcSysErrno::SysErrno(), Where(395)));
}

int64_t IgcExifDir::totalTagSetSize() const
{
    int64_t n = 2;
    // The table takes a non-const directory, hence the cast; the loop only reads. A single set
    // text tag "abc" of size 4 gives 2 + 24 + 8 = 34.
    for (IgcExifTag* tag : IgcExifTagArray(const_cast<IgcExifDir&>(*this)))
        if (tag->isSet())
            n += 24 + 2 * tag->size_();
    return n;
}

void IgcExifDir::dirtyTags(bool on) noexcept
{
    // Applies to all tags in the table, including those that are not set.
    for (IgcExifTag* tag : IgcExifTagArray(*this))
        tag->markDirty(on);
}

int IgcExifDir::dirtyTags() const noexcept
{
    int n = 0;
    for (IgcExifTag* tag : IgcExifTagArray(const_cast<IgcExifDir&>(*this)))
        n += tag->isDirty();
    return n;
}

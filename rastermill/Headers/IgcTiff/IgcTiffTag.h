#pragma once
// TIFF tag values and directory entries: the 12-byte IFD entry, the field
// types and their widths, the tag objects a directory is made of, and the
// working buffer through which a directory reads and writes its entries.
//
// Kept values: integers widened to unsigned 32 bits, reals as doubles. The
// file's byte order is undone per field type once the tag taking a value is
// known; an inline value stays in file order inside its entry until then.

#include "Igc/IgcBufBase.h"
#include "Igc/IgcRefCount.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

class IgcTiff;
class IgcTiffDir;
class IgcTiffDirBuf;

// The field types of TIFF 6.0 (13: IFD, TIFF Technical Note 1).
enum IgcTiffType : unsigned {
    IgcTiffType_None = 0,
    IgcTiffType_Byte = 1,
    IgcTiffType_Ascii = 2,
    IgcTiffType_Short = 3,
    IgcTiffType_Long = 4,
    IgcTiffType_Rational = 5,
    IgcTiffType_SByte = 6,
    IgcTiffType_Undefined = 7,
    IgcTiffType_SShort = 8,
    IgcTiffType_SLong = 9,
    IgcTiffType_SRational = 10,
    IgcTiffType_Float = 11,
    IgcTiffType_Double = 12,
    IgcTiffType_Ifd = 13,
};

inline bool IgcTiffTypeIsInt(unsigned type) noexcept
{
    return type == 1 || type == 3 || type == 4 || type == 6 || type == 8 || type == 9 || type == 13;
}
inline bool IgcTiffTypeIsDouble(unsigned type) noexcept
{
    return type == 5 || type == 10 || type == 11 || type == 12;
}

// One IFD entry in host order, except the value field: a position (count x
// width > 4) is in host order once the entry is converted, an inline value
// stays in file order.
struct IgcTiffDirEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    unsigned char value[4];

    uint32_t position() const noexcept
    {
        uint32_t p;
        std::memcpy(&p, value, 4);
        return p;
    }
    void position(uint32_t p) noexcept { std::memcpy(value, &p, 4); }
};
static_assert(sizeof(IgcTiffDirEntry) == 12);

// The tag objects. The flags word holds the tag number (bits 31 to 16) and
// the set (15), dirty (14) and ignored (13) flags. Tag objects are members
// of IgcTiffDir and destroyed by their static type: no virtual destructor.
class IgcTiffTag {
public:
    static constexpr uint32_t SetBit = 1u << 15;
    static constexpr uint32_t DirtyBit = 1u << 14;
    static constexpr uint32_t IgnoredBit = 1u << 13;

    explicit IgcTiffTag(unsigned tag) noexcept : flags_(uint32_t(tag) << 16) {}
    IgcTiffTag(IgcTiffTag const&) = delete;
    IgcTiffTag& operator=(IgcTiffTag const&) = delete;

    unsigned tag() const noexcept { return flags_ >> 16; }
    bool isSet() const noexcept { return (flags_ & SetBit) != 0; }
    bool isDirty() const noexcept { return (flags_ & DirtyBit) != 0; }
    bool isIgnored() const noexcept { return (flags_ & IgnoredBit) != 0; }
    void markSet(bool on) noexcept { flag_(SetBit, on); }
    void markDirty(bool on) noexcept { flag_(DirtyBit, on); }
    void markIgnored(bool on) noexcept { flag_(IgnoredBit, on); }
    // What every setter does.
    void markSetDirty() noexcept { flags_ |= SetBit | DirtyBit; }

    // Reads the buffer's current entry when it carries this tag's number
    // (IgcTiffEx_BadTag for a field type the kind refuses), sets the set
    // flag and moves the cursor on; an entry of another number is left alone.
    void read(IgcTiffDirBuf* buf);
    // A set tag that is not ignored fills the current entry and moves the
    // cursor on; other tags write nothing.
    void write(IgcTiffDirBuf* buf);

    virtual bool validType_(int type) const = 0;
    // Bytes of the value as written.
    virtual int64_t size_() const = 0;
    virtual void read_(IgcTiffDirBuf* buf, IgcTiffDirEntry const& entry) = 0;
    virtual void write_(IgcTiffDirBuf* buf, IgcTiffDirEntry& entry) = 0;

    // Value readers: the entry's raw value, swapped by type and normalised.
    // A type the conversion does not take gives nothing (count 0).
    static std::vector<uint32_t> getInts(IgcTiffDirBuf* buf, IgcTiffDirEntry const& entry);
    static std::vector<double> getDoubles(IgcTiffDirBuf* buf, IgcTiffDirEntry const& entry);
    static std::vector<unsigned char> getBytes(IgcTiffDirBuf* buf, IgcTiffDirEntry const& entry);
    static std::unique_ptr<char[]> getChars(IgcTiffDirBuf* buf, IgcTiffDirEntry const& entry);
    static IgcSmartPointer<IgcBufBase> getRaw(IgcTiffDirBuf* buf, IgcTiffDirEntry const& entry);

    // Value writers: type and count set, values converted, swapped and
    // stored inline or appended out of line.
    static void putShorts(IgcTiffDirBuf* buf, IgcTiffDirEntry& entry, uint32_t const* values, uint32_t count);
    static void putLongs(IgcTiffDirBuf* buf, IgcTiffDirEntry& entry, uint32_t const* values, uint32_t count);
    static void putRationals(IgcTiffDirBuf* buf, IgcTiffDirEntry& entry, double const* values, uint32_t count);
    static void putSRationals(IgcTiffDirBuf* buf, IgcTiffDirEntry& entry, double const* values, uint32_t count);
    static void putDoubles(IgcTiffDirBuf* buf, IgcTiffDirEntry& entry, double const* values, uint32_t count);
    static void putBytes(IgcTiffDirBuf* buf, IgcTiffDirEntry& entry, unsigned char const* bytes, uint32_t count);
    static void putChars(IgcTiffDirBuf* buf, IgcTiffDirEntry& entry, char const* text);
    static void putRaw(IgcTiffDirBuf* buf, IgcTiffDirEntry& entry, IgcBufBase const* raw);

    // One rational as the writer stores it (numerator, denominator); a
    // negative value written unsigned logs the information loss (`path`
    // names the file) and gives 0/1.
    static void DenormalizeRational(double v, bool isSigned, char const* path, uint32_t out[2]);

protected:
    ~IgcTiffTag() = default;

private:
    void flag_(uint32_t bit, bool on) noexcept { flags_ = on ? (flags_ | bit) : (flags_ & ~bit); }
    uint32_t flags_;
};

// Class-specific allocation from the engine heap.
#define IGC_TIFF_TAG_HEAP_NEW                                                          \
    static void* operator new(std::size_t size);                                       \
    static void* operator new[](std::size_t size);                                     \
    static void operator delete(void* p) noexcept;                                     \
    static void operator delete[](void* p) noexcept;

class IgcTiffTagInt : public IgcTiffTag {
public:
    IgcTiffTagInt(unsigned tag, uint32_t def) noexcept : IgcTiffTag(tag), value_(def) {}
    void set(uint32_t v) noexcept
    {
        value_ = v;
        markSetDirty();
    }
    uint32_t get() const noexcept { return value_; }

    bool validType_(int type) const override { return IgcTiffTypeIsInt(unsigned(type)); }
    int64_t size_() const override { return 4; }
    void read_(IgcTiffDirBuf* buf, IgcTiffDirEntry const& entry) override;
    void write_(IgcTiffDirBuf* buf, IgcTiffDirEntry& entry) override;

protected:
    uint32_t value_;
};

class IgcTiffTagShort : public IgcTiffTagInt {
public:
    using IgcTiffTagInt::IgcTiffTagInt;
    int64_t size_() const override { return 2; }
    void write_(IgcTiffDirBuf* buf, IgcTiffDirEntry& entry) override;
};

class IgcTiffTagIntArray : public IgcTiffTag {
public:
    IGC_TIFF_TAG_HEAP_NEW
    explicit IgcTiffTagIntArray(unsigned tag) noexcept : IgcTiffTag(tag) {}

    // Replaces the values (empty for a null array or a count of 0).
    void setArray(uint32_t count, uint32_t const* values);
    // Grows the array with zeros to index + 1 values when needed.
    void set(uint32_t index, uint32_t value);
    // The value at index; 0 past the end. Never grows the array: worker
    // threads read the offset and byte-count arrays at once.
    uint32_t operator[](uint32_t index) const noexcept { return index < values_.size() ? values_[index] : 0; }
    uint32_t const* get() const noexcept { return values_.empty() ? nullptr : values_.data(); }
    uint32_t const* get(uint32_t* count) const noexcept
    {
        *count = this->count();
        return get();
    }
    // The array when it holds at least n values, else null.
    uint32_t const* get(uint32_t n) const noexcept { return values_.size() >= n ? get() : nullptr; }
    uint32_t count() const noexcept { return uint32_t(values_.size()); }

    bool validType_(int type) const override { return IgcTiffTypeIsInt(unsigned(type)); }
    int64_t size_() const override { return 4 * int64_t(values_.size()); }
    void read_(IgcTiffDirBuf* buf, IgcTiffDirEntry const& entry) override;
    void write_(IgcTiffDirBuf* buf, IgcTiffDirEntry& entry) override;

protected:
    std::vector<uint32_t> values_;
};

class IgcTiffTagShortArray : public IgcTiffTagIntArray {
public:
    using IgcTiffTagIntArray::IgcTiffTagIntArray;
    int64_t size_() const override { return 2 * int64_t(values_.size()); }
    void write_(IgcTiffDirBuf* buf, IgcTiffDirEntry& entry) override;
};

class IgcTiffTagDouble : public IgcTiffTag {
public:
    IgcTiffTagDouble(unsigned tag, double def) noexcept : IgcTiffTag(tag), value_(def) {}
    void set(double v) noexcept
    {
        value_ = v;
        markSetDirty();
    }
    double get() const noexcept { return value_; }

    bool validType_(int type) const override { return IgcTiffTypeIsDouble(unsigned(type)); }
    int64_t size_() const override { return 8; }
    void read_(IgcTiffDirBuf* buf, IgcTiffDirEntry const& entry) override;
    void write_(IgcTiffDirBuf* buf, IgcTiffDirEntry& entry) override;

protected:
    double value_;
};

class IgcTiffTagRational : public IgcTiffTagDouble {
public:
    using IgcTiffTagDouble::IgcTiffTagDouble;
    void write_(IgcTiffDirBuf* buf, IgcTiffDirEntry& entry) override;
};

class IgcTiffTagDoubleArray : public IgcTiffTag {
public:
    IGC_TIFF_TAG_HEAP_NEW
    explicit IgcTiffTagDoubleArray(unsigned tag) noexcept : IgcTiffTag(tag) {}

    void set(uint32_t count, double const* values);
    double const* get() const noexcept { return values_.empty() ? nullptr : values_.data(); }
    double const* get(uint32_t* count) const noexcept
    {
        *count = this->count();
        return get();
    }
    double const* get(uint32_t n) const noexcept { return values_.size() >= n ? get() : nullptr; }
    uint32_t count() const noexcept { return uint32_t(values_.size()); }

    bool validType_(int type) const override { return IgcTiffTypeIsDouble(unsigned(type)); }
    int64_t size_() const override { return 8 * int64_t(values_.size()); }
    void read_(IgcTiffDirBuf* buf, IgcTiffDirEntry const& entry) override;
    void write_(IgcTiffDirBuf* buf, IgcTiffDirEntry& entry) override;

protected:
    std::vector<double> values_;
};

class IgcTiffTagRationalArray : public IgcTiffTagDoubleArray {
public:
    using IgcTiffTagDoubleArray::IgcTiffTagDoubleArray;
    void write_(IgcTiffDirBuf* buf, IgcTiffDirEntry& entry) override;
};

class IgcTiffTagByte : public IgcTiffTag {
public:
    explicit IgcTiffTagByte(unsigned tag) noexcept : IgcTiffTag(tag) {}
    void set(uint32_t count, unsigned char const* bytes);
    unsigned char const* get(uint32_t* count) const noexcept
    {
        *count = uint32_t(bytes_.size());
        return bytes_.empty() ? nullptr : bytes_.data();
    }

    bool validType_(int type) const override { return type == IgcTiffType_Byte; }
    int64_t size_() const override { return int64_t(bytes_.size()); }
    void read_(IgcTiffDirBuf* buf, IgcTiffDirEntry const& entry) override;
    void write_(IgcTiffDirBuf* buf, IgcTiffDirEntry& entry) override;

private:
    std::vector<unsigned char> bytes_;
};

class IgcTiffTagAscii : public IgcTiffTag {
public:
    IGC_TIFF_TAG_HEAP_NEW
    explicit IgcTiffTagAscii(unsigned tag) noexcept : IgcTiffTag(tag) {}
    // Copies the text; null leaves no text.
    void set(char const* text);
    // The text, or "" when there is none.
    char const* get() const noexcept { return text_ ? text_.get() : ""; }
    bool hasText() const noexcept { return text_ != nullptr; }

    bool validType_(int type) const override { return type == IgcTiffType_Ascii; }
    int64_t size_() const override;
    void read_(IgcTiffDirBuf* buf, IgcTiffDirEntry const& entry) override;
    void write_(IgcTiffDirBuf* buf, IgcTiffDirEntry& entry) override;

private:
    std::unique_ptr<char[]> text_;
};

class IgcTiffTagRaw : public IgcTiffTag {
public:
    IGC_TIFF_TAG_HEAP_NEW
    explicit IgcTiffTagRaw(unsigned tag) noexcept : IgcTiffTag(tag) {}
    // Takes a counted reference (null releases the one held).
    void set(IgcBufBase const* buf);
    // A new buffer holding a copy of the bytes (null bytes: no buffer).
    void set(uint32_t count, unsigned char const* bytes);
    IgcSmartPointer<IgcBufBase> get() const noexcept { return buf_; }
    unsigned char const* get(uint32_t* count) const;

    bool validType_(int type) const override { return type == IgcTiffType_Undefined; }
    int64_t size_() const override;
    void read_(IgcTiffDirBuf* buf, IgcTiffDirEntry const& entry) override;
    void write_(IgcTiffDirBuf* buf, IgcTiffDirEntry& entry) override;

private:
    IgcSmartPointer<IgcBufBase> buf_;
};

// A tag that is recognised, marked set and passed over; never written.
class IgcTiffTagIgnore : public IgcTiffTag {
public:
    explicit IgcTiffTagIgnore(unsigned tag) noexcept : IgcTiffTag(tag) { markIgnored(true); }

    bool validType_(int) const override { return true; }
    int64_t size_() const override { return 0; }
    void read_(IgcTiffDirBuf*, IgcTiffDirEntry const&) override {}
    void write_(IgcTiffDirBuf*, IgcTiffDirEntry&) override {}
};

// The tag objects of one directory in ascending tag-number order.
class IgcTiffTagArray {
public:
    static constexpr int Size = 99;
    explicit IgcTiffTagArray(IgcTiffDir& dir) noexcept;
    IgcTiffTag* operator[](int i) const noexcept { return tags_[i]; }
    IgcTiffTag* const* begin() const noexcept { return tags_; }
    IgcTiffTag* const* end() const noexcept { return tags_ + Size; }

private:
    IgcTiffTag* tags_[Size];
};

// The working buffer of one directory read or write.
class IgcTiffDirBuf {
public:
    static constexpr int MaxTags = IgcTiffTagArray::Size;
    static constexpr int RawStart = 512;
    // Widths of the field types 0 to 13; other types have width 0.
    static uint32_t const dataWidth[14];
    static uint32_t DataWidth(unsigned type) noexcept { return type < 14 ? dataWidth[type] : 0; }
    // count x width in 64 bits.
    static uint64_t ValueBytes(IgcTiffDirEntry const& e) noexcept { return uint64_t(e.count) * DataWidth(e.type); }

    // Room for `count` entries and a raw value buffer of 512 bytes.
    IgcTiffDirBuf(IgcTiffDir* dir, uint32_t count);
    ~IgcTiffDirBuf();
    IgcTiffDirBuf(IgcTiffDirBuf const&) = delete;
    IgcTiffDirBuf& operator=(IgcTiffDirBuf const&) = delete;

    // Reads the entries at `position` (at most 99 are used) and matches them
    // against the directory's tags.
    void readEntries(uint32_t position);
    // Fills the entries from the directory's set tags, out-of-line values
    // appended as it goes; returns the number of entries. The entries are
    // converted to file order.
    uint32_t writeEntries();

    // The entry's value bytes in file order (out of line: read from the
    // stream). IgcTiffEx_BadTag for an empty value or one past the stream.
    unsigned char* readRawData(IgcTiffDirEntry const& entry);
    // Stores count x width bytes: inline, left-justified and zero-padded, or
    // appended at the next even position, which the entry then holds.
    void writeRawData(IgcTiffDirEntry& entry, void const* bytes);
    // Undoes or makes the file's byte order per the entry's type, in place
    // (nothing when the file is in host order).
    void byteSwap(IgcTiffDirEntry const& entry, void* values) const;
    // Grows the raw buffer to at least size bytes (old contents dropped).
    unsigned char* getBuf(int64_t size);

    // Converts an entry between host order and file order (tag, type, count;
    // the value field only when it holds a position).
    void swapEntry(IgcTiffDirEntry& entry, bool toFile) const;

    IgcTiffDir* dir() const noexcept { return dir_; }
    IgcTiff* tiff() const noexcept { return tiff_; }
    IgcTiffDirEntry* begin() const noexcept { return begin_.get(); }
    IgcTiffDirEntry* cur() const noexcept { return cur_; }
    void advance() noexcept { ++cur_; }
    uint32_t count() const noexcept { return count_; }
    int64_t rawSize() const noexcept { return rawSize_; }

private:
    IgcTiffDir* dir_;
    IgcTiff* tiff_;
    std::unique_ptr<IgcTiffDirEntry[]> begin_;
    IgcTiffDirEntry* cur_;
    uint32_t count_;
    std::unique_ptr<unsigned char[]> raw_;
    int64_t rawSize_ = 0;
};

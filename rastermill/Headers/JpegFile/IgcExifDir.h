#pragma once
// The EXIF private directory (the IFD that tag 34665 of an EXIF block's
// first directory points to), read straight from an open file. Its tags
// are a simpler twin of the TIFF tags: no field-type check (an entry a kind
// cannot convert leaves the tag set and empty, or a single value as it
// was), and the table is matched in one ascending pass: an entry that is not
// in the table, or out of order, ends the matching.
//
// Hostile entries (a field type above 12, a value reaching past the block
// or the file, count x width beyond 31 bits) leave their tag unset.

#include "Igc/IgcRefCount.h"
#include "IgcFf/IgcFfException.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcTiff/IgcTiffTag.h"

#include <cstdint>
#include <memory>
#include <vector>

class IgcExifDir;
class IgcExifDirBuf;

// The 12-byte IFD entry of the TIFF side.
using IgcExifDirEntry = IgcTiffDirEntry;

class IgcExifTag {
public:
    static constexpr uint32_t SetBit = IgcTiffTag::SetBit;
    static constexpr uint32_t DirtyBit = IgcTiffTag::DirtyBit;

    explicit IgcExifTag(unsigned tag) noexcept : flags_(uint32_t(tag) << 16) {}
    IgcExifTag(IgcExifTag const&) = delete;
    IgcExifTag& operator=(IgcExifTag const&) = delete;
    virtual ~IgcExifTag() = default;

    unsigned tag() const noexcept { return flags_ >> 16; }
    bool isSet() const noexcept { return (flags_ & SetBit) != 0; }
    bool isDirty() const noexcept { return (flags_ & DirtyBit) != 0; }
    void markSet(bool on) noexcept { flag_(SetBit, on); }
    void markDirty(bool on) noexcept { flag_(DirtyBit, on); }
    void markSetDirty() noexcept { flags_ |= SetBit | DirtyBit; }

    // The buffer's current entry when it carries this tag's number: its
    // value (when the entry is sound), the set flag, the cursor moved on.
    void read(IgcExifDirBuf* buf);
    // A set tag with a value fills the current entry and moves on.
    void write(IgcExifDirBuf* buf);

    virtual int64_t size_() const = 0;
    virtual void read_(IgcExifDirBuf* buf, IgcExifDirEntry const& entry) = 0;
    virtual void write_(IgcExifDirBuf* buf, IgcExifDirEntry& entry) = 0;

private:
    void flag_(uint32_t bit, bool on) noexcept { flags_ = on ? (flags_ | bit) : (flags_ & ~bit); }
    uint32_t flags_;
};

class IgcExifTagInt : public IgcExifTag {
public:
    IgcExifTagInt(unsigned tag, uint32_t def = 0) noexcept : IgcExifTag(tag), value_(def) {}
    void set(uint32_t v) noexcept
    {
        value_ = v;
        markSetDirty();
    }
    uint32_t get() const noexcept { return value_; }
    int64_t size_() const override { return 4; }
    void read_(IgcExifDirBuf* buf, IgcExifDirEntry const& entry) override;
    void write_(IgcExifDirBuf* buf, IgcExifDirEntry& entry) override;

protected:
    uint32_t value_;
};

class IgcExifTagShort : public IgcExifTagInt {
public:
    using IgcExifTagInt::IgcExifTagInt;
    int64_t size_() const override { return 2; }
    void write_(IgcExifDirBuf* buf, IgcExifDirEntry& entry) override;
};

class IgcExifTagIntArray : public IgcExifTag {
public:
    explicit IgcExifTagIntArray(unsigned tag) noexcept : IgcExifTag(tag) {}
    void setArray(uint32_t count, uint32_t const* values);
    uint32_t const* get(uint32_t* count) const noexcept
    {
        *count = uint32_t(values_.size());
        return values_.empty() ? nullptr : values_.data();
    }
    int64_t size_() const override { return 4 * int64_t(values_.size()); }
    void read_(IgcExifDirBuf* buf, IgcExifDirEntry const& entry) override;
    void write_(IgcExifDirBuf* buf, IgcExifDirEntry& entry) override;

protected:
    std::vector<uint32_t> values_;
};

class IgcExifTagShortArray : public IgcExifTagIntArray {
public:
    using IgcExifTagIntArray::IgcExifTagIntArray;
    int64_t size_() const override { return 2 * int64_t(values_.size()); }
    void write_(IgcExifDirBuf* buf, IgcExifDirEntry& entry) override;
};

class IgcExifTagDouble : public IgcExifTag {
public:
    IgcExifTagDouble(unsigned tag, double def = 0) noexcept : IgcExifTag(tag), value_(def) {}
    void set(double v) noexcept
    {
        value_ = v;
        markSetDirty();
    }
    double get() const noexcept { return value_; }
    int64_t size_() const override { return 8; }
    void read_(IgcExifDirBuf* buf, IgcExifDirEntry const& entry) override;
    void write_(IgcExifDirBuf* buf, IgcExifDirEntry& entry) override;

protected:
    double value_;
};

class IgcExifTagRational : public IgcExifTagDouble {
public:
    using IgcExifTagDouble::IgcExifTagDouble;
    void write_(IgcExifDirBuf* buf, IgcExifDirEntry& entry) override;
};

class IgcExifTagDoubleArray : public IgcExifTag {
public:
    explicit IgcExifTagDoubleArray(unsigned tag) noexcept : IgcExifTag(tag) {}
    void set(uint32_t count, double const* values);
    double const* get(uint32_t* count) const noexcept
    {
        *count = uint32_t(values_.size());
        return values_.empty() ? nullptr : values_.data();
    }
    int64_t size_() const override { return 8 * int64_t(values_.size()); }
    void read_(IgcExifDirBuf* buf, IgcExifDirEntry const& entry) override;
    void write_(IgcExifDirBuf* buf, IgcExifDirEntry& entry) override;

protected:
    std::vector<double> values_;
};

class IgcExifTagRationalArray : public IgcExifTagDoubleArray {
public:
    using IgcExifTagDoubleArray::IgcExifTagDoubleArray;
    void write_(IgcExifDirBuf* buf, IgcExifDirEntry& entry) override;
};

// BYTE values (Byte) and UNDEFINED ones (Raw): a count and owned bytes.
class IgcExifTagByte : public IgcExifTag {
public:
    explicit IgcExifTagByte(unsigned tag) noexcept : IgcExifTag(tag) {}
    void set(uint32_t count, unsigned char const* bytes);
    unsigned char const* get(uint32_t* count) const noexcept
    {
        *count = uint32_t(bytes_.size());
        return bytes_.empty() ? nullptr : bytes_.data();
    }
    int64_t size_() const override { return int64_t(bytes_.size()); }
    void read_(IgcExifDirBuf* buf, IgcExifDirEntry const& entry) override;
    void write_(IgcExifDirBuf* buf, IgcExifDirEntry& entry) override;

protected:
    // The field type the bytes are read from and written as.
    virtual unsigned type_() const { return IgcTiffType_Byte; }
    std::vector<unsigned char> bytes_;
};

class IgcExifTagRaw : public IgcExifTagByte {
public:
    using IgcExifTagByte::IgcExifTagByte;

protected:
    unsigned type_() const override { return IgcTiffType_Undefined; }
};

class IgcExifTagAscii : public IgcExifTag {
public:
    explicit IgcExifTagAscii(unsigned tag) noexcept : IgcExifTag(tag) {}
    // Copies the text; null leaves no text.
    void set(char* text);
    // The text, or "" when there is none.
    char const* get() const noexcept { return text_ ? text_.get() : ""; }
    int64_t size_() const override;
    void read_(IgcExifDirBuf* buf, IgcExifDirEntry const& entry) override;
    void write_(IgcExifDirBuf* buf, IgcExifDirEntry& entry) override;

private:
    std::unique_ptr<char[]> text_;
};

// X(number, member, kind) in ascending tag-number order.
#define IGC_EXIF_TAGS(X)                                          \
    X(33434, exposureTime_, IgcExifTagRational)                   \
    X(33437, fNumber_, IgcExifTagRational)                        \
    X(34850, exposureProgram_, IgcExifTagShort)                   \
    X(34852, spectralSensitivity_, IgcExifTagAscii)               \
    X(34855, isoSpeedRatings_, IgcExifTagShort)                   \
    X(34856, oecf_, IgcExifTagRaw)                                \
    X(36864, exifVersion_, IgcExifTagRaw)                         \
    X(36867, dateTimeOriginal_, IgcExifTagAscii)                  \
    X(36868, dateTimeDigitized_, IgcExifTagAscii)                 \
    X(37121, componentsConfiguration_, IgcExifTagRaw)             \
    X(37122, compressedBitsPerPixel_, IgcExifTagRational)         \
    X(37377, shutterSpeedValue_, IgcExifTagRational)              \
    X(37378, apertureValue_, IgcExifTagRational)                  \
    X(37379, brightnessValue_, IgcExifTagRational)                \
    X(37380, exposureBiasValue_, IgcExifTagRational)              \
    X(37381, maxApertureValue_, IgcExifTagRational)               \
    X(37382, subjectDistance_, IgcExifTagRational)                \
    X(37383, meteringMode_, IgcExifTagShort)                      \
    X(37384, lightSource_, IgcExifTagShort)                       \
    X(37385, flash_, IgcExifTagShort)                             \
    X(37386, focalLength_, IgcExifTagRational)                    \
    X(37500, makerNote_, IgcExifTagRaw)                           \
    X(37510, userComment_, IgcExifTagRaw)                         \
    X(37520, subSecTime_, IgcExifTagAscii)                        \
    X(37521, subSecTimeOriginal_, IgcExifTagAscii)                \
    X(37522, subSecTimeDigitized_, IgcExifTagAscii)               \
    X(40960, flashpixVersion_, IgcExifTagRaw)                     \
    X(40961, colorSpace_, IgcExifTagShort)                        \
    X(40962, pixelXDimension_, IgcExifTagInt)                     \
    X(40963, pixelYDimension_, IgcExifTagInt)                     \
    X(40964, relatedSoundFile_, IgcExifTagAscii)                  \
    X(40965, interoperabilityIFD_, IgcExifTagInt)                 \
    X(41483, flashEnergy_, IgcExifTagRational)                    \
    X(41484, spatialFrequencyResponse_, IgcExifTagRaw)            \
    X(41486, focalPlaneXResolution_, IgcExifTagRational)          \
    X(41487, focalPlaneYResolution_, IgcExifTagRational)          \
    X(41488, focalPlaneResolutionUnit_, IgcExifTagShort)          \
    X(41492, subjectLocation_, IgcExifTagShort)                   \
    X(41493, exposureIndex_, IgcExifTagRational)                  \
    X(41495, sensingMethod_, IgcExifTagShort)                     \
    X(41728, fileSource_, IgcExifTagRaw)                          \
    X(41729, sceneType_, IgcExifTagRaw)                           \
    X(41730, cfaPattern_, IgcExifTagRaw)                          \
    X(41731, privateRational41731_, IgcExifTagRational)           \
    X(41732, privateRational41732_, IgcExifTagRational)           \
    X(41733, privateRational41733_, IgcExifTagRational)

class IgcExifTagArray {
public:
    static constexpr int Size = 46;
    explicit IgcExifTagArray(IgcExifDir& dir) noexcept;
    IgcExifTag* operator[](int i) const noexcept { return tags_[i]; }
    IgcExifTag* const* begin() const noexcept { return tags_; }
    IgcExifTag* const* end() const noexcept { return tags_ + Size; }

private:
    IgcExifTag* tags_[Size];
};

// The working buffer of one read or write of the directory.
class IgcExifDirBuf {
public:
    static constexpr int RawStart = 512;
    // Widths of the field types 0 to 12; other types have none.
    static uint32_t const dataWidth[13];
    static uint32_t DataWidth(unsigned type) noexcept { return type < 13 ? dataWidth[type] : 0; }
    static uint64_t ValueBytes(IgcExifDirEntry const& e) noexcept { return uint64_t(e.count) * DataWidth(e.type); }

    IgcExifDirBuf(IgcExifDir* dir, uint32_t count);

    // The entries at `position` (absolute in the file; at most 46 used),
    // matched against the table in one pass.
    void readEntries(uint32_t position);
    // The set tags as entries (file order); returns their number.
    uint32_t writeEntries();

    // Whether the entry's value lies inside the block and the file, with a
    // field type that has a width.
    bool sound(IgcExifDirEntry const& e) const;
    // The entry's value bytes in file order (the value field when they fit
    // in it); null for a count of 0.
    unsigned char* readRawData(IgcExifDirEntry const& e);
    // Stores the value inline or appends it at the next even position.
    void writeRawData(IgcExifDirEntry& e, void const* bytes);
    void byteSwap(IgcExifDirEntry const& e, void* values) const;
    void swapEntry(IgcExifDirEntry& e, bool toFile) const;
    unsigned char* getBuf(int64_t size);

    // Value readers: empty for a type the conversion does not take.
    std::vector<uint32_t> getInts(IgcExifDirEntry const& e);
    std::vector<double> getDoubles(IgcExifDirEntry const& e);
    std::vector<unsigned char> getBytes(IgcExifDirEntry const& e, unsigned type);
    // Value writers.
    void put(IgcExifDirEntry& e, unsigned type, uint32_t count, void const* values);

    IgcExifDirEntry* cur() const noexcept { return cur_; }
    void advance() noexcept { ++cur_; }

private:
    IgcExifDir* dir_;
    IgcSmartPointer<IgcFileRaw> file_;
    int32_t base_;
    std::unique_ptr<IgcExifDirEntry[]> begin_;
    IgcExifDirEntry* cur_;
    uint32_t count_;
    std::unique_ptr<unsigned char[]> raw_;
    int64_t rawSize_ = 0;
};

class IgcExifDir {
public:
    // `limit`: bytes of the EXIF block from `base` (values beyond it are
    // refused); negative: up to the file's end.
    IgcExifDir(IgcSmartPointer<IgcFileRaw> const& file, int32_t base, int32_t offset, bool swapped,
               int64_t limit = -1);
    IgcExifDir(IgcExifDir const&) = delete;
    IgcExifDir& operator=(IgcExifDir const&) = delete;
    ~IgcExifDir();

    void readDir();
    // The set tags as a new IFD at the end of the file (not linked).
    void writeDir();

    int64_t totalTagSetSize() const;
    void dirtyTags(bool on) noexcept;
    int dirtyTags() const noexcept;

    IgcSmartPointer<IgcFileRaw> const& file() const noexcept { return file_; }
    int32_t base() const noexcept { return base_; }
    int32_t offset() const noexcept { return offset_; }
    bool swapped() const noexcept { return swapped_; }
    int64_t limit() const noexcept { return limit_; }

#define IGC_EXIF_TAG_MEMBER_(num, member, Kind) Kind member{num};
    IGC_EXIF_TAGS(IGC_EXIF_TAG_MEMBER_)
#undef IGC_EXIF_TAG_MEMBER_

private:
    IgcSmartPointer<IgcFileRaw> file_;
    int32_t base_;
    int32_t offset_;
    bool swapped_;
    int64_t limit_;
};

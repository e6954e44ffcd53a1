// PSD layout and reading.

#include "IgcFf/IgcFfPsd.h"

#include "IgcFfPsd_.h"
#include "IgcFf/detail/IgcFfRowAccess_.h"

#include "IgcFf/IgcFfException.h"
#include "IgcFf/IgcFfPhotoshopResourceContainers.h"
#include "Irs/IrsConfig.h"
#include "Irs/IrsCreate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

using enum Irs::PixelTypeId;
using enum Irs::ColorGroup;

// Opens a Photoshop file and decodes bands of its rows into rasters. open checks the header, walks
// the length-prefixed sections that follow it, and has readCounts build the tables that say where
// each channel's rows lie. readStripRas relies on those tables through rowOffset_ and rowBytes_,
// so a file must be opened, or laid out by create_, before strips are read. Samples are stored one
// channel after another, so a strip takes one read per channel, and rows are unpacked first when
// the file is compressed.
#define IGC_FFPSD_WHERE IgcWhere::CreateRaw("IgcFfPsd", __LINE__)

namespace {

using IgcFfPsd_::ComponentOf;
using IgcFfPsd_::StripBuffer;

template <class Item, class T>
void Put(IgcBag* bag, int key, T const& v)
{
    bag->set(new Item(key, v));
}

// Joins two bytes with the high byte first, whatever the byte order of the machine: 0x01 0x02
// gives 258.
uint16_t Be16(unsigned char const* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t Be32(unsigned char const* p)
{
    // Each byte is widened before its shift, because a byte of 0x80 or more shifted left by 24
    // would not fit a signed int.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
void PutBe16(unsigned char* p, unsigned v)
{
    p[0] = (unsigned char)(v >> 8);
    p[1] = (unsigned char)v;
}
void PutBe32(unsigned char* p, uint32_t v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

[[noreturn]] void Unsupported(std::string const& text, IgcWhere const* where)
{
    IgcThrow(new IgcFfPsdEx_Unsupported(text.c_str(), where));
}
[[noreturn]] void Corrupt(std::string const& text, IgcWhere const* where)
{
    IgcThrow(new IgcFfPsdEx_FileCorrupt(text.c_str(), where));
}

// Names also the modes that open refuses, so that its error message can say which one the file
// uses.
char const* ModeName(unsigned mode)
{
    switch (mode) {
    case 0: return "Bitmap";
    case 1: return "Grayscale";
    case 2: return "Indexed color";
    case 3: return "RGB";
    case 4: return "CMYK";
    case 7: return "Multichannel";
    case 8: return "Duotone";
    case 9: return "Lab color";
    default: return "Unknown";
    }
}


// One row of raw channel bytes into the samples at q, inc apart.
template <class T>
void Spread(unsigned char const* row, int width, int fileDepth, T* q, int64_t inc)
{
    // Bits run from the high end of each byte, so x = 10 is found in byte 1 after a shift of 7 - 2
    // = 5. A set bit becomes 255 and a clear one 0, which gives bitmaps full 8-bit samples.
    if (fileDepth == 1) {
        for (int x = 0; x < width; ++x, q += inc)
            *q = T((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0);
    } else if constexpr (sizeof(T) == 2) {
        // Sixteen-bit samples are picked by the type of T and not by fileDepth, for which the
        // caller passes 8 here too.
        for (int x = 0; x < width; ++x, q += inc, row += 2)
            *q = T((row[0] << 8) | row[1]);
    } else {
        for (int x = 0; x < width; ++x, q += inc)
            *q = row[x];
    }
}

}  // namespace

// ---- Records

void IgcFfPsdHeader::decode(unsigned char const* b) noexcept
{
    // The fields are unpacked one by one from fixed byte positions, so the padding and byte order
    // of the struct do not matter. The last field ends at byte 26, where open looks for the first
    // section.
    std::memcpy(signature, b, 4);
    version = Be16(b + 4);
    std::memcpy(reserved, b + 6, 6);
    channels = Be16(b + 12);
    rows = Be32(b + 14);
    columns = Be32(b + 18);
    depth = Be16(b + 22);
    mode = Be16(b + 24);
}

// Mirrors decode field for field; a change to one layout must be made in the other, or files
// written here would not read back.
void IgcFfPsdHeader::encode(unsigned char* b) const noexcept
{
    std::memcpy(b, signature, 4);
    PutBe16(b + 4, version);
    std::memcpy(b + 6, reserved, 6);
    PutBe16(b + 12, channels);
    PutBe32(b + 14, rows);
    PutBe32(b + 18, columns);
    PutBe16(b + 22, depth);
    PutBe16(b + 24, mode);
}

// ---- Object

IgcFfPsd::IgcFfPsd() { Put<IgcBagItem_bool>(bag_.get(), IGC_KEY_ID(IgcKey_PsdCompressed), false); }

IgcFfPsd::~IgcFfPsd() = default;

// Compares only the first four bytes, but asks for 28, so a file too short to supply them ends in
// the handler and counts as no match. A true result does not promise that open will accept the
// version, mode or depth.
bool IgcFfPsd::QuickFormatTest(IgcSmartPointer<IgcFileRaw> const& file)
{
    try {
        unsigned char b[28];
        file->read(b, 28, 0);
        return std::memcmp(b, "8BPS", 4) == 0;
    } catch (IgcException* e) {
        IgcAdopt(e);
        return false;
    }
}

// Answers from the bag and not from compressed_, so both must be set together, as open and create_
// do. A missing item counts as uncompressed.
bool IgcFfPsd::isCompressed() const
{
    auto const* item = IgcBag::GetAs<bool>(bag_.get(), IGC_KEY_ID(IgcKey_PsdCompressed));
    return item && item->value;
}

int32_t IgcFfPsd::readInt(int64_t offset)
{
    unsigned char b[4];
    rawFile_->read(b, 4, unsigned(offset));
    return int32_t(Be32(b));
}
uint16_t IgcFfPsd::readUShort(int64_t offset)
{
    unsigned char b[2];
    rawFile_->read(b, 2, unsigned(offset));
    return Be16(b);
}
int16_t IgcFfPsd::readShort(int64_t offset) { return int16_t(readUShort(offset)); }
void IgcFfPsd::read(int64_t offset, int n, uint16_t* values)
{
    // The raw bytes land in the caller's array and are converted where they lie. This works
    // because value i is built from bytes 2i and 2i + 1 alone, which no earlier step has
    // overwritten.
    rawFile_->read(values, n * 2, unsigned(offset));
    auto* b = reinterpret_cast<unsigned char*>(values);
    for (int i = 0; i < n; ++i)
        values[i] = Be16(b + 2 * i);
}

int IgcFfPsd::readHeader(IgcFfPsdHeader& header)
{
    unsigned char b[IgcFfPsdHeader::Size];
    rawFile_->read(b, IgcFfPsdHeader::Size, 0);
    header.decode(b);
    return IgcFfPsdHeader::Size;
}

// Shared by open and create_, so that files read and files written get the same row geometry. The
// values must have been checked before, since they are narrowed to int here.
void IgcFfPsd::init_(IgcFfPsdHeader const& h)
{
    setDim(IgcXY(int(h.columns), int(h.rows)));
    setFileFormat(FF_Psd);
    // A row of one channel is rounded up to whole bytes: 10 columns of 1 bit take (10 + 7) / 8 = 2
    // bytes, and 100 columns of 16 bits take 200. The product is formed in 64 bits so that it
    // cannot overflow.
    channelRowBytes_ = int((int64_t(h.columns) * h.depth + 7) / 8);
    rows_ = int(h.rows);
    depth_ = h.depth;
}

void IgcFfPsd::open(IgcFileRaw* file, IgcBag const* options)
{
    attach_(file);
    auto const* doAlphaItem = IgcBag::GetAs<bool>(options, IGC_KEY_ID(IgcKey_ImageDoAlpha));
    // Alpha is wanted unless the options say otherwise. This is separate from setHasAlpha below,
    // and readStripRas needs both to be true.
    setDoAlpha(doAlphaItem ? doAlphaItem->value : true);
    char const* const id = rawFile_->identifier();

    IgcFfPsdHeader h;
    try {
        readHeader(h);
    } catch (IgcException* e) {
        // A header that cannot be read is reported as "not a PSD", with the read error passed
        // along as its cause.
        IgcThrow(new IgcFfPsdEx_NotPsd(id, IGC_FFPSD_WHERE, e));
    }
    if (std::memcmp(h.signature, "8BPS", 4) != 0 || h.version != 1)
        IgcThrow(new IgcFfPsdEx_NotPsd(id, IGC_FFPSD_WHERE));
    if (h.depth != 1 && h.depth != 8 && h.depth != 16)
        Unsupported("Photoshop pixel depth: " + std::to_string(h.depth), IGC_FFPSD_WHERE);
    IrsPixelType type;
    switch (h.mode) {
    case 0: type = IrsPixelType(WB); break;
    case 1: type = IrsPixelType(h.depth == 16 ? BW16 : BW); break;
    // Only 8-bit RGB follows the configured component order; 16-bit files get RGB16 whatever the
    // configuration.
    case 3: type = IrsPixelType(h.depth == 16 ? RGB16 : Irs_Config().rgbType()); break;
    case 4: type = IrsPixelType(h.depth == 16 ? CMYK16 : CMYK); break;
    default: Unsupported(std::string("Photoshop pixel type: ") + ModeName(h.mode), IGC_FFPSD_WHERE);
    }
    // Rows of one bit hold no grey, RGB or CMYK samples, nor two bytes a
    // bitmap pixel; a bitmap's extra channels would be one bit too.
    if ((h.mode == 0) != (h.depth == 1) && !(h.mode == 0 && h.depth == 8))
        Unsupported("Photoshop pixel depth " + std::to_string(h.depth) + " for " + ModeName(h.mode),
                    IGC_FFPSD_WHERE);
    if (h.mode == 0 && h.depth == 1 && h.channels > 1)
        Unsupported("Photoshop bitmap with " + std::to_string(h.channels) + " channels", IGC_FFPSD_WHERE);
    // Channels beyond the colour components count as alpha: an RGB file with 5 channels has k = 3
    // and 2 alpha channels. A file with fewer channels than components is refused, as readStripRas
    // loops over all the colours.
    int const k = type.numCompsUsed();
    if (h.channels > MaxChannels || h.channels < k)
        Unsupported("Photoshop channel count: " + std::to_string(h.channels), IGC_FFPSD_WHERE);
    // Sizes are unsigned in the header but held as int from here on, so larger values would turn
    // negative. Zero is refused as well.
    if (h.rows == 0 || h.columns == 0 || h.rows > uint32_t(INT32_MAX) || h.columns > uint32_t(INT32_MAX))
        Corrupt("Photoshop image size " + std::to_string(h.columns) + " x " + std::to_string(h.rows),
                IGC_FFPSD_WHERE);
    int64_t const rowBytes = (int64_t(h.columns) * h.depth + 7) / 8;
    // At 8 bits this allows 65535 columns, at 16 bits 32767.
    if (rowBytes > 65535)
        Unsupported("Photoshop row of " + std::to_string(rowBytes) + " bytes", IGC_FFPSD_WHERE);
    setPixelType(type);
    channelCount_ = h.channels;
    setNumAlphaChannels(h.channels - k);
    setFileDepth(h.depth * h.channels);
    setHasAlpha(h.channels > k);
    init_(h);

    int64_t const length = rawFile_->length();
    // Returns the length stored at a position, after checking that the section it announces ends
    // inside the file. A length with the top bit set reads as negative and is refused, so the sums
    // below only move forward.
    auto section = [&](int64_t at, char const* name) {
        int32_t const n = readInt(at);
        if (n < 0 || at + 4 + int64_t(n) > length)
            Corrupt(std::string("Photoshop ") + name + " length " + std::to_string(n), IGC_FFPSD_WHERE);
        return int64_t(n);
    };
    // Each position depends on the lengths before it. With an empty first section and 100 bytes of
    // resources, the resources start at 30, the layers at 30 + 4 + 100 = 134, and, if there are no
    // layers, the compression word at 138 and the row counts or samples at 140.
    int64_t const l1 = section(26, "colour mode data");
    int64_t const resources = 30 + l1;
    int64_t const l2 = section(resources, "image resources");
    if (l2 > 0)
        readResources_(resources + 4, l2);
    int64_t const layers = resources + 4 + l2;
    int64_t const l3 = section(layers, "layer and mask information");
    if (l3 > 0)
        readLayers(layers + 4, layers + 4 + l3);
    int64_t const data = layers + 4 + l3;
    compressed_ = readUShort(data) == 1;
    Put<IgcBagItem_bool>(bag_.get(), IGC_KEY_ID(IgcKey_PsdCompressed), compressed_);
    // Needs compressed_, the channel count and the values from init_, so it must come after them
    // all.
    readCounts(data + 2);
    freeze_();
}

// Moves what the image resources hold into this object and its bag. dim() must be set already,
// because the paths are converted with the image size.
void IgcFfPsd::readResources_(int64_t offset, int64_t length)
{
    // The resource reader counts in int.
    if (offset + length > INT32_MAX)
        Unsupported("Photoshop image resources beyond 2 GB", IGC_FFPSD_WHERE);
    IgcFfBinaryFilePhotoshopResourceReader reader(rawFile_, int(length), int(offset));
    IgcBag* const bag = bag_.get();
    IgcXY const d = dim();
    setDpi(reader.dpi());
    reader.putPathKeys(bag, d.x, d.y);
    if (IgcSmartPointer<IgcBufBase> const iptc = reader.iptcRecord())
        Put<IgcBagItem_IgcBufBase_Ptr>(bag, IGC_KEY_ID(IgcKey_PhotoshopIptcRecord), iptc);
    alphaChannelParams const a = reader.alphaParameters();
    // An empty name, zero colorIndicates and an opacity of 101 together mean that no parameters
    // were given; they are stored as soon as one of the three differs. Unset in the writing code
    // makes the same test.
    if (a.name[0] != 0 || a.colorIndicates != 0 || a.opacity != 101)
        setAlphaChannelParams(a);
    if (IgcSmartPointer<IgcBufBase> const icc = reader.iccProfile())
        Put<IgcBagItem_IgcBufBase_Ptr>(bag, IGC_KEY_ID(IgcKey_ImageIccProfile), icc);
}

// Walks the layer records to check that they are consistent and to record whether there are
// layers. The records are kept in a local vector and gone on return; only the bag entry remains.
void IgcFfPsd::readLayers(int64_t offset, int64_t end)
{
    char const* const id = rawFile_->identifier();
    (void)readInt(offset);
    // The stored count can be negative and only its size matters here: -3 means three layers.
    int const n = std::abs(int(readShort(offset + 4)));
    Put<IgcBagItem_bool>(bag_.get(), IGC_KEY_ID(IgcKey_ImageHasLayers), n > 0);
    // Every record and its channel data must lie inside the section, so no
    // count can make the walk allocate or read beyond it.
    auto need = [&](int64_t at, int64_t bytes) {
        if (bytes < 0 || at + bytes > end)
            Corrupt(std::string("Photoshop layer record runs past its section in ") + id, IGC_FFPSD_WHERE);
    };
    int64_t at = offset + 6;
    // The vector is sized by the smaller of the stated count and what the section could hold at 18
    // bytes a record. If the count was cut down, the records cannot fit and the next check throws
    // before any is read.
    std::vector<IgcFfPsdLayer> layers(size_t(std::min<int64_t>(n, (end - at) / 18 + 1)));
    if (int64_t(layers.size()) < n)
        need(at, int64_t(n) * 18);
    for (IgcFfPsdLayer& l : layers) {
        need(at, 18);
        unsigned char b[18];
        rawFile_->read(b, 18, unsigned(at));
        l.top = int32_t(Be32(b));
        l.left = int32_t(Be32(b + 4));
        l.bottom = int32_t(Be32(b + 8));
        l.right = int32_t(Be32(b + 12));
        l.numChannels = int16_t(Be16(b + 16));
        at += 18;
        // A negative channel count is treated as none, here and in the second loop, so no array is
        // allocated or indexed for it.
        int const nc = std::max<int>(0, l.numChannels);
        // Covers the channel entries and the 16 bytes after them in one check, so the reads up to
        // extraLength need no others.
        need(at, int64_t(nc) * IgcFfPsdChannelLengthInfo::Size + 16);
        if (nc > 0)
            l.channels.reset(new IgcFfPsdChannelLengthInfo[size_t(nc)]);
        for (int c = 0; c < nc; ++c, at += IgcFfPsdChannelLengthInfo::Size) {
            unsigned char e[IgcFfPsdChannelLengthInfo::Size];
            rawFile_->read(e, IgcFfPsdChannelLengthInfo::Size, unsigned(at));
            l.channels[size_t(c)].id = int16_t(Be16(e));
            l.channels[size_t(c)].length = Be32(e + 2);
        }
        unsigned char t[16];
        rawFile_->read(t, 16, unsigned(at));
        std::memcpy(l.blendSignature, t, 4);
        std::memcpy(l.blendKey, t + 4, 4);
        l.opacity = t[8];
        l.clipping = t[9];
        l.flags = t[10];
        l.filler = t[11];
        l.extraLength = int32_t(Be32(t + 12));
        at += 16;
        // Also turns away a negative extraLength, which would otherwise move the position
        // backwards.
        need(at, l.extraLength);
        at += l.extraLength;
    }
    // Channel data follows only after the last record, in the same order of layers and channels,
    // hence a second loop that carries on from the same position. A channel's length includes its
    // leading two-byte word, so the step is taken from the start of that word.
    for (IgcFfPsdLayer const& l : layers)
        for (int c = 0; c < std::max<int>(0, l.numChannels); ++c) {
            need(at, 2);
            (void)readUShort(at);
            need(at, int64_t(l.channels[size_t(c)].length));
            at += l.channels[size_t(c)].length;
        }
}

// Finds the start of each channel and, for compressed files, of each row, so that a strip can be
// read without decoding the rows above it.
void IgcFfPsd::readCounts(int64_t offset)
{
    char const* const id = rawFile_->identifier();
    int64_t const length = rawFile_->length();
    int64_t const rows = rows_;
    if (!compressed_) {
        // The size is checked before any offset is stored, so an uncompressed file that is cut
        // short fails on opening and not at a later strip.
        if (offset + channelCount_ * rows * channelRowBytes_ > length)
            Corrupt(std::string("Photoshop image data runs past the end of ") + id, IGC_FFPSD_WHERE);
        for (int c = 0; c < channelCount_; ++c)
            channelOffsets_[c] = offset + c * rows * channelRowBytes_;
        return;
    }
    // The counts of all channels come first, two bytes a row, and the packed data of all channels
    // follows. The table is checked against the file length before the vectors are sized from it.
    int64_t const tableBytes = rows * channelCount_ * 2;
    if (offset + tableBytes > length)
        Corrupt(std::string("Photoshop row counts run past the end of ") + id, IGC_FFPSD_WHERE);
    rowCounts_.resize(size_t(rows * channelCount_));
    // Each channel has one entry more than it has rows, so that the last row has an end as well.
    rowStarts_.resize(size_t((rows + 1) * channelCount_));
    int64_t table = offset;
    int64_t data = offset + tableBytes;
    for (int c = 0; c < channelCount_; ++c) {
        uint16_t* const counts = rowCounts_.data() + c * rows;
        // Read in slices that an int byte count holds.
        for (int64_t r = 0; r < rows;) {
            int const n = int(std::min<int64_t>(rows - r, 1 << 20));
            read(table + 2 * r, n, counts + r);
            r += n;
        }
        channelOffsets_[c] = data;
        int64_t* const starts = rowStarts_.data() + c * (rows + 1);
        // Running sums of the counts: rows of 5, 7 and 3 packed bytes give starts of 0, 5, 12 and
        // 15. The last entry is the channel's whole size and moves data on to the next channel.
        starts[0] = 0;
        for (int64_t r = 0; r < rows; ++r)
            starts[r + 1] = starts[r] + counts[r];
        table += rows * 2;
        data += starts[rows];
    }
    if (data > length)
        Corrupt(std::string("Photoshop image data runs past the end of ") + id, IGC_FFPSD_WHERE);
}

int64_t IgcFfPsd::rowOffset_(int c, int row) const
{
    if (!compressed_)
        return channelOffsets_[c] + int64_t(row) * channelRowBytes_;
    // The stride is rows_ + 1, matching the layout built by readCounts.
    return channelOffsets_[c] + rowStarts_[size_t(c) * (size_t(rows_) + 1) + size_t(row)];
}

// Bytes that rows a up to but not including b take in the file. With starts of 0, 5, 12 and 15,
// rows 1 to 3 take 15 - 5 = 10.
int64_t IgcFfPsd::rowBytes_(int c, int a, int b) const
{
    if (!compressed_)
        return int64_t(b - a) * channelRowBytes_;
    int64_t const* const s = rowStarts_.data() + size_t(c) * (size_t(rows_) + 1);
    return s[b] - s[a];
}

// Decodes until exactly outBytes are written and checks each run against both buffers before
// copying. The bytes FE AA 02 80 00 2A give AA three times, then 80 00 2A. Input left over once
// the row is full is ignored; the caller finds the next row from the counts.
void IgcFfPsd::UnpackBits(unsigned char const* in, int64_t inBytes, unsigned char* out, int64_t outBytes,
                          char const* file)
{
    int64_t i = 0;
    int64_t o = 0;
    while (o < outBytes) {
        if (i >= inBytes)
            Corrupt(std::string("Photoshop packed row ends early in ") + file, IGC_FFPSD_WHERE);
        // The control byte is signed: 0 to 127 copies the next n + 1 bytes, -1 to -127 repeats the
        // next byte 1 - n times, and -128 does nothing.
        int const n = static_cast<signed char>(in[i++]);
        if (n >= 0) {
            int64_t const m = n + 1;
            if (i + m > inBytes || o + m > outBytes)
                Corrupt(std::string("Photoshop packed run overruns its row in ") + file, IGC_FFPSD_WHERE);
            std::memcpy(out + o, in + i, size_t(m));
            i += m;
            o += m;
        } else if (n != -128) {
            int64_t const m = 1 - n;
            if (i >= inBytes || o + m > outBytes)
                Corrupt(std::string("Photoshop packed run overruns its row in ") + file, IGC_FFPSD_WHERE);
            std::memset(out + o, in[i++], size_t(m));
            o += m;
        }
    }
}

// Returns the rows asked for, clipped to the image, at full width. A range wholly outside gives an
// empty raster and not an error.
IrsRas IgcFfPsd::readStripRas(IgcExtent rows, IgcSmartPointer<IgcAllocator> allocator)
{
    IgcXY const d = dim();
    int const end = std::clamp(rows.mx(), 0, d.y);
    int const start = std::clamp(rows.mn(), 0, end);
    int const n = end - start;
    IrsPixelType const type = pixelType();
    // At most one alpha plane is delivered, from the first channel after the colours; further
    // channels are not read.
    bool const alpha = hasAlpha() && doAlpha();
    IrsRas ras = IrsCreateNormal(IrsSpec(type, IgcRect(IgcXY(0, start), IgcXY(d.x, end)), 1.0), alpha, false,
                                 allocator);
    if (n <= 0)
        return ras;
    char const* const id = rawFile_->identifier();
    int const fileDepth = depth_ == 1 ? 1 : 8;
    int const colours = type.numCompsUsed();
    auto fill = [&](auto tag) {
        using T = decltype(tag);
        constexpr IgcDataTypeId D = sizeof(T) == 2 ? IgcDtBit16Id : IgcDtBit8Id;
        std::unique_ptr<unsigned char[]> row(compressed_ ? new unsigned char[size_t(channelRowBytes_)] : nullptr);
        for (int c = 0; c < colours + (alpha ? 1 : 0); ++c) {
            bool const isAlpha = c == colours;
            // File channels come in a fixed colour order while the raster's order depends on its
            // type, so ComponentOf maps one to the other. The alpha plane is a separate one with
            // its sample at 0.
            int const comp = isAlpha ? 0 : ComponentOf(type, c);
            int64_t const bytes = rowBytes_(c, start, end);
            if (bytes > INT32_MAX)
                Unsupported("Photoshop strip of " + std::to_string(bytes) + " bytes", IGC_FFPSD_WHERE);
            StripBuffer buf(bytes);
            if (bytes > 0)
                rawFile_->read(buf.data(), int(bytes), unsigned(rowOffset_(c, start)));
            IgcFfRowAccess_<D> acc(ras, isAlpha);
            int64_t const inc = acc.incs().x;
            unsigned char const* p = buf.data();
            for (int r = start; r < end; ++r) {
                unsigned char const* src = p;
                // A packed row has its own length, so the position in the strip moves on by used
                // and not by a fixed row size.
                int64_t const used = rowBytes_(c, r, r + 1);
                if (compressed_) {
                    UnpackBits(p, used, row.get(), channelRowBytes_, id);
                    src = row.get();
                }
                Spread<T>(src, d.x, fileDepth, reinterpret_cast<T*>(acc.row(r)) + comp, inc);
                p += used;
            }
            acc.done();
        }
    };
    if (type.depth() == 16)
        fill(uint16_t());
    else
        fill(uint8_t());
    ras.buf()->setHasContents();
    if (alpha)
        ras.buf()->setAlphaHasContents();
    // Photoshop stores CMYK inverted. This runs once every channel is in and before mutatePremul;
    // writeStrip inverts the samples again on the way out.
    if (type.group() == CG_CMYK)
        PhotoshopInvertCmyk(ras);
    ras.mutatePremul(true);
    return ras;
}

void IgcFfPsd::setColormap(int, int offset)
{
    IrsRas map = IrsCreateRaster(IrsSpec(IrsPixelType(BGR), IgcRect(IgcXY(0, 0), IgcXY(256, 1)), 1.0),
                                 IgcSmartPointer<IgcAllocator>(), IgcXY(0, 0));
    unsigned char b[768];
    // 256 entries of three bytes each make the 768 bytes, read in one go.
    rawFile_->read(b, 768, unsigned(offset));
    IgcFfRows_::WriteRow(map, 0, b, 3);
    map.buf()->setHasContents();
    setColorMapRas(map);
}

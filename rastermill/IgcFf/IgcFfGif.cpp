// GIF reading and writing: the first image of a file, its colour table,
// transparency and interlacing, through LZW coders of our own.

#include "IgcFf/IgcFfGif.h"

#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "IgcFf/IgcFfException.h"
#include "IgcFf/detail/IgcFfRowAccess_.h"
#include "Irs/IrsConfig.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsCreateIndexed.h"

#include <algorithm>
#include <cstring>

using namespace IgcFfRows_;
using IrsLoop_detail::Store;

namespace {

// One entry for each value of a 12-bit code, the longest the decoder reads, so a decoded index
// needs no range check before a lookup.
constexpr int LutEntries = 4096;

// Falls back to otherwise when the bag yields no bool item for the key.
bool Bool(IgcBag const* bag, int key, bool otherwise)
{
    IgcBagItemT_<bool> const* const item = IgcBag::GetAs<bool>(bag, key);
    return item ? item->value : otherwise;
}

}  // namespace

// ---- IgcFfGif.

bool IgcFfGif::QuickFormatTest(IgcSmartPointer<IgcFileRaw> const& file)
{
    // Looks at the signature only; the version is left to the decompressor's init. A file too
    // short for the 13 header bytes, or one that fails to read, counts as no GIF rather than as an
    // error.
    try {
        if (!file || file->length() < 13)
            return false;
        unsigned char h[13];
        file->read(h, 13, 0);
        return std::memcmp(h, "GIF", 3) == 0;
    } catch (IgcException* e) {
        // Exceptions are thrown as pointers, so the one swallowed here is handed to a smart
        // pointer that lets go of it.
        IgcSmartPointerConst<IgcException> drop(e);
        return false;
    }
}

// Forces the type to RGB whatever was asked for; the result tells the caller whether that changed
// it.
bool IgcFfGif::AdjustPixelType(IrsPixelType& type)
{
    bool const other = type != Irs::RGB;
    type = IrsPixelType(Irs::RGB);
    return other;
}

// The image size comes from the image descriptor, not from the screen size in the header.
void IgcFfGif::init_(IgcFfGifImageDescriptor const& desc)
{
    setDim(IgcXY(desc.width, desc.height));
    setFileDepth(8);
    setFileFormat(FF_Gif);
}

void IgcFfGif::setWriteable()
{
    IgcThrow(new IgcFfEx_GifUnsupported("Incremental save of GIF not supported", IGC_WHERE));
}

// ---- Reading.

IgcFfGifDecompressor::IgcFfGifDecompressor(IgcSmartPointer<IgcFileRaw> const& file, IgcSmartPointer<IgcBag> const& bag)
{
    // The destructor does not run for an object whose constructor throws, so the buffers are
    // released here before the same exception goes on.
    try {
        init(file, bag);
    } catch (IgcException*) {
        uninit();
        throw;
    }
}

// The copy carries the whole decoder state, so it goes on from the same pixel as the original. It
// gets its own file window, while the lookups and the interlaced image are shared, as nothing
// changes their contents after init. The original must still have its fileBuf_.
IgcFfGifDecompressor::IgcFfGifDecompressor(IgcFfGifDecompressor const& other)
    : IgcFfGif(other), lastByte_(other.lastByte_), lastBit_(other.lastBit_), curBit_(other.curBit_),
      dataDone_(other.dataDone_), minCodeSize_(other.minCodeSize_), clearCode_(other.clearCode_),
      endCode_(other.endCode_), codeSize_(other.codeSize_), codeLimit_(other.codeLimit_),
      nextCode_(other.nextCode_), fresh_(other.fresh_), oldCode_(other.oldCode_), firstCode_(other.firstCode_),
      prefixTable_(other.prefixTable_), suffixTable_(other.suffixTable_), stack_(other.stack_),
      stackTop_(other.stackTop_), interlaced_(other.interlaced_), interlaceImage_(other.interlaceImage_),
      interlaceRow_(other.interlaceRow_), pass2Start_(other.pass2Start_), pass3Start_(other.pass3Start_),
      pass4Start_(other.pass4Start_), rowsRead_(other.rowsRead_), readPos_(other.readPos_),
      dataStart_(other.dataStart_), alphaMap_(other.alphaMap_), transparentIndex_(other.transparentIndex_),
      fileBuf_(new IgcFfFileBuffered__(*other.fileBuf_)), rgbLut_(other.rgbLut_), alphaLut_(other.alphaLut_)
{
    stripRows = other.stripRows;
    std::memcpy(blockBuf_, other.blockBuf_, sizeof blockBuf_);
}

IgcFfGifDecompressor::~IgcFfGifDecompressor()
{
    uninit();
    alphaMap_ = IrsRas();
    interlaceImage_.reset();
}

void IgcFfGifDecompressor::uninit()
{
    rawFile_ = nullptr;
    fileBuf_ = nullptr;
    prefixTable_.clear();
    suffixTable_.clear();
    stack_.clear();
}

// Leaves readPos_ alone, so callers advance it themselves. A read past the end throws the file
// exception unchanged, whereas readByte and getDataBlock wrap it as the cause of an
// IgcFfEx_GifCorrupt.
void IgcFfGifDecompressor::readFixed_(void* dst, int n, int position)
{
    fileBuf_->read(dst, n, position);
}

int IgcFfGifDecompressor::readHeader(IgcFfGifHeader& h)
{
    unsigned char b[13];
    readFixed_(b, 13, 0);
    std::memcpy(h.signature, b, 3);
    std::memcpy(h.version, b + 3, 3);
    h.screenWidth = Le16(b + 6);
    h.screenHeight = Le16(b + 8);
    h.flags = b[10];
    h.background = b[11];
    h.aspect = b[12];
    readPos_ = 13;
    return 13;
}

// Expects readPos_ just after the 0x2C that announces the image, which init has already consumed.
int IgcFfGifDecompressor::readImageDesc(IgcFfGifImageDescriptor& d)
{
    unsigned char b[9];
    readFixed_(b, 9, int(readPos_));
    d.left = Le16(b);
    d.top = Le16(b + 2);
    d.width = Le16(b + 4);
    d.height = Le16(b + 6);
    d.flags = b[8];
    readPos_ += 9;
    return 9;
}

int IgcFfGifDecompressor::readByte()
{
    unsigned char b;
    try {
        fileBuf_->read(&b, 1, int(readPos_));
    } catch (IgcException* e) {
        IgcThrow(new IgcFfEx_GifCorrupt(rawFile_->identifier(), IGC_WHERE, e));
    }
    ++readPos_;
    return b;
}

// Reads a length byte and then that many bytes, so dst needs room for 255. A result of 0 is the
// empty block that ends a chain of sub-blocks.
int IgcFfGifDecompressor::getDataBlock(unsigned char* dst)
{
    int const count = readByte();
    if (count > 0) {
        try {
            fileBuf_->read(dst, count, int(readPos_));
        } catch (IgcException* e) {
            IgcThrow(new IgcFfEx_GifCorrupt(rawFile_->identifier(), IGC_WHERE, e));
        }
        readPos_ += count;
    }
    return count;
}

void IgcFfGifDecompressor::skipDataBlocks()
{
    unsigned char junk[256];
    while (getDataBlock(junk) != 0) {
    }
}

// Starts just after the 0x21 and leaves readPos_ after the whole extension. For the bytes F9 04 01
// 00 00 07 00 the label and size are read, bit 0 of the 01 is set, so transparentIndex_ becomes 7;
// readPos_ then moves on by 4 and the closing 00 is consumed.
int IgcFfGifDecompressor::doExtension()
{
    unsigned char label;
    readFixed_(&label, 1, int(readPos_));
    ++readPos_;
    int size = 0;
    // A comment extension (0xFE) has no fixed-size part: its sub-blocks follow the label at once,
    // so size stays 0.
    if (label != 0xFE) {
        unsigned char s;
        readFixed_(&s, 1, int(readPos_));
        ++readPos_;
        size = s;
    }
    if (label == 0xF9) {
        // Read in place: the block size moves readPos past them.
        unsigned char g[4];
        readFixed_(g, 4, int(readPos_));
        if (g[0] & 0x01)
            transparentIndex_ = g[3];
    }
    readPos_ += size;
    // These labels are followed by a chain of sub-blocks; for the others a single terminator byte
    // is consumed.
    if (label == 0x01 || label == 0xFF || label == 0xFE) {
        skipDataBlocks();
    } else {
        unsigned char terminator;
        readFixed_(&terminator, 1, int(readPos_));
        ++readPos_;
    }
    return 0;
}

// Parses everything up to the first image's data and prepares the decoder and the lookups. The
// order matters: init_ sets the size that loadInterlacedImage reads, and the LZW tables must exist
// before it decodes.
void IgcFfGifDecompressor::init(IgcSmartPointer<IgcFileRaw> const& file, IgcSmartPointer<IgcBag> const& bag)
{
    setDoAlpha(Bool(bag.get(), IGC_KEY_ID(IgcKey_ImageDoAlpha), true));
    setFileDepth(8);
    attach_(file.get());
    fileBuf_ = IgcSmartPointer<IgcFfFileBuffered__>(new IgcFfFileBuffered__(rawFile_, 0, 1024));
    char const* const id = rawFile_->identifier();

    IgcFfGifHeader h;
    readHeader(h);
    if (std::memcmp(h.signature, "GIF", 3) != 0)
        IgcThrow(new IgcFfEx_GifNotGif(id, IGC_WHERE));
    if (std::memcmp(h.version, "87a", 3) != 0 && std::memcmp(h.version, "89a", 3) != 0)
        IgcThrow(new IgcFfEx_GifUnsupported("Unknown GIF version", IGC_WHERE));
    // The low three bits give the table size as a power of two: 0 means 2 entries, 7 means 256. n
    // is computed even when no table follows.
    int n = 2 << (h.flags & 7);
    std::vector<unsigned char> table;
    if (h.flags & 0x80) {
        table.resize(size_t(n) * 3);
        readFixed_(table.data(), n * 3, int(readPos_));
        readPos_ += n * 3;
    }
    setPixelType(IrsPixelType(Irs_Config().rgbType()));

    // Skips extensions and stray bytes until an image starts. A trailer first means there is no
    // image, and running out of bytes throws from readByte, so the loop cannot go on for ever.
    for (;;) {
        int const c = readByte();
        if (c == 0x3B)
            IgcThrow(new IgcFfEx_GifCorrupt(id, IGC_WHERE));
        if (c == 0x21)
            doExtension();
        else if (c == 0x2C)
            break;
    }
    IgcFfGifImageDescriptor d;
    readImageDesc(d);
    interlaced_ = (d.flags & 0x40) != 0;
    bag_->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_GifIsInterlaced), interlaced_));
    // A local colour table replaces the global one completely, in size as well as in content.
    if (d.flags & 0x80) {
        n = 2 << (d.flags & 7);
        table.assign(size_t(n) * 3, 0);
        readFixed_(table.data(), n * 3, int(readPos_));
        readPos_ += n * 3;
    }
    unsigned char mcs;
    readFixed_(&mcs, 1, int(readPos_));
    ++readPos_;
    // Up to 11 the first codes are at most 12 bits wide and the clear code is at most 2048, which
    // the 4096-entry tables can hold.
    if (mcs < 2 || mcs > 11)
        IgcThrow(new IgcFfEx_GifCorrupt(id, IGC_WHERE));
    minCodeSize_ = mcs;
    init_(d);

    prefixTable_.assign(4096, 0);
    suffixTable_.assign(4096, 0);
    stack_.assign(4097, 0);
    initLZWCode(minCodeSize_);

    // The lookups: indexes beyond the table read entry 0, as the colour-map
    // copies do; without a table every pixel is black and opaque.
    int const entries = int(table.size() / 3);
    bool const transparent = transparentIndex_ >= 0 && transparentIndex_ < entries;
    auto rgb = std::make_shared<std::vector<unsigned char>>(size_t(LutEntries) * 3, 0);
    auto alpha = std::make_shared<std::vector<unsigned char>>(size_t(LutEntries), 255);
    if (entries > 0) {
        std::memcpy(rgb->data(), table.data(), table.size());
        // Must come before the loop below, which copies the alpha of entry 0: if index 0 is the
        // transparent one, the indexes beyond the table are transparent too. With a table of 4
        // entries, index 9 looks the same as index 0.
        if (transparent)
            (*alpha)[size_t(transparentIndex_)] = 0;
        for (int i = entries; i < LutEntries; ++i) {
            std::memcpy(rgb->data() + size_t(i) * 3, table.data(), 3);
            (*alpha)[size_t(i)] = (*alpha)[0];
        }
    }
    rgbLut_ = rgb;
    alphaLut_ = alpha;

    if (interlaced_)
        loadInterlacedImage();
    setHasAlpha(transparentIndex_ >= 0);
    if (doAlpha() && transparentIndex_ >= 0) {
        alphaMap_ = Packed(IrsPixelType(Irs::BW), IgcRect(IgcXY(0, 0), IgcXY(n, 1)), {});
        WriteRow(alphaMap_, 0, alpha->data(), 1);
    }
    IrsRas map;
    if (entries > 0) {
        map = Packed(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(entries, 1)), {});
        WriteRow(map, 0, table.data(), 3);
    }
    setColorMapRas(map);
    if (transparent) {
        unsigned char const* e = table.data() + size_t(transparentIndex_) * 3;
        // Packed as 0xRRGGBB: an entry of 255, 0, 128 gives 0xFF0080.
        setTransIndexColor((e[0] << 16) | (e[1] << 8) | e[2]);
    }
    // readStripRas returns here to decode the image again. For an interlaced image the data have
    // already been read by now, but its rows come from interlaceImage_, not from the file.
    dataStart_ = readPos_;
    setDoInterlace(interlaced_);
    setTransIndex(transparentIndex_);
    bag_->freeze();
}

// Puts the bit reader at the start of a stream. With lastBit_ at 0 the first getCode has to fetch
// a sub-block, and with lastByte_ at 2 its carry-over copies two bytes onto themselves; curBit_
// becomes 0 - 0 + 16, the first bit after them.
void IgcFfGifDecompressor::initLZWCode(int size)
{
    lastByte_ = 2;
    lastBit_ = 0;
    curBit_ = 0;
    dataDone_ = false;
    fresh_ = true;
    clearCode_ = 1 << size;
    endCode_ = clearCode_ + 1;
    reInitLZW(size);
}

// Needs clearCode_ set. For size 8 the codes start 9 bits wide, codeLimit_ is 512 and the first
// free code is 258, after clear (256) and end (257). The tables keep their old entries, as a code
// is looked up only once it is below nextCode_.
void IgcFfGifDecompressor::reInitLZW(int size)
{
    codeSize_ = size + 1;
    codeLimit_ = 2 * clearCode_;
    nextCode_ = clearCode_ + 2;
    stackTop_ = 0;
}

// Returns the next codeSize_ bits, lowest bit first, or endCode_ once the sub-blocks have run out.
// A loop is needed because a sub-block may be too short to complete a code.
int IgcFfGifDecompressor::getCode()
{
    while (curBit_ + codeSize_ > lastBit_) {
        if (dataDone_)
            return endCode_;
        // The last two bytes carry over: a code may straddle sub-blocks.
        blockBuf_[0] = blockBuf_[lastByte_ - 2];
        blockBuf_[1] = blockBuf_[lastByte_ - 1];
        int const count = getDataBlock(blockBuf_ + 2);
        if (count == 0) {
            dataDone_ = true;
            return endCode_;
        }
        // Keeps the unread bits in the two carried bytes. With lastBit_ 2056 and curBit_ 2050, 6
        // bits are left and the new position is 2050 - 2056 + 16 = 10, the last 6 bits of byte 1.
        curBit_ = curBit_ - lastBit_ + 16;
        lastByte_ = count + 2;
        lastBit_ = lastByte_ * 8;
    }
    // A 12-bit code starting at bit 7 of a byte spans 19 bits, so three bytes are enough. Near the
    // end this reads up to two bytes after the data, whose bits the mask removes, so blockBuf_
    // must hold 259 bytes.
    int const at = curBit_ / 8;
    uint32_t const v = uint32_t(blockBuf_[at]) | (uint32_t(blockBuf_[at + 1]) << 8) | (uint32_t(blockBuf_[at + 2]) << 16);
    curBit_ += codeSize_;
    return int((v >> ((curBit_ - codeSize_) & 7)) & ((1u << codeSize_) - 1));
}

// Returns one colour index per call. A code expands from its last index back to its first, so the
// later ones wait on stack_ and the following calls pop them before a new code is read.
int IgcFfGifDecompressor::LZWReadByte()
{
    int code;
    // Acts as if a clear code had been read, so a stream that does not begin with one decodes as
    // well.
    if (fresh_) {
        fresh_ = false;
        code = clearCode_;
    } else if (stackTop_ > 0) {
        return stack_[size_t(--stackTop_)];
    } else {
        code = getCode();
    }
    if (code == clearCode_) {
        reInitLZW(minCodeSize_);
        do
            code = getCode();
        while (code == clearCode_);
        // Right after a clear only plain indexes are defined. Anything higher is taken as 0, which
        // keeps oldCode_ and firstCode_ valid for the next code.
        if (code > clearCode_)
            code = 0;
        firstCode_ = oldCode_ = code;
        return code;
    }
    // On an explicit end code the sub-blocks still to come are skipped up to the empty one,
    // leaving readPos_ after the image data.
    if (code == endCode_) {
        if (!dataDone_) {
            skipDataBlocks();
            dataDone_ = true;
        }
        return 0;
    }
    int incode = code;
    // The code equal to nextCode_ is used before it is defined: it stands for the previous string
    // plus that string's first index. With clear 4 and end 5, the codes 1, 6 give 1 and then 1 1,
    // as 6 is 1 followed by 1. A higher code is corrupt, and incode becomes 0 so that oldCode_
    // does not point at an undefined entry.
    if (code >= nextCode_) {
        if (code > nextCode_)
            incode = 0;
        stack_[size_t(stackTop_++)] = (unsigned char)firstCode_;
        code = oldCode_;
    }
    // Every prefix is below its code, so the chain is shorter than the stack.
    while (code >= clearCode_ && stackTop_ < int(stack_.size())) {
        stack_[size_t(stackTop_++)] = suffixTable_[size_t(code)];
        code = prefixTable_[size_t(code)];
    }
    firstCode_ = code;
    // The new entry is the previous string plus the first index of this one, so it must be made
    // before oldCode_ is replaced. Once 4096 codes exist none are added, and decoding goes on at
    // 12 bits until a clear code.
    if (nextCode_ <= 4095) {
        prefixTable_[size_t(nextCode_)] = uint16_t(oldCode_);
        suffixTable_[size_t(nextCode_)] = (unsigned char)firstCode_;
        ++nextCode_;
        // For size 8, defining code 511 makes nextCode_ 512, so the next code is read with 10
        // bits. The width stops at 12.
        if (nextCode_ >= codeLimit_ && codeSize_ <= 11) {
            ++codeSize_;
            codeLimit_ *= 2;
        }
    }
    oldCode_ = incode;
    return firstCode_;
}

// Maps one row of stored indexes to colours; alpha may be null when it is not wanted.
void IgcFfGifDecompressor::putPixels_(uint16_t const* idx, unsigned char* rgb, unsigned char* alpha) const
{
    int const width = dim().x;
    unsigned char const* const lut = rgbLut_->data();
    for (int x = 0; x < width; ++x)
        std::memcpy(rgb + size_t(x) * 3, lut + size_t(idx[x]) * 3, 3);
    if (alpha)
        for (int x = 0; x < width; ++x)
            alpha[x] = (*alphaLut_)[idx[x]];
}

// Decodes straight from the stream, so rows can only be had in order, from the top down.
void IgcFfGifDecompressor::getScanline(unsigned char* rgb, unsigned char* alpha)
{
    int const width = dim().x;
    unsigned char const* const lut = rgbLut_->data();
    int x = 0;
    for (; x < width && !exhausted_(); ++x) {
        int const idx = LZWReadByte();
        std::memcpy(rgb + size_t(x) * 3, lut + size_t(idx) * 3, 3);
        if (alpha)
            alpha[x] = (*alphaLut_)[size_t(idx)];
    }
    // Past the end of the data every index is 0: the rest of the row at once.
    if (x < width) {
        for (int i = x; i < width; ++i)
            std::memcpy(rgb + size_t(i) * 3, lut, 3);
        if (alpha)
            std::memset(alpha + x, (*alphaLut_)[0], size_t(width - x));
    }
}

void IgcFfGifDecompressor::loadInterlacedImage()
{
    int const width = dim().x, height = dim().y;
    // Indexes up to 4095 (minimum code sizes above 8): 16 bits each. Once
    // the data have ended every further index is 0, so only the rows up to
    // there are kept: a header claiming a huge image costs no more memory
    // than its data decode to.
    auto image = std::make_shared<std::vector<uint16_t>>();
    std::vector<uint16_t> row(static_cast<size_t>(width));
    for (int y = 0; y < height && !exhausted_(); ++y) {
        for (uint16_t& v : row)
            v = uint16_t(LZWReadByte());
        image->insert(image->end(), row.begin(), row.end());
    }
    image->shrink_to_fit();
    interlaceImage_ = image;
    interlaceRow_ = 0;
    // Each pass starts after the rows of those before it. For a height of 10 they hold 2, 1, 2 and
    // 5 rows, so the starts are 2, 3 and 5.
    pass2Start_ = (height + 7) / 8;
    pass3Start_ = pass2Start_ + (height + 3) / 8;
    pass4Start_ = pass3Start_ + (height + 1) / 4;
}

// Finds where image row interlaceRow_ lies in the stored pass order, then moves on to the next
// row. For a height of 10, row 4 is stored at 0 + 2 = 2, row 6 at 3 + 1 = 4 and row 9 at 5 + 4 =
// 9.
void IgcFfGifDecompressor::getInterlacedScanline(unsigned char* rgb, unsigned char* alpha)
{
    int const y = interlaceRow_;
    int row;
    if (y % 8 == 0)
        row = y / 8;
    else if (y % 8 == 4)
        row = y / 8 + pass2Start_;
    else if (y % 4 == 2)
        row = pass3Start_ + y / 4;
    else
        row = pass4Start_ + y / 2;
    size_t const at = size_t(row) * size_t(dim().x);
    if (at < interlaceImage_->size()) {
        putPixels_(interlaceImage_->data() + at, rgb, alpha);
    } else {
        // Past the end of the data: entry 0.
        std::vector<uint16_t> const zero(static_cast<size_t>(dim().x), 0);
        putPixels_(zero.data(), rgb, alpha);
    }
    ++interlaceRow_;
}

// Returns the next stripRows rows, or fewer at the bottom. For 100 rows and stripRows 32 the
// strips hold 32, 32, 32 and 4 rows, and a fifth call starts again at the top.
IrsRas IgcFfGifDecompressor::readStripRas(IgcSmartPointer<IgcAllocator> allocator)
{
    bool const withAlpha = hasAlpha() && doAlpha();
    int const width = dim().x, height = dim().y;
    // All four resets belong together: the row counters, the file position and the decoder state
    // must describe the same point in the image.
    if (rowsRead_ >= height) {
        rowsRead_ = 0;
        interlaceRow_ = 0;
        readPos_ = dataStart_;
        initLZWCode(minCodeSize_);
    }
    int const k = std::min(rowsRead_ + std::max(stripRows, 1), height) - rowsRead_;
    IgcRect const rect(IgcXY(0, rowsRead_), IgcXY(width, rowsRead_ + k));
    IrsRas out = IrsCreateNormal(IrsSpec(IrsPixelType(Irs::RGB), rect, 1.0), withAlpha, false, std::move(allocator));
    IrsRas const alpha = withAlpha ? out.alphaBuf() : IrsRas();
    std::vector<unsigned char> rgb(size_t(width) * 3), a(static_cast<size_t>(width));
    bool zeroRow = false;  // rgb and a hold a row of entry 0
    for (int y = rowsRead_; y < rowsRead_ + k; ++y) {
        // Once the data have ended every row is the same row of entry 0:
        // a header claiming a huge image costs a copy per row, no decode.
        if (!interlaced_ && exhausted_()) {
            if (!zeroRow)
                getScanline(rgb.data(), withAlpha ? a.data() : nullptr);
            zeroRow = true;
        } else if (interlaced_)
            getInterlacedScanline(rgb.data(), withAlpha ? a.data() : nullptr);
        else
            getScanline(rgb.data(), withAlpha ? a.data() : nullptr);
        WriteRow(out, y, rgb.data(), 3);
        if (withAlpha)
            WriteRow(alpha, y, a.data(), 1);
    }
    rowsRead_ += k;
    // Rows are written as RGB, so the conversion to the requested type has to wait until the strip
    // is full.
    out.matchPixelTypeInPlace(pixelType(), {}, {});
    return out;
}

// ---- Writing.

IrsRas IgcFfGifCompressor::DefaultColorMap()
{
    // A cube of 6 levels per channel, 51 apart, with red changing fastest. Red 5, green 2, blue 1
    // is entry 36 + 12 + 5 = 53, the colour 255, 102, 51. Entries 216 to 255 stay black.
    std::vector<unsigned char> rgb(256 * 3, 0);
    for (int b = 0; b < 6; ++b)
        for (int g = 0; g < 6; ++g)
            for (int r = 0; r < 6; ++r) {
                unsigned char* e = &rgb[size_t(36 * b + 6 * g + r) * 3];
                e[0] = (unsigned char)(51 * r);
                e[1] = (unsigned char)(51 * g);
                e[2] = (unsigned char)(51 * b);
            }
    IrsRas map = Packed(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(256, 1)), {});
    WriteRow(map, 0, rgb.data(), 3);
    return map;
}

IgcFfGifCompressor::IgcFfGifCompressor(IgcSmartPointer<IgcFileRaw> const& file, IgcSmartPointer<IgcBag> const& bag)
{
    init(file, bag);
}

// Does not complete the file: the end code and the trailer are written only by writeFinalize,
// which must be called before this.
IgcFfGifCompressor::~IgcFfGifCompressor()
{
    hashPrefix_.clear();
    hashCode_.clear();
    hashSuffix_.clear();
}

// Appends at writePos_ and advances it. The header, colour map and descriptor writers instead take
// or imply a position and return their length, which init adds itself.
void IgcFfGifCompressor::write_(void const* data, int n)
{
    rawFile_->write(data, n, unsigned(writePos_));
    writePos_ += n;
}

// Writes everything that precedes the pixel data, in file order, and sets up the encoder. Each
// write starts where the one before ended, so the steps from writeHeader to writeImageDescriptor_
// cannot be swapped.
void IgcFfGifCompressor::init(IgcSmartPointer<IgcFileRaw> const& file, IgcSmartPointer<IgcBag> const& request)
{
    IgcBag const* const rq = request.get();
    IrsPixelType type = IgcFf_PixelType_(rq);
    IrsRas given = IgcFf_ColorMap_(rq);
    IgcXY const size = IgcFf_Dim_(rq);
    setDoInterlace(IgcFf_DoInterlace_(rq));
    int const dither = IgcFf_DitherType_(rq);
    // -1 stands for no dither type in the request, so the existing setting is kept.
    if (dither != -1)
        setDitherType(dither);
    setTransIndex(IgcFf_TransIndex_(rq));
    bag_->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_PaletteIsCreated), Bool(rq, IGC_KEY_ID(IgcKey_PaletteIsCreated), false)));
    AdjustPixelType(type);
    setPixelType(type);

    IrsRas map;
    if (given.hasBuf() && !given.rect().isEmpty()) {
        // A converted copy, cut to the 256 entries a table can hold: the
        // caller's map belongs to its bag.
        IrsRasConst const rgb = given.matchPixelType(IrsPixelType(Irs::RGB), {}, {});
        int const n = int(std::min<int64_t>(rgb.rect().width(), 256));
        std::vector<unsigned char> in(size_t(rgb.rect().width()) * 3);
        ReadRow(rgb, rgb.rect().mn().y, in.data(), 3);
        map = Packed(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(n, 1)), {});
        WriteRow(map, 0, in.data(), 3);
    } else {
        map = DefaultColorMap();
    }
    attach_(file.get());

    int const n = int(map.rect().width());
    // Rounds the table up to a power of two, at least 2, since the header stores only the
    // exponent. A map of 200 colours gives tableSize_ 256 and exponent 7, which the reader turns
    // back into 2 << 7 = 256.
    tableSize_ = 2;
    int exponent = 0;
    while (tableSize_ < n) {
        tableSize_ *= 2;
        ++exponent;
    }
    IgcFfGifHeader h;
    std::memcpy(h.signature, "GIF", 3);
    std::memcpy(h.version, "87a", 3);
    h.screenWidth = size.x;
    h.screenHeight = size.y;
    h.flags = (unsigned char)(0xF0 | exponent);
    writePos_ = writeHeader(h);
    writePos_ += writeColormap_(map, unsigned(writePos_));
    int const t = transIndex();
    // Only an index that fits in the block's single byte is written; without the block the file
    // has no transparent colour.
    if (t >= 0 && t <= 255) {
        unsigned char const gce[8] = {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, (unsigned char)t, 0x00};
        write_(gce, 8);
    }
    IgcFfGifImageDescriptor d;
    d.width = size.x;
    d.height = size.y;
    d.flags = doInterlace() ? 0x40 : 0x00;
    writePos_ += writeImageDescriptor_(d, unsigned(writePos_));
    init_(d);
    hashPrefix_.assign(8192, 0);
    hashCode_.assign(8192, 0);
    hashSuffix_.assign(8192, 0);
    setColorMapRas(map);
    bag_->freeze();
}

int IgcFfGifCompressor::writeHeader(IgcFfGifHeader& h)
{
    unsigned char b[13];
    std::memcpy(b, h.signature, 3);
    std::memcpy(b + 3, h.version, 3);
    PutLe16(b + 6, h.screenWidth);
    PutLe16(b + 8, h.screenHeight);
    b[10] = h.flags;
    b[11] = h.background;
    b[12] = h.aspect;
    rawFile_->write(b, 13, 0);
    return 13;
}

// The map may be narrower than tableSize_ but not wider. The entries it does not fill are written
// as black, as the reader expects the full size.
int IgcFfGifCompressor::writeColormap_(IrsRasConst const& map, unsigned position)
{
    std::vector<unsigned char> table(size_t(tableSize_) * 3, 0);
    ReadRow(map, 0, table.data(), 3);
    rawFile_->write(table.data(), int(table.size()), position);
    return int(table.size());
}

int IgcFfGifCompressor::writeImageDescriptor_(IgcFfGifImageDescriptor& d, unsigned position)
{
    unsigned char b[11];
    b[0] = 0x2C;
    PutLe16(b + 1, d.left);
    PutLe16(b + 3, d.top);
    PutLe16(b + 5, d.width);
    PutLe16(b + 7, d.height);
    b[9] = d.flags;
    // The minimum code size, which stands between the descriptor and the sub-blocks. It must agree
    // with the 8 that writeStrip passes to compressData and writeFinalize to initTable.
    b[10] = 8;
    rawFile_->write(b, 11, position);
    return 11;
}

void IgcFfGifCompressor::initTable(int initBits)
{
    clearCode_ = 1 << initBits;
    endCode_ = clearCode_ + 1;
    codeSize_ = initBits + 1;
    codeLimit_ = 2 * clearCode_;
    nextCode_ = clearCode_ + 2;
    // A 0 in hashCode_ marks a free slot, which works because assigned codes start at clearCode_ +
    // 2. The prefix and suffix arrays are read only for used slots and need no clearing.
    std::fill(hashCode_.begin(), hashCode_.end(), uint16_t(0));
}

// Appends codeSize_ bits to codeBuf_, lowest bit first, as getCode reads them.
void IgcFfGifCompressor::putCode(int code)
{
    int byte = bitCount_ / 8;
    int const bit = bitCount_ % 8;
    // Only whole bytes are sent, and the partly filled one moves to the front. With bitCount_
    // 2037, byte is 254 and bit is 5: 254 bytes go out, codeBuf_[254] becomes codeBuf_[0] and 5
    // bits remain. Flushing here keeps the writes below within 256 bytes.
    if (byte > 253) {
        writeSubBlock((unsigned char)byte, codeBuf_);
        codeBuf_[0] = codeBuf_[byte];
        bitCount_ = bit;
        byte = 0;
    }
    // A 12-bit code shifted by up to 7 bits reaches into a third byte. The OR relies on the unused
    // high bits of codeBuf_[byte] being 0, as the code before left them.
    if (bit > 0) {
        uint32_t const v = (uint32_t(code) << bit) | codeBuf_[byte];
        codeBuf_[byte] = (unsigned char)v;
        codeBuf_[byte + 1] = (unsigned char)(v >> 8);
        codeBuf_[byte + 2] = (unsigned char)(v >> 16);
    } else {
        codeBuf_[byte] = (unsigned char)code;
        codeBuf_[byte + 1] = (unsigned char)(code >> 8);
    }
    bitCount_ += codeSize_;
}

void IgcFfGifCompressor::writeSubBlock(unsigned char count, unsigned char const* data)
{
    write_(&count, 1);
    if (count > 0)
        write_(data, count);
}

// prefix_ holds the code of the longest known string that matches the pixels so far, and it
// survives between calls, so rows and strips form one stream. That string is not yet written when
// the call returns; writeFinalize does it.
void IgcFfGifCompressor::compressData(int initBits, unsigned char const* data, int64_t count)
{
    if (count <= 0)
        return;
    if (firstCall_) {
        firstCall_ = false;
        bitCount_ = 0;
        initTable(initBits);
        putCode(clearCode_);
        prefix_ = *data++;
        --count;
    }
    for (int64_t i = 0; i < count; ++i) {
        int const x = data[i];
        // prefix_ is at most 4095 and x << 5 at most 8160, so the XOR stays below 8192, the table
        // size. On a collision the slot moves on by 1, 3, 5 and so on, wrapping round.
        int slot = prefix_ ^ (x << 5);
        int step = 1;
        for (;;) {
            if (hashCode_[size_t(slot)] == 0) {
                putCode(prefix_);
                int const e = nextCode_;
                if (nextCode_ <= 4095) {
                    hashPrefix_[size_t(slot)] = uint16_t(prefix_);
                    hashSuffix_[size_t(slot)] = (unsigned char)x;
                    hashCode_[size_t(slot)] = uint16_t(nextCode_);
                    ++nextCode_;
                }
                // The decoder makes each entry one code later than this encoder. When 512 is
                // assigned here the decoder has just defined 511 and has its nextCode_ at 512, so
                // both change to 10 bits for the same code.
                if (e == codeLimit_) {
                    if (codeSize_ > 11) {
                        // The clear code must go out before initTable, which resets codeSize_: the
                        // decoder still reads it with 12 bits.
                        putCode(clearCode_);
                        initTable(initBits);
                    } else {
                        ++codeSize_;
                        codeLimit_ = 2 * e;
                    }
                }
                prefix_ = x;
                break;
            }
            if (hashPrefix_[size_t(slot)] == prefix_ && hashSuffix_[size_t(slot)] == x) {
                prefix_ = hashCode_[size_t(slot)];
                break;
            }
            slot += step;
            step += 2;
            while (slot > 8191)
                slot -= 8192;
        }
    }
}

IrsRas IgcFfGifCompressor::createInterlacedBuf(IrsRas const& strip)
{
    IgcRect const r = strip.rect();
    int const h = int(r.height()), w = int(r.width());
    // A converted copy: the caller's strip belongs to its tiles.
    IrsRas const rgb = strip.matchPixelType(IrsPixelType(Irs::RGB), {}, {});
    IrsRasConst const srcAlpha = Store(strip).hasAlpha() ? IrsRasConst(strip.alphaBuf()) : IrsRasConst();
    bool const alpha = srcAlpha.hasBuf();
    IrsRas out = IrsCreateNormal(IrsSpec(IrsPixelType(Irs::RGB), r, 1.0), alpha, false, {});
    IrsRas const outAlpha = alpha ? out.alphaBuf() : IrsRas();
    int const p2 = (h + 7) / 8, p3 = p2 + (h + 3) / 8, p4 = p3 + (h + 1) / 4;
    std::vector<unsigned char> row(size_t(w) * 3), a(static_cast<size_t>(w));
    int const y0 = r.mn().y;
    for (int i = 0; i < h; ++i) {
        // Maps stored row i to its source row, the inverse of getInterlacedScanline. For a height
        // of 10 the source rows come in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
        int const s = i < p2 ? 8 * i : i < p3 ? 8 * (i - p2) + 4 : i < p4 ? 4 * (i - p3) + 2 : 2 * (i - p4) + 1;
        ReadRow(rgb, y0 + s, row.data(), 3);
        WriteRow(out, y0 + i, row.data(), 3);
        if (alpha) {
            ReadRow(srcAlpha, y0 + s, a.data(), 1);
            WriteRow(outAlpha, y0 + i, a.data(), 1);
        }
    }
    return out;
}

// Converts a strip to palette indexes and feeds them to the encoder. The stream records no row
// positions, so strips must arrive from top to bottom.
void IgcFfGifCompressor::writeStrip(IrsRas const& given)
{
    IgcRect const r = given.rect();
    if (r.isEmpty())
        return;
    IrsRas strip = given;
    if (doInterlace()) {
        // Rows are reordered over the whole image: it must come at once.
        if (r.mn().y != 0 || r.mx().y != dim().y)
            IgcThrow(new IgcFfEx_GifUnsupported("Interlaced image in more than one strip", IGC_WHERE));
        strip = createInterlacedBuf(given);
    }
    IrsRasConst const alpha = Store(strip).hasAlpha() ? IrsRasConst(strip.alphaBuf()) : IrsRasConst();
    // Palette matching takes 8-bit RGB and indexed sources only.
    IrsPixelType const pt = Store(strip).pixelType();
    IrsRas const source = pt.isIndexed() || pt == Irs::RGB ? strip : strip.matchPixelType(IrsPixelType(Irs::RGB), {}, {});
    IrsRas idx = IrsCreateIndexed(IrsSpec(IrsPixelType(Irs::Index), r, 1.0), colorMapRas(), {});
    idx.convertFrom(source, ditherType() == 2 ? Irs::DitherErrorProp : Irs::DitherNearest);
    int const w = int(r.width());
    int const t = transIndex();
    // Pixels with alpha below 128 take the transparent index, but not when the bag says the
    // palette was created. This comes after the palette matching, whose result it overwrites.
    bool const punch = t >= 0 && !Bool(bag_.get(), IGC_KEY_ID(IgcKey_PaletteIsCreated), false) && alpha.hasBuf();
    std::vector<unsigned char> row(static_cast<size_t>(w)), a(static_cast<size_t>(w));
    for (int y = r.mn().y; y < r.mx().y; ++y) {
        ReadRow(idx, y, row.data(), 1);
        if (punch) {
            ReadRow(alpha, y, a.data(), 1);
            for (int x = 0; x < w; ++x)
                if (a[size_t(x)] < 128)
                    row[size_t(x)] = (unsigned char)t;
        }
        compressData(8, row.data(), w);
    }
}

// Must be the last call, after all strips: it writes the string compressData still holds, the end
// code, the remaining bits and the trailer.
void IgcFfGifCompressor::writeFinalize()
{
    if (firstCall_) {
        // No pixels: a stream of the clear code and the end code.
        firstCall_ = false;
        bitCount_ = 0;
        initTable(8);
        putCode(clearCode_);
    } else {
        putCode(prefix_);
    }
    putCode(endCode_);
    if (bitCount_ > 0) {
        // Rounds up to whole bytes. bitCount_ can reach 2043 here, which makes 256 bytes, one more
        // than a sub-block's length byte can express, so that case is split into 255 and 1.
        int const n = (bitCount_ + 7) / 8;
        if (n <= 255) {
            writeSubBlock((unsigned char)n, codeBuf_);
        } else {
            writeSubBlock(255, codeBuf_);
            writeSubBlock((unsigned char)(n - 255), codeBuf_ + 255);
        }
    }
    // The empty sub-block ends the image data; getDataBlock returns 0 for it.
    writeSubBlock(0, nullptr);
    unsigned char const trailer = 0x3B;
    write_(&trailer, 1);
}

#pragma once
// GIF files: the shared records and base, the reader (first image only,
// strips in order, snapshots by copy) and the writer (one global table, LZW
// with a hashed string table).

#include "IgcFf/IgcFfBase.h"
#include "IgcFf/IgcFfFileBuffered.h"

#include <cstdint>
#include <memory>
#include <vector>

struct IgcFfGifHeader {
    char signature[3] = {};
    char version[3] = {};
    int screenWidth = 0;
    int screenHeight = 0;
    unsigned char flags = 0;
    unsigned char background = 0;
    unsigned char aspect = 0;
};

struct IgcFfGifImageDescriptor {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    unsigned char flags = 0;
};

class IgcFfGif : public IgcFfBase {
public:
    // True when the first 13 bytes can be read and start with "GIF".
    static bool QuickFormatTest(IgcSmartPointer<IgcFileRaw> const& file);
    // Makes the type RGB; true when it was another.
    static bool AdjustPixelType(IrsPixelType& type);

    void init_(IgcFfGifImageDescriptor const& desc);
    // Always refused: a GIF file is never saved onto in place.
    [[noreturn]] void setWriteable();

    int stripRows = 64;
};

class IgcFfGifDecompressor : public IgcFfGif {
public:
    // Opens the file; the bag is read once, for "Image do alpha".
    IgcFfGifDecompressor(IgcSmartPointer<IgcFileRaw> const& file, IgcSmartPointer<IgcBag> const& bag);
    // A snapshot: continues decoding where the source stands, on its own
    // reader and tables.
    IgcFfGifDecompressor(IgcFfGifDecompressor const& other);
    ~IgcFfGifDecompressor() override;

    // The next strip of stripRows rows; after the last, the first again.
    IrsRas readStripRas(IgcSmartPointer<IgcAllocator> allocator);
    IrsRas readStripRas() { return readStripRas({}); }
    bool isInterlaced() const { return interlaced_; }

    // Where the interlace passes 2, 3 and 4 start (file rows).
    int pass2Start() const { return pass2Start_; }
    int pass3Start() const { return pass3Start_; }
    int pass4Start() const { return pass4Start_; }

private:
    void init(IgcSmartPointer<IgcFileRaw> const& file, IgcSmartPointer<IgcBag> const& bag);
    void uninit();
    int readHeader(IgcFfGifHeader& h);
    int readImageDesc(IgcFfGifImageDescriptor& d);
    int doExtension();
    void skipDataBlocks();
    int getDataBlock(unsigned char* dst);
    int readByte();
    void readFixed_(void* dst, int n, int position);
    void initLZWCode(int size);
    void reInitLZW(int size);
    int getCode();
    int LZWReadByte();
    void getScanline(unsigned char* rgb, unsigned char* alpha);
    void getInterlacedScanline(unsigned char* rgb, unsigned char* alpha);
    void loadInterlacedImage();
    void putPixels_(uint16_t const* idx, unsigned char* rgb, unsigned char* alpha) const;
    // The data have ended and nothing is pending: every further index is 0.
    bool exhausted_() const { return dataDone_ && stackTop_ == 0 && !fresh_; }

    unsigned char blockBuf_[260] = {};
    int lastByte_ = 2;
    int lastBit_ = 0;
    int curBit_ = 0;
    bool dataDone_ = false;
    int minCodeSize_ = 0;
    int clearCode_ = 0;
    int endCode_ = 0;
    int codeSize_ = 0;
    int codeLimit_ = 0;
    int nextCode_ = 0;
    bool fresh_ = true;
    int oldCode_ = 0;
    int firstCode_ = 0;
    std::vector<uint16_t> prefixTable_;
    std::vector<unsigned char> suffixTable_;
    std::vector<unsigned char> stack_;
    int stackTop_ = 0;
    bool interlaced_ = false;
    std::shared_ptr<std::vector<uint16_t> const> interlaceImage_;
    int interlaceRow_ = 0;
    int pass2Start_ = 0;
    int pass3Start_ = 0;
    int pass4Start_ = 0;
    int rowsRead_ = 0;
    int64_t readPos_ = 0;
    int64_t dataStart_ = 0;
    IrsRas alphaMap_;
    int transparentIndex_ = -1;
    IgcSmartPointer<IgcFfFileBuffered__> fileBuf_;
    // Every code's colour and alpha: the table's entries, then entry 0 (or
    // black and opaque without a table) up to 4096, so that no index can
    // read outside.
    std::shared_ptr<std::vector<unsigned char> const> rgbLut_;
    std::shared_ptr<std::vector<unsigned char> const> alphaLut_;
};

class IgcFfGifCompressor : public IgcFfGif {
public:
    // Writes the file head at once, from the options in the bag.
    IgcFfGifCompressor(IgcSmartPointer<IgcFileRaw> const& file, IgcSmartPointer<IgcBag> const& bag);
    ~IgcFfGifCompressor() override;

    // The next strip, from the top down; an interlaced image comes as one.
    void writeStrip(IrsRas const& strip);
    void writeFinalize();

    // 6 x 6 x 6 levels of 51, red fastest, then 40 black entries.
    static IrsRas DefaultColorMap();

private:
    void init(IgcSmartPointer<IgcFileRaw> const& file, IgcSmartPointer<IgcBag> const& bag);
    int writeHeader(IgcFfGifHeader& h);
    int writeColormap_(IrsRasConst const& map, unsigned position);
    int writeImageDescriptor_(IgcFfGifImageDescriptor& d, unsigned position);
    void initTable(int initBits);
    void compressData(int initBits, unsigned char const* data, int64_t count);
    void putCode(int code);
    void writeSubBlock(unsigned char count, unsigned char const* data);
    IrsRas createInterlacedBuf(IrsRas const& strip);
    void write_(void const* data, int n);

    unsigned char codeBuf_[260] = {};
    int bitCount_ = 0;
    std::vector<uint16_t> hashPrefix_;
    std::vector<uint16_t> hashCode_;
    std::vector<unsigned char> hashSuffix_;
    int clearCode_ = 256;
    int endCode_ = 257;
    int codeSize_ = 9;
    int codeLimit_ = 512;
    int nextCode_ = 258;
    int prefix_ = 0;
    bool firstCall_ = true;
    int64_t writePos_ = 0;
    int tableSize_ = 2;
};

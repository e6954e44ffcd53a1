#pragma once
// IgcFfPsd: Photoshop PSD files, read into one merged image and written as
// uncompressed single-image files.
//
// Layout, every number big-endian: a 26-byte header; colour mode data, image
// resources and layer and mask information, each a 4-byte length and that
// many bytes; then a 2-byte compression (1 PackBits, anything else raw) and
// one plane per channel. Compressed planes are preceded by a table of 16-bit
// byte counts, one per row of every channel, and each row is packed on its
// own. Colour channels come first (grey; red, green, blue; cyan, magenta,
// yellow, black; bitmap, a set bit black); the first extra channel is the
// alpha. CMYK samples are stored as max - v.
//
// Every band of rows has a fixed place in each plane, so strips are read and
// written from several threads at once, in any order; the object changes no
// member after open or create.

#include "IgcFf/IgcFfBase.h"
#include "IgcMath/IgcRect.h"

#include <cstdint>
#include <memory>
#include <vector>

class IgcAllocator;

// The header. Filled from and written to the file's bytes field by field,
// so the record's own layout and the host's byte order never reach a file.
struct IgcFfPsdHeader {
    static constexpr int Size = 26;
    char signature[4] = {'8', 'B', 'P', 'S'};
    uint16_t version = 1;
    unsigned char reserved[6] = {};
    uint16_t channels = 0;
    uint32_t rows = 0;
    uint32_t columns = 0;
    uint16_t depth = 0;
    uint16_t mode = 0;

    void decode(unsigned char const* bytes) noexcept;
    void encode(unsigned char* bytes) const noexcept;
};

struct IgcFfPsdChannelLengthInfo {
    static constexpr int Size = 6;
    int16_t id = 0;
    uint32_t length = 0;
};

// One layer record; only walked, to find where the layer section's channel
// data ends.
struct IgcFfPsdLayer {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    int16_t numChannels = 0;
    std::unique_ptr<IgcFfPsdChannelLengthInfo[]> channels;
    char blendSignature[4] = {};
    char blendKey[4] = {};
    unsigned char opacity = 0, clipping = 0, flags = 0, filler = 0;
    int32_t extraLength = 0;
};

class IgcFfPsd : public IgcFfBase {
public:
    static constexpr int MaxChannels = 24;

    IgcFfPsd();
    ~IgcFfPsd() override;

    // 28 bytes at 0 starting "8BPS"; never raises.
    static bool QuickFormatTest(IgcSmartPointer<IgcFileRaw> const& file);
    // The type PSD stores for the request; false: no loss is reported.
    static bool AdjustPixelType(IrsPixelType& type);

    // ---- Reading.
    void open(IgcFileRaw* file, IgcBag const* options);
    // Rows [mn, mx) cut at the image height, over the whole width.
    IrsRas readStripRas(IgcExtent rows, IgcSmartPointer<IgcAllocator> allocator);
    bool isCompressed() const;
    // 768 bytes at offset as a 256-entry BGR colour map.
    void setColormap(int unused, int offset);

    // ---- Writing.
    void create(IgcFileRaw* file, IgcBag const* source);
    void create_(IgcFileRaw* file, IgcXY dim, IrsPixelType type, IgcFXY dpi, bool alpha);
    // Rows from the raster's top to its bottom (cut at the image height); it
    // must span the image width from column 0. The raster is not changed.
    void writeStrip(IrsRas const& raster);
    // In-place writing into an opened raw file of one extra channel at most
    // and 8 or 16 bits a sample.
    void setWriteable();
    // Compressed image data cannot be rewritten: IgcFfPsdEx_Unsupported
    // "Photoshop compressed save". Nothing else is tested or changed.
    void refuseCompressedSave() const;

    // Unpacks one PackBits row of `in` bytes into exactly `out` bytes; bytes
    // left in the input once the row is full are ignored. A run that passes
    // either end raises IgcFfPsdEx_FileCorrupt.
    static void UnpackBits(unsigned char const* in, int64_t inBytes, unsigned char* out, int64_t outBytes,
                           char const* file);

    int channelCount() const noexcept { return channelCount_; }
    int channelRowBytes() const noexcept { return channelRowBytes_; }
    int64_t channelOffset(int c) const noexcept { return channelOffsets_[c]; }

protected:
    int readHeader(IgcFfPsdHeader& header);
    int writeHeader(IgcFfPsdHeader& header);
    int writeResources(int offset);
    void init_(IgcFfPsdHeader const& header);
    void readResources_(int64_t offset, int64_t length);
    void readLayers(int64_t offset, int64_t end);
    void readCounts(int64_t offset);

    int32_t readInt(int64_t offset);
    uint16_t readUShort(int64_t offset);
    int16_t readShort(int64_t offset);
    void read(int64_t offset, int n, uint16_t* values);

private:
    // Byte offset of row `row` of channel c within the file, and the bytes of
    // rows [a, b) of it.
    int64_t rowOffset_(int c, int row) const;
    int64_t rowBytes_(int c, int a, int b) const;
    void checkInPlace_(IrsRasConst const& raster) const;

    // Compressed files only: the row counts, channel after channel, and their
    // running sums (rows + 1 a channel) for direct addressing of any band.
    std::vector<uint16_t> rowCounts_;
    std::vector<int64_t> rowStarts_;
    int channelRowBytes_ = 0;
    int channelCount_ = 0;
    int rows_ = 0;
    int depth_ = 0;
    bool compressed_ = false;
    bool inPlace_ = false;
    int64_t channelOffsets_[MaxChannels] = {};
};

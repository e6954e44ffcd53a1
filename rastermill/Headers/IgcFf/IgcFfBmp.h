#pragma once
// IgcFfBmp: BMP files. The 14-byte file header, the info header (40 bytes
// or longer) or the 12-byte core header, a colour table, rows of 1 to 32
// bits per pixel stored bottom-up or top-down, uncompressed, with channel
// masks, or (reading only) run-length encoded. Reading gives the configured
// RGB type; strips may be read in any order and on several threads at once.
// Writing takes BGR or BGRx, and colour indexes through a nearest-colour
// table when a colour map is given.
//
// Every field is read and written byte by byte, little-endian, on any host.

#include "Igc/IgcMutex.h"
#include "IgcFf/IgcFfBase.h"
#include "IgcMath/IgcRect.h"

#include <atomic>
#include <cstdint>
#include <memory>

class IgcAllocator;

struct IgcFfBmpFileHeader {
    char type[2] = {'B', 'M'};
    uint32_t size = 0;
    uint16_t reserved1 = 0;
    uint16_t reserved2 = 0;
    uint32_t offBits = 0;
};

struct IgcFfBmpWin32Header {
    uint32_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    uint32_t xPelsPerMeter = 0;
    uint32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
};

// One colour-table entry as the readers use it: the layout of a BGRxU pixel.
struct colorEntry_ {
    uint8_t blue, green, red, reserved;
};

// The run-length decoder's state at the start of one file row. filePos 0
// marks an entry not yet recorded; it is published last, with release
// ordering, so a reader that sees it (acquire) sees the whole entry.
struct IgcFfBmpRleRowState {
    std::atomic<uint32_t> filePos{0};
    int64_t runLeft = 0;
    uint8_t mode = 0;  // 0 take a code, 1 absolute run, 2 repeat run
    uint8_t value = 0;
    bool lowNibble = false;  // the next pixel of a 4-bit run takes the low nibble
};

// A strip read's buffered view of the run-length stream: chunks of up to
// 4096 bytes, never past the file length recorded at open.
class IgcFfBmpRleBuf {
public:
    IgcFfBmpRleBuf(IgcFileRaw* file, uint32_t fileLength) : file_(file), fileLength_(fileLength) {}
    // The byte at pos (which the caller then advances).
    uint8_t at(uint32_t pos)
    {
        if (pos - bufPos_ >= valid_)
            load(pos);
        return buffer_[pos - bufPos_];
    }

private:
    void load(uint32_t pos);

    static constexpr int ChunkSize = 4096;
    IgcFileRaw* file_;
    uint32_t fileLength_;
    uint32_t bufPos_ = 0;
    uint32_t valid_ = 0;
    uint8_t buffer_[ChunkSize];
};

class IgcFfBmp : public IgcFfBase {
public:
    static bool QuickFormatTest(IgcSmartPointer<IgcFileRaw> const& file);
    // BGR or BGRx; true when the type was not one of the RGB layouts.
    static bool AdjustPixelType(IrsPixelType& type);

    IgcFfBmp();
    ~IgcFfBmp() override;

    void open(IgcFileRaw* file, IgcBag const* options);
    IrsRas readStripRas(IgcExtent rows, IgcSmartPointer<IgcAllocator> allocator);
    IrsRas readStripRas(IgcExtent rows) { return readStripRas(rows, IgcSmartPointer<IgcAllocator>()); }

    void create(IgcFileRaw* file, IgcBag const* request);
    void create_(IgcFileRaw* file, IgcXY dim, IgcFXY dpi, IrsPixelType type, IrsRas const& colorMap);
    void writeStrip(IrsRas const& raster);
    void setWriteable();
    // A run-length file cannot be rewritten: IgcFfBmpEx_Unsupported "Save
    // RLE compressed". Nothing else is tested or changed.
    void refuseRleSave() const;

    bool isBottomToTop() const noexcept { return bottomToTop_; }
    int compression() const noexcept { return compression_; }
    uint32_t dataOffset() const noexcept { return dataOffset_; }

    int readHeaders();
    int writeHeaders(IgcFfBmpFileHeader& fh, IgcFfBmpWin32Header& ih);
    // A supplied colour map as the file gets it: BGRxU, 2, 16 or 256 entries,
    // unpremultiplied; the caller's raster is never changed.
    IrsRas colorMap(IrsRas const& src);
    void fillTransMap();

    // ---- Run-length decoding.
    void readStrip_Compressed(IgcExtent rows, IgcExtent fileRows, IrsRas const& raster, colorEntry_ const* colours);
    void rleScan(IgcFfBmpRleBuf& buf, int target);
    void rle8Decompress(IgcFfBmpRleBuf& buf, IgcExtent fileRows, ptrdiff_t pixInc, ptrdiff_t rowInc, int red,
                        int green, int blue, uint8_t* out, colorEntry_ const* colours);
    void rle4Decompress(IgcFfBmpRleBuf& buf, IgcExtent fileRows, ptrdiff_t pixInc, ptrdiff_t rowInc, int red,
                        int green, int blue, uint8_t* out, colorEntry_ const* colours);

private:
    int64_t fileRowBytes() const;
    template <int Bits>
    void rleDecompress(IgcFfBmpRleBuf& buf, IgcExtent fileRows, ptrdiff_t pixInc, ptrdiff_t rowInc, int red,
                       int green, int blue, uint8_t* out, colorEntry_ const* colours);
    IgcFfBmpRleRowState* rowStates();

    uint32_t dataOffset_ = 0;
    int32_t compression_ = 0;
    uint32_t xPelsPerMeter_ = 0;
    uint32_t yPelsPerMeter_ = 0;
    bool swapBytes_ = false;  // fields are assembled byte by byte: never needed
    bool coreHeader_ = false;
    bool bottomToTop_ = false;
    uint32_t fileLength_ = 0;
    std::atomic<uint8_t const*> transMap_{nullptr};
    std::unique_ptr<uint8_t[]> transMapStore_;
    int suppliedEntries_ = 256;
    uint32_t redMask_ = 0, greenMask_ = 0, blueMask_ = 0;
    int32_t redShift_ = 0, greenShift_ = 0;
    std::atomic<IgcFfBmpRleRowState*> rowStatesPtr_{nullptr};
    std::unique_ptr<IgcFfBmpRleRowState[]> rowStates_;
    // A plain lock set up by the constructor (a member is not constant
    // initialised); the scan, which holds it, records its entries without
    // taking it again.
    IgcMutex_Static__ rowLock_;
};

#pragma once
// One image file directory (IFD) of a TIFF stream: one tag object for each
// of the 99 tags the library knows, the links that tie it into its chain,
// its strip and tile geometry and its data access.
//
// IGC_TIFF_TAGS is the one table of the known tags: it makes the members,
// their defaults, the tag array (ascending tag order) that reading, writing
// and counting walk, and nothing else knows the tags. Entries of other tags
// are passed over on reading and so are not written back.
//
// Where the bodies live:
//   IgcTiffDir.cpp          construction, tag table, readDir, writeDir, sizes
//                           and defaults, scanlineSize, numberOfStrips,
//                           numberOfTiles, setCompressor
//   (codec frame)           createCompressor, createDecompressor,
//                           createDecodeOrEncode
//   (strip and tile I/O)    the other geometry, the synchronous reads and
//                           writes, tif_postdecode, IgcTiffGetBitRevTable,
//                           IgcTiffReverseBits
//   (asynchronous I/O)      the four IgcFileRequest forms

#include "Igc/IgcMutex.h"
#include "Igc/IgcRefCount.h"
#include "IgcIo/IgcIoRequest.h"
#include "IgcTiff/IgcTiffTag.h"

#include <atomic>
#include <cstdint>
#include <memory>

class IgcTiff;
class IgcTiffCompressor;
class IgcFileRequest;

// X(number, member, kind[, default]) in ascending tag-number order.
#define IGC_TIFF_TAGS(X)                                        \
    X(254, newSubfileType_, IgcTiffTagInt, 0)                   \
    X(255, subfileType_, IgcTiffTagShort, 0)                    \
    X(256, imageWidth_, IgcTiffTagInt, 0)                       \
    X(257, imageLength_, IgcTiffTagInt, 0)                      \
    X(258, bitsPerSample_, IgcTiffTagShortArray)                \
    X(259, compression_, IgcTiffTagShort, 1)                    \
    X(262, photometric_, IgcTiffTagShort, 0)                    \
    X(263, threshholding_, IgcTiffTagShort, 1)                  \
    X(264, cellWidth_, IgcTiffTagIgnore)                        \
    X(265, cellLength_, IgcTiffTagIgnore)                       \
    X(266, fillOrder_, IgcTiffTagShort, 1)                      \
    X(269, documentName_, IgcTiffTagAscii)                      \
    X(270, imageDescription_, IgcTiffTagAscii)                  \
    X(271, make_, IgcTiffTagAscii)                              \
    X(272, model_, IgcTiffTagAscii)                             \
    X(273, stripOffsets_, IgcTiffTagIntArray)                   \
    X(274, orientation_, IgcTiffTagShort, 1)                    \
    X(277, samplesPerPixel_, IgcTiffTagShort, 1)                \
    X(278, rowsPerStrip_, IgcTiffTagInt, 0xFFFFFFFFu)           \
    X(279, stripByteCounts_, IgcTiffTagIntArray)                \
    X(280, minSampleValue_, IgcTiffTagShortArray)               \
    X(281, maxSampleValue_, IgcTiffTagShortArray)               \
    X(282, xResolution_, IgcTiffTagRational, 0.0)               \
    X(283, yResolution_, IgcTiffTagRational, 0.0)               \
    X(284, planarConfig_, IgcTiffTagShort, 1)                   \
    X(285, pageName_, IgcTiffTagAscii)                          \
    X(286, xPosition_, IgcTiffTagRational, 0.0)                 \
    X(287, yPosition_, IgcTiffTagRational, 0.0)                 \
    X(288, freeOffsets_, IgcTiffTagIgnore)                      \
    X(289, freeByteCounts_, IgcTiffTagIgnore)                   \
    X(290, grayResponseUnit_, IgcTiffTagIgnore)                 \
    X(291, grayResponseCurve_, IgcTiffTagIgnore)                \
    X(292, t4Options_, IgcTiffTagInt, 0)                        \
    X(293, t6Options_, IgcTiffTagInt, 0)                        \
    X(296, resolutionUnit_, IgcTiffTagShort, 2)                 \
    X(297, pageNumber_, IgcTiffTagShortArray)                   \
    X(300, colorResponseUnit_, IgcTiffTagIgnore)                \
    X(301, transferFunction_, IgcTiffTagShortArray)             \
    X(305, software_, IgcTiffTagAscii)                          \
    X(306, dateTime_, IgcTiffTagAscii)                          \
    X(315, artist_, IgcTiffTagAscii)                            \
    X(316, hostComputer_, IgcTiffTagAscii)                      \
    X(317, predictor_, IgcTiffTagShort, 1)                      \
    X(318, whitePoint_, IgcTiffTagRationalArray)                \
    X(319, primaryChromaticities_, IgcTiffTagRationalArray)     \
    X(320, colorMap_, IgcTiffTagShortArray)                     \
    X(321, halftoneHints_, IgcTiffTagShortArray)                \
    X(322, tileWidth_, IgcTiffTagInt, 0)                        \
    X(323, tileLength_, IgcTiffTagInt, 0)                       \
    X(324, tileOffsets_, IgcTiffTagIntArray)                    \
    X(325, tileByteCounts_, IgcTiffTagIntArray)                 \
    X(326, badFaxLines_, IgcTiffTagInt, 0)                      \
    X(327, cleanFaxData_, IgcTiffTagInt, 0)                     \
    X(328, consecutiveBadFaxLines_, IgcTiffTagInt, 0)           \
    X(330, subIFDs_, IgcTiffTagIntArray)                        \
    X(332, inkSet_, IgcTiffTagShort, 1)                         \
    X(333, inkNames_, IgcTiffTagAscii)                          \
    X(334, numberOfInks_, IgcTiffTagShort, 0)                   \
    X(336, dotRange_, IgcTiffTagShortArray)                     \
    X(337, targetPrinter_, IgcTiffTagAscii)                     \
    X(338, extraSamples_, IgcTiffTagShortArray)                 \
    X(339, sampleFormat_, IgcTiffTagShortArray)                 \
    X(340, sMinSampleValue_, IgcTiffTagIgnore)                  \
    X(341, sMaxSampleValue_, IgcTiffTagIgnore)                  \
    X(347, jpegTables_, IgcTiffTagRaw)                          \
    X(512, jpegProc_, IgcTiffTagShort, 0)                       \
    X(513, jpegIFOffset_, IgcTiffTagInt, 0)                     \
    X(514, jpegIFByteCount_, IgcTiffTagInt, 0)                  \
    X(515, jpegRestartInterval_, IgcTiffTagShort, 0)            \
    X(517, jpegLosslessPredictors_, IgcTiffTagIgnore)           \
    X(518, jpegPointTransforms_, IgcTiffTagIgnore)              \
    X(519, jpegQTables_, IgcTiffTagIgnore)                      \
    X(520, jpegDCTables_, IgcTiffTagIgnore)                     \
    X(521, jpegACTables_, IgcTiffTagIgnore)                     \
    X(529, ycbcrCoefficients_, IgcTiffTagRationalArray)         \
    X(530, ycbcrSubsampling_, IgcTiffTagShortArray)             \
    X(531, ycbcrPositioning_, IgcTiffTagShort, 1)               \
    X(532, referenceBlackWhite_, IgcTiffTagRationalArray)       \
    X(32953, refPts_, IgcTiffTagIgnore)                         \
    X(32954, regionTackPoint_, IgcTiffTagIgnore)                \
    X(32955, regionWarpCorners_, IgcTiffTagIgnore)              \
    X(32956, regionAffine_, IgcTiffTagIgnore)                   \
    X(32995, matteing_, IgcTiffTagIgnore)                       \
    X(32996, dataType_, IgcTiffTagIgnore)                       \
    X(32997, imageDepth_, IgcTiffTagInt, 1)                     \
    X(32998, tileDepth_, IgcTiffTagInt, 1)                      \
    X(33432, copyright_, IgcTiffTagAscii)                       \
    X(33550, modelPixelScale_, IgcTiffTagDoubleArray)           \
    X(33922, modelTiepoint_, IgcTiffTagDoubleArray)             \
    X(34264, modelTransformation_, IgcTiffTagDoubleArray)       \
    X(34377, photoshop_, IgcTiffTagByte)                        \
    X(34493, privateText34493_, IgcTiffTagAscii)                \
    X(34494, privateText34494_, IgcTiffTagAscii)                \
    X(34665, exifIFD_, IgcTiffTagInt, 0)                        \
    X(34675, iccProfile_, IgcTiffTagRaw)                        \
    X(34735, geoKeyDirectory_, IgcTiffTagShortArray)            \
    X(34736, geoDoubleParams_, IgcTiffTagDoubleArray)           \
    X(34737, geoAsciiParams_, IgcTiffTagAscii)                  \
    X(37724, imageSourceData_, IgcTiffTagRaw)

class IgcTiffDir {
public:
    // The state bits of flags_.
    static constexpr uint32_t SwapAfterDecodeFlag = 1u << 31;
    static constexpr uint32_t WriteReadyFlag = 1u << 30;
    static constexpr uint32_t TiledFlag = 1u << 29;

    enum DecodeOrEncode : int { decode = 0, encode = 1 };

    // An empty directory of `tiff`, linked after `prev` when one is given.
    IgcTiffDir(IgcTiff* tiff, IgcTiffDir* prev);
    // Neither unlinks the directory nor deletes next_ or subDirs_.
    ~IgcTiffDir();
    IgcTiffDir(IgcTiffDir const&) = delete;
    IgcTiffDir& operator=(IgcTiffDir const&) = delete;

    // Reads the IFD at stream position p into the tags and checks the
    // required tags (relaxed when lenient); returns the next IFD's position.
    // Afterwards RowsPerStrip is never 0 (0 is taken as absent, with a
    // warning) and a set YCbCrSubSampling holds two non-zero factors.
    uint32_t readDir(uint32_t p, bool lenient);
    // Writes the directory (when new or changed) and links it from prev, or
    // from the header when prev is null. Returns 1 when anything was written.
    // A rewrite in place keeps the IFD's next-IFD word after the new entries;
    // a directory grown past its IFD's room moves to the end of the stream.
    // Without linkHeader, a directory with no prev is not linked from the
    // header (the chain's flush repoints it once all are written).
    int writeDir(IgcTiffDir* prev, bool linkHeader = true);

    [[noreturn]] void throwMissingRequiredTag(char const* name) const;
    [[noreturn]] void throwUnsupportedChannels(unsigned channels) const;

    // The default transfer function (kept by the directory) and reference
    // black and white.
    uint32_t const* defaultTransferFunction();
    uint32_t transferTableSize() const noexcept { return transferTableSize_; }
    double const* defaultRefBlackWhite();

    unsigned samplesPerPixel() const noexcept { return samplesPerPixel_.get(); }
    bool ycbcrSubsamplingIsSet() const noexcept { return ycbcrSubsampling_.isSet(); }
    // Bytes to reserve so that the directory can be rewritten in place.
    int64_t totalTagSetSize() const;
    // Preallocation: pos plus the room the directory needs (its offset and
    // byte-count arrays at full length); then the place of every strip or
    // tile without an offset from pos on, and the position after them.
    int64_t preallocate1(int64_t pos);
    int64_t preallocate2(int64_t pos);
    void dirtyTags(bool on) noexcept;
    int dirtyTags() const noexcept;

    // Links and positions.
    IgcTiff* tiff() const noexcept { return tiff_; }
    IgcTiffDir* next() const noexcept { return next_; }
    void next(IgcTiffDir* d) noexcept { next_ = d; }
    IgcTiffDir* subDirs() const noexcept { return subDirs_; }
    void subDirs(IgcTiffDir* d) noexcept { subDirs_ = d; }
    uint32_t offset() const noexcept { return offset_; }
    // Clears the position so that the next writeDir places the directory anew.
    void offset(uint32_t p) noexcept { offset_ = p; }
    int32_t nextLink() const noexcept { return nextLink_; }
    // Bytes of the IFD as read: its count, entries and next-IFD word.
    uint64_t ifdBytes() const noexcept { return 6 + 12 * uint64_t(entryRoom_); }

    uint32_t flags() const noexcept { return flags_.load(std::memory_order_relaxed); }
    void setFlag(uint32_t bit, bool on) noexcept
    {
        if (on)
            flags_.fetch_or(bit, std::memory_order_relaxed);
        else
            flags_.fetch_and(~bit, std::memory_order_relaxed);
    }
    bool isTiled() const noexcept { return (flags() & TiledFlag) != 0; }

    // The nestable lock the JPEG codec holds while it makes the shared
    // JPEGTables value.
    IgcMutex_Static__& lock() const noexcept { return lock_; }
    // Set (release) once the JPEGTables value is final, after it was stored
    // or first found under lock(): a thread that sees it (acquire) reads the
    // value whole without the lock.
    bool jpegTablesPublished() const noexcept { return jpegTablesPublished_.load(std::memory_order_acquire); }
    void publishJpegTables() const noexcept { jpegTablesPublished_.store(true, std::memory_order_release); }

    // --- Geometry. Sizes and counts are 64-bit: they come from file fields.
    // Bytes of one row; 0 when not positive.
    int64_t scanlineSize() const noexcept;
    // Strips (tiles) of all planes; each call stores the per-plane count.
    int64_t numberOfStrips() const noexcept;
    int64_t numberOfTiles() const noexcept;
    int64_t stripsPerImage() const noexcept { return stripsPerImage_.load(std::memory_order_relaxed); }
    int64_t tilesPerImage() const noexcept { return tilesPerImage_.load(std::memory_order_relaxed); }
    // (2, 2) unless ycbcrSubsampling_ is set.
    uint32_t const* defaultYCbCrSubsampling() const noexcept { return defaultYCbCrSubsampling_; }

    int64_t vStripSize(unsigned rows) const;
    int64_t stripSize() const;
    int64_t computeStrip(unsigned row, unsigned sample) const;
    int64_t tileRowSize() const;
    int64_t vTileSize(unsigned rows) const;
    int64_t tileSize() const;
    int64_t computeTile(unsigned x, unsigned y, unsigned z, unsigned sample) const;
    int64_t computeTileOffset(unsigned x, unsigned y) const;
    bool checkTile(unsigned x, unsigned y, unsigned z, unsigned sample) const;

    // --- Codec frame. setCompressor only checks the scheme
    // ("Unsupported compression scheme."); the others make a codec owned by
    // the caller, null when Compression is not set or stores data as is.
    void setCompressor(unsigned compression) const;
    IgcTiffCompressor* createCompressor();
    IgcTiffCompressor* createDecompressor();
    IgcTiffCompressor* createDecodeOrEncode(DecodeOrEncode which);

    // --- Synchronous strip and tile reads.
    void checkRead(bool tiles) const;
    void readEncodedStrip(int strip, void* buf, int size);
    void readRawStrip1(int strip, void* buf, int len);
    void readRawStrip(int strip, void* buf, int size);
    void readRawSubStrip(int row0, int row1, void* buf, int size, unsigned sample);
    void readSubStrip(int row0, int row1, void* buf, int size, unsigned sample);
    void readTile(int tile, void* buf, int size, int offset);
    void readTile(void* buf, unsigned x, unsigned y, unsigned z, unsigned sample);
    void readEncodedTile(int tile, void* buf, int size);
    void readRawTile(int tile, void* buf, int size, unsigned offset);
    void tif_postdecode(unsigned char* buf, int n) const;

    // --- Synchronous strip and tile writes.
    void writeCheck(bool tiles);
    void writeStrip(int strip, void* data, int cc);
    void writeEncodedStrip(int strip, void* data, int cc);
    void writeRawStrip(int strip, void* data, int cc);
    void writeRawSubStrip(int row0, int row1, void* data, int len, unsigned sample);
    void writeTile(int tile, void* data, int cc);
    void writeTile(void* data, unsigned x, unsigned y, unsigned z, unsigned sample);
    void writeEncodedTile(int tile, void* data, int cc);
    void writeRawTile(int tile, void* data, int cc);
    void appendToStrip(int strip, unsigned char* data, int cc);
    void appendToTile(int tile, unsigned char* data, int cc);
    void writeToStrip(int strip, unsigned char* data, int cc);
    void writeToTile(int tile, unsigned char* data, int cc);
    unsigned writeTileOrStrip(unsigned pos, unsigned char* data, int cc, int align);

    // --- Asynchronous forms: the request is issued and the call returns.
    void readRawTile(int tile, IgcSmartPointer<IgcFileRequest> const& request, int offset);
    void writeRawTile(int tile, IgcSmartPointer<IgcFileRequest> const& request);
    void readRawSubStrip(int row0, int row1, IgcSmartPointer<IgcFileRequest> const& request, unsigned sample);
    void writeRawSubStrip(int row0, int row1, IgcSmartPointer<IgcFileRequest> const& request, unsigned sample);

    // --- The tags, public: read with get(), changed with the setters.
#define IGC_TIFF_TAG_MEMBER_(num, member, Kind, ...) Kind member{num __VA_OPT__(, ) __VA_ARGS__};
    IGC_TIFF_TAGS(IGC_TIFF_TAG_MEMBER_)
#undef IGC_TIFF_TAG_MEMBER_

private:
    friend class IgcTiffDirBuf;

    // RowsPerStrip 0 counts as absent; YCbCrSubSampling gets both factors.
    void repairOddities_();
    void checkRequired_(bool lenient);
    // SwapAfterDecodeFlag for the codec the directory names.
    void decideSwapAfterDecode_();
    void estimateStripByteCounts_(int64_t strips);

    IgcTiff* tiff_;
    IgcTiffDir* next_ = nullptr;
    IgcTiffDir* subDirs_ = nullptr;
    uint32_t offset_ = 0;
    int32_t nextLink_ = 0;
    std::atomic<uint32_t> flags_{SwapAfterDecodeFlag};
    // Stored by numberOfStrips / numberOfTiles, which readers on several
    // threads call at once.
    mutable std::atomic<int64_t> stripsPerImage_{1};
    mutable std::atomic<int64_t> tilesPerImage_{1};
    std::unique_ptr<uint32_t[]> transferTable_;
    uint32_t transferTableSize_ = 0;
    uint32_t defaultYCbCrSubsampling_[2] = {2, 2};
    double defaultRefBlackWhite_[6] = {};
    mutable IgcIoMemberLock lock_;
    mutable std::atomic<bool> jpegTablesPublished_{false};
    // Entries the IFD at offset_ has room for: what was read or first
    // written there. A rewrite in place never holds more.
    uint32_t entryRoom_ = 0;
    // Where the IFD's next-IFD word now lies (read or written).
    uint32_t nextWord_ = 0;
};

// The 256-byte bit-reversal table (reversed non-zero) or the identity table.
unsigned char const* IgcTiffGetBitRevTable(int reversed);
void IgcTiffReverseBits(unsigned char* buf, unsigned long n);

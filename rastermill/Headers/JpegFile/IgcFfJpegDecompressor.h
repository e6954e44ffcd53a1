#pragma once
// The engine's JPEG reader: a stream in a file (from an offset to its end) or
// in memory, delivered as horizontal strips of new rasters. libjpeg hands out
// raw component rows, which the layer's upsampling expands straight into the
// strip's rows. Decoding can be reduced by DCT scaling towards a target size.
// A copy of a single-scan reader continues from the same scan line on its own
// (random access to strips); it shares the saved markers of the reader it was
// made from, which must outlive it and not be restarted meanwhile.

#include "Igc/IgcBufBase.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcPayloadHolder.h"
#include "Jpeg/IgcFfJpeg.h"
#include "Jpeg/IgcJpeg.h"


// The raw geometry of one iMCU row: what a strip's scratch buffer holds.
class IgcFfJpegDecompressor__ {
public:
    static constexpr int MaxComponents = 10;

    int totalRowWidth = 0;
    int totalRows = 0;
    int rowsPerImcuRow[MaxComponents] = {};
    int paddedRowWidth[MaxComponents] = {};

    // From an object on which decoding has started.
    void computeMisc_(jpeg_decompress_struct const& cinfo);
};

class IgcFfJpegDecompressor : public IgcFfJpeg {
public:
    // The stream at `offset` of the file; `size` the wanted output size,
    // (0, 0) for full size. The bag is not used: the attributes go to the
    // reader's own bag, frozen once the header is read.
    IgcFfJpegDecompressor(IgcSmartPointer<IgcFileRaw> const& file, IgcSmartPointer<IgcBag> const& bag, int offset,
                          IgcXY const& size);
    // A bare stream in memory (it always starts at the buffer's first byte).
    // Bit 0 of flags forces the stream's colour space to `in`, bit 1 the
    // output's to `out`.
    IgcFfJpegDecompressor(IgcSmartPointer<IgcBufBase> const& buf, IgcSmartPointer<IgcBag> const& bag,
                          unsigned flags, J_COLOR_SPACE in, J_COLOR_SPACE out);
    // Continues from other's scan line. Defined for started single-scan
    // Huffman readers; others: IgcFfEx_JpegInternal "Not implemented yet",
    // and `other` is left as it was.
    IgcFfJpegDecompressor(IgcFfJpegDecompressor const& other);
    IgcFfJpegDecompressor& operator=(IgcFfJpegDecompressor const&) = delete;
    ~IgcFfJpegDecompressor() override;

    IgcSmartPointer<IgcFileRaw> file_() const override;
    IgcSmartPointerConst<IgcPayloadHolder_> buf() const;
    bool srcIsFile() const;

    IrsPixelType pixelType_() const;
    IgcFXY dpi_();

    int stripSize() const noexcept { return stripHeight_; }
    void stripSize(int rows) noexcept { stripHeight_ = rows; }

    // The next strip from the top; past the end of a single-scan stream the
    // empty raster, of a multi-scan stream the first strip again.
    // `blueFirst` takes the stream's samples as blue first.
    IrsRas readStripRas(IgcSmartPointer<IgcAllocator> alloc, bool blueFirst);
    IrsRas readStripRas(IgcSmartPointer<IgcAllocator> alloc) { return readStripRas(std::move(alloc), false); }
    IrsRas readStripRas() { return readStripRas(IgcSmartPointer<IgcAllocator>(), false); }

    // `count` bytes of the stream's container at `offset` (absolute in the
    // file; in the buffer for a memory reader).
    void read_(void* dst, int count, unsigned offset);
    // Bytes libjpeg holds for this reader.
    int memUsed();

    // The profile of the APP2 "ICC_PROFILE" chunks saved while the header
    // was read, joined in sequence order into a malloc'd block the caller
    // frees. False (null, 0) for no profile or a broken chunk sequence.
    static bool read_icc_profile(jpeg_decompress_struct* cinfo, unsigned char** data, unsigned* length);
    static bool marker_is_icc(jpeg_marker_struct const* marker);
    // The APP2 reader of the layer saves the chunks; nothing to set up.
    static void setup_read_icc_profile(jpeg_decompress_struct*) {}

    // The Photoshop resources from the file's first "8BIM" on: thumbnail
    // position, IPTC record, clip path and embedded paths into the own bag.
    // A file without them (or with broken ones) sets nothing; never raises.
    void readPhotoshopResources();
    // The resolution of those resources; (0, 0) without any.
    IgcFXY readPhotoshopResources_dpi();
    // The EXIF block's metadata keys and the EXIF thumbnail's position
    // (opening runs it, a damaged block failing nothing).
    void readExifThumbnail();

    // ---- Thumbnails: the EXIF one (upright images), the Photoshop one, or
    // a reduced decode of the image.
    bool hasPhotoshopThumbnail() const;
    bool hasExifThumbnail() const;
    int offsetToExifThumbnail() const;
    IgcXY exifThumbnailSize();
    IgcXY photoshopThumbnailSize();
    // The size thumbnailRas gives for `want`; (0, 0) when the image is too
    // small to reduce.
    IgcXY thumbnailSize(IgcXY want);
    IrsRas thumbnailRas(IgcXY const& want, IgcSmartPointer<IgcAllocator> alloc);

    // Serialises the measuring of thumbnail sizes of all readers.
    static IgcMutexNestable_Static ThumbnailLock_;

    jpeg_decompress_struct const& cinfo() const noexcept { return cinfo_; }

protected:
    void init_(int offset, unsigned flags, J_COLOR_SPACE in, J_COLOR_SPACE out, IgcXY size);
    void uninit_();
    // Starts again at the top of the stream (file readers), with the settings
    // of the first start.
    void reinit_();

private:
    void setUpDecompress_();
    void start_();
    // File offset of the first "8BIM", -1 when there is none (searched once).
    int photoshopPosition_();
    IgcXY measure_(int offset, IgcXY& cache);
    // The first APP1 segment that begins "Exif\0\0" and a TIFF byte order,
    // in the segments from the stream's SOI to its SOS: its marker's file
    // position and its length field; -1 and 0 when there is none.
    static void FindExifSegment_(IgcFileRaw& file, int offset, int& at, int& length);

    jpeg_error_mgr err_{};
    IgcJpegDecompress cinfo_{};
    int stripHeight_ = 64;
    bool photoshop_ = false;
    bool exif_ = false;
    bool header_ = false;
    IgcFfJpegDecompressor__ misc_;
    int offset_ = 0;
    int photoshopThumbnailOffset_ = -1;
    // -2 until searched.
    int photoshopPos_ = -2;
    int exifSegment_ = -1;
    int exifSegmentLength_ = 0;
    int exifThumbnailOffset_ = -1;
    bool exifThumbnailFound_ = false;
    IgcXY exifThumbnailSize_{0, 0};
    IgcXY photoshopThumbnailSize_{0, 0};
    bool photoshopThumbnailRgb_ = false;
    IgcSmartPointer<IgcBufBase> iccProfile_;
    // Settings of init_, applied again by a restart.
    int dataOrder_ = 1;
    unsigned flags_ = 0;
    J_COLOR_SPACE in_ = JCS_UNKNOWN;
    J_COLOR_SPACE out_ = JCS_UNKNOWN;
    unsigned scaleDenom_ = 1;
    bool reduced_ = false;
    IrsPixelType pixelType__;
};

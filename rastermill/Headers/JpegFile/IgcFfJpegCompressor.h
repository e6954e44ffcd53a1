#pragma once
// The engine's JPEG writer: one stream to an open file or into memory, from
// strips of rows, with the quality, sampling, data order, JFIF header,
// resolution and ICC profile a bag asks for; files also get the Photoshop
// resources (APP13) and, on request, an EXIF block with a thumbnail (APP1).
// Calling order: construct (header, APP13 and APP2 written), then the raster
// at the thumbnail scale when EXIF is asked for, then the full-resolution
// strips from the top, each the full width, until the last image row, which
// finishes the stream.

#include "Igc/IgcBufBase.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcFf/IgcFfPhotoshopResourceWriter.h"
#include "Jpeg/IgcFfJpeg.h"

class IgcFfJpegCompressor : public IgcFfJpeg {
public:
    IgcFfJpegCompressor(IgcSmartPointer<IgcFileRaw> const& file, IgcSmartPointer<IgcBag> const& bag);
    // Into a buffer of the allocator (null: the engine heap); buf() holds
    // the stream once the last row is written.
    IgcFfJpegCompressor(IgcSmartPointer<IgcAllocator> allocator, IgcSmartPointer<IgcBag> const& bag);
    IgcFfJpegCompressor(IgcFfJpegCompressor const&) = delete;
    IgcFfJpegCompressor& operator=(IgcFfJpegCompressor const&) = delete;
    ~IgcFfJpegCompressor() override;

    IgcSmartPointer<IgcFileRaw> file_() const override;
    IgcSmartPointer<IgcBufBase> buf() const;
    bool dstIsFile() const;

    // The strip's rows from its top down to the image's last row; a raster
    // at the thumbnail scale makes the EXIF block (and is not written as
    // image rows unless that scale is 1).
    void writeStrip(IrsRasConst const& strip);
    // Whether the writer takes a raster at that scale.
    bool hasScale(double scale) const;
    // Bytes straight into the destination (marker segments libjpeg does not
    // write); only before the first row.
    void writeBytes(void const* data, int count);
    int memUsed();

    double thumbnailScale() const noexcept { return thumbnailScale_; }

    // 0: the bag has no JFIF item; 1: it asks for the header; 2: against.
    static int jfifBehavior(IgcSmartPointer<IgcBag> const& bag);
    // The profile as APP2 "ICC_PROFILE" markers of at most 65519 bytes each.
    static void write_icc_profile(j_compress_ptr cinfo, unsigned char const* data, unsigned int length);

protected:
    void init_(IgcSmartPointer<IgcBag> const& bag);
    void setProps_(IgcSmartPointer<IgcBag> const& bag);
    void uninit_() noexcept;

    void writePhotoshopResources(IgcSmartPointer<IgcBag> const& bag);
    void writeExifThumbnail(IrsRasConst const& raster);
    void setTransAreaToColor(IrsRasConst const& strip, int colour);

private:
    void setUpCompress_();

    int transparencyColor_ = -1;
    jpeg_error_mgr err_{};
    jpeg_compress_struct cinfo_{};
    double thumbnailScale_ = 0.0;
    bool exif_ = false;
    // The EXIF block is written once, before the first row.
    bool exifWritten_ = false;
    IgcSmartPointer<IgcBufBase> iccProfile_;
};

// Photoshop resources written straight into a compressor's destination.
class IgcFfJpegPhotoshopResourceWriter : public IgcFfPhotoshopResourceWriter {
public:
    explicit IgcFfJpegPhotoshopResourceWriter(j_compress_ptr cinfo) : cinfo_(cinfo) {}
    ~IgcFfJpegPhotoshopResourceWriter() override = default;

protected:
    int beginWrite_() override { return 0; }
    int endWrite_() override { return 0; }
    int writeBuffer_(int count, void const* data) override;

private:
    j_compress_ptr cinfo_;
};

// Bytes into a compressor's destination, refilling it as libjpeg would.
void IgcFfJpeg_WriteDestBytes(j_compress_ptr cinfo, void const* data, int count);

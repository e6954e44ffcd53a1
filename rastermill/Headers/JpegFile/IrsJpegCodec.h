#pragma once
// The raster codec over JPEG streams held in memory: IrsDecoderJpeg decodes
// a stream (optionally abbreviated, its tables in a separate tables-only
// stream) in raw mode straight into a raster's pixels, one row group at a
// time; IrsEncoderJpeg compresses a raster into a stream, by default an
// abbreviated one beside a tables stream that many tiles can share.

#include "Igc/IgcBufBase.h"
#include "IgcMath/IgcXY.h"
#include "Irs/IrsPixelType.h"
#include "Irs/IrsRas.h"
#include "Jpeg/IgcJpeg.h"
#include "Jpeg/IgcJpegSrc.h"
#include "JpegFile/IrsBuf_Jpeg.h"

class IrsDecoderJpeg;

// The raw component rows of one row group: plane i is a run of component
// i's raw rows, each its raw width long, planes one after another in one
// byte buffer.
class IrsJpegRawBuffer {
public:
    explicit IrsJpegRawBuffer(IrsDecoderJpeg& decoder);
    ~IrsJpegRawBuffer();
    IrsJpegRawBuffer(IrsJpegRawBuffer const&) = delete;
    IrsJpegRawBuffer& operator=(IrsJpegRawBuffer const&) = delete;

    JSAMPIMAGE planes() noexcept { return planes_; }

private:
    static constexpr int InlineRows = 256;
    JSAMPROW inline_[InlineRows];
    JSAMPROW* rows_ = inline_;
    IgcSmartPointer<IgcBufBase> bytes_;
    JSAMPARRAY planes_[MAX_COMPONENTS] = {};
};

// Used in this order: construct with the tables, src(data), then calc or
// decode (once), destroy.
class IrsDecoderJpeg {
public:
    // Tables may be null; a tables stream that is not tables-only is
    // refused with "Invalid Jpeg tables".
    explicit IrsDecoderJpeg(IgcBufBase const* tables);
    ~IrsDecoderJpeg();
    IrsDecoderJpeg(IrsDecoderJpeg const&) = delete;
    IrsDecoderJpeg& operator=(IrsDecoderJpeg const&) = delete;

    // Replaces the data stream and, the first time, reads its header; null
    // only drops the current one.
    void src(IgcBufBase const* data);
    void calc(IrsPixelType& pt, IgcXY& dim) const;
    // The raster must have the stream's pixel type (or one laid out the
    // same: the unpremultiplied twin, WB for grey) and a rect of exactly
    // the stream's size inside its store; anything else is refused before
    // a pixel is written.
    // Once every row is read, the handle becomes the empty one.
    void decode(IrsRas& ras);

    void invertedCmyk(bool b) noexcept { invertedCmyk_ = b; }
    bool invertedCmyk() const noexcept { return invertedCmyk_; }
    IgcJpegDecompress const& cinfo() const noexcept { return cinfo_; }

private:
    friend class IrsJpegRawBuffer;
    static constexpr int MaxComps = MAX_COMPONENTS;

    void init_();
    void uninit_() noexcept;
    void calc1_();
    void calc2_();
    void pre_();
    void decode_(IrsRas& ras);
    void post_(IrsRas const& ras);
    // Rows straight into a raster whose pixels are packed.
    void decodeInto_(IrsRas const& ras);

    IgcJpegDecompress cinfo_;
    jpeg_error_mgr err_;
    IgcSmartPointerConst<IgcBufBase> tables_;
    IgcSmartPointer<IgcJpegSrcMem> src_;
    IrsPixelType pt_;
    IgcXY dim_;
    bool headerRead_ = false;
    int totalRawWidth_ = 0;
    int totalRawRows_ = 0;
    int rawRows_[MaxComps] = {};
    int rawWidth_[MaxComps] = {};
    bool invertedCmyk_ = false;
};

// Complements the CMYK samples of the raster's rectangle in place: 8-bit for
// CMYK and CMYKU, 16-bit for CMYK16 and CMYK16U; any other raster is left
// as it is.
void IrsJpeg_PhotoshopInvertCmyk(IrsRas const& ras);

// Calling order: construct, dst(estimate), encode(raster) once, read the
// tables stream, destroy.
class IrsEncoderJpeg {
public:
    IrsEncoderJpeg(IrsEncoderSpecJpeg const& spec, IgcSmartPointer<IgcAllocator> allocator);
    ~IrsEncoderJpeg();
    IrsEncoderJpeg(IrsEncoderJpeg const&) = delete;
    IrsEncoderJpeg& operator=(IrsEncoderJpeg const&) = delete;

    // A memory destination of size bytes to start with (0: 4096).
    void dst(int size);
    // The finished, frozen data stream. Only BW, WB, RGB and CMYK rasters
    // encode; others are refused with "Unexpected IrsPixeltype".
    IgcSmartPointer<IgcBufBase> encode(IrsRasConst const& ras);
    // The frozen tables stream of an abbreviated encoding; null otherwise.
    IgcSmartPointer<IgcBufBase> const& tables() const noexcept { return spec_.tables; }
    IrsEncoderSpecJpeg const& spec() const noexcept { return spec_; }

    IgcSmartPointer<IgcBufBase> takeBuf();
    void suppress_quant_table(int index, bool sent);
    void suppress_huff_table(int index, bool sent);

private:
    void create_();
    void init_();
    void uninit_() noexcept;
    IrsRasConst pre_(IrsRasConst ras);
    void calc_(IrsRasConst const& ras);
    void makeTables_L(IrsPixelType const& pt);
    void encode_(IrsRasConst const& ras);
    void post_();

    jpeg_compress_struct cinfo_;
    jpeg_error_mgr err_;
    IgcSmartPointer<IgcJpegDstMem> dst_;
    IrsEncoderSpecJpeg spec_;
    IgcSmartPointer<IgcAllocator> allocator_;
};

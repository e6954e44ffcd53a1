// The JPEG reader: header and attributes, reduced decodes, strips decoded
// from raw component rows straight into the strip raster, copies for random
// access, the ICC profile of the APP2 chunks.

#include "JpegFile/IgcFfJpegDecompressor.h"

#include "IgcFf/detail/IgcFfRowAccess_.h"
#include "IgcFf/IgcFfException.h"
#include "Irs/IrsCreate.h"
#include "Jpeg/IgcFfJpegSourceFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Decodes a JPEG stream from a file or from memory and hands it out as strips from top to bottom.
// The constructors attach a source and run init_, which reads the header, sets the attributes,
// chooses the reduction and starts libjpeg in raw-data mode. readStripRas then continues at
// output_scanline: component rows go into a scratch area laid out by misc_ and are upsampled into
// the strip's raster. When the image is used up, a single-scan source yields an empty raster,
// while one with data order 2 is restarted by reinit_, which needs a file. start_ holds the
// settings that both starts share.
IgcWhere const* Where(int line) { return IgcWhere::CreateRaw("IgcFfJpeg", line); }

char const* SpaceName(int space)
{
    switch (space) {
    case JCS_GRAYSCALE: return "Grayscale";
    case JCS_YCbCr: return "YCbCr";
    case JCS_CMYK: return "CMYK";
    case JCS_YCCK: return "YCCK";
    default: return "Unknown";
    }
}

}  // namespace

// ---- Raw geometry

void IgcFfJpegDecompressor__::computeMisc_(jpeg_decompress_struct const& c)
{
    // Valid only after libjpeg has been started, because the scaled DCT sizes used here are
    // settled by the start.
    totalRowWidth = 0;
    totalRows = 0;
    int const n = std::min(c.num_components, MaxComponents);
    for (int i = 0; i < n; ++i) {
        jpeg_component_info const& ci = c.comp_info[i];
        // Rows of this component in one raw read. With 2 x 2 luma at full size that is 2 * 8 / 8 *
        // 8 = 16, and 8 for each chroma component.
        rowsPerImcuRow[i] = ci.v_samp_factor * ci.DCT_scaled_size / c.min_DCT_scaled_size * c.min_DCT_scaled_size;
        // The decoder writes whole blocks, so a row needs the padded width: 100 luma samples take
        // 13 blocks, or 104 bytes.
        paddedRowWidth[i] = int(ci.width_in_blocks) * ci.DCT_scaled_size;
        totalRowWidth += paddedRowWidth[i];
        totalRows += rowsPerImcuRow[i];
    }
}

// ---- Construction

void IgcFfJpegDecompressor::setUpDecompress_()
{
    // As in the writer, the error manager must be in place before the object is created.
    cinfo_.err = IgcJpeg_StdError(&err_);
    err_.error_exit = &IgcFfJpeg::Error_exit;
    IgcJpeg_CreateDecompress(&cinfo_);
}

IgcFfJpegDecompressor::IgcFfJpegDecompressor(IgcSmartPointer<IgcFileRaw> const& file, IgcSmartPointer<IgcBag> const&,
                                             int offset, IgcXY const& size)
{
    QuickFormatTest_(file, offset, header_, photoshop_, exif_);
    // An EXIF block may follow other segments (a JFIF APP0 first): the
    // segments are walked for it, not only the one after SOI looked at.
    FindExifSegment_(*file, offset, exifSegment_, exifSegmentLength_);
    // The result of the segment walk replaces the quick test's answer; a negative position means
    // that no EXIF segment was found.
    exif_ = exifSegment_ >= 0;
    if (exif_)
        bag_->set(new IgcBagItemT_<bool>(IGC_KEY_ID(IgcKey_JpegIsExif), true));
    attach_(file.get());
    setUpDecompress_();
    try {
        // The source keeps itself while attached.
        IgcSmartPointer<IgcFfJpegSourceFile> src(new IgcFfJpegSourceFile(file, offset, 4096));
        src->attach(&cinfo_);
        init_(offset, 0, JCS_UNKNOWN, JCS_UNKNOWN, size);
    } catch (...) {
        // No destructor runs after a throwing constructor, so the decoder is released here.
        uninit_();
        throw;
    }
}

IgcFfJpegDecompressor::IgcFfJpegDecompressor(IgcSmartPointer<IgcBufBase> const& buf, IgcSmartPointer<IgcBag> const&,
                                             unsigned flags, J_COLOR_SPACE in, J_COLOR_SPACE out)
{
    int offset = 0;
    QuickFormatTest_(buf->bufConst(), buf->bytes(), offset, header_, photoshop_, exif_);
    setUpDecompress_();
    try {
        IgcJpegSrcMem::Create(buf.get())->attach(&cinfo_);
        // The source starts at the buffer's first byte whatever the test saw.
        init_(0, flags, in, out, IgcXY(0, 0));
    } catch (...) {
        uninit_();
        throw;
    }
}

// Copies the decoder together with its position, so that both readers can go on from the same row
// independently. A stream the layer cannot clone is refused with an exception.
IgcFfJpegDecompressor::IgcFfJpegDecompressor(IgcFfJpegDecompressor const& other)
    : IgcFfJpeg(other),
      stripHeight_(other.stripHeight_),
      photoshop_(other.photoshop_),
      exif_(other.exif_),
      header_(other.header_),
      misc_(other.misc_),
      offset_(other.offset_),
      photoshopThumbnailOffset_(other.photoshopThumbnailOffset_),
      photoshopPos_(other.photoshopPos_),
      exifSegment_(other.exifSegment_),
      exifSegmentLength_(other.exifSegmentLength_),
      exifThumbnailOffset_(other.exifThumbnailOffset_),
      exifThumbnailFound_(other.exifThumbnailFound_),
      photoshopThumbnailRgb_(other.photoshopThumbnailRgb_),
      dataOrder_(other.dataOrder_),
      flags_(other.flags_),
      in_(other.in_),
      out_(other.out_),
      scaleDenom_(other.scaleDenom_),
      reduced_(other.reduced_),
      pixelType__(other.pixelType__)
{
    // Refused here, before the layer would take the other reader down with
    // its error exit.
    if (!jpeg_can_clone_decompress(&other.cinfo_))
        IgcThrow(new IgcFfEx_JpegInternal("Not implemented yet", Where(470)));
    jpeg_clone_decompress(&other.cinfo_, &cinfo_);
    // The copy has to report to its own err_; the other reader's may be gone before this one is.
    cinfo_.err = IgcJpeg_StdError(&err_);
    err_.error_exit = &IgcFfJpeg::Error_exit;
}

IgcFfJpegDecompressor::~IgcFfJpegDecompressor() { uninit_(); }

void IgcFfJpegDecompressor::uninit_()
{
    rawFile_.reset();
    // After an error exit the object is destroyed already: nothing happens.
    IgcJpeg_DestroyDecompress(&cinfo_);
}

void IgcFfJpegDecompressor::init_(int offset, unsigned flags, J_COLOR_SPACE in, J_COLOR_SPACE out, IgcXY size)
{
    // The offset, flags and colour spaces are kept because reinit_ has to repeat this start from
    // them.
    offset_ = offset;
    flags_ = flags;
    in_ = in;
    out_ = out;
    // TRUE demands an image: a stream with nothing but tables is an error.
    jpeg_read_header(&cinfo_, TRUE);
    setDim(IgcXY(int(cinfo_.image_width), int(cinfo_.image_height)));
    setFileFormat(FF_Jpeg);
    // Photoshop resources, EXIF data and the ICC profile are read from file sources only.
    if (srcIsFile()) {
        readPhotoshopResources();
        // The camera's make, model and dates survive a re-save; a damaged
        // EXIF block costs only them.
        try {
            readExifThumbnail();
        } catch (IgcException* e) {
            IgcAdopt(e);
        }
        unsigned char* data = nullptr;
        unsigned length = 0;
        if (read_icc_profile(&cinfo_, &data, &length)) {
            // The profile moves into a counted buffer shared by iccProfile_ and the bag; the
            // malloc block from read_icc_profile is freed afterwards.
            IgcBufSpec spec(int(length), 8);
            iccProfile_ = IgcSmartPointer<IgcBufBase>(new (spec) IgcBufBase(spec));
            std::memcpy(iccProfile_->buf(), data, length);
            std::free(data);
            bag_->set(new IgcBagItemT_<IgcSmartPointer<IgcBufBase>>(IGC_KEY_ID(IgcKey_ImageIccProfile), iccProfile_));
        }
    }
    // Reading the header sets both colour spaces to libjpeg's guess, so the caller's choice must
    // come after it and before the start. Bit 1 replaces the stored space and bit 2 the output
    // space.
    if (flags & 1)
        cinfo_.jpeg_color_space = in;
    if (flags & 2)
        cinfo_.out_color_space = out;
    // Arithmetic-coded streams cannot be copied: they are read like
    // multi-scan ones, one strip of the whole image.
    dataOrder_ = jpeg_has_multiple_scans(&cinfo_) || cinfo_.arith_code ? 2 : 1;
    bag_->set(new IgcBagItemT_<int>(IGC_KEY_ID(IgcKey_JpegDataOrder), dataOrder_));
    if (dataOrder_ == 2)
        stripHeight_ = int(cinfo_.image_height);
    // Derived from the output colour space, so it has to follow the override above. A space
    // without a pixel type is refused before decoding starts.
    pixelType__ = pixelType_();
    if (pixelType__.id() == Irs::NoPixelTypeId)
        IgcThrow(new IgcFfEx_JpegUnsupported(
            (std::string("Jpeg pixel type: ") + SpaceName(cinfo_.out_color_space)).c_str(), Where(612)));
    setDpi(dpi_());
    setPixelType(pixelType__);
    setFileDepth(8 * pixelType__.numComps());

    scaleDenom_ = 1;
    reduced_ = size.x != 0 || size.y != 0;
    if (reduced_) {
        IgcXY fit(int(cinfo_.image_width), int(cinfo_.image_height));
        // Looks for the largest reduction that is not smaller than the fitted size, up to 1/8. For
        // 4000 x 3000 and a fit of 600 x 450, 2000 x 1500 and 1000 x 750 pass, but 500 x 375 is
        // too small, so the denominator is 4.
        fit.fitTo(size);
        long w = cinfo_.image_width, h = cinfo_.image_height;
        for (int i = 0; i < 3; ++i) {
            w = (w + 1) / 2;
            h = (h + 1) / 2;
            if (w < fit.x || h < fit.y)
                break;
            scaleDenom_ *= 2;
        }
    }
    start_();
    // Needs the block sizes that the start has just settled for the chosen scale.
    misc_.computeMisc_(cinfo_);
    freeze_();
}

// The decoding settings of the first start, for it and for every restart.
void IgcFfJpegDecompressor::start_()
{
    err_.trace_level = 0;
    // libjpeg delivers the component rows as stored, without upsampling or colour conversion;
    // readStripRas has that done by jpeg_upsample_raw_data.
    cinfo_.raw_data_out = TRUE;
    // Without buffered mode, libjpeg takes in the scans of a multi-scan file during the start and
    // then outputs only the final image.
    cinfo_.buffered_image = FALSE;
    cinfo_.do_fancy_upsampling = FALSE;
    // Reduced decodes trade some accuracy for a faster DCT.
    if (reduced_)
        cinfo_.dct_method = JDCT_IFAST;
    cinfo_.scale_num = 1;
    cinfo_.scale_denom = scaleDenom_;
    IgcJpeg_StartDecompress(&cinfo_);
}

// Begins again at row 0 with a fresh decoder. The bag and the attributes set by init_ are not
// touched.
void IgcFfJpegDecompressor::reinit_()
{
    // The handle is taken before the decoder is destroyed, because the file is reached through the
    // source attached to it. A memory source gives an empty handle and cannot be restarted.
    IgcSmartPointer<IgcFileRaw> const file = file_();
    if (file.isNull())
        IgcThrow(new IgcEx_LogicError("IgcFfJpegDecompressor: restart needs a file", Where(700)));
    IgcJpeg_DestroyDecompress(&cinfo_);
    setUpDecompress_();
    try {
        IgcSmartPointer<IgcFfJpegSourceFile> src(new IgcFfJpegSourceFile(file, offset_, 4096));
        src->attach(&cinfo_);
        jpeg_read_header(&cinfo_, TRUE);
        // The first start's choices hold again, so that the scratch geometry
        // and the strip size agree with what is decoded.
        if (flags_ & 1)
            cinfo_.jpeg_color_space = in_;
        if (flags_ & 2)
            cinfo_.out_color_space = out_;
        start_();
        misc_.computeMisc_(cinfo_);
    } catch (...) {
        // A failed restart leaves no half-built decoder behind.
        uninit_();
        throw;
    }
}

// ---- Queries

bool IgcFfJpegDecompressor::srcIsFile() const
{
    return cinfo_.src && dynamic_cast<IgcFfJpegSourceFile*>(IgcJpegSrc::Of(cinfo_.src)) != nullptr;
}

IgcSmartPointer<IgcFileRaw> IgcFfJpegDecompressor::file_() const
{
    if (!cinfo_.src)
        return {};
    if (auto* const f = dynamic_cast<IgcFfJpegSourceFile*>(IgcJpegSrc::Of(cinfo_.src)))
        return f->file();
    return {};
}

IgcSmartPointerConst<IgcPayloadHolder_> IgcFfJpegDecompressor::buf() const
{
    if (!cinfo_.src)
        return {};
    if (auto* const m = dynamic_cast<IgcJpegSrcMem*>(IgcJpegSrc::Of(cinfo_.src)))
        return m->buf();
    return {};
}

// Covers the three output spaces that have a pixel type; the default one returned for others makes
// init_ refuse the stream.
IrsPixelType IgcFfJpegDecompressor::pixelType_() const
{
    switch (cinfo_.out_color_space) {
    case JCS_GRAYSCALE: return IrsPixelType(Irs::BW);
    case JCS_RGB: return IrsPixelType(Irs::RGB);
    case JCS_CMYK: return IrsPixelType(Irs::CMYK);
    default: return IrsPixelType();
    }
}

// Unit 1 is dots per inch and unit 2 per centimetre, so 118 becomes 299.72 dpi. Without a unit,
// CMYK images take the Photoshop resources' value or else 72, and the others report 0, 0 for
// unknown.
IgcFXY IgcFfJpegDecompressor::dpi_()
{
    switch (cinfo_.density_unit) {
    case 1: return IgcFXY(cinfo_.X_density, cinfo_.Y_density);
    case 2: return IgcFXY(cinfo_.X_density * 2.54, cinfo_.Y_density * 2.54);
    default:
        if (pixelType_().id() == Irs::CMYK) {
            IgcFXY const d = readPhotoshopResources_dpi();
            return d.x == 0 && d.y == 0 ? IgcFXY(72, 72) : d;
        }
        return IgcFXY(0, 0);
    }
}

int IgcFfJpegDecompressor::memUsed() { return int(jpeg_mem_used_decompress(&cinfo_)); }

void IgcFfJpegDecompressor::read_(void* dst, int count, unsigned offset)
{
    // Reads at an absolute position of the source, not at the decoder's.
    if (IgcSmartPointer<IgcFileRaw> const f = file_(); !f.isNull()) {
        f->read_(dst, count, offset);
        return;
    }
    IgcSmartPointerConst<IgcPayloadHolder_> const b = buf();
    // The sum is formed in 64 bits: in 32, offset 4294967295 plus 10 would wrap to 9 and pass. A
    // negative count is caught before it is converted.
    if (b.isNull() || count < 0 || uint64_t(offset) + uint64_t(count) > uint64_t(b->len()))
        IgcThrow(new IgcFfEx_JpegReadPastEndOfSource(nullptr, Where(1074)));
    std::memcpy(dst, b->data() + offset, size_t(count));
}

// ---- Strips

IrsRas IgcFfJpegDecompressor::readStripRas(IgcSmartPointer<IgcAllocator> alloc, bool blueFirst)
{
    // Rows are used up. For data order 1 the empty raster tells the caller so; for order 2
    // decoding begins again and the call returns the image from its first row.
    if (cinfo_.output_scanline >= cinfo_.output_height) {
        if (dataOrder_ != 2)
            return IrsRas();
        reinit_();
    }
    // One raw read yields F rows; a strip height that is not a multiple of
    // F is rounded up to one, so every read lands in the strip and each call
    // moves on.
    // (In 64 bits and no taller than the image: a caller may ask for
    // INT_MAX rows to get everything.)
    int const f = cinfo_.max_v_samp_factor * cinfo_.min_DCT_scaled_size;
    long long const wanted = std::clamp<long long>(stripHeight_, 1, cinfo_.output_height);
    // With f = 16, a wanted height of 20 becomes (20 + 15) / 16 * 16 = 32.
    int const height = int((wanted + f - 1) / f * f);
    int const y0 = int(cinfo_.output_scanline);
    // The strip ends at the image's last row, so it never needs cutting.
    int const y1 = int(std::min<long long>((long long)y0 + height, cinfo_.output_height));
    IgcRect const rect(IgcXY(0, y0), IgcXY(int(cinfo_.output_width), y1));
    IrsPixelType type = pixelType__;
    if (type.group() == Irs::CG_RGB)
        type = IrsPixelType(blueFirst ? Irs::BGR : Irs::RGB);
    // The raster carries the decoding scale, so a strip reduced by 4 is marked 0.25.
    IrsRas ras = IrsCreateNormal(IrsSpec(type, rect, double(cinfo_.scale_num) / double(cinfo_.scale_denom)), false,
                                 false, std::move(alloc));

    // One iMCU row of raw samples of every component.
    int const nc = std::min(cinfo_.num_components, IgcFfJpegDecompressor__::MaxComponents);
    // For 100 pixels with 2 x 2 luma sampling: 16 rows of 104 bytes, and twice 8 rows of 56,
    // together 2560 bytes. The area is reused for each read.
    size_t bytes = 0;
    for (int c = 0; c < nc; ++c)
        bytes += size_t(misc_.rowsPerImcuRow[c]) * size_t(misc_.paddedRowWidth[c]);
    std::vector<JSAMPLE> scratch(bytes);
    std::vector<JSAMPROW> rowPtrs(size_t(misc_.totalRows));
    JSAMPARRAY comps[IgcFfJpegDecompressor__::MaxComponents];
    // The rows of the components lie one after another in scratch. comps points into rowPtrs, so
    // neither vector may be resized from here on.
    for (size_t c = 0, at = 0, p = 0; c < size_t(nc); ++c) {
        comps[c] = rowPtrs.data() + p;
        for (int r = 0; r < misc_.rowsPerImcuRow[c]; ++r, ++p, at += size_t(misc_.paddedRowWidth[c]))
            rowPtrs[p] = scratch.data() + at;
    }

    int const reads = height / f;
    std::vector<JSAMPROW> dst(size_t(f), nullptr);
    // At the bottom of the image the rows can run out before the planned reads do, which the
    // second condition catches.
    for (int i = 0; i < reads && cinfo_.output_scanline < cinfo_.output_height; ++i) {
        // Taken before the read, which moves output_scanline on by a whole iMCU row and can carry
        // it past the last row.
        int const y = int(cinfo_.output_scanline);
        int const rows = int(std::min<long long>(f, (long long)cinfo_.output_height - y));
        // libjpeg refuses a raw read with room for less than one iMCU row, so f is passed even if
        // fewer rows are left.
        JDIMENSION const n = jpeg_read_raw_data(&cinfo_, comps, JDIMENSION(f));
        IgcFfRowAccess_<> acc(ras, IgcRect(IgcXY(0, y), IgcXY(int(cinfo_.output_width), y + rows)));
        for (int r = 0; r < rows; ++r)
            dst[size_t(r)] = acc.row(y + r);
        jpeg_upsample_raw_data(&cinfo_, dst.data(), n, comps);
        acc.done();
    }

    // CMYK samples are stored inverted, as writeStrip writes them, and are turned back here.
    if (type.id() == Irs::CMYK)
        PhotoshopInvertCmyk(ras);
    if (header_)
        SonyCorrectGamma(ras);
    if (type.id() != pixelType__.id())
        ras.matchPixelTypeInPlace(pixelType__, {}, {});
    return ras;
}

// ---- ICC profile

bool IgcFfJpegDecompressor::marker_is_icc(jpeg_marker_struct const* m)
{
    static constexpr unsigned char Id[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
    // The length is tested first, so that neither the identifier nor the two numbering bytes
    // behind it are read beyond a short marker.
    return m->marker == JPEG_APP0 + 2 && m->data_length >= 14 && std::memcmp(m->data, Id, sizeof Id) == 0;
}

// Joins the chunks by their numbers, so they may stand in the file in any order. The first pass
// checks and measures them, the second copies. On success the caller owns the block and must free
// it with std::free; on failure it gets null and 0.
bool IgcFfJpegDecompressor::read_icc_profile(jpeg_decompress_struct* cinfo, unsigned char** data, unsigned* length)
{
    *data = nullptr;
    *length = 0;
    bool seen[256] = {};
    unsigned chunkLength[256] = {}, chunkOffset[256] = {};
    int count = 0;
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        if (!marker_is_icc(m))
            continue;
        int const seq = m->data[12], n = m->data[13];
        // The chunks must agree on their count.
        if (count != 0 && n != count)
            return false;
        // Numbers run from 1 to n, each once. A count of 0 fails here too, since no number fits
        // it.
        if (seq == 0 || seq > n || seen[seq])
            return false;
        count = n;
        seen[seq] = true;
        chunkLength[seq] = m->data_length - 14;
    }
    if (count == 0)
        return false;
    uint64_t total = 0;
    // A missing number makes the profile unusable. Chunks of 65519 and 34481 bytes get the offsets
    // 0 and 65519 and a total of 100000.
    for (int s = 1; s <= count; ++s) {
        if (!seen[s])
            return false;
        chunkOffset[s] = unsigned(total);
        total += chunkLength[s];
    }
    // An empty profile counts as none, and the total must fit the unsigned length handed back.
    if (total == 0 || total > 0xFFFFFFFFu)
        return false;
    auto* const block = static_cast<unsigned char*>(std::malloc(size_t(total)));
    if (!block)
        return false;
    // The chunk numbers were checked in the first pass, so each one leads to an offset with room
    // for its data.
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next)
        if (marker_is_icc(m))
            std::memcpy(block + chunkOffset[m->data[12]], m->data + 14, m->data_length - 14);
    *data = block;
    *length = unsigned(total);
    return true;
}

// The JPEG writer: set-up and file header from the bag, the ICC profile in
// APP2 pieces, strips of rows fed to libjpeg straight from the raster.

#include "JpegFile/IgcFfJpegCompressor.h"

#include "IgcFf/detail/IgcFfRowAccess_.h"
#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "Igc/IgcNumeric.h"
#include "IgcFf/IgcFfException.h"
#include "IgcMath/IgcMathBagItems.h"
#include "Irs/IrsCreate.h"
#include "Jpeg/IgcFfJpegSourceFile.h"
#include "Jpeg/IgcJpeg.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Encodes raster strips as one JPEG stream, into a file or a memory buffer. Both constructors
// create the libjpeg object, attach a destination and run init_, which fixes the parameters from
// the bag and writes the leading markers before a row is accepted. writeStrip then passes rows on
// in order, and the call that brings the last row also finishes the stream. The shared state is
// cinfo_: its next_scanline is the write position, and its dest tells whether the target is a file
// or memory. A raster at the thumbnail scale goes to the EXIF block instead of the image rows.
IgcWhere const* Where(int line) { return IgcWhere::CreateRaw("IgcFfJpegCompressor", line); }

// Densities are 16-bit fields.
UINT16 Density(double v) { return UINT16(std::clamp(IgcRound(v), 0.0, 65535.0)); }

}  // namespace

// ---- Destination bytes

void IgcFfJpeg_WriteDestBytes(j_compress_ptr cinfo, void const* data, int count)
{
    auto const* p = static_cast<unsigned char const*>(data);
    jpeg_destination_mgr* const d = cinfo->dest;
    while (count > 0) {
        // With 10 bytes free and 25 to write, 10 are copied, the buffer is emptied, and the loop
        // goes on with the other 15.
        size_t const n = std::min(size_t(count), d->free_in_buffer);
        std::memcpy(d->next_output_byte, p, n);
        d->next_output_byte += n;
        d->free_in_buffer -= n;
        p += n;
        count -= int(n);
        // The buffer is emptied as soon as it is full, so libjpeg finds room when it writes next.
        // A destination may answer FALSE to suspend, but a half-written block could not be resumed
        // here, so that is an error.
        if (d->free_in_buffer == 0 && !(*d->empty_output_buffer)(cinfo))
            IgcThrow(new IgcFfEx_JpegInternal("Destination suspended", Where(40)));
    }
}

int IgcFfJpegPhotoshopResourceWriter::writeBuffer_(int count, void const* data)
{
    if (count <= 0)
        return 0;
    IgcFfJpeg_WriteDestBytes(cinfo_, data, count);
    return count;
}

// ---- Construction

void IgcFfJpegCompressor::setUpCompress_()
{
    // The error manager must stand before the create call, which can already report errors through
    // it.
    cinfo_.err = IgcJpeg_StdError(&err_);
    err_.error_exit = &IgcFfJpeg::Error_exit;
    IgcJpeg_CreateCompress(&cinfo_);
}

IgcFfJpegCompressor::IgcFfJpegCompressor(IgcSmartPointer<IgcFileRaw> const& file, IgcSmartPointer<IgcBag> const& bag)
{
    setUpCompress_();
    try {
        IgcSmartPointer<IgcFfJpegDestFile> dst(new IgcFfJpegDestFile(file));
        dst->attach(&cinfo_);
        init_(bag);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the libjpeg object has to
        // be released here.
        uninit_();
        throw;
    }
}

IgcFfJpegCompressor::IgcFfJpegCompressor(IgcSmartPointer<IgcAllocator> allocator, IgcSmartPointer<IgcBag> const& bag)
{
    setUpCompress_();
    try {
        IgcSmartPointer<IgcJpegDstMem> dst(new IgcJpegDstMem(IgcBufSpec(0, 8, std::move(allocator))));
        dst->attach(&cinfo_);
        init_(bag);
    } catch (...) {
        uninit_();
        throw;
    }
}

IgcFfJpegCompressor::~IgcFfJpegCompressor() { uninit_(); }

void IgcFfJpegCompressor::uninit_() noexcept
{
    // After an error exit the object is destroyed already: nothing happens.
    IgcJpeg_DestroyCompress(&cinfo_);
}

// Gives 0 to keep libjpeg's own choice, 1 to force the JFIF header and 2 to suppress it. Only a
// bool true or an int 1 forces it; an item with another value or type suppresses it.
int IgcFfJpegCompressor::jfifBehavior(IgcSmartPointer<IgcBag> const& bag)
{
    IgcBagItem_ const* const item = IgcBag::Get(bag.get(), IGC_KEY_ID(IgcKey_JpegWriteJfifHeader));
    if (!item)
        return 0;
    IgcBagItemT_<bool> const* const b = item->as<bool>();
    IgcBagItemT_<int> const* const i = item->as<int>();
    return (b && b->value) || (i && i->value == 1) ? 1 : 2;
}

void IgcFfJpegCompressor::init_(IgcSmartPointer<IgcBag> const& bag)
{
    IgcBag const* const b = bag.get();
    IrsPixelType type = IgcFf_PixelType_(b);
    IgcXY const size = IgcFf_Dim_(b);
    IgcFXY const dpi = IgcFf_Dpi_(b);
    int const quality = IgcFfJpeg_Quality(b);
    double const bagScale = IgcFfJpeg_ThumbnailScale(b);
    exif_ = IgcFfJpeg_IsExif(b);
    int const jfif = jfifBehavior(bag);
    bool const sample2h1v = IgcFfJpeg_Sample2H1V(b);
    IrsPixelType const original = IgcFf_Orig_PixelType_(b);
    transparencyColor_ = IgcFf_TransparencyToColor_(b);

    // Without a scale in the bag, the size is halved, rounding up, until it fits 160 x 120. For
    // 4000 x 3000 that takes five steps down to 125 x 94, so the scale is 1/32. An image that fits
    // already keeps scale 1, and its own strip then also serves as the thumbnail.
    if (exif_ && bagScale == 0) {
        double s = 1.0;
        long long w = size.x, h = size.y;
        while (w > 160 || h > 120) {
            s *= 0.5;
            w = (w + 1) / 2;
            h = (h + 1) / 2;
        }
        thumbnailScale_ = s;
    } else {
        thumbnailScale_ = bagScale;
    }

    // The type may change here, so the colour space, the depth and the ICC test below have to use
    // the adjusted one.
    AdjustPixelType(type);
    setFileFormat(FF_Jpeg);
    setPixelType(type);
    setDim(size);
    bag_->set(new IgcBagItemT_<int>(IGC_KEY_ID(IgcKey_JpegQuality), quality));
    bag_->set(new IgcBagItemT_<int>(IGC_KEY_ID(IgcKey_JpegDataOrder), 1));

    switch (type.id()) {
    case Irs::BW:
        cinfo_.in_color_space = JCS_GRAYSCALE;
        cinfo_.input_components = 1;
        break;
    case Irs::CMYK:
        cinfo_.in_color_space = JCS_CMYK;
        cinfo_.input_components = 4;
        break;
    default:
        cinfo_.in_color_space = JCS_RGB;
        cinfo_.input_components = 3;
        break;
    }
    setFileDepth(8 * cinfo_.input_components);
    // A negative size becomes 0, which libjpeg refuses as an empty image when compression starts.
    cinfo_.image_width = JDIMENSION(std::max(size.x, 0));
    cinfo_.image_height = JDIMENSION(std::max(size.y, 0));

    // The defaults depend on in_color_space and overwrite density, sampling factors and the JFIF
    // flag. The input format must therefore be set before this call and the bag's wishes applied
    // after it.
    jpeg_set_defaults(&cinfo_);
    jpeg_set_quality(&cinfo_, quality, TRUE);

    if (dpi.x != 0 || dpi.y != 0) {
        // Whole dpi values are stored per inch as they are; for others InchesCloserThanCm picks
        // the unit. If 99.06 dpi goes per centimetre, 39 is stored and 39 * 2.54 = 99.06 is
        // reported back. setDpi gets the rounded density from the file, not the bag's value.
        bool const whole = dpi.x == std::floor(dpi.x) && dpi.y == std::floor(dpi.y);
        if (whole || InchesCloserThanCm(dpi)) {
            cinfo_.density_unit = 1;
            cinfo_.X_density = Density(dpi.x);
            cinfo_.Y_density = Density(dpi.y);
            setDpi(IgcFXY(cinfo_.X_density, cinfo_.Y_density));
        } else {
            cinfo_.density_unit = 2;
            cinfo_.X_density = Density(dpi.x / 2.54);
            cinfo_.Y_density = Density(dpi.y / 2.54);
            setDpi(IgcFXY(cinfo_.X_density * 2.54, cinfo_.Y_density * 2.54));
        }
    }

    setProps_(bag);

    if (jfif == 2)
        cinfo_.write_JFIF_header = FALSE;
    else if (jfif == 1)
        cinfo_.write_JFIF_header = TRUE;
    // Factors 2 x 1 on the first component, with 1 x 1 on the others, halve the chroma across but
    // not down.
    if (sample2h1v && type.group() == Irs::CG_RGB) {
        cinfo_.comp_info[0].h_samp_factor = 2;
        cinfo_.comp_info[0].v_samp_factor = 1;
    }
    // The scan script must be in place before compression starts.
    if (IgcFfJpegDataOrder(b) == 2)
        jpeg_simple_progression(&cinfo_);

    // This writes SOI and, if enabled, the JFIF segment. libjpeg holds the frame header back until
    // the first row, so the APP markers written from here on land in front of it.
    jpeg_start_compress(&cinfo_, TRUE);
    IgcJpeg_InstallTableGrouping(&cinfo_);

    // A stream in memory, such as the EXIF thumbnail, carries no Photoshop resources.
    if (dstIsFile())
        writePhotoshopResources(bag);

    // A profile describes one colour group, so it is left out when the pixels are written in
    // another group than the original's.
    if (original.group() == type.group()) {
        iccProfile_ = IgcFf_IccProfile(b);
        if (!iccProfile_.isNull()) {
            // The decoded buffer is longer than the profile: only its bytes
            // are written.
            int length = iccProfile_->bytes(), decodedLength = 0;
            if (IgcSmartPointer<IgcBufBase> decoded = formatEpsProfileData(iccProfile_, &decodedLength);
                !decoded.isNull()) {
                iccProfile_ = decoded;
                length = decodedLength;
            }
            write_icc_profile(&cinfo_, iccProfile_->bufConst(), unsigned(length));
        }
    }
    freeze_();
}

// Clones the items into this object's own bag, where writeExifThumbnail later looks for make,
// model and dates.
void IgcFfJpegCompressor::setProps_(IgcSmartPointer<IgcBag> const& bag)
{
    IgcBag const* const b = bag.get();
    auto copy = [&](int key) {
        if (IgcBagItem_ const* const item = IgcBag::Get(b, key))
            bag_->set(item->clone());
    };
    copy(IGC_KEY_ID(IgcKey_JpegExifMake));
    copy(IGC_KEY_ID(IgcKey_JpegExifModel));
    copy(IGC_KEY_ID(IgcKey_JpegExifDateTime));
    copy(IGC_KEY_ID(IgcKey_JpegExifOriginalDateTime));
    copy(IGC_KEY_ID(IgcKey_JpegExifDigitizedDateTime));
    if (IgcBagItemT_<IgcPath> const* const clip = IgcBag::GetAs<IgcPath>(b, IGC_KEY_ID(IgcKey_ImageClipPath))) {
        bag_->set(clip->clone());
        IgcBagItemT_<double> const* const f = IgcBag::GetAs<double>(b, IGC_KEY_ID(IgcKey_ImageClipPathFlatness));
        // The flatness goes along only with a clip path and only from 0.2 to 100, the range
        // writePhotoshopResources also demands.
        if (f && f->value >= 0.2 && f->value <= 100)
            bag_->set(f->clone());
    }
    copy(IGC_KEY_ID(IgcKey_ImageEmbeddedPath1));
    copy(IGC_KEY_ID(IgcKey_ImageEmbeddedPath2));
    copy(IGC_KEY_ID(IgcKey_ImageEmbeddedPath3));
    copy(IGC_KEY_ID(IgcKey_ImageEmbeddedPath4));
    copy(IGC_KEY_ID(IgcKey_ImageEmbeddedPath5));
    copy(IGC_KEY_ID(IgcKey_ImageIccProfile));
}

void IgcFfJpegCompressor::write_icc_profile(j_compress_ptr cinfo, unsigned char const* data, unsigned int length)
{
    // 65519 data bytes, 14 bytes of identifier and numbering and the 2-byte length field add up to
    // 65535, the most a segment can state.
    constexpr unsigned MaxPiece = 65519;
    if (length == 0)
        return;
    // Rounds up: 100000 bytes need two markers, of 65519 and 34481 bytes.
    unsigned const markers = (length + MaxPiece - 1) / MaxPiece;
    // Number and count are stored in one byte each, so 255 pieces are the limit.
    if (markers > 255)
        IgcThrow(new IgcFfEx_JpegUnsupported("ICC profile too large for APP2 markers", Where(220)));
    static constexpr char Id[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
    for (unsigned seq = 1; length > 0; ++seq) {
        unsigned const piece = std::min(length, MaxPiece);
        // The announced length must match the bytes that follow exactly: 12 of identifier, the
        // number, the count and the piece. Numbering starts at 1.
        jpeg_write_m_header(cinfo, JPEG_APP0 + 2, piece + 14);
        for (char c : Id)
            jpeg_write_m_byte(cinfo, c);
        jpeg_write_m_byte(cinfo, int(seq));
        jpeg_write_m_byte(cinfo, int(markers));
        for (unsigned i = 0; i < piece; ++i)
            jpeg_write_m_byte(cinfo, data[i]);
        data += piece;
        length -= piece;
    }
}

// ---- Queries

bool IgcFfJpegCompressor::dstIsFile() const
{
    return cinfo_.dest && dynamic_cast<IgcFfJpegDestFile*>(IgcJpegDst::Of(cinfo_.dest)) != nullptr;
}

IgcSmartPointer<IgcFileRaw> IgcFfJpegCompressor::file_() const
{
    if (cinfo_.dest)
        if (auto* const f = dynamic_cast<IgcFfJpegDestFile*>(IgcJpegDst::Of(cinfo_.dest)))
            return f->file();
    return {};
}

IgcSmartPointer<IgcBufBase> IgcFfJpegCompressor::buf() const
{
    if (cinfo_.dest)
        if (auto* const m = dynamic_cast<IgcJpegDstMem*>(IgcJpegDst::Of(cinfo_.dest)))
            return m->buffer();
    return {};
}

// The scales are compared exactly, so a caller has to ask with the very value kept in
// thumbnailScale_.
bool IgcFfJpegCompressor::hasScale(double scale) const
{
    return scale == 1 || (exif_ && scale == thumbnailScale_);
}

void IgcFfJpegCompressor::writeBytes(void const* data, int count)
{
    if (count > 0)
        IgcFfJpeg_WriteDestBytes(&cinfo_, data, count);
}

int IgcFfJpegCompressor::memUsed() { return int(jpeg_mem_used_compress(&cinfo_)); }

// ---- Strips

void IgcFfJpegCompressor::writeStrip(IrsRasConst const& strip)
{
    // Done first, so that the thumbnail and the image rows are both taken after the fill.
    if (transparencyColor_ >= 0)
        setTransAreaToColor(strip, transparencyColor_);
    IrsRasConst ras = strip;
    if (ras.scale() == thumbnailScale_) {
        if (exif_)
            writeExifThumbnail(ras);
        // A reduced raster is only the thumbnail and holds no image rows. At scale 1 the same
        // strip goes on to be written as part of the image.
        if (ras.scale() != 1)
            return;
    }
    if (ras.rect().isEmpty() || !ras.hasBuf())
        return;
    // libjpeg takes image_width samples from every row start.
    if (ras.rect().width() < int64_t(cinfo_.image_width))
        IgcThrow(new IgcEx_LogicError("JPEG strip narrower than the image", Where(316)));
    IrsPixelType const type = pixelType();
    // Rows go to libjpeg as packed samples of the written type; CMYK is
    // stored inverted, on a copy so that the caller's pixels stay.
    if (ras.bufRawConst()->pixelType() != type)
        ras = ras.matchPixelType(type, {}, {});
    // libjpeg reads samples one after another, so pixels with other steps are first packed into a
    // new raster.
    if (!ras.bufRawConst()->hasNormalIncs() || type.id() == Irs::CMYK) {
        IrsRas copy = IrsCreateRaster(IrsSpec(type, ras.rect(), ras.scale()), nullptr, IgcXY(0, 0));
        copy.copyFrom(ras);
        if (type.id() == Irs::CMYK)
            PhotoshopInvertCmyk(copy);
        ras = copy;
    }
    IgcRect const& r = ras.rect();
    // Rows beyond the image are dropped: at row 96 of 100, a strip of 8 rows gives 4. The position
    // comes from next_scanline and not from the strip's y, so strips must arrive top down without
    // gaps.
    long long const rows =
        std::min<long long>(r.height(), (long long)cinfo_.image_height - (long long)cinfo_.next_scanline);
    if (rows <= 0)
        return;
    IgcFfRowAccess_<IgcDtBit8Id, false> acc(ras, IgcRect(r.mn(), IgcXY(r.mx().x, int(r.mn().y + rows))));
    for (long long i = 0; i < rows; ++i) {
        JSAMPROW row = const_cast<JSAMPROW>(acc.row(r.mn().y + i));
        jpeg_write_scanlines(&cinfo_, &row, 1);
    }
    acc.done();
    // Finishing writes the end of the stream. A later strip finds no rows left and returns above,
    // so this cannot run twice.
    if (cinfo_.next_scanline >= cinfo_.image_height)
        jpeg_finish_compress(&cinfo_);
}

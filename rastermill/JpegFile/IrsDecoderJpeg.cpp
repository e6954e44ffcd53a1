// The raster decoder: raw row groups expanded by the engine's upsampler and
// colour converter straight into the raster's pixels.

#include "JpegFile/IrsJpegCodec.h"

#include "Igc/Iqa.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsLoopDispatch.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

IgcWhere const* Where(int line) { return IgcWhere::CreateRaw("IrsBuf_Jpeg", line); }

// The engine's standard error exit, taken once from its error manager.
void (*StdErrorExit())(j_common_ptr)
{
    static void (*const exit)(j_common_ptr) = [] {
        jpeg_error_mgr e;
        return IgcJpeg_StdError(&e)->error_exit;
    }();
    return exit;
}

// turbo's 8-bit build refuses a 12-bit stream at its frame header: to a
// raster that is a data type it cannot hold.
void DecoderErrorExit(j_common_ptr cinfo)
{
    if (cinfo->err->msg_code == JERR_BAD_PRECISION) {
        IgcJpeg_Destroy(cinfo);
        Irs::ThrowUnsupported("Unsupported IgcDataTypeId", Where(553));
    }
    StdErrorExit()(cinfo);
}

// Whether the decoder's pixels (of pixel type `stream`) may be written into
// a raster of type `ras` as they are: the same type, its unpremultiplied
// twin, or for grey either orientation (the encoder stores WB as grey).
bool SameLayout(IrsPixelType stream, IrsPixelType ras)
{
    if (ras == stream)
        return true;
    Irs::ColorGroup const g = ras.group();
    if ((g == Irs::CG_RGB || g == Irs::CG_CMYK || g == Irs::CG_Mono) && !ras.isPremul())
        ras.swapPremul();
    if (ras == stream)
        return true;
    return stream == Irs::BW && ras == Irs::WB;
}

}  // namespace

// ---- Raw buffer

IrsJpegRawBuffer::IrsJpegRawBuffer(IrsDecoderJpeg& d)
{
    int const nc = d.cinfo_.num_components;
    int rows = 0;
    int64_t bytes = 0;
    for (int c = 0; c < nc; ++c) {
        rows += d.rawRows_[c];
        bytes += int64_t(d.rawRows_[c]) * d.rawWidth_[c];
    }
    if (rows > InlineRows)
        rows_ = new JSAMPROW[size_t(rows)];
    if (bytes > INT32_MAX)
        IgcThrow(new IgcEx_Overflow(Where(420)));
    try {
        IgcBufSpec spec(int(bytes), 8);
        bytes_ = new (spec) IgcBufBase(spec);
    } catch (...) {
        if (rows_ != inline_)
            delete[] rows_;
        throw;
    }
    JSAMPLE* at = bytes_->buf();
    JSAMPROW* row = rows_;
    for (int c = 0; c < nc; ++c) {
        planes_[c] = row;
        for (int r = 0; r < d.rawRows_[c]; ++r, at += d.rawWidth_[c])
            *row++ = at;
    }
}

IrsJpegRawBuffer::~IrsJpegRawBuffer()
{
    if (rows_ != inline_)
        delete[] rows_;
}

// ---- Decoder

IrsDecoderJpeg::IrsDecoderJpeg(IgcBufBase const* tables) : cinfo_(), err_(), tables_(tables)
{
    try {
        init_();
    } catch (...) {
        uninit_();
        throw;
    }
}

IrsDecoderJpeg::~IrsDecoderJpeg()
{
    try {
        uninit_();
    } catch (IgcException* e) {
        IgcException::Post(e);
    }
}

void IrsDecoderJpeg::init_()
{
    cinfo_.err = IgcJpeg_StdError(&err_);
    err_.error_exit = &DecoderErrorExit;
    IgcJpeg_CreateDecompress(&cinfo_);
    if (tables_.isNull())
        return;
    IgcSmartPointer<IgcJpegSrcMem> const t = IgcJpegSrcMem::Create(tables_.get());
    t->attach(&cinfo_);
    int const r = jpeg_read_header(&cinfo_, FALSE);
    t->detach(&cinfo_);
    if (r != JPEG_HEADER_TABLES_ONLY)
        Irs::ThrowLogicError("Invalid Jpeg tables", Where(367));
}

void IrsDecoderJpeg::uninit_() noexcept
{
    src(nullptr);
    tables_.reset();
    // Safe after an error exit, which destroyed the object already.
    IgcJpeg_DestroyDecompress(&cinfo_);
}

void IrsDecoderJpeg::src(IgcBufBase const* data)
{
    if (src_) {
        src_->detach(&cinfo_);
        src_.reset();
    }
    if (!data)
        return;
    src_ = IgcJpegSrcMem::Create(data);
    src_->attach(&cinfo_);
    calc1_();
}

void IrsDecoderJpeg::calc(IrsPixelType& pt, IgcXY& dim) const
{
    pt = pt_;
    dim = dim_;
}

void IrsDecoderJpeg::calc1_()
{
    if (headerRead_)
        return;
    if (jpeg_read_header(&cinfo_, TRUE) != JPEG_HEADER_OK)
        Irs::ThrowLogicError("Illegal operation attempted on encoded buffer", Where(509));
    headerRead_ = true;
    dim_ = IgcXY(int(cinfo_.image_width), int(cinfo_.image_height));
    switch (cinfo_.jpeg_color_space) {
    case JCS_GRAYSCALE:
        cinfo_.out_color_space = JCS_GRAYSCALE;
        pt_ = Irs::BW;
        break;
    case JCS_RGB:
    case JCS_YCbCr:
        cinfo_.out_color_space = JCS_RGB;
        pt_ = Irs::RGB;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo_.out_color_space = JCS_CMYK;
        pt_ = Irs::CMYK;
        break;
    default: {
        // Unknown spaces keep their components as they are.
        cinfo_.out_color_space = JCS_UNKNOWN;
        static constexpr Irs::PixelTypeId Generic[] = {Irs::GenericOne, Irs::GenericTwo, Irs::GenericThree,
                                                       Irs::GenericFour, Irs::GenericFive};
        int const n = cinfo_.num_components;
        if (n < 1 || n > 5)
            Irs::ThrowUnsupported("Unexpected number of components", Where(540));
        pt_ = Generic[n - 1];
    }
    }
    // turbo's own spaces above 5 are its extended RGB orders, never a
    // stream's; the engine's 6 to 9 are set only by its readers.
    if ((1 << pt_.datatype()) != cinfo_.data_precision)
        Irs::ThrowUnsupported("Unsupported IgcDataTypeId", Where(553));
}

void IrsDecoderJpeg::calc2_()
{
    totalRawWidth_ = 0;
    totalRawRows_ = 0;
    int const nc = std::min(cinfo_.num_components, MaxComps);
    for (int c = 0; c < nc; ++c) {
        jpeg_component_info const& ci = cinfo_.comp_info[c];
        rawRows_[c] = ci.v_samp_factor * ci.DCT_scaled_size;
        rawWidth_[c] = int(ci.width_in_blocks) * ci.DCT_scaled_size;
        totalRawRows_ += rawRows_[c];
        totalRawWidth_ += rawWidth_[c];
    }
}

void IrsDecoderJpeg::decode(IrsRas& ras)
{
    if (!headerRead_)
        Irs::ThrowLogicError("Illegal operation attempted on encoded buffer", Where(509));
    // Refused before libjpeg starts: nothing is written into a raster the
    // stream does not fit, and a stream smaller than the raster (a store
    // whose shape came from elsewhere) would leave pixels never written.
    IrsBuf const& store = IrsLoop_detail::Store(ras);
    // A generic raster of the stream's component count takes the components
    // as they are stored, unconverted: a TIFF says by its tags what they are
    // (an RGB image with an extra sample has four, which is no CMYK).
    IrsPixelType const want = store.pixelType();
    if (want.isGeneric() && want.numComps() == cinfo_.num_components && want.datatype() == IgcDtBit8Id &&
        cinfo_.data_precision == 8) {
        cinfo_.jpeg_color_space = JCS_UNKNOWN;
        cinfo_.out_color_space = JCS_UNKNOWN;
        pt_ = want;
    }
    IgcRect const image(ras.rect().mn(), ras.rect().mn() + dim_);
    IgcRect const inStore = IrsLoop_detail::Moved(image, ras.offset());
    if (!SameLayout(pt_, store.pixelType()) || ras.rect().width() != dim_.x || ras.rect().height() != dim_.y ||
        !store.rdim().includes(inStore))
        Irs::ThrowLogicError("Jpeg stream does not fit the raster", Where(600));
    pre_();
    decode_(ras);
    if (ras.hasBuf())
        post_(ras);
}

void IrsDecoderJpeg::pre_()
{
    err_.trace_level = std::max(IgcDbgLevel - 6, 0);
    cinfo_.raw_data_out = TRUE;
    cinfo_.buffered_image = FALSE;
    cinfo_.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo_);
    // The scaled sizes are final once decompression has started.
    calc2_();
}

void IrsDecoderJpeg::decode_(IrsRas& ras)
{
    if (cinfo_.output_scanline >= cinfo_.output_height) {
        ras = IrsRas();
        return;
    }
    IrsBuf const& store = IrsLoop_detail::Store(ras);
    int const comps = IgcJpeg_RawOutComponents(&cinfo_);
    if (store.isRaster() && store.incs().x == comps) {
        decodeInto_(ras);
        return;
    }
    // Another layout: through a packed raster of the image's size.
    IgcRect const image(ras.rect().mn(), ras.rect().mn() + dim_);
    IrsRas const tmp = IrsCreateRaster(IrsSpec(store.pixelType(), image, 1.0), nullptr, IgcXY(0, 0));
    decodeInto_(tmp);
    IrsRas cut = ras;
    cut.rect(image);
    cut.copyFromRaw(tmp);
}

void IrsDecoderJpeg::decodeInto_(IrsRas const& ras)
{
    IrsJpegRawBuffer raw(*this);
    JDIMENSION const group = JDIMENSION(cinfo_.max_v_samp_factor * cinfo_.min_DCT_scaled_size);
    IgcRect const image(ras.rect().mn(), ras.rect().mn() + dim_);
    IgcRect const inStore = IrsLoop_detail::Moved(image, ras.offset());
    IrsTAccessR<IgcDtBit8Id> acc(true);
    acc.access(&IrsLoop_detail::Store(ras), inStore, inStore.mn());
    std::ptrdiff_t const rowInc = acc.incs().y;

    constexpr JDIMENSION StackRows = 64;
    JSAMPROW stackRows[StackRows];
    std::vector<JSAMPROW> heapRows;
    JSAMPROW* rows = stackRows;
    if (group > StackRows) {
        heapRows.resize(group);
        rows = heapRows.data();
    }
    IgcUChar* const base = acc.ptr();
    for (JDIMENSION y = 0; cinfo_.output_scanline < cinfo_.output_height; y += group) {
        JDIMENSION const n = std::min(group, cinfo_.output_height - cinfo_.output_scanline);
        jpeg_read_raw_data(&cinfo_, raw.planes(), group);
        for (JDIMENSION r = 0; r < group; ++r)
            rows[r] = r < n ? base + std::ptrdiff_t(y + r) * rowInc : nullptr;
        jpeg_upsample_raw_data(&cinfo_, rows, group, raw.planes());
    }
    acc.unaccess();
}

void IrsDecoderJpeg::post_(IrsRas const& ras)
{
    jpeg_finish_decompress(&cinfo_);
    IrsPixelType const t = ras.bufRawConst()->pixelType();
    if (invertedCmyk_ && (t == Irs::CMYK || t == Irs::CMYKU)) {
        IrsRas cut = ras;
        cut.rect(IgcRect(ras.rect().mn(), ras.rect().mn() + dim_));
        IrsJpeg_PhotoshopInvertCmyk(cut);
    }
}

// ---- CMYK inversion

namespace {

template <IgcDataTypeId D, class S>
void Complement(IrsRas const& ras, IgcRect const& inStore)
{
    IrsTAccessR<D> acc(true);
    acc.access(&IrsLoop_detail::Store(ras), inStore, inStore.mn());
    S* row = acc.ptr();
    IgcXY const incs = acc.incs();
    int64_t const w = inStore.width(), h = inStore.height();
    for (int64_t y = 0; y < h; ++y, row += incs.y) {
        S* p = row;
        for (int64_t x = 0; x < w; ++x, p += incs.x)
            for (int c = 0; c < 4; ++c)
                p[c] = S(~p[c]);
    }
    acc.unaccess();
}

}  // namespace

void IrsJpeg_PhotoshopInvertCmyk(IrsRas const& ras)
{
    IrsBuf const& store = IrsLoop_detail::Store(ras);
    Irs::PixelTypeId const id = store.pixelTypeId();
    IgcRect const r = IrsLoop_detail::Clip(IrsLoop_detail::Moved(ras.rect(), ras.offset()), store.rdim());
    if (r.isEmpty())
        return;
    if (id == Irs::CMYK || id == Irs::CMYKU)
        Complement<IgcDtBit8Id, IgcUChar>(ras, r);
    else if (id == Irs::CMYK16 || id == Irs::CMYK16U)
        Complement<IgcDtBit16Id, IgcUShort>(ras, r);
}

// The raster encoder: rows fed to libjpeg straight from the raster's pixels;
// abbreviated streams beside one tables stream, or complete streams with
// optimised tables in one DQT and one DHT per scan.

#include "JpegFile/IrsJpegCodec.h"

#include "Igc/Iqa.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsDerive.h"
#include "Irs/IrsLoopDispatch.h"

#include <algorithm>

namespace {
IgcWhere const* Where(int line) { return IgcWhere::CreateRaw("IrsBuf_Jpeg", line); }

// A stream an encoded store keeps for its life holds only its own bytes: a
// destination's block starts at an estimate and grows by doubling, and the
// store's byte cost counts the stream, not the block.
IgcSmartPointer<IgcBufBase> Fitted(IgcSmartPointer<IgcBufBase> b)
{
    IgcBufSpec const& s = b->spec();
    uint64_t const need = ((uint64_t(b->bytes()) + 7) & ~uint64_t(7)) + (s.together ? sizeof(IgcBufBase) : 0);
    if (s.allocated > need)
        b = b->realloc(b->count());
    b->freeze();
    return b;
}
}  // namespace

IrsEncoderJpeg::IrsEncoderJpeg(IrsEncoderSpecJpeg const& spec, IgcSmartPointer<IgcAllocator> allocator)
    : cinfo_(), err_(), spec_(spec), allocator_(std::move(allocator))
{
    create_();
}

IrsEncoderJpeg::~IrsEncoderJpeg()
{
    try {
        uninit_();
    } catch (IgcException* e) {
        IgcException::Post(e);
    }
}

void IrsEncoderJpeg::create_()
{
    cinfo_ = jpeg_compress_struct();
    try {
        init_();
    } catch (...) {
        uninit_();
        throw;
    }
}

void IrsEncoderJpeg::init_()
{
    cinfo_.err = IgcJpeg_StdError(&err_);
    IgcJpeg_CreateCompress(&cinfo_);
}

void IrsEncoderJpeg::uninit_() noexcept
{
    if (dst_) {
        dst_->detach(&cinfo_);
        dst_.reset();
    }
    spec_.tables = nullptr;
    // Safe after an error exit, which destroyed the object already.
    IgcJpeg_DestroyCompress(&cinfo_);
    cinfo_ = jpeg_compress_struct();
}

void IrsEncoderJpeg::dst(int size)
{
    if (dst_) {
        dst_->detach(&cinfo_);
        dst_.reset();
    }
    dst_ = new IgcJpegDstMem(IgcBufSpec(size, 8, allocator_));
    dst_->attach(&cinfo_);
}

IgcSmartPointer<IgcBufBase> IrsEncoderJpeg::takeBuf()
{
    IgcSmartPointer<IgcBufBase> b = dst_ ? dst_->takeBuffer() : nullptr;
    return b ? Fitted(std::move(b)) : b;
}

void IrsEncoderJpeg::suppress_quant_table(int index, bool sent)
{
    if (index >= 0 && index < NUM_QUANT_TBLS && cinfo_.quant_tbl_ptrs[index])
        cinfo_.quant_tbl_ptrs[index]->sent_table = sent ? TRUE : FALSE;
}

void IrsEncoderJpeg::suppress_huff_table(int index, bool sent)
{
    if (index < 0 || index >= NUM_HUFF_TBLS)
        return;
    if (cinfo_.dc_huff_tbl_ptrs[index])
        cinfo_.dc_huff_tbl_ptrs[index]->sent_table = sent ? TRUE : FALSE;
    if (cinfo_.ac_huff_tbl_ptrs[index])
        cinfo_.ac_huff_tbl_ptrs[index]->sent_table = sent ? TRUE : FALSE;
}

IgcSmartPointer<IgcBufBase> IrsEncoderJpeg::encode(IrsRasConst const& ras)
{
    if (!dst_)
        dst(0);
    IrsRasConst const r = pre_(IrsEnsureDecoded(ras, allocator_));
    encode_(r);
    post_();
    IgcSmartPointer<IgcBufBase> data = takeBuf();
    if (spec_.tables)
        spec_.tables = Fitted(spec_.tables);
    return data;
}

IrsRasConst IrsEncoderJpeg::pre_(IrsRasConst ras)
{
    IrsBuf const& store = IrsLoop_detail::Store(ras);
    IrsPixelType const pt = store.pixelType();
    // Only the types IrsBuf_Jpeg::AdjustPixelType leaves as they are; checked
    // first, so nothing is copied for a raster that cannot be encoded.
    if (pt != Irs::BW && pt != Irs::WB && pt != Irs::RGB && pt != Irs::CMYK)
        Irs::ThrowUnsupported("Unexpected IrsPixeltype", Where(857));
    // Rows are read straight from the store: every pixel must be there.
    if (!store.rdim().includes(IrsLoop_detail::Moved(ras.rect(), ras.offset())))
        Irs::ThrowUnsupported("IrsRas rect outside its buffer", Where(860));
    IgcXY const packed = IrsBuf::NormalIncs(pt, ras.rect());
    if (!store.isRaster() || store.incs().x != packed.x)
        ras = IrsEnsureIncs(ras, packed, allocator_);
    if (pt == Irs::CMYK && spec_.invertCmyk) {
        // A private copy: the caller's pixels stay as they are.
        IrsRas const copy = IrsCreateRaster(IrsSpec(pt, ras.rect(), ras.scale()), allocator_, IgcXY(0, 0));
        copy.copyFromRaw(ras);
        IrsJpeg_PhotoshopInvertCmyk(copy);
        ras = copy;
    }
    err_.trace_level = std::max(IgcDbgLevel - 6, 0);
    calc_(ras);
    if (spec_.fifthWord == 0)
        spec_.fifthWord = 1;
    if (spec_.progressive)
        jpeg_simple_progression(&cinfo_);
    jpeg_start_compress(&cinfo_, spec_.writeAllTables ? TRUE : FALSE);
    if (spec_.writeAllTables)
        IgcJpeg_InstallTableGrouping(&cinfo_);
    return ras;
}

void IrsEncoderJpeg::calc_(IrsRasConst const& ras)
{
    cinfo_.image_width = JDIMENSION(ras.rect().width());
    cinfo_.image_height = JDIMENSION(ras.rect().height());
    cinfo_.in_color_space = JCS_RGB;
    cinfo_.input_components = 3;
    jpeg_set_defaults(&cinfo_);
    IrsPixelType const pt = ras.bufRawConst()->pixelType();
    switch (pt.id()) {
    case Irs::BW:
    case Irs::WB:
        cinfo_.in_color_space = JCS_GRAYSCALE;
        cinfo_.input_components = 1;
        break;
    case Irs::RGB: break;
    case Irs::CMYK:
        cinfo_.in_color_space = JCS_CMYK;
        cinfo_.input_components = 4;
        break;
    default: Irs::ThrowUnsupported("Unexpected IrsPixeltype", Where(935));
    }
    jpeg_default_colorspace(&cinfo_);
    jpeg_set_quality(&cinfo_, spec_.quality, TRUE);
    if (!spec_.writeAllTables) {
        jpeg_suppress_tables(&cinfo_, TRUE);
        if (spec_.tables.isNull())
            makeTables_L(pt);
    }
    cinfo_.optimize_coding = spec_.writeAllTables ? TRUE : FALSE;
}

void IrsEncoderJpeg::makeTables_L(IrsPixelType const& pt)
{
    bool const rgb = pt == Irs::RGB;
    suppress_quant_table(0, false);
    suppress_huff_table(0, false);
    if (rgb) {
        suppress_quant_table(1, false);
        suppress_huff_table(1, false);
    }
    IgcSmartPointer<IgcJpegDstMem> const t(new IgcJpegDstMem(IgcBufSpec(1024, 8, allocator_)));
    t->attach(&cinfo_);
    jpeg_write_tables(&cinfo_);
    t->detach(&cinfo_);
    spec_.tables = t->takeBuffer();
    spec_.tables->freeze();
}

void IrsEncoderJpeg::encode_(IrsRasConst const& ras)
{
    IgcRect const r = ras.rect();
    if (r.isEmpty())
        return;
    IgcRect const inStore = IrsLoop_detail::Moved(r, ras.offset());
    IrsTAccessConst<IgcDtBit8Id> acc;
    acc.access(&IrsLoop_detail::Store(ras), inStore, inStore.mn());
    IgcUChar const* row = acc.ptr();
    std::ptrdiff_t const inc = acc.incs().y;
    // Several rows per call: libjpeg takes them a row group at a time.
    constexpr int Batch = 16;
    JSAMPROW rows[Batch];
    while (cinfo_.next_scanline < cinfo_.image_height) {
        JDIMENSION const n = std::min<JDIMENSION>(Batch, cinfo_.image_height - cinfo_.next_scanline);
        for (JDIMENSION i = 0; i < n; ++i, row += inc)
            rows[i] = const_cast<JSAMPROW>(row);
        jpeg_write_scanlines(&cinfo_, rows, n);
    }
    acc.unaccess();
}

void IrsEncoderJpeg::post_() { jpeg_finish_compress(&cinfo_); }

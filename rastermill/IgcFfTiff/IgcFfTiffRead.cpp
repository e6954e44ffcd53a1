// Tile reads: the decision tree, the direct read into the raster's own
// memory (synchronously or through the caller's request), colour-mapped
// tiles with their read receiver, and the reads that need a staging step:
// 1-bit samples, separate planes, extra samples, and JPEG tiles handed on
// still encoded.

#include "IgcFfTiff/IgcFfTiff.h"

#include "Igc/IgcException.h"
#include "IgcFf/IgcFfException.h"
#include "IgcIo/IgcIoDeviceFile.h"
#include "IgcIo/IgcIoException.h"
#include "IgcTiff/IgcTiffException.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsLoopDispatch.h"
#include "JpegFile/IrsBuf_Jpeg.h"
#include "JpegFile/IrsJpegCodec.h"

#include "IgcTiff/detail/IgcTiffIo_.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

#define IGC_FFTIFF_WHERE_AT(line) IgcWhere::CreateRaw("IgcFfTiff", line)
#define IGC_FFTIFF_WHERE IGC_FFTIFF_WHERE_AT(__LINE__)

namespace {

unsigned FirstBits(IgcTiffDir const* d) { return d->bitsPerSample_.count() ? d->bitsPerSample_[0] : 1; }

// Handles with fields the factories do not set.
class Handle_ : public IrsRas {
public:
    static IrsRas WithScale(IrsRas const& r, double scale)
    {
        Handle_ h(r);
        h.scale_ = scale;
        return h;
    }
    // The encoded JPEG stores are read-only by kind; the tile read hands
    // them on as the writable handle its callers take.
    static IrsRas FromConst(IrsRasConst const& c)
    {
        Handle_ h{IrsRas()};
        h.buf_ = c.bufConst();
        h.rect_ = c.rect();
        h.offset_ = c.offset();
        h.scale_ = c.scale();
        return h;
    }

private:
    explicit Handle_(IrsRas const& r) : IrsRas(r) {}
};

// Write access to a raster's whole rectangle as bytes: the first pixel and
// the byte increments. Stores without a sample access of their own (float
// and complex samples) are the packed standard stores this file makes, so
// their bytes are the byte store's.
class ByteWindow_ {
public:
    ByteWindow_(IrsRas const& ras, int hurlLine)
    {
        IrsBuf& b = IrsLoop_detail::Store(ras);
        IgcRect const r = IrsLoop_detail::Moved(ras.rect(), ras.offset());
        IrsPixelType const pt = b.pixelType();
        int const sampleBytes = pt.numComps() ? pt.bytes() / pt.numComps() : 1;
        dt_ = b.datatype();
        switch (dt_) {
        case IgcDtBit8Id:
            a8_.emplace(true);
            a8_->access(&b, r, r.mn());
            p_ = a8_->ptr();
            incs_ = a8_->incs();
            break;
        case IgcDtBit16Id:
            a16_.emplace(true);
            a16_->access(&b, r, r.mn());
            p_ = reinterpret_cast<unsigned char*>(a16_->ptr());
            incs_ = a16_->incs();
            break;
        case IgcDtDoubleId:
            aD_.emplace(true);
            aD_->access(&b, r, r.mn());
            p_ = reinterpret_cast<unsigned char*>(aD_->ptr());
            incs_ = aD_->incs();
            break;
        case IgcDtFloatId:
        case IgcDtComplexId: {
            IgcSmartPointer<IgcBufBase> const bytes = b.igcBuf();
            if (!bytes)
                IgcHurl__(IGC_FFTIFF_WHERE_AT(hurlLine));
            b.setHasContents();
            p_ = bytes->buf();
            incs_ = b.incs();
            break;
        }
        default:
            IgcHurl__(IGC_FFTIFF_WHERE_AT(hurlLine));
        }
        pixel_ = ptrdiff_t(incs_.x) * sampleBytes;
        row_ = ptrdiff_t(incs_.y) * sampleBytes;
    }
    ~ByteWindow_() = default;
    void release()
    {
        if (a8_)
            a8_->unaccess();
        if (a16_)
            a16_->unaccess();
        if (aD_)
            aD_->unaccess();
    }
    unsigned char* bytes() const noexcept { return p_; }
    // The bytes of the rows of the window (packed stores: the whole store).
    int size(int64_t rows) const
    {
        int64_t const n = rows * int64_t(row_);
        if (n > INT_MAX)
            IgcThrow(new IgcEx_Overflow(IgcWhere::CreateRaw("IgcFfTiff", __LINE__)));
        return int(n);
    }
    ptrdiff_t pixelBytes() const noexcept { return pixel_; }
    ptrdiff_t rowBytes() const noexcept { return row_; }

private:
    IgcDataTypeId dt_ = IgcDtBit8Id;
    std::optional<IrsTAccessR<IgcDtBit8Id>> a8_;
    std::optional<IrsTAccessR<IgcDtBit16Id>> a16_;
    std::optional<IrsTAccessR<IgcDtDoubleId>> aD_;
    unsigned char* p_ = nullptr;
    IgcXY incs_;
    ptrdiff_t pixel_ = 0, row_ = 0;
};

// Where the rows of a band begin inside its stored tile: the band's first
// row counted from the tile's top (bands of a tile always start at its left
// edge). Also right for samples narrower than a byte.
int BandOffset(IgcTiffDir const* d, int32_t y0)
{
    uint32_t const th = d->tileLength_.get();
    int64_t const o = th ? int64_t(uint32_t(y0) % th) * d->tileRowSize() : 0;
    if (o > INT_MAX)
        IgcThrow(new IgcEx_Overflow(IGC_FFTIFF_WHERE));
    return int(o);
}

int TileNumber(IgcTiffDir const* d, IgcRect const& r)
{
    int64_t const t = d->computeTile(unsigned(r.mn().x), unsigned(r.mn().y), 1, 0);
    return int(std::min<int64_t>(t, INT_MAX));
}

// Stored bytes of the rectangle's rows (from its first row) into buf.
void ReadRows(IgcTiffDir* d, IgcRect const& r, unsigned char* buf, int size, unsigned sample, int tile)
{
    if (d->isTiled())
        d->readTile(tile, buf, size, BandOffset(d, r.mn().y));
    else
        d->readSubStrip(r.mn().y, r.mx().y - 1, buf, size, sample);
}

int Len(int64_t n)
{
    if (n > INT_MAX)
        IgcThrow(new IgcEx_Overflow(IGC_FFTIFF_WHERE));
    return int(n);
}

// The 768 values of the receiver's colour map: what the directory holds,
// black beyond it.
IgcSmartPointer<IgcBufBase> ColorMapCopy(IgcTiffDir const* d)
{
    IgcSmartPointer<IgcBufBase> const m = IgcTiffIo_::NewBytes(3072);
    uint32_t v[768] = {};
    uint32_t const n = std::min<uint32_t>(d->colorMap_.count(), 768);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = d->colorMap_[i];
    std::memcpy(m->buf(), v, sizeof v);
    return m;
}

// Index raster x (8-bit indexes, one per byte) expanded through three
// tables of `stride` values into 3-byte pixels of dst.
template <class Value>
void ExpandIndexes(IrsRas const& index, IrsRas const& dst, Value const* t0, Value const* t1, Value const* t2)
{
    IgcRect const& r = dst.rect();
    if (r.isEmpty())
        return;
    IrsTAccessConst<IgcDtBit8Id> in;
    IrsBuf const& xb = IrsLoop_detail::Store(index);
    IgcRect const xr = IrsLoop_detail::Moved(index.rect(), index.offset());
    in.access(&xb, xr, xr.mn());
    ByteWindow_ out(dst, 0);
    for (int64_t y = 0; y < r.height(); ++y) {
        IgcUChar const* s = in.ptr() + ptrdiff_t(y) * in.incs().y;
        unsigned char* q = out.bytes() + ptrdiff_t(y) * out.rowBytes();
        for (int64_t x = 0; x < r.width(); ++x, s += in.incs().x, q += out.pixelBytes()) {
            unsigned const k = *s;
            q[0] = static_cast<unsigned char>(t0[k] >> 8);
            q[1] = static_cast<unsigned char>(t1[k] >> 8);
            q[2] = static_cast<unsigned char>(t2[k] >> 8);
        }
    }
    out.release();
    in.unaccess();
}

// A JPEG stream with the colour samples and one extra sample (an RGB image
// with alpha): its components are decoded as stored into `staging`, whose
// planes the colour raster and the alpha (a scratch plane when the image's
// alpha is not kept) were spliced out of.
void DecodeJpegWithExtra(IgcBufBase const* data, IgcBufBase const* tables, IrsRas& staging)
{
    IrsDecoderJpeg d(tables);
    d.src(data);
    d.decode(staging);
}

// Decodes such a stream once an asynchronous read has brought its bytes.
class JpegExtraReceiver_ : public IgcIoReceiver {
public:
    JpegExtraReceiver_(IgcSmartPointer<IgcBufBase> data, IgcSmartPointer<IgcBufBase> tables,
                       IrsRas const& staging) noexcept
        : data_(std::move(data)), tables_(std::move(tables)), staging_(staging)
    {
    }
    void notifyDone_(IgcIoRequest* request) override
    {
        if (request->state() != IgcIoRequest::CompletedSuccess)
            return;
        // On an I/O thread: posted, never thrown.
        try {
            DecodeJpegWithExtra(data_.get(), tables_.get(), staging_);
        } catch (IgcException* e) {
            IgcException::Post(e);
        }
    }
    void ioReceiverGrab_() override {}
    void ioReceiverDrop_() override { delete this; }

private:
    IgcSmartPointer<IgcBufBase> data_;
    IgcSmartPointer<IgcBufBase> tables_;
    IrsRas staging_;
};

}  // namespace

// ---- The read receiver.

IgcFfTiffReadReceiver::IgcFfTiffReadReceiver(IgcSmartPointer<IgcBufBase> cmap, IrsRas const& dst,
                                             IrsRas const& index) noexcept
    : cmap_(std::move(cmap)), dst_(dst), index_(index)
{
}

IgcFfTiffReadReceiver::~IgcFfTiffReadReceiver()
{
    index_ = IrsRas();
    dst_ = IrsRas();
    cmap_ = nullptr;
}

void IgcFfTiffReadReceiver::notifyDone_(IgcIoRequest* request)
{
    switch (request->state()) {
    case IgcIoRequest::CompletedSuccess: {
        uint32_t v[768];
        std::memcpy(v, cmap_->buf(), sizeof v);
        ExpandIndexes(index_, dst_, v, v + 256, v + 512);
        break;
    }
    case IgcIoRequest::CompletedFailure:
    case IgcIoRequest::Unused:
    case IgcIoRequest::Canceled:
    case IgcIoRequest::CanceledPending:
    case IgcIoRequest::CanceledIssued:
    case IgcIoRequest::CanceledCompleted:
        break;
    default:
        // On an I/O thread: posted, never thrown.
        IgcException::Post(new IgcIoEx_BadEnum(IgcWhere::CreateRaw("IgcFfTiff_I", 73)));
        break;
    }
}

// ---- The questions.

bool IgcFfTiff::tileIsCompressed(IgcPow2 s) const { return levelDir_(adjustScale(s))->compression_.get() != 1; }

bool IgcFfTiff::tileIsEncodedJpeg(IgcPow2 s) const
{
    IgcTiffDir* const d = levelDir_(adjustScale(s));
    // A stream with an extra sample is decoded by the read.
    return d->compression_.get() == 7 && !JpegHasExtra_(d);
}

bool IgcFfTiff::JpegHasExtra_(IgcTiffDir const* d)
{
    return extraSampleCount(d) == 1 && GetPixelTypeFromDir(d).numComps() + 1 == int(d->samplesPerPixel_.get());
}

bool IgcFfTiff::supportsIncrementalSave() const
{
    IgcTiffDir const* const d = tiff_ ? tiff_->dir(0, 0) : nullptr;
    return d && d->compression_.get() == 1 && FirstBits(d) != 4;
}

bool IgcFfTiff::supportsAsyncRead(IgcPow2 s) const
{
    IgcTiffDir const* const d = tiffDir(adjustScale(s));
    if (!d)
        return false;
    unsigned const c = d->compression_.get();
    if (c != 1 && c != 7)
        return false;
    if (d->planarConfig_.get() == 2)
        return false;
    unsigned const e = extraSampleCount(d);
    if (e > 1 || (e != 0 && !hasAlpha()))
        return false;
    if (FirstBits(d) < 8)
        return false;
    IgcSmartPointer<IgcFileRaw> const f = file_();
    return f && f->supportsAsyncRead();
}

bool IgcFfTiff::supportsAsyncWrite(IgcPow2 s) const
{
    IgcTiffDir const* const d = tiffDir(adjustScale(s));
    if (!d)
        return false;
    unsigned const c = d->compression_.get();
    if (c != 1 && c != 7)
        return false;
    // A strip request lands in the strip's reserved space, as uncompressed
    // rows at their place; a JPEG strip's stream has no reserved length.
    if (!d->isTiled() && (c != 1 || d->stripOffsets_.count() == 0 || d->stripOffsets_[0] == 0 ||
                          d->stripByteCounts_.count() == 0 || d->stripByteCounts_[0] == 0))
        return false;
    IgcSmartPointer<IgcFileRaw> const f = file_();
    return f && f->supportsAsyncWrite();
}

// ---- The reads.

IrsRas IgcFfTiff::tileRead(IgcUnitSquare const& tile, IgcPow2 s, IgcSmartPointer<IgcAllocator> allocator)
{
    return tileRead(tile, s, std::move(allocator), IgcSmartPointer<IgcFileRequest>());
}

IrsRas IgcFfTiff::tileRead(IgcUnitSquare const& tile, IgcPow2 s, IgcSmartPointer<IgcAllocator> allocator,
                           IgcSmartPointer<IgcFileRequest> const& request)
{
    IgcPow2 const level = adjustScale(s);
    IgcXY const t = tileDim__(level);
    int64_t const x0 = int64_t(tile.x) * t.x, y0 = int64_t(tile.y) * t.y;
    int64_t const x1 = x0 + t.x, y1 = y0 + t.y;
    if (x0 < 0 || y0 < 0 || x1 > INT32_MAX || y1 > INT32_MAX)
        IgcThrow(new IgcEx_Overflow(IGC_FFTIFF_WHERE));
    IgcRect const rect{IgcXY(int32_t(x0), int32_t(y0)), IgcXY(int32_t(x1), int32_t(y1))};
    IrsRas r = tileRead_(rect, level, std::move(allocator), request);
    if (!request && !r.bufRawConst()->isEncoded())
        r.matchPixelTypeInPlace(pixelType(), nullptr, nullptr);
    return Handle_::WithScale(r, s.value());
}

IrsRas IgcFfTiff::tileRead_(IgcRect const& rect, IgcPow2 s, IgcSmartPointer<IgcAllocator> allocator,
                            IgcSmartPointer<IgcFileRequest> const& request)
{
    IgcTiffDir* const d = levelDir_(s);
    IrsPixelType p = pixelType();
    if (p.datatype() == IgcDtBit8Id && p.group() == Irs::CG_RGB)
        p = IrsPixelType(Irs::RGB);
    if (d->compression_.get() == 7)
        return tileReadJpeg_(d, p, rect, s, allocator, request);

    IrsRas r = IrsCreateStandard(IrsSpec(p, rect, s.value()), allocator);
    if (d->planarConfig_.get() == 2) {
        tileReadSeparate_(d, r, request);
        return r;
    }
    if (FirstBits(d) == 1) {
        tileRead1Bit_(d, r, request);
        return r;
    }
    unsigned const e = extraSampleCount(d);
    bool const alpha = hasAlpha();
    if ((alpha && e > 1) || (!alpha && e != 0)) {
        tileReadExtraSamples_(d, r, request);
        return r;
    }

    // The direct read: the stored rows land in t, whose packed rows are the
    // stored ones, so nothing is copied afterwards.
    IrsRas t = r;
    if (alpha) {
        IrsRas const staging = IrsCreateStandard(IrsSpec(p.relatedGeneric(p.numComps() + 1), rect, s.value()),
                                                 r.bufRawConst()->allocator());
        staging.buf()->setHasContents();
        t = staging;
    }
    // A ColorMap counts only beside Photometric 3; the expansion writes three
    // bytes a pixel, so a palette level needs the 8-bit RGB read type (and
    // 4- or 8-bit indexes, which GetPixelTypeFromDir checks).
    bool const palette = d->colorMap_.isSet() && d->photometric_.get() == 3;
    unsigned const bits = FirstBits(d);
    if (palette && (GetPixelTypeFromDir(d).group() != Irs::CG_RGB || p != Irs::RGB))
        IgcThrow(new IgcEx_Unsupported("TIFF level of another pixel type than the image", IGC_FFTIFF_WHERE));
    if (palette) {
        // 4-bit indexes arrive packed, two to a byte: the rows of the index
        // raster are wide enough to hold them at its start.
        int32_t const w = int32_t(rect.width());
        IgcXY const incs = bits == 8 ? IgcXY(0, 0) : IgcXY(1, 2 * ((w + 1) / 2));
        t = IrsCreateRaster(IrsSpec(IrsPixelType(Irs::BW), rect, 1.0), r.bufRawConst()->allocator(), incs);
        if (request) {
            auto* const receiver = new IgcFfTiffReadReceiver(ColorMapCopy(d), r, t);
            try {
                request->addReceiver(receiver);
            } catch (...) {
                delete receiver;
                throw;
            }
        }
    } else if (alpha) {
        IrsRas a;
        if (doAlpha()) {
            r.alphaRasterize();
            a = r.alphaBuf();
        } else {
            a = IrsCreateStandard(IrsSpec(r.bufRawConst()->alphaPixelType(), rect, 1.0), nullptr);
        }
        t.spliceOut(&r, &a, nullptr, nullptr, nullptr);
    }

    ByteWindow_ window(t, 1510);
    int const tileNo = d->isTiled() ? TileNumber(d, rect) : 0;
    if (request) {
        IgcSmartPointer<IgcBufBase> const bytes = t.bufRawConst()->igcBuf();
        if (!bytes)
            IgcHurl__(IGC_FFTIFF_WHERE_AT(1527));
        request->init_(false, bytes.get(), nullptr, bytes->buf(), bytes->bytes());
        window.release();
        if (d->isTiled())
            d->readRawTile(tileNo, request, BandOffset(d, rect.mn().y));
        else
            d->readRawSubStrip(rect.mn().y, rect.mx().y - 1, request, 0);
        return r;
    }
    ReadRows(d, rect, window.bytes(), window.size(rect.height()), 0, tileNo);
    window.release();
    if (!palette)
        return r;

    // The synchronous expansion.
    uint32_t const n = 1u << bits;
    uint32_t const* const map = d->colorMap_.get(3 * n);
    if (!map)
        IgcThrow(new IgcEx_LogicError("TIFF colour map shorter than its entries", IGC_FFTIFF_WHERE));
    bool const bgr = pixelType() == Irs::BGR;
    if (bgr)
        r.mutatePun(IrsPixelType(Irs::BGR));
    uint32_t const* const t0 = bgr ? map + 2 * n : map;
    uint32_t const* const t2 = bgr ? map : map + 2 * n;
    if (bits == 8) {
        ExpandIndexes(t, r, t0, map + n, t2);
        return r;
    }
    int64_t const w = rect.width(), h = rect.height();
    // The directory reads have already put FillOrder 2 bytes into FillOrder
    // 1 (bits reversed, as libtiff does), so the high nibble always comes
    // first; taking the low one first then would reverse each index's bits.
    bool const msbFirst = true;
    IrsTAccessConst<IgcDtBit8Id> in;
    IrsBuf const& xb = IrsLoop_detail::Store(t);
    IgcRect const xr = IrsLoop_detail::Moved(t.rect(), t.offset());
    in.access(&xb, xr, xr.mn());
    ByteWindow_ out(r, 0);
    IgcUChar const* src = in.ptr();
    auto put = [&](unsigned char*& q, unsigned k) {
        q[0] = static_cast<unsigned char>(t0[k] >> 8);
        q[1] = static_cast<unsigned char>(map[n + k] >> 8);
        q[2] = static_cast<unsigned char>(t2[k] >> 8);
        q += out.pixelBytes();
    };
    for (int64_t y = 0; y < h; ++y) {
        unsigned char* q = out.bytes() + ptrdiff_t(y) * out.rowBytes();
        for (int64_t i = 0; i < w / 2; ++i) {
            unsigned const b = *src++;
            put(q, msbFirst ? b >> 4 : b & 15);
            put(q, msbFirst ? b & 15 : b >> 4);
        }
        if (w % 2) {
            unsigned const b = *src++;
            put(q, msbFirst ? b >> 4 : b & 15);
        }
    }
    out.release();
    in.unaccess();
    return r;
}

void IgcFfTiff::tileRead1Bit_(IgcTiffDir* dir, IrsRas& ras, IgcSmartPointer<IgcFileRequest> const&)
{
    IgcRect const& rect = ras.rect();
    int64_t const w = rect.width(), h = rect.height();
    // A 1-bit extra sample sits beside each grey bit: the rows hold
    // SamplesPerPixel bits a pixel, of which the first is the grey one.
    int64_t const spp = std::max<int64_t>(1, dir->samplesPerPixel());
    int64_t const rowBytes = (w * spp + 7) / 8;
    int const n = Len(h * rowBytes);
    IgcSmartPointer<IgcBufBase> const scratch = IgcTiffIo_::NewBytes(n);
    ReadRows(dir, rect, scratch->buf(), n, 0, dir->isTiled() ? TileNumber(dir, rect) : 0);
    ByteWindow_ out(ras, 0);
    unsigned char const* s = scratch->buf();
    for (int64_t y = 0; y < h; ++y, s += rowBytes) {
        unsigned char* q = out.bytes() + ptrdiff_t(y) * out.rowBytes();
        for (int64_t x = 0, b = 0; x < w; ++x, b += spp, q += out.pixelBytes())
            *q = (s[b / 8] >> (7 - b % 8)) & 1 ? 0xFF : 0x00;
    }
    out.release();
}

void IgcFfTiff::tileReadSeparate_(IgcTiffDir* dir, IrsRas& ras, IgcSmartPointer<IgcFileRequest> const&)
{
    IrsPixelType const p = IrsLoop_detail::Store(ras).pixelType();
    // One plane of the raster's own data type, reused for every plane.
    Irs::PixelTypeId q = Irs::BW;
    switch (p.datatype()) {
    case IgcDtBit16Id:
        q = Irs::BW16;
        break;
    case IgcDtFloatId:
        q = Irs::BWF;
        break;
    case IgcDtDoubleId:
        q = Irs::BWD;
        break;
    default:
        break;
    }
    IgcRect const& rect = ras.rect();
    IrsRas const plane = IrsCreateStandard(IrsSpec(IrsPixelType(q), rect, 1.0), nullptr);
    for (int i = 0; i < p.numComps(); ++i) {
        int const tileNo =
            dir->isTiled()
                ? int(std::min<int64_t>(dir->computeTile(unsigned(rect.mn().x), unsigned(rect.mn().y), 1, unsigned(i)),
                                        INT_MAX))
                : 0;
        ByteWindow_ window(plane, 0);
        ReadRows(dir, rect, window.bytes(), window.size(rect.height()), unsigned(i), tileNo);
        window.release();
        ras.copyPlane(i, plane, 0);
    }
}

void IgcFfTiff::tileReadExtraSamples_(IgcTiffDir* dir, IrsRas& ras, IgcSmartPointer<IgcFileRequest> const&)
{
    IrsPixelType const p = IrsLoop_detail::Store(ras).pixelType();
    unsigned const spp = dir->samplesPerPixel();
    unsigned const bits = FirstBits(dir);
    int const n = p.numComps();
    // The samples are as wide as the raster's: copied a sample at a time of
    // that width.
    int const sampleBytes = n ? p.bytes() / n : 1;
    IgcRect const& rect = ras.rect();
    int64_t const w = rect.width(), h = rect.height();
    int64_t const stored = int64_t(spp) * bits / 8;
    if (stored < int64_t(n) * sampleBytes)
        IgcThrow(new IgcFfEx_TiffBadSampleCount("", IGC_FFTIFF_WHERE));
    int const size = Len(w * h * stored);
    IgcSmartPointer<IgcBufBase> const scratch = IgcTiffIo_::NewBytes(size);
    ReadRows(dir, rect, scratch->buf(), size, 0, dir->isTiled() ? TileNumber(dir, rect) : 0);

    {
        ByteWindow_ out(ras, 0);
        unsigned char const* s = scratch->buf();
        for (int64_t y = 0; y < h; ++y) {
            unsigned char* q = out.bytes() + ptrdiff_t(y) * out.rowBytes();
            for (int64_t x = 0; x < w; ++x, s += stored, q += out.pixelBytes())
                std::memcpy(q, s, size_t(n) * size_t(sampleBytes));
        }
        out.release();
    }
    if (!hasAlpha())
        return;
    int alphaAt = -1;
    for (uint32_t i = 0; i < dir->extraSamples_.count(); ++i)
        if (dir->extraSamples_[i] <= 2) {
            alphaAt = n + int(i);
            break;
        }
    if (alphaAt < 0 || int64_t(alphaAt + 1) * sampleBytes > stored)
        return;
    ras.alphaRasterize();
    IrsRas const alpha = ras.alphaBuf();
    ByteWindow_ out(alpha, 0);
    unsigned char const* s = scratch->buf() + ptrdiff_t(alphaAt) * sampleBytes;
    for (int64_t y = 0; y < h; ++y) {
        unsigned char* q = out.bytes() + ptrdiff_t(y) * out.rowBytes();
        for (int64_t x = 0; x < w; ++x, s += stored, q += out.pixelBytes())
            std::memcpy(q, s, size_t(sampleBytes));
    }
    out.release();
}

IrsRas IgcFfTiff::tileReadJpeg_(IgcTiffDir* dir, IrsPixelType type, IgcRect const& rect, IgcPow2 s,
                                IgcSmartPointer<IgcAllocator>, IgcSmartPointer<IgcFileRequest> const& request)
{
    IgcSmartPointer<IgcBufBase> const tables = dir->jpegTables_.isSet() ? dir->jpegTables_.get() : nullptr;
    IgcRect r = rect;
    int64_t index = 0;
    uint32_t m = 0;
    if (dir->isTiled()) {
        dir->checkRead(true);
        index = dir->computeTile(unsigned(rect.mn().x), unsigned(rect.mn().y), 1, 0);
        if (index < 0 || index >= dir->numberOfTiles())
            IgcThrow(new IgcTiffEx_RangeError("Tile number", int(std::min<int64_t>(index, INT_MAX)),
                                              IGC_FFTIFF_WHERE));
        m = dir->tileByteCounts_[uint32_t(index)];
    } else {
        dir->checkRead(false);
        int64_t const last = std::min<int64_t>(rect.mx().y - 1, int64_t(dir->imageLength_.get()) - 1);
        r = IgcRect(rect.mn(), IgcXY(rect.mx().x, int32_t(std::max<int64_t>(last + 1, rect.mn().y))));
        index = dir->computeStrip(unsigned(rect.mn().y), 0);
        if (index < 0 || index >= dir->numberOfStrips())
            IgcThrow(new IgcTiffEx_RangeError("Strip number", int(std::min<int64_t>(index, INT_MAX)),
                                              IGC_FFTIFF_WHERE));
        m = dir->stripByteCounts_[uint32_t(index)];
    }
    // An empty stored tile or strip is no JPEG stream.
    if (m == 0)
        IgcThrow(new IgcFfEx_TiffBadTileSize(dir->tiff()->path(), IGC_FFTIFF_WHERE_AT(1222)));
    IgcSmartPointer<IgcBufBase> const k = IgcTiffIo_::NewBytes(Len(m));
    // Colour and one extra sample in the stream (ImageMagick's RGB with
    // alpha): decoded here, as the tags say, not left to a decoder that
    // would take four components for CMYK.
    IrsRas plain;
    IrsRas staging;
    bool const extra = JpegHasExtra_(dir);
    if (extra) {
        // As the uncompressed read lays it out: colour and alpha are planes
        // of one staging raster that holds the stream's components.
        plain = IrsCreateStandard(IrsSpec(type, r, s.value()), nullptr);
        staging = IrsCreateStandard(IrsSpec(type.relatedGeneric(type.numComps() + 1), r, s.value()),
                                    plain.bufRawConst()->allocator());
        staging.buf()->setHasContents();
        IrsRas a;
        if (hasAlpha() && doAlpha()) {
            plain.alphaRasterize();
            a = plain.alphaBuf();
        } else {
            a = IrsCreateStandard(IrsSpec(plain.bufRawConst()->alphaPixelType(), r, 1.0), nullptr);
        }
        staging.spliceOut(&plain, &a, nullptr, nullptr, nullptr);
    }
    if (request)
        request->init_(false, k.get(), nullptr, k->buf(), k->bytes());
    if (extra && request) {
        auto* const receiver = new JpegExtraReceiver_(k, tables, staging);
        try {
            request->addReceiver(receiver);
        } catch (...) {
            delete receiver;
            throw;
        }
    }
    if (dir->isTiled()) {
        if (request)
            dir->readRawTile(int(index), request, 0);
        else
            dir->readRawTile(int(index), k->buf(), k->bytes(), 0);
    } else {
        if (request)
            dir->readRawSubStrip(r.mn().y, r.mx().y - 1, request, 0);
        else
            dir->readRawSubStrip(r.mn().y, r.mx().y - 1, k->buf(), k->bytes(), 0);
    }
    k->freeze();
    if (extra) {
        if (!request)
            DecodeJpegWithExtra(k.get(), tables.get(), staging);
        return plain;
    }
    return Handle_::FromConst(IrsCreateEncodedJpeg(IrsSpec(type, r, s.value()), k.get(), tables.get(), false));
}

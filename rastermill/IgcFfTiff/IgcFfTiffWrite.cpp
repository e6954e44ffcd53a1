// Tile writes: the raster is brought into the form its level stores (tile
// size, the file's pixel layout, colour indexes, alpha as the last sample,
// 1-, 2- and 4-bit samples packed, or a JPEG stream) and written as one
// TIFF tile or strip, at once or as the caller's file request.

#include "IgcFfTiff/IgcFfTiff.h"

#include "Igc/IgcException.h"
#include "IgcIo/IgcIoDeviceFile.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsDerive.h"
#include "Irs/IrsLoopDispatch.h"
#include "JpegFile/IrsBuf_Jpeg.h"

#include "IgcTiff/detail/IgcTiffIo_.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#define IGC_FFTIFF_WHERE IgcWhere::CreateRaw("IgcFfTiff", __LINE__)

namespace {

unsigned FirstBits(IgcTiffDir const* d) { return d->bitsPerSample_.count() ? d->bitsPerSample_[0] : 1; }

int Len(int64_t n)
{
    if (n < 0 || n > INT_MAX)
        IgcThrow(new IgcEx_Overflow(IGC_FFTIFF_WHERE));
    return int(n);
}

// The raster's pixels over its rectangle as packed bytes: the store's own
// memory when its rows are packed, the store kept as the bytes' owner.
struct Bytes_ {
    unsigned char const* data = nullptr;
    int length = 0;
    IgcSmartPointerConst<IgcRefCount> owner;
};

Bytes_ PackedBytes(IrsRasConst const& ras)
{
    IrsBuf const& b = IrsLoop_detail::Store(ras);
    IgcRect const r = IrsLoop_detail::Moved(ras.rect(), ras.offset());
    IrsPixelType const pt = b.pixelType();
    int const sampleBytes = pt.numComps() ? pt.bytes() / pt.numComps() : 1;
    Bytes_ out;
    IgcXY incs;
    switch (b.datatype()) {
    case IgcDtBit8Id: {
        IrsTAccessConst<IgcDtBit8Id> a;
        a.access(&b, r, r.mn());
        out.data = a.ptr();
        incs = a.incs();
        a.unaccess();
        break;
    }
    case IgcDtBit16Id: {
        IrsTAccessConst<IgcDtBit16Id> a;
        a.access(&b, r, r.mn());
        out.data = reinterpret_cast<unsigned char const*>(a.ptr());
        incs = a.incs();
        a.unaccess();
        break;
    }
    case IgcDtDoubleId: {
        IrsTAccessConst<IgcDtDoubleId> a;
        a.access(&b, r, r.mn());
        out.data = reinterpret_cast<unsigned char const*>(a.ptr());
        incs = a.incs();
        a.unaccess();
        break;
    }
    case IgcDtFloatId:
    case IgcDtComplexId: {
        // Packed standard stores: their bytes are the byte store's.
        IgcSmartPointer<IgcBufBase> const bytes = b.igcBuf();
        if (!bytes)
            IgcHurl__(IGC_FFTIFF_WHERE);
        incs = b.incs();
        out.data = bytes->bufConst() + (int64_t(r.mn().y) * incs.y + int64_t(r.mn().x) * incs.x) * sampleBytes;
        break;
    }
    default:
        IgcThrow(new IgcEx_Unsupported("TIFF tile write of samples narrower than a byte", IGC_FFTIFF_WHERE));
    }
    out.length = Len(int64_t(r.height()) * incs.y * sampleBytes);
    out.owner = IgcSmartPointerConst<IgcRefCount>(&b);
    return out;
}

// 8-bit grey samples packed into 1, 2 or 4 bits, most significant first,
// every row starting on a byte, as BitsPerSample says.
IgcSmartPointer<IgcBufBase> PackBits(IrsRasConst const& ras, unsigned bits)
{
    IgcRect const& r = ras.rect();
    int64_t const w = r.width(), h = r.height();
    int64_t const rowBytes = (w * bits + 7) / 8;
    IgcSmartPointer<IgcBufBase> const out = IgcTiffIo_::NewBytes(Len(rowBytes * h));
    unsigned char* const o = out->buf();
    std::memset(o, 0, size_t(rowBytes * h));
    IrsBuf const& b = IrsLoop_detail::Store(ras);
    IgcRect const s = IrsLoop_detail::Moved(r, ras.offset());
    IrsTAccessConst<IgcDtBit8Id> a;
    a.access(&b, s, s.mn());
    unsigned const perByte = 8 / bits;
    for (int64_t y = 0; y < h; ++y) {
        IgcUChar const* p = a.ptr() + ptrdiff_t(y) * a.incs().y;
        unsigned char* q = o + y * rowBytes;
        for (int64_t x = 0; x < w; ++x, p += a.incs().x) {
            unsigned const v = unsigned(*p) >> (8 - bits);
            unsigned const shift = unsigned(8 - bits * (1 + unsigned(x % perByte)));
            q[x / perByte] = static_cast<unsigned char>(q[x / perByte] | (v << shift));
        }
    }
    a.unaccess();
    return out;
}

// The type a level's stored samples are made from: the file's own type,
// plain RGB for the 8-bit RGB group, 8-bit grey for packed grey samples.
IrsPixelType WriteType(IrsPixelType t, unsigned bits)
{
    if (t.datatype() == IgcDtBit8Id && t.group() == Irs::CG_RGB)
        return IrsPixelType(Irs::RGB);
    if (bits < 8) {
        switch (t.id()) {
        case Irs::WB1:
        case Irs::WB2:
        case Irs::WB4:
            return IrsPixelType(Irs::WB);
        case Irs::BW1:
        case Irs::BW2:
        case Irs::BW4:
            return IrsPixelType(Irs::BW);
        default:
            break;
        }
    }
    return t;
}

// The part of a converted tile that the source did not cover (beyond the
// level's right or bottom edge) repeats the last column and row: JPEG
// blocks across the edge then code no step, and other codecs see runs.
void ExtendEdges(IrsRas const& ras, IgcRect const& covered)
{
    IrsBuf& b = IrsLoop_detail::Store(ras);
    IgcRect const r = IrsLoop_detail::Moved(ras.rect(), ras.offset());
    IrsPixelType const pt = b.pixelType();
    int64_t const cw = std::min<int64_t>(covered.width(), r.width());
    int64_t const ch = std::min<int64_t>(covered.height(), r.height());
    if (cw <= 0 || ch <= 0 || (cw == r.width() && ch == r.height()))
        return;
    auto run = [&](auto& a, auto* p0, int sampleBytes) {
        a.access(&b, r, r.mn());
        auto* const base = reinterpret_cast<unsigned char*>(a.ptr());
        (void)p0;
        size_t const pixel = size_t(pt.bytes());
        ptrdiff_t const px = ptrdiff_t(a.incs().x) * sampleBytes, row = ptrdiff_t(a.incs().y) * sampleBytes;
        for (int64_t y = 0; y < ch; ++y) {
            unsigned char* const line = base + y * row;
            for (int64_t x = cw; x < r.width(); ++x)
                std::memcpy(line + x * px, line + (cw - 1) * px, pixel);
        }
        for (int64_t y = ch; y < r.height(); ++y)
            for (int64_t x = 0; x < r.width(); ++x)
                std::memcpy(base + y * row + x * px, base + (ch - 1) * row + x * px, pixel);
        a.unaccess();
    };
    int const sampleBytes = pt.numComps() ? pt.bytes() / pt.numComps() : 1;
    if (b.datatype() == IgcDtBit8Id) {
        IrsTAccessR<IgcDtBit8Id> a(true);
        run(a, static_cast<IgcUChar*>(nullptr), sampleBytes);
    } else if (b.datatype() == IgcDtBit16Id) {
        IrsTAccessR<IgcDtBit16Id> a(true);
        run(a, static_cast<IgcUShort*>(nullptr), sampleBytes);
    }
}

bool SameBytes(IgcBufBase const* a, IgcBufBase const* b)
{
    if (!a || !b)
        return a == b;
    return a->bytes() == b->bytes() && std::memcmp(a->bufConst(), b->bufConst(), size_t(a->bytes())) == 0;
}

}  // namespace

void IgcFfTiff::tileWrite(IrsRas const& ras, IgcSmartPointer<IgcFileRequest> request)
{
    tileWrite_(ras, std::move(request));
}

void IgcFfTiff::tileWrite_(IrsRas const& source, IgcSmartPointer<IgcFileRequest> request)
{
    // 1. Level, directory and tile.
    int const n = int(std::lround(std::log2(source.scale())));
    IgcPow2 const level = IgcPow2().n(treatAsPrimary_ ? n + maxScale_.n() : n);
    IgcTiffDir* const d = levelDir_(level);
    IgcXY const t = tileDim__(level);
    IgcXY const at = source.rect().mn();
    IgcRect const tile(at, IgcXY(at.x + t.x, at.y + t.y));
    unsigned const bits = FirstBits(d);
    bool const jpeg = d->compression_.get() == 7;

    // 2. The tile's size and the file's pixel layout.
    IrsRas ras = source;
    bool priv = false;
    IrsPixelType const have = source.bufRawConst()->pixelType();
    IrsPixelType const want = WriteType(pixelType(), bits);
    bool const encoded = source.bufRawConst()->isEncoded();
    // Encoded rasters go on as they are only into JPEG levels.
    if (source.rect() != tile || have != want || (encoded && !jpeg)) {
        IrsRas const c = IrsCreateStandard(IrsSpec(want, tile, source.scale()), source.bufRawConst()->allocator());
        c.convertFrom(encoded ? IrsEnsureDecoded(source, nullptr) : IrsRasConst(source), Irs::DitherNearest);
        ExtendEdges(c, IgcRect(at, source.rect().mx()));
        ras = c;
        priv = true;
    }

    // 3. JPEG levels: the tile is compressed once, here, and stored raw.
    if (jpeg) {
        IrsRasConst enc = ras;
        if (!IrsBuf_Jpeg::IsJpeg(ras)) {
            IrsEncoderSpecJpeg spec;
            spec.quality = tiff_->jpegCompressionQuality();
            spec.writeAllTables = tiff_->jpegTilesIncludeTables();
            spec.fifthWord = 1;
            IrsRasConst const plain = ras.bufRawConst()->isEncoded() ? IrsEnsureDecoded(ras, nullptr) : ras;
            enc = IrsCreateEncodedJpeg(plain, spec, ras.bufRawConst()->allocator());
        }
        if (!IrsBuf_Jpeg::IsJpeg(enc))
            IrsBuf_Jpeg::ThrowNotJpeg(IGC_FFTIFF_WHERE);
        auto const* const jb = static_cast<IrsBuf_Jpeg const*>(enc.bufRawConst());
        IgcSmartPointer<IgcBufBase> bytes;
        if (tiff_->jpegTilesIncludeTables() || !jb->tables()) {
            bytes = jb->tables() ? jb->dataWithTables(nullptr)
                                 : IgcSmartPointer<IgcBufBase>(const_cast<IgcBufBase*>(jb->data().get()));
        } else {
            // The first tile of a level defines its JPEGTables, set whole under
            // the directory's lock while other tiles are written at once. A
            // tile encoded with other tables goes as a complete stream: as an
            // abbreviated one it would decode with the level's tables.
            bool own;
            {
                IgcLocker<IgcMutex_Static__> const hold(d->lock());
                IgcSmartPointer<IgcBufBase> const held = d->jpegTables_.get();
                if (!held)
                    d->jpegTables_.set(jb->tables().get());
                own = !held || SameBytes(held.get(), jb->tables().get());
                d->publishJpegTables();
            }
            bytes = own ? IgcSmartPointer<IgcBufBase>(const_cast<IgcBufBase*>(jb->data().get()))
                        : jb->dataWithTables(nullptr);
        }
        tileWriteJpeg_(d, tile, bytes, std::move(request));
        return;
    }

    // 4. Other compressions: indexes, alpha, packed rows.
    IgcSmartPointer<IgcBufBase> packedBits;
    if (d->colorMap_.isSet()) {
        uint32_t const* const map = d->colorMap_.get(3u << std::min(bits, 16u));
        ras = convertToCmap(ras, map);
        priv = true;
    } else if (hasAlpha()) {
        IrsPixelType const pt = ras.bufRawConst()->pixelType();
        IrsRas colour = ras;
        Irs::ValueCase const vc = ras.bufRawConst()->alphaValueCase();
        if (vc != Irs::Raster && vc != Irs::RasterInv) {
            // Never the caller's store: it is only read.
            if (!priv) {
                IrsRas const copy = IrsCreateStandard(IrsSpec(pt, ras.rect(), ras.scale()), nullptr);
                copy.copyFrom(ras);
                colour = copy;
            }
            colour.alphaRasterize();
        }
        IrsRas const a = colour.alphaBuf();
        IrsRas const joined =
            IrsCreateRaster(IrsSpec(pt.relatedGeneric(pt.numComps() + 1), tile, ras.scale()), nullptr, IgcXY(0, 0));
        joined.spliceIn(&colour, &a, nullptr, nullptr, nullptr);
        ras = joined;
        priv = true;
    } else if (!ras.hasNormalIncs()) {
        IrsPixelType const pt = ras.bufRawConst()->pixelType();
        IrsRas const copy = IrsCreateRaster(IrsSpec(pt, ras.rect(), ras.scale()), nullptr, IgcXY(0, 0));
        copy.copyFrom(ras);
        ras = copy;
        priv = true;
    }
    if (bits < 8)
        packedBits = PackBits(ras, bits);
    Bytes_ bytes;
    if (packedBits) {
        bytes.data = packedBits->bufConst();
        bytes.length = packedBits->bytes();
        bytes.owner = IgcSmartPointerConst<IgcRefCount>(packedBits.get());
    } else {
        bytes = PackedBytes(ras);
    }
    (void)priv;

    // 5. Writing.
    auto* const data = const_cast<unsigned char*>(bytes.data);
    if (d->isTiled()) {
        int const index = int(std::min<int64_t>(d->computeTile(unsigned(at.x), unsigned(at.y), 1, 0), INT_MAX));
        if (request) {
            request->init_(true, bytes.owner.get(), nullptr, bytes.data, bytes.length);
            d->writeRawTile(index, request);
        } else {
            d->writeTile(index, data, bytes.length);
        }
        return;
    }
    int const row0 = at.y;
    if (request) {
        request->init_(true, bytes.owner.get(), nullptr, bytes.data, bytes.length);
        d->writeRawSubStrip(row0, tile.mx().y - 1, request, 0);
        return;
    }
    uint32_t const rps = IgcTiffIo_::RowsPerStrip(*d);
    if (uint32_t(row0) % rps == 0) {
        // The last strip holds only the image's rows.
        int64_t const rows = std::min<int64_t>(tile.height(), int64_t(d->imageLength_.get()) - row0);
        int64_t const rowBytes = tile.height() ? bytes.length / tile.height() : 0;
        int const strip = int(std::min<int64_t>(d->computeStrip(unsigned(row0), 0), INT_MAX));
        d->writeStrip(strip, data, Len(std::min<int64_t>(bytes.length, rows * rowBytes)));
    } else {
        int const last = std::min<int>(int(d->imageLength_.get()), tile.mx().y) - 1;
        d->writeRawSubStrip(row0, last, data, bytes.length, 0);
    }
}

void IgcFfTiff::tileWriteJpeg_(IgcTiffDir* dir, IgcRect const& tile, IgcSmartPointer<IgcBufBase> const& data,
                               IgcSmartPointer<IgcFileRequest> request)
{
    int const length = data->bytes();
    auto* const bytes = const_cast<unsigned char*>(data->bufConst());
    if (request)
        request->init_(true, data.get(), nullptr, data->bufConst(), length);
    IgcXY const at = tile.mn();
    if (dir->isTiled()) {
        int const index = int(std::min<int64_t>(dir->computeTile(unsigned(at.x), unsigned(at.y), 1, 0), INT_MAX));
        if (request)
            dir->writeRawTile(index, request);
        else
            dir->writeRawTile(index, bytes, length);
        return;
    }
    if (request) {
        dir->writeRawSubStrip(at.y, tile.mx().y - 1, request, 0);
        return;
    }
    if (uint32_t(at.y) % IgcTiffIo_::RowsPerStrip(*dir) == 0) {
        int const strip = int(std::min<int64_t>(dir->computeStrip(unsigned(at.y), 0), INT_MAX));
        dir->writeRawStrip(strip, bytes, length);
    } else {
        int const last = std::min<int>(int(dir->imageLength_.get()), tile.mx().y) - 1;
        dir->writeRawSubStrip(at.y, last, bytes, length, 0);
    }
}

// What the JPEG reader takes from Photoshop resources and EXIF data, and the
// thumbnails it offers: the EXIF one, the Photoshop one, or a reduced decode.

#include "JpegFile/IgcFfJpegDecompressor.h"

#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "IgcFf/IgcFfPhotoshopResourceContainers.h"
#include "IgcFf/IgcFfPhotoshopResourceReader.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcTiff/IgcTiff.h"
#include "Irs/IrsCreate.h"
#include "JpegFile/IgcExifDir.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

constinit IgcMutexNestable_Static IgcFfJpegDecompressor::ThumbnailLock_;

namespace {

// The resources are found by their signature, not by walking segments. The
// blocks overlap by three bytes and the tail is read too, so the first
// "8BIM" of the file is found wherever it lies; a block is large so that a
// file without one costs few reads.
constexpr int SearchBlock = 1 << 20;

int Find8Bim(IgcFileRaw& file)
{
    int64_t const n = file.length();
    std::vector<unsigned char> block(size_t(std::min<int64_t>(n, SearchBlock)));
    for (int64_t pos = 0; pos + 4 <= n; pos += SearchBlock - 3) {
        int const count = int(std::min<int64_t>(SearchBlock, n - pos));
        file.read(block.data(), count, unsigned(pos));
        for (unsigned char const* p = block.data(); p + 4 <= block.data() + count; ++p) {
            p = static_cast<unsigned char const*>(std::memchr(p, '8', size_t(block.data() + count - p)));
            if (!p || p + 4 > block.data() + count)
                break;
            if (std::memcmp(p, "8BIM", 4) == 0)
                return int(pos + (p - block.data()));
        }
        if (pos + count >= n)
            break;
    }
    return -1;
}

int RoundUp16(int v) { return (v + 15) / 16 * 16; }

// A handle's scale value is fixed when its store is made: the small
// thumbnail is copied into one that carries the wanted value.
IrsRas WithScale(IrsRas const& ras, double scale, IgcSmartPointer<IgcAllocator> alloc)
{
    if (!ras.hasBuf())
        return ras;
    IrsRas out = IrsCreateRaster(IrsSpec(ras.bufRawConst()->pixelType(), ras.rect(), scale), std::move(alloc),
                                 IgcXY(0, 0));
    out.copyFrom(ras);
    return out;
}

template <class T, class Item = IgcBagItemT_<T>>
void Put(IgcBag* bag, int key, T const& v)
{
    bag->set(new Item(key, v));
}

}  // namespace

int IgcFfJpegDecompressor::photoshopPosition_()
{
    if (photoshopPos_ == -2) {
        IgcSmartPointer<IgcFileRaw> const f = file_();
        photoshopPos_ = f.isNull() ? -1 : Find8Bim(*f);
    }
    return photoshopPos_;
}

// ---- Photoshop resources

void IgcFfJpegDecompressor::readPhotoshopResources()
{
    try {
        int const pos = photoshopPosition_();
        if (pos < 0)
            return;
        IgcSmartPointer<IgcFileRaw> const f = file_();
        IgcFfBinaryFilePhotoshopResourceReader reader(f, int(f->length()) - pos, pos);
        int const t = reader.offsetToThumbnail();
        if (t > 0) {
            photoshopThumbnailOffset_ = pos + t;
            photoshopThumbnailRgb_ = reader.thumbnailIsNew != 0;
        }
        if (IgcSmartPointer<IgcBufBase> const iptc = reader.iptcRecord(); !iptc.isNull())
            Put(bag_.get(), IGC_KEY_ID(IgcKey_PhotoshopIptcRecord), iptc);
        IgcXY const d = dim();
        reader.putPathKeys(bag_.get(), d.x, d.y);
    } catch (IgcException* e) {
        IgcAdopt(e);
    }
}

IgcFXY IgcFfJpegDecompressor::readPhotoshopResources_dpi()
{
    IgcSmartPointer<IgcFileRaw> const f = file_();
    if (f.isNull())
        return IgcFXY(0, 0);
    int const pos = photoshopPosition_();
    if (pos < 0)
        return IgcFXY(0, 0);
    IgcFfBinaryFilePhotoshopResourceReader reader(f, int(f->length()) - pos, pos);
    return reader.dpi();
}

// ---- EXIF

void IgcFfJpegDecompressor::FindExifSegment_(IgcFileRaw& file, int offset, int& at, int& length)
{
    at = -1;
    length = 0;
    int64_t const n = file.length();
    try {
        unsigned char b[14];
        file.read(b, 2, unsigned(offset));
        if (b[0] != 0xFF || b[1] != 0xD8)
            return;
        // Each segment is read once, forward: the walk ends within the file.
        for (int64_t pos = int64_t(offset) + 2; pos + 4 <= n && pos <= INT_MAX;) {
            file.read(b, 2, unsigned(pos));
            if (b[0] != 0xFF)
                return;
            unsigned const marker = b[1];
            if (marker == 0xFF) {  // fill byte
                ++pos;
                continue;
            }
            if (marker == 0xDA || marker == 0xD9)  // SOS, EOI: no more headers
                return;
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
                pos += 2;
                continue;
            }
            file.read(b + 2, 2, unsigned(pos + 2));
            int const len = (b[2] << 8) | b[3];
            if (len < 2)
                return;
            if (marker == 0xE1 && len >= 8 + 8 && pos + 14 <= n) {
                file.read(b + 4, 10, unsigned(pos + 4));
                if (std::memcmp(b + 4, "Exif\0\0", 6) == 0 &&
                    ((b[10] == 'I' && b[11] == 'I') || (b[10] == 'M' && b[11] == 'M'))) {
                    at = int(pos);
                    length = len;
                    return;
                }
            }
            pos += 2 + len;
        }
    } catch (IgcException* e) {
        IgcAdopt(e);
        at = -1;
        length = 0;
    }
}

void IgcFfJpegDecompressor::readExifThumbnail()
{
    IgcSmartPointer<IgcFileRaw> const f = file_();
    if (!exif_ || exifThumbnailFound_ || f.isNull() || exifSegment_ < 0)
        return;
    exifThumbnailOffset_ = -1;
    // The TIFF structure follows the APP1 marker, its length and
    // "Exif\0\0", and ends with the segment: nothing outside it is read
    // (image data or a trailer could pose as directories), and of its
    // directories only IFD0, IFD1 and the EXIF IFD.
    int const base = exifSegment_ + 10;
    int64_t const limit = std::max(exifSegmentLength_ - 8, 0);
    IgcSmartPointer<IgcTiff> const tiff = IgcTiff::CreateWindow(f, base, uint32_t(limit), 2);
    // The metadata does not depend on a thumbnail directory: a camera file
    // without one keeps its make and dates too.
    IgcTiffDir* const d0 = tiff->dir(0, 0);
    if (!d0)
        return;
    IgcTiffDir* const d1 = tiff->dir(1, 0);
    IgcBag* const bag = bag_.get();
    if (d0->orientation_.isSet())
        Put(bag, IGC_KEY_ID(IgcKey_JpegExifOrientation), int(d0->orientation_.get()));
    if (d0->dateTime_.isSet())
        Put(bag, IGC_KEY_ID(IgcKey_JpegExifDateTime), IgcString(d0->dateTime_.get()));
    if (d0->make_.isSet())
        Put(bag, IGC_KEY_ID(IgcKey_JpegExifMake), IgcString(d0->make_.get()));
    if (d0->model_.isSet())
        Put(bag, IGC_KEY_ID(IgcKey_JpegExifModel), IgcString(d0->model_.get()));
    if (d0->exifIFD_.isSet()) {
        IgcExifDir exif(f, base, int32_t(d0->exifIFD_.get()), tiff->isByteSwapped(), limit);
        exif.readDir();
        if (exif.dateTimeOriginal_.isSet())
            Put(bag, IGC_KEY_ID(IgcKey_JpegExifOriginalDateTime), IgcString(exif.dateTimeOriginal_.get()));
        if (exif.dateTimeDigitized_.isSet())
            Put(bag, IGC_KEY_ID(IgcKey_JpegExifDigitizedDateTime), IgcString(exif.dateTimeDigitized_.get()));
    }
    // The thumbnail lies inside the block; an offset beyond it would make
    // the image data or a wrapped position the thumbnail.
    if (d1 && d1->compression_.get() == 6 && d1->jpegIFOffset_.isSet() && d1->jpegIFByteCount_.isSet() &&
        int64_t(d1->jpegIFOffset_.get()) < limit) {
        exifThumbnailOffset_ = int(d1->jpegIFOffset_.get()) + base;
        exifThumbnailFound_ = true;
    }
}

// ---- Thumbnails

bool IgcFfJpegDecompressor::hasPhotoshopThumbnail() const { return photoshop_ && photoshopThumbnailOffset_ > 0; }

int IgcFfJpegDecompressor::offsetToExifThumbnail() const { return exifThumbnailFound_ ? exifThumbnailOffset_ : -1; }

bool IgcFfJpegDecompressor::hasExifThumbnail() const
{
    try {
        return exif_ && offsetToExifThumbnail() > 0;
    } catch (IgcException* e) {
        IgcAdopt(e);
        return false;
    }
}

IgcXY IgcFfJpegDecompressor::measure_(int offset, IgcXY& cache)
{
    IgcMutexLocker const lock(ThumbnailLock_);
    if (cache.x == 0 && cache.y == 0) {
        IgcSmartPointer<IgcBag> bag = IgcBag::Create(nullptr);
        bag->freeze();
        IgcFfJpegDecompressor thumb(file_(), bag, offset, IgcXY(0, 0));
        cache = thumb.dim();
    }
    return cache;
}

IgcXY IgcFfJpegDecompressor::exifThumbnailSize() { return measure_(offsetToExifThumbnail(), exifThumbnailSize_); }

IgcXY IgcFfJpegDecompressor::photoshopThumbnailSize()
{
    return measure_(photoshopThumbnailOffset_, photoshopThumbnailSize_);
}

IgcXY IgcFfJpegDecompressor::thumbnailSize(IgcXY want)
{
    if (exif_ && hasExifThumbnail() && IgcFfJpeg_ExifOrientation(bag_.get()) == 1)
        return exifThumbnailSize();
    if (photoshop_ && hasPhotoshopThumbnail())
        return photoshopThumbnailSize();
    IgcXY const d = dim();
    IgcXY cur((d.x + 1) / 2, (d.y + 1) / 2);
    if (cur.x < want.x || cur.y < want.y)
        return IgcXY(0, 0);
    for (int i = 0; i < 2; ++i) {
        IgcXY const next((cur.x + 1) / 2, (cur.y + 1) / 2);
        if (next.x < want.x && next.y < want.y)
            break;
        cur = next;
    }
    return cur;
}

IrsRas IgcFfJpegDecompressor::thumbnailRas(IgcXY const& want, IgcSmartPointer<IgcAllocator> alloc)
{
    IgcSmartPointer<IgcBag> bag = IgcBag::Create(nullptr);
    bag->freeze();
    double const outH = double(cinfo_.output_height), outW = double(cinfo_.output_width);
    if (exif_ && hasExifThumbnail() && IgcFfJpeg_ExifOrientation(bag_.get()) == 1) {
        IgcFfJpegDecompressor thumb(file_(), bag, offsetToExifThumbnail(), IgcXY(0, 0));
        IgcXY const t = thumb.dim();
        thumb.stripSize(RoundUp16(t.y));
        IrsRas ras = thumb.readStripRas(IgcSmartPointer<IgcAllocator>(), false);
        return WithScale(ras, std::min(t.y / outH, t.x / outW), IgcSmartPointer<IgcAllocator>());
    }
    if (photoshop_ && hasPhotoshopThumbnail()) {
        IgcFfJpegDecompressor thumb(file_(), bag, photoshopThumbnailOffset_, IgcXY(0, 0));
        jpeg_decompress_struct const& c = thumb.cinfo();
        thumb.stripSize(RoundUp16(int(c.output_height)));
        double const scale = std::min(c.output_height / outH, c.output_width / outW);
        IrsRas ras = thumb.readStripRas(alloc, !photoshopThumbnailRgb_);
        return WithScale(ras, scale, alloc);
    }
    IgcFfJpegDecompressor thumb(file_(), bag, 0, want);
    thumb.stripSize(RoundUp16(int(thumb.cinfo().output_height)));
    return thumb.readStripRas(std::move(alloc), false);
}

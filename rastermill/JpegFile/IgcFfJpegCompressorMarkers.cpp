// What the JPEG writer adds that libjpeg does not write: the Photoshop
// resources (APP13), the EXIF block with its thumbnail (APP1, a hand-built
// big-endian TIFF structure whatever the host), and the colour given to
// fully transparent pixels.

#include "JpegFile/IgcFfJpegCompressor.h"

#include "IgcFf/detail/IgcFfRowAccess_.h"
#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "Igc/IgcTime.h"
#include "IgcFf/IgcFfException.h"
#include "IgcMath/IgcMathBagItems.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds the extra segments of the JPEG writer and paints fully transparent pixels.
// writePhotoshopResources is called by init_ right after compression starts, while
// writeExifThumbnail waits for the first raster at the thumbnail scale and must still come before
// the first image row. Both work out the segment length first, refuse one that is too long before
// writing any of it, and send their bytes through writeBytes past libjpeg. The thumbnail is made
// by a second compressor that writes to memory. The offsets in the EXIF block are computed by
// hand, so entries, data and offsets have to be changed together.
IgcWhere const* Where(int line) { return IgcWhere::CreateRaw("IgcFfJpegCompressor", line); }

// A segment's length field counts itself and the content.
constexpr long long MaxSegmentLength = 65535;

// Big-endian bytes of the EXIF block.
class BigEndian {
public:
    // Only the low byte is kept, which is why u16 can pass its value unmasked.
    void u8(unsigned v) { b_.push_back((unsigned char)v); }
    void u16(unsigned v)
    {
        u8(v >> 8);
        u8(v);
    }
    void u32(uint32_t v)
    {
        u16(v >> 16);
        u16(v & 0xFFFF);
    }
    void bytes(void const* p, size_t n)
    {
        auto const* c = static_cast<unsigned char const*>(p);
        b_.insert(b_.end(), c, c + n);
    }
    // One IFD entry; a SHORT stands in the first two bytes of the value.
    void entry(unsigned tag, unsigned type, uint32_t count, uint32_t value)
    {
        u16(tag);
        u16(type);
        u32(count);
        // Big-endian values are left-aligned in the field: SHORT 6 must be 00 06 00 00. Written as
        // a 32-bit number it would be 00 00 00 06 and read back as 0.
        if (type == 3 && count == 1) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    }
    // Four single bytes just fill the value field, so they stand in the entry itself and need no
    // offset.
    void entryBytes(unsigned tag, unsigned type, char const (&v)[4])
    {
        u16(tag);
        u16(type);
        u32(4);
        bytes(v, 4);
    }
    void rational(uint32_t num, uint32_t den)
    {
        u32(num);
        u32(den);
    }
    size_t size() const noexcept { return b_.size(); }
    std::vector<unsigned char> const& data() const noexcept { return b_; }

private:
    std::vector<unsigned char> b_;
};

// A text and its terminating zero, padded to even length.
std::string EvenText(IgcString const& s)
{
    // A null text counts as empty. "ABC" takes 4 bytes with its zero; "AB" takes 3 and is padded
    // to 4, so that what follows stays on an even offset.
    std::string t = s.c_str() ? s.c_str() : "";
    t.push_back('\0');
    if (t.size() % 2)
        t.push_back('\0');
    return t;
}

// 19 characters of the bag's date or of now, and a zero byte.
std::string DateField(IgcBag const* bag, int key, std::string const& now)
{
    // A shorter text is filled up with zeros and a longer one is cut, so the field has 20 bytes
    // and ends in zero whatever the bag holds.
    std::string d(20, '\0');
    IgcBagItemT_<IgcString> const* const item = IgcBag::GetAs<IgcString>(bag, key);
    // The current time is used only when the item is missing; an item with an empty text gives a
    // field of zeros.
    std::string const text = item ? (item->value.c_str() ? item->value.c_str() : "") : now;
    std::memcpy(d.data(), text.data(), std::min<size_t>(19, text.size()));
    return d;
}

// The numerator of a fraction over 10000: 72 dpi gives 720000. The largest density init_ can set,
// 65535 per centimetre or about 166459 dpi, gives some 1.66 billion and still fits an int.
uint32_t Res(double v) { return uint32_t(int(v * 10000)); }

}  // namespace

// ---- APP13

void IgcFfJpegCompressor::writePhotoshopResources(IgcSmartPointer<IgcBag> const& bag)
{
    IgcBag const* const b = bag.get();
    IgcPath clip = IgcFf_ClipPath(b);
    IgcPath const embedded[5] = {IgcFf_EmbeddedPath1(b), IgcFf_EmbeddedPath2(b), IgcFf_EmbeddedPath3(b),
                                 IgcFf_EmbeddedPath4(b), IgcFf_EmbeddedPath5(b)};
    IgcBagItemT_<IgcFXY> const* const dpiItem = IgcBag::GetAs<IgcFXY>(b, IGC_KEY_ID(IgcKey_ImageDpi));
    bool anyPath = clip.len() != 0;
    for (IgcPath const& p : embedded)
        anyPath = anyPath || p.len() != 0;
    // A dpi item alone is enough for a segment, whatever its value; without it and without paths
    // nothing is written.
    if (!anyPath && !dpiItem)
        return;

    IgcFfJpegPhotoshopResourceWriter w(&cinfo_);
    if (anyPath) {
        // Paths are converted relative to the image size, so setDim must have run before, as it
        // has in init_.
        IgcXY const d = dim();
        IgcPath const converted = IgcFfPhotoshopResourceWriter::ConvertPathToPhotoshop(clip, d.x, d.y);
        IgcBagItemT_<double> const* const f = IgcBag::GetAs<double>(b, IGC_KEY_ID(IgcKey_ImageClipPathFlatness));
        if (converted.len() != 0 && f && f->value >= 0.2 && f->value <= 100)
            w.clipFlatness = f->value;
        w.clipPath = converted;
        for (int i = 0; i < 5; ++i)
            w.embeddedPaths[i] = IgcFfPhotoshopResourceWriter::ConvertPathToPhotoshop(embedded[i], d.x, d.y);
    }
    if (dpiItem)
        w.dpi = dpiItem->value;

    // The length stands ahead of the content, so the size is asked for before the resources are
    // written and has to agree with what writeResources then delivers.
    int const r = w.sizeofResources();
    // A longer segment would carry a wrapped length.
    if (r + 16LL > MaxSegmentLength)
        IgcThrow(new IgcFfEx_JpegUnsupported("Photoshop resources too large for one APP13 segment", Where(130)));
    // The 16 are the length field (2) and the identifier with its zero (14); the two marker bytes
    // do not count. For r = 100 the length is 116, stored as 00 74.
    unsigned char head[18] = {0xFF, 0xED, (unsigned char)((r + 16) >> 8), (unsigned char)(r + 16)};
    std::memcpy(head + 4, "Photoshop 3.0", 14);
    writeBytes(head, sizeof head);
    w.writeResources();
}

// ---- APP1

void IgcFfJpegCompressor::writeExifThumbnail(IrsRasConst const& raster)
{
    // One block, before the first image row: a second raster at the
    // thumbnail scale (every strip, at scale 1) would land in the data.
    if (exifWritten_ || cinfo_.next_scanline > 0)
        return;
    // Set before the work starts, so a failed attempt is not repeated by the next strip.
    exifWritten_ = true;
    IgcFXY dpi = this->dpi();
    // Without a known resolution the block states 72 dpi.
    if (dpi.x == 0 && dpi.y == 0)
        dpi = IgcFXY(72, 72);

    // Settings of the inner compressor: a 160 x 120 RGB image with chroma halved across and no
    // JFIF header.
    IgcSmartPointer<IgcBag> tb = IgcBag::Create(nullptr);
    tb->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), IgcXY(160, 120)));
    tb->set(new IgcBagItemT_<IrsPixelType>(IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(Irs::RGB)));
    tb->set(new IgcBagItemT_<bool>(IGC_KEY_ID(IgcKey_JpegWriteJfifHeader), false));
    tb->set(new IgcBagItemT_<bool>(IGC_KEY_ID(IgcKey_JpegSample2H1V), true));
    tb->freeze();
    IgcSmartPointer<IgcAllocator> alloc;
    if (raster.hasBuf())
        alloc = raster.bufRawConst()->allocator();
    IgcSmartPointer<IgcBufBase> thumb;
    {
        IgcFfJpegCompressor c(alloc, tb);
        IrsRasConst const t = ExifRas(raster);
        // A handle of scale 1 from the thumbnail's own top row.
        IrsRasConst h(t.bufConst());
        h.rect(IgcRect(t.rect().mn() + t.offset(), t.rect().mx() + t.offset()));
        h.pos(IgcXY(0, 0));
        // A strip that brings the last of the 120 rows also finishes the inner stream, so the
        // buffer is complete when it is fetched. The handle keeps it beyond the life of c.
        c.writeStrip(h);
        thumb = c.buf();
    }
    long long const tlen = thumb.isNull() ? 0 : thumb->count();

    std::string const make = EvenText(IgcFfJpeg_ExifMake(bag_.get()));
    std::string const model = EvenText(IgcFfJpeg_ExifModel(bag_.get()));
    uint32_t const m = uint32_t(make.size()), d = uint32_t(model.size());
    // 468 is the fixed part: 8 for the length field and the Exif identifier, 158 up to the texts,
    // and 302 for IFD1, the EXIF IFD and the Interoperability IFD. The texts and the thumbnail
    // come on top.
    long long const length = 468LL + m + d + tlen;
    if (length > MaxSegmentLength)
        IgcThrow(new IgcFfEx_JpegUnsupported("EXIF block too large for one APP1 segment", Where(180)));

    struct tm const t = IgcDate().struct_tm_Local();
    char nowText[64];
    std::snprintf(nowText, sizeof nowText, "%4d:%02d:%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    std::string const now = nowText;
    IgcBag const* const own = bag_.get();

    // Offsets count from the "MM" of the TIFF header. An IFD takes 2 + 12 * entries + 4 bytes.
    // IFD0 ends at 8 + 114 = 122, two fractions bring it to 138, the date to 158, then come the
    // texts. IFD1 takes 102 + 16 = 118 bytes, and the EXIF IFD 114 + 40 = 154, which makes interop
    // i1 + 272.
    uint32_t const i1 = 158 + m + d, e = i1 + 118, interop = i1 + 272;
    IgcXY const size = dim();
    double const s = raster.scale();
    BigEndian x;
    x.u8(0xFF);
    x.u8(0xE1);
    x.u16(unsigned(length));
    x.bytes("Exif\0\0", 6);
    // TIFF header and IFD0.
    x.bytes("MM", 2);
    x.u16(42);
    x.u32(8);
    // The count must equal the entries that follow, and TIFF wants them in ascending tag order. A
    // new entry moves each later offset by 12.
    x.u16(9);
    // The count includes the final zero but not the padding byte, whereas the offsets use the
    // padded length.
    x.entry(0x010F, 2, uint32_t(std::strlen(make.c_str()) + 1), 158);
    x.entry(0x0110, 2, uint32_t(std::strlen(model.c_str()) + 1), 158 + m);
    x.entry(0x0112, 3, 1, 1);
    x.entry(0x011A, 5, 1, 122);
    x.entry(0x011B, 5, 1, 130);
    x.entry(0x0128, 3, 1, 2);
    x.entry(0x0132, 2, 20, 138);
    x.entry(0x0213, 3, 1, 1);
    x.entry(0x8769, 4, 1, e);
    // The link to the next IFD, here the thumbnail's.
    x.u32(i1);
    // The data must follow in the order of the offsets given above: 122, 130, 138, 158 and 158 +
    // m.
    x.rational(Res(dpi.x), 10000);
    x.rational(Res(dpi.y), 10000);
    std::string const dateTime = DateField(own, IGC_KEY_ID(IgcKey_JpegExifDateTime), now);
    x.bytes(dateTime.data(), 20);
    x.bytes(make.data(), m);
    x.bytes(model.data(), d);
    // IFD1: the thumbnail.
    x.u16(8);
    x.entry(0x0103, 3, 1, 6);
    x.entry(0x0112, 3, 1, 1);
    x.entry(0x011A, 5, 1, i1 + 102);
    x.entry(0x011B, 5, 1, i1 + 110);
    x.entry(0x0128, 3, 1, 2);
    // The thumbnail lies behind the Interoperability IFD, which is 30 bytes long: i1 + 272 + 30 =
    // i1 + 302.
    x.entry(0x0201, 4, 1, i1 + 302);
    x.entry(0x0202, 4, 1, uint32_t(tlen));
    x.entry(0x8769, 4, 1, e);
    x.u32(0);
    // The thumbnail covers the same area with fewer pixels, so its resolution shrinks by the same
    // scale.
    x.rational(Res(s * dpi.x), 10000);
    x.rational(Res(s * dpi.y), 10000);
    // The EXIF IFD.
    x.u16(9);
    x.entryBytes(0x9000, 7, {'0', '2', '1', '0'});
    x.entry(0x9003, 2, 20, e + 114);
    x.entry(0x9004, 2, 20, e + 134);
    x.entryBytes(0x9101, 7, {1, 2, 3, 0});
    x.entryBytes(0xA000, 7, {'0', '1', '0', '0'});
    x.entry(0xA001, 3, 1, 1);
    // These are the dimensions of the main image, not of the thumbnail.
    x.entry(0xA002, 4, 1, uint32_t(size.x));
    x.entry(0xA003, 4, 1, uint32_t(size.y));
    x.entry(0xA005, 4, 1, interop);
    x.u32(0);
    std::string const original = DateField(own, IGC_KEY_ID(IgcKey_JpegExifOriginalDateTime), now);
    std::string const digitized = DateField(own, IGC_KEY_ID(IgcKey_JpegExifDigitizedDateTime), now);
    x.bytes(original.data(), 20);
    x.bytes(digitized.data(), 20);
    // The Interoperability IFD.
    x.u16(2);
    x.entryBytes(0x0001, 2, {'R', '9', '8', 0});
    x.entryBytes(0x0002, 7, {'0', '1', '0', '0'});
    x.u32(0);
    if (tlen > 0)
        x.bytes(thumb->bufConst(), size_t(tlen));
    writeBytes(x.data().data(), int(x.size()));
}

// ---- Transparency

void IgcFfJpegCompressor::setTransAreaToColor(IrsRasConst const& strip, int colour)
{
    if (!strip.hasBuf() || strip.rect().isEmpty())
        return;
    // A strip without alpha has no transparent pixels and stays as it is.
    IrsRasConst const alpha = strip.alphaBuf();
    if (!alpha.hasBuf())
        return;
    // The colour is packed as 0xRRGGBB: 0xFF8000 gives 255, 128 and 0.
    int const r = (colour >> 16) & 255, g = (colour >> 8) & 255, b = colour & 255;
    unsigned char fill[4] = {};
    int n = 0;
    switch (pixelType().id()) {
    case Irs::BW:
        // The weights 2, 4 and 1 add up to 7, so white stays 255; pure red becomes 510 / 7 = 72.
        fill[0] = (unsigned char)((2 * r + 4 * g + b) / 7);
        n = 1;
        break;
    case Irs::CMYK: {
        // Plain CMYK with half of the grey share as black.
        int const k = (255 - std::max({r, g, b})) / 2;
        fill[0] = (unsigned char)(255 - r - k);
        fill[1] = (unsigned char)(255 - g - k);
        fill[2] = (unsigned char)(255 - b - k);
        fill[3] = (unsigned char)k;
        n = 4;
        break;
    }
    default:
        fill[0] = (unsigned char)r;
        fill[1] = (unsigned char)g;
        fill[2] = (unsigned char)b;
        n = 3;
        break;
    }
    IrsPixelType const given = strip.bufRawConst()->pixelType();
    // The fill is made for the written type, but the strip may have smaller pixels; the limit
    // keeps the copy inside each pixel.
    int const bytes = std::min(n, Irs::BytesOf(given.id()));
    IgcRect const& rect = strip.rect();
    IgcFfRowAccess_<IgcDtBit8Id, true> px(strip, rect);
    IgcFfRowAccess_<IgcDtBit8Id, false> al(strip, rect, true);
    for (int y = rect.mn().y; y < rect.mx().y; ++y) {
        IgcUChar* p = px.row(y);
        IgcUChar const* a = al.row(y);
        // Pixels and alpha each advance by their own step. Only alpha 0 is painted over; partly
        // transparent pixels keep their colour.
        for (int64_t x = 0; x < rect.width(); ++x, p += px.incs().x, a += al.incs().x)
            if (*a == 0)
                std::memcpy(p, fill, size_t(bytes));
    }
    al.done();
    px.done();
}

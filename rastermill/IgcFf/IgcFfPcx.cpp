// PCX files: a 128-byte little-endian header, run-length coded scan lines of
// one or more planes, and an optional 256-colour palette trailer.

#include "IgcFf/IgcFfPcx.h"

#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "Igc/IgcNumeric.h"
#include "IgcFf/IgcFfException.h"
#include "IgcFf/detail/IgcFfRowAccess_.h"
#include "Irs/IrsCreateIndexed.h"

#include <algorithm>
#include <cstring>

using namespace IgcFfRows_;
using IrsLoop_detail::Store;

namespace {

constexpr int HeaderBytes = 128;

// Used only for the result of AdjustPixelType, which reports whether a request asked for more than
// 8 bits a channel.
bool IsSixteenBit(IrsPixelType t)
{
    return t == Irs::BW16 || t == Irs::WB16 || t == Irs::RGB16 || t == Irs::BGR16 || t == Irs::CMYK16;
}

// Codes are fetched a chunk at a time through the buffered reader, so a
// byte costs a load from memory instead of a call per byte.
class CodeSource {
public:
    // pos_ is the file offset of the next byte handed out, not of the next chunk to load. That is
    // what lets readStrip note where a row ends although the chunk already reaches further.
    CodeSource(IgcFfFileBuffered__& reader, int64_t pos) : reader_(reader), pos_(pos) {}
    unsigned char next()
    {
        if (at_ == have_) {
            int64_t const left = reader_.available() - pos_;
            // Past the end: let the reader raise its end-of-file failure.
            int const n = int(std::clamp<int64_t>(left, 1, int64_t(sizeof chunk_)));
            // pos_ equals the file offset right behind the used-up chunk here, since it moved one
            // step with each byte given out.
            reader_.read(chunk_, n, int(pos_));
            at_ = 0;
            have_ = n;
        }
        ++pos_;
        return chunk_[at_++];
    }
    int64_t pos() const { return pos_; }

private:
    IgcFfFileBuffered__& reader_;
    int64_t pos_;
    unsigned char chunk_[512];
    int at_ = 0;
    int have_ = 0;
};

// One decoded line of n bytes; a run that reaches the line end is cut there.
void DecodeLine(CodeSource& src, unsigned char* line, int n)
{
    int i = 0;
    // A run cut at the line end is dropped, not carried over, so a line can be decoded from its
    // own start offset without knowing the line before. The recorded row starts depend on this.
    while (i < n) {
        unsigned char c = src.next();
        int count = 1;
        // Two high bits set mark a count in the low six: C5 20 gives five bytes of 20. A count of
        // zero, from C0, uses up two input bytes and writes nothing, so the loop simply goes on.
        if (c >= 0xC0) {
            count = c & 0x3F;
            c = src.next();
        }
        int const take = std::min(count, n - i);
        std::memset(line + i, c, size_t(take));
        i += take;
    }
}

// The map as an RGB raster of n entries; every entry grey?
IrsRas MapOf(unsigned char const* rgb, int n, bool* grey)
{
    // The entries are stored as one row of n pixels, so the number of entries can later be read
    // back as the width of the raster.
    IrsRas map = Packed(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(n, 1)), {});
    WriteRow(map, 0, rgb, 3);
    bool g = true;
    for (int i = 0; i < n; ++i)
        g = g && rgb[3 * i] == rgb[3 * i + 1] && rgb[3 * i] == rgb[3 * i + 2];
    *grey = g;
    return map;
}

}  // namespace

bool IgcFfPcx::QuickFormatTest(IgcSmartPointer<IgcFileRaw> const& file)
{
    try {
        if (!file || file->length() <= 127)
            return false;
        unsigned char h[2];
        file->read(h, 2, 0);
        // Versions 0 and 2 to 5 pass, the same set that readHeader accepts, so a file refused here
        // for its version would not open either.
        return h[0] == 10 && h[1] != 1 && h[1] <= 5;
    } catch (IgcException* e) {
        // The exception arrives as a pointer, so a smart pointer takes it over; an unreadable file
        // then counts as not being PCX instead of failing the probe.
        IgcSmartPointerConst<IgcException> drop(e);
        return false;
    }
}

bool IgcFfPcx::AdjustPixelType(IrsPixelType& type)
{
    // Must be taken before type is overwritten. The result tells of 16-bit input only: an indexed
    // type is turned into RGB as well, yet gives false.
    bool const wide = IsSixteenBit(type);
    type = IrsPixelType(Irs::RGB);
    return wide;
}

IgcFfPcx::IgcFfPcx() = default;

IgcFfPcx::~IgcFfPcx()
{
    readColorMap_ = IrsRas();
    reader_ = nullptr;
}

void IgcFfPcx::open(IgcFileRaw* file, IgcBag const*)
{
    // Has to come first, as the buffered reader is built on rawFile_ and readHeader reads through
    // that reader.
    attach_(file);
    reader_ = IgcSmartPointer<IgcFfFileBuffered__>(new IgcFfFileBuffered__(rawFile_, 0, 1024));
    readHeader();
    dataStart_ = HeaderBytes;
    // One entry more than there are rows, because the end of row i is stored as the start of row i
    // + 1, also for the last row.
    rowStarts_.assign(size_t(dim().y) + 1, 0);
    rowStarts_[0] = dataStart_;
    freeze_();
}

void IgcFfPcx::readHeader()
{
    unsigned char h[HeaderBytes];
    reader_->read(h, HeaderBytes, 0);
    char const* const id = rawFile_->identifier();
    if (h[0] != 10)
        IgcThrow(new IgcFfEx_PcxCorrupt(id, IGC_WHERE));
    int const version = h[1];
    if (version == 1 || version > 5)
        IgcThrow(new IgcFfEx_PcxUnknownVersion(id, IGC_WHERE));
    // The corners are signed and inclusive: a left edge of 0 and a right edge of 639 make a width
    // of 640. Swapped corners give zero or less and are refused below.
    auto s16 = [&](int at) { return int(int16_t(Le16(h + at))); };
    int const width = s16(8) - s16(4) + 1;
    int const height = s16(10) - s16(6) + 1;
    if (width <= 0 || height <= 0)
        IgcThrow(new IgcFfEx_PcxBadRectangle(id, IGC_WHERE));
    bitsPerPixel_ = h[3];
    planes_ = h[65];
    bytesPerLine_ = Le16(h + 66);
    int const bits = bitsPerPixel_;
    int const planes = planes_;
    // Only these layouts have a conversion; a line too short for the width
    // would be read past its end.
    bool const known = (bits == 1 && planes >= 1 && planes <= 4) || (bits == 8 && (planes == 1 || planes == 3 || planes == 4)) ||
                       ((bits == 2 || bits == 4) && planes == 1);
    // The length counts for one plane. Ten pixels at 1 bit need ten bits, so one byte a line is
    // refused and two are enough.
    if (!known || int64_t(bytesPerLine_) * 8 < int64_t(width) * bits)
        IgcThrow(new IgcFfEx_PcxCorrupt(id, IGC_WHERE));

    setDim(IgcXY(width, height));
    setFileDepth(bits * planes);
    setFileFormat(FF_Pcx);
    setDpi(IgcFXY(s16(12), s16(14)));
    // Only a first setting: the colormap setters below replace it once they know whether the
    // entries are all grey, so they must run after it.
    setPixelType(IrsPixelType(planes == 1 ? Irs::BW : Irs::RGB));
    pixelBits_ = bits * planes;
    lineBytes_ = bytesPerLine_ * planes;
    bag_->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_PCXPaletteType), s16(68)));

    readColorMap_ = IrsRas();
    // Version 3 does not look at the header palette or the trailer but takes an even grey ramp. At
    // more than 8 bits a pixel there is no map at all, since the planes hold the colours
    // themselves.
    if (version == 3) {
        if (pixelBits_ <= 8)
            setFixedColormap(1 << pixelBits_);
    } else if (bits == 8 && planes == 1) {
        setVgaColormap();
    } else if ((bits == 1 && planes >= 3) || (bits == 4 && planes == 1)) {
        setEgaColormap(h + 16);
    } else if ((bits == 1 && planes == 2) || (bits == 2 && planes == 1)) {
        setCgaColormap(h + 16);
    }
    IrsRas const map = colorMapRas();
    if (map.hasBuf()) {
        // Decoding keeps the map in file order because convertLine_ looks it up with raw pixel
        // values. The reversed copy is only for callers; using it for decoding would swap entry 0
        // with the last one.
        readColorMap_ = map;
        // Published reversed: a file we wrote gives back its colours first.
        int const n = int(map.rect().width());
        std::vector<unsigned char> fwd(size_t(n) * 3), rev(size_t(n) * 3);
        ReadRow(map, 0, fwd.data(), 3);
        for (int i = 0; i < n; ++i)
            std::memcpy(&rev[size_t(i) * 3], &fwd[size_t(n - 1 - i) * 3], 3);
        IrsRas out = Packed(IrsPixelType(Irs::RGB), map.rect(), {});
        WriteRow(out, 0, rev.data(), 3);
        setColorMapRas(out);
    }
}

void IgcFfPcx::setFixedColormap(int n)
{
    // The ramp runs from black to white in equal steps: n = 4 gives 0, 85, 170, 255 and n = 2
    // gives 0 and 255. The test for n > 1 keeps the division away from zero.
    std::vector<unsigned char> rgb(size_t(n) * 3);
    for (int i = 0; i < n; ++i)
        std::memset(&rgb[size_t(i) * 3], n > 1 ? i * 255 / (n - 1) : 0, 3);
    bool grey;
    setColorMapRas(MapOf(rgb.data(), n, &grey));
    setPixelType(IrsPixelType(Irs::BW));
}

void IgcFfPcx::setVgaColormap()
{
    int64_t const length = reader_->available();
    // Header and trailer take 128 + 769 = 897 bytes, so 898 is the shortest file that has at least
    // one byte of line data between them.
    if (length < 898)
        return;
    unsigned char marker;
    reader_->read(&marker, 1, int(length - 769));
    // Without the marker no map is set and the pixel type stays BW, so convertLine_ copies the
    // 8-bit values as grey levels.
    if (marker != 12)
        return;
    unsigned char rgb[768];
    reader_->read(rgb, 768, int(length - 768));
    bool grey;
    setColorMapRas(MapOf(rgb, 256, &grey));
    setPixelType(IrsPixelType(grey ? Irs::BW : Irs::RGB));
}

void IgcFfPcx::setEgaColormap(unsigned char const* palette)
{
    bool grey;
    // Reads 48 bytes, 16 through 63 of the header. With three 1-bit planes the index is at most 7
    // and only the first eight entries are used.
    setColorMapRas(MapOf(palette, 16, &grey));
    setPixelType(IrsPixelType(grey ? Irs::BW : Irs::RGB));
}

void IgcFfPcx::setCgaColormap(unsigned char const* palette)
{
    bool grey;
    // Four entries take 12 bytes from the same place in the header, enough for an index of two
    // bits.
    setColorMapRas(MapOf(palette, 4, &grey));
    setPixelType(IrsPixelType(grey ? Irs::BW : Irs::RGB));
}

// Line bytes into output pixels of pixelType() (1 or 3 bytes each).
void IgcFfPcx::convertLine_(unsigned char const* line, unsigned char* out) const
{
    int const width = dim().x;
    bool const rgb = pixelType() == Irs::RGB;
    int const ob = rgb ? 3 : 1;
    // The leftmost pixel is the top bit of its byte, and the planes of a line lie bytesPerLine_
    // apart.
    auto bit = [&](int k, int plane) {
        return (line[plane * bytesPerLine_ + k / 8] >> (7 - k % 8)) & 1;
    };
    if (readColorMap_.hasBuf()) {
        // When the map is all grey the output takes one byte a pixel, and copying just the first
        // channel is enough because the three are equal.
        int const n = int(readColorMap_.rect().width());
        std::vector<unsigned char> map(size_t(n) * 3);
        ReadRow(readColorMap_, 0, map.data(), 3);
        for (int k = 0; k < width; ++k) {
            int z;
            if (packed_()) {
                // High bits come first: at 2 bits a pixel, pixel 5 starts at bit 10, so byte 1 is
                // shifted right by 8 - 2 - 2 = 4 and masked with 3.
                int64_t const at = int64_t(k) * bitsPerPixel_;
                z = (line[at / 8] >> (8 - bitsPerPixel_ - at % 8)) & ((1 << bitsPerPixel_) - 1);
            } else if (bitsPerPixel_ == 1) {
                z = 0;
                // Plane l supplies bit l of the index, so a pixel set in planes 0 and 2 has index
                // 5.
                for (int l = 0; l < planes_; ++l)
                    z |= bit(k, l) << l;
            } else {
                z = line[k];
            }
            // Maps hold 2^bits entries, so z is always inside.
            std::memcpy(out + size_t(k) * ob, &map[size_t(z) * 3], size_t(ob));
        }
        return;
    }
    // Without a map the values are the picture: one bit becomes 0 or 255, one 8-bit plane is grey,
    // and three or four 8-bit planes are interleaved to RGB. A fourth plane is decoded with the
    // line but not used.
    if (pixelBits_ == 1) {
        for (int k = 0; k < width; ++k)
            out[k] = bit(k, 0) ? 255 : 0;
    } else if (!rgb) {
        std::memcpy(out, line, size_t(width));
    } else {
        for (int k = 0; k < width; ++k)
            for (int c = 0; c < 3; ++c)
                out[size_t(k) * 3 + c] = line[c * bytesPerLine_ + k];
    }
}

IrsRas IgcFfPcx::readStrip(IgcExtent rows, IgcSmartPointer<IgcAllocator> allocator)
{
    int const height = dim().y;
    // Rows outside the picture are cut off, and an extent wholly outside gives a raster without
    // rows. The result keeps picture coordinates, so its first row is mn and not 0.
    int const mx = std::min(rows.mx(), height);
    int const mn = std::clamp(rows.mn(), 0, std::max(mx, 0));
    // Reading moves shared state, the buffered reader, rowStarts_ and the known range, so strips
    // are decoded one at a time.
    std::lock_guard<std::recursive_mutex> hold(stripLock_);
    IrsPixelType const type = pixelType();
    IrsRas out = Packed(type, IgcRect(IgcXY(0, mn), IgcXY(dim().x, std::max(mn, mx))), std::move(allocator));
    std::vector<unsigned char> line(static_cast<size_t>(lineBytes_));
    std::vector<unsigned char> pixels(size_t(dim().x) * size_t(PixelBytes(type)));
    // Rows [knownFirst_, knownEnd_) have their ends recorded, and knownFirst_
    // is 0 once any strip was read: start at the nearest recorded row start
    // at or above the strip, so a bottom-up read stays linear.
    int const first = knownFirst_ == 0 ? std::min(mn, knownEnd_) : 0;
    CodeSource src(*reader_, rowStarts_[size_t(first)]);
    // Rows above mn are decoded only to find where they end. With rows 0 to 9 known, a request for
    // 20 to 29 starts at row 10 and passes ten rows without converting them.
    for (int i = first; i < mx; ++i) {
        DecodeLine(src, line.data(), lineBytes_);
        if (!(knownFirst_ <= i && i < knownEnd_))
            rowStarts_[size_t(i) + 1] = src.pos();
        if (i >= mn) {
            convertLine_(line.data(), pixels.data());
            WriteRow(out, i, pixels.data(), PixelBytes(type));
        }
    }
    // Set only after the whole loop: if decoding throws, the range does not claim rows whose ends
    // were never recorded, and the next call decodes them again.
    knownFirst_ = 0;
    knownEnd_ = std::max(knownEnd_, mx);
    return out;
}

// ---- Writing.

void IgcFfPcx::create(IgcFileRaw* file, IgcBag const* request)
{
    IgcFXY const dpi = IgcFf_Dpi_(request);
    IrsPixelType type = IgcFf_PixelType_(request);
    IgcXY const size = IgcFf_Dim_(request);
    // The file is always written from RGB, whatever type was asked for. A colour map does not
    // change pixelType(); it only makes writeStrip store indexes.
    AdjustPixelType(type);
    setPixelType(type);
    setDim(size);
    setDpi(dpi);
    setFileDepth(24);
    setFileFormat(FF_Pcx);

    IrsRas const given = IgcFf_ColorMap_(request);
    if (given.hasBuf() && given.rect().width() >= 1) {
        // A converted copy: the caller's map belongs to its bag.
        IrsRasConst const rgb = given.matchPixelType(IrsPixelType(Irs::RGB), {}, {});
        int const n = int(std::min<int64_t>(rgb.rect().width(), 256));
        std::vector<unsigned char> in(size_t(rgb.rect().width()) * 3);
        ReadRow(rgb, rgb.rect().mn().y, in.data(), 3);
        // Undoes the reversal made when a map is published: entry k goes to slot 255 - k. A map of
        // 16 colours fills slots 255 down to 240 and leaves the others black.
        std::vector<unsigned char> out(256 * 3, 0);
        for (int k = 0; k < n; ++k)
            std::memcpy(&out[size_t(255 - k) * 3], &in[size_t(k) * 3], 3);
        IrsRas map = Packed(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(256, 1)), {});
        WriteRow(map, 0, out.data(), 3);
        setColorMapRas(map);
    }
    IgcBagItemT_<int> const* const pal = IgcBag::GetAs<int>(request, IGC_KEY_ID(IgcKey_PCXPaletteType));
    bag_->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_PCXPaletteType), pal ? pal->value : 1));

    attach_(file);
    // Writes from the stored size, dpi, map and palette type, so all of them must be set by now.
    dataStart_ = writeHeader(0);
    // -1 marks a row whose place in the file is not known yet. At first only row 0 can be written.
    rowStarts_.assign(size_t(std::max(size.y, 0)) + 1, -1);
    rowStarts_[0] = dataStart_;
    freeze_();
}

int IgcFfPcx::writeHeader(int offset)
{
    // Everything not set below stays zero, among it the upper left corner, which is why the lower
    // right one is the size minus one.
    unsigned char h[HeaderBytes] = {};
    bool const mapped = colorMapRas().hasBuf();
    IgcXY const size = dim();
    IgcFXY const dpi = this->dpi();
    IgcBagItemT_<int> const* const pal = IgcBag::GetAs<int>(bag_.get(), IGC_KEY_ID(IgcKey_PCXPaletteType));
    h[0] = 10;
    h[1] = 5;
    h[2] = 1;
    h[3] = 8;
    PutLe16(h + 8, size.x - 1);
    PutLe16(h + 10, size.y - 1);
    PutLe16(h + 12, int(IgcRound(dpi.x)));
    PutLe16(h + 14, int(IgcRound(dpi.y)));
    h[65] = mapped ? 1 : 3;
    // Each plane takes one byte a pixel, so the line length equals the width.
    PutLe16(h + 66, size.x);
    PutLe16(h + 68, (pal && pal->value == 2 && mapped) ? 2 : 1);
    rawFile_->write(h, HeaderBytes, unsigned(offset));
    return HeaderBytes;
}

void IgcFfPcx::writeStrip(IrsRas const& raster)
{
    IgcRect const r = raster.rect();
    int const y0 = r.mn().y;
    // Must precede the check below: a strip without rows may carry any y, which could lie outside
    // rowStarts_.
    if (r.isEmpty())
        return;
    // A start is known for row 0 and for the row right after a written one, so a strip that leaves
    // a gap is refused.
    if (y0 < 0 || r.mx().y > dim().y || rowStarts_[size_t(y0)] < 0)
        IgcThrow(new IgcEx_LogicError("Pcx strips are written in order from the top", IGC_WHERE));
    int64_t g = rowStarts_[size_t(y0)];
    IrsRas const map = colorMapRas();
    IrsRasConst src;
    int p;
    if (map.hasBuf()) {
        // Palette matching takes 8-bit RGB and indexed sources only.
        IrsPixelType const given = Store(raster).pixelType();
        IrsRas const matched = given.isIndexed() || given == Irs::RGB
                                   ? raster
                                   : raster.matchPixelType(IrsPixelType(Irs::RGB), {}, {});
        IrsRas idx = IrsCreateIndexed(IrsSpec(IrsPixelType(Irs::Index), r, 1.0), map, {});
        idx.convertFrom(matched, Irs::DitherNearest);
        src = idx;
        p = 1;
    } else {
        src = Store(raster).pixelType() == Irs::RGB && Store(raster).hasNormalIncs() ? IrsRasConst(raster)
                                              : IrsRasConst(raster.matchPixelType(IrsPixelType(Irs::RGB), {}, {}));
        p = 3;
    }
    int const width = int(r.width());
    std::vector<unsigned char> row(size_t(width) * size_t(p));
    // The worst case is a row of single bytes of C0 or more, each taking two codes, hence twice
    // the raw size.
    std::vector<unsigned char> code(size_t(width) * size_t(p) * 2);
    for (int y = y0; y < r.mx().y; ++y) {
        ReadRow(src, y, row.data(), p);
        size_t n = 0;
        // Pixels are interleaved in row but stored plane by plane. Starting x afresh for each
        // channel keeps a run from crossing into the next plane.
        for (int q = 0; q < p; ++q) {
            int x = 0;
            while (x < width) {
                unsigned char const v = row[size_t(x) * p + q];
                int run = 1;
                // A count has six bits, so 100 equal bytes become runs of 63 and 37.
                while (x + run < width && run < 63 && row[size_t(x + run) * p + q] == v)
                    ++run;
                // A single byte below C0 stands for itself. A larger one would be read as a count,
                // so it needs a run of one in front: a lone C1 is written as C1 C1.
                if (run > 1 || v >= 0xC0)
                    code[n++] = (unsigned char)(0xC0 | run);
                code[n++] = v;
                x += run;
            }
        }
        rawFile_->write(code.data(), int(n), unsigned(g));
        g += int64_t(n);
        rowStarts_[size_t(y) + 1] = g;
    }
    if (map.hasBuf()) {
        // Rewritten after every strip, so the finished file ends with it.
        unsigned char trailer[769] = {12};
        ReadRow(map, 0, trailer + 1, 3);
        // g is not moved past the trailer, so the next strip, starting at the recorded row end,
        // overwrites it.
        rawFile_->write(trailer, 769, unsigned(g));
    }
}

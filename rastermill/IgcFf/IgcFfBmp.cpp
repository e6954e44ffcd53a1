// BMP reading and writing (run-length decoding is in IgcFfBmpRle.cpp).

#include "IgcFf/IgcFfBmp.h"

#include "IgcFf/detail/IgcFfRowAccess_.h"

#include "Igc/IgcKey.h"
#include "Igc/IgcNumeric.h"
#include "IgcFf/IgcFfException.h"
#include "IgcIo/IgcIoException.h"
#include "Irs/IrsConfig.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsDerive.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

using enum Irs::PixelTypeId;
using enum Irs::ColorGroup;
using enum Irs::CompSemantics;

namespace {

// BMP stores pixels per metre. Reading 2835 gives 2835 / 39.37 = 72.01 dpi, and writing 72 dpi
// gives 2834.6, rounded to 2835.
constexpr double InchesPerMetre = 39.37007874015748;

// Serialises the table building in fillTransMap. It is shared by all objects, so two files
// building their tables wait for each other.
IgcMutexNestable_Static transMut_;

uint16_t Le16(uint8_t const* p) { return uint16_t(p[0] | p[1] << 8); }
// Built byte by byte, so host byte order and alignment do not matter. The casts come before the
// shifts because a byte promoted to int could be shifted into the sign bit.
uint32_t Le32(uint8_t const* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The format must hold exactly one conversion, for a long long. Text beyond 95 characters is cut.
[[noreturn]] void Unsupported(char const* fmt, long long v, IgcWhere const* where)
{
    char text[96];
    std::snprintf(text, sizeof text, fmt, v);
    IgcThrow(new IgcFfBmpEx_Unsupported(text, where));
}

// Rows are padded to whole 32-bit words: 10 pixels of 24 bits give (240 + 31) / 32 * 4 = 32 bytes,
// though 30 would hold them.
int64_t RowBytes(int64_t width, int depth) { return (width * depth + 31) / 32 * 4; }

// A read that must lie inside 32-bit file offsets; one beyond them is past
// the end of any file this layer can open.
void ReadAt(IgcFileRaw* f, void* dst, int64_t size, int64_t offset)
{
    // Checked in 64 bits before the casts below, which could otherwise wrap a large offset round
    // to a readable but wrong place.
    if (offset < 0 || size < 0 || offset + size > int64_t(UINT32_MAX) || size > INT_MAX)
        IgcThrow(new IgcIoEx_Unexpected_EndOfFile(f->identifier(), IGC_WHERE));
    f->read(dst, int(size), unsigned(offset));
}

}  // namespace

// The row lock is set up by hand here and must be torn down by hand in the destructor. The
// compression goes into the bag too, so the property exists before a file is read.
IgcFfBmp::IgcFfBmp()
{
    rowLock_.initNonStatic();
    bag_->set(new IgcBagItemT_<int>(IGC_KEY_ID(IgcKey_BmpCompression), compression_));
}

IgcFfBmp::~IgcFfBmp() { rowLock_.uninitNonStatic(); }

// An IgcException during the read counts as no match, so a file can be probed without handling
// errors.
bool IgcFfBmp::QuickFormatTest(IgcSmartPointer<IgcFileRaw> const& file)
{
    try {
        char sig[2];
        file->read(sig, 2, 0);
        return sig[0] == 'B' && sig[1] == 'M';
    } catch (IgcException* e) {
        IgcAdopt(e);
        return false;
    }
}

// Always overwrites the type with BGR or BGRx. False means the type was one of the listed layouts,
// so xRGB becomes BGRx with false; true means it fell back to BGR. The premultiplied and plain
// forms of a type are folded together first, so each needs only one case.
bool IgcFfBmp::AdjustPixelType(IrsPixelType& type)
{
    IrsPixelType t = type;
    if (!t.isPremul())
        t.swapPremul();
    switch (t.id()) {
    case RGB:
    case BGR:
        type = IrsPixelType(BGR);
        return false;
    case xRGB:
    case xBGR:
    case BGRx:
        type = IrsPixelType(BGRx);
        return false;
    default:
        type = IrsPixelType(BGR);
        return true;
    }
}

int IgcFfBmp::readHeaders()
{
    IgcFileRaw* const f = rawFile_.get();
    uint8_t fh[14];
    f->read(fh, 14, 0);
    // The header size first: a core-header file may be shorter than 54 bytes.
    uint8_t ih[40] = {};
    // Offset 14 is where the info header starts. The later reads continue at 18 into ih + 4, so
    // positions in ih match positions in that header.
    f->read(ih, 4, 14);
    uint32_t const size = Le32(ih);
    IgcFfBmpWin32Header h;
    h.size = size;
    // The short header has 16-bit dimensions and no compression, resolution or colour count; those
    // fields keep the defaults of the structure. Its palette entries are 3 bytes, which open
    // learns from coreHeader_.
    if (size <= 12) {
        coreHeader_ = true;
        f->read(ih + 4, 8, 18);
        h.width = int16_t(Le16(ih + 4));
        h.height = int16_t(Le16(ih + 6));
        h.planes = Le16(ih + 8);
        h.bitCount = Le16(ih + 10);
    } else {
        f->read(ih + 4, 36, 18);
        h.width = int32_t(Le32(ih + 4));
        h.height = int32_t(Le32(ih + 8));
        h.planes = Le16(ih + 12);
        h.bitCount = Le16(ih + 14);
        h.compression = Le32(ih + 16);
        h.sizeImage = Le32(ih + 20);
        h.xPelsPerMeter = Le32(ih + 24);
        h.yPelsPerMeter = Le32(ih + 28);
        h.clrUsed = Le32(ih + 32);
        h.clrImportant = Le32(ih + 36);
    }
    char const* const id = f->identifier();
    if (h.planes > 1)
        Unsupported("Windows BMP bitplanes (%lld)", h.planes, IGC_WHERE);
    // INT_MIN has no magnitude.
    if (h.width <= 0 || h.height == 0 || h.height == INT_MIN)
        IgcThrow(new IgcFfBmpEx_FileCorrupt(id, IGC_WHERE));
    compression_ = int32_t(h.compression);
    // Recorded before the check below, so the bag shows the value even when it is refused.
    bag_->set(new IgcBagItemT_<int>(IGC_KEY_ID(IgcKey_BmpCompression), compression_));
    if (h.compression > 3)
        IgcThrow(new IgcFfBmpEx_Unsupported("Windows BMP compression: Unknown", IGC_WHERE));
    int const depth = h.planes * h.bitCount;
    // Keeps a row's byte count within int. A depth of 0 gets through here and is refused by open.
    if (depth > 0 && RowBytes(h.width, depth) > INT_MAX)
        IgcThrow(new IgcFfBmpEx_FileCorrupt(id, IGC_WHERE));
    // The sign of the height gives only the row order: -480 means 480 rows stored top to bottom,
    // with bottomToTop_ false.
    setDim(IgcXY(h.width, h.height < 0 ? -h.height : h.height));
    setFileDepth(depth);
    xPelsPerMeter_ = h.xPelsPerMeter;
    yPelsPerMeter_ = h.yPelsPerMeter;
    setDpi(IgcFXY(h.xPelsPerMeter / InchesPerMetre, h.yPelsPerMeter / InchesPerMetre));
    dataOffset_ = Le32(fh + 10);
    bottomToTop_ = h.height > 0;
    fileLength_ = f->length();
    // Masks inside a header of 52 bytes or more (V2 to V5).
    if (size >= 52 && h.compression == 3 && (depth == 16 || depth == 32)) {
        uint8_t m[12];
        f->read(m, 12, 54);
        redMask_ = Le32(m);
        greenMask_ = Le32(m + 4);
        blueMask_ = Le32(m + 8);
    }
    // The result is the offset just past the info header, 54 for a 40-byte one, where masks or a
    // palette begin. The size comes from the file and may be near 4 GB, hence the 64-bit sum and
    // the clamp.
    return int(std::min<int64_t>(14 + int64_t(size), INT_MAX));
}

int64_t IgcFfBmp::fileRowBytes() const { return RowBytes(dim().x, fileDepth()); }

// Here p marks the end of the header data used so far. It moves past the masks, then the palette,
// and is finally checked against the start of the pixels.
void IgcFfBmp::open(IgcFileRaw* file, IgcBag const*)
{
    attach_(file);
    int64_t p = readHeaders();
    int const d = fileDepth();
    // The raster type comes from the configuration, not from the file; readStripRas converts to
    // it.
    setPixelType(IrsPixelType(Irs_Config().rgbType()));
    setFileFormat(FF_Bmp);
    if (d != 1 && d != 4 && d != 8 && d != 16 && d != 24 && d != 32)
        Unsupported("Windows BMP depth (%lld)", d, IGC_WHERE);
    if ((d == 16 || d == 32) && compression_ == 3) {
        // A 40-byte header ends at 54, so the masks follow it and move p to 66. From 66 on,
        // readHeaders has already loaded them.
        if (p < 14 + 52) {  // else the header held them
            uint8_t m[12];
            ReadAt(rawFile_.get(), m, 12, p);
            redMask_ = Le32(m);
            greenMask_ = Le32(m + 4);
            blueMask_ = Le32(m + 8);
            p += 12;
        }
        if (d == 16) {
            // The shifts bring each field to the top of a byte: 0xF800 >> 8 and 0x7C00 >> 7 both
            // give 0xF8. Green is one bit wider in the first layout, so 0x07E0 >> 3 gives 0xFC.
            if (redMask_ == 0xF800) {
                redShift_ = 8;
                greenShift_ = 3;
            } else if (redMask_ == 0x7C00) {
                redShift_ = 7;
                greenShift_ = 2;
            } else {
                Unsupported("Windows BMP red mask (%lld)", redMask_, IGC_WHERE);
            }
        }
    } else if (d == 16) {
        // Without masks in the file, 16-bit pixels hold five bits per colour.
        redMask_ = 0x7C00;
        greenMask_ = 0x03E0;
        blueMask_ = 0x001F;
        redShift_ = 7;
        greenShift_ = 2;
    }
    if (d <= 8) {
        int const entries = 1 << d;
        IrsRas cm = IrsCreateRaster(IrsSpec(IrsPixelType(BGRxU), IgcRect(IgcXY(0, 0), IgcXY(entries, 1)), 1.0),
                                    IgcSmartPointer<IgcAllocator>(), IgcXY(0, 0));
        cm.clear();
        int const entry = coreHeader_ ? 3 : 4;
        // The gap before the pixels limits the palette: with p = 54 and pixels at 118, 64 / 4 = 16
        // entries. A shorter palette leaves the remaining entries cleared, and a negative gap
        // reads none and is refused further down.
        int64_t const room = int64_t(dataOffset_) - p;
        int64_t const n = room > 0 ? std::min<int64_t>(room / entry, entries) : 0;
        std::vector<uint8_t> t(size_t(n * entry));
        if (n > 0)
            ReadAt(rawFile_.get(), t.data(), n * entry, p);
        IgcFfRowAccess_<> w(cm);
        // File entries run blue, green, red, the same order as the raster. The fourth byte is 0
        // for 3-byte entries.
        for (int64_t i = 0; i < n; ++i)
            for (int k = 0; k < 4; ++k)
                w.row(0)[i * w.incs().x + k] = k < 3 ? t[size_t(i * entry + k)] : entry == 4 ? t[size_t(i * 4 + 3)] : 0;
        w.done();
        cm.buf()->setHasContents();
        p += n * entry;
        setColorMapRas(cm);
    }
    if (int64_t(dataOffset_) < p)
        IgcThrow(new IgcFfBmpEx_FileCorrupt(rawFile_->identifier(), IGC_WHERE));
    // A run-length stream moves at most 255 rows in the 4 bytes of a delta;
    // rows that only an end of bitmap could reach are not in the file (other
    // readers refuse them too). The bound keeps the decoder's row table, 24
    // bytes a row, within what the file's bytes can describe.
    if (compression_ == 1 || compression_ == 2) {
        // 255 rows in 4 bytes is just under 64 a byte, so a 100-byte stream allows up to 6401
        // rows.
        int64_t const stream = std::max<int64_t>(int64_t(fileLength_) - int64_t(dataOffset_), 0);
        if (int64_t(dim().y) > 1 + 64 * stream)
            IgcThrow(new IgcIoEx_Unexpected_EndOfFile(rawFile_->identifier(), IGC_WHERE));
    }
    freeze_();
}

// Rows past the bottom of the image are cut off rather than refused, and an empty range returns a
// raster without rows before any pixel is read.
IrsRas IgcFfBmp::readStripRas(IgcExtent rows, IgcSmartPointer<IgcAllocator> allocator)
{
    IgcXY const d = dim();
    int const mx = std::min(rows.mx(), d.y);
    int const mn = std::min(rows.mn(), mx);
    IrsPixelType const type = pixelType();
    // In a bottom-up file of 100 rows, image rows 10 to 20 lie at file rows 80 to 90, end excluded
    // in both.
    IgcExtent const fileRows = bottomToTop_ ? IgcExtent(d.y - mx, d.y - mn) : IgcExtent(mn, mx);
    int const depth = fileDepth();
    int64_t const f = fileRowBytes();
    int64_t const nRows = mx - mn;
    bool const rle = compression_ == 1 || compression_ == 2;
    if (rle && depth != 4 && depth != 8)
        Unsupported("Read Compressed BMP pixel depth %lld", depth, IGC_WHERE);
    // An uncompressed strip must lie inside the file before its raster is
    // made: a damaged size cannot make us allocate for rows that are not there.
    if (!rle && nRows > 0 && int64_t(dataOffset_) + int64_t(fileRows.mx()) * f > int64_t(fileLength_))
        IgcThrow(new IgcIoEx_Unexpected_EndOfFile(rawFile_->identifier(), IGC_WHERE));
    IrsRas ras = IrsCreateRaster(IrsSpec(type, IgcRect(IgcXY(0, mn), IgcXY(d.x, mx)), 1.0), allocator, IgcXY(0, 0));
    if (nRows <= 0)
        return ras;
    // With 256 zeroed entries, any index of up to 8 bits can be looked up unchecked, and one
    // beyond the palette comes out black.
    colorEntry_ colours[256] = {};
    if (IrsRas const cm = colorMapRas(); cm.hasBuf()) {
        std::vector<uint8_t> c;
        IgcFfRowAccess_<IgcDtBit8Id, false> r(cm);
        int64_t const n = std::min<int64_t>(cm.rect().width(), 256);
        for (int64_t i = 0; i < n; ++i) {
            uint8_t const* e = r.row(0) + i * r.incs().x;
            colours[i] = {e[0], e[1], e[2], e[3]};
        }
        r.done();
    }
    if (rle) {
        readStrip_Compressed(IgcExtent(mn, mx), fileRows, ras, colours);
        ras.buf()->setHasContents();
        return ras;
    }
    // The byte positions come from the raster type, so the same loop fills RGB and BGR layouts.
    int const ri = type.index(SemRGB_R), gi = type.index(SemRGB_G), bi = type.index(SemRGB_B);
    uint8_t stackBuf[4096];
    std::unique_ptr<uint8_t[]> heap;
    int64_t const total = nRows * f;
    uint8_t* data = stackBuf;
    // Small strips avoid an allocation: at 1920 bytes a row, two rows fit the stack buffer and
    // three go to the heap.
    if (total > int64_t(sizeof stackBuf)) {
        heap.reset(new uint8_t[size_t(total)]);
        data = heap.get();
    }
    ReadAt(rawFile_.get(), data, total, int64_t(dataOffset_) + int64_t(fileRows.mn()) * f);
    IgcFfRowAccess_<> out(ras);
    ptrdiff_t const px = out.incs().x;
    for (int64_t k = 0; k < nRows; ++k) {
        // The buffer holds rows in file order. For image rows 10 to 20 stored bottom-up, k = 0 is
        // row 19.
        int64_t const y = bottomToTop_ ? mx - 1 - k : mn + k;
        uint8_t* q = out.row(y);
        uint8_t const* s = data + k * f;
        for (int64_t x = 0; x < d.x; ++x, q += px) {
            uint8_t r, g, b;
            switch (depth) {
            case 1:
            case 4:
            case 8: {
                int const perByte = 8 / depth;
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0.
                int const shift = 8 - depth * int(x % perByte + 1);
                int const idx = (s[x / perByte] >> shift) & ((1 << depth) - 1);
                r = colours[idx].red;
                g = colours[idx].green;
                b = colours[idx].blue;
                break;
            }
            case 16: {
                uint32_t const v = Le16(s + 2 * x);
                r = uint8_t((v & redMask_) >> redShift_);
                g = uint8_t((v & greenMask_) >> greenShift_);
                // Five bits land in the top of the byte with zeros below, so full blue reads as
                // 248, not 255.
                b = uint8_t((v & blueMask_ & 0xFF) << 3);
                break;
            }
            case 24:
                r = s[3 * x + 2], g = s[3 * x + 1], b = s[3 * x];
                break;
            default:
                r = s[4 * x + 2], g = s[4 * x + 1], b = s[4 * x];
                break;
            }
            q[ri] = r;
            q[gi] = g;
            q[bi] = b;
        }
    }
    out.done();
    ras.buf()->setHasContents();
    return ras;
}

// ---- Writing.

void IgcFfBmp::create(IgcFileRaw* file, IgcBag const* request)
{
    create_(file, IgcFf_Dim_(request), IgcFf_Dpi_(request), IgcFf_PixelType_(request), IgcFf_ColorMap_(request));
}

// Makes a one-row map whose length fits a palette depth. It throws unless the source is a single
// row starting at (0, 0) in an RGB type.
IrsRas IgcFfBmp::colorMap(IrsRas const& src)
{
    IgcRect const r = src.rect();
    if (r.mn() != IgcXY(0, 0) || r.height() != 1)
        IgcThrow(new IgcFfEx_BmpBadColormap("Invalid dimensions", IGC_WHERE));
    IrsPixelType const type = src.bufRawConst()->pixelType();
    if (type.group() != CG_RGB)
        IgcThrow(new IgcFfEx_BmpBadColormap("Invalid pixel type", IGC_WHERE));
    int64_t const w = r.width();
    // The lengths 2, 16 and 256 stand for 1, 4 and 8 bits. Five colours therefore take 16 entries,
    // and a map beyond 256 loses its tail.
    int const n = w <= 2 ? 2 : w <= 16 ? 16 : 256;
    // Always a new raster: the caller's map is the bag's, shared and frozen.
    IrsRasConst s = src;
    if (type.isPremul() && src.bufRawConst()->hasAlpha())
        s = IrsCreatePremul(src, false, IgcSmartPointer<IgcAllocator>());
    IrsRas m = IrsCreateRaster(IrsSpec(IrsPixelType(BGRxU), IgcRect(IgcXY(0, 0), IgcXY(n, 1)), 1.0),
                               IgcSmartPointer<IgcAllocator>(), IgcXY(0, 0));
    // Entries past the supplied colours stay zero as padding.
    m.clear();
    IrsRasConst cut = s;
    cut.rect(IgcRect(IgcXY(0, 0), IgcXY(int(std::min<int64_t>(w, n)), 1)));
    m.convertFrom(cut, Irs::DitherNearest);
    m.buf()->setHasContents();
    return m;
}

// The requested type and colour map settle the depth, and the arguments are checked before the
// file is attached, so a refused request leaves nothing written.
void IgcFfBmp::create_(IgcFileRaw* file, IgcXY dim, IgcFXY dpi, IrsPixelType type, IrsRas const& colourMap)
{
    AdjustPixelType(type);
    int depth = type == BGRx ? 32 : 24;
    compression_ = 0;
    IrsRas m;
    int n = 0;
    if (colourMap.hasBuf() && !colourMap.rect().isEmpty()) {
        m = colorMap(colourMap);
        n = int(m.rect().width());
        // Remembers how many entries are real colours, since the padded length no longer tells;
        // fillTransMap relies on it.
        suppliedEntries_ = int(std::min<int64_t>(colourMap.rect().width(), n));
        depth = n == 2 ? 1 : n == 16 ? 4 : 8;
    } else if (colourMap.hasBuf()) {
        IgcThrow(new IgcFfEx_BmpBadColormap("Invalid dimensions", IGC_WHERE));
    }
    // The 2048 leaves room for headers and palette, at most 54 + 4 * 256 = 1078 bytes, so the file
    // size fits its 32-bit field.
    if (dim.x <= 0 || dim.y <= 0 || RowBytes(dim.x, depth) * dim.y > int64_t(UINT32_MAX) - 2048)
        IgcThrow(new IgcEx_LogicError("BMP dimensions out of range", IGC_WHERE));
    attach_(file);
    setPixelType(type);
    setDim(dim);
    setDpi(dpi);
    setFileFormat(FF_Bmp);
    setFileDepth(depth);
    bag_->set(new IgcBagItemT_<int>(IGC_KEY_ID(IgcKey_BmpCompression), 0));
    bottomToTop_ = true;
    // Gives 118 for 4 bits (54 + 64) and 54 for 24 bits. writeStrip places its rows from this
    // offset.
    dataOffset_ = 54 + (depth <= 8 ? 4 * uint32_t(n) : 0) + (depth == 32 ? 12 : 0);
    IgcFfBmpFileHeader fh;
    fh.size = uint32_t(dataOffset_ + dim.y * RowBytes(dim.x, depth));
    fh.offBits = dataOffset_;
    IgcFfBmpWin32Header ih;
    ih.size = 40;
    ih.width = dim.x;
    ih.height = dim.y;
    ih.planes = 1;
    ih.bitCount = uint16_t(depth);
    ih.xPelsPerMeter = uint32_t(IgcRound(dpi.x * InchesPerMetre));
    ih.yPelsPerMeter = uint32_t(IgcRound(dpi.y * InchesPerMetre));
    writeHeaders(fh, ih);
    if (depth <= 8) {
        // The fourth byte of each entry is never copied and stays 0.
        std::vector<uint8_t> t(size_t(4 * n));
        IgcFfRowAccess_<IgcDtBit8Id, false> r(m);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k)
                t[size_t(4 * i + k)] = r.row(0)[i * r.incs().x + k];
        r.done();
        rawFile_->write(t.data(), int(t.size()), 54);
    } else if (depth == 32) {
        uint8_t const masks[12] = {};
        rawFile_->write(masks, 12, 54);
    }
    setColorMapRas(m);
    freeze_();
}

// Fields are placed one by one instead of writing the structures from memory, so padding and host
// byte order cannot reach the file.
int IgcFfBmp::writeHeaders(IgcFfBmpFileHeader& fh, IgcFfBmpWin32Header& ih)
{
    uint8_t b[54] = {};
    b[0] = uint8_t(fh.type[0]);
    b[1] = uint8_t(fh.type[1]);
    Put32(b + 2, fh.size);
    Put16(b + 6, fh.reserved1);
    Put16(b + 8, fh.reserved2);
    Put32(b + 10, fh.offBits);
    Put32(b + 14, ih.size);
    Put32(b + 18, uint32_t(ih.width));
    Put32(b + 22, uint32_t(ih.height));
    Put16(b + 26, ih.planes);
    Put16(b + 28, ih.bitCount);
    Put32(b + 30, ih.compression);
    Put32(b + 34, ih.sizeImage);
    Put32(b + 38, ih.xPelsPerMeter);
    Put32(b + 42, ih.yPelsPerMeter);
    Put32(b + 46, ih.clrUsed);
    Put32(b + 50, ih.clrImportant);
    rawFile_->write(b, 14, 0);
    rawFile_->write(b + 14, 40, 14);
    return 54;
}

// Builds, once per object, a table from 15-bit colours to the nearest palette index, so writeStrip
// needs one lookup a pixel instead of a search.
void IgcFfBmp::fillTransMap()
{
    // Pairs with the release store at the end: a thread that sees the pointer also sees the
    // finished table.
    if (transMap_.load(std::memory_order_acquire))
        return;
    IgcLocker<IgcMutex_Static__> hold(transMut_);
    // Another thread may have built the table while this one waited for the lock.
    if (transMap_.load(std::memory_order_relaxed))
        return;
    IrsRas const cm = colorMapRas();
    // Only the entries the caller supplied: the padding of a smaller map is
    // not a colour of the image.
    int const n = int(std::min<int64_t>(suppliedEntries_, std::min<int64_t>(cm.rect().width(), 256)));
    std::vector<colorEntry_> e(static_cast<size_t>(n));
    {
        IgcFfRowAccess_<IgcDtBit8Id, false> r(cm);
        for (int i = 0; i < n; ++i) {
            uint8_t const* p = r.row(0) + i * r.incs().x;
            e[size_t(i)] = {p[0], p[1], p[2], p[3]};
        }
        r.done();
    }
    std::unique_ptr<uint8_t[]> t(new uint8_t[32768]);
    for (int key = 0; key < 32768; ++key) {
        // Red is in the low five bits, green in the middle, blue on top. Each cell is judged by
        // its centre, so 0 stands for 4 and 31 for 252.
        int const r = (key & 31) * 8 + 4, g = (key >> 5 & 31) * 8 + 4, b = (key >> 10 & 31) * 8 + 4;
        int best = 255;
        // Larger than any distance that can occur (3 * 252 * 252 = 190512), so the first entry is
        // always taken.
        int bestD = 198147;
        for (int i = 0; i < n; ++i) {
            int const db = b - e[size_t(i)].blue, dg = g - e[size_t(i)].green, dr = r - e[size_t(i)].red;
            int const dist = db * db + dg * dg + dr * dr;
            // The strict comparison keeps the lowest index among equal or duplicate colours.
            if (dist < bestD) {
                bestD = dist;
                best = i;
            }
        }
        t[size_t(key)] = uint8_t(best);
    }
    // The owner takes the table before its pointer is published; the atomic only refers to it.
    transMapStore_ = std::move(t);
    transMap_.store(transMapStore_.get(), std::memory_order_release);
}

// Rows may arrive in any order, since each strip works out its own place in the file.
void IgcFfBmp::writeStrip(IrsRas const& raster)
{
    int const depth = fileDepth();
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32)
        Unsupported("Write BMP pixel depth %lld", depth, IGC_WHERE);
    IgcXY const d = dim();
    IrsRasConst src = raster.matchPixelType(IrsPixelType(depth == 32 ? BGRx : BGR), IgcSmartPointer<VccColorSpace>(),
                                            IgcSmartPointer<VccOptions>());
    IgcRect const r = src.rect();
    int const mn = r.mn().y;
    // Rows below the image are dropped, and a strip with nothing left returns without writing.
    int const mx = std::min(r.mx().y, d.y);
    if (mx <= mn)
        return;
    // A strip may be wider than the image but not narrower, because whole file rows are written.
    if (mn < 0 || r.mn().x > 0 || r.mx().x < d.x)
        IgcThrow(new IgcEx_LogicError("BMP strip does not cover the image width", IGC_WHERE));
    int64_t const f = fileRowBytes();
    int64_t const nRows = mx - mn;
    int const firstFileRow = bottomToTop_ ? d.y - mx : mn;
    uint8_t const* map = nullptr;
    if (depth <= 8) {
        fillTransMap();
        map = transMap_.load(std::memory_order_acquire);
    }
    uint8_t stackBuf[4096];
    std::unique_ptr<uint8_t[]> heap;
    int64_t const total = nRows * f;
    uint8_t* data = stackBuf;
    if (total > int64_t(sizeof stackBuf)) {
        heap.reset(new uint8_t[size_t(total)]);
        data = heap.get();
    }
    // The padding must be zero, and the 1-bit and 4-bit cases only OR pixels in, so old bits would
    // show through.
    std::memset(data, 0, size_t(total));
    IgcFfRowAccess_<IgcDtBit8Id, false> in(src);
    ptrdiff_t const px = in.incs().x;
    for (int64_t k = 0; k < nRows; ++k) {
        int64_t const y = bottomToTop_ ? mx - 1 - k : mn + k;
        // Moves to image column 0: a raster that starts at x = -3 skips three pixels.
        uint8_t const* p = in.row(y) + ptrdiff_t(0 - r.mn().x) * px;
        uint8_t* q = data + k * f;
        for (int64_t x = 0; x < d.x; ++x, p += px) {
            if (depth == 24 || depth == 32) {
                std::memcpy(q + x * (depth / 8), p, size_t(depth / 8));
                continue;
            }
            // Must match the key layout in fillTransMap. The pixel is blue, green, red, so pure
            // red gives key 31 and white 32767.
            unsigned const idx = map[(p[2] >> 3) | (p[1] >> 3) << 5 | (p[0] >> 3) << 10];
            // At 4 bits even pixels take the high half of the byte. At 1 bit, x = 9 sets 0x40 in
            // byte 1.
            if (depth == 8)
                q[x] = uint8_t(idx);
            else if (depth == 4)
                q[x / 2] |= uint8_t((idx & 15) << (x % 2 ? 0 : 4));
            else if (idx != 0)
                q[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
    in.done();
    rawFile_->write(data, int(total), unsigned(int64_t(dataOffset_) + firstFileRow * f));
}

// writeStrip produces only uncompressed rows, which cannot be mixed into a run-length stream.
void IgcFfBmp::refuseRleSave() const
{
    if (compression_ == 1 || compression_ == 2)
        IgcThrow(new IgcFfBmpEx_Unsupported("Save RLE compressed", IGC_WHERE));
}

// Both checks run before the file is switched, so a refusal leaves its mode unchanged. 16-bit
// files can be read but not saved.
void IgcFfBmp::setWriteable()
{
    refuseRleSave();
    int const d = fileDepth();
    if (d != 1 && d != 4 && d != 8 && d != 24 && d != 32)
        Unsupported("Save BMP pixel depth %lld", d, IGC_WHERE);
    rawFile_->setWriteable();
}

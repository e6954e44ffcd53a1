// Scitex CT reading and writing.

#include "IgcFf/IgcFfSct.h"

#include "IgcFf/detail/IgcFfRowAccess_.h"

#include "IgcFf/IgcFfException.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsDerive.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using enum Irs::PixelTypeId;
using enum Irs::ColorGroup;

namespace {

// Reads and writes Scitex CT images: a fixed-size header, then rows in which each separation's
// samples lie together, padded to an even width. Opening a file parses and checks the header,
// creating one writes it, and both record size, pixel type and resolution before freeze_ is
// called. Strip reading and writing then derive row lengths and file offsets from those recorded
// values, so neither works before one of the two has run. In memory the samples are interleaved,
// and four-separation data is inverted on the way in and out.
constexpr int UnitsAt = 1024;
constexpr int SepsAt = 1025;
constexpr int MaskAt = 1026;
// This offset and the three below it point at a sign character, with the value right after it. The
// fields touch: the height sign at 1028 plus 13 characters ends at 1041, and the width sign
// follows at 1042.
constexpr int HeightUnitsAt = 1028;
constexpr int WidthUnitsAt = 1042;
constexpr int HeightPxAt = 1056;
constexpr int WidthPxAt = 1068;
constexpr int UnitsLen = 13;
constexpr int PxLen = 11;

// The number after the sign at `at`, from a NUL-terminated copy of its
// field, so no header can make the parser run on; 0 when it reads none.
double ParseUnits(unsigned char const* h, int at)
{
    char text[UnitsLen + 1] = {};
    std::memcpy(text, h + at + 1, UnitsLen);
    char const* p = text;
    while (*p == ' ')
        ++p;
    // The character at the field's own sign position is never looked at; only a second sign inside
    // the value is honoured. It is taken off here because from_chars does not accept a plus.
    bool neg = false;
    if (*p == '+' || *p == '-')
        neg = *p++ == '-';
    double v = 0;
    // An all-blank field leaves an empty range, which from_chars reports as an error, so it gives
    // 0 just as unreadable text does.
    if (std::from_chars(p, text + UnitsLen, v).ec != std::errc())
        return 0;
    return neg ? -v : v;
}

// The pixel count after the sign at `at`, as atoi reads it; false when it
// does not fit an int.
bool ParsePixels(unsigned char const* h, int at, int& out)
{
    char text[PxLen + 1] = {};
    std::memcpy(text, h + at + 1, PxLen);
    char const* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool neg = false;
    if (*p == '+' || *p == '-')
        neg = *p++ == '-';
    long long v = 0;
    // Parsing stops at the first character that is not a digit, so "00000000640" gives 640 and
    // text after the digits is ignored.
    auto const r = std::from_chars(p, text + PxLen, v);
    if (r.ec == std::errc::result_out_of_range)
        return false;
    // No digits counts as zero, not as a failure; readHeader then refuses it because sizes must be
    // positive.
    if (r.ec != std::errc())
        v = 0;
    if (neg)
        v = -v;
    // Eleven digits can pass the int range while fitting long long: 99999999999 is refused here.
    if (v > INT32_MAX || v < INT32_MIN)
        return false;
    out = int(v);
    return true;
}

// The count of separations in a file row. Readers and writers branch on 1 and 3 and treat the rest
// as 4, so this must return nothing but 1, 3 or 4.
int Separations(IrsPixelType t)
{
    int const n = t.numComps();
    return n == 1 || n == 3 || n == 4 ? n : 3;
}

}  // namespace

bool IgcFfSct::QuickFormatTest(IgcSmartPointer<IgcFileRaw> const& file)
{
    try {
        // Checked first so that the read at byte 80 stays within the file. A header with no rows
        // after it still passes.
        if (file->length() < unsigned(HeaderSize))
            return false;
        char sig[2];
        file->read(sig, 2, 80);
        return sig[0] == 'C' && sig[1] == 'T';
    } catch (IgcException* e) {
        // Exceptions are thrown as pointers. A file that cannot be read is answered as not this
        // format instead of failing the probe.
        IgcAdopt(e);
        return false;
    }
}

bool IgcFfSct::AdjustPixelType(IrsPixelType& type)
{
    Irs::PixelTypeId const id = type.id();
    // Taken from the incoming id, before the switch overwrites type. The type is replaced on each
    // path, so a false result does not mean that it was left unchanged.
    bool result = id == BW16 || id == WB16 || id == RGB16 || id == BGR16 || id == CMYK16;
    switch (type.group()) {
    case CG_RGB: type = IrsPixelType(RGB); break;
    case CG_CMYK: type = IrsPixelType(CMYK); break;
    case CG_Mono: type = IrsPixelType(BW); break;
    default:
        type = IrsPixelType(RGB);
        result = true;
        break;
    }
    return result;
}

void IgcFfSct::open(IgcFileRaw* file, IgcBag const*)
{
    // readHeader reads through rawFile_, so the file has to be attached first.
    attach_(file);
    readHeader();
    dataOffset_ = HeaderSize;
    freeze_();
}

void IgcFfSct::readHeader()
{
    unsigned char h[HeaderSize];
    rawFile_->read(h, HeaderSize, 0);
    char const* const id = rawFile_->identifier();
    if (h[80] != 'C' || h[81] != 'T')
        IgcThrow(new IgcFfEx_SctNotSct(id, IGC_WHERE));
    // Both bytes are read as signed: a separation byte of 255 becomes -1 and is refused below.
    int const units = static_cast<signed char>(h[UnitsAt]);
    int const seps = static_cast<signed char>(h[SepsAt]);
    double const heightUnits = ParseUnits(h, HeightUnitsAt);
    double const widthUnits = ParseUnits(h, WidthUnitsAt);
    int heightPx = 0;
    int widthPx = 0;
    if (!ParsePixels(h, HeightPxAt, heightPx) || !ParsePixels(h, WidthPxAt, widthPx) || widthPx <= 0 ||
        heightPx <= 0)
        IgcThrow(new IgcFfEx_SctBadRectangle(id, IGC_WHERE));
    if (seps != 1 && seps != 3 && seps != 4)
        IgcThrow(new IgcFfEx_SctBadNumComps(id, IGC_WHERE));
    // Rows are addressed with 32-bit file offsets.
    int64_t const rowBytes = int64_t(seps) * (int64_t(widthPx) + (widthPx & 1));
    if (HeaderSize + rowBytes * heightPx > int64_t(UINT32_MAX))
        IgcThrow(new IgcFfEx_SctBadRectangle(id, IGC_WHERE));
    // Both sizes must be positive, as they are divisors; otherwise the resolution is not set from
    // the header. Units of 0 are millimetres, hence 25.4: 600 pixels over 254 give 60 dpi. Units
    // of 1 are inches.
    if (widthUnits > 0 && heightUnits > 0) {
        if (units == 0)
            setDpi(IgcFXY(widthPx * 25.4 / widthUnits, heightPx * 25.4 / heightUnits));
        else if (units == 1)
            setDpi(IgcFXY(widthPx / widthUnits, heightPx / heightUnits));
    }
    setFileFormat(FF_Sct);
    setDim(IgcXY(widthPx, heightPx));
    setPixelType(IrsPixelType(seps == 1 ? BW : seps == 4 ? CMYK : RGB));
    setFileDepth(seps * 8);
}

void IgcFfSct::create(IgcFileRaw* file, IgcBag const* request)
{
    IgcFXY const dpi = IgcFf_Dpi_(request);
    IrsPixelType type = IgcFf_PixelType_(request);
    IgcXY const dim = IgcFf_Dim_(request);
    // A header without pixels is one the reader refuses: refused here, before
    // anything is recorded or written.
    if (dim.x <= 0 || dim.y <= 0)
        IgcThrow(new IgcFfEx_SctBadRectangle(file->identifier(), IGC_WHERE));
    AdjustPixelType(type);
    setFileFormat(FF_Sct);
    setPixelType(type);
    setDim(dim);
    setDpi(dpi);
    setFileDepth(24);
    attach_(file);
    // The header is built from the recorded type, size and resolution and written through
    // rawFile_, so all the setters and attach_ must come before this call.
    dataOffset_ = writeHeader(0);
    freeze_();
}

// Writes 13 characters and a terminator, so out needs room for 14 bytes. The value is scaled into
// 0.1 up to 1 while n counts the powers of ten: 640 / 72 is 8.888, one division makes n 1, and the
// text is .88888888E+01.
void IgcFfSct::writeDouble(double value, char* out)
{
    // Written as !(value > 0) so that NaN lands here too, along with zero and negatives; the
    // scaling loop below would never end on infinity.
    if (!(value > 0) || !std::isfinite(value)) {
        std::memcpy(out, ".00000000E+00", 14);
        return;
    }
    int n = 0;
    while (value >= 1) {
        value /= 10;
        ++n;
    }
    while (value < 0.1) {
        value *= 10;
        --n;
    }
    // Truncated, not rounded: 640 / 72 gives .88888888.
    long const digits = long(value * 100000000.0);
    // Exponents of three digits (sizes beyond 1E99 units) do not fit the
    // field and are cut to it.
    char text[32];
    std::snprintf(text, sizeof text, ".%8ldE%c%02d", digits, n >= 0 ? '+' : '-', n < 0 ? -n : n);
    std::memcpy(out, text, 13);
    out[13] = '\0';
}

int IgcFfSct::writeHeader(int offset)
{
    unsigned char h[HeaderSize];
    std::memset(h, ' ', 80);
    std::memset(h + 80, 0, HeaderSize - 80);
    char const* const id = rawFile_->identifier();
    // Copied over the blanks without its terminator, and cut at 80 bytes so that it cannot run
    // into the signature.
    std::memcpy(h, id, std::min<size_t>(80, std::strlen(id)));
    h[80] = 'C';
    h[81] = 'T';
    h[UnitsAt] = 1;
    int const seps = Separations(pixelType());
    h[SepsAt] = static_cast<unsigned char>(seps);
    // One low bit per separation, 7 for three and 15 for four; a single separation sets the fourth
    // bit alone, 8.
    h[MaskAt + 1] = seps == 1 ? 8 : seps == 3 ? 7 : 15;
    IgcXY const d = dim();
    IgcFXY const r = dpi();
    char text[16];
    // Pixels divided by dpi give inches, matching the units byte of 1 set above. A zero dpi gives
    // infinity, which writeDouble turns into zero, and the reader then takes no resolution from
    // the header.
    writeDouble(d.y / r.y, text);
    std::memcpy(h + HeightUnitsAt + 1, text, UnitsLen);
    writeDouble(d.x / r.x, text);
    std::memcpy(h + WidthUnitsAt + 1, text, UnitsLen);
    std::snprintf(text, sizeof text, "%011d", d.y);
    // Copies the eleven digits without the terminator, which would otherwise overwrite the sign of
    // the next field.
    std::memcpy(h + HeightPxAt + 1, text, PxLen);
    std::snprintf(text, sizeof text, "%011d", d.x);
    std::memcpy(h + WidthPxAt + 1, text, PxLen);
    h[HeightUnitsAt] = h[WidthUnitsAt] = h[HeightPxAt] = h[WidthPxAt] = '+';
    rawFile_->write(h, HeaderSize, unsigned(offset));
    return offset + HeaderSize;
}

IrsRas IgcFfSct::readStrip(IgcExtent rows, IgcSmartPointer<IgcAllocator> allocator)
{
    IgcXY const d = dim();
    int const end = std::min(rows.mx(), d.y);
    // Limited to end, so a request wholly below the image gives an empty raster, not a negative
    // height.
    int const start = std::min(rows.mn(), end);
    IrsPixelType const type = pixelType();
    IrsRas ras = IrsCreateRaster(IrsSpec(type, IgcRect(IgcXY(0, start), IgcXY(d.x, end)), 1.0), allocator,
                                 IgcXY(0, 0));
    if (end <= start)
        return ras;
    int const s = Separations(type);
    // Each separation's run is padded to an even length. An RGB row 5 pixels wide has w2 6 and
    // rowBytes 18, with green starting at byte 6 and blue at byte 12.
    int64_t const w2 = d.x + (d.x & 1);
    int64_t const rowBytes = s * w2;
    std::vector<unsigned char> buf(static_cast<size_t>(rowBytes));
    IgcFfRowAccess_<> out(ras);
    for (int r = start; r < end; ++r) {
        rawFile_->read(buf.data(), int(rowBytes), unsigned(dataOffset_ + r * rowBytes));
        IgcUChar* q = out.row(r);
        int64_t const inc = out.incs().x;
        unsigned char const* line = buf.data();
        for (int64_t j = 0; j < d.x; ++j, q += inc) {
            if (s == 1) {
                q[0] = line[j];
            } else if (s == 3) {
                for (int k = 0; k < 3; ++k)
                    q[k] = line[k * w2 + j];
            } else {
                // The file holds the complement of the raster's ink values: a stored 0 becomes
                // 255. writeStrip applies the same step, so a round trip restores the samples.
                for (int k = 0; k < 4; ++k)
                    q[k] = IgcUChar(255 - line[k * w2 + j]);
            }
        }
    }
    out.done();
    // Set only once all rows are in, so a read that throws does not mark the raster as filled.
    ras.buf()->setHasContents();
    return ras;
}

void IgcFfSct::writeStrip(IrsRas const& raster)
{
    // Rows are read through the raster's own increments, so any layout
    // serves; a strip of another type is converted to the file's.
    IrsRasConst src = raster;
    if (raster.bufRawConst() && raster.bufRawConst()->pixelType() != pixelType())
        src = raster.matchPixelType(pixelType(), IgcSmartPointer<VccColorSpace>(), IgcSmartPointer<VccOptions>());
    IgcRect const r = src.rect();
    if (r.isEmpty())
        return;
    int const s = Separations(pixelType());
    int64_t const width = r.width();
    // The row length comes from the raster's own width, and its left edge plays no part in the
    // offset, so a strip has to span the full image width for its rows to land in place.
    int64_t const w2 = width + (width & 1);
    int64_t const rowBytes = s * w2;
    // Zeroed once and reused for all rows. The loops never touch the pad positions, so these stay
    // 0: bytes 5, 11 and 17 for three separations of width 5.
    std::vector<unsigned char> buf(size_t(rowBytes), 0);
    IgcFfRowAccess_<IgcDtBit8Id, false> in(src);
    for (int64_t i = 0; i < r.height(); ++i) {
        IgcUChar const* p = in.row(r.mn().y + i);
        int64_t const inc = in.incs().x;
        for (int64_t j = 0; j < width; ++j, p += inc) {
            if (s == 1) {
                buf[size_t(j)] = p[0];
            } else if (s == 3) {
                for (int k = 0; k < 3; ++k)
                    buf[size_t(k * w2 + j)] = p[k];
            } else {
                for (int k = 0; k < 4; ++k)
                    buf[size_t(k * w2 + j)] = IgcUChar(255 - p[k]);
            }
        }
        // The handle's y is the image row, so strips may arrive in any order.
        rawFile_->write(buf.data(), int(rowBytes), unsigned(HeaderSize + (r.mn().y + i) * rowBytes));
    }
    in.done();
}

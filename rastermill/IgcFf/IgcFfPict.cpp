// PICT files: a 512-byte header, the picture frame, then big-endian opcodes
// up to one bitmap or pixel map whose rows are read on demand.

#include "IgcFf/IgcFfPict.h"

#include "IgcFf/IgcFfException.h"
#include "IgcFf/detail/IgcFfRowAccess_.h"
#include "IgcIo/IgcIoException.h"

#include <algorithm>
#include <cstring>

using namespace IgcFfRows_;
using IrsLoop_detail::Store;

namespace {

// Where the first row starts: create's last field is two bytes at 632.
constexpr int64_t WrittenData = 634;

bool IsSixteenBit(IrsPixelType t)
{
    return t == Irs::BW16 || t == Irs::WB16 || t == Irs::RGB16 || t == Irs::BGR16 || t == Irs::CMYK16;
}

// Operand bytes of the opcodes below 0xA2; the negative values name the
// opcodes with rules of their own.
enum : int { Stop = -1, Clip = -2, Pattern = -3, Polygon = -4, Pixels = -5, LongComment = -6 };
// A result of zero or more is the number of bytes to skip; a negative one tells open which rule to
// apply.
int OperandLength(int op)
{
    switch (op) {
    case 0x00: return 0;
    case 0x01: return Clip;
    case 0x02: case 0x09: case 0x0A: case 0x10: return 8;
    case 0x03: case 0x05: case 0x08: case 0x0D: case 0x15: case 0x16: case 0x23: return 2;
    case 0x04: case 0x11: return 1;
    case 0x06: case 0x07: case 0x0B: case 0x0C: case 0x0E: case 0x0F: case 0x21: return 4;
    case 0x12: case 0x13: case 0x14: return Pattern;
    case 0x1A: case 0x1B: case 0x1D: case 0x1F: case 0x22: return 6;
    case 0x1C: case 0x1E: return 0;
    case 0x20: return 8;
    case 0x2D: return 10;
    case 0x2E: return 8;
    case 0x90: case 0x91: case 0x98: case 0x99: case 0x9A: case 0x9B: return Pixels;
    case 0xA0: return 2;
    case 0xA1: return LongComment;
    default: break;
    }
    // Stop ends the scan in open, which then throws because no pixels were found.
    if ((op >= 0x17 && op <= 0x19) || (op >= 0x24 && op <= 0x2C) || op == 0x2F || (op >= 0x80 && op <= 0x87) ||
        (op >= 0x92 && op <= 0x97) || (op >= 0x9C && op <= 0x9F))
        return Stop;
    int const lo = op & 0x0F;
    // The lower eight of each sixteen carry a rectangle of 8 bytes, the upper eight carry nothing:
    // 0x31 gives 8, 0x39 gives 0.
    if (op >= 0x30 && op <= 0x5F)
        return lo < 8 ? 8 : 0;
    if (op >= 0x60 && op <= 0x67)
        return 12;
    if (op >= 0x68 && op <= 0x6F)
        return 4;
    if (op >= 0x70 && op <= 0x77)
        return Polygon;
    if ((op >= 0x78 && op <= 0x7F) || (op >= 0x88 && op <= 0x8F))
        return 0;
    return Stop;
}

// 1-, 2- and 4-bit pixels widened to one byte each, most significant first.
int ExpandBuffer(unsigned char const* in, int count, int bits, unsigned char* out)
{
    if (bits != 1 && bits != 2 && bits != 4) {
        std::memcpy(out, in, size_t(count));
        return count;
    }
    int const per = 8 / bits, mask = (1 << bits) - 1;
    int n = 0;
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < per; ++k)
            out[n++] = (unsigned char)((in[i] >> (8 - bits * (k + 1))) & mask);
    return n;
}

}  // namespace

bool IgcFfPict::QuickFormatTest(IgcSmartPointer<IgcFileRaw> const& file)
{
    try {
        if (!file || file->length() <= 521)
            return false;
        // The 16-bit picture size at 512 is not looked at: version-2 writers
        // leave it at anything (ImageMagick's hold 0x0200). The version
        // opcode and its version byte tell pictures from other files.
        unsigned char v[12] = {};
        // A file that ends early fills just part of v; the rest stays zero and cannot match.
        file->read(v, int(std::min<unsigned>(12, file->length() - 522)), 522);
        int i = 0;
        // Stopping at 9 keeps v[i + 2] inside the twelve bytes. Leading zeros include the high
        // byte of a version-2 opcode.
        while (i < 9 && v[i] == 0)
            ++i;
        if (v[i] != 0x11)
            return false;
        return v[i + 1] == 1 || (v[i + 1] == 2 && v[i + 2] == 0xFF);
    } catch (IgcException* e) {
        // Exceptions are thrown by pointer, so the smart pointer takes this one over; a read error
        // simply means "not a PICT".
        IgcSmartPointerConst<IgcException> drop(e);
        return false;
    }
}

// The type always becomes RGB. The result tells whether the requested type had 16-bit channels,
// not whether it was changed.
bool IgcFfPict::AdjustPixelType(IrsPixelType& type)
{
    bool const wide = IsSixteenBit(type);
    type = IrsPixelType(Irs::RGB);
    return wide;
}

IgcFfPict::IgcFfPict() = default;

// reader_ was built over rawFile_, so it is let go here, before members and bases are destroyed.
IgcFfPict::~IgcFfPict() { reader_ = nullptr; }

// ---- Reading.

void IgcFfPict::read_(void* dst, int64_t n, int64_t position)
{
    // Lengths from the file are unsigned 32-bit: positions may pass 2^31.
    if (position < 0 || n < 0 || position + n > reader_->available())
        IgcThrow(new IgcIoEx_Unexpected_EndOfFile(rawFile_->identifier(), IGC_WHERE));
    // The narrowing casts rely on the range check above having been made in 64 bits.
    reader_->read(dst, int(n), int(position));
}
uint16_t IgcFfPict::u16_(int64_t position)
{
    unsigned char b[2];
    read_(b, 2, position);
    return uint16_t(b[0] << 8 | b[1]);
}
int16_t IgcFfPict::s16_(int64_t position) { return int16_t(u16_(position)); }
uint32_t IgcFfPict::u32_(int64_t position)
{
    unsigned char b[4];
    read_(b, 4, position);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// top, left, bottom, right; refused when empty or inverted.
IgcRect IgcFfPict::rect_(int64_t position)
{
    int const top = s16_(position), left = s16_(position + 2), bottom = s16_(position + 4), right = s16_(position + 6);
    if (top >= bottom || left >= right)
        IgcThrow(new IgcFfEx_PictBadRectangle(rawFile_->identifier(), IGC_WHERE));
    return IgcRect(IgcXY(left, top), IgcXY(right, bottom));
}

void IgcFfPict::readHeader(int64_t offset)
{
    int32_t const vres = int32_t(u32_(offset + 4));
    int32_t const hres = int32_t(u32_(offset + 8));
    // The values are 16.16 fixed point, so 4718592 is 72 dpi. If either is zero or negative, the
    // resolution set so far stays.
    if (hres > 0 && vres > 0)
        setDpi(IgcFXY(hres / 65536.0, vres / 65536.0));
}

// Reads the 36 bytes that open then steps over. From these fields open takes pixelSize and
// readStrip takes cmpCount.
void IgcFfPict::readPixmap(int64_t offset)
{
    pixmap_.version = s16_(offset);
    pixmap_.packType = s16_(offset + 2);
    pixmap_.packSize = int32_t(u32_(offset + 4));
    pixmap_.hRes = int32_t(u32_(offset + 8));
    pixmap_.vRes = int32_t(u32_(offset + 12));
    pixmap_.pixelType = s16_(offset + 16);
    pixmap_.pixelSize = s16_(offset + 18);
    pixmap_.cmpCount = s16_(offset + 20);
    pixmap_.cmpSize = s16_(offset + 22);
    pixmap_.planeBytes = int32_t(u32_(offset + 24));
    pixmap_.table = int32_t(u32_(offset + 28));
    pixmap_.reserved = int32_t(u32_(offset + 32));
}

// Fills map_ with count RGB triples and returns the bytes consumed from the file, 0 when the map
// is made up here. It may also switch the pixel type to BW, so it must run after open has set RGB.
int64_t IgcFfPict::setColormap(int count, bool hasTable, uint16_t flags, int64_t offset)
{
    // The count is the file's signed size field plus one, so it can be zero or negative.
    if (count <= 0)
        IgcThrow(new IgcFfEx_PictCorrupt(rawFile_->identifier(), IGC_WHERE));
    // Starts black, which is what an index without a table entry keeps.
    map_.assign(size_t(count) * 3, 0);
    bool grey = true;
    int64_t used = 0;
    if (hasTable) {
        std::vector<unsigned char> t(size_t(count) * 8);
        read_(t.data(), int64_t(t.size()), offset);
        for (int i = 0; i < count; ++i) {
            unsigned char const* e = &t[size_t(i) * 8];
            int const value = e[0] << 8 | e[1];
            // With the top flag bit set, entries are taken by position and their value field is
            // ignored.
            int const at = (flags & 0x8000) ? i : value;
            // A value outside the table is skipped.
            if (at >= count)
                continue;
            // Components are 16 bits wide and the high byte is kept.
            map_[size_t(at) * 3] = e[2];
            map_[size_t(at) * 3 + 1] = e[4];
            map_[size_t(at) * 3 + 2] = e[6];
            // Compares all 16 bits, so colours that differ just in their low bytes still count as
            // colour.
            grey = grey && (e[2] << 8 | e[3]) == (e[4] << 8 | e[5]) && (e[2] << 8 | e[3]) == (e[6] << 8 | e[7]);
        }
        used = 8 * int64_t(count);
    } else {
        // A ramp from white down to black. With count = 2, index 0 is 255 and index 1 is 0, so a
        // set bit in a bitmap is black.
        for (int i = 0; i < count; ++i)
            std::memset(&map_[size_t(i) * 3], count > 1 ? (count - i - 1) * 255 / (count - 1) : 255, 3);
    }
    IrsRas map = Packed(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(count, 1)), {});
    WriteRow(map, 0, map_.data(), 3);
    setColorMapRas(map);
    if (grey)
        setPixelType(IrsPixelType(Irs::BW));
    return used;
}

void IgcFfPict::open(IgcFileRaw* file, IgcBag const*)
{
    attach_(file);
    reader_ = IgcSmartPointer<IgcFfFileBuffered__>(new IgcFfFileBuffered__(rawFile_, 0, 1024));
    char const* const id = rawFile_->identifier();
    // The frame gives provisional dimensions; a rectangular clip and then the pixel map's own
    // bounds replace them.
    IgcRect frame = rect_(514);
    setDim(IgcXY(int(frame.width()), int(frame.height())));
    setFileFormat(FF_Pict);
    setFileDepth(24);
    setPixelType(IrsPixelType(Irs::RGB));

    int64_t pos = 522;
    unsigned char b;
    // Skips zeros up to the version opcode, including the high byte of a two-byte opcode. The loop
    // cannot run past the end, because read_ throws there.
    do {
        read_(&b, 1, pos++);
    } while (b == 0);
    if (b != 0x11)
        IgcThrow(new IgcFfEx_PictCorrupt(id, IGC_WHERE));
    read_(&b, 1, pos++);
    if (b == 2) {
        unsigned char ff;
        read_(&ff, 1, pos++);
        if (ff != 0xFF)
            IgcThrow(new IgcFfEx_PictCorrupt(id, IGC_WHERE));
    } else if (b != 1) {
        IgcThrow(new IgcFfEx_PictUnknownVersion(id, IGC_WHERE));
    }
    version_ = b;

    bool found = false;
    for (;;) {
        int op;
        if (version_ == 2) {
            // Version-2 opcodes start on even offsets, so an odd position moves up by one.
            // Version-1 opcodes are single bytes without alignment.
            pos += pos & 1;
            op = u16_(pos);
            pos += 2;
        } else {
            read_(&b, 1, pos++);
            op = b;
        }
        // Reaching the end opcode here means no pixels came first, so the test after the loop
        // throws.
        if ((version_ == 1 && op == 0xFF) || op == 0x00FF || op == 0xFFFF)
            break;
        if (op > 0xA1) {
            if (op == 0x0C00) {
                readHeader(pos);
                // Opcodes above 0xA1 are skipped by range. The empty branch is for those without
                // operands; the next has a 32-bit length in front of its data; for the last, the
                // high byte counts words, so 0x0200 skips 4 bytes.
                pos += 24;
            } else if (op <= 0xCF || (op >= 0x8000 && op <= 0x80FF)) {
            } else if (op <= 0xFE || op >= 0x8100) {
                pos += 4 + int64_t(u32_(pos));
            } else {
                pos += 2 * (op >> 8);
            }
            continue;
        }
        int const len = OperandLength(op);
        if (len >= 0) {
            pos += len;
            continue;
        }
        if (len == Stop)
            break;
        if (len == Clip) {
            int const size = u16_(pos);
            // The size word counts itself, so 10 means 2 bytes of size and one 8-byte rectangle,
            // with no further region data.
            if (size == 10) {
                IgcRect const r = rect_(pos + 2);
                setDim(IgcXY(int(r.width()), int(r.height())));
            }
            pos += size;
        } else if (len == Pattern) {
            // Kind 2 has a fixed length of 16 bytes, the kind word included. Other kinds have
            // variable data and are refused.
            if (u16_(pos) != 2)
                IgcThrow(new IgcFfEx_PictUnsupported(id, IGC_WHERE));
            pos += 16;
        } else if (len == Polygon) {
            // The polygon's size word is part of its own count, so nothing is added.
            pos += u16_(pos);
        } else if (len == LongComment) {
            // Two bytes of kind and two of size come before the comment's data.
            pos += 4 + int64_t(u16_(pos + 2));
        } else {
            bool const direct = op == 0x9A || op == 0x9B;
            // Direct pixel opcodes begin with a 4-byte base address, which is of no use in a file.
            if (direct)
                pos += 4;
            rowBytes_ = u16_(pos);
            pos += 2;
            // The top bit of the row bytes tells a pixel map from a plain bitmap; readStrip masks
            // it off again.
            bool const pixmap = direct || (rowBytes_ & 0x8000);
            IgcRect const bounds = rect_(pos);
            setDim(IgcXY(int(bounds.width()), int(bounds.height())));
            pos += 8;
            if (pixmap) {
                readPixmap(pos);
                pos += 36;
            }
            if (!direct) {
                indexed_ = true;
                if (pixmap) {
                    // The colour table begins with a 4-byte seed, then flags, then its entry count
                    // less one, hence size + 1.
                    uint16_t const flags = u16_(pos + 4);
                    int const size = s16_(pos + 6);
                    pos += 8;
                    pos += setColormap(size + 1, true, flags, pos);
                } else {
                    pos += setColormap(2, false, 0, pos);
                }
            }
            // Source rectangle 8, destination rectangle 8, transfer mode 2. The opcodes tested
            // next add a mask region whose size word counts itself.
            pos += 18;
            if (op == 0x91 || op == 0x99 || op == 0x9B)
                pos += u16_(pos);
            pixelSize_ = pixmap ? pixmap_.pixelSize : 1;
            dataOffset_ = pos;
            found = true;
            break;
        }
    }
    if (!found)
        IgcThrow(new IgcFfEx_PictUnsupported(id, IGC_WHERE));
    // One slot more than there are rows, as each row also records where the next begins. -1 marks
    // a start not yet known.
    rowStarts_.assign(size_t(dim().y) + 1, -1);
    rowStarts_[0] = dataOffset_;
    freeze_();
}

// Decodes the requested rows, clipped to the image, into a new raster. Packed rows have no fixed
// length, so a row is found by following the counts of those before it, and the starts found on
// the way are kept in rowStarts_ for later calls.
IrsRas IgcFfPict::readStrip(IgcExtent rows, IgcSmartPointer<IgcAllocator> allocator)
{
    int const width = dim().x, height = dim().y;
    int const end = std::min(rows.mx(), height);
    int const first = std::clamp(rows.mn(), 0, std::max(end, 0));
    // Held to the end, because the row starts and the known range are read and updated throughout.
    std::lock_guard<std::recursive_mutex> hold(rowLock_);
    int unit = 1;
    // w is the length of an unpacked row in bytes, with narrow pixels already widened to one byte
    // each.
    int64_t w = width;
    if (pixelSize_ == 16) {
        unit = 2;
        w = 2 * int64_t(width);
    } else if (pixelSize_ == 32) {
        w = (pixmap_.cmpCount == 4 ? 4 : 3) * int64_t(width);
    }
    // Drops the pixel map flag; a stored value of 0 falls back to the computed length.
    int64_t r = rowBytes_ & 0x7FFF;
    if (r == 0)
        r = w;
    int const bits = (pixelSize_ == 1 || pixelSize_ == 2 || pixelSize_ == 4) ? pixelSize_ : 8;
    char const* const id = rawFile_->identifier();

    std::vector<unsigned char> row(static_cast<size_t>(w)), packed(size_t(2 * r + 100)), wide(2048);
    IrsPixelType const type = pixelType();
    int const ob = PixelBytes(type);
    IrsRas out = Packed(type, IgcRect(IgcXY(0, first), IgcXY(width, std::max(first, end))), std::move(allocator));
    std::vector<unsigned char> pixels(size_t(width) * size_t(ob));
    int const mapEntries = int(map_.size() / 3);

    auto countAt = [&](int64_t at, int64_t* after) {
        int64_t n;
        // The count's own width depends on the row bytes: one byte up to 250, two above.
        // compressBuffer uses the same threshold.
        if (r > 250) {
            n = u16_(at);
            *after = at + 2;
        } else {
            unsigned char c;
            read_(&c, 1, at);
            n = c;
            *after = at + 1;
        }
        return n;
    };
    bool const packedRows = r >= 8;
    int64_t pos = dataOffset_;
    int start = 0;
    if (packedRows) {
        // Starts from the last known row instead of the top. With 100 rows known and row 150
        // wanted, it begins at row 100 and hops over 50 counts without unpacking anything.
        if (knownFirst_ == 0 && knownEnd_ > 0)
            start = std::min(first, knownEnd_);
        pos = rowStarts_[size_t(start)];
        for (int i = start; i < first; ++i) {
            int64_t after;
            int64_t const n = countAt(pos, &after);
            pos = after + n;
            rowStarts_[size_t(i) + 1] = pos;
        }
    }
    for (int i = first; i < end; ++i) {
        // Rows whose packets end early keep zeros in the remainder.
        std::fill(row.begin(), row.end(), (unsigned char)0);
        if (packedRows) {
            int64_t after;
            int64_t const n = countAt(pos, &after);
            // Checked before the read, which would otherwise run past packed.
            if (n > int64_t(packed.size()))
                IgcThrow(new IgcFfEx_PictBadScanlineLength(id, IGC_WHERE));
            read_(packed.data(), n, after);
            pos = after + n;
            rowStarts_[size_t(i) + 1] = pos;
            // PackBits: h < 128 is followed by h + 1 units as they are, h >= 128
            // by one unit repeated 257 - h times; what passes the row's end
            // is dropped.
            int64_t at = 0, o = 0;
            auto put = [&](unsigned char const* u) {
                int const m = ExpandBuffer(u, unit, bits, wide.data());
                // Clips a unit at the row's end, so the copy stays inside row.
                int64_t const take = std::min<int64_t>(m, w - o);
                if (take > 0)
                    std::memcpy(row.data() + o, wide.data(), size_t(take));
                o += std::max<int64_t>(take, 0);
            };
            while (at < n && o < w) {
                int const h = packed[size_t(at++)];
                if (h < 128) {
                    for (int k = 0; k <= h && at + unit <= n; ++k, at += unit)
                        put(&packed[size_t(at)]);
                } else {
                    if (at + unit > n)
                        break;
                    // At 16 bits a unit is a whole two-byte pixel: h = 254 repeats it 257 - 254 =
                    // 3 times.
                    for (int k = 0; k < 257 - h; ++k)
                        put(&packed[size_t(at)]);
                    at += unit;
                }
            }
        } else {
            // r is below 8 here, so eight bytes are enough, and rows of fixed length are located
            // by multiplication.
            unsigned char raw[8];
            read_(raw, r, dataOffset_ + int64_t(i) * r);
            int const m = ExpandBuffer(raw, int(r), bits, wide.data());
            std::memcpy(row.data(), wide.data(), size_t(std::min<int64_t>(m, w)));
        }
        if (indexed_) {
            for (int x = 0; x < width; ++x) {
                int idx = row[size_t(x)];
                // An index outside the map takes entry 0 instead of reading past map_.
                if (idx >= mapEntries)
                    idx = 0;
                // ob is 1 for a grey map and 3 for a colour one; grey entries have equal
                // components, so the first byte is sufficient.
                std::memcpy(&pixels[size_t(x) * ob], &map_[size_t(idx) * 3], size_t(ob));
            }
        } else {
            int64_t const p = w / std::max(width, 1);
            for (int x = 0; x < width; ++x) {
                unsigned char* q = &pixels[size_t(x) * 3];
                if (p == 1) {
                    q[0] = q[1] = q[2] = row[size_t(x)];
                } else if (p == 2) {
                    int const v = row[size_t(2 * x)] << 8 | row[size_t(2 * x) + 1];
                    // Five bits a channel move to the top of each byte and the low three stay
                    // zero, so 0x7FFF comes out as 0xF8 three times.
                    q[0] = (unsigned char)((v >> 7) & 0xF8);
                    q[1] = (unsigned char)((v >> 2) & 0xF8);
                    q[2] = (unsigned char)((v << 3) & 0xF8);
                } else {
                    // Components lie one after another as whole planes, and with four the first is
                    // skipped. At width 10, pixel 2 reads bytes 2, 12 and 22 of three planes, or
                    // 12, 22 and 32 of four.
                    size_t const skip = p == 4 ? size_t(width) : 0;
                    for (int c = 0; c < 3; ++c)
                        q[c] = row[skip + size_t(c) * size_t(width) + size_t(x)];
                }
            }
        }
        WriteRow(out, i, pixels.data(), ob);
    }
    if (packedRows) {
        knownFirst_ = 0;
        // The starts up to end are now filled without gaps, whichever row this call began at, so
        // the known range can be taken from row 0.
        knownEnd_ = std::max(knownEnd_, end);
    }
    return out;
}

// ---- Writing.

void IgcFfPict::write_(void const* data, int n, int64_t position) { rawFile_->write(data, n, unsigned(position)); }
void IgcFfPict::put16_(int v, int64_t position)
{
    unsigned char const b[2] = {(unsigned char)(v >> 8), (unsigned char)v};
    write_(b, 2, position);
}
void IgcFfPict::put32_(uint32_t v, int64_t position)
{
    unsigned char const b[4] = {(unsigned char)(v >> 24), (unsigned char)(v >> 16), (unsigned char)(v >> 8),
                                (unsigned char)v};
    write_(b, 4, position);
}

// Lays out 24 bytes, the length open skips for this opcode, with the resolutions where readHeader
// looks for them.
void IgcFfPict::writeHeader(int64_t offset)
{
    IgcFXY const d = dpi();
    IgcXY const size = dim();
    put16_(-2, offset);
    put16_(0, offset + 2);
    put32_(uint32_t(int64_t(d.y * 65536)), offset + 4);
    put32_(uint32_t(int64_t(d.x * 65536)), offset + 8);
    put16_(0, offset + 12);
    put16_(0, offset + 14);
    put16_(size.y, offset + 16);
    put16_(size.x, offset + 18);
    put32_(0, offset + 20);
}

void IgcFfPict::writePixmap(int64_t offset)
{
    IgcFXY const d = dpi();
    unsigned char zero[36] = {};
    // Clears the whole record first, so fields not set below are zero.
    write_(zero, 36, offset);
    put16_(0, offset);
    put16_(4, offset + 2);
    put32_(0, offset + 4);
    put32_(uint32_t(int64_t(d.x * 65536)), offset + 8);
    put32_(uint32_t(int64_t(d.y * 65536)), offset + 12);
    put16_(16, offset + 16);
    put16_(32, offset + 18);
    put16_(3, offset + 20);
    put16_(8, offset + 22);
}

// Sets up the properties, then writes the complete fixed header, so that writeStrip can append
// rows at WrittenData. The requested pixel type is replaced by RGB.
void IgcFfPict::create(IgcFileRaw* file, IgcBag const* request)
{
    IgcFXY const d = IgcFf_Dpi_(request);
    IrsPixelType type = IgcFf_PixelType_(request);
    IgcXY const size = IgcFf_Dim_(request);
    AdjustPixelType(type);
    setPixelType(type);
    setDim(size);
    setDpi(d);
    setFileDepth(24);
    setFileFormat(FF_Pict);
    attach_(file);
    char const* const id = rawFile_->identifier();
    // The frame is in units of 1/72 inch: 600 pixels at 300 dpi give 144. Without a resolution the
    // pixel count is used.
    int64_t const bottom = d.y > 0 ? int64_t(size.y * 72.0 / d.y) : size.y;
    int64_t const right = d.x > 0 ? int64_t(size.x * 72.0 / d.x) : size.x;
    // Row bytes hold 14 bits of count; frame values are signed 16-bit.
    if (size.x > 4095 || size.y > 32767 || bottom > 32767 || right > 32767 || size.x <= 0 || size.y <= 0)
        IgcThrow(new IgcFfEx_PictUnsupported(id, IGC_WHERE));

    // Writing zeros over the entire header first defines the bytes that the fields below leave
    // alone.
    std::vector<unsigned char> head(size_t(WrittenData), 0);
    write_(head.data(), int(head.size()), 0);
    put16_(0, 512);
    put16_(0, 514);
    put16_(0, 516);
    put16_(int(bottom), 518);
    put16_(int(right), 520);
    put16_(0x0011, 522);
    put16_(0x02FF, 524);
    put16_(0x0C00, 526);
    writeHeader(528);
    put16_(0x0001, 552);
    // A clip region of 10 bytes: this size word and the rectangle that follows.
    put16_(10, 554);
    auto frame = [&](int64_t at) {
        put16_(0, at);
        put16_(0, at + 2);
        put16_(size.y, at + 4);
        put16_(size.x, at + 6);
    };
    frame(556);
    put16_(0x009A, 564);
    put32_(0xFF, 566);
    // Row bytes are those of a 32-bit pixel, although three planes are stored. The largest width
    // gives 4095 * 4 = 16380, which stays clear of the flag bits.
    put16_((size.x * 4) | 0x8000, 570);
    frame(572);
    writePixmap(580);
    frame(616);
    frame(624);
    put16_(64, 632);
    dataOffset_ = WrittenData;
    rowStarts_.assign(size_t(size.y) + 1, -1);
    rowStarts_[0] = dataOffset_;
    freeze_();
}

// Packs from the back, so that literal runs of 128 are counted from the
// row's end, then writes the count and the packets.
int IgcFfPict::compressBuffer(unsigned char const* bytes, int n, int64_t offset)
{
    std::vector<unsigned char> rev;
    rev.reserve(size_t(n) * 2 + 8);
    std::vector<unsigned char> lit;
    // Packets are built backwards, data first and header last, so that the final reverse puts the
    // header in front. The header is the length less one: five literals get a 4.
    auto closeLiteral = [&] {
        if (lit.empty())
            return;
        rev.insert(rev.end(), lit.begin(), lit.end());
        rev.push_back((unsigned char)(lit.size() - 1));
        lit.clear();
    };
    int i = n - 1;
    while (i >= 0) {
        int run = 1;
        while (i - run >= 0 && bytes[i - run] == bytes[i])
            ++run;
        if (run >= 3) {
            closeLiteral();
            int left = run;
            // Runs are cut into repeats of at most 128, and a remainder of one or two joins the
            // literals: 130 equal bytes become one repeat of 128 and two literal bytes.
            while (left >= 3) {
                int const k = std::min(left, 128);
                rev.push_back(bytes[i]);
                rev.push_back((unsigned char)(257 - k));
                left -= k;
            }
            for (int k = 0; k < left; ++k) {
                lit.push_back(bytes[i]);
                if (lit.size() == 128)
                    closeLiteral();
            }
        } else {
            for (int k = 0; k < run; ++k) {
                lit.push_back(bytes[i]);
                if (lit.size() == 128)
                    closeLiteral();
            }
        }
        i -= run;
    }
    closeLiteral();
    std::reverse(rev.begin(), rev.end());
    int count;
    // Must match the reader's choice: width 62 gives 248 and a one-byte count, width 63 gives 252
    // and two bytes.
    if (dim().x * 4 > 250) {
        put16_(int(rev.size()), offset);
        count = 2;
    } else {
        unsigned char const c = (unsigned char)rev.size();
        write_(&c, 1, offset);
        count = 1;
    }
    write_(rev.data(), int(rev.size()), offset + count);
    return count + int(rev.size());
}

// Appends rows at the position the previous strip left in rowStarts_. The strip must be as wide as
// the image, because compressBuffer chooses the count's width from dim().
void IgcFfPict::writeStrip(IrsRas const& raster)
{
    IgcRect const r = raster.rect();
    if (r.isEmpty())
        return;
    int const y0 = r.mn().y;
    // A start of -1 means the row above has not been written, so there is no position for this
    // one.
    if (y0 < 0 || r.mx().y > dim().y || rowStarts_[size_t(y0)] < 0)
        IgcThrow(new IgcEx_LogicError("Pict strips are written in order from the top", IGC_WHERE));
    IrsRasConst src = raster;
    if (!(Store(raster).pixelType() == Irs::RGB)) {
        IrsRas rgb = Packed(IrsPixelType(Irs::RGB), r, {});
        rgb.convertFrom(raster, Irs::DitherNearest);
        src = rgb;
    }
    int const width = int(r.width());
    std::vector<unsigned char> px(size_t(width) * 3), planes(size_t(width) * 3);
    int64_t g = rowStarts_[size_t(y0)];
    for (int y = y0; y < r.mx().y; ++y) {
        ReadRow(src, y, px.data(), 3);
        if (width == 1) {
            // Row bytes of 4 are below 8: every reader takes such rows
            // unpacked, so they are written as they are.
            unsigned char const raw[4] = {px[0], px[1], px[2], 0};
            write_(raw, 4, g);
            g += 4;
        } else {
            // Regroups RGB pixels into a red, a green and a blue plane, the order readStrip
            // expects for three components.
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    planes[size_t(c) * size_t(width) + size_t(x)] = px[size_t(x) * 3 + size_t(c)];
            g += compressBuffer(planes.data(), 3 * width, g);
        }
        rowStarts_[size_t(y) + 1] = g;
    }
    if (r.mx().y == dim().y) {
        // Opcodes need an even offset in version 2, so an odd end gets one zero byte before the
        // end opcode.
        if (g & 1) {
            unsigned char const z = 0;
            write_(&z, 1, g++);
        }
        put16_(0x00FF, g);
    }
}

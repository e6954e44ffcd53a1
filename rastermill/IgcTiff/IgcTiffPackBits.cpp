// PackBits, NeXT and ThunderScan. The decoders never write outside the
// request: bytes of a literal or run past it, a NeXT span past its row and
// NeXT pixels past the width are dropped; a ThunderScan row with pixels
// past the width fails.

#include "IgcTiff/IgcTiffCompressorPackBits.h"

#include "IgcTiff/IgcTiff.h"
#include "IgcTiff/IgcTiffException.h"
#include "IgcTiff/detail/IgcTiffIo_.h"

#include <algorithm>
#include <cstring>

using namespace IgcTiffIo_;

// ----------------------------------------------------------------- PackBits

int IgcTiffCompressorPackBits::PackBitsDecode(unsigned char* op, int occ)
{
    unsigned char const* bp = rawCp_;
    long cc = rawCc_;
    while (cc > 0 && occ > 0) {
        // The control byte is signed: 0 to 127 announces n + 1 literal bytes, -1 to -127 announces
        // 1 - n copies of the next byte, and -128 is skipped.
        int const n = static_cast<signed char>(*bp++);
        --cc;
        if (n >= 0) {
            long const len = std::min<long>(n + 1, cc);
            int const put = int(std::min<long>(len, occ));
            std::memcpy(op, bp, size_t(put));
            op += put;
            occ -= put;
            // Moves past the whole literal, including bytes that did not fit, so that the next
            // read starts on a control byte.
            bp += len;
            cc -= len;
        } else if (n != -128) {
            if (cc <= 0)
                break;
            // For example, 0xFE is -2 and gives three copies, fewer if the request ends first.
            int const put = std::min(-n + 1, occ);
            std::memset(op, *bp++, size_t(put));
            --cc;
            op += put;
            occ -= put;
        }
    }
    rawCp_ = const_cast<unsigned char*>(bp);
    rawCc_ = int(cc);
    if (occ > 0)
        IgcTiff_ThrowOld(IGC_TIFF_WHERE("tif_packbits"), tiff_->path(), "PackBitsDecode: Not enough data for scanline %ld",
                         long(row_));
    return 1;
}

int IgcTiffCompressorPackBits::tif_preencode()
{
    // PackBitsEncodeChunk depends on this value, so this must run before it.
    rowSize_ = int32_t(std::min<int64_t>(dir_->isTiled() ? dir_->tileRowSize() : dir_->scanlineSize(), INT32_MAX));
    return 1;
}

// The state is local and starts at Base, so no packet continues from one call into the next.
int IgcTiffCompressorPackBits::PackBitsEncode(unsigned char const* bp, int cc)
{
    enum { Base, Literal, Run, LiteralRun } state = Base;
    unsigned char* op = rawCp_;
    unsigned char* const ep = rawData_ + rawDataSize_;
    // Control byte of the open literal; meaningful only in Literal and LiteralRun.
    unsigned char* lastLiteral = nullptr;
    auto control = [](unsigned char const* p) { return int(static_cast<signed char>(*p)); };

    while (cc > 0) {
        unsigned char const b = *bp++;
        --cc;
        int n = 1;
        while (cc > 0 && *bp == b) {
            ++n;
            ++bp;
            --cc;
        }
        for (;;) {
            // Room for two more bytes; an open literal moves to the front of
            // the emptied buffer, since its control byte may still grow.
            if (op + 2 >= ep) {
                if (state == Literal || state == LiteralRun) {
                    // Everything from the open literal's control byte on, including a short run
                    // behind it that may still be merged.
                    long const slop = op - lastLiteral;
                    rawCc_ = int(lastLiteral - rawData_);
                    if (!flushData1())
                        return 0;
                    // Source and target may overlap, hence memmove.
                    std::memmove(rawData_, lastLiteral, size_t(slop));
                    lastLiteral = rawData_;
                    op = rawData_ + slop;
                } else {
                    rawCc_ = int(op - rawData_);
                    if (!flushData1())
                        return 0;
                    op = rawData_;
                }
            }
            bool writeRun = false;
            switch (state) {
            case Base:
            case Run:
                if (n > 1) {
                    state = Run;
                    writeRun = true;
                } else {
                    // A control byte of 0 already means one literal byte.
                    lastLiteral = op;
                    *op++ = 0;
                    *op++ = b;
                    state = Literal;
                }
                break;
            case Literal:
                if (n > 1) {
                    // Remembers that a literal stands right before this run, so that the two can
                    // still be joined.
                    state = LiteralRun;
                    writeRun = true;
                } else {
                    *lastLiteral = static_cast<unsigned char>(control(lastLiteral) + 1);
                    *op++ = b;
                    // 127 stands for 128 bytes, the most a literal can hold.
                    if (control(lastLiteral) == 127)
                        state = Base;
                }
                break;
            case LiteralRun:
                // A run of two after a literal costs as much inside it.
                if (n == 1 && control(op - 2) == -1 && control(lastLiteral) < 126) {
                    *lastLiteral = static_cast<unsigned char>(control(lastLiteral) + 2);
                    // The run's control byte is overwritten with its value, turning the pair into
                    // two literal bytes. Thus 00 x FF y becomes 02 x y y, and a following z makes
                    // it 03 x y y z, one byte less than a separate literal.
                    op[-2] = op[-1];
                    state = control(lastLiteral) == 127 ? Base : Literal;
                } else {
                    state = Run;
                }
                // The current byte is not written yet; it goes round again under the new state.
                continue;
            }
            if (writeRun) {
                // -127 gives 128 copies, the longest run. A run of 300 goes out as 128, 128 and
                // 44; a single byte left over becomes a literal.
                if (n > 128) {
                    *op++ = static_cast<unsigned char>(-127);
                    *op++ = b;
                    n -= 128;
                    continue;
                }
                *op++ = static_cast<unsigned char>(1 - n);
                *op++ = b;
            }
            break;
        }
    }
    rawCc_ = int(op - rawData_);
    rawCp_ = op;
    return 1;
}

int IgcTiffCompressorPackBits::PackBitsEncodeChunk(unsigned char const* bp, int cc)
{
    if (rowSize_ <= 0)
        return 0;
    while (cc > 0) {
        // Cutting at row boundaries keeps runs from crossing from one row into the next.
        int const chunk = std::min(int(rowSize_), cc);
        if (!PackBitsEncode(bp, chunk))
            return 0;
        bp += chunk;
        cc -= chunk;
    }
    return 1;
}

// --------------------------------------------------------------------- NeXT

int IgcTiffCompressorNeXT::NeXTDecode(unsigned char* buf, int occ)
{
    // Every pixel starts white (3).
    std::memset(buf, 0xFF, size_t(std::max(occ, 0)));
    int64_t const scanline = dir_->scanlineSize();
    uint32_t const width = dir_->imageWidth_.get();
    unsigned char const* bp = rawCp_;
    int64_t cc = rawCc_;
    auto fail = [&] {
        IgcTiff_ThrowOld(IGC_TIFF_WHERE("tif_next"), tiff_->path(), "NeXTDecode: Not enough data for scanline %ld",
                         long(row_));
    };
    // A row size of zero would also keep the loop below from ever advancing.
    if (scanline <= 0)
        fail();
    for (unsigned char* row = buf; occ > 0; occ -= int(std::min<int64_t>(scanline, occ)), row += scanline) {
        int64_t const rowBytes = std::min<int64_t>(scanline, occ);
        if (cc <= 0)
            fail();
        int n = *bp++;
        --cc;
        if (n == 0x00) {
            // The row's full length must be present and is used up, even if the request takes only
            // part of it.
            if (cc < scanline)
                fail();
            std::memcpy(row, bp, size_t(rowBytes));
            bp += scanline;
            cc -= scanline;
        } else if (n == 0x40) {
            if (cc < 4)
                fail();
            // Offset and count are 16 bits each, high byte first: 00 05 00 03 puts three bytes at
            // row + 5. The rest of the row stays white.
            int64_t const off = (bp[0] << 8) | bp[1];
            int64_t const count = (bp[2] << 8) | bp[3];
            bp += 4;
            cc -= 4;
            if (cc < count)
                fail();
            if (off < rowBytes)
                std::memcpy(row + off, bp, size_t(std::min(count, rowBytes - off)));
            bp += count;
            cc -= count;
        } else {
            uint32_t pixels = 0;
            for (;;) {
                // The top two bits are the grey value and the low six the run length. The byte
                // 0x45 means five pixels of grey 1, stored as 0x55 and then 0x40.
                int const grey = (n >> 6) & 3;
                for (int k = n & 0x3F; k > 0; --k, ++pixels) {
                    int64_t const at = pixels / 4;
                    // Dropped pixels still count, which is what ends the row.
                    if (pixels >= width || at >= rowBytes)
                        continue;
                    int const shift = 6 - 2 * int(pixels & 3);
                    // The first pixel of a byte replaces the preset ones; the other three are then
                    // ORed into the zeroes it leaves.
                    if ((pixels & 3) == 0)
                        row[at] = static_cast<unsigned char>(grey << shift);
                    else
                        row[at] = static_cast<unsigned char>(row[at] | (grey << shift));
                }
                if (pixels >= width)
                    break;
                if (cc <= 0)
                    fail();
                n = *bp++;
                --cc;
            }
        }
    }
    rawCp_ = const_cast<unsigned char*>(bp);
    rawCc_ = int(cc);
    return 1;
}

// -------------------------------------------------------------- ThunderScan

namespace {

constexpr int Delta2[4] = {0, 1, 0, -1};          // field 2 is skipped
constexpr int Delta3[8] = {0, 1, 2, 3, 0, -3, -2, -1};  // field 4 is skipped

}  // namespace

void IgcTiffCompressorThunderScan::ThunderDecode(unsigned char* op, int rowBytes, uint32_t width)
{
    unsigned char const* bp = rawCp_;
    int64_t cc = rawCc_;
    // Each row starts from grey 0; nothing carries over from the row before.
    int last = 0;
    uint64_t count = 0;
    auto set = [&](int v) {
        uint64_t const at = count / 2;
        // Pixels beyond the width are not stored but are counted, so the check at the end notices
        // them.
        if (count < width && at < uint64_t(rowBytes)) {
            // Two pixels share a byte, the even one in the high half. It is assigned, which clears
            // the low half for the OR.
            if (count & 1)
                op[at] = static_cast<unsigned char>(op[at] | v);
            else
                op[at] = static_cast<unsigned char>(v << 4);
        }
        ++count;
        last = v;
    };
    while (cc > 0 && count < width) {
        int const n = *bp++;
        --cc;
        switch (n & 0xC0) {
        // The low six bits say how often the last pixel is repeated.
        case 0x00:
            for (int k = n & 0x3F; k > 0; --k)
                set(last);
            break;
        case 0x40:
            // Three 2-bit differences, high field first. With last at 5, the byte 0x47 has fields
            // 0, 1 and 3 and gives 5, 6, 5. The mask wraps 0 - 1 to 15.
            for (int shift : {4, 2, 0}) {
                int const f = (n >> shift) & 3;
                if (f != 2)
                    set((last + Delta2[f]) & 0xF);
            }
            break;
        case 0x80:
            for (int shift : {3, 0}) {
                int const f = (n >> shift) & 7;
                if (f != 4)
                    set((last + Delta3[f]) & 0xF);
            }
            break;
        default:
            set(n & 0xF);
            break;
        }
    }
    rawCp_ = const_cast<unsigned char*>(bp);
    rawCc_ = int(cc);
    // A count above the width is an error too, as when a group of three starts on the last pixel.
    if (count != width)
        IgcTiff_ThrowOld(IGC_TIFF_WHERE("tif_thunder"), tiff_->path(), "ThunderDecode: %s data at scanline %ld (%lu != %lu)",
                         count < width ? "Not enough" : "Too much", long(row_), (unsigned long)count,
                         (unsigned long)width);
}

int IgcTiffCompressorThunderScan::ThunderDecodeRow(unsigned char* buf, int occ)
{
    int64_t const scanline = dir_->scanlineSize();
    if (scanline <= 0)
        return 0;
    uint32_t const width = dir_->imageWidth_.get();
    while (occ > 0) {
        int const rowBytes = int(std::min<int64_t>(scanline, occ));
        // Each call leaves rawCp_ behind the codes it used, which is where the next row begins.
        ThunderDecode(buf, rowBytes, width);
        buf += rowBytes;
        occ -= rowBytes;
    }
    return 1;
}

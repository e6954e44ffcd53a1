// BMP run-length decoding: strips decode from the recorded decoder state of
// their first file row, so strips can be read in any order and at once.

#include "IgcFf/IgcFfBmp.h"

#include "IgcFf/detail/IgcFfRowAccess_.h"

#include "IgcFf/IgcFfException.h"
#include "IgcIo/IgcIoException.h"

#include <algorithm>
#include <cstdio>

using enum Irs::CompSemantics;

// Decodes run-length compressed BMP rows from a table that holds the decoder's state at the start
// of each file row. A strip read first has rleScan record the state of its first file row, by
// decoding earlier rows without output, and then decodes again from that state into the raster.
// rleDecompress records the next row's state as it finishes a row, so scans and strip reads both
// extend the table. A filePos of zero marks a row not yet recorded; its release store publishes
// the row's other fields, and rowLock_ serialises the writers.
void IgcFfBmpRleBuf::load(uint32_t pos)
{
    // At least one byte, so a stream at or past the end raises the end of file.
    uint32_t k = pos < fileLength_ ? fileLength_ - pos : 1;
    k = std::min<uint32_t>(std::max<uint32_t>(k, 1), ChunkSize);
    // Emptied before the read, so a read that throws leaves no stale bytes counted as valid.
    valid_ = 0;
    file_->read(buffer_, int(k), pos);
    bufPos_ = pos;
    valid_ = k;
}

IgcFfBmpRleRowState* IgcFfBmp::rowStates()
{
    // The acquire pairs with the release store below: a thread that sees the pointer also sees the
    // finished array and the position of row 0.
    if (IgcFfBmpRleRowState* t = rowStatesPtr_.load(std::memory_order_acquire))
        return t;
    IgcLocker<IgcMutex_Static__> hold(rowLock_);
    if (IgcFfBmpRleRowState* t = rowStatesPtr_.load(std::memory_order_relaxed))
        return t;
    // At least one entry, so the seed for row 0 has a place even when the height is zero.
    rowStates_.reset(new IgcFfBmpRleRowState[size_t(std::max(dim().y, 1))]);
    rowStates_[0].filePos.store(dataOffset_, std::memory_order_relaxed);
    rowStatesPtr_.store(rowStates_.get(), std::memory_order_release);
    return rowStates_.get();
}

void IgcFfBmp::readStrip_Compressed(IgcExtent rows, IgcExtent fileRows, IrsRas const& raster,
                                    colorEntry_ const* colours)
{
    IgcFfBmpRleBuf buf(rawFile_.get(), fileLength_);
    int const depth = fileDepth();
    if (depth != 4 && depth != 8) {
        char text[64];
        std::snprintf(text, sizeof text, "Read Compressed BMP pixel depth %d", depth);
        IgcThrow(new IgcFfBmpEx_Unsupported(text, IGC_WHERE));
    }
    // Must come before the decoding, which takes the state of the first file row without checking
    // that it is recorded.
    rleScan(buf, fileRows.mn());
    IrsPixelType const type = raster.bufRawConst()->pixelType();
    int const ri = type.index(SemRGB_R), gi = type.index(SemRGB_G), bi = type.index(SemRGB_B);
    IgcFfRowAccess_<> out(raster);
    // The file's next row is the image row above (bottom-up) or below.
    uint8_t* first = out.row(bottomToTop_ ? rows.mx() - 1 : rows.mn());
    // Bottom-up, a strip of image rows 10 to 19 starts at row 19 and steps back to row 10.
    ptrdiff_t const rowInc = bottomToTop_ ? -out.incs().y : out.incs().y;
    if (depth == 8)
        rle8Decompress(buf, fileRows, out.incs().x, rowInc, ri, gi, bi, first, colours);
    else
        rle4Decompress(buf, fileRows, out.incs().x, rowInc, ri, gi, bi, first, colours);
    out.done();
}

void IgcFfBmp::rleScan(IgcFfBmpRleBuf& buf, int target)
{
    // Fetched before the lock is taken: the table then exists, so the rowStates() call inside
    // rleDecompress returns without locking rowLock_ again.
    IgcFfBmpRleRowState* const t = rowStates();
    if (t[target].filePos.load(std::memory_order_acquire) != 0)
        return;
    // One scan at a time reads ahead in a file; the next finds it done.
    IgcLocker<IgcMutex_Static__> hold(rowLock_);
    if (t[target].filePos.load(std::memory_order_acquire) != 0)
        return;
    int i = 0;
    // Finds the end of the unbroken run of recorded rows. With rows 0 to 4 recorded and target 9,
    // i stops at 4; decoding rows 4 to 8 then records rows 5 to 9.
    while (i < target && t[i + 1].filePos.load(std::memory_order_acquire) != 0)
        ++i;
    IgcExtent const scan(i, target);
    if (fileDepth() == 8)
        rle8Decompress(buf, scan, 0, 0, 0, 0, 0, nullptr, nullptr);
    else
        rle4Decompress(buf, scan, 0, 0, 0, 0, 0, nullptr, nullptr);
}

void IgcFfBmp::rle8Decompress(IgcFfBmpRleBuf& buf, IgcExtent fileRows, ptrdiff_t pixInc, ptrdiff_t rowInc, int red,
                              int green, int blue, uint8_t* out, colorEntry_ const* colours)
{
    rleDecompress<8>(buf, fileRows, pixInc, rowInc, red, green, blue, out, colours);
}

void IgcFfBmp::rle4Decompress(IgcFfBmpRleBuf& buf, IgcExtent fileRows, ptrdiff_t pixInc, ptrdiff_t rowInc, int red,
                              int green, int blue, uint8_t* out, colorEntry_ const* colours)
{
    rleDecompress<4>(buf, fileRows, pixInc, rowInc, red, green, blue, out, colours);
}

// In mode 0 a new code is due, in mode 1 literal pixels follow, and in mode 2 one value repeats.
// runLeft counts the pixels left in the current run, which may cross row ends. A null out decodes
// for the states alone and tells the code that the caller holds rowLock_.
template <int Bits>
void IgcFfBmp::rleDecompress(IgcFfBmpRleBuf& buf, IgcExtent fileRows, ptrdiff_t pixInc, ptrdiff_t rowInc, int red,
                             int green, int blue, uint8_t* out, colorEntry_ const* colours)
{
    if (fileRows.isEmpty())
        return;
    IgcFfBmpRleRowState* const table = rowStates();
    int64_t const w = dim().x;
    int64_t const h = dim().y;
    IgcFfBmpRleRowState const& start = table[fileRows.mn()];
    uint32_t pos = start.filePos.load(std::memory_order_acquire);
    int64_t runLeft = start.runLeft;
    int mode = start.mode;
    uint8_t value = start.value;
    bool low = start.lowNibble;
    auto take = [&] { return buf.at(pos++); };
    uint8_t* rowStart = out;
    for (int r = fileRows.mn(); r < fileRows.mx(); ++r) {
        uint8_t* q = rowStart;
        int64_t x = 0;
        // A row ends after w pixels, not at its end-of-line code. That code is therefore met at x
        // == 0 of the next row, where it is skipped.
        while (x < w) {
            if (mode == 0) {
                uint8_t const n = take();
                uint8_t const m = take();
                if (n >= 1) {
                    runLeft = n, value = m, mode = 2;
                } else if (m == 0) {
                    // End of line: ignored at a row's start; a 4-bit one after
                    // exactly one pixel restarts the row.
                    if (x == 0)
                        continue;
                    if (Bits == 4 && x == 1) {
                        x = 0;
                        // The one pixel already written is overwritten by what follows.
                        if (q)
                            q -= pixInc;
                        continue;
                    }
                    runLeft = w - x, value = 0, mode = 2;
                } else if (m == 1) {
                    // End of bitmap: index 0 fills the rest of the image. With w 100, h 50, r 48
                    // and x 30 that is 170 pixels, 70 in this row and 100 in the last.
                    runLeft = (h - r) * w - x, value = 0, mode = 2;
                } else if (m == 2) {
                    uint8_t const dx = take();
                    uint8_t const dy = take();
                    // A move becomes a run of index 0: dx 5 and dy 2 at width 100 give 205 pixels.
                    runLeft = int64_t(dy) * w + dx, value = 0, mode = 2;
                    // A zero move skips nothing: the next code follows.
                    if (runLeft == 0) {
                        mode = 0;
                        continue;
                    }
                } else {
                    runLeft = m, mode = 1;
                }
                low = false;
            }
            if (mode == 1) {
                if (Bits == 8 || !low)
                    value = take();
                // Literal data is padded to an even file position. Three bytes at 100 to 102 leave
                // pos at 103, so the byte there is skipped.
                if (runLeft == 1 && (pos & 1))
                    (void)take();
            }
            if (q) {
                int idx = value;
                // A 4-bit run alternates its two nibbles: value 0x3A gives 3, 10, 3, and lowNibble
                // carries the phase into the next row.
                if constexpr (Bits == 4)
                    idx = low ? value & 15 : value >> 4;
                colorEntry_ const& c = colours[idx];
                q[red] = c.red;
                q[green] = c.green;
                q[blue] = c.blue;
                q += pixInc;
            }
            if constexpr (Bits == 4)
                low = !low;
            if (--runLeft == 0)
                mode = 0;
            ++x;
        }
        if (r + 1 < h) {
            IgcFfBmpRleRowState& next = table[r + 1];
            if (next.filePos.load(std::memory_order_acquire) == 0) {
                // A scan (no output) runs under the lock already.
                IgcLocker<IgcMutex_Static__> hold(rowLock_, out != nullptr);
                if (next.filePos.load(std::memory_order_relaxed) == 0) {
                    next.runLeft = runLeft;
                    next.mode = uint8_t(mode);
                    next.value = value;
                    next.lowNibble = low;
                    // Stored last, so a thread that loads a nonzero position also sees the four
                    // fields above.
                    next.filePos.store(pos, std::memory_order_release);
                }
            }
        }
        if (rowStart)
            rowStart += rowInc;
    }
}

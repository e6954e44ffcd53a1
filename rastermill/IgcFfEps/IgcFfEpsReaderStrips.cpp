// Strips of EPS image data: binary interleaved (with and without pad) and
// planar, hex at any line length, and JPEG through raw reads and the JPEG
// layer's upsampling.

#include "IgcFfEps/IgcFfEpsReader.h"

#include "IgcFf/detail/IgcFfRowAccess_.h"
#include "Igc/IgcNumeric.h"
#include "IgcFfEps/IgcFfEpsJpegSourceFile.h"
#include "IgcIo/IgcIoException.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The type of the samples as stored, which may differ from pixelType when the configuration asks
// for another RGB type. readStripRas converts between the two.
IrsPixelType IgcFfEpsReader_::filePixelType() const
{
    switch (mode) {
    case 1: return IrsPixelType(Irs::BW);
    case 3: return IrsPixelType(Irs::RGB);
    case 4: return IrsPixelType(Irs::CMYK);
    default: return IrsPixelType();
    }
}

// Each call returns the next strip, and an empty raster once the rows are used up. Binary and hex
// data keep their place in rowsRead and dataPos, JPEG data in the decoder's output_scanline.
IrsRas IgcFfEpsReader_::readStripRas(IgcSmartPointer<IgcAllocator> allocator)
{
    if (IgcFfEpsImageData::IsJpeg(encoding)) {
        IrsRas ras = readJpegStripRas(std::move(allocator));
        // The cast relies on openJpeg_, which attaches a source of exactly this type.
        if (IgcJpegSrc* const src = cinfo ? IgcJpegSrc::Of(cinfo->src) : nullptr)
            dataPos = static_cast<IgcFfEpsJpegSourceFile*>(src)->offset();
        return ras;
    }
    // getDataFormat accepts no mode below 1, so a mode of 0 belongs to a parser that took no image
    // description, such as that of a DCS main file.
    if (rowsRead >= height || mode == 0)
        return IrsRas();
    if (rowsRead == 0)
        dataPos = dataStart;
    // The last strip is cut to the rows left: a height of 100 with 30 rows a strip gives 30, 30,
    // 30 and 10.
    int const rows = std::min(std::max(stripRows, 1), height - rowsRead);
    IgcRect const rect(IgcXY(0, rowsRead), IgcXY(width, rowsRead + rows));
    // The pitch is exactly channels * width with no row padding, because the readers below fill
    // the whole strip from one pointer. Five CMYK pixels make a row of 20 bytes.
    IrsRas ras = IrsCreateRaster(IrsSpec(filePixelType(), rect, 1.0), std::move(allocator),
                                 IgcXY(channels, channels * width));
    {
        IgcFfRowAccess_<> acc(ras);
        unsigned char* const pixels = acc.row(rowsRead);
        // With a single channel, planar and interleaved order are the same, so the block size does
        // not matter then.
        bool const interleaved = blockSize == 1 || mode == 1;
        if (encoding == 1) {
            if (interleaved && padChannels == 0)
                readBinaryInterleavedNoPadStrip(pixels, rows);
            else if (interleaved)
                readBinaryInterleavedPadStrip(pixels, rows);
            else
                readBinaryPlanarStrip(pixels, rows);
        } else {
            readHexStrip(pixels, rows, interleaved);
        }
        acc.done();
    }
    // Advanced only after a complete read. The readers likewise move dataPos last, so a strip that
    // throws leaves the position at its first row.
    rowsRead += rows;
    if (pixelType.id() != filePixelType().id())
        ras.matchPixelTypeInPlace(pixelType, {}, {});
    return ras;
}

// Returns the rows as stored, padding included, and leaves dataPos alone; the caller advances it.
// The sums are done in 64 bits, so a large row count cannot wrap around before the check.
std::vector<unsigned char> IgcFfEpsReader_::readStored_(int rows)
{
    long long const n = (long long)rows * rowBytes;
    long long const at = (long long)start + dataPos;
    // Checked before anything is allocated: a huge row count in a short
    // file is corrupt data, not an allocation.
    if (n > 0x7FFFFFFF || at + n > (long long)file->length())
        IgcThrow(new IgcFfEpsEx_FileCorrupt(id_(), "Not enough data", IGC_WHERE));
    std::vector<unsigned char> buf(static_cast<size_t>(n));
    try {
        file->read(buf.data(), int(n), unsigned(at));
    } catch (IgcException* e) {
        IgcThrow(new IgcFfEpsEx_FileCorrupt(id_(), "Not enough data", IGC_WHERE, e));
    }
    return buf;
}

// Reads straight into the raster, which works because without padding a stored row is exactly as
// long as a raster row. Any change to the raster's pitch would break this.
void IgcFfEpsReader_::readBinaryInterleavedNoPadStrip(unsigned char* pixels, int rows)
{
    long long const n = (long long)rows * rowBytes;
    long long const at = (long long)start + dataPos;
    if (n > 0x7FFFFFFF || at + n > (long long)file->length())
        IgcThrow(new IgcFfEpsEx_FileCorrupt(id_(), "Not enough data", IGC_WHERE));
    try {
        file->read(pixels, int(n), unsigned(at));
    } catch (IgcException* e) {
        IgcThrow(new IgcFfEpsEx_FileCorrupt(id_(), "Not enough data", IGC_WHERE, e));
    }
    dataPos += int(n);
}

void IgcFfEpsReader_::readBinaryInterleavedPadStrip(unsigned char* pixels, int rows)
{
    std::vector<unsigned char> const buf = readStored_(rows);
    // With three channels and one pad byte the step is 4: three bytes are copied and the fourth is
    // skipped. rowBytes is a multiple of the step, so the loop ends on a whole pixel.
    size_t const step = size_t(channels + padChannels);
    for (size_t i = 0; i + step <= buf.size(); i += step, pixels += channels)
        std::memcpy(pixels, buf.data() + i, size_t(channels));
    dataPos += int(buf.size());
}

void IgcFfEpsReader_::readBinaryPlanarStrip(unsigned char* pixels, int rows)
{
    std::vector<unsigned char> const buf = readStored_(rows);
    for (int j = 0; j < rows; ++j) {
        unsigned char const* const row = buf.data() + size_t(j) * size_t(rowBytes);
        unsigned char* const out = pixels + size_t(j) * size_t(width) * size_t(channels);
        for (int q = 0; q < channels; ++q) {
            // Each stored row holds one run of width bytes per channel, pad runs last. For width 4
            // and three channels, plane 1 starts at byte 4, so its pixel 2 is row[6] and goes to
            // out[7]. The pad runs are never read.
            unsigned char const* const plane = row + size_t(q) * size_t(width);
            for (int k = 0; k < width; ++k)
                out[size_t(k) * size_t(channels) + size_t(q)] = plane[k];
        }
    }
    dataPos += int(buf.size());
}

void IgcFfEpsReader_::readHexStrip(unsigned char* pixels, int rows, bool interleaved)
{
    long long const n = 2LL * rows * rowBytes;
    // Two digits a byte cannot lie in fewer characters than the file has.
    if (n > (long long)lineReader->limit() - dataPos)
        IgcThrow(new IgcIoEx_Unexpected_EndOfFile(id_(), IGC_WHERE));
    // The extra character leaves room for a terminating zero, as in the other buffers given to
    // readLine.
    std::vector<char> text(size_t(n) + 1);
    unsigned pos = unsigned(dataPos);
    // Lines are joined until n digits are in, so line breaks may fall anywhere, even between the
    // two digits of a byte. The cap keeps each request within an int.
    for (long long got = 0; got < n;) {
        int const want = int(std::min<long long>(n - got, 0x7FFFFFF0));
        got += lineReader->readLine(&pos, text.data() + got, want);
    }
    dataPos = int(pos);
    char const* const t = text.data();
    if (interleaved) {
        size_t const pad = 2 * size_t(padChannels);
        size_t i = 0;
        // With three channels and one pad byte, digits 0 to 5 give a pixel, 6 and 7 are skipped,
        // and the next pixel starts at 8.
        while (i + 2 * size_t(channels) <= size_t(n)) {
            for (int q = 0; q < channels; ++q, i += 2)
                *pixels++ = IgcHex::Byte(t[i], t[i + 1]);
            i += pad;
        }
    } else {
        for (int j = 0; j < rows; ++j)
            for (int k = 0; k < width; ++k)
                for (int q = 0; q < channels; ++q) {
                    // For width 4, three unpadded channels and rowBytes 12, the sample at row 1,
                    // channel 2, column 1 starts at digit 24 + 16 + 2 = 42 and goes to pixels[17].
                    size_t const c = size_t(j) * 2 * size_t(rowBytes) + size_t(q) * 2 * size_t(width) + 2 * size_t(k);
                    pixels[(size_t(j) * size_t(width) + size_t(k)) * size_t(channels) + size_t(q)] =
                        IgcHex::Byte(t[c], t[c + 1]);
                }
    }
}

// The decoder delivers raw component rows, which are upsampled here directly into the raster. The
// strip height follows the JPEG's block structure, so it can exceed stripRows.
IrsRas IgcFfEpsReader_::readJpegStripRas(IgcSmartPointer<IgcAllocator> allocator)
{
    if (!cinfo || cinfo->output_scanline >= cinfo->output_height)
        return IrsRas();
    // The number of image rows in one iMCU row: a vertical sampling factor of 2 with 8-row blocks
    // gives 16.
    int const e = cinfo->max_v_samp_factor * cinfo->min_DCT_scaled_size;
    int const s0 = int(cinfo->output_scanline);
    int const h = int(cinfo->output_height);
    int const w = int(cinfo->output_width);
    // At least one iMCU row a strip, and whole ones, so each strip moves on.
    int const reads = std::max(1, (std::max(stripRows, 1) + e - 1) / e);
    // With stripRows 20 and e 16 a strip takes two iMCU rows, 32 image rows. In an image of 50
    // rows the second strip would end at 64 and is cut to 50.
    int const y1 = int(std::min<long long>((long long)s0 + (long long)reads * e, h));
    IrsRas ras = IrsCreateRaster(IrsSpec(filePixelType(), IgcRect(IgcXY(0, s0), IgcXY(w, y1)), 1.0),
                                 std::move(allocator), IgcXY(0, 0));

    int const nc = std::min(cinfo->num_components, IgcFfJpegDecompressor__::MaxComponents);
    size_t bytes = 0;
    for (int c = 0; c < nc; ++c)
        bytes += size_t(jpegMisc.rowsPerImcuRow[c]) * size_t(jpegMisc.paddedRowWidth[c]);
    std::vector<JSAMPLE> scratch(bytes);
    std::vector<JSAMPROW> rowPtrs(size_t(jpegMisc.totalRows));
    JSAMPARRAY comps[IgcFfJpegDecompressor__::MaxComponents];
    // One buffer holds the rows of the components one after another, and comps[c] points at that
    // component's first row pointer. With 16, 8 and 8 rows the components start at pointers 0, 16
    // and 24.
    for (size_t c = 0, at = 0, p = 0; c < size_t(nc); ++c) {
        comps[c] = rowPtrs.data() + p;
        for (int r = 0; r < jpegMisc.rowsPerImcuRow[c]; ++r, ++p, at += size_t(jpegMisc.paddedRowWidth[c]))
            rowPtrs[p] = scratch.data() + at;
    }
    std::vector<JSAMPROW> dst(size_t(e), nullptr);
    for (int i = 0; i < reads && cinfo->output_scanline < cinfo->output_height; ++i) {
        // Taken before the read, because jpeg_read_raw_data moves output_scanline on by a whole
        // iMCU row.
        int const y = int(cinfo->output_scanline);
        // The last iMCU row can reach below the image. With y 48, h 50 and e 16 just two rows are
        // real, and the accessor is opened for those.
        int const r = std::min(e, h - y);
        // libjpeg demands room for at least one full iMCU row in raw mode, so e rows are asked for
        // even at the bottom of the image.
        JDIMENSION const n = jpeg_read_raw_data(cinfo, comps, JDIMENSION(e));
        IgcFfRowAccess_<> acc(ras, IgcRect(IgcXY(0, y), IgcXY(w, y + r)));
        for (int k = 0; k < r; ++k)
            dst[size_t(k)] = acc.row(y + k);
        jpeg_upsample_raw_data(cinfo, dst.data(), n, comps);
        acc.done();
    }
    return ras;
}

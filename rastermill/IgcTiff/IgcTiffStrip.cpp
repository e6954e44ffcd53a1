// Strip and tile geometry and the synchronous strip and tile transfers of a
// directory. Readers run on many worker threads at once: they only read the
// tags (const), make their own codec and buffer, and use positioned reads.

#include "IgcTiff/IgcTiffDir.h"

#include "Igc/IgcBufBase.h"
#include "Igc/IgcException.h"
#include "Igc/IgcLogEvent.h"
#include "Igc/IgcMutex.h"
#include "IgcIo/IgcIoException.h"
#include "IgcTiff/IgcTiff.h"
#include "IgcTiff/IgcTiffCompressor.h"
#include "IgcTiff/IgcTiffException.h"
#include "IgcTiff/detail/IgcTiffIo_.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>

using namespace IgcTiffIo_;

namespace IgcTiffIo_ {

// Only the first value of the tag counts, so differing depths per sample are not seen here. A tag
// with no values gives 1, the TIFF default; a stored 0 comes back as 0.
uint32_t BitsPerSample(IgcTiffDir const& d) noexcept
{
    uint32_t n = 0;
    uint32_t const* v = d.bitsPerSample_.get(&n);
    return n ? v[0] : 1;
}

// An absent or zero tag becomes All, so callers such as computeStrip can divide by the result
// without a test for 0.
uint32_t RowsPerStrip(IgcTiffDir const& d) noexcept
{
    uint32_t const r = d.rowsPerStrip_.get();
    return r ? r : All;
}

// Planar configuration 2 keeps every sample in its own strips or tiles; otherwise the samples of a
// pixel lie side by side.
bool Separate(IgcTiffDir const& d) noexcept
{
    return d.planarConfig_.get() == 2;
}

// The last strip of each plane takes the remainder. With 100 rows at 32 per strip there are 4
// strips per plane: strips 0 to 2 hold 32 rows and strip 3 holds 100 % 32 = 4, as does strip 7 in
// the next plane.
int64_t RowsOfStrip(IgcTiffDir const& d, int64_t strip, int64_t perImage) noexcept
{
    uint32_t const rps = RowsPerStrip(d);
    uint32_t const length = d.imageLength_.get();
    int64_t rows = rps;
    if (perImage > 0 && strip % perImage == perImage - 1 && length % rps != 0)
        rows = length % rps;
    // With RowsPerStrip absent, rps is far larger than the image; the cap brings the answer back
    // to real rows.
    return std::min<int64_t>(rows, length);
}

// Gives the unit to swap, in bits, or 0 for nothing to do. Depths other than 16 and 32 also give
// 0, so such data passes through unswapped.
int SwapDepth(IgcTiffDir const& d) noexcept
{
    if (!(d.flags() & IgcTiffDir::SwapAfterDecodeFlag) || !d.tiff()->isByteSwapped())
        return 0;
    uint32_t const bits = BitsPerSample(d);
    return bits == 16 || bits == 32 ? int(bits) : 0;
}

// Works in place and leaves a trailing partial unit alone: with n = 7 and depth 32, bytes 0 to 3
// are reversed and bytes 4 to 6 stay.
void SwapUnits(unsigned char* p, int64_t n, int depth) noexcept
{
    if (depth == 16) {
        for (int64_t i = 0; i + 1 < n; i += 2)
            std::swap(p[i], p[i + 1]);
    } else if (depth == 32) {
        for (int64_t i = 0; i + 3 < n; i += 4) {
            std::swap(p[i], p[i + 3]);
            std::swap(p[i + 1], p[i + 2]);
        }
    }
}

bool ReversedBits(IgcTiffDir const& d) noexcept
{
    return d.fillOrder_.get() != d.tiff()->nativeFillOrder();
}

// Sizes are computed in 64 bits but file transfers take an int. Narrowing through here turns a
// size that does not fit, or a negative one, into an exception instead of a wrapped length.
int Len(int64_t n)
{
    if (n < 0 || n > INT_MAX)
        IgcThrow(new IgcEx_Overflow(IGC_TIFF_WHERE("tif_strip")));
    return int(n);
}

// Takes 64 bits so that callers can add base and offset first and have the sum tested. Adding in
// 32 bits would wrap to a wrong but plausible place in the file.
uint32_t Position(IgcTiffDir const& d, uint64_t pos)
{
    if (pos > UINT32_MAX)
        IgcThrow(new IgcIoEx_Unexpected_EndOfFile(d.tiff()->path(), IGC_TIFF_WHERE("tif_read")));
    return uint32_t(pos);
}

// The returned pointer owns the buffer. Len runs before the allocation, so a size beyond int
// throws and nothing is allocated.
IgcSmartPointer<IgcBufBase> NewBytes(int64_t n)
{
    IgcBufSpec spec(Len(n), 8);
    return IgcSmartPointer<IgcBufBase>(new (spec) IgcBufBase(spec));
}

// Offset 0 serves as "no place yet": the TIFF header occupies the start of the file, so no strip
// can begin there.
uint32_t StripData(IgcTiffDir const& d, int64_t strip)
{
    uint32_t const off = d.stripOffsets_[uint32_t(strip)];
    if (off == 0)
        d.throwMissingRequiredTag("Strip Offsets");
    return off;
}

uint32_t TileData(IgcTiffDir const& d, int64_t tile)
{
    uint32_t const off = d.tileOffsets_[uint32_t(tile)];
    if (off == 0)
        d.throwMissingRequiredTag("Tile Offsets");
    return off;
}

// Checks that n bytes starting at `at` lie within the stored count. With count 100 and at 60, n =
// 40 passes and n = 41 throws; an empty request passes whatever `at` is.
void CheckStored(IgcTiffDir const& d, int64_t count, int64_t at, int64_t n)
{
    if (n > 0 && Add(at, n) > count)
        IgcThrow(new IgcIoEx_Unexpected_EndOfFile(d.tiff()->path(), IGC_TIFF_WHERE("tif_read")));
}

}  // namespace IgcTiffIo_

namespace {

// Units of the tile grid: a field of 2^32 - 1 stands for the whole image.
int64_t Extent(uint32_t field, uint32_t image) noexcept
{
    return field == All ? int64_t(image) : int64_t(field);
}

// A zero divisor gives 0 instead of a trap, so a zero tile size yields an empty grid. Adding the
// remainder test, rather than b - 1 beforehand, keeps large values from overflowing: 100 by 32 is
// 3 + 1 = 4.
int64_t CeilDiv(int64_t a, int64_t b) noexcept
{
    return b ? a / b + (a % b != 0) : 0;
}

int64_t RoundUp(int64_t a, int64_t b) noexcept
{
    return Mul(CeilDiv(a, b), b);
}

// The subsampling factors; a missing or zero factor is 2, the TIFF default.
void Subsampling(IgcTiffDir const& d, int64_t& h, int64_t& v) noexcept
{
    uint32_t const* def = d.defaultYCbCrSubsampling();
    h = def[0];
    v = def[1];
    // Without the tag the directory's own default pair stands; the fallback to 2 below is for a
    // tag that is present but short or holds zeros.
    if (!d.ycbcrSubsamplingIsSet())
        return;
    uint32_t const n = d.ycbcrSubsampling_.count();
    h = n > 0 && d.ycbcrSubsampling_[0] ? d.ycbcrSubsampling_[0] : 2;
    v = n > 1 && d.ycbcrSubsampling_[1] ? d.ycbcrSubsampling_[1] : 2;
}

// Photometric 6 is YCbCr and compression 7 is JPEG. JPEG data and separate planes are sized by
// plain scanlines instead of subsampled blocks.
bool SubsampledYCbCr(IgcTiffDir const& d) noexcept
{
    return d.photometric_.get() == 6 && d.compression_.get() != 7 && !Separate(d);
}

// Bytes of `rows` rows of subsampled YCbCr data `width` pixels wide: the
// luma blocks plus the two chroma samples of each block.
int64_t YCbCrSize(IgcTiffDir const& d, int64_t width, int64_t rows) noexcept
{
    int64_t h, v;
    Subsampling(d, h, v);
    // Partial blocks count as whole ones. For 5 by 3 pixels, 8 bits and 2 by 2 subsampling, the
    // width rounds to 6 bytes and the rows to 4, giving 24 luma bytes; chroma adds 2 * (24 / 4) =
    // 12, so 36 in all.
    int64_t const r = CeilDiv(Mul(RoundUp(width, h), BitsPerSample(d)), 8);
    int64_t const n = Mul(r, RoundUp(rows, v));
    return Add(n, Mul(2, n / (h * v)));
}

constinit IgcOnceLock_Static SubStripOnce;

// The level is tested inside the body that runs once, so a first call made below level 2 uses up
// the chance to log.
void LogSubStripOnce()
{
    SubStripOnce.run([] {
        if (IgcLogEvent::LevelDirect.load(std::memory_order_relaxed) >= 2)
            IgcLogEvent::LogOne_(
                "IgcTiffDir::readSubStrip: It is extremely inefficient to read compressed sub strips",
                IGC_TIFF_WHERE("tif_read"), 2);
    });
}

// Tiles in one plane of the image. writeEncodedTile uses it to turn a tile number back into a
// pixel row and column.
struct TileGrid {
    int64_t across, down;
};

TileGrid Grid(IgcTiffDir const& d) noexcept
{
    return {CeilDiv(d.imageWidth_.get(), Extent(d.tileWidth_.get(), d.imageWidth_.get())),
            CeilDiv(d.imageLength_.get(), Extent(d.tileLength_.get(), d.imageLength_.get()))};
}

}  // namespace

// ---------------------------------------------------------------- geometry

int64_t IgcTiffDir::vStripSize(unsigned rows) const
{
    // All stands for every row of the image, which is how stripSize asks for an image stored as
    // one strip.
    int64_t const n = rows == All ? int64_t(imageLength_.get()) : int64_t(rows);
    if (SubsampledYCbCr(*this))
        return YCbCrSize(*this, imageWidth_.get(), n);
    return Mul(n, scanlineSize());
}

// Size of a full strip, even where the image's last strip is shorter. Code that needs the real
// size of one strip combines vStripSize with RowsOfStrip, as readEncodedStrip does.
int64_t IgcTiffDir::stripSize() const
{
    uint32_t const rps = RowsPerStrip(*this);
    // RowsPerStrip absent: the whole image is one strip.
    return vStripSize(rps == All ? All : rps);
}

// With separate planes, all strips of sample 0 come first, then those of sample 1, and so on. At 4
// strips per plane and 32 rows per strip, row 70 of sample 2 is 70 / 32 + 2 * 4 = strip 10. The
// row is not checked here; callers pass the result to CheckStrip.
int64_t IgcTiffDir::computeStrip(unsigned row, unsigned sample) const
{
    int64_t strip = row / RowsPerStrip(*this);
    if (Separate(*this)) {
        if (sample >= samplesPerPixel())
            IgcThrow(new IgcTiffEx_RangeError("Sample number", int(sample), IGC_TIFF_WHERE("tif_strip")));
        numberOfStrips();
        strip += int64_t(sample) * stripsPerImage();
    }
    return strip;
}

// Rows are padded to whole bytes: 10 pixels of three 1-bit samples are 30 bits, hence 4 bytes.
// Returns 0 until both tile dimensions are set.
int64_t IgcTiffDir::tileRowSize() const
{
    if (!tileWidth_.isSet() || !tileLength_.isSet())
        return 0;
    int64_t const samples = Separate(*this) ? 1 : samplesPerPixel();
    // The bits of a row pass 64 bits before the division for the largest fields.
    using U128 = unsigned __int128;
    // Two 32-bit factors fit in 64 bits; the sample count is the factor that can push the product
    // past them, so the widening comes before it.
    U128 const bits = U128(BitsPerSample(*this) * uint64_t(tileWidth_.get())) * uint64_t(samples);
    U128 const bytes = (bits + 7) / 8;
    // Saturates at Most instead of wrapping, so an absurd size stays large and is refused later by
    // Len.
    return bytes > U128(Most) ? Most : int64_t(bytes);
}

// The row size covers one plane of the tile, so it is multiplied by the tile depth. An unset width
// or length, or a depth of 0, gives 0 bytes.
int64_t IgcTiffDir::vTileSize(unsigned rows) const
{
    if (!tileWidth_.isSet() || !tileLength_.isSet() || tileDepth_.get() == 0)
        return 0;
    if (SubsampledYCbCr(*this))
        return Mul(YCbCrSize(*this, tileWidth_.get(), rows), tileDepth_.get());
    return Mul(Mul(int64_t(rows), tileRowSize()), tileDepth_.get());
}

// Edge tiles are stored padded to full size, so, unlike strips, a tile's size does not depend on
// its number.
int64_t IgcTiffDir::tileSize() const
{
    return vTileSize(tileLength_.get());
}

// Tiles count across, then down, then in depth, and with separate planes then by sample. A 1000 by
// 600 image in 256 by 256 tiles is 4 across and 3 down: x = 300, y = 520 gives 4 * 2 + 1 = tile 9,
// and in separate plane 2 it gives 4 * 3 * 2 + 9 = 33.
int64_t IgcTiffDir::computeTile(unsigned x, unsigned y, unsigned z, unsigned sample) const
{
    int64_t const dx = Extent(tileWidth_.get(), imageWidth_.get());
    int64_t const dy = Extent(tileLength_.get(), imageLength_.get());
    int64_t const dz = Extent(tileDepth_.get(), imageDepth_.get());
    // Zero extents must leave before the divisions by dx, dy and dz below.
    if (dx == 0 || dy == 0 || dz == 0)
        return 1;
    int64_t const xpt = CeilDiv(imageWidth_.get(), dx);
    int64_t const ypt = CeilDiv(imageLength_.get(), dy);
    int64_t const zpt = CeilDiv(imageDepth_.get(), dz);
    // In an image one plane deep, z is ignored rather than allowed to shift the tile number.
    if (imageDepth_.get() == 1)
        z = 0;
    int64_t const inPlane = Add(Add(Mul(Mul(xpt, ypt), z / dz), Mul(xpt, y / dy)), x / dx);
    if (Separate(*this))
        return Add(Mul(Mul(Mul(xpt, ypt), zpt), sample), inPlane);
    return Add(inPlane, sample);
}

// Byte position of a pixel inside its own decoded tile. With 256 by 256 tiles of three interleaved
// 8-bit samples, x = 300, y = 520 is column 44 of row 8: (44 + 256 * 8) * 3 = 6276. With separate
// planes the factor 3 drops out.
int64_t IgcTiffDir::computeTileOffset(unsigned x, unsigned y) const
{
    int64_t const dx = Extent(tileWidth_.get(), imageWidth_.get());
    int64_t const dy = Extent(tileLength_.get(), imageLength_.get());
    if (dx == 0 || dy == 0)
        return 0;
    int64_t const off = Mul(BitsPerSample(*this) / 8, Add(x % dx, Mul(dx, y % dy)));
    return Separate(*this) ? off : Mul(off, samplesPerPixel());
}

// Bad coordinates leave as exceptions, so a return means true. The sample is checked for separate
// planes alone, because an interleaved tile holds the samples together.
bool IgcTiffDir::checkTile(unsigned x, unsigned y, unsigned z, unsigned sample) const
{
    char const* const path = tiff_->path();
    if (x >= imageWidth_.get())
        IgcTiff_ThrowOld(IGC_TIFF_WHERE("tif_tile"), path, "Col %ld out of range, max %lu", long(x),
                         (unsigned long)imageWidth_.get());
    if (y >= imageLength_.get())
        IgcTiff_ThrowOld(IGC_TIFF_WHERE("tif_tile"), path, "Row %ld out of range, max %lu", long(y),
                         (unsigned long)imageLength_.get());
    if (z >= imageDepth_.get())
        IgcTiff_ThrowOld(IGC_TIFF_WHERE("tif_tile"), path, "Depth %ld out of range, max %lu", long(z),
                         (unsigned long)imageDepth_.get());
    if (Separate(*this) && sample >= samplesPerPixel())
        IgcTiff_ThrowOld(IGC_TIFF_WHERE("tif_tile"), path, "Sample %d out of range, max %u", int(sample),
                         samplesPerPixel());
    return true;
}

// ------------------------------------------------------------------ reading

void IgcTiffDir::checkRead(bool tiles) const
{
    // Strip and tile calls must match the directory's layout, since each layout has its own offset
    // and count tags.
    if (tiles == isTiled())
        return;
    if (tiles)
        IgcThrow(new IgcTiffEx_NotTiled(IGC_TIFF_WHERE("tif_read")));
    IgcThrow(new IgcTiffEx_NotStrips(IGC_TIFF_WHERE("tif_read")));
}

// Puts samples into host byte order and does nothing when SwapDepth is 0. Bit order is not touched
// here; for stored data UncodedFromFile handles it as well.
void IgcTiffDir::tif_postdecode(unsigned char* buf, int n) const
{
    SwapUnits(buf, n, SwapDepth(*this));
}

namespace {

// Uncompressed data as the engine takes it: in the library's bit order and
// the host's byte order.
void UncodedFromFile(IgcTiffDir const& d, unsigned char* buf, int n)
{
    if (ReversedBits(d))
        IgcTiffReverseBits(buf, static_cast<unsigned long>(n));
    d.tif_postdecode(buf, n);
}

// Strip numbers computed in 64 bits are clamped to INT_MAX by the callers before this call, so a
// huge number cannot wrap into a small valid one. `place` goes into the location that the
// exception reports.
void CheckStrip(IgcTiffDir const& d, int strip, char const* what, char const* place)
{
    if (strip < 0 || strip >= d.numberOfStrips())
        IgcThrow(new IgcTiffEx_RangeError(what, strip, IgcWhere::CreateRaw(place, __LINE__)));
}

void CheckTileNumber(IgcTiffDir const& d, int tile, char const* place)
{
    if (tile < 0 || tile >= d.numberOfTiles())
        IgcThrow(new IgcTiffEx_RangeError("Tile number", tile, IgcWhere::CreateRaw(place, __LINE__)));
}

// A size of -1 means everything, a larger size than n is ignored, and other negative sizes mean
// nothing. For n = 1000: -1 gives 1000, 400 gives 400, 5000 gives 1000 and -7 gives 0.
int Cut(int64_t n, int size)
{
    if (size != -1 && size < n)
        n = std::max(size, 0);
    return Len(n);
}

}  // namespace

// Delivers decoded samples in host byte order. The length comes from the rows this strip really
// has, so a short last strip asks the codec for no more than its own rows.
void IgcTiffDir::readEncodedStrip(int strip, void* buf, int size)
{
    checkRead(false);
    CheckStrip(*this, strip, "Strip", "tif_read");
    int64_t const perImage = stripsPerImage();
    int const n = Cut(vStripSize(unsigned(RowsOfStrip(*this, strip, perImage))), size);
    std::unique_ptr<IgcTiffCompressor> codec(createDecompressor());
    auto* const out = static_cast<unsigned char*>(buf);
    if (!codec) {
        // Stored data is decoded data: the same byte swap as after a codec.
        // A strip without a place is reported as such before its count.
        if (compression_.get() == 1 && StripData(*this, strip))
            CheckStored(*this, stripByteCounts_[uint32_t(strip)], 0, n);
        readRawStrip1(strip, buf, n);
        UncodedFromFile(*this, out, n);
        return;
    }
    codec->fillStrip(strip);
    // The last argument is the plane the strip belongs to: strip 10 at 4 strips per plane is plane
    // 2.
    if (!codec->tif_decodestrip(out, n, int(strip / perImage)))
        IgcThrow(new IgcTiffEx_DecompressFailed(tiff_->path(), IGC_TIFF_WHERE("tif_read")));
    tif_postdecode(out, n);
}

// Makes no check of layout, strip number or stored count; the caller must have done so, as
// readEncodedStrip does.
void IgcTiffDir::readRawStrip1(int strip, void* buf, int len)
{
    tiff_->readFile(StripData(*this, strip), buf, len);
}

void IgcTiffDir::readRawStrip(int strip, void* buf, int size)
{
    checkRead(false);
    CheckStrip(*this, strip, "Strip number", "tif_read");
    // A count of 2^31 or more turns negative in this cast and is then refused together with 0.
    int const count = int(stripByteCounts_[uint32_t(strip)]);
    if (count <= 0)
        IgcThrow(new IgcTiffEx_RangeError("Strip byte count", count, IGC_TIFF_WHERE("tif_read")));
    int const n = Cut(count, size);
    tiff_->readFile(StripData(*this, strip), buf, n);
    auto* const out = static_cast<unsigned char*>(buf);
    if (compression_.get() == 1)
        UncodedFromFile(*this, out, n);
    else
        tif_postdecode(out, n);
}

// Reads from the strip that holds row0, starting at that row's scanline. For uncompressed data
// with 32 rows per strip and 300-byte scanlines, row0 = 70 lies in strip 2, 6 rows in, so the read
// starts 1800 bytes after the strip's offset.
void IgcTiffDir::readRawSubStrip(int row0, int row1, void* buf, int size, unsigned sample)
{
    checkRead(false);
    int64_t const strip = computeStrip(unsigned(row0), sample);
    CheckStrip(*this, int(std::min<int64_t>(strip, INT_MAX)), "Strip number", "tif_read");
    int64_t const g = scanlineSize();
    bool const uncoded = compression_.get() == 1;
    int64_t n = uncoded ? Mul(RowsFrom(row0, row1, imageLength_.get()), g)
                        : int64_t(stripByteCounts_[uint32_t(strip)]);
    int const len = Cut(std::max<int64_t>(n, 0), size);
    int64_t const at = Mul(g, uint32_t(row0) % RowsPerStrip(*this));
    uint32_t const base = StripData(*this, strip);
    // Keeps a range that runs past this strip's stored bytes from returning whatever follows them
    // in the file.
    if (uncoded)
        CheckStored(*this, stripByteCounts_[uint32_t(strip)], at, len);
    uint64_t const pos = uint64_t(base) + uint64_t(at);
    tiff_->readFile(Position(*this, pos), buf, len);
    auto* const out = static_cast<unsigned char*>(buf);
    if (uncoded)
        UncodedFromFile(*this, out, len);
    else
        tif_postdecode(out, len);
}

void IgcTiffDir::readSubStrip(int row0, int row1, void* buf, int size, unsigned sample)
{
    if (compression_.get() == 1) {
        readRawSubStrip(row0, row1, buf, size, sample);
        return;
    }
    // row1 is inclusive, so the last usable value is the image length minus 1.
    row1 = int(std::min<int64_t>(row1, int64_t(imageLength_.get()) - 1));
    int64_t const strip = computeStrip(unsigned(row0), sample);
    CheckStrip(*this, int(std::min<int64_t>(strip, INT_MAX)), "Strip number", "tif_read");
    int64_t const g = scanlineSize();
    // Here t is the place of row0 inside its strip and u the number of rows that strip holds: for
    // row0 = 70 at 32 rows per strip, t is 6 and u is 32 unless the strip is the short last one.
    int64_t const t = uint32_t(row0) % RowsPerStrip(*this);
    int64_t const u = RowsOfStrip(*this, strip, stripsPerImage());
    int64_t const rows = int64_t(row1) - row0 + 1;
    if (rows == u) {
        readEncodedStrip(int(strip), buf, size);
        return;
    }
    if (rows <= 0)
        return;
    LogSubStripOnce();
    // The stored bytes are not divided by rows: decode the whole strip.
    IgcSmartPointer<IgcBufBase> const temp = NewBytes(Mul(g, u));
    readEncodedStrip(int(strip), temp->buf(), Len(Mul(g, u)));
    // Rows beyond this strip are not delivered. In a 100-row image at 32 rows per strip, rows 70
    // to 99 are 30 rows, but strip 2 ends after 32 - 6 = 26 of them; the rest of buf stays as it
    // was, and the caller must fetch strip 3 itself.
    int64_t const want = std::min(rows, u - t) * g;
    std::memcpy(buf, temp->buf() + t * g, size_t(Cut(want, size)));
}

// The offset applies to uncompressed tiles alone; an encoded tile is decoded from its start.
void IgcTiffDir::readTile(int tile, void* buf, int size, int offset)
{
    if (compression_.get() == 1)
        readRawTile(tile, buf, size, unsigned(offset));
    else
        readEncodedTile(tile, buf, size);
}

// The layout is checked before the coordinates, so a directory of strips is reported as not tiled.
// The -1 asks for the whole tile, so buf must hold tileSize() bytes.
void IgcTiffDir::readTile(void* buf, unsigned x, unsigned y, unsigned z, unsigned sample)
{
    checkRead(true);
    checkTile(x, y, z, sample);
    readEncodedTile(int(std::min<int64_t>(computeTile(x, y, z, sample), INT_MAX)), buf, -1);
}

void IgcTiffDir::readEncodedTile(int tile, void* buf, int size)
{
    checkRead(true);
    CheckTileNumber(*this, tile, "tif_read");
    int const n = Cut(tileSize(), size);
    // A tile of no bytes (BitsPerSample 0, say) reads none: the raw read
    // takes a size of 0 as "the whole stored tile".
    if (n == 0)
        return;
    std::unique_ptr<IgcTiffCompressor> codec(createDecompressor());
    if (!codec) {
        // readRawTile already fixes bit and byte order. Returning here matters: running on to
        // tif_postdecode would swap the samples a second time.
        readRawTile(tile, buf, n, 0);
        return;
    }
    auto* const out = static_cast<unsigned char*>(buf);
    codec->fillTile(tile);
    if (!codec->tif_decodetile(out, n, int(tile / tilesPerImage())))
        IgcThrow(new IgcEx_System(IgcSysErrno::SysErrno(), IGC_TIFF_WHERE("tif_read")));
    tif_postdecode(out, n);
}

// Reads from `offset` bytes into the stored tile; a size of 0 or less means the rest of it. Both
// limits apply: the stored count and the size asked for.
void IgcTiffDir::readRawTile(int tile, void* buf, int size, unsigned offset)
{
    checkRead(true);
    CheckTileNumber(*this, tile, "tif_read");
    int64_t const count = tileByteCounts_[uint32_t(tile)];
    // The difference is signed and 64 bits wide, so an offset at or past the end gives 0 or less
    // and is refused. A negative offset passed to readTile arrives here as a huge unsigned value
    // and fails the same way.
    int64_t n = count - int64_t(offset);
    if (n <= 0)
        IgcThrow(new IgcTiffEx_RangeError("Tile byte count", int(std::min<int64_t>(count, INT_MAX)),
                                          IGC_TIFF_WHERE("tif_read")));
    if (size > 0 && size < n)
        n = size;
    uint32_t const base = TileData(*this, tile);
    if (compression_.get() == 1) {
        // The rows asked for, up to the tile's end, must all be stored.
        int64_t want = tileSize() - int64_t(offset);
        if (size > 0 && size < want)
            want = size;
        // A tile stored too short throws instead of filling part of the buffer: with a tile size
        // of 65536 and a count of 60000, a request for the whole tile fails, while one for the
        // first 50000 bytes passes.
        CheckStored(*this, count, offset, want);
    }
    uint64_t const pos = uint64_t(base) + offset;
    tiff_->readFile(Position(*this, pos), buf, Len(n));
    auto* const out = static_cast<unsigned char*>(buf);
    if (compression_.get() == 1)
        UncodedFromFile(*this, out, int(n));
    else
        tif_postdecode(out, int(n));
}

// ------------------------------------------------------------------ writing

void IgcTiffDir::writeCheck(bool tiles)
{
    // Every write entry passes through here, as does preallocate1. Permission and layout are
    // tested on each call; the required tags are tested until they have once been found.
    char const* const path = tiff_->path();
    if (!tiff_->file()->isWriteable())
        IgcThrow(new IgcTiffEx_WriteFailed(path, IGC_TIFF_WHERE("tif_write"),
                                           new IgcTiffEx_NoPermission(path, IGC_TIFF_WHERE("tif_write"))));
    if (tiles != isTiled()) {
        if (tiles)
            IgcThrow(new IgcTiffEx_NotTiled(IGC_TIFF_WHERE("tif_write")));
        IgcThrow(new IgcTiffEx_NotStrips(IGC_TIFF_WHERE("tif_write")));
    }
    if (flags() & WriteReadyFlag)
        return;
    if (!imageWidth_.isSet() || !imageLength_.isSet())
        throwMissingRequiredTag("Image width");
    setFlag(WriteReadyFlag, true);
}

namespace IgcTiffIo_ {

// Data in the file's order: 16- and 32-bit samples of a byte-swapped file
// (and uncompressed data stored in the other bit order) go out through a
// private copy, so that the caller's buffer stays as it was.
IgcSmartPointer<IgcBufBase> FileOrderCopy(IgcTiffDir const& d, unsigned char const* data, int cc, bool uncoded)
{
    int const depth = SwapDepth(d);
    bool const reverse = uncoded && ReversedBits(d);
    // Null means the caller's bytes can go out unchanged. When a copy is made, the caller must
    // keep the pointer until the write ends, because the bytes written live in it.
    if ((!depth && !reverse) || cc <= 0)
        return nullptr;
    IgcSmartPointer<IgcBufBase> copy = NewBytes(cc);
    unsigned char* const p = copy->buf();
    std::memcpy(p, data, size_t(cc));
    SwapUnits(p, cc, depth);
    if (reverse)
        IgcTiffReverseBits(p, static_cast<unsigned long>(cc));
    return copy;
}

}  // namespace IgcTiffIo_

// Position 0 means "append", and the return value tells where the data landed. The alignment
// matters for appended data alone.
unsigned IgcTiffDir::writeTileOrStrip(unsigned pos, unsigned char* data, int cc, int align)
{
    if (pos == 0)
        return tiff_->appendFile(data, cc, align);
    tiff_->writeFile(pos, data, cc);
    return pos;
}

namespace {

// Raw bytes into a strip or tile: at its offset when they fit the space it
// already has, else appended (never over a neighbour), and the offset and
// count then describe the new place.
void PutRaw(IgcTiffDir& d, IgcTiffTagIntArray& offsets, IgcTiffTagIntArray& counts, uint32_t index,
            unsigned char* data, int cc, int align)
{
    uint32_t const off = offsets[index];
    uint32_t const count = counts[index];
    // With a space of 1000 bytes, 800 new bytes go in place and the tags keep offset and count;
    // 1200 bytes are appended and both tags change. This is how tiles find the places laid out by
    // preallocate.
    if (off != 0 && count != 0 && int64_t(cc) <= int64_t(count)) {
        d.writeTileOrStrip(off, data, cc, align);
        return;
    }
    uint32_t const pos = d.writeTileOrStrip(0, data, cc, align);
    offsets.set(index, pos);
    counts.set(index, uint32_t(cc));
}

// Encoded bytes, possibly in several pieces: the first is appended at the
// end of the file, each later one follows the last.
void PutEncoded(IgcTiffDir& d, IgcTiffTagIntArray& offsets, IgcTiffTagIntArray& counts, uint32_t index,
                unsigned char* data, int cc)
{
    // A negative length must be stopped before the casts to unsigned below would turn it into a
    // huge count.
    if (cc < 0)
        IgcThrow(new IgcTiffEx_WriteFailed(d.tiff()->path(), IGC_TIFF_WHERE("tif_write")));
    uint32_t const off = offsets[index];
    // Offset 0 marks the first piece, which is why Restart clears the tags before a strip or tile
    // is encoded again.
    if (off == 0) {
        offsets.set(index, d.writeTileOrStrip(0, data, cc, 0));
        counts.set(index, uint32_t(cc));
        return;
    }
    // With offset 5000 and count 300, a further 200 bytes go to 5300 and the count becomes 500.
    // The piece is written at that position rather than appended, so nothing else may be put at
    // the end of the file between two pieces.
    uint64_t const end = uint64_t(off) + counts[index];
    if (end + uint64_t(cc) > UINT32_MAX)
        IgcThrow(new IgcTiffEx_WriteFailed(d.tiff()->path(), IGC_TIFF_WHERE("tif_write")));
    d.writeTileOrStrip(uint32_t(end), data, cc, 0);
    counts.set(index, uint32_t(end + uint64_t(cc) - off));
}

}  // namespace

void IgcTiffDir::writeToStrip(int strip, unsigned char* data, int cc)
{
    PutRaw(*this, stripOffsets_, stripByteCounts_, uint32_t(strip), data, cc, 0);
}

// Tiles that have to be appended respect the file's tile alignment; strips and encoded pieces pass
// 0.
void IgcTiffDir::writeToTile(int tile, unsigned char* data, int cc)
{
    PutRaw(*this, tileOffsets_, tileByteCounts_, uint32_t(tile), data, cc, tiff_->tileAlign());
}

void IgcTiffDir::appendToStrip(int strip, unsigned char* data, int cc)
{
    PutEncoded(*this, stripOffsets_, stripByteCounts_, uint32_t(strip), data, cc);
}

void IgcTiffDir::appendToTile(int tile, unsigned char* data, int cc)
{
    PutEncoded(*this, tileOffsets_, tileByteCounts_, uint32_t(tile), data, cc);
}

// With compression 1 the bytes may reuse the strip's existing space through PutRaw; otherwise they
// are encoded and placed afresh at the end of the file.
void IgcTiffDir::writeStrip(int strip, void* data, int cc)
{
    if (compression_.get() == 1)
        writeRawStrip(strip, data, cc);
    else
        writeEncodedStrip(strip, data, cc);
}

void IgcTiffDir::writeTile(int tile, void* data, int cc)
{
    if (compression_.get() == 1)
        writeRawTile(tile, data, cc);
    else
        writeEncodedTile(tile, data, cc);
}

// Takes a whole tile: the -1 becomes tileSize() in writeEncodedTile, so data must hold that many
// bytes.
void IgcTiffDir::writeTile(void* data, unsigned x, unsigned y, unsigned z, unsigned sample)
{
    if (checkTile(x, y, z, sample))
        writeEncodedTile(int(std::min<int64_t>(computeTile(x, y, z, sample), INT_MAX)), data, -1);
}

// Nothing is encoded here: for a compressed directory, data must already be in the compressed
// form.
void IgcTiffDir::writeRawStrip(int strip, void* data, int cc)
{
    writeCheck(false);
    CheckStrip(*this, strip, "Strip number", "tif_write");
    auto* bytes = static_cast<unsigned char*>(data);
    IgcSmartPointer<IgcBufBase> const copy = FileOrderCopy(*this, bytes, cc, compression_.get() == 1);
    writeToStrip(strip, copy ? copy->buf() : bytes, cc);
}

void IgcTiffDir::writeRawTile(int tile, void* data, int cc)
{
    writeCheck(true);
    CheckTileNumber(*this, tile, "tif_write");
    auto* bytes = static_cast<unsigned char*>(data);
    IgcSmartPointer<IgcBufBase> const copy = FileOrderCopy(*this, bytes, cc, compression_.get() == 1);
    writeToTile(tile, copy ? copy->buf() : bytes, cc);
}

namespace {

// Reads the system error at the moment of the throw, so call it directly after the failing step,
// before other calls can change that error.
[[noreturn]] void ThrowWriteSystem()
{
    IgcThrow(new IgcEx_System(IgcSysErrno::SysErrno(), IGC_TIFF_WHERE("tif_write")));
}

// Pieces of a rewritten strip or tile start afresh at the end of the file:
// the new data may be longer than the old.
void Restart(IgcTiffTagIntArray& offsets, IgcTiffTagIntArray& counts, uint32_t index)
{
    if (offsets[index] != 0 || counts[index] != 0) {
        offsets.set(index, 0);
        counts.set(index, 0);
    }
}

}  // namespace

// cc must be the real byte count; the -1 shorthand for a whole unit exists in writeEncodedTile,
// not here.
void IgcTiffDir::writeEncodedStrip(int strip, void* data, int cc)
{
    writeCheck(false);
    CheckStrip(*this, strip, "Strip", "tif_write");
    auto* bytes = static_cast<unsigned char*>(data);
    std::unique_ptr<IgcTiffCompressor> codec(createCompressor());
    IgcSmartPointer<IgcBufBase> const copy = FileOrderCopy(*this, bytes, cc, !codec);
    if (copy)
        bytes = copy->buf();
    // Comes after the checks, the codec and the copy, so a failure in any of those leaves the
    // strip's old offset and count in place.
    Restart(stripOffsets_, stripByteCounts_, uint32_t(strip));
    if (!codec) {
        // Compression 1, 6 or none: the data is stored as it is.
        appendToStrip(strip, bytes, cc);
        return;
    }
    codec->writeBufferSetup();
    codec->curStrip_ = strip;
    int64_t const perImage = stripsPerImage();
    uint32_t const rps = RowsPerStrip(*this);
    // First image row of the strip within its plane: strip 10 at 4 per plane and 32 rows per strip
    // starts at 32 * (10 % 4) = row 64. A single-strip image starts at 0.
    codec->row_ = rps == All ? 0 : int(std::min<int64_t>(int64_t(rps) * (strip % perImage), INT_MAX));
    // The steps must run in this order, and the first one that fails skips the rest. The flush
    // comes last because the codec may still hold encoded bytes.
    if (!codec->tif_preencode() || !codec->tif_encodestrip(bytes, cc, int(strip / perImage)) ||
        !codec->tif_postencode() || !codec->flushData1())
        ThrowWriteSystem();
}

void IgcTiffDir::writeEncodedTile(int tile, void* data, int cc)
{
    writeCheck(true);
    CheckTileNumber(*this, tile, "tif_write");
    int64_t const whole = tileSize();
    // A longer cc is cut to one tile; a shorter one is passed on as it is.
    if (cc == -1 || cc > whole)
        cc = Len(whole);
    auto* bytes = static_cast<unsigned char*>(data);
    std::unique_ptr<IgcTiffCompressor> codec(createCompressor());
    IgcSmartPointer<IgcBufBase> const copy = FileOrderCopy(*this, bytes, cc, !codec);
    if (copy)
        bytes = copy->buf();
    Restart(tileOffsets_, tileByteCounts_, uint32_t(tile));
    if (!codec) {
        appendToTile(tile, bytes, cc);
        return;
    }
    codec->writeBufferSetup();
    codec->curTile_ = tile;
    TileGrid const g = Grid(*this);
    // With 4 tiles across and 3 down, tile 9 starts at row 256 * (9 / 4 % 3) = 512 and column 256
    // * (9 % 4) = 256. The remainder by g.down brings tiles of later planes back to rows of the
    // image: tile 33 gives the same place.
    codec->row_ = int(std::min<int64_t>(int64_t(tileLength_.get()) * ((tile / g.across) % g.down), INT_MAX));
    codec->col_ = int(std::min<int64_t>(int64_t(tileWidth_.get()) * (tile % g.across), INT_MAX));
    if (!codec->tif_preencode())
        ThrowWriteSystem();
    if (!codec->tif_encodetile(bytes, cc, int(tile / tilesPerImage())) || !codec->tif_postencode() ||
        !codec->flushData1())
        ThrowWriteSystem();
}

// Writes rows into space the strip already has, such as preallocate provides, and leaves the
// offset and count tags unchanged.
void IgcTiffDir::writeRawSubStrip(int row0, int row1, void* data, int len, unsigned sample)
{
    writeCheck(false);
    int64_t const strip = computeStrip(unsigned(row0), sample);
    CheckStrip(*this, int(std::min<int64_t>(strip, INT_MAX)), "Strip number", "tif_write");
    uint32_t const off = stripOffsets_[uint32_t(strip)];
    uint32_t const count = stripByteCounts_[uint32_t(strip)];
    char const* const path = tiff_->path();
    // Without a place and a size there is nothing to write into, and a partial strip cannot be
    // appended.
    if (off == 0 || count == 0)
        IgcThrow(new IgcTiffEx_WriteFailed(
            path, IGC_TIFF_WHERE("tif_write"),
            new IgcTiffEx_Unsupported("Append raw sub-strip to image", IGC_TIFF_WHERE("tif_write"))));
    int64_t const g = scanlineSize();
    uint32_t const first = uint32_t(row0) % RowsPerStrip(*this);
    int64_t const at = Mul(g, first);
    // Only the strip's own space: rows past it would land on a neighbour.
    int64_t n = Mul(RowsFrom(row0, row1, imageLength_.get()), g);
    // With a count of 9600 and 300-byte scanlines, a start 6 rows in leaves 9600 - 1800 = 7800
    // bytes, or 26 rows; rows beyond are dropped.
    n = std::min(n, int64_t(count) - at);
    // A len of -1 means all the rows named, and a len larger than the room left is ignored. Other
    // negative values make n negative, and the call then writes nothing.
    if (len != -1 && len <= n)
        n = len;
    if (n <= 0)
        return;
    auto* bytes = static_cast<unsigned char*>(data);
    IgcSmartPointer<IgcBufBase> const copy = FileOrderCopy(*this, bytes, int(n), compression_.get() == 1);
    tiff_->writeFile(Position(*this, uint64_t(off) + uint64_t(at)), copy ? copy->buf() : bytes, int(n));
}

// ------------------------------------------------------------- bit reversal

namespace {

// Runs at compile time. Bit b moves to bit 7 - b, so 0x06 becomes 0x60. With `reversed` false each
// entry is its own index, which lets a caller use the same lookup when no reversal is wanted.
constexpr std::array<unsigned char, 256> MakeBitRev(bool reversed)
{
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            if (i & (1 << b))
                r |= 0x80 >> b;
        t[size_t(i)] = static_cast<unsigned char>(reversed ? r : i);
    }
    return t;
}

constexpr std::array<unsigned char, 256> TIFFBitRevTable = MakeBitRev(true);
constexpr std::array<unsigned char, 256> TIFFNoBitRevTable = MakeBitRev(false);

}  // namespace

// Any nonzero argument selects the reversing table. The 256 entries are static, so the caller must
// not free them.
unsigned char const* IgcTiffGetBitRevTable(int reversed)
{
    return reversed ? TIFFBitRevTable.data() : TIFFNoBitRevTable.data();
}

// Works in place. Reversing twice restores the data, so the same call serves for reading and for
// writing.
void IgcTiffReverseBits(unsigned char* buf, unsigned long n)
{
    for (unsigned long i = 0; i < n; ++i)
        buf[i] = TIFFBitRevTable[buf[i]];
}

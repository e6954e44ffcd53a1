/*
 * Holds one image's tags in memory and moves them between that form and a directory in the file.
 * readDir loads the entries, then repairs odd values, checks required tags and settles who swaps
 * samples, in that order. writeDir sizes the offset and byte-count arrays, serialises the tags and
 * links the directory into the chain. The two share offset_, entryRoom_ and nextWord_, which tell
 * writeDir whether it can rewrite in place. Strip and tile counts are computed on demand from the
 * size tags and cached.
 */
#include "IgcTiff/IgcTiffDir.h"

#include "IgcTiff/IgcTiff.h"
#include "IgcTiff/IgcTiffException.h"

#include <cmath>
#include <limits>

namespace {

// The tag table's numbers, checked at compile time: ascending, 99 of them.
constexpr unsigned TagNumbers_[] = {
#define IGC_TIFF_TAG_NUMBER_(num, member, Kind, ...) num,
    IGC_TIFF_TAGS(IGC_TIFF_TAG_NUMBER_)
#undef IGC_TIFF_TAG_NUMBER_
};
static_assert(sizeof TagNumbers_ / sizeof TagNumbers_[0] == IgcTiffTagArray::Size);
constexpr bool Ascending_()
{
    for (size_t i = 1; i < sizeof TagNumbers_ / sizeof TagNumbers_[0]; ++i)
        if (TagNumbers_[i - 1] >= TagNumbers_[i])
            return false;
    return true;
}
static_assert(Ascending_());

}  // namespace

// Expands the same table as TagNumbers_, so element i points at the member whose number is
// TagNumbers_[i]. The pointers go into dir, which therefore has to outlive the array.
IgcTiffTagArray::IgcTiffTagArray(IgcTiffDir& dir) noexcept
    : tags_{
#define IGC_TIFF_TAG_POINTER_(num, member, Kind, ...) &dir.member,
          IGC_TIFF_TAGS(IGC_TIFF_TAG_POINTER_)
#undef IGC_TIFF_TAG_POINTER_
      }
{
}

namespace {

#define IGC_TIFF_DIR_WHERE IGC_TIFF_WHERE("tif_dir")

using U128_ = unsigned __int128;
constexpr int64_t Int64Max_ = std::numeric_limits<int64_t>::max();

int64_t Clamp_(U128_ v) noexcept { return v > U128_(Int64Max_) ? Int64Max_ : int64_t(v); }

// Rounds up without forming a + b - 1, which could wrap: 100 rows in strips of 30 give 3 + 1 = 4.
// b must not be zero.
uint64_t CeilDiv_(uint64_t a, uint64_t b) noexcept { return a / b + (a % b != 0); }

// Swapping is its own inverse, so the same call converts from file order and to it: 0x1234 becomes
// 0x3412 and back.
uint16_t FileOrder16_(IgcTiff const* t, uint16_t v) noexcept
{
    return t->isByteSwapped() ? uint16_t((v >> 8) | (v << 8)) : v;
}

uint32_t FileOrder32_(IgcTiff const* t, uint32_t v) noexcept { return t->isByteSwapped() ? __builtin_bswap32(v) : v; }

// More values than a 32-bit file could hold as offsets and byte counts.
constexpr int64_t MaxChunks_ = int64_t(1) << 29;

}  // namespace

IgcTiffDir::IgcTiffDir(IgcTiff* tiff, IgcTiffDir* prev) : tiff_(tiff)
{
    if (prev)
        prev->next_ = this;
}

IgcTiffDir::~IgcTiffDir() = default;

void IgcTiffDir::throwMissingRequiredTag(char const* name) const
{
    IgcThrow(new IgcTiffEx_RequiredTagMissing(name, IGC_TIFF_DIR_WHERE));
}

void IgcTiffDir::throwUnsupportedChannels(unsigned channels) const
{
    IgcTiff_ThrowOld(IGC_TIFF_DIR_WHERE, tiff_->path(), "Cannot handle %ld-channel data", long(channels));
}

void IgcTiffDir::setCompressor(unsigned c) const
{
    // Only checks the number and stores nothing: a listed scheme returns quietly, any other
    // throws.
    switch (c) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
    case 32766: case 32771: case 32773: case 32809: case 32946:
        return;
    default:
        IgcThrow(new IgcTiffEx_Unsupported("Unsupported compression scheme.", IGC_TIFF_WHERE("tif_compress")));
    }
}

// --- Counts.

int64_t IgcTiffDir::scanlineSize() const noexcept
{
    // An absent BitsPerSample counts as 1. With separate planes a row holds one sample per pixel,
    // so 10 pixels of three 8-bit samples take 30 bytes when interleaved and 10 when separate; 10
    // bilevel pixels round up to 2.
    uint64_t const bps = bitsPerSample_.count() ? bitsPerSample_[0] : 1;
    uint64_t const spp = planarConfig_.get() == 2 ? 1 : samplesPerPixel_.get();
    U128_ const bits = (U128_)(bps * spp) * imageWidth_.get();
    return Clamp_((bits + 7) / 8);
}

int64_t IgcTiffDir::numberOfStrips() const noexcept
{
    // Without a usable RowsPerStrip the whole image is one strip. 100 rows at 30 per strip make 4,
    // and three separate planes make 12.
    uint64_t const len = imageLength_.get();
    uint64_t const rps = rowsPerStrip_.get();
    int64_t per;
    if (len == 0)
        per = 0;
    else if (!rowsPerStrip_.isSet() || rps == 0 || rps >= len)
        per = 1;
    else
        per = int64_t(CeilDiv_(len, rps));
    // The cached figure is per plane, before the multiplication below. The store is atomic because
    // a const method may run on several threads at once.
    stripsPerImage_.store(per, std::memory_order_relaxed);
    return planarConfig_.get() == 2 ? per * int64_t(samplesPerPixel_.get()) : per;
}

int64_t IgcTiffDir::numberOfTiles() const noexcept
{
    uint64_t const w = imageWidth_.get(), l = imageLength_.get(), d = imageDepth_.get();
    uint64_t dx = tileWidth_.get(), dy = tileLength_.get(), dz = tileDepth_.get();
    if (dx == 0xFFFFFFFFu)
        dx = w;
    if (dy == 0xFFFFFFFFu)
        dy = l;
    if (dz == 0xFFFFFFFFu)
        dz = d;
    int64_t per = 0;
    if (dx != 0 && dy != 0 && dz != 0)
        per = Clamp_((U128_)(CeilDiv_(w, dx) * CeilDiv_(l, dy)) * CeilDiv_(d, dz));
    tilesPerImage_.store(per, std::memory_order_relaxed);
    if (planarConfig_.get() != 2)
        return per;
    return Clamp_((U128_)per * samplesPerPixel_.get());
}

// --- Reading.

uint32_t IgcTiffDir::readDir(uint32_t p, bool lenient)
{
    // On disk a directory is a 2-byte entry count, the 12-byte entries and a 4-byte offset of the
    // next directory, which is what this returns; 0 ends the chain.
    uint16_t count;
    tiff_->readFile(p, &count, 2);
    count = FileOrder16_(tiff_, count);
    {
        IgcTiffDirBuf buf(this, count);
        buf.readEntries(p + 2);
    }
    offset_ = p;
    entryRoom_ = count;
    // The next word follows all entries, also those past the limit.
    uint64_t const at = uint64_t(p) + 2 + 12 * uint64_t(count);
    uint32_t next = 0;
    // Computed in 64 bits so that an offset near 4 GB is caught here and not wrapped by the cast
    // below. With p = 8 and 10 entries the word is at 130.
    if (at > 0xFFFFFFFFu)
        IgcThrow(new IgcTiffEx_FileCorrupt(tiff_->path(), IGC_TIFF_DIR_WHERE));
    tiff_->readFile(uint32_t(at), &next, 4);
    next = FileOrder32_(tiff_, next);
    nextWord_ = uint32_t(at);

    // Repairs come first, since the strip counts and the estimated byte counts are derived from
    // RowsPerStrip.
    repairOddities_();
    checkRequired_(lenient);
    decideSwapAfterDecode_();
    return next;
}

void IgcTiffDir::decideSwapAfterDecode_()
{
    // Decided once, before any strip is decoded: strips decode on several
    // threads at once and must all see the same. A 16-bit horizontal
    // predictor (LZW, Deflate) swaps the samples itself while undoing the
    // differences, and JPEG gives them in the host's order; otherwise the
    // frame swaps 16- and 32-bit samples of a byte-swapped file.
    unsigned const c = compression_.get();
    bool const deflating = c == 5 || c == 8 || c == 32946;
    uint32_t bitsCount = 0;
    uint32_t const* const bits = bitsPerSample_.get(&bitsCount);
    bool const codecSwaps = c == 7 || (deflating && predictor_.get() == 2 && bitsCount > 0 && bits[0] == 16);
    setFlag(SwapAfterDecodeFlag, !codecSwaps);
}

void IgcTiffDir::repairOddities_()
{
    // RowsPerStrip 0 would divide every strip computation by zero.
    if (rowsPerStrip_.isSet() && rowsPerStrip_.get() == 0) {
        IGC_TIFF_WARN("tif_dir", "readDirectory", "RowsPerStrip of 0 taken as absent");
        // Marked as not set, so numberOfStrips sees one strip, and as clean, so the repair alone
        // does not make writeDir rewrite the directory.
        rowsPerStrip_.set(0xFFFFFFFFu);
        rowsPerStrip_.markSet(false);
        rowsPerStrip_.markDirty(false);
    }
    // Both subsampling factors, each non-zero: 2 stands for a missing one.
    if (ycbcrSubsampling_.isSet()) {
        uint32_t const h = ycbcrSubsampling_[0], v = ycbcrSubsampling_[1];
        if (ycbcrSubsampling_.count() != 2 || h == 0 || v == 0) {
            // A usable factor is kept: {4, 0} becomes {4, 2}.
            uint32_t const fixed[2] = {h ? h : 2, v ? v : 2};
            ycbcrSubsampling_.setArray(2, fixed);
            ycbcrSubsampling_.markDirty(false);
        }
    }
}

void IgcTiffDir::checkRequired_(bool lenient)
{
    if (!lenient && !(imageWidth_.isSet() && imageLength_.isSet()))
        throwMissingRequiredTag("Image Length");
    if (tileWidth_.isSet() && tileLength_.isSet()) {
        // Called for its side effect: it caches tilesPerImage_.
        numberOfTiles();
        setFlag(TiledFlag, true);
        if (!lenient && !tileOffsets_.isSet())
            throwMissingRequiredTag("Tile Offsets");
        if (!lenient && !tileByteCounts_.isSet())
            throwMissingRequiredTag("Tile Byte Counts");
    } else {
        int64_t const n = numberOfStrips();
        setFlag(TiledFlag, false);
        if (!lenient && !stripOffsets_.isSet())
            throwMissingRequiredTag("Strip Offsets");
        if (!stripByteCounts_.isSet() && !lenient) {
            // Only uncompressed strips have a length that follows from the image size; for
            // compressed data it cannot be guessed.
            if (compression_.get() != 1)
                throwMissingRequiredTag("Strip Byte Counts");
            estimateStripByteCounts_(n);
        }
    }
    if (photometric_.get() == 3 && !colorMap_.isSet())
        throwMissingRequiredTag("Colormap");
}

void IgcTiffDir::estimateStripByteCounts_(int64_t n)
{
    // Only strips that have an offset get a count: the offsets came from
    // the file, so the array never outgrows it.
    int64_t const m = n < int64_t(stripOffsets_.count()) ? n : int64_t(stripOffsets_.count());
    // A single strip takes the image length, because RowsPerStrip may then be absent or larger
    // than the image.
    uint64_t const rows = n == 1 ? imageLength_.get() : rowsPerStrip_.get();
    U128_ const bytes = (U128_)uint64_t(scanlineSize()) * rows;
    uint32_t const each = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(bytes);
    std::vector<uint32_t> const counts(size_t(m), each);
    stripByteCounts_.setArray(uint32_t(m), counts.data());
    // Filled in, not changed: an untouched file is not rewritten for it.
    stripByteCounts_.markDirty(false);
}

// --- Writing.

int IgcTiffDir::writeDir(IgcTiffDir* prev, bool linkHeader)
{
    if (!tiff_->file()->isWriteable())
        IgcThrow(new IgcTiffEx_NoPermission(tiff_->path(), IGC_TIFF_DIR_WHERE));
    if (!(imageWidth_.isSet() && imageLength_.isSet()))
        throwMissingRequiredTag("Image Length");
    setFlag(WriteReadyFlag, false);
    if (extraSamples_.isSet() && extraSamples_.count() == 0)
        extraSamples_.markSet(false);
    // offset_ is 0 until the directory has a place in the file, so a new one is written even when
    // no tag is dirty.
    if (offset_ != 0 && dirtyTags() == 0)
        return 0;

    resolutionUnit_.markSet(true);
    bool const tiled = isTiled() || (tileWidth_.isSet() && tileLength_.isSet());
    IgcTiffTagIntArray& offsets = tiled ? tileOffsets_ : stripOffsets_;
    IgcTiffTagIntArray& counts = tiled ? tileByteCounts_ : stripByteCounts_;
    int64_t const chunks = tiled ? numberOfTiles() : numberOfStrips();
    if (chunks > MaxChunks_)
        IgcThrow(new IgcTiffEx_RangeError(tiled ? "Tile number" : "Strip number",
                                          int(chunks > INT32_MAX ? INT32_MAX : chunks), IGC_TIFF_DIR_WHERE));
    if (chunks > 0) {
        uint32_t const k = uint32_t(chunks - 1);
        // A short array is written extended by zeros.
        if (offsets[k] == 0)
            offsets.set(k, 0);
        if (counts[k] == 0)
            counts.set(k, 0);
    }
    offsets.markSet(true);
    counts.markSet(true);

    IgcTiffDirBuf buf(this, IgcTiffDirBuf::MaxTags);
    uint32_t const m = buf.writeEntries();
    // Zero-filled, so the last four bytes already say that no directory follows. 10 entries take 2
    // + 120 + 4 = 126 bytes.
    std::vector<unsigned char> ifd(2 + 12 * size_t(m) + 4, 0);
    uint16_t const m16 = FileOrder16_(tiff_, uint16_t(m));
    std::memcpy(ifd.data(), &m16, 2);
    std::memcpy(ifd.data() + 2, buf.begin(), 12 * size_t(m));

    if (offset_ == 0) {
        // A new directory ends its chain until the next one links itself.
        offset_ = tiff_->appendFile(ifd.data(), int(ifd.size()), 2);
        entryRoom_ = m;
    } else {
        // In place, when the entries fit the room the IFD had; a directory
        // that grew moves to the end. Either way the next-IFD word already
        // in the file follows the new entries.
        uint32_t oldNext = 0;
        // Read before the write below, which covers this word when the entry count is unchanged.
        // It is copied in file order, so no swap is needed.
        tiff_->readFile(nextWord_, &oldNext, 4);
        std::memcpy(ifd.data() + 2 + 12 * size_t(m), &oldNext, 4);
        // entryRoom_ is left alone here, so a directory that shrinks from 12 entries to 10 can
        // later grow back to 12 in place.
        if (m <= entryRoom_) {
            tiff_->writeFile(offset_, ifd.data(), int(ifd.size()));
        } else {
            offset_ = tiff_->appendFile(ifd.data(), int(ifd.size()), 2);
            entryRoom_ = m;
        }
    }
    nextLink_ = int32_t(offset_ + 2 + 12 * m);
    nextWord_ = uint32_t(nextLink_);
    // Only now, with the bytes written, do the tags count as saved; an exception thrown earlier
    // leaves them dirty.
    dirtyTags(false);

    // Offset 4 is the header's first-directory word; with neither prev nor linkHeader no link is
    // written. A directory that moved needs its link rewritten, because the old one still names
    // the former place.
    uint32_t const link = prev ? uint32_t(prev->nextLink_) : linkHeader ? 4 : 0;
    if (link != 0) {
        uint32_t const o = FileOrder32_(tiff_, offset_);
        tiff_->writeFile(link, &o, 4);
    }
    return 1;
}

// --- Sizes, flags and defaults.

int64_t IgcTiffDir::totalTagSetSize() const
{
    int64_t s = 0, b = 0;
    for (IgcTiffTag* tag : IgcTiffTagArray(const_cast<IgcTiffDir&>(*this))) {
        if (!tag->isSet())
            continue;
        ++s;
        b += tag->size_();
    }
    return 2 + 24 * s + 2 * b;
}

void IgcTiffDir::dirtyTags(bool on) noexcept
{
    for (IgcTiffTag* tag : IgcTiffTagArray(*this))
        tag->markDirty(on);
}

int IgcTiffDir::dirtyTags() const noexcept
{
    int n = 0;
    for (IgcTiffTag* tag : IgcTiffTagArray(const_cast<IgcTiffDir&>(*this)))
        n += tag->isDirty();
    return n;
}

uint32_t const* IgcTiffDir::defaultTransferFunction()
{
    uint32_t const bits = bitsPerSample_.count() ? bitsPerSample_[0] : 1;
    // The table has 2^bits entries a curve: beyond 16 bits it is no table.
    if (bits == 0 || bits > 16)
        IgcThrow(new IgcTiffEx_RangeError("Bits per sample", int(bits), IGC_TIFF_DIR_WHERE));
    uint32_t const n = 1u << bits;
    uint32_t const colour = samplesPerPixel_.get() - extraSamples_.count();
    uint32_t const curves = colour <= 1 ? 1 : 3;
    std::unique_ptr<uint32_t[]> t(new uint32_t[size_t(n) * curves]);
    t[0] = 0;
    // A 2.2 power curve scaled to 16 bits; adding 0.5 before floor rounds, and the last entry
    // comes out as 65535.
    for (uint32_t i = 1; i < n; ++i)
        t[i] = uint32_t(std::floor(std::fma(65535.0, std::pow(double(i) / double(n - 1), 2.2), 0.5)));
    for (uint32_t c = 1; c < curves; ++c)
        std::memcpy(t.get() + size_t(c) * n, t.get(), sizeof(uint32_t) * n);
    // The old table is replaced only once the new one is complete. The returned pointer is valid
    // until the next call replaces it. 8-bit RGB gives 256 * 3 = 768 entries.
    transferTable_ = std::move(t);
    transferTableSize_ = n * curves;
    return transferTable_.get();
}

double const* IgcTiffDir::defaultRefBlackWhite()
{
    uint32_t const bits = bitsPerSample_.count() ? bitsPerSample_[0] : 1;
    double const white = std::ldexp(1.0, int(bits > 1024 ? 1024 : bits));
    for (int c = 0; c < 3; ++c) {
        defaultRefBlackWhite_[2 * c] = 0.0;
        defaultRefBlackWhite_[2 * c + 1] = white;
    }
    return defaultRefBlackWhite_;
}

// Laying out a new file in advance: every directory and every strip or tile
// gets its place before any data arrives, so that tiles finished in any
// order (often through asynchronous requests) and raw sub-strips are
// written in place and never have to move what follows them.

#include "IgcTiff/IgcTiff.h"

#include "Igc/IgcException.h"
#include "IgcTiff/IgcTiffDir.h"
#include "IgcTiff/IgcTiffException.h"
#include "IgcTiff/detail/IgcTiffIo_.h"

#include <cstring>
#include <limits>
#include <vector>

namespace {

// TIFF positions are 32-bit: a layout past them can never be written.
uint32_t Pos32_(IgcTiff const& t, int64_t pos)
{
    if (pos < 0 || uint64_t(pos) + t.baseOffset() > 0xFFFFFFFFu)
        IgcThrow(new IgcTiffEx_WriteFailed(t.path(), IGC_TIFF_WHERE("tif_prealloc")));
    return uint32_t(pos);
}

// The directory holds a single tile: the one the signature stands in.
bool OneTile_(IgcTiffDir* d) { return d->isTiled() && d->numberOfTiles() > 0 && d->tilesPerImage() == 1; }

}  // namespace

int64_t IgcTiffDir::preallocate1(int64_t pos)
{
    writeCheck(isTiled());
    bool const tiled = isTiled();
    IgcTiffTagIntArray& offsets = tiled ? tileOffsets_ : stripOffsets_;
    IgcTiffTagIntArray& counts = tiled ? tileByteCounts_ : stripByteCounts_;
    int64_t const n = tiled ? numberOfTiles() : numberOfStrips();
    if (n > int64_t(1) << 29)
        IgcThrow(new IgcTiffEx_RangeError(tiled ? "Tile number" : "Strip number", std::numeric_limits<int>::max(),
                                          IGC_TIFF_WHERE("tif_prealloc")));
    if (n > 0) {
        uint32_t const k = uint32_t(n - 1);
        // Setting the last element sizes the array and marks it set.
        if (offsets[k] == 0)
            offsets.set(k, 0);
        if (counts[k] == 0)
            counts.set(k, 0);
    }
    resolutionUnit_.markSet(true);
    // Room for a table block a JPEG encoder may store later.
    bool const placeholder = !tiff_->jpegTilesIncludeTables() && !jpegTables_.isSet();
    if (placeholder) {
        std::vector<unsigned char> const zeros(1000, 0);
        jpegTables_.set(uint32_t(zeros.size()), zeros.data());
    }
    int64_t const size = totalTagSetSize();
    if (placeholder) {
        jpegTables_.set(nullptr);
        jpegTables_.markSet(false);
        jpegTables_.markDirty(false);
    }
    return pos + size;
}

int64_t IgcTiffDir::preallocate2(int64_t pos)
{
    bool const tiled = isTiled();
    IgcTiffTagIntArray& offsets = tiled ? tileOffsets_ : stripOffsets_;
    IgcTiffTagIntArray& counts = tiled ? tileByteCounts_ : stripByteCounts_;
    int64_t const n = tiled ? numberOfTiles() : numberOfStrips();
    int64_t const s = tiled ? tileSize() : stripSize();
    if (s > int64_t(0xFFFFFFFFu))
        IgcThrow(new IgcTiffEx_WriteFailed(tiff_->path(), IGC_TIFF_WHERE("tif_prealloc")));
    for (int64_t i = 0; i < n; ++i) {
        if (offsets[uint32_t(i)] != 0)
            continue;
        offsets.set(uint32_t(i), Pos32_(*tiff_, pos));
        counts.set(uint32_t(i), uint32_t(s));
        pos += s;
        Pos32_(*tiff_, pos);
    }
    return pos;
}

void IgcTiff::preallocateTags()
{
    if (!firstDir_)
        return;
    int64_t pos = int64_t(streamLength());
    for (IgcTiffDir* d = firstDir_; d; d = d->next())
        pos = d->preallocate1(pos);
    IgcTiffDir* prev = nullptr;
    for (IgcTiffDir* d = firstDir_; d; d = d->next()) {
        d->writeDir(prev);
        prev = d;
    }
    // Later appends come after the directory area.
    uint32_t const end = Pos32_(*this, pos);
    if (uint64_t(end) + baseOffset_ > file_->length())
        file_->extend(end + baseOffset_);
}

void IgcTiff::preallocate()
{
    if (!firstDir_)
        return;
    int64_t pos = int64_t(streamLength());
    for (IgcTiffDir* d = firstDir_; d; d = d->next())
        pos = d->preallocate1(pos);
    if (tileAlign_ > 0)
        pos = (pos + tileAlign_ - 1) / tileAlign_ * tileAlign_;
    for (IgcTiffDir* d = firstDir_; d; d = d->next())
        pos = d->preallocate2(pos);
    IgcTiffDir* prev = nullptr;
    uint32_t sigAt = 0, sigLen = 0;
    for (IgcTiffDir* d = firstDir_; d; d = d->next()) {
        d->writeDir(prev);
        prev = d;
        if (!d->next() && OneTile_(d)) {
            sigAt = d->tileOffsets_[0];
            sigLen = d->tileByteCounts_[0];
        }
    }
    uint32_t const end = Pos32_(*this, pos);
    if (uint64_t(end) + baseOffset_ > file_->length())
        file_->extend(end + baseOffset_);
    if (sigAt != 0 && sigLen != 0) {
        IgcSmartPointer<IgcBufBase> const sig = gen_prealloc_Tiff_Signature(long(sigLen));
        writeFile(sigAt, sig->buf(), IgcTiffIo_::Len(sigLen));
    }
}

bool IgcTiff::test_prealloc_Tiff()
{
    IgcTiffDir* last = firstDir_;
    while (last && last->next())
        last = last->next();
    if (!last || !OneTile_(last))
        return true;
    uint32_t const at = last->tileOffsets_[0];
    uint32_t const len = last->tileByteCounts_[0];
    if (at == 0 || len == 0)
        return true;
    IgcSmartPointer<IgcBufBase> const sig = gen_prealloc_Tiff_Signature(long(len));
    IgcSmartPointer<IgcBufBase> const have = IgcTiffIo_::NewBytes(len);
    readFile(at, have->buf(), IgcTiffIo_::Len(len));
    return std::memcmp(sig->buf(), have->buf(), len) != 0;
}

IgcSmartPointer<IgcBufBase> IgcTiff::gen_prealloc_Tiff_Signature(long len)
{
    IgcSmartPointer<IgcBufBase> const sig = IgcTiffIo_::NewBytes(len < 0 ? 0 : len);
    unsigned char* const p = sig->buf();
    // A generator seeded by the length alone; never a run of equal bytes, so
    // a written tile of any one value differs from it.
    uint32_t x = 0x9E3779B9u ^ uint32_t(len);
    for (long i = 0; i < len; ++i) {
        x = x * 1664525u + 1013904223u;
        p[i] = static_cast<unsigned char>(x >> 24);
    }
    return sig;
}

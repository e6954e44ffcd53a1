// The TIFF format object: its keys, construction and destruction, the
// resolution levels of the directory chain and the tile geometry of a level.

#include "IgcFfTiff/IgcFfTiff.h"

#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "IgcMath/IgcMathBagItems.h"

#include <algorithm>
#include <cmath>

namespace {

template <class T>
T Get(IgcBag const* bag, int key, T const& otherwise)
{
    IgcBagItemT_<T> const* const item = IgcBag::GetAs<T>(bag, key);
    return item ? item->value : otherwise;
}

// BitsPerSample of sample i: a shorter array repeats its first value.
uint32_t Bits(IgcTiffDir const* d, uint32_t i)
{
    uint32_t const n = d->bitsPerSample_.count();
    return n == 0 ? 1 : d->bitsPerSample_[i < n ? i : 0];
}

// The colour model the reads deliver: JPEG data in YCbCr decode to RGB.
uint32_t Photometric(IgcTiffDir const* d)
{
    uint32_t const p = d->photometric_.get();
    return p == 6 && d->compression_.get() == 7 ? 2 : p;
}

// A reduced directory serves as a level only when its pixels are laid out
// as directory 0's: the level's tiles are read with directory 0's type.
bool SameLayout(IgcTiffDir const* a, IgcTiffDir const* b)
{
    uint32_t const spp = a->samplesPerPixel_.get();
    if (spp != b->samplesPerPixel_.get() || Photometric(a) != Photometric(b) ||
        a->planarConfig_.get() != b->planarConfig_.get() ||
        a->extraSamples_.count() != b->extraSamples_.count())
        return false;
    for (uint32_t i = 0; i < a->extraSamples_.count(); ++i)
        if (a->extraSamples_[i] != b->extraSamples_[i])
            return false;
    for (uint32_t i = 0; i < std::max<uint32_t>(spp, 1); ++i)
        if (Bits(a, i) != Bits(b, i))
            return false;
    return true;
}

}  // namespace

// ---- Keys.

bool IgcFfTiff_Preallocate(IgcBag const* bag, int compression)
{
    // The key table makes the item a bool, and writers store a bool.
    return Get(bag, IGC_KEY_ID(IgcKey_TiffPreallocate), compression == 1);
}
IgcPow2 IgcFfTiff_MinScale(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_TiffMinScale), IgcPow2()); }
IgcPow2 IgcFfTiff_MaxScale(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_TiffMaxScale), IgcPow2()); }
IgcXY IgcFfTiff_TileDim(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_TiffTileDim), IgcXY(128, 128)); }
int IgcFfTiff_Compression(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_TiffCompression), 1); }
int IgcFfTiff_JpegQuality(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_TiffJpegQuality), 75); }
bool IgcFfTiff_JpegTilesIncludeTables(IgcBag const* bag)
{
    return Get(bag, IGC_KEY_ID(IgcKey_TiffJpegTilesIncludeTables), false);
}
IgcSmartPointer<IgcBufBase> IgcFfTiff_IccProfile(IgcBag const* bag)
{
    return Get(bag, IGC_KEY_ID(IgcKey_ImageIccProfile), IgcSmartPointer<IgcBufBase>());
}
int IgcFf_TiffExtraSample_(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_TiffExtraSample), 0); }
bool IgcFfTiff_IsTiled(IgcBag const* bag, IgcXY tileDim)
{
    int const w = tileDim.x;
    bool const square = w == tileDim.y && w > 0 && (w & (w - 1)) == 0;
    return Get(bag, IGC_KEY_ID(IgcKey_TiffIsTiled), square);
}

// ---- Construction and destruction.

int IgcFfTiff::TileSize_ = 128;
int IgcFfTiff::TileDimPreferredArea_ = 307200;
int IgcFfTiff::TileDimMaxArea_ = 307200;

IgcFfTiff::IgcFfTiff()
{
    setHasAlpha(false);
    setDoAlpha(true);
}

IgcFfTiff::~IgcFfTiff()
{
    delete[] cmapTable_.exchange(nullptr, std::memory_order_acquire);
    if (tiff_) {
        try {
            tiff_->flush();
        } catch (IgcException* e) {
            IgcException::Post(e);
        }
    }
    tiff_ = nullptr;
}

IgcSmartPointer<IgcFileRaw> IgcFfTiff::file_() const
{
    if (!tiff_)
        return IgcSmartPointer<IgcFileRaw>();
    IgcSmartPointer<IgcFileRaw> const& f = tiff_->file();
    if (!f || f->isDead())
        return IgcSmartPointer<IgcFileRaw>();
    return f;
}

void IgcFfTiff::flush()
{
    if (tiff_)
        tiff_->flush();
}

// ---- Levels.

void IgcFfTiff::init_()
{
    IgcTiffDir* const d0 = tiff_->dir(0);
    if (!d0)
        IgcThrow(new IgcEx_LogicError("TIFF file without a directory", IGC_WHERE));
    for (IgcTiffDir*& d : dirs_)
        d = nullptr;
    dirs_[0] = d0;
    IgcXY const dim(int32_t(d0->imageWidth_.get()), int32_t(d0->imageLength_.get()));
    setDim(dim);
    setFileFormat(FF_Tiff);
    maxScale_ = IgcPow2().n((d0->newSubfileType_.get() & 1) ? -1 : 0);
    setHasAlpha(HasAlpha(d0));
    switch (d0->resolutionUnit_.get()) {
    case 2:
        setDpi(IgcFXY(d0->xResolution_.get(), d0->yResolution_.get()));
        break;
    case 3:
        setDpi(IgcFXY(d0->xResolution_.get() * 2.54, d0->yResolution_.get() * 2.54));
        break;
    default:
        break;
    }

    // Only the run of reduced-resolution directories right after directory 0
    // counts; a directory that fits no halving of the current level, or whose
    // pixels are laid out otherwise, is none (its level is reduced from the
    // finer one). Pages of the size of a halving and of directory 0's layout
    // count too: some pyramids mark every level a page (ImageMagick's PTIF).
    IgcRect current(IgcXY(0, 0), dim);
    int currentScale = maxScale_.n();
    int const bottom = maxScale_.n() - (MaxLevels - 1);
    minScale_ = maxScale_;
    for (unsigned i = 1; i < tiff_->numDirs(); ++i) {
        IgcTiffDir* const d = tiff_->dir(i);
        uint32_t const type = d ? d->newSubfileType_.get() : 0;
        bool const reduced = (type & 1) != 0;
        if (!reduced && !(type & 2))
            break;
        IgcRect const want(IgcXY(0, 0), IgcXY(int32_t(d->imageWidth_.get()), int32_t(d->imageLength_.get())));
        IgcRect r = current;
        int s = currentScale;
        bool match = false;
        for (;;) {
            if (r == want) {
                match = true;
                break;
            }
            if (r.width() < want.width() || r.height() < want.height() || s <= bottom)
                break;
            r *= 0.5;
            --s;
        }
        if (!match || !SameLayout(d0, d)) {
            if (reduced)
                continue;
            break;  // another page
        }
        dirs_[maxScale_.n() - s] = d;
        current = want;
        currentScale = s;
        minScale_ = IgcPow2().n(s);
    }
}

IgcTiffDir* IgcFfTiff::tiffDir(IgcPow2 s) const noexcept
{
    int const i = maxScale_.n() - s.n();
    return i >= 0 && i < MaxLevels ? dirs_[i] : nullptr;
}

void IgcFfTiff::tiffDir(IgcTiffDir* dir, IgcPow2 s) noexcept
{
    int const i = maxScale_.n() - s.n();
    if (i >= 0 && i < MaxLevels)
        dirs_[i] = dir;
}

IgcTiffDir* IgcFfTiff::levelDir_(IgcPow2 s) const
{
    IgcTiffDir* const d = tiffDir(s);
    if (!d)
        IgcThrow(new IgcEx_LogicError("TIFF level not in the file", IGC_WHERE));
    return d;
}

bool IgcFfTiff::hasScale_(IgcPow2 s) const noexcept
{
    if (s < minScale_ || s > maxScale_)
        return false;
    return tiffDir(s) != nullptr;
}

IgcRect IgcFfTiff::realRect_(IgcPow2 s) const
{
    IgcRect r = rect();
    r *= std::ldexp(1.0, s.n() - maxScale_.n());
    return r;
}

IgcXY IgcFfTiff::tileDim__(IgcPow2 scale) const
{
    IgcTiffDir const* const d = levelDir_(scale);
    bool const uncoded = d->compression_.get() == 1;
    int32_t const width = int32_t(d->imageWidth_.get());
    if (d->isTiled()) {
        IgcXY const t(int32_t(d->tileWidth_.get()), int32_t(d->tileLength_.get()));
        return uncoded ? SubTile(t) : t;
    }
    uint32_t const rows = d->rowsPerStrip_.get();
    uint32_t const length = d->imageLength_.get();
    if (rows < length) {
        IgcXY const t(width, int32_t(rows));
        return uncoded ? SubTile(t) : t;
    }
    if (uncoded) {
        IgcRect const level = realRect_(scale);
        IgcXY const size(int32_t(level.width()), int32_t(level.height()));
        return IgcXY(width, int32_t(ConstrainStrip(size, scale, rows)));
    }
    return IgcXY(width, int32_t(length));
}

bool IgcFfTiff::hasTile_(IgcUnitSquare const& tile, IgcPow2 s) const
{
    if (s < minScale_ || s > maxScale_)
        return false;
    IgcTiffDir const* const d = tiffDir(s);
    if (!d)
        return false;
    if (!d->isTiled()) {
        if (!d->stripOffsets_.isSet() || tile.y < 0)
            return false;
        // The tiles of a strip directory are bands of the tile height, which
        // is not the strip height once cut or constrained: the strip that
        // holds the band's first row.
        int64_t const y = int64_t(tile.y) * tileDim__(s).y;
        if (y >= int64_t(d->imageLength_.get()))
            return false;
        int64_t const strip = d->computeStrip(unsigned(y), 0);
        return strip >= 0 && strip <= UINT32_MAX && d->stripOffsets_[uint32_t(strip)] != 0;
    }
    if (tile.x < 0 || tile.y < 0)
        return false;
    IgcXY const t = tileDim__(s);
    int64_t const x = int64_t(tile.x) * t.x, y = int64_t(tile.y) * t.y;
    if (x > UINT32_MAX || y > UINT32_MAX)
        return false;
    int64_t const n = d->computeTile(unsigned(x), unsigned(y), 1, 0);
    return n >= 0 && n <= UINT32_MAX && d->tileOffsets_[uint32_t(n)] != 0;
}

int64_t IgcFfTiff::tileLookup(IgcTiffDir const* dir, IgcXY p) const
{
    return dir->computeTile(unsigned(p.x), unsigned(p.y), 1, 0);
}

int64_t IgcFfTiff::tileOffset(IgcTiffDir const* dir, IgcXY p) const
{
    return dir->computeTileOffset(unsigned(p.x), unsigned(p.y));
}

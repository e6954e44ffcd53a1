#pragma once
// IgcFfTiff: the TIFF image format. It maps a TIFF file onto the engine's
// multi-resolution image: the pixel type and dimension of directory 0, one
// directory per resolution level addressed by IgcPow2 scale (slot 0 the
// largest level, slot k the level k halvings below it), and tiles read
// straight from the stored strips or tiles into rasters, synchronously or
// through the caller's file request.
//
// Where the bodies live (rastermill/IgcFfTiff/):
//   IgcFfTiff.cpp           keys, construction and destruction, levels,
//                           tile geometry and the small level members
//   IgcFfTiffPixelType.cpp  pixel types, extra samples, strip and sub-tile
//                           sizes, the colour lookup table
//   IgcFfTiffOpen.cpp       open and the colour-map raster
//   IgcFfTiffRead.cpp       tile reads: direct, colour-mapped (and the read
//                           receiver), 1-bit, planes, extra samples, JPEG
//   IgcFfTiffCreate.cpp     create and the Photoshop resources tag
//   IgcFfTiffWrite.cpp      tile writes, synchronous and through requests
//
// After open the object is only read: tile reads of one object run on many
// threads at once without a lock; only the one-time building of the colour
// lookup table takes cmapLock_.

#include "Igc/IgcBag.h"
#include "Igc/IgcMutex.h"
#include "IgcFf/IgcFfBase.h"
#include "IgcIo/IgcIoRequest.h"
#include "IgcMath/IgcPow2.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcXY.h"
#include "IgcTiff/IgcTiff.h"
#include "IgcTiff/IgcTiffDir.h"
#include "Irs/IrsPixelType.h"
#include "Irs/IrsRas.h"

#include <atomic>
#include <cstdint>

class IgcAllocator;
class IgcFileRequest;

// ---- TIFF property keys over a caller's bag (null allowed): the bag's item
// or the default.
// Reserve the file's space up front; default: true for compression 1 only.
bool IgcFfTiff_Preallocate(IgcBag const* bag, int compression);
IgcPow2 IgcFfTiff_MinScale(IgcBag const* bag);                   // 0
IgcPow2 IgcFfTiff_MaxScale(IgcBag const* bag);                   // 0
IgcXY IgcFfTiff_TileDim(IgcBag const* bag);                      // 128 x 128
int IgcFfTiff_Compression(IgcBag const* bag);                    // 1
int IgcFfTiff_JpegQuality(IgcBag const* bag);                    // 75
bool IgcFfTiff_JpegTilesIncludeTables(IgcBag const* bag);        // false
IgcSmartPointer<IgcBufBase> IgcFfTiff_IccProfile(IgcBag const* bag);  // empty
int IgcFf_TiffExtraSample_(IgcBag const* bag);                   // 0
// Default: true exactly for a square tile whose side is a power of two.
bool IgcFfTiff_IsTiled(IgcBag const* bag, IgcXY tileDim);

// Expands 8-bit palette indexes into the RGB raster once an asynchronous
// read has completed. Attached by the tile read after the caller's own
// receiver, so it runs first; the request owns it and drops (deletes) it
// after the notification.
class IgcFfTiffReadReceiver : public IgcIoReceiver {
public:
    // cmap: 768 values (3072 bytes), red, green, blue of 256 entries each.
    IgcFfTiffReadReceiver(IgcSmartPointer<IgcBufBase> cmap, IrsRas const& dst, IrsRas const& index) noexcept;
    ~IgcFfTiffReadReceiver() override;

    void notifyDone_(IgcIoRequest* request) override;
    void ioReceiverGrab_() override {}
    void ioReceiverDrop_() override { delete this; }

private:
    IgcSmartPointer<IgcBufBase> cmap_;
    IrsRas dst_;
    IrsRas index_;
};

class IgcFfTiff : public IgcFfBase {
public:
    static constexpr int MaxLevels = 20;

    // Process-wide tile settings, read at each use.
    static int TileSize_;
    static int TileDimPreferredArea_;
    static int TileDimMaxArea_;

    IgcFfTiff();
    // Flushes the file; a failure is posted, never thrown.
    ~IgcFfTiff() override;
    IgcFfTiff(IgcFfTiff const&) = delete;
    IgcFfTiff& operator=(IgcFfTiff const&) = delete;

    // The file of tiff_ with a new reference; empty before open.
    IgcSmartPointer<IgcFileRaw> file_() const override;

    // Opens an existing file; of `options` only "Image do alpha" is read.
    void open(IgcFileRaw* file, IgcBag const* options);
    // Lays out a new TIFF stream at `offset` of `file` for the image that
    // `props` describes: one directory per level from the max scale down to
    // the min scale, tags and space as the compression asks; no pixels.
    void create(IgcFileRaw* file, IgcBag const* props, int offset);
    // The Photoshop image resources of `props` (paths, alpha parameters)
    // into directory 0; nothing when there are none.
    void writePhotoshopResources(IgcBag const* props);

    // ---- Tile writes. The raster's minimum corner names the tile, its
    // scale the level; a request may be passed only where supportsAsyncWrite
    // holds, and the caller issues nothing more: the write is queued on it.
    void tileWrite(IrsRas const& ras, IgcSmartPointer<IgcFileRequest> request);

    // ---- Levels and tile geometry.
    // Fills dimension, dpi, alpha and the level table from the chain.
    void init_();
    // The tile (or strip band) dimension of the level at absolute scale.
    IgcXY tileDim__(IgcPow2 scale) const;
    IgcXY tileDim(IgcPow2 s) const { return tileDim__(adjustScale(s)); }
    IgcPow2 adjustScale(IgcPow2 s) const { return treatAsPrimary_ ? IgcPow2().n(s.n() + maxScale_.n()) : s; }
    void treatFileAsPrimary(bool on) noexcept { treatAsPrimary_ = on; }
    bool treatFileAsPrimary() const noexcept { return treatAsPrimary_ != 0; }
    IgcPow2 maxScale() const noexcept { return maxScale_; }
    IgcPow2 minScale() const noexcept { return minScale_; }
    // The directory of level s, null when the table has none there.
    IgcTiffDir* tiffDir(IgcPow2 s) const noexcept;
    void tiffDir(IgcTiffDir* dir, IgcPow2 s) noexcept;
    IgcTiffDir* hackTiffDir(IgcPow2 s) const noexcept { return tiffDir(s); }
    bool hasScale(IgcPow2 s) const noexcept { return hasScale_(adjustScale(s)); }
    bool hasScale_(IgcPow2 s) const noexcept;
    IgcRect rectOf(IgcPow2 s) const { return realRect_(adjustScale(s)); }
    IgcRect realRect_(IgcPow2 s) const;
    bool hasTile(IgcUnitSquare const& tile, IgcPow2 s) const { return hasTile_(tile, adjustScale(s)); }
    bool hasTile_(IgcUnitSquare const& tile, IgcPow2 s) const;
    int64_t tileLookup(IgcTiffDir const* dir, IgcXY p) const;
    int64_t tileOffset(IgcTiffDir const* dir, IgcXY p) const;
    void flush();
    IgcSmartPointer<IgcTiff> const& tiff() const noexcept { return tiff_; }

    // ---- Pixel types and tile geometry rules.
    static IrsPixelType GetPixelTypeFromDir(IgcTiffDir const* dir);
    static void SetDirFromPixelType(IgcTiffDir* dir, IrsPixelType const& type, bool alpha, unsigned extraSample);
    // An ExtraSamples tag whose first value is not 0, 1 or 2 is repaired in
    // place (zeros) with a posted warning.
    static bool HasAlpha(IgcTiffDir const* dir);
    static unsigned extraSampleCount(IgcTiffDir const* dir);
    // A JPEG directory whose stream holds the colour samples and one extra.
    static bool JpegHasExtra_(IgcTiffDir const* dir);
    static int AdjustPixelType(IrsPixelType& type);
    static IgcXY DefaultTileDim() noexcept { return IgcXY(TileSize_, TileSize_); }
    static int TileDimPreferredArea() noexcept { return TileDimPreferredArea_; }
    static int TileDimMaxArea() noexcept { return TileDimMaxArea_; }
    static void Test_TileDimPreferredArea(int area) noexcept;
    static IgcXY SubTile(IgcXY dim);
    static unsigned ConstrainStrip(IgcXY dim, IgcPow2 scale, unsigned rows);

    // ---- Colour maps: 768 values, all reds, then greens, then blues.
    IrsRas convertToCmap(IrsRas const& ras, unsigned const* colorMap);
    void fillCmapLookupTable(unsigned const* colorMap);
    // The lookup table once built (32768 entries), else null.
    unsigned char const* cmapTable() const noexcept { return cmapTable_.load(std::memory_order_acquire); }

    // ---- Tile reads. A request may be passed only where supportsAsyncRead
    // holds for the level; the caller attached its own receiver before.
    IrsRas tileRead(IgcUnitSquare const& tile, IgcPow2 s, IgcSmartPointer<IgcAllocator> allocator,
                    IgcSmartPointer<IgcFileRequest> const& request);
    IrsRas tileRead(IgcUnitSquare const& tile, IgcPow2 s, IgcSmartPointer<IgcAllocator> allocator);
    bool tileIsCompressed(IgcPow2 s) const;
    bool tileIsEncodedJpeg(IgcPow2 s) const;
    bool supportsIncrementalSave() const;
    bool supportsAsyncRead(IgcPow2 s) const;
    bool supportsAsyncWrite(IgcPow2 s) const;

protected:
    IrsRas tileRead_(IgcRect const& rect, IgcPow2 s, IgcSmartPointer<IgcAllocator> allocator,
                     IgcSmartPointer<IgcFileRequest> const& request);
    void tileReadSeparate_(IgcTiffDir* dir, IrsRas& ras, IgcSmartPointer<IgcFileRequest> const& request);
    void tileRead1Bit_(IgcTiffDir* dir, IrsRas& ras, IgcSmartPointer<IgcFileRequest> const& request);
    void tileReadExtraSamples_(IgcTiffDir* dir, IrsRas& ras, IgcSmartPointer<IgcFileRequest> const& request);
    IrsRas tileReadJpeg_(IgcTiffDir* dir, IrsPixelType type, IgcRect const& rect, IgcPow2 s,
                         IgcSmartPointer<IgcAllocator> allocator, IgcSmartPointer<IgcFileRequest> const& request);
    void setColorMapRas_();
    void tileWrite_(IrsRas const& ras, IgcSmartPointer<IgcFileRequest> request);
    void tileWriteJpeg_(IgcTiffDir* dir, IgcRect const& tile, IgcSmartPointer<IgcBufBase> const& data,
                        IgcSmartPointer<IgcFileRequest> request);

private:
    // The directory of an absolute level; IgcEx_LogicError when the file
    // holds none there.
    IgcTiffDir* levelDir_(IgcPow2 s) const;
    // The stored ColorMap grown to 3 x 2^bits values (black entries).
    static void PadColorMap_(IgcTiffDir* dir);

    IgcSmartPointer<IgcTiff> tiff_;
    IgcTiffDir* dirs_[MaxLevels] = {};
    IgcPow2 minScale_;
    IgcPow2 maxScale_;
    int treatAsPrimary_ = 0;
    // Built once under cmapLock_, published with release ordering.
    std::atomic<unsigned char*> cmapTable_{nullptr};
    // A member lock: set up with the object, torn down with it.
    IgcIoMemberLock cmapLock_;
};

#pragma once
// ImfFileTiff: a TIFF file as an image of the graph, the engine's format with
// real tiles and several resolution levels in one file. A scale s of the
// graph names the level round(log2 s). Small tiles of levels that allow it
// are read through file requests, so a worker never waits on the disk for
// them; save writes go through the save's tile saver. An image may be saved
// back onto the TIFF it was read from. The same class reads and writes the
// secondary (pyramid) cache, which reads through tileRead__.
//
// The class takes no lock of its own: the format object is only read after
// open, the request and tile references change under the process-wide lock.

#include "IgcFfTiff/IgcFfTiff.h"
#include "ImfFile/ImfFile.h"

// The largest tile, in bytes, read asynchronously (default 65536). Read and
// set without a lock.
int ImfFile_AsyncTileSizeLimit() noexcept;
void ImfFile_AsyncTileSizeLimit(int bytes) noexcept;

class ImfFileTiff : public ImfFile {
public:
    // create: lay out a new TIFF at byte 0 of `file` from `bag` (levels, tile
    // size, compression); else open the TIFF in `file`. Throws what the
    // TIFF layer or the file throws; the object is then not made.
    ImfFileTiff(IgcFileRaw* file, IgcBag const* bag, bool create);
    ~ImfFileTiff() override;

    static IgcSmartPointer<ImfFileTiff> Open(IgcFileRaw* file, IgcBag const* bag);
    static IgcSmartPointer<ImfFileTiff> Open(IgcFileRaw* file);
    static IgcSmartPointer<ImfFileTiff> Create(IgcFileRaw* file, IgcBag const* bag);
    static bool AdjustPixelType(IrsPixelType& type) { return IgcFfTiff::AdjustPixelType(type) != 0; }
    // The rows of the strips a new TIFF of the size is written in.
    static int StripHeight(IgcXY dim) { return static_cast<int>(IgcFfTiff::ConstrainStrip(dim, IgcPow2(), 0)); }

    // Flushes the format object (a failure is posted), then the base's
    // destroy.
    void destroy() override;
    IgcSmartPointer<IgcBag> props_() override;
    IrsPixelType pixelType_() const override;
    IgcRect rect_(double scale) const override;
    // Reopens the file for writing when it is read-only, under the open-file
    // registry's lock.
    void setWriteable_() override;
    // 1 when the read was issued as a request (the tile completes when it
    // is done), 0 when the tile was read at once.
    int tileRead_(ImfTile& tile) override;
    void tileWrite_(ImfTile& tile) override;
    void tileWriteAsync_(ImfTile& tile, ImfFile_TileSaver* saver) override;
    void writeFinalize_() override;
    IrsRasConst colorMapRas_() const override;
    IgcFXY dpi_() const override;
    IgcSmartPointer<IgcFileRaw> fileRaw_() const override;
    // Exact positive powers of two only, moved to the level the file holds.
    bool hasScale_(double scale) const override;
    bool hasAlpha_() const override;
    double maxScale_() const override;
    ImfTileAddrSpatialOrder order_() const override;
    ImfTile* tileCreate_(ImfTileAddr const& addr) override;
    IgcXY tileDim_(double scale) const override;
    // 201 for a level of JPEG tiles, else 0.
    int tileEncoding_(double scale) const override;
    void treatFileAsPrimary_(bool on) override;
    bool treatFileAsPrimary_() const override;
    // Nothing while more than twice the last batch is under way; else whole
    // rows, at least 4 addresses.
    void saveNext_(ImfTileAddrSpatialHashList& batch, ImfTileAddrSpatialHashList& remaining,
                   int inProgress) override;

    // A synchronous read whatever the tile's size (the secondary cache).
    int tileRead__(ImfTile& tile);
    void tileWrite__(IrsRas ras);
    bool hasTile(IgcUnitSquare const& tile, IgcPow2 scale) const;
    bool supportsIncrementalSave_() const;
    void preallocateTags();
    IgcFfTiff& hackTiff() noexcept { return ff_; }
    int test_lastBatch() const noexcept { return lastBatch_; }

private:
    // The format object, with the one step of its base that reopening the
    // file for writing needs.
    class TiffFormat_ : public IgcFfTiff {
    public:
        // Drops (null) or takes again the base's reference to the file; the
        // TIFF object keeps its own meanwhile.
        void holdFile(IgcFileRaw* file) { attach_(file); }
    };

    void init_();
    int read_(ImfTile& tile, bool mayRequest);

    TiffFormat_ ff_;
    ImfTileAddrSpatialOrder tileOrder_;
    int lastBatch_ = 0;
};

#pragma once
// ImfFileJpeg: a JPEG file as an image of the graph. A JPEG stream decodes
// only from its start, yet tiles are asked for in any order, again after
// purges and from several workers: the image is cut into full-width strips
// and strip i continues from a copy of the decoder state left after strip
// i - 1. Those states live in work nodes (ImfFileJpeg_Decompressor), most of
// them purgeable; one in every group of strips worth
// JpegBytesPerDecompressorCached_ decoded bytes is kept for good, so a strip
// never costs more than one group of re-decoding. A progressive stream is
// one strip, decoded once. Created for writing, strips go to one compressor
// top to bottom; after the last row at full scale the object reads the file
// it wrote.

#include "Igc/IgcRefCount.h"
#include "ImfCore/ImfTile_Jpeg.h"
#include "ImfCore/ImfTileAddr.h"
#include "ImfFile/ImfFile.h"
#include "JpegFile/IgcFfJpegCompressor.h"
#include "JpegFile/IgcFfJpegDecompressor.h"

#include <climits>
#include <memory>
#include <mutex>
#include <vector>

// A counted decoder state: a copy of a reader, continuing on its own from
// the scan line where the copied one stood.
// A copy shares the saved markers of the main decompressor, so it keeps that
// one alive: a tile may hold its state after the file object has gone.
class JpegDecompressor__ : public IgcFfJpegDecompressor, public IgcRefCount {
public:
    JpegDecompressor__(IgcFfJpegDecompressor const& from, std::shared_ptr<IgcFfJpegDecompressor> root)
        : IgcFfJpegDecompressor(from), root_(std::move(root))
    {
    }
    ~JpegDecompressor__() override = default;

private:
    std::shared_ptr<IgcFfJpegDecompressor> root_;
};

// The decoder state after strip `index`, taken from that strip's tile.
// Purgeable unless retained; a purgeable one's libjpeg memory is counted in
// IgcResourceAccounting::PurgeableBytes_ while held.
class ImfFileJpeg_Decompressor : public IgcWorkNode {
public:
    ImfFileJpeg_Decompressor(ImfTile_Jpeg* asking, int index, bool retained);
    ~ImfFileJpeg_Decompressor() override;

    bool hasPurgeableMem() const override;
    void cleanup_() override;
    // Posted to the process-wide queue: nobody waits on a state node.
    void catchException(IgcSmartPointer<IgcException> e) override;
    void notifyException_(IgcSmartPointer<IgcException> e, FailType type) override;
    int run_(IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end) override;
    double directCost_() const { return 1.0; }

    // The image state to find the strip's tile in, from a tile asking again.
    void rebind(ImfTile_Jpeg const& asking);
    // The asking tile has taken the state: let go of its image state again,
    // unless another tile has bound the node since.
    void unbind(ImfTile_Jpeg const& asking);
    int index() const noexcept { return index_; }
    bool retained() const noexcept { return retained_; }
    // A new reference on the held state (empty when none is held).
    IgcSmartPointer<JpegDecompressor__> state() const;
    // The strip's address (its state cleared once the node holds a state).
    ImfTileAddr tileAddr() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return addr_;
    }

private:
    ImfTileAddr addr_;
    int index_;
    bool retained_;
    // Drops the state and what it added to PurgeableBytes_.
    void release_();

    // Guards state_ and counted_: the node's worker and the purger meet here.
    mutable std::mutex lock_;
    IgcSmartPointer<JpegDecompressor__> state_;
    // The bytes added to PurgeableBytes_ for state_ (0 when none).
    int64_t counted_ = 0;
};

class ImfFileJpeg : public ImfFile {
public:
    ImfFileJpeg(IgcFileRaw* file, IgcBag const* bag, bool create);
    ~ImfFileJpeg() override;

    static IgcSmartPointer<ImfFileJpeg> Open(IgcFileRaw* file, IgcBag const* bag);
    static IgcSmartPointer<ImfFileJpeg> Open(IgcFileRaw* file);
    static IgcSmartPointer<ImfFileJpeg> Create(IgcFileRaw* file, IgcBag const* bag);
    static bool AdjustPixelType(IrsPixelType& type);

    // Drops the state nodes, last first.
    void destroy() override;
    IgcSmartPointer<IgcBag> props_() override;
    IrsPixelType pixelType_() const override;
    IgcRect rect_(double scale) const override;
    // An existing JPEG is never saved onto.
    void setWriteable_() override;
    // A JPEG takes about a fifth of its raw pixel bytes.
    double saveSizeFactor_() const override { return 0.2; }
    int tileRun_(ImfTile& tile, IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end) override;
    void tileWrite_(ImfTile& tile) override;
    IgcFXY dpi_() const override;
    IgcSmartPointer<IgcFileRaw> fileRaw_() const override;
    bool hasScale_(double scale) const override;
    IrsRasConst loadThumbnailRas_(IgcXY const& dim, IgcSmartPointer<IgcAllocator> allocator) override;
    int suppliesTn_(ImfTnAddr& addr) const override;
    ImfTileAddrSpatialOrder order_() const override;
    ImfTile* tileCreate_(ImfTileAddr const& addr) override;
    IgcXY tileDim_(double scale) const override;
    bool readsBackWritten_() const override { return false; }
    // One address, and only while nothing is under way.
    void saveNext_(ImfTileAddrSpatialHashList& batch, ImfTileAddrSpatialHashList& remaining,
                   int runsRemaining) override;

    // Writes the part of the raster inside the image.
    void tileWrite__(IrsRasConst const& ras);
    // From writing to reading the file just written.
    void compressCompleted();
    // The main decompressor (null while writing); never advanced, except
    // for a progressive stream, which it decodes whole under the lock.
    IgcFfJpegDecompressor* decomp() const;
    // The node keeping the state after strip `index`, made on first request
    // (without an asking tile only found: empty when there is none).
    IgcSmartPointer<ImfFileJpeg_Decompressor> decompCache(int index, ImfTile_Jpeg* asking);

    int stripCount() const noexcept { return stripCount_; }
    int stripHeight() const noexcept { return stripHeight_; }
    int stripsPerRetained() const noexcept { return stripsPerRetained_; }
    bool isRetained(int index) const noexcept { return index % stripsPerRetained_ == stripsPerRetained_ - 1; }

    // Decoded bytes between two retained states.
    static int JpegBytesPerDecompressorCached_;

private:
    void initDecomp_(IgcFileRaw* file, IgcBag const* bag);
    void init_();
    // Decodes the tile's strip from `from` (the main decompressor or a
    // node's state).
    void run__(ImfTile_Jpeg& tile, IgcFfJpegDecompressor& from);

    // Nestable: the switch to reading opens the reader under it. A heap
    // object's lock, so not one of the lazily created static kind.
    mutable std::recursive_mutex lock_;
    std::unique_ptr<IgcFfJpegCompressor> compressor_;
    std::shared_ptr<IgcFfJpegDecompressor> decompressor_;
    std::vector<IgcSmartPointer<ImfFileJpeg_Decompressor>> nodes_;
    IgcRect rect_1_;
    Irs::PixelTypeId pixelType__ = Irs::NoPixelTypeId;
    IgcFXY dpi__{0.0, 0.0};
    IgcXY tileDim__{0, 0};
    int stripCount_ = 0;
    int stripsPerRetained_ = INT_MAX;
    int stripHeight_ = 16;
    ImfTileAddrSpatialOrder order__;
};

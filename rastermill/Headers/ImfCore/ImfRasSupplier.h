#pragma once
// Raster suppliers: work nodes whose result is one raster, read by their
// consumers once the node is done and while they hold it stuck. Tiles, solid
// suppliers and multi-tile assemblies are raster suppliers.
//
// A consumer says what it wants in an ImfRasSupplierSpec: an area at a
// scale, in a pixel type, cut in a tile size, with a fill for the pixels
// outside the image. The state turns a spec into a list of suppliers: the
// tiles covering the area, or one assembly when the consumer wants a single
// raster the tiles do not give directly (needSupplierMulti_).

#include "Igc/IgcBufBase.h"
#include "Igc/IgcRefCount.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcRectArea.h"
#include "IgcMath/IgcXY.h"
#include "IgcWork/IgcWorkNode.h"
#include "Irs/IrsPixelValue.h"
#include "Irs/IrsRas.h"
#include "Irs/IrsTypes.h"

#include <atomic>
#include <cstdint>

class ImfRasSupplier : public IgcWorkNode {
public:
    ImfRasSupplier() = default;
    ~ImfRasSupplier() override = default;

    // The supplier's raster; read it only while the result is stuck.
    IrsRasConst ras() const { return ras_(); }
    // The supplier's accounting allocator over the base allocator: pixel
    // memory made through it is charged to this supplier in the cache.
    // Callable from const members because rasters are made lazily.
    IgcSmartPointer<IgcAllocator> rasAllocator() const;

    // The process-wide base allocator of suppliers' pixel memory. Nothing
    // sets it, so it stays empty and the accounting allocator falls back to
    // the engine heap.
    static IgcSmartPointer<IgcAllocator> const& Allocator();

    // A raster computed from a state that had failed, or from such a
    // supply, shows the failure colour, not the image. It is marked with
    // that failure, so that whoever hands pixels on to the user (a save, the
    // host's copy of the image) fails with it instead; a view may show it.
    // Null while the raster is the image's. The first mark stays until
    // clearFailedFrom, which goes with the raster.
    IgcSmartPointer<IgcException> failedFrom() const;
    bool isFailedFrom() const noexcept { return failedFromSet_.load(std::memory_order_acquire); }
    void failedFrom(IgcSmartPointer<IgcException> const& e);
    // Takes on the mark of the first marked raster supplier among the
    // entries.
    void failedFromSuppliers(IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end);
    void clearFailedFrom() noexcept;

protected:
    virtual IrsRasConst ras_() const = 0;

private:
    std::atomic<bool> failedFromSet_{false};
    IgcSmartPointer<IgcException> failedFrom_;  // under a process-wide lock
};

// What a consumer wants from a state's suppliers.
class ImfRasSupplierSpec {
public:
    ImfRasSupplierSpec();
    ImfRasSupplierSpec(ImfRasSupplierSpec const&) = default;
    ImfRasSupplierSpec& operator=(ImfRasSupplierSpec const&) = default;

    // Whether the state must give one assembly instead of its tiles. step:
    // the tile size in use; image: (0, 0) to the image's dimension at the
    // scale; area: the wanted pixels; cells: the tile indices area touches
    // (area divided by step, rounded outward).
    bool needSupplierMulti_(IgcXY const& step, IgcRect const& image, IgcRectArea const& area,
                            IgcRectArea const& cells) const;

    // Pixels of the area outside the image; its type is the supplies' type.
    IrsPixelValue fillValue;
    double scale = 1.0;
    // (0, 0): the state's own tile size at scale.
    IgcXY tileDim;
    // In coordinates at scale; empty means the whole image at scale.
    IgcRectArea area;
    // 0: the image's pixel type.
    int32_t pixelType = Irs::NoPixelTypeId;
    // Tile address encoding; 0 is a plain raster.
    int32_t encoding = 0;
    // An assembly replicates the image's edge pixels over its outside parts.
    int32_t edgeRepl = 1;
    // An assembly is used when the area needs more than one tile.
    int32_t singleRaster = 1;
    // An assembly is used when the area's bounds differ from its tiles'
    // rectangle clipped to the image.
    int32_t alignedTiles = 1;
    // The request feeds a 2:1 reduction: an odd tile size is accepted only
    // for a tile spanning the image along that axis.
    int32_t halving = 0;
};

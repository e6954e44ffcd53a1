#pragma once
// The anchor of an image held in memory as one raster. The whole image is
// one tile at every scale: the full-resolution tile holds the anchor's raster
// itself (the caller's buffer, never copied) and is done from its creation;
// reduced scales are derived from it by the tiles' own downsampling. There is
// no level above scale 1.

#include "ImfCore/ImfLeafNode.h"
#include "ImfCore/ImfTile.h"
#include "Irs/IrsRas.h"

class ImfAnchor_SmallRas : public ImfLeafNode {
public:
    using Ptr = IgcSmartPointer<ImfAnchor_SmallRas>;

    // A new unfrozen anchor over r's buffer: position r's minimum corner,
    // dimension its size, pixel type its buffer's.
    static Ptr Create(IrsRas const& r);

    ~ImfAnchor_SmallRas() override;

    // Never reached (the one primary tile is done at creation): stops the
    // process.
    int tileRun(ImfTile& tile, IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end) override;
    // The one primary tile, holding the anchor's raster, done at once.
    IgcSmartPointer<ImfTile> tileCreate_(ImfTileAddr const& a) override;
    // 0 at 1.0, 1 below, 3 above.
    int scaleHandling_(double scale) const override;
    // The image at that scale: one tile covers it.
    IgcXY tileDim_(double scale) const override;
    // Anchors are not cloned: none.
    IgcSmartPointer<ImfNode> clone_() const override;

    // The pixels, their top-left at (0, 0).
    IrsRas const& ras() const noexcept { return ras__; }

private:
    explicit ImfAnchor_SmallRas(IrsRas const& r);

    IrsRas ras__;
};

// The full-resolution tile of a small-raster anchor: it holds the anchor's
// raster from its creation and has nothing the cache could purge.
class ImfTile_SmallRas : public ImfTile {
public:
    explicit ImfTile_SmallRas(ImfTileAddr const& a);
    ~ImfTile_SmallRas() override;

    bool hasPurgeableMem() const override { return false; }
};

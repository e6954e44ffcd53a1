#pragma once
// The pixel side of one node of an image's history: its tiling at every
// scale, the area it changes relative to its predecessor state, and how its
// tiles are found, created and computed. A state is configured while
// unfrozen, frozen once (which gives it its id and its record, the tile hash
// among it) and then only read.
//
// This header holds the state's interface as the tile addresses and the
// nodes use it; the record, reduction, suppliers and tiles come with the
// tile classes.

#include "Igc/IgcException.h"
#include "Igc/IgcRefCount.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcRectArea.h"
#include "IgcMath/IgcXY.h"
#include "IgcWork/IgcWorkNode.h"
#include "ImfCore/IgcPolyBase.h"
#include "Igc/IgcHashT.h"
#include "Igc/IgcKey.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcSoftPointer.h"
#include "ImfCore/ImfTileAddr.h"
#include "Irs/IrsPixelType.h"

#include <iosfwd>

class ImfImageProps;
class ImfRasSupplierSpec;
class ImfTile;
class ImfTileAddr;
class ImfTn;
class ImfTnAddr;
class IrsSpec;

class ImfImageState;
class ImfTile_;

// The record of a frozen state, keyed by its sequence number: the tile hash
// with its lock, and the anchor of the state's chain.
class ImageStateImp__ : public IgcIdNode {
public:
    ImageStateImp__(int id, ImfImageState* state);
    ~ImageStateImp__() override;
    ImageStateImp__(ImageStateImp__ const&) = delete;
    ImageStateImp__& operator=(ImageStateImp__ const&) = delete;

    // Lets go of the state (the record was unhooked by a kill).
    virtual void die_();

    // The registered tile satisfying a, or a new one made and registered.
    IgcSmartPointer<ImfTile> hashPrimary(ImfTileAddr const& a);
    // Registers a tile reduced from a predecessor state under a, which names
    // this record's state.
    void hashSecondary(IgcSmartPointer<ImfTile> const& t, ImfTileAddr const& a);

    IgcSoftPointer<ImfImageState> state;
    IgcSoftPointer<ImfImageState> anchorState;  // null when the state is its own anchor
    int anchorDepth = 0;
    IgcRWLock_Static__ tileLock;
    IgcHashT<ImfTile_, ImfTileAddr> tiles;
};

class ImfImageState : public IgcPolyBase, public IgcRefCount2 {
public:
    enum ScaleHandling : int { TileRun = 0, TileDownsample = 1, TileUpsample = 2, TileUnavailable = 3 };

    ImfImageState();
    ~ImfImageState() override;
    // Copies are broken invariants: they stop the process.
    ImfImageState(ImfImageState const&);
    ImfImageState& operator=(ImfImageState const&);

    // ---- virtual operations, in table order
    void const* objectAddress_() const override { return this; }
    virtual void tileRun(ImfTile& tile, IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end) = 0;
    virtual IgcSmartPointer<ImfTile> tileCreate_(ImfTileAddr const& a);
    virtual bool tileNeedsBackground(ImfTile& tile) const;
    // 0 at an exact power of two, else 1.
    virtual int scaleHandling_(double scale) const;
    // The standard square tile.
    virtual IgcXY tileDim_(double scale) const;
    // 0: a plain raster.
    virtual int tileEncoding_(double scale) const;
    virtual void tilePurge(ImfTile& tile) const;
    virtual void tileNotifyDone(ImfTile& tile) const;
    virtual void freeze();
    virtual ImfImageProps& props_() = 0;
    virtual bool reduceSpecial_(ImfTileAddr& a) const;
    virtual bool tileIsPrimary_(ImfTileAddr const& a) const;
    virtual void getRasSuppliers_(IgcWorkSupplierList& list, ImfRasSupplierSpec const& spec) const;
    virtual bool suppliesThumbnail_() const;
    virtual bool suppliesTn_(ImfTnAddr& a) const;
    virtual bool hasThumbnail_(ImfTnAddr& a) const;
    virtual IgcSmartPointer<ImfTn> thumbnail_(ImfTnAddr const& a);
    virtual char const* stateName_() const;
    virtual void installTn(IgcSmartPointer<ImfTn> const& tn);
    virtual void fileRenamed_(char const* name);
    virtual void openFile_();
    virtual void closeFile_();

    void destroy() override;

    // ---- identity
    // The sequence number (the state must be frozen).
    int id() const;
    static IgcSmartPointer<ImfImageState> Find(long id);
    // The record; "ImageState not frozen" on an unfrozen state.
    ImageStateImp__* imp_() const;
    bool isFrozen() const noexcept { return isFrozen_; }
    bool isZombie() const noexcept { return isDead(); }

    // ---- chain
    void predState(ImfImageState const* pred);
    IgcSmartPointer<ImfImageState> predState() const;
    ImfImageState* predStateRaw() const noexcept { return predRaw_; }
    bool isAnchorState() const noexcept { return predRaw_ == nullptr; }

    // ---- properties and tiling
    ImfImageProps& props() { return props_(); }
    ImfImageProps const& props() const { return const_cast<ImfImageState*>(this)->props_(); }
    IrsPixelType renderPixelType() const;
    void renderPixelType(IrsPixelType const& t);
    bool renderPixelTypeIsSet() const noexcept { return renderPixelTypeIsSet_; }
    int scaleHandling(double scale) const;
    bool hasDataAtScale(double scale) const { return scaleHandling(scale) != TileUnavailable; }
    // tileDim_ at an exact power of two, else the image at that scale.
    IgcXY tileDim(double scale) const;
    int tileEncoding(double scale) const { return tileEncoding_(scale); }
    bool tileIsPrimary(ImfTileAddr const& a) const { return tileIsPrimary_(a); }
    double tileScaleMax() const noexcept { return 1.0; }
    double tileScaleMin() const;

    // ---- delta area
    void deltaArea(IgcRectArea const& area);
    bool deltaAreaIsSet() const noexcept { return deltaAreaIsSet_; }
    IgcRectArea const& deltaArea() const noexcept { return deltaArea_; }
    IgcRectArea deltaArea(double scale) const;

    // ---- tiles
    // Finds the tile that really holds the pixels of a, rewriting a's state
    // down the chain; null when a names a tile still to be made.
    IgcSmartPointer<ImfTile> reduce(ImfTileAddr& a) const;
    void reduce(IgcSmartPointer<ImfTile>& t, ImfTileAddr& a) const;
    void getRasSuppliers(IgcWorkSupplierList& list, ImfRasSupplierSpec const& spec) const
    {
        getRasSuppliers_(list, spec);
    }

    // ---- names and failures
    char const* stateName() const { return stateName_(); }
    bool failed() const noexcept { return !exception_.isNull(); }
    IgcSmartPointerConst<IgcException> exception() const noexcept { return exception_; }

private:
    ImageStateImp__* imp__ = nullptr;
    IgcSmartPointerConst<IgcException> exception_;
    IgcSmartPointer<ImfImageState> predState_;  // the hard reference, released by destroy
    ImfImageState* predRaw_ = nullptr;          // held by a soft reference until deletion
    IrsPixelType renderPixelType_;
    IgcRectArea deltaArea_;
    bool isFrozen_ = false;
    bool renderPixelTypeIsSet_ = false;
    bool deltaAreaIsSet_ = false;
};

std::ostream& operator<<(std::ostream& os, ImfImageState const& state);

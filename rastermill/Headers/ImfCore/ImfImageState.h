#pragma once
// The pixel side of one node of an image's history: its tiling at every
// scale, the area it changes relative to its predecessor state, and how its
// tiles are found, created and computed. A state is configured while
// unfrozen, frozen once (which gives it its id and its record, with the tile
// and assembly hashes) and then only read, by any thread.
//
// A request for a tile whose pixels this state does not change is reduced
// down the chain to the first state whose delta area touches it; the tile
// found or made there is registered here too, as a secondary entry, so the
// next request finds it directly.
//
// Locks: the tile hash is split into shards by address, each guarded by its
// own lock (a "tile lock"), and the assembly hash into shards by key, each
// with its multi lock; the registry has its own mutex. None is held while another of them is
// taken; the only lock taken under a tile lock is the secondary entries'
// LRU lock. Tiles and assemblies are built outside every lock; the
// first candidate hooked in wins.

#include "Igc/IgcException.h"
#include "Igc/IgcHashT.h"
#include "Igc/IgcKey.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcRefCount.h"
#include "Igc/IgcSoftPointer.h"
#include "IgcMath/IgcPow2.h"
#include "IgcMath/IgcPri.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcRectArea.h"
#include "IgcMath/IgcXY.h"
#include "IgcWork/IgcWorkNode.h"
#include "ImfCore/IgcPolyBase.h"
#include "ImfCore/ImfTileAddr.h"
#include "Irs/IrsPixelType.h"

#include <atomic>
#include <iosfwd>

class ImfImageProps;
class ImfRasSupplier;
class ImfRasSupplierMulti;
class ImfRasSupplierMultiKey;
class ImfRasSupplierSpec;
class ImfTile;
class ImfTile_;
class ImfTn;
class ImfTnAddr;
class IrsSpec;

class ImfImageState;

// The registry of the records of all frozen, not yet destroyed states, keyed
// by id. At process exit the remaining records are killed under its mutex.
class ImfStateIdMap_Static : public IgcHashT<IgcIdNode, IgcId_Key_> {
public:
    constexpr ImfStateIdMap_Static() noexcept = default;
    ~ImfStateIdMap_Static();

    IgcMutex_Static__& mutex() const noexcept { return mutex_; }

private:
    mutable IgcMutex_Static__ mutex_;
};

// The record of a frozen state, keyed by its sequence number: the tile hash
// and the assembly hash with their locks, and the anchor of the state's
// chain.
class ImageStateImp__ : public IgcIdNode {
public:
    ImageStateImp__(int id, ImfImageState* state);
    ~ImageStateImp__() override;
    ImageStateImp__(ImageStateImp__ const&) = delete;
    ImageStateImp__& operator=(ImageStateImp__ const&) = delete;

    // Lets go of the state (the record was unhooked by a kill).
    void die_() override;

    // The registered tile satisfying a, or a new candidate hooked in (the
    // state's own kind when a is primary there, else a plain tile). Null when
    // the tile found has been destroyed meanwhile.
    IgcSmartPointer<ImfTile> hashPrimary(ImfTileAddr const& a);
    // Registers a tile reduced from a predecessor state under a, which names
    // this record's state; nothing once that state is destroyed.
    void hashSecondary(IgcSmartPointer<ImfTile> const& t, ImfTileAddr const& a);

    // The first entry of the tile hash whose address satisfies `want`;
    // tileLockOf(want) must be held.
    ImfTile_* L_findTile(ImfTileAddr const& want) const;
    // The tile of an entry found under its tile lock, as a hard reference: an
    // entry of this state's own tile revives it when it was released; a
    // borrowed entry gives its tile only while that is alive. None otherwise.
    static IgcSmartPointer<ImfTile> L_takeTile(ImfTile_* e);

    static ImfStateIdMap_Static StateIdRegistry_;
    // The last id handed out; changed under the process-wide count lock.
    static std::atomic<int> StateIdCounter_;

    IgcSoftPointer<ImfImageState> state;
    IgcSoftPointer<ImfImageState> anchorState;  // null when the state is its own anchor
    int anchorDepth = 0;

    // One shard of the tile hash. An entry lives in the shard of its
    // address's hash, which every address it satisfies shares (lookups go
    // by the bucket of that hash), so workers asking for different tiles of
    // one state mostly take different locks.
    struct alignas(64) TileShard {
        IgcRWLock_Static__ lock;
        IgcHashT<ImfTile_, ImfTileAddr> tiles;
    };
    // The assembly hash in shards the same way, by the key's hash.
    struct alignas(64) MultiShard {
        IgcRWLock_Static__ lock;
        IgcHashT<ImfRasSupplierMulti, ImfRasSupplierMultiKey> multis;
    };
    static constexpr int Shards = 8;
    // The high bits of a multiplicative mix: the hash's own low bits pick
    // the bucket within the shard.
    static int ShardOf(uint32_t hash) noexcept { return static_cast<int>((hash * 0x9E3779B1u) >> 29); }

    // The shards are made when the first entry or lock is wanted: most
    // states of a long history never hold a tile, and a record stays small.
    // A lookup in a record without them finds nothing and takes no lock.
    TileShard* tileShardPeek(uint32_t hash) const noexcept
    {
        TileShard* const a = tileShards_.load(std::memory_order_acquire);
        return a == nullptr ? nullptr : &a[ShardOf(hash)];
    }
    TileShard& tileShard(uint32_t hash) { return tileShardsMade_()[ShardOf(hash)]; }
    IgcRWLock_Static__ const& tileLockOf(ImfTileAddr const& a) { return tileShard(a.hash()).lock; }
    IgcHashT<ImfTile_, ImfTileAddr>& tilesOf(ImfTileAddr const& a) { return tileShard(a.hash()).tiles; }
    MultiShard& multiShard(ImfRasSupplierMultiKey const& key);
    IgcRWLock_Static__ const& multiLockOf(ImfRasSupplierMultiKey const& key) { return multiShard(key).lock; }
    IgcHashT<ImfRasSupplierMulti, ImfRasSupplierMultiKey>& multisOf(ImfRasSupplierMultiKey const& key)
    {
        return multiShard(key).multis;
    }
    // Kills every entry of both hashes, each shard under its lock.
    void killAllEntries_();
    // Entries in every shard; readings for tests, each shard under its lock.
    int tileEntries() const noexcept;
    int multiEntries() const noexcept;

private:
    TileShard* tileShardsMade_();
    std::atomic<TileShard*> tileShards_{nullptr};
    std::atomic<MultiShard*> multiShards_{nullptr};
};

class ImfImageState : public IgcPolyBase, public IgcRefCount2 {
public:
    using Ptr = IgcSmartPointer<ImfImageState>;

    enum ScaleHandling : int { TileRun = 0, TileDownsample = 1, TileUpsample = 2, TileUnavailable = 3 };
    // How a thumbnail of a state can be had.
    enum TnSupplySpeed : int { TnNever = 0, TnQuickly = 1, TnSlowly = 2 };

    ImfImageState();
    ~ImfImageState() override;
    // Copies are broken invariants: they stop the process.
    ImfImageState(ImfImageState const&);
    ImfImageState& operator=(ImfImageState const&);

    // ---- virtual operations, in table order
    void const* objectAddress_() const override { return this; }
    // Computes the tile's raster from the suppliers in [begin, end).
    virtual int tileRun(ImfTile& tile, IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end) = 0;
    // A new tile of the state's own kind for a primary address.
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
    // Gives the state its id and record; an anchor state gets the whole
    // image as delta area.
    virtual void freeze();
    virtual ImfImageProps& props_() = 0;
    // A class may rewrite the address and answer true to stop reduction here.
    virtual bool reduceSpecial_(ImfTileAddr& a) const;
    virtual bool tileIsPrimary_(ImfTileAddr const& a) const;
    // The suppliers of spec's area, in the image order: tiles (solid
    // suppliers outside the image), or one assembly when the consumer needs
    // one raster the tiles do not give.
    virtual void getRasSuppliers_(IgcWorkSupplierList& list, ImfRasSupplierSpec const& spec) const;
    virtual bool suppliesThumbnail_() const;
    // May rewrite a's size to the size that would be delivered.
    virtual TnSupplySpeed suppliesTn_(ImfTnAddr& a) const;
    virtual bool hasThumbnail_(ImfTnAddr& a) const;
    // Only classes that answer true above supply it; here a broken invariant.
    virtual IgcSmartPointer<ImfTn> thumbnail_(ImfTnAddr const& a);
    virtual char const* stateName_() const;
    virtual void installTn(IgcSmartPointer<ImfTn> const& tn);
    virtual void fileRenamed_(char const* name);
    virtual void openFile_();
    virtual void closeFile_();

    // The last hard reference went: lets go of the predecessor, kills both
    // hashes and leaves the registry. The memory stays while soft references
    // (addresses, tiles, secondary entries) remain.
    void destroy() override;

    // ---- identity
    // The sequence number (the state must be frozen).
    int id() const;
    // The live state with that id, or none.
    static IgcSmartPointer<ImfImageState> Find(long id);
    // The record; "ImageState not frozen" on an unfrozen state.
    ImageStateImp__* imp_() const;
    bool isFrozen() const noexcept { return isFrozen_; }
    bool isZombie() const noexcept { return isDead(); }

    // ---- chain
    void predState(ImfImageState const* pred);
    // None when there is none or it has been destroyed.
    IgcSmartPointer<ImfImageState> predState() const;
    ImfImageState* predStateRaw() const noexcept { return predSoft_.get(); }
    bool isAnchorState() const noexcept { return predSoft_.get() == nullptr; }
    // (0, 0) to the predecessor's full-scale dimension; empty without one.
    IgcRect predStateRect() const;
    // The record's anchor state, or this state when it is its own anchor.
    ImfImageState* anchorStateRaw() const;
    IgcSmartPointer<ImfImageState> anchorState() const;
    // The record's depth; 0 before freezing.
    int test_anchorDepth() const noexcept;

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
    // The same, with the standard square for a power-of-two tile whose area
    // exceeds limit.
    IgcXY tileDimLimited(double scale, int limit) const;
    int tileEncoding(double scale) const { return tileEncoding_(scale); }
    bool tileIsPrimary(ImfTileAddr const& a) const { return tileIsPrimary_(a); }
    double tileScaleMax() const noexcept { return 1.0; }
    double tileScaleMin() const;

    // ---- delta area
    void deltaArea(IgcRectArea const& area);
    bool deltaAreaIsSet() const noexcept { return deltaAreaIsSet_; }
    IgcRectArea const& deltaArea() const noexcept { return deltaArea_; }
    IgcRectArea deltaArea(double scale) const;
    // The union of the delta areas from this state down to, not including,
    // stop (this state, a predecessor or none for the whole chain).
    IgcRectArea deltaArea(ImfImageState const* stop) const;
    // The delta area overlaps the address's full-scale rectangle.
    bool suppliesTile(ImfTileAddr const& a) const;
    bool test_suppliesTile(ImfTileAddr a) const { return suppliesTile(a); }
    bool reducesOrSupplies(ImfTileAddr& a) const;

    // ---- tiles and suppliers
    // Finds the tile that really holds the pixels of a, rewriting a's state
    // down the chain; none when a names a tile still to be made there.
    IgcSmartPointer<ImfTile> reduce(ImfTileAddr& a) const;
    void reduce(IgcSmartPointer<ImfTile>& t, ImfTileAddr& a) const;
    // The same; foundAtStart tells that the tile was registered in this
    // state already, so it need not be registered here again.
    IgcSmartPointer<ImfTile> reduce(ImfTileAddr& a, bool& foundAtStart) const;
    // The tile at index and scale in the image's pixel type and the standard
    // tile size.
    IgcSmartPointer<ImfTile> tile(IgcUnitSquare index, double scale) const;
    void getRasSuppliers(IgcWorkSupplierList& list, ImfRasSupplierSpec const& spec) const
    {
        getRasSuppliers_(list, spec);
    }
    // The first supplier getRasSuppliers_ gives for spec, or none.
    IgcSmartPointer<ImfRasSupplier> rasSupplierSingle_(ImfRasSupplierSpec const& spec) const;
    // One raster supplier for exactly the spec's rectangle, clear outside.
    IgcSmartPointer<ImfRasSupplier> rasSupplier(IrsSpec const& spec) const;
    // The whole image at scale 1 in the image's pixel type.
    IgcSmartPointer<ImfRasSupplier> rasSupplier() const;

    // ---- thumbnails
    bool suppliesThumbnail() const { return suppliesThumbnail_(); }
    TnSupplySpeed suppliesTn(ImfTnAddr& a) const { return suppliesTn_(a); }
    bool hasThumbnail(ImfTnAddr& a) const { return hasThumbnail_(a); }
    // Defined with the thumbnail classes, which make ImfTn complete.
    IgcSmartPointer<ImfTn> thumbnail(ImfTnAddr const& a);

    // ---- raster hash (a diagnostic over every tile down to 2^levels)
    int rasterHash(IrsPixelType t, IgcXY dim, IgcPow2 levels) const;
    int rasterHash(IgcXY dim, IgcPow2 levels) const;
    int rasterHash(IgcPow2 levels) const;

    // ---- names, files and failures
    char const* stateName() const { return stateName_(); }
    void fileRenamed(char const* name) { fileRenamed_(name); }
    void openFile() { openFile_(); }
    void closeFile() { closeFile_(); }
    bool failed() const noexcept;
    IgcSmartPointer<IgcException> exception() const noexcept;
    // Records the first failure of a tile or assembly the state was told of.
    void notifyException(IgcSmartPointer<IgcException> e);
    // The same for a failure caught; the first also posts ImfEx_StateFailed.
    void catchException(IgcSmartPointer<IgcException> e);

    // ---- tests and diagnostics
    // Computes every tile of the whole image at every level; true when the
    // waiter held the result.
    bool test_waitForAllTiles(IgcPri pri);
    // Inverts ImfCore_AutoTileTracker and returns the old value.
    static bool Test_toggleAutoTileTracker();
    // The tracker hooks have no effect.
    void test_createTrackerView();
    void test_createTrackerView_(IgcRect const& rect);
    void test_tileTrackEvent() {}
    void test_trackerView(void*) {}
    void test_invertTrackerView() {}
    void* test_tracker() const noexcept { return nullptr; }
    void* test_trackerView() const noexcept { return nullptr; }

private:
    ImageStateImp__* imp__ = nullptr;
    // The first failure; set once, under the state's count lock.
    IgcSmartPointer<IgcException> exception_;
    // Set (release) once exception_ holds a failure, for readers without the lock.
    std::atomic<uint8_t> failed_{0};
    void setException_(IgcSmartPointer<IgcException> const& e) noexcept;
    // A caught failure has been posted (once per state), under the same lock.
    bool failurePosted_ = false;
    IgcSmartPointer<ImfImageState> predState_;  // the hard reference, released by destroy
    IgcSoftPointer<ImfImageState> predSoft_;    // kept until deletion
    IrsPixelType renderPixelType_;
    IgcRectArea deltaArea_;
    bool isFrozen_ = false;
    bool renderPixelTypeIsSet_ = false;
    bool deltaAreaIsSet_ = false;
};

using ImfImageStatePtr = IgcSmartPointer<ImfImageState>;

// "ImfImageState: type <class>".
std::ostream& operator<<(std::ostream& os, ImfImageState const& state);
// "ImfImageStatePtr: " and the state, or "<NULL>" on its own line.
std::ostream& operator<<(std::ostream& os, IgcSmartPointerConst<ImfImageState> const& state);

// The one-shot node of test_waitForAllTiles: its first run attaches the
// suppliers of every level of the state as one serial list.
class ImfImageState__Waiter_ : public IgcWorkNode {
public:
    explicit ImfImageState__Waiter_(ImfImageState* state) : state_(state) {}
    ~ImfImageState__Waiter_() override;

    int run_(IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end) override;
    void cleanup_() override {}
    void catchException(IgcSmartPointer<IgcException> e) override;
    bool hasPurgeableMem() const override { return false; }

private:
    ImfImageState* state_;  // the caller keeps it alive while it waits
    bool attached_ = false;
};

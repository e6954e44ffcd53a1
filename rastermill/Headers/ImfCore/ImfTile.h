#pragma once
// The work node that produces the pixels of one tile address, and its entry
// in the tile hash of its state.
//
// A tile does the generic part of the work itself and leaves the operation's
// part to its state's tileRun: a non-primary tile (another pixel type,
// encoding or scale than the state's own tiles) gathers the state's own
// tiles and converts, rescales or copies them; a tile whose state wants a
// background first copies the predecessor's tile; every other tile goes
// straight to tileRun. When done, the raster is clipped to the tile and
// brought to the address's pixel type and encoding.
//
// A tile borrowed from a predecessor state is registered in the borrowing
// state through a small secondary entry; a process-wide LRU bounds their
// number.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDq.h"
#include "Igc/IgcHashT.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcSoftPointer.h"
#include "IgcMath/IgcRect.h"
#include "IgcWork/IgcWorkMsg.h"
#include "IgcWork/IgcWorkNode.h"
#include "ImfCore/ImfRasSupplier.h"
#include "ImfCore/ImfTileAddr.h"
#include "Irs/IrsPixelValue.h"
#include "Irs/IrsRas.h"
#include "Irs/IrsSpec.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>

class ImfImageState;
class ImfTile;

// ---- debug settings

// Not 0: a run only allocates the tile's raster (zero samples, full alpha).
extern std::atomic<int> Imf_DebugForceSolidTiles;
// Not 0: every finished tile gets a one-pixel outline.
extern std::atomic<int> Imf_DebugTileOutlineOn;

// ---- the tile hash entry

// An entry of a tile hash, keyed by its address: a tile itself, or a
// secondary entry standing for a tile borrowed from a predecessor state.
class ImfTile_ : public IgcHashTNode<ImfTile_, ImfTileAddr>, public ImfTileAddr {
public:
    explicit ImfTile_(ImfTileAddr const& a) : ImfTileAddr(a) {}
    ~ImfTile_() override;

    // Called by the hash after it unhooked the entry.
    void die_() override;
    // The tile the entry stands for: here, the tile that contains it.
    virtual IgcSoftPointer<ImfTile> tile_() const;
    // Told, with the hash's lock held through locker, that a lookup found
    // the entry. May release locker.
    virtual void X_lru(IgcRWLockerTemplate<IgcRWLock_Static__>& locker);
};

// ---- the JPEG seam

// The JPEG codec sits above the image core; it plugs in here what encoded
// tiles need. Nothing installed: JPEG encodings are refused.
class ImfTile_JpegCodec {
public:
    virtual ~ImfTile_JpegCodec() = default;
    // Whether the raster's store is a JPEG store.
    virtual bool isJpeg(IrsRasConst const& ras) const = 0;
    // The raster JPEG-encoded at quality 0..100, memory through allocator.
    virtual IrsRas encode(IrsRasConst const& ras, int quality, IgcSmartPointer<IgcAllocator> const& allocator) const = 0;
};

// ---- the result a tile is handed by another node

class ImfTile_ResultHolder : public IgcWorkResultHolder {
public:
    explicit ImfTile_ResultHolder(IrsRas const& r) : ras(r) {}
    ~ImfTile_ResultHolder() override;

    static void* operator new(std::size_t size) { return IgcAllocPoolCDT::Alloc(size); }
    static void operator delete(void* block) noexcept { IgcAllocPoolCDT::Free(block); }

    IrsRas ras;
};

// ---- the tile

class ImfTile : public ImfRasSupplier, public ImfTile_ {
public:
    enum BgState : int { BgNotDone = 0, BgDone = 1 };
    enum SgState : int { SgNone = 0, SgConverting = 1 };

    IGC_ALLOC_POOL_DECLARE

    // "Tile cannot be created." when the state has no data at a's scale.
    explicit ImfTile(ImfTileAddr const& a);
    ~ImfTile() override;
    ImfTile(ImfTile const&) = delete;
    ImfTile& operator=(ImfTile const&) = delete;

    // ---- identity
    ImfTileAddr const& addr() const noexcept { return *this; }
    using ImfTileAddr::spatial;
    using ImfTileAddr::state;
    using ImfTileAddr::pixelType;
    using ImfTileAddr::encoding;
    using ImfTileAddr::scale;
    using ImfTileAddr::xy;
    using ImfTileAddr::dim;
    using ImfTileAddr::stateIsZombie;
    using ImfTileAddr::stateImp;
    bool scaleIsPow2() const noexcept;
    // Index times size to that plus size, not clipped.
    IgcRect rect() const;
    // Clipped to the image.
    IgcRect rasRect() const { return ImfTileAddr::rasRect(); }
    IgcRect rectFullScale() const;
    IrsSpec rasSpec() const;
    bool isPrimary() const { return ImfTileAddr::isPrimary(); }
    bool destroyed() const noexcept { return destroyed_ != 0; }
    bool needsBackground() const noexcept { return needsBackground_ != 0; }
    bool isConverting() const noexcept { return isConverting_ != 0; }
    bool hasBackground() const noexcept { return hasBackground_ != 0; }

    // Its address: a tile made again after a purge has the same.
    uint64_t onePassKey() const noexcept override;

    // Holds a soft reference to itself while registered in a tile hash.
    void selfGrab();
    void selfDrop();

    // ---- raster
    using ImfRasSupplier::ras;
    // The tile's raster, allocated for s when there is none yet (whatever s
    // says when there is one).
    IrsRas& ras(IrsSpec const& s);
    IrsRas& ras_() { return ras(rasSpec()); }
    // The raster becomes r (sharing its buffer).
    void ras(IrsRas const& r);
    // The same for a store another result made and accounts: while that one
    // holds the store too, a release here counts none of its bytes for the
    // one-pass trim, which would count them twice.
    void rasBorrowed(IrsRas const& r);
    void rasAlpha(bool alpha);
    // For a run that writes every sample (and every alpha sample when alpha):
    // the raster ras_() or rasAlpha(true) would make, without clearing its
    // samples first. A run that fails after it calls rasRefill, so that no
    // sample is left as the memory held it.
    IrsRas& rasToOverwrite(bool alpha);
    // Zero samples and opaque alpha, as a new raster starts.
    void rasRefill();
    // The raster as it is, without allocating.
    IrsRas const& rasRaw() const noexcept { return ras__; }
    bool hasRas() const noexcept { return ras__.hasBuf(); }
    bool hasPurgeableMem() const override;
    int worstCaseSize() const override;
    // The size of the tile object itself; each kind with members of its own
    // says its own.
    virtual int64_t objectBytes() const noexcept { return sizeof(ImfTile); }
    // What a release leaves cached: the object and the raster's store (its
    // heldBytes), the store only while the tile counts it (a borrowed store
    // its owner still holds is the owner's to count).
    int64_t L_cachedBytes() const noexcept;
    int workHash_() const override;

    // ---- delivery
    void deliverResult(IrsRas const& r);
    void deliverResult_(IgcWorkResultHolder* h) override;

    // ---- supply
    void getSupplySpec(ImfRasSupplierSpec& spec, ImfImageState const* from) const;
    void getSupplySpec_(ImfRasSupplierSpec& spec, ImfImageState const* from, double scale) const;
    void autoSupplyList(IgcWorkSupplierList& list, ImfRasSupplierSpec const& spec, ImfImageState const* from);
    void autoSupplyAttach(IgcWorkSupplierList& list);
    void autoSupplyAttach(ImfRasSupplierSpec const& spec, ImfImageState const* from);
    void autoSupplyConvert(IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end);

    // ---- work-node hooks
    void destroy() override;
    void drop_() override;
    void cleanup_() override;
    void catchException(IgcSmartPointer<IgcException> e) override;
    void workPurge_() override;
    void notifyException_(IgcSmartPointer<IgcException> e, IgcWork__::FailType type) override;
    // A tile whose failure is recorded never runs again while it lasts: its
    // raster goes now, unless a consumer has it stuck and may be reading.
    void releaseFailedRas_();
    void unstuck_() override { releaseFailedRas_(); }
    int run_(IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end) override;
    void notifyDone() override;
    void tileFinalize();
    // With the state's tile lock held.
    void L_cleanup();
    void L_maybeDestroy();

    // ---- hash entry
    void die_() override;

    // ---- checks and diagnostics
    void ensurePixelType();
    void ensureDecoded();
    void ensureEncoded();
    void test_debugOutline(IrsPixelValue const& colour);
    void test_checkInvariants(IrsRasConst const&) const noexcept {}
    int test_luminance(unsigned char&) const noexcept { return 0; }
    void test_trackEvent(int) const noexcept {}
    static void Test_TrackTileBufMemory(int) noexcept {}

    // ---- the JPEG seam (null: none installed)
    static void JpegCodec(ImfTile_JpegCodec const* codec) noexcept;
    static ImfTile_JpegCodec const* JpegCodec() noexcept;

protected:
    IrsRasConst ras_() const override;

private:
    // The raster's rectangle differs from rasRect(): cut to exactly it.
    void ensureRect_();
    // The allocator raster memory of this tile is accounted to.
    IgcSmartPointer<IgcAllocator> allocator_() const { return rasAllocator(); }
    // Every change of the raster goes through here, keeping the mirror.
    void setRas_(IrsRas const& r);

    IrsRas ras__;
    // Whether ras__ has a store, readable without the tile lock.
    std::atomic<bool> hasRasHint_{false};
    // ras__'s store is another result's (rasBorrowed); kept with ras__.
    bool borrowedStore_ = false;
    IgcSoftPointer<ImfTile> selfPtr_;
    // One 32-bit word.
    uint32_t destroyed_ : 8 = 0;
    uint32_t needsBackground_ : 1 = 0;
    uint32_t isConverting_ : 1 = 0;
    uint32_t hasBackground_ : 1 = 0;
};

std::ostream& operator<<(std::ostream& os, ImfTile const& t);
std::ostream& operator<<(std::ostream& os, IgcSmartPointer<ImfTile> const& t);

// ---- secondary entries and their LRU

class ImfTile_Lru;
struct ImfTile_Lru_d {};
struct ImfTile_Lru_d_cmp {
    template <class N>
    int operator()(N const&, N const&) const noexcept { return 0; }
};

class ImfTile_Lru : public IgcDqNode<ImfTile_Lru, ImfTile_Lru_d_cmp, ImfTile_Lru_d> {
public:
    ImfTile_Lru() noexcept = default;
    ~ImfTile_Lru() override = default;
};

class ImfTile_LruList : public IgcDq<ImfTile_Lru, ImfTile_Lru_d_cmp, ImfTile_Lru_d> {
public:
    ImfTile_LruList() noexcept = default;
    // Unlinks what is left; deletes nothing.
    ~ImfTile_LruList();
};

// A tile borrowed from a predecessor state, registered under the borrowing
// state's address. Lives from hashSecondary until evicted from the LRU or
// until its state's hash is torn down.
class ImfTile_Secondary : public ImfTile_, public ImfTile_Lru {
public:
    IGC_ALLOC_POOL_DECLARE

    // Not in the LRU; holds a soft reference to primary (when given).
    ImfTile_Secondary(ImfTile* primary, ImfTileAddr const& key);
    // Out of the LRU (counted), the primary released.
    ~ImfTile_Secondary() override;
    ImfTile_Secondary(ImfTile_Secondary const&) = delete;
    ImfTile_Secondary& operator=(ImfTile_Secondary const&) = delete;

    void die_() override;
    IgcSoftPointer<ImfTile> tile_() const override { return tile; }
    void X_lru(IgcRWLockerTemplate<IgcRWLock_Static__>& locker) override;

    // Under lruLock_.
    bool isOnLruQ() const noexcept { return ImfTile_Lru::isLinked(); }
    void L_detachLru() noexcept;

    IgcSoftPointer<ImfTile> tile;

    static ImfTile_LruList L_lruQ;
    static int L_lruCount;
    static int L_lruMax;
    static IgcMutex_Static__ lruLock_;

    // Tests: the count and the most recently found entry, under the lock.
    static int Test_LruCount();
    static ImfTile_Secondary* Test_LruFirst();
    static void Test_LruMax(int max);

private:
    static ImfTile_Secondary* FromLru_(ImfTile_Lru* n) noexcept;
    // Under lruLock_: keeps the unlocked first-entry test in step.
    static void L_headChanged_() noexcept;
    // Taken out of the LRU by an eviction: the evicting thread deletes it.
    bool evicting_ = false;  // under lruLock_
};

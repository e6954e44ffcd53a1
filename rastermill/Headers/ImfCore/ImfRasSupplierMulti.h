#pragma once
// Multi-tile assembly: one destination raster over an area, built from the
// tiles of a state. At a power-of-two scale it copies or converts the tiles
// of that level as they arrive; at any other scale it blends the rasters of
// the two neighbouring power-of-two levels. Parts of the area outside the
// image get the fill value, optionally replaced by the image's edge pixels
// replicated outward.
//
// Assemblies are shared: each state keeps them in its `multis` hash, keyed
// by scale, area, fill value and edge flag, and a finished assembly stays
// there as a cached result until its raster is purged. The lock of the
// hash shard an assembly's key falls in (its multi lock) guards the entry
// and every revival and destruction decision;
// candidates are built outside it and the first hooked in wins.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcHashT.h"
#include "Igc/IgcRefCount.h"
#include "Igc/IgcSoftPointer.h"
#include "IgcMath/IgcRectArea.h"
#include "ImfCore/ImfRasSupplier.h"
#include "Irs/IrsBufSolid.h"
#include "Irs/IrsPixelValue.h"
#include "Irs/IrsRas.h"

#include <atomic>
#include <cstdint>

class ImfImageState;
class ImfRasSupplierMulti;

// The identity of an assembly within its state.
class ImfRasSupplierMultiKey {
public:
    ImfRasSupplierMultiKey();
    ImfRasSupplierMultiKey(ImfRasSupplierMultiKey const&) = default;
    ImfRasSupplierMultiKey& operator=(ImfRasSupplierMultiKey const&) = default;

    unsigned int hash() const;
    bool operator==(ImfRasSupplierMultiKey const& o) const;

    double scale = 1.0;
    // The destination's pixels at scale; the raster covers its bounds.
    IgcRectArea area;
    // Its pixel type is the destination's.
    IrsPixelValue fillValue;
    int32_t edgeRepl = 1;
};

// A key with the state whose tiles are assembled (a soft reference).
class ImfRasSupplierMultiAddr : public ImfRasSupplierMultiKey {
public:
    ImfRasSupplierMultiAddr() = default;
    ImfRasSupplierMultiAddr(ImfRasSupplierMultiAddr const&) = default;
    ImfRasSupplierMultiAddr& operator=(ImfRasSupplierMultiAddr const&) = default;

    ImfImageState* state() const noexcept { return state_.get(); }
    // Moves the reference to s; a fill value without pixel type takes the
    // image's.
    void state(ImfImageState const* s);
    // True when the image at scale includes the area's bounds; then there
    // is no edge to replicate and edgeRepl is cleared.
    bool reduce();
    // The state's assembly for this address, made and hooked when missing;
    // null when it was destroyed meanwhile.
    IgcSmartPointer<ImfRasSupplierMulti> findCreate() const;

private:
    IgcSoftPointer<ImfImageState> state_;
};

class ImfRasSupplierMulti : public ImfRasSupplier,
                            public IgcHashTNode<ImfRasSupplierMulti, ImfRasSupplierMultiKey>,
                            public ImfRasSupplierMultiAddr {
public:
    IGC_ALLOC_POOL_DECLARE

    // Copies the address and reduces its own copy.
    explicit ImfRasSupplierMulti(ImfRasSupplierMultiAddr const& a);
    ~ImfRasSupplierMulti() override;
    ImfRasSupplierMulti(ImfRasSupplierMulti const&) = delete;
    ImfRasSupplierMulti& operator=(ImfRasSupplierMulti const&) = delete;

    ImfRasSupplierMultiAddr const& addr() const noexcept { return *this; }

    // The soft self-hold kept while hooked into the state's hash.
    void selfGrab();
    void selfDrop();

    // ---- the steps of the assembly, run inside its own runs
    void processSrc(IrsRasConst const& src);
    void processSrc(IrsRasConst const& finer, IrsRasConst const& coarser);
    IrsRasConst convertSrc(IrsRasConst const& src) const;
    void dstInit(bool alpha);
    // dstInit for a destination whose first write rasterizes it.
    void dstInitRaster(bool alpha);
    void dstAdjust(bool alpha);
    void finalEdgeRepl();
    // A read-only solid of the undefined-pixel colour over the area's bounds.
    IrsRasConst garbageSrc() const;

    // ---- with the multi lock held
    void L_maybeDestroy();
    void L_cleanup();

    // ---- work node table
    void destroy() override;
    void drop_() override;
    // Read from under the node's state lock, which may not wait for the
    // multi lock the raster is cleared under: the mirror, not the raster.
    bool hasPurgeableMem() const override { return hasRasHint_.load(std::memory_order_relaxed); }
    double defaultReuseProbability() const override { return 0.0; }
    void cleanup_() override;
    void catchException(IgcSmartPointer<IgcException> e) override;
    int worstCaseSize() const override;
    void notifyException_(IgcSmartPointer<IgcException> e, FailType type) override;
    int run_(IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end) override;
    void notifyDone() override;

    bool test_destroyed() const noexcept { return destroyed_ != 0; }
    // Read under the multi lock.
    bool L_isHooked() const noexcept { return table != nullptr; }

protected:
    IrsRasConst ras_() const override { return ras__; }

    // ---- hash-node table
    void die_() override;

private:
    int firstRun_();
    int firstRunPow2_();
    int firstRunBlend_();
    // The image rectangle at the key's scale.
    IgcRect imageRect_() const;
    // A new destination that its first source would rasterize anyway is
    // rasterized before anything is written, so the store's value is not
    // first spread over pixels the sources overwrite; the pixels that no
    // source and no outside fill reach get that value when the last source
    // is in (or the run fails).
    void dstInit_(bool alpha, bool raster);
    void wrote_(IgcRect const& r);
    void fillHeldBack_();

    int32_t destroyed_ = 0;
    mutable int32_t worstCase_ = 0;
    IgcSoftPointer<ImfRasSupplierMulti> selfPtr_;
    IrsRas ras__;
    // Whether ras__ has a store, readable without the multi lock.
    std::atomic<bool> hasRasHint_{false};
    // The pixels still owed the store's first value, and that value.
    bool fillHeld_ = false;
    IgcRectArea heldArea_;
    IrsBufSolid heldValue_;
};



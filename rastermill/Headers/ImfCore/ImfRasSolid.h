#pragma once
// Solid rasters: every pixel holds one value, so the store keeps one pixel
// whatever the rectangle. Entries are cached and shared process-wide by key
// (value, scale, rectangle); ImfRasSolidAddr::findCreate is the only way in.
// A solid supplier is a raster supplier done from its construction, over the
// one shared solid of its value.
//
// Locks: RasSolidLock (plain, never taken twice on a thread) guards the
// cache table only. Candidates are built and rasters made outside it; an
// entry's raster is made and purged under its cacheable state.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcHashT.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcRefCount.h"
#include "IgcMath/IgcRect.h"
#include "IgcWork/IgcCacheable.h"
#include "ImfCore/ImfRasSupplier.h"
#include "Irs/IrsPixelValue.h"
#include "Irs/IrsRas.h"

class ImfRasSolidAddr {
public:
    ImfRasSolidAddr() = default;
    ImfRasSolidAddr(IrsPixelValue const& pv, double scale, IgcRect const& rect) : pv_(pv), scale_(scale), rect_(rect)
    {
    }

    IrsPixelValue const& value() const noexcept { return pv_; }
    double scale() const noexcept { return scale_; }
    IgcRect const& rect() const noexcept { return rect_; }
    void value(IrsPixelValue const& v) { pv_ = v; }
    void scale(double const& s) noexcept { scale_ = s; }
    void rect(IgcRect const& r) noexcept { rect_ = r; }

    unsigned int hash() const { return pv_.hash(); }
    bool hashEquals(ImfRasSolidAddr const& o) const
    {
        return pv_ == o.pv_ && rect_ == o.rect_ && scale_ == o.scale_;
    }
    bool operator==(ImfRasSolidAddr const& o) const { return hashEquals(o); }

    // A handle on the key's shared solid buffer (the caller's own counted
    // reference): the key's rectangle and scale, the cached raster's offset.
    // The handle keeps the buffer alive after the entry is purged.
    IrsRasConst findCreate() const;

protected:
    IrsPixelValue pv_;
    double scale_ = 1.0;
    IgcRect rect_;
};

// One cached solid raster.
class ImfRasSolid : public IgcCacheable,
                    public IgcHashTNode<ImfRasSolid, ImfRasSolidAddr>,
                    public ImfRasSolidAddr,
                    public IgcAllocPool {
public:
    // Each entry is charged to the cache as this many bytes.
    static constexpr int AccountedBytes = 220;

    // Copies the key and holds itself (hard count 1).
    explicit ImfRasSolid(ImfRasSolidAddr const& a);
    ~ImfRasSolid() override;
    ImfRasSolid(ImfRasSolid const&) = delete;
    ImfRasSolid& operator=(ImfRasSolid const&) = delete;

    using IgcAllocPool::operator new;
    using IgcAllocPool::operator delete;

    // Valid while the entry is stuck.
    IrsRasConst const& ras() const noexcept { return ras__; }
    // Lets go of the self-hold: for a candidate that lost the race.
    void drop();
    // Unhooks, releases the raster and the self-hold.
    void cleanup_();
    // Empties the process-wide cache, each entry cleaned up as by a purge:
    // the image core's last drop, so nothing cached outlives the modules.
    static void PurgeAll();
    // The next start's counterpart: entries are cached again.
    static void Reopen();

    // ---- cacheable table
    void purgeSync_() override;
    bool hasPurgeableMem() const override { return ras__.hasBuf(); }
    void makeSync_() override;

    // Read under RasSolidLock.
    bool L_isHooked() const noexcept { return table != nullptr; }

protected:
    // ---- hash-node table
    void die_() override;

private:
    void releaseSelf_();

    IrsRasConst ras__;
    IgcSmartPointer<ImfRasSolid> selfPtr_;
};

// The process-wide cache of solid rasters; its destruction at exit unhooks
// whatever it still holds without touching the entries.
class ImfRasSolidCache : public IgcHashT<ImfRasSolid, ImfRasSolidAddr> {
public:
    ImfRasSolidCache() noexcept = default;
    ~ImfRasSolidCache();
};

extern ImfRasSolidCache R_RasSolidCache;
extern IgcMutex_Static__ RasSolidLock;

// A raster supplier whose raster is the shared solid of a value over a
// rectangle at a scale; done from its construction, never run.
class ImfRasSupplierSolid : public ImfRasSupplier {
public:
    class Addr : public ImfRasSolidAddr {
    public:
        using ImfRasSolidAddr::ImfRasSolidAddr;
        Addr() = default;
        Addr(ImfRasSolidAddr const& a) : ImfRasSolidAddr(a) {}
        // A new supplier on every call (nothing is looked up).
        IgcSmartPointer<ImfRasSupplierSolid> findCreate() const;
    };

    // The rectangle of the process-wide shared solid every supplier uses.
    static IgcRect SharedRect() noexcept;

    explicit ImfRasSupplierSolid(ImfRasSolidAddr const& a);
    ~ImfRasSupplierSolid() override;

    ImfRasSolidAddr const& addr() const noexcept { return addr_; }

    bool hasPurgeableMem() const override { return false; }
    double defaultReuseProbability() const override { return 0.0; }
    void cleanup_() override {}
    void catchException(IgcSmartPointer<IgcException> e) override;
    int run_(IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end) override;

protected:
    IrsRasConst ras_() const override { return ras__; }

private:
    IrsRasConst ras__;
    ImfRasSolidAddr addr_;
};

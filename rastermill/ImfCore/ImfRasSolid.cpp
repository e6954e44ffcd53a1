#include "ImfCore/ImfRasSolid.h"

#include "Igc/IgcException.h"
#include "IgcWork/IgcCache.h"
#include "IgcMath/IgcPri.h"
#include "Irs/IrsCreate.h"

#include "ImfRasHandle_.h"

#include <cstdint>
#include <vector>

constinit ImfRasSolidCache R_RasSolidCache;
constinit IgcMutex_Static__ RasSolidLock;
// Set by the last drop's purge, cleared by the next start (under the lock): a
// worker still finishing an assembly after the purge must not hook a
// self-holding entry that nothing would release.
constinit bool RasSolidClosed = false;

namespace {

// Rank 3, foreground, the largest fraction: sticking makes the raster at once
// in the calling thread, no work is scheduled.
constexpr IgcPri StickPri() noexcept { return IgcPri(IgcFixedPoint<28>::Raw(0x3FFFFFFF)); }

}  // namespace

ImfRasSolidCache::~ImfRasSolidCache()
{
    IgcLocker<IgcMutex_Static__> hold(RasSolidLock);
    removeAllEntries();
}

// ---- the key

IrsRasConst ImfRasSolidAddr::findCreate() const
{
    IgcSmartPointer<ImfRasSolid> entry;
    {
        IgcLocker<IgcMutex_Static__> hold(RasSolidLock);
        entry = R_RasSolidCache.find(*this);
    }
    if (entry.isNull()) {
        IgcSmartPointer<ImfRasSolid> candidate(new ImfRasSolid(*this));
        {
            IgcLocker<IgcMutex_Static__> hold(RasSolidLock);
            entry = R_RasSolidCache.find(*this);
            if (entry.isNull() && RasSolidClosed) {
                // Serve it uncached: it dies with our reference.
                entry = candidate;
                candidate->drop();
            } else if (entry.isNull()) {
                R_RasSolidCache.hashIn_(candidate.get());
                entry = candidate;
            } else {
                // Lost the race: the candidate lets go of itself, and dies
                // with our reference, after the lock.
                candidate->drop();
            }
        }
    }

    IgcSticker sticker;
    sticker.stick(entry.get(), StickPri());
    IrsRasConst const& cached = entry->ras();
    // The sticker unsticks, then the entry reference goes; the handle keeps
    // the buffer.
    return ImfRasHandle_(cached.bufConst(), rect_, cached.offset(), scale_);
}

// ---- a cached entry

ImfRasSolid::ImfRasSolid(ImfRasSolidAddr const& a) : ImfRasSolidAddr(a), selfPtr_(this) {}

ImfRasSolid::~ImfRasSolid()
{
    {
        // The link is read under the lock too: another thread may be hooking
        // or unhooking the entry.
        IgcLocker<IgcMutex_Static__> hold(RasSolidLock);
        hashOut();
    }
    // An entry revived unhooked after a purge may die holding a raster made
    // again: its charge goes with it.
    if (ras__.hasBuf())
        IgcCache::ReportFree(AccountedBytes);
}

void ImfRasSolid::releaseSelf_()
{
    // The temporary reference keeps the entry alive until the field is clear.
    IgcSmartPointer<ImfRasSolid> const keep(this);
    selfPtr_ = nullptr;
}

void ImfRasSolid::drop() { releaseSelf_(); }

void ImfRasSolid::cleanup_()
{
    {
        // The link is read under the lock too: another thread may be hooking
        // or unhooking the entry.
        IgcLocker<IgcMutex_Static__> hold(RasSolidLock);
        hashOut();
    }
    if (ras__.hasBuf()) {
        IgcCache::ReportFree(AccountedBytes);
        ras__ = IrsRasConst();
    }
    if (!selfPtr_.isNull())
        releaseSelf_();
}

void ImfRasSolid::purgeSync_() { cleanup_(); }

void ImfRasSolid::PurgeAll()
{
    std::vector<IgcSmartPointer<ImfRasSolid>> held;
    {
        IgcLocker<IgcMutex_Static__> hold(RasSolidLock);
        RasSolidClosed = true;
        IgcHashTLink const* link = nullptr;
        int index = 0;
        for (R_RasSolidCache.iterBegin_(link, index); link != nullptr; R_RasSolidCache.iterNext_(link, index))
            held.emplace_back(ImfRasSolidCache::Elem(link));
    }
    // Outside the cache lock, under each entry's state lock as a purge runs.
    for (IgcSmartPointer<ImfRasSolid> const& e : held) {
        StateLocker lock(*e);
        StickGate gate(*e);
        e->cleanup_();
    }
}

void ImfRasSolid::Reopen()
{
    IgcLocker<IgcMutex_Static__> hold(RasSolidLock);
    RasSolidClosed = false;
}

void ImfRasSolid::makeSync_()
{
    ras__ = IrsCreateSolidReadOnly(pv_, rect_, scale_);
    IgcCache::ReportAlloc(AccountedBytes);
}

void ImfRasSolid::die_() { cleanup_(); }

// ---- solid suppliers

IgcRect ImfRasSupplierSolid::SharedRect() noexcept
{
    return IgcRect(IgcXY(-0x1fffffff, -0x1fffffff), IgcXY(0x1fffffff, 0x1fffffff));
}

ImfRasSupplierSolid::ImfRasSupplierSolid(ImfRasSolidAddr const& a) : addr_(a)
{
    IrsRasConst const shared = ImfRasSolidAddr(a.value(), 1.0, SharedRect()).findCreate();
    ras__ = ImfRasHandle_(shared.bufConst(), a.rect(), shared.offset(), a.scale());
    preDone();
}

ImfRasSupplierSolid::~ImfRasSupplierSolid() = default;

void ImfRasSupplierSolid::catchException(IgcSmartPointer<IgcException> e) { IgcException::Post(e.get()); }

int ImfRasSupplierSolid::run_(IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter)
{
    // A done node is never run.
    IgcHurl__(IgcWhere::CreateRaw("ImfRasSupplierSolid", 109));
}

IgcSmartPointer<ImfRasSupplierSolid> ImfRasSupplierSolid::Addr::findCreate() const
{
    return IgcSmartPointer<ImfRasSupplierSolid>(new ImfRasSupplierSolid(*this));
}

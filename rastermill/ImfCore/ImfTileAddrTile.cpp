// Finding and creating the tile of an address: the walk through the state's
// record. Apart from the rest of the address, since it needs the record and
// the tile classes.

#include "ImfCore/ImfTileAddr.h"

#include "Igc/IgcException.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfTile.h"

IgcSmartPointer<ImfTile> ImfTileAddr::findCreate() const
{
    ImageStateImp__* const imp = stateImp();
    // The working copy holds the state reduction ends at.
    ImfTileAddr a = *this;
    IgcSmartPointer<ImfTile> t = a.state()->reduce(a);
    a.bindPixelType();
    a.bindEncoding();
    if (t.isNull())
        t = a.stateImp()->hashPrimary(a);
    if (!t.isNull() && a.state_ != state_) {
        // Registered here as well, so the next request finds it directly.
        ImfTileAddr mine = a;
        mine.state_ = state_;
        imp->hashSecondary(t, mine);
    }
    if (!t.isNull() && t->isDead())
        return nullptr;
    return t;
}

namespace {
// The first entry of the address's bucket that serves it; the tile lock is
// held.
ImfTile_* FirstServing(IgcHashT<ImfTile_, ImfTileAddr> const& tiles, ImfTileAddr const& want)
{
    if (tiles.buckets == nullptr)
        return nullptr;
    IgcHashTLink const* const slot = &tiles.buckets[want.hash() & static_cast<unsigned int>(tiles.mask)];
    for (IgcHashTLink const* l = slot->next; l != nullptr && l != slot; l = l->next) {
        ImfTile_* const e = IgcHashT<ImfTile_, ImfTileAddr>::Elem(l);
        if (static_cast<ImfTileAddr const&>(*e).satisfies(want))
            return e;
    }
    return nullptr;
}
}  // namespace

IgcSmartPointer<ImfTile> ImfTileAddr::find() const
{
    ImageStateImp__* const imp = stateImp();
    IgcRWLockerTemplate<IgcRWLock_Static__> locker(&imp->tileLock);
    locker.read();
    ImfTile_* const e = FirstServing(imp->tiles, *this);
    if (e == nullptr)
        return nullptr;
    IgcSoftPointer<ImfTile> const soft = e->tile_();
    IgcSmartPointer<ImfTile> hard;
    if (ImfTile* const t = soft.get()) {
        // A tile whose work had ended lives again; the revival's count then
        // passes to the pointer.
        t->reviveHardRef_(&hard);
        hard = t;
        t->delHardRef__();
    }
    // A borrowed entry moves up its LRU, which may release the lock.
    e->X_lru(locker);
    return hard;
}

IgcSmartPointer<ImfTile> ImfTileAddr::tile() const
{
    return findCreate();
}

IgcSmartPointer<ImfTile> ImfTileAddr::tileFind() const
{
    return find();
}

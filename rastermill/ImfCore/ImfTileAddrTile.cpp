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
    bool registeredHere = false;
    IgcSmartPointer<ImfTile> t = a.state()->reduce(a, registeredHere);
    a.bindPixelType();
    a.bindEncoding();
    if (t.isNull())
        t = a.stateImp()->hashPrimary(a);
    if (!t.isNull() && !registeredHere && a.state_ != state_) {
        // Registered here as well, so the next request finds it directly.
        ImfTileAddr mine = a;
        mine.state_ = state_;
        imp->hashSecondary(t, mine);
    }
    if (!t.isNull() && t->isDead())
        return nullptr;
    return t;
}

IgcSmartPointer<ImfTile> ImfTileAddr::find() const
{
    ImageStateImp__* const imp = stateImp();
    IgcSmartPointer<ImfTile> hard;
    IgcSoftPointer<ImfTile> borrowed;
    ImageStateImp__::TileShard const* const sh = imp->tileShardPeek(hash());
    if (sh == nullptr)
        return nullptr;  // nothing was ever hashed in this state
    {
        IgcRWLockerTemplate<IgcRWLock_Static__> locker(&sh->lock, imp);
        locker.read();
        ImfTile_* const e = imp->L_findTile(*this);
        if (e == nullptr)
            return nullptr;
        hard = ImageStateImp__::L_takeTile(e);
        if (hard.isNull())
            borrowed = e->tile_();
        // A borrowed entry moves up its LRU, which may release the lock.
        e->X_lru(locker);
    }
    if (!hard.isNull() || borrowed.get() == nullptr)
        return hard;
    // A borrowed tile that was released may still be cached in its own
    // state: it is revived there, under that state's lock.
    ImfTile_ const& key = *borrowed.get();
    ImfTileAddr const own = static_cast<ImfTileAddr const&>(key);
    if (own.state() == nullptr || own.state() == state() || own.stateIsZombie())
        return nullptr;
    return own.find();
}

IgcSmartPointer<ImfTile> ImfTileAddr::tile() const
{
    return findCreate();
}

IgcSmartPointer<ImfTile> ImfTileAddr::tileFind() const
{
    return find();
}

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

IgcSmartPointer<ImfTile> ImfTileAddr::find() const
{
    // The walk of the tile hash needs the tile entries, which come with the
    // tile classes.
    (void)stateImp();
    ImfCore::ThrowUnsupported("ImfTileAddr::find", IGC_WHERE);
}

IgcSmartPointer<ImfTile> ImfTileAddr::tile() const
{
    return findCreate();
}

IgcSmartPointer<ImfTile> ImfTileAddr::tileFind() const
{
    return find();
}

#include "ImfCore/ImfTile.h"

ImfTile_::~ImfTile_() {}
void ImfTile_::die_() {}

IgcSoftPointer<ImfTile> ImfTile_::tile_() const
{
    // Only a tile is a plain entry; borrowed entries answer for themselves.
    return static_cast<ImfTile*>(const_cast<ImfTile_*>(this));
}

void ImfTile_::X_lru(IgcRWLockerTemplate<IgcRWLock_Static__>&) {}

ImfTile::~ImfTile() {}

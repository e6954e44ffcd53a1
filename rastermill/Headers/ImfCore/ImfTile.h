#pragma once
// The work node of one tile address, and its entry in the tile hash of its
// state. Only the places of the two classes in the work graph and in the
// hash are declared here, so that tiles can be counted, listed as suppliers
// and hashed; the tile classes fill them in.

#include "Igc/IgcHashT.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcSoftPointer.h"
#include "IgcWork/IgcWorkNode.h"
#include "ImfCore/ImfTileAddr.h"

class ImfTile;

// An entry of a tile hash, keyed by its address: a tile itself, or an entry
// standing for a tile borrowed from a predecessor state.
class ImfTile_ : public IgcHashTNode<ImfTile_, ImfTileAddr>, public ImfTileAddr {
public:
    explicit ImfTile_(ImfTileAddr const& a) : ImfTileAddr(a) {}
    ~ImfTile_() override;

    // Called by the hash after it unhooked the entry.
    void die_() override;
    // The tile the entry stands for: here, the tile that contains it.
    virtual IgcSoftPointer<ImfTile> tile_() const;
    // Told, with the hash's lock held, that a lookup found the entry.
    virtual void X_lru(IgcRWLockerTemplate<IgcRWLock_Static__>& locker);
};

class ImfTile : public IgcWorkNode, public ImfTile_ {
public:
    explicit ImfTile(ImfTileAddr const& a) : ImfTile_(a) {}
    ~ImfTile() override;
};

// The BMP image file: strips read and written one band of rows at a time.

#include "ImfFile/ImfFileBmp.h"

#include "ImfCore/ImfTileAddrSpatialList.h"
#include "ImfFileStrip_.h"

using ImfFileStrip_::ReadInto;
using ImfFileStrip_::WriteRas;

// Reads and writes a BMP through one format object, ff_, which the constructor either creates or
// opens and which then takes every strip read or write.
ImfFileBmp::ImfFileBmp(IgcFileRaw* file, IgcBag const* bag, bool create) : ImfFile(file->pathname(), false)
{
    if (create)
        ff_.create(file, bag);
    else
        ff_.open(file, bag);
    // Rows stored bottom first turn the tile order round, so that it runs from high y to low.
    if (ff_.isBottomToTop())
        order_f_.increasingY(false);
    stripDim_ = StripDim(rect_(1.0).mx() - rect_(1.0).mn());
}

ImfFileBmp::~ImfFileBmp() = default;

ImfFileBmp::Ptr ImfFileBmp::Open(IgcFileRaw* file, IgcBag const* bag) { return Ptr(new ImfFileBmp(file, bag, false)); }

ImfFileBmp::Ptr ImfFileBmp::Create(IgcFileRaw* file, IgcBag const* bag) { return Ptr(new ImfFileBmp(file, bag, true)); }

IgcSmartPointer<IgcBag> ImfFileBmp::props_() { return IgcSmartPointer<IgcBag>(ff_.bag()); }

int ImfFileBmp::tileRead_(ImfTile& tile)
{
    return ReadInto(tile, [&](IgcSmartPointer<IgcAllocator> a) { return ff_.readStripRas(tile.rasRect().y(), std::move(a)); });
}

void ImfFileBmp::tileWrite_(ImfTile& tile) { ff_.writeStrip(WriteRas(tile)); }

void ImfFileBmp::saveNext_(ImfTileAddrSpatialHashList& batch, ImfTileAddrSpatialHashList& remaining, int runsRemaining)
{
    // Asks for the next row while up to three runs are still outstanding, where the GIF file waits
    // for 0.
    if (runsRemaining <= 3)
        getNextRow(batch, remaining, 1);
}

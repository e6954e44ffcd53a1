// BMP and PCX image files: strips read and written one band of rows at a
// time.

#include "ImfFile/ImfFileBmp.h"

#include "Igc/IgcException.h"
#include "ImfCore/ImfTile.h"
#include "ImfCore/ImfTileAddrSpatialList.h"
#include "Irs/IrsSpec.h"

namespace {

// The tile's rows, read through its accounting allocator; a read that gives
// no raster leaves the tile without one.
template <class Read>
int ReadStrip_(ImfTile& tile, Read read)
{
    IrsRas const ras = read(tile.rasRect().y(), tile.rasAllocator());
    if (ras.hasBuf())
        tile.ras(ras);
    return 0;
}

IrsRas& StripRas_(ImfTile& tile)
{
    return tile.ras(IrsSpec(tile.pixelType(), tile.rasRect(), tile.scale()));
}

}  // namespace

// ---- BMP

ImfFileBmp::ImfFileBmp(IgcFileRaw* file, IgcBag const* bag, bool create) : ImfFile(file->pathname(), false)
{
    if (create)
        ff_.create(file, bag);
    else
        ff_.open(file, bag);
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
    return ReadStrip_(tile, [&](IgcExtent rows, IgcSmartPointer<IgcAllocator> a) {
        return ff_.readStripRas(rows, std::move(a));
    });
}

void ImfFileBmp::tileWrite_(ImfTile& tile) { ff_.writeStrip(StripRas_(tile)); }

void ImfFileBmp::saveNext_(ImfTileAddrSpatialHashList& batch, ImfTileAddrSpatialHashList& remaining, int runsRemaining)
{
    if (runsRemaining <= 3)
        getNextRow(batch, remaining, 1);
}

// ---- PCX

ImfFilePcx::ImfFilePcx(IgcFileRaw* file, IgcBag const* bag, bool create) : ImfFile(file->pathname(), false)
{
    if (create)
        ff_.create(file, bag);
    else
        ff_.open(file, bag);
    stripDim_ = StripDim(rect_(1.0).mx() - rect_(1.0).mn());
}

ImfFilePcx::~ImfFilePcx() = default;

ImfFilePcx::Ptr ImfFilePcx::Open(IgcFileRaw* file, IgcBag const* bag) { return Ptr(new ImfFilePcx(file, bag, false)); }

ImfFilePcx::Ptr ImfFilePcx::Create(IgcFileRaw* file, IgcBag const* bag) { return Ptr(new ImfFilePcx(file, bag, true)); }

IgcSmartPointer<IgcBag> ImfFilePcx::props_() { return IgcSmartPointer<IgcBag>(ff_.bag()); }

void ImfFilePcx::setWriteable_()
{
    IgcThrow(new IgcEx_Unsupported("Save onto existing Pcx file", IGC_WHERE));
}

int ImfFilePcx::tileRead_(ImfTile& tile)
{
    return ReadStrip_(tile, [&](IgcExtent rows, IgcSmartPointer<IgcAllocator> a) {
        return ff_.readStrip(rows, std::move(a));
    });
}

void ImfFilePcx::tileWrite_(ImfTile& tile) { ff_.writeStrip(StripRas_(tile)); }

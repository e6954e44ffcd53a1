// The PCX image file: strips read and written one band of rows at a time.

#include "ImfFile/ImfFilePcx.h"

#include "Igc/IgcException.h"
#include "ImfFileStrip_.h"

using ImfFileStrip_::ReadInto;
using ImfFileStrip_::WriteRas;

// Passes image-file calls to the PCX codec ff_: the constructor opens or creates the file and then
// fixes the strip size, after which tile reads ask for a range of rows and tile writes hand over a
// raster.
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

// Throws unconditionally, so a save onto a PCX that is already there stops here.
void ImfFilePcx::setWriteable_()
{
    IgcThrow(new IgcEx_Unsupported("Save onto existing Pcx file", IGC_WHERE));
}

int ImfFilePcx::tileRead_(ImfTile& tile)
{
    return ReadInto(tile, [&](IgcSmartPointer<IgcAllocator> a) { return ff_.readStrip(tile.rasRect().y(), std::move(a)); });
}

void ImfFilePcx::tileWrite_(ImfTile& tile) { ff_.writeStrip(WriteRas(tile)); }

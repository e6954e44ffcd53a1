// The PSD image file: full-width strips, each read by itself on the worker
// that runs it and written as the next strip of rows; a file opened for
// reading becomes writeable for a save onto itself.

#include "ImfFile/ImfFilePsd.h"

#include "ImfCore/ImfTileAddrSpatialList.h"
#include "ImfFileStrip_.h"

using ImfFileStrip_::ReadInto;
using ImfFileStrip_::WriteRas;
using ImfFileStrip_::WrongMode;
using ImfFileStrip_::BagOf;

// Runs tile reads and writes through the PSD codec ff_, with writable_ deciding whether writes are
// let through. The flag starts as the create argument, and setWriteable_ can raise it later. init_
// takes the strip size from the codec's rectangle, so it has to follow the open or create. During
// a save, saveNext_ decides when another row of tiles joins the batch.
ImfFilePsd::ImfFilePsd(IgcFileRaw* file, IgcBag const* bag, bool create)
    : ImfFile(file->pathname(), false), writable_(create)
{
    if (create)
        ff_.create(file, bag);
    else
        ff_.open(file, bag);
    init_();
}

ImfFilePsd::~ImfFilePsd() = default;

IgcSmartPointer<ImfFilePsd> ImfFilePsd::Open(IgcFileRaw* file, IgcBag const* bag)
{
    return new ImfFilePsd(file, bag, false);
}
IgcSmartPointer<ImfFilePsd> ImfFilePsd::Open(IgcFileRaw* file) { return new ImfFilePsd(file, nullptr, false); }
IgcSmartPointer<ImfFilePsd> ImfFilePsd::Create(IgcFileRaw* file, IgcBag const* bag)
{
    return new ImfFilePsd(file, bag, true);
}

void ImfFilePsd::init_()
{
    IgcRect const r = rect_(1.0);
    stripDim_ = StripDim(r.mx() - r.mn());
}

IgcSmartPointer<IgcBag> ImfFilePsd::props_() { return BagOf(ff_); }
IrsPixelType ImfFilePsd::pixelType_() const { return ff_.pixelType(); }
IgcRect ImfFilePsd::rect_(double scale) const { return ScaledRect(ff_.rect(), scale); }

// The codec switches first: if that throws, writable_ keeps its old value and tileWrite_ goes on
// refusing a file opened for reading.
void ImfFilePsd::setWriteable_()
{
    ff_.setWriteable();
    writable_ = true;
}

// writable_ is not consulted, so reads still reach the codec after setWriteable_.
int ImfFilePsd::tileRead_(ImfTile& tile)
{
    IgcExtent const rows = tile.rasRect().y();
    return ReadInto(tile, [&](IgcSmartPointer<IgcAllocator> a) { return ff_.readStripRas(rows, std::move(a)); });
}

void ImfFilePsd::tileWrite_(ImfTile& tile)
{
    if (!writable_)
        WrongMode("PSD file is read, not written", fileName(), IGC_WHERE);
    ff_.writeStrip(WriteRas(tile));
}

IgcFXY ImfFilePsd::dpi_() const { return ff_.dpi(); }
IgcSmartPointer<IgcFileRaw> ImfFilePsd::fileRaw_() const { return ff_.file_(); }
bool ImfFilePsd::hasAlpha_() const { return ff_.hasAlpha(); }
IgcXY ImfFilePsd::tileDim_(double) const { return stripDim_; }

void ImfFilePsd::saveNext_(ImfTileAddrSpatialHashList& batch, ImfTileAddrSpatialHashList& remaining,
                           int runsRemaining)
{
    // With 4 or more runs remaining both lists stay as they are; from 3 down getNextRow is called,
    // so new work is lined up before the runs are used up.
    if (runsRemaining <= 3)
        getNextRow(batch, remaining, 1);
}

// The PNG image file: the whole image one strip when read (the library
// decodes from the top only), full-width strips when written.

#include "ImfFile/ImfFilePng.h"

#include "ImfCore/ImfTileAddrSpatialList.h"
#include "ImfFileStrip_.h"

using ImfFileStrip_::ReadInto;
using ImfFileStrip_::WriteRas;
using ImfFileStrip_::Refuse;
using ImfFileStrip_::WrongMode;
using ImfFileStrip_::BagOf;

ImfFilePng::ImfFilePng(IgcFileRaw* file, IgcBag const* bag, bool create)
    : ImfFile(file->pathname(), false), created_(create)
{
    if (create)
        ff_.create(file, bag);
    else
        ff_.open(file, bag);
    init_(create);
}

ImfFilePng::~ImfFilePng() = default;

IgcSmartPointer<ImfFilePng> ImfFilePng::Open(IgcFileRaw* file, IgcBag const* bag)
{
    return new ImfFilePng(file, bag, false);
}
IgcSmartPointer<ImfFilePng> ImfFilePng::Open(IgcFileRaw* file) { return new ImfFilePng(file, nullptr, false); }
IgcSmartPointer<ImfFilePng> ImfFilePng::Create(IgcFileRaw* file, IgcBag const* bag)
{
    return new ImfFilePng(file, bag, true);
}

void ImfFilePng::init_(bool create)
{
    IgcRect const r = rect_(1.0);
    IgcXY const size = r.mx() - r.mn();
    // Read, the library decodes from the top only: the whole image is one
    // strip, interlaced or not.
    stripDim_ = create ? StripDim(size) : size;
    ff_.stripSize(stripDim_.y);
}

IgcSmartPointer<IgcBag> ImfFilePng::props_() { return BagOf(ff_); }
IrsPixelType ImfFilePng::pixelType_() const { return ff_.pixelType(); }
IgcRect ImfFilePng::rect_(double scale) const { return ScaledRect(ff_.rect(), scale); }
void ImfFilePng::setWriteable_() { Refuse("Save onto existing Png file", IGC_WHERE); }

int ImfFilePng::tileRead_(ImfTile& tile)
{
    if (created_)
        WrongMode("PNG file is being written, not read", fileName(), IGC_WHERE);
    IgcRect const want = tile.rasRect();
    // One decoder, read forward: tiles on other workers wait their turn.
    IgcLocker<IgcMutex_Static__> hold(fileLock());
    if (want == ff_.rect())
        return ReadInto(tile, [&](IgcSmartPointer<IgcAllocator> a) { return ff_.readStrip(std::move(a)); });
    // A strip of the file as it was written (read back after a save): read
    // on from the last strip when it lies below it, so that strips asked
    // from the top decode the image once.
    if (!ff_.isInterlaced())
        return ReadInto(tile, [&](IgcSmartPointer<IgcAllocator> a) { return ff_.readRows(want.y(), std::move(a)); });
    // Interlaced: the library decodes the whole image, the strip's rows are
    // kept.
    IrsRas const whole = ff_.readStrip(IgcSmartPointer<IgcAllocator>());
    if (!whole.hasBuf())
        return 0;
    IrsRas& r = tile.ras(IrsSpec(whole.bufRawConst()->pixelType(), want, tile.scale()));
    r.copyFromRaw(whole);
    return 0;
}

void ImfFilePng::tileWrite_(ImfTile& tile)
{
    if (!created_)
        WrongMode("PNG file is read, not written", fileName(), IGC_WHERE);
    ff_.writeStrip(WriteRas(tile));
}

void ImfFilePng::writeFinalize_()
{
    if (!created_)
        WrongMode("PNG file is read, not written", fileName(), IGC_WHERE);
    ff_.writeFinalize();
}

IgcFXY ImfFilePng::dpi_() const { return ff_.dpi(); }
IgcSmartPointer<IgcFileRaw> ImfFilePng::fileRaw_() const { return ff_.file_(); }
IgcXY ImfFilePng::tileDim_(double) const { return stripDim_; }

void ImfFilePng::saveNext_(ImfTileAddrSpatialHashList& batch, ImfTileAddrSpatialHashList& remaining,
                           int runsRemaining)
{
    if (runsRemaining == 0)
        getNextOne(batch, remaining);
}

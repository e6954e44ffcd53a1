// The image files of PNG, Scitex CT, PICT and PSD: one family whose tiles
// are full-width strips, each read by itself on the worker that runs it and
// written as the next strip of rows.

#include "ImfFile/ImfFilePict.h"
#include "ImfFile/ImfFilePng.h"
#include "ImfFile/ImfFilePsd.h"
#include "ImfFile/ImfFileSct.h"

#include "Igc/IgcException.h"
#include "ImfCore/ImfTileAddrSpatialList.h"
#include "ImfFileStrip_.h"

#include <string>

namespace {

[[noreturn]] void Refuse(char const* text, IgcWhere const* where)
{
    IgcThrow(new IgcEx_Unsupported(text, where));
}

// A read from an object being written, or a write into one only read.
[[noreturn]] void WrongMode(char const* what, char const* file, IgcWhere const* where)
{
    // A null file name becomes an empty one, as appending a null pointer to a std::string is
    // undefined. The result reads like "PNG file is read, not written: a.png".
    std::string const text = std::string(what) + ": " + (file ? file : "");
    IgcThrow(new IgcEx_LogicError(text.c_str(), where));
}

template <class Ff>
IgcSmartPointer<IgcBag> BagOf(Ff const& ff)
{
    return IgcSmartPointer<IgcBag>(ff.bag());
}

}  // namespace

using ImfFileStrip_::ReadInto;
using ImfFileStrip_::WriteRas;

// ---- PNG

ImfFilePng::ImfFilePng(IgcFileRaw* file, IgcBag const* bag, bool create)
    : ImfFile(file->pathname(), false), created_(create)
{
    // ff_ has to be ready before init_, which asks it for the image rectangle and then hands it
    // the strip height.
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
// No bag means no options are passed to the decoder.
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
    // The codec must work with the same strip height that tileDim_ reports, or the tiles and its
    // strips would not match.
    ff_.stripSize(stripDim_.y);
}

IgcSmartPointer<IgcBag> ImfFilePng::props_() { return BagOf(ff_); }
IrsPixelType ImfFilePng::pixelType_() const { return ff_.pixelType(); }
IgcRect ImfFilePng::rect_(double scale) const { return ScaledRect(ff_.rect(), scale); }
// An opened PNG can't become writeable; only an object made by Create passes the check in
// tileWrite_.
void ImfFilePng::setWriteable_() { Refuse("Save onto existing Png file", IGC_WHERE); }

int ImfFilePng::tileRead_(ImfTile& tile)
{
    // Checked before the lock is taken, so a read in the wrong mode fails without waiting for
    // other readers.
    if (created_)
        WrongMode("PNG file is being written, not read", fileName(), IGC_WHERE);
    // Picks one of three ways to decode, by the rectangle asked for and by whether the file is
    // interlaced. The lock taken below is held until return, so it covers the decoding and the
    // copying in each of them.
    IgcRect const want = tile.rasRect();
    // One decoder, read forward: tiles on other workers wait their turn.
    IgcLocker<IgcMutex_Static__> hold(fileLock());
    // The usual case, since init_ makes the whole image one tile when reading; readStrip needs no
    // rows here.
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
    // With no pixels decoded there is no pixel type to build a raster from, so the tile is left as
    // it is.
    if (!whole.hasBuf())
        return 0;
    // The tile's raster has the decoded type but only the strip's rectangle. For an image of 1000
    // rows and a strip of rows 200 to 300, whole holds all 1000 rows until return and the tile
    // keeps 100.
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
    // Finishing is part of writing, so an object that was only opened is refused here just as in
    // tileWrite_.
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
    // While any run remains the batch gets nothing from here, and at zero it gets one tile. Strips
    // are so handed out singly, which suits an encoder that takes each strip as the next rows of
    // the image.
    if (runsRemaining == 0)
        getNextOne(batch, remaining);
}

// ---- Scitex CT

ImfFileSct::ImfFileSct(IgcFileRaw* file, IgcBag const* bag, bool create)
    : ImfFile(file->pathname(), false), created_(create)
{
    if (create)
        ff_.create(file, bag);
    else
        ff_.open(file, bag);
    // Comes last because the strip size depends on the rectangle that ff_ knows only once it is
    // created or opened.
    init_();
}

ImfFileSct::~ImfFileSct() = default;

IgcSmartPointer<ImfFileSct> ImfFileSct::Open(IgcFileRaw* file, IgcBag const* bag)
{
    return new ImfFileSct(file, bag, false);
}
IgcSmartPointer<ImfFileSct> ImfFileSct::Open(IgcFileRaw* file) { return new ImfFileSct(file, nullptr, false); }
IgcSmartPointer<ImfFileSct> ImfFileSct::Create(IgcFileRaw* file, IgcBag const* bag)
{
    return new ImfFileSct(file, bag, true);
}

void ImfFileSct::init_()
{
    IgcRect const r = rect_(1.0);
    // The corner difference is the image's width and height, so the strip size does not depend on
    // where the rectangle starts.
    stripDim_ = StripDim(r.mx() - r.mn());
}

IgcSmartPointer<IgcBag> ImfFileSct::props_() { return BagOf(ff_); }
IrsPixelType ImfFileSct::pixelType_() const { return ff_.pixelType(); }
IgcRect ImfFileSct::rect_(double scale) const { return ScaledRect(ff_.rect(), scale); }
// Saving into an opened Scitex CT file is refused here, before any strip is written; a save has to
// go to a file made by Create.
void ImfFileSct::setWriteable_() { Refuse("Save onto existing Sct file", IGC_WHERE); }

int ImfFileSct::tileRead_(ImfTile& tile)
{
    // Only the vertical extent is passed on, as each strip covers the whole width. Unlike PNG, no
    // lock on the file is taken here.
    IgcExtent const rows = tile.rasRect().y();
    return ReadInto(tile, [&](IgcSmartPointer<IgcAllocator> a) { return ff_.readStrip(rows, std::move(a)); });
}

void ImfFileSct::tileWrite_(ImfTile& tile)
{
    // created_ is set from the constructor's argument, and setWriteable_ does not change it.
    if (!created_)
        WrongMode("Scitex CT file is read, not written", fileName(), IGC_WHERE);
    ff_.writeStrip(WriteRas(tile));
}

IrsRasConst ImfFileSct::colorMapRas_() const { return ff_.colorMapRas(); }
IgcFXY ImfFileSct::dpi_() const { return ff_.dpi(); }
IgcSmartPointer<IgcFileRaw> ImfFileSct::fileRaw_() const { return ff_.file_(); }
IgcXY ImfFileSct::tileDim_(double) const { return stripDim_; }

// ---- PICT

ImfFilePict::ImfFilePict(IgcFileRaw* file, IgcBag const* bag, bool create)
    : ImfFile(file->pathname(), false), created_(create)
{
    if (create)
        ff_.create(file, bag);
    else
        ff_.open(file, bag);
    // Needs ff_ ready, as the strip size is derived from its rectangle.
    init_();
}

ImfFilePict::~ImfFilePict() = default;

IgcSmartPointer<ImfFilePict> ImfFilePict::Open(IgcFileRaw* file, IgcBag const* bag)
{
    return new ImfFilePict(file, bag, false);
}
IgcSmartPointer<ImfFilePict> ImfFilePict::Open(IgcFileRaw* file) { return new ImfFilePict(file, nullptr, false); }
IgcSmartPointer<ImfFilePict> ImfFilePict::Create(IgcFileRaw* file, IgcBag const* bag)
{
    return new ImfFilePict(file, bag, true);
}

void ImfFilePict::init_()
{
    IgcRect const r = rect_(1.0);
    // One size for the whole object: tileDim_ ignores its scale argument and returns this.
    stripDim_ = StripDim(r.mx() - r.mn());
}

IgcSmartPointer<IgcBag> ImfFilePict::props_() { return BagOf(ff_); }
IrsPixelType ImfFilePict::pixelType_() const { return ff_.pixelType(); }
IgcRect ImfFilePict::rect_(double scale) const { return ScaledRect(ff_.rect(), scale); }
// Throws, so an opened PICT stays read only and tileWrite_ refuses its tiles.
void ImfFilePict::setWriteable_() { Refuse("Save onto existing Pict file", IGC_WHERE); }

int ImfFilePict::tileRead_(ImfTile& tile)
{
    // An object made by Create has only an encoder's file behind it, so reading is refused before
    // ff_ is asked for rows.
    if (created_)
        WrongMode("PICT file is being written, not read", fileName(), IGC_WHERE);
    IgcExtent const rows = tile.rasRect().y();
    // The strip is decoded by its own rows, without the file lock that PNG needs for its forward
    // decoder.
    return ReadInto(tile, [&](IgcSmartPointer<IgcAllocator> a) { return ff_.readStrip(rows, std::move(a)); });
}

void ImfFilePict::tileWrite_(ImfTile& tile)
{
    if (!created_)
        WrongMode("PICT file is read, not written", fileName(), IGC_WHERE);
    ff_.writeStrip(WriteRas(tile));
}

IrsRasConst ImfFilePict::colorMapRas_() const { return ff_.colorMapRas(); }
IgcSmartPointer<IgcFileRaw> ImfFilePict::fileRaw_() const { return ff_.file_(); }
bool ImfFilePict::hasAlpha_() const { return ff_.hasAlpha(); }
IgcXY ImfFilePict::tileDim_(double) const { return stripDim_; }

// ---- PSD

ImfFilePsd::ImfFilePsd(IgcFileRaw* file, IgcBag const* bag, bool create)
    : ImfFile(file->pathname(), false), writable_(create)
{
    // The flag create also becomes the first value of writable_, so a new file takes tiles at
    // once, while an opened one does so only after setWriteable_.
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
    // Computed once for both modes; a later setWriteable_ leaves the strip size as it is, so the
    // tiles read before and those written after have the same layout.
    stripDim_ = StripDim(r.mx() - r.mn());
}

IgcSmartPointer<IgcBag> ImfFilePsd::props_() { return BagOf(ff_); }
IrsPixelType ImfFilePsd::pixelType_() const { return ff_.pixelType(); }
IgcRect ImfFilePsd::rect_(double scale) const { return ScaledRect(ff_.rect(), scale); }

void ImfFilePsd::setWriteable_()
{
    // ff_ is switched first: if it throws, writable_ keeps its value and tileWrite_ does not start
    // to accept tiles for a file that was not made writeable.
    ff_.setWriteable();
    writable_ = true;
}

int ImfFilePsd::tileRead_(ImfTile& tile)
{
    IgcExtent const rows = tile.rasRect().y();
    // No check of the mode comes first, since a PSD may be both read and written through one
    // object once setWriteable_ has run.
    return ReadInto(tile, [&](IgcSmartPointer<IgcAllocator> a) { return ff_.readStripRas(rows, std::move(a)); });
}

void ImfFilePsd::tileWrite_(ImfTile& tile)
{
    // Asks whether writing is allowed now, not how the object was made, so saving onto an opened
    // PSD passes after setWriteable_.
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
    // Asks for more already when three or fewer runs remain, where PNG waits for zero, so the next
    // row is queued before the earlier runs are finished. With four or more left, the batch is not
    // touched.
    if (runsRemaining <= 3)
        getNextRow(batch, remaining, 1);
}

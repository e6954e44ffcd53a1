// The GIF image file: strips decoded through kept decoder copies, written in
// order, and read back from the file just written.

#include "ImfFile/ImfFileGif.h"

#include "Igc/IgcException.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfTile.h"

#include <climits>
#include <cstdint>
#include <string>

// Serves a GIF either through a writer or through a decoder held in strips_, with the strip layout
// worked out the same way for both. A save sends its strips to the writer; writeFinalize_ then
// ends the file, drops the writer and opens a decoder on the same raw file, so the object goes on
// as a reader. The lock of strips_ guards that switch, and the methods that pick one of the two
// take it first.
ImfFileGif::ImfFileGif(IgcFileRaw* file, IgcBag const* bag, bool create) : ImfFile(file->pathname(), false)
{
    IgcSmartPointer<IgcFileRaw> const f(file);
    // The format objects take the caller's bag as options only.
    IgcSmartPointer<IgcBag> const options(const_cast<IgcBag*>(bag));
    std::unique_ptr<IgcFfGifDecompressor> decoder;
    if (create) {
        writer_.reset(new IgcFfGifCompressor(f, options));
        pixelType_f_ = writer_->pixelType();
        rect_f_ = writer_->rect();
    } else {
        decoder.reset(new IgcFfGifDecompressor(f, options));
        pixelType_f_ = decoder->pixelType();
        rect_f_ = decoder->rect();
    }
    // On create the decoder is still null here, so the layout comes from the writer.
    L_setUpStrips_(std::move(decoder));
}

ImfFileGif::~ImfFileGif() = default;

ImfFileGif::Ptr ImfFileGif::Open(IgcFileRaw* file, IgcBag const* bag) { return Ptr(new ImfFileGif(file, bag, false)); }

ImfFileGif::Ptr ImfFileGif::Create(IgcFileRaw* file, IgcBag const* bag) { return Ptr(new ImfFileGif(file, bag, true)); }

void ImfFileGif::L_setUpStrips_(std::unique_ptr<IgcFfGifDecompressor> decoder)
{
    IgcRect const r = rect_(1.0);
    IgcXY const dim = r.mx() - r.mn();
    // Finds the first power of two not below the height: 600 rows give 1024, and 0 rows leave 1.
    // In 64 bits the doubling can pass 2^31 without overflow; the cast below caps it.
    int64_t p = 1;
    while (p < dim.y)
        p *= 2;
    IgcXY const c =
        ImfCore::ConstrainTileDim(dim, IgcXY(dim.x, int32_t(std::min<int64_t>(p, INT32_MAX))), IgcPow2());
    bool const whole = decoder ? decoder->isInterlaced() : writer_ && writer_->doInterlace();
    ImfFileStripPlan const plan = ImfFileStripPlan::Make(dim.y, c.y, whole);
    // The decoder must learn its strip height before the move into strips_ leaves this pointer
    // null.
    if (decoder)
        decoder->stripRows = plan.height;
    stripDim_ = IgcXY(dim.x, std::min(dim.y, plan.height));
    stripCount_ = plan.count;
    strips_.L_install(std::move(decoder), plan.count);
}

// Always throws, so callers need no return after it. A writeFinalize_ whose decoder could not be
// made leads here.
void ImfFileGif::brokenFile_() const
{
    IgcThrow(new IgcEx_LogicError(
        (std::string("GIF file ") + (fileName() ? fileName() : "") + " has neither decoder nor writer").c_str(),
        IGC_WHERE));
}

IgcSmartPointer<IgcBag> ImfFileGif::props_()
{
    IgcLocker<IgcMutex_Static__> hold(strips_.lock());
    if (IgcFfGifDecompressor* const d = strips_.L_main())
        return IgcSmartPointer<IgcBag>(d->bag());
    if (writer_)
        return IgcSmartPointer<IgcBag>(writer_->bag());
    brokenFile_();
}

void ImfFileGif::setWriteable_()
{
    IgcThrow(new IgcEx_Unsupported("Save onto existing GIF file", IGC_WHERE));
}

int ImfFileGif::tileRun_(ImfTile& tile, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter)
{
    return strips_.run(tile, fileName() ? fileName() : "",
                       [](IgcFfGifDecompressor& d, IgcSmartPointer<IgcAllocator> const& a) {
                           // A single strip needs no copy of the decoder, as it does for EPS: the
                           // GIF decoder starts over at the end.
                           return d.readStripRas(a);
                       });
}

void ImfFileGif::tileWrite_(ImfTile& tile) { tileWrite__(tile.ras_()); }

void ImfFileGif::tileWrite__(IrsRas const& ras)
{
    // Under the lock: the writer may not be replaced while it writes.
    IgcLocker<IgcMutex_Static__> hold(strips_.lock());
    // A strip that arrives after writeFinalize_ finds no writer and throws.
    if (!writer_)
        brokenFile_();
    writer_->writeStrip(ras);
}

void ImfFileGif::writeFinalize_()
{
    IgcLocker<IgcMutex_Static__> hold(strips_.lock());
    if (!writer_)
        brokenFile_();
    // These two references keep the raw file and the properties alive once the writer is gone; the
    // new decoder is built from both.
    IgcSmartPointer<IgcFileRaw> const f = writer_->file_();
    IgcSmartPointer<IgcBag> const bag(writer_->bag());
    writer_->writeFinalize();
    // Comes after the finalizing call, so a failure there leaves the writer in place.
    writer_.reset();
    strips_.L_clear();
    // A decoder that cannot be made leaves the object with neither.
    std::unique_ptr<IgcFfGifDecompressor> decoder(new IgcFfGifDecompressor(f, bag));
    L_setUpStrips_(std::move(decoder));
}

IrsRasConst ImfFileGif::colorMapRas_() const
{
    IgcLocker<IgcMutex_Static__> hold(strips_.lock());
    if (writer_)
        return writer_->colorMapRas();
    if (IgcFfGifDecompressor const* const d = strips_.L_main())
        return d->colorMapRas();
    // With neither object the answer is an empty raster, not the exception props_ raises.
    return IrsRasConst();
}

IgcSmartPointer<IgcFileRaw> ImfFileGif::fileRaw_() const
{
    IgcLocker<IgcMutex_Static__> hold(strips_.lock());
    if (writer_)
        return writer_->file_();
    if (IgcFfGifDecompressor const* const d = strips_.L_main())
        return d->file_();
    return {};
}

bool ImfFileGif::hasAlpha_() const
{
    IgcLocker<IgcMutex_Static__> hold(strips_.lock());
    if (writer_)
        return writer_->hasAlpha();
    if (IgcFfGifDecompressor const* const d = strips_.L_main())
        return d->hasAlpha();
    return false;
}

void ImfFileGif::saveNext_(ImfTileAddrSpatialHashList& batch, ImfTileAddrSpatialHashList& remaining, int runsRemaining)
{
    // Waits until no run is outstanding, then asks for a single tile.
    if (runsRemaining == 0)
        getNextOne(batch, remaining);
}

// Asynchronous strip and tile transfers: the caller's request gets its
// position (and perhaps a shorter length) from the directory, a swap
// receiver when its samples must change byte order, and is issued. Every
// check runs before the request is issued; a refused request stays unissued.

#include "IgcTiff/IgcTiffReadReceiver.h"

#include "Igc/IgcException.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcIo/IgcIoDeviceFile.h"
#include "IgcIo/IgcIoException.h"
#include "IgcTiff/IgcTiff.h"
#include "IgcTiff/IgcTiffDir.h"
#include "IgcTiff/IgcTiffException.h"
#include "IgcTiff/detail/IgcTiffIo_.h"

#include <algorithm>
#include <climits>
#include <cstring>

using namespace IgcTiffIo_;

void IgcTiffReadReceiver::notifyDone_(IgcIoRequest* request)
{
    switch (request->state()) {
    case IgcIoRequest::CompletedSuccess:
        if (reverse_)
            IgcTiffReverseBits(request->buf(), static_cast<unsigned long>(std::max(request->length(), 0)));
        SwapUnits(request->buf(), request->length(), depth_);
        break;
    case IgcIoRequest::CompletedFailure:
    case IgcIoRequest::Unused:
    case IgcIoRequest::Canceled:
    case IgcIoRequest::CanceledPending:
    case IgcIoRequest::CanceledIssued:
    case IgcIoRequest::CanceledCompleted:
        break;
    default:
        // On an I/O thread: posted, never thrown.
        IgcException::Post(new IgcIoEx_BadEnum(IGC_TIFF_WHERE("IgcTiffAsync")));
        break;
    }
}

namespace {

[[noreturn]] void ThrowRange(char const* what, int64_t value)
{
    IgcThrow(new IgcTiffEx_RangeError(what, int(std::min<int64_t>(value, INT_MAX)), IGC_TIFF_WHERE("IgcTiffAsync")));
}

// The swap receiver goes into the request's first free slot; with none
// free the request is refused before anything is issued. It also reverses
// the bits of uncompressed data in the other fill order (codecs translate
// the fill order themselves).
void AttachSwap(IgcTiffDir const& d, IgcFileRequest* request)
{
    int const depth = SwapDepth(d);
    bool const reverse = d.compression_.get() == 1 && ReversedBits(d);
    if (!depth && !reverse)
        return;
    auto* const receiver = new IgcTiffReadReceiver(depth, reverse);
    try {
        request->addReceiver(receiver);
    } catch (...) {
        delete receiver;
        throw;
    }
}

// A write of 16- or 32-bit samples into a byte-swapped file goes from a
// swapped copy; the request then carries the copy, the caller's bytes stay.
void FileOrderPayload(IgcTiffDir const& d, IgcFileRequest* request, bool uncoded)
{
    IgcSmartPointer<IgcBufBase> const copy = FileOrderCopy(d, request->buf(), request->length(), uncoded);
    if (copy)
        request->init_(false, copy.get(), nullptr, copy->buf(), request->length());
}

void ShortenTo(IgcFileRequest* request, int64_t n)
{
    if (n < request->length())
        request->length(int(std::max<int64_t>(n, 0)));
}

}  // namespace

void IgcTiffDir::readRawTile(int tile, IgcSmartPointer<IgcFileRequest> const& request, int offset)
{
    checkRead(true);
    if (tile < 0 || tile >= numberOfTiles())
        ThrowRange("Tile number", tile);
    uint32_t const base = TileData(*this, tile);
    if (compression_.get() == 1)
        CheckStored(*this, tileByteCounts_[uint32_t(tile)], uint32_t(offset),
                    std::min<int64_t>(request->length(), tileSize() - uint32_t(offset)));
    request->offset(Position(*this, uint64_t(base) + uint32_t(offset)));
    AttachSwap(*this, request.get());
    tiff_->readFile(request);
}

void IgcTiffDir::readRawSubStrip(int row0, int row1, IgcSmartPointer<IgcFileRequest> const& request,
                                 unsigned sample)
{
    checkRead(false);
    int64_t const strip = computeStrip(unsigned(row0), sample);
    if (strip >= numberOfStrips())
        ThrowRange("Strip number", strip);
    int64_t const g = scanlineSize();
    int64_t const n = compression_.get() == 1
                          ? Mul(RowsFrom(row0, row1, imageLength_.get()), g)
                          : int64_t(stripByteCounts_[uint32_t(strip)]);
    ShortenTo(request.get(), n);
    int64_t const at = Mul(g, uint32_t(row0) % RowsPerStrip(*this));
    uint32_t const base = StripData(*this, strip);
    if (compression_.get() == 1)
        CheckStored(*this, stripByteCounts_[uint32_t(strip)], at, request->length());
    uint64_t const pos = uint64_t(base) + uint64_t(at);
    request->offset(Position(*this, pos));
    AttachSwap(*this, request.get());
    tiff_->readFile(request);
}

void IgcTiffDir::writeRawTile(int tile, IgcSmartPointer<IgcFileRequest> const& request)
{
    writeCheck(true);
    if (tile < 0 || tile >= numberOfTiles())
        ThrowRange("Tile number", tile);
    FileOrderPayload(*this, request.get(), compression_.get() == 1);
    uint32_t const off = tileOffsets_[uint32_t(tile)];
    // Space the tile already has (preallocated or written before) is used
    // when the data fits it; otherwise the tile moves to the end.
    if (off != 0 && int64_t(request->length()) <= int64_t(tileByteCounts_[uint32_t(tile)])) {
        request->offset(off);
        tiff_->writeFile(request);
        return;
    }
    uint32_t const pos = tiff_->appendFile(request, tiff_->tileAlign());
    tileOffsets_.set(uint32_t(tile), pos);
    tileByteCounts_.set(uint32_t(tile), uint32_t(request->length()));
}

void IgcTiffDir::writeRawSubStrip(int row0, int row1, IgcSmartPointer<IgcFileRequest> const& request,
                                  unsigned sample)
{
    writeCheck(false);
    int64_t const strip = computeStrip(unsigned(row0), sample);
    if (strip >= numberOfStrips())
        ThrowRange("Strip number", strip);
    uint32_t const off = stripOffsets_[uint32_t(strip)];
    uint32_t const count = stripByteCounts_[uint32_t(strip)];
    if (off == 0 || count == 0)
        IgcThrow(new IgcTiffEx_Unsupported("Append raw sub-strip to image: must preallocate strip data.",
                                           IGC_TIFF_WHERE("IgcTiffAsync")));
    int64_t const g = scanlineSize();
    int64_t const at = Mul(g, uint32_t(row0) % RowsPerStrip(*this));
    // Only the strip's own space: rows past it would land on a neighbour.
    int64_t n = Mul(RowsFrom(row0, row1, imageLength_.get()), g);
    ShortenTo(request.get(), std::min(n, int64_t(count) - at));
    request->offset(Position(*this, uint64_t(off) + uint64_t(at)));
    FileOrderPayload(*this, request.get(), compression_.get() == 1);
    tiff_->writeFile(request);
}

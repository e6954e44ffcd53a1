// The TIFF image file: tiles of any level straight from the file's tiles or
// strips, small ones through file requests, save writes through the save's
// tile savers, and saving back onto the file that was read.

#include "ImfFile/ImfFileTiff.h"

#include "Igc/IgcException.h"
#include "Igc/IgcNumeric.h"
#include "IgcIo/IgcIoDeviceFile.h"
#include "IgcIo/IgcIoException.h"
#include "IgcWork/IgcWork.h"
#include "IgcWork/IgcWorkException.h"
#include "ImfCore/ImfTileAddrSpatialList.h"
#include "ImfCore/ImfTile_AsyncIo.h"
#include "ImfFile/ImfFile_SaveRoot.h"
#include "ImfFile/ImfFile_TileSaver.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// The tile kind of TIFF files. A read that fails after its request was set
// up must not end the tile's run a second time when that request is let go:
// the run has already failed. Such requests are remembered here until they
// have told the tile, and their telling is dropped. A request that the file
// layer failed (the file shrank or could not be read) fails the tile, whose
// raster was never filled.
class ImfTileTiff_ : public ImfTile_AsyncIo {
public:
    ImfTileTiff_(ImfTileAddr const& a, std::string file) : ImfTile_AsyncIo(a), file_(std::move(file)) {}
    int64_t objectBytes() const noexcept override { return sizeof(ImfTileTiff_); }

    void abandon(IgcIoRequest const* r)
    {
        std::lock_guard<std::mutex> hold(abandonedLock_);
        abandoned_.push_back(r);
    }
    void notifyDone_(IgcIoRequest* r) override
    {
        {
            std::lock_guard<std::mutex> hold(abandonedLock_);
            auto const at = std::find(abandoned_.begin(), abandoned_.end(), r);
            if (at != abandoned_.end()) {
                abandoned_.erase(at);
                return;
            }
        }
        if (r->state() == IgcIoRequest::CompletedFailure)
            msg_CatchException(
                IgcWorkException::Create(IgcWork::FailRun, new IgcIoEx_ReadFailure(file_.c_str(), IGC_WHERE)));
        ImfTile_AsyncIo::notifyDone_(r);
    }

private:
    std::string file_;
    std::mutex abandonedLock_;
    std::vector<IgcIoRequest const*> abandoned_;
};

int AsyncTileSizeLimit_ = 65536;

// The level of a graph scale: the integer nearest to log2 s. Scales that
// are no positive finite number name no level any file holds.
IgcPow2 LevelOf(double scale)
{
    constexpr double Far = 4096;
    double const e = scale > 0.0 && std::isfinite(scale) ? IgcRound(IgcLog2(scale)) : -Far;
    return IgcPow2().n(int(std::clamp(e, -Far, Far)));
}

}  // namespace

int ImfFile_AsyncTileSizeLimit() noexcept { return AsyncTileSizeLimit_; }
void ImfFile_AsyncTileSizeLimit(int bytes) noexcept { AsyncTileSizeLimit_ = bytes; }

ImfFileTiff::ImfFileTiff(IgcFileRaw* file, IgcBag const* bag, bool create) : ImfFile(file->pathname(), false)
{
    if (create)
        ff_.create(file, bag, 0);
    else
        ff_.open(file, bag);
    init_();
}

ImfFileTiff::~ImfFileTiff() = default;

IgcSmartPointer<ImfFileTiff> ImfFileTiff::Open(IgcFileRaw* file, IgcBag const* bag)
{
    return new ImfFileTiff(file, bag, false);
}
IgcSmartPointer<ImfFileTiff> ImfFileTiff::Open(IgcFileRaw* file) { return new ImfFileTiff(file, nullptr, false); }
IgcSmartPointer<ImfFileTiff> ImfFileTiff::Create(IgcFileRaw* file, IgcBag const* bag)
{
    return new ImfFileTiff(file, bag, true);
}

void ImfFileTiff::init_()
{
    // Square power-of-two tiles of the finest level line up with the
    // coarser levels' tiles: the save may then go level by level.
    IgcXY const t = ff_.tileDim__(ff_.adjustScale(ff_.maxScale()));
    int e = 0;
    if (t.x == t.y && t.x > 0 && std::frexp(double(t.x), &e) == 0.5)
        tileOrder_.isPyramid(true);
    lastBatch_ = 0;
}

void ImfFileTiff::destroy()
{
    // The last release cannot fail: a failed flush is posted, as the
    // format object's own destructor does.
    try {
        ff_.flush();
    } catch (IgcException* e) {
        IgcException::Post(e);
    }
    ImfFile::destroy();
}

IgcSmartPointer<IgcBag> ImfFileTiff::props_() { return IgcSmartPointer<IgcBag>(ff_.bag()); }
IrsPixelType ImfFileTiff::pixelType_() const { return ff_.pixelType(); }
IgcRect ImfFileTiff::rect_(double scale) const { return ScaledRect(ff_.rect(), scale); }

void ImfFileTiff::setWriteable_()
{
    IgcFileRaw* const f = ff_.tiff() ? ff_.tiff()->file().get() : nullptr;
    if (!f || f->isWriteable())
        return;
    // The file reopens (under the open-file registry's lock) only while it
    // has one holder; the format object holds it twice, through its base
    // and its TIFF object, so the base lets go for the reopening.
    ff_.holdFile(nullptr);
    try {
        f->setWriteable();
    } catch (...) {
        ff_.holdFile(f);
        throw;
    }
    ff_.holdFile(f);
}

int ImfFileTiff::tileRead_(ImfTile& tile) { return read_(tile, true); }
int ImfFileTiff::tileRead__(ImfTile& tile) { return read_(tile, false); }

int ImfFileTiff::read_(ImfTile& tile, bool mayRequest)
{
    IgcPow2 const level = LevelOf(tile.scale());
    IgcXY const dim = tile.dim();
    long long const bytes = (long long)dim.x * dim.y * tile.pixelType().bytes();
    auto* const async = mayRequest ? dynamic_cast<ImfTileTiff_*>(&tile) : nullptr;
    if (async && bytes <= ImfFile_AsyncTileSizeLimit() && ff_.supportsAsyncRead(level)) {
        IgcSmartPointer<IgcFileRequest> const request = IgcFileRequest::Create();
        // Bytes that cost no wait are read by this worker at once; the rest
        // wait for the disk with one request in flight for each worker.
        request->readHere(true);
        IgcIoDeviceFile::MinIssuedRequests(IgcWork::numWorkers());
        request->addReceiver(async);
        try {
            request->priority(tile.wantPri());
            async->request(request);
            IrsRas const ras = ff_.tileRead(tile.xy(), level, tile.rasAllocator(), request);
            if (ras.hasBuf())
                tile.ras(ras);
        } catch (...) {
            // The exception fails the run; the request must not end it too.
            async->abandon(request.get());
            async->request(nullptr);
            request->cancel();
            throw;
        }
        return 1;
    }
    IrsRas const ras = ff_.tileRead(tile.xy(), level, tile.rasAllocator(), IgcSmartPointer<IgcFileRequest>());
    if (ras.hasBuf())
        tile.ras(ras);
    return 0;
}

void ImfFileTiff::tileWrite_(ImfTile& tile) { ff_.tileWrite(tile.ras_(), nullptr); }

void ImfFileTiff::tileWriteAsync_(ImfTile& tile, ImfFile_TileSaver* saver)
{
    if (saver && ff_.supportsAsyncWrite(LevelOf(tile.scale()))) {
        ff_.tileWrite(tile.ras_(), IgcSmartPointer<IgcFileRequest>(saver));
        return;
    }
    ff_.tileWrite(tile.ras_(), nullptr);
    if (saver)
        if (ImfFile_SaveRoot* const root = saver->root())
            root->notifyCompletion(saver);
}

void ImfFileTiff::tileWrite__(IrsRas ras) { ff_.tileWrite(ras, nullptr); }

void ImfFileTiff::writeFinalize_() { ff_.flush(); }

IrsRasConst ImfFileTiff::colorMapRas_() const { return ff_.colorMapRas(); }
IgcFXY ImfFileTiff::dpi_() const { return ff_.dpi(); }
IgcSmartPointer<IgcFileRaw> ImfFileTiff::fileRaw_() const { return ff_.file_(); }
bool ImfFileTiff::hasAlpha_() const { return ff_.hasAlpha(); }
double ImfFileTiff::maxScale_() const { return ff_.maxScale().value(); }
ImfTileAddrSpatialOrder ImfFileTiff::order_() const { return tileOrder_; }

bool ImfFileTiff::hasScale_(double scale) const
{
    // An exact power of two has the mantissa one half; asking the file for
    // any other scale would only find the nearest level.
    if (!(scale > 0.0) || !std::isfinite(scale))
        return false;
    int e = 0;
    if (std::frexp(scale, &e) != 0.5)
        return false;
    return ff_.hasScale_(ff_.adjustScale(IgcPow2().n(e - 1)));
}

IgcXY ImfFileTiff::tileDim_(double scale) const { return ff_.tileDim__(ff_.adjustScale(LevelOf(scale))); }

int ImfFileTiff::tileEncoding_(double scale) const
{
    // A level the file lacks holds no JPEG tiles (and asking its directory
    // would throw).
    IgcPow2 const level = LevelOf(scale);
    return ff_.hasScale(level) && ff_.tileIsEncodedJpeg(level) ? 201 : 0;
}

ImfTile* ImfFileTiff::tileCreate_(ImfTileAddr const& addr)
{
    IgcSmartPointer<IgcFileRaw> const f = ff_.file_();
    return new ImfTileTiff_(addr, f ? f->identifier() : "");
}

void ImfFileTiff::treatFileAsPrimary_(bool on) { ff_.treatFileAsPrimary(on); }
bool ImfFileTiff::treatFileAsPrimary_() const { return ff_.treatFileAsPrimary(); }

void ImfFileTiff::saveNext_(ImfTileAddrSpatialHashList& batch, ImfTileAddrSpatialHashList& remaining,
                            int inProgress)
{
    if (inProgress != 0 && inProgress > 2 * lastBatch_)
        return;
    getNextRow(batch, remaining, 4);
    lastBatch_ = batch.count();
}

bool ImfFileTiff::hasTile(IgcUnitSquare const& tile, IgcPow2 scale) const
{
    // The tile number of a position past the level's right edge is that of
    // a tile of the next row (or past the table): such a tile is not held.
    IgcPow2 const level = ff_.adjustScale(scale);
    IgcTiffDir const* const d = ff_.tiffDir(level);
    if (!d || tile.x < 0 || tile.y < 0)
        return false;
    IgcXY const t = ff_.tileDim__(level);
    if (int64_t(tile.x) * t.x >= int64_t(d->imageWidth_.get()) || int64_t(tile.y) * t.y >= int64_t(d->imageLength_.get()))
        return false;
    return ff_.hasTile_(tile, level);
}
bool ImfFileTiff::supportsIncrementalSave_() const { return ff_.supportsIncrementalSave(); }

void ImfFileTiff::preallocateTags()
{
    if (ff_.tiff())
        ff_.tiff()->preallocateTags();
}

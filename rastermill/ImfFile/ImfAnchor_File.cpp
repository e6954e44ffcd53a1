// The file anchor: construction, freezing with the disk-cache decision, tile
// geometry and tile work, thumbnails, the file services and the node-chain
// text. The secondary-file services live with the secondary cache.

#include "ImfFile/ImfAnchor_File.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcLoadRef.h"
#include "IgcIo/IgcFilePath.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcIo/IgcIoException.h"
#include "IgcMath/IgcRect.h"
#include "ImfCore/IgcStoreRefList.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfException.h"
#include "ImfCore/ImfRasSupplier.h"
#include "ImfCore/ImfTile.h"
#include "ImfCore/ImfTn.h"
#include "ImfFile/ImfFile.h"
#include "ImfFile/ImfFileSecondary.h"
#include "ImfFile/ImfFile_SaveRoot.h"
#include "ImfFile/ImfFile_TileToDisk.h"
#include "Irs/IrsBuf.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <utility>

namespace {
// Constant-initialised, so the class-wide copies below read the defaults
// whatever the order of dynamic initialisation.
constinit std::atomic<int> TileToDiskThresholdSetting_{8388608};
constinit std::atomic<bool> NeedRandomAccessSetting_{false};
// Shared supplies, for the tests.
constinit std::atomic<int> SharedSupplies_{0};

// Bytes of an image of `dim` at `bpp` bytes a pixel, in 64 bits: a 32-bit
// product wraps above 2 GiB and would silently deny large strip images
// their cache.
int64_t Bytes(IgcXY dim, int bpp) { return int64_t(dim.x) * int64_t(dim.y) * int64_t(bpp); }

// The largest priority below 2: a thumbnail pinned at it outlasts work.
IgcPri TnPinPri() { return IgcPri::Raw(IgcPri::One().raw() + IgcPri::OneMinusEpsilon().raw()); }

IgcXY RectDim(IgcRect const& r) { return IgcXY(r.mx().x - r.mn().x, r.mx().y - r.mn().y); }

// The file, the secondary and the disk cache of one anchor, each taken the
// first time it is asked for and then kept: the geometry of one tile asks
// for them several times, and every worker takes the same anchor's locks.
class Sources_ {
public:
    explicit Sources_(ImfAnchor_File const& a) noexcept : a_(a) {}
    ImfFile* file() { return take_(), file_.get(); }
    ImfFileSecondary* secondary() { return take_(), secondary_.get(); }
    ImfFile_TileToDisk* tileToDisk() { return take_(), tileToDisk_.get(); }

private:
    ImfAnchor_File const& a_;
    IgcSmartPointer<ImfFile> file_;
    IgcSmartPointer<ImfFileSecondary> secondary_;
    IgcSmartPointer<ImfFile_TileToDisk> tileToDisk_;
    bool have_ = false;

    void take_()
    {
        if (!have_) {
            a_.sources(file_, secondary_, tileToDisk_);
            have_ = true;
        }
    }
};

int ScaleHandlingOf_(Sources_& src, double scale)
{
    if (scale > 1.0)
        return ImfImageState::TileUnavailable;
    if (ImfFile* const f = src.file(); f && f->hasScale(scale))
        return ImfImageState::TileRun;
    if (ImfFileSecondary* const sec = src.secondary(); sec && sec->hasScale(scale))
        return ImfImageState::TileRun;
    if (ImfFile_TileToDisk* const ttd = src.tileToDisk(); ttd && scale >= ttd->cacheMinScale())
        return ImfImageState::TileRun;
    return ImfImageState::TileDownsample;
}

int TileEncodingOf_(Sources_& src, double scale)
{
    if (ImfFile* const f = src.file(); f && f->hasScale(scale))
        return f->tileEncoding(scale);
    if (ImfFileSecondary* const sec = src.secondary(); sec && sec->hasScale(scale))
        return sec->tileEncoding(scale);
    return 0;
}

// A tile of the saved file that holds nothing yet and whose one supply is
// exactly it (its rectangle, scale and pixel type, in an opaque standard
// store of just those pixels) takes the supply's store: a done tile's store
// is only read from then on, and a copy would hold the same bytes. Anything
// else is converted.
bool ShareSupply(ImfTile& tile, IgcWorkSupplierList__::Iter first, IgcWorkSupplierList__::Iter last)
{
    if (first == last || tile.hasRas() || tile.runsRemaining() != 0 ||
        tile.encoding() != ImfTileAddr::EncodingNone || Imf_DebugTileOutlineOn.load(std::memory_order_relaxed) != 0)
        return false;
    IgcWorkSupplierList__::Iter second = first;
    if (++second != last)
        return false;
    auto const* const supply = dynamic_cast<ImfRasSupplier const*>(first->obj_);
    if (supply == nullptr)
        return false;
    IrsRasConst const r = supply->ras();
    IrsBuf const* const b = r.bufRawConst();
    IgcRect const rect = tile.rasRect();
    if (b == nullptr || !b->isStandard() || b->valueCase() != Irs::Raster || b->alphaValueCase() != Irs::One ||
        b->hasAlpha() || b->colorSpace() || b->cmap() || !(b->pixelType() == tile.pixelType()) ||
        r.scale() != tile.scale() || r.rect() != rect)
        return false;
    // Just the tile's pixels: a store holding more would be kept alive whole.
    if (rect.mn() + r.offset() != IgcXY(0, 0) || b->rdim() != IgcRect(IgcXY(0, 0), RectDim(rect)))
        return false;
    IrsRas shared;
    static_cast<IrsRasConst&>(shared) = r;
    tile.rasBorrowed(shared);
    SharedSupplies_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// A tile the save is writing has taken its one supply, of exactly its own
// pixels (shared or converted): no other tile of the file reads that supply,
// so the tile is done with it for good (made again, it asks anew). Left on
// the one-pass list it would take the room of the tiles neighbours read
// again. The purger's guards still hold: only a one-pass supply nothing else
// read goes at its release, never a stuck, running or viewed one.
void SpendSupply(ImfTile& tile, IgcWorkSupplierList__::Iter first, IgcWorkSupplierList__::Iter last)
{
    if (first == last || !tile.onePassRoot())
        return;
    IgcWorkSupplierList__::Iter second = first;
    if (++second != last)
        return;
    auto* const supply = dynamic_cast<ImfRasSupplier*>(first->obj_);
    if (supply == nullptr)
        return;
    IrsRasConst const r = supply->ras();
    if (r.bufRawConst() != nullptr && r.scale() == tile.scale() && r.rect() == tile.rasRect())
        supply->markOnePassSpent();
}

// A strip's pixels on their way into one cache tile. The delivery is a
// message, and a tile released before its messages are processed ignores
// them: the holder keeps the tile until its result is in.
class StripPart_ : public ImfTile_ResultHolder {
public:
    StripPart_(IrsRas const& r, IgcSmartPointer<ImfTile> tile) : ImfTile_ResultHolder(r), tile_(std::move(tile)) {}

private:
    IgcSmartPointer<ImfTile> tile_;
};
}  // namespace

int ImfAnchor_File::Test_SharedSupplies() noexcept { return SharedSupplies_.load(std::memory_order_relaxed); }

int ImfFile_TileToDiskThreshold() noexcept { return TileToDiskThresholdSetting_.load(std::memory_order_relaxed); }
void ImfFile_TileToDiskThreshold(int bytes) noexcept
{
    TileToDiskThresholdSetting_.store(bytes, std::memory_order_relaxed);
}
bool ImfFile_NeedRandomAccess() noexcept { return NeedRandomAccessSetting_.load(std::memory_order_relaxed); }
void ImfFile_NeedRandomAccess(bool on) noexcept { NeedRandomAccessSetting_.store(on, std::memory_order_relaxed); }

int ImfAnchor_File::TileToDiskThreshold_ = ImfFile_TileToDiskThreshold();
bool ImfAnchor_File::NeedRandomAccess_ = ImfFile_NeedRandomAccess();
constinit IgcMutex_Static__ ImfAnchor_File::TnMutex__;

// ---- construction

ImfAnchor_File::ImfAnchor_File() : needRandomAccess_(ImfFile_NeedRandomAccess()), saveSemaphore_(0) { initLocks_(); }

// Locks in heap storage are set up explicitly: the storage is not zeroed.
void ImfAnchor_File::initLocks_()
{
    fileLock_.init();
    restoreLock_.initNonStatic();
    sourcesLock_.initNonStatic();
}

ImfAnchor_File::ImfAnchor_File(ImfFile* file, ImfFile* replaced)
    : needRandomAccess_(ImfFile_NeedRandomAccess()), saveSemaphore_(0)
{
    initLocks_();
    fileHard_ = file;
    fileSoft_ = file;
    replacedFile_ = replaced;
    fileRaw_.store(file, std::memory_order_release);
    replacedRaw_.store(replaced, std::memory_order_release);
    if (file == nullptr)
        return;
    IgcSmartPointer<IgcBag> bag = file->propsMutable();
    if (bag && !bag->isFrozen()) {
        bag = file->propsMutable();
        bag->freeze();
    }
    ImfNode::props().inheritFrom(bag.get());
    file->treatFileAsPrimary(true);
}

// The destroy of the last hard reference has let go of the rest; the soft
// references go with the members.
ImfAnchor_File::~ImfAnchor_File()
{
    sourcesLock_.uninitNonStatic();
    restoreLock_.uninitNonStatic();
    fileLock_.uninitNonStatic();
}

ImfAnchor_File::Ptr ImfAnchor_File::Create(ImfFile* file) { return new ImfAnchor_File(file, nullptr); }

ImfAnchor_File::Ptr ImfAnchor_File::CreateSave(ImfFile* file, ImfFile* replaced)
{
    return new ImfAnchor_File(file, replaced);
}

IgcSmartPointer<ImfNode> ImfAnchor_File::clone_() const { IgcHurl(); }

// ---- accessors

IgcSmartPointer<ImfFile> ImfAnchor_File::file() const
{
    // From the hard reference, under the lock destroy lets it go under: a
    // reference taken from the raw pointer could meet a file already being
    // destroyed.
    IgcLocker<IgcMutex_Static__> hold(sourcesLock_);
    return fileHard_;
}

IgcSmartPointer<ImfFileSecondary> ImfAnchor_File::secondary() const
{
    IgcLocker<IgcMutex_Static__> hold(sourcesLock_);
    return secondary_;
}

IgcSmartPointer<ImfFile_TileToDisk> ImfAnchor_File::tileToDisk() const
{
    IgcLocker<IgcMutex_Static__> hold(sourcesLock_);
    return tileToDisk_;
}

void ImfAnchor_File::sources(IgcSmartPointer<ImfFile>& file, IgcSmartPointer<ImfFileSecondary>& secondary,
                             IgcSmartPointer<ImfFile_TileToDisk>& tileToDisk) const
{
    IgcSmartPointer<ImfFile> f;
    IgcSmartPointer<ImfFileSecondary> s;
    IgcSmartPointer<ImfFile_TileToDisk> t;
    {
        IgcLocker<IgcMutex_Static__> hold(sourcesLock_);
        f = fileHard_;
        s = secondary_;
        t = tileToDisk_;
    }
    // What the caller held goes outside the lock.
    file = std::move(f);
    secondary = std::move(s);
    tileToDisk = std::move(t);
}

void ImfAnchor_File::nodeAttachReceiver(IgcReceiver* r) { attachReceiver(r); }
// The receiver is often an image about to go: a call of it under way ends first.
void ImfAnchor_File::nodeDetachReceiver(IgcReceiver* r) { detachAndAwait(r); }

// ---- freezing and shutdown

void ImfAnchor_File::freeze()
{
    if (IgcSmartPointer<ImfFile> const f = file()) {
        ImfNode::props().bag()->set(new IgcBagItem_ImfTileAddrSpatialOrder(IGC_KEY_ID(IgcKey_ImageOrder), f->order()));
        if (needRandomAccess_) {
            IrsPixelType const pt = ImfNode::props().pixelType();
            IgcXY const dim = ImfNode::props().dim();
            // Bytes of a whole pixel, not of one component.
            int const bpp = pt.bytes();
            int64_t const threshold = TileToDiskThreshold_;
            if (f->tileDim(1.0).x == dim.x && Bytes(dim, bpp) >= threshold) {
                double u = 1.0;
                for (;;) {
                    double const v = u * 0.5;
                    IgcXY const d = ImfNode::props().dim(v);
                    // A dimension that stops shrinking ends the search.
                    if (Bytes(d, bpp) < threshold || d == ImfNode::props().dim(u))
                        break;
                    u = v;
                }
                IgcSmartPointer<ImfFile_TileToDisk> const cache = new ImfFile_TileToDisk(u, f->hasAlpha());
                IgcLocker<IgcMutex_Static__> hold(sourcesLock_);
                tileToDisk_ = cache;
            }
        }
    }
    ImfLeafNode::freeze();
}

void ImfAnchor_File::destroy()
{
    saveAbandon_();
    IgcSmartPointer<ImfFile_SaveRoot> keepRoot;
    IgcSmartPointer<ImfFile> keepFile;
    IgcSmartPointer<ImfFile> keepReader;
    IgcSmartPointer<ImfFileSecondary> keepSecondary;
    IgcSmartPointer<ImfFile_TileToDisk> keepCache;
    IgcSmartPointer<ImfTn> keepTn;
    {
        IgcLocker<IgcMutex_Static__> hold(fileLock_);
        keepRoot = std::move(saveRoot_);
        saveRoot_ = nullptr;
        saveSource_ = nullptr;
        {
            IgcLocker<IgcMutex_Static__> sources(sourcesLock_);
            keepFile = std::move(fileHard_);
            fileHard_ = nullptr;
        }
        keepReader = std::move(readBack_);
        readBack_ = nullptr;
    }
    IgcSmartPointer<ImfNode> keepRestore;
    {
        IgcLocker<IgcMutex_Static__> hold(restoreLock_);
        keepRestore = std::move(restoreNode_);
        restoreNode_ = nullptr;
    }
    {
        IgcLocker<IgcMutex_Static__> hold(sourcesLock_);
        keepSecondary = std::move(secondary_);
        secondary_ = nullptr;
        keepCache = std::move(tileToDisk_);
        tileToDisk_ = nullptr;
    }
    // A thumbnail's raster came from the file and its cache entry can hold
    // what holds this anchor: let it go with the rest, not at deletion.
    {
        IgcLocker<IgcMutex_Static__> hold(TnMutex__);
        keepTn = std::move(tn_);
        tn_ = nullptr;
    }
    ImfLeafNode::destroy();
    // The soft references go too: a file that owns work nodes of this
    // state (a decoder's, made and never run) keeps this anchor's memory,
    // and would never be freed while the anchor kept the file's.
    fileRaw_.store(nullptr, std::memory_order_release);
    replacedRaw_.store(nullptr, std::memory_order_release);
    IgcSoftPointer<ImfFile> const dropFile = std::move(fileSoft_);
    IgcSoftPointer<ImfFile> const dropReplaced = std::move(replacedFile_);
    // The weak reference to the saved state may name this anchor itself.
    IgcSoftPointer<ImfImageState> dropSaved;
    {
        IgcLocker<IgcMutex_Static__> hold(fileLock_);
        dropSaved = std::move(saveSourceWeak_);
    }
    // Released outside every lock: the file's last release may close it,
    // and the secondary's may take the secondary cache's lock.
    keepCache = nullptr;
    keepSecondary = nullptr;
    keepFile = nullptr;
    keepReader = nullptr;
    keepTn = nullptr;
    keepRestore = nullptr;
    keepRoot = nullptr;
}

// ---- tile geometry

int ImfAnchor_File::scaleHandling_(double scale) const
{
    Sources_ src(*this);
    return ScaleHandlingOf_(src, scale);
}

IgcXY ImfAnchor_File::tileDim_(double scale) const
{
    Sources_ src(*this);
    if (ImfFile_TileToDisk* const ttd = src.tileToDisk(); ttd && scale >= ttd->cacheMinScale())
        return ttd->tileDim();
    ImfFile* const f = src.file();
    if (!f)
        return ImfImageState::tileDim_(scale);
    if (f->hasScale(scale))
        return f->tileDim(scale);
    if (ImfFileSecondary* const sec = src.secondary(); sec && sec->hasScale(scale))
        return sec->tileDim(scale);
    return ImfCore::ConstrainTileDim(RectDim(f->rect(1.0)), f->tileDim(1.0),
                                     IgcPow2().n(int(std::lround(std::log2(scale)))));
}

int ImfAnchor_File::tileEncoding_(double scale) const
{
    Sources_ src(*this);
    return TileEncodingOf_(src, scale);
}

bool ImfAnchor_File::tileIsPrimary_(ImfTileAddr const& addr) const
{
    double const s = addr.scale();
    if (!(addr.pixelType() == renderPixelType()))
        return false;
    // One reading of each source for the whole test. Outside the file's
    // range of scales the state's own rule answers and no source is read.
    Sources_ src(*this);
    int const handling = s > 1.0 || s < tileScaleMin() ? scaleHandling(s) : ScaleHandlingOf_(src, s);
    if (handling != TileRun || int(addr.encoding()) != TileEncodingOf_(src, s))
        return false;
    ImfFile* const f = src.file();
    IgcXY const d = addr.dim();
    if (ImfFile_TileToDisk* const ttd = src.tileToDisk(); ttd && s >= ttd->cacheMinScale()) {
        IgcXY const c = ttd->tileDim();
        if (d == c || (f && d == IgcXY(RectDim(f->rect(1.0)).x, c.y)))
            return true;
    }
    if (ImfFileSecondary* const sec = src.secondary(); sec && sec->hasScale(s) && d == sec->tileDim(s))
        return true;
    return f && f->hasScale(s) && d == f->tileDim(s);
}

IgcSmartPointer<ImfTile> ImfAnchor_File::tileCreate_(ImfTileAddr const& addr)
{
    double const s = addr.scale();
    IgcSmartPointer<ImfFile> const f = file();
    if (f && f->hasScale(s) && addr.dim() == f->tileDim(s) && addr.pixelType() == renderPixelType() &&
        int(addr.encoding()) == f->tileEncoding(s))
        return f->tileCreate_(addr);
    if (IgcSmartPointer<ImfFileSecondary> const sec = secondary();
        sec && sec->hasScale(s) && addr.dim() == sec->tileDim(s) && addr.pixelType() == sec->pixelType() &&
        int(addr.encoding()) == sec->tileEncoding(s))
        return sec->tileCreate_(addr);
    return new ImfTile(addr);
}

// ---- tile work

int ImfAnchor_File::tileRun(ImfTile& tile, IgcWorkSupplierList__::Iter first, IgcWorkSupplierList__::Iter last)
{
    // Held for as long as the tile uses the file: the image may be let go
    // meanwhile, and its anchor with the file.
    IgcSmartPointer<ImfFile> f;
    IgcSmartPointer<ImfFileSecondary> sec;
    IgcSmartPointer<ImfFile_TileToDisk> ttd;
    sources(f, sec, ttd);
    double const s = tile.scale();
    IgcXY const d = tile.dim();
    bool const fresh = first == last;

    auto attach = [&](ImfRasSupplierSpec const& spec, ImfImageState const* from) {
        IgcWorkSupplierList list;
        tile.autoSupplyList(list, spec, from);
        tile.attachSerialList(list);
    };

    if (ttd && s == 1.0 && d == ttd->tileDim()) {
        if (!fresh) {
            tile.autoSupplyConvert(first, last);
            return 0;
        }
        if (s >= ttd->cacheMinScale() && ttd->get(tile))
            return 0;
        // The full-width strip of cache-tile height holding the tile: the
        // file is read front to back, strip by strip.
        ImfRasSupplierSpec spec;
        tile.getSupplySpec(spec, this);
        spec.tileDim = IgcXY(ImfNode::props().dim(s).x, ttd->tileDim().y);
        // The strip itself is the supplier: an assembly over this state
        // would be made of cache tiles, this one among them.
        spec.singleRaster = 0;
        spec.alignedTiles = 0;
        attach(spec, this);
        return 0;
    }
    if (sec && sec->hasScale(s) && d == sec->tileDim(s)) {
        if (!fresh) {
            tile.autoSupplyConvert(first, last);
            return 0;
        }
        if (sec->get(tile))
            return 0;
        ImfRasSupplierSpec spec;
        tile.getSupplySpec_(spec, this, 2 * s);
        attach(spec, this);
        return 0;
    }
    // Without a file there is nothing to read from or to compute the tile
    // over.
    if (!f)
        IgcThrow(new IgcIoEx_ReadFailure("", IGC_WHERE));
    // One reading of the save for the whole decision: were the root and the
    // state read apart, a save ending in between would leave a file tile
    // with neither, and it would be computed over this state: from itself.
    SaveFields const save = saveFields();
    if (f->hasScale(s) && d == f->tileDim(s) && int(tile.encoding()) == f->tileEncoding(s)) {
        // While a save rewrites the file only the tiles it has written are
        // read from it; the others are computed from the state being saved.
        bool const own = f->readsBackWritten() || !madeBySave_.load(std::memory_order_acquire);
        if (!save.state && !own) {
            // The finished file, through a reader of its own: the writer
            // knows nothing of what it wrote. The reader reads the tile's
            // rows, whatever its own strips.
            IgcSmartPointer<ImfFile> const reader = readBackFile_(*f);
            if (!reader->hasScale(s) || reader->tileEncoding(s) != f->tileEncoding(s))
                IgcThrow(new IgcIoEx_ReadFailure(f->fileName(), IGC_WHERE));
            return reader->tileRun_(tile, first, last);
        } else if (!save.state || (own && save.root->isTileCompleted(tile.spatial()))) {
            return f->tileRun_(tile, first, last);
        }
    }
    if (!fresh) {
        if (!save.state || !ShareSupply(tile, first, last))
            tile.autoSupplyConvert(first, last);
        if (save.state)
            SpendSupply(tile, first, last);
        return 0;
    }
    ImfRasSupplierSpec spec;
    if (IgcSmartPointer<ImfImageState> const& saving = save.state) {
        if (saving->scaleHandling(s) != TileRun) {
            tile.getSupplySpec_(spec, this, 2 * s);
            attach(spec, this);
        } else {
            // Reads its supply once, as the save reads the tile: what only
            // it reads is nobody else's to wait for.
            tile.markOnePassRoot();
            tile.getSupplySpec(spec, saving.get());
            attach(spec, saving.get());
        }
        return 0;
    }
    // At the scales the disk cache covers, this state's own tiles are the
    // cache tiles, which are themselves cut from strips: asking for them
    // here would wait on itself. Take the file's tiles instead, or reduce
    // from the next larger scale where the file has none.
    if (ttd && s >= ttd->cacheMinScale()) {
        if (f && f->hasScale(s)) {
            tile.getSupplySpec_(spec, this, s);
            spec.tileDim = f->tileDim(s);
        } else {
            tile.getSupplySpec_(spec, this, 2 * s);
        }
        attach(spec, this);
        return 0;
    }
    tile.getSupplySpec(spec, this);
    attach(spec, this);
    return 0;
}

void ImfAnchor_File::tileNotifyDone(ImfTile& tile) const
{
    // The caches keep the image's pixels only, never a failure's fill.
    if (!isAlive() || exception() || tile.isFailedFrom())
        return;
    double const s = tile.scale();
    if (IgcSmartPointer<ImfFile_TileToDisk> const ttd = tileToDisk()) {
        IgcXY const c = ttd->tileDim();
        if (s >= ttd->cacheMinScale() && tile.dim().x > c.x && tile.dim().y >= c.y && !savingState())
            tileStripPush_(tile, ttd);
    }
    if (s < 1.0) {
        IgcSmartPointer<ImfFileSecondary> const sec = secondary();
        IgcSmartPointer<ImfFile> const f = file();
        if (sec && sec->cacheOnMake() && !(f && f->hasScale(s)))
            sec->put(tile);
    }
}

void ImfAnchor_File::tilePurge(ImfTile& tile) const
{
    double const s = tile.scale();
    if (IgcSmartPointer<ImfFile_TileToDisk> const ttd = tileToDisk();
        ttd && tile.dim() == ttd->tileDim() && s >= ttd->cacheMinScale())
        ttd->putAsync(tile);
    IgcSmartPointer<ImfFileSecondary> const sec = secondary();
    IgcSmartPointer<ImfFile> const f = file();
    if (sec && sec->cacheOnPurge() && !(f && f->hasScale(s)) && sec->hasScale(s) &&
        tile.dim() == sec->tileDim(s))
        sec->put(tile);
}

void ImfAnchor_File::tileStripPush_(ImfTile& strip, IgcSmartPointer<ImfFile_TileToDisk> const& cache) const
{
    if (!strip.hasRas())
        return;
    ImfTileAddr addr(strip.addr());
    IgcXY const c = cache->tileDim();
    addr.spatial().dim(c);
    IgcFRect range(strip.spatial().rect());
    range.scaleInv(IgcFXY(c.x, c.y));
    int const x0 = int(std::floor(range.mn().x)), y0 = int(std::floor(range.mn().y));
    int const x1 = int(std::ceil(range.mx().x)), y1 = int(std::ceil(range.mx().y));
    bool const cacheable = addr.scale() >= cache->cacheMinScale();
    IrsRas const& src = strip.rasRaw();
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            addr.spatial().xy(IgcUnitSquare(x, y));
            if (cacheable && cache->find(addr.spatial()))
                continue;
            IgcSmartPointer<ImfTile> const t = addr.findCreate();
            if (!t)
                continue;
            // Pinned while it is filled; a tile that has its result already
            // (stuck at once) is left alone.
            IgcSticker pin;
            if (pin.stick(t.get(), IgcPri()) == 0) {
                IrsRas r = t->ras(t->rasSpec());
                r.copyFrom(src);
                IgcSmartPointer<StripPart_> const part(new StripPart_(r, t));
                t->IgcWorkNode::deliverResult(part.get());
            }
            pin.unstick();
        }
    }
}

// ---- thumbnails

bool ImfAnchor_File::L_tnHeld_(ImfTnSticker& sticker) const
{
    sticker.stick(tn_.get(), TnPinPri());
    return bool(sticker);
}

ImfImageState::TnSupplySpeed ImfAnchor_File::suppliesTn_(ImfTnAddr& addr) const
{
    IgcLocker<IgcMutex_Static__> hold(TnMutex__);
    IgcSmartPointer<ImfFile> const f = file();
    return !f ? TnNever : TnSupplySpeed(f->suppliesTn(addr));
}

bool ImfAnchor_File::hasThumbnail_(ImfTnAddr& addr) const
{
    IgcLocker<IgcMutex_Static__> hold(TnMutex__);
    ImfTnSticker sticker;
    bool const held = L_tnHeld_(sticker);
    if (held) {
        addr.dim(RectDim(tn_->ras().rect()));
        addr.state(this);
    }
    sticker.unstick();
    return held;
}

IgcSmartPointer<ImfTn> ImfAnchor_File::thumbnail_(ImfTnAddr const& addr)
{
    IgcLocker<IgcMutex_Static__> hold(TnMutex__);
    if (!(tn_ && tn_->isValid() && RectDim(tn_->ras().rect()) == addr.dim())) {
        IgcSmartPointer<ImfTn> fresh = ImfTn::Create(addr);
        try {
            IgcSmartPointer<ImfFile> const f = file();
            IrsRasConst const r = !f ? IrsRasConst() : f->loadThumbnailRas(addr.dim(), fresh->allocator());
            if (r.hasBuf()) {
                // Made for this thumbnail alone, through its allocator.
                IrsRas own(const_cast<IrsBuf*>(r.bufRawConst()));
                own.rect(r.rect());
                fresh->attachBuffer(own);
            }
        } catch (IgcException* e) {
            IgcSmartPointerConst<IgcException> const drop = IgcAdopt(e);
            fresh = new ImfTn;
        } catch (...) {
            fresh = new ImfTn;
        }
        tn_ = fresh;
    }
    return tn_->isValid() ? tn_ : nullptr;
}

void ImfAnchor_File::installTn(IgcSmartPointer<ImfTn> const& tn)
{
    IgcLocker<IgcMutex_Static__> hold(TnMutex__);
    if (!tn) {
        tn_ = nullptr;
        return;
    }
    ImfTnSticker sticker;
    if (!L_tnHeld_(sticker) || tn->ras().scale() >= tn_->ras().scale())
        tn_ = tn;
    sticker.unstick();
}

IgcSmartPointer<ImfTn> ImfAnchor_File::test_tn() const
{
    IgcLocker<IgcMutex_Static__> hold(TnMutex__);
    return tn_;
}

// ---- the file

char const* ImfAnchor_File::imageName() const
{
    ImfFile* const f = fileRaw();
    return f == nullptr ? "" : f->fileName();
}

void ImfAnchor_File::closeFile_()
{
    if (IgcSmartPointer<ImfFile> const f = file())
        f->close();
}

void ImfAnchor_File::openFile_()
{
    if (IgcSmartPointer<ImfFile> const f = file())
        (void)f->pixelType();
}

void ImfAnchor_File::renameFile(IgcFilePath const& path)
{
    if (saveRoot())
        throw new ImfFileEx_RenameWhileWritePending(IGC_WHERE);
    if (IgcSmartPointer<ImfFile> const f = file())
        f->rename(path);
    dropReadBack_();
}

void ImfAnchor_File::fileRenamed_(char const* name)
{
    if (IgcSmartPointer<ImfFile> const f = file())
        f->renamed(IgcFilePath(name));
    dropReadBack_();
}

void ImfAnchor_File::dropReadBack_()
{
    // The reader named the old path: the next read opens the file anew.
    IgcSmartPointer<ImfFile> drop;
    IgcLocker<IgcMutex_Static__> hold(fileLock_);
    drop = std::move(readBack_);
    readBack_ = nullptr;
}

// ---- node-chain text

void ImfAnchor_File::storeSelf_(std::ostream& os, IgcStoreRefList&)
{
    ImfFile* const f = fileRaw();
    os << "ImfAnchor_File " << uniqueStorageId_() << std::endl;
    os << (f == nullptr ? "" : f->fileName()) << std::endl;
    IgcFf_Types::Format const fmt = f == nullptr ? IgcFf_Types::FF_None : f->format();
    os << int(fmt) << ' ' << IgcFf_Types::Str(fmt) << std::endl;
}

IgcSmartPointer<ImfNode> ImfAnchor_File::LoadSelf(std::istream& is, IgcLoadRefList& refs)
{
    // The stored format is not trusted: the file may have changed since.
    // The path has a line of its own, so one with blanks reads back whole.
    std::string path;
    int format = 0;
    std::string rest;
    std::getline(is >> std::ws, path);
    is >> format;
    std::getline(is, rest);
    if (is.fail() || path.empty())
        return nullptr;
    IgcSmartPointer<IgcFileRaw> raw = IgcFileRaw::FindCreate(IgcFilePath(path.c_str()), IgcIo::ReadOnly);
    IgcSmartPointer<ImfFile> const file = ImfFile::Open(raw);
    Ptr const anchor = Create(file.get());
    anchor->freeze();
    if (!anchor->loadSelfFinalize(is, refs))
        return nullptr;
    return anchor;
}

void ImfAnchor_File::DropSelf(void* node) { IgcRefCount_detail::Release(static_cast<ImfNode const*>(node)); }

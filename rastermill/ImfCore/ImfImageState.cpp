#include "ImfCore/ImfImageState.h"

#include "IgcMath/IgcPow2.h"
#include "IgcWork/IgcWaiter.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfException.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfRasSolid.h"
#include "ImfCore/ImfRasSupplier.h"
#include "ImfCore/ImfRasSupplierMulti.h"
#include "ImfCore/ImfTile.h"
#include "ImfCore/ImfTileAddrSpatialList.h"

#include "ImfChainRelease_.h"

#include <climits>
#include <memory>
#include <cmath>
#include <ostream>

namespace {
using TileLocker = IgcRWLockerTemplate<IgcRWLock_Static__>;

bool IsPow2_(double s)
{
    int n = 0;
    return IgcIsPow2Portable_(s, n);
}

IgcRectArea AreaOf_(IgcRect const& r) { return r.isEmpty() ? IgcRectArea() : IgcRectArea(r); }
}  // namespace

// ---- the registry ---------------------------------------------------------------

constinit ImfStateIdMap_Static ImageStateImp__::StateIdRegistry_;
constinit std::atomic<int> ImageStateImp__::StateIdCounter_{0};

ImfStateIdMap_Static::~ImfStateIdMap_Static()
{
    // Each record lets go of its state; states destroyed later find their
    // record already out.
    IgcMutexLocker hold(mutex_);
    killAllEntries();
}

// ---- the record -----------------------------------------------------------------

ImageStateImp__::ImageStateImp__(int id, ImfImageState* s) : IgcIdNode(id), state(s) {}

ImageStateImp__::~ImageStateImp__()
{
    TileShard* const tiles = tileShards_.load(std::memory_order_acquire);
    MultiShard* const multis = multiShards_.load(std::memory_order_acquire);
    if (tiles != nullptr)
        for (int i = 0; i < Shards; ++i)
            tiles[i].tiles.removeAllEntries();
    if (multis != nullptr) {
        for (int i = 0; i < Shards; ++i)
            multis[i].multis.removeAllEntries();
        for (int i = 0; i < Shards; ++i)
            multis[i].lock.uninitNonStatic();
        delete[] multis;
    }
    if (tiles != nullptr) {
        for (int i = 0; i < Shards; ++i)
            tiles[i].lock.uninitNonStatic();
        delete[] tiles;
    }
}

namespace {
// The shards of one kind, made by the first thread that wants them; a
// thread that lost the race lets its own go.
template <class S>
S* ShardsMade_(std::atomic<S*>& slot)
{
    S* have = slot.load(std::memory_order_acquire);
    if (have != nullptr)
        return have;
    S* const made = new S[ImageStateImp__::Shards];
    for (int i = 0; i < ImageStateImp__::Shards; ++i)
        made[i].lock.initNonStatic();
    if (slot.compare_exchange_strong(have, made, std::memory_order_acq_rel, std::memory_order_acquire))
        return made;
    for (int i = 0; i < ImageStateImp__::Shards; ++i)
        made[i].lock.uninitNonStatic();
    delete[] made;
    return have;
}

template <class S, class F>
int Entries_(S const* shards, void const* owner, F count)
{
    int n = 0;
    if (shards != nullptr)
        for (int i = 0; i < ImageStateImp__::Shards; ++i) {
            TileLocker locker(&shards[i].lock, owner);
            locker.read();
            n += count(shards[i]);
        }
    return n;
}
}  // namespace

ImageStateImp__::TileShard* ImageStateImp__::tileShardsMade_() { return ShardsMade_(tileShards_); }

ImageStateImp__::MultiShard& ImageStateImp__::multiShard(ImfRasSupplierMultiKey const& key)
{
    // By the area's bounds alone, which equal keys share: the key's own hash
    // multiplies out the area, which overflows for areas no hash ever holds
    // (an assembly made outside the hash still takes its shard's lock).
    IgcRect const b = key.area.rect();
    uint32_t h = static_cast<uint32_t>(b.mn().x);
    h = h * 0x9E3779B1u ^ static_cast<uint32_t>(b.mn().y);
    h = h * 0x9E3779B1u ^ static_cast<uint32_t>(b.mx().x);
    h = h * 0x9E3779B1u ^ static_cast<uint32_t>(b.mx().y);
    return ShardsMade_(multiShards_)[ShardOf(h)];
}

void ImageStateImp__::killAllEntries_()
{
    if (TileShard* const tiles = tileShards_.load(std::memory_order_acquire))
        for (int i = 0; i < Shards; ++i) {
            TileLocker locker(&tiles[i].lock, this);
            locker.write();
            tiles[i].tiles.killAllEntries();
        }
    if (MultiShard* const multis = multiShards_.load(std::memory_order_acquire))
        for (int i = 0; i < Shards; ++i) {
            TileLocker locker(&multis[i].lock, this);
            locker.write();
            multis[i].multis.killAllEntries();
        }
}

int ImageStateImp__::tileEntries() const noexcept
{
    return Entries_(tileShards_.load(std::memory_order_acquire), this,
                    [](TileShard const& sh) { return sh.tiles.entries; });
}

int ImageStateImp__::multiEntries() const noexcept
{
    return Entries_(multiShards_.load(std::memory_order_acquire), this,
                    [](MultiShard const& sh) { return sh.multis.entries; });
}

void ImageStateImp__::die_() { state = nullptr; }

ImfTile_* ImageStateImp__::L_findTile(ImfTileAddr const& want) const
{
    uint32_t const h = want.hash();
    TileShard const* const sh = tileShardPeek(h);
    if (sh == nullptr)
        return nullptr;
    IgcHashT<ImfTile_, ImfTileAddr> const& tiles = sh->tiles;
    if (tiles.buckets == nullptr)
        return nullptr;
    IgcHashTLink const* const slot = &tiles.buckets[h & static_cast<unsigned int>(tiles.mask)];
    for (IgcHashTLink const* l = slot->next; l != nullptr && l != slot; l = l->next) {
        ImfTile_* const e = IgcHashT<ImfTile_, ImfTileAddr>::Elem(l);
        if (static_cast<ImfTileAddr const&>(*e).satisfies(want))
            return e;
    }
    return nullptr;
}

IgcSmartPointer<ImfTile> ImageStateImp__::L_takeTile(ImfTile_* e)
{
    ImfTile* const t = e->tile_().get();
    if (t == nullptr)
        return nullptr;
    IgcSmartPointer<ImfTile> hard;
    if (static_cast<ImfTile_*>(t) == e) {
        // One of this hash: its release is decided under this same lock, so
        // a cached one may come back.
        if (t->reviveHardRef_(&hard)) {
            hard = t;
            t->delHardRef__();
        }
    } else {
        // Borrowed: taken only while alive. A released one is revived under
        // its own state's lock, where reduction goes on to find it.
        hard = t;
    }
    return hard;
}

IgcSmartPointer<ImfTile> ImageStateImp__::hashPrimary(ImfTileAddr const& a)
{
    ImfImageState* const s = a.state();
    // Built before any lock, so lookups of other tiles are not held up. It
    // goes, when it lost, after the lock is released: its release takes it.
    IgcSmartPointer<ImfTile> const candidate = a.isPrimary() ? s->tileCreate_(a) : IgcSmartPointer<ImfTile>(new ImfTile(a));
    IgcSmartPointer<ImfTile> result;
    {
        TileShard& sh = tileShard(a.hash());
        TileLocker locker(&sh.lock, this);
        locker.write();
        if (ImfTile_* const e = L_findTile(a))
            result = L_takeTile(e);
        if (result.isNull() && candidate) {
            result = candidate;
            // A destroyed state's hash has been emptied for good: a tile
            // hooked in now would keep itself and the state for ever.
            if (!s->isDead()) {
                candidate->selfGrab();
                candidate->IgcHashTNode_::hashOut();
                sh.tiles.hashIn_(static_cast<ImfTile_*>(candidate.get()));
            }
        }
    }
    if (result && result->isDead())
        return nullptr;
    return result;
}

void ImageStateImp__::hashSecondary(IgcSmartPointer<ImfTile> const& t, ImfTileAddr const& a)
{
    ImfImageState* const s = state.get();
    if (s == nullptr || s->isDead() || t.isNull())
        return;
    std::unique_ptr<ImfTile_Secondary> entry(new ImfTile_Secondary(t.get(), a));
    TileShard& sh = tileShard(a.hash());
    TileLocker locker(&sh.lock, this);
    locker.write();
    // Checked again under the lock: no entry lands in a hash being emptied.
    if (s->isDead())
        return;
    ImfTile_* e = L_findTile(a);
    if (e != nullptr && static_cast<ImfTile_*>(e->tile_().get()) != e && e->tile_().get() != t.get()) {
        // A borrowed entry for a tile that has gone: whoever unhooks it under
        // this lock retires it.
        e->IgcHashTNode_::hashOut();
        e->die_();
        e = nullptr;
    }
    if (e == nullptr) {
        e = entry.release();
        sh.tiles.hashIn_(e);
    }
    // May release the lock; an unused entry goes after it.
    e->X_lru(locker);
    locker.release();
}

// ---- the state ------------------------------------------------------------------

ImfImageState::ImfImageState() = default;

ImfImageState::~ImfImageState()
{
    // The predecessor's memory may go with this soft reference, and its own
    // predecessor's with it: down a long history, a loop.
    ImfChainRelease_::Soft(predSoft_);
    delete imp__;
}

ImfImageState::ImfImageState(ImfImageState const&) : IgcPolyBase(), IgcRefCount2()
{
    IgcHurl__(IgcWhere::CreateRaw("ImfImageState.h", 1042));
}

ImfImageState& ImfImageState::operator=(ImfImageState const&)
{
    IgcHurl__(IgcWhere::CreateRaw("ImfImageState.h", 1043));
}

IgcSmartPointer<ImfTile> ImfImageState::tileCreate_(ImfTileAddr const& a) { return new ImfTile(a); }
bool ImfImageState::tileNeedsBackground(ImfTile&) const { return false; }

int ImfImageState::scaleHandling_(double scale) const { return IsPow2_(scale) ? TileRun : TileDownsample; }

IgcXY ImfImageState::tileDim_(double) const
{
    int const t = ImfCore::TileSize_.load(std::memory_order_relaxed);
    return {t, t};
}

int ImfImageState::tileEncoding_(double) const { return ImfTileAddr::EncodingNone; }
void ImfImageState::tilePurge(ImfTile&) const {}
void ImfImageState::tileNotifyDone(ImfTile&) const {}

void ImfImageState::freeze()
{
    // A second freeze would leave a second record hooked in the registry.
    if (isFrozen_)
        return;
    ImfImageState const* const pred = predStateRaw();
    if (pred == nullptr) {
        deltaArea_ = AreaOf_(IgcRect(IgcXY(0, 0), props().dim()));
        deltaAreaIsSet_ = true;
    }
    // The predecessor's record is asked before anything is hooked in, so a
    // failure leaves nothing behind.
    ImfImageState* const anchor = pred != nullptr ? pred->anchorStateRaw() : nullptr;
    int const depth = pred != nullptr ? pred->imp_()->anchorDepth + 1 : 0;

    int id;
    {
        // Wraps past the largest int instead of overflowing; a wrapped id is
        // refused below.
        IgcIntMt::Locker hold(IgcIntMt::Lock());
        std::atomic<int>& c = ImageStateImp__::StateIdCounter_;
        id = static_cast<int>(static_cast<unsigned int>(c.load(std::memory_order_relaxed)) + 1u);
        c.store(id, std::memory_order_relaxed);
    }
    if (id <= 0)
        IgcThrow(new ImfEx_ImageStateSeqNumOverflow(IgcWhere::CreateRaw("ImfImageState", 111)));

    auto* const rec = new ImageStateImp__(id, this);
    rec->anchorState = anchor;
    rec->anchorDepth = depth;
    {
        ImfStateIdMap_Static& reg = ImageStateImp__::StateIdRegistry_;
        IgcMutexLocker hold(reg.mutex());
        rec->hashOut();
        reg.hashIn_(rec);
    }
    // Cached before the state is shared, so its readers never race to fill it.
    (void)renderPixelType();
    imp__ = rec;
    isFrozen_ = true;
    if (ImfCore_AutoTileTracker())
        test_createTrackerView();
}

bool ImfImageState::reduceSpecial_(ImfTileAddr&) const { return false; }

bool ImfImageState::tileIsPrimary_(ImfTileAddr const& a) const
{
    double const s = a.scale();
    if (a.pixelType().id() != renderPixelType().id() || scaleHandling(s) != TileRun ||
        a.encoding() != tileEncoding_(s))
        return false;
    return a.dim() == (IsPow2_(s) ? tileDim_(s) : props().dim(s));
}

void ImfImageState::getRasSuppliers_(IgcWorkSupplierList& list, ImfRasSupplierSpec const& spec) const
{
    double const f = spec.scale;
    IgcXY step = spec.tileDim;
    if (step == IgcXY(0, 0))
        step = tileDim(f);
    IrsPixelType const pt =
        spec.pixelType != Irs::NoPixelTypeId ? IrsPixelType(static_cast<Irs::PixelTypeId>(spec.pixelType))
                                             : props().pixelType();
    IgcRect const image(IgcXY(0, 0), props().dim(f));
    IgcRectArea const area = spec.area.isEmpty() ? AreaOf_(image) : spec.area;
    IgcRectArea cells = area;
    cells.scaleInv(step);
    IrsPixelValue fill = spec.fillValue;
    // A colour has no index without the image's colour map: the outside of
    // an indexed image is index 0.
    // No colour transform leads from a colour into a matte or into generic
    // components: their outside is their own type's zero.
    Irs::ColorGroup const g = pt.group();
    if (pt.isIndexed() && fill.pixelType() != pt)
        fill = IrsPixelValue(pt, 0, 0, 0, 0, 0);
    else if ((g == Irs::CG_Matte || g == Irs::CG_Pure) && fill.pixelType().group() != g)
        fill = IrsPixelValue(pt);
    else
        fill.pixelType(pt);

    if (spec.needSupplierMulti_(step, image, area, cells)) {
        ImfRasSupplierMultiAddr m;
        m.scale = f;
        m.area = area;
        m.fillValue = fill;
        m.edgeRepl = spec.edgeRepl;
        m.state(this);
        if (IgcSmartPointer<ImfRasSupplierMulti> const multi = m.findCreate())
            list.add(multi.get());
        return;
    }

    ImfTileAddrSpatialList sorted(props().order());
    sorted.add(cells, step, f);
    sorted.sort();
    while (ImfTileAddrSpatialList::Node* const n = sorted.first()) {
        ImfTileAddrSpatial const sp = n->value;
        sorted.removeNode(n);
        ImfTileAddr const a(sp, this, pt, static_cast<ImfTileAddr::Encoding>(spec.encoding));
        if (a.isOutside()) {
            IgcXY const mn(sp.xy().x * step.x, sp.xy().y * step.y);
            ImfRasSupplierSolid::Addr const solid(fill, f, IgcRect(mn, IgcXY(mn.x + step.x, mn.y + step.y)));
            if (IgcSmartPointer<ImfRasSupplierSolid> const s = solid.findCreate())
                list.add(s.get());
        } else if (IgcSmartPointer<ImfTile> const t = a.findCreate()) {
            list.add(t.get());
        }
    }
}

bool ImfImageState::suppliesThumbnail_() const { return false; }
ImfImageState::TnSupplySpeed ImfImageState::suppliesTn_(ImfTnAddr&) const { return TnNever; }
bool ImfImageState::hasThumbnail_(ImfTnAddr&) const { return false; }

IgcSmartPointer<ImfTn> ImfImageState::thumbnail_(ImfTnAddr const&)
{
    IgcHurl__(IgcWhere::CreateRaw("ImfImageState.h", 984));
}

char const* ImfImageState::stateName_() const { return className(); }
void ImfImageState::installTn(IgcSmartPointer<ImfTn> const&) {}
void ImfImageState::fileRenamed_(char const*) {}
void ImfImageState::openFile_() {}
void ImfImageState::closeFile_() {}

void ImfImageState::destroy()
{
    ImfChainRelease_::Hard(predState_);
    if (ImageStateImp__* const rec = isFrozen_ ? imp__ : nullptr) {
        rec->killAllEntries_();
        {
            IgcMutexLocker hold(ImageStateImp__::StateIdRegistry_.mutex());
            rec->hashOut();
        }
        rec->die_();
    }
    ImfTileTracker().destroyState(this);
}

int ImfImageState::id() const { return imp_()->id; }

IgcSmartPointer<ImfImageState> ImfImageState::Find(long id)
{
    if (id <= 0 || id > INT_MAX)
        return nullptr;
    ImfStateIdMap_Static const& reg = ImageStateImp__::StateIdRegistry_;
    IgcMutexLocker hold(reg.mutex());
    IgcIdNode* const n = reg.find(IgcId_Key_(static_cast<int>(id)));
    if (n == nullptr)
        return nullptr;
    // A state whose destroy has begun is not handed out.
    return static_cast<ImageStateImp__*>(n)->state.get();
}

ImageStateImp__* ImfImageState::imp_() const
{
    if (!isFrozen_ || imp__ == nullptr)
        ImfCore::ThrowLogicError("ImageState not frozen", IgcWhere::CreateRaw("ImfImageState", 84));
    return imp__;
}

// ---- chain

void ImfImageState::predState(ImfImageState const* pred)
{
    ImfImageState* const p = const_cast<ImfImageState*>(pred);
    predSoft_ = p;
    predState_ = p;
}

IgcSmartPointer<ImfImageState> ImfImageState::predState() const
{
    return predSoft_.get() == nullptr || predSoft_.isZombie() ? IgcSmartPointer<ImfImageState>() : predState_;
}

IgcRect ImfImageState::predStateRect() const
{
    ImfImageState const* const p = predStateRaw();
    return p != nullptr ? IgcRect(IgcXY(0, 0), p->props().dim()) : IgcRect();
}

ImfImageState* ImfImageState::anchorStateRaw() const
{
    ImfImageState* const a = imp_()->anchorState.get();
    return a != nullptr ? a : const_cast<ImfImageState*>(this);
}

IgcSmartPointer<ImfImageState> ImfImageState::anchorState() const { return anchorStateRaw(); }

int ImfImageState::test_anchorDepth() const noexcept { return imp__ != nullptr ? imp__->anchorDepth : 0; }

// ---- properties and tiling

IrsPixelType ImfImageState::renderPixelType() const
{
    if (!renderPixelTypeIsSet_) {
        // Concurrent first calls store the same value.
        auto* self = const_cast<ImfImageState*>(this);
        self->renderPixelType_ = props().pixelType();
        self->renderPixelTypeIsSet_ = true;
    }
    return renderPixelType_;
}

void ImfImageState::renderPixelType(IrsPixelType const& t)
{
    renderPixelType_ = t;
    renderPixelTypeIsSet_ = true;
}

int ImfImageState::scaleHandling(double scale) const
{
    if (scale > 1.0)
        return IsPow2_(scale) && ImfCore::SupportUpsampling_.load(std::memory_order_relaxed) ? TileUpsample
                                                                                             : TileUnavailable;
    if (scale < tileScaleMin())
        return TileDownsample;
    return scaleHandling_(scale);
}

IgcXY ImfImageState::tileDim(double scale) const { return IsPow2_(scale) ? tileDim_(scale) : props().dim(scale); }

IgcXY ImfImageState::tileDimLimited(double scale, int limit) const
{
    if (!IsPow2_(scale))
        return props().dim(scale);
    IgcXY const d = tileDim_(scale);
    if (static_cast<int64_t>(d.x) * d.y > limit) {
        int const t = ImfCore::TileSize_.load(std::memory_order_relaxed);
        return {t, t};
    }
    return d;
}

double ImfImageState::tileScaleMin() const
{
    return std::ldexp(1.0, 1 - ImfCore::TileLevels_.load(std::memory_order_relaxed));
}

// ---- delta area

void ImfImageState::deltaArea(IgcRectArea const& area)
{
    deltaArea_ = area;
    deltaAreaIsSet_ = true;
}

IgcRectArea ImfImageState::deltaArea(double scale) const
{
    IgcRectArea a = deltaArea_;
    if (scale != 1.0)
        a *= scale;
    return a;
}

IgcRectArea ImfImageState::deltaArea(ImfImageState const* stop) const
{
    IgcRectArea u;
    for (ImfImageState const* s = this; s != nullptr && s != stop; s = s->predStateRaw())
        u |= s->deltaArea_;
    return u;
}

bool ImfImageState::suppliesTile(ImfTileAddr const& a) const
{
    if (deltaArea_.isEmpty())
        return false;
    IgcRect const r = a.spatial().rectFullScale();
    return !r.isEmpty() && deltaArea_.rect().overlaps(r) && deltaArea_.overlaps(r);
}

bool ImfImageState::reducesOrSupplies(ImfTileAddr& a) const
{
    return reduceSpecial_(a) || suppliesTile(a);
}

// ---- tiles and suppliers

IgcSmartPointer<ImfTile> ImfImageState::reduce(ImfTileAddr& a) const
{
    bool foundAtStart;
    return reduce(a, foundAtStart);
}

IgcSmartPointer<ImfTile> ImfImageState::reduce(ImfTileAddr& a, bool& foundAtStart) const
{
    foundAtStart = false;
    if (isDead())
        return nullptr;
    // The walk holds each state it passes by a soft reference, and the tile
    // lock of one state at a time.
    IgcSoftPointer<ImfImageState> s(const_cast<ImfImageState*>(this));
    for (;;) {
        ImageStateImp__* const rec = s->imp_();
        IgcSmartPointer<ImfTile> t;
        if (ImageStateImp__::TileShard const* const sh = rec->tileShardPeek(a.hash())) {
            TileLocker locker(&sh->lock, rec);
            locker.read();
            if (ImfTile_* const e = rec->L_findTile(a)) {
                t = rec->L_takeTile(e);
                e->X_lru(locker);
            }
        }
        if (t) {
            foundAtStart = s.get() == this;
            a = static_cast<ImfTileAddr const&>(static_cast<ImfTile_ const&>(*t));
            return t;
        }
        if (s->reducesOrSupplies(a))
            return nullptr;
        ImfImageState* const pred = s->predStateRaw();
        if (pred == nullptr) {
            if (a.isOutside())
                IgcThrow(new ImfEx_OutsideTileInstantiation(IgcWhere::CreateRaw("ImfImageState", 201)));
            ImfCore::ThrowLogicError("TileAddr reduction off end of chain", IgcWhere::CreateRaw("ImfImageState", 206));
        }
        a.state(pred);
        s = pred;
    }
}

void ImfImageState::reduce(IgcSmartPointer<ImfTile>& t, ImfTileAddr& a) const { t = reduce(a); }

IgcSmartPointer<ImfTile> ImfImageState::tile(IgcUnitSquare index, double scale) const
{
    int const size = ImfCore::TileSize_.load(std::memory_order_relaxed);
    ImfTileAddr const a(ImfTileAddrSpatial(scale, index, IgcXY(size, size)), this, props().pixelType(),
                        ImfTileAddr::EncodingNone);
    return a.findCreate();
}

IgcSmartPointer<ImfRasSupplier> ImfImageState::rasSupplierSingle_(ImfRasSupplierSpec const& spec) const
{
    IgcWorkSupplierList list;
    getRasSuppliers_(list, spec);
    IgcWorkSupplierNode* const first = list.first();
    if (first == nullptr || first->obj_ == nullptr)
        return nullptr;
    // A dead supplier gives none.
    return dynamic_cast<ImfRasSupplier*>(first->obj_);
}

IgcSmartPointer<ImfRasSupplier> ImfImageState::rasSupplier(IrsSpec const& spec) const
{
    // A scale of 0 or below has no level to take sources from: its supply
    // would wait for ever.
    if (!(spec.scale() > 0.0) || !std::isfinite(spec.scale()))
        ImfCore::ThrowUnsupported("Raster supply at a scale that is not positive and finite", IGC_WHERE);
    ImfRasSupplierSpec s;
    s.area = AreaOf_(spec.rect());
    s.pixelType = spec.pixelTypeId();
    s.fillValue = IrsPixelValue::Clear;
    s.scale = spec.scale();
    s.singleRaster = 1;
    s.alignedTiles = 1;
    s.edgeRepl = 0;
    return rasSupplierSingle_(s);
}

IgcSmartPointer<ImfRasSupplier> ImfImageState::rasSupplier() const
{
    return rasSupplier(IrsSpec(props().pixelType(), IgcRect(IgcXY(0, 0), props().dim()), 1.0));
}

int ImfImageState::rasterHash(IgcXY dim, IgcPow2 levels) const
{
    return rasterHash(props().pixelType(), dim, levels);
}

int ImfImageState::rasterHash(IgcPow2 levels) const { return rasterHash(tileDim(1.0), levels); }

// ---- failures

// Every tile run asks: the flag answers without the lock until a failure is
// recorded, and a recorded one is never cleared.
bool ImfImageState::failed() const noexcept { return failed_.load(std::memory_order_acquire) != 0; }

IgcSmartPointer<IgcException> ImfImageState::exception() const noexcept
{
    if (!failed())
        return nullptr;
    IgcLocker<IgcMutex_Static__> hold(lock());
    return exception_;
}

void ImfImageState::notifyException(IgcSmartPointer<IgcException> e)
{
    IgcLocker<IgcMutex_Static__> hold(lock());
    if (exception_.isNull())
        setException_(e);
}

void ImfImageState::catchException(IgcSmartPointer<IgcException> e)
{
    // The graph tells a failing tile of its own failure (notifyException)
    // before handing it, when nobody consumes the tile, to catchException:
    // the failure is then already recorded, so whether to post depends on
    // the first catch, not on the first record.
    {
        IgcLocker<IgcMutex_Static__> hold(lock());
        if (exception_.isNull())
            setException_(e);
        if (failurePosted_)
            return;
        failurePosted_ = true;
    }
    // The id is that of the record; an unfrozen state has none yet.
    int const id = imp__ != nullptr ? imp__->id : 0;
    IgcException::Post(new ImfEx_StateFailed(id, IgcWhere::CreateRaw("ImfImageState", 297), e.get()));
}

void ImfImageState::setException_(IgcSmartPointer<IgcException> const& e) noexcept
{
    exception_ = e;
    if (!exception_.isNull())
        failed_.store(1, std::memory_order_release);
}

// ---- tests and diagnostics

bool ImfImageState::test_waitForAllTiles(IgcPri pri)
{
    IgcWaiter waiter(new ImfImageState__Waiter_(this));
    return waiter.wait(pri);
}

bool ImfImageState::Test_toggleAutoTileTracker()
{
    bool const was = ImfCore_AutoTileTracker();
    ImfCore_AutoTileTracker(!was);
    return was;
}

void ImfImageState::test_createTrackerView() { test_createTrackerView_(deltaArea_.rect()); }
void ImfImageState::test_createTrackerView_(IgcRect const&) {}

std::ostream& operator<<(std::ostream& os, ImfImageState const& state)
{
    return os << "ImfImageState: type " << state.className() << '\n';
}

std::ostream& operator<<(std::ostream& os, IgcSmartPointerConst<ImfImageState> const& state)
{
    os << "ImfImageStatePtr: ";
    if (state)
        return os << *state;
    return os << "<NULL>\n";
}

// ---- the waiter of test_waitForAllTiles -------------------------------------------

ImfImageState__Waiter_::~ImfImageState__Waiter_() = default;

int ImfImageState__Waiter_::run_(IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter)
{
    if (attached_)
        return 0;
    IgcWorkSupplierList list;
    double const lo = std::ldexp(1.0, 1 - ImfCore::TileLevels_.load(std::memory_order_relaxed));
    for (double x = lo; x <= 1.0; x *= 2.0) {
        ImfRasSupplierSpec spec;
        spec.scale = x;
        spec.fillValue = IrsPixelValue::Clear;
        spec.singleRaster = 0;
        spec.alignedTiles = 0;
        spec.halving = 0;
        spec.edgeRepl = 1;
        state_->getRasSuppliers_(list, spec);
    }
    attached_ = true;
    attachSerialList(list);
    return 0;
}

void ImfImageState__Waiter_::catchException(IgcSmartPointer<IgcException> e) { IgcException::Post(e.get()); }

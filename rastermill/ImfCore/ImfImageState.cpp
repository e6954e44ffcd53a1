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

#include <climits>
#include <cmath>
#include <ostream>

namespace {
using TileLocker = IgcRWLockerTemplate<IgcRWLock_Static__>;

[[noreturn]] void NotYet_(char const* what)
{
    ImfCore::ThrowUnsupported(what, IGC_WHERE);
}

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

ImageStateImp__::ImageStateImp__(int id, ImfImageState* s) : IgcIdNode(id), state(s)
{
    tileLock.initNonStatic();
    multiLock.initNonStatic();
}

ImageStateImp__::~ImageStateImp__()
{
    tiles.removeAllEntries();
    multis.removeAllEntries();
    multiLock.uninitNonStatic();
    tileLock.uninitNonStatic();
}

void ImageStateImp__::die_() { state = nullptr; }

ImfTile_* ImageStateImp__::L_findTile(ImfTileAddr const& want) const
{
    if (tiles.buckets == nullptr)
        return nullptr;
    IgcHashTLink const* const slot = &tiles.buckets[want.hash() & static_cast<unsigned int>(tiles.mask)];
    for (IgcHashTLink const* l = slot->next; l != nullptr && l != slot; l = l->next) {
        ImfTile_* const e = IgcHashT<ImfTile_, ImfTileAddr>::Elem(l);
        if (static_cast<ImfTileAddr const&>(*e).satisfies(want))
            return e;
    }
    return nullptr;
}

IgcSmartPointer<ImfTile> ImageStateImp__::hashPrimary(ImfTileAddr const&)
{
    NotYet_("ImageStateImp__::hashPrimary");
}

void ImageStateImp__::hashSecondary(IgcSmartPointer<ImfTile> const&, ImfTileAddr const&)
{
    NotYet_("ImageStateImp__::hashSecondary");
}

// ---- the state ------------------------------------------------------------------

ImfImageState::ImfImageState() = default;

ImfImageState::~ImfImageState() { delete imp__; }

ImfImageState::ImfImageState(ImfImageState const&) : IgcPolyBase(), IgcRefCount2()
{
    IgcHurl__(IgcWhere::CreateRaw("ImfImageState.h", 1042));
}

ImfImageState& ImfImageState::operator=(ImfImageState const&)
{
    IgcHurl__(IgcWhere::CreateRaw("ImfImageState.h", 1043));
}

IgcSmartPointer<ImfTile> ImfImageState::tileCreate_(ImfTileAddr const&) { NotYet_("ImfImageState::tileCreate_"); }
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

    int const id = IgcIntMt::Inc(ImageStateImp__::StateIdCounter_);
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

void ImfImageState::getRasSuppliers_(IgcWorkSupplierList&, ImfRasSupplierSpec const&) const
{
    NotYet_("ImfImageState::getRasSuppliers_");
}

bool ImfImageState::suppliesThumbnail_() const { return false; }
bool ImfImageState::suppliesTn_(ImfTnAddr&) const { return false; }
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
    predState_ = nullptr;
    if (ImageStateImp__* const rec = isFrozen_ ? imp__ : nullptr) {
        {
            TileLocker locker(&rec->tileLock, this);
            locker.write();
            rec->tiles.killAllEntries();
        }
        {
            TileLocker locker(&rec->multiLock, this);
            locker.write();
            rec->multis.killAllEntries();
        }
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

IgcSmartPointer<ImfTile> ImfImageState::reduce(ImfTileAddr&) const { NotYet_("ImfImageState::reduce"); }

void ImfImageState::reduce(IgcSmartPointer<ImfTile>& t, ImfTileAddr& a) const { t = reduce(a); }

IgcSmartPointer<ImfTile> ImfImageState::tile(IgcUnitSquare index, double scale) const
{
    int const size = ImfCore::TileSize_.load(std::memory_order_relaxed);
    ImfTileAddr const a(ImfTileAddrSpatial(scale, index, IgcXY(size, size)), this, props().pixelType(),
                        ImfTileAddr::EncodingNone);
    return a.findCreate();
}

IgcSmartPointer<ImfRasSupplier> ImfImageState::rasSupplierSingle_(ImfRasSupplierSpec const&) const
{
    NotYet_("ImfImageState::rasSupplierSingle_");
}

IgcSmartPointer<ImfRasSupplier> ImfImageState::rasSupplier(IrsSpec const&) const
{
    NotYet_("ImfImageState::rasSupplier");
}

IgcSmartPointer<ImfRasSupplier> ImfImageState::rasSupplier() const { NotYet_("ImfImageState::rasSupplier"); }

int ImfImageState::rasterHash(IrsPixelType, IgcXY, IgcPow2) const { NotYet_("ImfImageState::rasterHash"); }

int ImfImageState::rasterHash(IgcXY dim, IgcPow2 levels) const
{
    return rasterHash(props().pixelType(), dim, levels);
}

int ImfImageState::rasterHash(IgcPow2 levels) const { return rasterHash(tileDim(1.0), levels); }

// ---- failures

bool ImfImageState::failed() const noexcept { return !exception().isNull(); }

IgcSmartPointer<IgcException> ImfImageState::exception() const noexcept
{
    IgcLocker<IgcMutex_Static__> hold(lock());
    return exception_;
}

void ImfImageState::notifyException(IgcSmartPointer<IgcException> e)
{
    IgcLocker<IgcMutex_Static__> hold(lock());
    if (exception_.isNull())
        exception_ = e;
}

void ImfImageState::catchException(IgcSmartPointer<IgcException> e)
{
    bool first = false;
    {
        IgcLocker<IgcMutex_Static__> hold(lock());
        if (exception_.isNull()) {
            exception_ = e;
            first = true;
        }
    }
    if (!first)
        return;
    // The id is that of the record; an unfrozen state has none yet.
    int const id = imp__ != nullptr ? imp__->id : 0;
    IgcException::Post(new ImfEx_StateFailed(id, IgcWhere::CreateRaw("ImfImageState", 297), e.get()));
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
    NotYet_("ImfImageState__Waiter_::run_");
}

void ImfImageState__Waiter_::catchException(IgcSmartPointer<IgcException> e) { IgcException::Post(e.get()); }

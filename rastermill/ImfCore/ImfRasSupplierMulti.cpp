#include "ImfCore/ImfRasSupplierMulti.h"

#include "Igc/IgcException.h"
#include "Igc/IgcNumeric.h"
#include "IgcMath/IgcMat3x2.h"
#include "IgcWork/IgcCacheable.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfRasSolid.h"
#include "ImfCore/ImfTile.h"
#include "ImfCore/ImfTileAddrSpatialList.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsCreateIndexed.h"
#include "Irs/IrsDebugColor.h"
#include "Irs/IrsSpec.h"
#include "IrsOp/IrsEdge.h"
#include "IrsOp/IrsOpAffine.h"
#include "IrsOp/IrsScaleTrilinear.h"

#include "ImfRasHandle_.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <typeinfo>

IGC_ALLOC_POOL_DEFINE(ImfRasSupplierMulti);

namespace {

using MultiLocker = IgcRWLockerTemplate<IgcRWLock_Static__>;

bool IsPow2Scale(double s) noexcept
{
    if (!(s > 0.0) || !std::isfinite(s))
        return false;
    int e = 0;
    return std::frexp(s, &e) == 0.5;
}

IgcRect ImageAt(ImfImageState const* s, double scale)
{
    return IgcRect(IgcXY(0, 0), s->props().dim(scale));
}

IgcRectArea AreaOf(IgcRect const& r) { return r.isEmpty() ? IgcRectArea() : IgcRectArea(r); }

ImfRasSupplier& AsRasSupplier(IgcWorkNode* n)
{
    ImfRasSupplier* const s = dynamic_cast<ImfRasSupplier*>(n);
    if (s == nullptr)
        throw std::bad_cast();
    return *s;
}

// A hard reference on an entry found in the hash (its multi lock held): a
// released entry comes back with count 1. Null while the entry's last
// release is still deciding its fate.
IgcSmartPointer<ImfRasSupplierMulti> L_Take(ImfRasSupplierMulti* m)
{
    if (!m->isDead()) {
        IgcSmartPointer<ImfRasSupplierMulti> p(m);
        if (p)
            return p;
    }
    if (!m->reviveHardRef_(nullptr))
        return nullptr;
    IgcSmartPointer<ImfRasSupplierMulti> p(m);
    m->delHardRef__();  // the revival's own reference; ours stays
    return p;
}

}  // namespace

// ---- key

ImfRasSupplierMultiKey::ImfRasSupplierMultiKey() : fillValue(IrsPixelValue::Clear) {}

unsigned int ImfRasSupplierMultiKey::hash() const
{
    // 32-bit arithmetic with wrap-around throughout.
    uint32_t const a = static_cast<uint32_t>(area.area());
    IgcRect const b = area.rect();
    uint32_t const r = area.isEmpty() ? 0u : (area.isRect() ? 1u : 0u);
    uint32_t h = a ^ (a << 5);
    h ^= static_cast<uint32_t>(b.mn().x);
    h ^= h << 5;
    h ^= static_cast<uint32_t>(b.mn().y);
    h ^= h << 5;
    h ^= static_cast<uint32_t>(edgeRepl) + r;
    h ^= h << 3;
    // A pixel value has no hash over index samples; equal keys still share
    // the type.
    h ^= fillValue.pixelType().isIndexed() ? uint32_t(fillValue.pixelTypeId()) : fillValue.hash();
    return h;
}

bool ImfRasSupplierMultiKey::operator==(ImfRasSupplierMultiKey const& o) const
{
    return scale == o.scale && edgeRepl == o.edgeRepl && fillValue == o.fillValue &&
           (area.body() == o.area.body() || area == o.area);
}

// ---- address

void ImfRasSupplierMultiAddr::state(ImfImageState const* s)
{
    state_ = const_cast<ImfImageState*>(s);
    if (s != nullptr && fillValue.pixelTypeId() == Irs::NoPixelTypeId)
        fillValue.pixelType(s->props().pixelType());
}

bool ImfRasSupplierMultiAddr::reduce()
{
    if (state_.get() == nullptr || !ImageAt(state_.get(), scale).includes(area.rect()))
        return false;
    edgeRepl = 0;
    return true;
}

IgcSmartPointer<ImfRasSupplierMulti> ImfRasSupplierMultiAddr::findCreate() const
{
    ImfImageState* const s = state_.get();
    if (s == nullptr || s->isDead())
        return nullptr;
    // Looked up as stored: an assembly reduces its own key, so an area inside
    // the image asked for with edgeRepl must find the one kept without it.
    ImfRasSupplierMultiAddr key(*this);
    key.reduce();
    ImageStateImp__::MultiShard& sh = s->imp_()->multiShard(key);

    for (;;) {
        bool busy = false;
        {
            MultiLocker locker(&sh.lock, this);
            locker.read();
            if (ImfRasSupplierMulti* const found = sh.multis.find(key)) {
                if (IgcSmartPointer<ImfRasSupplierMulti> p = L_Take(found))
                    return p;
                busy = true;
            }
        }
        if (!busy) {
            IgcSmartPointer<ImfRasSupplierMulti> candidate(new ImfRasSupplierMulti(key));
            {
                MultiLocker locker(&sh.lock, this);
                locker.write();
                if (s->isDead())
                    return nullptr;  // the hash has been killed; the candidate goes
                ImfRasSupplierMulti* const found = sh.multis.find(key);
                if (found == nullptr) {
                    candidate->selfGrab();
                    candidate->hashOut();
                    sh.multis.hashIn_(candidate.get());
                    return candidate;
                }
                if (IgcSmartPointer<ImfRasSupplierMulti> p = L_Take(found)) {
                    locker.release();
                    return p;  // the candidate is released after the lock
                }
            }
        }
        // An entry whose last release is deciding under the lock: it is
        // either kept (and revivable) or unhooked in a moment.
        std::this_thread::yield();
    }
}

// ---- assembly

ImfRasSupplierMulti::ImfRasSupplierMulti(ImfRasSupplierMultiAddr const& a) : ImfRasSupplierMultiAddr(a)
{
    reduce();
    markOnePassSingleUse();
}

ImfRasSupplierMulti::~ImfRasSupplierMulti() = default;

void ImfRasSupplierMulti::selfGrab()
{
    if (!selfPtr_)
        selfPtr_ = this;
}

void ImfRasSupplierMulti::selfDrop() { selfPtr_ = nullptr; }

IgcRect ImfRasSupplierMulti::imageRect_() const { return ImageAt(state(), scale); }

// ---- runs

int ImfRasSupplierMulti::run_(IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end)
{
    if (begin == end)
        return firstRun_();
    failedFromSuppliers(begin, end);
    if (IsPow2Scale(scale)) {
        processSrc(AsRasSupplier(begin->obj_).ras());
        return 0;
    }
    ImfRasSupplier& a = AsRasSupplier(begin->obj_);
    ++begin;
    ImfRasSupplier& b = AsRasSupplier(begin->obj_);
    IrsRasConst const ra = a.ras();
    IrsRasConst const rb = b.ras();
    // The finer level first.
    if (ra.scale() >= rb.scale())
        processSrc(ra, rb);
    else
        processSrc(rb, ra);
    return 0;
}

int ImfRasSupplierMulti::firstRun_() { return IsPow2Scale(scale) ? firstRunPow2_() : firstRunBlend_(); }

int ImfRasSupplierMulti::firstRunPow2_()
{
    ImfImageState* const s = state();
    IgcXY const step = s->tileDim_(scale);
    IgcRectArea cells = area;
    cells.scaleInv(step);
    ImfTileAddrSpatialList spatial(s->props().order());
    spatial.add(cells, step, scale);
    spatial.sort();

    ImfTileAddr a(s);
    a.pixelType(IrsPixelType());
    a.encoding(ImfTileAddr::EncodingNone);
    IgcWorkSupplierList list;
    while (ImfTileAddrSpatialList::Node* const n = spatial.first()) {
        a.spatial(n->value);
        spatial.removeNode(n);
        if (a.isOutside())
            continue;
        if (IgcSmartPointer<ImfTile> const t = a.findCreate())
            list.add(t.get());
    }
    if (!list.isEmpty())
        attachSerialList(list);
    else
        dstInit(false);
    return 0;
}

int ImfRasSupplierMulti::firstRunBlend_()
{
    ImfImageState* const s = state();
    IgcRect const b = area.rect();
    int const n = static_cast<int>(std::ceil(IgcLog2(scale)));
    double const u = std::pow(2.0, n);
    double const w = scale / u;
    IgcMat3x2 m1;
    m1.scale(w, w);
    IgcMat3x2 m2;
    m2.scale(2.0 * w, 2.0 * w);
    IgcRect const p1 = IrsOpAffinePreimageBounds(Irs::Bilinear, b, m1);
    IgcRect const p2 = IrsOpAffinePreimageBounds(Irs::Bilinear, b, m2);

    ImfRasSupplierSpec fine;
    fine.scale = u;
    fine.area = AreaOf(p1);
    fine.pixelType = fillValue.pixelTypeId();
    fine.fillValue = fillValue;
    fine.singleRaster = 1;
    fine.alignedTiles = 1;
    fine.edgeRepl = imageRect_().includes(b) ? 1 : 0;
    ImfRasSupplierSpec coarse = fine;
    coarse.scale = u * 0.5;
    coarse.area = AreaOf(p2);

    IgcWorkSupplierList list;
    s->getRasSuppliers_(list, fine);
    s->getRasSuppliers_(list, coarse);
    attachBatchList(list);
    return 0;
}

// ---- the steps

void ImfRasSupplierMulti::processSrc(IrsRasConst const& src)
{
    // Index numbers are taken as they are, under the tiles' colour map; the
    // outside is the fill's index (a colour has none without the map).
    if (fillValue.pixelType().isIndexed() && src.bufRawConst() != nullptr &&
        src.bufRawConst()->pixelType() == fillValue.pixelType()) {
        if (!ras__.hasBuf()) {
            IrsSpec const spec(fillValue.pixelType(), area.rect(), scale);
            // A tile made in the graph holds the samples without the map.
            IrsRasConst const cm = src.cmap();
            ras__ = cm.hasBuf() ? IrsCreateIndexed(spec, cm, rasAllocator()) : IrsCreateStandard(spec, rasAllocator());
            hasRasHint_.store(true, std::memory_order_relaxed);
            ras__.fill(ras__.rect(), fillValue.color());
        }
        // An indexed store has no alpha plane.
        ras__.copyFromRaw_noAlpha_(src, false);
        return;
    }
    IrsBuf const* const sb = src.bufRawConst();
    bool const srcAlpha = sb != nullptr && sb->hasAlpha();
    if (!ras__.hasBuf()) {
        if (sb != nullptr && IrsBuf::IsRaster(sb->valueCase()))
            dstInitRaster(srcAlpha);
        else
            dstInit(srcAlpha);
    }
    try {
        if (!srcAlpha || fillValue.hasZeroAlpha())
            ras__.convertFrom(src, Irs::DitherNearest);
        else if (sb->pixelType() == ras__.bufRawConst()->pixelType())
            ras__.copyFrom(src);
        else
            ras__.copyFrom(convertSrc(src));
    } catch (...) {
        fillHeldBack_();
        throw;
    }
    wrote_(src.rect());
}

void ImfRasSupplierMulti::processSrc(IrsRasConst const& finer, IrsRasConst const& coarser)
{
    if (!ras__.hasBuf()) {
        bool const alpha = (finer.bufRawConst() != nullptr && finer.bufRawConst()->hasAlpha()) ||
                           (coarser.bufRawConst() != nullptr && coarser.bufRawConst()->hasAlpha());
        // The blend writes every pixel of the destination.
        dstInitRaster(alpha);
    }
    try {
        IrsScaleTrilinear(ras__, finer, coarser);
    } catch (...) {
        fillHeldBack_();
        throw;
    }
    wrote_(ras__.rect());
}

IrsRasConst ImfRasSupplierMulti::convertSrc(IrsRasConst const& src) const
{
    IrsPixelType const dstType = ras__.bufRawConst()->pixelType();
    if (src.bufRawConst()->pixelType() == dstType)
        return src;
    IgcRect r = ras__.rect();
    r.intersect1D(src.rect(), IgcCoordIndex_X).intersect1D(src.rect(), IgcCoordIndex_Y);
    if (!src.rect().includes(r))
        ImfCore::ThrowLogicError("Illegal rect", IgcWhere::CreateRaw("IrsRasConst_il", 43));
    IgcRect const inBuf = IgcRect::FromCorners(r.mn() + src.offset(), r.mx() + src.offset());
    IgcSmartPointer<IrsBuf> const clone = src.bufRawConst()->clone(IrsSpec(dstType, inBuf, 1.0));
    return ImfRasHandle_(IgcSmartPointerConst<IrsBuf>(clone), r, -r.mn(), src.scale());
}

void ImfRasSupplierMulti::dstInit(bool alpha) { dstInit_(alpha, false); }

void ImfRasSupplierMulti::dstInitRaster(bool alpha) { dstInit_(alpha, true); }

void ImfRasSupplierMulti::dstInit_(bool alpha, bool raster)
{
    IgcRect const image = imageRect_();
    IgcRectArea outside = area;
    if (!image.isEmpty())
        outside -= image;
    dstAdjust(alpha);
    IgcRect const d = ras__.rect();
    if (raster && !d.isEmpty() && !ras__.bufRawConst()->isRaster()) {
        // Made a raster while it holds nothing, which allocates without
        // spreading the value; the value is kept for the pixels that
        // neither the outside fill nor any source writes.
        ras__.bufRawConst()->get(IgcUnitSquare(0, 0), heldValue_);
        ras__.rasterize();
        heldArea_ = IgcRectArea(d);
        heldArea_ -= outside;
        fillHeld_ = true;
    }
    if (!outside.isEmpty()) {
        IrsRasConst const solid = ImfRasSolidAddr(fillValue, 1.0, ImfRasSupplierSolid::SharedRect()).findCreate();
        ras__.convertFrom(outside, solid);
    }
}

void ImfRasSupplierMulti::wrote_(IgcRect const& r)
{
    if (fillHeld_ && !heldArea_.isEmpty())
        heldArea_ -= r;
}

void ImfRasSupplierMulti::fillHeldBack_()
{
    if (!fillHeld_)
        return;
    fillHeld_ = false;
    IgcRectArea const rest = std::move(heldArea_);
    heldArea_ = IgcRectArea();
    if (!ras__.hasBuf())
        return;
    for (IgcRect const& r : rest)
        ras__.fill(r, heldValue_);
}

void ImfRasSupplierMulti::dstAdjust(bool)
{
    if (ras__.hasBuf())
        return;
    // The allocator goes in with the spec, so the first raster the store
    // makes is already charged to this assembly.
    ras__ = IrsCreateStandard(IrsSpec(fillValue.pixelType(), area.rect(), scale), rasAllocator());
    hasRasHint_.store(true, std::memory_order_relaxed);
}

void ImfRasSupplierMulti::finalEdgeRepl()
{
    if (!edgeRepl || !ras__.hasBuf())
        return;
    IgcXY const wh = state()->props().dim(scale);
    int32_t const W = wh.x;
    int32_t const H = wh.y;
    IgcRect const d = ras__.rect();
    IgcRect k = d;
    IgcRect const image(IgcXY(0, 0), wh);
    k.intersect1D(image, IgcCoordIndex_X).intersect1D(image, IgcCoordIndex_Y);
    if (d == k || k.isEmpty())
        return;

    auto cut = [&](IgcRect r) {
        r.intersect1D(d, IgcCoordIndex_X).intersect1D(d, IgcCoordIndex_Y);
        return r;
    };
    IgcRect const left = cut(IgcRect(IgcXY(0, d.mn().y), IgcXY(1, d.mx().y)));
    IgcRect const top = cut(IgcRect(IgcXY(d.mn().x, 0), IgcXY(d.mx().x, 1)));
    IgcRect const right = cut(IgcRect(IgcXY(W - 1, d.mn().y), IgcXY(W, d.mx().y)));
    IgcRect const bottom = cut(IgcRect(IgcXY(d.mn().x, H - 1), IgcXY(d.mx().x, H)));
    // Columns over the whole height first, then rows over the whole width:
    // every outside corner ends with the image's corner pixel.
    if (d.mn().x < 0 && !left.isEmpty())
        IrsReplicateStripVert(ras__, left, d.mn().x);
    if (d.mn().y < 0 && !top.isEmpty())
        IrsReplicateStripHorz(ras__, top, d.mn().y);
    if (d.mx().x - int64_t{W} > 0 && !right.isEmpty())
        IrsReplicateStripVert(ras__, right, static_cast<int>(d.mx().x - int64_t{W}));
    if (d.mx().y - int64_t{H} > 0 && !bottom.isEmpty())
        IrsReplicateStripHorz(ras__, bottom, static_cast<int>(d.mx().y - int64_t{H}));
}

IrsRasConst ImfRasSupplierMulti::garbageSrc() const
{
    return IrsCreateSolidReadOnly(static_cast<IrsPixelValue const&>(UndefinedFillCol__), area.rect(), 1.0);
}

int ImfRasSupplierMulti::worstCaseSize() const
{
    if (worstCase_ != 0)
        return worstCase_;
    IrsPixelType const t = fillValue.pixelType();
    int const bits = Irs::BitsOf(t.id());
    int const n = std::max(1, t.numComps());
    int const q = ((bits + 7) / 8 * 8) / n;
    int64_t const bytesPerPixel = (int64_t{q} * (n + 1) + 7) / 8;
    IgcRect const b = area.rect();
    // Held at the largest estimate an int can report; each factor is checked
    // against what is left of it, as the sides of a rect of the whole plane
    // times the bytes pass 2^63.
    int64_t const cap = std::numeric_limits<int32_t>::max();
    int64_t bytes = 1;
    for (int64_t const f : {b.width(), b.height(), bytesPerPixel}) {
        if (f <= 0) {
            bytes = 0;
            break;
        }
        if (bytes > cap / f) {
            bytes = cap;
            break;
        }
        bytes *= f;
    }
    worstCase_ = static_cast<int32_t>(std::min<int64_t>(bytes, cap));
    return worstCase_;
}

void ImfRasSupplierMulti::notifyDone()
{
    fillHeldBack_();
    finalEdgeRepl();
}

// ---- failures

void ImfRasSupplierMulti::catchException(IgcSmartPointer<IgcException> e)
{
    if (ImfImageState* const s = state())
        s->catchException(e);
}

void ImfRasSupplierMulti::notifyException_(IgcSmartPointer<IgcException> e, FailType)
{
    if (ImfImageState* const s = state())
        s->notifyException(e);
}

// ---- clean-up and release

void ImfRasSupplierMulti::L_cleanup()
{
    if (ras__.hasBuf()) {
        ras__ = IrsRas();
        hasRasHint_.store(false, std::memory_order_relaxed);
    }
    fillHeld_ = false;
    heldArea_ = IgcRectArea();
    clearFailedFrom();
    L_maybeDestroy();
}

void ImfRasSupplierMulti::L_maybeDestroy()
{
    // A raster keeps a released assembly cached for revival from its hash.
    // Out of the hash (its state went while it was held, and it made its
    // raster afterwards) nothing can find it again: it ends with its last
    // user, or its self-hold would keep it for ever.
    if (isDead() && (!ras__.hasBuf() || !L_isHooked()))
        destroy();
}

void ImfRasSupplierMulti::destroy()
{
    // Runs with the state's multiLock held.
    if (destroyed_)
        return;
    destroyed_ = 1;
    hashOut();
    ImfRasSupplier::destroy();
    selfDrop();
}

void ImfRasSupplierMulti::cleanup_()
{
    // The state's memory (and with it the lock) outlives the locker, even if
    // this assembly's last soft reference goes inside.
    IgcSoftPointer<ImfImageState> const s(state());
    MultiLocker locker(&s->imp_()->multiLockOf(*this), this);
    locker.write();
    L_cleanup();
}

void ImfRasSupplierMulti::drop_()
{
    int64_t kept = 0;
    {
        IgcSoftPointer<ImfImageState> const s(state());
        MultiLocker locker(&s->imp_()->multiLockOf(*this), this);
        locker.write();
        L_maybeDestroy();
        if (!destroyed_ && ras__.hasBuf() && onePass())
            kept = int64_t{sizeof(ImfRasSupplierMulti)} + ras__.bufRawConst()->heldBytes();
    }
    // After the lock: a one-pass assembly may be purged from here.
    if (kept > 0)
        X_releasedCached(kept);
}

void ImfRasSupplierMulti::die_()
{
    // The state's teardown reaches assemblies still computing: a running one
    // keeps its raster, which its run goes on writing, and so does one a
    // consumer has stuck and reads (its end, or a later purge, drops it;
    // a consumer holds a reference, so a released one goes now). Decided and
    // cleared under the node's state lock, under which a run starts, with a
    // stick gate up, which keeps a consumer's stick out, so neither begins
    // half-way through. One whose run
    // failed stays Running with its failure recorded, its run over.
    IrsRas gone;
    {
        StateLocker hold(*this);
        StickGate gate(*this);
        if ((L_isRunning() && !disabled()) || (!isDead() && stickyCount() > 0))
            return;
        gone = ras__;
        ras__ = IrsRas();
        hasRasHint_.store(false, std::memory_order_relaxed);
        fillHeld_ = false;
        heldArea_ = IgcRectArea();
    }
    gone = IrsRas();
    L_maybeDestroy();
}

#include "ImfCore/ImfTile.h"

#include "Igc/IgcException.h"
#include "Igc/IgcLogEvent.h"
#include "IgcMath/IgcMat3x2.h"
#include "IgcMath/IgcPow2.h"
#include "IgcMath/IgcRectArea.h"
#include "IrsOp/IrsOpAffine.h"
#include "IrsOp/IrsScale.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfException.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfImageState.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsBufSolid.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsDebugColor.h"
#include "Irs/IrsDerive.h"

#include <cxxabi.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <typeinfo>

std::atomic<int> Imf_DebugForceSolidTiles{0};
std::atomic<int> Imf_DebugTileOutlineOn{0};

IGC_ALLOC_POOL_DEFINE(ImfTile);

namespace {
std::atomic<ImfTile_JpegCodec const*> JpegCodec_{nullptr};

// Lazy rasters made for consumers of a tile done without one.
constinit IgcMutex_Static__ LazyRasLock_;

// The scaling-with-conversion notice is logged once per process.
constinit IgcMutex_Static__ ScaleConvertLogLock_;
bool ScaleConvertLogged_ = false;  // under ScaleConvertLogLock_

ImfImageState& StateOf_(ImfTile const& t)
{
    return *t.state();
}

// The tile owns its raster and writes it only before freezing it; a supply
// it takes over (shared, read-only to its supplier) becomes its raster.
void Take_(IrsRas& dst, IrsRasConst const& src)
{
    static_cast<IrsRasConst&>(dst) = src;
}

IgcRect ScaledOut_(IgcRect const& r, double q)
{
    return IgcRect::FromCorners(
        IgcXY(static_cast<int32_t>(std::floor(r.mn().x * q)), static_cast<int32_t>(std::floor(r.mn().y * q))),
        IgcXY(static_cast<int32_t>(std::ceil(r.mx().x * q)), static_cast<int32_t>(std::ceil(r.mx().y * q))));
}

// The tile lock of the tile's state; a detached tile, or one of a state
// not frozen, has none (and no hash to be revived from).
IgcRWLock_Static__ const* TileLock_(ImfTile const& t)
{
    return t.state() == nullptr || !t.state()->isFrozen() ? nullptr : &t.stateImp()->tileLockOf(t);
}

// The raster supplier of a supplier entry; a dead entry (no node) is no
// raster supplier either.
ImfRasSupplier& SupplierOf_(IgcWorkSupplierNode const& e)
{
    if (e.obj_ == nullptr)
        throw std::bad_cast();
    return dynamic_cast<ImfRasSupplier&>(*e.obj_);
}

// A whole-factor reduction of src into dst. Index numbers are not values:
// an indexed tile takes the first sample of each block, never a mean.
void ScaleDown_(IrsRas& dst, IrsRasConst const& src, int k)
{
    if (src.bufRawConst() != nullptr && src.bufRawConst()->pixelType().isIndexed())
        dst.scaleDownFromSpecial(src, k);
    else
        dst.scaleDownFrom(src, k);
}

// src into dst, converted with the nearest value; index samples of one
// type go across as they are (matching them against a colour map would
// need one, and could pick another entry of the same colour).
void ConvertIn_(IrsRas& dst, IrsRasConst const& src)
{
    IrsBuf const* const sb = src.bufRawConst();
    if (sb != nullptr && sb->pixelType().isIndexed() && sb->pixelType() == dst.bufRawConst()->pixelType())
        dst.copyFromRaw_noAlpha_(src, false);  // an indexed store has no alpha plane
    else
        dst.convertFrom(src, Irs::DitherNearest);
}

bool IsPow2_(double s)
{
    int n = 0;
    return IgcIsPow2Portable_(s, n);
}

// The tile dimension of `from` at s: its own tiling at a power of two, else
// the whole image as one tile.
IgcXY StateTileDim_(ImfImageState const* from, double s)
{
    return IsPow2_(s) ? from->tileDim_(s) : from->props().dim(s);
}

bool EncodingFits_(int have, int want)
{
    return have == ImfTileAddr::EncodingUnspecified
           || (have == ImfTileAddr::EncodingJpeg_Unspecified && want >= ImfTileAddr::EncodingJpeg_First
               && want <= ImfTileAddr::EncodingJpeg_Last)
           || have == want;
}
}  // namespace

// ---- hash entry

ImfTile_::~ImfTile_() {}
void ImfTile_::die_() {}

IgcSoftPointer<ImfTile> ImfTile_::tile_() const
{
    // Only a tile is a plain entry; secondary entries answer for themselves.
    return static_cast<ImfTile*>(const_cast<ImfTile_*>(this));
}

void ImfTile_::X_lru(IgcRWLockerTemplate<IgcRWLock_Static__>&) {}

ImfTile_ResultHolder::~ImfTile_ResultHolder() = default;

// ---- construction

ImfTile::ImfTile(ImfTileAddr const& a) : ImfTile_(a)
{
    // A detached tile (an address without state) is in no hash and asks no
    // state; only tests make one.
    if (state() == nullptr)
        return;
    if (StateOf_(*this).scaleHandling(a.scale()) == ImfImageState::TileUnavailable)
        throw new ImfEx_TileUnavailable(IgcWhere::CreateRaw("ImfTile", 109));
    needsBackground_ = StateOf_(*this).tileNeedsBackground(*this) ? 1 : 0;
}

ImfTile::~ImfTile() {}

uint64_t ImfTile::onePassKey() const noexcept
{
    auto mix = [](uint64_t h, uint64_t v) noexcept {
        h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        return h * 0xBF58476D1CE4E5B9ull;
    };
    ImfTileAddrSpatial const& sp = spatial();
    uint64_t h = reinterpret_cast<uintptr_t>(state());
    h = mix(h, std::bit_cast<uint64_t>(sp.scale()));
    h = mix(h, (static_cast<uint64_t>(static_cast<uint32_t>(sp.xy().x)) << 32) | static_cast<uint32_t>(sp.xy().y));
    h = mix(h, (static_cast<uint64_t>(static_cast<uint32_t>(sp.dim().x)) << 32) | static_cast<uint32_t>(sp.dim().y));
    h = mix(h, (static_cast<uint64_t>(pixelType().id()) << 8) | static_cast<uint64_t>(encoding()));
    return h | 1;  // never 0: every tile has an address
}

bool ImfTile::scaleIsPow2() const noexcept
{
    return IsPow2_(scale());
}

IgcRect ImfTile::rect() const
{
    return spatial().rect();
}

IgcRect ImfTile::rectFullScale() const
{
    return spatial().rectFullScale();
}

IrsSpec ImfTile::rasSpec() const
{
    return IrsSpec(pixelType(), rasRect(), scale());
}

void ImfTile::selfGrab()
{
    selfPtr_ = this;
}

void ImfTile::selfDrop()
{
    selfPtr_ = nullptr;
}

// ---- raster

namespace {

// What a new raster starts as: zero samples (index 0 for index samples) and
// opaque alpha where the store has an alpha plane.
void FillFresh(IrsRas const& r, bool alphaAlways)
{
    IrsPixelType const t = r.bufRawConst()->pixelType();
    IrsBufSolid zero;
    if (t.isIndexed())
        zero.setInt(t.datatype(), 0, 0, 0, 0, 0);
    else
        zero.setZero(t.map());
    r.fill(r.rect(), zero);
    if (alphaAlways || r.bufRawConst()->alphaEnabled()) {
        IrsBufSolid1 one;
        one.setOne(t.alphaMap());
        IgcRect const& rr = r.rect();
        r.buf()->alphaFill(IgcRect::FromCorners(rr.mn() + r.offset(), rr.mx() + r.offset()), one);
    }
}

}  // namespace

IrsRas& ImfTile::ras(IrsSpec const& s)
{
    if (ras__.hasBuf())
        return ras__;
    // A standard store covering exactly s's rect, accounted to the tile.
    IrsRas const r = IrsCreateStandard(s, allocator_());
    FillFresh(r, true);
    setRas_(r);
    return ras__;
}

IrsRas& ImfTile::rasToOverwrite(bool alpha)
{
    if (ras__.hasBuf()) {
        if (alpha)
            rasAlpha(true);
        return ras__;
    }
    IrsSpec const s = rasSpec();
    // Packed samples share their rows' last bytes with bits no run writes.
    IgcDataTypeId const d = s.pixelType().datatype();
    if (d == IgcDtBit1Id || d == IgcDtBit2Id || d == IgcDtBit4Id) {
        if (alpha)
            rasAlpha(true);
        return ras(s);
    }
    // Without the zero fill a standard store that becomes a raster is not
    // cleared first; the opaque alpha of ras_()'s store is a constant and
    // costs nothing.
    IrsRas const r = alpha ? IrsCreateNormal(s, true, false, allocator_()) : IrsCreateStandard(s, allocator_());
    if (!alpha) {
        IrsBufSolid1 one;
        one.setOne(s.pixelType().alphaMap());
        IgcRect const& rr = r.rect();
        r.buf()->alphaFill(IgcRect::FromCorners(rr.mn() + r.offset(), rr.mx() + r.offset()), one);
    }
    setRas_(r);
    return ras__;
}

void ImfTile::rasRefill()
{
    if (ras__.hasBuf())
        FillFresh(ras__, false);
}

void ImfTile::ras(IrsRas const& r)
{
    setRas_(r);
}

void ImfTile::rasBorrowed(IrsRas const& r)
{
    setRas_(r);
    borrowedStore_ = ras__.hasBuf();
}

IrsRasConst ImfTile::ras_() const
{
    // Consumers of a done tile read its raster at once; only a tile done
    // without raster makes one here, and two consumers may come together.
    if (ras__.hasBuf())
        return ras__;
    IgcMutexLocker hold(LazyRasLock_);
    return const_cast<ImfTile*>(this)->ras(rasSpec());
}

void ImfTile::rasAlpha(bool alpha)
{
    if (ras__.hasBuf()) {
        ras__.mutateAlphaEnabled(alpha);
        return;
    }
    IrsRas const r = IrsCreateNormal(rasSpec(), alpha, false, allocator_());
    FillFresh(r, false);
    setRas_(r);
}

bool ImfTile::hasPurgeableMem() const
{
    // The graph asks from under the node's own state lock, which may not wait
    // for the tile lock the raster is cleared under: it reads the mirror.
    return hasRasHint_.load(std::memory_order_relaxed);
}

void ImfTile::setRas_(IrsRas const& r)
{
    ras__ = r;
    hasRasHint_.store(ras__.hasBuf(), std::memory_order_relaxed);
    borrowedStore_ = false;
}

int ImfTile::worstCaseSize() const
{
    // In 64 bits: a whole-image tile between levels can exceed 32 bits,
    // which the cache's estimate then reads as the largest size.
    // Each factor is checked against what is left of the cap, as the
    // product of a huge dimension's sides and the bytes passes 2^63.
    IgcXY const d = dim();
    int64_t const cap = int64_t{INT_MAX} * 2 / 3 + 1;
    int64_t size = 1;
    for (int64_t const f : {int64_t{d.x}, int64_t{d.y}, int64_t{pixelType().bytes()}}) {
        if (f <= 0)
            return 0;
        if (size > cap / f)
            return INT_MAX;
        size *= f;
    }
    size = size * 3 / 2;
    return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

int ImfTile::workHash_() const
{
    return static_cast<int>(spatial().hash());
}

// ---- delivery

void ImfTile::deliverResult(IrsRas const& r)
{
    IgcSmartPointer<ImfTile_ResultHolder> h(new ImfTile_ResultHolder(r));
    IgcWorkNode::deliverResult(h.get());
}

void ImfTile::deliverResult_(IgcWorkResultHolder* h)
{
    ImfTile_ResultHolder& holder = dynamic_cast<ImfTile_ResultHolder&>(*h);
    setRas_(holder.ras);
    isConverting_ = 0;
    hasBackground_ = 1;
}

// ---- supply

void ImfTile::getSupplySpec(ImfRasSupplierSpec& spec, ImfImageState const* from) const
{
    double const s = scale();
    IgcXY const d = StateTileDim_(from, s);
    double sp = s;
    if (dim() == d && pixelType() == from->renderPixelType() && from == state()) {
        switch (from->scaleHandling(s)) {
        case ImfImageState::TileDownsample:
            sp = std::pow(2.0, IgcPow2().n(static_cast<int>(std::floor(std::log2(2.0 * s)))).n());
            break;
        case ImfImageState::TileUpsample:
            sp = 1.0;
            break;
        default:
            break;
        }
    }
    getSupplySpec_(spec, from, sp);
}

void ImfTile::getSupplySpec_(ImfRasSupplierSpec& spec, ImfImageState const* from, double sp) const
{
    IrsPixelType const render = from->renderPixelType();
    spec.pixelType = render.id();
    spec.singleRaster = 0;
    spec.alignedTiles = 0;
    spec.scale = sp;
    IgcRect const r = rasRect();
    double const q = sp / scale();
    IgcRect w;
    if (q == 1.0) {
        IgcXY const d = StateTileDim_(from, sp);
        if (!(dim() == d))
            spec.tileDim = d;
        w = r;
        if (pixelType() == render && dim() == d) {
            spec.singleRaster = 1;
            spec.alignedTiles = 1;
            spec.encoding = from->tileEncoding_(sp);
        }
    } else if (q > 1.0 && q < 2.0) {
        spec.singleRaster = 1;
        w = ScaledOut_(r, q);
    } else if (q == 2.0) {
        w = IgcRect::FromCorners(IgcXY(r.mn().x * 2, r.mn().y * 2), IgcXY(r.mx().x * 2, r.mx().y * 2));
        spec.edgeRepl = 1;
        spec.halving = 1;
    } else {
        w = ScaledOut_(r, q);
    }
    spec.area = w.width() <= 0 || w.height() <= 0 ? IgcRectArea() : IgcRectArea(w);
}

void ImfTile::autoSupplyList(IgcWorkSupplierList& list, ImfRasSupplierSpec const& spec, ImfImageState const* from)
{
    from->getRasSuppliers_(list, spec);
}

void ImfTile::autoSupplyAttach(IgcWorkSupplierList& list)
{
    attachSerialList(list);
}

void ImfTile::autoSupplyAttach(ImfRasSupplierSpec const& spec, ImfImageState const* from)
{
    IgcWorkSupplierList list;
    autoSupplyList(list, spec, from);
    attachSerialList(list);
}

void ImfTile::autoSupplyConvert(IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end)
{
    if (begin == end)
        return;
    ImfRasSupplier& first = SupplierOf_(*begin);
    IrsRasConst const r = first.ras();
    if (!r.hasBuf())
        return;
    int n = 0;
    for (IgcWorkSupplierList__::Iter i = begin; i != end; ++i)
        ++n;
    bool const ptDiff = !(pixelType() == r.bufRawConst()->pixelType());
    bool const scaleDiff = scale() != r.scale();

    if (ptDiff && scaleDiff) {
        IgcMutexLocker hold(ScaleConvertLogLock_);
        if (!ScaleConvertLogged_) {
            ScaleConvertLogged_ = true;
            if (IgcLogEvent::LevelDirect.load(std::memory_order_relaxed) > 0)
                IgcLogEvent::LogOne_("ImfTile: scaling and pixel conversion at once is not recommended or optimized!",
                                     IgcWhere::CreateRaw("ImfTile", 650), 1);
        }
    }

    // An encoded supply that is exactly this tile is shared, not copied.
    if (n == 1 && runsRemaining() == 0 && r.bufRawConst()->isEncoded() && r.rect() == rasRect()) {
        Take_(ras__, r);
        hasRasHint_.store(true, std::memory_order_relaxed);
        ImfTile const* st = dynamic_cast<ImfTile const*>(&first);
        if (st != nullptr && EncodingFits_(st->encoding(), encoding()))
            return;
        if (ras__.bufRawConst()->isEncoded())
            setRas_(IrsCreateDecode(ras__, allocator_()));
        return;
    }

    if (scaleDiff) {
        if (ptDiff) {
            // Rescaled in the supply's type, so the scaling does not convert.
            ras(rasSpec()).matchPixelTypeInPlace(r.bufRawConst()->pixelType(), nullptr, nullptr);
        }
        double const q = r.scale() / scale();
        if (q > 1.0 && q < 2.0) {
            IgcRect const full = ScaledOut_(r.rect(), 1.0 / r.scale());
            IgcRect const image(IgcXY(0, 0), StateOf_(*this).props().dim());
            if (full.includes(image))
                IrsScale(ras(rasSpec()), r, true);
            else
                IrsAffine(ras(rasSpec()), Irs::Lanczos2, IgcMat3x2(1.0 / q, 0, 0, 1.0 / q, 0, 0), r);
        } else if (q == 2.0) {
            for (IgcWorkSupplierList__::Iter i = begin; i != end; ++i)
                ScaleDown_(ras(rasSpec()), SupplierOf_(*i).ras(), 2);
        } else if (q > 2.0) {
            // 1/q truncates to 0 here: reduce by a whole q, else resample.
            double const k = std::floor(q);
            if (k == q && k <= 0x7fffffff) {
                for (IgcWorkSupplierList__::Iter i = begin; i != end; ++i)
                    ScaleDown_(ras(rasSpec()), SupplierOf_(*i).ras(), static_cast<int>(k));
            } else {
                IrsAffine(ras(rasSpec()), Irs::Lanczos2, IgcMat3x2(1.0 / q, 0, 0, 1.0 / q, 0, 0), r);
            }
        } else {
            int const k = static_cast<int>(1.0 / q);
            for (IgcWorkSupplierList__::Iter i = begin; i != end; ++i)
                ras(rasSpec()).scaleUpFrom(SupplierOf_(*i).ras(), k);
        }
        if (ptDiff)
            ras__.matchPixelTypeInPlace(pixelType(), nullptr, nullptr);
        return;
    }

    // One supply of the tile's type, constant or with all its pixels in
    // memory, over the whole tile is copied into every sample (the copy reads
    // nothing of the tile): a new raster need not be cleared first.
    IrsBuf const& sb = *r.bufRawConst();
    IgcRect const need = rasRect();
    if (n == 1 && !ras__.hasBuf() && sb.pixelType() == pixelType() && r.rect().includes(need) &&
        (sb.isSolid() ||
         (sb.isRaster() && sb.rdim().includes(IgcRect::FromCorners(need.mn() + r.offset(), need.mx() + r.offset()))))) {
        IrsRas& t = rasToOverwrite(false);
        try {
            ConvertIn_(t, r);
        } catch (...) {
            rasRefill();
            throw;
        }
        return;
    }
    for (IgcWorkSupplierList__::Iter i = begin; i != end; ++i)
        ConvertIn_(ras(rasSpec()), SupplierOf_(*i).ras());
}

// ---- work-node hooks

int ImfTile::run_(IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end)
{
    if (Imf_DebugForceSolidTiles.load(std::memory_order_relaxed) != 0) {
        ras(rasSpec());
        return 0;
    }
    // Pixels made from a supply that shows a failure show it too.
    failedFromSuppliers(begin, end);
    ImfImageState& st = StateOf_(*this);
    bool const zombie = stateIsZombie();
    if (zombie || st.failed()) {
        if (!zombie)
            failedFrom(st.exception());
        if (pixelType().isMatte())
            return 0;
        ras(rasSpec()).fill(zombie ? static_cast<IrsPixelValue const&>(ZombieFillCol__)
                                   : static_cast<IrsPixelValue const&>(FailedFillCol__));
        return 0;
    }
    if (!isPrimary()) {
        if (isConverting_) {
            autoSupplyConvert(begin, end);
            if (runsRemaining() == 0)
                isConverting_ = 0;
            return 0;
        }
        ImfRasSupplierSpec spec;
        getSupplySpec(spec, &st);
        IgcWorkSupplierList list;
        autoSupplyList(list, spec, &st);
        // With nothing to convert the tile is done as it is, not converting.
        isConverting_ = list.isEmpty() ? 0 : 1;
        attachSerialList(list);
        return 0;
    }
    if (needsBackground_ && !hasBackground_) {
        if (begin == end) {
            ImfImageState const* p = st.predStateRaw();
            ImfRasSupplierSpec spec;
            getSupplySpec(spec, p);
            IgcWorkSupplierList list;
            autoSupplyList(list, spec, p);
            attachSerialList(list);
        } else {
            autoSupplyConvert(begin, end);
        }
        if (runsRemaining() != 0 || begin == end)
            return 0;
        hasBackground_ = 1;
        ++begin;
    }
    return st.tileRun(*this, begin, end);
}

void ImfTile::notifyDone()
{
    tileFinalize();
    StateOf_(*this).tileNotifyDone(*this);
}

void ImfTile::ensureDecoded()
{
    if (ras__.hasBuf() && ras__.bufRawConst()->isEncoded())
        setRas_(IrsCreateDecode(ras__, allocator_()));
}

void ImfTile::ensureRect_()
{
    IgcRect const r = rasRect();
    if (ras__.rect() == r)
        return;
    // An encoded stream larger than the tile (a JPEG tile crossing the
    // image's edge) is cut by its handle: decoding here would have the
    // encoded tile encoded again, a second loss at another subsampling.
    if (ras__.hasBuf() && ras__.bufRawConst()->isEncoded() && ras__.rect().includes(r)) {
        IrsRas cut = ras__;
        cut.rect(r);
        setRas_(cut);
        return;
    }
    ensureDecoded();
    IrsRas const old = ras__;
    setRas_(IrsRas());
    ras(IrsSpec(pixelType(), r, scale())).convertFrom(old, Irs::DitherNearest);
}

void ImfTile::ensurePixelType()
{
    if (!ras__.hasBuf() || ras__.bufRawConst()->pixelType() == pixelType())
        return;
    ensureDecoded();
    if (!(ras__.bufRawConst()->pixelType() == pixelType()))
        ras__.matchPixelTypeInPlace(pixelType(), nullptr, nullptr);
}

void ImfTile::ensureEncoded()
{
    int const e = encoding();
    if (!ras__.hasBuf() || e == EncodingNone || e == EncodingUnspecified)
        return;
    ImfTile_JpegCodec const* codec = JpegCodec();
    if (codec == nullptr)
        ImfCore::ThrowUnsupported("JPEG tile encoding without a JPEG codec", IGC_WHERE);
    if (e == EncodingJpeg_Unspecified && codec->isJpeg(ras__))
        return;
    int const quality = e == EncodingJpeg_Unspecified ? 75 : e - 100;
    // The encoder reads pixels: a store encoded otherwise is decoded first.
    ensureDecoded();
    setRas_(codec->encode(ras__, quality, allocator_()));
}

void ImfTile::tileFinalize()
{
    if (!ras__.hasBuf())
        return;
    if (encoding() == EncodingNone)
        ensureDecoded();
    ensureRect_();
    ensurePixelType();
    if (Imf_DebugTileOutlineOn.load(std::memory_order_relaxed) != 0)
        test_debugOutline(isPrimary() ? static_cast<IrsPixelValue const&>(TileOutlineCol__)
                                      : static_cast<IrsPixelValue const&>(LeafOutlineCol__));
    ensureEncoded();
    ras__.buf()->freeze();
}

void ImfTile::test_debugOutline(IrsPixelValue const& colour)
{
    if (!ras__.hasBuf() || ras__.bufRawConst()->pixelType().isMatte() || ras__.bufRawConst()->isEncoded())
        return;
    IgcRect const& r = ras__.rect();
    if (r.isEmpty())
        return;
    IrsRas const solid = IrsCreateSolid(colour, r, ras__.scale());
    IgcXY const a = r.mn();
    IgcXY const b = r.mx();
    IgcRect const edges[4] = {
        IgcRect::FromCorners(a, IgcXY(b.x, a.y + 1)),
        IgcRect::FromCorners(IgcXY(a.x, b.y - 1), b),
        IgcRect::FromCorners(a, IgcXY(a.x + 1, b.y)),
        IgcRect::FromCorners(IgcXY(b.x - 1, a.y), b),
    };
    for (IgcRect const& e : edges)
        ras__.convertFrom(IgcRectArea(e), solid);
}

void ImfTile::workPurge_()
{
    StateOf_(*this).tilePurge(*this);
    cleanup_();
}

void ImfTile::cleanup_()
{
    IgcRWLock_Static__ const* const lock = TileLock_(*this);
    IgcRWLockerTemplate<IgcRWLock_Static__> locker(lock, this);
    if (lock != nullptr)
        locker.write();
    L_cleanup();
}

void ImfTile::L_cleanup()
{
    if (ras__.hasBuf())
        setRas_(IrsRas());
    clearFailedFrom();
    isConverting_ = 0;
    hasBackground_ = 0;
    L_maybeDestroy();
}

void ImfTile::drop_()
{
    int64_t kept = 0;
    {
        IgcRWLock_Static__ const* const lock = TileLock_(*this);
        IgcRWLockerTemplate<IgcRWLock_Static__> locker(lock, this);
        if (lock != nullptr)
            locker.write();
        L_maybeDestroy();
        // Only a one-pass release lists what it leaves; others need no count.
        if (destroyed_ == 0 && onePass())
            kept = L_cachedBytes();
    }
    // After the tile lock: a one-pass tile may be purged from here.
    if (kept > 0)
        X_releasedCached(kept);
}

int64_t ImfTile::L_cachedBytes() const noexcept
{
    IrsBuf const* const b = ras__.bufRawConst();
    // Without a store a release leaves nothing a purge would free.
    if (b == nullptr)
        return 0;
    bool const counted = !borrowedStore_ || b->refCount() <= 1;
    return objectBytes() + (counted ? b->heldBytes() : 0);
}

void ImfTile::L_maybeDestroy()
{
    // A raster keeps a released tile cached for revival from its hash; out
    // of the hash nothing can find it again, so it ends with its last user.
    if (hardCount() < IgcRefCount_types::Floating && (!ras__.hasBuf() || IgcHashTNode_::table == nullptr))
        destroy();
}

void ImfTile::destroy()
{
    if (destroyed_ != 0)
        return;
    destroyed_ = 1;
    // Callers hold the state's tile lock (drop_, cleanup_, die_), so no
    // lookup revives the tile between its unhooking and its end.
    if (IgcHashTNode_::table != nullptr)
        IgcHashTNode_::hashOut();
    IgcWork__::destroy();
    selfPtr_ = nullptr;
}

void ImfTile::die_()
{
    // The state's teardown reaches tiles still running, and tiles a consumer
    // has stuck and is reading in its run: they keep their raster (their
    // later purge, or their end, drops it; a consumer holds a reference, so
    // a released tile goes now). The decision and the clearing are made under
    // the node's state lock, under which a run starts, with a stick gate up,
    // which keeps a consumer's stick out, so neither begins half-way
    // through. A tile whose run
    // failed stays Running with its failure recorded, but its run is over:
    // passed over here, a released one would be kept for ever (no purge
    // takes a Running node).
    IrsRas gone;
    {
        StateLocker hold(*this);
        StickGate gate(*this);
        if ((L_isRunning() && !disabled()) || (!isDead() && stickyCount() > 0))
            return;
        gone = ras__;
        setRas_(IrsRas());
        isConverting_ = 0;
        hasBackground_ = 0;
    }
    gone = IrsRas();
    L_maybeDestroy();
}

void ImfTile::catchException(IgcSmartPointer<IgcException> e)
{
    StateOf_(*this).catchException(e);
    releaseFailedRas_();
}

void ImfTile::notifyException_(IgcSmartPointer<IgcException> e, IgcWork__::FailType)
{
    StateOf_(*this).notifyException(e);
    releaseFailedRas_();
}

void ImfTile::releaseFailedRas_()
{
    // Most notices find the tile working: the failure mark is one atomic
    // word, and the check below reads the same word under the lock.
    if (!disabled())
        return;
    IrsRas gone;
    {
        StateLocker hold(*this);
        StickGate gate(*this);
        if (!disabled() || stickyCount() > 0 || !ras__.hasBuf())
            return;
        gone = ras__;
        setRas_(IrsRas());
        isConverting_ = 0;
        hasBackground_ = 0;
    }
    // The buffer goes outside the lock.
    gone = IrsRas();
}

void ImfTile::JpegCodec(ImfTile_JpegCodec const* codec) noexcept
{
    JpegCodec_.store(codec, std::memory_order_release);
}

ImfTile_JpegCodec const* ImfTile::JpegCodec() noexcept
{
    return JpegCodec_.load(std::memory_order_acquire);
}

// ---- dump

std::ostream& operator<<(std::ostream& os, ImfTile const& t)
{
    char const* name = typeid(t).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    os << (status == 0 && d ? d.get() : name) << t.addr();
    if (!t.isPrimary()) {
        os << " nonPrimary";
        if (t.isConverting())
            os << " isConverting";
    }
    if (t.needsBackground()) {
        os << " needsBg";
        if (!t.hasBackground())
            os << " bgNotDone";
    }
    IrsRas const& r = t.rasRaw();
    if (!r.hasBuf()) {
        os << " noRas";
    } else {
        IrsBuf const& b = *r.bufRawConst();
        if (!b.hasContents())
            os << " noContents";
        else if (b.isSolid())
            os << " isSolid";
        else if (b.isEncoded())
            os << " isEncoded";
        if (!b.pixelType().isMatte() && b.alphaEnabled()) {
            if (b.alphaIsSolid())
                os << " alphaIsSolid";
            else
                os << " alphaIsRaster";
        }
    }
    return os << '\n';
}

std::ostream& operator<<(std::ostream& os, IgcSmartPointer<ImfTile> const& t)
{
    os << "ImfTile::Ptr: ";
    if (t.isNull())
        return os << "<NULL>\n";
    return os << *t;
}

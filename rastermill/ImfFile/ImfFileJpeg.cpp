// JPEG image file: strips decoded from a chain of saved decoder states, and
// strips written through one compressor.

#include "ImfFile/ImfFileJpeg.h"

#include "Igc/IgcException.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcResourceAccounting.h"
#include "IgcFf/IgcFfBase.h"
#include "IgcMath/IgcPow2.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfTn.h"
#include "Irs/IrsSpec.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>

int ImfFileJpeg::JpegBytesPerDecompressorCached_ = 8388608;

namespace {

using NodeLocker = std::lock_guard<std::mutex>;
using Locker = std::lock_guard<std::recursive_mutex>;

int RoundUp16(int v) { return (v + 15) / 16 * 16; }

void AddPurgeable(int64_t bytes)
{
    IgcIntMt::Add<int64_t>(IgcResourceAccounting::PurgeableBytes_, bytes);
}

// The counted state a JPEG tile holds (it keeps it as its base).
IgcSmartPointer<JpegDecompressor__> StateOf(ImfTile_Jpeg const& tile)
{
    IgcSmartPointer<IgcRefCount> const held = tile.decompressor();
    return IgcSmartPointer<JpegDecompressor__>(static_cast<JpegDecompressor__*>(held.get()));
}

ImfTile_Jpeg& JpegTile(ImfTile& tile)
{
    auto* const t = dynamic_cast<ImfTile_Jpeg*>(&tile);
    if (t == nullptr)
        IgcThrow(new IgcEx_LogicError("JPEG strip tile of another kind", IGC_WHERE));
    return *t;
}

}  // namespace

// ---- state nodes

ImfFileJpeg_Decompressor::ImfFileJpeg_Decompressor(ImfTile_Jpeg* asking, int index, bool retained)
    : addr_(asking->addr()), index_(index), retained_(retained)
{
    ImfTileAddrSpatial s = addr_.spatial();
    s.xy(IgcUnitSquare(0, index));
    addr_.spatial(s);
}

ImfFileJpeg_Decompressor::~ImfFileJpeg_Decompressor() { release_(); }

bool ImfFileJpeg_Decompressor::hasPurgeableMem() const
{
    NodeLocker hold(lock_);
    return !state_.isNull() && !retained_;
}

void ImfFileJpeg_Decompressor::release_()
{
    IgcSmartPointer<JpegDecompressor__> old;
    int64_t counted;
    {
        NodeLocker hold(lock_);
        old = state_;
        state_ = nullptr;
        counted = counted_;
        counted_ = 0;
    }
    if (counted != 0)
        AddPurgeable(-counted);
}

void ImfFileJpeg_Decompressor::cleanup_()
{
    // A retained state is kept for good.
    if (!retained_)
        release_();
}

void ImfFileJpeg_Decompressor::notifyException_(IgcSmartPointer<IgcException>, FailType)
{
    // A failed strip never reaches the second run: let go of the image state
    // here (whether the failure is forwarded to the asking tile or not), or
    // it would keep the file that owns this node alive for good. The failed
    // strip's tile, still a supplier, holds the image state too.
    {
        NodeLocker hold(lock_);
        addr_.state(nullptr);
    }
    msg_DropSuppliers();
}

void ImfFileJpeg_Decompressor::catchException(IgcSmartPointer<IgcException> e)
{
    if (!e.isNull())
        IgcException::Post(e.get());
}

int ImfFileJpeg_Decompressor::run_(IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end)
{
    if (begin == end) {
        ImfTileAddr a;
        {
            NodeLocker hold(lock_);
            a = addr_;
        }
        if (a.state() == nullptr || a.stateIsZombie())
            return RunDone;
        IgcSmartPointer<ImfTile> const tile = a.findCreate();
        IgcWorkSupplierList l;
        l.add(tile.get());
        attachBatchList(l);
        return RunDone;
    }
    auto* const tile = dynamic_cast<ImfTile_Jpeg*>(begin->obj_);
    if (tile == nullptr || tile->isDead())
        return RunDone;
    IgcSmartPointer<JpegDecompressor__> const next = StateOf(*tile);
    IgcSmartPointer<JpegDecompressor__> old;
    int64_t added = 0, removed = 0;
    {
        NodeLocker hold(lock_);
        // Done, the node lets go of the image state: the file owns the
        // node and the state's memory holds the file, so keeping it would
        // tie the three together for good. The next asking tile gives it
        // back (rebind).
        addr_.state(nullptr);
        if (next.get() != state_.get()) {
            old = state_;
            removed = counted_;
            state_ = next;
            counted_ = !retained_ && !next.isNull() ? int64_t(next->memUsed()) : 0;
            added = counted_;
        }
    }
    if (added != removed)
        AddPurgeable(added - removed);
    return RunDone;
}

void ImfFileJpeg_Decompressor::rebind(ImfTile_Jpeg const& asking)
{
    NodeLocker hold(lock_);
    addr_.state(asking.state());
}

void ImfFileJpeg_Decompressor::unbind(ImfTile_Jpeg const& asking)
{
    NodeLocker hold(lock_);
    if (addr_.state() == asking.state())
        addr_.state(nullptr);
}

IgcSmartPointer<JpegDecompressor__> ImfFileJpeg_Decompressor::state() const
{
    NodeLocker hold(lock_);
    return state_;
}

// ---- the file

ImfFileJpeg::ImfFileJpeg(IgcFileRaw* file, IgcBag const* bag, bool create) : ImfFile(file->pathname(), false)
{
    if (!create) {
        initDecomp_(file, bag);
        return;
    }
    rect_1_ = IgcRect(IgcXY(0, 0), IgcFf_Dim_(bag));
    dpi__ = IgcFf_Dpi_(bag);
    IrsPixelType t = IgcFf_PixelType_(bag);
    IgcFfJpeg::AdjustPixelType(t);
    pixelType__ = t.id();
    compressor_ = std::make_unique<IgcFfJpegCompressor>(IgcSmartPointer<IgcFileRaw>(file),
                                                        IgcSmartPointer<IgcBag>(const_cast<IgcBag*>(bag)));
    init_();
}

ImfFileJpeg::~ImfFileJpeg() = default;

IgcSmartPointer<ImfFileJpeg> ImfFileJpeg::Open(IgcFileRaw* file, IgcBag const* bag)
{
    return new ImfFileJpeg(file, bag, false);
}
IgcSmartPointer<ImfFileJpeg> ImfFileJpeg::Open(IgcFileRaw* file) { return new ImfFileJpeg(file, nullptr, false); }
IgcSmartPointer<ImfFileJpeg> ImfFileJpeg::Create(IgcFileRaw* file, IgcBag const* bag)
{
    return new ImfFileJpeg(file, bag, true);
}

bool ImfFileJpeg::AdjustPixelType(IrsPixelType& type) { return IgcFfJpeg::AdjustPixelType(type); }

void ImfFileJpeg::initDecomp_(IgcFileRaw* file, IgcBag const* bag)
{
    auto d = std::make_shared<IgcFfJpegDecompressor>(IgcSmartPointer<IgcFileRaw>(file),
                                                     IgcSmartPointer<IgcBag>(const_cast<IgcBag*>(bag)), 0,
                                                     IgcXY(0, 0));
    Locker hold(lock_);
    rect_1_ = d->rect();
    pixelType__ = d->pixelType().id();
    dpi__ = d->dpi();
    decompressor_ = std::move(d);
    init_();
}

void ImfFileJpeg::init_()
{
    int const w = rect_1_.width(), h = rect_1_.height();
    int64_t h2 = 1;
    while (h2 < h)
        h2 *= 2;
    IgcXY const c =
        ImfCore::ConstrainTileDim(IgcXY(w, h), IgcXY(w, int32_t(std::min<int64_t>(h2, INT32_MAX))), IgcPow2());
    stripHeight_ = std::max(16, RoundUp16(c.y));
    if (decompressor_) {
        // Several scans decode only as a whole: one strip.
        if (IgcFfJpegDataOrder(decompressor_->bag()) == 2) {
            stripHeight_ = h;
        } else {
            // Every read yields a whole group of rows (24 or 32 for a luma
            // sampled 3 or 4 times as tall): a strip must hold whole groups,
            // or its state would stand below the next strip's first row.
            jpeg_decompress_struct const& ci = decompressor_->cinfo();
            int const group = std::max(1, ci.max_v_samp_factor * ci.min_DCT_scaled_size);
            int const unit = std::lcm(16, group);
            stripHeight_ = (stripHeight_ + unit - 1) / unit * unit;
        }
        decompressor_->stripSize(stripHeight_);
    }
    tileDim__ = IgcXY(w, std::min(h, stripHeight_));
    stripCount_ = h <= 0 || stripHeight_ <= 0 ? 0 : int((int64_t(h) + stripHeight_ - 1) / stripHeight_);

    // In 64 bits: the product passes 2^31 for images above 2 GiB decoded.
    int64_t const stripBytes = int64_t(tileDim__.x) * tileDim__.y * IrsPixelType(pixelType__).bytes();
    int64_t const budget = JpegBytesPerDecompressorCached_;
    int64_t const n = budget > 0 ? stripBytes * stripCount_ / budget : stripCount_;
    stripsPerRetained_ = n <= 0 ? INT_MAX : int((stripCount_ + n - 1) / n);
    if (stripsPerRetained_ < 1)
        stripsPerRetained_ = 1;
    order__.increasingS(true);
}

void ImfFileJpeg::destroy()
{
    std::vector<IgcSmartPointer<ImfFileJpeg_Decompressor>> nodes;
    {
        Locker hold(lock_);
        nodes.swap(nodes_);
    }
    while (!nodes.empty())
        nodes.pop_back();
    ImfFile::destroy();
}

IgcSmartPointer<IgcBag> ImfFileJpeg::props_()
{
    Locker hold(lock_);
    if (decompressor_)
        return IgcSmartPointer<IgcBag>(decompressor_->bag());
    return IgcSmartPointer<IgcBag>(compressor_ ? compressor_->bag() : nullptr);
}

IrsPixelType ImfFileJpeg::pixelType_() const { return IrsPixelType(pixelType__); }
IgcRect ImfFileJpeg::rect_(double scale) const { return ScaledRect(rect_1_, scale); }

void ImfFileJpeg::setWriteable_() { IgcThrow(new IgcEx_Unsupported("Save onto existing jpeg file", IGC_WHERE)); }

IgcFXY ImfFileJpeg::dpi_() const
{
    Locker hold(lock_);
    return decompressor_ ? decompressor_->dpi() : dpi__;
}

IgcSmartPointer<IgcFileRaw> ImfFileJpeg::fileRaw_() const
{
    Locker hold(lock_);
    if (decompressor_)
        return decompressor_->file_();
    return compressor_ ? compressor_->file_() : IgcSmartPointer<IgcFileRaw>();
}

bool ImfFileJpeg::hasScale_(double scale) const
{
    Locker hold(lock_);
    if (compressor_)
        return compressor_->hasScale(scale);
    return scale == 1.0;
}

IrsRasConst ImfFileJpeg::loadThumbnailRas_(IgcXY const& dim, IgcSmartPointer<IgcAllocator> allocator)
{
    Locker hold(lock_);
    if (!decompressor_)
        return IrsRasConst();
    return decompressor_->thumbnailRas(dim, std::move(allocator));
}

int ImfFileJpeg::suppliesTn_(ImfTnAddr& addr) const
{
    Locker hold(lock_);
    if (!decompressor_)
        return 0;
    IgcXY const d = decompressor_->thumbnailSize(addr.dim());
    if (d == IgcXY(0, 0))
        return 0;
    addr.dim(d);
    return 2;
}

ImfTileAddrSpatialOrder ImfFileJpeg::order_() const { return order__; }

ImfTile* ImfFileJpeg::tileCreate_(ImfTileAddr const& addr) { return new ImfTile_Jpeg(addr); }

IgcXY ImfFileJpeg::tileDim_(double scale) const
{
    if (scale == 1.0)
        return tileDim__;
    IgcRect const r = rect_(scale);
    return IgcXY(r.width(), RoundUp16(r.height()));
}

void ImfFileJpeg::saveNext_(ImfTileAddrSpatialHashList& batch, ImfTileAddrSpatialHashList& remaining,
                            int runsRemaining)
{
    if (runsRemaining == 0)
        getNextOne(batch, remaining);
}

IgcFfJpegDecompressor* ImfFileJpeg::decomp() const
{
    Locker hold(lock_);
    return decompressor_.get();
}

IgcSmartPointer<ImfFileJpeg_Decompressor> ImfFileJpeg::decompCache(int index, ImfTile_Jpeg* asking)
{
    Locker hold(lock_);
    if (index < 0 || index >= stripCount_)
        IgcThrow(new IgcEx_LogicError("JPEG strip index out of range", IGC_WHERE));
    if (nodes_.empty())
        nodes_.resize(size_t(stripCount_));
    IgcSmartPointer<ImfFileJpeg_Decompressor>& n = nodes_[size_t(index)];
    if (n.isNull() && asking != nullptr)
        n = IgcSmartPointer<ImfFileJpeg_Decompressor>(new ImfFileJpeg_Decompressor(asking, index, isRetained(index)));
    else if (!n.isNull() && asking != nullptr)
        n->rebind(*asking);
    return n;
}

void ImfFileJpeg::run__(ImfTile_Jpeg& tile, IgcFfJpegDecompressor& from)
{
    IrsRas ras;
    if (IgcFfJpegDataOrder(from.bag()) == 2) {
        // The whole image in one strip, straight from the decoder: a
        // multi-scan stream starts again for each read.
        Locker hold(lock_);
        ras = from.readStripRas(tile.rasAllocator(), false);
    } else {
        std::shared_ptr<IgcFfJpegDecompressor> root;
        {
            Locker hold(lock_);
            root = decompressor_;
        }
        IgcSmartPointer<JpegDecompressor__> const copy(new JpegDecompressor__(from, root));
        tile.decompressor(IgcSmartPointer<IgcRefCount>(copy.get()));
        ras = copy->readStripRas(tile.rasAllocator(), false);
    }
    // A strip that is not where its tile starts would be taken as its rows.
    if (!ras.hasBuf() || ras.rect().mn().y != tile.rasRect().mn().y)
        IgcThrow(new IgcEx_LogicError(
            ("JPEG strip " + std::to_string(tile.xy().y) + " decoded out of place: " + std::string(fileName())).c_str(),
            IGC_WHERE));
    tile.ras(ras);
}

int ImfFileJpeg::tileRun_(ImfTile& t, IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end)
{
    ImfTile_Jpeg& tile = JpegTile(t);
    IgcFfJpegDecompressor* const main = decomp();
    if (main == nullptr)
        IgcThrow(new IgcEx_LogicError(("JPEG file is written, not read: " + std::string(fileName())).c_str(),
                                      IGC_WHERE));
    int const s = tile.xy().y;
    if (begin == end) {
        if (s == 0) {
            run__(tile, *main);
            return 0;
        }
        IgcSmartPointer<ImfFileJpeg_Decompressor> const node = decompCache(s - 1, &tile);
        IgcWorkSupplierList l;
        l.add(node.get());
        tile.attachBatchList(l);
        return 0;
    }
    auto* const node = static_cast<ImfFileJpeg_Decompressor*>(begin->obj_);
    // A node found done when asked again kept the image state it was bound
    // to, and with it the file that owns the node: a loop that no run clears.
    node->unbind(tile);
    IgcSmartPointer<JpegDecompressor__> const state = node->state();
    if (state.isNull()) {
        // The node's tile was going away when it ran: decode the strips
        // before this one on a private copy instead of failing.
        JpegDecompressor__ skip(*main, nullptr);
        for (int k = 0; k < s; ++k)
            (void)skip.readStripRas(tile.rasAllocator(), false);
        run__(tile, skip);
    } else {
        run__(tile, *state);
    }
    // Nothing continues from the last strip.
    if (s == stripCount_ - 1)
        tile.decompressor(IgcSmartPointer<IgcRefCount>());
    return 0;
}

void ImfFileJpeg::tileWrite_(ImfTile& tile)
{
    tileWrite__(tile.ras(IrsSpec(tile.pixelType(), tile.rasRect(), tile.scale())));
}

void ImfFileJpeg::tileWrite__(IrsRasConst const& ras)
{
    bool completes;
    {
        Locker hold(lock_);
        if (!compressor_)
            IgcThrow(new IgcEx_LogicError(("JPEG file is read, not written: " + std::string(fileName())).c_str(),
                                          IGC_WHERE));
        // Only the part inside the image reaches the writer.
        IgcRect const f = rect_(ras.scale());
        IgcRect inside = ras.rect();
        inside.intersect1D(f, IgcCoordIndex_X);
        inside.intersect1D(f, IgcCoordIndex_Y);
        IrsRasConst part = ras;
        part.rect(inside);
        compressor_->writeStrip(part);
        // A part with no pixels wrote no row, whatever its bottom edge.
        completes = ras.scale() == 1.0 && !inside.isEmpty() && inside.mx().y == rect_(1.0).mx().y;
    }
    if (completes)
        compressCompleted();
}

void ImfFileJpeg::compressCompleted()
{
    Locker hold(lock_);
    if (!compressor_)
        return;
    IgcSmartPointer<IgcFileRaw> const file = compressor_->file_();
    IgcSmartPointer<IgcBag> const bag(compressor_->bag());
    initDecomp_(file.get(), bag.get());
    compressor_.reset();
}

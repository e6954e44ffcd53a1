// The secondary cache: the pyramid TIFF beside a large image, and the one
// least-recently-used budget that all temporary pyramids of the process share.

#include "ImfFile/ImfFileSecondary.h"

#include "Igc/IgcBagItem.h"
#include "Igc/IgcException.h"
#include "Igc/IgcKey.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcTiff/IgcTiff.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsDerive.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfException.h"
#include "ImfCore/ImfTile.h"
#include "ImfFile/ImfAnchor_File.h"
#include "ImfFile/ImfFileTiff.h"

#include <cmath>

constinit IgcMutexNestable_Static ImfFileSecondary::Lock_;
ImfFileSecondary::Queue ImfFileSecondary::L_Q;
int32_t ImfFileSecondary::L_files = 0;
int64_t ImfFileSecondary::L_bytes = 0;
constinit std::atomic<int> ImfFileSecondary::SecondaryLimitFiles{20};
constinit std::atomic<int> ImfFileSecondary::SecondaryLimitBytes{50 * 1024 * 1024};

namespace {

using Locker = IgcLocker<IgcMutex_Static__>;

// The level a graph scale names: 2 to the nearest integer of log2 s.
IgcPow2 LevelOf(double scale)
{
    constexpr double Far = 4096;
    double const e = scale > 0.0 && std::isfinite(scale) ? std::nearbyint(std::log2(scale)) : -Far;
    return IgcPow2().n(int(std::fmax(-Far, std::fmin(Far, e))));
}

// JPEG tiles hold 8-bit samples: a deeper type of the three JPEG colour
// groups goes down to its group's 8-bit type.
IrsPixelType JpegReduced(IrsPixelType type, IgcBag const* options)
{
    IgcBagItemT_<int> const* const c = IgcBag::GetAs<int>(options, IGC_KEY_ID(IgcKey_TiffCompression));
    if (!c || c->value != 7 || type.depth() <= 8)
        return type;
    switch (type.group()) {
    case Irs::CG_Mono: return IrsPixelType(Irs::BW);
    case Irs::CG_RGB: return IrsPixelType(Irs::RGB);
    case Irs::CG_CMYK: return IrsPixelType(Irs::CMYK);
    default: return type;
    }
}

template <class T, class Item>
void CopyOption(IgcBag* to, IgcBag const* from, int key)
{
    if (IgcBagItemT_<T> const* const item = IgcBag::GetAs<T>(from, key))
        to->set(new Item(key, item->value));
}

ImfFile* FileOf(ImfAnchor_File const* anchor) { return const_cast<ImfAnchor_File*>(anchor)->fileRaw(); }

}  // namespace

ImfFileSecondary::ImfFileSecondary(ImfAnchor_File* anchor, IgcSmartPointer<IgcFileRaw>& raw, IgcBag const* options)
{
    writeLock_.initNonStatic();
    // The lock outlives a constructor that throws only until here.
    struct Undo {
        IgcMutex_Static__& m;
        bool armed = true;
        ~Undo()
        {
            if (armed)
                m.uninitNonStatic();
        }
    } undo{writeLock_};
    ImfFile* const file = anchor ? FileOf(anchor) : nullptr;
    // An anchor made without a file (or whose file is gone) has no image to
    // cache.
    if (file == nullptr || anchor->isDead() || !raw)
        throw new ImfEx_NoFileToAttachSecondary(IGC_WHERE);
    primary_ = file->pixelType();
    if (raw->length() != 0) {
        if (IgcTiff::QuickFormatTest(raw))
            tiff_ = ImfFileTiff::Open(raw.get());
        if (!tiff_)
            throw new ImfFileEx_UnsupportedFormatSecondary(IGC_WHERE);
        if (!IsValidSecondary(tiff_.get(), anchor))
            throw new ImfFileEx_InvalidSecondaryFile(IGC_WHERE);
        stored_ = tiff_->pixelType();
    } else {
        IrsPixelType type = JpegReduced(primary_, options);
        IgcSmartPointer<IgcBag> const bag = IgcBag::Create(nullptr);
        IgcRect const r = file->rect(1.0);
        IgcXY const half(int(std::ceil((r.mx().x - r.mn().x) * 0.5)), int(std::ceil((r.mx().y - r.mn().y) * 0.5)));
        bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), half));
        bag->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_ImageDoAlpha), file->hasAlpha()));
        bag->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), type));
        bag->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_TiffPreallocate), false));
        IgcBagItemT_<IgcXY> const* const dim = IgcBag::GetAs<IgcXY>(options, IGC_KEY_ID(IgcKey_TiffTileDim));
        bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_TiffTileDim), dim ? dim->value : file->tileDim(1.0)));
        bag->set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_TiffMinScale),
                                        IgcPow2().n(1 - ImfCore::TileLevels_.load(std::memory_order_relaxed))));
        bag->set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_TiffMaxScale), IgcPow2().n(-1)));
        CopyOption<int, IgcBagItem_int>(bag.get(), options, IGC_KEY_ID(IgcKey_TiffCompression));
        CopyOption<int, IgcBagItem_int>(bag.get(), options, IGC_KEY_ID(IgcKey_TiffJpegQuality));
        CopyOption<bool, IgcBagItem_bool>(bag.get(), options, IGC_KEY_ID(IgcKey_TiffJpegTilesIncludeTables));
        bag->freeze();
        ImfFileTiff::AdjustPixelType(type);
        stored_ = type;
        tiff_ = ImfFileTiff::Create(raw.get(), bag.get());
    }
    cacheOnPurge_ = raw->isTemp();
    anchor_ = anchor;
    undo.armed = false;
    if (cacheOnPurge_)
        add(raw->length());
}

ImfFileSecondary::~ImfFileSecondary()
{
    detach();
    anchor_ = nullptr;
    tiff_ = nullptr;
    writeLock_.uninitNonStatic();
}

ImfFileSecondary::Ptr ImfFileSecondary::Create(ImfAnchor_File* anchor, IgcSmartPointer<IgcFileRaw>& raw,
                                               IgcBag const* options)
{
    return Ptr(new ImfFileSecondary(anchor, raw, options));
}

bool ImfFileSecondary::IsValidSecondary(ImfFileTiff const* tiff, ImfAnchor_File const* anchor)
{
    IgcSmartPointer<IgcBag> const props = const_cast<ImfFileTiff*>(tiff)->props_();
    IgcBagItemT_<IgcPow2> const* const min = IgcBag::GetAs<IgcPow2>(props.get(), IGC_KEY_ID(IgcKey_TiffMinScale));
    IgcPow2 const smallest = min ? min->value : IgcPow2();
    if (smallest > IgcPow2().n(-1))
        return false;
    return FileOf(anchor)->pixelType().group() == tiff->pixelType().group();
}

bool ImfFileSecondary::find(ImfTile const& tile) const
{
    if (tile.pixelType() != primary_)
        return false;
    // hasTile moves the level to the file's finest when the TIFF is treated
    // as primary.
    return tiff_->hasTile(tile.xy(), LevelOf(tile.scale()));
}

bool ImfFileSecondary::get(ImfTile& tile)
{
    if (!find(tile))
        return false;
    // The TIFF hands back a raster of its own, in the stored type; that is
    // labelled back as the tile's type. A relabel needs the same shape: a
    // reduced store (the 8-bit samples of JPEG levels under a 16-bit
    // image) is converted back instead, never punned.
    tiff_->tileRead__(tile);
    IrsRas ras = tile.rasRaw();
    IrsPixelType const want = tile.pixelType();
    if (ras.hasBuf() && ras.bufRawConst()->pixelType() != want) {
        IrsPixelType const have = ras.bufRawConst()->pixelType();
        if (have.numComps() == want.numComps() && have.datatype() == want.datatype())
            ras.mutatePun(want);
        else {
            // JPEG stores decode into a standard store first.
            IrsRasConst const src = ras.bufRawConst()->isEncoded() ? IrsEnsureDecoded(ras, tile.rasAllocator())
                                                                   : IrsRasConst(ras);
            IrsRas const out = IrsCreateStandard(IrsSpec(want, ras.rect(), ras.scale()), tile.rasAllocator());
            out.convertFrom(src, Irs::DitherNearest);
            ras = out;
        }
        tile.ras(ras);
    }
    touch(0);
    return true;
}

void ImfFileSecondary::put(ImfTile& tile)
{
    try {
        put_(tile);
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> const drop = IgcAdopt(e);
        pop();
    }
}

void ImfFileSecondary::put_(ImfTile& tile)
{
    double const scale = tile.scale();
    if (tile.pixelType() != primary_ || !(scale < 1.0) || !tiff_->hasScale(scale) || tile.dim() != tiff_->tileDim(scale))
        return;
    IgcSmartPointer<IgcFileRaw> const raw = tiff_->fileRaw();
    // A tile without pixels (purged, or failed) has nothing to give.
    if (!raw || raw->isWriteable() != true || !tile.hasRas())
        return;
    Locker hold(writeLock_);
    if (find(tile))
        return;
    IrsRas ras = tile.ras_();
    // matchPixelType converts into a private copy: the tile keeps its own.
    if (ras.bufRawConst()->pixelType() != stored_)
        ras = ras.matchPixelType(stored_, nullptr, nullptr);
    int64_t const before = raw->length();
    tiff_->tileWrite__(ras);
    int64_t const after = raw->length();
    // The budget may drop another file: its anchor is told with no lock of
    // ours held.
    hold.unlock();
    touch(after - before);
}

bool ImfFileSecondary::hasScale(double scale) const { return tiff_->hasScale(scale); }
IgcXY ImfFileSecondary::tileDim(double scale) const { return tiff_->tileDim(scale); }
int ImfFileSecondary::tileEncoding(double scale) const { return tiff_->tileEncoding(scale); }
IrsPixelType ImfFileSecondary::pixelType() const { return tiff_->pixelType(); }
ImfTile* ImfFileSecondary::tileCreate_(ImfTileAddr const& addr) { return tiff_->tileCreate_(addr); }

int64_t ImfFileSecondary::length_() const
{
    IgcSmartPointer<IgcFileRaw> const raw = tiff_ ? tiff_->fileRaw() : IgcSmartPointer<IgcFileRaw>();
    return raw ? int64_t(raw->length()) : 0;
}

// ---- the queue ----------------------------------------------------------------

void ImfFileSecondary::add(int64_t bytes)
{
    {
        Locker hold(Lock_);
        ++L_files;
        L_bytes += bytes;
        L_Q.addHead(this);
    }
    if (L_files > Test_SecondaryLimitFiles() || L_bytes > Test_SecondaryLimitBytes())
        pop();
}

void ImfFileSecondary::touch(int64_t bytes)
{
    bool inQueue = false;
    {
        Locker hold(Lock_);
        if (isLinked()) {
            inQueue = true;
            remove();
            L_Q.addHead(this);
            L_bytes += bytes;
        }
    }
    if (inQueue && L_bytes > Test_SecondaryLimitBytes())
        pop();
}

void ImfFileSecondary::pop()
{
    IgcSoftPointer<ImfAnchor_File> victim;
    {
        Locker hold(Lock_);
        ImfFileSecondary* const tail = L_Q.last();
        if (tail == nullptr || tail == this)
            return;
        tail->remove();
        --L_files;
        L_bytes -= tail->length_();
        // The tail stays alive while it is linked (its destructor detaches
        // under this lock), so its anchor is safe to take here.
        victim = tail->anchor_;
    }
    if (IgcSmartPointer<ImfAnchor_File> const anchor = victim.get())
        anchor->disassociateSecondary();
}

void ImfFileSecondary::detach()
{
    Locker hold(Lock_);
    if (!isLinked())
        return;
    remove();
    --L_files;
    L_bytes -= length_();
}

int ImfFileSecondary::Test_Files()
{
    Locker hold(Lock_);
    return L_files;
}

int64_t ImfFileSecondary::Test_Bytes()
{
    Locker hold(Lock_);
    return L_bytes;
}

std::vector<ImfFileSecondary const*> ImfFileSecondary::Test_Queue()
{
    Locker hold(Lock_);
    std::vector<ImfFileSecondary const*> out;
    for (ImfFileSecondary const& f : L_Q)
        out.push_back(&f);
    return out;
}

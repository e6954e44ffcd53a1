// The disk tile cache: stores and reads of tile blocks in the side file.

#include "ImfFile/ImfFileSaveCache.h"

#include "Igc/IgcException.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcIo/IgcIoException.h"
#include "ImfCore/ImfRasSupplier.h"
#include "ImfCore/ImfTile.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsCreate.h"

#include <cstdint>
#include <cstring>

namespace {

using Locker = IgcRWLockerTemplate<IgcRWLock_Static__>;

// The side file's offsets are 32 bits wide: no block may reach past this.
constexpr uint64_t SideFileLimit = 0xFFFFFFFFu;

// A direct access to a buffer's colour plane that hands out a plain byte
// address. Only for samples of a byte or wider, whose stores write a plain
// sample pointer.
class ByteAccess : public IrsAccessBase_ {
public:
    explicit ByteAccess(bool write) noexcept : IrsAccessBase_(write, false, false) {}
    ~ByteAccess()
    {
        try {
            ucc();
        } catch (IgcException* e) {
            IgcAdopt(e);
        }
    }
    ByteAccess(ByteAccess const&) = delete;
    ByteAccess& operator=(ByteAccess const&) = delete;

    unsigned char* access(IrsBuf const* buf, IgcRect const& rect)
    {
        void* p = nullptr;
        acc(buf, rect, rect.mn(), &p, incs_);
        return static_cast<unsigned char*>(p);
    }
    void release() { ucc(); }
};

bool Storable(IrsPixelType const& pt) noexcept
{
    return pt.datatype() >= IgcDtBit8Id && pt.datatype() <= IgcDtMaxId && pt.numComps() > 0;
}

// Bytes of a packed block of the type over a rectangle of the size.
int64_t BlockBytes(IrsPixelType const& pt, IgcXY size)
{
    IgcXY const incs = IrsBuf::NormalIncs(pt, size);
    int64_t const sampleBytes = pt.bytes() / pt.numComps();
    return int64_t(incs.y) * size.y * sampleBytes;
}

IgcRect StoreRect(IrsRasConst const& r)
{
    IgcXY const o = r.offset();
    return IgcRect::FromCorners(IgcXY(r.rect().mn().x + o.x, r.rect().mn().y + o.y),
                                IgcXY(r.rect().mx().x + o.x, r.rect().mx().y + o.y));
}

// Whether the raster is exactly a whole standard store in the packed layout
// with plain stored samples, so that its memory is the block itself.
bool IsPackedWhole(IrsRasConst const& r)
{
    IrsBuf const* const b = r.bufRawConst();
    return b->isStandard() && b->valueCase() == Irs::Raster && StoreRect(r) == b->rdim() && b->hasNormalIncs();
}

}  // namespace

ImfTileAddrSpatial RasSpatial(IrsRas const& ras)
{
    IgcRect const& r = ras.rect();
    IgcXY const size(int32_t(r.width()), int32_t(r.height()));
    IgcUnitSquare xy(size.x > 0 ? r.mn().x / size.x : 0, size.y > 0 ? r.mn().y / size.y : 0);
    return ImfTileAddrSpatial(ras.scale(), xy, size);
}

ImfFileSaveCache::ImfFileSaveCache()
{
    lock_.initNonStatic();
}

ImfFileSaveCache::~ImfFileSaveCache()
{
    sideFile__ = nullptr;
    table_.deleteAllEntries();
    lock_.uninitNonStatic();
}

IgcSmartPointer<IgcFileRaw> ImfFileSaveCache::sideFileCreate_()
{
    return IgcFileRaw::CreateTemp("_itmp", 0);
}

IgcSmartPointer<IgcFileRaw> ImfFileSaveCache::sideFile_()
{
    // Read and made under the lock: racing first stores make one file.
    Locker hold(&lock_);
    hold.write();
    if (!sideFile__)
        sideFile__ = sideFileCreate_();
    return sideFile__;
}

bool ImfFileSaveCache::findEntry_(ImfTileAddrSpatial const& a, Found_& out) const
{
    Locker hold(&lock_);
    hold.write();
    ImfFile_Cache__ const* const e = table_.find(ImfFile_Cache__Key(a));
    if (!e || e->isPending())
        return false;
    out.ptype = e->ptype();
    out.ptypeGeneric = e->ptypeGeneric();
    out.rect = e->rect();
    out.off = e->off();
    return true;
}

bool ImfFileSaveCache::find(ImfTileAddrSpatial const& a) const
{
    Found_ f;
    return findEntry_(a, f);
}

bool ImfFileSaveCache::find_(ImfTileAddrSpatial const& a, IrsPixelType& ptype, IrsPixelType& ptypeGeneric,
                             unsigned& off) const
{
    Found_ f;
    if (!findEntry_(a, f))
        return false;
    ptype = f.ptype;
    ptypeGeneric = f.ptypeGeneric;
    off = f.off;
    return true;
}

void ImfFileSaveCache::put(IrsRas const& ras)
{
    put_(ras, nullptr);
}

void ImfFileSaveCache::put(ImfTile const& tile)
{
    if (tile.hasRas())
        store_(tile.spatial(), tile.rasRaw(), nullptr);
}

void ImfFileSaveCache::putAsync(ImfTile const& tile)
{
    if (tile.hasRas())
        store_(tile.spatial(), tile.rasRaw(), IgcFileRequest::Create());
}

void ImfFileSaveCache::put_(IrsRas const& ras, IgcSmartPointer<IgcFileRequest> request)
{
    store_(RasSpatial(ras), ras, std::move(request));
}

void ImfFileSaveCache::store_(ImfTileAddrSpatial const& a, IrsRas const& src,
                              IgcSmartPointer<IgcFileRequest> request)
{
    if (!src.hasBuf() || src.rect().isEmpty())
        return;
    IrsPixelType const ptype = src.bufRawConst()->pixelType();
    // Samples narrower than a byte have no byte address of their own: such a
    // tile is not stored and is computed again when wanted.
    if (!Storable(ptype))
        return;
    IgcSmartPointer<IgcFileRaw> const file = sideFile_();
    if (find(a))
        return;

    // The block to write: the source itself when its memory is the packed
    // block, else a packed copy (with the alpha as one more channel when
    // alpha is kept).
    IrsRas ras = src;
    IrsPixelType ptypeGeneric = ptype;
    IrsBuf const* const sb = src.bufRawConst();
    int const n = ptype.numComps();
    IrsPixelType const merged =
        doAlpha_ && sb->hasAlpha() ? IrsPixelType(ptype.relatedGenericId(n + 1)) : IrsPixelType();
    IgcSmartPointer<IgcAllocator> const allocator = sb->allocator();
    if (merged.id() != Irs::NoPixelTypeId) {
        ptypeGeneric = merged;
        IrsRas const g = IrsCreateStandard(IrsSpec(ptypeGeneric, src.rect(), src.scale()), allocator);
        for (int p = 0; p < n; ++p)
            g.copyPlane(p, src, p);
        IrsRas withAlpha = src;
        withAlpha.alphaRasterize();
        g.copyPlane(n, withAlpha.alphaBuf(), 0);
        ras = g;
    } else if (!IsPackedWhole(src)) {
        IrsRas const c = IrsCreateStandard(IrsSpec(ptype, src.rect(), src.scale()), allocator);
        c.copyFrom(src);
        ras = c;
    }

    IgcXY const size(int32_t(ras.rect().width()), int32_t(ras.rect().height()));
    int64_t const bytes = BlockBytes(ptypeGeneric, size);
    if (bytes <= 0 || bytes > INT32_MAX)
        IgcThrow(new IgcEx_Overflow(IGC_WHERE));

    auto* const entry = new ImfFile_Cache__(a, ptype, ptypeGeneric, src.rect());
    unsigned off = 0;
    {
        Locker hold(&lock_);
        hold.write();
        if (table_.find(ImfFile_Cache__Key(a))) {
            // Stored (or being stored) by another thread meanwhile.
            hold.release();
            delete entry;
            return;
        }
        off = file->length();
        // Offsets are 32 bits: a block past 4 GiB would wrap onto the
        // blocks at the start of the file.
        if (uint64_t(off) + uint64_t(bytes) > SideFileLimit) {
            hold.release();
            delete entry;
            IgcThrow(new IgcIoEx_ExtendFailure(file->identifier(), IGC_WHERE));
        }
        try {
            file->extend(off + unsigned(bytes));
        } catch (...) {
            hold.release();
            delete entry;
            throw;
        }
        entry->off(off);
        // Pending until its bytes are written, also for a synchronous store:
        // a reader on another thread must not get the reserved, empty space.
        entry->isPending(true);
        table_.hashIn_(static_cast<IgcHashTNode_*>(entry));
    }

    try {
        ByteAccess access(false);
        unsigned char* const data = access.access(ras.bufRawConst(), StoreRect(ras));
        if (request) {
            request->addReceiver(this);
            request->init_(true, ras.bufRawConst(), nullptr, data, int(bytes));
            request->offset(off);
            // The request keeps the store alive; its memory does not move.
            access.release();
            file->write(request);
            return;
        }
        file->write(data, int(bytes), off);
    } catch (...) {
        // Unwritten space is never served as pixels, and a write that was
        // never queued must not leave the tile pending for good.
        removeAt_(a, off);
        throw;
    }
    Locker hold(&lock_);
    hold.write();
    if (ImfFile_Cache__* const e = table_.find(ImfFile_Cache__Key(a)); e && e->off() == off)
        e->isPending(false);
}

void ImfFileSaveCache::removeAt_(ImfTileAddrSpatial const& a, unsigned off)
{
    Locker hold(&lock_);
    hold.write();
    if (ImfFile_Cache__* const e = table_.find(ImfFile_Cache__Key(a)); e && e->off() == off) {
        e->hashOut();
        delete e;
    }
}

void ImfFileSaveCache::notifyDone_(IgcIoRequest* request)
{
    auto* const r = static_cast<IgcFileRequest*>(request);
    switch (request->state()) {
    case IgcIoRequest::CompletedSuccess: notify_(r, true); break;
    case IgcIoRequest::CompletedFailure:
    case IgcIoRequest::Unused:
    case IgcIoRequest::Canceled:
    case IgcIoRequest::CanceledPending:
    case IgcIoRequest::CanceledIssued:
    case IgcIoRequest::CanceledCompleted: notify_(r, false); break;
    default: IgcException::Post(new IgcIoEx_BadEnum(IGC_WHERE)); break;
    }
}

void ImfFileSaveCache::notify_(IgcFileRequest* request, bool ok) const
{
    Locker hold(&lock_);
    hold.write();
    IgcHashTLink const* link = nullptr;
    int index = 0;
    for (table_.iterBegin_(link, index); link; table_.iterNext_(link, index)) {
        ImfFile_Cache__* const e = table_.Elem(link);
        if (e->off() != request->offset())
            continue;
        if (ok) {
            e->isPending(false);
        } else {
            e->hashOut();
            delete e;
        }
        return;
    }
}

IrsRas ImfFileSaveCache::get_(IrsSpec const& spec, IrsPixelType ptypeGeneric, unsigned off,
                              IgcSmartPointer<IgcAllocator> const& allocator) const
{
    IrsRas result = IrsCreateStandard(spec, allocator);
    IrsRas target = result;
    bool const split = !(spec.pixelType() == ptypeGeneric);
    if (split)
        target = IrsCreateStandard(IrsSpec(ptypeGeneric, spec.rect(), spec.scale()), allocator);
    IgcXY const size(int32_t(spec.rect().width()), int32_t(spec.rect().height()));
    int64_t const bytes = BlockBytes(ptypeGeneric, size);
    IgcSmartPointer<IgcFileRaw> file;
    {
        Locker hold(&lock_);
        hold.write();
        file = sideFile__;
    }
    {
        ByteAccess access(true);
        unsigned char* const data = access.access(target.bufRawConst(), StoreRect(target));
        file->read(data, int(bytes), off);
    }
    if (split) {
        result.alphaRasterize();
        IrsRas const alpha = result.alphaBuf();
        target.spliceOut(&result, &alpha, nullptr, nullptr, nullptr);
    }
    return result;
}

bool ImfFileSaveCache::get(ImfTile& tile) const
{
    Found_ f;
    if (!findEntry_(tile.spatial(), f))
        return false;
    IgcSmartPointer<IgcAllocator> const allocator = tile.allocator(ImfRasSupplier::Allocator().get());
    IrsRas const r = get_(IrsSpec(f.ptype, f.rect, tile.spatial().scale()), f.ptypeGeneric, f.off, allocator);
    if (r.hasBuf())
        tile.ras(r);
    return true;
}

IrsRas ImfFileSaveCache::getRas(ImfTileAddrSpatial const& a) const
{
    Found_ f;
    if (!findEntry_(a, f))
        return IrsRas();
    return get_(IrsSpec(f.ptype, f.rect, a.scale()), f.ptypeGeneric, f.off, nullptr);
}

int ImfFileSaveCache::test_entries() const noexcept
{
    Locker hold(&lock_);
    hold.read();
    return table_.entries;
}

bool ImfFileSaveCache::test_hasSideFile() const noexcept
{
    return test_sideFile().get() != nullptr;
}

IgcSmartPointer<IgcFileRaw> ImfFileSaveCache::test_sideFile() const
{
    Locker hold(&lock_);
    hold.read();
    return sideFile__;
}

// One component plane into another, and plane splicing: joining the planes of
// up to five rasters into one by plane copies, and splitting one raster into
// up to five that show runs of its planes in place, without a copy.

#include "Irs/IrsRas.h"

#include "Irs/IrsBuf_Standard.h"

#include "IrsBuf_StandardSamples.h"
#include "IrsRasCopyCommon.h"

#include <cstring>

using namespace IrsCopy_detail;

namespace {

constexpr char const* PlaneRange = "Plane number out of range";
constexpr char const* PlaneDataType = "Planes of different data types";
constexpr char const* SpliceKind = "Splicing needs standard buffers";
constexpr char const* SpliceRange = "Splice output runs past the source's last plane";
constexpr char const* SpliceSelf = "Splice output shares the source's buffer";

// The checks of one split output, made for all before any is rewired.
IrsBuf_Standard& SpliceOutput(IrsRas const& out, IrsBuf_Standard const& s, int p)
{
    auto* o = dynamic_cast<IrsBuf_Standard*>(&Store(out));
    if (!o)
        Irs::ThrowUnsupported(SpliceKind, IGC_WHERE);
    if (o == &s)
        Irs::ThrowUnsupported(SpliceSelf, IGC_WHERE);
    if (o->pixelType().datatype() != s.pixelType().datatype())
        Irs::ThrowUnsupported(PlaneDataType, IGC_WHERE);
    if (p < 0 || p + o->pixelType().numComps() > s.pixelType().numComps())
        Irs::ThrowUnsupported(SpliceRange, IGC_WHERE);
    return *o;
}

IrsBuf_Standard const& SpliceSource(IrsRas const& src)
{
    auto const* s = dynamic_cast<IrsBuf_Standard const*>(&Store(src));
    if (!s)
        Irs::ThrowUnsupported(SpliceKind, IGC_WHERE);
    return *s;
}

}  // namespace

void IrsRas::copyPlane(int dstPlane, IrsRasConst const& src, int srcPlane) const
{
    IgcRect const clip = Clip(rect_, src.rect());
    if (clip.isEmpty())
        return;
    IrsBuf const& db = storeW_();
    IrsBuf const& sb = Store(src);
    if (dstPlane < 0 || dstPlane >= db.numComps() || srcPlane < 0 || srcPlane >= sb.numComps())
        ThrowUnsupported(PlaneRange, IGC_WHERE);
    IgcDataTypeId const dt = db.pixelType().datatype();
    if (sb.pixelType().datatype() != dt)
        ThrowUnsupported(PlaneDataType, IGC_WHERE);
    OnDataType(dt, "IrsSwitchDataType.h", 60, [&](auto d) {
        constexpr IgcDataTypeId D = decltype(d)::value;
        IgcRect const c = InsideBuf(InsideBuf(clip, db, offset_), sb, src.offset());
        if (c.isEmpty())
            return;
        IgcRect const dArea = Moved(c, offset_);
        IgcRect const sArea = Moved(c, src.offset());
        IrsTAccessR<D> dst;
        dst.access(&db, dArea, dArea.mn());
        IrsTAccessConst<D> s;
        s.access(&sb, sArea, sArea.mn());
        // One component per pixel, each side from its plane's first sample.
        Walk<Keep<D>>(1, dst.ptr() + dstPlane, dst.incs(), s.ptr() + srcPlane, s.incs(), c.width(), c.height(),
                      false);
        s.unaccess();
        dst.unaccess();
    });
}

void IrsRas::spliceIn(IrsRas const* a, IrsRas const* b, IrsRas const* c, IrsRas const* d, IrsRas const* e) const
{
    IrsRas const* const given[6] = {a, b, c, d, e, nullptr};
    // Counted copies: the inputs stay alive for the call whatever the caller
    // does with its handles.
    IrsRas slots[6];
    for (int k = 0; k < 6; ++k)
        if (given[k])
            slots[k] = *given[k];
    IrsBuf const& db = storeW_();
    int p = 0;
    for (int k = 0; k < 6 && k < db.numComps(); ++k) {
        if (!given[k]) {
            ++p;  // an absent input leaves exactly one plane alone
            continue;
        }
        int const n = Store(slots[k]).numComps();
        for (int l = 0; l < n; ++l, ++p)
            if (p < db.numComps())
                copyPlane(p, slots[k], l);
    }
}

void IrsRas::spliceOut(IrsRas const* a, IrsRas const* b, IrsRas const* c, IrsRas const* d, IrsRas const* e) const
{
    IrsRas const* const outs[6] = {a, b, c, d, e, nullptr};
    IrsBuf_Standard const& s = SpliceSource(*this);
    int p = 0;
    for (IrsRas const* o : outs)
        if (o)
            p += SpliceOutput(*o, s, p).pixelType().numComps();
    storeW_().mutateRasterize();
    p = 0;
    for (IrsRas const* o : outs) {
        if (!o)
            continue;
        o->spliceOutStuff_(*this, p);
        p += Store(*o).numComps();
    }
}

void IrsRas::spliceOutStuff_(IrsRas const& src, int p) const
{
    IrsBuf_Standard const& s = SpliceSource(src);
    IrsBuf_Standard& o = SpliceOutput(*this, s, p);
    IgcSmartPointer<IrsBuf_Standard> const keepOut(&o);
    IgcSmartPointerConst<IrsBuf_Standard> const keepSrc(&s);
    // What the output gives up is released after the hold.
    IgcSmartPointer<IgcAllocator> oldAllocator = o.allocatorD;
    IgcSmartPointer<IgcBufBase> oldBlock = o.physicalBufD;
    IgcSmartPointer<IrsBuf> oldCmap = o.cmapD;
    IrsStd_detail::WriteHold hold(o.structLockD);
    o.dimD = s.dimD;
    o.incsD.store(s.incsNow_(), std::memory_order_release);
    std::memcpy(o.miniBufD, s.miniBufD, sizeof o.miniBufD);
    o.allocatorD = s.allocatorD;
    o.physicalBufD = s.physicalBufD;
    o.bufpD = s.bufpD;
    // A pixel kept in the source's inline storage is looked at in the
    // output's copy of it: the source's own may go first.
    uintptr_t const at = reinterpret_cast<uintptr_t>(s.bufpD.c());
    uintptr_t const mini = reinterpret_cast<uintptr_t>(s.miniBufD);
    if (at >= mini && at < mini + sizeof s.miniBufD)
        o.bufpD.c() = o.miniBufD + (at - mini);
    o.cmapD = s.cmapD;
    o.hasClientIncsFlag(s.hasClientIncsFlag());
    if (s.hasContentsFlag())
        o.hasContentsFlag(true);
    o.bufpInc_(p);
}

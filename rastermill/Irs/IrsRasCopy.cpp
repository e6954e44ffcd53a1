// The raw sample copy: a constant source as one fill, overlapping areas of
// one buffer in a safe order, and otherwise a block copy of whole bit runs
// where both layouts allow it, else a sample-by-sample copy, complemented
// when asked.

#include "Irs/IrsRas.h"

#include "IrsRasCopyCommon.h"

#include <algorithm>

using namespace IrsCopy_detail;

void IrsCopy_detail::CopySamples(IgcDataTypeId dt, IrsBufP d, IgcXY dIncs, IrsBufPConst s, IgcXY sIncs, int64_t w,
                                 int64_t h, int n) noexcept
{
    switch (dt) {
    case IgcDtBit1Id: CopySamplesT<IgcDtBit1Id>(d.b1(), dIncs, s.b1(), sIncs, w, h, n); break;
    case IgcDtBit2Id: CopySamplesT<IgcDtBit2Id>(d.b2(), dIncs, s.b2(), sIncs, w, h, n); break;
    case IgcDtBit4Id: CopySamplesT<IgcDtBit4Id>(d.b4(), dIncs, s.b4(), sIncs, w, h, n); break;
    case IgcDtBit8Id: CopySamplesT<IgcDtBit8Id>(d.c(), dIncs, s.c(), sIncs, w, h, n); break;
    case IgcDtBit16Id: CopySamplesT<IgcDtBit16Id>(d.s(), dIncs, s.s(), sIncs, w, h, n); break;
    case IgcDtDoubleId: CopySamplesT<IgcDtDoubleId>(d.d(), dIncs, s.d(), sIncs, w, h, n); break;
    default: break;
    }
}

namespace {

// Both areas in one buffer, overlapping: one access over both, and a walk
// that runs away from the source on each axis, so every sample is read
// before it is overwritten. Only destination pixels inside the buffer whose
// source is inside too are written.
template <class Op>
void OverlapCopy(IrsBuf const& b, IgcRect const& clip, IgcXY dOff, IgcXY sOff, int n)
{
    constexpr IgcDataTypeId D = Op::Data;
    IgcXY const delta = sOff - dOff;
    IgcRect const whole = b.rdim();
    IgcRect const r = Clip(Clip(Moved(clip, dOff), whole), Moved(whole, IgcXY(0, 0) - delta));
    if (r.isEmpty())
        return;
    IgcRect const s = Moved(r, delta);
    IgcRect const u = IgcRect::FromCorners(IgcXY(std::min(r.mn().x, s.mn().x), std::min(r.mn().y, s.mn().y)),
                                           IgcXY(std::max(r.mx().x, s.mx().x), std::max(r.mx().y, s.mx().y)));
    IrsTAccessR<D> acc;
    acc.access(&b, u, u.mn());
    std::ptrdiff_t ix = acc.incs().x, iy = acc.incs().y;
    typename Kind<D>::Ptr dp = acc.ptr();
    dp += std::ptrdiff_t(r.mn().x - u.mn().x) * ix + std::ptrdiff_t(r.mn().y - u.mn().y) * iy;
    typename Kind<D>::Ptr sp = acc.ptr();
    sp += std::ptrdiff_t(s.mn().x - u.mn().x) * ix + std::ptrdiff_t(s.mn().y - u.mn().y) * iy;
    int64_t const w = r.width(), h = r.height();
    if (delta.x < 0) {
        dp += std::ptrdiff_t(w - 1) * ix;
        sp += std::ptrdiff_t(w - 1) * ix;
        ix = -ix;
    }
    if (delta.y < 0) {
        dp += std::ptrdiff_t(h - 1) * iy;
        sp += std::ptrdiff_t(h - 1) * iy;
        iy = -iy;
    }
    Walk<Op>(n, dp, IgcXY(int32_t(ix), int32_t(iy)), sp, IgcXY(int32_t(ix), int32_t(iy)), w, h, false);
    acc.unaccess();
}

// Two areas that do not share a sample: the source opened for reading, the
// destination for writing. The block copy is tried only for a plain copy.
template <class Op>
void StraightCopy(IrsBuf const& db, IgcRect const& dArea, IrsBuf const& sb, IgcRect const& sArea, int n)
{
    constexpr IgcDataTypeId D = Op::Data;
    IrsTAccessConst<D> src;
    src.access(&sb, sArea, sArea.mn());
    IrsTAccessR<D> dst;
    dst.access(&db, dArea, dArea.mn());
    int64_t const w = dArea.width(), h = dArea.height();
    constexpr bool plain = std::is_same_v<Op, Keep<D>>;
    if (!plain || !BlockCopy<D>(dst.ptr(), dst.incs(), src.ptr(), src.incs(), w, h, n))
        Walk<Op>(n, dst.ptr(), dst.incs(), src.ptr(), src.incs(), w, h, true);
    src.unaccess();
    dst.unaccess();
}

}  // namespace

void IrsRas::copyFromRaw_noAlpha_(IrsRasConst const& src, bool invert) const
{
    IgcRect const clip = Clip(rect_, src.rect());
    if (clip.isEmpty())
        return;
    IrsBuf& db = storeW_();
    IrsBuf const& sb = Store(src);
    IrsPixelType const dt = db.pixelType();
    IrsPixelType const st = sb.pixelType();
    // The loops read the source in the destination's layout; another data
    // type would be read as garbage, or past its memory.
    if (dt.datatype() != st.datatype())
        Refuse("Raw copy between different data types", __FILE_NAME__, __LINE__);
    // Pun callers give the destination fewer components than the source.
    int const n = std::min(dt.numComps(), st.numComps());
    IgcXY const dOff = offset_;
    IgcXY const sOff = src.offset();
    // A copy that writes every sample of a store leaves nothing of its former
    // value: a store without contents need not be cleared when it becomes a
    // raster. Packed samples share their last byte with bits the copy leaves.
    IgcDataTypeId const d = dt.datatype();
    bool const whole = n == dt.numComps() && &db != &sb && d != IgcDtBit1Id && d != IgcDtBit2Id &&
                       d != IgcDtBit4Id && Moved(clip, dOff).includes(db.rdim()) &&
                       (IrsBuf::IsSolid(sb.valueCase()) || InsideBuf(clip, sb, sOff) == clip);
    if (!whole)
        db.setHasContents();

    if (IrsBuf::IsSolid(sb.valueCase())) {
        IrsBufSolid v = IrsBufSolid();
        sb.get(Inside(clip.mn() + sOff, sb), v);
        // The reads and fills are logical; an odd count of inversions
        // leaves the stored samples complemented, as a raw copy would.
        if (invert != (st.isInverted() != dt.isInverted()))
            v.invert(dt.map());
        db.fill(Moved(clip, dOff), v);
        return;
    }

    if (&db == &sb && Moved(clip, dOff).overlaps(Moved(clip, sOff))) {
        OnDataType(dt.datatype(), "IrsSwitchDataType.h", 60, [&](auto d) {
            constexpr IgcDataTypeId D = decltype(d)::value;
            if (!invert) {
                OverlapCopy<Keep<D>>(db, clip, dOff, sOff, n);
                return;
            }
            OnInvertMap(dt.map(), true, "IrsSwitchMapNoInd.h", 67, [&](auto m) {
                using Op = Complement<decltype(m)::value>;
                if constexpr (Op::Data == D)
                    OverlapCopy<Op>(db, clip, dOff, sOff, n);
            });
        });
        return;
    }

    auto run = [&](auto op) {
        using Op = decltype(op);
        IgcRect const c = InsideBuf(InsideBuf(clip, db, dOff), sb, sOff);
        if (!c.isEmpty())
            StraightCopy<Op>(db, Moved(c, dOff), sb, Moved(c, sOff), n);
    };
    if (!invert)
        OnDataType(dt.datatype(), "IrsCopy.cpp", 603, [&](auto d) { run(Keep<decltype(d)::value>{}); });
    else
        OnInvertMap(dt.map(), true, "IrsSwitchMapNoInd.h", 67, [&](auto m) { run(Complement<decltype(m)::value>{}); });
}

#include "ImfFilter1/ImfOp_Desaturate.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcKey.h"
#include "Igc/IgcLogEvent.h"
#include "Igc/IgcMutex.h"
#include "ImfFilter1/ImfFilter1_Family.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsRas.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace {

// The grey-scale note, logged once per process. The flag is read without
// the lock, so it is atomic; it publishes nothing but itself.
std::atomic<bool> NoteDone_{false};
constinit IgcMutexNestable_Static NoteLock_;

unsigned Luma_(unsigned r, unsigned g, unsigned b) { return (30u * r + 59u * g + 11u * b) / 100u; }

struct Region_ {
    IgcRect r;   // handle coordinates, inside both rasters and their stores
    IgcXY dOff;  // store position = handle position + offset
    IgcXY sOff;
};

// RGB: the luminance into the three colour components; CMYK: the mean of
// the three inks into them, black copied. Components other than those are
// not written.
template <class S, bool Cmyk>
void Grey_(IrsBuf const& db, IrsBuf const& sb, Region_ const& g, int const (&at)[4])
{
    constexpr IgcDataTypeId D = sizeof(S) == 1 ? IgcDtBit8Id : IgcDtBit16Id;
    IgcRect const dr(g.r.mn() + g.dOff, g.r.mx() + g.dOff), sr(g.r.mn() + g.sOff, g.r.mx() + g.sOff);
    IrsTAccessR<D> da;
    IrsTAccessConst<D> sa;
    da.access(&db, dr, dr.mn());
    sa.access(&sb, sr, sr.mn());
    IgcXY const di = da.incs(), si = sa.incs();
    int64_t const w = g.r.width(), h = g.r.height();
    for (int64_t y = 0; y < h; ++y) {
        S* d = da.ptr() + y * di.y;
        S const* s = sa.ptr() + y * si.y;
        for (int64_t x = 0; x < w; ++x, d += di.x, s += si.x) {
            if constexpr (Cmyk) {
                S const v = S((unsigned(s[at[0]]) + s[at[1]] + s[at[2]]) / 3u);
                d[at[0]] = d[at[1]] = d[at[2]] = v;
                d[at[3]] = s[at[3]];
            } else {
                S const v = S(Luma_(s[at[0]], s[at[1]], s[at[2]]));
                d[at[0]] = d[at[1]] = d[at[2]] = v;
            }
        }
    }
    sa.unaccess();
    da.unaccess();
}

// The entries of an 8-bit RGB colour map (store rectangle r) made grey.
void GreyInPlace_(IrsBuf const& b, IgcRect const& r)
{
    IrsTAccessR<IgcDtBit8Id> a;
    a.access(&b, r, r.mn());
    IgcXY const incs = a.incs();
    for (int64_t y = 0; y < r.height(); ++y) {
        IgcUChar* p = a.ptr() + y * incs.y;
        for (int64_t x = 0; x < r.width(); ++x, p += incs.x)
            p[0] = p[1] = p[2] = IgcUChar(Luma_(p[0], p[1], p[2]));
    }
    a.unaccess();
}

IgcRect Intersect_(IgcRect const& a, IgcRect const& b)
{
    IgcXY const mn(std::max(a.mn().x, b.mn().x), std::max(a.mn().y, b.mn().y));
    IgcXY const mx(std::max(mn.x, std::min(a.mx().x, b.mx().x)), std::max(mn.y, std::min(a.mx().y, b.mx().y)));
    return IgcRect::FromCorners(mn, mx);
}

// The part of a handle's rectangle its store holds.
IgcRect InStore_(IrsRasConst const& r)
{
    IgcXY const o = r.offset(), d = r.bufRawConst()->dim();
    return Intersect_(r.rect(), IgcRect::FromCorners(IgcXY(-o.x, -o.y), IgcXY(d.x - o.x, d.y - o.y)));
}

}  // namespace

ImfOp_Desaturate::ImfOp_Desaturate(IgcRectArea area)
{
    halfK_(ImfFilter1Family::UnitMargin);
    deltaArea(area);
}

ImfOp_Desaturate::ImfOp_Desaturate(ImfOp_Desaturate const& o) : ImfOp_FilterNxN(o)
{
    halfK_(ImfFilter1Family::UnitMargin);
    deltaArea(o.deltaArea());
}

ImfOp_Desaturate::~ImfOp_Desaturate() = default;

void ImfOp_Desaturate::freeze()
{
    ImfNode const* const pred = predNodeRaw();
    if (pred != nullptr) {
        IgcBagItem_ const* const item = pred->props().bag()->get(IGC_KEY_ID(IgcKey_ImageColorMap));
        auto const* const map = item != nullptr ? item->as<IrsRas>() : nullptr;
        if (map != nullptr && map->value.hasBuf()) {
            IrsRas const& cm = map->value;
            IgcRect const inBuf(cm.rect().mn() + cm.offset(), cm.rect().mx() + cm.offset());
            IrsRas copy(cm.bufRawConst()->clone(IrsSpec(cm.bufRawConst()->pixelType(), inBuf, 1.0)));
            copy.pos(cm.rect().mn());
            copy.matchPixelTypeInPlace(IrsPixelType(Irs::RGB), nullptr, nullptr);
            IgcRect const r = InStore_(copy);
            if (!r.isEmpty())
                GreyInPlace_(*copy.bufRawConst(), IgcRect(r.mn() + copy.offset(), r.mx() + copy.offset()));
            props().bag()->set(new IgcBagItem_IrsRas(IGC_KEY_ID(IgcKey_ImageColorMap), copy));
        }
    }
    ImfLeafNode::freeze();
}

void ImfOp_Desaturate::filter_(IrsRas const& dst, IrsRas const& src) const
{
    IrsBuf const& db = *dst.bufRawConst();
    IrsBuf const& sb = *src.bufRawConst();
    IrsPixelType const t = db.pixelType();
    IgcRect const r = Intersect_(InStore_(dst), InStore_(src));
    if (r.isEmpty())
        return;
    IgcDataTypeId const dt = t.datatype();
    bool const bytes = dt == IgcDtBit8Id || dt == IgcDtBit16Id;
    bool const same = sb.pixelType() == t;
    Region_ const g{r, dst.offset(), src.offset()};
    if (same && bytes && t.group() == Irs::CG_RGB) {
        int const at[4] = {t.index(Irs::SemRGB_R), t.index(Irs::SemRGB_G), t.index(Irs::SemRGB_B), 0};
        if (at[0] >= 0 && at[1] >= 0 && at[2] >= 0) {
            if (dt == IgcDtBit8Id)
                Grey_<IgcUChar, false>(db, sb, g, at);
            else
                Grey_<IgcUShort, false>(db, sb, g, at);
            return;
        }
    }
    if (same && bytes && t.group() == Irs::CG_CMYK) {
        int const at[4] = {t.index(Irs::SemCMYK_C), t.index(Irs::SemCMYK_M), t.index(Irs::SemCMYK_Y),
                           t.index(Irs::SemCMYK_K)};
        if (at[0] >= 0 && at[1] >= 0 && at[2] >= 0 && at[3] >= 0) {
            if (dt == IgcDtBit8Id)
                Grey_<IgcUChar, true>(db, sb, g, at);
            else
                Grey_<IgcUShort, true>(db, sb, g, at);
            return;
        }
    }
    IrsRas part = dst;
    part.rect(r);
    if (t.group() == Irs::CG_Mono && !NoteDone_.load(std::memory_order_acquire)) {
        // The first grey tile logs, if the log admits it then, and copies
        // while it holds the lock.
        IgcLocker<IgcMutex_Static__> hold(NoteLock_);
        if (!NoteDone_.load(std::memory_order_relaxed) &&
            IgcLogEvent::LevelDirect.load(std::memory_order_relaxed) > 1)
            IgcLogEvent::LogOne_("Desaturate on gray scale is a no-op", IGC_WHERE, 2);
        part.convertFrom(src, Irs::DitherNearest);
        NoteDone_.store(true, std::memory_order_release);
        return;
    }
    // Nothing to desaturate, or no rule for the type: the tile is the
    // source's (a tile left unwritten would be black, an indexed one index 0).
    part.convertFrom(src, Irs::DitherNearest);
}

void ImfOp_Desaturate::filterAlpha_(IrsRas const& dst, IrsRas const& src) const { copyAlpha_(dst, src); }

IgcSmartPointer<ImfNode> ImfOp_Desaturate::clone_() const
{
    return IgcSmartPointer<ImfNode>(new ImfOp_Desaturate(*this));
}

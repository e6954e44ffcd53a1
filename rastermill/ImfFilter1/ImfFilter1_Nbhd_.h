#pragma once
// The frame of the neighbourhood effects' pixel loops: one tile's rasters
// accessed once, handed to a kernel written as a template over the sample
// type S (8 or 16 bits) and the component count N (1 to 6), so that no
// per-pixel work looks at the pixel type. The kernel gets typed pointers at
// the first destination pixel and at the source pixel in the same place, the
// accesses' increments and the size; it walks rows with them.

#include "Igc/IgcException.h"
#include "ImfCore/ImfException.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsRas.h"

#include <cstdint>
#include <string>

namespace ImfFilter1Nbhd_ {

template <class S>
struct View {
    S* d;         // destination pixel (0, 0)
    S const* s;   // source pixel at the same place; reach pixels around it are readable
    IgcXY di, si;  // increments in samples
    int w, h;
};

template <class S>
inline constexpr int Max = sizeof(S) == 1 ? 255 : 65535;

// Whether the type has a loop: 8- or 16-bit samples, one to six components,
// not indexed.
inline bool HasLoop(IrsPixelType t) noexcept
{
    IgcDataTypeId const dt = t.datatype();
    int const n = t.numComps();
    return t.group() != Irs::CG_Index && (dt == IgcDtBit8Id || dt == IgcDtBit16Id) && n >= 1 && n <= 6;
}

[[noreturn]] inline void Refuse_(char const* cls, char const* what)
{
    std::string const text = std::string(cls) + ": " + what;
    IgcThrow(new ImfOpEx_Unsupported(text.c_str(), IGC_WHERE));
}

template <class S, int N, class K>
void Call_(K& k, View<S> const& v)
{
    k.template operator()<S, N>(v);
}

template <class S, class K>
void WithCount_(int n, K& k, View<S> const& v)
{
    switch (n) {
    case 1: Call_<S, 1>(k, v); break;
    case 2: Call_<S, 2>(k, v); break;
    case 3: Call_<S, 3>(k, v); break;
    case 4: Call_<S, 4>(k, v); break;
    case 5: Call_<S, 5>(k, v); break;
    default: Call_<S, 6>(k, v); break;
    }
}

template <class S, class K>
void Access_(IrsRas const& dst, IrsRas const& src, int reach, K& k)
{
    constexpr IgcDataTypeId D = sizeof(S) == 1 ? IgcDtBit8Id : IgcDtBit16Id;
    IgcRect const r = dst.rect();
    IgcXY const g(reach, reach);
    IgcRect const dIn(r.mn() + dst.offset(), r.mx() + dst.offset());
    IgcRect const sIn(r.mn() - g + src.offset(), r.mx() + g + src.offset());
    IrsTAccessR<D> da;
    IrsTAccessConst<D> sa;
    da.access(dst.bufRawConst(), dIn, dIn.mn());
    sa.access(src.bufRawConst(), sIn, sIn.mn());
    IgcXY const si = sa.incs();
    View<S> const v{da.ptr(), sa.ptr() + int64_t(reach) * si.y + int64_t(reach) * si.x, da.incs(), si, int(r.width()),
                    int(r.height())};
    WithCount_<S>(dst.bufRawConst()->pixelType().numComps(), k, v);
    sa.unaccess();
    da.unaccess();
}

// Runs k over dst's rectangle, reading src up to reach pixels around each
// destination pixel. False (nothing done) for a type without a loop. src
// must be of dst's type, in another store, and cover dst's rectangle grown
// by reach; both stores must hold what is addressed.
template <class K>
bool Run(char const* cls, IrsRas const& dst, IrsRas const& src, int reach, K&& k)
{
    IrsPixelType const t = dst.bufRawConst()->pixelType();
    if (!HasLoop(t))
        return false;
    if (src.bufRawConst()->pixelType() != t)
        Refuse_(cls, "source and destination pixel types differ.");
    IgcRect const dr = dst.rect();
    if (dr.isEmpty())
        return true;
    IgcRect const sr = src.rect();
    IgcXY const so = src.offset(), sd = src.bufRawConst()->dim();
    IgcXY const doff = dst.offset(), dd = dst.bufRawConst()->dim();
    int64_t const f = reach;
    bool const covered = sr.mn().x <= dr.mn().x - f && sr.mn().y <= dr.mn().y - f && sr.mx().x >= dr.mx().x + f &&
                         sr.mx().y >= dr.mx().y + f && dr.mn().x - f + so.x >= 0 && dr.mn().y - f + so.y >= 0 &&
                         dr.mx().x + f + so.x <= sd.x && dr.mx().y + f + so.y <= sd.y;
    bool const inside = dr.mn().x + doff.x >= 0 && dr.mn().y + doff.y >= 0 && dr.mx().x + doff.x <= dd.x &&
                        dr.mx().y + doff.y <= dd.y;
    if (!covered || !inside)
        Refuse_(cls, "source does not cover the neighbourhood.");
    if (&*src.bufRawConst() == &*dst.bufRawConst())
        Refuse_(cls, "source and destination share a store.");
    if (t.datatype() == IgcDtBit8Id)
        Access_<IgcUChar>(dst, src, reach, k);
    else
        Access_<IgcUShort>(dst, src, reach, k);
    return true;
}

// The 3x3 sums the gradient effects share, for component k of the pixel
// at p: the column left and right, the row above and below, each with the
// middle weight w.
struct Sides {
    int left, right, above, below;
};
template <class S>
inline Sides SidesOf(S const* p, IgcXY si, int w) noexcept
{
    int const ul = p[-si.y - si.x], u = p[-si.y], ur = p[-si.y + si.x];
    int const l = p[-si.x], r = p[si.x];
    int const dl = p[si.y - si.x], d = p[si.y], dr = p[si.y + si.x];
    return Sides{ul + w * l + dl, ur + w * r + dr, ul + w * u + ur, dl + w * d + dr};
}

// Copies the source pixel at s into d.
template <class S, int N>
inline void CopyPixel(S* d, S const* s) noexcept
{
    for (int k = 0; k < N; ++k)
        d[k] = s[k];
}

}  // namespace ImfFilter1Nbhd_

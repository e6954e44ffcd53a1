// Path fill: the coverage writer, the colour painter, the path form and the
// transform over them.

#include "IrsOp/IrsDraw.h"

#include "Igc/IgcException.h"
#include "IgcMath/IgcSpan.h"
#include "IgcMath/IgcValueMap.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsLoopDispatch.h"
#include "Irs/IrsMatte.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

using IrsLoop_detail::Moved;

namespace {

[[noreturn]] void UnexpectedMap()
{
    Irs::ThrowUnsupported("Unexpected Irs::Map", IgcWhere::CreateRaw("../Irs/IrsSwitchMapNoInd", 67));
}

// q(k, M): the coverage as a level of a map of maximum M.
inline unsigned Level(double k, unsigned max) noexcept
{
    if (!(k > 0.0))
        return 0;
    if (k >= 1.0)
        return max;
    return unsigned(std::floor(k * double(max) + 0.5));
}

// The merge of one map: its sample pointer, its full value and its union of
// a stored sample with a coverage.
template <Irs::Map M>
struct Merge;

template <>
struct Merge<Irs::Normal1> {
    using Ptr = IgcBitPtr<1>;
    static unsigned Full(bool inv) { return inv ? 0 : 1; }
    static unsigned Apply(unsigned s, double k, bool inv) noexcept
    {
        unsigned const v = k >= 0.5 ? 1 : 0;
        return inv ? s & ~v & 1u : s | v;
    }
};

// Normal2, Normal4 and Normal8: the product from the map's square table.
template <Irs::Map M, class Table, unsigned Max, class P>
struct TableMerge {
    using Ptr = P;
    static unsigned Full(bool inv) { return inv ? 0 : Max; }
    static unsigned Apply(unsigned s, double k, bool inv) noexcept
    {
        unsigned const v = Level(k, Max);
        unsigned const p = Table::Array_[s * (Max + 1) + v];
        return inv ? s - p : s + v - p;
    }
};
template <>
struct Merge<Irs::Normal2> : TableMerge<Irs::Normal2, IgcMulNormal2, 3, IgcBitPtr<2>> {};
template <>
struct Merge<Irs::Normal4> : TableMerge<Irs::Normal4, IgcMulNormal4, 15, IgcBitPtr<4>> {};
template <>
struct Merge<Irs::Normal8> : TableMerge<Irs::Normal8, IgcMulNormal8, 255, IgcUChar*> {};

template <>
struct Merge<Irs::Normal16> {
    using Ptr = IgcUShort*;
    static unsigned Full(bool inv) { return inv ? 0 : 65535; }
    static unsigned Apply(unsigned s, double k, bool inv) noexcept
    {
        unsigned const v = Level(k, 65535);
        // floor((s*v + 32767) / 65535) without a division.
        uint64_t const p = ((uint64_t(s) * v + 32767u) * ((uint64_t(1) << 31) + (1u << 15) + 1u)) >> 47;
        return inv ? unsigned(s - p) : unsigned(s + v - p);
    }
};

// DS228 (28 is zero, 228 one) through the level-times-code table T:
// plain s + T[v][256 - s] - 28 (the distance to one scaled by v), inverted
// s - (T[v][s] - 28). Both stay in 28..228 and move monotonically.
template <>
struct Merge<Irs::DS228> {
    using Ptr = IgcUChar*;
    static unsigned Full(bool inv) { return inv ? 28 : 228; }
    static unsigned Apply(unsigned s, double k, bool inv) noexcept
    {
        unsigned const v = Level(k, 255);
        s = s < 28 ? 28 : s > 228 ? 228 : s;  // codes outside the range are not DS228 values
        unsigned char const* t = IgcMulDS228A::Array_ + size_t(v) * 256;
        return inv ? s - (t[s] - 28u) : s + t[256 - s] - 28u;
    }
};

template <>
struct Merge<Irs::MapDouble> {
    using Ptr = double*;
    static double Full(bool inv) { return inv ? 0.0 : 1.0; }
    static double Apply(double s, double k, bool inv) noexcept { return inv ? s - s * k : s + (k - s * k); }
};

template <Irs::Map M>
void BuildTable() noexcept
{
    if constexpr (M == Irs::Normal2)
        IgcMulNormal2();
    else if constexpr (M == Irs::Normal4)
        IgcMulNormal4();
    else if constexpr (M == Irs::Normal8)
        IgcMulNormal8();
    else if constexpr (M == Irs::DS228)
        IgcMulDS228A();
}

// Pixels a <= x < b of the row at rowPtr (pixel x0 first); coverage from
// values (null: fully covered).
template <Irs::Map M>
void WriteRun(typename Merge<M>::Ptr row, int xinc, int x0, int a, int b, double const* values, bool inv)
{
    using G = Merge<M>;
    if (a >= b)
        return;
    auto p = row + std::ptrdiff_t(a - x0) * xinc;
    if (!values) {
        auto const full = G::Full(inv);
        if constexpr (M == Irs::Normal8 || M == Irs::DS228) {
            if (xinc == 1) {
                std::memset(p, int(full), size_t(b - a));
                return;
            }
        }
        for (int x = a; x < b; ++x, p += xinc)
            p[0] = full;
        return;
    }
    BuildTable<M>();
    for (int x = a; x < b; ++x, p += xinc, ++values)
        p[0] = G::Apply(p[0], *values, inv);
}

template <Irs::Map M>
void WriteRows(IrsRas const& dst, IgcScanConverter& conv, bool inv)
{
    using Ptr = typename Merge<M>::Ptr;
    constexpr IgcDataTypeId D = M == Irs::Normal1   ? IgcDtBit1Id
                                : M == Irs::Normal2 ? IgcDtBit2Id
                                : M == Irs::Normal4 ? IgcDtBit4Id
                                : M == Irs::Normal16 ? IgcDtBit16Id
                                : M == Irs::MapDouble ? IgcDtDoubleId
                                                      : IgcDtBit8Id;
    IgcRect const& r = dst.rect();
    IgcRect const br = Moved(r, dst.offset());
    IrsTAccessR<D> acc(true);
    acc.access(dst.bufRawConst(), br, br.mn());
    Ptr const origin = acc.ptr();
    IgcXY const incs = acc.incs();
    int const x0 = r.mn().x, x1 = r.mx().x, y0 = r.mn().y, y1 = r.mx().y;
    IgcSpanList list;  // its destructor deletes the spans left, on every way out
    conv.skipTo(y0);
    while (conv.get(list)) {
        int const y = int(std::floor(list.y0));
        if (y >= y1)
            break;
        if (y < y0)
            continue;
        Ptr const row = origin + std::ptrdiff_t(y - y0) * incs.y;
        IgcSpan* s = list.first();
        auto sx0 = [](IgcSpan const* sp) { return int(sp->x0); };
        auto sx1 = [](IgcSpan const* sp) { return int(sp->x1); };
        // One forward walk: spans left of the raster, the one crossing x0,
        // those inside, the one crossing x1; the rest lie right of it.
        while (s && sx1(s) <= x0)
            s = s->next();
        while (s && sx0(s) < x0) {
            int const e = sx1(s) < x1 ? sx1(s) : x1;
            WriteRun<M>(row, incs.x, x0, x0, e, s->values ? s->values + (x0 - sx0(s)) : nullptr, inv);
            s = s->next();
        }
        while (s && sx1(s) <= x1) {
            WriteRun<M>(row, incs.x, x0, sx0(s), sx1(s), s->values, inv);
            s = s->next();
        }
        while (s && sx0(s) < x1) {
            WriteRun<M>(row, incs.x, x0, sx0(s), x1, s->values, inv);
            s = s->next();
        }
    }
    acc.unaccess();
}

}  // namespace

void IrsDraw(IrsRas const& dst, IgcScanConverter& conv)
{
    IrsBuf const* b = &IrsLoop_detail::Store(dst);
    dst.rasterize();
    IrsPixelType const pt = b->pixelType();
    if (!b->hasContents()) {
        IrsBufSolid z;
        z.setZero(pt.map());
        dst.fill(dst.rect(), z);
    }
    bool const inv = pt.isInverted();
    switch (pt.map()) {
    case Irs::Normal1: WriteRows<Irs::Normal1>(dst, conv, inv); return;
    case Irs::Normal2: WriteRows<Irs::Normal2>(dst, conv, inv); return;
    case Irs::Normal4: WriteRows<Irs::Normal4>(dst, conv, inv); return;
    case Irs::Normal8: WriteRows<Irs::Normal8>(dst, conv, inv); return;
    case Irs::Normal16: WriteRows<Irs::Normal16>(dst, conv, inv); return;
    case Irs::DS228: WriteRows<Irs::DS228>(dst, conv, inv); return;
    case Irs::MapDouble: WriteRows<Irs::MapDouble>(dst, conv, inv); return;
    default: UnexpectedMap();
    }
}

void IrsDraw(IrsRas const& dst, IgcScanConverter& conv, IrsPixelValue color)
{
    IrsBuf const* b = &IrsLoop_detail::Store(dst);
    IrsPixelType const pt = b->pixelType();
    color.pixelType(pt);
    IgcRect const& r = dst.rect();
    IrsRas matte = IrsCreateRaster(IrsSpec(IrsPixelType(Irs::Matte), r, 1.0), IgcXY(0, 0), nullptr);
    matte.clear();
    IrsDraw(matte, conv);
    // The same samples, read as 1 - coverage.
    matte.mutateInvertMatte();
    IrsRas weights = matte;
    // The compositing reads its mattes in the destination's sample type:
    // other depths take the inverted matte of their own map, converted from
    // the 8-bit one, so the weights stay those of the 8-bit coverage.
    if (pt.datatype() != IgcDtBit8Id) {
        IrsRas w2 = IrsCreateRaster(IrsSpec(IrsPixelType(IrsPixelType(Irs::MatteInv), pt.map()), r, 1.0),
                                    IgcXY(0, 0), nullptr);
        w2.convertFrom(weights, Irs::DitherNearest);
        weights = w2;
    }
    IrsRas const solid = IrsCreateSolid(color, r, 1.0);
    IrsMatte(dst, dst, weights, IrsRasConst(), solid);

    // Fully covered pixels (raw sample 255 of the 8-bit matte) get exactly the converted colour, whatever the
    // blend's rounding in the destination's map.
    IrsTAccessConst<IgcDtBit8Id> ca;
    IgcRect const mr = Moved(r, matte.offset());
    ca.access(matte.bufRawConst(), mr, mr.mn());
    IgcXY const ci = ca.incs();
    for (int y = r.mn().y; y < r.mx().y; ++y) {
        IgcUChar const* p = ca.ptr() + std::ptrdiff_t(y - r.mn().y) * ci.y;
        int x = r.mn().x;
        while (x < r.mx().x) {
            if (p[std::ptrdiff_t(x - r.mn().x) * ci.x] != 255) {
                ++x;
                continue;
            }
            int e = x + 1;
            while (e < r.mx().x && p[std::ptrdiff_t(e - r.mn().x) * ci.x] == 255)
                ++e;
            dst.fill(IgcRect(IgcXY(x, y), IgcXY(e, y + 1)), color);
            x = e;
        }
    }
    ca.unaccess();
}

void IrsDraw(IrsRas const& dst, IgcPath& path, IrsPixelValue color, bool antialias)
{
    IgcScanConverter conv(path);
    conv.antialias = antialias ? 1 : 0;
    IrsDraw(dst, conv, color);
}

IrsOpDraw::IrsOpDraw(IgcPath& path, IrsPixelValue color, bool antialias)
    : path_(path), color_(std::move(color)), antialias_(antialias ? 1 : 0)
{
}

void IrsOpDraw::apply1_(IrsRas& ras, IrsSpec const&, IgcRect const&) const
{
    IgcPath p = path_;
    IrsDraw(ras, p, color_, antialias_ != 0);
}

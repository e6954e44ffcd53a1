#pragma once
// Pixel access for the compositing tests through the stores' one-pixel
// reads and writes (handle coordinates, plain values), and the compositing
// rule written from its definition: integer products rounded to nearest,
// sums wrapping in the sample width.

#include "Irs/IrsCreate.h"
#include "Irs/IrsRas.h"

#include <cstdint>
#include <vector>

namespace IrsMatteTest {

inline IrsRas RGBA(Irs::PixelTypeId pt, IgcRect const& rect)
{
    return IrsCreateNormal(IrsSpec(pt, rect, 1.0), true, false, IgcSmartPointer<IgcAllocator>());
}
inline IrsRas Plain(Irs::PixelTypeId pt, IgcRect const& rect)
{
    return IrsCreateNormal(IrsSpec(pt, rect, 1.0), false, false, IgcSmartPointer<IgcAllocator>());
}

inline IgcUnitSquare At(IrsRasConst const& r, int x, int y) { return IgcUnitSquare(IgcXY(x, y) + r.offset()); }

inline IrsBuf& Buf(IrsRasConst const& r) { return const_cast<IrsBuf&>(*r.bufRawConst()); }

inline void Set(IrsRasConst const& r, int x, int y, std::vector<int> const& c)
{
    IrsBufSolid v = IrsBufSolid();
    IgcDataTypeId const dt = Buf(r).datatype();
    for (int k = 0; k < int(c.size()); ++k) {
        IrsBufSolid1 s = IrsBufSolid1();
        s.setInt(dt, c[k]);
        v.copyFrom(s, dt, k);
    }
    Buf(r).set(At(r, x, y), v);
}
inline void SetAlpha(IrsRasConst const& r, int x, int y, int a)
{
    IrsBufSolid1 s = IrsBufSolid1();
    s.setInt(Buf(r).alphaPixelType().datatype(), a);
    Buf(r).alphaSet(At(r, x, y), s);
}
inline int Sample(IrsBufSolid const& v, IgcDataTypeId dt, int k)
{
    switch (dt) {
    case IgcDtBit1Id: return int(v.b1(k));
    case IgcDtBit2Id: return int(v.b2(k));
    case IgcDtBit4Id: return int(v.b4(k));
    case IgcDtBit16Id: return v.s(k);
    default: return v.c(k);
    }
}
inline int Get(IrsRasConst const& r, int x, int y, int k)
{
    IrsBufSolid v = IrsBufSolid();
    Buf(r).get(At(r, x, y), v);
    return Sample(v, Buf(r).datatype(), k);
}
inline int GetAlpha(IrsRasConst const& r, int x, int y)
{
    IrsBufSolid v = IrsBufSolid();
    Buf(r).alphaGet(At(r, x, y), v);
    return Sample(v, Buf(r).alphaPixelType().datatype(), 0);
}

// x*y/max rounded to nearest.
inline int64_t Mul(int64_t x, int64_t y, int64_t max) { return (x * y + max / 2) / max; }

// b laid over a by coverage ba*w: (b*w + a - a*(ba*w)) mod (max + 1); w the
// product of the mattes' inverses (plain matte values).
inline int64_t Over(int64_t a, int64_t b, int64_t ba, int64_t m1, int64_t m2, int64_t max)
{
    int64_t const w = Mul(max - m1, max - m2, max);
    int64_t const t = Mul(ba, w, max);
    return (Mul(b, w, max) + a - Mul(a, t, max)) & max;
}

}  // namespace IrsMatteTest

#pragma once
// Helpers of the diagnostics tests: rasters with an alpha plane, one-sample
// reads and writes through the store's own access (for setting up and
// reading back, not as the oracle), and the message of a refused call.

#include "Irs/IrsCreate.h"
#include "Irs/IrsCreateIndexed.h"
#include "Irs/IrsRas.h"

#include "IrsMemRas.h"
#include "IrsTestThrown.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace IrsDiag {

using IrsMemRasKit::MemRas;
using IrsTest::Thrown;

inline IgcRect R(int x0, int y0, int x1, int y1) { return IgcRect(IgcXY(x0, y0), IgcXY(x1, y1)); }

inline IrsRas WithAlpha(Irs::PixelTypeId t, int w, int h)
{
    return IrsCreateRasterAlpha(IrsSpec(t, R(0, 0, w, h), 1.0), nullptr, IgcXY(0, 0), IgcXY(0, 0));
}
// A raster store with every sample 0 (an indexed one over a black map of
// as many entries as its depth allows, at most 256).
inline IrsRas Plain(Irs::PixelTypeId t, int w, int h)
{
    IrsSpec const spec(t, R(0, 0, w, h), 1.0);
    IrsRas r;
    if (IrsPixelType(t).isIndexed()) {
        int const entries = std::min(256, 1 << IrsPixelType(t).depth());
        IrsRas const map = IrsCreateRaster(IrsSpec(Irs::RGB, R(0, 0, entries, 1), 1.0), nullptr, IgcXY(0, 0));
        map.fill(0, 0, 0, 0, 0);
        r = IrsCreateIndexed(spec, map, nullptr);
    } else {
        r = IrsCreateRaster(spec, nullptr, IgcXY(0, 0));
    }
    r.fill(0, 0, 0, 0, 0);
    return r;
}
// A store of any pixel type that only names it and counts the accesses
// asked of it, each refused: no engine store holds the float, complex or
// (plainly) indexed types, and a refusal must come before any access.
class TypeOnlyStore : public IrsBuf {
public:
    TypeOnlyStore(Irs::PixelTypeId t, IgcXY dim) : pt_(t), dimV(dim) {}
    IrsPixelType pt_;
    IgcXY dimV;
    mutable int accesses = 0;

private:
    IrsPixelType const& pixelType_() const override { return pt_; }
    IgcXY dim_() const override { return dimV; }
    ValueCase valueCase_() const override { return Raster; }
    void access_(IrsAccessBase_*, IgcRect const&, IgcXY, void*, IgcXY&) const override
    {
        ++accesses;
        Irs::ThrowLogicError("no access", IGC_WHERE);
    }
    void accessAlpha_(IrsAccessBase_*, IgcRect const&, IgcXY, void*, IgcXY&) const override
    {
        ++accesses;
        Irs::ThrowLogicError("no access", IGC_WHERE);
    }
};
inline IrsRas TypeOnly(Irs::PixelTypeId t, int w, int h, TypeOnlyStore** store = nullptr)
{
    auto* s = new TypeOnlyStore(t, IgcXY(w, h));
    if (store)
        *store = s;
    return IrsRas(IgcSmartPointer<IrsBuf>(s));
}

// Sample k of the pixel at handle position (x, y), colour or alpha, as a
// double; set writes one.
template <IgcDataTypeId D>
double Get_(IrsRasConst const& r, int x, int y, int k, bool alpha)
{
    IgcXY const p = IgcXY(x, y) + r.offset();
    IgcRect const one(p, p + IgcXY(1, 1));
    IrsTAccessConst<D> a(false, alpha);
    a.access(r.bufRawConst(), one, p);
    double const v = double(a.ptr()[k]);
    a.unaccess();
    return v;
}
template <IgcDataTypeId D>
void Set_(IrsRas const& r, int x, int y, int k, bool alpha, double v)
{
    IgcXY const p = IgcXY(x, y) + r.offset();
    IgcRect const one(p, p + IgcXY(1, 1));
    IrsTAccessR<D> a(true, false, alpha);
    a.access(r.bufRawConst(), one, p);
    if constexpr (D == IgcDtDoubleId)
        a.ptr()[k] = v;
    else
        a.ptr()[k] = unsigned(v);
    a.unaccess();
}
template <class F>
void OnType(IgcDataTypeId d, F&& f)
{
    switch (d) {
    case IgcDtBit1Id: f(std::integral_constant<IgcDataTypeId, IgcDtBit1Id>{}); return;
    case IgcDtBit2Id: f(std::integral_constant<IgcDataTypeId, IgcDtBit2Id>{}); return;
    case IgcDtBit4Id: f(std::integral_constant<IgcDataTypeId, IgcDtBit4Id>{}); return;
    case IgcDtBit8Id: f(std::integral_constant<IgcDataTypeId, IgcDtBit8Id>{}); return;
    case IgcDtBit16Id: f(std::integral_constant<IgcDataTypeId, IgcDtBit16Id>{}); return;
    case IgcDtDoubleId: f(std::integral_constant<IgcDataTypeId, IgcDtDoubleId>{}); return;
    default: FAIL() << "no sample access for this data type";
    }
}
inline double Get(IrsRasConst const& r, int x, int y, int k, bool alpha = false)
{
    double v = -1;
    IrsPixelType const pt = alpha ? r.bufRawConst()->alphaPixelType() : r.bufRawConst()->pixelType();
    OnType(pt.datatype(), [&](auto d) { v = Get_<decltype(d)::value>(r, x, y, k, alpha); });
    return v;
}
inline void Set(IrsRas const& r, int x, int y, int k, double v, bool alpha = false)
{
    IrsPixelType const pt = alpha ? r.bufRawConst()->alphaPixelType() : r.bufRawConst()->pixelType();
    OnType(pt.datatype(), [&](auto d) { Set_<decltype(d)::value>(r, x, y, k, alpha, v); });
}
// Every component of every pixel of the handle's rect set from f(x, y, k).
template <class F>
void SetAll(IrsRas const& r, F&& f)
{
    int const n = r.bufRawConst()->numComps();
    for (int y = r.rect().mn().y; y < r.rect().mx().y; ++y)
        for (int x = r.rect().mn().x; x < r.rect().mx().x; ++x)
            for (int k = 0; k < n; ++k)
                Set(r, x, y, k, f(x, y, k));
}

inline bool Has(std::string const& text, char const* part) { return text.find(part) != std::string::npos; }

}  // namespace IrsDiag

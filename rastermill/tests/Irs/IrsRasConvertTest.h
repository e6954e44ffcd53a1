#pragma once
// Helpers of the raster-conversion tests: a probing test store (accesses,
// contents marks, alpha fills that land in its plane, an access that
// throws), one-pixel reads and writes of any data type, and rasters made and
// filled from a per-sample formula.

#include "Irs/IrsCreate.h"
#include "Irs/IrsRas.h"

#include "IrsRasTestStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace IrsRasConvertTest {

using IrsRasTest::TestStore;
using PT = Irs::PixelTypeId;

inline IgcRect R(int x0, int y0, int x1, int y1) { return IgcRect::FromCorners(IgcXY(x0, y0), IgcXY(x1, y1)); }

// A test store that counts what the conversion does to it. Its alpha fills
// also write its alpha plane, so that later reads see them.
class Probe : public TestStore {
public:
    Probe(PT pt, IgcXY dim, unsigned char fillByte = 0)
        : TestStore(pt, dim, IrsBuf::NormalIncs(IrsPixelType(pt), dim), fillByte) {}

    int accesses = 0, releases = 0, contentsMarks = 0;
    bool throwOnAccess = false;

private:
    void access_(IrsAccessBase_*, IgcRect const&, IgcXY pos, void* out, IgcXY& incs) const override
    {
        if (throwOnAccess)
            Irs::ThrowUnsupported("probe refuses", IGC_WHERE);
        ++const_cast<Probe*>(this)->accesses;
        colour.address(pt_.datatype(), pos, out);
        incs = colour.incs;
    }
    void unaccess_(IrsAccessBase_*) const override { ++const_cast<Probe*>(this)->releases; }
    bool hasContents_() const override { return contentsMarks > 0; }
    void setHasContents_() override { ++contentsMarks; }
    void alphaFill_(IgcRect const& r, IrsBufSolid const& v) override
    {
        ++alphaFills, alphaFillRect = r, alphaFillValue = v;
        IrsPixelType const at = alphaType == Irs::NoPixelTypeId ? pt_.assocAlphaPixelType() : alphaType;
        for (int y = r.mn().y; y < r.mx().y; ++y)
            for (int x = r.mn().x; x < r.mx().x; ++x)
                for (int k = 0; k < at.numComps(); ++k)
                    alpha.set(x, y, k, Sample(v, at.datatype(), k));
    }

public:
    static double Sample(IrsBufSolid const& v, IgcDataTypeId dt, int k)
    {
        switch (dt) {
        case IgcDtBit1Id: return v.b1(k);
        case IgcDtBit2Id: return v.b2(k);
        case IgcDtBit4Id: return v.b4(k);
        case IgcDtBit8Id: return v.c(k);
        case IgcDtBit16Id: return v.s(k);
        case IgcDtFloatId: return v.f(k);
        default: return v.d(k);
        }
    }
};

inline double Sample(IrsBufSolid const& v, IgcDataTypeId dt, int k) { return Probe::Sample(v, dt, k); }

inline void SetSample(IrsBufSolid& v, IgcDataTypeId dt, int k, double s)
{
    switch (dt) {
    case IgcDtBit1Id: v.b1(k) = unsigned(s); break;
    case IgcDtBit2Id: v.b2(k) = unsigned(s); break;
    case IgcDtBit4Id: v.b4(k) = unsigned(s); break;
    case IgcDtBit8Id: v.c(k) = IgcUChar(s); break;
    case IgcDtBit16Id: v.s(k) = IgcUShort(s); break;
    default: v.d(k) = s; break;
    }
}

// Colour or alpha of the pixel at p (handle coordinates), as the one-pixel
// reads give it.
inline IrsBufSolid Colour(IrsRasConst const& r, IgcXY p)
{
    IrsBufSolid v = IrsBufSolid();
    r.bufRawConst()->get(IgcUnitSquare(p + r.offset()), v);
    return v;
}
inline IrsBufSolid Alpha(IrsRasConst const& r, IgcXY p)
{
    IrsBufSolid v = IrsBufSolid();
    r.bufRawConst()->alphaGet(IgcUnitSquare(p + r.offset()), v);
    return v;
}
inline double ColourAt(IrsRasConst const& r, IgcXY p, int k)
{
    return Sample(Colour(r, p), r.bufRawConst()->pixelType().datatype(), k);
}
inline double AlphaAt(IrsRasConst const& r, IgcXY p, int k)
{
    return Sample(Alpha(r, p), r.bufRawConst()->pixelType().datatype(), k);
}

// Code of sample k of pixel (x, y): a spread of values over the map, as a
// fraction for the floating maps.
using Formula = std::function<double(int x, int y, int k)>;

inline double Code(Irs::Map m, double f01)
{
    switch (m) {
    case Irs::Normal1: return f01 >= 0.5 ? 1 : 0;
    case Irs::Normal2: return std::floor(f01 * 3.999);
    case Irs::Normal4: return std::floor(f01 * 15.999);
    case Irs::Normal16: return std::floor(f01 * 65535.999);
    case Irs::MapDouble: return f01;
    default: return std::floor(f01 * 255.999);
    }
}

// Writes every pixel of r (handle coordinates) from f; the alpha plane too
// when a is given.
inline void Paint(IrsRas const& r, Formula const& f, Formula const& a = nullptr)
{
    IrsBuf* b = r.buf().get();
    IrsPixelType const t = b->pixelType();
    IrsPixelType const at = b->alphaPixelType();
    for (int y = r.rect().mn().y; y < r.rect().mx().y; ++y)
        for (int x = r.rect().mn().x; x < r.rect().mx().x; ++x) {
            IgcUnitSquare const p(IgcXY(x, y) + r.offset());
            IrsBufSolid v = IrsBufSolid();
            for (int k = 0; k < t.numComps(); ++k)
                SetSample(v, t.datatype(), k, Code(t.map(), f(x, y, k)));
            b->set(p, v);
            if (a) {
                IrsBufSolid w = IrsBufSolid();
                for (int k = 0; k < at.numComps(); ++k)
                    SetSample(w, at.datatype(), k, Code(at.map(), a(x, y, k)));
                b->alphaSet(p, w);
            }
        }
}

inline IrsRas Make(PT pt, IgcRect const& r, bool alpha)
{
    return IrsCreateNormal(IrsSpec(IrsPixelType(pt), r, 1.0), alpha, false, IgcSmartPointer<IgcAllocator>());
}

// The message of the engine exception f throws, "" when none; the class is
// named when it is not the expected one.
template <class Ex, class F>
std::string Thrown(F&& f)
{
    try {
        f();
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> hold(e);
        if (!dynamic_cast<Ex const*>(e))
            return std::string("other exception: ") + e->what();
        return e->what();
    }
    return "";
}

}  // namespace IrsRasConvertTest

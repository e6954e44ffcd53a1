#pragma once
// Helpers of the raster-conversion tests: a probing test store (accesses,
// contents marks, alpha fills that land in its plane, an access that
// throws), one-pixel reads and writes of any data type, rasters made and
// filled from a per-sample formula, palettes, indexed rasters and a
// whole-area comparison.

#include "Irs/IrsCreate.h"
#include "Irs/IrsCreateIndexed.h"
#include "Irs/IrsRas.h"

#include "IrsRasTestStore.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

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

// ---- Shared by the conversion test files.

using RGB3 = std::array<int, 3>;

inline constexpr char const* Quantize = "Unsupported: quantization error-prop dither";

// A palette raster: one row of RGB entries at (0, 0).
inline IrsRas Palette(std::vector<RGB3> const& entries)
{
    IrsRas const p = Make(Irs::RGB, R(0, 0, int(entries.size()), 1), false);
    Paint(p, [&](int x, int, int k) { return entries[std::size_t(x)][std::size_t(k)] / 255.0; });
    return p;
}

// An indexed raster over the palette, its indexes from f.
inline IrsRas Indexed(PT pt, IgcRect const& r, IrsRasConst const& cmap, std::function<int(int x, int y)> const& f)
{
    IrsRas const ras = IrsCreateIndexed(IrsSpec(IrsPixelType(pt), r, 1.0), cmap, IgcSmartPointer<IgcAllocator>());
    IrsBuf* b = ras.buf().get();
    for (int y = r.mn().y; y < r.mx().y; ++y)
        for (int x = r.mn().x; x < r.mx().x; ++x) {
            IrsBufSolid v = IrsBufSolid();
            SetSample(v, b->pixelType().datatype(), 0, f(x, y));
            b->set(IgcUnitSquare(IgcXY(x, y) + ras.offset()), v);
        }
    return ras;
}

// The palette index nearest to c: an exhaustive minimum, ties to the lower.
inline int NearestEntry(std::vector<RGB3> const& p, RGB3 const& c)
{
    int best = -1, bestD = 1 << 30;
    for (std::size_t k = 0; k < p.size(); ++k) {
        int d = 0;
        for (int i = 0; i < 3; ++i)
            d += (c[std::size_t(i)] - p[k][std::size_t(i)]) * (c[std::size_t(i)] - p[k][std::size_t(i)]);
        if (d < bestD)
            bestD = d, best = int(k);
    }
    return best;
}

// The samples of every pixel of r in a and b agree: colour components in
// use, and the alpha when asked.
inline void ExpectSame(IrsRasConst const& got, IrsRasConst const& want, IgcRect const& r, bool alpha)
{
    IrsPixelType const t = got.bufRawConst()->pixelType();
    int bad = 0;
    for (int y = r.mn().y; y < r.mx().y; ++y)
        for (int x = r.mn().x; x < r.mx().x; ++x) {
            IgcXY const p(x, y);
            for (int k = t.indexOfFirst(); k <= t.indexOfLast(); ++k)
                if (ColourAt(got, p, k) != ColourAt(want, p, k) && bad++ < 5)
                    ADD_FAILURE() << "(" << x << ", " << y << ") colour " << k << ": " << ColourAt(got, p, k)
                                  << " not " << ColourAt(want, p, k);
            if (alpha)
                for (int k = 0; k < got.bufRawConst()->alphaNumComps(); ++k)
                    if (AlphaAt(got, p, k) != AlphaAt(want, p, k) && bad++ < 5)
                        ADD_FAILURE() << "(" << x << ", " << y << ") alpha " << k << ": " << AlphaAt(got, p, k)
                                      << " not " << AlphaAt(want, p, k);
        }
}

inline double Spread(int x, int y, int k) { return ((x * 37 + y * 59 + k * 83) % 256) / 255.0; }
inline double HighAlpha(int x, int y, int) { return (128 + (x * 13 + y * 7) % 128) / 255.0; }

}  // namespace IrsRasConvertTest

#pragma once
// What the colour-management tests install in place of a host: a converter
// that counts and records its row calls and writes the complement of each
// source sample (so a converted pixel is told from a copied one), and a
// generator that counts its calls.

#include "Igc/IgcException.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsRas.h"
#include "Irs/VccConverter.h"
#include "Irs/VccConverterCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace VccTest {

struct RowCall {
    void const* dst;
    void const* src;
    int count;
};

class TestConverter : public VccConverter {
public:
    using VccConverter::VccConverter;

    void convert_(unsigned char* d, unsigned char const* s, int count) override { row(d, s, count, 255); }
    void convert_(unsigned short* d, unsigned short const* s, int count) override { row(d, s, count, 65535); }

    // Samples per pixel of the converter's types for the width.
    int comps(PixelTypeId t) const { return IrsPixelType(t).numComps(); }

    std::vector<RowCall> calls;

private:
    template <class S>
    void row(S* d, S const* s, int count, int max)
    {
        calls.push_back({d, s, count});
        int const bits = sizeof(S) == 1 ? 8 : 16;
        int const nd = comps(dstPixel(bits));
        int const ns = comps(srcPixel(bits));
        for (int x = 0; x < count; ++x)
            for (int k = 0; k < nd; ++k)
                d[x * nd + k] = S(max - s[x * ns + (k < ns ? k : ns - 1)]);
    }
};

inline std::atomic<int> GeneratorCalls{0};

inline VccConverter* CountingGenerator(IgcSmartPointer<VccColorSpace> const& dst,
                                       IgcSmartPointer<VccColorSpace> const& src,
                                       IgcSmartPointer<VccOptions> const& opt)
{
    ++GeneratorCalls;
    return new TestConverter(dst, src, opt);
}

inline IgcSmartPointerConst<IgcException> Caught(auto&& f)
{
    try {
        f();
    } catch (IgcException* e) {
        return IgcAdopt(e);
    }
    return nullptr;
}

inline void ExpectFailure(IgcSmartPointerConst<IgcException> const& e, std::string const& what)
{
    ASSERT_TRUE(e) << "no exception, expected " << what;
    EXPECT_EQ(std::string(e->what()), what);
}

inline IgcSmartPointer<VccColorSpace> Space(Irs::ColorGroup g)
{
    return IgcSmartPointer<VccColorSpace>(new VccColorSpace(g));
}

inline IgcSmartPointer<VccOptions> Options(int32_t engineRef)
{
    return IgcSmartPointer<VccOptions>(new VccOptions(engineRef));
}

// An 8- or 16-bit raster whose sample k of pixel (x, y) is seed + 10 * (y *
// width + x) + k (a plain formula the tests recompute), with a colour space.
inline IrsRas Ramp(Irs::PixelTypeId t, IgcRect const& r, int seed, IgcSmartPointer<VccColorSpace> const& cs)
{
    IrsRas ras = IrsCreateRaster(IrsSpec(IrsPixelType(t), r, 1.0), nullptr, IgcXY(0, 0));
    IrsBuf& b = *ras.buf();
    int const n = IrsPixelType(t).numComps();
    int const w = int(r.width());
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < w; ++x) {
            IrsBufSolid v = IrsBufSolid();
            int s[5] = {};
            for (int k = 0; k < n && k < 5; ++k)
                s[k] = seed + 10 * (y * w + x) + k;
            v.setInt(b.datatype(), s[0], s[1], s[2], s[3], s[4]);
            b.set(IgcUnitSquare(x, y), v);
        }
    if (cs)
        b.mutateColorSpace(cs);
    return ras;
}

inline int RampAt(int seed, int width, int x, int y, int k) { return seed + 10 * (y * width + x) + k; }

// Raw sample k at (x, y) in handle coordinates.
inline int Sample(IrsRasConst const& h, int x, int y, int k)
{
    IrsBuf const& b = *h.bufRawConst();
    IrsBufSolid v = IrsBufSolid();
    b.get(IgcUnitSquare(IgcXY(x, y) + h.offset()), v);
    return b.datatype() == IgcDtBit8Id ? v.c()[k] : v.s()[k];
}

}  // namespace VccTest

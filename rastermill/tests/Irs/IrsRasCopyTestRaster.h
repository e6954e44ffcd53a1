#pragma once
// Standard buffers over test-owned memory for the copy tests: any increments
// (negative ones included) and any bit phase of pixel (0, 0), with sentinel
// bytes around the addressed samples. The test reads and writes samples
// through the plane's own bit arithmetic, not the engine's.

#include "Irs/IrsBuf_Standard.h"
#include "Irs/IrsRas.h"

#include "IrsRasTestStore.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace IrsRasCopyTest {

using IrsRasTest::Plane;
using IrsRasTest::TestStore;

struct ClientRaster {
    Irs::PixelTypeId pt;
    IgcXY dim;
    Plane plane;
    IgcSmartPointer<IrsBuf_Standard> buf;

    double get(int x, int y, int k) const { return plane.get(x, y, k); }
    void set(int x, int y, int k, double v) { plane.set(x, y, k, v); }
    IrsRas ras() const { return IrsRas(IgcSmartPointer<IrsBuf>(buf)); }
    int comps() const { return IrsPixelType(pt).numComps(); }
};

// phase: the bit position of pixel (0, 0) in its byte, for sub-byte data (a
// multiple of the sample width).
inline std::unique_ptr<ClientRaster> MakeRaster(Irs::PixelTypeId pt, IgcXY dim, IgcXY incs, int phase = 0,
                                                unsigned char fill = 0x5A)
{
    auto r = std::make_unique<ClientRaster>();
    r->pt = pt;
    r->dim = dim;
    IrsPixelType const t(pt);
    r->plane = TestStore::MakePlane(t, dim, incs, fill);
    if (t.depth() < 8)
        while ((r->plane.origin * t.depth()) % 8 != phase)
            ++r->plane.origin;
    IrsBufP p;
    r->plane.address(t.datatype(), IgcXY(0, 0), &p);
    r->buf = IrsBuf_Standard::Create(IrsSpec(t, IgcRect(IgcXY(0, 0), dim), 1.0), incs, &p);
    return r;
}

inline std::unique_ptr<ClientRaster> MakeNormal(Irs::PixelTypeId pt, IgcXY dim, int phase = 0)
{
    return MakeRaster(pt, dim, IrsBuf::NormalIncs(IrsPixelType(pt), dim), phase);
}

// A value of sample k of pixel (x, y) that fits w bits and differs between
// neighbours.
inline double Pattern(int x, int y, int k, int bits, int seed = 0)
{
    unsigned const v = unsigned(x * 7 + y * 13 + k * 5 + seed * 3 + 1);
    if (bits == 64)
        return double(v % 97) / 8.0 - 3.0;
    if (bits == 16)
        return double((v * 2654435761u) >> 16);
    return double(v & ((1u << bits) - 1));
}

inline void FillPattern(ClientRaster& r, int seed = 0)
{
    for (int y = 0; y < r.dim.y; ++y)
        for (int x = 0; x < r.dim.x; ++x)
            for (int k = 0; k < r.comps(); ++k)
                r.set(x, y, k, Pattern(x, y, k, r.plane.bits, seed));
}

// A plain standard buffer in its own memory.
inline IgcSmartPointer<IrsBuf_Standard> Owned(Irs::PixelTypeId pt, IgcXY dim, bool solid = false)
{
    IrsPixelType const t(pt);
    return IrsBuf_Standard::Create(IrsSpec(t, IgcRect(IgcXY(0, 0), dim), 1.0),
                                   solid ? IgcXY(0, 0) : IrsBuf::NormalIncs(t, dim), nullptr);
}

}  // namespace IrsRasCopyTest

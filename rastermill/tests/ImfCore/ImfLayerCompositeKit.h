#pragma once
// Layers with real pixels for the compositing tests: rasters of one colour
// or of given samples held by small-raster anchors, the engine module up for
// one test, pulling a rectangle of a state through the graph and reading
// pixels back in 8 or 16 bits.

#include "ImfLayerListKit.h"

#include "IgcWork/IgcPurger.h"
#include "IgcWork/IgcWaiter.h"
#include "IgcWork/IgcWorkScheduler.h"
#include "IgcWork/IgcWork_Config.h"
#include "ImfCore/ImfAnchor_SmallRas.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfRasSupplier.h"
#include "Irs/IrsBufSolid.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsRas.h"

#include <functional>
#include <vector>

struct ImfTestModule {
    explicit ImfTestModule(int workers = 0)
    {
        if (workers > 0)
            IgcWork__::SchedulerSafe().numWorkers(workers);
        ImfCore::Grab();
    }
    ~ImfTestModule()
    {
        IgcPurger_Static& p = ThePurger();
        double const old = p.kMemMax();
        p.kMemMax(-1.0);
        p.maybePurge();
        p.kMemMax(old);
        ImfCore::Drop();
    }
};

// Samples of one pixel: colour components, then alpha (the map's one when
// the raster has none).
using ImfTestPx = std::vector<int>;

// An 8-bit raster over (0, 0)-(dim) whose pixel (x, y) is f(x, y): the
// colour components, then the alpha when `alpha` (a matte takes one sample).
inline IrsRas ImfTestRaster(Irs::PixelTypeId pt, IgcXY dim, bool alpha,
                            std::function<ImfTestPx(int, int)> const& f)
{
    IrsRas r = IrsCreateNormal(IrsSpec(IrsPixelType(pt), IgcRect(IgcXY(0, 0), dim), 1.0), alpha, false, nullptr);
    IrsBuf* const b = r.buf().get();
    int const n = IrsPixelType(pt).numComps();
    for (int y = 0; y < dim.y; ++y)
        for (int x = 0; x < dim.x; ++x) {
            ImfTestPx const v = f(x, y);
            IrsBufSolid c;
            c.setInt(IgcDtBit8Id, v[0], n > 1 ? v[1] : 0, n > 2 ? v[2] : 0, 0, 0);
            b->set(IgcUnitSquare(x, y), c);
            if (alpha) {
                IrsBufSolid a;
                a.setInt(IgcDtBit8Id, v[n], 0, 0, 0, 0);
                b->alphaSet(IgcUnitSquare(x, y), a);
            }
        }
    return r;
}

inline IgcSmartPointer<ImfImageState> ImfTestRasState(IrsRas const& r)
{
    ImfAnchor_SmallRas::Ptr const a = ImfAnchor_SmallRas::Create(r);
    a->freeze();
    return IgcSmartPointer<ImfImageState>(a.get());
}

// One colour, no alpha.
inline IgcSmartPointer<ImfImageState> ImfTestFlat(Irs::PixelTypeId pt, IgcXY dim, ImfTestPx const& v)
{
    return ImfTestRasState(ImfTestRaster(pt, dim, false, [&v](int, int) { return v; }));
}

// The rectangle of the state at a scale, in the pixel type, pulled through
// the graph; the empty handle when the pull failed.
inline IrsRasConst ImfTestPull(ImfImageState const& s, IrsPixelType pt, IgcRect const& rect, double scale)
{
    IgcSmartPointer<ImfRasSupplier> const sup = s.rasSupplier(IrsSpec(pt, rect, scale));
    if (!sup)
        return IrsRasConst();
    IgcWaiter w(sup.get());
    if (!w.wait(IgcWork::Make(3, 1000)) || w->failed())
        return IrsRasConst();
    return sup->ras();
}

// The tile (x, y) of the state at a scale in the state's pixel type, run
// through the graph; the empty handle when it failed.
inline IrsRasConst ImfTestPullTile(ImfImageState const& s, double scale, int x, int y)
{
    IgcSmartPointer<ImfTile> const t = ImfTestAddr(&s, scale, x, y).findCreate();
    if (!t)
        return IrsRasConst();
    IgcWaiter w(t.get());
    if (!w.wait(IgcWork::Make(3, 1000)) || w->failed())
        return IrsRasConst();
    return t->ras();
}

// The pixel at (x, y) of r: colour components, then alpha (the map's one
// without an alpha plane); 8- or 16-bit samples as stored.
inline ImfTestPx ImfTestRead(IrsRasConst const& r, int x, int y)
{
    IrsBuf const* const b = r.bufRawConst();
    IrsPixelType const pt = b->pixelType();
    bool const wide = pt.depth() == 16;
    IgcUnitSquare const at(x + r.offset().x, y + r.offset().y);
    IrsBufSolid v;
    b->get(at, v);
    ImfTestPx out;
    for (int k = 0; k < pt.numComps(); ++k)
        out.push_back(wide ? v.s()[k] : v.c(k));
    if (b->hasAlpha()) {
        IrsBufSolid a;
        b->alphaGet(at, a);
        out.push_back(wide ? a.s()[0] : a.c(0));
    } else {
        out.push_back(wide ? 65535 : 255);
    }
    return out;
}

#pragma once
// What the tests of the neighbourhood effects share: small rasters written
// out as rows, a source grown by a margin with its edges replicated (what
// the graph hands an edge tile), one direct filter call over a whole
// raster, the same through the graph, and sample reads with coordinates
// held to the raster (the replicated edge) for the oracles.

#include "ImfOpTestKit.h"

#include "ImfOp/ImfOp_FilterNxN.h"
#include "Irs/IrsCreate.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace ImfFilter1Test {

using namespace ImfOpTest;

using Rows = std::vector<std::vector<int>>;

inline IgcRect Box(int w, int h) { return IgcRect(IgcXY(0, 0), IgcXY(w, h)); }
inline IgcRectArea Area(IrsRasConst const& r) { return IgcRectArea(r.rect()); }

// A raster of the type over rows; each row lists every component of each
// pixel in turn (n values per pixel).
inline IrsRas FromRows(Irs::PixelTypeId type, Rows const& rows)
{
    IrsPixelType const t(type);
    int const n = t.numComps(), h = int(rows.size()), w = int(rows[0].size()) / n;
    IrsRas const r = IrsCreateStandard(IrsSpec(t, Box(w, h), 1.0), nullptr);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            IrsBufSolid v;
            v.setInt(t.datatype(), 0, 0, 0, 0, 0);
            for (int k = 0; k < n; ++k) {
                int const s = rows[y][std::size_t(x * n + k)];
                if (t.datatype() == IgcDtBit16Id)
                    v.s(k) = IgcUShort(s);
                else
                    v.c(k) = IgcUChar(s);
            }
            r.fill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)), v);
        }
    return r;
}

// A w x h raster whose every sample is value(x, y, k).
template <class F>
IrsRas Made(Irs::PixelTypeId type, IgcRect const& rect, F value)
{
    IrsPixelType const t(type);
    IrsRas const r = IrsCreateStandard(IrsSpec(t, rect, 1.0), nullptr);
    for (int y = rect.mn().y; y < rect.mx().y; ++y)
        for (int x = rect.mn().x; x < rect.mx().x; ++x) {
            IrsBufSolid v;
            v.setInt(t.datatype(), 0, 0, 0, 0, 0);
            for (int k = 0; k < t.numComps(); ++k) {
                int const s = value(x, y, k);
                if (t.datatype() == IgcDtBit16Id)
                    v.s(k) = IgcUShort(s);
                else
                    v.c(k) = IgcUChar(s);
            }
            r.fill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)), v);
        }
    return r;
}

// Sample k at (x, y) with the coordinates held to the raster.
inline int Held(IrsRasConst const& r, int x, int y, int k)
{
    IgcRect const b = r.rect();
    return int(Sample(r, std::clamp(x, b.mn().x, b.mx().x - 1), std::clamp(y, b.mn().y, b.mx().y - 1), k));
}

// in's rectangle grown by m, every pixel the nearest of in's (alpha too).
inline IrsRas Replicated(IrsRasConst const& in, int m)
{
    IrsPixelType const t = in.bufRawConst()->pixelType();
    IgcRect const r(in.rect().mn() - IgcXY(m, m), in.rect().mx() + IgcXY(m, m));
    IrsRas const out = Made(t.id(), r, [&](int x, int y, int k) { return Held(in, x, y, k); });
    if (in.bufRawConst()->hasAlpha() && in.bufRawConst()->alphaEnabled()) {
        (void)out.alphaBuf();
        IgcRect const b = in.rect();
        for (int y = r.mn().y; y < r.mx().y; ++y)
            for (int x = r.mn().x; x < r.mx().x; ++x)
                out.alphaFill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)),
                              AlphaSample(in, std::clamp(x, b.mn().x, b.mx().x - 1),
                                          std::clamp(y, b.mn().y, b.mx().y - 1)));
    }
    return out;
}

// One filter call over the whole of in, its source grown by the op's
// margin with the edges replicated.
inline IrsRas Direct(ImfOp_FilterNxN const& op, IrsRasConst const& in)
{
    IrsRas const dst = IrsCreateStandard(IrsSpec(in.bufRawConst()->pixelType(), in.rect(), 1.0), nullptr);
    if (in.bufRawConst()->hasAlpha() && in.bufRawConst()->alphaEnabled())
        (void)dst.alphaBuf();
    op.filter(dst, Replicated(in, op.halfK()));
    return dst;
}

// The whole of in through the graph (in placed at (0, 0)).
inline IrsRas Through(IgcSmartPointer<ImfNode> const& op, IrsRasConst const& in)
{
    ImfAnchor_SmallRas::Ptr const a = Anchor(in);
    a->freeze();
    op->attach(a.get());
    return RenderAll(*op->stateRef());
}

}  // namespace ImfFilter1Test

#pragma once
// What the per-pixel effects of this module share: the raster's rectangle
// in store coordinates, a walk over its pixels through one access, and the
// 8-bit RGB copy of a predecessor's colour map that an effect with a colour
// rule adjusts and keeps in its own node. Internal to the module.

#include "IgcMath/IgcRect.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsRas.h"

#include <algorithm>
#include <cstdint>

class ImfNode;

namespace ImfFilter1_detail {

// The handle's rectangle in store coordinates, cut to the store.
inline IgcRect StoreRect(IrsRasConst const& ras)
{
    IgcRect const r(ras.rect().mn() + ras.offset(), ras.rect().mx() + ras.offset());
    IgcXY const dim = ras.bufRawConst()->dim();
    return IgcRect(IgcXY(std::max(r.mn().x, 0), std::max(r.mn().y, 0)),
                   IgcXY(std::min(r.mx().x, dim.x), std::min(r.mx().y, dim.y)));
}

// Calls f(p, x, y) for every pixel of r (store coordinates) row by row, p
// pointing at the pixel's first sample; one write access over the whole
// rectangle.
template <IgcDataTypeId D, class F>
void ForEachPixel(IrsBuf const* b, IgcRect const& r, F&& f)
{
    if (r.isEmpty())
        return;
    IrsTAccessR<D> a;
    a.access(b, r, r.mn());
    IgcXY const incs = a.incs();
    auto row = a.ptr();
    for (int32_t y = r.mn().y; y < r.mx().y; ++y, row += incs.y) {
        auto p = row;
        for (int32_t x = r.mn().x; x < r.mx().x; ++x, p += incs.x)
            f(p, x, y);
    }
    a.unaccess();
}

// The predecessor's colour map as a private 8-bit RGB raster (a clone of its
// buffer placed where the map lies), or the empty handle when the
// predecessor has none.
IrsRas RgbColorMapCopy(ImfNode const* pred);

// Stores map as the node's own colour map, hiding the predecessor's.
void SetColorMap(ImfNode& node, IrsRas const& map);

}  // namespace ImfFilter1_detail

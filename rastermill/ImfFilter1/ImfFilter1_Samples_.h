#pragma once
// Loops the per-pixel effects share: a visit of every pixel of a raster's
// rectangle (clipped to its store) through a typed pointer to the pixel's
// samples, a table look-up over the first n samples, and the colour-map step
// of freeze (the predecessor's map copied, converted to 8-bit RGB, changed
// entry by entry, stored in the node's own bag where it hides the
// predecessor's).

#include "Igc/IgcBag.h"
#include "Igc/IgcKey.h"
#include "ImfCore/ImfNode.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsRas.h"

#include <algorithm>
#include <cstdint>

namespace ImfFilter1_ {

// The raster's rectangle in store coordinates, cut to the store.
inline IgcRect StoreRect(IrsRasConst const& ras)
{
    IgcXY const dim = ras.bufRawConst()->dim();
    IgcRect const r(ras.rect().mn() + ras.offset(), ras.rect().mx() + ras.offset());
    return IgcRect(IgcXY(std::max(r.mn().x, 0), std::max(r.mn().y, 0)),
                   IgcXY(std::min(r.mx().x, dim.x), std::min(r.mx().y, dim.y)));
}

// f(p) for every pixel, p pointing at its first sample (8- or 16-bit data).
template <IgcDataTypeId D, class F>
void EveryPixel(IrsRasConst const& ras, F f)
{
    IgcRect const r = StoreRect(ras);
    if (r.isEmpty())
        return;
    IrsTAccessR<D> a;
    a.access(ras.bufRawConst(), r, r.mn());
    IgcXY const incs = a.incs();
    auto row = a.ptr();
    int64_t const w = r.width();
    for (int32_t y = r.mn().y; y < r.mx().y; ++y, row += incs.y) {
        auto p = row;
        for (int64_t x = 0; x < w; ++x, p += incs.x)
            f(p);
    }
    a.unaccess();
}

// Samples 0 .. n - 1 of every pixel replaced by f(sample). A packed row is
// one run of samples.
template <IgcDataTypeId D, class F>
void MapSamples(IrsRasConst const& ras, int n, F f)
{
    IgcRect const r = StoreRect(ras);
    if (r.isEmpty())
        return;
    IrsTAccessR<D> a;
    a.access(ras.bufRawConst(), r, r.mn());
    IgcXY const incs = a.incs();
    auto row = a.ptr();
    int64_t const w = r.width();
    for (int32_t y = r.mn().y; y < r.mx().y; ++y, row += incs.y) {
        auto p = row;
        if (incs.x == n) {
            for (int64_t i = 0, m = w * n; i < m; ++i)
                p[i] = f(p[i]);
        } else {
            for (int64_t x = 0; x < w; ++x, p += incs.x)
                for (int k = 0; k < n; ++k)
                    p[k] = f(p[k]);
        }
    }
    a.unaccess();
}

// Samples 0 .. n - 1 of every pixel replaced by their entry in lut.
template <IgcDataTypeId D, class T>
void LutSamples(IrsRasConst const& ras, int n, T const* lut)
{
    MapSamples<D>(ras, n, [lut](auto v) { return lut[v]; });
}

// Whether the type is RGB with a pad: four samples meant for light, not ink.
inline bool IsPaddedRgb(IrsPixelType t) noexcept { return t.group() == Irs::CG_RGB && t.numComps() == 4; }

// The colour-map step: when the predecessor's properties hold a colour map
// with a buffer, entry(rgb) is called with the three samples of every entry
// of an 8-bit RGB copy, which then becomes the node's own map. Whether a map
// was found.
template <class F>
bool MapColorMap(ImfNode& node, F entry)
{
    ImfNode const* const pred = node.predNodeRaw();
    if (pred == nullptr)
        return false;
    IgcBagItem_ const* const item = pred->props().bag()->get(IGC_KEY_ID(IgcKey_ImageColorMap));
    auto const* const map = item != nullptr ? item->as<IrsRas>() : nullptr;
    if (map == nullptr || !map->value.hasBuf())
        return false;
    IrsRas const& cm = map->value;
    IgcRect const inBuf(cm.rect().mn() + cm.offset(), cm.rect().mx() + cm.offset());
    IrsRas copy(cm.bufRawConst()->clone(IrsSpec(cm.bufRawConst()->pixelType(), inBuf, 1.0)));
    copy.pos(cm.rect().mn());
    copy.matchPixelTypeInPlace(IrsPixelType(Irs::RGB), nullptr, nullptr);
    EveryPixel<IgcDtBit8Id>(copy, entry);
    node.props().bag()->set(new IgcBagItem_IrsRas(IGC_KEY_ID(IgcKey_ImageColorMap), copy));
    return true;
}

}  // namespace ImfFilter1_

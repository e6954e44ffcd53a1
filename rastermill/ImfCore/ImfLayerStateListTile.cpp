// The tile function of a layer-state list: the first run asks each layer's
// state for the pixels under the tile, the second composites them, bottom
// layer first, through the one matte dispatch.

#include "ImfCore/ImfLayerStateList.h"

#include "IgcMath/IgcRectArea.h"
#include "ImfCore/ImfRasSupplier.h"
#include "ImfCore/ImfTile.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsMatte.h"
#include "Irs/IrsPixelValue.h"

#include <algorithm>
#include <typeinfo>

namespace {

bool IsMatte(IrsPixelType const& t) noexcept { return t.group() == Irs::CG_Matte; }

// The layer's position at the tile's scale, halves toward minus infinity.
IgcXY ScaledPos(IgcXY p, double scale)
{
    return IgcXY(static_cast<int32_t>(IgcFXY::round(p.x * scale)), static_cast<int32_t>(IgcFXY::round(p.y * scale)));
}

// The pixel type a layer is asked for: the tile's, except where the layer's
// own must survive: a three-alpha layer, and a mask shown on a colour tile
// (in the tile's type it would arrive as grey and be laid on as a colour).
IrsPixelType RequestType(IrsPixelType const& layer, IrsPixelType const& tile)
{
    if (layer.id() == Irs::RGB3A || (IsMatte(layer) && !IsMatte(tile)))
        return layer;
    return tile;
}

// The single-component matte of t's sample type.
IrsPixelType MatteOf(IrsPixelType const& t)
{
    return IrsPixelType(static_cast<Irs::PixelTypeId>(Irs::Matte1 + t.depthLog2()));
}

// src converted to pt over the same rectangle, at the same place.
IrsRasConst ConvertedCopy(IrsRasConst const& src, IrsPixelType const& pt)
{
    bool const alpha = src.bufRawConst() != nullptr && src.bufRawConst()->hasAlpha();
    IrsRas copy = IrsCreateNormal(IrsSpec(pt, src.rect(), src.scale()), alpha, false, nullptr);
    copy.convertFrom(src, Irs::DitherNearest);
    return copy;
}

// A matte raster over rect in type pt whose every sample is (255 - e) / 255
// of the map's maximum, rounded.
IrsRas OpacityMatte(IrsPixelType const& pt, IgcRect const& rect, int e)
{
    IrsRas m = IrsCreateNormal(IrsSpec(pt, rect, 1.0), false, false, nullptr);
    IrsPixelValue v(IrsPixelType(Irs::Matte), 255 - e, 0, 0, 0, 0);
    v.pixelType(pt);
    m.fill(v);
    return m;
}

// The tile's raster, cleared. A colour tile carries alpha: where no layer
// lies, the stack is transparent.
IrsRas const& ClearedRaster(ImfTile& tile)
{
    if (!IsMatte(tile.pixelType()))
        tile.rasAlpha(true);
    IrsRas const& r = tile.ras_();
    r.clear();
    return r;
}

}  // namespace

int ImfLayerStateList__::tileRun(ImfTile& tile, IgcWorkSupplierList__::Iter first, IgcWorkSupplierList__::Iter last)
{
    double const tileScale = tile.scale();
    IrsPixelType const tileType = tile.pixelType();
    if (first == last) {
        IgcRect const rasRect = tile.rasRect();
        IgcWorkSupplierList list;
        for (ImfLayerStateHanger const& h : *this) {
            ImfLayerState const& ls = *h;
            IgcXY const s = ScaledPos(ls.attr().xy(), tileScale);
            ImfRasSupplierSpec spec;
            IrsPixelType const asked = RequestType(ls.state()->props().pixelType(), tileType);
            spec.pixelType = asked.id();
            // No colour converts to a matte: a matte's clear is its zero.
            spec.fillValue = IsMatte(asked) ? IrsPixelValue(asked) : IrsPixelValue::Clear;
            spec.scale = tileScale;
            spec.area = IgcRectArea(IgcRect::FromCorners(rasRect.mn() - s, rasRect.mx() - s));
            // One supplier per layer, and merged only where the area needs
            // several tiles. Outside its image a layer is clear: replicating
            // its edge pixels would spread it over the whole tile.
            spec.singleRaster = 1;
            spec.alignedTiles = 0;
            spec.edgeRepl = 0;
            ls.state()->getRasSuppliers_(list, spec);
        }
        if (list.isEmpty()) {
            ClearedRaster(tile);
            return 0;
        }
        tile.attachBatchList(list);
        return 0;
    }

    IrsRas const& dst = ClearedRaster(tile);
    IrsPixelType const dstType = dst.bufRawConst()->pixelType();
    Iter layer = begin();
    for (IgcWorkSupplierList__::Iter it = first; it != last && layer != end(); ++it, ++layer) {
        ImfLayerState const& ls = **layer;
        auto* const supplier = dynamic_cast<ImfRasSupplier*>(it->obj_);
        if (supplier == nullptr)
            throw std::bad_cast();
        IrsRasConst src = supplier->ras();
        // A layer counts only within its own image: the supplier fills the
        // rest of the tile, which on a mask tile would overwrite the layers
        // below and shown inverted would tint everywhere. And only what lands
        // in the tile is used: a supplier may hand over a whole image, which
        // the copies below would otherwise convert in full for every tile.
        IgcXY const s = ScaledPos(ls.attr().xy(), tileScale);
        IgcRect const own(IgcXY(0, 0), ls.state()->props().dim(tileScale));
        IgcRect const have = src.rect();
        IgcRect const lands = IgcRect::FromCorners(dst.rect().mn() - s, dst.rect().mx() - s);
        IgcRect const cut = IgcRect::FromCorners(
            IgcXY(std::max({have.mn().x, own.mn().x, lands.mn().x}), std::max({have.mn().y, own.mn().y, lands.mn().y})),
            IgcXY(std::min({have.mx().x, own.mx().x, lands.mx().x}), std::min({have.mx().y, own.mx().y, lands.mx().y})));
        if (cut.isEmpty())
            continue;
        src.rect(cut);
        auto move = [&s](IrsRasConst& r) { r.pos(r.rect().mn() + s); };
        IrsPixelType const srcType = src.bufRawConst()->pixelType();
        int const e = ls.attr().effectiveOpacity();

        if (IsMatte(dstType)) {
            // A mask tile: each layer's values replace the tile's.
            move(src);
            IrsMatte(dst, dst, IrsRasConst(), IrsRasConst(), src);
        } else if (!IsMatte(srcType)) {
            if (srcType.id() != dstType.id() && srcType.id() != Irs::RGB3A)
                src = ConvertedCopy(src, dstType);
            move(src);
            if (e == 255)
                IrsMatte(dst, dst, IrsRasConst(), IrsRasConst(), src);
            else
                IrsMatte(dst, dst, OpacityMatte(MatteOf(dstType), dst.rect(), e), IrsRasConst(), src);
        } else {
            // A mask shown on a colour tile: its colour, at its opacity, laid
            // on where the mask is high (low when shown inverted).
            ImfColor const& mc = ls.attr().maskColor();
            IrsPixelValue colour(IrsPixelType(Irs::RGB), mc.r(), mc.g(), mc.b(), 0, 0);
            colour.pixelType(dstType);
            IrsRas c = IrsCreateSolid(colour, dst.rect(), 1.0);
            c.mutatePremul(false);
            // e in the alpha's own map: of 65535 in 16 bits.
            c.alphaFill(c.rect(), dstType.depth() == 16 ? e * 257 : e);
            c.mutatePremul(true);
            // The matte dispatch reads every operand in the tile's sample type.
            IrsPixelType const matteType = MatteOf(dstType);
            IrsRasConst m;
            if (!ls.attr().viewInverted()) {
                IrsRas inv = IrsCreateNormal(IrsSpec(matteType, src.rect(), src.scale()), false, false, nullptr);
                inv.convertFrom(src, Irs::DitherNearest);
                inv.mutateInvertMatte();
                m = inv;
            } else {
                m = srcType.id() == matteType.id() ? src : ConvertedCopy(src, matteType);
            }
            move(m);
            IrsMatte(dst, dst, m, IrsRasConst(), c);
        }
    }
    return 0;
}

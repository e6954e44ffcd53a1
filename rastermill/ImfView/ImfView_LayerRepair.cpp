// A view layer's synchronous work: repairing from rasters already in memory,
// clearing outside the image, moving the buffer's pixels and compositing the
// buffer onto a window raster.

#include "ImfView/ImfView_Layer.h"

#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfLayer.h"
#include "ImfCore/ImfRasSolid.h"
#include "ImfView/ImfImageState_SyncSource.h"
#include "ImfView/ImfView.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsMatte.h"
#include "Irs/IrsPixelValue.h"
#include "Irs/IrsSpec.h"

#include <algorithm>
#include <cmath>

namespace {

bool IsMatte(IrsPixelType const& t) noexcept { return t.group() == Irs::CG_Matte; }

// The single-component matte of t's sample width: the matte dispatch takes
// mattes only in the destination's data type.
IrsPixelType MatteOf(IrsPixelType const& t)
{
    return IrsPixelType(static_cast<Irs::PixelTypeId>(Irs::Matte1 + t.depthLog2()));
}

IrsPixelType TypeOf(IrsRasConst const& r) { return r.bufRawConst()->pixelType(); }

// src converted to pt over the same rectangle and scale.
IrsRas ConvertedCopy(IrsRasConst const& src, IrsPixelType const& pt)
{
    bool const alpha = src.bufRawConst()->hasAlpha();
    IrsRas copy = IrsCreateNormal(IrsSpec(pt, src.rect(), src.scale()), alpha, false, nullptr);
    copy.convertFrom(src, Irs::DitherNearest);
    return copy;
}

int32_t Clamp32(double v)
{
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// r times f, corners rounded outwards, swapped for a negative f.
IgcRect Outward(IgcRect const& r, double f)
{
    double const x0 = r.mn().x * f, y0 = r.mn().y * f, x1 = r.mx().x * f, y1 = r.mx().y * f;
    return IgcRect::FromCorners(IgcXY(Clamp32(std::floor(std::min(x0, x1))), Clamp32(std::floor(std::min(y0, y1)))),
                                IgcXY(Clamp32(std::ceil(std::max(x0, x1))), Clamp32(std::ceil(std::max(y0, y1)))));
}

IgcRect Meet(IgcRect r, IgcRect const& o)
{
    r.intersect1D(o, IgcCoordIndex_X);
    r.intersect1D(o, IgcCoordIndex_Y);
    return r;
}

IgcRect Shifted(IgcRect const& r, IgcXY d) { return IgcRect::FromCorners(r.mn() + d, r.mx() + d); }

// The mask colour of a, opaque, in the plain sense, converted to pt.
IrsPixelValue MaskColour(ImfLayerAttr const& a, IrsPixelType const& pt)
{
    ImfColor const& c = a.maskColor();
    IrsPixelValue v(IrsPixelType(Irs::RGB), c.r(), c.g(), c.b(), 0, 0);
    if (v.isInverted())
        v.invert();
    v.pixelType(pt);
    return v;
}

// The mask colour over mask's rectangle and scale, with the mask as alpha.
IrsRas ColouredMask(IrsRasConst const& mask, ImfLayerAttr const& a, IrsPixelType const& pt)
{
    IrsSpec const spec(pt, mask.rect(), mask.scale());
    // A standard store: it is the kind that takes another store as its
    // alpha plane.
    IrsRas out = IrsCreateStandard(spec, nullptr);
    out.fill(MaskColour(a, pt));
    // The alpha plane must be placed as `out` is: a copy, not the mask's
    // own store, which a tile's handle shows at an offset of its own.
    IrsRas const alpha = IrsCreateStandard(IrsSpec(MatteOf(pt), mask.rect(), mask.scale()), nullptr);
    alpha.convertFrom(mask, Irs::DitherNearest);
    // Opaque, the colour is the same plain or premultiplied; under the new
    // alpha a premultiplied type must take it multiplied. A plain type
    // keeps it plain.
    if (pt.isPremul()) {
        out.mutatePremul(false);
        out.alphaBuf(alpha);
        out.mutatePremul(true);
    } else {
        out.alphaBuf(alpha);
    }
    return out;
}

}  // namespace

// ---- Synchronous repair.

void ImfView_Layer::syncRepair(IgcRectArea& missing, IgcRectArea const& wanted, int level)
{
    if (image_.isNull() || damaged.isEmpty())
        return;
    ImfImageState* const state = image_->stateRef();
    IrsPixelType const imageType = state->props_().pixelType();
    IrsPixelType const layerType = pixelType();
    IrsPixelType const windowType = view_->pixelType_();

    IgcRectArea area = proxy_ ? layerToLayerOff(wanted) : wanted;
    if (!(damaged.rect().includes(area.rect()) && damaged.includes(area)))
        area &= damaged;
    if (area.isEmpty())
        return;

    double const s = layerScale();
    ImfImageState_SyncSource search(state);
    search.scale = s;
    search.wantedArea = area;
    search.pixelType = layerType;
    search.altPixelType = imageType.id() != layerType.id() ? imageType : windowType;
    search.minScale = std::min(view_->scaleMin(), s);
    if (level == ImfView::LevelNotice)
        search.maxScale = 0.5;
    else if (s > 1.0 && !ImfCore::SupportUpsampling_.load(std::memory_order_relaxed))
        search.maxScale = 1.0;
    else
        search.maxScale = s;
    search.finerIsExact = 1;
    search.find();

    // A proxy Edit layer with a position draws, and reports what is missing,
    // in layer coordinates, as the window and the view expect.
    IgcXY const toLayer = layerOffToLayer(IgcXY(0, 0));
    int32_t const relS = layerRelS();
    IrsRas buf;
    if (!proxy_)
        buf = ras();
    // Nodes of a finer source whose factor truncates to 0: not written, so
    // neither repaired nor reported.
    IgcRectArea skipped;
    for (auto* x = search.nodes.firstNode(); x != search.nodes.root(); x = x->nextNode()) {
        IrsRasMulti_Node const& node = x->element();
        IrsRas src = node;
        IgcRect const& t = node.multiRect;
        double const r = s / src.scale();
        IrsPixelType const srcType = TypeOf(src);
        if (proxy_) {
            IrsRas draw = src;
            if (IsMatte(srcType))
                draw = ColouredMask(src, attr_ ? *attr_ : ImfLayerAttr(), windowType);
            IgcRect clip;
            bool const clipped = r != 1.0;
            if (clipped) {
                clip = Shifted(Meet(t, Outward(src.rect(), r)), toLayer);
                clip = Outward(clip, relS);
            }
            if (toLayer != IgcXY(0, 0)) {
                // In the raster's own grid: exact where the factor divides
                // the offset, within one source pixel elsewhere (and the
                // clip is exact).
                IgcXY const d = clipped ? IgcXY(Clamp32(std::floor(toLayer.x / r)), Clamp32(std::floor(toLayer.y / r)))
                                        : toLayer;
                draw.pos(draw.rect().mn() + d);
            }
            view_->putScaled_(draw, draw.scale(), clipped ? &clip : nullptr);
            continue;
        }
        int const k = static_cast<int>(r);
        if (r != 1.0 && k < 1) {
            skipped |= t;
            continue;
        }
        IgcRect const into = Meet(t, buf.rect());
        if (into.isEmpty())
            continue;
        IrsRas dst = buf;
        dst.rect(into);
        if (r == 1.0) {
            dst.convertFrom(src, Irs::DitherNearest);
            continue;
        }
        IrsPixelType const bufType = TypeOf(buf);
        if (srcType.id() != bufType.id())
            src = ConvertedCopy(src, bufType);
        dst.scaleUpFrom(src, k);
    }

    IgcRectArea exact = search.exactArea;
    IgcRectArea supplied = search.coveredArea;
    if (!skipped.isEmpty()) {
        exact -= skipped;
        supplied -= skipped;
    }
    if (!exact.isEmpty())
        damaged -= exact;
    IgcRectArea left = area;
    left -= search.coveredArea;
    missing = layerOffToLayer(left);
    send(ImfBufUpdateMessage(supplied, ImfBufUpdateMessage::SyncRepair));
}

// ---- Clearing outside the image.

void ImfView_Layer::clearOutside(IgcRectArea& cleared)
{
    IgcRect const extent(IgcXY(0, 0), image_->stateRef()->props_().dim(layerScale()));
    IgcRectArea outside = damaged;
    if (!extent.isEmpty() && !outside.isEmpty())
        outside -= extent;
    if (outside.isEmpty())
        return;

    // The view gathers the layers' cleared parts in layer coordinates: an
    // Edit layer with a position reports there, proxy or not.
    IgcRectArea const reported = layerOffToLayer(outside);
    if (cleared.isEmpty())
        cleared = reported;
    else if (!(cleared.rect().includes(reported.rect()) && cleared.includes(reported)))
        cleared |= reported;

    // A proxy has no buffer: its window shows the view's background there.
    if (!proxy_) {
        IrsRas const& buf = ras();
        IrsPixelType const pt = TypeOf(buf);
        IrsPixelValue zero(pt);  // zero colour, zero alpha
        IgcRect const everywhere(IgcXY(-536870911, -536870911), IgcXY(536870911, 536870911));
        IrsRasConst const solid = ImfRasSolidAddr(zero, 1.0, everywhere).findCreate();
        buf.copyFrom(outside, solid);
    }
    send(ImfBufUpdateMessage(outside, ImfBufUpdateMessage::SyncRepair));
    damaged -= outside;
}

// ---- Moving the buffer's pixels.

void ImfView_Layer::selfCopy(IgcRect const& rect, IgcXY origin)
{
    if (!proxy_ && !rect.isEmpty()) {
        IrsRas const& buf = ras();
        IrsRasConst moved = buf;
        moved.pos(origin);
        // Source and destination share the store: the source pixels are
        // taken out first, so the overlap and its direction do not matter.
        IgcRect const reach = Meet(Meet(rect, buf.rect()), moved.rect());
        if (!reach.isEmpty()) {
            IrsBuf const& b = *buf.bufRawConst();
            IrsRas const hold = IrsCreateNormal(IrsSpec(b.pixelType(), reach, buf.scale()), b.hasAlpha(), false, nullptr);
            hold.copyFrom(moved);
            buf.copyFrom(IgcRectArea(reach), hold);
        }
    }
    IgcRectArea const area = rect.isEmpty() ? IgcRectArea() : IgcRectArea(rect);
    send(ImfBufUpdateMessage(area, ImfBufUpdateMessage::SelfCopy));
    // The view's listeners take its areas in layer coordinates.
    view_->send(ImfBufUpdateMessage(layerOffToLayer(area), ImfBufUpdateMessage::SelfCopy));
}

// ---- Compositing onto a window raster.

void ImfView_Layer::compositeOnto(IrsRas& dst)
{
    // A proxy drew into the window itself; a layer without an image has
    // nothing to show.
    if (!wantsBuf())
        return;
    IrsRas layer = ras();
    layer.pos(layerOffToLayer(layer.rect().mn()));
    IrsPixelType const dstType = TypeOf(dst);
    IrsPixelType const matteType = MatteOf(dstType);
    int const e = attrEffectiveOpacity();

    if (IsMatte(TypeOf(layer))) {
        // The mask keeps the destination where it is high; elsewhere the
        // mask colour, at the opacity (its complement unless shown
        // inverted). The solid's value is the same everywhere, so it covers
        // dst wherever the layer lies.
        ImfLayerAttr const a = attr_ ? *attr_ : ImfLayerAttr();
        IrsPixelValue colour(IrsPixelType(Irs::RGB), a.maskColor().r(), a.maskColor().g(), a.maskColor().b(), 0, 0);
        if (colour.isInverted())
            colour.invert();
        colour.alpha(a.viewInverted() ? e : 255 - e);
        colour.pixelType(dstType);
        IrsRas const solid = IrsCreateSolid(colour, dst.rect(), 1.0);
        IrsRasConst m = layer;
        if (TypeOf(layer).id() != matteType.id())
            m = ConvertedCopy(layer, matteType);
        IrsMatte(dst, dst, m, IrsRasConst(), solid);
        return;
    }
    // The port may be of another depth than the buffer (a 16-bit preview
    // over 8-bit layers): the matte takes operands of dst's type only, so
    // the part over dst is converted first.
    IrsRasConst over = layer;
    if (TypeOf(layer).id() != dstType.id()) {
        IrsRas part = layer;
        part.rect(Meet(layer.rect(), dst.rect()));
        if (part.rect().isEmpty())
            return;
        over = ConvertedCopy(part, dstType);
    }
    IrsRas const opacity = IrsCreateSolid(IrsSpec(matteType, dst.rect(), 1.0));
    IrsPixelValue v(IrsPixelType(Irs::Matte), 255 - e, 0, 0, 0, 0);
    v.pixelType(matteType);
    opacity.fill(v);
    IrsMatte(dst, dst, opacity, IrsRasConst(), over);
}

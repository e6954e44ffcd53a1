// A view layer: its buffer, geometry and image binding.

#include "ImfView/ImfView_Layer.h"

#include "IgcMath/IgcXY.h"
#include "ImfCore/ImfGroupNode.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfLayer.h"
#include "ImfView/ImfView.h"
#include "Irs/IrsBuf_Standard.h"
#include "Irs/IrsSpec.h"


namespace {

// A handle over a whole new store, placed at a rectangle with a scale value.
class PlacedRas_ : public IrsRas {
public:
    PlacedRas_(IgcSmartPointer<IrsBuf> const& buf, IgcXY corner, double scale) : IrsRas(buf)
    {
        pos(corner);
        scale_ = scale;
    }
    // The same handle with another scale value.
    PlacedRas_(IrsRas const& r, double scale) : IrsRas(r) { scale_ = scale; }
};

IgcRectArea WholeArea(IgcRect const& r)
{
    return r.isEmpty() ? IgcRectArea() : IgcRectArea(r);
}

// dst grows by a; a body that already covers a stays as it is (and shared).
void AddArea(IgcRectArea& dst, IgcRectArea const& a)
{
    if (dst.isEmpty()) {
        dst = a;
        return;
    }
    if (dst.rect().includes(a.rect()) && dst.includes(a))
        return;
    dst |= a;
}

// The image's current node when it is a group node, else null.
ImfGroupNode* GroupOf(ImfImage const* img)
{
    if (img == nullptr || img->node().isNull())
        return nullptr;
    return img->node()->groupNode_();
}

}  // namespace

ImfBufUpdateMessage::~ImfBufUpdateMessage() = default;

// ---- Construction and destruction.

ImfView_Layer::ImfView_Layer(ImfView* v) : view_(v)
{
    bufLock.initNonStatic();
    setWhichLayer();
}

ImfView_Layer::~ImfView_Layer()
{
    // No tile repair may still reach this layer.
    repairOff();
    if (!image_.isNull()) {
        image_->detachAndAwait(this);
        image_ = IgcSmartPointer<ImfImage>();
    }
    send(ImfBufUpdateMessage(IgcRectArea(), ImfBufUpdateMessage::Closing, 1));
    ras_ = IrsRas();
    delete attr_;
    bufLock.uninitNonStatic();
}

// ---- Which layer.

void ImfView_Layer::setWhichLayer()
{
    if (this == &view_->underLayer())
        whichLayer = 1;
    else if (this == &view_->editLayer())
        whichLayer = 2;
    else if (this == &view_->overLayer())
        whichLayer = 3;
}

char const* ImfView_Layer::layerName() const noexcept
{
    switch (whichLayer) {
    case 1:
        return "Under";
    case 2:
        return "Edit";
    default:
        return "Over";
    }
}

// ---- Attributes.

bool ImfView_Layer::attrIsOpaque() const
{
    return attr_ == nullptr || attr_->effectiveOpacity() == 255;
}

int ImfView_Layer::attrEffectiveOpacity() const
{
    return attr_ == nullptr ? 255 : attr_->effectiveOpacity();
}

IgcXY ImfView_Layer::attrXY() const
{
    return attr_ == nullptr ? IgcXY(0, 0) : attr_->xy();
}

// ---- Proxy and buffer.

void ImfView_Layer::isProxy(bool p)
{
    if (p == proxy_)
        return;
    proxy_ = p;
    if (p)
        deleteBuf();
}

void ImfView_Layer::deleteBuf()
{
    ras_ = IrsRas();
}

IrsRas const& ImfView_Layer::ras()
{
    IgcRWLockerTemplate<IgcRWLock_Static__> hold(&bufLock, this);
    hold.read();
    if (ras_.hasBuf())
        return ras_;
    // The write side is the same mutex: release before taking it.
    hold.release();
    hold.write();
    if (!ras_.hasBuf())
        L_resetBuf();
    return ras_;
}

bool ImfView_Layer::test_hasBuf() const
{
    IgcRWLockerTemplate<IgcRWLock_Static__> hold(&bufLock, this);
    hold.read();
    return ras_.hasBuf();
}

IrsRas ImfView_Layer::makeBuf_() const
{
    IgcRect const p = layerRectPad();
    IrsPixelType const type = pixelType();
    IrsSpec const spec(type, p, layerScale());
    IgcSmartPointer<IrsBuf> const buf(IrsBuf_Standard::Create(spec, IrsBuf::NormalIncs(type, p), nullptr));
    PlacedRas_ r(buf, p.mn(), layerScale());
    // A flush must never show memory nobody wrote: start transparent black.
    if (!p.isEmpty())
        r.clear();
    return r;
}

void ImfView_Layer::moveBuf_(IgcXY to)
{
    ras_.pos(to);
}

void ImfView_Layer::L_resetBuf()
{
    IgcRect const r = layerRect();
    IgcRect const p = layerRectPad();
    if (ras_.hasBuf()) {
        IgcRect const& b = ras_.rect();
        bool const fits = (b.width() == r.width() && b.height() == r.height()) ||
                          (b.width() == p.width() && b.height() == p.height());
        // A kept buffer must still be of the layer's pixel type (the Edit
        // image may have become a matte, the window may want another type),
        // and it now holds pixels at the current layer scale.
        if (fits && ras_.bufRawConst()->pixelType() == pixelType()) {
            moveBuf_(r.mn());
            ras_ = PlacedRas_(ras_, layerScale());
            return;
        }
    }
    // Made in full first: a failed allocation leaves the old buffer in place.
    IrsRas fresh = makeBuf_();
    ras_ = fresh;
}

void ImfView_Layer::resetBuf()
{
    if (!wantsBuf())
        return;
    IgcRWLockerTemplate<IgcRWLock_Static__> hold(&bufLock, this);
    hold.write();
    L_resetBuf();
}

void ImfView_Layer::resizeBuf()
{
    if (!wantsBuf())
        return;
    IrsRas const fresh = makeBuf_();
    if (ras_.hasBuf() && ras_.bufRawConst()->hasContents()) {
        // The window may have changed depth since the old buffer was made;
        // the copy refuses two data types, a conversion keeps the pixels.
        if (ras_.bufRawConst()->pixelType().id() == fresh.bufRawConst()->pixelType().id())
            fresh.copyFrom(ras_);
        else
            fresh.convertFrom(ras_, Irs::DitherNearest);
        IgcRectArea const old(ras_.rect());
        send(ImfBufUpdateMessage(old, ImfBufUpdateMessage::Resized));
        view_->send(ImfBufUpdateMessage(old, ImfBufUpdateMessage::Resized));
    }
    ras_ = fresh;
}

void ImfView_Layer::repositionBuf()
{
    if (!wantsBuf())
        return;
    ras();
    moveBuf_(layerRect().mn());
}

// ---- Pixel type.

IrsPixelType ImfView_Layer::pixelType() const
{
    if (image_.isNull())
        return IrsPixelType(Irs::NoPixelTypeId);
    if (isEdit()) {
        IrsPixelType const t = image_->props().pixelType();
        if (t.isMatte())
            return t;
    }
    return view_->pixelType_();
}

// ---- Coordinates.

IgcXY ImfView_Layer::offset_() const
{
    if (attr_ == nullptr)
        return IgcXY(0, 0);
    double const s = layerScale();
    IgcXY const xy = attr_->xy();
    return IgcXY(IgcMath_detail::NarrowWhole(IgcFXY::round(xy.x * s)),
                 IgcMath_detail::NarrowWhole(IgcFXY::round(xy.y * s)));
}

bool ImfView_Layer::shifted_() const
{
    return isEdit() && attr_ != nullptr;
}

IgcXY ImfView_Layer::layerToLayerOff(IgcXY x) const
{
    return shifted_() ? x - offset_() : x;
}

IgcRect ImfView_Layer::layerToLayerOff(IgcRect const& x) const
{
    if (!shifted_())
        return x;
    IgcXY const o = offset_();
    return IgcRect::FromCorners(x.mn() - o, x.mx() - o);
}

IgcRectArea ImfView_Layer::layerToLayerOff(IgcRectArea const& x) const
{
    IgcRectArea a(x);
    if (shifted_())
        a -= offset_();
    return a;
}

IgcXY ImfView_Layer::layerOffToLayer(IgcXY x) const
{
    return shifted_() ? x + offset_() : x;
}

IgcRect ImfView_Layer::layerOffToLayer(IgcRect const& x) const
{
    if (!shifted_())
        return x;
    IgcXY const o = offset_();
    return IgcRect::FromCorners(x.mn() + o, x.mx() + o);
}

IgcRectArea ImfView_Layer::layerOffToLayer(IgcRectArea const& x) const
{
    IgcRectArea a(x);
    if (shifted_())
        a += offset_();
    return a;
}

// ---- Geometry.

double ImfView_Layer::layerScale() const
{
    return view_->layerScale();
}

int32_t ImfView_Layer::layerRelS() const
{
    return view_->layerRelS();
}

IgcXY ImfView_Layer::layerFocus() const
{
    return view_->layerFocus();
}

IgcRect ImfView_Layer::layerRect() const
{
    IgcRect const r = view_->layerRect();
    IgcXY const o = offset_();
    return IgcRect::FromCorners(r.mn() - o, r.mx() - o);
}

IgcRect ImfView_Layer::layerRectPad() const
{
    IgcRect const r = layerRect();
    if (layerRelS() == 1)
        return r;
    return IgcRect::FromCorners(r.mn(), r.mx() + IgcXY(1, 1));
}

IgcXY ImfView_Layer::layerPos() const
{
    return layerRect().mn();
}

// ---- Binding.

void ImfView_Layer::setDamagedWhole_()
{
    damaged = WholeArea(layerRect());
}

void ImfView_Layer::image(ImfImage* img, ImfLayerAttr const* a)
{
    bool const sameAttr = a == attr_ || (a != nullptr && attr_ != nullptr && *a == *attr_);
    if (!sameAttr) {
        // Copied before the old one goes, so a failure keeps the old.
        ImfLayerAttr* const copy = a ? new ImfLayerAttr(*a) : nullptr;
        delete attr_;
        attr_ = copy;
        // The layer offset changed, so the buffer is moved or remade.
        if (wantsBuf()) {
            IgcRWLockerTemplate<IgcRWLock_Static__> hold(&bufLock, this);
            hold.write();
            L_resetBuf();
        }
        setDamagedWhole_();
    }

    ImfGroupNode* const group = GroupOf(img);
    if (img == nullptr || (group != nullptr && group->isEmpty())) {
        if (!image_.isNull()) {
            image_->detachAndAwait(this);
            deleteBuf();
            image_ = IgcSmartPointer<ImfImage>();
            damaged = IgcRectArea();
        }
        return;
    }
    if (image_.isNull()) {
        image_ = IgcSmartPointer<ImfImage>(img);
        img->attachReceiver(this);
        setDamagedWhole_();
        return;
    }
    if (img == image_.get())
        return;
    ImfGroupNode* const heldGroup = GroupOf(image_.get());
    if (group != nullptr && group == heldGroup)
        return;
    // Every split makes new images over the runs around the Edit layer; a
    // run that an edit of the Edit layer left alone interns to the very
    // composite held, so its pixels are those in the buffer: the layer
    // keeps buffer and damage, and the edit repaints its own area only.
    bool const samePixels = group != nullptr && heldGroup != nullptr && img->stateRef() == image_->stateRef();
    image_->detachAndAwait(this);
    image_ = IgcSmartPointer<ImfImage>(img);
    img->attachReceiver(this);
    if (samePixels)
        return;
    setDamagedWhole_();
    deleteBuf();
}

// ---- Change notices.

void ImfView_Layer::receive(IgcMessage const& m)
{
    if (auto const* n = dynamic_cast<ImfMsgNotifyDelta const*>(&m))
        notifyDelta(*n);
}

void ImfView_Layer::notifyDelta(ImfMsgNotifyDelta const& n)
{
    if (proxy_ || n.r_ == static_cast<IgcReceiver*>(view_) || image_.isNull() || n.img_ != image_.get())
        return;
    IgcRectArea a(n.area_);
    double const s = layerScale();
    if (s != 1.0)
        a *= s;
    IgcRect const r = layerRect();
    if (a.isEmpty() || r.isEmpty())
        a = IgcRectArea();
    else if (!r.includes(a.rect()))
        a &= r;

    ImfViewRepairSuspend suspend(view_, -1);
    AddArea(damaged, a);
    AddArea(view_->X_delta(), view_->X_toPending(layerOffToLayer(a)));
}

#include "ImfView/ImfView.h"

#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfGroupNode.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfNode.h"
#include "Irs/IrsPixelType.h"
#include "Irs/Vcc.h"

#include <cmath>
#include <ostream>

namespace {

IgcXY CentreOf(IgcRect const& r)
{
    double const x = IgcFXY::round((double(r.mn().x) + r.mx().x) * 0.5);
    double const y = IgcFXY::round((double(r.mn().y) + r.mx().y) * 0.5);
    return {IgcMath_detail::NarrowWhole(x), IgcMath_detail::NarrowWhole(y)};
}

IgcRect SizedAt(IgcXY p, IgcRect const& like)
{
    return IgcRect::FromCorners(p, p + (like.mx() - like.mn()));
}

// Both corners through f; when f turned the corners round, they are
// exchanged as whole points so that the minimum stays the minimum.
template <class F>
IgcFRect MapCorners(IgcFRect const& r, double k, F f)
{
    IgcFXY a = f(r.mn());
    IgcFXY b = f(r.mx());
    if (k < 0)
        std::swap(a, b);
    return IgcFRect::FromCorners(a, b);
}

}  // namespace

// ---- construction -----------------------------------------------------------

ImfView::ImfView() : underLayer_(this), editLayer_(this), overLayer_(this) {}

ImfView::~ImfView()
{
    if (image_) {
        image_->detachReceiver(this);
        image_ = nullptr;
    }
    send(ImfBufUpdateMessage(IgcRectArea(), ImfBufUpdateMessage::Closing, 1));
    colorSpace_ = nullptr;
    vccOptions_ = nullptr;
    // The members go in reverse order: the layers Over, Edit, Under, each
    // with its own closing message.
}

// ---- window operations --------------------------------------------------------

void ImfView::receive(IgcMessage const& m)
{
    if (auto const* n = dynamic_cast<ImfMsgNotifyDelta const*>(&m))
        notifyDelta(*n);
}

void ImfView::repairOff()
{
    if (!repairIsOn_)
        return;
    repairIsOn_ = false;
    for (ImfView_Layer* l : {&underLayer_, &editLayer_, &overLayer_})
        if (l->isUsed())
            l->repairOff();
}

bool ImfView::viewChanged_(IgcRect const&, double, IgcRect const*) { return false; }

void ImfView::is16Bit_(bool on)
{
    bool const was = is16Bit_v;
    is16Bit_v = on;
    if (on && !was)
        editLayer_.damaged = IgcRectArea(editLayer_.layerRect());
}

// ---- accessors ----------------------------------------------------------------

IgcSmartPointer<ImfImage> ImfView::image() { return image_; }
IgcSmartPointer<ImfImage> ImfView::image() const { return image_; }
IgcSmartPointer<ImfImage> ImfView::editImage() { return editLayer_.image(); }
IgcSmartPointer<ImfImage> ImfView::editImage() const { return editLayer_.image(); }
IgcRect ImfView::editRect() const { return editLayer_.layerRect(); }
double ImfView::editScale() const { return editLayer_.layerScale(); }

// ---- setters ------------------------------------------------------------------

void ImfView::rect(IgcRect const& r)
{
    rect_ = r;
    setLayerRect();
}

void ImfView::pos(IgcXY p)
{
    rect_ = SizedAt(p, rect_);
    setLayerRect();
}

void ImfView::scale(double s)
{
    scale_ = s;
    // Without upsampling the buffers are never finer than the image's own
    // pixels; a zoom beyond 1:1 magnifies layer pixels by layerRelS.
    layerScale_ = (ImfCore::SupportUpsampling_.load(std::memory_order_relaxed) || s < 1.0) ? s : 1.0;
    // Always at least 1: a scale of 0 or below (a caller error) gives a
    // ratio of NaN or below 1, whose truncation would be undefined or zero.
    double const ratio = scale_ / layerScale_;
    layerRelS_ = ratio >= 1.0 ? (ratio < 2147483647.0 ? static_cast<int32_t>(ratio) : 2147483647) : 1;
    setLayerRect();
    setLayerFocus();
}

void ImfView::focus(IgcXY const& f)
{
    focus_ = f;
    setLayerFocus();
}

void ImfView::setLayerRect()
{
    double const k = 1.0 / layerRelS_;
    IgcXY const mn(IgcMath_detail::NarrowWhole(IgcFXY::floor(rect_.mn().x * k)),
                   IgcMath_detail::NarrowWhole(IgcFXY::floor(rect_.mn().y * k)));
    IgcXY const mx(IgcMath_detail::NarrowWhole(IgcFXY::ceil(rect_.mx().x * k)),
                   IgcMath_detail::NarrowWhole(IgcFXY::ceil(rect_.mx().y * k)));
    layerRect_ = IgcRect::FromCorners(mn, mx);
}

void ImfView::setLayerFocus()
{
    double const k = 1.0 / layerRelS_;
    layerFocus_ = IgcXY(IgcMath_detail::NarrowWhole(IgcFXY::round(focus_.x * k)),
                        IgcMath_detail::NarrowWhole(IgcFXY::round(focus_.y * k)));
}

void ImfView::X_asynchRemaining(double f)
{
    auto const n = static_cast<int32_t>(f * 100.0);
    if (n == asynchRemaining_)
        return;
    asynchRemaining_ = n;
    asynchRemainingChanged();
}

void ImfView::colorSpace(IgcSmartPointer<VccColorSpace> const& cs)
{
    ImfViewRepairSuspend s(this, LevelEdit);
    colorSpace_ = cs;
    deltasSet(IgcRectArea(layerRect_));
}

void ImfView::vccOptions(IgcSmartPointer<VccOptions> const& o)
{
    ImfViewRepairSuspend s(this, LevelEdit);
    vccOptions_ = o;
    deltasSet(IgcRectArea(layerRect_));
}

// ---- the image ----------------------------------------------------------------

void ImfView::image(IgcSmartPointer<ImfImage> const& img, ImfLayerAttr const* attr)
{
    ImfViewRepairSuspend s(this, LevelNone);
    if (image_)
        image_->detachReceiver(this);
    if (img != image_)
        image_ = img;
    imageSplit(attr);
    if (image_)
        image_->attachReceiver(this);
    deltasSet(IgcRectArea(layerRect_));
}

// The whole image goes to the Edit layer, shown straight into the window. The
// split of a group image around its edit layer comes with the layer stacks.
void ImfView::imageSplit(ImfLayerAttr const* attr)
{
    underLayer_.image(nullptr, nullptr);
    overLayer_.image(nullptr, nullptr);
    if (!image_) {
        editLayer_.isProxy(false);
        editLayer_.image(nullptr, nullptr);
        return;
    }
    editLayer_.image(image_.get(), attr);
    editLayer_.isProxy(true);
    delta_ = IgcRectArea();
}

// Records the changed area, at the layer scale, as pending.
void ImfView::notifyDelta(ImfMsgNotifyDelta const& n)
{
    if (n.r_ == this)
        return;
    ImfViewRepairSuspend s(this, LevelNotice);
    IgcRectArea a = n.area_;
    a *= layerScale_;
    X_delta() |= a;
}

// ---- placement ----------------------------------------------------------------

// Stores the placement; moving, resizing and damaging the layer buffers come
// with the full placement.
void ImfView::view(IgcRect const& r, double s, IgcXY f)
{
    ImfViewRepairSuspend suspend(this, LevelEdit);
    s = s < scaleMin_ ? scaleMin_ : s > scaleMax_ ? scaleMax_ : s;
    IgcRect const oldRect = rect_;
    double const oldScale = scale_;
    rect_ = r;
    scale(s);
    focus(f);
    viewChanged_(oldRect, oldScale, nullptr);
}

void ImfView::view(IgcRect const& r, double s) { view(r, s, CentreOf(r)); }
void ImfView::view(IgcRect const& r, IgcXY f) { view(r, scale_, f); }
void ImfView::view(IgcRect const& r) { view(r, scale_, CentreOf(r)); }
void ImfView::view(IgcXY p, double s, IgcXY f) { view(SizedAt(p, rect_), s, f); }
void ImfView::view(IgcXY p, double s)
{
    IgcRect const r = SizedAt(p, rect_);
    view(r, s, CentreOf(r));
}
void ImfView::view(IgcXY p, IgcXY f) { view(SizedAt(p, rect_), scale_, f); }
void ImfView::view(IgcXY p)
{
    IgcRect const r = SizedAt(p, rect_);
    view(r, scale_, CentreOf(r));
}
void ImfView::view(double s) { view(rect_, s, CentreOf(rect_)); }
void ImfView::viewMove(IgcXY d)
{
    IgcRect const r = SizedAt(rect_.mn() + d, rect_);
    view(r, scale_, CentreOf(r));
}
void ImfView::viewMove(IgcXY d, IgcXY f) { view(SizedAt(rect_.mn() + d, rect_), scale_, f); }
void ImfView::viewMove(int x, int y) { view(IgcXY(x, y)); }
void ImfView::viewMove(int x, int y, IgcXY f) { view(IgcXY(x, y), f); }

void ImfView::zoomXxx(double s, IgcXY f)
{
    s = s < scaleMin_ ? scaleMin_ : s > scaleMax_ ? scaleMax_ : s;
    double const k = s * (1.0 / scale_);
    IgcXY const g(IgcMath_detail::NarrowWhole(IgcFXY::round(f.x * k)),
                  IgcMath_detail::NarrowWhole(IgcFXY::round(f.y * k)));
    view(SizedAt(rect_.mn() + (g - f), rect_), s, g);
}

void ImfView::zoom(double s) { zoomXxx(s, CentreOf(rect_)); }

// ---- coordinates ----------------------------------------------------------------

IgcFXY ImfView::viewToEdit(IgcFXY const& p, double const& s, IgcXY const& e)
{
    double const k = 1.0 / s;
    return {p.x * k - e.x, p.y * k - e.y};
}

IgcFRect ImfView::viewToEdit(IgcFRect const& r, double const& s, IgcXY const& e)
{
    double const k = 1.0 / s;
    IgcFRect m = MapCorners(r, k, [k](IgcFXY p) { return IgcFXY(p.x * k, p.y * k); });
    IgcFXY const d(e);
    return IgcFRect::FromCorners(m.mn() - d, m.mx() - d);
}

IgcFXY ImfView::editToView(IgcFXY const& p, double const& s, IgcXY const& e)
{
    return {(p.x + e.x) * s, (p.y + e.y) * s};
}

IgcFRect ImfView::editToView(IgcFRect const& r, double const& s, IgcXY const& e)
{
    return MapCorners(r, s, [&](IgcFXY p) { return IgcFXY((p.x + e.x) * s, (p.y + e.y) * s); });
}

IgcFXY ImfView::windowToEditLayer(IgcFXY const& p, double const& s, IgcXY const& v, IgcXY const& e)
{
    double const k = 1.0 / s;
    return {(p.x + v.x) * k - e.x, (p.y + v.y) * k - e.y};
}

IgcFRect ImfView::windowToEditLayer(IgcFRect const& r, double const& s, IgcXY const& v, IgcXY const& e)
{
    double const k = 1.0 / s;
    IgcFRect m = MapCorners(r, k, [&](IgcFXY p) { return IgcFXY((p.x + v.x) * k, (p.y + v.y) * k); });
    IgcFXY const d(e);
    return IgcFRect::FromCorners(m.mn() - d, m.mx() - d);
}

IgcFXY ImfView::editLayerToWindow(IgcFXY const& p, double const& s, IgcXY const& v, IgcXY const& e)
{
    return {(p.x + e.x) * s - v.x, (p.y + e.y) * s - v.y};
}

IgcFRect ImfView::editLayerToWindow(IgcFRect const& r, double const& s, IgcXY const& v, IgcXY const& e)
{
    IgcFRect m = MapCorners(r, s, [&](IgcFXY p) { return IgcFXY((p.x + e.x) * s, (p.y + e.y) * s); });
    IgcFXY const d(v);
    return IgcFRect::FromCorners(m.mn() - d, m.mx() - d);
}

IgcFXY ImfView::viewToEdit(IgcXY const& v) const { return viewToEdit(IgcFXY(v), scale_, editLayer_.attrXY()); }
IgcFRect ImfView::viewToEdit(IgcFRect const& r) const { return viewToEdit(r, scale_, editLayer_.attrXY()); }
IgcFXY ImfView::editToView(IgcFXY const& q) const { return editToView(q, scale_, editLayer_.attrXY()); }
IgcFRect ImfView::editToView(IgcFRect const& r) const { return editToView(r, scale_, editLayer_.attrXY()); }
IgcFXY ImfView::windowToEditLayer(IgcFXY const& w) { return windowToEditLayer(w, scale_, pos(), editLayer_.attrXY()); }
IgcFRect ImfView::windowToEditLayer(IgcFRect const& r)
{
    return windowToEditLayer(r, scale_, pos(), editLayer_.attrXY());
}
IgcFXY ImfView::editLayerToWindow(IgcFXY const& q) { return editLayerToWindow(q, scale_, pos(), editLayer_.attrXY()); }
IgcFRect ImfView::editLayerToWindow(IgcFRect const& r)
{
    return editLayerToWindow(r, scale_, pos(), editLayer_.attrXY());
}

IgcRect ImfView::clipRect() const
{
    IgcSmartPointer<ImfImage> const img = image_;
    IgcSmartPointer<ImfImage> const edit = editLayer_.image();
    if (!img || !edit)
        return IgcRect();
    IgcSmartPointer<ImfNode> const node = img->node();
    bool const isGroup = node && node->groupNode_() != nullptr;

    IgcXY const d = edit->props().dim();
    double const ls = editLayer_.layerScale();
    IgcFRect const scaled =
        MapCorners(IgcFRect(IgcFXY(0, 0), IgcFXY(d)), ls, [ls](IgcFXY p) { return IgcFXY(p.x * ls, p.y * ls); });
    IgcRect const r = IgcRect::FromCorners(
        IgcXY(IgcMath_detail::NarrowWhole(IgcFXY::floor(scaled.mn().x)),
              IgcMath_detail::NarrowWhole(IgcFXY::floor(scaled.mn().y))),
        IgcXY(IgcMath_detail::NarrowWhole(IgcFXY::ceil(scaled.mx().x)),
              IgcMath_detail::NarrowWhole(IgcFXY::ceil(scaled.mx().y))));
    if (!isGroup)
        return r;

    IgcXY const e = editLayer_.attrXY();
    IgcFRect v = editToView(IgcFRect(r), scale_, e);
    IgcFRect const g(IgcFXY(0, 0), IgcFXY(img->props().dim(scale_)));
    v.intersect1D(g, IgcCoordIndex_X);
    v.intersect1D(g, IgcCoordIndex_Y);
    return viewToEdit(v, scale_, e).iInside();
}

// ---- damage -------------------------------------------------------------------

void ImfView::addDelta(IgcRectArea const& area, int32_t level)
{
    IgcRectArea a = area;
    a &= rect_;
    if (layerRelS_ != 1)
        a *= 1.0 / layerRelS_;
    ImfViewRepairSuspend s(this, level);
    X_delta() |= a;
}

void ImfView::deltasSet(IgcRectArea const& area)
{
    X_delta() = area;
    if (editLayer_.isProxy())
        return;
    if (underLayer_.isUsed())
        underLayer_.damaged = area;
    if (editLayer_.isUsed())
        editLayer_.damaged = editLayer_.layerToLayerOff(area);
    if (overLayer_.isUsed())
        overLayer_.damaged = area;
}

void ImfView::deltasAdd(IgcRectArea const& area)
{
    X_delta() |= area;
    if (!editLayer_.isProxy())
        damageLayers(area);
}

void ImfView::damageLayers(IgcRectArea const& area)
{
    if (underLayer_.isUsed())
        underLayer_.damaged |= area;
    if (editLayer_.isUsed())
        editLayer_.damaged |= editLayer_.layerToLayerOff(area);
    if (overLayer_.isUsed())
        overLayer_.damaged |= area;
}

void ImfView::deltasClip(IgcRect const& r)
{
    X_delta() &= r;
    if (editLayer_.isProxy())
        return;
    if (underLayer_.isUsed())
        underLayer_.damaged &= r;
    if (editLayer_.isUsed())
        editLayer_.damaged &= editLayer_.layerToLayerOff(r);
    if (overLayer_.isUsed())
        overLayer_.damaged &= r;
}

IgcRectArea ImfView::deltaOutsideArea() const
{
    IgcRectArea result = X_delta();
    if (!image_)
        return result;
    IgcRect const img(IgcXY(0, 0), image_->props().dim(layerScale_));
    if (!img.isEmpty() && !result.isEmpty())
        result -= img;
    return result;
}

// ---- repair and ports ---------------------------------------------------------

void ImfView::repairOn()
{
    syncRepair(repairLevel_);
    for (ImfView_Layer* l : {&underLayer_, &editLayer_, &overLayer_})
        if (l->isUsed())
            l->repairOn();
    repairIsOn_ = true;
}

// Paints the pending area outside the image with the background and tells
// the receivers; rendering the layers comes with the layer repair.
void ImfView::syncRepair(int32_t)
{
    IgcRectArea outside = deltaOutsideArea();
    if (image_ && !outside.isEmpty()) {
        X_delta() -= outside;
        if (layerRelS_ != 1)
            outside *= layerRelS_;
        drawBackground_(outside);
    }
    send(ImfBufUpdateMessage(outside, ImfBufUpdateMessage::SyncRepair));
}

ImfWindowPort* ImfView::editPort(IgcRect const& r)
{
    if (editLayer_.isProxy())
        return windowPort_(r, scale_);
    if (editLayer_.attrIsOpaque() && !overLayer_.isUsed())
        return new ImfEditDirectPort(editLayer_, windowPort_(r, scale_));
    return new ImfLayerPort(editLayer_, r);
}

void ImfView::blatLayerXxx(ImfView_Layer& layer)
{
    if (!layer.wantsBuf())
        return;
    ImfViewRepairSuspend s(this, LevelNone);
    IrsRas const& buf = layer.ras();
    buf.alphaFill(buf.rect(), 255);
    IrsRas r = buf;
    IgcXY const d = layer.layerOffToLayer(r.rect().mn()) - r.rect().mn();
    r.pos(r.rect().mn() + d);
    putScaled_(r, layerScale_, nullptr);
    X_delta() = IgcRectArea();
    underLayer_.damaged = IgcRectArea();
    editLayer_.damaged = IgcRectArea();
    overLayer_.damaged = IgcRectArea();
}

void ImfView::test_wait()
{
    for (ImfView_Layer* l : {&underLayer_, &editLayer_, &overLayer_})
        if (l->isUsed())
            l->test_wait();
}

// ---- dump ---------------------------------------------------------------------

void ImfView::dumpDelta(std::ostream& os) const { os << X_delta(); }
void ImfView::dumpFocus(std::ostream& os) const { os << focus_; }

std::ostream& operator<<(std::ostream& os, ImfView const& v)
{
    os << "View:\n";
    os << " Rect:  " << v.rect() << '\n';
    os << " Scale: " << v.scale() << '\n';
    os << " Delta: ";
    v.dumpDelta(os);
    os << " Focus: ";
    v.dumpFocus(os);
    return os << '\n';
}

std::ostream& operator<<(std::ostream& os, IgcSmartPointer<ImfView> const& v)
{
    os << "ViewPtr: ";
    if (v.isNull())
        return os << "<NULL>\n";
    return os << *v;
}

// ---- repair scope ---------------------------------------------------------------

ImfViewRepairSuspend::ImfViewRepairSuspend(ImfView* v, int32_t n) : wasOn(v->repairIsOn()), view(v)
{
    v->repairOff();
    v->setRepairLevel(n);
}

ImfViewRepairSuspend::~ImfViewRepairSuspend()
{
    if (!wasOn)
        return;
    view->repairOn();
    view->clearRepairLevel();
}

// ---- preview render port --------------------------------------------------------

ImfPreviewRenderPort::ImfPreviewRenderPort(ImfView* v, IgcRect const& r, int depth) : view(v), port(nullptr)
{
    if (depth == 16) {
        if (IgcSmartPointer<ImfImage> const img = v->image()) {
            if (img->props().pixelType().group() == Irs::CG_CMYK)
                v->suggestPixelType_(IrsPixelType(Irs::CMYK16));
        }
    }
    v->is16Bit_(depth == 16);
    port = v->editPort(r);
}

// ---- ports ----------------------------------------------------------------------

// The port addresses the layer's buffer itself, so its writes land in place.
ImfLayerPort::ImfLayerPort(ImfView_Layer& layer, IgcRect const& r)
    : scale_(layer.layerScale()), layer_(&layer)
{
    IrsRas buf = layer.ras();
    IgcRect clip = r;
    clip.intersect1D(buf.rect(), IgcCoordIndex_X);
    clip.intersect1D(buf.rect(), IgcCoordIndex_Y);
    buf.rect(clip);
    ras(buf);
}

ImfLayerPort::~ImfLayerPort() = default;

void ImfLayerPort::flush() {}

ImfEditDirectPort::ImfEditDirectPort(ImfView_Layer& layer, ImfWindowPort* windowPort)
    : windowPort_(windowPort), layer_(&layer)
{
    if (windowPort_)
        ras(windowPort_->ras());
}

ImfEditDirectPort::~ImfEditDirectPort() { delete windowPort_; }

void ImfEditDirectPort::flush()
{
    if (windowPort_)
        windowPort_->flush();
}

double ImfEditDirectPort::scale() const { return windowPort_ ? windowPort_->scale() : 1.0; }

#include "ImfView/ImfView.h"

#include "Igc/IgcKey.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfFlattener.h"
#include "ImfCore/ImfGroupNode.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfNode.h"
#include "Irs/IrsMatte.h"
#include "Irs/IrsPixelType.h"
#include "Irs/Vcc.h"

#include <cmath>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>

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

IgcRectArea WholeArea(IgcRect const& r)
{
    return r.isEmpty() ? IgcRectArea() : IgcRectArea(r);
}

// Layer to view coordinates.
IgcRectArea ScaledBy(IgcRectArea const& a, int32_t k)
{
    if (k == 0)
        return IgcRectArea();
    IgcRectArea r = a;
    if (k != 1)
        r *= k;
    return r;
}

// An empty area stays the shared empty one.
void Subtract(IgcRectArea& a, IgcRectArea const& b)
{
    if (a.isEmpty())
        a = IgcRectArea();
    else
        a -= b;
}

// Clamped into [mn, mx]; NaN goes to mn, and mn above mx gives mx.
double ClampScale(double s, double mn, double mx)
{
    if (!(s >= mn))
        s = mn;
    if (!(s <= mx))
        s = mx;
    return s;
}

// The layer the key reaches and how many of its indices name layers.
IgcSmartPointer<ImfLayer> FindLayer(ImfLayerKey const& key, IgcSmartPointer<ImfImage> const& img, int& named)
{
    named = 0;
    IgcSmartPointer<ImfLayer> found;
    if (!img)
        return found;
    IgcSmartPointer<ImfNode> node = img->node();
    for (auto k = key.begin(); k != key.end(); ++k) {
        ImfGroupNode* const g = node ? node->groupNode_() : nullptr;
        if (g == nullptr)
            break;
        ImfGroupNode::Iter it = g->begin();
        for (int i = 0; i < *k && it != g->end(); ++i)
            ++it;
        if (it == g->end())
            break;
        found = IgcSmartPointer<ImfLayer>(const_cast<ImfLayer*>(&*it));
        ++named;
        IgcSmartPointer<ImfImage> const next = found->image();
        node = next ? next->node() : IgcSmartPointer<ImfNode>();
    }
    return found;
}

bool SameKey(ImfLayerKey const& a, ImfLayerKey const& b)
{
    auto i = a.begin();
    auto j = b.begin();
    for (; i != a.end() && j != b.end(); ++i, ++j)
        if (*i != *j)
            return false;
    return i == a.end() && j == b.end();
}

// A frozen group image of the entries [first, last), back to front, whose
// node claims the window's pixel type.
IgcSmartPointer<ImfImage> GroupImageOf(ImfFlattener::Iter first, ImfFlattener::Iter last, IrsPixelType const& pt)
{
    ImfGroupNode::Ptr const g = new ImfGroupNode;
    for (ImfFlattener::Iter e = first; e != last; ++e)
        g->addFront(IgcSmartPointer<ImfLayer>(new ImfLayer(e->layer->image(), e->attr)));
    g->props().bag()->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), pt));
    g->freeze();
    IgcSmartPointer<ImfImage> img = ImfImage::Create(g.get());
    // Interned now, while the previous split's images still hold the same
    // layer-state lists and so their computed tiles.
    g->state();
    return img;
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

std::atomic<int> Imf_CompositeUnder{1};
std::atomic<int> Imf_CompositeEdit{1};
std::atomic<int> Imf_CompositeOver{1};

// ---- construction -----------------------------------------------------------

ImfView::ImfView() : underLayer_(this), editLayer_(this), overLayer_(this) {}

ImfView::~ImfView()
{
    // No tile repair may read the view once it goes.
    repairOff();
    if (image_) {
        image_->detachAndAwait(this);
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
    // Only the caller that turns the switch off stops the layers; another
    // one waits here until that stop is complete.
    std::lock_guard<std::recursive_mutex> const hold(switch_);
    if (!repairIsOn_.exchange(false, std::memory_order_acq_rel))
        return;
    for (ImfView_Layer* l : {&underLayer_, &editLayer_, &overLayer_})
        if (l->isUsed())
            l->repairOff();
}

bool ImfView::viewChanged_(IgcRect const&, double, IgcRect const*) { return false; }

void ImfView::is16Bit_(bool on)
{
    if (on == is16Bit_v)
        return;
    is16Bit_v = on;
    if (!on)
        return;
    // The whole layer rectangle in edit-layer offset coordinates is shown
    // anew in 16 bits.
    IgcFXY const at(editLayer_.attrXY());
    IgcXY const o(IgcMath_detail::NarrowWhole(IgcFXY::round(at.x * layerScale_)),
                  IgcMath_detail::NarrowWhole(IgcFXY::round(at.y * layerScale_)));
    editLayer_.damaged = WholeArea(IgcRect::FromCorners(layerRect_.mn() - o, layerRect_.mx() - o));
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
    if (asynchRemaining_.exchange(n, std::memory_order_relaxed) == n)
        return;
    asynchRemainingChanged();
}

// Every pixel shown was converted with the old setting: all is shown anew,
// even when the setting is the one held.
void ImfView::colorSpace(IgcSmartPointer<VccColorSpace> const& cs)
{
    ImfViewRepairSuspend s(this, LevelEdit);
    if (cs != colorSpace_)
        colorSpace_ = cs;
    resetLayerBufs();
    deltasSet(WholeArea(layerRect_));
    viewChanged_(rect_, scale_, nullptr);
}

void ImfView::vccOptions(IgcSmartPointer<VccOptions> const& o)
{
    ImfViewRepairSuspend s(this, LevelEdit);
    if (o != vccOptions_)
        vccOptions_ = o;
    resetLayerBufs();
    deltasSet(WholeArea(layerRect_));
    viewChanged_(rect_, scale_, nullptr);
}

// ---- the image ----------------------------------------------------------------

void ImfView::image(IgcSmartPointer<ImfImage> const& img, ImfLayerAttr const* attr)
{
    ImfViewRepairSuspend s(this, LevelNone);
    if (image_)
        image_->detachAndAwait(this);
    if (img != image_)
        image_ = img;
    imageSplit(attr);
    if (image_)
        image_->attachReceiver(this);
    deltasSet(WholeArea(layerRect_));
}

void ImfView::imageSplit(ImfLayerAttr const* attr)
{
    if (!image_) {
        underLayer_.image(nullptr, nullptr);
        editLayer_.isProxy(false);
        editLayer_.image(nullptr, nullptr);
        overLayer_.image(nullptr, nullptr);
        return;
    }

    std::optional<ImfFlattener> flat;
    ImfFlattener::Iter edit;
    if (image_->isGroup() && groupEditLayer()) {
        flat.emplace(image_, editLayerKey_);
        for (edit = flat->begin(); edit != flat->end() && !edit->isEditLayer; ++edit) {
        }
        if (edit == flat->end())
            flat.reset();
    }

    if (!flat) {
        underLayer_.image(nullptr, nullptr);
        showInEdit_(image_, attr);
        editLayer_.isProxy(true);
        delta_ = IgcRectArea();
        overLayer_.image(nullptr, nullptr);
        return;
    }

    // The new Under and Over images exist before the old ones go.
    ImfFlattener::Iter after = edit;
    ++after;
    IgcSmartPointer<ImfImage> const under =
        edit == flat->begin() ? nullptr : GroupImageOf(flat->begin(), edit, pixelType_());
    IgcSmartPointer<ImfImage> const over = after == flat->end() ? nullptr : GroupImageOf(after, flat->end(), pixelType_());
    underLayer_.image(under.get(), nullptr);
    showInEdit_(edit->layer->image(), &edit->attr);
    overLayer_.image(over.get(), nullptr);

    IgcSmartPointer<ImfImage> const shown = editLayer_.image();
    bool const proxy = !underLayer_.isUsed() && !overLayer_.isUsed() && shown && !shown->isGroup() &&
                       shown->props().pixelType().group() != Irs::CG_Matte && editLayer_.attrIsOpaque();
    editLayer_.isProxy(proxy);
    if (proxy)
        delta_ = IgcRectArea();
}

// The layer keeps an image over the group node it already shows; another
// image object over that node may move on to other nodes, so the layer
// lets go of the old object first.
void ImfView::showInEdit_(IgcSmartPointer<ImfImage> const& img, ImfLayerAttr const* attr)
{
    if (editLayer_.image() && editLayer_.image() != img)
        editLayer_.image(nullptr, attr);
    editLayer_.image(img.get(), attr);
}

IgcSmartPointer<ImfLayer> ImfView::groupEditLayer() const { return groupEditLayer_(editLayerKey_, image_); }

IgcSmartPointer<ImfLayer> ImfView::groupEditLayer_(ImfLayerKey const& key, IgcSmartPointer<ImfImage> const& img) const
{
    int named = 0;
    return FindLayer(key, img, named);
}

void ImfView::groupEditLayer(ImfLayerKey const& key)
{
    if (SameKey(key, editLayerKey_))
        return;
    editLayerKey_.clear();
    // The flattener reads every index as naming a layer: keep the path of
    // the layer found, an index below 0 as the 0 the search took it for.
    int named = 0;
    if (FindLayer(key, image_, named)) {
        auto k = key.begin();
        for (int i = 0; i < named; ++i, ++k)
            editLayerKey_.addTail(*k < 0 ? 0 : *k);
    }
    ImfViewRepairSuspend s(this, LevelNone);
    imageSplit(editLayer_.attr());
}

IgcSmartPointer<ImfImage> ImfView::cloneSourceImage(IgcXY& offset)
{
    offset = IgcXY(0, 0);
    return editLayer_.image();
}

void ImfView::notifyDelta(ImfMsgNotifyDelta const& n)
{
    if (n.r_ == static_cast<IgcReceiver*>(this))
        return;
    IgcRectArea a = n.area_;
    if (layerScale_ != 1.0)
        a *= layerScale_;
    a &= layerRect_;
    ImfViewRepairSuspend s(this, LevelNotice);
    imageSplit(editLayer_.isProxy() ? editLayer_.attr() : nullptr);
    // The split may have moved the pending area to the other field.
    X_delta() |= X_toPending(a);
}

void ImfView::windowTrashed(IgcRectArea const& area)
{
    IgcRectArea a = area;
    a += pos();
    a &= rect_;
    if (layerRelS_ != 1)
        a *= 1.0 / layerRelS_;
    ImfViewRepairSuspend s(this, LevelEdit);
    IgcRectArea const left = restore_(a);
    X_delta() |= X_toPending(left);
}

// ---- placement ----------------------------------------------------------------

void ImfView::view(IgcRect const& r, double s, IgcXY f)
{
    s = ClampScale(s, scaleMin_, scaleMax_);
    ImfViewRepairSuspend suspend(this, LevelEdit);
    IgcRect const r0 = rect_;
    double const s0 = scale_;
    rect_ = r;
    scale(s);
    focus(f);
    if (image_)
        image_->touch(r, s);

    IgcXY const size = rect_.mx() - rect_.mn();
    IgcXY const size0 = r0.mx() - r0.mn();
    if (scale_ != s0 || (size != size0 && rect_.mn() != r0.mn())) {
        resetLayerBufs();
        deltasSet(WholeArea(layerRect_));
        viewChanged_(r0, s0, nullptr);
        return;
    }
    deltasClip(layerRect_);

    if (size != size0) {
        // Only the newly shown part; the buffers keep what they hold.
        IgcRectArea m = WholeArea(rect_);
        m -= r0;
        if (layerRelS_ != 1)
            m *= 1.0 / layerRelS_;
        deltasAdd(m);
        resizeLayerBufs();
        viewChanged_(r0, s0, nullptr);
        return;
    }

    // A move relabels the buffers: stale pixels are where the image lies now
    // and where the moved pixels showed it; background stays background.
    IgcXY const d = rect_.mn() - r0.mn();
    IgcRectArea e;
    if (image_) {
        IgcRectArea const a = WholeArea(IgcRect(IgcXY(0, 0), image_->props().dim(scale_)));
        e = a;
        e &= rect_;
        IgcRectArea moved = a;
        moved += d;
        moved &= rect_;
        e |= moved;
    }
    if (layerRelS_ != 1)
        e *= 1.0 / layerRelS_;
    repositionLayerBufs();
    if (!editLayer_.isProxy())
        damageLayers(e);
    if (!viewChanged_(r0, s0, nullptr)) {
        send(ImfBufUpdateMessage(WholeArea(rect_), ImfBufUpdateMessage::SyncRepair, 0));
        X_delta() |= X_toPending(e);
    }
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

// The pivot's image point stays at its window place.
void ImfView::zoomXxx(double s, IgcXY p)
{
    IgcXY const w = p - pos();
    IgcXY const at = editLayer_.attrXY();
    IgcFXY const e = windowToEditLayer(IgcFXY(w), scale_, pos(), at);
    s = ClampScale(s, scaleMin_, scaleMax_);
    IgcFXY const n = editLayerToWindow(e, s, IgcXY(0, 0), at);
    IgcXY const q(IgcMath_detail::NarrowWhole(IgcFXY::round(n.x)), IgcMath_detail::NarrowWhole(IgcFXY::round(n.y)));
    view(SizedAt(q - w, rect_), s, q);
}

void ImfView::zoom(double s) { zoomXxx(s, CentreOf(rect_)); }

// ---- layer buffers --------------------------------------------------------------

void ImfView::resetLayerBufs()
{
    for (ImfView_Layer* l : {&underLayer_, &editLayer_, &overLayer_})
        if (l->wantsBuf())
            l->resetBuf();
}

void ImfView::resizeLayerBufs()
{
    for (ImfView_Layer* l : {&underLayer_, &editLayer_, &overLayer_})
        if (l->isUsed())
            l->resizeBuf();
}

void ImfView::repositionLayerBufs()
{
    for (ImfView_Layer* l : {&underLayer_, &editLayer_, &overLayer_})
        if (l->isUsed())
            l->repositionBuf();
}

void ImfView::selfCopyLayers(IgcRect const& r, IgcXY o)
{
    IgcRect lr = r;
    IgcXY lo = o;
    if (layerRelS_ != 1) {
        double const k = 1.0 / layerRelS_;
        lr = IgcRect::FromCorners(IgcXY(IgcMath_detail::NarrowWhole(IgcFXY::floor(r.mn().x * k)),
                                        IgcMath_detail::NarrowWhole(IgcFXY::floor(r.mn().y * k))),
                                  IgcXY(IgcMath_detail::NarrowWhole(IgcFXY::ceil(r.mx().x * k)),
                                        IgcMath_detail::NarrowWhole(IgcFXY::ceil(r.mx().y * k))));
        lo = IgcXY(IgcMath_detail::NarrowWhole(IgcFXY::floor(o.x * k)),
                   IgcMath_detail::NarrowWhole(IgcFXY::floor(o.y * k)));
    }
    // A positioned Edit layer's buffer stands in its offset coordinates:
    // rectangle and origin move with it, so its pixels go as the others'.
    for (ImfView_Layer* l : {&underLayer_, &editLayer_, &overLayer_})
        if (l->isUsed())
            l->selfCopy(l->layerToLayerOff(lr), l->layerToLayerOff(lo));
}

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
    X_delta() |= X_toPending(a);
}

// ---- The pending area in layer coordinates: a proxy Edit layer holds it in
// its offset coordinates, as its own repair reads its `damaged`.

IgcRectArea ImfView::X_toPending(IgcRectArea const& a) const
{
    return editLayer_.isProxy() ? editLayer_.layerToLayerOff(a) : a;
}

IgcRectArea ImfView::X_pendingInLayer() const
{
    return editLayer_.isProxy() ? editLayer_.layerOffToLayer(X_delta()) : X_delta();
}

void ImfView::deltasSet(IgcRectArea const& area)
{
    X_delta() = X_toPending(area);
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
    X_delta() |= X_toPending(area);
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
    if (editLayer_.isProxy()) {
        X_delta() &= editLayer_.layerToLayerOff(r);
        return;
    }
    X_delta() &= r;
    if (underLayer_.isUsed())
        underLayer_.damaged &= r;
    if (editLayer_.isUsed())
        editLayer_.damaged &= editLayer_.layerToLayerOff(r);
    if (overLayer_.isUsed())
        overLayer_.damaged &= r;
}

IgcRectArea ImfView::deltaOutsideArea() const
{
    IgcRectArea result = X_pendingInLayer();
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
    // A second switch-on would run the synchronous pass beside the layers'
    // running repair, which takes no lock: stop that first.
    if (repairIsOn())
        repairOff();
    // Marked on also when the synchronous pass fails. The switch is thrown
    // under switch_ (the destructor's body runs before the lock goes), after
    // the layers started; the pass itself calls the client and runs outside.
    struct On {
        ImfView* v;
        std::unique_lock<std::recursive_mutex> hold;
        ~On() { v->repairIsOn_.store(true, std::memory_order_release); }
    } on{this, std::unique_lock<std::recursive_mutex>(switch_, std::defer_lock)};
    syncRepair(repairLevel());
    on.hold.lock();
    for (ImfView_Layer* l : {&underLayer_, &editLayer_, &overLayer_})
        if (l->isUsed())
            l->repairOn();
}

void ImfView::syncRepair(int32_t level)
{
    IgcRectArea const outside = deltaOutsideArea();
    drawBackground_(ScaledBy(outside, layerRelS_));
    if (!outside.isEmpty())
        Subtract(X_delta(), X_toPending(outside));

    if (!editLayer_.isProxy()) {
        IgcRectArea cleared;
        for (ImfView_Layer* l : {&underLayer_, &editLayer_, &overLayer_})
            if (l->isUsed())
                l->clearOutside(cleared);
        send(ImfBufUpdateMessage(cleared, ImfBufUpdateMessage::SyncRepair));
    }
    if (level == LevelNone)
        return;
    if (level == LevelRestore) {
        X_delta() = X_toPending(restore_(X_pendingInLayer()));
        if (X_delta().isEmpty())
            return;
    }

    bool const report = level == LevelEdit || level == LevelRestore;
    if (editLayer_.isProxy()) {
        // The proxy renders straight into the window, limited to its own
        // pending area.
        IgcRectArea missing;
        editLayer_.syncRepair(missing, WholeArea(layerRect_), level);
        if (report)
            eraseTrash_(ScaledBy(missing, layerRelS_));
        return;
    }

    IgcRectArea wanted = X_delta();
    if (!wanted.isEmpty() && !layerRect_.includes(wanted.rect()))
        wanted &= layerRect_;
    IgcRectArea done = wanted;
    if (!wanted.isEmpty()) {
        for (ImfView_Layer* l : {&underLayer_, &editLayer_, &overLayer_}) {
            if (!l->isUsed())
                continue;
            IgcRectArea missing;
            l->syncRepair(missing, wanted, level);
            if (!missing.isEmpty())
                Subtract(done, missing);
        }
        if (!done.isEmpty())
            flushLayersToWindow(done, ImfBufUpdateMessage::SyncRepair);
    }
    if (report) {
        if (!done.isEmpty())
            Subtract(wanted, done);
        if (!wanted.isEmpty())
            eraseTrash_(ScaledBy(wanted, layerRelS_));
    }
}

void ImfView::flushLayersToWindow(IgcRectArea const& area, int32_t kind)
{
    X_flushLayersToWindow(area, kind);
    if (area.isEmpty())
        return;
    Subtract(X_delta(), X_toPending(area));
}

void ImfView::X_flushLayersToWindow(IgcRectArea const& area, int32_t kind)
{
    for (IgcRect const& r : area)
        X_flushLayersToWindow(r, kind);
    ImfBufUpdateMessage const m(area, kind);
    if (underLayer_.isUsed() && Imf_CompositeUnder.load(std::memory_order_relaxed) != 0) {
        underLayer_.send(m);
        send(m);
    }
    if (Imf_CompositeEdit.load(std::memory_order_relaxed) != 0) {
        editLayer_.send(m);
        send(m);
    }
    if (overLayer_.isUsed() && Imf_CompositeOver.load(std::memory_order_relaxed) != 0) {
        overLayer_.send(m);
        send(m);
    }
}

// Every pixel of the port is written (background, then the layers), so the
// client may hand out a port without the window's previous content.
void ImfView::X_flushLayersToWindow(IgcRect const& r, int32_t)
{
    std::unique_ptr<ImfWindowPort> const port(windowPortWriteOnly_(r, layerScale_));
    IrsRas const dst = port->ras();
    IrsPixelType const pt = dst.bufRawConst()->pixelType();
    dst.copyFrom(background_(r, pt));
    if (underLayer_.isUsed() && Imf_CompositeUnder.load(std::memory_order_relaxed) != 0)
        IrsMatte(dst, dst, IrsRasConst(), IrsRasConst(), underLayer_.ras());
    if (Imf_CompositeEdit.load(std::memory_order_relaxed) != 0) {
        IrsRas d = dst;
        editLayer_.compositeOnto(d);
    }
    if (overLayer_.isUsed() && Imf_CompositeOver.load(std::memory_order_relaxed) != 0)
        IrsMatte(dst, dst, IrsRasConst(), IrsRasConst(), overLayer_.ras());
    port->flush();
}

void ImfView::X_checkAsynchRemaining()
{
    IgcRectArea const& d = X_delta();
    int32_t share = 0;
    int64_t const whole = int64_t(rect_.width()) * rect_.height();
    // The pending area is in layer coordinates and rect in view ones: each
    // layer pixel stands for layerRelS^2 view pixels. An empty rect has no
    // share to measure: 0 rather than a division by 0.
    double const rel = double(layerRelS_);
    if (!d.isEmpty() && whole > 0)
        share = static_cast<int32_t>(double(d.area()) * rel * rel / double(whole) * 100.0);
    if (asynchRemaining_.exchange(share, std::memory_order_relaxed) != share)
        asynchRemainingChanged();
    asynchRemainingChanged();
}

ImfWindowPort* ImfView::editPort(IgcRect const& r)
{
    if (editLayer_.isProxy())
        return windowPort_(r, layerScale_);
    if (editLayer_.attrIsOpaque() && !overLayer_.isUsed()) {
        std::unique_ptr<ImfWindowPort> w(windowPort_(editLayer_.layerOffToLayer(r), layerScale_));
        ImfWindowPort* const p = new ImfEditDirectPort(editLayer_, w.get());
        w.release();
        return p;
    }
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

IgcSmartPointer<IgcException> ImfView::test_wait()
{
    IgcSmartPointer<IgcException> first;
    for (ImfView_Layer* l : {&underLayer_, &editLayer_, &overLayer_})
        if (l->isUsed())
            if (IgcSmartPointer<IgcException> e = l->test_wait(); e && !first)
                first = std::move(e);
    return first;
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

void ImfView::beginSuspension_(int32_t level, bool& wasOn)
{
    std::lock_guard<std::recursive_mutex> const hold(suspendLock_);
    wasOn = repairIsOn();
    if (suspensions_++ == 0)
        suspendedOn_ = wasOn;
    repairOff();
    setRepairLevel(level);
}

void ImfView::endSuspension_()
{
    std::lock_guard<std::recursive_mutex> const hold(suspendLock_);
    if (--suspensions_ > 0 || !std::exchange(suspendedOn_, false))
        return;
    repairOn();
    clearRepairLevel();
}

ImfViewRepairSuspend::ImfViewRepairSuspend(ImfView* v, int32_t n) : wasOn(false), view(v)
{
    v->beginSuspension_(n, wasOn);
}

ImfViewRepairSuspend::~ImfViewRepairSuspend() { view->endSuspension_(); }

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
// The rectangle is not clipped: callers ask for one inside the buffer.
ImfLayerPort::ImfLayerPort(ImfView_Layer& layer, IgcRect const& r)
    : scale_(layer.view()->layerScale()), layer_(&layer)
{
    IrsRas buf = layer.ras();
    buf.rect(r);
    ras(buf);
}

ImfLayerPort::~ImfLayerPort() = default;

void ImfLayerPort::flush()
{
    IgcRect const r = layer_->layerOffToLayer(ras().rect());
    layer_->view()->flushLayersToWindow(WholeArea(r), 0);
}

// The same window pixels, seen in edit-layer offset coordinates.
ImfEditDirectPort::ImfEditDirectPort(ImfView_Layer& layer, ImfWindowPort* windowPort)
    : windowPort_(windowPort), layer_(&layer)
{
    IrsRas r = windowPort_->ras();
    r.pos(layer_->layerToLayerOff(r.rect().mn()));
    ras(r);
}

ImfEditDirectPort::~ImfEditDirectPort() { delete windowPort_; }

// The drawing went past the Edit layer's buffer, which is rendered there
// again. The raster is back in offset coordinates afterwards, so a second
// flush marks the same rectangle.
void ImfEditDirectPort::flush()
{
    IgcRect const r = ras().rect();
    if (!r.isEmpty()) {
        IgcRectArea& d = layer_->damaged;
        if (d.isEmpty())
            d = IgcRectArea(r);
        else if (!(d.rect().includes(r) && d.includes(r)))
            d |= r;
    }
    windowPort_->flush();
}

double ImfEditDirectPort::scale() const { return windowPort_->scale(); }

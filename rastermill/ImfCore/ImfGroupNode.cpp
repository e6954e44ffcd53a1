// Group nodes: a layered image's stack of layers as a node of the graph.

#include "ImfCore/ImfGroupNode.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcException.h"
#include "Igc/IgcKey.h"
#include "IgcMath/IgcMathBagItems.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfLayerStateList.h"
#include "Irs/IrsPixelType.h"

#include <utility>

namespace {
using Locker = IgcLocker<IgcMutex_Static__>;

// An empty rectangle becomes the empty area, which adds nothing to a union.
IgcRectArea AreaOf_(IgcRect const& r) { return r.isEmpty() ? IgcRectArea() : IgcRectArea(r); }

// The full-scale rectangle a layer covers in group coordinates.
IgcRect LayerRect_(ImfLayer const& l)
{
    // A layer at (10,20) whose image is 100 by 50 covers (10,20)-(110,70).
    IgcXY const at = l.attr().xy();
    return IgcRect(at, at + l.image()->node()->state_()->props().dim());
}

// Null means that the layer's image is not a group, or that there is no image or node. Callers use
// the answer to choose between descending into a nested group and testing the image itself.
ImfGroupNode* GroupOf_(ImfLayer const& l)
{
    ImfImage* const image = l.image().get();
    return image == nullptr || !image->node() ? nullptr : image->node()->groupNode_();
}
}  // namespace

// ---- construction -------------------------------------------------------------------

ImfGroupNode::ImfGroupNode() : ImfNode(this)
{
    cachedStateLock_.initNonStatic();
    // A group never computes ahead of demand; decided here so that freeze
    // neither reads the work settings nor starts speculative work.
    doSpeculativeWork(false);
}

// The delegated constructor has finished before the layers are read, so if that throws, the
// destructor still runs and the lock is taken down.
ImfGroupNode::ImfGroupNode(IgcSmartPointer<ImfImage> const& image) : ImfGroupNode()
{
    layers_.getLayers(image, ImfLayerAttr());
}

ImfGroupNode::ImfGroupNode(IgcSmartPointer<ImfLayer> const& layer) : ImfGroupNode()
{
    layers_.getLayers(layer->image(), layer->attr());
}

ImfGroupNode::~ImfGroupNode()
{
    // Must come before the lock is taken down, since it takes that lock.
    takeCachedState_();
    cachedStateLock_.uninitNonStatic();
}

void ImfGroupNode::addFirstHardRef(void* holder)
{
    Locker hold(lock());
    storeFirstHard_();
    L_addLog(holder);
}

// ---- layers -------------------------------------------------------------------------

void ImfGroupNode::addBack(IgcSmartPointer<ImfLayer> const& layer) { layers_.addBack(layer); }

void ImfGroupNode::addFront(IgcSmartPointer<ImfLayer> const& layer) { layers_.addFront(layer); }

// The index counts from the back, and out-of-range values are clamped to the ends. With three
// layers, index 2 puts the new layer under the present front one, which moves to 3; index 3 or
// more makes it the new front, and 0 or less the new back.
void ImfGroupNode::addAt(IgcSmartPointer<ImfLayer> const& layer, int index)
{
    int const n = layers_.count();
    if (index >= n) {
        layers_.addFront(layer);
        return;
    }
    if (index <= 0) {
        layers_.addBack(layer);
        return;
    }
    Iter at = layers_.begin();
    for (int i = 0; i < index; ++i)
        ++at;
    layers_.addBefore(layer, at);
}

void ImfGroupNode::addOver(IgcSmartPointer<ImfLayer> const& ref, IgcSmartPointer<ImfLayer> const& layer)
{
    int const i = layers_.indexOf(ref.get());
    if (i < 0)
        IgcThrow(new IgcEx_LogicError("ImfGroupNode::addOver: ref is not a layer of the group", IGC_WHERE));
    // One past ref is directly above it. If ref is the front layer, the index equals the count and
    // addAt adds at the front.
    addAt(layer, i + 1);
}

void ImfGroupNode::addUnder(IgcSmartPointer<ImfLayer> const& ref, IgcSmartPointer<ImfLayer> const& layer)
{
    int const i = layers_.indexOf(ref.get());
    if (i < 0)
        IgcThrow(new IgcEx_LogicError("ImfGroupNode::addUnder: ref is not a layer of the group", IGC_WHERE));
    // The new layer takes ref's index and ref moves up by one.
    addAt(layer, i);
}

bool ImfGroupNode::isOne() const noexcept
{
    Iter const b = begin();
    return b != end() && std::next(b) == end();
}

bool ImfGroupNode::includes(IgcSmartPointer<ImfLayer> const& layer) const { return layers_.includes(layer); }

// Looks through nested groups: a layer showing a group is judged by that group's own layers. Two
// image objects that share a node count as the same image.
bool ImfGroupNode::includes(IgcSmartPointer<ImfImage> const& image) const
{
    for (ImfLayer const& l : layers_) {
        if (ImfGroupNode const* const g = GroupOf_(l)) {
            if (g->includes(image))
                return true;
        } else if (l.image() == image || (image && l.image()->node() == image->node())) {
            return true;
        }
    }
    return false;
}

// ---- masks --------------------------------------------------------------------------

bool ImfGroupNode::isAnyMask() const
{
    for (ImfLayer const& l : layers_) {
        ImfGroupNode const* const g = GroupOf_(l);
        // A nested group answers for its own layers, so a mask at any depth is found. A group
        // without layers gives false here but true in isAllMask.
        if (g ? g->isAnyMask() : l.image()->isMask())
            return true;
    }
    return false;
}

bool ImfGroupNode::isAllMask() const
{
    for (ImfLayer const& l : layers_) {
        ImfGroupNode const* const g = GroupOf_(l);
        if (!(g ? g->isAllMask() : l.image()->isMask()))
            return false;
    }
    return true;
}

// Finds the mask that applies to a layer, as a state and its offset from that layer. For a null
// layer or one that is itself a mask, both outputs are left untouched, so the caller must set them
// beforehand.
void ImfGroupNode::getEditMask(IgcSmartPointer<ImfLayer> const& layer, IgcSmartPointer<ImfImageState>& state,
                               IgcXY& offset) const
{
    if (!layer || layer->image()->isMask())
        return;
    auto const isEditMask = [](ImfLayer const& l) { return l.attr().useMask() && l.image()->isMask(); };
    int count = 0;
    ImfLayer const* last = nullptr;
    for (ImfLayer const& l : layers_) {
        if (isEditMask(l)) {
            ++count;
            last = &l;
        }
    }
    IgcXY const at = layer->attr().xy();
    // No edit mask among the layers: the outputs are cleared, which differs from the early return
    // above.
    if (count == 0) {
        state = nullptr;
        offset = IgcXY(0, 0);
        return;
    }
    if (count == 1) {
        state = last->image()->node()->state_();
        // Group coordinates become coordinates relative to the layer: a mask at (30,40) and a
        // layer at (10,15) give (20,25).
        offset = last->attr().xy() - at;
        return;
    }
    // Several masks are combined into one list that has the layer's properties but the matte pixel
    // type.
    IgcSmartPointer<ImfLayerStateListProto> const proto = new ImfLayerStateListProto;
    proto->init_(layer->image()->node()->props());
    proto->props_().bag()->set(
        new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(Irs::Matte)));
    for (ImfLayer const& l : layers_) {
        if (!isEditMask(l))
            continue;
        ImfLayerAttr attr = l.attr();
        // Each mask is shifted to the layer's origin on a copy of its attributes, so the group's
        // own layer is unchanged and the final offset is zero.
        attr.xy(l.attr().xy() - at);
        IgcSmartPointer<ImfLayerState> const ls = new ImfLayerState(l.image()->node()->stateRef_(), attr);
        ls->normalize();
        proto->add_(ls);
    }
    IgcSmartPointer<ImfLayerStateList> list;
    proto->coalesce(list);
    state = list;
    offset = IgcXY(0, 0);
}

// ---- the node -----------------------------------------------------------------------

IgcSmartPointer<ImfImageState> ImfGroupNode::takeCachedState_() const
{
    // Moves the state out under the lock and returns it. Callers drop the result after the lock is
    // released, so the teardown of a composite never runs under it.
    Locker hold(cachedStateLock_);
    return std::move(cachedState_);
}

// Returns the composite of all layers, built on first use and cached until takeCachedState_
// empties the cache. Threads may build at the same time; the first to store wins and the others
// return its composite.
IgcSmartPointer<ImfImageState> ImfGroupNode::state_() const
{
    {
        Locker hold(cachedStateLock_);
        if (cachedState_)
            return cachedState_;
    }
    // Built outside the lock: building interns, under the list table's lock.
    // A builder that lost the race lets its composite go after the lock.
    IgcSmartPointer<ImfImageState> const built = layers_.state(props());
    Locker hold(cachedStateLock_);
    if (!cachedState_)
        cachedState_ = built;
    // The returned reference is copied before the lock is released, so a notice that clears the
    // cache cannot take the state from the caller.
    return cachedState_;
}

ImfImageState* ImfGroupNode::stateRef_() const
{
    // The cache keeps it alive; a notice racing with the caller may drop it,
    // as with any state a raw pointer names.
    return state_().get();
}

IgcSmartPointer<ImfNode> ImfGroupNode::clone_() const
{
    IgcSmartPointer<ImfGroupNode> const copy = new ImfGroupNode;
    // The walk goes from back to front, so adding each layer at the front keeps the order. The
    // copy has layer objects of its own over the same images.
    for (ImfLayer const& l : layers_)
        copy->addFront(new ImfLayer(l.image(), l.attr()));
    return copy;
}

// The area is in group coordinates and is not clipped. A 200 by 100 predecessor with a 100 by 100
// layer at (150,50) gives (0,0)-(200,100) joined with (150,50)-(250,150).
IgcRectArea ImfGroupNode::deltaArea_() const
{
    IgcRectArea area;
    for (ImfLayer const& l : layers_)
        area |= AreaOf_(LayerRect_(l));
    if (ImfNode const* const pred = predNodeRaw())
        area |= AreaOf_(IgcRect(IgcXY(0, 0), pred->props().dim()));
    return area;
}

IgcPri ImfGroupNode::speculativePri() const
{
    int32_t const raw = ImfNode::speculativePri().raw();
    // One less than One masks the fraction bits. The whole part stays and the fraction is halved,
    // so 3.5 becomes 3.25: a group ranks below a plain node of equal priority but never falls to a
    // lower whole level.
    int32_t const fraction = IgcPri::One().raw() - 1;
    return IgcPri::Raw((raw & ~fraction) | ((raw & fraction) >> 1));
}

// The group starts listening to its layers' images here, not when they are added, so that their
// changes reach r through receive. nodeDetachReceiver undoes both halves.
void ImfGroupNode::nodeAttachReceiver(IgcReceiver* r)
{
    attachReceiver(r);
    for (ImfLayer const& l : layers_)
        l.image()->attachReceiver(this);
}

void ImfGroupNode::nodeDetachReceiver(IgcReceiver* r)
{
    // The receiver is often an image about to go, and the group may go once
    // nothing listens: calls of either under way end first.
    detachAndAwait(r);
    for (ImfLayer const& l : layers_)
        l.image()->detachAndAwait(this);
}

// Settles the properties before the base class freezes the node. With a predecessor the group
// edits that image and takes its properties; otherwise the back layer serves as the model.
void ImfGroupNode::freeze()
{
    if (ImfNode const* const pred = predNodeRaw()) {
        props().inheritFrom(pred->props().bag());
    } else {
        if (isEmpty())
            IgcThrow(new IgcEx_LogicError("ImfGroupNode::freeze: a group without predecessor needs a layer",
                                          IGC_WHERE));
        ImfNode const& back = *begin()->image()->node();
        props().inheritFrom(back.props().bag());
        IgcBag* const bag = props().bag();
        // Size and pixel type are filled in only if the inherited bag lacks them, so inherited
        // entries win.
        if (bag->get(IGC_KEY_ID(IgcKey_ImageDim)) == nullptr)
            bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), back.props().dim()));
        if (bag->get(IGC_KEY_ID(IgcKey_ImagePixelType)) == nullptr)
            bag->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), back.props().pixelType()));
    }
    ImfNode::freeze();
}

void ImfGroupNode::destroy()
{
    // The composite refers to the layers' states, so it is let go before the base class tears the
    // node down.
    takeCachedState_();
    ImfNode::destroy();
}

// ---- notices ------------------------------------------------------------------------

void ImfGroupNode::receive(IgcMessage const& msg)
{
    // Messages of any other kind are ignored.
    if (auto const* const d = dynamic_cast<ImfMsgNotifyDelta const*>(&msg))
        notifyDelta(*d);
}

// Passes a change in a layer's image on in group coordinates. An image used by several layers
// counts once for each: a change of (0,0)-(10,10) with layers at (5,5) and (100,0) reports
// (5,5)-(15,15) and (100,0)-(110,10).
void ImfGroupNode::notifyDelta(ImfMsgNotifyDelta const& msg)
{
    IgcRectArea area;
    for (ImfLayer const& l : layers_) {
        if (l.image().get() != msg.img_)
            continue;
        IgcRectArea moved = msg.area_;
        moved += l.attr().xy();
        area |= moved;
    }
    // Cleared before sending, so a receiver that asks for the state during the notice does not get
    // the old composite. This happens even when no area is reported.
    takeCachedState_();
    if (!area.isEmpty())
        send(ImfMsgNotifyDelta(msg.img_, area, msg.r_, ImfMsgNotifyDelta::NotifyDelta));
}

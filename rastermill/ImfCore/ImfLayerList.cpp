// Layer lists, the keys that name nested layers, and flattening.

#include "ImfCore/ImfLayerList.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcKey.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcMath/IgcRectArea.h"
#include "ImfCore/ImfFlattener.h"
#include "ImfCore/ImfGroupNode.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfLayerStateList.h"

// ---- layer lists ------------------------------------------------------------------

ImfLayerList::~ImfLayerList()
{
    while (ImfLayer* const l = q_.removeHead())
        l->release_();
}

// The queue runs from the bottom of the stack to the top, and compositing follows it from the
// head. So the back is the head here, and addFront appends at the tail.
void ImfLayerList::addBack(IgcSmartPointer<ImfLayer> const& layer)
{
    layer->addRef_();
    q_.addHead(layer.get());
}

void ImfLayerList::addFront(IgcSmartPointer<ImfLayer> const& layer)
{
    layer->addRef_();
    q_.addTail(layer.get());
}

void ImfLayerList::addBefore(IgcSmartPointer<ImfLayer> const& layer, Iter at)
{
    layer->addRef_();
    q_.insertBefore(layer.get(), at.node());
}

bool ImfLayerList::includes(IgcSmartPointer<ImfLayer> const& layer) const { return indexOf(layer.get()) >= 0; }

// Compares addresses, so an equal layer held in another object gives -1. The bottom layer is 0,
// the same count that the entries of an ImfLayerKey use.
int ImfLayerList::indexOf(ImfLayer const* layer) const noexcept
{
    int i = 0;
    for (Iter it = begin(); it != end(); ++it, ++i)
        if (&*it == layer)
            return i;
    return -1;
}

void ImfLayerList::getLayers(IgcSmartPointer<ImfImage> const& image, ImfLayerAttr const& attr)
{
    if (IgcSmartPointer<ImfGroupNode> const g = image->gNode()) {
        for (ImfLayer const& l : g->layers())
            addFront(new ImfLayer(l.image(), l.attr()));
        return;
    }
    // The new image gives the layer a history of its own from the source's
    // current node on.
    addFront(new ImfLayer(ImfImage::Create(image->node().get()), attr));
}

IgcSmartPointer<ImfLayerStateList> ImfLayerList::state(ImfImageProps const& props) const
{
    IgcSmartPointer<ImfLayerStateListProto> const proto = new ImfLayerStateListProto;
    proto->init_(props);
    IgcRectArea covered;
    for (ImfLayer const& l : *this) {
        IgcSmartPointer<ImfLayerState> const ls = new ImfLayerState(l.image()->node()->state_(), l.attr());
        ls->normalize();
        IgcXY const at = l.attr().xy();
        IgcRect const r(at, at + ls->state()->props().dim());
        if (!r.isEmpty())
            covered |= r;
        proto->add_(ls);
    }
    // The size runs from the origin to the far corner of the covered area: 100 by 50 layers at
    // (0,0) and (30,40) give (130,90), and what lies at negative positions adds nothing.
    proto->props_().bag()->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), covered.rect().mx()));
    IgcSmartPointer<ImfLayerStateList> out;
    // coalesce freezes the prototype and looks it up in the interned table, so equal stacks share
    // one list.
    proto->coalesce(out);
    return out;
}

// ---- keys -------------------------------------------------------------------------

int ImfLayerKey::getFirst(IgcSmartPointer<ImfImage> const& image, IgcSmartPointer<ImfLayer> const& layer)
{
    IgcSmartPointer<ImfGroupNode> const g = image->gNode();
    if (!g)
        return 0;
    int i = 0;
    for (ImfLayer const& l : g->layers()) {
        if (&l == layer.get() || getFirst(l.image(), layer) != 0) {
            // Indices go in at the head as the recursion unwinds, so the key reads from the
            // outermost group inwards: the layer at 1 inside the group at 2 gives 2, 1. A failed
            // search adds nothing.
            addHead(i);
            return 1;
        }
        ++i;
    }
    return 0;
}

// ---- flattening -------------------------------------------------------------------

ImfFlattener::ImfFlattener(IgcSmartPointer<ImfImage> const& image, ImfLayerKey const& key)
{
    IgcSmartPointer<ImfGroupNode> const g = image->gNode();
    if (!g)
        return;
    if (key.count() == 0)
        flatten_(g->begin(), g->end(), ImfLayerAttr());
    else
        flatten_(g->begin(), g->end(), key.begin(), key.end(), ImfLayerAttr());
}

void ImfFlattener::append_(bool editLayer, ImfLayer const& layer, ImfLayerAttr const& attr)
{
    q_.addTail(new ImfLayerListDeepHanger(editLayer, &layer, attr));
}

void ImfFlattener::flatten_(ImfLayerList::Iter first, ImfLayerList::Iter last, ImfLayerAttr attr)
{
    for (; first != last; ++first) {
        ImfLayer const& l = *first;
        // The attributes gathered from the enclosing groups are combined with the layer's own, so
        // a nested layer carries the effect of its whole path.
        ImfLayerAttr const a = attr(l.attr());
        if (IgcSmartPointer<ImfGroupNode> const g = l.image()->gNode())
            flatten_(g->begin(), g->end(), a);
        else
            append_(false, l, a);
    }
}

// Needs at least one key entry, as it reads *keyPos at once: the constructor sends an empty key to
// the plain version, and the recursion runs only with an entry left.
void ImfFlattener::flatten_(ImfLayerList::Iter first, ImfLayerList::Iter last, KeyIter keyPos, KeyIter keyEnd,
                            ImfLayerAttr attr)
{
    // Find the layer the key names at this level; a key running past the
    // layers is not followed: what stands here is flattened plainly.
    int const n = *keyPos;
    ImfLayerList::Iter current = first;
    for (int i = 0; i < n && current != last; ++i)
        ++current;
    // A negative index never enters the loop above, so without its own test it would pass for
    // layer 0.
    if (n < 0 || current == last) {
        flatten_(first, last, attr);
        return;
    }
    flatten_(first, current, attr);
    ImfLayer const& l = *current;
    ImfLayerAttr const a = attr(l.attr());
    ++keyPos;
    IgcSmartPointer<ImfGroupNode> const g = keyPos == keyEnd ? nullptr : l.image()->gNode();
    if (!g) {
        // The key ends here, or goes on below a layer that is no group: this
        // layer is the addressed one.
        append_(true, l, a);
    } else {
        // Checked before descending, because the recursive call would flatten an unreached group
        // plainly and mark no layer. With key 2, 5 and only two layers in the group at 2, that
        // group goes in whole as the edit layer.
        bool const reaches = [&] {
            int i = 0;
            for (ImfLayerList::Iter it = g->begin(); it != g->end(); ++it, ++i)
                if (i == *keyPos)
                    return true;
            return false;
        }();
        if (reaches)
            flatten_(g->begin(), g->end(), keyPos, keyEnd, a);
        else
            append_(true, l, a);
    }
    ++current;
    flatten_(current, last, attr);
}

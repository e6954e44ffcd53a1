#pragma once
// The stack of layers of a group node, back (drawn first) to front. The list
// owns one reference to each member; a layer's links live in the layer, so a
// layer is in one list at a time. Declared here because the group node holds
// one by value; its bodies are the layer code's.
//
// A list is filled by one thread and then only read: it takes no lock.

#include "Igc/IgcDq.h"
#include "Igc/IgcRefCount.h"
#include "ImfCore/ImfLayer.h"

class ImfImage;
class ImfImageProps;
class ImfLayerStateList;

class ImfLayerList {
public:
    using Queue = IgcDq<ImfLayer, ImfLayer_d_cmp, ImfLayer_d>;
    using Iter = IgcDqIter<ImfLayer, ImfLayer_d_cmp, ImfLayer_d>;

    ImfLayerList() noexcept = default;
    // Unlinks the layers from the back onward and releases each.
    ~ImfLayerList();
    ImfLayerList(ImfLayerList const&) = delete;
    ImfLayerList& operator=(ImfLayerList const&) = delete;

    // The layer must be in no list; neither looks for duplicates.
    void addBack(IgcSmartPointer<ImfLayer> const& layer);
    void addFront(IgcSmartPointer<ImfLayer> const& layer);
    // Links the layer (in no list) right behind `at`, a member or end().
    void addBefore(IgcSmartPointer<ImfLayer> const& layer, Iter at);
    // That very layer object is a member.
    bool includes(IgcSmartPointer<ImfLayer> const& layer) const;
    // Appends at the front the layers standing for `image`: copies of a
    // group's layers with their own attributes, or one layer with `attr` over
    // a new image on a plain image's current node.
    void getLayers(IgcSmartPointer<ImfImage> const& image, ImfLayerAttr const& attr);
    // The interned composite state of the stack, its props inheriting from
    // `props`.
    IgcSmartPointer<ImfLayerStateList> state(ImfImageProps const& props) const;

    Iter begin() const noexcept { return Iter(q_.firstNode()); }
    Iter end() const noexcept { return Iter(const_cast<Queue::Node*>(q_.root())); }
    bool isEmpty() const noexcept { return q_.isEmpty(); }
    // Walks the list.
    int count() const noexcept { return q_.count(); }
    // The position of a member counted from the back; -1 for a non-member.
    int indexOf(ImfLayer const* layer) const noexcept;

private:
    Queue q_;
};

#pragma once
// The node of a layered image: a stack of layers whose image state is the
// interned composite of the layers' states (built on first use, dropped when
// a layer image changes). It passes its layer images' change notices on,
// moved into group coordinates, and answers mask questions.
//
// Declared in the image core because images hold group nodes; its bodies,
// which need the layer-state lists, and its type data are the layer code's.
// Images question it only through virtual calls of the node (groupNode_,
// includes, getEditMask), so the image core links without the layer code.
//
// A node is filled by one thread before it is frozen and then only read;
// the composite cache is the one part that several threads touch (tile
// machinery and views ask for it, notices drop it), under a lock of its own.

#include "Igc/IgcMutex.h"
#include "Igc/IgcRefCount.h"
#include "Igc/IgcSender.h"
#include "IgcMath/IgcXY.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfLayerList.h"
#include "ImfCore/ImfNode.h"

class ImfImage;
class ImfLayer;
class ImfMsgNotifyDelta;

class ImfGroupNode : public ImfNode, public IgcSender, public IgcReceiver, public IgcRefCount2 {
public:
    using Ptr = IgcSmartPointer<ImfGroupNode>;
    using Iter = ImfLayerList::Iter;

    // Every constructor leaves the node proto, unfrozen, with speculative
    // work switched off.
    ImfGroupNode();
    // The layers of a group image, or one layer over a new image on a plain
    // image's current node, with a default attribute.
    explicit ImfGroupNode(IgcSmartPointer<ImfImage> const& image);
    // The same for the layer's image with the layer's attribute.
    explicit ImfGroupNode(IgcSmartPointer<ImfLayer> const& layer);
    ~ImfGroupNode() override;
    ImfGroupNode(ImfGroupNode const&) = delete;
    ImfGroupNode& operator=(ImfGroupNode const&) = delete;

    ImfGroupNode* groupNode_() noexcept override { return this; }

    // ---- layers; none of these drops the cache or sends a notice
    void addBack(IgcSmartPointer<ImfLayer> const& layer);
    void addFront(IgcSmartPointer<ImfLayer> const& layer);
    // At position index counted from the back: at the back for an index of 0
    // or below, at the front for the count or above.
    void addAt(IgcSmartPointer<ImfLayer> const& layer, int index);
    // Directly in front of / behind ref; a ref that is no member raises
    // IgcEx_LogicError and changes nothing.
    void addOver(IgcSmartPointer<ImfLayer> const& ref, IgcSmartPointer<ImfLayer> const& layer);
    void addUnder(IgcSmartPointer<ImfLayer> const& ref, IgcSmartPointer<ImfLayer> const& layer);
    Iter begin() const noexcept { return layers_.begin(); }
    Iter end() const noexcept { return layers_.end(); }
    ImfLayerList const& layers() const noexcept { return layers_; }
    bool isEmpty() const noexcept { return layers_.isEmpty(); }
    bool isOne() const noexcept;
    int numLayers() const noexcept { return layers_.count(); }
    // The layer object is a direct member.
    bool includes(IgcSmartPointer<ImfLayer> const& layer) const;
    // Some leaf layer, through nested groups, shows the image or stands on
    // its current node; a nested group image itself is not compared.
    bool includes(IgcSmartPointer<ImfImage> const& image) const override;

    // ---- masks; useMask plays no part here
    bool isAnyMask() const;
    bool isAllMask() const;
    bool isAnyNonMask() const { return !isAllMask(); }
    bool isAllNonMask() const { return !isAnyMask(); }
    // The mask restricting edits of `layer`, its origin at `offset` in the
    // layer image's coordinates: none, one mask image's state, or a matte
    // composite of several. Nothing changes for a null or mask layer.
    void getEditMask(IgcSmartPointer<ImfLayer> const& layer, IgcSmartPointer<ImfImageState>& state,
                     IgcXY& offset) const override;

    // ---- the node
    IgcSmartPointer<ImfImageState> state_() const override;
    ImfImageState* stateRef_() const override;
    // A new unfrozen node with new layers on the same images and attributes.
    IgcSmartPointer<ImfNode> clone_() const override;
    IgcRectArea deltaArea_() const override;
    // 1.25: the default with its fraction halved.
    IgcPri speculativePri() const override;
    void nodeAttachReceiver(IgcReceiver* r) override;
    void nodeDetachReceiver(IgcReceiver* r) override;
    // IgcEx_LogicError for a node with neither predecessor nor layers.
    void freeze() override;
    bool isFrozen() const override { return ImfNode::isFrozen(); }
    void destroy() override;

    // ---- notices
    void receive(IgcMessage const& msg) override;
    void notifyDelta(ImfMsgNotifyDelta const& msg);

    // ---- counts
    bool isZombie() const noexcept { return hardCount() < Floating; }
    bool isProto() const noexcept { return hardCount() == Floating; }
    bool isAlive() const noexcept { return hardCount() > 0; }
    int hardRefs() const noexcept { return hardCount() > 0 ? hardCount() : 0; }
    void addFirstHardRef(void* holder);
    bool addHardRef(void* holder) { return addHardRef_(holder); }
    void delHardRef(void*) { delHardRef__(); }

    // ---- names several bases have
    IgcSmartPointer<ImfImageState> state() const { return state_(); }
    ImfImageState* stateRef() const { return stateRef_(); }

private:
    // Takes the composite out of the cache; released by the caller, outside
    // the lock.
    IgcSmartPointer<ImfImageState> takeCachedState_() const;

    ImfLayerList layers_;
    mutable IgcSmartPointer<ImfImageState> cachedState_;
    mutable IgcMutex_Static__ cachedStateLock_;
};

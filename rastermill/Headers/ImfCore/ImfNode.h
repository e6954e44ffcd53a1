#pragma once
// One step of an image's edit history: the file or solid image at the root
// of the chain (the anchor) or an operation applied to its predecessor. A
// node carries the properties of its result, a link to its predecessor, an
// optional display name and, once frozen, a cached link to its anchor. Its
// pixels are held by its image state. Freezing may prepare speculative work:
// the tiles worth computing ahead of demand.
//
// Nodes are built unfrozen, configured, then attached to their predecessor,
// which freezes them; copies are made with clone, never by assignment. A
// node is counted on its owner's two counts (for a leaf node, its own state
// half's).
//
// The node-chain text: one record per node, predecessors first and each node
// once per reference list. A record is the class's own lines (the first the
// class name, a blank and the node's storage id), then "Predecessor " and the
// predecessor's id (0 for an anchor), then "!END_OF_OBJECT".

#include "Igc/IgcRefCount.h"
#include "IgcMath/IgcPow2.h"
#include "IgcMath/IgcPri.h"
#include "IgcMath/IgcRectArea.h"
#include "ImfCore/IgcPolyBase.h"
#include "IgcWork/IgcWork__.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfTileAddrSpatialHotlist.h"
#include "ImfCore/ImfTileAddrSpatialList.h"

#include <cstdint>
#include <iosfwd>

class IgcBag;
class IgcFilePath;
class IgcLoadRefList;
class IgcReceiver;
class IgcStoreRefList;
class IgcWork_Wanter;
class ImfControlleeList;
class ImfGroupNode;
class ImfImage;
class ImfLayer;
class ImfImageState;

class ImfNode : public IgcPolyBase, public IgcRefCount2Proxy, public ImfImageProps {
public:
    using Ptr = IgcSmartPointer<ImfNode>;

    explicit ImfNode(IgcRefCount2* owner);
    ~ImfNode() override;
    ImfNode(ImfNode const&) = delete;
    // A broken invariant: stops the process.
    ImfNode& operator=(ImfNode const&);

    // ---- virtual operations, in table order
    void const* objectAddress_() const override { return this; }
    virtual IgcSmartPointer<ImfImageState> state_() const = 0;
    virtual ImfImageState* stateRef_() const = 0;
    // A new unfrozen node of the same class and parameters (no predecessor,
    // no name).
    virtual IgcSmartPointer<ImfNode> clone_() const = 0;
    // Where, at full scale, this node's pixels differ from its predecessor's.
    virtual IgcRectArea deltaArea_() const = 0;
    // The id that links records of the node-chain text: unique among live
    // nodes and never 0.
    virtual uint32_t uniqueStorageId_();
    virtual void storeSelf_(std::ostream& os, IgcStoreRefList& refs);
    virtual void renameFile(IgcFilePath const& path);
    virtual IgcPow2 maxScale() const;
    virtual IgcPri speculativePri() const;
    virtual void controllees(ImfControlleeList& list);
    virtual void nodeAttachReceiver(IgcReceiver* r);
    // Detaches and waits for a call of `r` under way (IgcSender::awaitCalls).
    virtual void nodeDetachReceiver(IgcReceiver* r);
    virtual void createSecondaryFile(IgcFilePath const& path, IgcBag const* options, IgcPri pri, IgcReceiver* r);
    virtual void cancelSecondaryFile();
    virtual void freeze();
    virtual bool isFrozen() const { return isFrozen_; }
    // The last hard reference went: lets go of predecessor, anchor and wanter.
    virtual void destroy();
    virtual IgcSmartPointer<ImfNode> realize_();
    virtual char const* imageName() const;
    // ---- the group queries of images; group nodes answer them, other nodes
    // have no layers. Asked through the node rather than a cast and a call on
    // the group, so the image core needs none of the group's code or type
    // data, which live with the layer code.
    // This node as a group node, or null.
    virtual ImfGroupNode* groupNode_() noexcept { return nullptr; }
    // Whether a layer, through nested groups, shows the image.
    virtual bool includes(IgcSmartPointer<ImfImage> const& image) const;
    // The edit mask of a layer; both outputs unchanged here.
    virtual void getEditMask(IgcSmartPointer<ImfLayer> const& layer, IgcSmartPointer<ImfImageState>& state,
                             IgcXY& offset) const;

    // ---- linking
    IgcSmartPointer<ImfNode> clone() const { return clone_(); }
    // Links to the predecessor and freezes, with an empty hotlist.
    void attach(ImfNode* pred);
    // The same, the hotlist lent to freeze for its speculative work.
    void attach(ImfNode* pred, ImfTileAddrSpatialHotlist const& hotlist);
    // The node itself when it has no predecessor, else the cached anchor
    // (none before freezing).
    IgcSmartPointer<ImfNode> anchor() const;
    bool isAnchor() const noexcept { return predNode_.isNull(); }
    IgcSmartPointer<ImfNode> predNode() const { return predNode_; }
    ImfNode* predNodeRaw() const noexcept { return predNode_.get(); }
    int anchorDepth() const noexcept { return anchorDepth_; }

    // ---- names
    // A copy of the text; null clears the name.
    void name(char const* text);
    // The name, or the class name when none is set.
    char const* name() const;

    // ---- forwarding
    IgcSmartPointer<ImfImageState> state() const { return state_(); }
    ImfImageState* stateRef() const { return stateRef_(); }
    ImfImageState* stateRaw() const { return stateRef_(); }
    ImfImageProps& props() noexcept { return *this; }
    ImfImageProps const& props() const noexcept { return *this; }
    IgcSmartPointer<ImfNode> realize() { return realize_(); }
    uint32_t uniqueStorageId() { return uniqueStorageId_(); }
    IgcRectArea deltaArea() const { return deltaArea_(); }
    IgcRectArea deltaArea(double scale) const;

    // ---- speculative work
    bool doSpeculativeWork() const noexcept { return doSpeculativeWork_; }
    void doSpeculativeWork(bool on) noexcept
    {
        doSpeculativeWork_ = on;
        doSpeculativeWorkIsSet_ = true;
    }
    // Lists the tiles worth computing ahead of demand and hands them to a
    // one-shot work item; nothing when fewer than two levels qualify.
    void initSpeculativeWork();
    // Finds or creates the listed tiles (emptying the list) and wants them at
    // speculativePri through a new wanter.
    void X_initSpeculativeWork(ImfTileAddrSpatialList& list);
    IgcSmartPointer<IgcWork_Wanter> test_wanter() const;
    // The list initSpeculativeWork hands on: hot tiles first, then the
    // changed area level by level, coarse to fine, until the pixel budget is
    // reached. False (the list untouched) when nothing is prepared.
    bool test_speculativeList(ImfTileAddrSpatialList& list);
    // The hotlist lent by attach; null outside it.
    ImfTileAddrSpatialHotlist const* test_masterHotlist() const noexcept { return masterHotlist_; }

    // ---- node-chain text
    void storeSelf(std::ostream& os, IgcStoreRefList& refs);
    // A base node cannot be rebuilt: skips its two lines and returns none.
    static IgcSmartPointer<ImfNode> LoadSelf(std::istream& is, IgcLoadRefList& refs);
    // Reads the "Predecessor <id>" line and the end mark; an id of 0 leaves
    // the node an unfrozen anchor, a registered id attaches it. False for an
    // unknown id or a malformed record.
    bool loadSelfFinalize(std::istream& is, IgcLoadRefList& refs);

private:
    IgcSmartPointer<ImfNode> predNode_;
    IgcSmartPointer<ImfNode> anchor_;
    IgcSmartPointer<IgcWork_Wanter> wanter_;
    char* name_ = nullptr;
    ImfTileAddrSpatialHotlist const* masterHotlist_ = nullptr;
    int anchorDepth_ = 0;
    uint32_t storageId_;
    bool isFrozen_ = false;
    bool doSpeculativeWork_ = false;
    bool doSpeculativeWorkIsSet_ = false;
};

// "ImfNode: type <class>", then " isAnchor: " and 1 or 0.
std::ostream& operator<<(std::ostream& os, ImfNode const& node);
// "ImfNode::Ptr: " and the node, or "<NULL>" on its own line.
std::ostream& operator<<(std::ostream& os, IgcSmartPointerConst<ImfNode> const& node);

// One-shot work that finds or creates the tiles a node listed when it was
// frozen, on a worker. It holds its node by a soft reference and itself by a
// hard one until it has run.
class ImfNode_SpeculativeWork : public XxxWorkSingleton {
public:
    // Takes the list's entries; ranks itself in the speculative class.
    static void Start(ImfNode* node, ImfTileAddrSpatialList& list);

    ImfNode_SpeculativeWork(ImfNode* node, ImfTileAddrSpatialList& list);
    ~ImfNode_SpeculativeWork() override;

    void run_() override;
    void cleanup_() override {}
    void catchException(IgcSmartPointer<IgcException> e) override;

    int test_count() const noexcept { return list_.count(); }

private:
    void letGo_();

    ImfNode* node_;                      // soft reference on its owner
    IgcSmartPointer<ImfNode_SpeculativeWork> self_;
    ImfTileAddrSpatialList list_;
};

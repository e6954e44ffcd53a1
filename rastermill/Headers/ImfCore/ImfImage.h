#pragma once
// An image as its users see it: a current node whose predecessor chain is
// the edit history, a redo list of undone nodes, a hotlist of the tiles its
// views touched, an optional name, and the change notices that tell views
// which area changed. Edits are nodes applied to the image; undo, redo,
// step back and jump move the current node. Pixels come from the current
// node's image state; the image copies none.
//
// The view clip op (a node named exactly "View image clip") is a display
// aid on top of the history, not an edit: it is never on the redo list,
// never counted, and every step that changes the node under it rebuilds it
// on top of the new node with the same antialias flag.
//
// One thread at a time changes an image's history (the client thread that
// holds it); the image takes no lock of its own for it. Notices are sent
// synchronously on the thread that made the change.
//
// ImfImageSpec is a key through which equal requests share one image
// (FindCreate). The registry holds frozen specs, each with a soft reference
// to its image, under a mutex held only for lookups and changes, never
// while an image is created: two racing callers may both create, and both
// images are then registered.

#include "Igc/IgcHashT.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcRefCount.h"
#include "Igc/IgcSender.h"
#include "Igc/IgcSoftPointer.h"
#include "IgcMath/IgcPow2.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcRectArea.h"
#include "IgcMath/IgcXY.h"
#include "ImfCore/ImfGroupNode.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfNode.h"
#include "ImfCore/ImfTileAddrSpatialHotlist.h"

#include <atomic>
#include <iosfwd>

class IgcFilePath;
class ImfImage;
class ImfImageProps;
class ImfImageState;
class ImfLayer;
class IrsPixelValue;
class IrsRas;

// ---- change notices ---------------------------------------------------------------

class ImfMsgNotifyDelta : public IgcMessage {
public:
    enum OpType : int { NotifyDelta = 0, OpApply = 1, OpCollect = 2, OpReapply = 3, OpJump = 4 };

    ImfMsgNotifyDelta(ImfImage* img, IgcRectArea const& area, IgcReceiver* r, OpType op)
        : img_(img), area_(area), r_(r), opType_(op) {}
    ~ImfMsgNotifyDelta() override;

    ImfImage* img_;
    // At scale 1.
    IgcRectArea area_;
    // On whose behalf the change was made: that receiver ignores the notice.
    IgcReceiver* r_;
    OpType opType_;
};

// Declared for receivers; nothing sends it.
class ImfMsgNotifyRename : public IgcMessage {
public:
    enum Status : int { PreRename = 0, Aborted = 1, Failed = 2, Succeded = 3 };

    ImfMsgNotifyRename(ImfImage* img, char const* oldName, char const* newName, IgcReceiver* r)
        : img__(img), oldName__(oldName), newName__(newName), r__(r) {}
    ~ImfMsgNotifyRename() override;

    ImfImage* img__;
    char const* oldName__;  // not owned
    char const* newName__;  // not owned
    IgcReceiver* r__;
    Status status__ = PreRename;
    // How many rounds of notices this rename has gone through.
    int pass__ = 1;
};

// ---- image specs ------------------------------------------------------------------

class ImfImageSpec : public IgcRefCount, public IgcHashTNode<ImfImageSpec, ImfImageSpec> {
public:
    ImfImageSpec() noexcept = default;
    ~ImfImageSpec() override;
    ImfImageSpec(ImfImageSpec const&) = delete;
    ImfImageSpec& operator=(ImfImageSpec const&) = delete;

    // Takes the self reference (the first owner of a still floating spec).
    virtual void freeze();
    bool isFrozen() const noexcept { return isFrozen_; }

    IgcSmartPointer<ImfImageSpec> clone() const { return clone_(); }
    unsigned int hash() const { return hash_(); }
    // The same dynamic class and hashEquals_.
    bool hashEquals(ImfImageSpec const& other) const;
    friend bool operator==(ImfImageSpec const& a, ImfImageSpec const& b) { return a.hashEquals(b); }

    // The registered image (possibly destroyed), or null.
    ImfImage* image_() const noexcept { return image__.get(); }
    // Soft reference on the new image, the old one's released.
    void image_(ImfImage* image);

    // The registry dropped the spec (or never filed it): lets go of the self
    // reference and the image, and is no longer frozen.
    void die_() override;

    // A new image for this spec.
    virtual IgcSmartPointer<ImfImage> imageCreate_() const = 0;

protected:
    virtual IgcSmartPointer<ImfImageSpec> clone_() const = 0;
    virtual unsigned int hash_() const = 0;
    // Called only with a spec of the same dynamic class.
    virtual bool hashEquals_(ImfImageSpec const& other) const = 0;

private:
    IgcSmartPointer<ImfImageSpec> self_;
    IgcSoftPointer<ImfImage> image__;
    bool isFrozen_ = false;
};

// The registry of FindCreate, keyed by the specs themselves. At exit every
// entry is unhooked and told die_.
class ImfImageHash_Static : public IgcHashT<ImfImageSpec, ImfImageSpec> {
public:
    constexpr ImfImageHash_Static() noexcept = default;
    ~ImfImageHash_Static();

    // Unhooks every entry under the mutex and tells each die_ after letting
    // it go: what a dying spec releases (an image it holds) takes the mutex.
    void killAllOutsideLock();

    IgcMutex_Static__& mutex() const noexcept { return mutex_; }

private:
    mutable IgcMutex_Static__ mutex_;
};

// ---- images -----------------------------------------------------------------------

class ImfImage : public IgcRefCount2, public IgcSender, public IgcReceiver {
public:
    using Ptr = IgcSmartPointer<ImfImage>;

    static constexpr char const* ViewClipPathName = "View image clip";

    // The image's receiver is attached to `first`.
    explicit ImfImage(ImfNode* first);
    ~ImfImage() override;
    ImfImage(ImfImage const&) = delete;
    ImfImage& operator=(ImfImage const&) = delete;

    // ---- creation
    static Ptr Create(ImfNode* first);
    // Over the other image's current node; its redo list is not shared.
    static Ptr Create(ImfImage const* other);
    // Over a frozen solid anchor of that value and rectangle.
    static Ptr Create(IrsPixelValue const& value, IgcRect const& rect);
    // Over a frozen small-raster anchor holding the raster.
    static Ptr Create(IrsRas const& ras);
    // The live image registered for a spec equal to `spec`, or a new one
    // registered under `spec` (frozen first). A spec left unfiled (an equal
    // one was found, or the creation failed) lets go of its self reference.
    // Passes on imageCreate_'s failures; null when it makes no image.
    static Ptr FindCreate(ImfImageSpec* spec);
    Ptr clone() const;

    static ImfImageHash_Static ImageHash_;

    // ---- counting
    // The last hard reference went: lets go of the node and the spec.
    void destroy() override;

    // ---- history
    // Makes `node` the top of the history and notifies OpApply with its delta
    // area (also when empty). An attach failure leaves the current node.
    void apply(ImfNode* node, IgcReceiver* source);
    // Undoes up to n steps; one OpCollect notice when anything changed.
    void collect(int n);
    void collectAll() { collect(2147483647); }
    // Redoes up to n steps; one OpReapply notice when anything changed.
    void reapply(int n);
    void reapplyAll() { reapply(2147483647); }
    // Discards up to n redo entries from the head; no notice.
    void reapplyPop(int n);
    void reapplyFlush() { reapplyPop(2147483647); }
    // Steps back up to n nodes without keeping them for redo; a shown view
    // clip op is kept on top. One OpCollect notice with the nodes' areas
    // (the first node's once, though it stays).
    void backup(int n);
    // Makes any node current; always notifies OpJump.
    void jump(ImfNode* node);
    void jump(ImfImage const* other);
    int collectLen() const;
    int reapplyLen() const noexcept { return reapplyCount_; }
    // The history starts at the current node (under a shown view clip, the
    // node below it): undo, backup and collectLen stop there as at the
    // anchor. An image made over another's node so has a history of its own.
    void startHistoryHere();
    bool autoFlush() const noexcept { return autoFlush_; }
    void autoFlush(bool on) noexcept { autoFlush_ = on; }
    // Applies a new marker, with no source.
    void mark(char const* name, bool super);
    void collectToMark();
    void reapplyToMark();
    // The name of the first marker on the redo list, or null.
    char const* reapplyMarkerName();
    void removeViewClipPath();
    bool nodeIsViewClipPathOp() const { return NodeIsViewClipPathOp(node_.get()); }
    // The node is named exactly "View image clip".
    static bool NodeIsViewClipPathOp(ImfNode* node);
    // Jumps to the current node's realised form; false when it has none.
    bool realize();
    // Lets go of the current node; only destruction may follow.
    void drop();
    void commit() {}

    // ---- queries
    IgcSmartPointer<ImfNode> const& node() const noexcept { return node_; }
    IgcSmartPointer<ImfNode> anchor() const;
    IgcSmartPointer<ImfImageState> state() const;
    ImfImageState* stateRef() const;
    ImfImageState* stateRaw() const { return stateRef(); }
    ImfImageProps const& props() const;
    // (0, 0) to props().dim().
    IgcRect rect() const;
    // The own name, else the anchor's image name.
    char const* name() const;
    // A copy; null clears the own name.
    void name(char const* text);
    // Always false: images are not renamed.
    bool rename(char const* text);
    void renameFile(IgcFilePath const& path);
    IgcPow2 maxScale() const;
    IgcSmartPointerConst<ImfImageSpec> const& spec() const noexcept { return spec_; }

    // ---- groups
    IgcSmartPointer<ImfGroupNode> gNode() const;
    bool isGroup() const;
    // The group's edit mask of a layer; both outputs unchanged on an image
    // that is no group.
    void getEditMask(IgcSmartPointer<ImfLayer> const& layer, IgcSmartPointer<ImfImageState>& mask,
                     IgcXY& offset) const;
    bool includes(IgcSmartPointer<ImfImage> const& other) const;
    // A matte image (never a group).
    bool isMask() const;

    // ---- tiles recently shown
    ImfTileAddrSpatialHotlist const& hotlist() const noexcept { return hotlist_; }
    // Records the tiles covering `rect` (in pixels at `scale`) as recently
    // wanted, row by row; nothing above scale 1.
    void touch(IgcRect const& rect, double scale);

    // ---- notices
    // Sends a copy naming this image, unless notices are off.
    void notifyDelta(ImfMsgNotifyDelta const& msg);
    bool notifyDeltaIsOn() const noexcept { return notifyDeltaIsOn_.load(std::memory_order_relaxed); }
    void notifyDeltaIsOn(bool on) noexcept { notifyDeltaIsOn_.store(on, std::memory_order_relaxed); }
    // A change notice of the current node is passed on as this image's,
    // unless it was made on this image's behalf.
    void receive(IgcMessage const& msg) override;

    // ---- tests
    // The node of redo entry i (0 the head), or null.
    IgcSmartPointer<ImfNode> test_reapplyNode(int i) const;

private:
    struct ReapplyEntry_;

    // The current node becomes `n`, the receiver moved to it.
    void setNode_(ImfNode* n);
    // To the predecessor, the old node released; false at the first node.
    bool backup_();
    // The view clip op over the current node with that flag; returns its
    // delta area.
    IgcRectArea rebuildViewClip_(bool antialias);
    // The node under a view clip op on top, else the current node.
    ImfNode* underViewClip_() const;
    // Up to n undo (or redo) steps, stopping after one that reaches a marker
    // when toMark; one notice of what changed, also when a step fails.
    void steps_(bool redo, int n, bool toMark);
    bool collectStep_(IgcRectArea& delta);
    bool reapplyStep_(IgcRectArea& delta);
    void pushReapply_(IgcSmartPointer<ImfNode> const& n);
    IgcSmartPointer<ImfNode> popReapply_();
    void notify_(IgcRectArea const& delta, IgcReceiver* source, ImfMsgNotifyDelta::OpType op);

    // At or below the first node of this image's history: never undone.
    bool isHistoryStart_(ImfNode const* n) const noexcept
    {
        return n == nullptr || n->isAnchor() || n == historyStart_.get();
    }

    IgcSmartPointer<ImfNode> node_;
    // Held so that the node cannot go and another take its address.
    IgcSmartPointer<ImfNode> historyStart_;
    IgcSmartPointerConst<ImfImageSpec> spec_;
    ReapplyEntry_* reapplyHead_ = nullptr;
    int reapplyCount_ = 0;
    bool autoFlush_ = true;
    // Read also by notices of the current node, on the thread that sent them.
    std::atomic<bool> notifyDeltaIsOn_{true};
    char* name_ = nullptr;
    ImfTileAddrSpatialHotlist hotlist_;
};

// "ImfImage: type <class>" and a line end, then the current node's pointer.
std::ostream& operator<<(std::ostream& os, ImfImage const& image);
// "ImfImagePtr: " and the image, or "<NULL>" and a line end.
std::ostream& operator<<(std::ostream& os, IgcSmartPointerConst<ImfImage> const& image);

#include "ImfCore/ImfImage.h"

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcException.h"
#include "ImfCore/ImfAnchor_SmallRas.h"
#include "ImfCore/ImfAnchor_Solid.h"
#include "ImfCore/ImfGroupNode.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfMarker.h"
#include "ImfCore/ImfOp_ImageClipPath.h"
#include "ImfCore/ImfTileAddrSpatial.h"
#include "Irs/IrsPixelValue.h"
#include "Irs/IrsRas.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <ostream>
#include <typeinfo>
#include <vector>

// ---- notices ------------------------------------------------------------------------

ImfMsgNotifyDelta::~ImfMsgNotifyDelta() = default;
ImfMsgNotifyRename::~ImfMsgNotifyRename() = default;

// ---- specs and the registry ---------------------------------------------------------

constinit ImfImageHash_Static ImfImage::ImageHash_;

ImfImageHash_Static::~ImfImageHash_Static()
{
    killAllOutsideLock();
}

void ImfImageHash_Static::killAllOutsideLock()
{
    // Held while they die: one spec's death must not free another still listed.
    std::vector<IgcSmartPointer<ImfImageSpec>> out;
    {
        IgcMutexLocker hold(mutex_);
        out.reserve(static_cast<std::size_t>(entries));
        IgcHashTLink const* link = nullptr;
        int index = 0;
        for (iterBegin_(link, index); link != nullptr; iterNext_(link, index))
            out.emplace_back(Elem(link));
        removeAllEntries();
    }
    for (IgcSmartPointer<ImfImageSpec> const& s : out)
        s->die_();
}

ImfImageSpec::~ImfImageSpec()
{
    // A spec dies out of the registry (die_ unhooks nothing); one deleted
    // while still filed would leave a dangling link.
    hashOut();
}

void ImfImageSpec::freeze()
{
    if (isFrozen_)
        return;
    self_ = this;
    isFrozen_ = true;
}

bool ImfImageSpec::hashEquals(ImfImageSpec const& other) const
{
    return typeid(*this) == typeid(other) && hashEquals_(other);
}

void ImfImageSpec::image_(ImfImage* image) { image__ = image; }

void ImfImageSpec::die_()
{
    image__ = nullptr;
    // Frozen means holding itself: a later FindCreate freezes it again.
    isFrozen_ = false;
    // Last: it may be the spec's last reference.
    IgcSmartPointer<ImfImageSpec> const self = std::move(self_);
}

// ---- the redo list --------------------------------------------------------------------

struct ImfImage::ReapplyEntry_ : public IgcAllocPool {
    ReapplyEntry_(ReapplyEntry_* n, IgcSmartPointer<ImfNode> const& nd) : next(n), node(nd) {}
    ReapplyEntry_* next;
    IgcSmartPointer<ImfNode> node;
};

void ImfImage::pushReapply_(IgcSmartPointer<ImfNode> const& n)
{
    reapplyHead_ = new ReapplyEntry_(reapplyHead_, n);
    ++reapplyCount_;
}

IgcSmartPointer<ImfNode> ImfImage::popReapply_()
{
    ReapplyEntry_* const e = reapplyHead_;
    if (e == nullptr)
        return nullptr;
    reapplyHead_ = e->next;
    --reapplyCount_;
    IgcSmartPointer<ImfNode> n = std::move(e->node);
    delete e;
    return n;
}

IgcSmartPointer<ImfNode> ImfImage::test_reapplyNode(int i) const
{
    ReapplyEntry_ const* e = reapplyHead_;
    for (; e != nullptr && i > 0; --i)
        e = e->next;
    return e != nullptr && i == 0 ? e->node : nullptr;
}

// ---- creation --------------------------------------------------------------------------

namespace {
void RequireNode_(ImfNode const* n, char const* what)
{
    if (n == nullptr)
        IgcThrow(new IgcEx_LogicError(what, IGC_WHERE));
}
}  // namespace

ImfImage::ImfImage(ImfNode* first) : node_(first)
{
    if (ImfNode* const n = node_.get())
        n->nodeAttachReceiver(this);
}

ImfImage::~ImfImage()
{
    while (reapplyHead_ != nullptr)
        popReapply_();
    if (ImfNode* const n = node_.get())
        n->nodeDetachReceiver(this);
    node_ = nullptr;
    delete[] name_;
    hotlist_.flush();
}

ImfImage::Ptr ImfImage::Create(ImfNode* first)
{
    RequireNode_(first, "ImfImage needs a node");
    return Ptr(new ImfImage(first));
}

ImfImage::Ptr ImfImage::Create(ImfImage const* other)
{
    RequireNode_(other != nullptr ? other->node_.get() : nullptr, "ImfImage needs a node");
    return Create(other->node_.get());
}

ImfImage::Ptr ImfImage::Create(IrsPixelValue const& value, IgcRect const& rect)
{
    ImfAnchor_Solid::Ptr const a = ImfAnchor_Solid::Create(rect, value);
    a->freeze();
    return Create(a.get());
}

ImfImage::Ptr ImfImage::Create(IrsRas const& ras)
{
    ImfAnchor_SmallRas::Ptr const a = ImfAnchor_SmallRas::Create(ras);
    a->freeze();
    return Create(a.get());
}

ImfImage::Ptr ImfImage::FindCreate(ImfImageSpec* spec)
{
    if (spec == nullptr)
        IgcThrow(new IgcEx_LogicError("ImfImage::FindCreate needs a spec", IGC_WHERE));
    if (!spec->isFrozen())
        spec->freeze();
    IgcSmartPointer<ImfImageSpec> const hold(spec);

    {
        IgcMutexLocker lock(ImageHash_.mutex());
        if (ImfImageSpec* const e = ImageHash_.find(*spec)) {
            // A destroyed image refuses the reference: it is made anew.
            Ptr const found(e->image_());
            if (found) {
                lock.unlock();
                // Not filed: its self reference would keep it for ever.
                if (spec->table == nullptr)
                    spec->die_();
                return found;
            }
        }
    }

    Ptr image;
    try {
        image = spec->imageCreate_();
    } catch (...) {
        // Never filed: nothing else would release it.
        if (spec->table == nullptr)
            spec->die_();
        throw;
    }
    if (!image) {
        if (spec->table == nullptr)
            spec->die_();
        return image;
    }
    {
        IgcMutexLocker lock(ImageHash_.mutex());
        // Named before it is filed: another caller may find it at once.
        image->spec_ = spec;
        spec->hashOut();
        ImageHash_.hashIn_(spec);
        spec->image_(image.get());
    }
    return image;
}

ImfImage::Ptr ImfImage::clone() const { return Create(this); }

void ImfImage::destroy()
{
    setNode_(nullptr);
    historyStart_ = nullptr;
    IgcSmartPointerConst<ImfImageSpec> const spec = std::move(spec_);
    if (!spec)
        return;
    // This image's own entry: another equal spec may be filed beside it
    // (two racing creations), and its image is not gone; and the spec may
    // have been filed again for a new image while this one went.
    ImfImageSpec* const s = const_cast<ImfImageSpec*>(spec.get());
    bool filed;
    {
        IgcMutexLocker lock(ImageHash_.mutex());
        filed = s->table == &ImageHash_ && s->image_() == this;
        if (filed)
            s->hashOut();
    }
    if (filed)
        s->die_();
}

// ---- the current node -----------------------------------------------------------------

void ImfImage::setNode_(ImfNode* n)
{
    IgcSmartPointer<ImfNode> const old = node_;  // may be all that holds n
    if (old.get() == n)
        return;
    if (old)
        old->nodeDetachReceiver(this);
    node_ = n;
    if (n != nullptr)
        n->nodeAttachReceiver(this);
}

bool ImfImage::backup_()
{
    ImfNode* const n = node_.get();
    if (isHistoryStart_(n))
        return false;
    setNode_(n->predNodeRaw());
    return true;
}

bool ImfImage::NodeIsViewClipPathOp(ImfNode* node)
{
    return node != nullptr && std::strcmp(node->name(), ViewClipPathName) == 0;
}

IgcRectArea ImfImage::rebuildViewClip_(bool antialias)
{
    ImfNode const* const under = node_.get();
    auto const* item = under->props().bag()->getAs<IgcPath>(IGC_KEY_ID(IgcKey_ImageClipPath));
    ImfOp_ImageClipPath::Ptr const op = ImfOp_ImageClipPath::Create(item != nullptr ? item->value : IgcPath());
    op->antialias(antialias);
    op->name(ViewClipPathName);
    op->attach(node_.get(), hotlist_);
    setNode_(op.get());
    return op->ImfImageState::deltaArea();
}

ImfNode* ImfImage::underViewClip_() const
{
    ImfNode* const n = node_.get();
    return NodeIsViewClipPathOp(n) && !n->isAnchor() ? n->predNodeRaw() : n;
}

void ImfImage::notify_(IgcRectArea const& delta, IgcReceiver* source, ImfMsgNotifyDelta::OpType op)
{
    notifyDelta(ImfMsgNotifyDelta(this, delta, source, op));
}

// ---- history ----------------------------------------------------------------------------

// Whether node is the anchor of top's chain, through the link a frozen node
// keeps to its anchor; without that link (top unfrozen), by walking.
static bool IsAnchorOf_(ImfNode const* node, ImfNode const* top)
{
    if (top->isAnchor() || top->isFrozen()) {
        IgcSmartPointer<ImfNode> const a = top->anchor();
        if (!a.isNull())
            return a.get() == node;
    }
    ImfNode const* p = top;
    while (p->predNodeRaw() != nullptr)
        p = p->predNodeRaw();
    return p == node;
}

void ImfImage::apply(ImfNode* node, IgcReceiver* source)
{
    RequireNode_(node, "ImfImage::apply needs a node");
    IgcSmartPointer<ImfNode> const hold(node);  // a floating node is released on failure
    // A node of this history has a predecessor, or is its anchor; a node
    // linked into any history has one or is frozen. Only such a node is
    // refused, and only then is the history walked to say which refusal it
    // is: an edit does not walk the history.
    if (node->predNodeRaw() != nullptr || node->isFrozen() || IsAnchorOf_(node, node_.get())) {
        // Linked over itself the chain would be a ring that no walk leaves.
        for (ImfNode const* p = node_.get(); p != nullptr; p = p->predNodeRaw())
            if (p == node)
                IgcThrow(new IgcEx_LogicError("ImfImage::apply of a node already in its history", IGC_WHERE));
        // A node linked into another history (attached there, or its anchor)
        // would be relinked under this one, changing that history behind its
        // image, perhaps while another thread uses it.
        IgcThrow(new IgcEx_LogicError("ImfImage::apply of a node already linked into a history", IGC_WHERE));
    }
    IgcRectArea delta;
    bool aa = false;
    bool const clip = ImfOpViewClipPath(this, &aa);
    IgcSmartPointer<ImfNode> shown;
    if (clip) {
        shown = node_;
        delta = node_->deltaArea();
        backup_();
    }
    try {
        node->attach(node_.get(), hotlist_);
    } catch (...) {
        // A refused edit leaves the history as it was, the shown clip on
        // top: the views saw no change.
        if (shown)
            setNode_(shown.get());
        throw;
    }
    if (autoFlush_ && !NodeIsViewClipPathOp(node))
        reapplyFlush();
    setNode_(node);
    delta |= node->deltaArea();
    if (clip) {
        try {
            rebuildViewClip_(aa);
        } catch (...) {
            // The node is applied: the views still hear of it.
            notify_(delta, source, ImfMsgNotifyDelta::OpApply);
            throw;
        }
    }
    notify_(delta, source, ImfMsgNotifyDelta::OpApply);
}

bool ImfImage::collectStep_(IgcRectArea& delta)
{
    ImfNode* const top = node_.get();
    if (isHistoryStart_(top))
        return false;
    bool aa = false;
    bool const clip = ImfOpViewClipPath(this, &aa);
    IgcRectArea removed;
    if (clip) {
        ImfNode* const below = top->predNodeRaw();
        if (isHistoryStart_(below))
            return false;
        removed = top->deltaArea();
        setNode_(below);
    }
    try {
        delta |= node_->deltaArea();
        pushReapply_(node_);
        setNode_(node_->predNodeRaw());
        if (clip)
            delta |= rebuildViewClip_(aa);
    } catch (...) {
        // The clip op is gone from the view.
        delta |= removed;
        throw;
    }
    return true;
}

bool ImfImage::reapplyStep_(IgcRectArea& delta)
{
    if (reapplyHead_ == nullptr)
        return false;
    bool aa = false;
    bool const clip = ImfOpViewClipPath(this, &aa);
    IgcRectArea removed;
    if (clip) {
        removed = node_->deltaArea();
        backup_();
    }
    try {
        IgcSmartPointer<ImfNode> r = popReapply_();
        if (r->predNodeRaw() != node_.get()) {
            // The history below changed since the undo: redo a copy over it.
            IgcSmartPointer<ImfNode> const copy = r->clone();
            if (!copy)
                IgcThrow(
                    new IgcEx_Unsupported("Redo onto a changed history of a node that has no clone", IGC_WHERE));
            copy->attach(node_.get(), hotlist_);
            r = copy;
        }
        delta |= r->deltaArea();
        setNode_(r.get());
        if (clip)
            delta |= rebuildViewClip_(aa);
    } catch (...) {
        // The clip op is gone from the view.
        delta |= removed;
        throw;
    }
    return true;
}

void ImfImage::steps_(bool redo, int n, bool toMark)
{
    ImfMsgNotifyDelta::OpType const op = redo ? ImfMsgNotifyDelta::OpReapply : ImfMsgNotifyDelta::OpCollect;
    IgcRectArea delta;
    try {
        for (int i = 0; i < n; ++i) {
            if (!(redo ? reapplyStep_(delta) : collectStep_(delta)))
                break;
            // Under a shown clip the node below it is where the history stands.
            if (toMark && dynamic_cast<ImfMarker const*>(underViewClip_()) != nullptr)
                break;
        }
    } catch (...) {
        // The steps done stay done: the views still hear of them.
        if (!delta.isEmpty())
            notify_(delta, nullptr, op);
        throw;
    }
    if (!delta.isEmpty())
        notify_(delta, nullptr, op);
}

void ImfImage::collect(int n) { steps_(false, n, false); }

void ImfImage::reapply(int n) { steps_(true, n, false); }

void ImfImage::reapplyPop(int n)
{
    for (int i = 0; i < n && reapplyHead_ != nullptr; ++i)
        popReapply_();
}

void ImfImage::backup(int n)
{
    IgcRectArea delta;
    // Steps go under a shown clip, which is rebuilt on top afterwards: it is
    // no edit to discard.
    bool aa = false;
    bool const clip = n > 0 && ImfOpViewClipPath(this, &aa) && !node_->isAnchor();
    IgcRectArea removed;
    if (clip) {
        removed = node_->deltaArea();
        setNode_(node_->predNodeRaw());
    }
    for (int i = 0; i < n && node_; ++i) {
        delta |= node_->deltaArea();
        if (!backup_())
            break;
    }
    if (clip) {
        try {
            delta |= rebuildViewClip_(aa);
        } catch (...) {
            // The steps are done and the clip op gone: the views still hear.
            delta |= removed;
            if (!delta.isEmpty())
                notify_(delta, nullptr, ImfMsgNotifyDelta::OpCollect);
            throw;
        }
    }
    if (!delta.isEmpty())
        notify_(delta, nullptr, ImfMsgNotifyDelta::OpCollect);
}

void ImfImage::removeViewClipPath()
{
    if (!nodeIsViewClipPathOp())
        return;
    IgcRectArea const area = node_->deltaArea();
    if (backup_())
        notify_(area, nullptr, ImfMsgNotifyDelta::OpCollect);
}

void ImfImage::jump(ImfNode* node)
{
    RequireNode_(node, "ImfImage::jump needs a node");
    IgcSmartPointer<ImfNode> const hold(node);
    IgcRectArea delta;
    if (IgcRect const r = rect(); !r.isEmpty())
        delta |= r;
    if (autoFlush_)
        reapplyFlush();
    setNode_(node);
    if (IgcRect const r = rect(); !r.isEmpty())
        delta |= r;
    notify_(delta, nullptr, ImfMsgNotifyDelta::OpJump);
}

void ImfImage::jump(ImfImage const* other)
{
    RequireNode_(other != nullptr ? other->node_.get() : nullptr, "ImfImage::jump needs a node");
    jump(other->node_.get());
}

int ImfImage::collectLen() const
{
    int n = 0;
    for (ImfNode* p = node_.get(); !isHistoryStart_(p); p = p->predNodeRaw()) {
        if (auto const* const m = dynamic_cast<ImfMarker const*>(p); m != nullptr && m->super())
            break;
        if (!NodeIsViewClipPathOp(p))
            ++n;
    }
    return n;
}

void ImfImage::startHistoryHere() { historyStart_ = underViewClip_(); }

void ImfImage::mark(char const* name, bool super)
{
    ImfMarker::Ptr const m = ImfMarker::Create(name, super);
    apply(m.get(), nullptr);
}

void ImfImage::collectToMark() { steps_(false, 2147483647, true); }

void ImfImage::reapplyToMark() { steps_(true, 2147483647, true); }

char const* ImfImage::reapplyMarkerName()
{
    // Read in place: the list is the same afterwards either way.
    for (ReapplyEntry_ const* e = reapplyHead_; e != nullptr; e = e->next)
        if (auto const* const m = dynamic_cast<ImfMarker const*>(e->node.get()))
            return m->name();
    return nullptr;
}

bool ImfImage::realize()
{
    IgcSmartPointer<ImfNode> const r = node_ ? node_->realize() : nullptr;
    if (!r)
        return false;
    jump(r.get());
    return true;
}

void ImfImage::drop()
{
    setNode_(nullptr);
    historyStart_ = nullptr;
}

// ---- queries ----------------------------------------------------------------------------

IgcSmartPointer<ImfNode> ImfImage::anchor() const { return node_ ? node_->anchor() : nullptr; }

IgcSmartPointer<ImfImageState> ImfImage::state() const { return node_ ? node_->state_() : nullptr; }

ImfImageState* ImfImage::stateRef() const { return node_ ? node_->stateRef_() : nullptr; }

ImfImageProps const& ImfImage::props() const
{
    RequireNode_(node_.get(), "ImfImage has no node");
    return static_cast<ImfNode const&>(*node_).props();
}

IgcRect ImfImage::rect() const { return node_ ? IgcRect(IgcXY(0, 0), props().dim()) : IgcRect(); }

char const* ImfImage::name() const
{
    if (name_ != nullptr)
        return name_;
    IgcSmartPointer<ImfNode> const a = anchor();
    return a ? a->imageName() : nullptr;
}

void ImfImage::name(char const* text)
{
    char* const copy = text != nullptr ? new char[std::strlen(text) + 1] : nullptr;
    if (copy != nullptr)
        std::strcpy(copy, text);
    delete[] name_;
    name_ = copy;
}

bool ImfImage::rename(char const*) { return false; }

void ImfImage::renameFile(IgcFilePath const& path)
{
    IgcSmartPointer<ImfNode> const a = anchor();
    RequireNode_(a.get(), "ImfImage has no node");
    a->renameFile(path);
}

IgcPow2 ImfImage::maxScale() const
{
    IgcSmartPointer<ImfNode> const a = anchor();
    RequireNode_(a.get(), "ImfImage has no node");
    return a->maxScale();
}

IgcSmartPointer<ImfGroupNode> ImfImage::gNode() const
{
    return node_ ? node_->groupNode_() : nullptr;
}

bool ImfImage::isGroup() const { return node_ && node_->groupNode_() != nullptr; }

void ImfImage::getEditMask(IgcSmartPointer<ImfLayer> const& layer, IgcSmartPointer<ImfImageState>& mask,
                           IgcXY& offset) const
{
    if (ImfNode const* const n = node_.get())
        n->getEditMask(layer, mask, offset);
}

bool ImfImage::includes(IgcSmartPointer<ImfImage> const& other) const
{
    ImfNode const* const n = node_.get();
    return n != nullptr && n->includes(other);
}

bool ImfImage::isMask() const
{
    if (isGroup() || !node_)
        return false;
    return props().pixelType().group() == Irs::CG_Matte;
}

void ImfImage::touch(IgcRect const& rect, double scale)
{
    // Not positive and finite, or above 1: nothing to touch.
    if (!(scale > 0.0) || !(scale <= 1.0) || rect.isEmpty())
        return;
    ImfImageState const* const s = stateRef();
    if (s == nullptr)
        return;
    int n = 0;
    IgcXY const d = IgcIsPow2Portable_(scale, n) ? s->tileDim_(scale) : s->props().dim(scale);
    if (d.x <= 0 || d.y <= 0)
        return;
    IgcRect cells = rect;
    cells.scaleInv(d);
    int64_t const w = cells.width(), h = cells.height();
    if (w <= 0 || h <= 0)
        return;
    // Only the last `capacity` touches stay in the hotlist, and every cell is
    // a distinct address: start there, so a huge rectangle costs no more.
    // Both sides are below 2^32, so the count fits 64 bits unsigned only.
    uint64_t const uw = uint64_t(w);
    uint64_t const total = uw * uint64_t(h);
    uint64_t const cap = hotlist_.mx() > 0 ? uint64_t(hotlist_.mx()) : 0;
    for (uint64_t i = total > cap ? total - cap : 0; i < total; ++i) {
        IgcUnitSquare const idx(int32_t(cells.mn().x + int64_t(i % uw)), int32_t(cells.mn().y + int64_t(i / uw)));
        hotlist_.touch(ImfTileAddrSpatial(scale, idx, d));
    }
}

// ---- notices ----------------------------------------------------------------------------

void ImfImage::notifyDelta(ImfMsgNotifyDelta const& msg)
{
    if (!notifyDeltaIsOn())
        return;
    send(ImfMsgNotifyDelta(this, msg.area_, msg.r_, msg.opType_));
}

void ImfImage::receive(IgcMessage const& msg)
{
    // Never its own notice back: that would go round for ever.
    if (msg.sender() == static_cast<IgcSender*>(this))
        return;
    // A change made on this image's own behalf is not news to it.
    if (auto const* const d = dynamic_cast<ImfMsgNotifyDelta const*>(&msg); d != nullptr && d->r_ != this)
        notifyDelta(*d);
}

// ---- dumps ------------------------------------------------------------------------------

std::ostream& operator<<(std::ostream& os, ImfImage const& image)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> const d(
        abi::__cxa_demangle(typeid(image).name(), nullptr, nullptr, &status), std::free);
    os << "ImfImage: type " << (status == 0 && d ? d.get() : typeid(image).name()) << '\n';
    return os << IgcSmartPointerConst<ImfNode>(image.node());
}

std::ostream& operator<<(std::ostream& os, IgcSmartPointerConst<ImfImage> const& image)
{
    os << "ImfImagePtr: ";
    if (!image)
        return os << "<NULL>\n";
    return os << *image;
}

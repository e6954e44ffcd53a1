#pragma once
// The frame every exported edit shares. The whole frame suspends the view's
// repair for the call (the view then repairs once, synchronously, at its
// end), takes a repeat of the step undone last as a redo of that step,
// otherwise drops the redo list and applies a new named node over the image
// rectangle, and pushes the document's tile size into the engine's. The bare
// frame only builds and applies.
//
// The edit functions return nothing and catch nothing: engine exceptions
// pass, after the frame's references and the suspension have been let go.

#include "Igc/IgcRefCount.h"
#include "IgcMath/IgcRectArea.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfNode.h"
#include "ImfView/ImfView.h"
#include "client/BrmClientDoc.h"
#include "client/BrmClientView.h"

#include <cstring>
#include <utility>

namespace BrmEdit {

// The synchronous-repair budget the whole frame gives the view.
inline constexpr int32_t kRepairLevel = 1000;

inline BrmClientView* ViewOf(long view) { return reinterpret_cast<BrmClientView*>(view); }
inline BrmClientDoc* DocOf(long view) { return ViewOf(view)->GetDocument(); }

// The area of effect: the image rectangle of GetRect, empty when it has no
// pixels.
IgcRectArea AreaOf(BrmClientDoc* doc);

// ImfCore::TileSize_ becomes the document's tile size when it has one.
void PushTileSize(BrmClientDoc const* doc);

// Names the node and applies it above the image's current node. The op is
// taken over by the first counted pointer here; if naming or applying throws
// it is released with the image reference and the exception passes.
template <class Op>
void ApplyEffects(Op* op, char const* name, IgcSmartPointer<ImfImage> image)
{
    IgcSmartPointer<ImfNode> node(op);
    node->name(name);
    image->apply(node.get(), nullptr);
}

// The whole frame as an object: the constructor suspends repair and takes
// the image reference, the destructor lets the image go and then ends the
// suspension, on every way out.
class Frame {
public:
    explicit Frame(long view);
    Frame(Frame const&) = delete;
    Frame& operator=(Frame const&) = delete;
    ~Frame() = default;

    BrmClientDoc* doc() const noexcept { return doc_; }
    IgcSmartPointer<ImfImage> const& image() const noexcept { return image_; }

    // The reuse test on the step undone last: redoes it, and keeps it when
    // its node is named `name`, is an Op and `same(op)` holds. Otherwise
    // undoes it again and drops the whole redo list. False without a redo
    // list.
    template <class Op, class Same>
    bool reuse(char const* name, Same&& same)
    {
        if (image_->reapplyLen() <= 0)
            return false;
        image_->reapply(1);
        ImfNode* const node = image_->node().get();
        char const* const got = node ? node->name() : nullptr;
        if (got && std::strcmp(got, name) == 0)
            if (Op const* const op = dynamic_cast<Op const*>(node); op && same(*op))
                return true;
        image_->collect(1);
        image_->reapplyPop(2147483647);
        return false;
    }

    // ApplyEffects, then the tile-size push.
    template <class Op>
    void apply(Op* op, char const* name)
    {
        ApplyEffects(op, name, image_);
        PushTileSize(doc_);
    }

private:
    ImfViewRepairSuspend suspend_;
    BrmClientDoc* doc_;
    IgcSmartPointer<ImfImage> image_;
};

// The whole frame: `make(area)` builds the op (a raw pointer, unowned) only
// when the reuse test fails; `same(op)` compares a redone op's settings.
template <class Op, class Make, class Same>
void Whole(long view, char const* name, Make&& make, Same&& same)
{
    Frame f(view);
    if (f.reuse<Op>(name, same))
        return;
    f.apply<Op>(make(AreaOf(f.doc())), name);
}

// The variant with the settings built before the test: `make(area)` runs
// first, and its op is discarded when the redone node is kept.
template <class Op, class Make, class Same>
void WholeBuiltFirst(long view, char const* name, Make&& make, Same&& same)
{
    Frame f(view);
    IgcSmartPointer<Op> op(make(AreaOf(f.doc())));
    if (f.reuse<Op>(name, same))
        return;
    Op* const raw = op.get();
    f.apply<Op>(raw, name);
}

// The bare frame: no suspension, no reuse, no tile-size push. A null name
// leaves the node unnamed.
template <class Op, class Make>
void Bare(long view, char const* name, Make&& make)
{
    BrmClientDoc* const doc = DocOf(view);
    IgcSmartPointer<ImfImage> image = doc->image();
    Op* const op = make(AreaOf(doc));
    if (name) {
        ApplyEffects(op, name, std::move(image));
    } else {
        IgcSmartPointer<ImfNode> node(op);
        image->apply(node.get(), nullptr);
    }
}

}  // namespace BrmEdit

#pragma once
// A named point in an image's edit history that changes nothing: it shows
// exactly what its predecessor shows (its state is the predecessor's) and
// its delta area is empty. The history finds these points by class: undo to
// the previous mark, redo to the next, the name of the next mark to redo,
// and a super marker ends the count of undoable steps.
//
// The marker counts itself: its node half is counted on the marker's own two
// counts.

#include "Igc/IgcRefCount.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfNode.h"

class ImfMarker : public IgcRefCount2, public ImfNode {
public:
    using Ptr = IgcSmartPointer<ImfMarker>;

    // Unfrozen, no predecessor, its counts unowned.
    ImfMarker(char const* name, bool super);
    ~ImfMarker() override;

    static Ptr Create(char const* name, bool super);

    bool super() const noexcept { return super_; }
    void super(bool on) noexcept { super_ = on; }

    // ---- node operations
    // The predecessor's state; none before attaching.
    IgcSmartPointer<ImfImageState> state_() const override;
    ImfImageState* stateRef_() const override;
    // A marker of the same name that is never super.
    IgcSmartPointer<ImfNode> clone_() const override;
    // Empty.
    IgcRectArea deltaArea_() const override;
    // Inherits the predecessor's properties, then freezes as any node; a
    // marker is frozen only once attached.
    void freeze() override;
    void destroy() override;

    // ---- the counting interface, on the marker's own counts
    bool isZombie() const noexcept { return hardCount() < Floating; }
    bool isProto() const noexcept { return hardCount() == Floating; }
    bool isAlive() const noexcept { return hardCount() > 0; }
    int hardRefs() const noexcept { return hardCount() > 0 ? hardCount() : 0; }
    void addFirstHardRef(void* holder);
    // False, the count unchanged, on a destroyed marker.
    bool addHardRef(void* holder) { return addHardRef_(holder); }
    void delHardRef(void*) { delHardRef__(); }

private:
    bool super_;
};

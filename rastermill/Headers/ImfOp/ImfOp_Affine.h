#pragma once
// The affine operation: the history node behind crop, rotation, skew, flip,
// scaling and resolution change. The node keeps its specification; its
// freeze works out the destination rectangle and the matrix from source to
// destination pixels, makes one affine state that computes the tiles, and
// takes the new dimension, paths and position from that state.
//
// Unlike the leaf operations, node and state are two counted objects: the
// node counts itself (its node half counts on its own two counts) and holds
// one hard reference to its state, which holds the predecessor's state.
// Consecutive affine nodes are never merged.
//
// Node-chain text, one field a line after the class line: the matrix, the
// snap tolerance, the filter, the rect flag, the rectangle (only when the
// flag is set) and the spare flag. clampTrans is not stored: freeze works it
// out again.

#include "Igc/IgcRefCount.h"
#include "IgcMath/IgcMat3x2.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcRectArea.h"
#include "IgcMath/IgcXY.h"
#include "ImfCore/ImfNode.h"
#include "ImfOp/ImfOp_AffineSpec.h"
#include "ImfOp/ImfOp_AffineState_.h"

#include <iosfwd>

class IgcLoadRefList;
class IgcStoreRefList;

class ImfOp_Affine : public IgcRefCount2, public ImfNode {
public:
    using Ptr = IgcSmartPointer<ImfOp_Affine>;

    explicit ImfOp_Affine(ImfOp_AffineSpec const& spec);
    ~ImfOp_Affine() override;

    static Ptr Create(ImfOp_AffineSpec const& spec);
    // A crop to r.
    static Ptr Create(IgcRect const& r);
    // A crop to r with the background v.
    static Ptr Create(IgcRect const& r, IrsPixelValue const& v);

    ImfOp_AffineSpec const& spec() const noexcept { return spec_; }
    void spec(ImfOp_AffineSpec const& s) { spec_ = s; }
    Irs::FilterId mode() const noexcept { return spec_.mode; }
    void mode(Irs::FilterId m) noexcept { spec_.mode = m; }

    // False: nothing is merged with a predecessor, an affine one included.
    bool composeSpecWithPred(ImfOp_AffineSpec* spec) const;
    // spec's rect = the integer bounds of r through m, measured near the
    // origin in three passes so that large translations do not cost
    // precision; hasRect set. A bound outside the coordinate range is
    // refused (ImfOpEx_Unsupported) with spec unchanged.
    void setNewRectFromBounds(ImfOp_AffineSpec* spec, IgcRect r, IgcMat3x2 m) const;
    // spec's clampTrans = translation by pos, then mat, then minus rect's
    // minimum corner; hasClampTrans set.
    void setClampTrans(IgcXY pos, ImfOp_AffineSpec* spec) const;

    // ---- node operations
    IgcSmartPointer<ImfImageState> state_() const override;
    ImfImageState* stateRef_() const override { return state__.get(); }
    ImfOp_AffineState_* affineState() const noexcept { return state__.get(); }
    // Unfrozen, with this node's specification (clampTrans as freeze left
    // it), no state.
    IgcSmartPointer<ImfNode> clone_() const override;
    IgcRectArea deltaArea_() const override { return deltaArea_own_; }
    void storeSelf_(std::ostream& os, IgcStoreRefList& refs) override;
    // A node that already has a state keeps it and recomputes the rest.
    void freeze() override;
    // Lets go of the state, then the node's contents.
    void destroy() override;

    // ---- the counting interface, on the node's own counts
    bool isZombie() const noexcept { return hardCount() < Floating; }
    bool isProto() const noexcept { return hardCount() == Floating; }
    bool isAlive() const noexcept { return hardCount() > 0; }
    int hardRefs() const noexcept { return hardCount() > 0 ? hardCount() : 0; }
    void addFirstHardRef(void* holder);
    // False, the count unchanged, on a destroyed node.
    bool addHardRef(void* holder) { return addHardRef_(holder); }
    void addSoftRef() const noexcept { IgcRefCount2::addSoftRef(); }
    void delHardRef(void*) { delHardRef__(); }
    void delSoftRef() const noexcept { IgcRefCount2::delSoftRef(); }

    // ---- node-chain text
    // Null when the stream fails before the fields are complete or the
    // predecessor is not in the list.
    static IgcSmartPointer<ImfNode> LoadSelf(std::istream& is, IgcLoadRefList& refs);
    static void DropSelf(void* node);

private:
    ImfOp_AffineSpec spec_;
    IgcRectArea deltaArea_own_;
    ImfOp_AffineState_::Ptr state__;
};

#pragma once
// A node of the image graph that is at the same time its own image state:
// the step of the history and the pixels it stands for are one object,
// counted once. Every operation and anchor is a leaf node; it adds its
// parameters, tileRun and clone_.
//
// The node half's properties are the state's, the node's predecessor gives
// the state its predecessor state when the leaf is frozen, and counted
// pointers to either half count on the state half's two counts: the last
// hard reference through either view destroys the whole leaf.

#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfNode.h"

#include <iosfwd>

class IgcLoadRefList;
class IgcStoreRefList;

class ImfLeafNode : public ImfImageState, public ImfNode {
public:
    using Ptr = IgcSmartPointer<ImfLeafNode>;

    // The state half, then the node half counted on it.
    ImfLeafNode();
    // The same; copies nothing: a leaf class copies its own parameters in
    // its clone_.
    ImfLeafNode(ImfLeafNode const&);
    ~ImfLeafNode() override;
    ImfLeafNode& operator=(ImfLeafNode const&) = delete;

    // ---- the counting interface, all on the state half's counts
    bool isZombie() const noexcept { return hardCount() < Floating; }
    bool isProto() const noexcept { return hardCount() == Floating; }
    bool isAlive() const noexcept { return hardCount() > 0; }
    int hardRefs() const noexcept { return hardCount() > 0 ? hardCount() : 0; }
    // Makes a new leaf owned: hard count 1.
    void addFirstHardRef(void* holder);
    // False for a destroyed leaf.
    bool addHardRef(void* holder) { return addHardRef_(holder); }
    void delHardRef(void*) { delHardRef__(); }

    // ---- overrides of both halves
    void const* objectAddress_() const override { return dynamic_cast<void const*>(this); }
    // The state half (id, record, the whole image as delta area for an
    // anchor), then the node half (anchor link, depth, properties,
    // speculative work); with a predecessor, the properties inherit from its
    // first and the state takes its state as predecessor.
    void freeze() override;
    // The node half's, then the state half's.
    void destroy() override;
    // Both halves are frozen.
    bool isFrozen() const override;

    // ---- the state half
    ImfImageProps& props_() override { return ImfNode::props(); }
    // The display name, else the class name.
    char const* stateName_() const override { return ImfNode::name(); }
    // The anchor's state's, on a leaf with a predecessor; else nothing.
    void fileRenamed_(char const* name) override;
    void openFile_() override;
    void closeFile_() override;

    // ---- the node half
    IgcSmartPointer<ImfImageState> state_() const override;
    ImfImageState* stateRef_() const override { return const_cast<ImfLeafNode*>(this); }
    IgcRectArea deltaArea_() const override { return ImfImageState::deltaArea(); }
    // "ImfLeafNode <id>", "<class> has not implemented store", "!END_OF_OBJECT".
    void storeSelf_(std::ostream& os, IgcStoreRefList& refs) override;

    // ---- names the two halves both have
    char const* className() const { return ImfImageState::className(); }
    ImfImageProps& props() noexcept { return ImfNode::props(); }
    ImfImageProps const& props() const noexcept { return ImfNode::props(); }
    IgcRectArea const& deltaArea() const noexcept { return ImfImageState::deltaArea(); }
    IgcRectArea deltaArea(double scale) const { return ImfImageState::deltaArea(scale); }
    IgcRectArea deltaArea(ImfImageState const* stop) const { return ImfImageState::deltaArea(stop); }
    void deltaArea(IgcRectArea const& area) { ImfImageState::deltaArea(area); }
    IgcSmartPointer<ImfImageState> state() const { return state_(); }
    ImfImageState* stateRef() const { return stateRef_(); }
    ImfImageState* stateRaw() const { return stateRef_(); }

    // ---- node-chain text
    // Skips three lines and returns none.
    static IgcSmartPointer<ImfNode> LoadSelf(std::istream& is, IgcLoadRefList& refs);
};

#include "ImfCore/ImfLeafNode.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcKey.h"
#include "IgcMath/IgcMathBagItems.h"
#include "ImfCore/ImfImageProps.h"

#include <istream>
#include <string>
#include <ostream>

ImfLeafNode::ImfLeafNode() : ImfImageState(), ImfNode(static_cast<ImfImageState*>(this)) {}

ImfLeafNode::ImfLeafNode(ImfLeafNode const&) : ImfImageState(), ImfNode(static_cast<ImfImageState*>(this)) {}

ImfLeafNode::~ImfLeafNode() = default;

void ImfLeafNode::addFirstHardRef(void* holder)
{
    IgcLocker<IgcMutex_Static__> hold(lock());
    storeFirstHard_();
    L_addLog(holder);
}

void ImfLeafNode::freeze()
{
    if (ImfNode* const pred = predNodeRaw()) {
        ImfImageProps const& predProps = pred->props();
        ImfNode::props().inheritFrom(predProps.bag());
        int const dimKey = IGC_KEY_ID(IgcKey_ImageDim);
        ImfImageProps const& mine = ImfNode::props();
        if (mine.bag()->get(dimKey) == nullptr)
            ImfNode::props().bag()->set(new IgcBagItem_IgcXY(dimKey, predProps.dim()));
        if (predStateRaw() == nullptr)
            predState(pred->stateRef_());
    }
    ImfImageState::freeze();
    ImfNode::freeze();
}

void ImfLeafNode::destroy()
{
    ImfNode::destroy();
    ImfImageState::destroy();
}

bool ImfLeafNode::isFrozen() const { return ImfImageState::isFrozen() && ImfNode::isFrozen(); }

namespace {
// The state of the chain's anchor, on a leaf with a predecessor; else none.
IgcSmartPointer<ImfImageState> AnchorState_(ImfNode const& n)
{
    if (n.isAnchor())
        return nullptr;
    IgcSmartPointer<ImfNode> const a = n.anchor();
    return a ? a->state_() : nullptr;
}
}  // namespace

void ImfLeafNode::fileRenamed_(char const* name)
{
    if (IgcSmartPointer<ImfImageState> const s = AnchorState_(*this))
        s->fileRenamed(name);
}

void ImfLeafNode::openFile_()
{
    if (IgcSmartPointer<ImfImageState> const s = AnchorState_(*this))
        s->openFile();
}

void ImfLeafNode::closeFile_()
{
    if (IgcSmartPointer<ImfImageState> const s = AnchorState_(*this))
        s->closeFile();
}

IgcSmartPointer<ImfImageState> ImfLeafNode::state_() const
{
    // None for a destroyed leaf: the counted pointer refuses a dead object.
    return const_cast<ImfLeafNode*>(this);
}

void ImfLeafNode::storeSelf_(std::ostream& os, IgcStoreRefList&)
{
    os << "ImfLeafNode " << uniqueStorageId_() << '\n';
    os << className() << " has not implemented store\n";
    os << "!END_OF_OBJECT\n";
}

IgcSmartPointer<ImfNode> ImfLeafNode::LoadSelf(std::istream& is, IgcLoadRefList&)
{
    // Each line is read whole, however long: a bounded buffer would leave
    // the rest of a long line to be taken for the next one.
    std::string line;
    for (int i = 0; i < 3; ++i)
        std::getline(is, line);
    return nullptr;
}

/*
 * Provides a history node that changes no pixels: its state is whatever its predecessor supplies,
 * and its changed area is empty. Requests for the state pass back along the chain until a node
 * answers with its own, or give null where no predecessor is left. Attaching sets the predecessor
 * and then freezes the node.
 */
#include "ImfCore/ImfMarker.h"

#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfImageState.h"

ImfMarker::ImfMarker(char const* name, bool super) : ImfNode(static_cast<IgcRefCount2*>(this)), super_(super)
{
    ImfNode::name(name);
}

ImfMarker::~ImfMarker() = default;

ImfMarker::Ptr ImfMarker::Create(char const* name, bool super) { return Ptr(new ImfMarker(name, super)); }

IgcSmartPointer<ImfImageState> ImfMarker::state_() const
{
    ImfNode const* const pred = predNodeRaw();
    return pred != nullptr ? pred->state_() : nullptr;
}

ImfImageState* ImfMarker::stateRef_() const
{
    ImfNode const* const pred = predNodeRaw();
    return pred != nullptr ? pred->stateRef_() : nullptr;
}

IgcSmartPointer<ImfNode> ImfMarker::clone_() const
{
    // Never super: a redo onto a changed history must not move where the
    // count of undoable steps ends.
    return IgcSmartPointer<ImfNode>(new ImfMarker(name(), false));
}

IgcRectArea ImfMarker::deltaArea_() const { return IgcRectArea(); }

void ImfMarker::freeze()
{
    // Must come before ImfNode::freeze, which freezes the properties; without a predecessor there
    // is nothing to inherit.
    if (ImfNode const* const pred = predNodeRaw())
        props().inheritFrom(pred->props().bag());
    ImfNode::freeze();
}

void ImfMarker::destroy() { ImfNode::destroy(); }

void ImfMarker::addFirstHardRef(void* holder)
{
    IgcLocker<IgcMutex_Static__> hold(lock());
    storeFirstHard_();
    L_addLog(holder);
}

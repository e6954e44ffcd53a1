#include "ImfCore/ImfGroupNode.h"

ImfGroupNode::ImfGroupNode(IgcRefCount2* owner) : ImfNode(owner) {}

ImfGroupNode::~ImfGroupNode() = default;

void ImfGroupNode::getEditMask(IgcSmartPointer<ImfLayer> const&, IgcSmartPointer<ImfImageState>&, IgcXY&) const {}

bool ImfGroupNode::includes(ImfImage const*) const { return false; }

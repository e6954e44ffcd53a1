#pragma once
// The node of a composed image (a list of layers). Only its seam lives here:
// images ask whether their current node is one, and forward layer questions
// to it. The layer classes complete it.

#include "IgcMath/IgcXY.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfNode.h"

class ImfImage;
class ImfLayer;

class ImfGroupNode : public ImfNode {
public:
    using Ptr = IgcSmartPointer<ImfGroupNode>;

    explicit ImfGroupNode(IgcRefCount2* owner);
    // Defined out of line: its typeinfo is what images test against.
    ~ImfGroupNode() override;

    // The state and offset of the edit mask of one layer; both outputs are
    // left as they are when the group has none.
    virtual void getEditMask(IgcSmartPointer<ImfLayer> const& layer, IgcSmartPointer<ImfImageState>& mask,
                             IgcXY& offset) const;
    // Whether a layer holds `other`, directly or within its own image.
    virtual bool includes(ImfImage const* other) const;
};

#pragma once
// The image clipped to a path: inside the path the predecessor's pixels,
// outside cleared, the edge antialiased or not. Its main use is the view
// clip op that an image keeps on top of its history while its clip path is
// shown: a node named exactly "View image clip", recognised by that name.

#include "IgcMath/IgcPath.h"
#include "IgcMath/IgcPow2.h"
#include "ImfCore/ImfLeafNode.h"

class ImfImage;

class ImfOp_ImageClipPath : public ImfLeafNode {
public:
    using Ptr = IgcSmartPointer<ImfOp_ImageClipPath>;

    // Shares the path; antialiased; unfrozen, no predecessor.
    explicit ImfOp_ImageClipPath(IgcPath const& path);
    ~ImfOp_ImageClipPath() override;

    static Ptr Create(IgcPath const& path);

    void antialias(bool on) noexcept { antialias_ = on; }
    bool antialias() const noexcept { return antialias_; }
    IgcPath const& path() const noexcept { return path_; }

    // ---- state operations
    // First call: one batch of the predecessor's suppliers for the tile's
    // rectangle, at its scale and in its pixel type. Second call: the tile
    // cleared, then each supplier matted into it through the path's
    // coverage at the tile's scale (antialiased or point-sampled).
    int tileRun(ImfTile& tile, IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end) override;
    // False: the run fetches the predecessor's pixels itself.
    bool tileNeedsBackground(ImfTile& tile) const override;
    // 512 wide, 64 high at every scale.
    IgcXY tileDim_(double scale) const override;
    IgcXY tileDim_(IgcPow2 level) const;
    // The delta area is the union of the path's integer bounds and the
    // predecessor's image; the dimension is the predecessor's. A clip op is
    // frozen only once attached.
    void freeze() override;

    // ---- node operations
    // The same path, antialiased whatever this node's flag.
    IgcSmartPointer<ImfNode> clone_() const override;

private:
    IgcPath path_;
    bool antialias_ = true;
};

// Whether the image's current node is the view clip op; *antialias becomes
// its flag then, else false.
bool ImfOpViewClipPath(ImfImage* image, bool* antialias);
// Shows (puts a view clip op with that flag on top, unless one is there) or
// hides the image's clip path; nothing when the image has no clip path or an
// empty one.
void ImfOpViewClipPath(ImfImage* image, bool show, bool antialias);

#pragma once
// The edit that converts an image to another pixel type: its state renders
// in the target type and each of its tiles is the predecessor's tile of the
// same rectangle, converted (nearest value). It keeps the predecessor's
// tiling level by level so that those rectangles line up.
//
// Without a target, freeze derives one: the predecessor's colour group at
// the component depth (8 or 16; any other depth is refused as unsupported).

#include "IgcMath/IgcXY.h"
#include "ImfCore/ImfLeafNode.h"
#include "Irs/IrsPixelType.h"

#include <iosfwd>

class IgcLoadRefList;
class IgcStoreRefList;

class ImfOp_ChangePixelType : public ImfLeafNode {
public:
    using Ptr = IgcSmartPointer<ImfOp_ChangePixelType>;

    static constexpr int Levels = 20;

    ImfOp_ChangePixelType();
    explicit ImfOp_ChangePixelType(IrsPixelType target);
    // Target and depth; the flag and the tile dimensions start at zero.
    ImfOp_ChangePixelType(ImfOp_ChangePixelType const& o);
    ~ImfOp_ChangePixelType() override;

    static Ptr Create();
    static Ptr Create(IrsPixelType target);

    IrsPixelType pixelType() const noexcept { return target_; }
    void pixelType(IrsPixelType t) noexcept { target_ = t; }
    int componentDepth() const noexcept { return depth_; }
    void componentDepth(int d) noexcept { depth_ = d; }
    // 1 when the target was set before freeze, 0 when freeze derived it.
    int targetIsSet() const noexcept { return targetSet_; }

    int tileRun(ImfTile& tile, IgcWorkSupplierList__::Iter first, IgcWorkSupplierList__::Iter last) override;
    bool tileNeedsBackground(ImfTile& tile) const override;
    // The predecessor's dimension at a power-of-two level 0 to 19, else 128 x
    // 128.
    IgcXY tileDim_(double scale) const override;
    void freeze() override;
    void storeSelf_(std::ostream& os, IgcStoreRefList& refs) override;
    IgcSmartPointer<ImfNode> clone_() const override;

    // Reads the fields after the first line; null (the node freed) when the
    // stream fails or the predecessor is not in the list.
    static IgcSmartPointer<ImfNode> LoadSelf(std::istream& is, IgcLoadRefList& refs);
    static void DropSelf(void* node);

private:
    IrsPixelType target_;
    int depth_ = 0;
    int targetSet_ = 0;
    IgcXY tileDims_[Levels];
};

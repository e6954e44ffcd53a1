#pragma once
// The anchor of an image of one pixel value over a rectangle. Its state
// tiles like any other state; each tile is filled with the value when it is
// wanted, through a solid raster, which stores one pixel whatever its size.

#include "IgcMath/IgcRect.h"
#include "ImfCore/ImfLeafNode.h"
#include "Irs/IrsPixelType.h"
#include "Irs/IrsPixelValue.h"

class ImfAnchor_Solid : public ImfLeafNode {
public:
    using Ptr = IgcSmartPointer<ImfAnchor_Solid>;

    // A new unfrozen anchor: position rect's minimum corner, dimension its
    // size, pixel type pv's.
    static Ptr Create(IgcRect const& rect, IrsPixelValue const& pv);
    // The value of t with colour and alpha at the zero of their maps.
    static Ptr Create(IgcRect const& rect, IrsPixelType const& t);

    ~ImfAnchor_Solid() override;

    // Fills the tile's raster with the value; no suppliers.
    int tileRun(ImfTile& tile, IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end) override;
    // Anchors are not cloned: none.
    IgcSmartPointer<ImfNode> clone_() const override;

    IrsPixelValue const& value() const noexcept { return pv_; }

private:
    ImfAnchor_Solid(IgcRect const& rect, IrsPixelValue const& pv);

    IrsPixelValue pv_;
};

#pragma once
// The base of every operation whose output pixel depends only on the input
// pixel at the same place (the per-pixel effects, the channel remapping).
// It is a leaf node: each tile arrives filled with the predecessor's pixels
// (tileNeedsBackground), and `filter` hands that raster to the subclass's
// filter_, which rewrites it in place. A subclass may choose another working
// pixel type (constrainDst): the raster is then filtered in a converted
// clone and converted back.
//
// The operation's area is the state's delta area: tiles that do not touch it
// are the predecessor's and never run here; a tile that touches it is
// filtered whole.

#include "ImfCore/ImfLeafNode.h"
#include "ImfOp/ImfOp_TypeRule.h"
#include "Irs/IrsPixelType.h"

class IrsRas;
class ImfTile;

class ImfOp_Filter1x1 : public ImfLeafNode {
public:
    ImfOp_Filter1x1();
    // Copies nothing: the subclass copies its settings and the delta area.
    ImfOp_Filter1x1(ImfOp_Filter1x1 const&);
    ~ImfOp_Filter1x1() override;

    // Filters the tile's raster in place; the supplier range is not read.
    int tileRun(ImfTile& tile, IgcWorkSupplierList__::Iter first, IgcWorkSupplierList__::Iter last) override;
    // True for every tile.
    bool tileNeedsBackground(ImfTile& tile) const override;

    // Runs the subclass's routines over one raster in place: alpha first
    // (unless the working type is a matte or the alpha is disabled), then
    // the colour.
    void filter(IrsRas const& ras) const;

    // ---- the four operations this class adds, in table order
    // The subclass's pixel routine.
    virtual void filter_(IrsRas const& ras) const = 0;
    // The alpha plane: a solid, all-zero or all-one plane is left alone,
    // any other goes through filter_.
    virtual void filterAlpha_(IrsRas const& alpha) const;
    // The working pixel type; unchanged here.
    virtual void constrainDst(IrsPixelType& t) const;
    // 1e-6; nothing in the engine reads it.
    virtual double costPerPixel() const;

    // Whether the last guard has logged its warning.
    bool test_warned() const noexcept { return warned_.warned(); }

protected:
    // The last guard of the pixel-type rule: the raster is left as it is and
    // the operation logs its one warning.
    void leaveUnchanged_(IrsPixelType t) const { warned_.warn(ImfImageState::className(), t); }

private:
    ImfOp_WarnOnce warned_;
};

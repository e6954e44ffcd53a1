/*
 * Filters a tile's pixels in place: tileRun hands the tile's raster to filter, which lets
 * constrainDst choose a working type, runs filter_ on a raster of that type and converts the
 * result back if it worked on a clone. Alpha also goes through filter_, as a plane of its own and
 * before the colour, unless its values are constant.
 */
#include "ImfOp/ImfOp_Filter1x1.h"

#include "ImfCore/ImfTile.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsRas.h"
#include "ImfOp_Working_.h"

ImfOp_Filter1x1::ImfOp_Filter1x1() = default;

ImfOp_Filter1x1::ImfOp_Filter1x1(ImfOp_Filter1x1 const& o) : ImfLeafNode(o) {}

ImfOp_Filter1x1::~ImfOp_Filter1x1() = default;

int ImfOp_Filter1x1::tileRun(ImfTile& tile, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter)
{
    // The tile machinery has copied the predecessor's pixels in.
    filter(tile.ras(tile.rasSpec()));
    return 0;
}

bool ImfOp_Filter1x1::tileNeedsBackground(ImfTile&) const { return true; }

void ImfOp_Filter1x1::filter(IrsRas const& ras) const
{
    IrsPixelType const own = ras.bufRawConst()->pixelType();
    IrsPixelType type = own;
    constrainDst(type);
    IrsRas const work = ImfOp_detail::WorkingRas(ras, type);
    IrsBuf const* const wb = work.bufRawConst();
    if (wb->pixelType().group() != Irs::CG_Matte && ImfOp_detail::AlphaIsEnabled(*wb))
        filterAlpha_(work.alphaBuf());
    filter_(work);
    // When the working type is the raster's own, work is ras itself and the result is already in
    // place.
    if (!ImfOp_detail::SameRas(work, ras))
        ras.convertFrom(work, Irs::DitherNearest);
}

void ImfOp_Filter1x1::filterAlpha_(IrsRas const& alpha) const
{
    if (ImfOp_detail::IsConstantCase(alpha.bufRawConst()->valueCase()))
        return;
    filter_(alpha);
}

void ImfOp_Filter1x1::constrainDst(IrsPixelType&) const {}

double ImfOp_Filter1x1::costPerPixel() const { return 1e-6; }

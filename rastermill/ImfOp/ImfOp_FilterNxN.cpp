/*
 * Filters a tile from a neighbourhood of source pixels, in two runs of tileRun. The first has no
 * suppliers yet and requests the predecessor's pixels for the tile's rectangle grown by halfK__ on
 * each side; the second gets the supplier and filters its raster into the tile. filter brings both
 * rasters to the types constrainDstSrc picks, does alpha before colour, and converts the result
 * back if it worked on a clone.
 */
#include "ImfOp/ImfOp_FilterNxN.h"

#include "ImfCore/ImfRasSupplier.h"
#include "ImfCore/ImfTile.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsRas.h"
#include "ImfOp_Working_.h"

#include <typeinfo>

ImfOp_FilterNxN::ImfOp_FilterNxN() = default;

ImfOp_FilterNxN::ImfOp_FilterNxN(ImfOp_FilterNxN const& o) : ImfLeafNode(o), halfK__(o.halfK__) {}

ImfOp_FilterNxN::~ImfOp_FilterNxN() = default;

int ImfOp_FilterNxN::tileRun(ImfTile& tile, IgcWorkSupplierList__::Iter first, IgcWorkSupplierList__::Iter last)
{
    IgcRect const r = tile.rasRect();
    if (first == last) {
        // An empty request would mean the whole image: an empty tile asks
        // for nothing; nor does a node that has no predecessor to ask.
        if (r.isEmpty() || predStateRaw() == nullptr) {
            tile.ras(tile.rasSpec());
            return 0;
        }
        int const k = halfK__;
        ImfRasSupplierSpec spec;
        // With halfK__ 2, a tile rectangle from (0, 0) to (64, 64) asks for (-2, -2) to (66, 66),
        // so a kernel centred on an edge pixel finds its neighbours.
        spec.area = IgcRectArea(IgcRect(IgcXY(r.mn().x - k, r.mn().y - k), IgcXY(r.mx().x + k, r.mx().y + k)));
        spec.pixelType = renderPixelType().id();
        spec.scale = tile.scale();
        spec.alignedTiles = 0;
        IgcWorkSupplierList list;
        predStateRaw()->getRasSuppliers(list, spec);
        tile.attachSerialList(list);
        return 0;
    }
    if (first->obj_ == nullptr)
        throw std::bad_cast();
    auto const& supplier = dynamic_cast<ImfRasSupplier const&>(*first->obj_);
    IrsRas const src = ImfOp_detail::AsRas(supplier.ras());
    // The raster for overwriting is taken only when filterWritesAll_() holds and the tile has no
    // raster yet; otherwise pixels that filter_ skips must already be there.
    bool const overwrites = filterWritesAll_() && !tile.hasRas();
    IrsRas const& dst = overwrites ? tile.rasToOverwrite(false) : tile.ras(tile.rasSpec());
    try {
        filter(dst, src);
    } catch (...) {
        // A throw can leave such a raster partly written, so rasRefill runs before the exception
        // goes on.
        if (overwrites)
            tile.rasRefill();
        throw;
    }
    return 0;
}

bool ImfOp_FilterNxN::tileNeedsBackground(ImfTile&) const { return false; }

int ImfOp_FilterNxN::scaleHandling_(double scale) const { return scale >= 1.0 ? 0 : 1; }

void ImfOp_FilterNxN::filter(IrsRas const& dst, IrsRas const& src) const
{
    IrsPixelType dt = dst.bufRawConst()->pixelType();
    IrsPixelType st = src.bufRawConst()->pixelType();
    constrainDstSrc(dt, st);
    IrsRas const wsrc = ImfOp_detail::WorkingRas(src, st);
    IrsRas const wdst = ImfOp_detail::WorkingRas(dst, dt);
    IrsBuf const* const db = wdst.bufRawConst();
    if (db->pixelType().group() != Irs::CG_Matte && ImfOp_detail::AlphaIsEnabled(*db) &&
        ImfOp_detail::AlphaIsEnabled(*wsrc.bufRawConst()))
        filterAlpha_(wdst.alphaBuf(), wsrc.alphaBuf());
    filter_(wdst, wsrc);
    if (!ImfOp_detail::SameRas(wdst, dst))
        dst.convertFrom(wdst, Irs::DitherNearest);
}

void ImfOp_FilterNxN::filterAlpha_(IrsRas const& dst, IrsRas const& src) const
{
    // Source and destination are different rasters here, so a constant plane still has to be
    // written to dst before returning.
    if (ImfOp_detail::IsConstantCase(src.bufRawConst()->valueCase())) {
        dst.convertFrom(src, Irs::DitherNearest);
        return;
    }
    filter_(dst, src);
}

void ImfOp_FilterNxN::constrainDstSrc(IrsPixelType&, IrsPixelType&) const {}

double ImfOp_FilterNxN::costPerPixel() const { return 1e-6; }

void ImfOp_FilterNxN::leaveUnchanged_(IrsRas const& dst, IrsRas const& src) const
{
    dst.copyFrom(src);
    warned_.warn(ImfImageState::className(), dst.bufRawConst()->pixelType());
}

void ImfOp_FilterNxN::copyAlpha_(IrsRas const& dstAlpha, IrsRas const& srcAlpha) { dstAlpha.copyFrom(srcAlpha); }

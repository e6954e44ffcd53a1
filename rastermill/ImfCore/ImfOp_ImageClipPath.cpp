#include "ImfCore/ImfOp_ImageClipPath.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcException.h"
#include "Igc/IgcKey.h"
#include "IgcMath/IgcMat3x2.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcRectArea.h"
#include "IgcMath/IgcScanConverter.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfRasSupplier.h"
#include "ImfCore/ImfTile.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsMatte.h"
#include "Irs/IrsRas.h"
#include "IrsOp/IrsDraw.h"

#include <cmath>
#include <cstdint>
#include <typeinfo>
#include <vector>

namespace {

// Rounded outward and held to the coordinate range: a path may reach far
// beyond any image.
int32_t ClampCoord_(double v)
{
    if (!(v > double(INT32_MIN)))
        return INT32_MIN;
    if (!(v < double(INT32_MAX)))
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

IgcPath ClipPathOf_(ImfNode const* n)
{
    if (n == nullptr)
        return IgcPath();
    auto const* item = n->props().bag()->getAs<IgcPath>(IGC_KEY_ID(IgcKey_ImageClipPath));
    return item != nullptr ? item->value : IgcPath();
}

}  // namespace

ImfOp_ImageClipPath::ImfOp_ImageClipPath(IgcPath const& path) : path_(path) {}

ImfOp_ImageClipPath::~ImfOp_ImageClipPath() = default;

ImfOp_ImageClipPath::Ptr ImfOp_ImageClipPath::Create(IgcPath const& path) { return Ptr(new ImfOp_ImageClipPath(path)); }

int ImfOp_ImageClipPath::tileRun(ImfTile& tile, IgcWorkSupplierList__::Iter first, IgcWorkSupplierList__::Iter last)
{
    if (first == last) {
        IgcRect const r = tile.rasRect();
        ImfImageState const* const pred = predStateRaw();
        // An empty area would ask for the whole image; without a
        // predecessor there is nothing to clip. Either way the tile is
        // cleared without suppliers.
        if (r.isEmpty() || pred == nullptr) {
            tile.ras(tile.rasSpec()).clear();
            return 0;
        }
        ImfRasSupplierSpec spec;
        spec.area = IgcRectArea(r);
        spec.scale = tile.scale();
        spec.pixelType = tile.pixelType().id();
        IgcWorkSupplierList list;
        pred->getRasSuppliers(list, spec);
        if (list.begin() == list.end()) {
            // Attaching nothing would run this call again, for ever.
            tile.ras(tile.rasSpec()).clear();
            return 0;
        }
        tile.attachBatchList(list);
        return 0;
    }

    // A supplier of the wrong kind fails the tile before any pixel is
    // written.
    std::vector<IrsRasConst> sources;
    for (auto i = first; i != last; ++i) {
        if (i->obj_ == nullptr)
            throw std::bad_cast();
        sources.push_back(dynamic_cast<ImfRasSupplier const&>(*i->obj_).ras());
    }
    // The tile's store carries an alpha plane: cleared, the pixels outside
    // the path are transparent.
    IrsSpec const spec = tile.rasSpec();
    IrsRas const& ras = tile.ras(spec);
    ras.clear();

    double const scale = tile.scale();
    IgcPath const path = scale == 1.0 ? path_ : path_ * IgcMat3x2(scale, 0.0, 0.0, scale, 0.0, 0.0);
    IgcRect const& r = spec.rect();
    if (!path.boundRect().touches(r))
        return 0;

    IrsRas mask = IrsCreateNormal(IrsSpec(IrsPixelType(Irs::Matte), r, scale), false, false, nullptr);
    IgcScanConverter conv(path);
    conv.antialias = antialias_ ? 1 : 0;
    IrsDraw(mask, conv);

    switch (mask.bufRawConst()->valueCase()) {
    case Irs::Zero:
        return 0;
    case Irs::One:
        for (IrsRasConst const& src : sources)
            IrsMatte(ras, ras, IrsRasConst(), IrsRasConst(), src);
        return 0;
    default:
        break;
    }
    // Full outside the path, empty inside: the matte keeps the cleared
    // pixels where it is full.
    mask.mutateInvertMatte();
    IrsPixelType const pt = ras.bufRawConst()->pixelType();
    // The compositing reads its matte in the tile's sample type: other
    // depths take the inverted matte of their own map.
    if (pt.datatype() != IgcDtBit8Id) {
        IrsRas const m = IrsCreateNormal(IrsSpec(IrsPixelType(IrsPixelType(Irs::MatteInv), pt.map()), r, scale),
                                         false, false, nullptr);
        m.convertFrom(mask, Irs::DitherNearest);
        mask = m;
    }
    for (IrsRasConst const& src : sources)
        IrsMatte(ras, ras, mask, IrsRasConst(), src);
    return 0;
}

bool ImfOp_ImageClipPath::tileNeedsBackground(ImfTile&) const { return false; }

IgcXY ImfOp_ImageClipPath::tileDim_(double) const { return IgcXY(512, 64); }

IgcXY ImfOp_ImageClipPath::tileDim_(IgcPow2 level) const { return tileDim_(level.value()); }

void ImfOp_ImageClipPath::freeze()
{
    IgcFRect const b = path_.boundRect();
    IgcRect const pathRect(IgcXY(ClampCoord_(std::floor(b.mn().x)), ClampCoord_(std::floor(b.mn().y))),
                           IgcXY(ClampCoord_(std::ceil(b.mx().x)), ClampCoord_(std::ceil(b.mx().y))));
    ImfNode const* const pred = predNodeRaw();
    IgcXY const dim = pred != nullptr ? pred->props().dim() : IgcXY(0, 0);
    IgcRect const image(IgcXY(0, 0), dim);

    IgcRectArea area;
    if (!pathRect.isEmpty())
        area |= pathRect;
    if (!image.isEmpty())
        area |= image;
    ImfLeafNode::deltaArea(area);
    props().bag()->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), dim));
    ImfLeafNode::freeze();
}

IgcSmartPointer<ImfNode> ImfOp_ImageClipPath::clone_() const
{
    return IgcSmartPointer<ImfNode>(new ImfOp_ImageClipPath(path_));
}

bool ImfOpViewClipPath(ImfImage* image, bool* antialias)
{
    if (antialias != nullptr)
        *antialias = false;
    if (image == nullptr)
        return false;
    IgcSmartPointer<ImfNode> const n = image->node();
    if (!n || !ImfImage::NodeIsViewClipPathOp(n.get()))
        return false;
    if (auto const* const op = dynamic_cast<ImfOp_ImageClipPath const*>(n.get()); op != nullptr && antialias != nullptr)
        *antialias = op->antialias();
    return true;
}

void ImfOpViewClipPath(ImfImage* image, bool show, bool antialias)
{
    IgcPath const path = image != nullptr ? ClipPathOf_(image->node().get()) : IgcPath();
    if (path.len() == 0)
        return;
    if (show) {
        if (image->nodeIsViewClipPathOp())
            return;
        ImfOp_ImageClipPath::Ptr const op = ImfOp_ImageClipPath::Create(path);
        op->name(ImfImage::ViewClipPathName);
        op->antialias(antialias);
        image->apply(op.get(), nullptr);
    } else if (image->nodeIsViewClipPathOp()) {
        image->removeViewClipPath();
    }
}

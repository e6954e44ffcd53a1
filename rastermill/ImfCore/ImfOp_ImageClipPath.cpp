#include "ImfCore/ImfOp_ImageClipPath.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcException.h"
#include "Igc/IgcKey.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcRectArea.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfImageProps.h"

#include <cmath>
#include <cstdint>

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

int ImfOp_ImageClipPath::tileRun(ImfTile&, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter)
{
    IgcThrow(new IgcEx_Unsupported("Image clip path tiles", IGC_WHERE));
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

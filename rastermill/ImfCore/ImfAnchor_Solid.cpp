#include "ImfCore/ImfAnchor_Solid.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcKey.h"
#include "IgcMath/IgcMathBagItems.h"
#include "ImfCore/ImfTile.h"
#include "Irs/IrsCreate.h"

ImfAnchor_Solid::Ptr ImfAnchor_Solid::Create(IgcRect const& rect, IrsPixelValue const& pv)
{
    return Ptr(new ImfAnchor_Solid(rect, pv));
}

ImfAnchor_Solid::Ptr ImfAnchor_Solid::Create(IgcRect const& rect, IrsPixelType const& t)
{
    return Create(rect, IrsPixelValue(t));
}

ImfAnchor_Solid::ImfAnchor_Solid(IgcRect const& rect, IrsPixelValue const& pv) : pv_(pv)
{
    // Corners given the wrong way round still name the same pixels.
    IgcRect r = rect;
    r.normalize();
    IgcBag* const bag = props().bag();
    bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImagePosition), r.mn()));
    bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), r.mx() - r.mn()));
    bag->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), pv.pixelType()));
}

ImfAnchor_Solid::~ImfAnchor_Solid() = default;

int ImfAnchor_Solid::tileRun(ImfTile& tile, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter)
{
    IrsRas const& r = tile.ras_();
    IrsRas const s = IrsCreateSolid(pv_, r.rect(), 1.0);
    // Primary tiles are in the value's type; a class that renders in another
    // type gets the value converted rather than refused by the raw copy.
    if (r.bufRawConst()->pixelType().id() == pv_.pixelTypeId())
        r.copyFrom(s);
    else
        r.convertFrom(s, Irs::DitherNearest);
    return 0;
}

IgcSmartPointer<ImfNode> ImfAnchor_Solid::clone_() const { return nullptr; }

/*
 * Turns one raster held in memory into an image source. Creation records the raster's place, size
 * and pixel type as image properties and moves the kept raster to the origin. Each tile then
 * receives that raster and is marked done at once, which leaves tileRun nothing to compute, so it
 * throws.
 */
#include "ImfCore/ImfAnchor_SmallRas.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcException.h"
#include "Igc/IgcKey.h"
#include "IgcMath/IgcMathBagItems.h"
#include "ImfCore/ImfImageProps.h"

ImfAnchor_SmallRas::Ptr ImfAnchor_SmallRas::Create(IrsRas const& r)
{
    // The image's pixel type is its buffer's: without one there is no image.
    if (!r.hasBuf())
        Irs::ThrowUnsupported("IrsRas with no underlying buffer", IGC_WHERE);
    return Ptr(new ImfAnchor_SmallRas(r));
}

ImfAnchor_SmallRas::ImfAnchor_SmallRas(IrsRas const& r) : ras__(r)
{
    IgcBag* const bag = props().bag();
    bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImagePosition), r.rect().mn()));
    ras__.pos(IgcXY(0, 0));
    // The maximum corner equals the size only because the raster now starts at (0,0): one covering
    // (10,20)-(110,70) gives position (10,20) and size (100,50).
    bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), ras__.rect().mx()));
    bag->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), ras__.bufRawConst()->pixelType()));
}

ImfAnchor_SmallRas::~ImfAnchor_SmallRas() = default;

int ImfAnchor_SmallRas::tileRun(ImfTile&, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter)
{
    IgcHurl__(IgcWhere::CreateRaw("ImfAnchor_SmallRas", 72));
}

IgcSmartPointer<ImfTile> ImfAnchor_SmallRas::tileCreate_(ImfTileAddr const& a)
{
    IgcSmartPointer<ImfTile_SmallRas> t(new ImfTile_SmallRas(a));
    t->ras(ras__);
    t->preDone();
    return t;
}

int ImfAnchor_SmallRas::scaleHandling_(double scale) const
{
    // Full scale is run, smaller scales are downsampled, larger ones are unavailable.
    if (scale == 1.0)
        return TileRun;
    return scale < 1.0 ? TileDownsample : TileUnavailable;
}

IgcXY ImfAnchor_SmallRas::tileDim_(double scale) const { return props().dim(scale); }

IgcSmartPointer<ImfNode> ImfAnchor_SmallRas::clone_() const { return nullptr; }

ImfTile_SmallRas::ImfTile_SmallRas(ImfTileAddr const& a) : ImfTile(a) {}

ImfTile_SmallRas::~ImfTile_SmallRas() = default;

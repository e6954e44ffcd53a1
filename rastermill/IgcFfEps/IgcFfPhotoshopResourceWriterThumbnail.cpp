// The resource writer's thumbnail: it compresses through the JPEG writer,
// which lies above the format base, so it is built with this upper layer.

#include "IgcFf/IgcFfPhotoshopResourceWriter.h"

#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "IgcMath/IgcMathBagItems.h"
#include "Irs/IrsCreate.h"
#include "JpegFile/IgcFfJpegCompressor.h"

void IgcFfPhotoshopResourceWriter::thumbnail(IrsRas const& ras)
{
    thumbnailRas = ras;
    IgcRect const& r = ras.rect();
    // The samples as RGB, whatever the raster holds; the block still says
    // 24 bits in one plane.
    IrsRas rgb = IrsCreateRaster(IrsSpec(IrsPixelType(Irs::RGB), r, 1.0), nullptr, IgcXY(0, 0));
    rgb.convertFrom(ras, Irs::DitherNearest);
    IgcSmartPointer<IgcBag> bag = IgcBag::Create(nullptr);
    bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), IgcXY(r.width(), r.height())));
    bag->set(new IgcBagItemT_<IrsPixelType>(IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(Irs::RGB)));
    IgcFfJpegCompressor c(IgcSmartPointer<IgcAllocator>(), bag);
    c.writeStrip(rgb);
    thumbnailJpeg = c.buf();
}

/*
 * Takes a private copy of the colour map in a predecessor's bag, and files a map in a node's bag
 * under the same key.
 */
#include "ImfFilter1_Pixels_.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcKey.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfNode.h"
#include "Irs/IrsPixelType.h"

namespace ImfFilter1_detail {

IrsRas RgbColorMapCopy(ImfNode const* pred)
{
    if (pred == nullptr)
        return IrsRas();
    IgcBagItem_ const* const item = pred->props().bag()->get(IGC_KEY_ID(IgcKey_ImageColorMap));
    auto const* const map = item != nullptr ? item->as<IrsRas>() : nullptr;
    if (map == nullptr || !map->value.hasBuf())
        return IrsRas();
    IrsRas const& cm = map->value;
    // The clone's area is in store coordinates, so the offset is added; pos then puts the copy
    // back where the map lies.
    IgcRect const inBuf(cm.rect().mn() + cm.offset(), cm.rect().mx() + cm.offset());
    IrsRas copy(cm.bufRawConst()->clone(IrsSpec(cm.bufRawConst()->pixelType(), inBuf, 1.0)));
    copy.pos(cm.rect().mn());
    // Converts the clone, so the predecessor's own map keeps its type.
    copy.matchPixelTypeInPlace(IrsPixelType(Irs::RGB), nullptr, nullptr);
    return copy;
}

void SetColorMap(ImfNode& node, IrsRas const& map)
{
    node.props().bag()->set(new IgcBagItem_IrsRas(IGC_KEY_ID(IgcKey_ImageColorMap), map));
}

}  // namespace ImfFilter1_detail

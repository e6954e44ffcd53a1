// The tile function of a layer-state list: the first run asks each layer's
// state for the pixels under the tile, the second composites them.

#include "ImfView/ImfLayerStateList.h"

#include "ImfCore/ImfCore.h"

int ImfLayerStateList__::tileRun(ImfTile&, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter)
{
    ImfCore::ThrowLogicError("layer compositing not yet available", IGC_WHERE);
    return 0;
}

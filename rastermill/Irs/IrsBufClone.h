#pragma once
// The step every store's clone shares: this store's pixels of the spec's
// rectangle converted into the clone, whose pixel (0,0) shows the rectangle's
// minimum corner. The source must already be owned by a counted pointer.

#include "Irs/IrsRas.h"

namespace IrsClone_detail {

inline void ConvertInto(IrsBuf const& src, IgcSmartPointer<IrsBuf> const& clone, IrsSpec const& spec)
{
    IrsRas dst(clone);
    dst.pos(spec.rect().mn());
    dst.convertFrom(IrsRasConst(&src), Irs::DitherNearest);
}

}  // namespace IrsClone_detail

#pragma once
// The working raster of the filter bases: the raster itself when the
// working type is its own, else a clone of its buffer converted to the
// working type (nearest value), placed at the raster's rectangle with its
// scale. Internal to the module.

#include "Irs/IrsBuf.h"
#include "Irs/IrsPixelType.h"
#include "Irs/IrsRas.h"

namespace ImfOp_detail {

IrsRas WorkingRas(IrsRas const& ras, IrsPixelType type);

// A writable handle on a read handle's buffer, rectangle, offset and scale,
// for routines that take IrsRas and only read it.
IrsRas AsRas(IrsRasConst const& r);

// Whether two handles are one raster: buffer, rectangle, offset and scale.
inline bool SameRas(IrsRasConst const& a, IrsRasConst const& b)
{
    return a.bufRawConst() == b.bufRawConst() && a.rect() == b.rect() && a.offset() == b.offset() &&
           a.scale() == b.scale();
}

// Whether the store's alpha is enabled: an indexed store says so but has no
// plane to give (asking for it is refused), so it has none here.
inline bool AlphaIsEnabled(IrsBuf const& b) { return b.alphaEnabled() && !b.isIndexed(); }

// Whether a plane's values are one constant: nothing to filter in it.
inline bool IsConstantCase(Irs::ValueCase c) { return c == Irs::Solid || c == Irs::Zero || c == Irs::One; }

}  // namespace ImfOp_detail

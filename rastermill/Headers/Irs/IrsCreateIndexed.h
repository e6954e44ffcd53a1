#pragma once
// The factory of indexed rasters: a new indexed store of the spec over the
// given colour map, as a writable handle placed at the spec's rectangle
// (offset its minimum corner negated) with the spec's scale value. The map
// must be a handle on the whole of its store, one row of 1 to 2^depth
// entries; it is shared, not copied. Nothing is filled.

#include "Igc/IgcBufBase.h"
#include "Irs/IrsRas.h"
#include "Irs/IrsSpec.h"

IrsRas IrsCreateIndexed(IrsSpec const& spec, IrsRasConst const& cmap, IgcSmartPointer<IgcAllocator> allocator);

#pragma once
// Blend of two rasters of one pixel type and rectangle by a fraction t in
// [0, 1]: t = 0 gives first, t = 1 second. Integer samples move by the
// rounded share of their difference (halves towards the lower), so no
// result leaves the range of its two inputs.

#include "Irs/IrsRas.h"

void IrsLerp(IrsRas& dst, IrsRasConst& first, double t, IrsRasConst& second);

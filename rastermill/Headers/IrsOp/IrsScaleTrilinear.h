#pragma once
// A raster at a scale between two neighbouring power-of-two levels: both
// levels resampled bilinearly to the wanted scale, then blended linearly by
// where that scale lies between them.

#include "Irs/IrsRas.h"

// dst's scale sd must lie in [coarse's, fine's], and coarse's scale must be
// exactly half of fine's; the three rasters share one pixel type, not an
// indexed one (otherwise IgcEx_Unsupported "IrsScaleTrilinear bad params").
// Each level must cover the source rect the bilinear resampling of dst's
// rect reads (IrsOpAffinePreimageBounds), else "IrsScaleTrilinear bad source
// rects". Only dst's pixels are written, and only by the final blend.
void IrsScaleTrilinear(IrsRas& dst, IrsRasConst const& fine, IrsRasConst const& coarse);

#pragma once
// Scaling the whole of a source raster onto the whole of a destination of
// any size; only the two sizes count, not where the rects lie.
// - fast: point sampling with integer line stepping; destination index i of
//   D takes source index ceil(i * (S - 1) / (D - 1) - 1/2), so the end
//   pixels meet the end pixels; every data type but float and complex.
// - accurate: separable Lanczos2 in doubles, rows then columns, each output
//   i at source position i * S / D (no half-pixel shift), rounded back to 8
//   or 16 bits. Only Normal8 and Normal16 samples are filtered; other maps
//   (packed, DS228, indexes, doubles) take the fast path instead.
// The alpha is scaled like colour when the destination has alpha and the
// source's varies; a constant source alpha is filled. An empty rect on
// either side does nothing.

#include "Irs/IrsRas.h"

void IrsScale(IrsRas& dst, IrsRasConst const& src, bool fast);
void IrsScale(IrsRas& dst, IrsRas const& src, bool fast);

// The two paths, on handles already moved to their origins. Each does
// nothing for an empty rect and refuses (IgcEx_LogicError) a source of
// another data type or component count before writing.
void IrsScale_Fast(IrsRas& dst, IrsRasConst const& src, bool scaleAlpha);
void IrsScale_Accurate(IrsRas& dst, IrsRasConst const& src, bool scaleAlpha);

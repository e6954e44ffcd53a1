#pragma once
// Raw debug raster files: headerless packed samples in files named
// "<base>_<width>x<height>_<pixel type>.raw" (IrsRasConst::dump and load).

#include "IgcMath/IgcXY.h"
#include "Irs/IrsPixelType.h"

// Whether name has the raw form; then the size and the pixel type are
// stored through the pointers that are not null. The name is not changed.
bool IrsIsRawFileName(char const* name, IgcXY* size, IrsPixelType* type);

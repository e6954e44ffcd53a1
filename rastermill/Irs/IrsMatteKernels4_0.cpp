// Part 0 of the alpha-only matte kernels on 4-bit samples, two to a byte.

#include "IrsMatteKernelPart.h"

namespace IrsMatteKernel {

template struct Parts<Sample4, false, 0>;

}  // namespace IrsMatteKernel

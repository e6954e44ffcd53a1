// Part 3 of the alpha-only matte kernels on 4-bit samples, two to a byte.

#include "IrsMatteKernelPart.h"

namespace IrsMatteKernel {

template struct Parts<Sample4, false, 3>;

}  // namespace IrsMatteKernel

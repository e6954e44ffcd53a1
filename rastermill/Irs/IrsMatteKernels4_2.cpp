// Part 2 of the alpha-only matte kernels on 4-bit samples, two to a byte.

#include "IrsMatteKernelPart.h"

namespace IrsMatteKernel {

template struct Parts<Sample4, false, 2>;

}  // namespace IrsMatteKernel

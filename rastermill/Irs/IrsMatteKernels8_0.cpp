// Part 0 of the alpha-only matte kernels on 8-bit samples.

#include "IrsMatteKernelPart.h"

namespace IrsMatteKernel {

template struct Parts<Sample8, false, 0>;

}  // namespace IrsMatteKernel

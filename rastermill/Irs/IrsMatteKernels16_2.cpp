// Part 2 of the alpha-only matte kernels on 16-bit samples.

#include "IrsMatteKernelPart.h"

namespace IrsMatteKernel {

template struct Parts<Sample16, false, 2>;

}  // namespace IrsMatteKernel

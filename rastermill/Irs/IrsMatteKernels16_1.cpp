// Part 1 of the alpha-only matte kernels on 16-bit samples.

#include "IrsMatteKernelPart.h"

namespace IrsMatteKernel {

template struct Parts<Sample16, false, 1>;

}  // namespace IrsMatteKernel

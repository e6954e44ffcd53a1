// Part 2 of the alpha-only matte kernels on 2-bit samples, four to a byte.

#include "IrsMatteKernelPart.h"

namespace IrsMatteKernel {

template struct Parts<Sample2, false, 2>;

}  // namespace IrsMatteKernel

// Part 3 of the alpha-only matte kernels on 2-bit samples, four to a byte.

#include "IrsMatteKernelPart.h"

namespace IrsMatteKernel {

template struct Parts<Sample2, false, 3>;

}  // namespace IrsMatteKernel

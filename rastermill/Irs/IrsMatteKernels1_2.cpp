// Part 2 of the alpha-only matte kernels on 1-bit samples, eight to a byte.

#include "IrsMatteKernelPart.h"

namespace IrsMatteKernel {

template struct Parts<Sample1, false, 2>;

}  // namespace IrsMatteKernel

// Part 0 of the colour matte kernels on 8-bit samples.

#include "IrsMatteKernelPart.h"

namespace IrsMatteKernel {

template struct Parts<Sample8, true, 0>;

}  // namespace IrsMatteKernel

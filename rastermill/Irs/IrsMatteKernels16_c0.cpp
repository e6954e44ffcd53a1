// Part 0 of the colour matte kernels on 16-bit samples.

#include "IrsMatteKernelPart.h"

namespace IrsMatteKernel {

template struct Parts<Sample16, true, 0>;

}  // namespace IrsMatteKernel

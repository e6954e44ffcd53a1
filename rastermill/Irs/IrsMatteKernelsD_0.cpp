// Part 0 of the alpha-only matte kernels on double samples.

#include "IrsMatteKernelPart.h"

namespace IrsMatteKernel {

template struct Parts<SampleD, false, 0>;

}  // namespace IrsMatteKernel

// Part 2 of the alpha-only matte kernels on double samples.

#include "IrsMatteKernelPart.h"

namespace IrsMatteKernel {

template struct Parts<SampleD, false, 2>;

}  // namespace IrsMatteKernel

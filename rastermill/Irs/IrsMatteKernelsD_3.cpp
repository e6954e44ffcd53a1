// Part 3 of the alpha-only matte kernels on double samples.

#include "IrsMatteKernelPart.h"

namespace IrsMatteKernel {

template struct Parts<SampleD, false, 3>;

}  // namespace IrsMatteKernel

// Part 1 of the alpha-only matte kernels on double samples.

#include "IrsMatteKernelPart.h"

namespace IrsMatteKernel {

template struct Parts<SampleD, false, 1>;

}  // namespace IrsMatteKernel

// The colour matte kernels on double samples: all parts in one
// unit, as they build quickly.

#include "IrsMatteKernelPart.h"

namespace IrsMatteKernel {

template struct Parts<SampleD, true, 0>;
template struct Parts<SampleD, true, 1>;
template struct Parts<SampleD, true, 2>;

}  // namespace IrsMatteKernel

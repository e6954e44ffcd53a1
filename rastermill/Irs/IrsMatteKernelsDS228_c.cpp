// The colour matte kernels on DS228 colour samples: all parts in one
// unit, as they build quickly.

#include "IrsMatteKernelPart.h"

namespace IrsMatteKernel {

template struct Parts<SampleDS228, true, 0>;
template struct Parts<SampleDS228, true, 1>;
template struct Parts<SampleDS228, true, 2>;

}  // namespace IrsMatteKernel

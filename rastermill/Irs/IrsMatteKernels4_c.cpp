// The colour matte kernels on 4-bit samples, two to a byte: all parts in one
// unit, as they build quickly.

#include "IrsMatteKernelPart.h"

namespace IrsMatteKernel {

template struct Parts<Sample4, true, 0>;
template struct Parts<Sample4, true, 1>;
template struct Parts<Sample4, true, 2>;

}  // namespace IrsMatteKernel

// The colour matte kernels on 2-bit samples, four to a byte: all parts in one
// unit, as they build quickly.

#include "IrsMatteKernelPart.h"

namespace IrsMatteKernel {

template struct Parts<Sample2, true, 0>;
template struct Parts<Sample2, true, 1>;
template struct Parts<Sample2, true, 2>;

}  // namespace IrsMatteKernel

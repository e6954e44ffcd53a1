// The colour matte kernels on 1-bit samples, eight to a byte: all parts in one
// unit, as they build quickly.

#include "IrsMatteKernelPart.h"

namespace IrsMatteKernel {

template struct Parts<Sample1, true, 0>;
template struct Parts<Sample1, true, 1>;
template struct Parts<Sample1, true, 2>;

}  // namespace IrsMatteKernel

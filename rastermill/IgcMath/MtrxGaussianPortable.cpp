// GaussianIIR's blur for any processor.

#include "MtrxGaussianSweep.h"

namespace MtrxGaussian_detail {

// Nothing here is specific to a processor: the shared sweeps are instantiated for whatever
// instruction set this unit is compiled for.
template <class T>
void BlurPortable(T const* src, T* dst, Job const& job)
{
    Blur<T>(src, dst, job);
}

template void BlurPortable<unsigned char>(unsigned char const*, unsigned char*, Job const&);
template void BlurPortable<unsigned short>(unsigned short const*, unsigned short*, Job const&);

}  // namespace MtrxGaussian_detail

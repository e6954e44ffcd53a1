// GaussianIIR's blur with AVX2 and FMA, chosen at run time where the
// processor has both.

#include "MtrxGaussianSweep.h"

#if defined(__x86_64__) && defined(__GNUC__)
namespace MtrxGaussian_detail {

template <class T>
void BlurAvx2(T const* src, T* dst, Job const& job)
{
    Blur<T>(src, dst, job);
}

template void BlurAvx2<unsigned char>(unsigned char const*, unsigned char*, Job const&);
template void BlurAvx2<unsigned short>(unsigned short const*, unsigned short*, Job const&);

}  // namespace MtrxGaussian_detail
#endif

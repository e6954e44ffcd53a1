#pragma once
// GaussianIIR's blur, compiled in two units of its own: once for any
// processor and once with AVX2 and FMA (where std::fma is one instruction and
// the lane loops run four doubles wide).

#include <cstdint>

namespace MtrxGaussian_detail {

// One direction's coefficients, with what the recursion derives from them.
struct Direction {
    double n[5];
    double d[5];
    double nb[5];  // n[l] - b[l], rounded before its fused multiply-add
    double c0;     // -(d[0] * y(j)) with y(j) still 0
};


struct Job {
    int64_t width, height, channels, margin;
    double largest;
    Direction cz, ac;
};


// Blurs job's block from src into dst: down the columns, then along the rows.
template <class T>
__attribute__((flatten)) void BlurPortable(T const* src, T* dst, Job const& job);

#if defined(__x86_64__) && defined(__GNUC__)
// The same code for processors with AVX2 and FMA only.
template <class T>
__attribute__((target("avx2,fma"), flatten)) void BlurAvx2(T const* src, T* dst, Job const& job);
#endif

}  // namespace MtrxGaussian_detail

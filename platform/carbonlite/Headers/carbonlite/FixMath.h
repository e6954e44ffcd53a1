// 16.16 fixed-point arithmetic. Results round to nearest, ties away from
// zero; overflow and division by zero saturate to 0x7FFFFFFF or 0x80000000
// by the sign of the exact result (a zero dividend counts as positive).
#pragma once

#include "carbonlite/MacTypes.h"

constexpr Fixed fixed1 = 0x00010000;

CL_API Fixed FixMul(Fixed a, Fixed b);
CL_API Fixed FixDiv(Fixed a, Fixed b);
CL_API Fixed FixRatio(int16_t numer, int16_t denom);
CL_API int16_t FixRound(Fixed x);  // saturates to the 16-bit range
CL_API int32_t Fix2Long(Fixed x);
CL_API Fixed Long2Fix(int32_t x);
CL_API double Fix2X(Fixed x);
CL_API Fixed X2Fix(double x);  // NaN gives 0

#pragma once
// The truncating double-to-int conversion of the effects. C++ leaves a
// conversion outside the int range undefined; here it saturates: beyond the
// range it gives INT_MAX or INT_MIN, and NaN gives INT_MIN (what the original
// platform's conversion instruction gave).

#include <climits>

constexpr int ImfOp_SaturateToInt(double d) noexcept
{
    // The negated test catches NaN.
    if (!(d > -2147483649.0))
        return INT_MIN;
    if (d >= 2147483648.0)
        return INT_MAX;
    return static_cast<int>(d);
}

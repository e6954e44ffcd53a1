#include "IgcMath/IgcDda.h"

#include "Igc/IgcException.h"

#include <cstdint>

void IgcDda::init(int a, int b, int n)
{
    if (n < 0)
        throw static_cast<IgcException*>(new IgcEx_LogicError("IgcDda::init with a negative step count", IGC_WHERE));
    if (n == 0) {
        *this = IgcDda();
        value = a;
        return;
    }
    // The range of two ints needs 33 bits. While stepping the error term stays
    // strictly between -2n and 2n, so n up to 2^30 keeps every sum in range.
    int64_t const d = int64_t{b} - a;
    int64_t const m = d < 0 ? -d : d;
    int64_t const q = m / n;
    int64_t const r = m % n;
    if (q + 1 > INT32_MAX || n > (int64_t{1} << 30))
        throw static_cast<IgcException*>(new IgcEx_Overflow(IGC_WHERE));

    error = static_cast<int32_t>(2 * r - n);
    errorIncShort = static_cast<int32_t>(2 * r);
    errorIncLong = static_cast<int32_t>(2 * r - 2 * int64_t{n});
    value = a;
    stepShort = static_cast<int32_t>(d < 0 ? -q : q);
    stepLong = static_cast<int32_t>(d < 0 ? -q - 1 : q + 1);
}

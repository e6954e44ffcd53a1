#pragma once
// An integer line stepper: walks from a to b in n steps, spreading the
// remainder of the range over the steps evenly (Bresenham). Used to build
// look-up tables and to walk pixel grids when scaling; callers may step it
// through the fields themselves or with step().

#include <cstdint>

class IgcDda {
public:
    // From a to b in n steps; n = 0 stays at a. A negative n throws
    // IgcEx_LogicError, and a walk whose steps or error increments do not fit
    // in 32 bits (a range of about 2^31 or more, n above 2^30) IgcEx_Overflow.
    void init(int a, int b, int n);

    // Returns the current value, then advances one step. After n steps the
    // value is exactly b. Reading all n + 1 values advances once past b; that
    // advance wraps (at the ends of the int range) rather than overflowing.
    int step() noexcept
    {
        int const v = value;
        if (error > 0) {
            error += errorIncLong;
            value = Advance(value, stepLong);
        } else {
            error += errorIncShort;
            value = Advance(value, stepShort);
        }
        return v;
    }

    int32_t error = 0;
    int32_t errorIncShort = 0;
    int32_t errorIncLong = 0;
    int32_t value = 0;
    int32_t stepShort = 0;
    int32_t stepLong = 0;

private:
    static int32_t Advance(int32_t v, int32_t by) noexcept
    {
        return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(by));
    }
};

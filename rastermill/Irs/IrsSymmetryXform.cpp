#include "Irs/IrsSymmetryXform.h"

#include <cstdint>

IgcRect IrsSymmetryXform(IgcRect const& rect, IgcMat3x2 const& m)
{
    IgcFRect const b = IgcXformBounds(IgcFRect(rect), m);
    // A translation can carry a bound past 32 bits: that is an overflow, not
    // a wrapped rectangle.
    auto const whole = [](double v) { return IgcMath_detail::NarrowWhole(IgcFXY::round(v)); };
    IgcXY const lo(whole(b.mn().x), whole(b.mn().y));
    IgcXY const hi(whole(b.mx().x), whole(b.mx().y));
    return IgcRect(lo, hi);
}

/*
 * Works out how many extra pixels a neighbourhood effect needs around its area, and turns down
 * parameters outside the supported range. The margin functions test a radius before converting it
 * to int, and a refused radius or distance ends in an ImfOpEx_Unsupported that names the caller's
 * class.
 */
#include "ImfFilter1/ImfFilter1_Family.h"

#include "IgcMath/MtrxGaussian.h"
#include "ImfCore/ImfException.h"
#include "ImfOp/ImfOp_TypeRule.h"

#include <cmath>
#include <cstdint>
#include <locale>
#include <sstream>
#include <string>

namespace {

[[noreturn]] void RefuseRadius(char const* cls, double radius)
{
    std::ostringstream os;
    // Keeps a global locale from changing the number's decimal point or grouping its digits.
    os.imbue(std::locale::classic());
    os << cls << ": radius " << radius << " not supported.";
    IgcThrow(new ImfOpEx_Unsupported(os.str().c_str(), IGC_WHERE));
}

}  // namespace

int ImfFilter1Family::GaussianMargin(char const* cls, double radius)
{
    // 2^24 is reached near r = 5e6; the test keeps the int conversion defined.
    if (!std::isfinite(radius) || std::fabs(radius) > 6.0e6)
        RefuseRadius(cls, radius);
    // Radius 10 gives 33, made even as 34, so the margin is 98.
    int k = int(std::sqrt(11.08252 * radius * radius));
    if (k % 2 != 0)
        ++k;
    int const m = k + (radius > 120.0 ? 96 : 64);
    if (m > MaxMargin)
        RefuseRadius(cls, radius);
    return m;
}

void ImfFilter1Family::RefuseGaussianSigma(char const* cls, double radius)
{
    if (radius > GaussianIIRSigmaLimit)
        RefuseRadius(cls, radius);
}

int ImfFilter1Family::UnsharpMargin(char const* cls, double radius)
{
    // Half of MaxMargin, because the result is doubled: radius 2.3 rounds up to 3 and gives 6.
    if (!std::isfinite(radius) || radius > double(MaxMargin / 2))
        RefuseRadius(cls, radius);
    return radius <= 0.0 ? 0 : 2 * int(std::ceil(radius));
}

int ImfFilter1Family::EmbossMarginFor(char const* cls, int distance)
{
    // Widened before the negation, since -INT_MIN does not fit an int.
    int64_t const d = distance < 0 ? -int64_t(distance) : int64_t(distance);
    if (d > MaxMargin) {
        std::ostringstream os;
        os.imbue(std::locale::classic());
        os << cls << ": distance " << distance << " not supported.";
        IgcThrow(new ImfOpEx_Unsupported(os.str().c_str(), IGC_WHERE));
    }
    return d > EmbossMargin ? int(d) : EmbossMargin;
}

void ImfFilter1Family::RefuseIndexed(ImfNode const& op) { ImfOp_CheckPredType(op, nullptr, ImfOpIndexed::Refused); }

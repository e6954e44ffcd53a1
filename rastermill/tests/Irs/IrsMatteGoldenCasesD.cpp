// Worked values of the matte kernels on double samples.

#include "IrsMatteGoldenCases.h"

#include <cmath>

namespace IrsMatteGolden {

namespace {
double const kMinus0 = -0.0;
}  // namespace

// Columns run a, m1, m2, b, ba, expected, unlike the integer rows, where ba precedes a.
std::vector<DoubleCase> DoubleCases()
{
    // Several values are rounding residue: the first row is 0 in exact arithmetic but stores
    // 2^-55. Nothing is clamped, so a = 2 under an inverted destination gives -1. With dRI_aRI and
    // m1 = 1, a = 2^-60 must survive; forming 1 - a would round to 1 and lose it.
    return {
        {"IrsM__dRI_aR_m0_bR_baR_D", 0.1, 0, 0, 1, 1, std::ldexp(1.0, -55)},
        {"IrsM__dR_a1_mR_b1_ba1_D", 0, 0.1, 0, 0, 0, 0.9999999999999999},
        {"IrsM__dR_a1_mR_b0_ba1_D", 0, 0.1, 0, 0, 0, 0.09999999999999998},
        {"IrsM__dR_a0_mRI_b1_ba1_D", 0, kMinus0, 0, 0, 0, 0.0},
        {"IrsM__dR_a0_mR_b0_ba1_D", 0, 0.3, 0, 0, 0, 0.0},
        {"IrsM__dR_aR_mR_b0_ba1_D", kMinus0, 2, 0, 0, 0, 0.0},
        {"IrsM__dR_aRI_m0_bR_baR_D", 0.5, 0, 0, 2, 1, 2.0},
        {"IrsM__dRI_aR_mR_bR_baR_D", 0.25, 0.5, 0, 0.5, 0.5, 0.5625},
        {"IrsM__dR_aR_mR_bR_baR_D", 0.25, 0.5, 0, 0.5, 0.5, 0.4375},
        {"IrsM__dR_aR_m0_bR_baR_D", 0.25, 0, 0, 0.5, 0.5, 0.625},
        {"IrsM__dR_aR_m0_bR_baRI_D", 0.25, 0, 0, 0.5, 0.5, 0.625},
        {"IrsM__dR_aR_m0_bR_baRI_D", 0.5, 0, 0, 0.2, 0.6, 0.49999999999999994},
        {"IrsM__dR_aR_m0_bR_baR_D", 0.5, 0, 0, 0.2, 0.4, 0.49999999999999994},
        {"IrsM__dRI_aR_m0_bR_baR_D", 2, 0, 0, 0, 0, -1.0},
        {"IrsM__dRI_aRI_mR_bR_baR_D", std::ldexp(1.0, -60), 1, 0, 0.3, 0.7, std::ldexp(1.0, -60)},
        {"IrsM__dR_aR_mR_bR_ba1_D", 0.7, 0, 0, 0.1, 0, 0.09999999999999998},
        {"IrsM__dR_a1_mRI_b1_ba1_D", 0, 0.1, 0, 0, 0, 1.0},
        {"IrsM__dR_a1_mRI_b1_ba1_D", 0, 0.001, 0, 0, 0, 0.9999999999999999},
        {"IrsM__dRI_a1_mRI_b1_ba1_D", 0, 0.1, 0, 0, 0, 0.0},
        {"IrsM__dRI_a1_mRI_b1_ba1_D", 0, 0.001, 0, 0, 0, 0.0},
        {"IrsM__dR_a0_mRR_b1_ba1_D", 0, 0.5, 0.5, 0, 0, 0.25},
        {"IrsM__dR_a1_mR_bR_baR_D", 0, 0, 0, 1, 0.5, 1.5},
        {"IrsM__dRI_a1_mR_bR_baR_D", 0, 0, 0, 1, 0.5, -0.5},
        // The constant 0 that a = 1 leaves an inverted destination is still
        // added, as on a plain destination: a -0 weight gives +0.
        {"IrsM__dRI_a1_mRI_b0_ba1_D", 0, kMinus0, 0, 0, 0, 0.0},
    };
}

}  // namespace IrsMatteGolden

// Worked values of the matte kernels on two-bit samples.

#include "IrsMatteGoldenCases.h"

namespace IrsMatteGolden {

// Supplies the two-bit rows, whose few possible operands let small groups of rows cover a whole
// line of the product table. They join the other depths in IntCases(), and the kernel test places
// each pixel at bit offsets 0, 2, 4 and 6. Rows with several components are colour members, where
// one matte and one ba serve all the components of a and b.
std::vector<IntCase> IntCases2()
{
    // Each product is rounded before the next uses it. For dR_aR_mRR_bR_baR with m1 = 1, m2 = 2,
    // ba = 3, the complements 2 and 1 multiply to w = 1, and ba*w is 1. For a = 2, b = 1, a loses
    // 2*1 -> 1 and b*w is 0, which leaves 1. The four dR_aR_mR_b0_ba1 rows with m1 = 2 step a
    // through 0 to 3 and give 0, 1, 1, 2, the table's line for a factor of 2.
    return {
        // Two bits: products from the table (i*j + 1) div 3, sums modulo 4.
        {"IrsM__dRI_aR_m0_bR_baR_2", 0, 0, 2, {2}, {1}, {1}},
        {"IrsM__dRI_aR_m0_bR_baR_2", 0, 0, 0, {3}, {3}, {1}},
        {"IrsM__dRI_aR_mR_bR_baR_2", 0, 0, 3, {0}, {2}, {1}},
        {"IrsM__dRI_aR_mR_bR_baR_2", 0, 0, 3, {3}, {2}, {1}},
        {"IrsM__dRI_aR_mR_bR_baR_2", 3, 0, 3, {1}, {2}, {2}},
        {"IrsM__dR_aR_m0_bR_baR_2", 0, 0, 2, {0}, {3}, {3}},
        {"IrsM__dR_aR_m0_bR_baRI_2", 0, 0, 1, {0}, {3}, {3}},
        {"IrsM__dR_aR_m0_bR_baR_2", 0, 0, 2, {2}, {1}, {2}},
        {"IrsM__dR_aR_mRR_bR_baR_2", 1, 2, 3, {0, 1, 2}, {3, 2, 1}, {1, 2, 1}},
        {"IrsM__dRI_a0_mRR_bRI_ba1_2", 1, 2, 0, {0}, {1}, {2}},
        {"IrsM__dRI_a0_mR_bR_ba1_2", 2, 0, 0, {0}, {2}, {2}},
        {"IrsM__dR_aRI_mRIRI_bR_baR_2", 3, 2, 2, {2}, {0}, {1}},
        {"IrsM__dR_aR_mR_bR_baR_2", 1, 0, 3, {0, 1, 3}, {3, 1, 2}, {2, 1, 2}},
        {"IrsM__dR_a1_m0_bR_baR_2", 0, 0, 0, {0}, {1}, {0}},
        {"IrsM__dRI_a1_m0_bR_baR_2", 0, 0, 0, {0}, {1}, {3}},
        {"IrsM__dR_a1_m0_bR_baR_2", 0, 0, 0, {0}, {3}, {2}},
        {"IrsM__dR_a1_m0_bR_baR_2", 0, 0, 2, {0}, {1}, {2}},
        {"IrsM__dR_a1_m0_bR_baR_2", 0, 0, 2, {0}, {2}, {3}},
        {"IrsM__dR_a1_m0_bR_baR_2", 0, 0, 3, {0}, {0}, {0}},
        {"IrsM__dR_a1_mR_bR_baR_2", 0, 0, 1, {0}, {3}, {1}},
        {"IrsM__dR_a1_mRIRI_bRI_baRI_2", 3, 3, 2, {0}, {0}, {1}},
        {"IrsM__dR_a0_mRIRI_b1_ba1_2", 1, 1, 0, {0}, {0}, {0}},
        {"IrsM__dR_a0_mRIRI_b1_ba1_2", 2, 2, 0, {0}, {0}, {1}},
        {"IrsM__dR_a0_mRIRI_b1_ba1_2", 3, 2, 0, {0}, {0}, {2}},
        {"IrsM__dR_a1_mR_bR_ba1_2", 1, 0, 0, {0}, {3}, {3}},
        {"IrsM__dR_a1_mR_bR_ba1_2", 2, 0, 0, {0}, {1}, {2}},
        {"IrsM__dR_a1_mRR_b0_ba1_2", 1, 1, 0, {0}, {0}, {2}},
        {"IrsM__dR_aR_mR_bRI_baRI_2", 1, 0, 1, {1}, {3}, {1}},
        {"IrsM__dR_aR_mR_bRI_baRI_2", 1, 0, 2, {2}, {3}, {1}},
        {"IrsM__dR_aRI_m0_bR_baR_2", 0, 0, 0, {0}, {3}, {2}},
        {"IrsM__dR_aRI_m0_bR_baR_2", 0, 0, 2, {1}, {1}, {2}},
        {"IrsM__dR_aRI_m0_bRI_baRI_2", 0, 0, 3, {0}, {0}, {2}},
        {"IrsM__dR_aR_m0_bRI_baRI_2", 0, 0, 0, {2}, {0}, {3}},
        {"IrsM__dR_aR_m0_bRI_baRI_2", 0, 0, 1, {2}, {1}, {3}},
        {"IrsM__dR_aR_mR_b0_ba1_2", 2, 0, 0, {0}, {0}, {0}},
        {"IrsM__dR_aR_mR_b0_ba1_2", 2, 0, 0, {1}, {0}, {1}},
        {"IrsM__dR_aR_mR_b0_ba1_2", 2, 0, 0, {2}, {0}, {1}},
        {"IrsM__dR_aR_mR_b0_ba1_2", 2, 0, 0, {3}, {0}, {2}},
        {"IrsM__dR_aRI_mRRI_bRI_baRI_2", 0, 2, 0, {1}, {1}, {2}},
        {"IrsM__dR_aR_mRIRI_bRI_baRI_2", 3, 3, 3, {3}, {0}, {2}},
        {"IrsM__dR_aRI_mRI_bR_baR_2", 3, 0, 1, {1}, {3}, {0}},
        {"IrsM__dR_aRI_mRI_bR_baR_2", 3, 0, 3, {1}, {2}, {2}},
    };
}

}  // namespace IrsMatteGolden

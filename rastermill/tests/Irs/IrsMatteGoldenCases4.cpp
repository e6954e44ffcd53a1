// Worked values of the matte kernels on four-bit samples.

#include "IrsMatteGoldenCases.h"

namespace IrsMatteGolden {

// Supplies the four-bit rows, where rounding is coarse enough that the order of the products and
// the choice of the complemented matte change the stored value. The kernel test runs each one at
// bit offsets 0 and 4, so a sample is tried in both halves of a byte. Expected values are the
// wrapped four-bit results, not clamped ones.
std::vector<IntCase> IntCases4()
{
    // For mRRI the weight of b is (15 - m1) * m2, so the mattes cannot be swapped: in
    // dRI_a0_mRRI_bR_ba1 with b = 8, mattes 3 and 5 give 12*5 -> 4, 8*4 -> 2 and store 13, while 5
    // and 3 give 2, then 1, and store 14. Separate rounding can also carry a sum past the top. In
    // dR_a1_mRIRI_bRI_baRI with 2, 4, 9 and b = 5, w is 2*4 -> 1, ba is 6 and 6*1 -> 0, b is 10
    // and 10*1 -> 1, so 15 - 0 + 1 wraps to 0.
    return {
        // Four bits: products from the table (i*j + 7) div 15, sums modulo 16.
        {"IrsM__dRI_a0_mRRI_bR_ba1_4", 3, 5, 0, {0}, {8}, {13}},
        {"IrsM__dRI_a0_mRRI_bR_ba1_4", 5, 3, 0, {0}, {8}, {14}},
        {"IrsM__dRI_a0_mR_bR_ba1_4", 1, 0, 0, {0}, {8}, {8}},
        {"IrsM__dRI_a0_mR_bR_ba1_4", 0, 0, 0, {0}, {15}, {0}},
        {"IrsM__dRI_a0_mR_bR_ba1_4", 15, 0, 0, {0}, {9}, {15}},
        {"IrsM__dR_aRI_mRIRI_bR_baR_4", 10, 12, 9, {3}, {4}, {10}},
        {"IrsM__dRI_a1_mRR_bR_baR_4", 3, 5, 9, {0}, {4}, {3}},
        {"IrsM__dR_aRI_mRIRI_b1_ba1_4", 6, 9, 0, {4}, {0}, {12}},
        {"IrsM__dRI_a1_m0_bR_baR_4", 0, 0, 0, {0}, {15}, {1}},
        {"IrsM__dR_aRI_mRIRI_bR_baR_4", 15, 15, 0, {0}, {15}, {14}},
        {"IrsM__dR_aR_mR_bR_baR_4", 0, 0, 0, {15}, {15}, {14}},
        {"IrsM__dRI_aR_mR_bR_baR_4", 0, 0, 0, {15}, {15}, {1}},
        {"IrsM__dRI_aR_m0_bR_baR_4", 0, 0, 7, {0}, {6}, {9}},
        {"IrsM__dRI_aR_m0_bR_baR_4", 0, 0, 11, {15}, {11}, {0}},
        // b is not weighted by ba: b + a - ba*a = 6 + 10 - 3.
        {"IrsM__dR_aR_m0_bR_baR_4", 0, 0, 5, {10}, {6}, {13}},
        {"IrsM__dR_aR_m0_bR_baRI_4", 0, 0, 0, {10}, {6}, {6}},
        {"IrsM__dR_a0_mRIRI_b1_ba1_4", 8, 8, 0, {0}, {0}, {4}},
        {"IrsM__dR_a0_mRIRI_b1_ba1_4", 15, 6, 0, {0}, {0}, {6}},
        {"IrsM__dR_a0_mRR_bRI_ba1_4", 5, 3, 0, {0}, {4}, {6}},
        {"IrsM__dR_a1_mR_b0_ba1_4", 3, 0, 0, {0}, {0}, {3}},
        {"IrsM__dR_a1_mRI_b0_ba1_4", 3, 0, 0, {0}, {0}, {12}},
        {"IrsM__dR_a1_mR_bR_ba1_4", 6, 0, 0, {0}, {9}, {11}},
        {"IrsM__dR_a1_mR_bR_ba1_4", 15, 0, 0, {0}, {9}, {15}},
        {"IrsM__dR_a1_mR_bR_ba1_4", 0, 0, 0, {0}, {9}, {9}},
        {"IrsM__dR_a1_mRI_bR_baR_4", 10, 0, 12, {0}, {4}, {10}},
        {"IrsM__dR_a1_mRI_bR_baR_4", 15, 0, 0, {0}, {15}, {14}},
        {"IrsM__dR_a1_m0_bR_baR_4", 0, 0, 0, {0}, {15}, {14}},
        {"IrsM__dR_a1_m0_bR_baR_4", 0, 0, 9, {0}, {3}, {9}},
        {"IrsM__dR_a1_m0_bRI_baRI_4", 0, 0, 9, {0}, {3}, {5}},
        {"IrsM__dR_a1_mRIRI_b0_ba1_4", 8, 8, 0, {0}, {0}, {11}},
        {"IrsM__dR_a1_mRIRI_bRI_baRI_4", 2, 4, 9, {0}, {5}, {0}},
        {"IrsM__dR_a1_mRRI_bRI_baRI_4", 2, 11, 1, {0}, {5}, {13}},
        {"IrsM__dR_aR_mR_bRI_baRI_4", 4, 0, 3, {6}, {5}, {9}},
        {"IrsM__dR_aRI_m0_bR_baR_4", 0, 0, 5, {3}, {10}, {2}},
        {"IrsM__dR_aRI_mRI_bR_baR_4", 0, 0, 13, {6}, {11}, {9}},
        {"IrsM__dR_aRI_mRI_bR_baR_4", 15, 0, 13, {6}, {11}, {12}},
        {"IrsM__dR_aR_mR_b0_ba1_4", 0, 0, 0, {9}, {0}, {0}},
        {"IrsM__dR_aR_mR_b0_ba1_4", 15, 0, 0, {9}, {0}, {9}},
        {"IrsM__dR_aR_mR_b1_ba1_4", 0, 0, 0, {15}, {0}, {15}},
        {"IrsM__dR_aR_mR_b1_ba1_4", 8, 0, 0, {8}, {0}, {11}},
        {"IrsM__dR_aR_mRR_b1_ba1_4", 5, 3, 0, {9}, {0}, {12}},
        {"IrsM__dR_aRI_mRRI_bRI_baRI_4", 3, 12, 9, {2}, {4}, {1}},
        {"IrsM__dR_aR_mRIRI_bRI_baRI_4", 9, 10, 2, {7}, {1}, {11}},
        {"IrsM__dR_aR_mRIRI_bR_ba1_4", 15, 15, 0, {1, 2, 3}, {4, 5, 6}, {4, 5, 6}},
        {"IrsM__dR_aR_mRIRI_bR_ba1_4", 0, 15, 0, {1, 2, 3}, {4, 5, 6}, {1, 2, 3}},
    };
}

}  // namespace IrsMatteGolden

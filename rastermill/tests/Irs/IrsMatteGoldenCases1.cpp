// Worked values of the matte kernels on one-bit samples.

#include "IrsMatteGoldenCases.h"

namespace IrsMatteGolden {

// Supplies the one-bit rows that IntCases() joins to the other depths; each row then runs through
// the reference interpreter and through the kernel found under its name. Because the samples are
// packed, the kernel run repeats a row at all eight starting bits and checks that the neighbouring
// destination bits keep their pattern. A row lists m1, m2 and ba before a, b and the expected
// value, so ba comes ahead of the samples it applies to.
std::vector<IntCase> IntCases1()
{
    // With a matte, b is weighted by w, the complement of the matte, and a by 1 - ba*w; an RI
    // operand is complemented first. For dR_a1_mRI_bR_baR with m1 = 1, ba = 0, b = 1, w is 1 and
    // the sum 1 + 1 wraps to 0; with ba = 1 it is 0 + 1 = 1. An inverted destination complements
    // the wrapped sum.
    return {
        // One bit: products are AND, sums wrap modulo 2. (a, b, ba) = 000 .. 111.
        {"IrsM__dRI_aR_m0_bR_baR_1", 0, 0, 0, {0}, {0}, {1}},
        {"IrsM__dRI_aR_m0_bR_baR_1", 0, 0, 1, {0}, {0}, {1}},
        {"IrsM__dRI_aR_m0_bR_baR_1", 0, 0, 0, {0}, {1}, {0}},
        {"IrsM__dRI_aR_m0_bR_baR_1", 0, 0, 1, {0}, {1}, {0}},
        {"IrsM__dRI_aR_m0_bR_baR_1", 0, 0, 0, {1}, {0}, {0}},
        {"IrsM__dRI_aR_m0_bR_baR_1", 0, 0, 1, {1}, {0}, {1}},
        {"IrsM__dRI_aR_m0_bR_baR_1", 0, 0, 0, {1}, {1}, {1}},
        {"IrsM__dRI_aR_m0_bR_baR_1", 0, 0, 1, {1}, {1}, {0}},
        // No matte, b's alpha plain: b + a - a*ba like every other member.
        {"IrsM__dR_aR_m0_bR_baR_1", 0, 0, 0, {0, 1}, {1, 0}, {1, 1}},
        {"IrsM__dR_aR_m0_bR_baR_1", 0, 0, 1, {0, 1}, {1, 0}, {1, 0}},
        {"IrsM__dR_aR_m0_bR_baRI_1", 0, 0, 0, {1, 1}, {1, 0}, {1, 0}},
        {"IrsM__dR_aR_m0_bR_baRI_1", 0, 0, 1, {1, 1}, {1, 0}, {0, 1}},
        {"IrsM__dR_aRI_mRIRI_bR_baR_1", 1, 1, 0, {0}, {1}, {0}},
        {"IrsM__dR_a1_m0_bR_baR_1", 0, 0, 0, {0}, {0}, {1}},
        {"IrsM__dR_a1_m0_bR_baR_1", 0, 0, 1, {0}, {0}, {0}},
        {"IrsM__dR_a1_m0_bRI_baRI_1", 0, 0, 1, {0}, {0}, {0}},
        {"IrsM__dR_a1_m0_bRI_baRI_1", 0, 0, 0, {0}, {1}, {0}},
        {"IrsM__dR_a1_m0_bRI_baRI_1", 0, 0, 1, {0}, {1}, {1}},
        {"IrsM__dR_a1_mRI_bR_baR_1", 0, 0, 0, {0}, {1}, {1}},
        {"IrsM__dR_a1_mRI_bR_baR_1", 1, 0, 0, {0}, {1}, {0}},
        {"IrsM__dR_a1_mRI_bR_baR_1", 1, 0, 1, {0}, {0}, {0}},
        {"IrsM__dR_a1_mRI_bR_baR_1", 1, 0, 1, {0}, {1}, {1}},
        {"IrsM__dR_a1_mRIRI_b0_ba1_1", 1, 1, 0, {0}, {0}, {0}},
        {"IrsM__dR_a1_mRIRI_b0_ba1_1", 1, 0, 0, {0}, {0}, {1}},
        {"IrsM__dR_a0_mRRI_bRI_ba1_1", 0, 1, 0, {0}, {0}, {1}},
        {"IrsM__dR_a0_mRRI_bRI_ba1_1", 0, 1, 0, {0}, {1}, {0}},
        {"IrsM__dR_aR_mR_b0_ba1_1", 1, 0, 0, {1}, {0}, {1}},
        {"IrsM__dR_aR_mR_b0_ba1_1", 0, 0, 0, {1}, {0}, {0}},
        {"IrsM__dR_aRI_mRI_b0_ba1_1", 0, 0, 0, {0}, {0}, {1}},
        {"IrsM__dR_aR_mRR_b1_ba1_1", 1, 0, 0, {0}, {0}, {0}},
        {"IrsM__dR_aR_mRR_b1_ba1_1", 0, 0, 0, {0}, {0}, {1}},
        {"IrsM__dR_aRI_mR_bR_ba1_1", 1, 0, 0, {1}, {1}, {0}},
        {"IrsM__dR_aR_m0_bRI_baRI_1", 0, 0, 1, {1}, {0}, {0}},
        {"IrsM__dR_aR_m0_bRI_baRI_1", 0, 0, 0, {1}, {0}, {1}},
        {"IrsM__dR_aR_m0_bRI_baRI_1", 0, 0, 1, {1}, {1}, {1}},
        {"IrsM__dR_aRI_mRRI_bR_baR_1", 0, 1, 0, {0}, {1}, {0}},
        {"IrsM__dR_aRI_mRRI_bR_baR_1", 0, 1, 1, {0}, {1}, {1}},
    };
}

}  // namespace IrsMatteGolden

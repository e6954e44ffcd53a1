// Worked values of the matte kernels on eight-bit samples and on DS228 colour codes.

#include "IrsMatteGoldenCases.h"

namespace IrsMatteGolden {

// Supplies two groups of rows that the kernel test runs on uint8_t samples: plain eight-bit
// values, and DS228 codes whose mattes and alpha are still plain eight-bit values. The groups
// share storage but not arithmetic, since a DS228 product is centred on code 28 instead of 0.
// IntCases() keeps them apart, placing the DS228 rows last.
std::vector<IntCase> IntCases8()
{
    // The first row shows the full chain: w = (255 - 51) * 204 -> 163, b*w = 120*163 -> 77, ba*w =
    // 200*163 -> 128, and a loses 90*128 -> 45. The sum 77 + 45 = 122 inverts to 133. Sums wrap
    // modulo 256: a = 100, b = 200 with m1 = 0 and ba = 0 store 44, and 211 when the destination
    // is inverted.
    return {
        // Eight bits.
        {"IrsM__dRI_aR_mRRI_bR_baR_8", 51, 204, 200, {90}, {120}, {133}},
        {"IrsM__dR_aR_mRR_bR_baRI_8", 51, 0, 55, {10, 200, 90}, {250, 20, 120}, {204, 91, 130}},
        {"IrsM__dR_aR_mR_bRI_baRI_8", 10, 0, 20, {100}, {40}, {218}},
        {"IrsM__dR_aR_mRR_bRI_baRI_8", 50, 30, 20, {100}, {40}, {188}},
        {"IrsM__dRI_a0_mRR_bRI_ba1_8", 100, 50, 0, {0}, {30}, {145}},
        {"IrsM__dR_aRI_mRIRI_bR_baR_8", 100, 50, 60, {40}, {30}, {213}},
        {"IrsM__dR_aR_mR_bR_baR_8", 64, 0, 200, {10, 100, 250}, {0, 150, 200}, {4, 153, 253}},
        {"IrsM__dR_aR_mR_bR_baR_8", 0, 0, 128, {40}, {200}, {220}},
        {"IrsM__dR_aR_mR_bR_baR_8", 0, 0, 0, {100}, {200}, {44}},
        {"IrsM__dRI_aR_mR_bR_baR_8", 0, 0, 0, {100}, {200}, {211}},
        {"IrsM__dRI_aR_mR_bR_baR_8", 0, 0, 200, {100}, {150}, {83}},
        {"IrsM__dRI_aR_m0_bR_baR_8", 0, 0, 200, {100}, {150}, {83}},
        {"IrsM__dRI_aR_m0_bR_baR_8", 0, 0, 255, {255}, {255}, {0}},
        {"IrsM__dRI_aR_m0_bR_baR_8", 0, 0, 0, {0}, {0}, {255}},
        {"IrsM__dRI_aR_mRR_bR_baR_8", 64, 128, 200, {100}, {150}, {128}},
        {"IrsM__dR_aR_mRR_bR_baR_8", 64, 128, 200, {100, 100}, {150, 150}, {127, 127}},
        {"IrsM__dRI_aRI_mRIRI_bRI_baRI_8", 200, 100, 50, {10}, {40}, {5}},
        {"IrsM__dRI_aR_mR_b0_ba1_8", 255, 0, 0, {77}, {0}, {178}},
        {"IrsM__dRI_aR_mR_b0_ba1_8", 0, 0, 0, {77}, {0}, {255}},
        {"IrsM__dRI_aR_mRIRI_b0_ba1_8", 128, 128, 0, {128}, {0}, {159}},
        {"IrsM__dRI_aR_mRI_b1_ba1_8", 1, 0, 0, {1}, {0}, {253}},
        // No matte, b's alpha plain: b + a - a*ba like every other member.
        {"IrsM__dR_aR_m0_bR_baR_8", 0, 0, 200, {100}, {150}, {172}},
        {"IrsM__dR_aR_m0_bR_baR_8", 0, 0, 128, {40}, {200}, {220}},
        {"IrsM__dR_aR_m0_bR_baR_8", 0, 0, 255, {33}, {77}, {77}},
        {"IrsM__dR_aR_m0_bR_baR_8", 0, 0, 0, {33}, {77}, {110}},
        {"IrsM__dR_aR_m0_bR_baRI_8", 0, 0, 127, {0}, {255}, {255}},
        {"IrsM__dR_a1_m0_bR_baR_8", 0, 0, 0, {0}, {10}, {9}},
        {"IrsM__dRI_a1_m0_bR_baR_8", 0, 0, 0, {0}, {10}, {246}},
        {"IrsM__dR_a1_m0_bR_baR_8", 0, 0, 10, {0}, {200}, {189}},
        {"IrsM__dR_a1_m0_bR_baR_8", 0, 0, 255, {0}, {0}, {0}},
        {"IrsM__dR_a1_mR_bR_ba1_8", 128, 0, 0, {0}, {100}, {178}},
        {"IrsM__dR_a1_mR_bR_baR_8", 0, 0, 0, {0}, {255}, {254}},
        {"IrsM__dR_a1_m0_bRI_baRI_8", 0, 0, 20, {0}, {10}, {9}},
        {"IrsM__dR_aRI_m0_bR_baR_8", 0, 0, 0, {0}, {255}, {254}},
        {"IrsM__dR_aR_mR_b0_ba1_8", 0, 0, 0, {200}, {0}, {0}},
        {"IrsM__dR_aR_mR_b0_ba1_8", 255, 0, 0, {200}, {0}, {200}},
        {"IrsM__dR_aR_mR_b0_ba1_8", 128, 0, 0, {200}, {0}, {100}},
        {"IrsM__dR_aR_mRI_b1_ba1_8", 100, 0, 0, {100}, {0}, {161}},
        {"IrsM__dR_aRI_mRI_b1_ba1_8", 100, 0, 0, {100}, {0}, {194}},
        {"IrsM__dR_aRI_mRI_bR_baR_8", 0, 0, 150, {10}, {100}, {245}},
        {"IrsM__dR_aRI_mRI_bR_baR_8", 255, 0, 150, {10}, {100}, {201}},
    };
}

// Mattes and ba run from 0 to 255 as plain weights here; only a, b and the stored value are codes.
// The members listed leave the operands a and b and the destination uninverted.
std::vector<IntCase> IntCasesDS228()
{
    // Code 28 stands for zero, so adding two codes takes one 28 off: 100 + 90 - 28 = 162. The
    // result wraps in both directions: 228 + 228 - 28 = 428 stores 172, and 0 + 0 - 28 stores 228.
    // An a of 28 leaves b unchanged.
    return {
        // DS228 codes under 8-bit mattes and alpha.
        {"IrsM__dR_aR_mR_bR_baR_DS228", 0, 0, 0, {255}, {255}, {226}},
        {"IrsM__dR_aR_mR_bR_baR_DS228", 0, 0, 0, {228, 0}, {228, 0}, {172, 228}},
        {"IrsM__dR_aR_m0_bR_baRI_DS228", 0, 0, 127, {28}, {228}, {228}},
        {"IrsM__dR_aR_m0_bR_baR_DS228", 0, 0, 128, {28}, {228}, {228}},
        {"IrsM__dR_aR_m0_bR_baR_DS228", 0, 0, 0, {100}, {90}, {162}},
        {"IrsM__dR_aR_mR_bR_ba1_DS228", 0, 0, 0, {40, 200}, {90, 13}, {90, 13}},
        {"IrsM__dR_aR_mR_bR_ba1_DS228", 255, 0, 0, {40, 200}, {90, 13}, {40, 200}},
    };
}

}  // namespace IrsMatteGolden

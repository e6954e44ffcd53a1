// Worked values of the matte kernel family: each row is pinned on the
// reference interpreter and on the kernel that the tables hold under the
// row's name.

#include "IrsMatteOracle.h"

#include "IgcMath/IgcValueMap.h"
#include "Irs/IrsMatteKernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace O = IrsMatteOracle;

// One pixel; colour rows give several components of a and b.
struct IntCase {
    char const* name;
    uint32_t m1, m2, ba;
    std::vector<uint32_t> a, b, expected;
};

struct DoubleCase {
    char const* name;
    double a, m1, m2, b, ba;
    double expected;
};

// Operands a member does not read hold 0.
std::vector<IntCase> const kIntCases = {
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
    // Sixteen bits.
    {"IrsM__dR_aRI_mRI_bR_baR_16", 29000, 0, 24000, {30000}, {10000}, {34202}},
    {"IrsM__dR_aRI_mRR_bRI_baRI_16", 30000, 20000, 50000, {1000}, {40000}, {2855}},
    {"IrsM__dR_aR_mRR_bRI_baRI_16", 30000, 20000, 50000, {1000}, {40000}, {10531}},
    {"IrsM__dR_aRI_m0_bR_baR_16", 0, 0, 0, {0}, {65535}, {65534}},
    {"IrsM__dR_aR_mRI_b0_ba1_16", 32768, 0, 0, {65535}, {0}, {32767}},
    {"IrsM__dRI_a0_mR_bR_baR_16", 0, 0, 0, {0}, {40000}, {25535}},
    {"IrsM__dR_aRI_mRIRI_b0_ba1_16", 65535, 65535, 0, {12345}, {0}, {0}},
    {"IrsM__dRI_a0_mRIRI_b1_ba1_16", 1, 32767, 0, {0}, {0}, {65535}},
    {"IrsM__dRI_a0_mRIRI_b1_ba1_16", 1, 32768, 0, {0}, {0}, {65534}},
    {"IrsM__dRI_a1_mR_bR_baR_16", 0, 0, 0, {0}, {1}, {65535}},
    {"IrsM__dRI_a1_mR_bR_baR_16", 0, 0, 1000, {0}, {1000}, {0}},
    {"IrsM__dRI_aR_mR_bR_baR_16", 32768, 0, 32768, {16384}, {32768}, {36863}},
    {"IrsM__dR_aR_mR_bR_baR_16", 32768, 0, 32768, {16384, 16384}, {32768, 32768}, {28672, 28672}},
    {"IrsM__dR_aR_m0_bR_baR_16", 0, 0, 32768, {16384}, {32768}, {40960}},
    {"IrsM__dR_aR_m0_bR_baRI_16", 0, 0, 32768, {16384}, {32768}, {40960}},
    {"IrsM__dR_aR_mR_bR_baRI_16", 0, 0, 32768, {16384}, {32768}, {40960}},
    {"IrsM__dR_aR_m0_bR_baR_16", 0, 0, 32768, {0}, {65535}, {65535}},
    {"IrsM__dR_aR_mR_bR_baR_16", 0, 0, 32768, {0}, {65535}, {65535}},
    {"IrsM__dRI_aR_m0_bR_baR_16", 0, 0, 1, {1}, {1}, {65533}},
    {"IrsM__dRI_aR_m0_bR_baR_16", 0, 0, 777, {12345}, {999}, {52337}},
    {"IrsM__dRI_aR_mR_bR_baR_16", 0, 0, 777, {12345}, {999}, {52337}},
    {"IrsM__dRI_aR_m0_bR_baR_16", 0, 0, 30000, {65535}, {40000}, {55536}},
    {"IrsM__dR_aR_m0_bR_baRI_16", 0, 0, 65535, {40000}, {30000}, {4464}},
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
    // DS228 codes under 8-bit mattes and alpha.
    {"IrsM__dR_aR_mR_bR_baR_DS228", 0, 0, 0, {255}, {255}, {226}},
    {"IrsM__dR_aR_mR_bR_baR_DS228", 0, 0, 0, {228, 0}, {228, 0}, {172, 228}},
    {"IrsM__dR_aR_m0_bR_baRI_DS228", 0, 0, 127, {28}, {228}, {228}},
    {"IrsM__dR_aR_m0_bR_baR_DS228", 0, 0, 128, {28}, {228}, {228}},
    {"IrsM__dR_aR_m0_bR_baR_DS228", 0, 0, 0, {100}, {90}, {162}},
    {"IrsM__dR_aR_mR_bR_ba1_DS228", 0, 0, 0, {40, 200}, {90, 13}, {90, 13}},
    {"IrsM__dR_aR_mR_bR_ba1_DS228", 255, 0, 0, {40, 200}, {90, 13}, {40, 200}},
};

double const kMinus0 = -0.0;

std::vector<DoubleCase> const kDoubleCases = {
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

O::Member MemberNamed(char const* name)
{
    auto m = O::ParseName(name);
    EXPECT_TRUE(m) << name << " names no member";
    return m.value_or(O::Member{});
}

uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }

TEST(IrsMatteGolden, OracleIntegerValues)
{
    for (auto const& c : kIntCases) {
        SCOPED_TRACE(c.name);
        O::Member const m = MemberNamed(c.name);
        for (std::size_t k = 0; k < c.a.size(); ++k)
            EXPECT_EQ(O::StoreInt(m, c.a[k], c.m1, c.m2, c.b[k], c.ba), c.expected[k]) << "component " << k;
    }
}

TEST(IrsMatteGolden, OracleDoubleValues)
{
    for (auto const& c : kDoubleCases) {
        SCOPED_TRACE(c.name);
        O::Member const m = MemberNamed(c.name);
        double const r = O::StoreDouble(m, c.a, c.m1, c.m2, c.b, c.ba);
        EXPECT_EQ(Bits(r), Bits(c.expected)) << r << " vs " << c.expected;
    }
}

IrsMatteFunc KernelOf(O::Member const& m)
{
    int const slot = O::SlotOf(m);
    return m.color ? IrsMatteTables::Color(slot) : IrsMatteTables::AlphaOnly(slot);
}

// One pixel through the kernel: every operand its own sample, the record
// filled as the compositing code fills it.
template <class T>
std::vector<T> RunKernel(O::Member const& m, std::vector<T> a, T m1, T m2, std::vector<T> b, T ba)
{
    std::vector<T> d(a.size(), T(77));
    IrsMatteS s;
    s.rect = IgcRect::FromCorners({3, 4}, {4, 5});
    s.nComps = int32_t(a.size());
    auto reads = [](O::Op o) { return o == O::Op::R || o == O::Op::RI; };
    int32_t const ps = m.color ? s.nComps : 1;
    s.dst = {d.data(), 0, ps, ps, 0};
    if (reads(m.a))
        s.a = {a.data(), 0, ps, ps, 0};
    if (reads(m.b))
        s.b = {b.data(), 0, ps, ps, 0};
    if (reads(m.ba))
        s.ba = {&ba, 0, 1, 1, 0};
    if (m.m != O::Mattes::None)
        s.m1 = {&m1, 0, 1, 1, 0};
    if (m.m == O::Mattes::RR || m.m == O::Mattes::RRI || m.m == O::Mattes::RIRI)
        s.m2 = {&m2, 0, 1, 1, 0};
    IrsMatteFunc const f = KernelOf(m);
    EXPECT_NE(f, nullptr);
    if (f)
        f(s);
    return d;
}

template <class T>
std::vector<T> Narrow(std::vector<uint32_t> const& v)
{
    return std::vector<T>(v.begin(), v.end());
}

bool Packed(O::Type t) { return t == O::Type::N1 || t == O::Type::N2 || t == O::Type::N4; }

// Packed samples written and read here on their own, by bit position counted
// from the most significant bit of the first byte.
void PutBits(std::vector<uint8_t>& bytes, int64_t bit, int bits, uint32_t v)
{
    int const shift = 8 - bits - int(bit % 8);
    uint8_t& byte = bytes[std::size_t(bit / 8)];
    uint32_t const mask = ((1u << bits) - 1) << shift;
    byte = uint8_t((byte & ~mask) | ((v << shift) & mask));
}

// One packed pixel through the kernel: each operand in three bytes of its
// own, its first sample at the bit offset given (the operands at offsets of
// their own), every other bit a pattern. Returns the destination bytes.
std::vector<uint8_t> RunPackedKernel(O::Member const& m, IntCase const& c, int dstBit, std::vector<uint8_t>* want)
{
    int const bits = O::BitsOf(m.t);
    int const n = int(c.a.size());
    std::vector<uint8_t> const pattern = {0xa5, 0x3c, 0x96};
    std::vector<uint8_t> d = pattern, a = pattern, m1 = pattern, m2 = pattern, b = pattern, ba = pattern;
    auto offsetOf = [&](int role) { return (dstBit + role * bits) % 8; };
    for (int k = 0; k < n; ++k) {
        PutBits(a, offsetOf(1) + k * bits, bits, c.a[std::size_t(k)]);
        PutBits(b, offsetOf(4) + k * bits, bits, c.b[std::size_t(k)]);
    }
    PutBits(m1, offsetOf(2), bits, c.m1);
    PutBits(m2, offsetOf(3), bits, c.m2);
    PutBits(ba, offsetOf(5), bits, c.ba);
    *want = pattern;
    for (int k = 0; k < n; ++k)
        PutBits(*want, dstBit + k * bits, bits, c.expected[std::size_t(k)]);

    IrsMatteS s;
    s.rect = IgcRect::FromCorners({3, 4}, {4, 5});
    s.nComps = n;
    int32_t const ps = m.color ? n : 1;
    s.dst = {d.data(), dstBit, ps, ps, 0};
    s.a = {a.data(), offsetOf(1), ps, ps, 0};
    s.m1 = {m1.data(), offsetOf(2), 1, 1, 0};
    s.m2 = {m2.data(), offsetOf(3), 1, 1, 0};
    s.b = {b.data(), offsetOf(4), ps, ps, 0};
    s.ba = {ba.data(), offsetOf(5), 1, 1, 0};
    IrsMatteFunc const f = KernelOf(m);
    EXPECT_NE(f, nullptr);
    if (f)
        f(s);
    return d;
}

TEST(IrsMatteGolden, KernelIntegerValues)
{
    for (auto const& c : kIntCases) {
        SCOPED_TRACE(c.name);
        O::Member const m = MemberNamed(c.name);
        if (Packed(m.t)) {
            // At every bit offset a sample may start at; the destination's
            // other bits keep the pattern.
            int const bits = O::BitsOf(m.t);
            for (int off = 0; off < 8; off += bits) {
                std::vector<uint8_t> want;
                EXPECT_EQ(RunPackedKernel(m, c, off, &want), want) << "bit offset " << off;
            }
            continue;
        }
        std::vector<uint32_t> got;
        if (m.t == O::Type::N16) {
            auto const r = RunKernel<uint16_t>(m, Narrow<uint16_t>(c.a), uint16_t(c.m1), uint16_t(c.m2),
                                               Narrow<uint16_t>(c.b), uint16_t(c.ba));
            got.assign(r.begin(), r.end());
        } else {
            auto const r = RunKernel<uint8_t>(m, Narrow<uint8_t>(c.a), uint8_t(c.m1), uint8_t(c.m2),
                                              Narrow<uint8_t>(c.b), uint8_t(c.ba));
            got.assign(r.begin(), r.end());
        }
        EXPECT_EQ(got, c.expected);
    }
}

// Walks and stores in packed memory, byte for byte: the members copy m1, or
// write a constant whatever the mattes hold (no m1 bytes given: zero
// mattes), or (the last rows) combine m1 with a b that lies in the
// destination's own byte.
struct Pos {
    int byte, bit, inc, skip;
};

struct Walk {
    char const* name;
    int width, height;
    std::vector<uint8_t> m1;
    Pos m1At;
    std::vector<uint8_t> d;
    Pos dAt;
    std::vector<uint8_t> want;
    Pos bAt = {};  // in the destination's bytes, for members that read b
};

std::vector<Walk> const kWalks = {
    {"IrsM__dR_a1_mRR_b1_ba1_1", 1, 1, {}, {}, {0x55}, {0, 0, 1, 0}, {0xd5}},
    {"IrsM__dR_a0_mR_b0_ba1_1", 1, 1, {}, {}, {0xff}, {0, 2, 1, 0}, {0xdf}},
    {"IrsM__dR_a1_mRR_b1_ba1_1", 1, 1, {}, {}, {0x00}, {0, 5, 1, 0}, {0x04}},
    {"IrsM__dR_a1_mRR_b1_ba1_1", 10, 1, {}, {}, {0x00, 0x00}, {0, 6, 1, 0}, {0x03, 0xff}},
    // Five pixels from offset 6, then a row skip of 11 to offset 6 two bytes on.
    {"IrsM__dR_a1_mRR_b1_ba1_1", 5, 2, {}, {}, {0, 0, 0, 0}, {0, 6, 1, 11}, {0x03, 0xe0, 0x03, 0xe0}},
    {"IrsM__dR_a0_mR_b0_ba1_2", 1, 1, {}, {}, {0xff}, {0, 2, 1, 0}, {0xcf}},
    {"IrsM__dR_a1_mRRI_b1_ba1_2", 1, 1, {}, {}, {0x00}, {0, 4, 1, 0}, {0x0c}},
    // One bit: offset 6 plus 5 is offset 3 of the next byte.
    {"IrsM__dR_a0_mRI_b1_ba1_1", 2, 1, {0x02, 0x10}, {0, 6, 5, 0}, {0x00}, {0, 0, 1, 0}, {0xc0}},
    {"IrsM__dR_a0_mRI_b1_ba1_1", 2, 1, {0xfd, 0xef}, {0, 6, 5, 0}, {0xff}, {0, 0, 1, 0}, {0x3f}},
    // Offset 0 minus 1 is offset 7 of the byte before; minus 9, two bytes back.
    {"IrsM__dR_a0_mRI_b1_ba1_1", 2, 1, {0x01, 0x80}, {1, 0, -1, 0}, {0x00}, {0, 0, 1, 0}, {0xc0}},
    {"IrsM__dR_a0_mRI_b1_ba1_1", 2, 1, {0x01, 0x00, 0x80}, {2, 0, -9, 0}, {0x00}, {0, 0, 1, 0}, {0xc0}},
    {"IrsM__dR_a0_mRI_b1_ba1_1", 2, 1, {0xc0}, {0, 0, 1, 0}, {0x00, 0x00}, {1, 0, -1, 0}, {0x01, 0x80}},
    // Two rows walked back by the row skip: the second row rereads the first.
    {"IrsM__dR_a0_mRI_b1_ba1_1", 3, 2, {0xa0}, {0, 0, 1, -3}, {0x00}, {0, 0, 1, 0}, {0xb4}},
    // Two bits: offset 0 minus one sample is offset 6 of the byte before.
    {"IrsM__dR_a0_mRI_b1_ba1_2", 2, 1, {0x01, 0x80}, {1, 0, -1, 0}, {0x00}, {0, 0, 1, 0}, {0x90}},
    {"IrsM__dR_a0_mRI_b1_ba1_2", 2, 1, {0x04}, {0, 4, 1, 0}, {0xff, 0xff}, {1, 0, -1, 0}, {0xfc, 0x7f}},
    // Four bits: seven samples back from offset 4 is offset 0 three bytes back.
    {"IrsM__dR_a0_mRI_b1_ba1_4", 2, 1, {0x90, 0x00, 0x00, 0x05}, {3, 4, -7, 0}, {0x00}, {0, 0, 1, 0}, {0x59}},
    {"IrsM__dR_a0_mRI_b1_ba1_4", 3, 1, {0xab}, {0, 4, 0, 0}, {0x00, 0x00}, {0, 4, 1, 0}, {0x0b, 0xbb}},
    // b AND m1 with every m1 bit set and b in the destination's byte: each
    // position reads the bit the one before wrote, or a bit not yet written.
    {"IrsM__dR_a0_mRI_bR_ba1_1", 7, 1, {0xff}, {0, 0, 0, 0}, {0x80}, {0, 1, 1, 0}, {0xff}, {0, 0, 1, 0}},
    {"IrsM__dR_a0_mRI_bR_ba1_1", 7, 1, {0xff}, {0, 0, 0, 0}, {0x2d}, {0, 0, 1, 0}, {0x5b}, {0, 1, 1, 0}},
};

TEST(IrsMatteGolden, PackedWalks)
{
    for (Walk const& w : kWalks) {
        SCOPED_TRACE(testing::Message() << w.name << " " << w.width << "x" << w.height << " from byte " << w.dAt.byte
                                        << " bit " << w.dAt.bit);
        O::Member const m = MemberNamed(w.name);
        IrsMatteFunc const f = KernelOf(m);
        ASSERT_NE(f, nullptr);
        for (bool oracle : {false, true}) {
            std::vector<uint8_t> m1 = w.m1.empty() ? std::vector<uint8_t>{0} : w.m1, d = w.d;
            uint8_t m2 = 0;
            IrsMatteS s;
            s.rect = IgcRect::FromCorners({0, 0}, {w.width, w.height});
            s.dst = {d.data() + w.dAt.byte, w.dAt.bit, w.dAt.inc, 0, w.dAt.skip};
            s.m1 = {m1.data() + w.m1At.byte, w.m1At.bit, w.m1At.inc, 0, w.m1At.skip};
            s.m2 = {&m2, 0, 0, 0, 0};
            if (m.b == O::Op::R)
                s.b = {d.data() + w.bAt.byte, w.bAt.bit, w.bAt.inc, 0, w.bAt.skip};
            if (oracle)
                O::Run(m, s);
            else
                f(s);
            EXPECT_EQ(d, w.want) << (oracle ? "interpreter" : "kernel");
            if (!w.m1.empty()) {
                EXPECT_EQ(m1, w.m1);
            }
        }
    }
}

TEST(IrsMatteGolden, KernelDoubleValues)
{
    for (auto const& c : kDoubleCases) {
        SCOPED_TRACE(c.name);
        O::Member const m = MemberNamed(c.name);
        double const r = RunKernel<double>(m, {c.a}, c.m1, c.m2, {c.b}, c.ba)[0];
        EXPECT_EQ(Bits(r), Bits(c.expected)) << r << " vs " << c.expected;
    }
}

TEST(IrsMatteGolden, OracleProducts)
{
    struct P {
        uint32_t x, y, max, expected;
    };
    for (P const& p : std::vector<P>{{128, 128, 255, 64}, {1, 127, 255, 0}, {1, 128, 255, 1}, {127, 127, 255, 63},
                                     {254, 254, 255, 253}, {255, 77, 255, 77}, {0, 200, 255, 0},
                                     {32768, 32768, 65535, 16384}, {65535, 65535, 65535, 65535},
                                     {1, 65535, 65535, 1}, {32767, 1, 65535, 0}, {1, 32768, 65535, 1},
                                     {2, 2, 3, 1}, {1, 2, 3, 1}, {1, 1, 3, 0}, {7, 7, 15, 3}, {1, 1, 1, 1}, {1, 0, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << p.x << " x " << p.y << " over " << p.max);
        EXPECT_EQ(O::MulNormal(p.x, p.y, p.max), p.expected);
    }
    // The packed products: the 2-bit table in full, telling 4-bit entries.
    uint32_t const two[4][4] = {{0, 0, 0, 0}, {0, 0, 1, 1}, {0, 1, 1, 2}, {0, 1, 2, 3}};
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 4; ++j)
            EXPECT_EQ(O::MulNormal(i, j, 3), two[i][j]) << i << ", " << j;
    for (P const& p : std::vector<P>{{1, 7, 15, 0}, {1, 8, 15, 1}, {7, 8, 15, 4}, {8, 8, 15, 4}, {10, 10, 15, 7},
                                     {14, 14, 15, 13}, {15, 15, 15, 15}, {12, 5, 15, 4}, {10, 3, 15, 2}})
        EXPECT_EQ(O::MulNormal(p.x, p.y, p.max), p.expected) << p.x << " x " << p.y;
    IgcMulNormal2 n2;
    IgcMulNormal4 n4;
    for (uint32_t i = 0; i < 16; ++i)
        for (uint32_t j = 0; j < 16; ++j) {
            if (i < 4 && j < 4) {
                ASSERT_EQ(O::MulNormal(i, j, 3), IgcMulNormal2::Array_[i * 4 + j]) << i << ", " << j;
            }
            ASSERT_EQ(O::MulNormal(i, j, 15), IgcMulNormal4::Array_[i * 16 + j]) << i << ", " << j;
        }

    EXPECT_EQ(O::MulDS228A(128, 0), 14u);
    EXPECT_EQ(O::MulDS228A(255, 0), 0u);
    EXPECT_EQ(O::MulDS228A(255, 255), 255u);

    // Both formulas against the engine's tables and the DS228 product's
    // double form, every entry.
    IgcMulNormal8 n8;
    IgcMulDS228A da;
    for (uint32_t i = 0; i < 256; ++i)
        for (uint32_t j = 0; j < 256; ++j) {
            ASSERT_EQ(O::MulNormal8(i, j), IgcMulNormal8::Array_[i * 256 + j]) << i << ", " << j;
            double const exact = std::floor(double(i) * (double(j) - 28.0) / 255.0 + 28.5);
            ASSERT_EQ(O::MulDS228A(i, j), uint32_t(exact)) << i << ", " << j;
            ASSERT_EQ(O::MulDS228A(i, j), IgcMulDS228A::Array_[i * 256 + j]) << i << ", " << j;
        }
}

TEST(IrsMatteGolden, OracleSlotsAndNames)
{
    struct N {
        char const* name;
        bool color;
        int slot;
    };
    for (N const& n : std::vector<N>{{"IrsM__dRI_aR_m0_bR_baR_8", false, 3515},
                                     {"IrsM__dR_aR_mRR_bR_baRI_DS228", true, 107},
                                     {"IrsM__dR_a1_mR_b0_ba1_1", false, 672},
                                     {"IrsM__dR_a0_mR_b0_ba1_8", false, 99},
                                     {"IrsM__dRI_aRI_mRIRI_bRI_baRI_D", false, 4600 + 6},
                                     {"IrsM__dR_aR_mR_bR_ba1_8", true, 27 + 3}}) {
        SCOPED_TRACE(n.name);
        O::Member const m = MemberNamed(n.name);
        EXPECT_EQ(m.color, n.color);
        EXPECT_EQ(O::SlotOf(m), n.slot);
        EXPECT_EQ(O::NameOf(m), n.name);
        auto const back = n.color ? O::ColorSlot(n.slot) : O::AlphaOnlySlot(n.slot);
        ASSERT_TRUE(back);
        EXPECT_TRUE(*back == m);
    }
    for (char const* notMember : {"IrsM__dR_aR_mR_bR_baR_8x", "IrsM__dR_a0_m0_bR_baR_8", "IrsM__dR_aR_m0_bR_ba1_8",
                                  "IrsM__dRI_aR_mR_bR_baRI_8", "IrsM__dRI_aR_mR_bR_baR_DS228", ""})
        EXPECT_FALSE(O::ParseName(notMember)) << notMember;

    int alphaOnly = 0, color = 0;
    for (int slot = 0; slot < IrsMatteTables::kAlphaOnlySlots; ++slot)
        alphaOnly += O::AlphaOnlySlot(slot).has_value();
    for (int slot = 0; slot < IrsMatteTables::kColorSlots; ++slot)
        color += O::ColorSlot(slot).has_value();
    EXPECT_EQ(alphaOnly, 1446);
    EXPECT_EQ(color, 119);
}

// A member that forms products makes sure of its table before it looks at
// the rectangle: after an empty call the table is there (this test runs in
// a process of its own, where nothing else has built it).
TEST(IrsMatteGolden, EmptyCallBuildsPackedTables)
{
    for (char const* name : {"IrsM__dR_aR_mR_b0_ba1_2", "IrsM__dRI_a1_mRR_b1_ba1_4"}) {
        IrsMatteS s;
        s.rect = IgcRect::FromCorners({0, 0}, {4, 0});
        KernelOf(MemberNamed(name))(s);
    }
    EXPECT_EQ(IgcMulNormal2::Array_[3 * 4 + 3], 3);
    EXPECT_EQ(IgcMulNormal2::Array_[2 * 4 + 2], 1);
    EXPECT_EQ(IgcMulNormal4::Array_[15 * 16 + 15], 15);
    EXPECT_EQ(IgcMulNormal4::Array_[10 * 16 + 10], 7);
}

// The oracle's walk over packed samples: a step back from bit offset 0 lands
// on the last sample of the byte before, and a store keeps its byte's other
// samples.
TEST(IrsMatteGolden, OraclePackedWalk)
{
    // Stores m1 (a = 0, b = 1, inverted matte).
    O::Member const m = MemberNamed("IrsM__dR_a0_mRI_b1_ba1_2");
    unsigned char mattes[2] = {0x1b, 0xe4};  // samples 0 1 2 3 | 3 2 1 0
    unsigned char dst[2] = {0x00, 0x55};
    IrsMatteS s;
    s.rect = IgcRect::FromCorners({0, 0}, {3, 1});
    s.m1 = {mattes + 1, 0, -1, 0, 0};
    s.dst = {dst, 2, 1, 0, 0};
    O::Run(m, s);
    // Reads 3, then 3 and 2 from the byte before; writes from bit 2 on.
    EXPECT_EQ(dst[0], 0x3e);
    EXPECT_EQ(dst[1], 0x55);

    O::Member const m4 = MemberNamed("IrsM__dR_a0_mRI_b1_ba1_4");
    unsigned char nibbles[1] = {0x9c};
    unsigned char dst4[1] = {0x5a};
    s.rect = IgcRect::FromCorners({0, 0}, {1, 1});
    s.m1 = {nibbles, 4, 1, 0, 0};
    s.dst = {dst4, 0, 1, 0, 0};
    O::Run(m4, s);
    EXPECT_EQ(dst4[0], 0xca);
}

}  // namespace

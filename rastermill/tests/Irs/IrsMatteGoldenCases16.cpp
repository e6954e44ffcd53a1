// Worked values of the matte kernels on sixteen-bit samples.

#include "IrsMatteGoldenCases.h"

namespace IrsMatteGolden {

// Supplies the sixteen-bit rows, which the kernel test narrows to uint16_t and runs as whole
// samples, with no bit offsets. The operands sit around the half-way points of the rounding and
// past the top of the range, where a product off by one or a clamped sum would show.
std::vector<IntCase> IntCases16()
{
    // Products round to nearest over 65535 and sums wrap modulo 65536. In dRI_a0_mRIRI_b1_ba1 the
    // product 1 * 32767 rounds to 0 and 1 * 32768 to 1, so the inverted results are 65535 and
    // 65534. In dR_aR_m0_bR_baRI, ba = 65535 inverts to 0 and 40000 + 30000 wraps to 4464.
    return {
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
    };
}

}  // namespace IrsMatteGolden

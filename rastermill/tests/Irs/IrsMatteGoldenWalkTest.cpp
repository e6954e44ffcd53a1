// Packed walks of the matte kernel family and of its reference
// interpreter: where a step from a bit offset lands, and which bits a store
// keeps.

#include "IrsMatteGoldenCases.h"

#include "Irs/IrsMatteKernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace IrsMatteGolden;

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

#include "Irs/IrsCKR_LUT.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

// The product of the complements on the 0..255 scale, written as quotient and
// remainder: a remainder of 127 or more rounds up.
int Product(int i, int j)
{
    int const p = (255 - i) * (255 - j);
    return p / 255 + (p % 255 >= 127 ? 1 : 0);
}

// Whether the table behind the handle holds the product at every entry.
bool Complete(IrsCKR_LUT const& t)
{
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j)
            if (t.lut[i * 256 + j] != Product(i, j))
                return false;
    return true;
}

TEST(IrsCKR_LUT, WorkedEntries)
{
    IrsCKR_LUT const t;
    struct Case {
        int i, j, want;
    } const cases[] = {{0, 0, 255}, {255, 255, 0}, {0, 255, 0}, {128, 0, 127}, {100, 100, 94}, {1, 127, 128}};
    for (Case const& c : cases)
        EXPECT_EQ(t.at(c.i, c.j), c.want) << c.i << "," << c.j;
}

TEST(IrsCKR_LUT, EveryEntryIsTheRoundedProduct)
{
    IrsCKR_LUT const t;
    int roundedUpAtHalf = 0;
    for (int i = 0; i < 256; ++i) {
        for (int j = 0; j < 256; ++j) {
            ASSERT_EQ(t.lut[i * 256 + j], Product(i, j)) << i << "," << j;
            EXPECT_EQ(t.at(i, j), t.at(j, i));
            roundedUpAtHalf += (255 - i) * (255 - j) % 255 == 127;
        }
        EXPECT_EQ(t.at(i, 0), 255 - i);
        EXPECT_EQ(t.at(255, i), 0);
    }
    EXPECT_EQ(roundedUpAtHalf, 128);
}

// Handles share the one table: a copy reads the same bytes, and a later
// construction finds it built.
TEST(IrsCKR_LUT, HandlesShareOneTable)
{
    IrsCKR_LUT const a;
    IrsCKR_LUT const b = a;
    IrsCKR_LUT const c;
    EXPECT_EQ(a.lut, b.lut);
    EXPECT_EQ(a.lut, c.lut);
}

// The first constructions of the process, on two threads released together,
// see the same complete table.
TEST(IrsCKR_LUT, TwoThreadsConstructingAtOnceSeeOneCompleteTable)
{
    std::atomic<int> ready{0};
    uint8_t const* seen[2] = {nullptr, nullptr};
    bool complete[2] = {false, false};
    auto body = [&](int k) {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        IrsCKR_LUT const t;
        seen[k] = t.lut;
        complete[k] = Complete(t);
    };
    std::thread first(body, 0), second(body, 1);
    first.join();
    second.join();
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_TRUE(complete[0]);
    EXPECT_TRUE(complete[1]);
}

}  // namespace

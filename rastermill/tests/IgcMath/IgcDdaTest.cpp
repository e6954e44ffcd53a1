/*
 * Checks an integer stepper that goes from a to b in n steps using only additions, with an error
 * term choosing between a short and a long step. Small walks are compared with written-out values
 * and many more with a closed formula. The fields set by init are checked directly, as are the
 * limits beyond which it throws.
 */
#include "IgcMath/IgcDda.h"

#include "Igc/IgcException.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace {

// The values read by n + 1 steps: the start, then after each step.
std::vector<int> Walk(int a, int b, int n)
{
    IgcDda d;
    d.init(a, b, n);
    std::vector<int> v;
    // step returns the current value and then advances, so n + 1 calls are needed to read both
    // ends.
    for (int i = 0; i <= n; ++i)
        v.push_back(d.step());
    return v;
}

// E cannot be deduced and must be named by the caller. The exception is held while its type is
// tested, so its text can still be printed on failure.
template <class E>
void ExpectThrows(std::function<void()> const& f)
{
    try {
        f();
        ADD_FAILURE() << "no exception";
    } catch (IgcException* e) {
        auto const held = IgcAdopt(e);
        EXPECT_NE(dynamic_cast<E const*>(held.get()), nullptr) << held->what();
    }
}

TEST(IgcDda, Walks)
{
    constexpr int Min32 = std::numeric_limits<int>::min();
    constexpr int Max32 = std::numeric_limits<int>::max();
    struct Case {
        int a, b, n;
        std::vector<int> values;
    } const cases[] = {
        {0, 10, 4, {0, 2, 5, 7, 10}},
        {10, 0, 4, {10, 8, 5, 3, 0}},
        {5, 5, 3, {5, 5, 5, 5}},
        {-3, 3, 2, {-3, 0, 3}},
        {0, 1, 2, {0, 0, 1}},  // a half goes down
        {Min32, Max32, 3, {Min32, Min32 + 1431655765, Max32 - 1431655765, Max32}},
        {Max32, Min32, 3, {Max32, Max32 - 1431655765, Min32 + 1431655765, Min32}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " to " << c.b << " in " << c.n);
        EXPECT_EQ(Walk(c.a, c.b, c.n), c.values);
    }
}

TEST(IgcDda, InitFields)
{
    IgcDda d;
    // The start error is 2r - n = 0 and the increments are 2r = 4 and 2r - 2n = -4. The long step
    // is taken when the error is above 0, so the steps are 2, 3, 2, 3.
    d.init(0, 10, 4);  // q 2, r 2
    EXPECT_EQ(d.error, 0);
    EXPECT_EQ(d.errorIncShort, 4);
    EXPECT_EQ(d.errorIncLong, -4);
    EXPECT_EQ(d.value, 0);
    EXPECT_EQ(d.stepShort, 2);
    EXPECT_EQ(d.stepLong, 3);

    d.init(10, 0, 4);
    EXPECT_EQ(d.stepShort, -2);
    EXPECT_EQ(d.stepLong, -3);

    d.init(7, 100, 0);  // no steps: stays at a, every other field 0
    EXPECT_EQ(d.value, 7);
    EXPECT_EQ(d.error | d.errorIncShort | d.errorIncLong | d.stepShort | d.stepLong, 0);
    EXPECT_EQ(d.step(), 7);
    EXPECT_EQ(d.step(), 7);
}

// Against the closed form: after i steps a + sign(d) * ceil(i|d|/n - 1/2).
TEST(IgcDda, MatchesNearestWithHalvesDown)
{
    // Division truncates towards zero, which is already the ceiling for a negative p; only a
    // positive remainder needs one more.
    auto ceilDiv = [](int64_t p, int64_t q) { return p / q + (p % q > 0 ? 1 : 0); };  // q > 0
    for (int a : {-7, 0, 3}) {
        for (int d = -30; d <= 30; ++d) {
            for (int n = 1; n <= 17; ++n) {
                SCOPED_TRACE(testing::Message() << a << " by " << d << " in " << n);
                std::vector<int> const v = Walk(a, a + d, n);
                int64_t const m = d < 0 ? -d : d;
                for (int i = 0; i <= n; ++i) {
                    // The formula with both sides multiplied by 2n to stay in whole numbers. For
                    // 10 in 4 steps, step 2 gives (40 - 4) / 8 = 4.5, rounded up to 5.
                    int64_t const off = ceilDiv(2 * i * m - n, 2 * int64_t{n});
                    ASSERT_EQ(v[i], a + (d < 0 ? -off : off)) << "step " << i;
                }
            }
        }
    }
}

TEST(IgcDda, LongStepsAreSpreadEvenly)
{
    std::vector<int> const v = Walk(0, 3, 255);
    std::vector<int> rises;
    for (int i = 1; i <= 255; ++i)
        if (v[i] != v[i - 1])
            rises.push_back(i);
    // A rise comes once 3i/255 passes a half: 42.5, 127.5 and 212.5, hence steps 43, 128 and 213,
    // each 85 apart.
    EXPECT_EQ(rises, (std::vector<int>{43, 128, 213}));
}

TEST(IgcDda, RejectsWhatDoesNotFit)
{
    IgcDda d;
    ExpectThrows<IgcEx_LogicError>([&] { d.init(0, 10, -1); });
    // the long step 2^31 would not fit
    ExpectThrows<IgcEx_Overflow>([&] { d.init(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 2); });
    ExpectThrows<IgcEx_Overflow>([&] { d.init(0, 1, (1 << 30) + 1); });

    d.init(0, 1, 1 << 30);  // the most steps: the long increment is exactly -2^31 + 2
    EXPECT_EQ(d.errorIncLong, std::numeric_limits<int>::min() + 2);
    EXPECT_EQ(d.error, 2 - (1 << 30));
}

}  // namespace

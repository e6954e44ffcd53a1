/*
 * Checks 16.16 fixed-point multiplication, division, ratio and conversion, where 0x10000 stands
 * for 1. Products and quotients over a grid of edge values are compared with a long double
 * reference that rounds and clamps. Tables of hand-computed results then pin ties, saturation and
 * zero divisors without relying on that reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "carbonlite/FixMath.h"

namespace {

constexpr Fixed kMax = 0x7FFFFFFF;
constexpr Fixed kMin = std::numeric_limits<int32_t>::min();

// Exact in long double (64-bit mantissa); roundl rounds ties away from zero.
Fixed Oracle(long double exact) {
  long double r = std::roundl(exact);
  // The clamp comes before the cast because converting an out-of-range floating value to an
  // integer is undefined. kMin times kMin gives 2^46 here and becomes kMax.
  return r > kMax ? kMax : r < kMin ? kMin : Fixed(r);
}

// 0x7FFF and 0x8000 straddle one half; 0x00B504F3 squares to just under 2^31, so that product
// barely fits.
const Fixed kValues[] = {0,       1,          -1,         0x7FFF,     0x8000,     -0x8000,
                         0xFFFF,  0x10000,    -0x10000,   0x18000,    -0x18000,   0x12345,
                         12345678, -87654321, 0x7FFF0000, 0x40000000, kMax,       kMin,
                         kMin + 1, 0x00B504F3};

TEST(FixMath, FixMulAgainstTheExactProduct) {
  for (Fixed a : kValues)
    for (Fixed b : kValues) {
      SCOPED_TRACE(testing::Message() << a << " * " << b);
      EXPECT_EQ(FixMul(a, b), Oracle((long double)a * b / 65536));
    }
}

TEST(FixMath, DivisionsAgainstTheExactQuotient) {
  EXPECT_EQ(FixMul(0x00018000, 0x00020000), 0x00030000);
  // Zero counts as non-negative, so 0 / 0 expects kMax. The callers pick this branch before the
  // reference would divide by zero.
  auto saturated = [](long double a) { return a < 0 ? kMin : kMax; };  // division by zero
  for (Fixed a : kValues)
    for (Fixed b : kValues) {
      SCOPED_TRACE(testing::Message() << a << " / " << b);
      EXPECT_EQ(FixDiv(a, b), b ? Oracle((long double)a * 65536 / b) : saturated(a));
    }
  for (int16_t n : {0, 1, -1, 2, 3, -3, 7, 100, -100, 32767, -32768})
    for (int16_t d : {1, -1, 2, 3, -3, 7, 100, 32767, -32768, 0}) {
      SCOPED_TRACE(testing::Message() << n << " : " << d);
      EXPECT_EQ(FixRatio(n, d), d ? Oracle((long double)n * 65536 / d) : saturated(n));
    }
}

TEST(FixMath, DivisionsRoundAndSaturate) {
  // Two thirds is 43690.67 and rounds to 43691; 1 / 0x20000 is exactly half a unit and rounds away
  // from zero to 1.
  struct Row {
    Fixed a, b, want;
  } rows[] = {
      {0x10000, 0x30000, 21845},  {0x20000, 0x30000, 43691}, {-0x20000, 0x30000, -43691},
      {1, 0x20000, 1},            {-1, 0x20000, -1},         {1, 0x30000, 0},
      {5, 0, kMax},               {-5, 0, kMin},             {0, 0, kMax},
      {kMin, -0x10000, kMax},     {kMax, 0x10000, kMax},     {0x40000000, 0x8000, kMax},
      {kMin, kMin, 0x10000},      {kMin, 0x10000, kMin},     {0x10000, kMin, -2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.a << " / " << r.b);
    EXPECT_EQ(FixDiv(r.a, r.b), r.want);
  }
  struct Ratio {
    int16_t n, d;
    Fixed want;
  } ratios[] = {{1, 3, 21845},     {-1, 3, -21845},       {3, 0, kMax},  {-3, 0, kMin},
                {32767, 1, 0x7FFF0000}, {-32768, 1, kMin}, {-32768, -1, kMax}, {1, 2, 0x8000}};
  for (const Ratio& r : ratios) {
    SCOPED_TRACE(testing::Message() << r.n << " : " << r.d);
    EXPECT_EQ(FixRatio(r.n, r.d), r.want);
  }
}

TEST(FixMath, Conversions) {
  // The two roundings differ only for kMax: it rounds up to 32768, which Fix2Long can return but a
  // 16-bit result cannot, so FixRound stays at 32767.
  struct Row {
    Fixed x;
    int16_t round;
    int32_t toLong;
  } rows[] = {{0x8000, 1, 1},          {-0x8000, -1, -1},     {0x7FFF, 0, 0},
              {0x17FFF, 1, 1},         {-0x18000, -2, -2},    {kMax, 32767, 32768},
              {kMin, -32768, -32768},  {0x7FFF7FFF, 32767, 32767}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.x);
    EXPECT_EQ(FixRound(r.x), r.round);
    EXPECT_EQ(Fix2Long(r.x), r.toLong);
  }
  EXPECT_EQ(Long2Fix(1), 0x10000);
  EXPECT_EQ(Long2Fix(32767), 0x7FFF0000);
  EXPECT_EQ(Long2Fix(32768), kMax);
  EXPECT_EQ(Long2Fix(-32768), kMin);
  EXPECT_EQ(Long2Fix(-32769), kMin);
  // A double holds every 32-bit integer scaled by a power of two exactly, so the round trip must
  // lose nothing.
  for (Fixed v : kValues) EXPECT_EQ(X2Fix(Fix2X(v)), v);
  EXPECT_EQ(Fix2X(0x18000), 1.5);
  // Halves of the smallest unit round away from zero, values out of range saturate, and NaN gives
  // 0.
  struct X {
    double x;
    Fixed want;
  } xs[] = {{0.5 / 65536, 1},  {-0.5 / 65536, -1}, {0.49 / 65536, 0}, {1e10, kMax},
            {-1e10, kMin},     {32768.0, kMax},    {-32768.0, kMin},
            {std::numeric_limits<double>::quiet_NaN(), 0},
            {std::numeric_limits<double>::infinity(), kMax}};
  for (const X& r : xs) {
    SCOPED_TRACE(r.x);
    EXPECT_EQ(X2Fix(r.x), r.want);
  }
}

}  // namespace

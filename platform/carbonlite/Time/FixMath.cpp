/*
 * Arithmetic and conversions for 16.16 fixed-point numbers: products and quotients are formed in
 * 64 bits, rounded by DivRound and clamped by Saturate instead of wrapping.
 */
#include "carbonlite/FixMath.h"

#include <cmath>

namespace {

constexpr Fixed kMax = 0x7FFFFFFF;
constexpr Fixed kMin = int32_t(0x80000000u);

Fixed Saturate(int64_t v) { return v > kMax ? kMax : v < kMin ? kMin : Fixed(v); }

// n / d rounded to nearest, ties away from zero (d > 0).
int64_t DivRound(int64_t n, int64_t d) {
  // Works on the magnitude so that ties move away from zero: -3 / 2 gives (6 + 2) / 4 = 2,
  // returned as -2.
  uint64_t un = n < 0 ? 0u - uint64_t(n) : uint64_t(n);
  uint64_t q = (2 * un + uint64_t(d)) / (2 * uint64_t(d));
  return n < 0 ? -int64_t(q) : int64_t(q);
}

}  // namespace

Fixed FixMul(Fixed a, Fixed b) { return Saturate(DivRound(int64_t(a) * b, 65536)); }

Fixed FixDiv(Fixed a, Fixed b) {
  if (b == 0) return a < 0 ? kMin : kMax;
  int64_t n = int64_t(a) * 65536, d = b;
  if (d < 0) {
    n = -n;
    d = -d;
  }
  return Saturate(DivRound(n, d));
}

Fixed FixRatio(int16_t numer, int16_t denom) { return FixDiv(numer, denom); }

int16_t FixRound(Fixed x) {
  int64_t r = DivRound(x, 65536);
  // Only the top needs a clamp: 0x7FFFFFFF rounds to 32768, while the lowest input gives exactly
  // -32768.
  return int16_t(r > 32767 ? 32767 : r);
}

int32_t Fix2Long(Fixed x) { return int32_t(DivRound(x, 65536)); }

Fixed Long2Fix(int32_t x) { return Saturate(int64_t(x) * 65536); }

double Fix2X(Fixed x) { return x / 65536.0; }

Fixed X2Fix(double x) {
  if (std::isnan(x)) return 0;
  double r = std::round(x * 65536.0);
  return r >= 2147483647.0 ? kMax : r <= -2147483648.0 ? kMin : Fixed(r);
}

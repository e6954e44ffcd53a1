#pragma once
// A power-of-two scale, held as its exponent: the resolution levels of tiles
// and of tiled files.

#include "Igc/IgcDumpable.h"

#include <cmath>
#include <cstdint>
#include <iosfwd>

class IgcPow2 {
public:
    // Scale 1.
    constexpr IgcPow2() noexcept = default;

    // Sets the exponent and returns the scale, so IgcPow2().n(e) makes one
    // from an exponent.
    constexpr IgcPow2 n(int n) noexcept
    {
        n_ = n;
        return *this;
    }
    constexpr int n() const noexcept { return n_; }
    // 2^n, exact; it underflows to 0 or overflows to infinity far out.
    double value() const noexcept { return std::ldexp(1.0, n_); }

    friend constexpr bool operator==(IgcPow2, IgcPow2) noexcept = default;
    friend constexpr auto operator<=>(IgcPow2, IgcPow2) noexcept = default;

private:
    int32_t n_ = 0;
};

// "Exponent: <n> Value: <2^n>" behind the prefix, then an end of line; the
// level is not used.
void IgcDump(IgcPow2 value, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);

// True when x is an exact power of two, with n set to its exponent; otherwise
// false and n untouched (also for 0, negatives, infinities and NaN).
bool IgcIsPow2Portable_(double x, int& n);

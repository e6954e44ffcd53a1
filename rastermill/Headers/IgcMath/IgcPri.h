#pragma once
// Fixed-point numbers, and the priority of scheduled work and of cached
// results: a fixed-point number with 28 fraction bits whose integer part is
// the priority class.

#include "Igc/IgcDumpable.h"

#include <compare>
#include <cstdint>
#include <iosfwd>

// A signed 32-bit raw value standing for raw / 2^N. Made from the raw value
// by name, so an integer is never mistaken for the number it would stand for.
template <int N>
class IgcFixedPoint {
    static_assert(N >= 0 && N < 31);

public:
    static constexpr int FractionBits = N;

    constexpr IgcFixedPoint() noexcept = default;
    static constexpr IgcFixedPoint Raw(int32_t raw) noexcept
    {
        IgcFixedPoint f;
        f.raw_ = raw;
        return f;
    }
    constexpr int32_t raw() const noexcept { return raw_; }
    constexpr double asDouble() const noexcept { return raw_ / static_cast<double>(int32_t{1} << N); }

    friend constexpr bool operator==(IgcFixedPoint, IgcFixedPoint) noexcept = default;
    friend constexpr auto operator<=>(IgcFixedPoint, IgcFixedPoint) noexcept = default;

protected:
    int32_t raw_ = 0;
};

class IgcPri : public IgcFixedPoint<28> {
public:
    constexpr IgcPri() noexcept = default;
    // Takes the raw value unchanged.
    constexpr IgcPri(IgcFixedPoint<28> const& f) noexcept : IgcFixedPoint<28>(f) {}

    static constexpr IgcPri One() noexcept { return Raw(0x10000000); }
    static constexpr IgcPri Half() noexcept { return Raw(0x08000000); }
    // The largest value below 1.
    static constexpr IgcPri OneMinusEpsilon() noexcept { return Raw(0x0FFFFFFF); }

    // Adds amount, whose 8 fraction bits lie below the priority's last bit;
    // carry (0 to 255) keeps what lies below that bit between calls, so a run
    // of small fades adds up exactly. The result saturates at the ends of the
    // 32-bit range instead of wrapping round to the other end.
    void precisionFade__(IgcFixedPoint<8> amount, unsigned char& carry) noexcept;
};
static_assert(sizeof(IgcPri) == 4);

// raw / 2^28 with 12 significant digits, then " [int <raw>]".
std::ostream& operator<<(std::ostream& os, IgcPri pri);
// The prefix, the text form, an end of line; the level is not used.
void IgcDump(IgcPri value, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);

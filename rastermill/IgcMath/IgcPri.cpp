#include "IgcMath/IgcPri.h"

#include <cstdint>
#include <limits>
#include <ostream>

void IgcPri::precisionFade__(IgcFixedPoint<8> amount, unsigned char& carry) noexcept
{
    // In 64 bits: neither the sum nor the new raw value may overflow.
    int64_t const t = int64_t{amount.raw()} + carry;
    int64_t units = t / 256;
    if (t % 256 < 0)
        --units;  // floor, so a negative fade still leaves a carry of 0 to 255
    carry = static_cast<unsigned char>(t - units * 256);

    int64_t const v = int64_t{raw_} + units;
    constexpr int64_t Lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t Hi = std::numeric_limits<int32_t>::max();
    raw_ = static_cast<int32_t>(v < Lo ? Lo : v > Hi ? Hi : v);
}

std::ostream& operator<<(std::ostream& os, IgcPri pri)
{
    std::streamsize const was = os.precision(12);
    os << pri.asDouble();
    os.precision(was);
    return os << " [int " << pri.raw() << "]";
}

void IgcDump(IgcPri value, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix)
{
    os << prefix << value << '\n';
}

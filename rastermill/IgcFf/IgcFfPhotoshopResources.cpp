/*
 * Converts the small fields of a Photoshop resource block to and from bytes: block headers, 16.16
 * numbers, flatness and indicator codes. The functions share no state and write straight into the
 * caller's buffer without a bounds check, so the caller must supply the room.
 */
#include "IgcFf/IgcFfPhotoshopResources.h"

#include <cmath>
#include <cstring>

namespace IgcFfPhotoshopResources {

namespace {

// The low 8 bits of trunc(v) in two's complement, for any double: fmod is
// exact, so huge values need no integer conversion (which would overflow).
unsigned char LowByte(double v) noexcept
{
    if (!std::isfinite(v))
        return 0;
    double r = std::fmod(std::trunc(v), 256.0);
    if (r < 0)
        r += 256.0;
    return static_cast<unsigned char>(r);
}

}  // namespace

int PutHeader(unsigned char* p, int id, char const* name, int n, uint32_t size) noexcept
{
    std::memcpy(p, Signature, 4);
    Put16(p + 4, unsigned(id));
    p[6] = static_cast<unsigned char>(n);
    if (n > 0)
        std::memcpy(p + 7, name, size_t(n));
    // Length byte plus name must be even: n = 0 and n = 1 both return 12, n = 4 and n = 5 both
    // return 16.
    int at = 7 + n;
    if (n % 2 == 0)
        p[at++] = 0;
    Put32(p + at, size);
    return at + 4;
}

void PutFixed16_16(unsigned char* p, double x) noexcept
{
    // 300.5 becomes 1, 44, 128, 0.
    p[0] = LowByte(x / 256);
    p[1] = LowByte(x);
    p[2] = LowByte(x * 256);
    p[3] = LowByte(x * 65536);
}

double GetFixed16_16(unsigned char const* p) noexcept
{
    return p[0] * 256.0 + p[1] + p[2] / 256.0 + p[3] / 65536.0;
}

void PutFlatness(unsigned char* p, double f) noexcept
{
    p[0] = p[1] = p[2] = p[3] = 0;
    // Written so that NaN also fails, leaving four zeros.
    if (!(f >= 0.2 && f <= 100))
        return;
    double const whole = std::trunc(f);
    double const g = f - whole;
    unsigned char const b1 = static_cast<unsigned char>(std::trunc(g * 255 + 0.5));
    unsigned char b2 = b1;
    // Odd tenths get a different last byte: 0.5 gives b1 = 128 and b2 = 0.
    if (static_cast<int>(std::trunc(g * 10)) % 2 != 0) {
        double const s = g + 0.5;
        b2 = static_cast<unsigned char>(std::trunc(255 * (s - std::trunc(s))));
    }
    p[1] = static_cast<unsigned char>(whole);
    p[2] = b1;
    p[3] = b2;
}

double GetFlatness(unsigned a, unsigned b) noexcept
{
    // Undoes b1: 128 gives 50 percent, so 5 tenths.
    unsigned const pct = b * 100 / 255;
    unsigned const tenths = pct / 10 + (pct % 10 >= 5 ? 1 : 0);
    return a + tenths / 10.0;
}

int IndicatorFromFile(int v) noexcept
{
    switch (v) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    default: return 0;
    }
}

int IndicatorToFile(int v) noexcept
{
    switch (v) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    default: return 1;
    }
}

}  // namespace IgcFfPhotoshopResources

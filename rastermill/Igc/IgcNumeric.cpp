/*
 * Small numeric helpers: rounding, base-2 logarithm, CRC-16, hexadecimal digit tables, byte
 * swapping and bit counting. The CRC table is built at compile time, while the hexadecimal and
 * bit-count tables are filled on first use behind once locks. The functions keep no other state
 * between calls.
 */
#include "Igc/IgcNumeric.h"

#include "Igc/IgcMutex.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

// ---- Rounding and logarithms ---------------------------------------------------

double IgcRound(double x) noexcept
{
    // From 2^52 up every double is an integer, and x - 0.5 would round to
    // even instead of being exact.
    if (!(std::fabs(x) < 4503599627370496.0))
        return x;
    // Halves go up towards positive infinity only past the tie: 2.5 gives ceil(2.0) = 2, 2.6 gives
    // 3, and -2.5 gives -3.
    return std::ceil(x - 0.5) + 0.0;  // + 0.0 turns the -0 of (-0.5, 0.5) into +0
}

double IgcLog2(double x) noexcept
{
    // std::log supplies the special results: minus infinity for 0 and NaN for a negative x.
    if (x <= 0)
        return std::log(x) / std::numbers::ln2;
    if (!std::isfinite(x))
        return x;
    int scale = 0;
    uint64_t bits = std::bit_cast<uint64_t>(x);
    // x is positive here, so the sign bit is 0 and the shift leaves the exponent field alone.
    if ((bits >> 52) == 0) {
        // A subnormal has no implicit leading bit: make it normal first (exact).
        bits = std::bit_cast<uint64_t>(x * 0x1p54);
        scale = 54;
    }
    // For 10.0 the field is 1026, so e = 3 and m = 1.25. The smallest subnormal, 2^-1074, is
    // scaled to 2^-1020 with field 3, and 3 - 1023 - 54 = -1074.
    int const e = static_cast<int>(bits >> 52) - 1023 - scale;
    double const m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | (uint64_t{1023} << 52));
    if (m == 1.0)
        return e;
    return e + std::log(m) / std::numbers::ln2;
}

// ---- CRC-16 ------------------------------------------------------------------------

namespace {
// Each entry is the effect of shifting one byte out, low bit first. For 128, seven shifts leave 1
// and the eighth gives 0xA001.
constexpr std::array<uint32_t, 256> CrcTable_ = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
        t[i] = c;
    }
    return t;
}();
}  // namespace

// Passing an earlier result as crc continues it over the next block, as the file overload does
// chunk by chunk. A length of 0 or less returns crc unchanged.
unsigned int IgcCRC16(void const* data, int length, unsigned int crc) noexcept
{
    auto const* p = static_cast<unsigned char const*>(data);
    for (int i = 0; i < length; ++i)
        crc = (crc >> 8) ^ CrcTable_[(crc ^ p[i]) & 0xFF];
    return crc;
}

// Counts start and end from the stream's current position and skips by reading, so the stream need
// not be seekable. The end is exclusive: 10 and 30 cover 20 bytes.
int IgcCRC16(FILE* file, int start, int end) noexcept
{
    unsigned char chunk[4096];
    for (int64_t left = start; left > 0;) {
        std::size_t const want = left < int64_t(sizeof chunk) ? std::size_t(left) : sizeof chunk;
        std::size_t const got = std::fread(chunk, 1, want, file);
        // Too short to reach start; the 0 is also the result for an empty span.
        if (got < want)
            return 0;
        left -= int64_t(got);
    }
    // A negative span reads to the end of the file.
    int64_t left = end < start ? -1 : int64_t{end} - start;
    unsigned int crc = 0;
    while (left != 0) {
        // A span of 5000 bytes is read as 4096 and then 904. A negative left is never reduced, so
        // only a short read ends that loop.
        std::size_t const want = left < 0 || left > int64_t(sizeof chunk) ? sizeof chunk : std::size_t(left);
        std::size_t const got = std::fread(chunk, 1, want, file);
        crc = IgcCRC16(chunk, int(got), crc);
        if (got < want)
            break;
        if (left > 0)
            left -= int64_t(got);
    }
    return int(crc);
}

// ---- Hexadecimal digits ------------------------------------------------------------

unsigned char IgcHex::intTable1_[256];
// The first table holds a digit's value times 16 and the second the value itself, so "3F" is 48 +
// 15 = 63. Other characters stay 0, the same as the digit 0.
unsigned char IgcHex::intTable2_[256];

namespace {
constinit IgcOnceLock_Static HexOnce_;
}  // namespace

// The tables are static and filled by the first object constructed, so one must exist before they
// are read.
IgcHex::IgcHex() noexcept
{
    HexOnce_.run([] {
        auto set = [](char c, int v) {
            intTable2_[static_cast<unsigned char>(c)] = static_cast<unsigned char>(v);
            intTable1_[static_cast<unsigned char>(c)] = static_cast<unsigned char>(v * 16);
        };
        for (int v = 0; v < 10; ++v)
            set(static_cast<char>('0' + v), v);
        for (int v = 0; v < 6; ++v) {
            set(static_cast<char>('A' + v), 10 + v);
            set(static_cast<char>('a' + v), 10 + v);
        }
    });
}

// ---- Byte swapping -------------------------------------------------------------------

namespace {
inline uint16_t Bswap_(uint16_t v) noexcept { return __builtin_bswap16(v); }
inline uint32_t Bswap_(uint32_t v) noexcept { return __builtin_bswap32(v); }
inline uint64_t Bswap_(uint64_t v) noexcept { return __builtin_bswap64(v); }

// memcpy in and out: the values may lie at any address.
template <class U>
void SwabN_(void* p, int n) noexcept
{
    auto* b = static_cast<unsigned char*>(p);
    // n counts values, not bytes: two 32-bit values cover 8 bytes.
    for (int i = 0; i < n; ++i, b += sizeof(U)) {
        U v;
        std::memcpy(&v, b, sizeof v);
        v = Bswap_(v);
        std::memcpy(b, &v, sizeof v);
    }
}
}  // namespace

void IgcEndian::Swab16_(void* p, int n) noexcept { SwabN_<uint16_t>(p, n); }
void IgcEndian::Swab32_(void* p, int n) noexcept { SwabN_<uint32_t>(p, n); }
void IgcEndian::Swab64_(void* p, int n) noexcept { SwabN_<uint64_t>(p, n); }

// ---- Bit counting ------------------------------------------------------------------

namespace {
constinit IgcOnceLock_Static BitsOnce_;
unsigned char BitsTable_[256];
}  // namespace

int IgcCountBits(unsigned char const* data, int length) noexcept
{
    BitsOnce_.run([] {
        // Ascending order matters, since i >> 1 must be filled already: 6 takes 0 plus the 2
        // stored for 3. Entry 0 is zero from static initialisation.
        for (int i = 1; i < 256; ++i)
            BitsTable_[i] = static_cast<unsigned char>((i & 1) + BitsTable_[i >> 1]);
    });
    int n = 0;
    for (int i = 0; i < length; ++i)
        n += BitsTable_[data[i]];
    return n;
}

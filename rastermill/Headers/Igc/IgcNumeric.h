#pragma once
// Rounding and base-2 logarithms, the CRC-16 of file formats, hexadecimal
// digit tables, in-place byte swapping and bit counting.

#include <cstdint>
#include <cstdio>

// The nearest integer, halves going down: ceil(x - 0.5), so 2.5 gives 2 and
// -2.5 gives -3. A zero result is +0.
double IgcRound(double x) noexcept;

// Base-2 logarithm, exact for powers of two: the binary exponent plus the
// logarithm of the mantissa. 0 gives -inf, negative x NaN, inf and NaN
// themselves.
double IgcLog2(double x) noexcept;

// CRC-16/ARC (reflected polynomial 0xA001) continued from crc over length
// bytes; from crc 0, "123456789" gives 0xBB3D. A length <= 0 returns crc.
unsigned int IgcCRC16(void const* data, int length, unsigned int crc) noexcept;
// Skips start bytes of the file (0 when it ends first), then the CRC from 0
// over the next end - start bytes, or to the end of the file when it is
// shorter or end is below start.
int IgcCRC16(FILE* file, int start, int end) noexcept;

// Digit tables indexed by a character code: intTable2_ holds the value (0-15)
// of "0"-"9", "A"-"F", "a"-"f" and intTable1_ sixteen times it; every other
// entry is 0. A user makes an IgcHex first, which fills them once.
class IgcHex {
public:
    IgcHex() noexcept;

    // The byte written as the two digits hi, lo (non-digits count 0).
    static unsigned char Byte(char hi, char lo) noexcept
    {
        return static_cast<unsigned char>(intTable1_[static_cast<unsigned char>(hi)] |
                                          intTable2_[static_cast<unsigned char>(lo)]);
    }

    static unsigned char intTable1_[256];
    static unsigned char intTable2_[256];
};

// In-place byte swapping of n consecutive values at p (any alignment); n <= 0
// changes nothing. Also a base of the format readers and writers.
class IgcEndian {
public:
    static void Swab16_(void* p, int n) noexcept;
    static void Swab32_(void* p, int n) noexcept;
    static void Swab64_(void* p, int n) noexcept;
};

// The number of 1 bits in the first length bytes; length <= 0 gives 0.
int IgcCountBits(unsigned char const* data, int length) noexcept;

#pragma once
// Lookup tables over the value maps: products and quotients of 2-, 4- and
// 8-bit Normal samples and of DS228 samples, conversions of one sample from
// one map to another, and the machine-precision constants.
//
// Every table lives in static storage, is built once on its first use under a
// one-time guard of its own, and is read without locking afterwards. A pixel
// loop constructs the table's handle (or calls the conversion's Init) before
// it reads the table.

#include "IgcMath/IgcMapTypeId.h"

#include <cstdint>

// Product and quotient tables: entry (r, s) at Array_[r * N + s]. In the
// quotient tables the row is the divisor (the alpha), the column the dividend.
// The DS228A tables take an 8-bit alpha as the row and a DS228 code as the
// column.

// (r*s + 1) div 3.
class IgcMulNormal2 {
public:
    IgcMulNormal2() noexcept;
    static uint8_t Array_[4 * 4];
};

// (3*s + r div 2) div r when s < r, else 3.
class IgcDivNormal2 {
public:
    IgcDivNormal2() noexcept;
    static uint8_t Array_[4 * 4];
};

// (r*s + 7) div 15.
class IgcMulNormal4 {
public:
    IgcMulNormal4() noexcept;
    static uint8_t Array_[16 * 16];
};

// (15*s + r div 2) div r when s < r, else 15.
class IgcDivNormal4 {
public:
    IgcDivNormal4() noexcept;
    static uint8_t Array_[16 * 16];
};

// (r*s + 127) div 255.
class IgcMulNormal8 {
public:
    IgcMulNormal8() noexcept;
    static uint8_t Array_[256 * 256];
};

// (255*s + r div 2) div r when s < r, else 255.
class IgcDivNormal8 {
public:
    IgcDivNormal8() noexcept;
    static uint8_t Array_[256 * 256];
};

// Scales the distance of a DS228 code from 28 by alpha/255.
class IgcMulDS228A {
public:
    IgcMulDS228A() noexcept;
    static uint8_t Array_[256 * 256];
};

// Scales the distance of a DS228 code from 28 by 255/alpha, clamped to 0..255;
// alpha 0 gives 255.
class IgcDivDS228A {
public:
    IgcDivDS228A() noexcept;
    static uint8_t Array_[256 * 256];
};

// DS228 code of the product of two DS228 values, clamped.
class IgcMulDS228 {
public:
    IgcMulDS228() noexcept;
    static uint8_t Array_[256 * 256];
};

// DS228 code of column value / row value, clamped; a row at 0.0 gives 255.
class IgcDivDS228 {
public:
    IgcDivDS228() noexcept;
    static uint8_t Array_[256 * 256];
};

// Conversion tables, indexed by the source code. Widening between Normal maps
// repeats the bit pattern, narrowing rounds to nearest, conversions into
// DS228 add 28 to k*200/max rounded, conversions out of DS228 clamp.
extern uint8_t IgcN2TN4[4];
extern uint8_t IgcN2TN8[4];
extern uint16_t IgcN2TN16[4];
extern uint16_t IgcN2TDS228[4];  // the DS228 code is the entry's low byte
extern double IgcN2TD[4];
extern uint8_t IgcN4TN2[16];
extern uint8_t IgcN4TN8[16];
extern uint16_t IgcN4TN16[16];
extern uint8_t IgcN4TDS228[16];
extern double IgcN4TD[16];
extern uint8_t IgcN8TN2[256];
extern uint8_t IgcN8TN4[256];
extern uint16_t IgcN8TN16[256];
extern uint8_t IgcN8TDS228[256];
extern double IgcN8TD[256];
extern uint8_t IgcDS228TN2[256];
extern uint8_t IgcDS228TN4[256];
extern uint8_t IgcDS228TN8[256];
extern uint16_t IgcDS228TN16[256];
extern double IgcDS228TD[256];

void IgcN2TN4Init() noexcept;
void IgcN2TN8Init() noexcept;
void IgcN2TN16Init() noexcept;
void IgcN2TDS228Init() noexcept;
void IgcN2TDInit() noexcept;
void IgcN4TN2Init() noexcept;
void IgcN4TN8Init() noexcept;
void IgcN4TN16Init() noexcept;
void IgcN4TDS228Init() noexcept;
void IgcN4TDInit() noexcept;
void IgcN8TN2Init() noexcept;
void IgcN8TN4Init() noexcept;
void IgcN8TN16Init() noexcept;
void IgcN8TDS228Init() noexcept;
void IgcN8TDInit() noexcept;
void IgcDS228TN2Init() noexcept;
void IgcDS228TN4Init() noexcept;
void IgcDS228TN8Init() noexcept;
void IgcDS228TN16Init() noexcept;
void IgcDS228TDInit() noexcept;

// The smallest power of two e with 1 + e != 1 in double arithmetic: 2^-52.
double IgcMathSignificant() noexcept;
// floor(-log2(e)) - 1: 51.
int IgcMathSignificantBits() noexcept;
// sqrt(e): 2^-26.
double IgcMathSignificantHalf() noexcept;

// How many tables and constants have been built in this process; each is
// built once however many threads ask for it first.
int IgcValueMapBuilds_() noexcept;

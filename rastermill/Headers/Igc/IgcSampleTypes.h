#pragma once
// The sample types that pixel memory holds, beside float and double.

#include <cstdint>

// unsigned char rather than uint8_t's name for it: byte access to any object
// is the reason the type exists.
using IgcUChar = unsigned char;
using IgcUShort = uint16_t;

// A complex sample: the real part, then the imaginary part.
struct IgcComplex {
    double r_;
    double i_;

    // Floating equality of both parts: NaN equals nothing, +0.0 equals -0.0.
    friend constexpr bool operator==(IgcComplex const&, IgcComplex const&) = default;
};

static_assert(sizeof(IgcUChar) == 1 && sizeof(IgcUShort) == 2);
static_assert(sizeof(IgcComplex) == 16 && alignof(IgcComplex) == alignof(double));

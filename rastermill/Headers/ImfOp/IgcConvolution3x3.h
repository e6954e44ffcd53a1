#pragma once
// One 3x3 integer convolution: nine coefficients row by row (k[0] weighs the
// upper-left neighbour, k[4] the pixel, k[8] the lower-right one), then the
// divisor the weighted sum is divided by and the offset added after it. A
// plain value; the operation keeps its own copy.
//
// The catalogue kernels are constants: every call of a factory returns the
// same object for the same selection, and an argument outside a factory's
// range selects its first kernel.

#include <cstdint>
#include <iosfwd>

struct IgcConvolution3x3 {
    int32_t k[9];
    int32_t divisor;
    int32_t offset;

    bool operator==(IgcConvolution3x3 const&) const = default;

    static IgcConvolution3x3 const& Blur();
    static IgcConvolution3x3 const& BlurMore();
    static IgcConvolution3x3 const& Sharpen();
    static IgcConvolution3x3 const& SharpenMore();
    // The values of Blur, in an object of its own.
    static IgcConvolution3x3 const& Despeckle();
    static IgcConvolution3x3 const& HighPass(int variant);             // HP0 .. HP3
    static IgcConvolution3x3 const& LowPass(int variant);              // LP0 .. LP3, LPGauss
    static IgcConvolution3x3 const& LaplacianEdge(int variant);        // LAP1 LAP2 LAP3 DIAG HORZ VERT
    static IgcConvolution3x3 const& ShiftDiffer(int direction);        // HORZ VERT DIAG
    static IgcConvolution3x3 const& EmbossingEffects(int direction);   // N NE E SE S SW W NW
    static IgcConvolution3x3 const& GradientDirectional(int direction);  // N NE E SE S SW W NW
};

// "[k0 k1 k2", "k3 k4 k5", "k6 k7 k8]", the divisor, the offset: five lines,
// each flushed, in the classic locale whatever the stream's.
std::ostream& operator<<(std::ostream& os, IgcConvolution3x3 const& kernel);
// Reads that form with any white space between the parts. The destination
// changes only when all eleven numbers and both brackets were read; a
// missing bracket sets the bad state.
std::istream& operator>>(std::istream& is, IgcConvolution3x3& kernel);

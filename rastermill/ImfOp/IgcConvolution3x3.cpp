/*
 * Holds a set of fixed 3x3 kernels, hands them out by reference, and writes and reads kernels as
 * text. A kernel is nine integer weights, a divisor and an offset. Single kernels are returned
 * directly, while the families go through Pick_, which turns a selection number into an array
 * element. The two stream operators share one bracketed text form, so what one writes the other
 * reads back.
 */
#include "ImfOp/IgcConvolution3x3.h"

#include "ImfOp/ImfOp_Text.h"

#include <istream>
#include <ostream>

namespace {

using K = IgcConvolution3x3;

// Rows y - 1, y, y + 1, each left to right; offset 0 throughout.
constexpr K Blur_{{0, 1, 0, 1, 4, 1, 0, 1, 0}, 8, 0};
// The weights add up to the divisor, here 1+2+1+2+2+2+1+2+1 = 14, so a flat area keeps its value
// when the weighted sum is divided. A changed weight needs a matching divisor.
constexpr K BlurMore_{{1, 2, 1, 2, 2, 2, 1, 2, 1}, 14, 0};
constexpr K Sharpen_{{0, -1, 0, -1, 8, -1, 0, -1, 0}, 4, 0};
constexpr K SharpenMore_{{-1, -1, -1, -1, 12, -1, -1, -1, -1}, 4, 0};
constexpr K Despeckle_{{0, 1, 0, 1, 4, 1, 0, 1, 0}, 8, 0};

// The position in the array is the selection number, so reordering entries changes what callers
// get.
constexpr K HighPass_[] = {
    {{-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1, 0},  // HP0
    {{0, -1, 0, -1, 5, -1, 0, -1, 0}, 1, 0},      // HP1
    {{1, -2, 1, -2, 5, -2, 1, -2, 1}, 1, 0},      // HP2
    {{0, -1, 0, -1, 20, -1, 0, -1, 0}, 16, 0},    // HP3
};

constexpr K LowPass_[] = {
    {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0},    // LP0
    {{1, 1, 1, 1, 2, 1, 1, 1, 1}, 10, 0},   // LP1
    {{1, 1, 1, 1, 4, 1, 1, 1, 1}, 12, 0},   // LP2
    {{1, 1, 1, 1, 12, 1, 1, 1, 1}, 20, 0},  // LP3
    {{1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, 0},   // LPGauss
};

// These weights sum to zero, 4 - 4 for LAP1, so a flat area gives 0 and only differences between
// neighbours remain.
constexpr K LaplacianEdge_[] = {
    {{0, -1, 0, -1, 4, -1, 0, -1, 0}, 1, 0},      // LAP1
    {{-1, -1, -1, -1, 8, -1, -1, -1, -1}, 1, 0},  // LAP2
    {{1, -2, 1, -2, 4, -2, 1, -2, 1}, 1, 0},      // LAP3
    {{-1, 0, -1, 0, 4, 0, -1, 0, -1}, 1, 0},      // DIAG
    {{0, -1, 0, 0, 2, 0, 0, -1, 0}, 1, 0},        // HORZ
    {{0, 0, 0, -1, 2, -1, 0, 0, 0}, 1, 0},        // VERT
};

constexpr K ShiftDiffer_[] = {
    {{0, -1, 0, 0, 1, 0, 0, 0, 0}, 1, 0},  // HORZ
    {{0, 0, 0, -1, 1, 0, 0, 0, 0}, 1, 0},  // VERT
    {{-1, 0, 0, 0, 1, 0, 0, 0, 0}, 1, 0},  // DIAG
};

// North, north-east, east, ... north-west.
constexpr K EmbossingEffects_[] = {
    {{-1, -1, -1, 0, 1, 0, 1, 1, 1}, 1, 0},   {{-1, -1, 0, -1, 1, 1, 0, 1, 1}, 1, 0},
    {{-1, 0, 1, -1, 1, 1, -1, 0, 1}, 1, 0},   {{0, 1, 1, -1, 1, 1, -1, -1, 0}, 1, 0},
    {{1, 1, 1, 0, 1, 0, -1, -1, -1}, 1, 0},   {{1, 1, 0, 1, 1, -1, 0, -1, -1}, 1, 0},
    {{1, 0, -1, 1, 1, -1, 1, 0, -1}, 1, 0},   {{0, -1, -1, 1, 1, -1, 1, 1, 0}, 1, 0},
};

// Zero sums again, turning in the same order as EmbossingEffects_: the negative outer weights
// start along the top row, then gather at the top-left corner, then run down the left column.
constexpr K GradientDirectional_[] = {
    {{-1, -1, -1, 1, -2, 1, 1, 1, 1}, 1, 0},  {{-1, -1, 1, -1, -2, 1, 1, 1, 1}, 1, 0},
    {{-1, 1, 1, -1, -2, 1, -1, 1, 1}, 1, 0},  {{1, 1, 1, -1, -2, 1, -1, -1, 1}, 1, 0},
    {{1, 1, 1, 1, -2, 1, -1, -1, -1}, 1, 0},  {{1, 1, 1, 1, -2, -1, 1, -1, -1}, 1, 0},
    {{1, 1, -1, 1, -2, -1, 1, 1, -1}, 1, 0},  {{1, -1, -1, 1, -2, -1, 1, 1, 1}, 1, 0},
};

// Selection v of a family; anything outside it is the first kernel.
template <int N>
K const& Pick_(K const (&family)[N], int v)
{
    // N comes from the array itself, so an appended kernel becomes selectable at once: LowPass(4)
    // is LPGauss, while LowPass(5) and LowPass(-1) give LP0.
    return family[v >= 0 && v < N ? v : 0];
}

}  // namespace

K const& IgcConvolution3x3::Blur() { return Blur_; }
K const& IgcConvolution3x3::BlurMore() { return BlurMore_; }
K const& IgcConvolution3x3::Sharpen() { return Sharpen_; }
K const& IgcConvolution3x3::SharpenMore() { return SharpenMore_; }
K const& IgcConvolution3x3::Despeckle() { return Despeckle_; }
K const& IgcConvolution3x3::HighPass(int v) { return Pick_(HighPass_, v); }
K const& IgcConvolution3x3::LowPass(int v) { return Pick_(LowPass_, v); }
K const& IgcConvolution3x3::LaplacianEdge(int v) { return Pick_(LaplacianEdge_, v); }
K const& IgcConvolution3x3::ShiftDiffer(int v) { return Pick_(ShiftDiffer_, v); }
K const& IgcConvolution3x3::EmbossingEffects(int v) { return Pick_(EmbossingEffects_, v); }
K const& IgcConvolution3x3::GradientDirectional(int v) { return Pick_(GradientDirectional_, v); }

std::ostream& operator<<(std::ostream& os, IgcConvolution3x3 const& c)
{
    ImfOp_ClassicLocale const classic(os);
    os << '[' << c.k[0] << ' ' << c.k[1] << ' ' << c.k[2] << std::endl;
    os << c.k[3] << ' ' << c.k[4] << ' ' << c.k[5] << std::endl;
    os << c.k[6] << ' ' << c.k[7] << ' ' << c.k[8] << ']' << std::endl;
    os << c.divisor << std::endl;
    os << c.offset << std::endl;
    return os;
}

std::istream& operator>>(std::istream& is, IgcConvolution3x3& c)
{
    ImfOp_ClassicLocale const classic(is);
    // Every step runs on a failed stream too and reads nothing; only a
    // complete read reaches the destination.
    IgcConvolution3x3 scratch = c;
    // Starts as 0 so that a failed read cannot pass the bracket test below.
    char open = 0;
    is >> open;
    if (open != '[')
        is.setstate(std::ios::badbit);
    for (int32_t& v : scratch.k)
        is >> v;
    char close = 0;
    is >> close;
    if (close != ']')
        is.setstate(std::ios::badbit);
    is >> scratch.divisor >> scratch.offset;
    // Tests fail() and not good(): text that ends right after the offset sets only eofbit and
    // still counts as complete, while the badbit of a wrong bracket leaves c unchanged.
    if (!is.fail())
        c = scratch;
    return is;
}

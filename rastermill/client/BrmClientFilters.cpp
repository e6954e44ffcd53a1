// The filter-effect exports. Arguments reach the ops unchecked; the ops
// refuse what they cannot use. Each node name belongs to one entry point and
// is what the reuse test looks for, byte for byte.

#include "client/BrmClient.h"
#include "client/BrmClientEdit.h"

#include "ImfFilter1/ImfOp_AddNoise.h"
#include "ImfFilter1/ImfOp_CenterSpot.h"
#include "ImfFilter1/ImfOp_Desaturate.h"
#include "ImfFilter1/ImfOp_Despeckle.h"
#include "ImfFilter1/ImfOp_Diffuse.h"
#include "ImfFilter1/ImfOp_EdgeDetection.h"
#include "ImfFilter1/ImfOp_Emboss.h"
#include "ImfFilter1/ImfOp_FindEdge.h"
#include "ImfFilter1/ImfOp_GaussianBlur.h"
#include "ImfFilter1/ImfOp_Invert.h"
#include "ImfFilter1/ImfOp_Median.h"
#include "ImfFilter1/ImfOp_Solarize.h"
#include "ImfFilter1/ImfOp_TraceContour.h"
#include "ImfFilter1/ImfOp_UnsharpMask.h"
#include "ImfOp/IgcConvolution3x3.h"
#include "ImfOp/ImfOp_Convolution3x3.h"

using BrmEdit::Bare;
using BrmEdit::Whole;

namespace {

// The thresholds of the two argument-free edge filters.
constexpr double kDespeckleGrad = 0.45;
// The reuse tests compare thresholds with ==, so the op has to be built from the very constant it
// is later compared with.
constexpr double kFindEdgeGrad = 0.128;

// Divisor, offset and all nine weights.
bool SameKernel(ImfOp_Convolution3x3 const& op, IgcConvolution3x3 const& k) { return op.kernel() == k; }

// The test for ops that take no setting beyond their area: once type and name have matched there
// is nothing left to compare. It ignores its argument and exists per op type because Whole hands
// it the concrete op.
template <class Op>
bool Always(Op const&)
{
    return true;
}

}  // namespace

void Invert(long view)
{
    Whole<ImfOp_Invert>(
        view, "Invert", [](IgcRectArea const& a) { return new ImfOp_Invert(a); }, Always<ImfOp_Invert>);
}

void DeSpeckle(long view)
{
    Whole<ImfOp_Despeckle>(
        view, "Despeckle", [](IgcRectArea const& a) { return new ImfOp_Despeckle(a, kDespeckleGrad); },
        [](ImfOp_Despeckle const& op) { return op.threshold() == kDespeckleGrad; });
}

void FindEdges(long view)
{
    Whole<ImfOp_FindEdge>(
        view, "Find Edges", [](IgcRectArea const& a) { return new ImfOp_FindEdge(a, kFindEdgeGrad); },
        [](ImfOp_FindEdge const& op) { return op.threshold() == kFindEdgeGrad; });
}

void DeSaturate(long view)
{
    Whole<ImfOp_Desaturate>(
        view, "Desaturate", [](IgcRectArea const& a) { return new ImfOp_Desaturate(a); },
        Always<ImfOp_Desaturate>);
}

void GaussianBlur(long view, long radius)
{
    // Converted once and captured by both lambdas, so the op and the exact comparison work from
    // the same double.
    double const r = double(radius);
    Whole<ImfOp_GaussianBlur>(
        view, "Gaussian Blur", [r](IgcRectArea const& a) { return new ImfOp_GaussianBlur(a, r); },
        [r](ImfOp_GaussianBlur const& op) { return op.radius() == r; });
}

void UnsharpMask(long view, long amount, long radius, long threshold)
{
    // Percent to factor: an amount of 150 gives 1.5. The division is done once, before the reuse
    // test, because the test compares doubles with == and has to see the same rounding the op was
    // given.
    double const am = double(amount) / 100.0;
    double const ra = double(radius);
    // From the 8-bit scale to 0..1: a threshold of 51 becomes 0.2, and 255 becomes 1.0.
    double const th = double(threshold) / 255.0;
    // Named and applied here rather than through ApplyEffects: the op comes
    // from its factory, without an area, and settles its delta area when
    // frozen.
    BrmEdit::Frame f(view);
    char const* const name = "Unsharp Mask";
    // A successful reuse ends the call here; going on would put a second node with the same
    // settings on the image.
    if (f.reuse<ImfOp_UnsharpMask>(name, [am, ra, th](ImfOp_UnsharpMask const& op) {
            return op.amount() == am && op.radius() == ra && op.threshold() == th;
        }))
        return;
    ImfOp_UnsharpMask::Ptr const op = ImfOp_UnsharpMask::Create();
    // The settings and the name go in before apply hands the node to the image. The name has to be
    // the string passed to reuse above, or a later call would not find this step.
    op->amount(am);
    op->radius(ra);
    op->threshold(th);
    op->name(name);
    f.image()->apply(op.get(), nullptr);
    // Reached only when a new node was applied; the reuse path has returned before this.
    BrmEdit::PushTileSize(f.doc());
}

void Solarize(long view, long threshold)
{
    // Narrowed before the lambdas capture it: the test then compares the int that the op received,
    // not a long that may not fit one.
    int const t = int(threshold);
    Whole<ImfOp_Solarize>(
        view, "Solarize", [t](IgcRectArea const& a) { return new ImfOp_Solarize(a, t); },
        [t](ImfOp_Solarize const& op) { return op.threshold() == t; });
}

void Diffuse(long view, long radius, long mode)
{
    int const r = int(radius), m = int(mode);
    // Both settings have to agree: a step with radius 3 and mode 0 does not stand in for radius 3
    // and mode 1.
    Whole<ImfOp_Diffuse>(
        view, "Diffuse", [r, m](IgcRectArea const& a) { return new ImfOp_Diffuse(a, r, m); },
        [r, m](ImfOp_Diffuse const& op) { return op.radius() == r && op.mode() == m; });
}

void Emboss(long view, long radius, long angle, long amount)
{
    int const r = int(radius), an = int(angle), am = int(amount);
    Whole<ImfOp_Emboss>(
        view, "Emboss", [r, an, am](IgcRectArea const& a) { return new ImfOp_Emboss(a, r, an, am); },
        [r, an, am](ImfOp_Emboss const& op) {
            // The op reports these settings under other names: radius comes back as distance() and
            // amount as strength().
            return op.distance() == r && op.angle() == an && op.strength() == am;
        });
}

void EmbossingEffects(long view, long mode)
{
    // Two modes that choose the same kernel are the same edit.
    IgcConvolution3x3 const& k = IgcConvolution3x3::EmbossingEffects(int(mode));
    // The op is given the kernel and never the mode, so the kernel is what the test can compare.
    // The area goes unused for the same reason: this constructor takes none.
    Whole<ImfOp_Convolution3x3>(
        view, "Embossing Effects", [&k](IgcRectArea const&) { return new ImfOp_Convolution3x3(k); },
        [&k](ImfOp_Convolution3x3 const& op) { return SameKernel(op, k); });
}

void EdgeDetection(long view, long mode)
{
    // The mode number itself is the op's setting here, unlike the kernel effects, where it only
    // selects a table entry.
    int const m = int(mode);
    Whole<ImfOp_EdgeDetection>(
        view, "Edge Detection", [m](IgcRectArea const& a) { return new ImfOp_EdgeDetection(a, m); },
        [m](ImfOp_EdgeDetection const& op) { return op.operatorKind() == m; });
}

void LaplacianEdge(long view, long mode)
{
    IgcConvolution3x3 const& k = IgcConvolution3x3::LaplacianEdge(int(mode));
    // Bare gets no comparison function, so repeating this edit after an undo builds a new node
    // even when the kernel is the same.
    Bare<ImfOp_Convolution3x3>(view, "Laplacian Edge",
                               [&k](IgcRectArea const&) { return new ImfOp_Convolution3x3(k); });
}

void ShiftAndDifference(long view, long mode)
{
    IgcConvolution3x3 const& k = IgcConvolution3x3::ShiftDiffer(int(mode));
    // Built from the kernel alone, like the Laplacian edge, and likewise without a reuse
    // comparison.
    Bare<ImfOp_Convolution3x3>(view, "Shift & Difference",
                               [&k](IgcRectArea const&) { return new ImfOp_Convolution3x3(k); });
}

void TraceContour(long view, long level, bool invert)
{
    int const l = int(level);
    Whole<ImfOp_TraceContour>(
        view, "Trace Contour", [l, invert](IgcRectArea const& a) { return new ImfOp_TraceContour(a, l, invert); },
        [l, invert](ImfOp_TraceContour const& op) {
            // darkContours() is reduced to zero or nonzero before it meets the bool; compared
            // directly, a value of 2 would not equal true.
            return op.threshold() == l && (op.darkContours() != 0) == invert;
        });
}

void GradientDirectional(long view, long mode)
{
    IgcConvolution3x3 const& k = IgcConvolution3x3::GradientDirectional(int(mode));
    // Modes differ only in the kernel they select; the node name stays the same for all of them.
    Bare<ImfOp_Convolution3x3>(view, "Gradient Directional",
                               [&k](IgcRectArea const&) { return new ImfOp_Convolution3x3(k); });
}

void AddNoise(long view, long amount, long noiseType, long grayScale)
{
    int const am = int(amount), ty = int(noiseType), gr = int(grayScale);
    Whole<ImfOp_AddNoise>(
        view, "Add Noise", [am, ty, gr](IgcRectArea const& a) { return new ImfOp_AddNoise(a, am, ty, gr); },
        [am, ty, gr](ImfOp_AddNoise const& op) {
            // noiseType is held against uniform() and grayScale against monochromatic(). Both are
            // compared as numbers, not reduced to zero or nonzero as the flag of TraceContour is.
            return op.amount() == am && op.uniform() == ty && op.monochromatic() == gr;
        });
}

void Median(long view, long radiusValue, long grayScaleValue)
{
    int const r = int(radiusValue), g = int(grayScaleValue);
    // Radius and the grayscale choice, which the op reports as wholePixel(), must both match
    // before an undone step is taken again.
    Whole<ImfOp_Median>(
        view, "Median", [r, g](IgcRectArea const& a) { return new ImfOp_Median(a, r, g); },
        [r, g](ImfOp_Median const& op) { return op.radius() == r && op.wholePixel() == g; });
}

void CenterSpot(long view, long intensityValue, long radiusValue, long rightValue, long leftValue)
{
    // rightValue is the horizontal offset, leftValue the vertical one.
    int const in = int(intensityValue), r = int(radiusValue), h = int(rightValue), v = int(leftValue);
    // The op takes the horizontal offset before the vertical one, both as int; swapping h and v
    // would still compile and move the spot along the wrong axis.
    Bare<ImfOp_CenterSpot>(view, "Center Spot",
                           [in, r, h, v](IgcRectArea const& a) { return new ImfOp_CenterSpot(a, in, r, h, v); });
}

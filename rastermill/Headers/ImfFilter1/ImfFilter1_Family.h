#pragma once
// What the ten neighbourhood effects share beyond their base.
//
// Every effect is an ImfOp_FilterNxN of its own (no further base): its
// constructor takes the area it changes and its parameters and sets the
// margin halfK by the effect's rule; its copy constructor copies the
// parameters, sets the margin again and recomputes derived tables; clone_
// makes such a copy; filterAlpha_ copies the source alpha unchanged.
//
// Effects that read a pixel's neighbours refuse an indexed image in freeze
// (index numbers are not values); desaturate alone works on one through its
// grey colour map. Samples are filtered as stored: an unpremultiplied type is
// never switched to premultiplied form around the filter (which would store
// f(src) / alpha), and a type an effect writes nothing for gets the source's
// centre.

class ImfNode;

namespace ImfFilter1Family {

// The fixed margins.
inline constexpr int UnitMargin = 1;     // find edges, edge detection, despeckle, desaturate, trace contour
inline constexpr int MedianMargin = 10;  // the median caps its radius at it
inline constexpr int DiffuseMargin = 10;
inline constexpr int EmbossMargin = 20;  // the emboss offset stays within it

// The largest margin an effect takes: beyond it a tile's source could not
// be addressed in an int, nor allocated.
inline constexpr int MaxMargin = 1 << 24;

// The Gaussian blur's margin: k + 64 (k + 96 above 120), k = the even
// number at or above floor(sqrt(11.08252 r^2)), about 3.33 r. A radius that
// is not finite or whose margin exceeds MaxMargin is refused
// (ImfOpEx_Unsupported "<cls>: radius <r> not supported.").
int GaussianMargin(char const* cls, double radius);

// Refuses, as GaussianMargin does, a radius the recursion cannot blur with
// (above GaussianIIRSigmaLimit) although its margin fits.
void RefuseGaussianSigma(char const* cls, double radius);

// The unsharp mask's margin for a radius at full scale: 2 * ceil(r), a
// negative radius counting as 0. Refused like GaussianMargin.
int UnsharpMargin(char const* cls, double radius);

// The emboss margin: max(EmbossMargin, |distance|), so that the offset
// never reads outside the source. A distance whose margin exceeds MaxMargin
// is refused (ImfOpEx_Unsupported "<cls>: distance <d> not supported.").
int EmbossMarginFor(char const* cls, int distance);

// Throws IgcEx_Unsupported "<class>: indexed image not supported." when
// op's predecessor renders an indexed type; nothing without a predecessor.
void RefuseIndexed(ImfNode const& op);

}  // namespace ImfFilter1Family

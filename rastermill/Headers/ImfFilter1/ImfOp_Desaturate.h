#pragma once
// Desaturate: every pixel's colour becomes a grey of its lightness. RGB
// types take the luminance (30 R + 59 G + 11 B) / 100 in their three colour
// components (a pad is not written); CMYK types the mean of cyan, magenta
// and yellow in those three, black kept. 8- and 16-bit samples are
// computed; every other type (grey, which is grey already, other colour
// groups, other widths, CMYK types lacking an ink) is copied from the
// source. Grey input logs "Desaturate on gray scale is a no-op" once per
// process.
//
// The node's colour map is a grey copy of its predecessor's, made at
// freeze, so an indexed image keeps its indices and shows grey.

#include "IgcMath/IgcRectArea.h"
#include "ImfOp/ImfOp_FilterNxN.h"

class ImfOp_Desaturate : public ImfOp_FilterNxN {
public:
    using Ptr = IgcSmartPointer<ImfOp_Desaturate>;

    explicit ImfOp_Desaturate(IgcRectArea area);
    // The area; not attached, not frozen.
    ImfOp_Desaturate(ImfOp_Desaturate const& o);
    ~ImfOp_Desaturate() override;

    static Ptr Create(IgcRectArea const& area) { return Ptr(new ImfOp_Desaturate(area)); }

    // Gives the node an 8-bit RGB grey copy of the predecessor's colour map
    // when it has one, then freezes the leaf.
    void freeze() override;
    // Pixel by pixel over the rectangle both rasters cover.
    void filter_(IrsRas const& dst, IrsRas const& src) const override;
    // A plain copy of the source alpha.
    void filterAlpha_(IrsRas const& dst, IrsRas const& src) const override;
    IgcSmartPointer<ImfNode> clone_() const override;
};

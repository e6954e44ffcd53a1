#pragma once
// Trace contour: a two-level drawing of the edges. A pixel is contour
// where, for some component, |Gx / 8| or |Gy / 8| (3x3 Sobel sums, divided
// toward zero) exceeds the threshold; every other pixel is ground. The
// levels are the type's full value (map1) and its zero (28 in DS228 types,
// else 0); in additive types the full value is light, elsewhere the zero;
// the contour is the light level unless darkContours is set. Every
// component is written, pads too. 8- and 16-bit samples with one to six
// components; other sample types get the source. An indexed image is
// refused at freeze.

#include "IgcMath/IgcRectArea.h"
#include "ImfOp/ImfOp_FilterNxN.h"

class ImfOp_TraceContour : public ImfOp_FilterNxN {
public:
    using Ptr = IgcSmartPointer<ImfOp_TraceContour>;

    ImfOp_TraceContour(IgcRectArea area, int threshold, int darkContours);
    // The parameters and the area; not attached, not frozen.
    ImfOp_TraceContour(ImfOp_TraceContour const& o);
    ~ImfOp_TraceContour() override;

    static Ptr Create(IgcRectArea const& area, int threshold, int darkContours)
    {
        return Ptr(new ImfOp_TraceContour(area, threshold, darkContours));
    }

    int threshold() const noexcept { return Level_; }
    int darkContours() const noexcept { return Invert_; }

    struct Levels {
        int contour, ground;
    };
    // The two levels this node writes in type t.
    Levels levels(IrsPixelType t) const;

    // Refuses an indexed predecessor, then freezes the leaf.
    void freeze() override;
    // 0 at scale 1.0 alone: reduced views are reductions of full scale.
    int scaleHandling_(double scale) const override;
    void filter_(IrsRas const& dst, IrsRas const& src) const override;
    // A plain copy of the source alpha.
    void filterAlpha_(IrsRas const& dst, IrsRas const& src) const override;
    IgcSmartPointer<ImfNode> clone_() const override;

private:
    int Level_;
    int Invert_;
};

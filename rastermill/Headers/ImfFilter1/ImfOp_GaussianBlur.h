#pragma once
// Gaussian blur of every sample of an image (pads included, alpha never),
// with the radius as the Gaussian's standard deviation in full-scale pixels.
// A fourth-order recursive approximation (Deriche's two damped cosines),
// run down the columns and then along the rows of each tile's source, which
// reaches the margin halfK (about 3.33 sigma + 64) beyond the tile so that
// the recursions run in. Only full-scale tiles are blurred; reduced views
// are reductions of them.
//
// 8- and 16-bit samples with one to six components are blurred (five or six
// in groups of at most four, which equals blurring each alone); other sample
// types get the source's centre. A radius of 0 or below copies the source.
// An indexed image is refused at freeze.

#include "IgcMath/IgcRectArea.h"
#include "ImfOp/ImfOp_FilterNxN.h"

class ImfOp_GaussianBlur : public ImfOp_FilterNxN {
public:
    using Ptr = IgcSmartPointer<ImfOp_GaussianBlur>;

    // The six coefficient arrays of calcConstants.
    struct Coefficients {
        double nPlus[5], nMinus[5], dPlus[5], dMinus[5], edgePlus[5], edgeMinus[5];
    };

    // A radius that is not finite or whose margin exceeds 2^24 pixels is
    // refused (ImfOpEx_Unsupported).
    ImfOp_GaussianBlur(IgcRectArea area, double radius);
    // The radius and the area; the margin and the coefficients computed
    // again. Not attached, not frozen.
    ImfOp_GaussianBlur(ImfOp_GaussianBlur const& o);
    ~ImfOp_GaussianBlur() override;

    static Ptr Create(IgcRectArea const& area, double radius) { return Ptr(new ImfOp_GaussianBlur(area, radius)); }

    double radius() const noexcept { return Radius_; }
    Coefficients const& coefficients() const noexcept { return c_; }

    // Fills the coefficients for a standard deviation sigma > 0.
    void calcConstants(double sigma);

    // Refuses a radius above GaussianIIRSigmaLimit and an indexed
    // predecessor, then freezes the leaf.
    void freeze() override;
    // src covers dst's rectangle grown by halfK, in dst's pixel type.
    void filter_(IrsRas const& dst, IrsRas const& src) const override;
    // A plain copy of the source alpha.
    void filterAlpha_(IrsRas const& dst, IrsRas const& src) const override;
    IgcSmartPointer<ImfNode> clone_() const override;

private:
    double Radius_;
    Coefficients c_{};
};

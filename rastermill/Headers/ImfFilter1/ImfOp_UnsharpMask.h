#pragma once
// Unsharp mask: every sample moves away from a triangle blur of itself by
// amount times the difference, differences within the threshold's dead zone
// left alone. The blur is two box running sums per axis, so its cost does
// not depend on the radius.
//
// Unlike the other effects it computes every reduced view itself, with the
// radius, amount and threshold of that level; in pyramid crisping mode it
// leaves full scale as it is and sharpens only the reduced views, by a fixed
// amount per level. Its margin and delta area (the whole image) are set by
// freeze.
//
// 8- and 16-bit samples with one to six components are sharpened (pads are
// not among them); other sample types get the source's centre. An indexed
// image is refused at freeze. A negative radius acts as 0.

#include "IgcMath/MtrxArray.h"
#include "ImfOp/ImfOp_FilterNxN.h"

#include <iosfwd>

class IgcLoadRefList;
class IgcStoreRefList;

class ImfOp_UnsharpMask : public ImfOp_FilterNxN {
public:
    using Ptr = IgcSmartPointer<ImfOp_UnsharpMask>;

    // amount 0.5, threshold 0, radius 1, pyramid crisping off; margin 1, no
    // delta area.
    ImfOp_UnsharpMask();
    // The margin and the four numbers; not attached, not frozen, no area.
    ImfOp_UnsharpMask(ImfOp_UnsharpMask const& o);
    ~ImfOp_UnsharpMask() override;

    static Ptr Create() { return Ptr(new ImfOp_UnsharpMask()); }

    void amount(double v) noexcept { amount_ = v; }
    double amount() const noexcept { return amount_; }
    void threshold(double v) noexcept { threshold_ = v; }
    double threshold() const noexcept { return threshold_; }
    void radius(double v) noexcept { radius_ = v; }
    double radius() const noexcept { return radius_; }
    // Any value but 0 selects pyramid crisping.
    void pyramidCrisping(double v) noexcept { pyramidCrisping_ = v; }
    double pyramidCrisping() const noexcept { return pyramidCrisping_; }

    // The parameters of a tile of scale s.
    double amountAtScale(double s) const;
    double radiusAtScale(double s) const;
    double thresholdAtScale(double s) const;

    // 0 at every scale: each level is computed with its own parameters.
    int scaleHandling_(double scale) const override;
    // Raised to four times the smallest power of two not below the radius
    // at s when the standard tile is smaller.
    IgcXY tileDim_(double s) const override;
    // Without a predecessor IgcEx_LogicError. Refuses an indexed
    // predecessor and a radius whose margin exceeds 2^24, then sets the
    // margin and the delta area (the whole image) and freezes the leaf.
    void freeze() override;
    // src covers dst's rectangle grown by twice the radius at dst's scale.
    void filter_(IrsRas const& dst, IrsRas const& src) const override;
    // A plain copy of the source alpha.
    void filterAlpha_(IrsRas const& dst, IrsRas const& src) const override;
    // "ImfOp_UnsharpMask <id>", then amount, threshold, radius and pyramid
    // crisping on one line.
    void storeSelf_(std::ostream& os, IgcStoreRefList& refs) override;
    IgcSmartPointer<ImfNode> clone_() const override;

    // Reads the four numbers after the first line. Null (the node freed)
    // when they do not read, are not finite, give a margin beyond 2^24, or
    // the predecessor is not in the list.
    static IgcSmartPointer<ImfNode> LoadSelf(std::istream& is, IgcLoadRefList& refs);
    static void DropSelf(void* node);

private:
    bool crisping_() const noexcept { return pyramidCrisping_ != 0.0; }

    double amount_ = 0.5;
    double threshold_ = 0.0;
    double radius_ = 1.0;
    double pyramidCrisping_ = 0.0;
};

// v moved toward 0 by t, and 0 within [-t, t].
int SymmThreshold(int v, int t);

// The triangle blur (weights 1, 2, ..., b, ..., 2, 1 on each axis, b = 2a + 1
// cut to the source's size) of every component: (W - 2 bx + 2) x (H - 2 by +
// 2) values with coordinates from 0, each centred 2a beyond the source's
// first sample on both axes. The sums are 64-bit; they are divided by bx^2
// by^2 at the end, or by bx^2 after the x pass and by^2 after the y pass
// when (bx by)^2 reaches 8388607 (8-bit) or 32767 (16-bit).
Mtrx::Array<int> FilterTriang(Mtrx::Array<unsigned char> const& src, int a);
Mtrx::Array<int> FilterTriang16(Mtrx::Array<unsigned short> const& src, int a);

// Sharpens src into dst (the same coordinates; src reaching 2a beyond dst on
// every side): x + amount (x - blur), the correction truncated and moved
// toward 0 by the threshold in sample units (rounded) when that is at least
// 1, clamped to the sample range. A source that does not reach so far is
// refused (IgcEx_LogicError).
void Filter8(Mtrx::Array<unsigned char>& dst, Mtrx::Array<unsigned char> const& src, double amount, int a,
             double threshold);
void Filter16(Mtrx::Array<unsigned short>& dst, Mtrx::Array<unsigned short> const& src, double amount, int a,
              double threshold);

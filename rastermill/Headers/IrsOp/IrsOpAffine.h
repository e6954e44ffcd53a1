#pragma once
// The affine area transform: a source raster resampled through a 3x2 matrix
// (source to destination) with one of the five filters. This header gives the
// operation's construction and the source rect a destination rect needs.

#include "IgcMath/IgcMat3x2.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcXY.h"
#include "IrsOp/IrsOpAffineLUTs.h"
#include "IrsOp/IrsTransform.h"

#include <vector>

class IrsOpAffine : public IrsTransform {
public:
    // A filter other than FourierBox .. Lanczos3 raises IgcEx_Unsupported
    // "Unexpected Irs::FilterId". A singular matrix works with the identity
    // as its inverse.
    IrsOpAffine(Irs::FilterId filter, IgcMat3x2 const& matrix);

    // dstSpec with its rect replaced by the source rect it needs; 1-bit
    // pixel types read one tap whatever the filter. bound is ignored.
    IrsSpec srcSpec_(IrsSpec const& dstSpec, IgcRect const& bound) const override;
    bool isInPlace_(IrsSpec const&, IrsSpec const&, IgcRect const&) const override { return false; }
    // Resamples src through the inverse into the whole of dst; bound has no
    // effect.
    void apply2_(IrsRas const& dst, IrsRasConst const& src, IgcRect const& bound) const override;

    // From the destination rect and a copy of the inverse, for kernel size
    // k: rect re-centred on its (truncated) centre, inverse mapping
    // re-centred destination coordinates to source coordinates relative to
    // the integer origin, fixedMatrix mapping a re-centred destination pixel
    // index to the 17-bit fixed-point position of its first tap, and the
    // source rect that covers every destination pixel's k x k taps.
    static void srcBnd(IgcRect& rect, IgcMat3x2& inverse, int k, IgcMat3x2& fixedMatrix, IgcXY& origin,
                       IgcRect& srcRect);
    // The corner pixels (mn.x, mn.y), (mn.x, mx.y - 1), (mx.x - 1, mn.y),
    // (mx.x - 1, mx.y - 1).
    static void getDstPoints(IgcRect const& rect, IgcXY& p0, IgcXY& p1, IgcXY& p2, IgcXY& p3) noexcept;

    IgcMat3x2 const& matrix() const noexcept { return matrix_; }
    IgcMat3x2 const& inverse() const noexcept { return inverse_; }
    int kernelSize() const noexcept { return kernelSize_; }
    Irs::FilterId filter() const noexcept { return filter_; }
    IrsKernelGroup const& group() const noexcept { return group_; }

    // Test seam: true runs the 8-bit axis rows without their byte shuffle
    // even where the processor has it.
    static void Test_PlainAxisRows(bool on) noexcept;
    // Test seam: true steps the 8-bit bilinear walks that leave the axes
    // with the plain per-pixel step.
    static void Test_PlainTurnedRows(bool on) noexcept;

private:
    IgcMat3x2 matrix_;
    IgcMat3x2 inverse_;
    int kernelSize_ = 0;
    Irs::FilterId filter_;
    IrsKernelGroup group_;
};

// Resamples src through matrix (source to destination) with filter into the
// whole of dst.
void IrsAffine(IrsRas const& dst, Irs::FilterId filter, IgcMat3x2 const& matrix, IrsRasConst const& src);

// IrsAffine from a source given as windows: rasters, disjoint, that tile
// the rect `whole`, standing for one raster over whole holding their pixels
// (its edge read by taps beyond it). Blocks of the destination whose taps lie
// in one window read it in place; only those across windows' edges read a
// copy of their own taps. The bytes are IrsAffine's over that one raster.
// For an 8-bit destination whose windows share its pixel type and have no
// alpha (or are opaque everywhere: a destination alpha plane takes the one
// value); false (and nothing written) for any other.
bool IrsAffineWindows(IrsRas const& dst, Irs::FilterId filter, IgcMat3x2 const& matrix,
                      std::vector<IrsRasConst> const& windows, IgcRect const& whole);

// The source rect that resampling dstRect through matrix with filter reads
// (for an 8-bit pixel type, so the filter's full kernel size).
IgcRect IrsOpAffinePreimageBounds(Irs::FilterId filter, IgcRect const& dstRect, IgcMat3x2 const& matrix);

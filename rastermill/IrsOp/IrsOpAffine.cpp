/*
 * Maps a destination rect back through the inverse matrix to find the source pixels an affine
 * resample reads. The constructor fixes the inverse, kernel size and weight tables; srcBnd turns
 * them into a matrix with 17 fraction bits plus a source rect, which srcSpec_ returns in a spec.
 * The resampler sets up its walk with the same srcBnd and getDstPoints, so both must keep agreeing
 * on rounding and centring.
 */
#include "IrsOp/IrsOpAffine.h"

#include "Igc/IgcException.h"
#include "Igc/IgcNumeric.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// The product table exists from library load on.
kFracMul8 const m;

// A rounded position as an integer; far-off positions saturate instead of
// overflowing (they lie beyond any raster anyway).
int64_t RoundedRaw(double v) noexcept
{
    double const r = IgcRound(v);
    constexpr double kLim = 4611686018427387904.0;  // 2^62
    // Written as a negated test so that NaN lands here too and gives 0; casting it to an integer
    // would be undefined.
    if (!(r > -kLim))
        return v != v ? 0 : -int64_t(kLim);
    if (r >= kLim)
        return int64_t(kLim);
    return int64_t(r);
}

int32_t Clamp32(int64_t v) noexcept
{
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

IrsOpAffine::IrsOpAffine(Irs::FilterId filter, IgcMat3x2 const& matrix)
    : matrix_(matrix), filter_(filter), group_(filter)
{
    inverse_ = matrix_.inverse();
    kernelSize_ = Irs::SizeOf(filter_);
    if (kernelSize_ == 0)
        Irs::ThrowLogicError("Affine kernel size too large or small", IgcWhere::CreateRaw("IrsOpAffine", 28));
}

void IrsOpAffine::getDstPoints(IgcRect const& rect, IgcXY& p0, IgcXY& p1, IgcXY& p2, IgcXY& p3) noexcept
{
    // The far edges are exclusive: a 4 by 3 rect at 0 gives p1 = (0, 2) and p2 = (3, 0).
    p0 = IgcXY(rect.mn().x, rect.mn().y);
    p1 = IgcXY(rect.mn().x, rect.mx().y - 1);
    p2 = IgcXY(rect.mx().x - 1, rect.mn().y);
    p3 = IgcXY(rect.mx().x - 1, rect.mx().y - 1);
}

void IrsOpAffine::srcBnd(IgcRect& rect, IgcMat3x2& inverse, int k, IgcMat3x2& fixedMatrix, IgcXY& origin,
                         IgcRect& srcRect)
{
    // Halving before adding keeps the sum of two large coordinates within 32 bits.
    int32_t const cx = rect.mn().x / 2 + rect.mx().x / 2;
    int32_t const cy = rect.mn().y / 2 + rect.mx().y / 2;
    rect = IgcRect::FromCorners(IgcXY(rect.mn().x - cx, rect.mn().y - cy), IgcXY(rect.mx().x - cx, rect.mx().y - cy));

    // With rect centred on 0, the translation becomes the image of its centre; the whole pixels
    // move into origin, which keeps the fixed-point positions small.
    inverse.e += inverse.a * cx + inverse.c * cy;
    inverse.f += inverse.b * cx + inverse.d * cy;
    origin = IgcXY(Clamp32(RoundedRaw(inverse.e)), Clamp32(RoundedRaw(inverse.f)));
    inverse.e -= origin.x;
    inverse.f -= origin.y;

    // Shifts from the sample centre to the first tap: under the identity with k = 4, pixel 0 maps
    // to 0.5 - 1.5 = -1, so its taps are -1 to 2.
    double const h = (1 - k) * 0.5;
    fixedMatrix = IgcMat3x2(1, 0, 0, 1, 0.5, 0.5) * inverse * IgcMat3x2(1, 0, 0, 1, h, h) *
                  IgcMat3x2(131072, 0, 0, 131072, 0, 0);

    IgcXY p[4];
    getDstPoints(rect, p[0], p[1], p[2], p[3]);
    int64_t lx = std::numeric_limits<int64_t>::max(), ly = lx;
    int64_t hx = std::numeric_limits<int64_t>::min(), hy = hx;
    for (IgcXY const& q : p) {
        IgcFXY const s = IgcFXY(q) * fixedMatrix;
        // The shift floors, so negative positions round down to the pixel on their left.
        int64_t const x = RoundedRaw(s.x) >> 17;
        int64_t const y = RoundedRaw(s.y) >> 17;
        lx = std::min(lx, x);
        ly = std::min(ly, y);
        hx = std::max(hx, x + k);
        hy = std::max(hy, y + k);
    }
    srcRect = IgcRect(IgcXY(Clamp32(lx + origin.x), Clamp32(ly + origin.y)),
                      IgcXY(Clamp32(hx + origin.x), Clamp32(hy + origin.y)));
}

IrsSpec IrsOpAffine::srcSpec_(IrsSpec const& dstSpec, IgcRect const&) const
{
    // One-bit pixels use the nearest sample whatever the filter, as apply2_ does.
    int const k = dstSpec.datatype() == IgcDtBit1Id ? 1 : kernelSize_;
    IgcRect rect = dstSpec.rect();
    IgcMat3x2 inverse = inverse_;
    IgcMat3x2 fixedMatrix;
    IgcXY origin;
    IgcRect srcRect;
    srcBnd(rect, inverse, k, fixedMatrix, origin, srcRect);
    IrsSpec s = dstSpec;
    s.rect(srcRect);
    return s;
}

IgcRect IrsOpAffinePreimageBounds(Irs::FilterId filter, IgcRect const& dstRect, IgcMat3x2 const& matrix)
{
    IrsOpAffine const op(filter, matrix);
    return op.srcSpec_(IrsSpec(IrsPixelType(Irs::RGB), dstRect, 1.0), dstRect).rect();
}

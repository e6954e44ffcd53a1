/*
 * Builds a raster at a scale between two levels, one exactly twice the other, by resampling both
 * to the target and blending the results. Scales, pixel types and source coverage are checked
 * first and a misfit throws, so dst is still untouched then. Both levels pass through temporary
 * rasters with the target's spec, and the blend of these is the one write to dst.
 */
#include "IrsOp/IrsScaleTrilinear.h"

#include "IrsOp/IrsOpAffine.h"

#include "Igc/IgcException.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsLerp.h"

#include <cmath>

namespace {

[[noreturn]] void BadParams()
{
    Irs::ThrowUnsupported("IrsScaleTrilinear bad params", IgcWhere::CreateRaw("IrsScaleTrilinear", 44));
}

IrsBuf const& StoreOf(IrsRasConst const& r)
{
    if (!r.hasBuf())
        Irs::ThrowUnsupported("IrsRas with no underlying buffer", IGC_WHERE);
    return *r.bufRawConst();
}

}  // namespace

void IrsScaleTrilinear(IrsRas& dst, IrsRasConst const& fine, IrsRasConst const& coarse)
{
    IrsBuf const& db = StoreOf(dst);
    IrsBuf const& fb = StoreOf(fine);
    IrsBuf const& cb = StoreOf(coarse);
    double const sd = dst.scale(), sf = fine.scale(), sc = coarse.scale();
    // Written as "within" so that a NaN scale fails too; a zero or infinite
    // level scale would make the matrices and the weight NaN.
    if (db.pixelType() != fb.pixelType() || db.pixelType() != cb.pixelType() || db.pixelType().isIndexed() ||
        !(sd <= sf) || !(sd >= sc) || !(sc + sc == sf) || !(sc > 0) || !std::isfinite(sf))
        BadParams();
    // Nothing to write; the corner pixels of an empty rect bound nothing.
    if (dst.rect().isEmpty())
        return;

    // With fine 1.0, coarse 0.5 and target 0.75, the fine level is scaled by 0.75 and the coarse
    // one by 1.5. The blend weight is then (0.75 - 0.5) / (1.0 - 0.5) = 0.5.
    double const u = sd / sf;
    IgcMat3x2 mFine, mCoarse;
    mFine.scale(u, u);
    mCoarse.scale(u + u, u + u);
    IgcRect const rFine = IrsOpAffinePreimageBounds(Irs::Bilinear, dst.rect(), mFine);
    IgcRect const rCoarse = IrsOpAffinePreimageBounds(Irs::Bilinear, dst.rect(), mCoarse);
    if (!fine.rect().includes(rFine) || !coarse.rect().includes(rCoarse))
        Irs::ThrowUnsupported("IrsScaleTrilinear bad source rects", IgcWhere::CreateRaw("IrsScaleTrilinear", 61));

    IrsSpec const spec(db.pixelType(), dst.rect(), sd);
    bool const alpha = fb.hasAlpha() && cb.hasAlpha();
    IrsRas const tFine = IrsCreateNormal(spec, alpha, false, {});
    IrsRas const tCoarse = IrsCreateNormal(spec, alpha, false, {});
    IrsAffine(tFine, Irs::Bilinear, mFine, fine);
    IrsAffine(tCoarse, Irs::Bilinear, mCoarse, coarse);
    IrsRasConst a = tCoarse, b = tFine;
    IrsLerp(dst, a, (sd - sc) / (sf - sc), b);
}

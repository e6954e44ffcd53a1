// Raster conversion end to end: a table against the plan run by hand or a
// formula.

#include "Irs/IrsConvRun.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsCreateIndexed.h"
#include "Irs/IrsRas.h"

#include "IrsRasConvertTest.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace IrsRasConvertTest;

namespace {

using I = Irs;

}  // namespace

// End to end: convertFrom against the expected plan run by hand over the
// same source (with the alpha brought over first, by hand too), for raster
// and solid sources, with and without alpha planes.
TEST(IrsRasConvert, EndToEndMatchesThePlan)
{
    struct Case {
        PT dst, src;
        bool dstAlpha, srcAlpha, solid;
        // With source alpha the plan keeps the row's own types. Without it the source counts as
        // opaque and both sides become their unpremultiplied twins: RGB from RGB16 runs as RGBU
        // from RGB16U. The Matte rows keep their types either way.
        PT planDst, planSrc;  // the plan convertFrom must use
    } const cases[] = {
        {I::RGB, I::RGBU, true, true, false, I::RGB, I::RGBU},
        {I::RGBU, I::RGB, false, false, false, I::RGBU, I::RGBU},
        {I::RGB16, I::RGB, true, true, false, I::RGB16, I::RGB},
        {I::RGB, I::RGB16, true, true, false, I::RGB, I::RGB16},
        {I::RGB, I::RGB16, false, false, false, I::RGBU, I::RGB16U},
        {I::CMYK, I::RGB, false, true, false, I::CMYK, I::RGB},
        {I::RGB, I::CMYK, true, false, false, I::RGBU, I::CMYKU},
        {I::BW, I::RGB, true, true, false, I::BW, I::RGB},
        {I::BW, I::RGB, false, false, false, I::BWU, I::RGBU},
        {I::RGB, I::xRGB, false, false, false, I::RGBU, I::xRGBU},
        {I::RGB, I::BGR, true, true, false, I::RGB, I::BGR},
        {I::RGB, I::RGBD, false, false, false, I::RGBU, I::RGBDU},
        {I::Matte, I::MatteD, false, false, false, I::Matte, I::MatteD},
        {I::MatteInv, I::Matte, false, false, false, I::MatteInv, I::Matte},
        {I::Matte, I::MatteInv, false, false, false, I::Matte, I::MatteInv},
        {I::CMYK, I::RGB, true, true, true, I::CMYK, I::RGB},
        {I::RGB16, I::BGR, true, false, true, I::RGB16U, I::BGRU},
        {I::MatteInv, I::Matte, false, false, true, I::MatteInv, I::Matte},
    };
    // Starts away from the origin, so mixing up handle and store coordinates would show.
    IgcRect const r = R(2, 3, 9, 7);
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(I::Str(c.dst)) + " from " + I::Str(c.src) + (c.solid ? ", solid" : "") +
                     (c.srcAlpha ? ", source alpha" : "") + (c.dstAlpha ? ", destination alpha" : ""));
        IrsRas src;
        if (c.solid) {
            src = IrsCreateSolid(IrsSpec(IrsPixelType(c.src), r, 1.0));
            IrsPixelType const t(c.src);
            IrsBufSolid v = IrsBufSolid(), a = IrsBufSolid();
            // One fixed position, (3, 1), supplies every component, because a solid store holds a
            // single colour for all pixels.
            for (int k = 0; k < t.numComps(); ++k)
                SetSample(v, t.datatype(), k, Code(t.map(), Spread(3, 1, k)));
            SetSample(a, t.datatype(), 0, Code(t.alphaMap(), 0.8));
            src.buf()->fill(src.buf()->rdim(), v);
            // When skipped, the alpha stays as IrsCreateSolid left it, and the RGB16 from BGR row
            // expects that to count as opaque.
            if (c.srcAlpha)
                src.buf()->alphaFill(src.buf()->rdim(), a);
        } else {
            src = Make(c.src, r, c.srcAlpha);
            if (c.srcAlpha)
                Paint(src, Spread, HighAlpha);
            else
                Paint(src, Spread);
        }
        IrsRas const dst = Make(c.dst, r, c.dstAlpha);
        // Nearest is needed for rows that lose depth, such as RGB from RGB16: error-prop would
        // take the dithering path instead of the plan.
        dst.convertFrom(src, I::DitherNearest);

        IrsRas const byHand = Make(c.dst, r, c.dstAlpha);
        // The alpha goes in before the colour plan runs, the same order convertFrom must keep.
        if (c.dstAlpha) {
            IrsRas const a = byHand.alphaBuf();
            if (c.srcAlpha) {
                IrsRasConst const sa = c.solid ? IrsRasConst() : src.alphaBuf();
                // The alpha is constant, so reading it at the first pixel, (2, 3), is enough for
                // the whole area. Only the solid CMYK from RGB row gets here.
                if (c.solid)
                    a.fill(r, IrsBufSolid(Alpha(src, r.mn())));
                else
                    IrsConvRun(a.bufRawConst()->pixelType().id(), sa.bufRawConst()->pixelType().id(), sa, a, a, r);
            } else {
                // A source without alpha must leave the destination's plane at one, written in the
                // coding of the destination's alpha map.
                IrsBufSolid one = IrsBufSolid();
                one.setOne(IrsPixelType(c.dst).alphaMap());
                a.fill(r, one);
            }
        }
        IrsConvRun(c.planDst, c.planSrc, src, byHand, byHand, r);
        // Alpha is compared only where the destination has a plane. CMYK from RGB with source
        // alpha alone checks just the colour.
        ExpectSame(dst, byHand, r, c.dstAlpha);
    }
}

#pragma once
// What the whole-factor scalings share beyond the loop dispatch: the check
// that a source can be read in the destination's layout, and the alpha step.

#include "Irs/IrsLoopDispatch.h"

namespace IrsScale_detail {

using namespace IrsLoop_detail;

// The loops read the source as samples of the destination's data type and
// component count: a source of another layout would be misread.
inline void CheckSameLayout(IrsBuf const& dst, IrsBuf const& src, char const* what)
{
    if (dst.datatype() != src.datatype() || dst.numComps() != src.numComps())
        Irs::ThrowLogicError(what, IGC_WHERE);
}

// Alpha over dr (destination handle coordinates) from sr of the source, only
// when the destination's alpha is enabled: a constant source alpha is filled,
// read at sr's first pixel; a raster one goes to nested(destination alpha
// narrowed to dr, source alpha narrowed to sr).
template <class Nested>
void AlphaStep(IrsRas const& dst, IgcRect const& dr, IrsRasConst const& src, IgcRect const& sr, Nested&& nested)
{
    IrsBuf& db = Store(dst);
    IrsBuf const& sb = Store(src);
    if (!db.alphaEnabled())
        return;
    if (IrsBuf::IsSolid(sb.alphaValueCase())) {
        IrsBufSolid a;
        sb.alphaGet(IgcUnitSquare(sr.mn() + src.offset()), a);
        db.alphaFill(Moved(dr, dst.offset()), a);
        return;
    }
    IrsRas da = dst.alphaBuf();
    da.rect(dr);
    IrsRasConst sa = src.alphaBuf();
    sa.rect(sr);
    nested(da, sa);
}

}  // namespace IrsScale_detail

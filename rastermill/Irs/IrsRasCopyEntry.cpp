// The copy entry points: clip, bring the destination's alpha up to date, then
// hand the colour samples to the raw or the indexed kernel. A constant alpha
// is read once and written with one fill; two equal constants cost nothing.

#include "Irs/IrsRas.h"

#include "IrsRasCopyCommon.h"

using namespace IrsCopy_detail;

namespace {

// The alpha of a buffer whose alpha is constant, read at p (buffer
// coordinates).
IrsBufSolid ConstantAlpha(IrsBuf const& b, IgcXY p)
{
    IrsBufSolid v = IrsBufSolid();
    b.alphaGet(Inside(p, b), v);
    return v;
}

bool SameAlpha(IrsBuf const& d, IrsBufSolid const& dv, IrsBufSolid const& sv)
{
    return dv.equal(sv, d.pixelType().datatype(), d.alphaNumComps());
}

// How the differing constant reaches the destination: copyFrom through the
// buffer's alpha fill, the others through the alpha plane's own fill.
enum class ConstantFill { AlphaFill, PlaneFill };

// The alpha step of all three entry points; src is the colour map for an
// indexed copy. kernel(destAlpha, srcAlpha) copies a varying alpha.
template <class K>
void AlphaStep(IrsRas const& dst, IrsBuf& db, IrsRasConst const& src, IrsBuf const& sb, IgcRect const& clip,
                      ConstantFill how, K&& kernel)
{
    if (!db.alphaEnabled())
        return;
    if (IrsBuf::IsSolid(sb.alphaValueCase())) {
        IrsBufSolid const sv = ConstantAlpha(sb, src.rect().mn() + src.offset());
        bool const dConst = IrsBuf::IsSolid(db.alphaValueCase());
        if (dConst && SameAlpha(db, ConstantAlpha(db, dst.rect().mn() + dst.offset()), sv))
            return;
        if (!dConst || how == ConstantFill::AlphaFill) {
            db.alphaFill(Moved(clip, dst.offset()), sv);
            return;
        }
        if (IrsBuf::IsSolid(db.valueCase())) {
            // A solid store holds its alpha as a value, with no plane to
            // fill: raw samples go in through its fill, complemented first
            // where that fill inverts.
            IrsBufSolid v = sv;
            if (db.alphaIsInverted())
                v.invert(db.alphaPixelType().map());
            db.alphaFill(Moved(clip, dst.offset()), v);
            return;
        }
        IrsRas const da = dst.alphaBuf();
        Store(da).fill(Moved(clip, da.offset()), sv);
        return;
    }
    IrsRas dac = dst.alphaBuf();
    dac.rect(clip);
    kernel(dac, src.alphaBuf());
}

}  // namespace

void IrsRas::copyFrom(IrsRasConst const& src) const
{
    IrsBuf& db = storeW_();
    if (src.hasBuf() && !db.isIndexed() && src.bufRawConst()->isIndexed()) {
        IrsRasConst const cm = src.cmap();
        copyIndexedFrom(src, cm);
        return;
    }
    IgcRect const clip = Clip(rect_, src.rect());
    if (clip.isEmpty())
        return;
    IrsBuf const& sb = Store(src);
    AlphaStep(*this, db, src, sb, clip, ConstantFill::AlphaFill, [&](IrsRas const& da, IrsRasConst const& sa) {
        da.copyFromRaw_noAlpha_(sa, sb.alphaIsInverted() != db.alphaIsInverted());
    });
    copyFromRaw_noAlpha_(src, sb.isInverted() != db.isInverted());
}

void IrsRas::copyFromRaw(IrsRasConst const& src) const
{
    IgcRect const clip = Clip(rect_, src.rect());
    if (clip.isEmpty())
        return;
    IrsBuf& db = storeW_();
    IrsBuf const& sb = Store(src);
    AlphaStep(*this, db, src, sb, clip, ConstantFill::PlaneFill, [&](IrsRas const& da, IrsRasConst const& sa) {
        da.copyFromRaw_noAlpha_(sa, sb.alphaIsInverted() != db.alphaIsInverted());
    });
    copyFromRaw_noAlpha_(src, false);
}

void IrsRas::copyIndexedFrom(IrsRasConst const& index, IrsRasConst const& cmap) const
{
    if (!cmap.hasBuf())
        ThrowUnsupported("Indexed copy without a colour map", IGC_WHERE);
    IgcRect const clip = Clip(rect_, index.rect());
    if (clip.isEmpty())
        return;
    IrsBuf& db = storeW_();
    IrsBuf const& cb = Store(cmap);
    AlphaStep(*this, db, cmap, cb, clip, ConstantFill::PlaneFill, [&](IrsRas const& da, IrsRasConst const& ca) {
        da.copyIndexedFrom_noAlpha_(index, ca);
    });
    copyIndexedFrom_noAlpha_(index, cmap);
}

// Conversions that may change colour space: through a colour converter when
// colour management applies, by plan otherwise.

#include "Irs/IrsCreate.h"
#include "Irs/IrsRas.h"
#include "Irs/VccConverter.h"

namespace {

IgcRect Clip(IgcRect a, IgcRect const& b) noexcept
{
    a.intersect1D(b, IgcCoordIndex_X);
    a.intersect1D(b, IgcCoordIndex_Y);
    return a;
}

IrsBuf const& StoreOf(IrsRasConst const& h)
{
    IrsBuf const* b = h.bufRawConst();
    if (!b)
        Irs::ThrowUnsupported("IrsRas with no underlying buffer", IGC_WHERE);
    return *b;
}

// Only 8 selects a converter's 8-bit types; every other width the others.
int SampleBits(IrsBuf const& b) noexcept { return 1 << b.pixelType().depthLog2(); }

// One value for colour and alpha alike: only then can a solid temporary
// stand for the store (a varying alpha would be lost, or refused).
bool WhollySolid(IrsBuf const& b) { return IrsBuf::IsSolid(b.valueCase()) && IrsBuf::IsSolid(b.alphaValueCase()); }

}  // namespace

void IrsRas::convertFrom(IrsRasConst const& src, IgcSmartPointer<VccOptions> const& options) const
{
    IgcSmartPointer<VccColorSpace> const d = store_().colorSpace();
    IgcSmartPointer<VccColorSpace> const s = StoreOf(src).colorSpace();
    if (!NeedVcc(d, s, options)) {
        convertFrom(src, DitherNearest);
        return;
    }
    if (Clip(rect_, src.rect()).isEmpty())
        return;
    IgcSmartPointer<VccConverter> const converter = FindCreate(d, s, options);
    convertFrom(src, converter);
}

void IrsRas::convertFrom(IrsRasConst const& src, IgcSmartPointer<VccConverter> const& converter) const
{
    if (!converter)
        ThrowLogicError("IrsRas::convertFrom: no converter", IGC_WHERE);
    IgcRect const r = Clip(rect_, src.rect());
    if (r.isEmpty())
        return;
    IrsRas dh = *this;
    dh.rect(r);
    IrsRasConst sh = src;
    sh.rect(r);
    IrsBuf const& own = store_();
    IrsBuf const& srcStore = StoreOf(sh);
    // Both sides in the types of the destination's width: the converter's
    // row calls take samples of one width on both sides.
    int const bits = SampleBits(own);
    PixelTypeId const s = converter->srcPixel(bits);
    PixelTypeId const d = converter->dstPixel(bits);
    if (s != srcStore.pixelTypeId()) {
        IrsRas t = IrsCreateNormal(IrsSpec(IrsPixelType(s), r, 1.0), srcStore.hasAlpha(), WhollySolid(srcStore),
                                   nullptr);
        t.convertFrom(sh, DitherNearest);
        sh = t;
    }
    IrsBuf const& from = StoreOf(sh);
    IrsRas u;
    if (d != own.pixelTypeId()) {
        // Solid only when the converted value can stay one value; alpha only
        // when there is one to carry over from the source.
        bool const solid = IrsBuf::IsSolid(own.valueCase()) && WhollySolid(from);
        bool const alpha = own.hasAlpha() && from.hasAlpha();
        u = IrsCreateNormal(IrsSpec(IrsPixelType(d), r, 1.0), alpha, solid, nullptr);
        dh = u;
    }
    converter->convert(dh, sh);
    if (u.hasBuf()) {
        // The converter writes colour only, and the way back into this
        // raster carries the temporary's alpha too: it must be the source's.
        IrsBuf& ub = *u.buf();
        if (ub.hasAlpha() && from.hasAlpha()) {
            if (IrsBuf::IsSolid(ub.valueCase())) {
                IrsBufSolid a = IrsBufSolid();
                from.alphaGet(IgcUnitSquare(r.mn() + sh.offset()), a);
                ub.alphaFill(ub.rdim(), a);
            } else {
                IrsRas const ua = u.alphaBuf();
                ua.copyFrom(sh.alphaBuf());
            }
        }
        convertFrom(u, DitherNearest);
    }
}

void IrsRas::convertFrom(IgcRectArea area, IrsRasConst const& src, IgcSmartPointer<VccOptions> const& options) const
{
    area &= rect_;
    area &= src.rect();
    for (IgcRect const& r : area) {
        IrsRasConst part = src;
        part.rect(r);
        convertFrom(part, options);
    }
}

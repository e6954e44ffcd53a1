// Derived rasters, the create and ensure ways: a new store holding a changed
// copy, or the source itself when it already has the property.

#include "Irs/IrsDerive.h"

#include "IrsRasDerive.h"

#include "Irs/IrsCreate.h"

#include <utility>

using IrsDerive_detail::Handle;
using IrsDerive_detail::Store;

namespace {

using Alloc = IgcSmartPointer<IgcAllocator>;

// What a new raster starts from: the store's pixel type, the handle's rect
// and scale value.
IrsSpec SpecOf(IrsRasConst const& src)
{
    return IrsSpec(Store(src).pixelType(), src.rect(), src.scale());
}

IrsSpec SpecOf(IrsRasConst const& src, IrsPixelType pt)
{
    return IrsSpec(pt, src.rect(), src.scale());
}

// The normal increments of the store's alpha type for the handle's size.
// The store's alpha type is its plane's, so the plane itself need not be
// asked for (a solid store has none to give).
IgcXY NormalAlphaIncs(IrsRasConst const& src)
{
    return IrsBuf::NormalIncs(Store(src).alphaPixelType(), src.rect());
}

IrsRas Copied(IrsRas dst, IrsRasConst const& src)
{
    dst.copyFrom(src);
    return dst;
}

IrsRas Converted(IrsRas dst, IrsRasConst const& src)
{
    dst.convertFrom(src, Irs::DitherNearest);
    return dst;
}

IrsRas CopiedRaw(IrsRas dst, IrsRasConst const& src)
{
    dst.copyFromRaw(src);
    return dst;
}

// The store for a changed layout: a separate alpha plane (normally laid
// out) when the source store has alpha.
IrsRas LaidOut(IrsRasConst const& src, IrsSpec const& spec, IgcXY incs, Alloc allocator)
{
    if (Store(src).hasAlpha())
        return IrsCreateRasterAlpha(spec, std::move(allocator), incs, NormalAlphaIncs(src));
    return IrsCreateRaster(spec, std::move(allocator), incs);
}

IrsRas Normal(IrsSpec const& spec, IrsRasConst const& src, Alloc allocator)
{
    return IrsCreateNormal(spec, Store(src).hasAlpha(), false, std::move(allocator));
}

bool IsRaster(Irs::ValueCase vc) noexcept
{
    return vc == Irs::Raster || vc == Irs::RasterInv;
}

}  // namespace

// ---- Create.

IrsRas IrsCreateIncs(IrsRasConst const& src, IgcXY incs, Alloc allocator)
{
    return Copied(LaidOut(src, SpecOf(src), incs, std::move(allocator)), src);
}

IrsRas IrsCreateIncs(IrsRasConst const& src, IgcXY incs, IgcXY alphaIncs, Alloc allocator)
{
    return Copied(IrsCreateRasterAlpha(SpecOf(src), std::move(allocator), incs, alphaIncs), src);
}

IrsRas IrsCreateRasterize(IrsRasConst const& src, Alloc allocator)
{
    return IrsCreateIncs(src, IrsBuf::NormalIncs(Store(src).pixelType(), src.rect()), std::move(allocator));
}

IrsRas IrsCreateRasterizePlusAlpha(IrsRasConst const& src, Alloc allocator)
{
    return IrsCreateIncs(src, IrsBuf::NormalIncs(Store(src).pixelType(), src.rect()), NormalAlphaIncs(src),
                         std::move(allocator));
}

IrsRas IrsCreatePixelType(IrsRasConst const& src, IrsPixelType pt, Alloc allocator)
{
    return Converted(Normal(SpecOf(src, pt), src, std::move(allocator)), src);
}

IrsRas IrsCreatePixelTypeAndIncs(IrsRasConst const& src, IrsPixelType pt, IgcXY incs, Alloc allocator)
{
    return Converted(LaidOut(src, SpecOf(src, pt), incs, std::move(allocator)), src);
}

IrsRas IrsCreatePixelTypeAndIncs(IrsRasConst const& src, IrsPixelType pt, IgcXY incs, IgcXY alphaIncs,
                                 Alloc allocator)
{
    return Converted(IrsCreateRasterAlpha(SpecOf(src, pt), std::move(allocator), incs, alphaIncs), src);
}

IrsRas IrsCreatePremul(IrsRasConst const& src, bool premul, Alloc allocator)
{
    IrsPixelType const from = Store(src).pixelType();
    IrsPixelType pt = from;
    if (pt.isPremul() != premul)
        pt.swapPremul();
    if (pt == from)
        return Converted(Normal(SpecOf(src, pt), src, std::move(allocator)), src);
    // Conversion plans carry colour between premultiplication twins
    // unchanged; the colour must be multiplied by (divided by) its alpha,
    // which the copy's own change of premultiplication does.
    IrsRas dst = Copied(Normal(SpecOf(src), src, std::move(allocator)), src);
    dst.mutatePremul(premul);
    return dst;
}

IrsRas IrsCreateDecode(IrsRasConst const& src, Alloc allocator)
{
    IgcSmartPointer<IrsBuf> const decoded = Store(src).makeDecoded(std::move(allocator));
    return Handle(IgcSmartPointerConst<IrsBuf>(decoded), src.rect(), src.offset(), src.scale());
}

IrsRas IrsCreateAlphaEnabled(IrsRasConst const& src, bool enable, Alloc allocator)
{
    IrsSpec const spec = SpecOf(src);
    if (enable && spec.pixelType().hasAlpha())
        return Copied(IrsCreateRasterAlpha(spec, std::move(allocator), IgcXY(0, 0), IgcXY(0, 0)), src);
    return Copied(IrsCreateRaster(spec, std::move(allocator), IgcXY(0, 0)), src);
}

IrsRas IrsCreateColorSpace(IrsRasConst const& src, IgcSmartPointer<VccColorSpace>& cs, Alloc allocator)
{
    IrsRas dst = Normal(SpecOf(src), src, std::move(allocator));
    // Still empty: only the label changes.
    dst.mutateColorSpace(cs);
    return Copied(std::move(dst), src);
}

IrsRas IrsCreateRect(IrsRasConst const& src, IgcRect const& rect, Alloc allocator)
{
    IrsSpec spec = SpecOf(src);
    spec.rect(rect);
    return Copied(Normal(spec, src, std::move(allocator)), src);
}

IrsRas IrsCreatePun(IrsRasConst const& src, IrsPixelType pt, Alloc allocator)
{
    return CopiedRaw(Normal(SpecOf(src, pt), src, std::move(allocator)), src);
}

IrsRas IrsCreateInvertMatte(IrsRasConst const& src, Alloc allocator)
{
    IrsPixelType pt = Store(src).pixelType();
    pt.invert();
    return CopiedRaw(IrsCreateRaster(SpecOf(src, pt), std::move(allocator), IgcXY(0, 0)), src);
}

IrsRas IrsCreateSymmetry(IrsRasConst const& src, IgcSymmetry& sym, Alloc allocator)
{
    IrsRasConst const view = IrsAliasSymmetry(src, sym);
    return CopiedRaw(Normal(SpecOf(view), src, std::move(allocator)), view);
}

IrsRas IrsCreateSlice(IrsRasConst const& src, IrsPixelType pt, int firstPlane, Alloc allocator)
{
    IrsRasConst const view = IrsAliasSlice(src, pt, firstPlane);
    return CopiedRaw(Normal(SpecOf(view), src, std::move(allocator)), view);
}

// ---- Ensure.

IrsRasConst IrsEnsureIsRaster(IrsRasConst const& src, Alloc allocator)
{
    IrsBuf const& b = Store(src);
    if (IsRaster(b.valueCase()) && (!b.hasAlpha() || IsRaster(b.alphaValueCase())))
        return src;
    return IrsCreateRasterize(src, std::move(allocator));
}

IrsRasConst IrsEnsureIsRasterPlusAlpha(IrsRasConst const& src, Alloc allocator)
{
    IrsBuf const& b = Store(src);
    if (IsRaster(b.valueCase()) && IsRaster(b.alphaValueCase()))
        return src;
    return IrsCreateRasterizePlusAlpha(src, std::move(allocator));
}

IrsRasConst IrsEnsureIncs(IrsRasConst const& src, IgcXY incs, Alloc allocator)
{
    if (Store(src).incs() == incs)
        return src;
    return IrsCreateIncs(src, incs, std::move(allocator));
}

IrsRasConst IrsEnsureIncs(IrsRasConst const& src, IgcXY incs, IgcXY alphaIncs, Alloc allocator)
{
    IrsBuf const& b = Store(src);
    if (b.incs() == incs && b.alphaIncs() == alphaIncs)
        return src;
    return IrsCreateIncs(src, incs, alphaIncs, std::move(allocator));
}

IrsRasConst IrsEnsureNormalIncs(IrsRasConst const& src, Alloc allocator)
{
    IrsBuf const& b = Store(src);
    IgcXY const normal = IrsBuf::NormalIncs(b.pixelType(), src.rect());
    // The store's own answers, not the alpha handle's: asking a store for
    // its plane may make one (or be refused by a solid), and an ensure
    // neither changes its source nor allocates when the property holds.
    if (b.incs() == normal && (!b.hasAlpha() || b.alphaIncs() == NormalAlphaIncs(src)))
        return src;
    if (b.hasAlpha())
        return IrsCreateIncs(src, normal, NormalAlphaIncs(src), std::move(allocator));
    return IrsCreateIncs(src, normal, std::move(allocator));
}

IrsRasConst IrsEnsurePixelType(IrsRasConst const& src, IrsPixelType pt, Alloc allocator)
{
    if (Store(src).pixelType() == pt)
        return src;
    return IrsCreatePixelType(src, pt, std::move(allocator));
}

IrsRasConst IrsEnsurePixelTypeAndIncs(IrsRasConst const& src, IrsPixelType pt, IgcXY incs, Alloc allocator)
{
    IrsBuf const& b = Store(src);
    if (b.pixelType() == pt && b.incs() == incs)
        return src;
    return IrsCreatePixelTypeAndIncs(src, pt, incs, std::move(allocator));
}

IrsRasConst IrsEnsurePixelTypeAndIncs(IrsRasConst const& src, IrsPixelType pt, IgcXY incs, IgcXY alphaIncs,
                                      Alloc allocator)
{
    IrsBuf const& b = Store(src);
    if (b.pixelType() == pt && b.incs() == incs && b.alphaIncs() == alphaIncs)
        return src;
    return IrsCreatePixelTypeAndIncs(src, pt, incs, alphaIncs, std::move(allocator));
}

IrsRasConst IrsEnsurePremul(IrsRasConst const& src, bool premul, Alloc allocator)
{
    if (Store(src).pixelType().isPremul() == premul)
        return src;
    return IrsCreatePremul(src, premul, std::move(allocator));
}

IrsRasConst IrsEnsureDecoded(IrsRasConst const& src, Alloc allocator)
{
    if (Store(src).valueCase() != Irs::Encoded)
        return src;
    return IrsCreateDecode(src, std::move(allocator));
}

IrsRasConst IrsEnsureColorSpace(IrsRasConst const& src, IgcSmartPointer<VccColorSpace>& cs, Alloc allocator)
{
    if (Store(src).colorSpace().get() == cs.get())
        return src;
    return IrsCreateColorSpace(src, cs, std::move(allocator));
}

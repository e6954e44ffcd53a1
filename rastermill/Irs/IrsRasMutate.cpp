// In-place mutation of a raster handle: the store changes itself when it
// can; otherwise the change is refused or this handle takes a copy or a view.
// A replacement is complete before the handle takes it, so a failure on the
// way leaves the handle on its old store.

#include "Irs/IrsRas.h"

#include "IgcMath/IgcMat3x2.h"
#include "Irs/IrsBuf_Alias.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsSymmetryXform.h"

#include <cstdint>
#include <utility>

namespace {
constexpr char const* CantMutate = "IrsBuf can't mutate";

// A view of the whole store under another type, or from a later component.
IgcSmartPointer<IrsBuf> WholeView(IrsBuf& b, IrsPixelType type, int first)
{
    return IrsBuf_Alias::CreateOptimum(&b, type, IgcSmartPointer<VccColorSpace>(), b.rdim(), false, nullptr,
                                       IgcSymmetry(), first);
}
}  // namespace

void IrsRas::adopt_(IgcSmartPointer<IrsBuf> const& nb)
{
    if (nb.get() == buf_.get())
        return;
    buf_ = IgcSmartPointerConst<IrsBuf>(nb);
}

void IrsRas::rasterize() const
{
    IrsBuf& b = storeW_();
    if (b.isRaster() && (!b.hasAlpha() || b.alphaIsRaster()))
        return;
    if (!b.canMutateRasterize())
        ThrowUnsupported(CantMutate, IGC_WHERE);
    b.mutateRasterize();
}

void IrsRas::alphaRasterize() const
{
    IrsBuf& b = storeW_();
    if (b.isRaster() && b.alphaIsRaster())
        return;
    if (!b.canMutateRasterizePlusAlpha())
        ThrowUnsupported(CantMutate, IGC_WHERE);
    b.mutateRasterizePlusAlpha();
}

void IrsRas::mutateIncs(IgcXY incs)
{
    IrsBuf& b = storeW_();
    // A solid alpha plane has no layout yet: it must be laid out too.
    if (b.incs() == incs && (!b.hasAlpha() || b.alphaIsRaster()))
        return;
    if (!b.canMutateIncs())
        ThrowUnsupported(CantMutate, IGC_WHERE);
    b.mutateIncs(incs);
}

void IrsRas::mutateIncs(IgcXY incs, IgcXY alphaIncs)
{
    IrsBuf& b = storeW_();
    if (b.incs() == incs && b.alphaIncs() == alphaIncs)
        return;
    if (!b.canMutateIncs())
        ThrowUnsupported(CantMutate, IGC_WHERE);
    b.mutateIncs(incs, alphaIncs);
}

void IrsRas::mutatePremul(bool premul)
{
    IrsBuf& b = storeW_();
    IrsPixelType const type = b.pixelType();
    if (type.isPremul() == premul || type.group() == CG_Matte)
        return;
    if (b.canMutatePremul()) {
        b.mutatePremul(premul);
        return;
    }
    if (!b.canMutatePun())
        ThrowUnsupported(CantMutate, IGC_WHERE);
    // The twin first: a type without one fails before any sample changes.
    IrsPixelType twin = type;
    twin.swapPremul();
    // Without alpha in use the samples already mean the same in both forms.
    if (b.alphaEnabled()) {
        if (premul)
            this->premul();
        else
            unpremul();
    }
    mutatePun(twin);
}

void IrsRas::mutateDecode()
{
    IrsBuf& b = storeW_();
    if (b.valueCase() != Encoded)
        return;
    if (!b.canMutateDecode())
        ThrowUnsupported(CantMutate, IGC_WHERE);
    b.mutateDecode();
}

void IrsRas::mutateAlphaEnabled(bool enable)
{
    IrsBuf& b = storeW_();
    if (b.alphaEnabled() == enable)
        return;
    if (b.canMutateAlphaEnabled()) {
        b.mutateAlphaEnabled(enable);
        return;
    }
    IrsRas copy = IrsCreateNormal(IrsSpec(b.pixelType(), rect_, scale_), enable, false, b.allocator());
    copy.copyFrom(*this);
    // The copy's origin is this rect's minimum corner; its offset reaches
    // it whatever offset this handle had.
    adopt_(copy.buf());
    offset_ = copy.offset();
}

void IrsRas::mutateColorSpace(IgcSmartPointer<VccColorSpace> space)
{
    IrsBuf& b = storeW_();
    if (b.colorSpace().get() == space.get())
        return;
    if (b.canMutateColorSpace()) {
        b.mutateColorSpace(std::move(space));
        return;
    }
    IrsRas copy = IrsCreateNormal(IrsSpec(b.pixelType(), rect_, scale_), b.hasAlpha(), b.isSolid(), b.allocator());
    copy.copyFrom(*this);
    copy.mutateColorSpace(std::move(space));
    adopt_(copy.buf());
    offset_ = copy.offset();
}

void IrsRas::mutatePun(IrsPixelType type)
{
    IrsBuf& b = storeW_();
    if (b.pixelType() == type)
        return;
    if (b.canMutatePun()) {
        b.mutatePun(type);
        return;
    }
    adopt_(WholeView(b, type, 0));
}

void IrsRas::mutateInvertMatte()
{
    IrsBuf& b = storeW_();
    if (b.canMutateInvertMatte()) {
        b.mutateInvertMatte();
        return;
    }
    IrsPixelType twin = b.pixelType();
    twin.invert();
    adopt_(WholeView(b, twin, 0));
}

void IrsRas::mutateSymmetry(IgcSymmetry const& sym)
{
    IrsBuf& b = storeW_();
    if (sym.state() == IgcSymmetry::SymId)
        return;
    IgcXY const mn = rect_.mn();
    IgcRect const h = toStore_(rect_);
    if (b.canMutateSymmetry()) {
        // The turned store starts at (0, 0) again; the handle's part of it
        // keeps its minimum corner.
        IgcMat3x2 m(sym, IgcFXY(0.0, 0.0));
        IgcRect const turned = IrsSymmetryXform(b.rdim(), m);
        m.e -= turned.mn().x;
        m.f -= turned.mn().y;
        IgcRect const hTurned = IrsSymmetryXform(h, m);
        IgcXY const offset = hTurned.mn() - mn;
        IgcRect const r = IgcRect::FromCorners(hTurned.mn() - offset, hTurned.mx() - offset);
        b.mutateSymmetry(sym);
        rect_ = r;
        offset_ = offset;
        return;
    }
    IgcSmartPointer<IrsBuf> const view = IrsBuf_Alias::CreateOptimum(
        &b, b.pixelType(), IgcSmartPointer<VccColorSpace>(), h, false, nullptr, sym, 0);
    IgcRect const r = IgcRect::FromCorners(mn, mn + view->dim());
    adopt_(view);
    rect_ = r;
    offset_ = -mn;
}

void IrsRas::mutateSlice(IrsPixelType type, int first)
{
    IrsBuf& b = storeW_();
    // A slice starting before the pixel would show the previous pixel's
    // samples.
    if (first < 0 || int64_t(type.numComps()) + first > b.pixelType().numComps())
        ThrowUnsupported(CantMutate, IGC_WHERE);
    if (b.pixelType() == type)
        return;
    adopt_(WholeView(b, type, first));
}

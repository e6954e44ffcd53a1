// The alias store: construction and the flattening factory, the forwarded
// queries and mutations, the alpha override and the dumps.

#include "Irs/IrsBuf_Alias.h"

#include "IrsBufClone.h"

#include "Irs/IrsCreate.h"
#include "Igc/IgcException.h"
#include "Irs/IrsSymmetryXform.h"

#include <ostream>
#include <utility>

// Plain (non-nesting) from load on; taken only around list changes.
constinit IgcMutex_Static__ IrsBuf_AliasAccLock;

namespace {

char const* const Aliased = "Unsupported operation on aliased buffer";

[[noreturn]] void Refuse(int line)
{
    Irs::ThrowUnsupported(Aliased, IgcWhere::CreateRaw("IrsBuf_Alias.cpp", line));
}

}  // namespace

// ---- Creation and lifetime.

IrsBuf_Alias::IrsBuf_Alias(IrsBuf* store, IrsPixelType pt, IgcSmartPointer<VccColorSpace> cs,
                           IgcRect const& storeRect, bool alphaOverride, IrsBuf* alphaStore, IgcSymmetry s,
                           int firstPlane)
    : bufD(store),
      pixelTypeD(pt),
      colorSpaceD(std::move(cs)),
      symmetryD(s),
      rectD(storeRect),
      planeOffsetD(firstPlane),
      alphaD(alphaOverride ? alphaStore : nullptr),
      useAlphaD(alphaOverride)
{
    if (!store)
        ThrowLogicError("Alias of no buffer", IGC_WHERE);
    // A view starting before the pixel would address the previous pixel's
    // samples, or memory before the store's.
    if (firstPlane < 0)
        ThrowLogicError("Alias of a negative first plane", IGC_WHERE);
    IgcFXY const centre((double(storeRect.mn().x) + storeRect.mx().x) * 0.5,
                        (double(storeRect.mn().y) + storeRect.mx().y) * 0.5);
    IgcMat3x2 m(s, centre);
    // Moved by the exact corner of the turned rect: a quarter turn of a rect
    // whose width and height differ by an odd number puts its corners on
    // half pixels, and a rounded corner would show one row of pixels beyond
    // the store rect (beyond the store, for a whole-store view).
    IgcFRect const turned = IgcXformBounds(IgcFRect(storeRect), m);
    m.e -= turned.mn().x;
    m.f -= turned.mn().y;
    IgcRect const placed = IrsSymmetryXform(storeRect, m);
    invTransformD = m.inverse();
    // Zero coefficients come out of the inverse as -0; the dumps print the
    // matrix, which should read as the plain numbers.
    for (double* c : {&invTransformD.a, &invTransformD.b, &invTransformD.c, &invTransformD.d, &invTransformD.e,
                      &invTransformD.f})
        *c += 0.0;
    dimD = IgcXY(IgcMath_detail::Narrow(placed.width()), IgcMath_detail::Narrow(placed.height()));
}

IrsBuf_Alias::~IrsBuf_Alias()
{
    // Accesses still open are the caller's fault; their records go, the
    // shown store is not told.
    while (IrsBuf_AliasAcc* a = accD.removeHead())
        delete a;
    alphaD = nullptr;
    colorSpaceD = nullptr;
    bufD = nullptr;
}

IgcSmartPointer<IrsBuf> IrsBuf_Alias::CreateOptimum(IrsBuf* store, IrsPixelType pt, IgcSmartPointer<VccColorSpace> cs,
                                                    IgcRect const& storeRect, bool alphaOverride, IrsBuf* alphaStore,
                                                    IgcSymmetry s, int firstPlane)
{
    IrsBuf* S = store;
    IgcRect R = storeRect;
    bool u = alphaOverride;
    IrsBuf* A = alphaStore;
    // Holds an alpha view made here until the new alias takes it.
    IgcSmartPointer<IrsBuf> madeAlpha;
    IgcSymmetry sym = s;
    int k = firstPlane;
    if (auto const* X = dynamic_cast<IrsBuf_Alias const*>(store)) {
        S = X->bufD.get();
        R = IrsSymmetryXform(storeRect, X->invTransformD);
        if (!u && X->useAlphaD) {
            u = true;
            if (!X->alphaD)
                A = nullptr;
            else if (s.state() == IgcSymmetry::SymId && storeRect == X->rdim())
                A = X->alphaD.get();
            else {
                // X's alpha lies in X's coordinates: the same view of it,
                // a sub-rectangle included.
                madeAlpha = CreateOptimum(X->alphaD.get(), X->alphaD->pixelType(), X->colorSpace(), storeRect,
                                          false, nullptr, s, 0);
                A = madeAlpha.get();
            }
        }
        sym.apply(X->symmetryD.state());
        k += X->planeOffsetD;
    }
    if (!S)
        ThrowLogicError("Alias of no buffer", IGC_WHERE);
    if (pt == S->pixelType() && cs.get() == S->colorSpace().get() && R == S->rdim() && !u &&
        sym.state() == IgcSymmetry::SymId && k == 0)
        return IgcSmartPointer<IrsBuf>(S);
    return IgcSmartPointer<IrsBuf>(new IrsBuf_Alias(S, pt, std::move(cs), R, u, A, sym, k));
}

IgcSmartPointer<IrsBuf_Alias> IrsBuf_Alias::Create(IrsBuf* store, IrsPixelType pt, IgcSmartPointer<VccColorSpace> cs,
                                                   IgcRect const& storeRect, bool alphaOverride, IrsBuf* alphaStore,
                                                   IgcSymmetry s, int firstPlane)
{
    IgcSmartPointer<IrsBuf> const o = CreateOptimum(store, pt, cs, storeRect, alphaOverride, alphaStore, s, firstPlane);
    if (auto* a = dynamic_cast<IrsBuf_Alias*>(o.get()))
        return IgcSmartPointer<IrsBuf_Alias>(a);
    return IgcSmartPointer<IrsBuf_Alias>(
        new IrsBuf_Alias(store, pt, std::move(cs), storeRect, alphaOverride, alphaStore, s, firstPlane));
}

// ---- Geometry.

IgcXY IrsBuf_Alias::storePos_(IgcXY p) const
{
    IgcFXY const q = IgcFXY(p.x + 0.5, p.y + 0.5) * invTransformD;
    return IgcXY(IgcMath_detail::NarrowWhole(IgcFXY::floor(q.x)), IgcMath_detail::NarrowWhole(IgcFXY::floor(q.y)));
}

IgcRect IrsBuf_Alias::storeRect_(IgcRect const& r) const
{
    return IrsSymmetryXform(r, invTransformD);
}

bool IrsBuf_Alias::partial_() const
{
    return planeOffsetD != 0 || pixelTypeD.numComps() < bufD->pixelType().numComps();
}

// ---- Mutations.

bool IrsBuf_Alias::canMutateRasterize_() const
{
    bool ok = bufD->canMutateRasterize();
    if (useAlphaD && hasAlpha_())
        ok = ok && alphaD->canMutateRasterize();
    return ok;
}

bool IrsBuf_Alias::canMutateRasterizePlusAlpha_() const
{
    if (useAlphaD)
        return alphaD && alphaD->canMutateRasterize() && bufD->canMutateRasterize();
    return bufD->canMutateRasterizePlusAlpha();
}

bool IrsBuf_Alias::canMutateAlphaEnabled_() const
{
    return useAlphaD ? false : bufD->canMutateAlphaEnabled();
}

void IrsBuf_Alias::mutateRasterize_()
{
    bufD->mutateRasterize();
    if (useAlphaD && hasAlpha_())
        alphaD->mutateRasterize();
}

void IrsBuf_Alias::mutateRasterizePlusAlpha_()
{
    if (!useAlphaD) {
        bufD->mutateRasterizePlusAlpha();
        return;
    }
    if (!alphaD)
        Refuse(230);
    alphaD->mutateRasterize();
    bufD->mutateRasterize();
}

void IrsBuf_Alias::mutateIncs_(IgcXY) { Refuse(240); }
void IrsBuf_Alias::mutateIncs_(IgcXY, IgcXY) { Refuse(245); }

void IrsBuf_Alias::mutatePremul_(bool premul)
{
    if (premul != pixelTypeD.isPremul())
        Refuse(482);
}

void IrsBuf_Alias::mutateAlphaEnabled_(bool enabled)
{
    if (!useAlphaD) {
        bufD->mutateAlphaEnabled(enabled);
        return;
    }
    if (enabled != bool(alphaD))
        Refuse(490);
}

void IrsBuf_Alias::setAlphaBuf_(IrsBuf*) { Refuse(558); }
void IrsBuf_Alias::mutateColorSpace_(IgcSmartPointer<VccColorSpace>) { Refuse(610); }
void IrsBuf_Alias::mutateInvertMatte_() { Refuse(644); }
void IrsBuf_Alias::mutatePun_(IrsPixelType const&) { Refuse(649); }
void IrsBuf_Alias::mutateSymmetry_(IgcSymmetry const&) { Refuse(660); }
void IrsBuf_Alias::cmap_(IrsBuf*) { Refuse(670); }

// ---- Alpha: the alpha store's colour plane in view coordinates with the
// override, else the shown store's alpha through the view.

bool IrsBuf_Alias::alphaEnabled_() const
{
    return useAlphaD ? bool(alphaD) : bufD->alphaEnabled();
}

IrsPixelType IrsBuf_Alias::alphaPixelType_() const
{
    if (!useAlphaD)
        return bufD->alphaPixelType();
    return alphaD ? alphaD->pixelType() : pixelTypeD.assocAlphaPixelType();
}

Irs::ValueCase IrsBuf_Alias::alphaValueCase_() const
{
    if (!useAlphaD)
        return bufD->alphaValueCase();
    return alphaD ? alphaD->valueCase() : One;
}

bool IrsBuf_Alias::alphaHasContents_() const
{
    if (!useAlphaD)
        return bufD->alphaHasContents();
    return alphaD ? alphaD->hasContents() : true;
}

void IrsBuf_Alias::setAlphaHasContents_()
{
    if (!useAlphaD)
        bufD->setAlphaHasContents();
    else if (alphaD)
        alphaD->setHasContents();
}

IgcSmartPointer<IrsBuf> IrsBuf_Alias::alphaBuf_()
{
    if (useAlphaD)
        return alphaD;
    // The shown store's plane lies in its coordinates: shown through this
    // view's rect and symmetry, so that it lines up with the view's pixels.
    IgcSmartPointer<IrsBuf> const plane = bufD->alphaBuf();
    if (!plane || (rectD == bufD->rdim() && symmetryD.state() == IgcSymmetry::SymId))
        return plane;
    return CreateOptimum(plane.get(), plane->pixelType(), plane->colorSpace(), rectD, false, nullptr, symmetryD, 0);
}

IgcXY IrsBuf_Alias::alphaIncs_() const
{
    if (!useAlphaD)
        return bufD->alphaIncs();
    return alphaD ? alphaD->incs() : IgcXY(0, 0);
}

int IrsBuf_Alias::byteCost_() const
{
    if (!useAlphaD)
        return bufD->byteCost();
    int64_t cost = bufSize_();
    if (alphaD)
        cost += alphaD->byteCost();
    return IgcMath_detail::Narrow(cost);
}

void IrsBuf_Alias::alphaSetOne_()
{
    IrsBufSolid v = IrsBufSolid();
    if (useAlphaD) {
        if (alphaD) {
            v.setOne(alphaD->pixelType().map());
            alphaD->fill(alphaD->rdim(), v);
        }
        return;
    }
    // The whole of the shown store's alpha only when the view shows all of
    // it; a part view sets its own pixels.
    if (storeRect_(rdim()) == bufD->rdim()) {
        bufD->alphaSetOne();
        return;
    }
    v.setOne(bufD->alphaPixelType().map());
    bufD->alphaFill(storeRect_(rdim()), v);
}

void IrsBuf_Alias::alphaSetZero_()
{
    IrsBufSolid v = IrsBufSolid();
    if (useAlphaD) {
        if (alphaD) {
            v.setZero(alphaD->pixelType().map());
            alphaD->fill(alphaD->rdim(), v);
        } else {
            // A constant one cannot become zero.
            Refuse(__LINE__);
        }
        return;
    }
    if (storeRect_(rdim()) == bufD->rdim()) {
        bufD->alphaSetZero();
        return;
    }
    v.setZero(bufD->alphaPixelType().map());
    bufD->alphaFill(storeRect_(rdim()), v);
}

// ---- Dumps. The detailed dump names the view, not the shown store; the
// listing is the shown store's own.

void IrsBuf_Alias::test_asciiDump_(std::ostream& os, char const* title) const
{
    using std::endl;
    char const* t = title ? title : "";
    os << endl << endl << "ASCII DUMP OF IrsBuf_Alias: " << t << endl;
    os << "pixelTypeD:  " << pixelTypeD << endl;
    os << "symmetryD:  " << symmetryD << endl;
    os << "rectD:  " << rectD << endl;
    os << "planeOffsetD:  " << planeOffsetD << endl;
    os << "useAlphaD:  " << int(useAlphaD) << endl;
    os << "invTransformD:  " << invTransformD << endl;
    os << "dimD:  " << dimD << endl;
    os << "alphaD (ptr):  " << static_cast<void const*>(alphaD.get()) << endl;
    os << endl;
    if (useAlphaD && alphaD) {
        os << endl << "Alpha follows as complete separate dump" << endl;
        alphaD->test_asciiDump(os, title);
    }
    os << endl;
}

std::ostream& IrsBuf_Alias::implement_ostream_(std::ostream& os) const
{
    os << "### IrsBuf_Alias dump (recursive):" << std::endl;
    return os << bufD;
}

// ---- Clone: a normal store (never an alias) with the view's pixels.

IgcSmartPointer<IrsBuf> IrsBuf_Alias::clone_(IrsSpec const& spec) const
{
    IgcSmartPointer<IrsBuf> const c = IrsBufCreateNormal(spec, hasAlpha_(), IsSolid(valueCase_()), allocator_());
    if (hasContents_())
        IrsClone_detail::ConvertInto(*this, c, spec);
    return c;
}

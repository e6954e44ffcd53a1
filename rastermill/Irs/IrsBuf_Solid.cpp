// The solid and read-only solid stores.

#include "Irs/IrsBuf_Solid.h"

#include "IrsBuf_RasterPlane.h"
#include "IrsBuf_StandardSamples.h"
#include "IrsPremulRules.h"

#include "Igc/IgcException.h"
#include "IgcMath/IgcMat3x2.h"
#include "Irs/IrsBuf_Standard.h"
#include "Irs/IrsPixelValue.h"
#include "Irs/IrsSymmetryXform.h"

#include <cstring>
#include <ostream>

using namespace IrsStd_detail;

namespace {

// Keeps one colour value and one alpha value for a whole rectangle, so a read at any position
// inside it gives the same pixel. Every creation path ends in init_, which stores the colour
// inverted for an inverted pixel type; plain reads and fills invert on the way, while direct
// access hands out the stored value itself. Alpha is held plain. Changes must cover the whole
// store: a full fill, a solid write access or a relabelling. The read-only kind shares this
// storage but refuses write access, and cloning converts the value and builds a store of the same
// kind.
char const* const SolidRefused = "Unsupported operation on solid buffer";

// A solid write changes the one stored value and may pass. Any other write expects pixels of its
// own, but here every position would land on the same sample.
bool IsWriteRasterizing(IrsAccessBase_ const* rec) noexcept
{
    return rec->isWrite() && !rec->isSolid();
}

}  // namespace

// ---- Creation.

IgcSmartPointer<IrsBuf_Solid> IrsBuf_Solid::Create(IrsSpec const& spec, IrsBufSolid const* colour,
                                                   IrsBufSolid const* alpha)
{
    return IgcSmartPointer<IrsBuf_Solid>(new IrsBuf_Solid(spec, colour, alpha));
}

IgcSmartPointer<IrsBuf_Solid> IrsBuf_Solid::Create(IrsSpec const& spec, IrsBufSolid const* colour,
                                                   IrsBufSolid1 const* alpha)
{
    // A missing alpha leaves the default, as in the other forms.
    if (!alpha)
        return Create(spec, colour, static_cast<IrsBufSolid const*>(nullptr));
    // A local is enough: init_ copies the value, so the pointer need not outlive the call.
    IrsBufSolid const a = WidenAlpha_(spec, *alpha);
    return Create(spec, colour, &a);
}

IgcSmartPointer<IrsBuf_Solid> IrsBuf_Solid::Create(IrsPixelValue const& value, IgcRect const& rect)
{
    return IgcSmartPointer<IrsBuf_Solid>(new IrsBuf_Solid(value, rect));
}

IrsBuf_Solid::IrsBuf_Solid(IrsSpec const& spec, IrsBufSolid const* colour, IrsBufSolid const* alpha)
{
    init_(spec, colour, alpha);
}

IrsBuf_Solid::IrsBuf_Solid(IrsPixelValue const& value, IgcRect const& rect)
{
    // The value holds its colour in stored form; init_ takes it plain.
    IrsBufSolid colour;
    value.bufSolid(colour);
    // Handed over for every pixel type; init_ ignores it where the type has no alpha.
    IrsBufSolid const alpha = value.alpha();
    init_(IrsSpec(value.pixelType(), rect, 1.0), &colour, &alpha);
}

IrsBufSolid IrsBuf_Solid::WidenAlpha_(IrsSpec const& spec, IrsBufSolid1 const& alpha)
{
    // Every component of a three-component alpha takes the one value.
    IrsPixelType const at = spec.pixelType().assocAlphaPixelType();
    IrsBufSolid w = IrsBufSolid();
    // An unsupported type only skips the copying here. The refusal comes from init_, which tests
    // the spec's own pixel type.
    if (TypeIsSupported(at.datatype()))
        for (int k = 0; k < at.numComps(); ++k)
            w.copyFrom(alpha, at.datatype(), k);
    return w;
}

void IrsBuf_Solid::init_(IrsSpec const& spec, IrsBufSolid const* colour, IrsBufSolid const* alpha)
{
    IrsPixelType const pt = spec.pixelType();
    // Both refusals come before any member is set from the spec.
    if (!TypeIsSupported(pt.datatype()))
        ThrowUnsupported("Unsupported IgcDataTypeId", IgcWhere::CreateRaw("IrsBuf_Solid.cpp", 32));
    if (pt.isIndexed())
        ThrowUnsupported("Unexpected IrsPixeltype", IgcWhere::CreateRaw("IrsBuf_Solid.cpp", 34));
    flags_ = 0;
    pixelTypeD = pt;
    IgcRect const& r = spec.rect();
    dimD = IgcXY(IgcMath_detail::Narrow(r.width()), IgcMath_detail::Narrow(r.height()));
    // Opaque unless told otherwise.
    solidBufD.setZero(pt.map());
    // Set even for a type without alpha, so alpha reads find the map's one there.
    solidAlphaD.setOne(pt.alphaMap());
    // Has to follow the clearing of flags_ and precede the test of the alpha argument below, which
    // reads this flag.
    alphaEnabledFlag(pt.hasAlpha());
    if (colour)
        solidBufD = *colour;
    // The zero default too: an inverted matte made without a colour stores
    // the map's one and reads back zero.
    if (pt.isInverted())
        solidBufD.invert(pt.map());
    // An alpha given for a type without one is dropped, and the stored one remains.
    if (alpha && alphaEnabledFlag())
        solidAlphaD = *alpha;
}

// ---- Queries.

Irs::ValueCase IrsBuf_Solid::valueCase_() const
{
    // Classify sees the stored form, so an inverted type swaps the answer: where the map's one is
    // 255, a stored 255 reads back as 0 and the case is Zero. Solid needs no swap, since a value
    // that is neither end stays so when inverted.
    ValueCase const c = IrsRasterPlane_detail::Classify(solidBufD, pixelTypeD.map(), pixelTypeD.numComps());
    if (pixelTypeD.isInverted() && c != Solid)
        return c == Zero ? One : Zero;
    return c;
}

Irs::ValueCase IrsBuf_Solid::alphaValueCase_() const
{
    IrsPixelType const at = alphaPixelType();
    // No swap here, whatever the colour type: alpha is never stored inverted.
    return IrsRasterPlane_detail::Classify(solidAlphaD, at.map(), at.numComps());
}

IgcSmartPointer<IgcAllocator> const& IrsBuf_Solid::allocator_() const
{
    // A solid holds no pixel memory and so no allocator.
    static IgcSmartPointer<IgcAllocator> const none;
    // The result is a reference, so the null pointer has to outlive the call; hence the static.
    return none;
}

// ---- Direct access: the stored value itself, increments (0, 0).

void IrsBuf_Solid::accessValue_(IrsBufSolid const& v, void* ptrOut, IgcXY& incsOut) const
{
    // The pointer handed out is writable although the method is const, because a solid write goes
    // through it. v must therefore be a member of this store, never a temporary, and the pointer
    // is good only while the store lives.
    IrsBufSolid& value = const_cast<IrsBufSolid&>(v);
    // ptrOut must point to a sample pointer of the colour's data type. Alpha is handed out under
    // that type too.
    SwitchDataType(pixelTypeD.datatype(), [&](auto d) {
        using S = Samples<decltype(d)::value>;
        IrsBufP p;
        p.ref(value, d.value);
        *static_cast<typename S::Ptr*>(ptrOut) = S::Get(p);
    });
    // With zero increments, pixel (3, 2) lies at 3 * 0 + 2 * 0 samples from the start, the same
    // address as pixel (0, 0).
    incsOut = IgcXY(0, 0);
}

void IrsBuf_Solid::access_(IrsAccessBase_* rec, IgcRect const&, IgcXY, void* ptrOut, IgcXY& incsOut) const
{
    // The rectangle and position play no part: each position shares the one value.
    if (IsWriteRasterizing(rec))
        ThrowUnsupported(SolidRefused, IgcWhere::CreateRaw("IrsBuf_Solid.cpp", 65));
    accessValue_(solidBufD, ptrOut, incsOut);
}

void IrsBuf_Solid::accessAlpha_(IrsAccessBase_* rec, IgcRect const&, IgcXY, void* ptrOut, IgcXY& incsOut) const
{
    if (IsWriteRasterizing(rec))
        ThrowUnsupported(SolidRefused, IgcWhere::CreateRaw("IrsBuf_Solid.cpp", 89));
    accessValue_(solidAlphaD, ptrOut, incsOut);
}

// ---- Fills of the whole store.

void IrsBuf_Solid::wholeOnly_(IgcRect const& rect, int line) const
{
    // The match must be exact and nothing is clipped. For a 4 x 3 store, a 5 x 3 rectangle that
    // covers it is refused just like a 2 x 3 one. The line number only marks the place in the
    // exception.
    if (!(rect == rdim()))
        ThrowUnsupported(SolidRefused, IgcWhere::CreateRaw("IrsBuf_Solid.cpp", line));
}

void IrsBuf_Solid::fill_(IgcRect const& r, IrsBufSolid const& v)
{
    // Checked first, so a refused fill leaves the old colour.
    wholeOnly_(r, 154);
    IrsBufSolid s = v;
    if (pixelTypeD.isInverted())
        s.invert(pixelTypeD.map());
    solidBufD = s;
}

void IrsBuf_Solid::alphaFill_(IgcRect const& r, IrsBufSolid const& v)
{
    // This comes before the rectangle test, so with alpha off even a partial fill returns quietly
    // instead of throwing.
    if (!alphaEnabledFlag())
        return;
    wholeOnly_(r, 132);
    solidAlphaD = v;
}

void IrsBuf_Solid::alphaFill_(IgcRect const& r, IrsBufSolid1 const& v)
{
    if (!alphaEnabledFlag())
        return;
    wholeOnly_(r, 144);
    solidAlphaD.copyFrom(v, alphaPixelType().datatype(), 0);
}

// ---- One-pixel reads.

void IrsBuf_Solid::get_(IgcUnitSquare p, IrsBufSolid& v) const
{
    // Outside the store v keeps whatever the caller had in it.
    if (!rdim().includes(p))
        return;
    v = solidBufD;
    if (pixelTypeD.isInverted())
        v.invert(pixelTypeD.map());
}

void IrsBuf_Solid::get_(IgcUnitSquare p, IrsBufSolid1& v, int comp) const
{
    if (!rdim().includes(p))
        return;
    // Only the one component is taken out, then inverted alone. comp is passed to Load without a
    // range test here.
    SwitchDataType(pixelTypeD.datatype(), [&](auto d) {
        using S = Samples<decltype(d)::value>;
        S::Store1(v, S::Load(solidBufD, comp));
    });
    if (pixelTypeD.isInverted())
        v.invert(pixelTypeD.map());
}

void IrsBuf_Solid::alphaGet_(IgcUnitSquare p, IrsBufSolid1& v) const
{
    if (rdim().includes(p))
        v = solidAlphaD;
}

void IrsBuf_Solid::alphaGet2_(IgcUnitSquare p, IrsBufSolid& v) const
{
    if (rdim().includes(p))
        v = solidAlphaD;
}

// ---- Relabelling.

bool IrsBuf_Solid::canMutatePremul_() const
{
    return pixelTypeD.group() != CG_Matte;
}

void IrsBuf_Solid::mutatePremul_(bool premul)
{
    // Returning when the state already matches keeps a repeated call harmless: multiplying twice
    // would take 200 at alpha 128 of 255 to about 100, then to about 50.
    if (premul == pixelTypeD.isPremul() || pixelTypeD.group() == CG_Matte)
        return;
    // The twin and the map are settled before the value changes.
    IrsPixelType twin = pixelTypeD;
    twin.swapPremul();
    IrsPixelType const at = alphaPixelType();
    int const n = pixelTypeD.numComps();
    int const an = at.numComps();
    Map const map = pixelTypeD.map();
    // The test leans on the enum order from Normal1 to DS228, so a map added between them is let
    // through and SwitchRasterMap must handle it. Throwing here leaves colour and pixel type still
    // in step.
    if (!((map >= Normal1 && map <= DS228) || map == MapDouble))
        ThrowUnsupported("Unexpected Irs::Map", IgcWhere::CreateRaw("IrsSwitchMapNoInd.h", 67));
    IrsPremul_detail::SwitchRasterMap(map, [&](auto tag) {
        using R = IrsPremul_detail::Rule<decltype(tag)::value>;
        using S = Samples<R::D>;
        R::Prepare();
        // The work is done on a copy, and solidBufD changes only once all components are ready.
        IrsBufSolid v = solidBufD;
        // A one-component alpha serves every colour component (alpha indices 0, 0, 0 for RGB),
        // while a three-component alpha pairs up as 0, 1, 2.
        for (int i = 0; i < n; ++i) {
            // No zero-alpha shortcut: a lone value divided by zero alpha
            // takes the map's maximum (0.0 for doubles).
            auto const a = S::Load(solidAlphaD, i < an ? i : 0);
            auto const s = S::Load(v, i);
            S::Store(v, i, typename S::Sample(premul ? R::Mul(s, a) : R::Div(s, a)));
        }
        solidBufD = v;
    });
    // Changed last, since the type must describe the old value until the new one is stored.
    pixelTypeD = twin;
}

void IrsBuf_Solid::mutateInvertMatte_()
{
    // Only the label changes, not the stored samples, so the plain value flips: where the map's
    // one is 255, a stored 255 that read as 255 now reads as 0.
    IrsPixelType t = pixelTypeD;
    t.invert();
    pixelTypeD = t;
}

void IrsBuf_Solid::mutateSymmetry_(IgcSymmetry const& s)
{
    // Only the size of the transformed rectangle is kept: a quarter turn makes 4 x 3 into 3 x 4.
    // No pixels move, as all are equal.
    IgcRect const r = IrsSymmetryXform(rdim(), IgcMat3x2(s, IgcFXY(0, 0)));
    dimD = IgcXY(IgcMath_detail::Narrow(r.width()), IgcMath_detail::Narrow(r.height()));
}

// ---- Dumps.

void IrsBuf_Solid::dump_(std::ostream& os, char const* kind, char const* title) const
{
    using std::endl;
    os << endl << endl << "ASCII DUMP OF " << kind << ": " << (title ? title : "") << endl;
    os << "pixelTypeD:  " << pixelTypeD << endl;
    os << "dimD:  " << dimD << endl;
    // Sized for the whole value, so the dump shows the stored form and also bytes beyond the
    // components the pixel type uses.
    unsigned char bytes[sizeof(IrsBufSolid)];
    std::memcpy(bytes, static_cast<void const*>(&solidBufD), sizeof bytes);
    os << "solidBufD (as bytes): ";
    StupidDumpBytes(os, bytes, int(sizeof bytes));
    std::memcpy(bytes, static_cast<void const*>(&solidAlphaD), sizeof bytes);
    os << "solidAlphaD (as bytes): ";
    StupidDumpBytes(os, bytes, int(sizeof bytes));
    os << "alphaEnabledFlag():  " << int(alphaEnabledFlag()) << endl;
}

std::ostream& IrsBuf_Solid::list_(std::ostream& os, char const* kind) const
{
    os << "### " << kind << " dump:" << std::endl << "All pixels:" << std::endl;
    // One pixel stands for all of them, whatever the size.
    return IrsRasterPlane_detail::ListPixels(os, this, IgcRect(IgcXY(0, 0), IgcXY(1, 1)));
}

void IrsBuf_Solid::test_asciiDump_(std::ostream& os, char const* title) const
{
    dump_(os, "IrsBuf_Solid", title);
}

std::ostream& IrsBuf_Solid::implement_ostream_(std::ostream& os) const
{
    return list_(os, "IrsBuf_Solid");
}

// ---- The read-only kind.

IgcSmartPointer<IrsBuf_SolidReadOnly> IrsBuf_SolidReadOnly::Create(IrsSpec const& spec, IrsBufSolid const* colour,
                                                                   IrsBufSolid const* alpha)
{
    return IgcSmartPointer<IrsBuf_SolidReadOnly>(new IrsBuf_SolidReadOnly(spec, colour, alpha));
}

IgcSmartPointer<IrsBuf_SolidReadOnly> IrsBuf_SolidReadOnly::Create(IrsSpec const& spec, IrsBufSolid const* colour,
                                                                   IrsBufSolid1 const* alpha)
{
    // The cast picks the overload: a bare nullptr would fit both alpha forms and be ambiguous.
    if (!alpha)
        return Create(spec, colour, static_cast<IrsBufSolid const*>(nullptr));
    IrsBufSolid const a = WidenAlpha_(spec, *alpha);
    return Create(spec, colour, &a);
}

IgcSmartPointer<IrsBuf_SolidReadOnly> IrsBuf_SolidReadOnly::Create(IrsPixelValue const& value, IgcRect const& rect)
{
    return IgcSmartPointer<IrsBuf_SolidReadOnly>(new IrsBuf_SolidReadOnly(value, rect));
}

void IrsBuf_SolidReadOnly::access_(IrsAccessBase_* rec, IgcRect const&, IgcXY, void* ptrOut,
                                   IgcXY& incsOut) const
{
    // Stricter than the base: a solid write is refused too, as it would change the stored value.
    if (rec->isWrite())
        ThrowUnsupported(SolidRefused, IgcWhere::CreateRaw("IrsBuf_Solid.cpp", 456));
    accessValue_(solidBufD, ptrOut, incsOut);
}

void IrsBuf_SolidReadOnly::accessAlpha_(IrsAccessBase_* rec, IgcRect const&, IgcXY, void* ptrOut,
                                        IgcXY& incsOut) const
{
    if (rec->isWrite())
        ThrowUnsupported(SolidRefused, IgcWhere::CreateRaw("IrsBuf_Solid.cpp", 463));
    accessValue_(solidAlphaD, ptrOut, incsOut);
}

void IrsBuf_SolidReadOnly::test_asciiDump_(std::ostream& os, char const* title) const
{
    dump_(os, "IrsBuf_SolidReadOnly", title);
}

std::ostream& IrsBuf_SolidReadOnly::implement_ostream_(std::ostream& os) const
{
    return list_(os, "IrsBuf_SolidReadOnly");
}

// ---- Clone: the value converted into the spec's pixel type over the spec's
// size, no colour space, a store of the same kind.

void IrsBuf_Solid::cloneValue_(IrsSpec const& spec, IrsBufSolid& colour, IrsBufSolid& alpha) const
{
    // IrsPixelValue is loaded with the plain colour, so the stored inversion is undone first.
    IrsBufSolid plain = solidBufD;
    if (pixelTypeD.isInverted())
        plain.invert(pixelTypeD.map());
    IrsPixelValue v(pixelTypeD);
    v.load(solidAlphaD, plain);
    // The conversion happens here, so it must stand between the load and the two reads. The colour
    // read back is plain again, as Create expects; init_ inverts it if the new type calls for
    // that.
    v.pixelType(spec.pixelType());
    v.bufSolid(colour);
    v.alphaBufSolid(alpha);
}

IgcSmartPointer<IrsBuf> IrsBuf_Solid::clone_(IrsSpec const& spec) const
{
    IrsBufSolid colour;
    IrsBufSolid alpha;
    cloneValue_(spec, colour, alpha);
    return IgcSmartPointer<IrsBuf>(Create(spec, &colour, &alpha));
}

IgcSmartPointer<IrsBuf> IrsBuf_SolidReadOnly::clone_(IrsSpec const& spec) const
{
    IrsBufSolid colour;
    IrsBufSolid alpha;
    cloneValue_(spec, colour, alpha);
    // Create is this class's own, which hides the base's, so the clone is read-only as well.
    return IgcSmartPointer<IrsBuf>(Create(spec, &colour, &alpha));
}

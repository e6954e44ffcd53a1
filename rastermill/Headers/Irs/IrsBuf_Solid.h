#pragma once
// IrsBuf_Solid: one colour value and one alpha value over a rectangle of any
// size, at the same cost whatever the size. Direct access points at the
// stored value with increments (0, 0), so a loop over any rectangle meets it
// at every pixel. The value changes by a fill of the whole store or through a
// write access that does not rasterize; the store relabels in place.
//
// IrsBuf_SolidReadOnly: a constant; every write access, fill and relabelling
// is refused.
//
// The colour is held in stored form (inverted for the inverted mattes); what
// goes in and comes out (constructors, fills, one-pixel reads) is plain. The
// alpha is never inverted. Both kinds come from the heap; neither takes a
// lock.

#include "Irs/IrsBuf.h"
#include "Irs/IrsBufSolid.h"

#include <cstdint>
#include <iosfwd>

class IrsPixelValue;

class IrsBuf_Solid : public IrsBuf {
public:
    // Colour and alpha may be null: zero colour, opaque alpha. An alpha is
    // taken only for a pixel type with alpha.
    static IgcSmartPointer<IrsBuf_Solid> Create(IrsSpec const& spec, IrsBufSolid const* colour,
                                                IrsBufSolid const* alpha);
    // The alpha as component 0 of the alpha value.
    static IgcSmartPointer<IrsBuf_Solid> Create(IrsSpec const& spec, IrsBufSolid const* colour,
                                                IrsBufSolid1 const* alpha);
    // The value's type, colour and alpha over rect; not its colour space.
    static IgcSmartPointer<IrsBuf_Solid> Create(IrsPixelValue const& value, IgcRect const& rect);

    IrsBuf_Solid(IrsSpec const& spec, IrsBufSolid const* colour, IrsBufSolid const* alpha);
    IrsBuf_Solid(IrsPixelValue const& value, IgcRect const& rect);

    bool alphaEnabledFlag() const noexcept { return (flags_ & AlphaEnabled) != 0; }
    void alphaEnabledFlag(bool b) noexcept
    {
        flags_ = uint8_t(b ? flags_ | AlphaEnabled : flags_ & ~AlphaEnabled);
    }

protected:
    ~IrsBuf_Solid() override = default;

    void init_(IrsSpec const& spec, IrsBufSolid const* colour, IrsBufSolid const* alpha);
    // The heading the dumps name the kind by.
    void dump_(std::ostream& os, char const* kind, char const* title) const;
    std::ostream& list_(std::ostream& os, char const* kind) const;
    void accessValue_(IrsBufSolid const& v, void* ptrOut, IgcXY& incsOut) const;
    // The value converted into spec's pixel type, colour plain, for a clone.
    void cloneValue_(IrsSpec const& spec, IrsBufSolid& colour, IrsBufSolid& alpha) const;

private:
    enum Flag : uint8_t { AlphaEnabled = 1 };

    // The alpha as a one-component value, the others taken from the default.
    static IrsBufSolid WidenAlpha_(IrsSpec const& spec, IrsBufSolid1 const& alpha);
    friend class IrsBuf_SolidReadOnly;

    // ---- The virtual interface.
    bool canMutateRasterize_() const override { return false; }
    bool canMutateRasterizePlusAlpha_() const override { return false; }
    bool canMutateIncs_() const override { return false; }
    bool canMutatePremul_() const override;
    bool canMutateAlphaEnabled_() const override { return false; }
    bool canMutateColorSpace_() const override { return true; }
    bool canMutateInvertMatte_() const override { return true; }
    bool canMutatePun_() const override { return true; }
    bool canMutateSymmetry_() const override { return true; }
    void mutatePremul_(bool premul) override;
    void mutateColorSpace_(IgcSmartPointer<VccColorSpace> cs) override { colorSpaceD = cs; }
    void mutateInvertMatte_() override;
    void mutatePun_(IrsPixelType const& pt) override { pixelTypeD = pt; }
    void mutateSymmetry_(IgcSymmetry const& s) override;
    ValueCase valueCase_() const override;
    bool hasContents_() const override { return true; }
    void setHasContents_() override {}
    bool alphaHasContents_() const override { return true; }
    void setAlphaHasContents_() override {}
    void access_(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut, IgcXY& incsOut) const override;
    void accessAlpha_(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut,
                      IgcXY& incsOut) const override;
    void unaccess_(IrsAccessBase_*) const override {}
    void unaccessAlpha_(IrsAccessBase_*) const override {}
    IrsPixelType const& pixelType_() const override { return pixelTypeD; }
    IgcXY dim_() const override { return dimD; }
    bool hasAlpha_() const override { return alphaValueCase_() != One; }
    ValueCase alphaValueCase_() const override;
    void alphaFill_(IgcRect const& r, IrsBufSolid1 const& v) override;
    void alphaFill_(IgcRect const& r, IrsBufSolid const& v) override;
    bool canClone_() const override { return true; }
    bool alphaEnabled_() const override { return true; }
    IgcSmartPointer<IrsBuf> clone_(IrsSpec const& spec) const override;
    IgcSmartPointer<VccColorSpace> colorSpace_() const override { return colorSpaceD; }
    // The two stored values, whatever the size.
    int bufSize_() const override { return 2 * int(sizeof(IrsBufSolid)); }
    int byteCost_() const override { return bufSize_(); }
    int maxByteCost_() const override { return bufSize_(); }
    // Both values live in the object.
    int64_t heldBytes_() const noexcept override { return int64_t{sizeof(IrsBuf_Solid)}; }
    void fill_(IgcRect const& r, IrsBufSolid const& v) override;
    IgcSmartPointer<IgcAllocator> const& allocator_() const override;
    void allocator_(IgcSmartPointer<IgcAllocator>) override {}
    void test_checkInvariants_() const override {}
    void test_asciiDump_(std::ostream& os, char const* title) const override;
    std::ostream& implement_ostream_(std::ostream& os) const override;
    void get_(IgcUnitSquare p, IrsBufSolid& v) const override;
    void get_(IgcUnitSquare p, IrsBufSolid1& v, int comp) const override;
    void alphaGet_(IgcUnitSquare p, IrsBufSolid1& v) const override;
    void alphaGet2_(IgcUnitSquare p, IrsBufSolid& v) const override;

    // Whether rect is the whole store, else the refusal at line.
    void wholeOnly_(IgcRect const& rect, int line) const;

    // ---- Fields.
    IrsPixelType pixelTypeD;
    IgcSmartPointer<VccColorSpace> colorSpaceD;
    IgcXY dimD;
    IrsBufSolid solidBufD = IrsBufSolid();
    IrsBufSolid solidAlphaD = IrsBufSolid();
    uint8_t flags_ = 0;
};

class IrsBuf_SolidReadOnly : public IrsBuf_Solid {
public:
    static IgcSmartPointer<IrsBuf_SolidReadOnly> Create(IrsSpec const& spec, IrsBufSolid const* colour,
                                                        IrsBufSolid const* alpha);
    static IgcSmartPointer<IrsBuf_SolidReadOnly> Create(IrsSpec const& spec, IrsBufSolid const* colour,
                                                        IrsBufSolid1 const* alpha);
    static IgcSmartPointer<IrsBuf_SolidReadOnly> Create(IrsPixelValue const& value, IgcRect const& rect);

    IrsBuf_SolidReadOnly(IrsSpec const& spec, IrsBufSolid const* colour, IrsBufSolid const* alpha)
        : IrsBuf_Solid(spec, colour, alpha) {}
    IrsBuf_SolidReadOnly(IrsPixelValue const& value, IgcRect const& rect) : IrsBuf_Solid(value, rect) {}

protected:
    ~IrsBuf_SolidReadOnly() override = default;

private:
    bool canMutateRasterize_() const override { return false; }
    bool canMutateRasterizePlusAlpha_() const override { return false; }
    bool canMutateIncs_() const override { return false; }
    bool canMutatePremul_() const override { return false; }
    bool canMutateAlphaEnabled_() const override { return false; }
    bool canMutateColorSpace_() const override { return false; }
    bool canMutateInvertMatte_() const override { return false; }
    bool canMutatePun_() const override { return false; }
    bool canMutateSymmetry_() const override { return false; }
    void mutatePremul_(bool) override { Refuse_(IgcWhere::CreateRaw("IrsBuf_Solid.h", 206)); }
    void mutateColorSpace_(IgcSmartPointer<VccColorSpace>) override
    {
        Refuse_(IgcWhere::CreateRaw("IrsBuf_Solid.h", 207));
    }
    void mutateInvertMatte_() override { Refuse_(IgcWhere::CreateRaw("IrsBuf_Solid.h", 208)); }
    void mutatePun_(IrsPixelType const&) override { Refuse_(IgcWhere::CreateRaw("IrsBuf_Solid.h", 209)); }
    void mutateSymmetry_(IgcSymmetry const&) override { Refuse_(IgcWhere::CreateRaw("IrsBuf_Solid.h", 210)); }
    void access_(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut, IgcXY& incsOut) const override;
    void accessAlpha_(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut,
                      IgcXY& incsOut) const override;
    void alphaFill_(IgcRect const&, IrsBufSolid1 const&) override
    {
        Refuse_(IgcWhere::CreateRaw("IrsBuf_Solid.h", 230));
    }
    void alphaFill_(IgcRect const&, IrsBufSolid const&) override { Refuse_(IgcWhere::CreateRaw("IrsBuf_Solid.h", 231)); }
    void fill_(IgcRect const&, IrsBufSolid const&) override { Refuse_(IgcWhere::CreateRaw("IrsBuf_Solid.h", 239)); }
    IgcSmartPointer<IrsBuf> clone_(IrsSpec const& spec) const override;
    void test_asciiDump_(std::ostream& os, char const* title) const override;
    std::ostream& implement_ostream_(std::ostream& os) const override;
};

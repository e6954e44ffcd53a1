#pragma once
// IrsPixelValue: one pixel's colour as the engine hands it around: a pixel
// type, an optional colour space, the colour samples and the alpha samples.
//
// The colour is held as the type's stored codes; for the inverted mattes the
// raster layer inverts it on the way to and from a store (load, bufSolid),
// and the printed form shows the plain sense. Changing the type of a typed
// value, blending and conversion go through one-pixel solid rasters, so a
// value converts as a raster of it would; they leave no colour space.

#include "Igc/IgcDumpable.h"
#include "Igc/IgcException.h"
#include "Igc/IgcRefCount.h"
#include "Irs/IrsBufSolid.h"
#include "Irs/IrsPixelType.h"
#include "Irs/IrsTypes.h"
#include "Irs/Vcc.h"

#include <cstdint>
#include <iosfwd>

class IrsRasConst;

class IrsPixelValue : public Irs {
public:
    // No type; the samples are not set.
    IrsPixelValue() noexcept = default;
    // Type t, zero colour, zero alpha. An index type has no zero: "Unexpected
    // Irs::Map".
    explicit IrsPixelValue(IrsPixelType const& t);
    // Type t, the colour samples as held, alpha one.
    IrsPixelValue(IrsPixelType const& t, IrsBufSolid const& color) : pixelType_(t), v_(color)
    {
        t.alphaMap1(a_);
    }
    // Type t, colour components 0 to 4 from the raw codes a to e (given in
    // the plain sense: an inverted type holds their inverse), alpha one.
    IrsPixelValue(IrsPixelType const& t, int a, int b, int c, int d, int e);
    // The same in a new colour space of t's group with the given name; no
    // name (null) gives no colour space.
    IrsPixelValue(IrsPixelType const& t, char const* colorSpaceName, int a, int b, int c, int d, int e)
        : IrsPixelValue(t, a, b, c, d, e)
    {
        if (colorSpaceName)
            colorSpace_ = IgcSmartPointer<VccColorSpace>(new VccColorSpace(t.group(), colorSpaceName));
    }
    IrsPixelValue(IrsPixelValue const&) = default;
    IrsPixelValue& operator=(IrsPixelValue const&) = default;

    // ---- Named constants: RGB, alpha one, no colour space; Clear has zero
    // colour and zero alpha.
    static IrsPixelValue const White;
    static IrsPixelValue const LtGrey;
    static IrsPixelValue const LtGray;
    static IrsPixelValue const Grey;
    static IrsPixelValue const Gray;
    static IrsPixelValue const DkGrey;
    static IrsPixelValue const DkGray;
    static IrsPixelValue const Black;
    static IrsPixelValue const Red;
    static IrsPixelValue const Green;
    static IrsPixelValue const Blue;
    static IrsPixelValue const Cyan;
    static IrsPixelValue const Magenta;
    static IrsPixelValue const Magenta1;
    static IrsPixelValue const Yellow;
    static IrsPixelValue const Clear;

    // ---- Setting.
    // An untyped value takes t with zero colour and alpha; a value of t is
    // unchanged; any other type converts.
    void pixelType(IrsPixelType const& t);
    void colorSpace(IgcSmartPointer<VccColorSpace> const& cs) { colorSpace_ = cs; }
    // Samples as a store's one-pixel reads give them; an inverted type's
    // colour is inverted into the value's sense.
    void load(IrsBufSolid1 const& alpha, IrsBufSolid const& color);
    void load(IrsBufSolid const& alpha, IrsBufSolid const& color);
    // The raw alpha code a in every alpha component; a premultiplied colour
    // is rescaled to the new alpha (unpremultiplied, then premultiplied).
    void alpha(int a);

    // ---- Transforming. Premultiplication switches to the twin type; a matte
    // never changes by it.
    void premul();
    void unpremul();
    // The colour's inverse; a premultiplied colour is inverted unmultiplied.
    // The alpha is never inverted.
    void invert();
    // invert() for a matte; anything else is refused.
    void invertMatte()
    {
        if (group() != CG_Matte)
            ThrowUnsupported("Matte invert on non-matte", IGC_WHERE);
        invert();
    }
    // b laid over a; a and b mixed by the matte m (a where m is one); this
    // value's type with src's colour. A failure leaves this value unchanged.
    // The colour-managed form refuses when a colour converter would be
    // needed.
    void copyFrom(IrsPixelValue const& a, IrsPixelValue const& b);
    void copyFrom(IrsPixelValue const& a, IrsPixelValue const& m, IrsPixelValue const& b);
    // b laid over this value.
    void copyFrom(IrsPixelValue const& b) { copyFrom(IrsPixelValue(*this), b); }
    void convertFrom(IrsPixelValue const& src);
    void convertFrom(IrsPixelValue const& src, IgcSmartPointer<VccOptions> const& options);

    // ---- Queries.
    IrsPixelType const& pixelType() const noexcept { return pixelType_; }
    IgcSmartPointer<VccColorSpace> const& colorSpace() const noexcept { return colorSpace_; }
    Map map() const noexcept { return pixelType_.map(); }
    bool isInverted() const noexcept { return pixelType_.isInverted(); }
    PixelTypeId pixelTypeId() const noexcept { return pixelType_.id(); }
    PixelTypeId pixelTypeBaseId() const noexcept { return pixelType_.baseId(); }
    IgcDataTypeId datatype() const noexcept { return pixelType_.datatype(); }
    int depthLog2() const noexcept { return pixelType_.depthLog2(); }
    int depth() const noexcept { return pixelType_.depth(); }
    int depthPow2() const noexcept { return pixelType_.depthPow2(); }
    int alphaMap1() const noexcept { return pixelType_.alphaMap1(); }
    Map alphaMap() const noexcept { return pixelType_.alphaMap(); }
    bool isMatte() const noexcept { return pixelType_.isMatte(); }
    ColorGroup group() const noexcept { return pixelType_.group(); }
    int numComps() const noexcept { return pixelType_.numComps(); }
    int numCompsUsed() const noexcept { return pixelType_.numCompsUsed(); }
    int index(CompSemantics s) const noexcept { return pixelType_.index(s); }
    bool isPremul() const noexcept { return pixelType_.isPremul(); }
    bool isAdditive() const noexcept { return pixelType_.isAdditive(); }
    IrsPixelType assocAlphaPixelType() const noexcept { return pixelType_.assocAlphaPixelType(); }
    int alphaNumComps() const noexcept { return pixelType_.alphaNumComps(); }
    bool hasAlpha() const noexcept { return pixelType_.hasAlpha(); }

    // The colour as a store's fills and one-pixel writes take it (inverted
    // for an inverted type); the alpha as held.
    void bufSolid(IrsBufSolid& out) const;
    void alphaBufSolid(IrsBufSolid& out) const { out = a_; }
    void alphaBufSolid1(IrsBufSolid1& out) const { out = a_; }
    // The held samples.
    IrsBufSolid const& color() const noexcept { return v_; }
    IrsBufSolid const& alpha() const noexcept { return a_; }

    // Whether the colour in the plain sense is the map's zero; the alpha is
    // not looked at.
    bool isZero() const;
    // Whether every alpha component is the alpha map's zero.
    bool hasZeroAlpha() const;

    // Same type, the same colour-space object, equal colour and alpha
    // samples; two untyped values are equal.
    bool operator==(IrsPixelValue const& o) const;
    bool operator!=(IrsPixelValue const& o) const { return !(*this == o); }
    // Over the type and the colour and alpha samples, not the colour space;
    // never 0. Refused ("Unexpected Irs::Map") for float, complex and index
    // maps.
    uint32_t hash() const;

private:
    // The composite of copyFrom, m null for none.
    void blend_(IrsPixelValue const& a, IrsPixelValue const* m, IrsPixelValue const& b);
    // The colour and alpha of to's pixel (0, 0), without a colour space.
    void takeOver_(IrsRasConst const& to);
    // Whether every alpha sample is the one of the alpha map.
    bool alphaIsOne_() const;

    IrsPixelType pixelType_;
    IgcSmartPointer<VccColorSpace> colorSpace_;
    IrsBufSolid v_;
    IrsBufSolid a_;
};

// The type's name, the colour space's name when there is one, then each
// colour sample in the plain sense and each alpha sample, blank-separated.
std::ostream& operator<<(std::ostream& os, IrsPixelValue const& v);
// The prefix, the printed form, an end of line; the level is not used.
void IgcDump(IrsPixelValue v, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);

#pragma once
// IrsPixelValue: one pixel's colour as the engine hands it around: a pixel
// type, an optional colour space, the colour samples and the alpha samples.
//
// The colour is held in the value's own sense; for the inverted mattes the
// raster layer inverts it on the way to and from a store (load, bufSolid).
// Changing the type of a typed value converts it; until conversion between
// pixel types exists that change is refused.

#include "Igc/IgcRefCount.h"
#include "Irs/IrsBufSolid.h"
#include "Irs/IrsPixelType.h"
#include "Irs/IrsTypes.h"
#include "Irs/Vcc.h"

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
    IrsPixelValue(IrsPixelValue const&) = default;
    IrsPixelValue& operator=(IrsPixelValue const&) = default;

    // ---- Setting.
    // An untyped value takes t with zero colour and alpha; a value of t is
    // unchanged; any other type needs conversion, which is refused for now.
    void pixelType(IrsPixelType const& t);
    void colorSpace(IgcSmartPointer<VccColorSpace> const& cs) { colorSpace_ = cs; }
    // Samples as a store's one-pixel reads give them; an inverted type's
    // colour is inverted into the value's sense.
    void load(IrsBufSolid1 const& alpha, IrsBufSolid const& color);
    void load(IrsBufSolid const& alpha, IrsBufSolid const& color);

    // ---- Transforming. Premultiplication switches to the twin type; a matte
    // never changes by it.
    void premul();
    void unpremul();
    // The colour's inverse; a premultiplied colour is inverted unmultiplied.
    // The alpha is never inverted.
    void invert();

    // ---- Queries.
    IrsPixelType const& pixelType() const noexcept { return pixelType_; }
    IgcSmartPointer<VccColorSpace> const& colorSpace() const noexcept { return colorSpace_; }
    Map map() const noexcept { return pixelType_.map(); }
    bool isInverted() const noexcept { return pixelType_.isInverted(); }
    PixelTypeId pixelTypeId() const noexcept { return pixelType_.id(); }
    PixelTypeId pixelTypeBaseId() const noexcept { return pixelType_.baseId(); }
    IgcDataTypeId datatype() const noexcept { return pixelType_.datatype(); }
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

    // Same type, the same colour-space object, equal colour and alpha
    // samples; two untyped values are equal.
    bool operator==(IrsPixelValue const& o) const;
    bool operator!=(IrsPixelValue const& o) const { return !(*this == o); }

private:
    // Whether every alpha sample is the one of the alpha map.
    bool alphaIsOne_() const;

    IrsPixelType pixelType_;
    IgcSmartPointer<VccColorSpace> colorSpace_;
    IrsBufSolid v_;
    IrsBufSolid a_;
};

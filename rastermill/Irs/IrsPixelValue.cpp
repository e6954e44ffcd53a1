#include "Irs/IrsPixelValue.h"

#include "IrsPremulRules.h"

#include "Igc/IgcException.h"

using namespace IrsPremul_detail;

IrsPixelValue::IrsPixelValue(IrsPixelType const& t) : pixelType_(t)
{
    v_.setZero(t.map());
    t.alphaMap0(a_);
}

void IrsPixelValue::pixelType(IrsPixelType const& t)
{
    if (pixelType_ == NoPixelTypeId) {
        // Both zeros are made before anything changes: an index map has none.
        IrsBufSolid v = IrsBufSolid();
        IrsBufSolid a = IrsBufSolid();
        v.setZero(t.map());
        t.alphaMap0(a);
        pixelType_ = t;
        v_ = v;
        a_ = a;
        return;
    }
    if (pixelType_ == t)
        return;
    // Conversion by plan between pixel types is not part of the engine yet.
    ThrowUnsupported("IrsBuf: Illegal call or undefined virtual", IGC_WHERE);
}

void IrsPixelValue::load(IrsBufSolid1 const& alpha, IrsBufSolid const& color)
{
    IrsBufSolid v = color;
    if (isInverted())
        v.invert(map());
    a_.copyFrom(alpha, pixelType_.assocAlphaPixelType().datatype(), 0);
    v_ = v;
}

void IrsPixelValue::load(IrsBufSolid const& alpha, IrsBufSolid const& color)
{
    IrsBufSolid v = color;
    if (isInverted())
        v.invert(map());
    a_ = alpha;
    v_ = v;
}

void IrsPixelValue::bufSolid(IrsBufSolid& out) const
{
    IrsBufSolid v = v_;
    if (isInverted())
        v.invert(map());
    out = v;
}

bool IrsPixelValue::alphaIsOne_() const
{
    IrsPixelType const at = pixelType_.assocAlphaPixelType();
    IrsBufSolid one;
    pixelType_.alphaMap1(one);
    return a_.equal(one, at.datatype(), at.numComps());
}

namespace {

// Reads and writes sample k of a solid in the sample type of a rule.
template <Irs::Map M>
typename Rule<M>::Sample Get(IrsBufSolid const& s, int k) noexcept
{
    if constexpr (M == Irs::Normal1)
        return s.b1(k);
    else if constexpr (M == Irs::Normal2)
        return s.b2(k);
    else if constexpr (M == Irs::Normal4)
        return s.b4(k);
    else if constexpr (M == Irs::Normal8 || M == Irs::DS228)
        return s.c(k);
    else if constexpr (M == Irs::Normal16)
        return s.s(k);
    else if constexpr (M == Irs::MapFloat)
        return s.f(k);
    else if constexpr (M == Irs::MapDouble)
        return s.d(k);
    else
        return s.i(k);
}

template <Irs::Map M>
void Put(IrsBufSolid& s, int k, typename Rule<M>::Sample v) noexcept
{
    if constexpr (M == Irs::Normal1)
        s.b1(k) = v;
    else if constexpr (M == Irs::Normal2)
        s.b2(k) = v;
    else if constexpr (M == Irs::Normal4)
        s.b4(k) = v;
    else if constexpr (M == Irs::Normal8 || M == Irs::DS228)
        s.c(k) = v;
    else if constexpr (M == Irs::Normal16)
        s.s(k) = v;
    else if constexpr (M == Irs::MapFloat)
        s.f(k) = v;
    else if constexpr (M == Irs::MapDouble)
        s.d(k) = v;
    else
        s.i(k) = v;
}

template <class F>
void SwitchValueMap(Irs::Map m, F&& f)
{
    switch (m) {
    case Irs::MapFloat: return f(MapTag<Irs::MapFloat>{});
    case Irs::MapComplex: return f(MapTag<Irs::MapComplex>{});
    default: return SwitchRasterMap(m, f);
    }
}

// Colour component i takes alpha component i where the alpha has one.
void Scale(IrsBufSolid& v, IrsBufSolid const& a, Irs::Map m, int n, int an, bool multiply)
{
    SwitchValueMap(m, [&](auto tag) {
        constexpr Irs::Map M = decltype(tag)::value;
        using R = Rule<M>;
        R::Prepare();
        for (int i = 0; i < n; ++i) {
            auto const s = Get<M>(v, i);
            auto const al = Get<M>(a, i < an ? i : 0);
            Put<M>(v, i, multiply ? R::Mul(s, al) : R::Div(s, al));
        }
    });
}

}  // namespace

void IrsPixelValue::premul()
{
    if (pixelType_.isPremul() || pixelType_.isMatte())
        return;
    IrsPixelType t = pixelType_;
    t.swapPremul();
    if (!alphaIsOne_()) {
        IrsBufSolid v = v_;
        Scale(v, a_, t.map(), t.numComps(), t.alphaNumComps(), true);
        v_ = v;
    }
    pixelType_ = t;
}

void IrsPixelValue::unpremul()
{
    if (!pixelType_.isPremul() || pixelType_.isMatte())
        return;
    IrsPixelType t = pixelType_;
    t.swapPremul();
    if (!alphaIsOne_()) {
        IrsBufSolid v = v_;
        Scale(v, a_, t.map(), t.numComps(), t.alphaNumComps(), false);
        v_ = v;
    }
    pixelType_ = t;
}

void IrsPixelValue::invert()
{
    if (!pixelType_.isPremul()) {
        v_.invert(map());
        return;
    }
    // Worked on a copy, so a failure leaves this value as it was.
    IrsPixelValue w = *this;
    w.unpremul();
    w.v_.invert(w.map());
    w.premul();
    *this = w;
}

bool IrsPixelValue::operator==(IrsPixelValue const& o) const
{
    if (pixelType_ != o.pixelType_)
        return false;
    if (pixelType_ == NoPixelTypeId)
        return true;
    if (colorSpace_.get() != o.colorSpace_.get())
        return false;
    IgcDataTypeId const dt = datatype();
    return v_.equal(o.v_, dt, numComps()) && a_.equal(o.a_, dt, alphaNumComps());
}

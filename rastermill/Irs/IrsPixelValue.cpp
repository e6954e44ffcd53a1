/*
 * Keeps one pixel as a colour buffer and an alpha buffer whose samples are read according to the
 * pixel type. Conversions and blends do no arithmetic here: they build one-pixel solid rasters,
 * run the raster code on them and read the result back through takeOver_. Premultiplication scales
 * the samples directly with the shared per-map rules. For inverted types the colour is stored
 * inverted, and load and bufSolid translate at the boundary. Operations that can fail partway
 * mostly work on copies and assign at the end, so the value stays whole.
 */
#include "Irs/IrsPixelValue.h"

#include "IrsPremulRules.h"

#include "Igc/IgcException.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsMatte.h"
#include "Irs/IrsRas.h"

#include <ostream>

using namespace IrsPremul_detail;

namespace {

bool IsIndexMap(Irs::Map m) noexcept
{
    // Relies on the index maps being contiguous in the enumeration.
    return m >= Irs::MapInd1 && m <= Irs::MapInd16;
}
}  // namespace

IrsPixelValue::IrsPixelValue(IrsPixelType const& t) : pixelType_(t)
{
    // Colour and alpha both start at zero, so the new value is fully transparent; the constructor
    // taking integers sets the alpha to one instead.
    v_.setZero(t.map());
    t.alphaMap0(a_);
}

IrsPixelValue::IrsPixelValue(IrsPixelType const& t, int a, int b, int c, int d, int e)
    : pixelType_(t), v_(IrsBufSolid()), a_(IrsBufSolid())
{
    // The integers describe the plain colour. For an inverted type they are flipped after being
    // stored, so callers pass the same numbers for both kinds of type.
    v_.setInt(t.datatype(), a, b, c, d, e);
    t.alphaMap1(a_);
    if (t.isInverted())
        v_.invert(t.map());
}

// Built at start-up in this order, released at exit.
IrsPixelValue const IrsPixelValue::White(RGB, 255, 255, 255, 0, 0);
IrsPixelValue const IrsPixelValue::LtGrey(RGB, 192, 192, 192, 0, 0);
IrsPixelValue const IrsPixelValue::LtGray(RGB, 192, 192, 192, 0, 0);
IrsPixelValue const IrsPixelValue::Grey(RGB, 127, 127, 127, 0, 0);
IrsPixelValue const IrsPixelValue::Gray(RGB, 127, 127, 127, 0, 0);
IrsPixelValue const IrsPixelValue::DkGrey(RGB, 63, 63, 63, 0, 0);
IrsPixelValue const IrsPixelValue::DkGray(RGB, 63, 63, 63, 0, 0);
IrsPixelValue const IrsPixelValue::Black(RGB, 0, 0, 0, 0, 0);
IrsPixelValue const IrsPixelValue::Red(RGB, 255, 0, 0, 0, 0);
IrsPixelValue const IrsPixelValue::Green(RGB, 0, 255, 0, 0, 0);
IrsPixelValue const IrsPixelValue::Blue(RGB, 0, 0, 255, 0, 0);
IrsPixelValue const IrsPixelValue::Cyan(RGB, 0, 255, 255, 0, 0);
IrsPixelValue const IrsPixelValue::Magenta(RGB, 255, 0, 255, 0, 0);
IrsPixelValue const IrsPixelValue::Magenta1(RGB, 64, 0, 64, 0, 0);
IrsPixelValue const IrsPixelValue::Yellow(RGB, 255, 255, 0, 0, 0);
// Differs from Black only in its alpha, which is zero here and one there, so the two do not
// compare equal.
IrsPixelValue const IrsPixelValue::Clear{IrsPixelType(RGB)};

void IrsPixelValue::pixelType(IrsPixelType const& t)
{
    // An empty value has nothing to convert, so it simply adopts the type with zero colour and
    // zero alpha.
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
    // The conversion runs in a separate value, so a throw leaves this one untouched. The result
    // has no colour space, since takeOver_ clears it; only the early return for an equal type
    // keeps it.
    IrsPixelValue w(t);
    w.convertFrom(*this);
    *this = w;
}

void IrsPixelValue::copyFrom(IrsPixelValue const& a, IrsPixelValue const& b)
{
    blend_(a, nullptr, b);
}

void IrsPixelValue::copyFrom(IrsPixelValue const& a, IrsPixelValue const& m, IrsPixelValue const& b)
{
    blend_(a, &m, b);
}

void IrsPixelValue::blend_(IrsPixelValue const& a, IrsPixelValue const* m, IrsPixelValue const& b)
{
    // Copies first: a or b may be this very value.
    IrsPixelValue ac = a;
    IrsPixelValue bc = b;
    // Both operands are brought to this value's type first, so the result keeps that type. An
    // empty operand becomes a zero colour with zero alpha.
    ac.pixelType(pixelType_);
    bc.pixelType(pixelType_);
    IgcRect const one(IgcXY(0, 0), IgcXY(1, 1));
    IrsRas const ra = IrsCreateSolid(ac, one, 1.0);
    IrsRas const rb = IrsCreateSolid(bc, one, 1.0);
    IrsRasConst rm;
    if (m) {
        IrsPixelValue mc = *m;
        // The matte takes the plain Matte family at this value's depth; for a DS228 value that
        // means 8 bits, as the pixel type constructor maps it outside CMYK.
        mc.pixelType(IrsPixelType(IrsPixelType(Matte), map()));
        rm = IrsCreateSolid(mc, one, 1.0);
    }
    // This value supplies the destination's type and starting samples; the blended pixel is then
    // read back from the same raster. Without a matte, rm stays an empty handle.
    IrsRas const to = IrsCreateSolid(*this, one, 1.0);
    IrsMatte(to, ra, rm, IrsRasConst(), rb);
    takeOver_(to);
}

void IrsPixelValue::takeOver_(IrsRasConst const& to)
{
    // Only samples are taken and pixelType_ is left alone, so the raster must have been made with
    // this value's own type. The colour space is dropped because the solids do not carry one.
    IrsPixelValue const got = to.pixelValue(IgcUnitSquare(0, 0));
    v_ = got.v_;
    a_ = got.a_;
    colorSpace_ = IgcSmartPointer<VccColorSpace>();
}

void IrsPixelValue::convertFrom(IrsPixelValue const& src)
{
    // One-pixel solids: a value converts exactly as a raster of it would.
    IgcRect const one(IgcXY(0, 0), IgcXY(1, 1));
    // Both solids exist before the conversion starts, so src may be this very value.
    IrsRas const from = IrsCreateSolid(src, one, 1.0);
    IrsRas const to = IrsCreateSolid(*this, one, 1.0);
    to.convertFrom(from, DitherNearest);
    takeOver_(to);
}

void IrsPixelValue::convertFrom(IrsPixelValue const& src, IgcSmartPointer<VccOptions> const& options)
{
    // The plain conversion is used only if no colour conversion is needed and the types already
    // agree; a mere difference in type still goes through the options.
    if (!NeedVcc(colorSpace_, src.colorSpace_, options) && pixelType_ == src.pixelType_) {
        convertFrom(src);
        return;
    }
    // The solids carry pixel types only, so the raster conversion sees no
    // colour spaces either.
    IgcRect const one(IgcXY(0, 0), IgcXY(1, 1));
    IrsRas const from = IrsCreateSolid(src, one, 1.0);
    IrsRas const to = IrsCreateSolid(*this, one, 1.0);
    to.convertFrom(from, options);
    takeOver_(to);
}

void IrsPixelValue::load(IrsBufSolid1 const& alpha, IrsBufSolid const& color)
{
    IrsBufSolid v = color;
    if (isInverted())
        v.invert(map());
    // Writes alpha component 0 and leaves any others as they were; the overload taking an
    // IrsBufSolid replaces the whole alpha. The colour is inverted in a copy, so the caller's
    // buffer is not altered.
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
    // The counterpart of load: an inverted type is flipped back, so callers see the plain colour.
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
    // The comparison is exact and covers each alpha component. Premul and unpremul use it to
    // change just the type when scaling would have no effect.
    return a_.equal(one, at.datatype(), at.numComps());
}

namespace {

// Reads and writes sample k of a solid in the sample type of a rule.
template <Irs::Map M>
typename Rule<M>::Sample Get(IrsBufSolid const& s, int k) noexcept
{
    // DS228 codes are bytes and share the 8-bit accessor. The last branch is taken by any map not
    // listed, and reads complex samples, so a new map needs its own branch here and in Put.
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
    // Adds float and complex, which pixel values support, to the maps of the raster loops.
    // Everything else, index maps included, throws in SwitchRasterMap before a sample is touched.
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
        // Mul and Div read their tables without checking that they are built, so this has to
        // precede the loop.
        R::Prepare();
        for (int i = 0; i < n; ++i) {
            auto const s = Get<M>(v, i);
            // With one alpha component every colour uses component 0; with as many alphas as
            // colours each uses its own.
            auto const al = Get<M>(a, i < an ? i : 0);
            // The round trip can lose a step. On 16 bits, 40000 times alpha 32768 gives 20000, and
            // dividing 20000 by the same alpha gives 39999.
            Put<M>(v, i, multiply ? R::Mul(s, al) : R::Div(s, al));
        }
    });
}

}  // namespace

void IrsPixelValue::premul()
{
    if (pixelType_.isPremul() || pixelType_.group() == CG_Matte)
        return;
    IrsPixelType t = pixelType_;
    // Throws for a type without a twin, before any member changes. The type is assigned last, so
    // samples and type never disagree if scaling fails.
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
    if (!pixelType_.isPremul() || pixelType_.group() == CG_Matte)
        return;
    IrsPixelType t = pixelType_;
    t.swapPremul();
    // A zero alpha cannot give the colour back: the rules then yield the maximum for integer
    // samples and 0 for float, double and complex ones.
    if (!alphaIsOne_()) {
        IrsBufSolid v = v_;
        Scale(v, a_, t.map(), t.numComps(), t.alphaNumComps(), false);
        v_ = v;
    }
    pixelType_ = t;
}

void IrsPixelValue::invert()
{
    // Inversion is defined on the unmultiplied colour. For colour 0.125 at alpha 0.5 the path is
    // 0.25, 0.75, 0.375; inverting 0.125 directly would give 0.875, more than the alpha allows.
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
    // Two empty values are equal whatever their buffers hold.
    if (pixelType_ == NoPixelTypeId)
        return true;
    // Colour spaces are compared by identity, so two separate objects with the same content make
    // the values unequal.
    if (colorSpace_.get() != o.colorSpace_.get())
        return false;
    IgcDataTypeId const dt = datatype();
    return v_.equal(o.v_, dt, numComps()) && a_.equal(o.a_, dt, alphaNumComps());
}

void IrsPixelValue::alpha(int a)
{
    IrsPixelType const at = pixelType_.assocAlphaPixelType();
    IgcDataTypeId const dt = datatype();
    int const n = at.numComps();
    // Every alpha component: a per-component alpha with a in its first
    // component only would scale the other colours by a stale alpha.
    IrsBufSolid1 one = IrsBufSolid1();
    one.setInt(dt, a);
    IrsBufSolid na = IrsBufSolid();
    na.setInt(dt, 0, 0, 0, 0, 0);
    for (int k = 0; k < n; ++k)
        na.copyFrom(one, dt, k);
    // Leaves before the divide and multiply below, which could otherwise round the colour for no
    // change in alpha.
    if (a_.equal(na, dt, n))
        return;
    if (!pixelType_.isPremul()) {
        a_ = na;
        return;
    }
    // On a copy: a type without a twin leaves this value as it was.
    IrsPixelValue w = *this;
    // The old alpha must be divided out before the new one is stored. On 16 bits, colour 20000 at
    // alpha 32768 becomes 39999 when the alpha is raised to 65535. From alpha 0 the colour comes
    // out as the maximum, since the original is gone.
    w.unpremul();
    w.a_ = na;
    w.premul();
    *this = w;
}

bool IrsPixelValue::isZero() const
{
    // An empty value counts as zero here, yet hasZeroAlpha answers false for it.
    if (pixelType_ == NoPixelTypeId)
        return true;
    Map const m = map();
    // An index has no zero of its own; its raw zero serves.
    IrsBufSolid z = IrsBufSolid();
    if (!IsIndexMap(m)) {
        // Inverted types store a zero colour as one. The alpha plays no part in this test.
        if (isInverted())
            z.setOne(m);
        else
            z.setZero(m);
    }
    return v_.equal(z, datatype(), numComps());
}

bool IrsPixelValue::hasZeroAlpha() const
{
    if (pixelType_ == NoPixelTypeId)
        return false;
    IrsBufSolid z = IrsBufSolid();
    pixelType_.alphaMap0(z);
    return a_.equal(z, datatype(), alphaNumComps());
}

namespace {

// A double as the 32-bit word a truncating conversion leaves: unsigned from
// 2^31 up (saturating at 2^32 - 1), signed below (saturating at -2^31).
uint32_t HashWord(double t) noexcept
{
    // Converting an out-of-range double to an integer is undefined in C++, so each range is tested
    // before its cast. For example, 3e9 becomes 3000000000 and -1.5 becomes -1, stored as
    // 4294967295.
    if (t >= 4294967296.0)
        return 4294967295u;
    if (t >= 2147483648.0)
        return uint32_t(t);
    // Written as a negated comparison because every comparison with NaN is false, which brings NaN
    // here past the two tests above.
    if (!(t >= -2147483648.0))  // NaN too
        return uint32_t(INT32_MIN);
    return uint32_t(int32_t(t));
}

}  // namespace

uint32_t IrsPixelValue::hash() const
{
    if (pixelType_ == NoPixelTypeId)
        return 1234567;
    Map const m = map();
    uint32_t h = uint32_t(pixelTypeId());
    auto add = [&](IrsBufSolid const& s, int k) {
        switch (m) {
        case Normal1: h = h * 131u + unsigned(s.b1(k)); break;
        case Normal2: h = h * 131u + unsigned(s.b2(k)); break;
        case Normal4: h = h * 131u + unsigned(s.b4(k)); break;
        case Normal8:
        case DS228: h = h * 131u + s.c(k); break;
        case Normal16: h = h * 131u + s.s(k); break;
        // Doubles count in thousandths, so values closer than that can share a hash. From h = 1, a
        // sample of 0.5 gives 500 + 131 = 631.
        default: h = HashWord(s.d(k) * 1000.0 + double(uint32_t(h * 131u))); break;
        }
    };
    // Rejects float, complex and index maps before any sample is read, so the default branch in
    // add only ever meets doubles.
    switch (m) {
    case Normal1:
    case Normal2:
    case Normal4:
    case Normal8:
    case DS228:
    case Normal16:
    case MapDouble: break;
    default: ThrowUnsupported("Unexpected Irs::Map", IgcWhere::CreateRaw("IrsSwitchMapNoInd.h", 67));
    }
    for (int k = 0; k < numComps(); ++k)
        add(v_, k);
    for (int k = 0; k < alphaNumComps(); ++k)
        add(a_, k);
    // Zero is never returned; it shares the empty value's hash. The colour space is left out, so
    // values differing only in that collide but still compare unequal.
    return h == 0 ? 1234567u : h;
}

std::ostream& operator<<(std::ostream& os, IrsPixelValue const& v)
{
    os << v.pixelType();
    if (v.colorSpace())
        os << " " << v.colorSpace()->name();
    if (v.pixelType() == Irs::NoPixelTypeId)
        return os;
    IrsBufSolid c;
    // Prints the plain colour, so an inverted type shows the numbers it was given, not the stored
    // ones.
    v.bufSolid(c);
    auto put = [&](IrsBufSolid const& s, int k) {
        switch (v.datatype()) {
        case IgcDtBit1Id: os << " " << unsigned(s.b1(k)); break;
        case IgcDtBit2Id: os << " " << unsigned(s.b2(k)); break;
        case IgcDtBit4Id: os << " " << unsigned(s.b4(k)); break;
        // The cast makes a byte print as a number; the stream would otherwise write it as a
        // character.
        case IgcDtBit8Id: os << " " << unsigned(s.c(k)); break;
        case IgcDtBit16Id: os << " " << unsigned(s.s(k)); break;
        case IgcDtFloatId: os << " " << double(s.f(k)); break;
        case IgcDtDoubleId: os << " " << s.d(k); break;
        case IgcDtComplexId: os << " (" << s.i(k).r_ << "," << s.i(k).i_ << ")"; break;
        default:
            Irs::ThrowUnsupported("Unexpected IgcDataTypeId", IgcWhere::CreateRaw("IrsSwitchDataTypeAll.h", 44));
        }
    };
    for (int k = 0; k < v.numComps(); ++k)
        put(c, k);
    for (int k = 0; k < v.alphaNumComps(); ++k)
        put(v.alpha(), k);
    return os;
}

void IgcDump(IrsPixelValue v, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix)
{
    os << prefix << v << '\n';
}

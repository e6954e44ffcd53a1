// Pixel values: premultiplication, alpha, inversion, comparison, hashing,
// printing and the named constants.

#include "IrsRasTestStore.h"

#include "Irs/IrsPixelValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>

namespace {

using IrsRasTest::Refusal;
using PT = Irs::PixelTypeId;

// Makes a buffer of 8-bit codes. Arguments are cast, so they should lie in 0 to 255; samples not
// given are zero.
IrsBufSolid Bytes(int a, int b = 0, int c = 0, int d = 0)
{
    IrsBufSolid v = IrsBufSolid();
    v.c(0) = IgcUChar(a), v.c(1) = IgcUChar(b), v.c(2) = IgcUChar(c), v.c(3) = IgcUChar(d);
    return v;
}

// The 16-bit counterpart with three samples. The hash test relies on the fourth one staying zero
// when such a buffer serves a CMYK type.
IrsBufSolid Words(int a, int b = 0, int c = 0)
{
    IrsBufSolid v = IrsBufSolid();
    v.s(0) = IgcUShort(a), v.s(1) = IgcUShort(b), v.s(2) = IgcUShort(c);
    return v;
}

IrsBufSolid Doubles(double a, double b = 0, double c = 0)
{
    IrsBufSolid v = IrsBufSolid();
    v.d(0) = a, v.d(1) = b, v.d(2) = c;
    return v;
}

// Sets the codes exactly as they are to be held, colour and alpha apart. Note that load takes the
// alpha first, the other way round from this helper.
IrsPixelValue With(PT pt, IrsBufSolid const& colour, IrsBufSolid const& alpha)
{
    IrsPixelValue v(pt, IrsBufSolid());
    v.load(alpha, colour);
    return v;
}

std::string Printed(IrsPixelValue const& v)
{
    std::ostringstream os;
    os << v;
    return os.str();
}

TEST(IrsPixelValuePremul, WorkedValues)
{
    // 200 * 128 / 255 is 100.4, 100 gives 50.2 and 50 gives 25.1, hence 100, 50, 25.
    IrsPixelValue v = With(Irs::RGBU, Bytes(200, 100, 50), Bytes(128));
    v.premul();
    EXPECT_EQ(v.pixelType(), IrsPixelType(Irs::RGB));
    EXPECT_TRUE(v.color().equal(Bytes(100, 50, 25), IgcDtBit8Id, 3));
    // The way back is not exact: 100 * 255 / 128 is 199.2, so the 200 from above returns as 199,
    // while 99.6 and 49.8 round to 100 and 50.
    v.unpremul();
    EXPECT_EQ(v.pixelType(), IrsPixelType(Irs::RGBU));
    EXPECT_TRUE(v.color().equal(Bytes(199, 100, 50), IgcDtBit8Id, 3));
    EXPECT_EQ(v.alpha().c(0), 128);

    // A DS228 colour's alpha is an 8-bit matte: 228 is not opaque.
    IrsPixelValue k = With(Irs::CMYK228U, Bytes(128, 28, 28, 228), Bytes(228));
    k.premul();
    EXPECT_EQ(k.pixelType(), IrsPixelType(Irs::CMYK228));
    EXPECT_EQ(k.color().c(0), 117);  // floor((128 - 28) * 228 / 255 + 28.5)
    // 28 is the zero of DS228, so scaling leaves it in place: the distance from zero is
    // multiplied, not the code itself.
    EXPECT_EQ(k.color().c(1), 28);

    // 40000 * 30000 / 65535 is 18310.8, rounded to 18311. A full component takes on the alpha's
    // own code, 30000.
    IrsPixelValue w = With(Irs::RGB16U, Words(40000, 65535, 0), Words(30000));
    w.premul();
    EXPECT_EQ(w.color().s(0), 18311);
    EXPECT_EQ(w.color().s(1), 30000);

    // Double samples are neither rounded nor clamped: -1 and 2, both outside 0 to 1, become -0.5
    // and 1, and 2 comes back exactly.
    IrsPixelValue d = With(Irs::RGBDU, Doubles(0.75, -1, 2), Doubles(0.5));
    d.premul();
    EXPECT_EQ(d.color().d(0), 0.375);
    EXPECT_EQ(d.color().d(1), -0.5);
    d.unpremul();
    EXPECT_EQ(d.color().d(2), 2.0);

    // Opaque: only the type changes. Premultiplied types and mattes: nothing.
    IrsPixelValue o = With(Irs::RGBU, Bytes(7, 8, 9), Bytes(255));
    o.premul();
    EXPECT_EQ(o.pixelType(), IrsPixelType(Irs::RGB));
    EXPECT_TRUE(o.color().equal(Bytes(7, 8, 9), IgcDtBit8Id, 3));
    // The colour codes 7, 8, 9 lie above the alpha 3. premul does not clamp them, as the type
    // already says premultiplied.
    IrsPixelValue const before = With(Irs::RGB, Bytes(7, 8, 9), Bytes(3));
    IrsPixelValue p = before;
    p.premul();
    EXPECT_EQ(p, before);
    // For mattes both calls do nothing and do not throw, unlike for index types, where premul
    // refuses.
    for (PT matte : {Irs::Matte, Irs::MatteInv, Irs::Matte16}) {
        IrsPixelValue m(matte, 9, 0, 0, 0, 0);
        IrsPixelValue const m0 = m;
        m.premul();
        m.unpremul();
        EXPECT_EQ(m, m0) << Irs::Str(matte);
    }
}

// Every 16-bit product and quotient against the integer rule written out.
TEST(IrsPixelValuePremul, Normal16AgainstTheRule)
{
    // The fixed seed makes a failure repeatable with the same standard library.
    std::mt19937 rng(12);
    std::uniform_int_distribution<int> any(0, 65535);
    for (int i = 0; i < 20000; ++i) {
        // The first three rounds force the alphas 0, 1 and 65535, which random draws would seldom
        // hit; the rest are random.
        unsigned const a = i < 3 ? unsigned(i == 0 ? 0 : i == 1 ? 1 : 65535) : unsigned(any(rng));
        // One free code, one no larger than the alpha, as a true premultiplied colour has, and the
        // full code. The modulus a + 1 allows c == a and is not zero when a is 0.
        unsigned const c[3] = {unsigned(any(rng)), unsigned(any(rng)) % (a + 1), 65535};
        IrsPixelValue v = With(Irs::RGB16U, Words(int(c[0]), int(c[1]), int(c[2])), Words(int(a)));
        v.premul();
        for (int k = 0; k < 3; ++k) {
            // Adding 32767, half the divisor, rounds to nearest. The opaque case gives the same
            // number the formula would: (65535 * c + 32767) / 65535 is c.
            uint32_t const want = a == 65535 ? c[k] : uint32_t((uint64_t(c[k]) * a + 32767) / 65535);
            ASSERT_EQ(v.color().s(k), want) << c[k] << " x " << a;
        }
        if (a == 65535)
            continue;  // opaque: unpremul is the type change only
        IrsPixelValue u = With(Irs::RGB16, Words(int(c[0]), int(c[1]), int(c[2])), Words(int(a)));
        u.unpremul();
        for (int k = 0; k < 3; ++k) {
            // Colour at or above the alpha saturates at 65535, which also covers alpha 0 and so
            // avoids dividing by it. Otherwise a / 2 rounds to nearest: 1 under 2 gives (65535 +
            // 1) / 2 = 32768. As c < a < 65535 here, the sum fits in 32 bits.
            uint32_t const want = c[k] < a ? (65535u * c[k] + a / 2) / a : 65535u;
            ASSERT_EQ(u.color().s(k), want) << c[k] << " / " << a;
        }
    }
}

TEST(IrsPixelValuePremul, TypesWithoutATwinRefuseAndChangeNothing)
{
    // The final 0 leaves the value opaque, so setting alpha 255 below changes nothing.
    IrsPixelValue g(Irs::GenericThree, 1, 2, 3, 0, 0);
    ASSERT_TRUE(g.isPremul());
    g.alpha(255);  // unchanged alpha: no twin needed
    IrsPixelValue const g0 = g;
    std::string const msg = "There is no (un)premultiplied type for GenericThree.";
    EXPECT_EQ(Refusal([&] { g.unpremul(); }), msg);
    // invert and a new alpha on premultiplied colour both need the unpremultiplied twin, so both
    // fail with the message of the missing twin. The comparison with g0 then demands that type,
    // colour and alpha are all untouched.
    EXPECT_EQ(Refusal([&] { g.invert(); }), msg);
    EXPECT_EQ(Refusal([&] { g.alpha(100); }), msg);
    EXPECT_EQ(g, g0);

    IrsPixelValue i(Irs::Index, 5, 0, 0, 0, 0);
    IrsPixelValue const i0 = i;
    EXPECT_EQ(Refusal([&] { i.premul(); }), "There is no (un)premultiplied type for Index.");
    // Here invert fails on the map, not on the missing twin as it did for GenericThree.
    EXPECT_EQ(Refusal([&] { i.invert(); }), "Unexpected Irs::Map");
    EXPECT_EQ(i, i0);
}

TEST(IrsPixelValueAlpha, SettingTheAlpha)
{
    // Already so: nothing, not even a rounding round trip.
    IrsPixelValue v = With(Irs::RGB, Bytes(101, 57, 3), Bytes(255));
    IrsPixelValue const v0 = v;
    v.alpha(255);
    EXPECT_EQ(v, v0);

    // With premultiplied colour, alpha 0 takes the colour to zero as well, and white cannot be got
    // back by raising the alpha again.
    IrsPixelValue w = IrsPixelValue::White;
    w.alpha(0);
    EXPECT_EQ(w.pixelType(), IrsPixelType(Irs::RGB));
    EXPECT_TRUE(w.color().equal(Bytes(0, 0, 0), IgcDtBit8Id, 3));
    EXPECT_EQ(w.alpha().c(0), 0);
    EXPECT_TRUE(w.hasZeroAlpha());

    // Premultiplied colour follows the new alpha: 200 under 128 is 100.
    IrsPixelValue h = With(Irs::RGB, Bytes(200, 100, 0), Bytes(255));
    h.alpha(128);
    EXPECT_TRUE(h.color().equal(Bytes(100, 50, 0), IgcDtBit8Id, 3));
    EXPECT_EQ(h.alpha().c(0), 128);

    // Unpremultiplied colour stays.
    IrsPixelValue u = With(Irs::RGBU, Bytes(200, 100, 0), Bytes(255));
    // The type is not premultiplied, so even a small alpha like 7 must not touch the colour codes.
    u.alpha(7);
    EXPECT_TRUE(u.color().equal(Bytes(200, 100, 0), IgcDtBit8Id, 3));
    EXPECT_EQ(u.alpha().c(0), 7);

    // A three-component alpha takes the code in every component, and the
    // colour is rescaled by each.
    IrsPixelValue t = With(Irs::RGB3A, Bytes(200, 100, 50), Bytes(255, 255, 255));
    t.alpha(128);
    EXPECT_TRUE(t.alpha().equal(Bytes(128, 128, 128), IgcDtBit8Id, 3));
    EXPECT_TRUE(t.color().equal(Bytes(100, 50, 25), IgcDtBit8Id, 3));
}

TEST(IrsPixelValueInvert, ColourOnlyAndUnmultiplied)
{
    // 255 - 10 = 245, and so on. The alpha 9 takes no part, since the colour is not multiplied by
    // it.
    IrsPixelValue u = With(Irs::RGBU, Bytes(10, 20, 30), Bytes(9));
    u.invert();
    EXPECT_TRUE(u.color().equal(Bytes(245, 235, 225), IgcDtBit8Id, 3));
    EXPECT_EQ(u.alpha().c(0), 9);

    // 100 under 128 is 199 unmultiplied, 56 inverted, 28 premultiplied.
    IrsPixelValue p = With(Irs::RGB, Bytes(100, 0, 128), Bytes(128));
    // The other two components: 0 stays 0, inverts to 255 and premultiplies to 128; 128 under 128
    // is 255, inverts to 0 and stays 0.
    p.invert();
    EXPECT_EQ(p.pixelType(), IrsPixelType(Irs::RGB));
    EXPECT_TRUE(p.color().equal(Bytes(28, 128, 0), IgcDtBit8Id, 3));
    EXPECT_EQ(p.alpha().c(0), 128);

    // 55 is given in the plain sense, and after the invert 255 - 55 = 200 is read. The same call
    // on the RGBU value u is refused.
    IrsPixelValue m(Irs::MatteInv, 55, 0, 0, 0, 0);
    m.invertMatte();
    IrsBufSolid plain = IrsBufSolid();
    m.bufSolid(plain);
    EXPECT_EQ(plain.c(0), 200);
    EXPECT_EQ(Refusal([&] { u.invertMatte(); }), "Matte invert on non-matte");
}

TEST(IrsPixelValueCompare, EqualityAndZero)
{
    EXPECT_EQ(IrsPixelValue(), IrsPixelValue());
    EXPECT_NE(IrsPixelValue(), IrsPixelValue::Black);
    EXPECT_EQ(IrsPixelValue::Grey, IrsPixelValue::Gray);
    // The two spellings are separate objects with equal values, so constants have to be compared
    // by value, not by address.
    EXPECT_NE(&IrsPixelValue::Grey, &IrsPixelValue::Gray);
    EXPECT_NE(IrsPixelValue::Black, IrsPixelValue::Clear);  // the alpha differs
    IrsPixelValue a = IrsPixelValue::Red, b = IrsPixelValue::Red;
    // Colour spaces are compared by identity: the same group and name in two objects still make
    // the values unequal. The hash leaves the space out, so unequal values may share a hash, while
    // equal ones must. Sharing one object makes a and b equal.
    a.colorSpace(IgcSmartPointer<VccColorSpace>(new VccColorSpace(Irs::CG_RGB, "sRGB")));
    b.colorSpace(IgcSmartPointer<VccColorSpace>(new VccColorSpace(Irs::CG_RGB, "sRGB")));
    EXPECT_NE(a, b);  // equal spaces, distinct objects
    EXPECT_EQ(a.hash(), b.hash());
    b.colorSpace(a.colorSpace());
    EXPECT_EQ(a, b);

    // isZero looks at the colour alone: Black is opaque, Clear is transparent, and both are zero.
    EXPECT_TRUE(IrsPixelValue::Black.isZero());
    EXPECT_TRUE(IrsPixelValue::Clear.isZero());
    // Its green is 0, but one zero component is not enough.
    EXPECT_FALSE(IrsPixelValue::Magenta1.isZero());
    // Zero is meant in the map's sense, which for DS228 is code 28.
    EXPECT_TRUE(IrsPixelValue(Irs::CMYK228, 28, 28, 28, 28, 0).isZero());
    // An inverted matte is zero when its held code is the map's one.
    EXPECT_TRUE(IrsPixelValue(Irs::MatteInv, Bytes(255)).isZero());
    EXPECT_FALSE(IrsPixelValue(Irs::MatteInv, Bytes(0)).isZero());
    // The constructor that takes numbers reads them in the plain sense, so 0 is held as 255. The
    // one that takes a buffer, used above, holds the codes as given.
    EXPECT_TRUE(IrsPixelValue(Irs::MatteInv, 0, 0, 0, 0, 0).isZero());
}

TEST(IrsPixelValueHash, ValuesAndRefusals)
{
    // The hash starts from the type id, so renumbering PixelTypeId changes the first two literals
    // as surely as a new formula would. A value without a type gives the constant 1234567.
    EXPECT_EQ(IrsPixelValue::White.hash(), 3595766766u);
    EXPECT_EQ(IrsPixelValue::Clear.hash(), 3018093846u);
    EXPECT_EQ(IrsPixelValue().hash(), 1234567u);

    // Independently: h = id, then h * 131 + code per sample, wrapping.
    IrsPixelValue const v = With(Irs::CMYK16U, Words(1, 60000, 3), Words(65535));
    uint32_t h = uint32_t(Irs::CMYK16U);
    // The four colour samples come first and the alpha last. The fourth, 0, is the sample that
    // Words leaves unset.
    for (uint32_t s : {1u, 60000u, 3u, 0u, 65535u})
        h = h * 131u + s;
    EXPECT_EQ(v.hash(), h);

    // Doubles: the sample times 1000 plus h * 131, truncated.
    IrsPixelValue const d = With(Irs::BWDU, Doubles(0.5), Doubles(-3.0));
    // The product with 131 wraps in 32 bits before it becomes a double; the sample then adds 500.
    // Decimals past the third are lost in the truncation.
    double t = 0.5 * 1000 + double(uint32_t(uint32_t(Irs::BWDU) * 131u));
    uint32_t hd = uint32_t(int64_t(t));
    t = -3.0 * 1000 + double(uint32_t(hd * 131u));
    // Going through int64_t keeps a negative sum defined: converting a negative double straight to
    // uint32_t is undefined, whereas int64_t to uint32_t wraps.
    hd = t >= 4294967296.0 ? 4294967295u : uint32_t(int64_t(t));
    EXPECT_EQ(d.hash(), hd);
    // From 2^31 up the word is unsigned, from 2^32 up it saturates.
    IrsPixelValue const mid = With(Irs::BWDU, Doubles(3e6), Doubles(0.0));
    // 3e6 * 1000 is 3e9, which lies between 2^31 = 2147483648 and 2^32 = 4294967296, so it has to
    // survive as an unsigned word. The zero alpha still causes one more multiplication by 131.
    uint32_t const m1 = uint32_t(int64_t(3e6 * 1000 + double(uint32_t(uint32_t(Irs::BWDU) * 131u))));
    EXPECT_EQ(mid.hash(), uint32_t(int64_t(double(uint32_t(m1 * 131u)))));
    EXPECT_EQ(With(Irs::BWDU, Doubles(3e6), Doubles(1e300)).hash(), 4294967295u);
    // At the low end the word stops at INT32_MIN, which reads as 2147483648 when unsigned. The
    // second sample alone decides this, as it outweighs whatever the first one left.
    IrsPixelValue const low = With(Irs::BWDU, Doubles(-1e300), Doubles(-1e300));
    EXPECT_EQ(low.hash(), uint32_t(INT32_MIN));

    // Float, complex and index types have no hash and throw, although doubles do have one. Such
    // values cannot be keys of a hashed container that uses hash().
    EXPECT_EQ(Refusal([] { With(Irs::RGBFU, IrsBufSolid(), IrsBufSolid()).hash(); }), "Unexpected Irs::Map");
    EXPECT_EQ(Refusal([] { With(Irs::MatteC, IrsBufSolid(), IrsBufSolid()).hash(); }), "Unexpected Irs::Map");
    EXPECT_EQ(Refusal([] { IrsPixelValue(Irs::Index, 1, 0, 0, 0, 0).hash(); }), "Unexpected Irs::Map");
}

TEST(IrsPixelValuePrint, Forms)
{
    // The order is type name, colour codes, alpha; a colour space's name goes between the type and
    // the codes.
    EXPECT_EQ(Printed(IrsPixelValue::White), "RGB 255 255 255 255");
    EXPECT_EQ(Printed(IrsPixelValue::Clear), "RGB 0 0 0 0");
    IrsPixelValue s = IrsPixelValue::Magenta1;
    s.colorSpace(IgcSmartPointer<VccColorSpace>(new VccColorSpace(Irs::CG_RGB, "sRGB")));
    EXPECT_EQ(Printed(s), "RGB sRGB 64 0 64 255");
    // The plain sense: 55 was given, its inverse is held.
    IrsPixelValue const inv(Irs::MatteInv, 55, 0, 0, 0, 0);
    EXPECT_EQ(inv.color().c(0), 200);
    EXPECT_EQ(Printed(inv), "MatteInv 55 255");
    // The colour is borrowed from a value built from the codes 1, 0, 1, because a 1-bit sample
    // sits in the top bit of its byte and Bytes(1) would not set it.
    EXPECT_EQ(Printed(With(Irs::RGB1U, IrsPixelValue(Irs::RGB1U, 1, 0, 1, 0, 0).color(), Bytes(0))),
              "RGB1U 1 0 1 0");
    EXPECT_EQ(Printed(With(Irs::BWDU, Doubles(0.25), Doubles(1))), "BWDU 0.25 1");
    IrsBufSolid c = IrsBufSolid();
    c.i(0) = IgcComplex{1.5, -2};
    EXPECT_EQ(Printed(With(Irs::MatteC, c, c)), "MatteC (1.5,-2) (1.5,-2)");
    std::ostringstream os;
    // An empty prefix adds nothing, so the dump is the printed form plus a newline.
    IgcDump(IrsPixelValue::Black, os, IgcDumpable::Level(), IgcDumpPrefix());
    EXPECT_EQ(os.str(), "RGB 0 0 0 255\n");
}

TEST(IrsPixelValueConstants, Table)
{
    // Expected codes of a named constant. Type, alpha and the absent colour space are the same for
    // the whole table and are checked in the loop.
    struct Case {
        IrsPixelValue const* v;
        int r, g, b;
    };
    Case const cases[] = {
        {&IrsPixelValue::White, 255, 255, 255}, {&IrsPixelValue::LtGrey, 192, 192, 192},
        {&IrsPixelValue::LtGray, 192, 192, 192}, {&IrsPixelValue::Grey, 127, 127, 127},
        {&IrsPixelValue::Gray, 127, 127, 127},  {&IrsPixelValue::DkGrey, 63, 63, 63},
        {&IrsPixelValue::DkGray, 63, 63, 63},   {&IrsPixelValue::Black, 0, 0, 0},
        {&IrsPixelValue::Red, 255, 0, 0},       {&IrsPixelValue::Green, 0, 255, 0},
        {&IrsPixelValue::Blue, 0, 0, 255},      {&IrsPixelValue::Cyan, 0, 255, 255},
        {&IrsPixelValue::Magenta, 255, 0, 255}, {&IrsPixelValue::Magenta1, 64, 0, 64},
        {&IrsPixelValue::Yellow, 255, 255, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(Printed(*c.v));
        EXPECT_EQ(c.v->pixelType(), IrsPixelType(Irs::RGB));
        EXPECT_FALSE(c.v->colorSpace());
        EXPECT_TRUE(c.v->color().equal(Bytes(c.r, c.g, c.b), IgcDtBit8Id, 3));
        EXPECT_EQ(c.v->alpha().c(0), 255);
    }
    // Clear stands apart from the table because the loop demands an alpha of 255.
    EXPECT_TRUE(IrsPixelValue::Clear.hasZeroAlpha());
    EXPECT_TRUE(IrsPixelValue::Clear.color().equal(Bytes(0, 0, 0), IgcDtBit8Id, 3));
}

TEST(IrsPixelValueType, FirstTypeIsZeroAndLaterOnesConvert)
{
    // Giving a type to an untyped value sets its colour to the map's zero, 28 for DS228, and its
    // alpha to 0, so the result is transparent and not opaque black.
    IrsPixelValue v;
    v.pixelType(IrsPixelType(Irs::CMYK228U));
    EXPECT_TRUE(v.color().equal(Bytes(28, 28, 28, 28), IgcDtBit8Id, 4));
    EXPECT_EQ(v.alpha().c(0), 0);
    v.colorSpace(IgcSmartPointer<VccColorSpace>(new VccColorSpace(Irs::CG_CMYK, "press")));
    IrsPixelValue const v0 = v;
    // Setting the type it already has changes nothing, not even the colour space, which a real
    // conversion drops.
    v.pixelType(IrsPixelType(Irs::CMYK228U));
    EXPECT_EQ(v, v0);
    // A transparent value becomes premultiplied RGB: colour and alpha zero,
    // and the colour space is gone.
    v.pixelType(IrsPixelType(Irs::RGB));
    EXPECT_EQ(v.pixelType(), IrsPixelType(Irs::RGB));
    EXPECT_TRUE(v.colorSpace().isNull());
    EXPECT_TRUE(v.color().equal(Bytes(0, 0, 0, 0), IgcDtBit8Id, 3));
    EXPECT_EQ(v.alpha().c(0), 0);
    // Into this value's type: Normal8 into Normal16 is v * 257.
    IrsPixelValue w{IrsPixelType(Irs::RGB16)};
    // The destination keeps its own type and the source is converted: 64 * 257 = 16448, and the
    // opaque alpha 255 * 257 = 65535.
    w.convertFrom(IrsPixelValue::Magenta1);
    EXPECT_EQ(w.color().s(0), 64 * 257);
    EXPECT_EQ(w.color().s(1), 0);
    EXPECT_EQ(w.color().s(2), 64 * 257);
    EXPECT_EQ(w.alpha().s(0), 65535);

    IrsPixelValue const named(Irs::RGB, "sRGB", 1, 2, 3, 0, 0);
    // ASSERT, because the next lines dereference the colour space. It was made from the name, and
    // its group comes from the pixel type.
    ASSERT_TRUE(named.colorSpace());
    EXPECT_STREQ(named.colorSpace()->name(), "sRGB");
    EXPECT_EQ(named.colorSpace()->group(), Irs::CG_RGB);
}

TEST(IrsPixelValueType, BlendsRunOnOnePixelRasters)
{
    IrsPixelValue const red = IrsPixelValue::Red;
    IrsPixelValue const blue = IrsPixelValue::Blue;
    IrsPixelValue v{IrsPixelType(Irs::RGB)};
    // Set so that the first blend has something to drop: equality covers the colour space, so v
    // can equal blue only once this one is gone.
    v.colorSpace(IgcSmartPointer<VccColorSpace>(new VccColorSpace(Irs::CG_RGB, "sRGB")));

    // By b's alpha: an opaque b wins, a transparent one leaves a.
    v.copyFrom(red, blue);
    EXPECT_EQ(v, blue);
    // The second operand lies on top, the first is what shows through.
    v.copyFrom(red, IrsPixelValue::Clear);
    EXPECT_EQ(v, red);
    // White at alpha 128 (premultiplied 128) over opaque black: colour 128,
    // alpha 128 + 255 * (1 - 128/255) = 255.
    IrsPixelValue half = IrsPixelValue::White;
    half.alpha(128);
    v.copyFrom(IrsPixelValue::Black, half);
    EXPECT_TRUE(v.color().equal(Bytes(128, 128, 128), IgcDtBit8Id, 3));
    EXPECT_EQ(v.alpha().c(0), 255);
    EXPECT_TRUE(v.colorSpace().isNull());

    // By a matte: a where it is one, b where it is zero; a 16-bit matte is
    // brought into the value's map first.
    IrsPixelValue const one(IrsPixelType(Irs::Matte16), 65535, 0, 0, 0, 0);
    IrsPixelValue const zero(IrsPixelType(Irs::Matte), 0, 0, 0, 0, 0);
    v.copyFrom(red, one, blue);
    EXPECT_EQ(v, red);
    v.copyFrom(red, zero, blue);
    EXPECT_EQ(v, blue);
    // Operands of other types are converted into this value's.
    IrsPixelValue w{IrsPixelType(Irs::RGB16)};
    // Both operands are 8-bit and v's type rules: red's 255 arrives as 255 * 257 = 65535.
    w.copyFrom(red, IrsPixelValue::Clear);
    EXPECT_EQ(w.color().s(0), 65535);
    EXPECT_EQ(w.alpha().s(0), 65535);

    // A blend that fails (no matte kernel serves float samples) leaves the
    // value as it was.
    IrsPixelValue const floats(IrsPixelType(Irs::RGBF), 0, 0, 0, 0, 0);
    IrsPixelValue f{IrsPixelType(Irs::RGBF)};
    IrsPixelValue const f0 = f;
    // Any refusal will do, its text is not fixed. The operands must not have been written into f
    // before the failure.
    EXPECT_FALSE(Refusal([&] { f.copyFrom(floats, floats); }).empty());
    EXPECT_EQ(f, f0);
}

// The one-pixel rasters carry pixel types only: whatever the options, the
// conversion is the plain one and the value ends without a colour space.
TEST(IrsPixelValueType, ConversionWithOptionsIsThePlainOne)
{
    IrsPixelValue const red(IrsPixelType(Irs::RGB), "sRGB", 255, 0, 0, 0, 0);
    for (int32_t quality : {int32_t(Irs::Draft), int32_t(Irs::Good)}) {
        // Source and destination name different colour spaces. Pure red still arrives as exactly
        // 65535 and 0 at either quality, and "wide" is gone afterwards.
        IrsPixelValue v(IrsPixelType(Irs::RGB16), "wide", 0, 0, 0, 0, 0);
        v.convertFrom(red, IgcSmartPointer<VccOptions>(new VccOptions(quality)));
        EXPECT_EQ(v.color().s(0), 65535);
        EXPECT_EQ(v.color().s(1), 0);
        EXPECT_TRUE(v.colorSpace().isNull());
    }
}

}  // namespace

// Premultiplication of a raster store with alpha plane: worked values per
// map, whole-map sweeps against the formulas, the alpha's forms, and the
// refusals.

#include "Irs/IrsBuf_RasterAlpha.h"

#include "Igc/IgcException.h"
#include "IrsTestThrown.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using PT = Irs::PixelTypeId;
using Ptr = IgcSmartPointer<IrsBuf_RasterAlpha>;

Ptr Make(PT pt, int w, int h)
{
    return IrsBuf_RasterAlpha::Create(IrsSpec(pt, IgcRect(IgcXY(0, 0), IgcXY(w, h)), 1.0), nullptr, IgcXY(0, 0),
                                      IgcXY(0, 0));
}

// Each integer is first stored in the data type's own form in a one-sample value, then copied to
// sample k, so the same lists serve every integer depth.
IrsBufSolid Ints(IgcDataTypeId dt, std::vector<int> const& v)
{
    IrsBufSolid s = IrsBufSolid();
    for (std::size_t k = 0; k < v.size(); ++k) {
        IrsBufSolid1 c = IrsBufSolid1();
        c.setInt(dt, v[k]);
        s.copyFrom(c, dt, int(k));
    }
    return s;
}

// Reads the pixel back through the accessor that matches the sample width. The default branch
// takes 8-bit samples, so this suits integer buffers only; the double test reads v.d itself. The
// list has numComps entries, which for xRGB includes the pad sample.
std::vector<int> GetInts(IrsBuf const* b, int x, int y)
{
    IrsBufSolid v = IrsBufSolid();
    b->get(IgcUnitSquare(x, y), v);
    std::vector<int> out;
    for (int k = 0; k < b->numComps(); ++k) {
        switch (b->datatype()) {
        case IgcDtBit1Id: out.push_back(v.b1(k)); break;
        case IgcDtBit2Id: out.push_back(v.b2(k)); break;
        case IgcDtBit4Id: out.push_back(v.b4(k)); break;
        case IgcDtBit16Id: out.push_back(v.s(k)); break;
        default: out.push_back(v.c(k)); break;
        }
    }
    return out;
}

// The alpha is given in the plain sense and in the alpha plane's own data type, which need not be
// spelled out by the caller.
void SetAlpha(IrsBuf* b, int x, int y, int a)
{
    IrsBufSolid1 v = IrsBufSolid1();
    v.setInt(b->alphaPixelType().datatype(), a);
    b->alphaSet(IgcUnitSquare(x, y), v);
}

using IrsTest::Thrown;

}  // namespace

// Results are rounded to the nearest integer. Premultiplying 200 by 128 gives (200 * 128 + 127) /
// 255 = 100; going back, 100 gives (255 * 100 + 64) / 128 = 199, not 200. A sample at or above its
// alpha becomes the full value, as with 200 under alpha 100.
TEST(IrsBufRasterAlphaPremul, WorkedValues)
{
    // The 228 types scale the distance from their zero, 28: 228 under alpha 128 becomes 28 + 100 =
    // 128, and 0 lies 28 below zero, so it becomes 28 - 14 = 14. Under alpha 1 the division
    // overshoots and stops at the 8-bit limits 0 and 255, not at 228.
    struct Case {
        PT pt;
        bool premul;
        int alpha;
        std::vector<int> in, out;
        PT after;
    } const cases[] = {
        {Irs::RGBU, true, 128, {200, 100, 0}, {100, 50, 0}, Irs::RGB},
        {Irs::RGB, false, 128, {100, 50, 0}, {199, 100, 0}, Irs::RGBU},
        {Irs::BW, false, 100, {200}, {255}, Irs::BWU},
        {Irs::BW, false, 100, {99}, {252}, Irs::BWU},
        {Irs::BW16U, true, 32768, {1}, {1}, Irs::BW16},
        {Irs::BW16U, true, 32767, {1}, {0}, Irs::BW16},
        {Irs::BW16U, true, 65535, {65535}, {65535}, Irs::BW16},
        {Irs::CMYK228U, true, 128, {228, 0, 28, 228}, {128, 14, 28, 128}, Irs::CMYK228},
        {Irs::CMYK228, false, 128, {128, 128, 28, 28}, {227, 227, 28, 28}, Irs::CMYK228U},
        {Irs::CMYK228, false, 1, {255, 0, 28, 255}, {255, 0, 28, 255}, Irs::CMYK228U},
        {Irs::BW2U, true, 2, {3}, {2}, Irs::BW2},
        {Irs::BW2U, true, 1, {1}, {0}, Irs::BW2},
        {Irs::BW2, false, 2, {1}, {2}, Irs::BW2U},
        {Irs::BW2, false, 2, {2}, {3}, Irs::BW2U},
        {Irs::BW1U, true, 1, {1}, {1}, Irs::BW1},
        {Irs::BW1U, true, 0, {1}, {0}, Irs::BW1},
        // Zero alpha writes the map's zero both ways, 28 for DS228.
        {Irs::RGBU, true, 0, {200, 100, 50}, {0, 0, 0}, Irs::RGB},
        {Irs::RGB, false, 0, {200, 100, 50}, {0, 0, 0}, Irs::RGBU},
        {Irs::CMYK228U, true, 0, {228, 0, 100, 28}, {28, 28, 28, 28}, Irs::CMYK228},
        {Irs::CMYK228, false, 0, {228, 0, 100, 28}, {28, 28, 28, 28}, Irs::CMYK228U},
        // The pad sample is converted too.
        {Irs::xRGBU, true, 128, {200, 200, 100, 0}, {100, 100, 50, 0}, Irs::xRGB},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pt << (c.premul ? " premul a=" : " unpremul a=") << c.alpha);
        Ptr const b = Make(c.pt, 1, 1);
        b->set(IgcUnitSquare(0, 0), Ints(b->datatype(), c.in));
        SetAlpha(b.get(), 0, 0, c.alpha);
        b->mutatePremul(c.premul);
        EXPECT_EQ(b->pixelTypeId(), c.after);
        EXPECT_EQ(GetInts(b.get(), 0, 0), c.out);
        // The conversion changes the colour only; the alpha must read back as it was set.
        IrsBufSolid1 a = IrsBufSolid1();
        b->alphaGet(IgcUnitSquare(0, 0), a);
        IrsBufSolid1 want = IrsBufSolid1();
        want.setInt(b->alphaPixelType().datatype(), c.alpha);
        EXPECT_TRUE(a.equal(want, b->alphaPixelType().datatype()));
    }
}

// The numbers are powers of two, so exact comparison holds: 0.5 * 0.25 = 0.125, and 0.5 / 0.25 =
// 2.0. Unlike the integer samples, a double is not cut off at one.
TEST(IrsBufRasterAlphaPremul, DoubleSamples)
{
    Ptr const b = Make(Irs::BWDU, 1, 1);
    IrsBufSolid v = IrsBufSolid();
    v.d(0) = 0.5;
    b->set(IgcUnitSquare(0, 0), v);
    IrsBufSolid1 a = IrsBufSolid1();
    a.d() = 0.25;
    b->alphaSet(IgcUnitSquare(0, 0), a);
    b->mutatePremul(true);
    b->get(IgcUnitSquare(0, 0), v);
    EXPECT_EQ(v.d(0), 0.125);
    EXPECT_EQ(b->pixelTypeId(), Irs::BWD);

    // The buffer is now premultiplied and keeps its alpha of 0.25, so only the colour is set again
    // before the way back.
    v.d(0) = 0.5;
    b->set(IgcUnitSquare(0, 0), v);
    b->mutatePremul(false);
    b->get(IgcUnitSquare(0, 0), v);
    EXPECT_EQ(v.d(0), 2.0);
}

TEST(IrsBufRasterAlphaPremul, Normal8SweepAgainstTheFormulas)
{
    // Pixel (s, a) holds colour s under alpha a.
    for (bool premul : {true, false}) {
        SCOPED_TRACE(premul);
        Ptr const b = Make(premul ? Irs::BWU : Irs::BW, 256, 256);
        for (int a = 0; a < 256; ++a)
            for (int s = 0; s < 256; ++s) {
                b->set(IgcUnitSquare(s, a), Ints(IgcDtBit8Id, {s}));
                SetAlpha(b.get(), s, a, a);
            }
        b->mutatePremul(premul);
        int bad = 0;
        for (int a = 0; a < 256; ++a)
            for (int s = 0; s < 256; ++s) {
                // Zero alpha is taken first because the last branch divides by a. Adding 127, or a
                // / 2, before the division rounds to the nearest integer: s = 200 with a = 1 gives
                // 327 / 255 = 1 when premultiplying.
                int const want = a == 0     ? 0
                                 : premul   ? (s * a + 127) / 255
                                 : s >= a   ? 255
                                            : (255 * s + a / 2) / a;
                // Mismatches are counted, so a fault gives one failure instead of up to 65536.
                bad += GetInts(b.get(), s, a)[0] != want;
            }
        EXPECT_EQ(bad, 0);
    }
}

TEST(IrsBufRasterAlphaPremul, Normal16SamplesAgainstTheFormulas)
{
    // The values sit at the ends of the range and on both sides of its middle, where rounding tips
    // over. Zero is left out of the alphas, so the formula below needs no branch for it.
    std::vector<int> const alphas = {1, 2, 255, 256, 32767, 32768, 65534, 65535};
    std::vector<int> const colours = {0, 1, 2, 127, 32767, 32768, 65534, 65535};
    for (bool premul : {true, false}) {
        Ptr const b = Make(premul ? Irs::BW16U : Irs::BW16, int(colours.size()), int(alphas.size()));
        for (std::size_t y = 0; y < alphas.size(); ++y)
            for (std::size_t x = 0; x < colours.size(); ++x) {
                b->set(IgcUnitSquare(int(x), int(y)), Ints(IgcDtBit16Id, {colours[x]}));
                SetAlpha(b.get(), int(x), int(y), alphas[y]);
            }
        b->mutatePremul(premul);
        for (std::size_t y = 0; y < alphas.size(); ++y)
            for (std::size_t x = 0; x < colours.size(); ++x) {
                // 65535 * 65535 is 4294836225, too large for a 32-bit int, so the products are
                // formed in 64 bits.
                uint64_t const s = colours[x], a = alphas[y];
                uint64_t const want = premul ? (s * a + 32767) / 65535 : s >= a ? 65535 : (65535 * s + a / 2) / a;
                EXPECT_EQ(uint64_t(GetInts(b.get(), int(x), int(y))[0]), want) << s << " " << a;
            }
    }
}

TEST(IrsBufRasterAlphaPremul, AlphaForms)
{
    // An inverted alpha plane: plain 255 (stored 0) keeps the samples, plain
    // 0 (stored 255) zeroes them.
    Ptr const b = Make(Irs::RGBU, 2, 1);
    // Inverted before the alpha is set, so the writes below go through the inverted form while
    // still passing plain values.
    b->alphaBuf()->mutateInvertMatte();
    ASSERT_TRUE(b->alphaIsInverted());
    for (int x = 0; x < 2; ++x)
        b->set(IgcUnitSquare(x, 0), Ints(IgcDtBit8Id, {200, 100, 0}));
    SetAlpha(b.get(), 0, 0, 255);
    SetAlpha(b.get(), 1, 0, 0);
    b->mutatePremul(true);
    EXPECT_EQ(GetInts(b.get(), 0, 0), (std::vector<int>{200, 100, 0}));
    EXPECT_EQ(GetInts(b.get(), 1, 0), (std::vector<int>{0, 0, 0}));

    // A three-component alpha contributes its first sample only.
    Ptr const t = Make(Irs::RGB3AU, 1, 1);
    t->set(IgcUnitSquare(0, 0), Ints(IgcDtBit8Id, {200, 100, 0}));
    // The other two alpha samples are 0: a conversion that paired each colour with its own alpha
    // sample would turn the 100 into 0 instead of 50.
    t->alphaSet(IgcUnitSquare(0, 0), Ints(IgcDtBit8Id, {128, 0, 0}));
    t->mutatePremul(true);
    EXPECT_EQ(GetInts(t.get(), 0, 0), (std::vector<int>{100, 50, 0}));
}

TEST(IrsBufRasterAlphaPremul, EdgesAndRefusals)
{
    // Nothing to do changes nothing, not even the has-contents flag.
    Ptr const p = Make(Irs::RGB, 2, 2);
    // RGB is already premultiplied and RGBU already is not, so these calls have no work. Only the
    // premulBuf call on RGBU converts something and sets the flag.
    p->premulBuf();
    EXPECT_FALSE(p->hasContents());
    Ptr const u = Make(Irs::RGBU, 2, 2);
    u->unpremulBuf();
    EXPECT_FALSE(u->hasContents());
    u->premulBuf();
    EXPECT_TRUE(u->hasContents());

    // An empty buffer only changes its pixel type.
    Ptr const e = Make(Irs::RGBU, 0, 3);
    e->mutatePremul(true);
    EXPECT_EQ(e->pixelTypeId(), Irs::RGB);

    // A BW buffer punned to Matte has no twin: refused, the type stays.
    Ptr const m = Make(Irs::BW, 1, 1);
    m->mutatePun(Irs::Matte);
    // Asks for whichever state Matte is not in, so that the call can't end early as having nothing
    // to do.
    bool const premul = IrsPixelType(Irs::Matte).isPremul();
    EXPECT_EQ(Thrown([&] { m->mutatePremul(!premul); }),
              "Unsupported: There is no (un)premultiplied type for Matte.");
    EXPECT_EQ(m->pixelTypeId(), Irs::Matte);

    // There and back: exact at full alpha, zero at zero, lossy at small
    // alphas.
    Ptr const r = Make(Irs::BWU, 3, 1);
    int const colour[] = {200, 200, 200};
    // Colour 200 returns as 200 under alpha 255. Under alpha 0 it is lost and stays 0. Under alpha
    // 1 it shrinks to (200 + 127) / 255 = 1, which is not below its alpha, so the way back gives
    // 255.
    int const alpha[] = {255, 0, 1};
    for (int x = 0; x < 3; ++x) {
        r->set(IgcUnitSquare(x, 0), Ints(IgcDtBit8Id, {colour[x]}));
        SetAlpha(r.get(), x, 0, alpha[x]);
    }
    r->mutatePremul(true);
    EXPECT_EQ(GetInts(r.get(), 2, 0)[0], 1);
    r->mutatePremul(false);
    EXPECT_EQ(r->pixelTypeId(), Irs::BWU);
    EXPECT_EQ(GetInts(r.get(), 0, 0)[0], 200);
    EXPECT_EQ(GetInts(r.get(), 1, 0)[0], 0);
    EXPECT_EQ(GetInts(r.get(), 2, 0)[0], 255);
}

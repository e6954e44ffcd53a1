// IrsMatte: the matte index, the copy and solid shortcuts, the failures, and
// whole composites checked pixel for pixel against the rule written in
// IrsMatteTestPixels.h.

#include "IrsMatteTestPixels.h"
#include "IrsRasTestStore.h"

#include "Irs/IrsCreate.h"
#include "Irs/IrsCreateIndexed.h"
#include "Irs/IrsMatte.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace IrsMatteTest;
using IrsRasTest::Refusal;
using IrsRasTest::TestStore;

// The loops below spell this size out as 5 and 3, and MakeMatte turns an index into a pixel with i
// % 5 and i / 5, so a new size has to be carried into all of them.
IgcRect const kRect(IgcXY(0, 0), IgcXY(5, 3));

// Random premultiplied colour (no component above the alpha) and alpha.
void FillRandom(IrsRasConst const& r, std::mt19937& rng, int max, bool premul = true)
{
    int const n = Buf(r).numComps();
    IgcRect const& R = r.rect();
    for (int y = R.mn().y; y < R.mx().y; ++y)
        for (int x = R.mn().x; x < R.mx().x; ++x) {
            // The alpha is drawn before the components because it bounds them: with al = 100 and
            // premul set, each component falls in 0..100. Without premul they range over 0..max
            // whatever the alpha.
            int const al = std::uniform_int_distribution<int>(0, max)(rng);
            std::vector<int> c(static_cast<size_t>(n));
            for (int& v : c)
                v = std::uniform_int_distribution<int>(0, premul ? al : max)(rng);
            Set(r, x, y, c);
            // Buffers without alpha get colour only, though an alpha has still been drawn from rng
            // for the pixel.
            if (Buf(r).alphaEnabled())
                SetAlpha(r, x, y, al);
        }
}

// How a test matte is made: no matte, a raster of type Matte (R) or MatteInv (RI), or one constant
// value of either type.
enum class MatteKind { None, R, RI, SolidR, SolidRI };

struct IndexCase {
    char const* name;
    MatteKind m1, m2;
};

// The plain value of every pixel of a matte (0 for none).
struct MatteOp {
    // Stays a null handle for MatteKind::None, which is how the tests pass "no matte" to IrsMatte.
    IrsRasConst ras;
    // Row by row over kRect, so pixel (x, y) is entry y * 5 + x. The expected values are computed
    // from these numbers and not from the raster.
    std::vector<int> plain;
};

// Builds the raster together with the values the rule should see. Only the R and RI kinds draw
// from rng; None and the solid kinds leave its state as it was.
MatteOp MakeMatte(MatteKind k, std::mt19937& rng)
{
    MatteOp m;
    int const n = int(kRect.width() * kRect.height());
    m.plain.assign(size_t(n), 0);
    if (k == MatteKind::None)
        return m;
    if (k == MatteKind::SolidR || k == MatteKind::SolidRI) {
        // The same value is expected for both types: an inverted constant of 100 still counts as a
        // plain 100, whatever its store holds.
        int const v = 100;
        m.ras = IrsCreateSolid(IrsPixelValue(k == MatteKind::SolidR ? Irs::Matte : Irs::MatteInv, v, 0, 0, 0, 0),
                               kRect, 1.0);
        m.plain.assign(size_t(n), v);
        return m;
    }
    IrsRas const r = Plain(k == MatteKind::R ? Irs::Matte : Irs::MatteInv, kRect);
    for (int i = 0; i < n; ++i) {
        int const v = std::uniform_int_distribution<int>(0, 255)(rng);
        // The number recorded is the one handed to Set for both types, so the expected formula
        // needs no case for inverted mattes.
        m.plain[size_t(i)] = v;
        Set(r, i % 5, i / 5, {v});
    }
    m.ras = r;
    return m;
}

// Every reduction of the two mattes gives the composite of the plain matte
// values; a kernel fed an unexchanged or unmoved pair would not.
TEST(IrsMatte, MattesReduceToOneIndex)
{
    using K = MatteKind;
    // The name says which reduction a row is meant to reach, the two kinds are m1 and m2 as
    // passed. The last row pairs a constant with a raster, so both sources of a matte meet in one
    // call.
    IndexCase const cases[] = {
        {"R", K::R, K::None},          {"RI", K::RI, K::None},      {"R moved from m2", K::None, K::R},
        {"RI moved from m2", K::None, K::RI}, {"RR", K::R, K::R},   {"RRI", K::R, K::RI},
        {"RI R exchanged to RRI", K::RI, K::R}, {"RIRI", K::RI, K::RI},
        {"solid inverted counts as RI", K::SolidRI, K::None}, {"solid plain counts as R", K::SolidR, K::R},
    };
    for (IndexCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded afresh for each case, and a and b are filled before any matte is made, so every
        // case composites the same two images and only the mattes differ.
        std::mt19937 rng(7);
        IrsRas const a = RGBA(Irs::RGB, kRect), b = RGBA(Irs::RGB, kRect), d = RGBA(Irs::RGB, kRect);
        FillRandom(a, rng, 255);
        FillRandom(b, rng, 255);
        MatteOp const m1 = MakeMatte(c.m1, rng), m2 = MakeMatte(c.m2, rng);
        IrsMatte(d, a, m1.ras, m2.ras, b);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                int const i = y * 5 + x;
                int const mv1 = m1.plain[size_t(i)], mv2 = m2.plain[size_t(i)];
                int const ba = GetAlpha(b, x, y);
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(Get(d, x, y, k), Over(Get(a, x, y, k), Get(b, x, y, k), ba, mv1, mv2, 255))
                        << x << "," << y << " comp " << k;
                // For the alpha channel, b's alpha stands in twice: as the value being laid over
                // and as its own coverage.
                ASSERT_EQ(GetAlpha(d, x, y), Over(GetAlpha(a, x, y), ba, ba, mv1, mv2, 255)) << x << "," << y;
            }
    }
}

// A standard RGB store with alpha enabled and a constant alpha.
IrsRas ConstantAlpha(int alpha, std::mt19937& rng)
{
    IrsRas r = IrsCreateStandard(IrsSpec(Irs::RGB, kRect, 1.0), IgcSmartPointer<IgcAllocator>());
    // Has to come before FillRandom, which writes alpha only where the buffer reports it enabled.
    Buf(r).mutateAlphaEnabled(true);
    // Components are drawn without regard to alpha, so the store made with alpha 0 still has
    // non-zero colour. A result equal to a then shows that b's colour added nothing.
    FillRandom(r, rng, 255, false);
    // Comes last, over the whole rectangle, to replace the random alphas with one constant.
    // CopyShortcuts relies on the buffer then reporting the alpha case Zero or One.
    r.alphaFill(kRect, alpha);
    return r;
}

TEST(IrsMatte, CopyShortcuts)
{
    std::mt19937 rng(3);
    IrsRas const a = RGBA(Irs::RGB, kRect);
    FillRandom(a, rng, 255);
    IrsRas const bZero = ConstantAlpha(0, rng);
    IrsRas const bOne = ConstantAlpha(255, rng);
    // These assert the preconditions of the shortcuts. If the stores did not report Zero and One,
    // the cases below could no longer be taken to exercise them.
    ASSERT_EQ(Buf(bZero).alphaValueCase(), Irs::Zero);
    ASSERT_EQ(Buf(bOne).alphaValueCase(), Irs::One);
    IrsRas const hiding = IrsCreateSolid(IrsPixelValue(Irs::Matte, 255, 0, 0, 0, 0), kRect, 1.0);
    ASSERT_EQ(Buf(hiding).valueCase(), Irs::One);

    auto same = [](IrsRasConst const& x, IrsRasConst const& y) {
        for (int yy = 0; yy < 3; ++yy)
            for (int xx = 0; xx < 5; ++xx) {
                for (int k = 0; k < 3; ++k)
                    if (Get(x, xx, yy, k) != Get(y, xx, yy, k))
                        return false;
                if (GetAlpha(x, xx, yy) != GetAlpha(y, xx, yy))
                    return false;
            }
        return true;
    };
    struct Case {
        char const* name;
        IrsRasConst m1, b;
        // Points at a or bOne, both locals of the test that outlive this array.
        IrsRasConst const* expected;
    } const cases[] = {
        {"b alpha Zero copies a", IrsRasConst(), bZero, &a},
        {"a matte One copies a", hiding, bOne, &a},
        {"b alpha One without matte copies b", IrsRasConst(), bOne, &bOne},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IrsRas const d = RGBA(Irs::RGB, kRect);
        // Random start values, so that a call that wrote nothing would not pass for a copy.
        FillRandom(d, rng, 255);
        IrsMatte(d, a, c.m1, IrsRasConst(), c.b);
        EXPECT_TRUE(same(d, *c.expected));
    }
    // a is the destination: the copy of a is nothing at all.
    IrsRas const d = RGBA(Irs::RGB, kRect);
    FillRandom(d, rng, 255);
    IrsRas const before = RGBA(Irs::RGB, kRect);
    // Copies the pixels into a store of its own. Assigning the handle would share d's store, and
    // the comparison would then hold whatever the calls did.
    before.copyFrom(d);
    IrsMatte(d, d, IrsRasConst(), IrsRasConst(), bZero);
    IrsMatte(d, d, hiding, IrsRasConst(), bOne);
    EXPECT_TRUE(same(d, before));
}

// A store that reports contents, so that an equal solid needs no write.
class SolidDst : public TestStore {
public:
    using TestStore::TestStore;

private:
    bool hasContents_() const override { return true; }
};

TEST(IrsMatte, AllSolidOperandsGiveOneFillOrNone)
{
    IrsPixelValue av(IrsPixelType(Irs::RGB), 10, 200, 90, 0, 0);
    av.alpha(200);
    IrsPixelValue bv(IrsPixelType(Irs::RGB), 40, 50, 60, 0, 0);
    bv.alpha(128);
    IgcRect const r(IgcXY(1, 1), IgcXY(4, 3));
    IrsRas const a = IrsCreateSolid(av, r, 1.0);
    IrsRas const b = IrsCreateSolid(bv, r, 1.0);
    IrsRas const m = IrsCreateSolid(IrsPixelValue(Irs::Matte, 64, 0, 0, 0, 0), r, 1.0);
    // Read at (1, 1), the first pixel of r; the constants do not cover (0, 0).
    int const ba = GetAlpha(b, 1, 1), aa = GetAlpha(a, 1, 1);
    std::vector<int> expected;
    for (int k = 0; k < 3; ++k)
        expected.push_back(int(Over(Get(a, 1, 1, k), Get(b, 1, 1, k), ba, 64, 0, 255)));
    int const expectedAlpha = int(Over(aa, ba, ba, 64, 0, 255));

    for (bool holds : {false, true}) {
        SCOPED_TRACE(holds ? "destination holds the result" : "destination differs");
        // The handle d owns the store; the raw pointer is kept to set it up and to read the
        // recorded fills, and is valid only while d lives.
        auto* ds = new SolidDst(Irs::RGB, IgcXY(6, 6), IgcXY(3, 18));
        IrsRas const d{IgcSmartPointer<IrsBuf>(ds)};
        // Colour and alpha are both declared constant, in agreement with the uniform samples set
        // below. Together with hasContents_ this lets the composite recognise a result that is
        // already there.
        ds->vc = Irs::Solid;
        ds->avc = Irs::Solid;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                // Set directly on the sample arrays, which leaves the counters fills and
                // alphaFills at 0 before the call.
                for (int k = 0; k < 3; ++k)
                    ds->colour.set(x, y, k, holds ? expected[size_t(k)] : 0);
                ds->alpha.set(x, y, 0, holds ? expectedAlpha : 7);
            }
        IrsMatte(d, a, m, IrsRasConst(), b);
        if (holds) {
            EXPECT_EQ(ds->fills, 0);
            EXPECT_EQ(ds->alphaFills, 0);
            continue;
        }
        // Asserted first because fillRect and fillValue mean something only once a fill has been
        // recorded. The rectangle must be r, the part common to all operands, and not the whole 6
        // by 6 store.
        ASSERT_EQ(ds->fills, 1);
        EXPECT_EQ(ds->fillRect, r);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(int(ds->fillValue.c(k)), expected[size_t(k)]) << k;
        ASSERT_EQ(ds->alphaFills, 1);
        EXPECT_EQ(ds->alphaFillRect, r);
        EXPECT_EQ(int(ds->alphaFillValue.c(0)), expectedAlpha);
    }
}

TEST(IrsMatte, EmptyCommonRectOnlyMarksContents)
{
    IrsRas const d = IrsCreateStandard(IrsSpec(Irs::RGB, kRect, 1.0), IgcSmartPointer<IgcAllocator>());
    // Covers 10..12 in both directions while d and b end at 5 and 3, so the common rectangle is
    // empty.
    IrsRas const a = RGBA(Irs::RGB, IgcRect(IgcXY(10, 10), IgcXY(12, 12)));
    IrsRas const b = RGBA(Irs::RGB, kRect);
    // The fresh store must start without contents, or the check after the call would prove
    // nothing.
    ASSERT_FALSE(Buf(d).hasContents());
    IrsMatte(d, a, IrsRasConst(), IrsRasConst(), b);
    EXPECT_TRUE(Buf(d).hasContents());
    EXPECT_NE(Buf(d).valueCase(), Irs::Raster);  // never written
    EXPECT_EQ(Get(d, 0, 0, 0), 0);
}

// Colour through the DS228 member (weights times codes about 28), alpha
// through the 8-bit one.
TEST(IrsMatte, DS228DestinationUsesCodeArithmeticForColourOnly)
{
    std::mt19937 rng(11);
    // CMYK228 has four colour components, and they are codes in which 28 stands for zero. Hence
    // the fills below draw them freely over 0..255 instead of bounding them by alpha.
    IrsRas const a = RGBA(Irs::CMYK228, kRect), b = RGBA(Irs::CMYK228, kRect), d = RGBA(Irs::CMYK228, kRect);
    FillRandom(a, rng, 255, false);
    FillRandom(b, rng, 255, false);
    MatteOp const m = MakeMatte(MatteKind::R, rng);
    IrsMatte(d, a, m.ras, IrsRasConst(), b);
    // Scales a code's distance from 28 and rounds to nearest: alpha 128 and code 228 give 128 *
    // 200 / 255 + 28.5 = 128.89, so 128. Alpha 255 returns the code itself and alpha 0 gives 28.
    auto ds228a = [](int alpha, int code) { return int(std::floor(alpha * (code - 28) / 255.0 + 28.5)); };
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            int const mv = m.plain[size_t(y * 5 + x)];
            int const w = 255 - mv;
            int const ba = GetAlpha(b, x, y);
            // The share of a that b hides: b's alpha after the matte has reduced it.
            int const t = int(Mul(ba, w, 255));
            for (int k = 0; k < 4; ++k) {
                int const av = Get(a, x, y, k);
                // The first and last terms each carry an offset of 28, which cancel and leave that
                // of av. The sum can leave the byte range and keeps its low 8 bits: w 255, t 0 and
                // both codes 255 give 255 + 255 - 28 = 482, stored as 226.
                EXPECT_EQ(Get(d, x, y, k), (ds228a(w, Get(b, x, y, k)) + av - ds228a(t, av)) & 255) << k;
            }
            EXPECT_EQ(GetAlpha(d, x, y), Over(GetAlpha(a, x, y), ba, ba, mv, 0, 255));
        }
}

TEST(IrsMatte, FailuresLeaveTheDestinationAlone)
{
    std::mt19937 rng(5);
    IrsRas const a = RGBA(Irs::RGB, kRect), b = RGBA(Irs::RGB, kRect), d = RGBA(Irs::RGB, kRect);
    FillRandom(a, rng, 255);
    FillRandom(b, rng, 255);
    FillRandom(d, rng, 255);
    IrsRas const before = RGBA(Irs::RGB, kRect);
    // A copy of the pixels in a separate store, compared with d after the refused calls.
    before.copyFrom(d);

    IrsRas const cmap = Plain(Irs::RGB, IgcRect(IgcXY(0, 0), IgcXY(4, 1)));
    IrsRas const indexed = IrsCreateIndexed(IrsSpec(Irs::Index, kRect, 1.0), cmap, IgcSmartPointer<IgcAllocator>());
    auto* enc = new TestStore(Irs::RGB, IgcXY(5, 3), IgcXY(3, 15));
    enc->vc = Irs::Encoded;
    IrsRasConst const encoded{IgcSmartPointerConst<IrsBuf>(enc)};

    // The indexed raster is tried in both matte places, since each is a separate argument that has
    // to be refused.
    EXPECT_EQ(Refusal([&] { IrsMatte(d, a, indexed, IrsRasConst(), b); }), "Illegal operation on indexed buffer");
    EXPECT_EQ(Refusal([&] { IrsMatte(d, a, IrsRasConst(), indexed, b); }), "Illegal operation on indexed buffer");
    EXPECT_EQ(Refusal([&] { IrsMatte(d, encoded, IrsRasConst(), IrsRasConst(), b); }),
              "Illegal operation attempted on encoded buffer");
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(Get(d, x, y, k), Get(before, x, y, k));

    // Samples whose map has no matte arithmetic.
    auto floats = [](Irs::ValueCase vc) {
        // The same value case is set for colour and alpha, so one argument selects raster or
        // constant operands.
        auto* s = new TestStore(Irs::RGBF, IgcXY(5, 3), IgcXY(3, 15));
        s->vc = vc;
        s->avc = vc;
        return IrsRas(IgcSmartPointer<IrsBuf>(s));
    };
    IrsRas const fd = floats(Irs::Raster);
    // The destination is the same in both calls; only the value case of the operands decides which
    // refusal is met, Raster here and Solid next.
    EXPECT_EQ(Refusal([&] { IrsMatte(fd, floats(Irs::Raster), IrsRasConst(), IrsRasConst(), floats(Irs::Raster)); }),
              "Specific datatype matte");
    EXPECT_EQ(Refusal([&] { IrsMatte(fd, floats(Irs::Solid), IrsRasConst(), IrsRasConst(), floats(Irs::Solid)); }),
              "Unexpected Irs::Map");

    // Operands a kernel would read in another sample type, or short of
    // components.
    IrsRas const grey = RGBA(Irs::WB, kRect);
    IrsRas const deep = RGBA(Irs::RGB16, kRect);
    // WB differs from RGB in its number of components, RGB16 in its sample type; one stands in for
    // a and the other for b.
    EXPECT_EQ(Refusal([&] { IrsMatte(d, grey, IrsRasConst(), IrsRasConst(), b); }), "Specific datatype matte");
    EXPECT_EQ(Refusal([&] { IrsMatte(d, a, IrsRasConst(), IrsRasConst(), deep); }), "Specific datatype matte");
}

// Whole composites of random premultiplied images: b over a, pixel for
// pixel, in several layouts.
TEST(IrsMatte, WholeCompositesMatchTheRule)
{
    int const W = 256, H = 256;
    IgcRect const full(IgcXY(0, 0), IgcXY(W, H));
    enum class Layout { Separate, InPlace, OtherOffsetOfDestinationStore, WiderSources };
    struct Case {
        char const* name;
        Irs::PixelTypeId pt;
        Layout layout;
    } const cases[] = {
        {"RGB", Irs::RGB, Layout::Separate},
        {"xBGR", Irs::xBGR, Layout::Separate},
        {"RGB16", Irs::RGB16, Layout::Separate},
        {"RGB in place", Irs::RGB, Layout::InPlace},
        {"a in the destination's store at another offset", Irs::RGB, Layout::OtherOffsetOfDestinationStore},
        {"sources in wider stores at offsets", Irs::CMYK, Layout::WiderSources},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(1234);
        // Serves both as the top of the random range and as the full-scale value in Over, so it
        // must match the sample type of the case.
        int const max = IrsPixelType(c.pt).datatype() == IgcDtBit16Id ? 65535 : 255;
        IrsRas d, a, b;
        switch (c.layout) {
        case Layout::Separate:
        case Layout::InPlace:
            a = RGBA(c.pt, full);
            b = RGBA(c.pt, full);
            // Assigning the handle shares the store, so in place the call overwrites the very
            // pixels it reads from a.
            d = c.layout == Layout::InPlace ? a : RGBA(c.pt, full);
            break;
        case Layout::OtherOffsetOfDestinationStore:
            // One store twice as wide: d shows its left half, a its right.
            d = RGBA(c.pt, IgcRect(IgcXY(0, 0), IgcXY(2 * W, H)));
            a = d;
            // Shifts a so that store column 256 appears at x = 0. This must precede a.rect(full):
            // cutting first would select the left half, the one d shows.
            a.pos(IgcXY(-W, 0));
            d.rect(full);
            a.rect(full);
            b = RGBA(c.pt, full);
            break;
        case Layout::WiderSources:
            // Both sources contain the full rectangle but start at different negative corners, so
            // the same pixel lies at a different offset in each store.
            a = RGBA(c.pt, IgcRect(IgcXY(-7, -5), IgcXY(W + 3, H)));
            b = RGBA(c.pt, IgcRect(IgcXY(-1, -9), IgcXY(W + 11, H + 2)));
            d = RGBA(c.pt, full);
            break;
        }
        FillRandom(a, rng, max);
        FillRandom(b, rng, max);
        int const n = IrsPixelType(c.pt).numComps();
        // The expected image, from the operands before the call.
        std::vector<int64_t> want;
        // One entry per component plus one for alpha: 256 * 256 * 4 = 262144 for RGB, and five per
        // pixel for CMYK.
        want.reserve(size_t(W) * H * (n + 1));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                int const ba = GetAlpha(b, x, y);
                // Computed before IrsMatte runs, because in place the call destroys a. The order,
                // components and then alpha for each pixel, is the one the check below walks with
                // i.
                for (int k = 0; k < n; ++k)
                    want.push_back(Over(Get(a, x, y, k), Get(b, x, y, k), ba, 0, 0, max));
                want.push_back(Over(GetAlpha(a, x, y), ba, ba, 0, 0, max));
            }
        IrsMatte(d, a, IrsRasConst(), IrsRasConst(), b);
        size_t i = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                for (int k = 0; k < n; ++k)
                    ASSERT_EQ(Get(d, x, y, k), want[i++]) << x << "," << y << " comp " << k;
                ASSERT_EQ(GetAlpha(d, x, y), want[i++]) << x << "," << y << " alpha";
            }
    }
}

// Tiles of one destination composited at once on several threads, as the
// workers do, give the pixels of the rule.
TEST(IrsMatte, TilesOnSeveralThreads)
{
    // T divides both sides, giving 4 by 3 = 12 tiles that cover the image without overlap.
    int const W = 128, H = 96, T = 32;
    IgcRect const full(IgcXY(0, 0), IgcXY(W, H));
    std::mt19937 rng(99);
    IrsRas const a = RGBA(Irs::RGB, full), b = RGBA(Irs::RGB, full), d = RGBA(Irs::RGB, full);
    FillRandom(a, rng, 255);
    FillRandom(b, rng, 255);
    std::atomic<int> next{0};
    int const tiles = (W / T) * (H / T);
    auto work = [&] {
        // fetch_add gives each index to one thread only, so no tile is composited twice. A thread
        // stops at its first index of 12 or more; the counter itself ends at 16.
        for (int t; (t = next.fetch_add(1)) < tiles;) {
            // Tile 6, for example, is column 6 % 4 = 2 and row 6 / 4 = 1, so it starts at (64,
            // 32).
            IgcXY const mn((t % (W / T)) * T, (t / (W / T)) * T);
            IgcRect const r(mn, mn + IgcXY(T, T));
            // Each tile narrows its own copies of the handles, so the shared a and b keep their
            // rectangles. The destination handle is passed whole; the narrowed sources confine the
            // call to the tile.
            IrsRasConst ta = a, tb = b;
            ta.rect(r);
            tb.rect(r);
            IrsMatte(d, ta, IrsRasConst(), IrsRasConst(), tb);
        }
    };
    std::vector<std::thread> pool;
    for (int i = 0; i < 4; ++i)
        pool.emplace_back(work);
    // All threads must be done before the pixels are read, and work refers to locals of this test
    // by reference.
    for (std::thread& th : pool)
        th.join();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int const ba = GetAlpha(b, x, y);
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(Get(d, x, y, k), Over(Get(a, x, y, k), Get(b, x, y, k), ba, 0, 0, 255));
            ASSERT_EQ(GetAlpha(d, x, y), Over(GetAlpha(a, x, y), ba, ba, 0, 0, 255));
        }
}

// A constant of an inverted matte type stores the complement: read through
// memory it is an inverted raster, so the kernel sees its plain value.
TEST(IrsMatte, SolidInvertedOperandOfAMatteDestination)
{
    std::mt19937 rng(4);
    // The plain value is 60, so its complement is 195. Taking the stored value as plain would
    // composite with 195 instead.
    IrsRas const a = IrsCreateSolid(IrsPixelValue(Irs::MatteInv, 60, 0, 0, 0, 0), kRect, 1.0);
    ASSERT_EQ(Buf(a).valueCase(), Irs::Solid);
    IrsRas const b = Plain(Irs::Matte, kRect), d = Plain(Irs::Matte, kRect);
    MatteOp const m = MakeMatte(MatteKind::R, rng);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            Set(b, x, y, {std::uniform_int_distribution<int>(0, 255)(rng)});
    IrsMatte(d, a, m.ras, IrsRasConst(), b);
    // Neither matte raster has an alpha of its own, so b counts as fully opaque and 255 is passed
    // for its alpha.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(Get(d, x, y, 0), Over(60, Get(b, x, y, 0), 255, m.plain[size_t(y * 5 + x)], 0, 255));
}

// A handle may reach past its store; the kernels write and read only pixels
// the stores hold.
TEST(IrsMatte, HandlesReachingPastTheirStoresAreCut)
{
    std::mt19937 rng(8);
    IrsRas const a = RGBA(Irs::RGB, kRect), d = RGBA(Irs::RGB, kRect);
    IrsRasConst b = RGBA(Irs::RGB, IgcRect(IgcXY(0, 0), IgcXY(3, 3)));
    // The fills run while b's rectangle still matches its 3 by 3 store. FillRandom walks the
    // handle's rectangle, so after the widening below it would address pixels the store does not
    // hold.
    FillRandom(a, rng, 255);
    FillRandom(b, rng, 255);
    FillRandom(d, rng, 255);
    // Pixel (4, 2) lies inside d and a but beyond b's store, so the call must leave it alone.
    int const keep = Get(d, 4, 2, 0);
    b.rect(kRect);
    IrsMatte(d, a, IrsRasConst(), IrsRasConst(), b);
    EXPECT_EQ(Get(d, 4, 2, 0), keep);
    // Pixel (2, 2) is the last one b's store holds, which shows that the cut does not take away
    // too much.
    EXPECT_EQ(Get(d, 2, 2, 1), Over(Get(a, 2, 2, 1), Get(b, 2, 2, 1), GetAlpha(b, 2, 2), 0, 0, 255));
}

}  // namespace

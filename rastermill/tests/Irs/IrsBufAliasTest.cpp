// The alias store: the flattening factory, view geometry against an
// independent point map, first planes, one-pixel bounds, partial fills,
// the alpha override, mutations and the access records across threads.

#include "Irs/IrsBuf_Alias.h"
#include "Irs/IrsBuf_Standard.h"

#include "Igc/IgcException.h"
#include "IrsTestThrown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using PT = Irs::PixelTypeId;
using Sym = IgcSymmetry::SymState;

// Takes two corners, not a corner and a size. The second is one past the last pixel, so R(2, 1, 7,
// 5) is 5 wide and 4 high.
IgcRect R(int x0, int y0, int x1, int y1) { return IgcRect(IgcXY(x0, y0), IgcXY(x1, y1)); }

using IrsTest::Thrown;

// Tests compare the whole text, so a reworded message fails them. This one is for refused alpha
// writes and refused accesses; Cant is for refused mutations.
std::string const Aliased = "Unsupported: Unsupported operation on aliased buffer";
std::string const Cant = "Unsupported: IrsBuf can't mutate";

IrsBufSolid Raw(int a, int b = 0, int c = 0)
{
    IrsBufSolid v = IrsBufSolid();
    v.setInt(IgcDtBit8Id, a, b, c, 0, 0);
    return v;
}

// Samples of store pixel (x, y): red x, green 50 + y, blue 100 + x + 10 y.
int Sample(int x, int y, int k) { return k == 0 ? x : k == 1 ? 50 + y : 100 + x + 10 * y; }

// The origin is (0, 0), so rectangle coordinates are store pixels. In the 9 by 6 store red runs 0
// to 8, green 50 to 55 and blue 100 to 158, so a sample read from the wrong component cannot pass
// for the right one. A test that compares blue must keep x + 10 y at or below 155 to stay within 8
// bits.
IgcSmartPointer<IrsBuf> Store(int w, int h, PT pt = Irs::RGB)
{
    IrsSpec const spec(pt, IgcRect(IgcXY(0, 0), IgcXY(w, h)), 1.0);
    IgcSmartPointer<IrsBuf> s = IrsBuf_Standard::Create(spec, IrsBuf::NormalIncs(pt, IgcXY(w, h)), nullptr);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s->set(IgcUnitSquare(x, y), Raw(Sample(x, y, 0), Sample(x, y, 1), Sample(x, y, 2)));
    return s;
}

// The result may be the store itself rather than an alias, when the arguments change nothing. A
// test that depends on having an alias has to check it, with IsAlias or a cast.
IgcSmartPointer<IrsBuf> View(IrsBuf* s, PT pt, IgcRect const& r, Sym sym = IgcSymmetry::SymId, int plane = 0,
                             bool useAlpha = false, IrsBuf* alpha = nullptr,
                             IgcSmartPointer<VccColorSpace> cs = nullptr)
{
    return IrsBuf_Alias::CreateOptimum(s, IrsPixelType(pt), cs, r, useAlpha, alpha, IgcSymmetry(sym), plane);
}

bool IsAlias(IgcSmartPointer<IrsBuf> const& b) { return dynamic_cast<IrsBuf_Alias const*>(b.get()) != nullptr; }

// The first check sets the baseline: same type, same rectangle, no turn, and the very same object
// comes back. Each case then departs from it in the aspect it is named after, so a failure names
// the argument that the shortcut overlooked. The first plane case also needs a narrower pixel
// type.
TEST(IrsBufAlias, OptimumAnswersTheStoreForAViewThatChangesNothing)
{
    IgcSmartPointer<IrsBuf> const s = Store(6, 4);
    // Covers the whole 6 by 4 view and serves just as the alpha override of one case; its samples
    // are not read here.
    IgcSmartPointer<IrsBuf> const a = IrsBuf_Standard::Create(IrsSpec(Irs::Matte, R(0, 0, 6, 4), 1.0),
                                                              IgcXY(0, 0), nullptr);
    IgcSmartPointer<VccColorSpace> const cs(new VccColorSpace(Irs::CG_RGB, "same"));
    EXPECT_EQ(View(s.get(), Irs::RGB, R(0, 0, 6, 4)).get(), s.get());
    struct Case {
        char const* name;
        IgcSmartPointer<IrsBuf> v;
    } const cases[] = {
        {"pixel type", View(s.get(), Irs::RGBU, R(0, 0, 6, 4))},
        {"colour space", View(s.get(), Irs::RGB, R(0, 0, 6, 4), IgcSymmetry::SymId, 0, false, nullptr, cs)},
        {"rectangle", View(s.get(), Irs::RGB, R(0, 0, 5, 4))},
        {"alpha override", View(s.get(), Irs::RGB, R(0, 0, 6, 4), IgcSymmetry::SymId, 0, true, a.get())},
        {"symmetry", View(s.get(), Irs::RGB, R(0, 0, 6, 4), IgcSymmetry::SymR2)},
        {"first plane", View(s.get(), Irs::Matte, R(0, 0, 6, 4), IgcSymmetry::SymId, 1)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(IsAlias(c.v));
        EXPECT_NE(c.v.get(), s.get());
    }
}

TEST(IrsBufAlias, OptimumFlattensViewsOfViews)
{
    IgcSmartPointer<IrsBuf> const s = Store(6, 4);
    // A flip of a flip of the whole store is the store.
    IgcSmartPointer<IrsBuf> const x = View(s.get(), Irs::RGB, s->rdim(), IgcSymmetry::SymFR3);
    // Without an alias in between, the next check would not exercise a view of a view at all.
    ASSERT_TRUE(IsAlias(x));
    // Undoing the flip over the full rectangle brings every argument back to the store's own, so
    // the factory has to look through x and compare with s, not with x.
    EXPECT_EQ(View(x.get(), Irs::RGB, x->rdim(), IgcSymmetry::SymFR3).get(), s.get());

    // First planes add and symmetries combine over the store below.
    IgcSmartPointer<IrsBuf> const g = View(s.get(), Irs::GenericTwo, R(1, 1, 5, 4), IgcSymmetry::SymR, 1);
    // The rectangle is in g's coordinates, not the store's. R(1, 1, 5, 4) is 4 by 3, and the
    // quarter turn makes g 3 by 4, so R(0, 1, 3, 3) fits. Plane 1 of g, which itself starts at
    // plane 1, is store plane 2, blue.
    IgcSmartPointer<IrsBuf> const b = View(g.get(), Irs::Matte, R(0, 1, 3, 3), IgcSymmetry::SymFR, 1);
    auto const* ba = dynamic_cast<IrsBuf_Alias const*>(b.get());
    ASSERT_NE(ba, nullptr);
    EXPECT_EQ(ba->buf().get(), s.get());
    EXPECT_EQ(ba->planeOffset(), 2);
    IgcSymmetry both(IgcSymmetry::SymFR);
    // The order matters, because a quarter turn and a flip do not commute: start from the later
    // view's symmetry and apply the earlier one's. Swapped, the expected state would be a
    // different one.
    both.apply(IgcSymmetry::SymR);
    EXPECT_EQ(ba->symmetry().state(), both.state());
    // The flattened view reads what the unflattened chain reads.
    IgcSmartPointer<IrsBuf> const chain(new IrsBuf_Alias(g.get(), IrsPixelType(Irs::Matte), nullptr, R(0, 1, 3, 3),
                                                         false, nullptr, IgcSymmetry(IgcSymmetry::SymFR), 1));
    // Fatal on a mismatch, since the loops below take their bounds from b and read both views with
    // them.
    ASSERT_EQ(b->dim(), chain->dim());
    for (int y = 0; y < b->dim().y; ++y)
        for (int x = 0; x < b->dim().x; ++x) {
            IrsBufSolid1 direct = IrsBufSolid1(), through = IrsBufSolid1();
            b->get(IgcUnitSquare(x, y), direct, 0);
            chain->get(IgcUnitSquare(x, y), through, 0);
            EXPECT_EQ(direct.c(), through.c()) << x << "," << y;
        }
}

// The eight symmetries as point maps (x grows right, y down), written out
// independently of the matrices.
IgcFXY Turn(int s, IgcFXY p)
{
    // The index has to match the numeric values of SymState, because the geometry test casts the
    // same number to Sym. Cases 0 to 3 are turns and 4 to 7 are mirrored; 1, 3, 4 and 6 exchange x
    // and y. Points turn about the origin, so results may be negative and the caller shifts them
    // back. Case 1 takes (1, 0) to (0, 1), clockwise on screen.
    switch (s) {
    case 0: return p;
    case 1: return IgcFXY(-p.y, p.x);
    case 2: return IgcFXY(-p.x, -p.y);
    case 3: return IgcFXY(p.y, -p.x);
    case 4: return IgcFXY(p.y, p.x);
    case 5: return IgcFXY(p.x, -p.y);
    case 6: return IgcFXY(-p.y, -p.x);
    default: return IgcFXY(-p.x, p.y);
    }
}

// The view pixel that shows store pixel (sx, sy) of the store rect r.
IgcXY ViewPixel(int s, IgcRect const& r, int sx, int sy)
{
    // Maps the pixel's centre, then subtracts the least corner of the turned rectangle so that the
    // view starts at (0, 0). For s = 1 and the 5 by 4 rect R(2, 1, 7, 5), store pixel (2, 1) has
    // centre (0.5, 0.5), which turns to (-0.5, 0.5). The turned corners are (0, 0) and (-4, 5), so
    // the shift gives (3.5, 0.5) and the view pixel is (3, 0). Mapping the pixel's corner instead
    // would give x = 4, outside the 4 wide view.
    double const w = double(r.width()), h = double(r.height());
    IgcFXY const a = Turn(s, IgcFXY(0, 0)), b = Turn(s, IgcFXY(w, h));
    IgcFXY const c = Turn(s, IgcFXY(sx - r.mn().x + 0.5, sy - r.mn().y + 0.5));
    return IgcXY(int(std::floor(c.x - std::min(a.x, b.x))), int(std::floor(c.y - std::min(a.y, b.y))));
}

TEST(IrsBufAlias, GeometryOfEverySymmetryRectAndFirstPlane)
{
    // Sizes whose width and height differ by an odd number as well as by an
    // even one: a quarter turn of those puts the turned corners on half
    // pixels.
    int const W = 9, H = 6;
    IgcSmartPointer<IrsBuf> const s = Store(W, H);
    // Beside the whole 9 by 6 store these give 5 by 4 (odd difference), 4 by 2 (even) and two
    // squares. Several touch an edge of the store, where an offset that is wrong by one pixel
    // leaves it.
    IgcRect const rects[] = {R(0, 0, W, H), R(2, 1, 7, 5), R(0, 2, 4, 6), R(5, 0, 9, 2), R(3, 3, 6, 6)};
    struct Plane {
        PT pt;
        int k;
    } const planes[] = {{Irs::RGB, 0}, {Irs::BW, 1}, {Irs::Matte, 2}, {Irs::GenericTwo, 1}};
    for (int sym = 0; sym < 8; ++sym)
        for (IgcRect const& r : rects)
            for (Plane const& pl : planes) {
                SCOPED_TRACE("symmetry " + std::to_string(sym) + " rect " + std::to_string(r.mn().x) + "," +
                             std::to_string(r.mn().y) + " plane " + std::to_string(pl.k));
                IgcSmartPointer<IrsBuf> const v = View(s.get(), pl.pt, r, Sym(sym), pl.k);
                // The two quarter turns and the two diagonal flips exchange width and height.
                bool const swaps = sym == 1 || sym == 3 || sym == 4 || sym == 6;
                int const w = int(r.width()), h = int(r.height());
                ASSERT_EQ(v->dim(), swaps ? IgcXY(h, w) : IgcXY(w, h));
                int const n = IrsPixelType(pl.pt).numComps();
                IrsTAccessConst<IgcDtBit8Id> acc;
                // One access at the view's origin serves all pixels. Stepping from it by the
                // increments checks the pointer and both steps, separately from get, which goes
                // through the view pixel by pixel.
                acc.access(v.get(), v->rdim(), IgcXY(0, 0));
                IgcXY const incs = acc.incs();
                for (int sy = r.mn().y; sy < r.mx().y; ++sy)
                    for (int sx = r.mn().x; sx < r.mx().x; ++sx) {
                        IgcXY const q = ViewPixel(sym, r, sx, sy);
                        IrsBufSolid got = IrsBufSolid();
                        v->get(IgcUnitSquare(q), got);
                        // The arithmetic has to be signed: in a turned or flipped view the origin
                        // is not the lowest address and a step can be negative.
                        IgcUChar const* at = acc.ptr() + std::ptrdiff_t(q.x) * incs.x + std::ptrdiff_t(q.y) * incs.y;
                        for (int j = 0; j < n; ++j) {
                            // Component j of the view is store component k + j, so the two
                            // component view from plane 1 must show green and then blue.
                            EXPECT_EQ(got.c(j), Sample(sx, sy, pl.k + j)) << sx << "," << sy << " comp " << j;
                            EXPECT_EQ(at[j], Sample(sx, sy, pl.k + j)) << sx << "," << sy << " comp " << j;
                        }
                    }
                acc.unaccess();
            }
}

TEST(IrsBufAlias, QuarterTurnSwapsSizeAndIncrements)
{
    IgcSmartPointer<IrsBuf> const s = Store(30, 20);
    IgcSmartPointer<IrsBuf> const v = View(s.get(), Irs::RGB, s->rdim(), IgcSymmetry::SymR);
    EXPECT_EQ(v->dim(), IgcXY(20, 30));
    IrsTAccessConst<IgcDtBit8Id> acc;
    acc.access(v.get(), v->rdim(), IgcXY(0, 0));
    IgcXY const si = s->incs(), vi = acc.incs();
    // One step right in the turned view is one row in the store, and one step down is one pixel,
    // hence the crossed comparison.
    EXPECT_EQ(std::abs(vi.x), std::abs(si.y));
    EXPECT_EQ(std::abs(vi.y), std::abs(si.x));
    // Exactly one step runs backwards, given store steps of one sign. That tells a quarter turn
    // from the diagonal flips, which also swap the sizes but reverse both steps or neither.
    EXPECT_NE(vi.x < 0, vi.y < 0);
    // The increments a caller is told are the store's own.
    EXPECT_EQ(v->incs(), si);
}

TEST(IrsBufAlias, FirstPlaneOneOfRgbIsGreen)
{
    IgcSmartPointer<IrsBuf> const s = Store(4, 3);
    IgcSmartPointer<IrsBuf> const v = View(s.get(), Irs::BW, s->rdim(), IgcSymmetry::SymId, 1);
    IrsTAccessConst<IgcDtBit8Id> sa, va;
    sa.access(s.get(), s->rdim(), IgcXY(2, 1));
    va.access(v.get(), v->rdim(), IgcXY(2, 1));
    // The samples of a pixel lie side by side, one byte each, so skipping a plane moves the
    // pointer by one byte while the step between pixels stays the store's.
    EXPECT_EQ(va.ptr(), sa.ptr() + 1);
    IrsBufSolid g = IrsBufSolid();
    v->get(IgcUnitSquare(2, 1), g);
    EXPECT_EQ(g.c(0), Sample(2, 1, 1));
}

TEST(IrsBufAlias, OnePixelOperationsStayInsideTheView)
{
    IgcSmartPointer<IrsBuf> const s = Store(6, 5);
    IgcSmartPointer<IrsBuf> const v = View(s.get(), Irs::RGB, R(2, 1, 5, 4));
    ASSERT_EQ(v->dim(), IgcXY(3, 3));
    // (3, 0) and (-1, 0) of the view would be store pixels (5, 1) and (1, 1).
    for (IgcUnitSquare p : {IgcUnitSquare(3, 0), IgcUnitSquare(-1, 0), IgcUnitSquare(0, 3)}) {
        v->set(p, Raw(1, 2, 3));
        IrsBufSolid1 one = IrsBufSolid1();
        one.c() = 1;
        v->set(p, one, 0);
        // Red 9 occurs nowhere in this 6 pixel wide store and is not among the values written, so
        // finding it afterwards shows that get left its output alone outside the view.
        IrsBufSolid out = Raw(9, 9, 9);
        v->get(p, out);
        EXPECT_EQ(out.c(0), 9);
    }
    v->set(IgcUnitSquare(0, 0), Raw(1, 2, 3));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            IrsBufSolid w = IrsBufSolid();
            s->get(IgcUnitSquare(x, y), w);
            // View (0, 0) is store (2, 1), the one pixel that may differ. Blue is checked as well
            // as red because store (1, 1) already has red 1: there a stray write of (1, 2, 3)
            // would show in blue, which should be 111.
            bool const hit = x == 2 && y == 1;
            EXPECT_EQ(w.c(0), hit ? 1 : Sample(x, y, 0)) << x << "," << y;
            EXPECT_EQ(w.c(2), hit ? 3 : Sample(x, y, 2)) << x << "," << y;
        }
}

TEST(IrsBufAlias, FillsAndSetsChangeOnlyTheViewsComponents)
{
    // The last two numbers say which store components may change. An RGB view from plane 2 has
    // three components but just one of them, blue, exists in the store, so its count is 1 and the
    // rest of the colour must go nowhere.
    struct Case {
        char const* name;
        PT pt;
        int k;
        int first, count;  // the store components the view shows
    } const cases[] = {
        {"green of RGB", Irs::Matte, 1, 1, 1},
        {"red only", Irs::Matte, 0, 0, 1},
        {"green and blue", Irs::GenericTwo, 1, 1, 2},
        {"three from blue", Irs::RGB, 2, 2, 1},
        {"all", Irs::RGB, 0, 0, 3},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcSmartPointer<IrsBuf> const s = Store(5, 4);
        IgcSmartPointer<IrsBuf> const v = View(s.get(), c.pt, R(1, 1, 4, 3), IgcSymmetry::SymR2, c.k);
        // Wider than the view: cut to it.
        v->fill(R(-2, -2, 9, 9), Raw(201, 202, 203));
        v->set(IgcUnitSquare(0, 0), Raw(211, 212, 213));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                bool const inside = x >= 1 && x < 4 && y >= 1 && y < 3;
                // View (0,0) under the half turn is store (3, 2).
                bool const set = x == 3 && y == 2;
                IrsBufSolid w = IrsBufSolid();
                s->get(IgcUnitSquare(x, y), w);
                for (int j = 0; j < 3; ++j) {
                    bool const shown = j >= c.first && j < c.first + c.count;
                    // The colour is given in view components, so store component j takes value
                    // number j - k. For green and blue, k is 1: green becomes 201 and blue 202, or
                    // 211 and 212 at the pixel set afterwards. Samples of this store end at 134,
                    // so old and new values cannot be confused.
                    int const want = !inside || !shown ? Sample(x, y, j) : (set ? 211 : 201) + (j - c.k);
                    EXPECT_EQ(w.c(j), want) << x << "," << y << " comp " << j;
                }
            }
    }
}

// The override asks for separate alpha but supplies no store for it. The view then has a constant
// alpha of one, which reads as 255 in 8 bits, and nowhere to keep any other value.
TEST(IrsBufAlias, OverrideWithoutAlphaStoreReadsOneAndRefusesOtherWrites)
{
    IgcSmartPointer<IrsBuf> const s = Store(4, 3);
    IgcSmartPointer<IrsBuf> const v = View(s.get(), Irs::RGB, s->rdim(), IgcSymmetry::SymId, 0, true, nullptr);
    EXPECT_FALSE(v->alphaEnabled());
    EXPECT_FALSE(v->hasAlpha());
    EXPECT_EQ(v->alphaValueCase(), Irs::One);
    EXPECT_EQ(v->alphaPixelType(), Irs::Matte);
    EXPECT_TRUE(v->alphaBuf().isNull());
    IrsBufSolid1 a = IrsBufSolid1();
    v->alphaGet(IgcUnitSquare(1, 1), a);
    EXPECT_EQ(a.c(), 255);
    {
        IrsTAccessConst<IgcDtBit8Id> acc(false, true);
        acc.access(v.get(), v->rdim(), IgcXY(2, 2));
        // With zero increments one sample stands for every pixel, so a caller may step over the
        // whole view and stay on the same 255.
        EXPECT_EQ(acc.incs(), IgcXY(0, 0));
        EXPECT_EQ(acc[0], 255);
    }
    // Writing the one it reads changes nothing; anything else is refused.
    IrsBufSolid one = IrsBufSolid(), zero = IrsBufSolid();
    // The four component and the one component solids take different overloads, so both are tried
    // with one and with zero.
    one.setOne(Irs::Normal8);
    zero.setZero(Irs::Normal8);
    IrsBufSolid1 one1 = IrsBufSolid1(), zero1 = IrsBufSolid1();
    one1.setOne(Irs::Normal8);
    zero1.setZero(Irs::Normal8);
    EXPECT_EQ(Thrown([&] { v->alphaFill(v->rdim(), one); }), "");
    EXPECT_EQ(Thrown([&] { v->alphaSet(IgcUnitSquare(1, 1), one1); }), "");
    EXPECT_EQ(Thrown([&] { v->alphaSetOne(); }), "");
    EXPECT_EQ(Thrown([&] { v->alphaFill(v->rdim(), zero); }), Aliased);
    EXPECT_EQ(Thrown([&] { v->alphaFill(v->rdim(), zero1); }), Aliased);
    EXPECT_EQ(Thrown([&] { v->alphaSet(IgcUnitSquare(1, 1), zero1); }), Aliased);
    EXPECT_EQ(Thrown([&] { v->alphaSetZero(); }), Aliased);
    // Here the refusal comes when the access is opened, before the caller has a pointer it could
    // write through.
    EXPECT_EQ(Thrown([&] {
                  IrsTAccessR<IgcDtBit8Id> acc(true, true, true);
                  acc.access(v.get(), v->rdim(), IgcXY(0, 0));
              }),
              Aliased);
    EXPECT_EQ(Thrown([&] { v->mutateRasterizePlusAlpha(); }), Cant);
    // The shown store's alpha is untouched throughout.
    s->alphaGet(IgcUnitSquare(1, 1), a);
    // Still 255, so none of the refused zeros fell through to the store that supplies the colour.
    EXPECT_EQ(a.c(), 255);
}

TEST(IrsBufAlias, OverrideWithAlphaStoreWritesOnlyIt)
{
    IgcSmartPointer<IrsBuf> const s = Store(4, 3);
    IgcSmartPointer<IrsBuf> const m = Store(3, 2, Irs::Matte);
    // The alpha store is addressed in view coordinates: a 3x2 view.
    IgcSmartPointer<IrsBuf> const v = View(s.get(), Irs::RGB, R(1, 1, 4, 3), IgcSymmetry::SymId, 0, true, m.get());
    EXPECT_TRUE(v->alphaEnabled());
    EXPECT_EQ(v->alphaBuf().get(), m.get());
    EXPECT_EQ(v->alphaIncs(), m->incs());
    IrsBufSolid1 a = IrsBufSolid1();
    a.c() = 77;
    v->alphaSet(IgcUnitSquare(2, 1), a);
    IrsBufSolid1 back = IrsBufSolid1();
    v->alphaGet(IgcUnitSquare(2, 1), back);
    EXPECT_EQ(back.c(), 77);
    // Read directly as component 0, the value shows that the view's alpha lives in the matte's
    // ordinary samples.
    m->get(IgcUnitSquare(2, 1), back, 0);
    EXPECT_EQ(back.c(), 77);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            s->alphaGet(IgcUnitSquare(x, y), back);
            EXPECT_EQ(back.c(), 255);
        }
    // Its alpha access is the alpha store's colour plane.
    IrsTAccessConst<IgcDtBit8Id> va(false, true), ma;
    // One record asks the view for alpha, the other asks the matte for colour. Equal addresses at
    // the same position mean that no copy stands between them.
    va.access(v.get(), v->rdim(), IgcXY(2, 1));
    ma.access(m.get(), m->rdim(), IgcXY(2, 1));
    EXPECT_EQ(va.ptr(), ma.ptr());
}

TEST(IrsBufAlias, AlphaThroughAPartViewStaysInsideIt)
{
    IgcSmartPointer<IrsBuf> const s = Store(5, 4);
    IgcSmartPointer<IrsBuf> const v = View(s.get(), Irs::RGB, R(1, 1, 3, 3));
    // There is no override here, so the write goes to the store's own alpha. The view covers 4 of
    // 20 pixels, and a shortcut that marked the whole store's alpha as zero would show in the
    // other 16.
    v->alphaSetZero();
    IrsBufSolid1 a = IrsBufSolid1();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            s->alphaGet(IgcUnitSquare(x, y), a);
            bool const inside = x >= 1 && x < 3 && y >= 1 && y < 3;
            EXPECT_EQ(a.c(), inside ? 0 : 255) << x << "," << y;
        }
}

// The view is smaller than the store, turned, and has a colour space of its own. Size in bytes,
// cost, increments and contents are nevertheless the store's answers, while colour space and pixel
// type are the view's.
TEST(IrsBufAlias, ForwardedQueriesAndRefusedMutations)
{
    IgcSmartPointer<IrsBuf> const s = Store(4, 3);
    IgcSmartPointer<VccColorSpace> const cs(new VccColorSpace(Irs::CG_RGB, "view"));
    IgcSmartPointer<IrsBuf> const v =
        View(s.get(), Irs::RGB, R(0, 0, 3, 3), IgcSymmetry::SymR, 0, false, nullptr, cs);
    EXPECT_EQ(v->valueCase(), s->valueCase());
    EXPECT_EQ(v->hasContents(), s->hasContents());
    EXPECT_EQ(v->bufSize(), s->bufSize());
    EXPECT_EQ(v->byteCost(), s->byteCost());
    EXPECT_EQ(v->incs(), s->incs());
    EXPECT_EQ(v->colorSpace().get(), cs.get());
    EXPECT_TRUE(v->cmap().isNull());
    EXPECT_EQ(v->pixelTypeX(), Irs::RGB);
    // An empty string means that nothing was thrown: asking for premultiplied is accepted, while
    // asking for the opposite is refused.
    EXPECT_EQ(Thrown([&] { v->mutatePremul(true); }), "");
    EXPECT_EQ(Thrown([&] { v->mutatePremul(false); }), Cant);
    EXPECT_EQ(Thrown([&] { v->mutateIncs(IgcXY(3, 99)); }), Cant);
    EXPECT_EQ(Thrown([&] { v->mutateSymmetry(IgcSymmetry(IgcSymmetry::SymR)); }), Cant);
    EXPECT_EQ(Thrown([&] { v->mutatePun(IrsPixelType(Irs::RGBU)); }), Cant);
    EXPECT_EQ(Thrown([&] { v->mutateColorSpace(nullptr); }), Cant);
    // An RGB view fails on its type, with a message of its own rather than the general one for
    // mutations.
    EXPECT_EQ(Thrown([&] { v->mutateInvertMatte(); }), "Unsupported: Matte invert on non-matte");
    EXPECT_EQ(Thrown([&] { v->mutateRasterize(); }), "");
}

TEST(IrsBufAlias, RefusesAViewOfNothingOrBeforeThePixel)
{
    IgcSmartPointer<IrsBuf> const s = Store(4, 3);
    // Two separate faults: no store with plane 0, then a good store with plane -1. Each must be
    // refused when the view is made.
    for (IrsBuf* store : {static_cast<IrsBuf*>(nullptr), s.get()}) {
        bool logic = false;
        try {
            View(store, Irs::Matte, R(0, 0, 4, 3), IgcSymmetry::SymId, store ? -1 : 0);
        } catch (IgcException* e) {
            // The exception is thrown as a pointer to a counted object; the holder releases it
            // when the handler ends.
            IgcSmartPointerConst<IgcException> hold(e);
            logic = dynamic_cast<IgcEx_LogicError const*>(e) != nullptr;
        }
        EXPECT_TRUE(logic) << (store ? "negative first plane" : "no store");
    }
}

// A store that records which record each access and release names.
class RecordingStore : public IrsBuf {
public:
    // Eight by two pixels of three bytes, 48 in all with rows of 24, matching dim_ and incs_.
    // Position (6, 1) lies at byte 18 + 24 = 42.
    RecordingStore() : pt_(Irs::RGB), bytes_(3 * 8 * 2) {}

    // Guards the three members below, which the threads change through access_ and unaccess_. A
    // test that reads them while a thread may still be running has to hold it too.
    std::mutex mu;
    // Keyed by the address of the record, with the position of the access as a label, so that a
    // later release can be traced to the access it belongs to.
    std::map<IrsAccessBase_ const*, IgcXY> open;
    std::vector<IgcXY> released;
    int unknownReleases = 0;

private:
    IrsPixelType const& pixelType_() const override { return pt_; }
    IgcXY dim_() const override { return IgcXY(8, 2); }
    ValueCase valueCase_() const override { return Raster; }
    ValueCase alphaValueCase_() const override { return One; }
    IgcXY incs_() const override { return IgcXY(3, 24); }
    void access_(IrsAccessBase_* rec, IgcRect const&, IgcXY pos, void* out, IgcXY& incs) const override
    {
        // The virtual is const but has to keep a log. The cast is valid because the tests create
        // the store as a non-const object.
        auto* self = const_cast<RecordingStore*>(this);
        std::lock_guard<std::mutex> hold(self->mu);
        self->open[rec] = pos;
        *static_cast<IgcUChar**>(out) = self->bytes_.data() + 3 * pos.x + 24 * pos.y;
        incs = IgcXY(3, 24);
    }
    void unaccess_(IrsAccessBase_* rec) const override
    {
        auto* self = const_cast<RecordingStore*>(this);
        std::lock_guard<std::mutex> hold(self->mu);
        auto const it = self->open.find(rec);
        // Counted rather than thrown, so that a test can tell whether the view passed a foreign
        // record down or stopped it itself.
        if (it == self->open.end()) {
            ++self->unknownReleases;
            return;
        }
        // The position is copied out first, since erase invalidates the iterator.
        self->released.push_back(it->second);
        self->open.erase(it);
    }

    IrsPixelType pt_;
    std::vector<IgcUChar> bytes_;
};

TEST(IrsBufAlias, ThreadsReleasingInReverseOrderReleaseTheirOwnAccess)
{
    IgcSmartPointer<RecordingStore> const s(new RecordingStore);
    // RGBU differs from the store's RGB, which keeps the factory from handing back the store and
    // leaving the view's record keeping untested.
    IgcSmartPointer<IrsBuf> const v = View(s.get(), Irs::RGBU, s->rdim());
    ASSERT_TRUE(IsAlias(v));
    auto const within = std::chrono::seconds(20);

    // Each promise is fulfilled once: opened and done by the thread, release by the test. Together
    // they fix the interleaving without sleeps.
    struct Side {
        std::promise<void> opened, release, done;
    } a, b;
    auto run = [&](Side& side, IgcXY pos) {
        IrsTAccessConst<IgcDtBit8Id> acc;
        acc.access(v.get(), v->rdim(), pos);
        side.opened.set_value();
        // Bounded, so a thread that gets no signal still closes its access and ends after 20
        // seconds.
        side.release.get_future().wait_for(within);
        acc.unaccess();
        side.done.set_value();
    };
    std::thread ta(run, std::ref(a), IgcXY(1, 0));
    // The second thread starts when the first access is known to be open, which makes the order of
    // opening certain.
    ASSERT_EQ(a.opened.get_future().wait_for(within), std::future_status::ready);
    std::thread tb(run, std::ref(b), IgcXY(6, 1));
    ASSERT_EQ(b.opened.get_future().wait_for(within), std::future_status::ready);
    // The first opened is released first, from behind the newer record.
    a.release.set_value();
    EXPECT_EQ(a.done.get_future().wait_for(within), std::future_status::ready);
    ta.join();
    {
        // The lock is confined to this block. Held any longer, it would stop the second thread
        // inside unaccess_ and the wait for its done would time out.
        std::lock_guard<std::mutex> hold(s->mu);
        ASSERT_EQ(s->released.size(), 1u);
        // Releasing the newest record instead of the caller's own would log (6, 1) here.
        EXPECT_EQ(s->released[0], IgcXY(1, 0));
    }
    b.release.set_value();
    EXPECT_EQ(b.done.get_future().wait_for(within), std::future_status::ready);
    tb.join();
    std::lock_guard<std::mutex> hold(s->mu);
    ASSERT_EQ(s->released.size(), 2u);
    EXPECT_EQ(s->released[1], IgcXY(6, 1));
    EXPECT_TRUE(s->open.empty());
    EXPECT_EQ(s->unknownReleases, 0);
}

// A record that claims an access it never opened.
class ForgedRecord : public IrsAccessBase_ {
public:
    // Names the buffer directly, without going through access, so neither the view nor the store
    // has an entry for this record.
    explicit ForgedRecord(IrsBuf const* b) : IrsAccessBase_(false, false, false) { b_ = b; }
    void release() { ucc(); }
};

TEST(IrsBufAlias, ReleasingAnUnknownRecordIsALogicErrorAndLeavesTheStore)
{
    IgcSmartPointer<RecordingStore> const s(new RecordingStore);
    IgcSmartPointer<IrsBuf> const v = View(s.get(), Irs::RGBU, s->rdim());
    IrsTAccessConst<IgcDtBit8Id> real;
    // A genuine access stays open throughout, giving the view a record that it could wrongly
    // release in place of the forged one.
    real.access(v.get(), v->rdim(), IgcXY(2, 0));
    ForgedRecord forged(v.get());
    bool logic = false;
    try {
        forged.release();
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> hold(e);
        logic = dynamic_cast<IgcEx_LogicError const*>(e) != nullptr;
    }
    EXPECT_TRUE(logic);
    EXPECT_TRUE(s->released.empty());
    // Zero shows that the view stopped the record itself; had it been passed down, the store would
    // have counted it.
    EXPECT_EQ(s->unknownReleases, 0);
    EXPECT_EQ(s->open.size(), 1u);
    // The failed release must leave the view's records usable, so the genuine one still closes
    // normally.
    real.unaccess();
    EXPECT_TRUE(s->open.empty());
}

TEST(IrsBufAlias, AccessOfAnotherSampleWidthIsRefusedBeforeTheStore)
{
    IgcSmartPointer<RecordingStore> const s(new RecordingStore);
    // Making a 16 bit view over this 8 bit store is allowed; the mismatch is reported when samples
    // are accessed. The empty map below shows that the store was not asked, so nothing is left
    // open.
    IgcSmartPointer<IrsBuf> const v = View(s.get(), Irs::RGB16, s->rdim());
    EXPECT_EQ(Thrown([&] {
                  IrsTAccessConst<IgcDtBit16Id> acc;
                  acc.access(v.get(), v->rdim(), IgcXY(0, 0));
              }),
              Aliased);
    EXPECT_TRUE(s->open.empty());
}

}  // namespace

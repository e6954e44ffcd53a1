#include "IgcMath/IgcMat3x2.h"

#include "Igc/IgcException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>

namespace {

using Sym = IgcSymmetry;

std::string Text(IgcMat3x2 const& m)
{
    std::ostringstream os;
    os << m;
    return os.str();
}

// A homogeneous 3x3 product, row-vector convention: p acts first.
IgcMat3x2 RefProduct(IgcMat3x2 const& p, IgcMat3x2 const& q)
{
    double const A[3][3] = {{p.a, p.b, 0}, {p.c, p.d, 0}, {p.e, p.f, 1}};
    double const B[3][3] = {{q.a, q.b, 0}, {q.c, q.d, 0}, {q.e, q.f, 1}};
    double R[3][2] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 3; ++k)
                R[i][j] += A[i][k] * B[k][j];
    return {R[0][0], R[0][1], R[1][0], R[1][1], R[2][0], R[2][1]};
}

template <class E, class F>
bool Throws(F&& f)
{
    try {
        f();
    } catch (IgcException* e) {
        auto const held = IgcAdopt(e);
        return dynamic_cast<E const*>(held.get()) != nullptr;
    }
    return false;
}

IgcMat3x2 const Samples[] = {
    {},
    {2, 3, -1, 4, 5, -6},
    {0.5, -0.25, 1.5, 2, -3, 7},
    {0, 1, -1, 0, 10, 20},
    {-3, 0, 0, 0.125, 0, -2},
};

TEST(IgcMat3x2, DefaultIsIdentityAndPrintsAsSuch)
{
    IgcMat3x2 const m;
    EXPECT_TRUE(m.isIdentity());
    EXPECT_EQ(Text(m), "[1,0,0,1,0,0]");
    EXPECT_FALSE(IgcMat3x2(1, 0, 0, 1, 0, 1e-300).isIdentity());
    EXPECT_FALSE(IgcMat3x2(1, 1e-300, 0, 1, 0, 0).isIdentity());
}

TEST(IgcMat3x2, ProductAppliesTheLeftMatrixFirst)
{
    for (IgcMat3x2 const& p : Samples)
        for (IgcMat3x2 const& q : Samples) {
            SCOPED_TRACE(::testing::Message() << p << " * " << q);
            EXPECT_EQ(p * q, RefProduct(p, q));
            // These coefficients are exact in binary, so the point maps
            // compose exactly too.
            IgcFXY const pt(3, -7);
            EXPECT_EQ(pt * (p * q), (pt * p) * q);
        }
    IgcFXY const pt(2, 5);
    EXPECT_EQ(pt * IgcMat3x2(2, 3, -1, 4, 5, -6), IgcFXY(2 * 2 + 5 * -1 + 5, 2 * 3 + 5 * 4 - 6));
}

TEST(IgcMat3x2, InverseAndInverseTransforms)
{
    // Determinants that are powers of two keep every step exact.
    IgcMat3x2 const ms[] = {{2, 0, 0, 4, 6, -8}, {0, 1, -1, 0, 3, 5}, {1, 1, 0, 2, -1, 3}};
    for (IgcMat3x2 const& m : ms) {
        SCOPED_TRACE(::testing::Message() << m);
        EXPECT_TRUE((m * m.inverse()).isIdentity());
        EXPECT_TRUE((m.inverse() * m).isIdentity());
        IgcMat3x2 const k = 3.0 / m;
        IgcMat3x2 const inv = m.inverse();
        EXPECT_EQ(k, IgcMat3x2(3 * inv.a, 3 * inv.b, 3 * inv.c, 3 * inv.d, 3 * inv.e, 3 * inv.f));
        IgcFXY const p(5, -3);
        EXPECT_EQ((p * m) / m, p);
        EXPECT_EQ(p / m, p * inv);
        // A vector ignores the translation.
        IgcMat3x2 const lin(m.a, m.b, m.c, m.d, 0, 0);
        EXPECT_EQ(m.idxform(p * lin), p);
    }

    IgcMat3x2 const singular(1, 2, 2, 4, 5, 6);
    EXPECT_TRUE(singular.inverse().isIdentity());
    EXPECT_EQ(2.5 / singular, IgcMat3x2(2.5, 0, 0, 2.5, 0, 0));
    EXPECT_EQ(IgcFXY(1, 1) / singular, IgcFXY(0, 0));
    EXPECT_EQ(singular.idxform(IgcFXY(1, 1)), IgcFXY(0, 0));
}

TEST(IgcMat3x2, MatrixOnTheLeftDividesByTheTranslationWeight)
{
    IgcMat3x2 const m(1, 2, 3, 4, 1, 1);
    EXPECT_EQ(m * IgcFXY(1, 3), IgcFXY((1 + 6) / 4.0, (3 + 12) / 4.0));
    EXPECT_EQ(IgcMat3x2(1, 2, 3, 4, 1, -1) * IgcFXY(2, 2), IgcFXY(0, 0));
}

TEST(IgcMat3x2, SymmetryAboutACentre)
{
    IgcFXY const centre(3.5, -2);
    for (int s = 0; s < 8; ++s) {
        SCOPED_TRACE(s);
        Sym const sym(static_cast<Sym::SymState>(s));
        IgcMat3x2 const m(sym, centre);
        IgcMat3x2 const atOrigin(sym, IgcFXY(0, 0));
        EXPECT_EQ(centre * m, centre);
        IgcMat3x2 const expected = RefProduct(RefProduct(IgcMat3x2(1, 0, 0, 1, -3.5, 2), atOrigin),
                                              IgcMat3x2(1, 0, 0, 1, 3.5, -2));
        EXPECT_EQ(m, expected);
        EXPECT_EQ(IgcFXY(centre.x + 1, centre.y + 2) * m, IgcFXY(1, 2) * atOrigin + centre);
    }
    IgcMat3x2 const r(Sym::SymR, IgcFXY(0, 0));
    EXPECT_EQ(IgcFXY(1, 0) * r, IgcFXY(0, 1));
    EXPECT_EQ(IgcFXY(0, 1) * r, IgcFXY(-1, 0));
    // A state outside 0..7 has the identity as its linear part.
    EXPECT_TRUE(IgcMat3x2(Sym(static_cast<Sym::SymState>(8)), centre).isIdentity());
}

TEST(IgcMat3x2, SymmetryDetection)
{
    struct Case { IgcMat3x2 m; bool sym; int state; };
    Case const cases[] = {
        {{}, true, 0},
        {{0, -1, -1, 0, 0, 0}, true, 6},
        {{-1, 0, 0, 1, 0, 0}, true, 7},
        {{0, 1, -1, 0, 0, 0}, true, 1},
        {{1, 0, 0, 1, 2, 0}, false, 0},
        {{0.5, 0, 0, 2, 0, 0}, false, 0},
        {{1, 0, 0, 1, 0, -0.0}, true, 0},
        {{1, 1, 0, 1, 0, 0}, false, 0},
        {{0, 1, 1, 1e-300, 0, 0}, false, 0},
        {{std::nan(""), 0, 0, 1, 0, 0}, false, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.m);
        EXPECT_EQ(c.m.isSym(), c.sym);
        EXPECT_EQ(c.m.getSym().state(), c.state);
    }
}

TEST(IgcMat3x2, RotationsBeforeAndAfter)
{
    IgcMat3x2 const r1(Sym::SymR, IgcFXY(0, 0));
    EXPECT_EQ(IgcMat3x2().rot90(), r1);
    EXPECT_EQ(IgcMat3x2().prerot90(), r1);
    EXPECT_EQ(IgcMat3x2().rot180(), IgcMat3x2(Sym::SymR2, IgcFXY(0, 0)));
    EXPECT_EQ(IgcMat3x2().rot270(), IgcMat3x2(Sym::SymR3, IgcFXY(0, 0)));
    EXPECT_EQ(IgcMat3x2().prerot180(), IgcMat3x2(Sym::SymR2, IgcFXY(0, 0)));
    EXPECT_EQ(IgcMat3x2().prerot270(), IgcMat3x2(Sym::SymR3, IgcFXY(0, 0)));

    struct Turn { double cs, sn; };
    Turn const turns[] = {{0, 1}, {-1, 0}, {0.6, 0.8}, {0.5, -0.75}};
    for (IgcMat3x2 const& m : Samples)
        for (Turn t : turns) {
            SCOPED_TRACE(::testing::Message() << m << " cs " << t.cs << " sn " << t.sn);
            IgcMat3x2 const rot(t.cs, t.sn, -t.sn, t.cs, 0, 0);
            EXPECT_EQ(IgcMat3x2(m).rot_(t.cs, t.sn), RefProduct(m, rot));
            // prerot_ changes the linear part only.
            IgcMat3x2 expected = RefProduct(rot, IgcMat3x2(m.a, m.b, m.c, m.d, 0, 0));
            expected.e = m.e;
            expected.f = m.f;
            EXPECT_EQ(IgcMat3x2(m).prerot_(t.cs, t.sn), expected);
        }
    double const angle = 0.3;
    EXPECT_EQ(IgcMat3x2(Samples[1]).rot(angle), IgcMat3x2(Samples[1]).rot_(std::cos(angle), std::sin(angle)));
    EXPECT_EQ(IgcMat3x2(Samples[1]).prerot(angle),
              IgcMat3x2(Samples[1]).prerot_(std::cos(angle), std::sin(angle)));
}

TEST(IgcMat3x2, ScalingBeforeAndAfter)
{
    for (IgcMat3x2 const& m : Samples) {
        SCOPED_TRACE(::testing::Message() << m);
        IgcMat3x2 const s(3, 0, 0, -0.5, 0, 0);
        EXPECT_EQ(IgcMat3x2(m).prescale(3, -0.5), RefProduct(s, m));
        EXPECT_EQ(IgcMat3x2(m).scale(3, -0.5), RefProduct(m, s));
    }
}

TEST(IgcMat3x2, DecomposeWorkedValues)
{
    struct Case { IgcMat3x2 m; double skew; IgcFXY scale; double rot; IgcFXY trans; };
    Case const cases[] = {
        {{}, 0, {1, 1}, 0, {0, 0}},
        {{0, 0, 0, 2, 3, 4}, 0, {0, 2}, 0, {3, 4}},
        {{1, 0, 0, -1, 0, 0}, 0, {1, -1}, 0, {0, 0}},
        {{0, -2, 2, 0, 0, 0}, 0, {2, 2}, std::numbers::pi / 2, {0, 0}},
        {{2, 0, -2, 3, 0, 0}, std::atan(1.0), {2, 3}, 0, {0, 0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.m);
        double skew = 99;
        double rot = 99;
        IgcFXY scale(99, 99);
        IgcFXY trans(99, 99);
        c.m.decompose(skew, scale, rot, trans);
        EXPECT_EQ(skew, c.skew);
        EXPECT_EQ(scale, c.scale);
        EXPECT_EQ(rot, c.rot);
        EXPECT_EQ(trans, c.trans);
    }
}

TEST(IgcMat3x2, ComposeThenDecomposeReturnsTheParts)
{
    struct Case { double skew; IgcFXY scale; double rot; IgcFXY trans; };
    Case const cases[] = {
        {0.25, {2, 3}, 0.5, {1, -1}},
        {-0.7, {0.5, -4}, -2.5, {0, 0}},
        {0, {1, 1}, 3.0, {7, 8}},
        {1.2, {10, 0.1}, -0.1, {-3, 2}},
    };
    double const tol = 1e-12;
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "skew " << c.skew << " rot " << c.rot);
        IgcMat3x2 m;
        m.compose(c.skew, c.scale, c.rot, c.trans);
        double skew = 0;
        double rot = 0;
        IgcFXY scale;
        IgcFXY trans;
        m.decompose(skew, scale, rot, trans);
        EXPECT_NEAR(skew, c.skew, tol);
        EXPECT_NEAR(scale.x, c.scale.x, tol);
        EXPECT_NEAR(scale.y, c.scale.y, tol);
        EXPECT_NEAR(rot, c.rot, tol);
        EXPECT_EQ(trans, c.trans);
        EXPECT_TRUE(m.isSkewRot());
    }
    EXPECT_FALSE(IgcMat3x2().isSkewRot());
    EXPECT_FALSE(IgcMat3x2(2, 0, 0, -3, 5, 6).isSkewRot());
    EXPECT_TRUE(IgcMat3x2(1, 0, 0.5, 1, 0, 0).isSkewRot());
}

TEST(IgcMat3x2, SnapToIntRoundsAllOrNothing)
{
    double const q = std::numbers::pi / 2;
    IgcMat3x2 m(std::cos(q), std::sin(q), -std::sin(q), std::cos(q), 0, 0);
    ASSERT_NE(m.a, 0.0);
    m.snapToInt(1e-9);
    EXPECT_EQ(m, IgcMat3x2(0, 1, -1, 0, 0, 0));

    // A quarter turn made with rot becomes the exact symmetry matrix.
    IgcMat3x2 turned;
    turned.rot(q).snapToInt(1e-9);
    EXPECT_TRUE(turned.isSym());
    EXPECT_EQ(turned.getSym().state(), Sym::SymR);

    struct Case { IgcMat3x2 in; double tol; IgcMat3x2 out; };
    Case const cases[] = {
        {{1.05, 0, 0, 1, 0.5, 0}, 0.1, {1.05, 0, 0, 1, 0.5, 0}},
        {{1.05, 0, 0, 1, 0.5, 0}, 0.5, {1, 0, 0, 1, 0, 0}},
        {{2.5, -2.5, -0.5, 0.5, 3, -3}, 0.5, {2, -3, -1, 0, 3, -3}},
        {{0.9999, -3.0001, 0, 1, 7, 8}, 1e-3, {1, -3, 0, 1, 7, 8}},
        {{0.9999, -3.0001, 0, 1, 7, 8}, 1e-5, {0.9999, -3.0001, 0, 1, 7, 8}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.in << " tol " << c.tol);
        EXPECT_EQ(IgcMat3x2(c.in).snapToInt(c.tol), c.out);
    }

    // A coefficient that is not a number does not block the others.
    IgcMat3x2 n(1.0001, std::nan(""), 0, 1, 0, 0);
    n.snapToInt(1e-3);
    EXPECT_EQ(n.a, 1.0);
    EXPECT_TRUE(std::isnan(n.b));
}

TEST(IgcMat3x2, Pow2Factor)
{
    struct Case { IgcMat3x2 m; double target; int32_t n; };
    Case const cases[] = {
        {{}, 1, 0},
        {{4, 0, 0, 4, 0, 0}, 1, -2},
        {{4, 0, 0, 4, 100, 100}, 1, -2},  // translation plays no part
        {{}, 3, 2},
        {{}, 0.25, -2},
        {{0, 0, 0, 0, 5, 5}, 1, 0},
        {{1, 0, 0, 0, 0, 0}, 1, 1},       // diagonals of length sqrt(1/2)
        {{1, 0, 1, 1, 0, 0}, 1, 0},       // long diagonal sqrt(5/2)
        {{1, 0, 1, 1, 0, 0}, 4, 2},
        {{1, 0, -1, 1, 0, 0}, 4, 2},      // the other diagonal is the long one
        {{0, 1, -1, 0, 0, 0}, 1, 0},
        {{2, 0, 0, 2, 0, 0}, 1, -1},
        {{0.5, 0, 0, -0.5, 0, 0}, 1, 1},
        {{3, 0, 0, 3, 0, 0}, 3, 0},
        {{}, 1024, 10},
        {{1e-200, 0, 0, 1e-200, 0, 0}, 1, 665},  // no underflow to length 0
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.m << " target " << c.target);
        EXPECT_EQ(c.m.getPow2Factor(c.target), IgcPow2().n(c.n));
    }
    // Exponents that no integer holds.
    double const nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(Throws<IgcEx_Overflow>([&] { IgcMat3x2().getPow2Factor(nan); }));
    EXPECT_TRUE(Throws<IgcEx_Overflow>([&] { IgcMat3x2(nan, 0, 0, 1, 0, 0).getPow2Factor(1); }));
    EXPECT_TRUE(Throws<IgcEx_Overflow>([&] { IgcMat3x2(1e-300, 0, 0, 1e-300, 0, 0).getPow2Factor(1e300); }));
    EXPECT_TRUE(Throws<IgcEx_Overflow>([&] { IgcMat3x2().getPow2Factor(0); }));
}

TEST(IgcMat3x2, XformBounds)
{
    IgcMat3x2 const m(1, 1, -1, 1, 0, 0);  // (x, y) -> (x - y, x + y)
    EXPECT_EQ(IgcXformBounds(0, nullptr, m), IgcFRect());
    IgcFXY one(1, 2);
    EXPECT_EQ(IgcXformBounds(-1, &one, m), IgcFRect());

    // All four corners count, not just the two given ones.
    IgcFRect const expected(IgcFXY(-1, 0), IgcFXY(2, 3));
    EXPECT_EQ(IgcXformBounds(IgcFRect(IgcFXY(0, 0), IgcFXY(2, 1)), m), expected);
    EXPECT_EQ(IgcXformBounds(IgcFRect::FromCorners(IgcFXY(2, 1), IgcFXY(0, 0)), m), expected);
    IgcMat3x2 const r90 = IgcMat3x2().rot90();
    EXPECT_EQ(IgcXformBounds(IgcFRect(IgcFXY(0, 0), IgcFXY(2, 1)), r90), IgcFRect(IgcFXY(-1, 0), IgcFXY(0, 2)));

    IgcFXY pts[] = {{3, 1}, {-2, 4}, {5, 5}, {0, -6}, {1, 1}};
    int const n = 5;
    for (int k = 1; k <= n; ++k) {
        SCOPED_TRACE(k);
        IgcFXY lo = pts[0] * m;
        IgcFXY hi = lo;
        for (int i = 1; i < k; ++i) {
            IgcFXY const q = pts[i] * m;
            lo = IgcFXY(std::fmin(lo.x, q.x), std::fmin(lo.y, q.y));
            hi = IgcFXY(std::fmax(hi.x, q.x), std::fmax(hi.y, q.y));
        }
        EXPECT_EQ(IgcXformBounds(k, pts, m), IgcFRect::FromCorners(lo, hi));
    }
    EXPECT_TRUE(Throws<IgcEx_LogicError>([&] { IgcXformBounds(2, nullptr, m); }));
}

TEST(IgcMat3x2, TextRoundTripAndBlanks)
{
    IgcMat3x2 const m(0.1, -2.5, 1e-300, 3, -0.0, 12345.678);
    std::ostringstream os;
    os << std::setprecision(17) << m;
    IgcMat3x2 back(9, 9, 9, 9, 9, 9);
    std::istringstream is(os.str());
    is >> back;
    EXPECT_FALSE(is.fail());
    EXPECT_EQ(back, m);
    EXPECT_TRUE(std::signbit(back.e));

    std::istringstream blanks(" [ 1, 2 ,3,\t4,\n5 , 6 ] rest");
    blanks >> back;
    EXPECT_FALSE(blanks.fail());
    EXPECT_EQ(back, IgcMat3x2(1, 2, 3, 4, 5, 6));
    std::string rest;
    blanks >> rest;
    EXPECT_EQ(rest, "rest");
}

TEST(IgcMat3x2, MalformedTextFailsAndLeavesTheMatrix)
{
    char const* const texts[] = {
        "(1,0,0,1,0,0)", "[1,0,0,1,0,0", "[1,0,0,1,0]", "[1;0,0,1,0,0]", "[1,x,0,1,0,0]",
        "[1,0,0,1,0,0,7]", "", "[", "1,0,0,1,0,0]",
    };
    IgcMat3x2 const before(2, 3, 4, 5, 6, 7);
    for (char const* t : texts) {
        SCOPED_TRACE(t);
        IgcMat3x2 m = before;
        std::istringstream is(t);
        is >> m;
        EXPECT_TRUE(is.fail());
        EXPECT_EQ(m, before);
    }
}

TEST(IgcMat3x2, DumpIsPrefixTextAndLineEnd)
{
    IgcDumpPrefix const prefix("mat", 2, "T");
    std::ostringstream expected;
    expected << prefix << "[2,0,0,2,1,-1]\n";
    std::ostringstream os;
    IgcDump(IgcMat3x2(2, 0, 0, 2, 1, -1), os, 1, prefix);
    EXPECT_EQ(os.str(), expected.str());
}

}  // namespace

/*
 * Checks the eight-state symmetry type against point maps and matrix products worked out in the
 * test itself. State makes a symmetry from a plain int, Map gives the reference image of a point,
 * and RefProduct gives the reference composition. The tests run through the eight states, or the
 * 64 pairs of them, and compare names, matrices, actions and inverses with these references.
 * Numbers outside 0 to 7 are passed in as well, to fix what happens to them.
 */
#include "IgcMath/IgcSymmetry.h"

#include "IgcMath/IgcMat3x2.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using Sym = IgcSymmetry;

std::string Text(IgcSymmetry s)
{
    std::ostringstream os;
    os << s;
    return os.str();
}

// The cast lets loops count states as ints and lets tests create states outside the valid range.
Sym State(int s) { return Sym(static_cast<Sym::SymState>(s)); }

// The point maps of the eight states, written from their definitions and
// independent of the engine's tables.
IgcFXY Map(int s, IgcFXY p)
{
    double const x = p.x;
    double const y = p.y;
    switch (s) {
    case 0: return {x, y};
    case 1: return {-y, x};
    case 2: return {-x, -y};
    case 3: return {y, -x};
    case 4: return {y, x};
    case 5: return {x, -y};
    case 6: return {-y, -x};
    case 7: return {-x, y};
    }
    // Reached only for a number outside 0 to 7, which then fails the test instead of passing as
    // some valid map.
    ADD_FAILURE() << "no state " << s;
    return {};
}

// A homogeneous 3x3 product of two affine matrices, row-vector convention.
IgcMat3x2 RefProduct(IgcMat3x2 const& p, IgcMat3x2 const& q)
{
    double const A[3][3] = {{p.a, p.b, 0}, {p.c, p.d, 0}, {p.e, p.f, 1}};
    double const B[3][3] = {{q.a, q.b, 0}, {q.c, q.d, 0}, {q.e, q.f, 1}};
    // The zero start is needed because the loops add into R. The third column is left out, as it
    // stays 0, 0, 1 for affine matrices.
    double R[3][2] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 3; ++k)
                R[i][j] += A[i][k] * B[k][j];
    return {R[0][0], R[0][1], R[1][0], R[1][1], R[2][0], R[2][1]};
}

// The two unit points determine a linear map. The point (3, -5) has a different image under each
// of the eight states, so it alone tells them apart.
IgcFXY const Probes[] = {{1, 0}, {0, 1}, {3, -5}};

TEST(IgcSymmetry, DefaultNamesAndCornerLetters)
{
    EXPECT_EQ(Text(Sym()), "abcd (Id)");
    char const* const names[8] = {"abcd (Id)", "dabc (r)", "cdab (r^2)", "bcda (r^3)",
                                  "adcb (f)",  "badc (fr)", "cbad (fr^2)", "dcba (fr^3)"};
    // Corners of a square about the origin, y growing downward: a top-left,
    // b bottom-left, c bottom-right, d top-right.
    IgcFXY const corners[4] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    for (int s = 0; s < 8; ++s) {
        SCOPED_TRACE(s);
        std::string const name = Text(State(s));
        EXPECT_EQ(name, names[s]);
        ASSERT_GE(name.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            // Letter i of the name is the corner that corner i moves to. Under state 1, a at (-1,
            // -1) goes to (1, -1), which is d, so the name starts with d.
            IgcFXY const to = Map(s, corners[i]);
            int j = 0;
            // Without a match j ends at 4, where the literal holds its terminating zero, so the
            // comparison fails without reading past the end.
            while (j < 4 && !(corners[j] == to))
                ++j;
            EXPECT_EQ(name[i], "abcd"[j]) << "corner " << "abcd"[i];
        }
    }
    EXPECT_EQ(Text(State(8)), "");
    EXPECT_EQ(Text(State(-1)), "");
}

TEST(IgcSymmetry, MatrixOfEachStateMatchesItsPointMap)
{
    for (int s = 0; s < 8; ++s) {
        SCOPED_TRACE(s);
        IgcMat3x2 const m(State(s), IgcFXY(0, 0));
        EXPECT_TRUE(m.isSym());
        EXPECT_EQ(m.getSym().state(), s);
        for (IgcFXY p : Probes)
            EXPECT_EQ(p * m, Map(s, p)) << p;
    }
}

TEST(IgcSymmetry, ApplyComposesAsTheMatrixProduct)
{
    for (int s = 0; s < 8; ++s) {
        for (int o = 0; o < 8; ++o) {
            SCOPED_TRACE(::testing::Message() << "s " << s << " o " << o);
            Sym r = State(s);
            // The argument acts first and the old state second. With s = 1 and o = 4, (x, y) goes
            // to (y, x) and then to (-x, y), which is state 7. The other order would give state 5.
            r.apply(State(o));
            // The range is asserted first because Map has no answer for a state outside it.
            ASSERT_GE(r.state(), 0);
            ASSERT_LT(r.state(), 8);
            // M(o) * M(s): o acts first.
            IgcMat3x2 const expected =
                RefProduct(IgcMat3x2(State(o), IgcFXY(0, 0)), IgcMat3x2(State(s), IgcFXY(0, 0)));
            EXPECT_EQ(IgcMat3x2(r, IgcFXY(0, 0)), expected);
            for (IgcFXY p : Probes)
                EXPECT_EQ(Map(r.state(), p), Map(s, Map(o, p))) << p;
        }
    }
}

TEST(IgcSymmetry, ActionTable)
{
    // Rows are the starting state and columns the actions 1 to 5. From state 0 action 1 leads to 7
    // and action 4 to 1, while action 5 leaves every state as it was.
    int const table[8][5] = {
        {7, 5, 4, 1, 0}, {6, 4, 7, 2, 1}, {5, 7, 6, 3, 2}, {4, 6, 5, 0, 3},
        {3, 1, 0, 5, 4}, {2, 0, 3, 6, 5}, {1, 3, 2, 7, 6}, {0, 2, 1, 4, 7},
    };
    for (int s = 0; s < 8; ++s) {
        Sym none = State(s);
        none.doAction_(Sym::ActNone);
        EXPECT_EQ(none.state(), s);
        for (int act = 1; act <= 5; ++act) {
            SCOPED_TRACE(::testing::Message() << "s " << s << " act " << act);
            Sym r = State(s);
            r.doAction_(static_cast<Sym::SymAction>(act));
            EXPECT_EQ(r.state(), table[s][act - 1]);
        }
    }
}

TEST(IgcSymmetry, RepeatedActionsReturnAndFlipsFromIdentity)
{
    for (int s = 0; s < 8; ++s) {
        SCOPED_TRACE(s);
        Sym r = State(s);
        for (int i = 0; i < 4; ++i)
            r.doAction_(Sym::ActRotate);
        EXPECT_EQ(r.state(), s);
        // The flip has to change the state and then undo itself, so an action that does nothing
        // would fail here.
        r.doAction_(Sym::ActFlipH);
        EXPECT_NE(r.state(), s);
        r.doAction_(Sym::ActFlipH);
        EXPECT_EQ(r.state(), s);
    }

    Sym h;
    h.doAction_(Sym::ActFlipH);
    EXPECT_EQ(Text(h), "dcba (fr^3)");
    EXPECT_EQ(Map(h.state(), {2, 3}), IgcFXY(-2, 3));
    Sym v;
    v.doAction_(Sym::ActFlipV);
    EXPECT_EQ(Text(v), "badc (fr)");
    EXPECT_EQ(Map(v.state(), {2, 3}), IgcFXY(2, -3));
    // h already holds the horizontal flip, state 7. Adding the vertical one negates both
    // coordinates, which is the half turn, state 2.
    h.doAction_(Sym::ActFlipV);
    EXPECT_EQ(Text(h), "cdab (r^2)");
}

TEST(IgcSymmetry, Inverse)
{
    for (int s = 0; s < 8; ++s) {
        SCOPED_TRACE(s);
        Sym const x = State(s);
        Sym r = x;
        // The inverse is applied on both sides, because composition depends on order and one side
        // alone would prove less.
        r.apply(x.inverse());
        EXPECT_EQ(r.state(), Sym::SymId);
        r = x.inverse();
        r.apply(x);
        EXPECT_EQ(r.state(), Sym::SymId);
        Sym y = x;
        y.invert();
        EXPECT_EQ(y.state(), x.inverse().state());
    }
    EXPECT_EQ(State(Sym::SymR).inverse().state(), Sym::SymR3);
    // The inverse of an invalid state is the identity, unlike apply and doAction_, which leave an
    // invalid state as it is.
    EXPECT_EQ(State(9).inverse().state(), Sym::SymId);
}

TEST(IgcSymmetry, OutOfRangeStatesAndActionsChangeNothing)
{
    // An invalid state stays as it is: neither apply nor an action brings it back into range.
    for (int bad : {8, -1, 1000}) {
        SCOPED_TRACE(bad);
        Sym r = State(bad);
        r.apply(Sym::SymR);
        EXPECT_EQ(r.state(), bad);
        r.doAction_(Sym::ActFlipH);
        EXPECT_EQ(r.state(), bad);

        // An out-of-range state to apply is ignored too.
        Sym g = State(Sym::SymR);
        g.apply(static_cast<Sym::SymState>(bad));
        EXPECT_EQ(g.state(), Sym::SymR);
    }
    // The action table ends at 5, so 6 is the first number past it.
    for (int act : {6, -1, 99}) {
        SCOPED_TRACE(act);
        Sym r = State(Sym::SymF);
        r.doAction_(static_cast<Sym::SymAction>(act));
        EXPECT_EQ(r.state(), Sym::SymF);
    }
}

}  // namespace

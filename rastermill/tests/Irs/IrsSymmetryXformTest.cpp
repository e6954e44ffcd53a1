/*
 * Checks that IrsSymmetryXform carries an integer rect through a matrix made of one of eight
 * symmetry states plus a translation. SymMatrix builds the matrices, while MapPoint spells out the
 * same eight maps by hand, so the expected rects do not depend on the matrix code. Fixed examples
 * come first, then the eight states against three rects, then rounding and overflow.
 */
#include "Irs/IrsSymmetryXform.h"

#include "Igc/IgcException.h"
#include "IgcMath/IgcSymmetry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

// The translation is added to e and f after the matrix is built, so it shifts the already turned
// point and is not itself turned.
IgcMat3x2 SymMatrix(IgcSymmetry::SymState s, double tx = 0, double ty = 0)
{
    IgcMat3x2 m(IgcSymmetry(s), IgcFXY(0, 0));
    m.e += tx;
    m.f += ty;
    return m;
}

TEST(IrsSymmetryXform, WorkedValues)
{
    // The sides differ, so a turn that failed to swap the axes would show. For SymR3, y spans 0 to
    // 20 and becomes x, and -x spans -10 to 0 and becomes y.
    IgcRect const r(IgcXY(0, 0), IgcXY(10, 20));
    // (x, y) -> (y, -x)
    EXPECT_EQ(IrsSymmetryXform(r, SymMatrix(IgcSymmetry::SymR3)), IgcRect(IgcXY(0, -10), IgcXY(20, 0)));
    EXPECT_EQ(IrsSymmetryXform(r, IgcMat3x2()), r);
    // A horizontal flip moves the columns [0, 10) to [-10, 0).
    EXPECT_EQ(IrsSymmetryXform(r, SymMatrix(IgcSymmetry::SymFR3)), IgcRect(IgcXY(-10, 0), IgcXY(0, 20)));
}

// The point maps of the eight states, written out independently of the matrix.
IgcXY MapPoint(int s, IgcXY p)
{
    int32_t const x = p.x, y = p.y;
    switch (s) {
    case 0: return {x, y};
    case 1: return {-y, x};
    case 2: return {-x, -y};
    case 3: return {y, -x};
    case 4: return {y, x};
    case 5: return {x, -y};
    case 6: return {-y, -x};
    default: return {-x, y};
    }
}

TEST(IrsSymmetryXform, AllEightMatchCornerMapping)
{
    struct Case {
        IgcRect r;
        IgcXY t;
    };
    Case const cases[] = {
        {IgcRect(IgcXY(0, 0), IgcXY(10, 20)), IgcXY(0, 0)},
        {IgcRect(IgcXY(-3, 5), IgcXY(7, 6)), IgcXY(100, -40)},
        {IgcRect(IgcXY(4, 4), IgcXY(4, 9)), IgcXY(-1, 2)},  // empty along x
    };
    for (Case const& c : cases) {
        // State 1 on the second case: -y spans -6 to -5 and x spans -3 to 7, so adding (100, -40)
        // gives the corners (94, -43) and (95, -33).
        for (int s = 0; s < 8; ++s) {
            SCOPED_TRACE(testing::Message() << "state " << s << " rect " << c.r);
            IgcXY const corners[] = {c.r.mn(), c.r.mx(), IgcXY(c.r.mn().x, c.r.mx().y), IgcXY(c.r.mx().x, c.r.mn().y)};
            IgcXY lo = MapPoint(s, corners[0]) + c.t, hi = lo;
            for (IgcXY const& p : corners) {
                IgcXY const q = MapPoint(s, p) + c.t;
                lo = IgcXY(std::min(lo.x, q.x), std::min(lo.y, q.y));
                hi = IgcXY(std::max(hi.x, q.x), std::max(hi.y, q.y));
            }
            IgcRect const got = IrsSymmetryXform(c.r, SymMatrix(IgcSymmetry::SymState(s), c.t.x, c.t.y));
            EXPECT_EQ(got, IgcRect::FromCorners(lo, hi));
            EXPECT_EQ(got.width() * got.height(), c.r.width() * c.r.height());
        }
    }
}

TEST(IrsSymmetryXform, AbsorbsFloatingErrorAndRefusesOverflow)
{
    // Rounding bounds outward would fail here: the upper x bound is 3.0000000001, whose ceiling is
    // 4, while 3 is wanted.
    IgcMat3x2 m = SymMatrix(IgcSymmetry::SymR, 3.0000000001, -2.9999999999);
    EXPECT_EQ(IrsSymmetryXform(IgcRect(IgcXY(0, 0), IgcXY(2, 5)), m), IgcRect(IgcXY(-2, -3), IgcXY(3, -1)));

    // A translation that carries a bound past 32 bits overflows rather than wraps.
    IgcMat3x2 const far = SymMatrix(IgcSymmetry::SymId, 2147483647.0, 0);
    // The lower x bound, 2147483647, still fits in 32 bits; the upper one, 2147483657, does not.
    try {
        IrsSymmetryXform(IgcRect(IgcXY(0, 0), IgcXY(10, 10)), far);
        ADD_FAILURE() << "no exception";
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> hold(e);
        EXPECT_NE(dynamic_cast<IgcEx_Overflow const*>(e), nullptr);
    }
}

}  // namespace

// Rectangle areas against a pixel reference: random set operations and
// transforms, each result canonical and read back as the pixels it holds.

#include "IgcRectAreaTestKit.h"

namespace {

using namespace IgcRectAreaTest;

// ---- Property test against a pixel reference --------------------------------------------------

TEST(IgcRectArea, AgreesWithAPixelReference)
{
    std::mt19937 rng(20240613);
    std::uniform_int_distribution<int> c(0, 20);
    // A length of 0 gives rectangles without pixels, and a count of 0 below gives an empty area,
    // so the empty operands are tested too.
    std::uniform_int_distribution<int> len(0, 8);
    std::uniform_int_distribution<int> count(0, 5);
    auto randomRect = [&] {
        int const x = c(rng), y = c(rng);
        return R(x, y, x + len(rng), y + len(rng));
    };
    // Each rectangle goes into the area and into the pixel set alike, so the two describe the same
    // shape. The set passed in must start empty.
    auto randomArea = [&](Pixels& p) {
        IgcRectArea a;
        for (int i = count(rng); i > 0; --i) {
            IgcRect const r = randomRect();
            a |= r;
            Paint(p, r);
        }
        return a;
    };
    for (int round = 0; round < 400; ++round) {
        Pixels pa, pb;
        IgcRectArea const a = randomArea(pa);
        IgcRectArea const b = randomArea(pb);
        SCOPED_TRACE("round " + std::to_string(round) + "\n" + Text(a) + Text(b));
        ExpectReaders(a, pa);
        ExpectCanonical(a);

        // The union starts as a copy of pa. One pass over pa then fills the other two: a pixel
        // also in pb goes to the intersection i, the rest to the difference d.
        Pixels u = pa, i, d;
        u.insert(pb.begin(), pb.end());
        for (auto const& q : pa)
            (pb.count(q) ? i : d).insert(q);
        // Touching counts diagonal neighbours and shared pixels: pixels (1,1) and (2,2) are near,
        // (1,1) and (3,1) are not. If either set is empty, near stays false.
        bool near = false;
        for (auto const& [x, y] : pb)
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = pa.count({x + dx, y + dy}) != 0;
        // std::includes needs both ranges sorted, so Pixels has to iterate in order. An empty pb
        // is a subset of every pa.
        bool const subset = std::includes(pa.begin(), pa.end(), pb.begin(), pb.end());

        // The operators change their left side in place, so x is set back to a before each one.
        IgcRectArea x = a;
        x |= b;
        ExpectReaders(x, u);
        ExpectCanonical(x);
        x = a;
        x &= b;
        ExpectReaders(x, i);
        ExpectCanonical(x);
        x = a;
        x -= b;
        ExpectReaders(x, d);
        ExpectCanonical(x);
        EXPECT_EQ(a.includes(b), subset);
        EXPECT_EQ(a.overlaps(b), !i.empty());
        EXPECT_EQ(a.touches(b), near);
        // Equality must follow the pixels covered, however the rectangles that built each area
        // were cut or ordered.
        EXPECT_EQ(a == b, pa == pb);

        // Rectangle operands.
        IgcRect const r = randomRect();
        Pixels pr;
        Paint(pr, r);
        Pixels ru = pa, ri, rd;
        ru.insert(pr.begin(), pr.end());
        for (auto const& q : pa)
            (pr.count(q) ? ri : rd).insert(q);
        SCOPED_TRACE("rect " + Text(r));
        x = a;
        x |= r;
        ExpectReaders(x, ru);
        ExpectCanonical(x);
        x = a;
        x &= r;
        ExpectReaders(x, ri);
        ExpectCanonical(x);
        x = a;
        x -= r;
        ExpectReaders(x, rd);
        ExpectCanonical(x);
        // A rectangle without pixels must be included in every area and overlap none.
        EXPECT_EQ(a.includes(r), std::includes(pa.begin(), pa.end(), pr.begin(), pr.end()));
        EXPECT_EQ(a.overlaps(r), !ri.empty());
    }
}

TEST(IgcRectArea, TransformsAgreeWithAPixelReference)
{
    // Each rectangle of the canonical input maps as its strip's interval and
    // rows do; the result holds the union of the images.
    auto outward = [](int a, int b, double f) {
        // A negative factor swaps the ends, so they are sorted before rounding outward: 1 to 4
        // times -0.7 gives -0.7 and -2.8, hence -3 to 0.
        double const p = a * f, q = b * f;
        return std::pair(int(std::floor(std::min(p, q))), int(std::ceil(std::max(p, q))));
    };
    // Each operation is paired with the image it gives a single rectangle. Where canonical is
    // false, only the pixels and the equality with a rebuilt area are checked. Outward rounding
    // can make neighbours overlap: rows 0 to 1 and 1 to 2 times 1.5 become 0 to 2 and 1 to 3.
    struct Op {
        char const* what;
        std::function<void(IgcRectArea&)> apply;
        std::function<IgcRect(IgcRect)> image;
        bool canonical;
    };
    auto byReal = [&](double fx, double fy) {
        // The factors are captured by copy because the returned function outlives the call that
        // made it.
        return [=](IgcRect r) {
            auto const [x0, x1] = outward(r.mn().x, r.mx().x, fx);
            auto const [y0, y1] = outward(r.mn().y, r.mx().y, fy);
            return R(x0, y0, x1, y1);
        };
    };
    auto byInt = [](int k) {
        // Unlike byReal, this does not sort the ends: with k = -2, 1 and 4 become -2 and -8, so
        // the corners reach the IgcRect constructor in descending order.
        return [=](IgcRect r) { return IgcRect(IgcXY(r.mn().x * k, r.mn().y * k), IgcXY(r.mx().x * k, r.mx().y * k)); };
    };
    // Testing the low bit works for negative values too: -3 goes down to -4 or up to -2, whereas
    // -3 % 2 is -1, not 1.
    auto even = [](int v, bool up) { return (v & 1) == 0 ? v : up ? v + 1 : v - 1; };
    Op const ops[] = {
        {"+= (-3, 7)", [](IgcRectArea& a) { a += IgcXY(-3, 7); },
         [](IgcRect r) { return R(r.mn().x - 3, r.mn().y + 7, r.mx().x - 3, r.mx().y + 7); }, true},
        {"*= 3", [](IgcRectArea& a) { a *= 3; }, byInt(3), true},
        {"*= -2", [](IgcRectArea& a) { a *= -2; }, byInt(-2), true},
        {"*= 0.5", [](IgcRectArea& a) { a *= 0.5; }, byReal(0.5, 0.5), true},
        {"*= 0.3", [](IgcRectArea& a) { a *= 0.3; }, byReal(0.3, 0.3), true},
        {"*= -0.7", [](IgcRectArea& a) { a *= -0.7; }, byReal(-0.7, -0.7), true},
        {"*= 2.0", [](IgcRectArea& a) { a *= 2.0; }, byReal(2.0, 2.0), true},
        {"*= 1.5", [](IgcRectArea& a) { a *= 1.5; }, byReal(1.5, 1.5), false},
        {"*= 2.25", [](IgcRectArea& a) { a *= 2.25; }, byReal(2.25, 2.25), false},
        {"scaleInv (2, 3)", [](IgcRectArea& a) { a.scaleInv(IgcXY(2, 3)); }, byReal(1.0 / 2, 1.0 / 3), true},
        {"scaleInv (-2, 1)", [](IgcRectArea& a) { a.scaleInv(IgcXY(-2, 1)); }, byReal(-0.5, 1.0), true},
        {"makeEven", [](IgcRectArea& a) { a.makeEven(); },
         [&](IgcRect r) {
             return R(even(r.mn().x, false), even(r.mn().y, false), even(r.mx().x, true), even(r.mx().y, true));
         },
         true},
    };
    std::mt19937 rng(99);
    // Negative coordinates matter here, as rounding toward zero and rounding down differ only
    // below zero.
    std::uniform_int_distribution<int> c(-10, 12);
    std::uniform_int_distribution<int> len(1, 6);
    for (int round = 0; round < 150; ++round) {
        IgcRectArea a;
        for (int k = 0; k < 4; ++k) {
            int const x = c(rng), y = c(rng);
            a |= R(x, y, x + len(rng), y + len(rng));
        }
        for (Op const& op : ops) {
            SCOPED_TRACE(std::string(op.what) + "\n" + Text(a));
            // The images may overlap one another; the pixel set absorbs the repeats, so it holds
            // their union.
            Pixels want;
            for (IgcRect const& r : a)
                Paint(want, op.image(r));
            // Every operation starts from a fresh copy, so none sees the result of the one before.
            IgcRectArea x = a;
            op.apply(x);
            ExpectReaders(x, want);
            if (op.canonical)
                ExpectCanonical(x);
            // The readers' normalised copy and a rebuilt area agree.
            IgcRectArea rebuilt;
            for (IgcRect const& r : x)
                rebuilt |= r;
            EXPECT_TRUE(x == rebuilt);
        }
    }
}

}  // namespace

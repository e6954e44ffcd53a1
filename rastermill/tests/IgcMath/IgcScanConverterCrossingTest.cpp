// Exact coverage of self-crossing paths against an independent oracle, and
// simple polygons' rows pinned bit for bit.

#include "IgcScanConverterTestKit.h"

#include <numeric>

namespace {

using namespace IgcScanTest;

// ---- Independent area oracle for any path: strips of fixed edge order -------

struct Seg {
    IgcFXY a, b;  // upper end first
    int dir;      // +1 when the path runs down
};

double XAt(Seg const& s, double y) { return s.a.x + (s.b.x - s.a.x) * (y - s.a.y) / (s.b.y - s.a.y); }

using PixelAreas = std::map<std::pair<int, int>, double>;  // (column, row) -> area

// The plane is cut at every vertex height, every crossing height and every
// whole row. Inside such a strip no two edges meet, so the regions between
// neighbouring edges are trapezoids whose winding is fixed; those inside by
// the rule are clipped to the pixel squares.
PixelAreas AreasByRule(std::vector<Pts> const& contours, IgcPath_types::FillType rule)
{
    std::vector<Seg> segs;
    for (Pts const& c : contours)
        for (std::size_t i = 0; i < c.size(); ++i) {
            IgcFXY const p = c[i], q = c[(i + 1) % c.size()];
            if (p.y != q.y)
                segs.push_back(p.y < q.y ? Seg{p, q, 1} : Seg{q, p, -1});
        }
    std::vector<double> ys;
    for (Seg const& s : segs) {
        ys.push_back(s.a.y);
        ys.push_back(s.b.y);
    }
    for (std::size_t i = 0; i < segs.size(); ++i)
        for (std::size_t j = i + 1; j < segs.size(); ++j) {
            IgcFXY const d = segs[i].b - segs[i].a, e = segs[j].b - segs[j].a, f = segs[j].a - segs[i].a;
            double const den = d.x * e.y - d.y * e.x;
            if (den == 0)
                continue;
            double const t = (f.x * e.y - f.y * e.x) / den, u = (f.x * d.y - f.y * d.x) / den;
            if (0 < t && t < 1 && 0 < u && u < 1)
                ys.push_back(segs[i].a.y + t * d.y);
        }
    double const lo = *std::min_element(ys.begin(), ys.end()), hi = *std::max_element(ys.begin(), ys.end());
    for (double r = std::floor(lo); r <= std::ceil(hi); ++r)
        ys.push_back(r);
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    PixelAreas areas;
    for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
        double const ya = ys[k], yb = ys[k + 1], ym = (ya + yb) / 2;
        int const row = static_cast<int>(std::floor(ya));
        std::vector<std::pair<double, Seg const*>> across;
        for (Seg const& s : segs)
            if (s.a.y <= ya && yb <= s.b.y)
                across.push_back({XAt(s, ym), &s});
        std::sort(across.begin(), across.end(), [](auto const& l, auto const& r) { return l.first < r.first; });
        int w = 0;
        for (std::size_t i = 0; i + 1 < across.size(); ++i) {
            w += across[i].second->dir;
            if (rule == IgcPath_types::Winding ? w == 0 : w % 2 == 0)
                continue;
            Seg const &l = *across[i].second, &r = *across[i + 1].second;
            Pts const trap{{XAt(l, ya), ya}, {XAt(r, ya), ya}, {XAt(r, yb), yb}, {XAt(l, yb), yb}};
            double x0 = trap[0].x, x1 = trap[0].x;
            for (IgcFXY q : trap) {
                x0 = std::min(x0, q.x);
                x1 = std::max(x1, q.x);
            }
            for (int col = static_cast<int>(std::floor(x0)); col < std::ceil(x1); ++col)
                areas[{col, row}] += AreaIn(trap, col, row, col + 1, row + 1);
        }
    }
    return areas;
}

IgcPath PathOf(std::vector<Pts> const& contours, IgcPath_types::FillType rule)
{
    IgcPath p;
    p.fill(rule);
    for (Pts const& c : contours)
        AddContour(p, c);
    return p;
}

// Every anti-aliased pixel of the path against the oracle; the first pixel
// that differs is reported.
void ExpectAreasByRule(std::vector<Pts> const& contours, IgcPath_types::FillType rule)
{
    IgcScanConverter sc(PathOf(contours, rule));
    PixelAreas got;
    IgcSpanList l;
    while (sc.get(l)) {
        ExpectWellFormed(l);
        for (auto [col, v] : Coverage(l))
            got[{col, static_cast<int>(l.y0)}] += v;
    }
    PixelAreas const want = AreasByRule(contours, rule);
    PixelAreas all = want;
    for (auto const& [px, v] : got)
        all[px];
    for (auto const& [px, unused] : all) {
        double const g = got.count(px) ? got.at(px) : 0.0, w = want.count(px) ? want.at(px) : 0.0;
        if (!(std::fabs(g - w) <= 1e-9)) {
            ADD_FAILURE() << "pixel " << px.first << "," << px.second << ": " << g << ", want " << w;
            return;
        }
    }
}

// A self-crossing shape, off the pixel grid so that edges start and end
// inside rows: 0 a star polygon {n/k}, 1 a bow tie, 2 a random vertex
// sequence, 3 one inside one or two rows, 4 two overlapping contours.
std::vector<Pts> CrossingShape(std::mt19937& rng, int kind)
{
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto sequence = [&](double x0, double y0, double x1, double y1) {
        Pts p(4 + rng() % 6);
        for (IgcFXY& q : p)
            q = {uni(x0, x1), uni(y0, y1)};
        return p;
    };
    switch (kind) {
    case 0: {
        int const n = 5 + static_cast<int>(rng() % 7);
        int k = 2 + static_cast<int>(rng() % static_cast<unsigned>((n - 3) / 2));
        while (std::gcd(n, k) != 1)
            --k;
        double const cx = uni(6, 10), cy = uni(6, 10), r = uni(2, 6);
        Pts p;
        for (int i = 0; i < n; ++i) {
            double const t = 2 * std::numbers::pi * i * k / n + uni(-0.15, 0.15), ri = r * uni(0.7, 1);
            p.push_back({cx + ri * std::cos(t), cy + ri * std::sin(t)});
        }
        return {p};
    }
    case 1: {
        double const l = uni(1, 5), r = l + uni(1, 8), t1 = uni(1, 4), t2 = uni(1, 4);
        Pts p{{l, t1}, {r, t2 + uni(0.3, 6)}, {r, t2}, {l, t1 + uni(0.3, 6)}};
        if (rng() % 2)
            std::reverse(p.begin(), p.end());
        return {p};
    }
    case 2:
        return {sequence(1, 1, 13, 13)};
    case 3: {
        double const top = 3 + uni(0.02, 0.5);
        return {sequence(1, top, 13, top + uni(0.3, 1.7))};
    }
    default: {
        Pts b = sequence(3, 3, 12, 12);
        if (rng() % 2)
            std::reverse(b.begin(), b.end());
        return {sequence(1, 1, 10, 10), b};
    }
    }
}

// Rows of simple polygons, bit for bit as recorded: the crossing search must
// not touch shapes whose edges never cross.
TEST(IgcScanConverterAA, SimplePolygonRowsAreUnchanged)
{
    struct Case {
        char const* name;
        std::vector<RowData> rows;
    };
    Case const cases[] = {
        {"triangle", {
             {0, 1, {{1, 3, {0x1.0b8ec1f5285b9p-2, 0x1.8993d141e5bcep-4}}}},
             {1, 2, {{1, 5, {0x1.8ffffffffffffp-2, 0x1.f2f1a9fbe76c9p-1, 0x1.4242424242425p-1, 0x1.5daa774410ddep-3}}}},
             {2, 3, {{1, 5, {0x1.c71c71c71c71cp-4, 0x1.ff1c71c71c71cp-1, 0x1.6d6950bd488c2p-1, 0x1.a9ca8f2ad0b3dp-4}}}},
             {3, 4, {{2, 4, {0x1.4089a02752548p-2, 0x1.2e3c9296af441p-9}}}},
         }},
        {"dart", {
             {0, 1, {{1, 2, {0x1.a6e61149cecb7p-5}}}},
             {1, 2, {{1, 4, {0x1.12392f35dc17ep-2, 0x1.1f6202ecfb9cap-1, 0x1.6b24a8fb6f225p-4}}}},
             {2, 3, {{2, 6, {0x1.1cb031697cfe1p-1, 0x1.e88cc9f6837aep-1, 0x1.09c09c09c09c3p-1, 0x1.5db57af74f14ep-5}}}},
             {3, 4, {{1, 6, {0x1.dca01dca01dfap-11, 0x1.731d677520accp-1, 0x1.743ce2f0c743bp-1, 0x1.11fd3b80b11fap-2, 0x1.986d87d28bf61p-10}}}},
             {4, 5, {{1, 3, {0x1.7deca084d7de8p-4, 0x1.82178a6508512p-3}}}},
         }},
        {"pentagon, even-odd", {
             {0, 1, {{1, 4, {0x1.39caaf87f0698p-3, 0x1.46daa00b3f629p-1, 0x1.9d49f83d91343p-3}}}},
             {1, 2, {{0, 2, {0x1.c3e203d256223p-3, 0x1.ecd61623679a3p-1}}, {2, 3, {}}, {3, 5, {0x1.faa026ab9979p-1, 0x1.f63489208038bp-2}}}},
             {2, 3, {{0, 2, {0x1.04f7004f70051p-3, 0x1.ffec23fec23ffp-1}}, {2, 4, {}}, {4, 5, {0x1.0d5b450239e0cp-1}}}},
             {3, 4, {{1, 5, {0x1.4c3aefa933649p-1, 0x1.944daec944dbp-1, 0x1.b79d218b79d22p-1, 0x1.b40d5368bfb8p-3}}}},
         }},
        {"L on quarter pixels", {
             {0, 1, {{0, 4, {0x1.8p-2, 0x1p-1, 0x1p-1, 0x1.8p-2}}}},
             {1, 2, {{0, 4, {0x1.8p-1, 0x1.8p-1, 0x1p-1, 0x1.8p-2}}}},
             {2, 3, {{0, 2, {0x1.8p-1, 0x1p-1}}}},
             {3, 4, {{0, 2, {0x1.8p-3, 0x1p-3}}}},
         }},
    };
    Pts const shapes[] = {
        {{1.3, 0.4}, {4.7, 1.9}, {2.2, 3.6}},
        {{1.1, 0.7}, {5.3, 2.9}, {1.6, 4.6}, {2.7, 2.8}},
        {{2.5, 0.2}, {4.8, 1.6}, {4.1, 3.9}, {1.2, 3.7}, {0.6, 1.5}},
        {{0.25, 0.5}, {3.75, 0.5}, {3.75, 1.5}, {1.5, 1.5}, {1.5, 3.25}, {0.25, 3.25}},
    };
    IgcPath_types::FillType const rules[] = {IgcPath_types::Winding, IgcPath_types::Winding, IgcPath_types::EvenOdd,
                                             IgcPath_types::Winding};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        IgcScanConverter sc(Poly(shapes[i], rules[i]));
        EXPECT_EQ(AllRows(sc), cases[i].rows);
    }
}

TEST(IgcScanConverterProperty, SelfCrossingCoverageIsTheAreaInsideByTheRule)
{
    // Two of the edges cross at y ~ 12.2235, where one of them ends inside
    // the row and lies left of the other at its lower end.
    std::vector<Pts> const fixed{{{29.426, 12}, {28.164, 13}, {31.2, 14.1}, {29.36, 12.168}, {26.614, 12.873},
                                  {25.3, 14.4}, {27.5, 10.9}}};
    for (auto rule : {IgcPath_types::Winding, IgcPath_types::EvenOdd}) {
        SCOPED_TRACE(rule);
        ExpectAreasByRule(fixed, rule);
    }
    std::mt19937 rng(31337);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        auto const rule = trial % 2 ? IgcPath_types::EvenOdd : IgcPath_types::Winding;
        ExpectAreasByRule(CrossingShape(rng, trial % 5), rule);
    }
}

// Edges whose columns start a rounding below a whole number, or just left
// of 0, and reach into the next column: the first column's share of the
// edge's triangle must stay that sliver, not a whole column's width.
TEST(IgcScanConverterProperty, EdgesStartingJustBelowAColumnBoundaryCoverOnlyTheirSliver)
{
    double const belowTwo = std::nextafter(2.0, 0.0);
    std::vector<std::vector<Pts>> const shapes{
        // The left edge's x at y 2.125 is computed as 2 - 2^-52.
        {{{2.5, 1.75}, {2.5, 2.125}, {1, 2.875}}},
        {{{belowTwo, 1.25}, {2.5, 1.75}, {2.5, 1.25}}},
        {{{4.5, 1.25}, {std::nextafter(4.0, 0.0), 1.75}, {4.5, 1.75}}},
        {{{-1e-17, 1.25}, {0.5, 1.75}, {0.5, 1.25}}},
        // The same on a right edge: its columns end just right of 0.
        {{{-0.75, 1.25}, {1e-17, 1.75}, {-0.75, 1.75}}},
    };
    for (std::size_t i = 0; i < shapes.size(); ++i)
        for (auto rule : {IgcPath_types::Winding, IgcPath_types::EvenOdd}) {
            SCOPED_TRACE(testing::Message() << "shape " << i << ", rule " << rule);
            ExpectAreasByRule(shapes[i], rule);
        }
}

// Two edges that meet on a row's top line and part below it, with no other
// height inside the row to cut it at: their x there are equal but for
// rounding, which must not decide their order.
TEST(IgcScanConverterProperty, EdgesMeetingOnTheRowTopKeepTheirOrderBelowIt)
{
    // (4.5, 1)-(2.5, 4) and (3, 2.875)-(4.5, 4) cross at y 3, x 19/6.
    std::vector<Pts> const crossingAtRowTop{{{2.5, 4}, {4, 1}, {4.5, 1}}, {{4.5, 4}, {3.5, 1.75}, {3, 2.875}}};
    for (auto rule : {IgcPath_types::Winding, IgcPath_types::EvenOdd}) {
        SCOPED_TRACE(rule);
        ExpectAreasByRule(crossingAtRowTop, rule);
    }
}

TEST(IgcScanConverterProperty, StripOracleAgreesWithClippingOnSimplePolygons)
{
    // The oracle agrees with polygon clipping where both apply.
    std::mt19937 rng(424242);
    std::uniform_real_distribution<double> centre(6, 14), size(2, 8);
    for (int trial = 0; trial < 10; ++trial) {
        SCOPED_TRACE(trial);
        Pts const poly = RandomPolygon(rng, centre(rng), centre(rng), size(rng), 3 + trial);
        PixelAreas const a = AreasByRule({poly}, IgcPath_types::EvenOdd);
        for (int row = 0; row < 24; ++row)
            for (int col = -1; col < 24; ++col)
                EXPECT_NEAR(a.count({col, row}) ? a.at({col, row}) : 0.0, AreaIn(poly, col, row, col + 1, row + 1), 1e-12)
                    << "pixel " << col << "," << row;
    }
}

}  // namespace

// Scan conversion: rows and skipping, edge cutting, slices, coverage and
// merges, point sampling, exact-area properties against polygon clipping,
// and several threads on one converter.

#include "IgcMath/IgcScanConverter.h"

#include "Igc/IgcThread.h"
#include "IgcMath/IgcPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <numeric>
#include <random>
#include <vector>

namespace {

using Pts = std::vector<IgcFXY>;

IgcPath Poly(Pts const& pts, IgcPath_types::FillType rule = IgcPath_types::Winding, bool close = true)
{
    IgcPath p;
    p.fill(rule);
    p.moveto(pts[0]);
    for (std::size_t i = 1; i < pts.size(); ++i)
        p.lineto(pts[i]);
    if (close)
        p.closepath();
    return p;
}

void AddContour(IgcPath& p, Pts const& pts)
{
    p.moveto(pts[0]);
    for (std::size_t i = 1; i < pts.size(); ++i)
        p.lineto(pts[i]);
    p.closepath();
}

Pts RectPts(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

IgcPath Rect(double x0, double y0, double x1, double y1, IgcPath_types::FillType rule = IgcPath_types::Winding)
{
    return Poly(RectPts(x0, y0, x1, y1), rule);
}

struct SpanData {
    double x0, x1;
    std::vector<double> values;  // empty: solid
    bool operator==(SpanData const&) const = default;
};

struct RowData {
    double y0, y1;
    std::vector<SpanData> spans;
    bool operator==(RowData const&) const = default;
};

RowData Capture(IgcSpanList const& l)
{
    RowData r{l.y0, l.y1, {}};
    for (IgcSpan const* s = l.first(); s != nullptr; s = s->next()) {
        SpanData d{s->x0, s->x1, {}};
        if (s->values != nullptr)
            d.values.assign(s->values, s->values + s->width());
        r.spans.push_back(d);
    }
    return r;
}

// Column -> coverage; a solid column counts as the list's band height.
std::map<int, double> Coverage(IgcSpanList const& l)
{
    std::map<int, double> c;
    for (IgcSpan const* s = l.first(); s != nullptr; s = s->next())
        for (std::ptrdiff_t i = 0; i < s->width(); ++i)
            c[static_cast<int>(s->x0) + static_cast<int>(i)] += s->values ? s->values[i] : l.y1 - l.y0;
    return c;
}

std::vector<RowData> AllRows(IgcScanConverter& sc)
{
    std::vector<RowData> rows;
    IgcSpanList l;
    while (sc.get(l))
        rows.push_back(Capture(l));
    return rows;
}

// Spans must be sorted, disjoint and within [0, 1].
void ExpectWellFormed(IgcSpanList const& l)
{
    double end = -std::numeric_limits<double>::infinity();
    for (IgcSpan const* s = l.first(); s != nullptr; s = s->next()) {
        EXPECT_LE(end, s->x0);
        EXPECT_LT(s->x0, s->x1);
        end = s->x1;
        for (std::ptrdiff_t i = 0; s->values && i < s->width(); ++i) {
            EXPECT_GE(s->values[i], 0.0);
            EXPECT_LE(s->values[i], 1.0);
        }
    }
}

// ---- Independent area oracle: Sutherland-Hodgman clipping and the shoelace ----

Pts ClipHalf(Pts const& in, int axis, double v, bool keepBelow)
{
    Pts out;
    auto inside = [&](IgcFXY p) { double c = axis == 0 ? p.x : p.y; return keepBelow ? c <= v : c >= v; };
    for (std::size_t i = 0; i < in.size(); ++i) {
        IgcFXY a = in[i], b = in[(i + 1) % in.size()];
        bool ia = inside(a), ib = inside(b);
        if (ia)
            out.push_back(a);
        if (ia != ib) {
            double ca = axis == 0 ? a.x : a.y, cb = axis == 0 ? b.x : b.y;
            double t = (v - ca) / (cb - ca);
            out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    return out;
}

double Shoelace(Pts const& p)
{
    double a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        IgcFXY u = p[i], w = p[(i + 1) % p.size()];
        a += u.x * w.y - w.x * u.y;
    }
    return a / 2;
}

double AreaIn(Pts const& poly, double x0, double y0, double x1, double y1)
{
    Pts p = poly;
    p = ClipHalf(p, 0, x0, false);
    if (!p.empty()) p = ClipHalf(p, 0, x1, true);
    if (!p.empty()) p = ClipHalf(p, 1, y0, false);
    if (!p.empty()) p = ClipHalf(p, 1, y1, true);
    return p.size() < 3 ? 0 : std::fabs(Shoelace(p));
}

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

// A simple polygon: star-shaped about its centre, which it contains (every
// angular gap is below a half turn).
Pts RandomPolygon(std::mt19937& rng, double cx, double cy, double rmax, int n)
{
    std::uniform_real_distribution<double> jitter(0, 0.4), rad(0.2 * rmax, rmax);
    Pts p;
    for (int i = 0; i < n; ++i) {
        double const t = 2 * std::numbers::pi * (i + jitter(rng)) / n, r = rad(rng);
        p.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    }
    if (rng() % 2)
        std::reverse(p.begin(), p.end());
    return p;
}

Pts Circle(double cx, double cy, double r, int n)
{
    Pts p;
    for (int i = 0; i < n; ++i) {
        double t = 2 * std::numbers::pi * i / n;
        p.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    }
    return p;
}

Pts Star(double cx, double cy, double r0, double r1, int edges)
{
    Pts p;
    for (int i = 0; i < edges; ++i) {
        double t = 2 * std::numbers::pi * i / edges, r = i % 2 ? r1 : r0;
        p.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    }
    return p;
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

// A slice holding the given edges (upper x, lower x), each from top to bottom.
std::unique_ptr<IgcSlice> MakeSlice(double top, double bottom, std::vector<std::pair<double, double>> const& xs)
{
    auto s = std::make_unique<IgcSlice>(top, bottom);
    for (auto [a, b] : xs)
        s->edges.addTail(new IgcEdge(a, top, b, bottom, 1));
    return s;
}

double const kEps = std::numeric_limits<double>::epsilon();

// ---- Rows, skipping and the request loop ---------------------------------------

TEST(IgcScanConverter, RectangleGivesItsRowsInBothModes)
{
    for (int aa : {1, 0}) {
        SCOPED_TRACE(aa);
        IgcScanConverter sc(Rect(2, 3, 5, 7));
        sc.antialias = aa;
        EXPECT_EQ(sc.boundRect(), IgcRect(IgcXY(2, 3), IgcXY(5, 7)));
        std::vector<RowData> rows = AllRows(sc);
        ASSERT_EQ(rows.size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(rows[i], (RowData{3.0 + i, 4.0 + i, {{2, 5, {}}}}));
        IgcSpanList l;
        EXPECT_FALSE(sc.get(l));
        EXPECT_FALSE(sc.getMT(l));
    }
}

TEST(IgcScanConverter, SkipToPassesOverRowsAndEnds)
{
    for (int aa : {1, 0}) {
        SCOPED_TRACE(aa);
        IgcScanConverter sc(Rect(2, 3, 5, 7));
        sc.antialias = aa;
        sc.skipTo(5);
        sc.skipTo(4);  // before the next row: nothing
        IgcSpanList l;
        ASSERT_TRUE(sc.get(l));
        EXPECT_EQ(Capture(l), (RowData{5, 6, {{2, 5, {}}}}));
        sc.skipTo(100);
        EXPECT_FALSE(sc.get(l));
        EXPECT_TRUE(l.isEmpty());
        EXPECT_EQ(l.y0, 5.0);  // the band of the last row stays
    }
}

TEST(IgcScanConverter, LongSkipMatchesTheRowByRowSweep)
{
    // A slanted shape, so active edges move while they are skipped.
    Pts const pts{{0.3, 0.2}, {40.7, 5.1}, {33.2, 97.6}, {2.9, 60.4}};
    for (int aa : {1, 0}) {
        SCOPED_TRACE(aa);
        IgcScanConverter all(Poly(pts)), skipped(Poly(pts));
        all.antialias = skipped.antialias = aa;
        std::vector<RowData> rows = AllRows(all);
        skipped.skipTo(50);
        std::vector<RowData> rest = AllRows(skipped);
        ASSERT_EQ(rest.size() + 50, rows.size());
        for (std::size_t i = 0; i < rest.size(); ++i) {
            RowData const& a = rows[i + 50];
            RowData const& b = rest[i];
            ASSERT_EQ(a.y0, b.y0);
            ASSERT_EQ(a.spans.size(), b.spans.size()) << "row " << a.y0;
            for (std::size_t k = 0; k < a.spans.size(); ++k) {
                EXPECT_EQ(a.spans[k].x0, b.spans[k].x0);
                EXPECT_EQ(a.spans[k].x1, b.spans[k].x1);
                ASSERT_EQ(a.spans[k].values.size(), b.spans[k].values.size());
                for (std::size_t j = 0; j < a.spans[k].values.size(); ++j)
                    EXPECT_NEAR(a.spans[k].values[j], b.spans[k].values[j], 1e-12);
            }
        }
    }
}

TEST(IgcScanConverter, EmptyPathHasNoRows)
{
    IgcScanConverter sc{IgcPath()};
    EXPECT_TRUE(sc.boundRect().isEmpty());
    IgcSpanList l;
    EXPECT_FALSE(sc.get(l));
    EXPECT_TRUE(l.isEmpty());
}

TEST(IgcScanConverter, GetMTPassesOverRowsWithoutSpans)
{
    IgcPath p = Rect(1, 1, 4, 3);
    AddContour(p, RectPts(1, 20, 4, 22));
    for (int aa : {1, 0}) {
        SCOPED_TRACE(aa);
        IgcScanConverter sc(p);
        sc.antialias = aa;
        IgcSpanList l;
        std::vector<double> ys;
        while (sc.getMT(l))
            ys.push_back(l.y0);
        EXPECT_EQ(ys, (std::vector<double>{1, 2, 20, 21}));
    }
}

TEST(IgcScanConverter, OpenAndCurvedPathsAreClosedAndFlattened)
{
    Pts const tri{{1, 1}, {9, 2.5}, {4, 8.2}};
    IgcScanConverter open(Poly(tri, IgcPath_types::Winding, false)), closed(Poly(tri));
    EXPECT_EQ(AllRows(open), AllRows(closed));

    IgcPath curve;
    curve.moveto({2, 10});
    curve.curveto({2, 0}, {18, 0}, {18, 10});
    curve.curveto({18, 20}, {2, 20}, {2, 10});
    curve.closepath();
    IgcScanConverter c(curve), flat(curve.flatten(0.1));
    std::vector<RowData> rows = AllRows(c);
    EXPECT_FALSE(rows.empty());
    EXPECT_EQ(rows, AllRows(flat));
}

TEST(IgcScanConverter, UnknownFillRuleGivesRowsWithoutSpans)
{
    for (int aa : {1, 0}) {
        SCOPED_TRACE(aa);
        IgcScanConverter sc(Rect(0, 0, 3, 2, static_cast<IgcPath_types::FillType>(7)));
        sc.antialias = aa;
        std::vector<RowData> rows = AllRows(sc);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_TRUE(rows[0].spans.empty());
        EXPECT_TRUE(rows[1].spans.empty());
    }
}

// ---- Hostile paths ------------------------------------------------------------------

TEST(IgcScanConverter, HugeAndNonFiniteBoundsAreHarmless)
{
    double const lim = (1 << 30) - 1;
    double const inf = std::numeric_limits<double>::infinity();
    double const nan = std::numeric_limits<double>::quiet_NaN();
    {
        IgcScanConverter sc(Rect(-1e300, -1e300, 1e300, 1e300));
        EXPECT_EQ(sc.boundRect(), IgcRect(IgcXY(-lim, -lim), IgcXY(lim, lim)));
    }
    for (int aa : {1, 0}) {
        SCOPED_TRACE(aa);
        // Taller and wider than the range: the rows far off are skipped in
        // one step, the columns folded onto the range's edge.
        IgcScanConverter tall(Rect(-1e300, -1e300, 3, 1e300));
        tall.antialias = aa;
        tall.skipTo(0);
        IgcSpanList l;
        ASSERT_TRUE(tall.get(l));
        EXPECT_EQ(Capture(l), (RowData{0, 1, {{-lim, 3, {}}}}));
        tall.skipTo(static_cast<int>(lim) - 1);
        ASSERT_TRUE(tall.get(l));
        EXPECT_EQ(l.y0, lim - 1);
        EXPECT_FALSE(tall.get(l));
    }
    for (double bad : {inf, -inf, nan}) {
        SCOPED_TRACE(bad);
        IgcScanConverter sc(Poly({{0, 0}, {5, 0}, {bad, 3}, {0, 4}}));
        EXPECT_TRUE(sc.boundRect().isEmpty());
        IgcSpanList l;
        EXPECT_FALSE(sc.get(l));
    }
}

// ---- Spans ----------------------------------------------------------------------------

TEST(IgcSpan, ByteAndWordValuesAreClampedAndCached)
{
    IgcSpan s(0, 4, new double[4]{-0.2, 0.5, 1.0, 1.3});
    uint8_t const* v8 = s.values8();
    uint16_t const* v16 = s.values16();
    EXPECT_EQ(std::vector<int>(v8, v8 + 4), (std::vector<int>{0, 127, 255, 255}));
    EXPECT_EQ(std::vector<int>(v16, v16 + 4), (std::vector<int>{0, 32767, 65535, 65535}));
    EXPECT_EQ(s.values8(), v8);
    IgcSpan solid(0, 4);
    EXPECT_EQ(solid.values8(), nullptr);
    EXPECT_EQ(solid.values16(), nullptr);

    // A copy keeps values and caches; a split drops the caches, which
    // described the whole span.
    IgcSpan c(9, 10);
    c = s;
    ASSERT_NE(c.cache8, nullptr);
    EXPECT_EQ(std::vector<int>(c.cache8, c.cache8 + 4), (std::vector<int>{0, 127, 255, 255}));
    std::unique_ptr<IgcSpan> left(c.splitSpan(1));
    EXPECT_EQ(left->x0, 0.0);
    EXPECT_EQ(left->x1, 1.0);
    EXPECT_EQ(left->values[0], -0.2);
    EXPECT_EQ(c.x0, 1.0);
    EXPECT_EQ(std::vector<double>(c.values, c.values + 3), (std::vector<double>{0.5, 1.0, 1.3}));
    EXPECT_EQ(c.cache8, nullptr);
    uint8_t const* w8 = c.values8();
    EXPECT_EQ(std::vector<int>(w8, w8 + 3), (std::vector<int>{127, 255, 255}));
}

// ---- Anti-aliased edges and slices ---------------------------------------------------

TEST(IgcScanConverterAA, EdgesAreCutAtWholeRows)
{
    IgcScanConverter sc{IgcPath()};
    sc.L_addPathEdgeAA({0.5, 0.25}, {2.5, 3.75});
    IgcEdgeList const& e = sc.pendingEdges();
    ASSERT_EQ(e.count(), 3);
    // Added at the head: the bottom piece first.
    IgcEdge const* b = e.first();
    IgcEdge const* m = b->next();
    IgcEdge const* t = m->next();
    double const slope = 2 / 3.5;
    EXPECT_EQ(t->x0, 0.5);
    EXPECT_EQ(t->y0, 0.25);
    EXPECT_NEAR(t->x1, 0.5 + 0.75 * slope, 4 * kEps);
    EXPECT_EQ(t->y1, 1.0);
    EXPECT_EQ(m->x0, t->x1);
    EXPECT_NEAR(m->x1, 2.5 - 0.75 * slope, 4 * kEps);
    EXPECT_EQ(m->y1, 3.0);
    EXPECT_EQ(b->x0, m->x1);
    EXPECT_EQ(b->x1, 2.5);
    EXPECT_EQ(b->y1, 3.75);
    for (IgcEdge const* x : {t, m, b})
        EXPECT_EQ(x->dir, 1);

    IgcScanConverter up{IgcPath()};
    up.L_addPathEdgeAA({2.5, 3.75}, {0.5, 0.25});
    ASSERT_EQ(up.pendingEdges().count(), 3);
    for (IgcEdge const* x = up.pendingEdges().first(); x != nullptr; x = x->next())
        EXPECT_EQ(x->dir, -1);

    IgcScanConverter one{IgcPath()};
    one.L_addPathEdgeAA({1, 2.2}, {3, 2.8});
    one.L_addPathEdgeAA({0, 4}, {9, 4});  // horizontal: dropped
    EXPECT_EQ(one.pendingEdges().count(), 1);

    IgcScanConverter tall{IgcPath()};
    tall.L_addPathEdgeAA({1, 2}, {1, 5});
    ASSERT_EQ(tall.pendingEdges().count(), 1);
    tall.L_loadActiveEdges(2, 3);
    ASSERT_EQ(tall.activeEdges().count(), 1);
    auto const* a = static_cast<IgcActiveEdge const*>(tall.activeEdges().first());
    EXPECT_EQ(a->steps, 2);
    EXPECT_EQ(a->dy, 1.0);
    EXPECT_EQ(a->y1, 3.0);
    EXPECT_EQ(a->end, IgcFXY(1, 5));
}

std::vector<double> CutsOfRow(IgcPath const& p, int row)
{
    IgcScanConverter sc(p);
    sc.skipTo(row);
    IgcSlice slice;
    IgcScanCutList cuts;
    EXPECT_TRUE(sc.getInitialSlice(slice, cuts));
    EXPECT_EQ(slice.top, row);
    return std::vector<double>(cuts.begin(), cuts.end());
}

TEST(IgcScanConverterAA, RowsAreCutWhereEdgesEndOrCross)
{
    // A vertex inside row 2.
    EXPECT_EQ(CutsOfRow(Poly({{0, 0}, {4, 2.5}, {0, 5}}), 2), (std::vector<double>{2.5, 2.5}));
    // A bow tie whose diagonals cross at (1, 4.3); the ends they share with
    // the sides give no crossing.
    std::vector<double> c = CutsOfRow(Poly({{0, 4}, {2, 4.6}, {2, 4}, {0, 4.6}}), 4);
    ASSERT_EQ(c.size(), 5u);
    EXPECT_NEAR(c[0], 4.3, 4 * kEps);
    for (std::size_t i = 1; i < c.size(); ++i)
        EXPECT_EQ(c[i], 4.6);
    // Two edges that cross (at ~12.2235) inside row 12 where one of them ends inside it,
    // left of the other's lower end: (29.36, 12.168)-(26.614, 12.873) and
    // (29.426, 12)-(28.164, 13).
    IgcFXY const a0(29.36, 12.168), a1(26.614, 12.873), b0(29.426, 12), b1(28.164, 13);
    double const ta = a1.x - a0.x, tb = b1.x - b0.x, ha = a1.y - a0.y, hb = b1.y - b0.y;
    // x of both lines equal: a0.x + ta (y - a0.y)/ha = b0.x + tb (y - b0.y)/hb.
    double const yc = (b0.x - a0.x + ta * a0.y / ha - tb * b0.y / hb) / (ta / ha - tb / hb);
    EXPECT_NEAR(yc, 12.2235, 1e-4);
    std::vector<double> const d = CutsOfRow(Poly({b0, b1, {31.2, 14.1}, a0, a1, {25.3, 14.4}, {27.5, 10.9}}), 12);
    EXPECT_TRUE(std::any_of(d.begin(), d.end(), [&](double h) { return std::fabs(h - yc) < 1e-12; }))
        << testing::PrintToString(d);
}

TEST(IgcScanConverterAA, SplitCutsOffTheUpperPart)
{
    auto s = MakeSlice(0, 1, {{1, 3}, {5, 5}});
    std::unique_ptr<IgcSlice> top(s->split(0.25));
    EXPECT_EQ(top->top, 0.0);
    EXPECT_EQ(top->bottom, 0.25);
    EXPECT_EQ(s->top, 0.25);
    ASSERT_EQ(top->edges.count(), 2);
    EXPECT_EQ(top->edges.first()->x1, 1.5);
    EXPECT_EQ(s->edges.first()->x0, 1.5);
    EXPECT_EQ(s->edges.first()->y0, 0.25);
}

// ---- Coverage and merging -------------------------------------------------------------

struct SpanCase {
    char const* name;
    double top, bottom;
    std::vector<std::pair<double, double>> edges;  // left and right edge
    std::map<int, double> coverage;
    int solidColumns;                              // columns in solid spans
};

TEST(IgcSpanListAA, TrapezoidCoverage)
{
    SpanCase const cases[] = {
        {"vertical edges", 0, 1, {{2.25, 2.25}, {4.75, 4.75}}, {{2, 0.75}, {3, 1}, {4, 0.75}}, 1},
        {"half height", 0, 0.5, {{2.25, 2.25}, {4.75, 4.75}}, {{2, 0.375}, {3, 0.5}, {4, 0.375}}, 1},
        {"parallelogram", 0, 1, {{2, 4}, {3, 5}}, {{2, 0.25}, {3, 0.5}, {4, 0.25}}, 0},
    };
    for (SpanCase const& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = MakeSlice(c.top, c.bottom, c.edges);
        IgcSpanList l(c.top, c.bottom);
        l.addSpanCoverage(*s, s->edges.first(), s->edges.last());
        l.horizontalMergeAA();
        int solid = 0;
        for (IgcSpan const* x = l.first(); x != nullptr; x = x->next())
            solid += x->isSolid() ? static_cast<int>(x->width()) : 0;
        EXPECT_EQ(solid, c.solidColumns);
        std::map<int, double> got = Coverage(l);
        ASSERT_EQ(got.size(), c.coverage.size());
        for (auto [col, v] : c.coverage)
            EXPECT_NEAR(got[col], v, 4 * kEps) << "column " << col;
    }
}

TEST(IgcSpanListAA, TriangleValuesSumToItsArea)
{
    IgcSpanList l(0, 1);
    l.addTriangleCoverage(1.2, 3.7, 1, 1);
    ASSERT_EQ(l.count(), 1);
    IgcSpan const* s = l.first();
    EXPECT_EQ(s->x0, 1.0);
    EXPECT_EQ(s->x1, 4.0);
    double const want[] = {0.128, 0.52, 0.602};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(s->values[i], want[i], 4 * kEps);
    // A right edge mirrors the columns.
    IgcSpanList r(0, 1);
    r.addTriangleCoverage(1.3, 3.8, 1, -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(r.first()->values[2 - i], want[i], 4 * kEps);
}

TEST(IgcSpanListAA, SlicesSumIntoTheRow)
{
    auto upper = MakeSlice(0, 0.5, {{2.25, 2.25}, {4.75, 4.75}});
    auto lower = MakeSlice(0.5, 1, {{2.25, 2.25}, {4.75, 4.75}});
    IgcSpanList row(0, 0), a(0, 0.5), b(0.5, 1);
    a.addSpanCoverage(*upper, upper->edges.first(), upper->edges.last());
    b.addSpanCoverage(*lower, lower->edges.first(), lower->edges.last());
    row.verticalMergeAA(a);
    row.verticalMergeAA(b);
    EXPECT_EQ(row.y1, 1.0);
    ASSERT_EQ(row.count(), 3);
    EXPECT_EQ(row.first()->values[0], 0.75);
    IgcSpan const* mid = row.first()->next();
    EXPECT_TRUE(mid->isSolid());
    EXPECT_EQ(mid->x0, 3.0);
    EXPECT_EQ(mid->x1, 4.0);
    EXPECT_EQ(row.last()->values[0], 0.75);
}

TEST(IgcSpanListAA, HorizontalMergeJoinsTouchingValuedSpans)
{
    IgcSpanList l(0, 1);
    l.addSpan(new IgcSpan(1, 3, new double[2]{0.1, 0.2}));
    l.addSpan(new IgcSpan(3, 4, new double[1]{0.3}));
    l.addSpan(new IgcSpan(4, 6));
    l.horizontalMergeAA();
    ASSERT_EQ(l.count(), 2);
    EXPECT_EQ(Capture(l), (RowData{0, 1, {{1, 4, {0.1, 0.2, 0.3}}, {4, 6, {}}}}));
}

TEST(IgcScanConverterAA, SquareOnHalfPixels)
{
    IgcScanConverter sc(Rect(1.5, 1.5, 3.5, 3.5));
    std::vector<std::map<int, double>> want = {
        {{1, 0.25}, {2, 0.5}, {3, 0.25}},
        {{1, 0.5}, {2, 1}, {3, 0.5}},
        {{1, 0.25}, {2, 0.5}, {3, 0.25}},
    };
    IgcSpanList l;
    for (int row = 1; row <= 3; ++row) {
        ASSERT_TRUE(sc.get(l));
        EXPECT_EQ(l.y0, row);
        EXPECT_EQ(l.y1, row + 1);
        EXPECT_EQ(Coverage(l), want[row - 1]) << "row " << row;
    }
    EXPECT_FALSE(sc.get(l));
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

// ---- Point sampling ----------------------------------------------------------------------

TEST(IgcScanConverterPS, PixelCentresDecide)
{
    struct Case {
        char const* name;
        IgcPath path;
        std::vector<RowData> rows;
    };
    IgcPath overlapW = Rect(0, 0, 4, 1), overlapE = Rect(0, 0, 4, 1, IgcPath_types::EvenOdd);
    AddContour(overlapW, RectPts(2, 0, 6, 1));
    AddContour(overlapE, RectPts(2, 0, 6, 1));
    Case const cases[] = {
        {"off-grid rectangle", Rect(2.4, 3.6, 5.6, 7.4),
         {{3, 4, {}}, {4, 5, {{2, 6, {}}}}, {5, 6, {{2, 6, {}}}}, {6, 7, {{2, 6, {}}}}, {7, 8, {}}}},
        {"centre on the edges", Rect(2, 3.5, 5, 4.5), {{3, 4, {}}, {4, 5, {{2, 5, {}}}}}},
        {"overlap, winding", overlapW, {{0, 1, {{0, 6, {}}}}}},
        {"overlap, even-odd", overlapE, {{0, 1, {{0, 2, {}}, {4, 6, {}}}}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcScanConverter sc(c.path);
        sc.antialias = 0;
        EXPECT_EQ(AllRows(sc), c.rows);
    }
}

TEST(IgcScanConverterPS, TouchingSquaresJoin)
{
    Pts const a = RectPts(2, 0, 4, 2), b = RectPts(4, 0, 6, 2);
    for (auto rule : {IgcPath_types::Winding, IgcPath_types::EvenOdd})
        for (bool reverse : {false, true}) {
            SCOPED_TRACE(testing::Message() << rule << reverse);
            Pts bb = b;
            if (reverse)
                std::reverse(bb.begin(), bb.end());
            IgcPath p = Poly(a, rule);
            AddContour(p, bb);
            IgcScanConverter sc(p);
            sc.antialias = 0;
            for (RowData const& r : AllRows(sc))
                EXPECT_EQ(r.spans, (std::vector<SpanData>{{2, 6, {}}}));
        }
}

TEST(IgcSpanListPS, CrossingPairsCoverTheCentresBetween)
{
    struct Case {
        double a, b;
        std::vector<SpanData> spans;
    } const cases[] = {{3.4, 3.45, {}}, {3.4, 3.6, {{3, 4, {}}}}, {3.5, 3.5, {{3, 4, {}}}}, {0.2, 4.5, {{0, 5, {}}}}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        IgcScanbeam beam;
        IgcIsect l({c.a, 0}, 1), r({c.b, 0}, -1);
        IgcSpanList list;
        list.addSpanCoverage(beam, &l, &r);
        EXPECT_EQ(Capture(list).spans, c.spans);
    }
}

// ---- Properties against independent oracles ----------------------------------------------

TEST(IgcScanConverterProperty, PixelCoverageIsTheAreaInside)
{
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> centre(6, 14), size(2, 8);
    for (int trial = 0; trial < 40; ++trial) {
        Pts const poly = RandomPolygon(rng, centre(rng), centre(rng), size(rng), 3 + trial % 12);
        auto const rule = trial % 3 == 0 ? IgcPath_types::EvenOdd : IgcPath_types::Winding;
        SCOPED_TRACE(trial);
        IgcScanConverter sc(Poly(poly, rule));
        IgcRect const b = sc.boundRect();
        IgcSpanList l;
        double total = 0;
        for (int row = b.mn().y; row < b.mx().y; ++row) {
            ASSERT_TRUE(sc.get(l));
            ASSERT_EQ(l.y0, row);
            ExpectWellFormed(l);
            std::map<int, double> got = Coverage(l);
            for (int col = b.mn().x - 1; col <= b.mx().x; ++col) {
                double const want = AreaIn(poly, col, row, col + 1, row + 1);
                EXPECT_NEAR(got.count(col) ? got[col] : 0.0, want, 1e-9) << "pixel " << col << "," << row;
                total += got.count(col) ? got[col] : 0.0;
            }
        }
        EXPECT_FALSE(sc.get(l));
        EXPECT_NEAR(total, std::fabs(Shoelace(poly)), 1e-9 * b.height());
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

TEST(IgcScanConverterProperty, CircleRowsSumToTheirArea)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> off(0, 1), rad(5, 60);
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE(trial);
        Pts const poly = Circle(70 + off(rng), 70 + off(rng), rad(rng), 90 + 150 * trial);
        IgcScanConverter sc(Poly(poly));
        IgcSpanList l;
        double total = 0;
        int rows = 0;
        while (sc.get(l)) {
            double sum = 0;
            for (auto [col, v] : Coverage(l))
                sum += v;
            EXPECT_NEAR(sum, AreaIn(poly, -1, l.y0, 200, l.y1), 1e-9) << "row " << l.y0;
            total += sum;
            ++rows;
        }
        EXPECT_NEAR(total, std::fabs(Shoelace(poly)), 1e-9 * rows);
    }
}

TEST(IgcScanConverterProperty, ShapeAndComplementCoverEveryPixel)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> centre(8, 12), size(2, 7);
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        auto const rule = trial % 2 ? IgcPath_types::EvenOdd : IgcPath_types::Winding;
        Pts shape = RandomPolygon(rng, centre(rng), centre(rng), size(rng), 5 + trial);
        Pts frame = RectPts(0, 0, 20, 20);
        // Under the winding rule the hole must run against the frame.
        if ((Shoelace(shape) > 0) == (Shoelace(frame) > 0))
            std::reverse(shape.begin(), shape.end());
        IgcPath complement = Poly(frame, rule);
        AddContour(complement, shape);
        IgcScanConverter a(Poly(shape, rule)), c(complement);
        IgcSpanList la, lc;
        for (int row = 0; row < 20; ++row) {
            ASSERT_TRUE(c.get(lc));
            std::map<int, double> ca;
            a.skipTo(row);
            if (a.nextRow() == row && a.get(la))
                ca = Coverage(la);
            std::map<int, double> cc = Coverage(lc);
            for (int col = 0; col < 20; ++col)
                EXPECT_NEAR(ca[col] + cc[col], 1.0, 1e-9) << "pixel " << col << "," << row;
        }
    }
}

TEST(IgcScanConverterProperty, PointSamplesFollowTheWindingNumber)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> centre(8, 12), size(3, 8);
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE(trial);
        auto const rule = trial % 2 ? IgcPath_types::EvenOdd : IgcPath_types::Winding;
        // Two overlapping shapes, so the rules differ.
        IgcPath p = Poly(RandomPolygon(rng, centre(rng), centre(rng), size(rng), 4 + trial % 9), rule);
        AddContour(p, RandomPolygon(rng, centre(rng), centre(rng), size(rng), 4 + trial % 7));
        IgcScanConverter sc(p);
        sc.antialias = 0;
        IgcRect const b = sc.boundRect();
        IgcSpanList l;
        while (sc.get(l)) {
            std::map<int, double> got = Coverage(l);
            for (int col = b.mn().x - 1; col <= b.mx().x; ++col) {
                int const w = p.windingNumber({col + 0.5, l.y0 + 0.5});
                bool const in = rule == IgcPath_types::Winding ? w != 0 : w % 2 != 0;
                EXPECT_EQ(got.count(col) != 0, in) << "pixel " << col << "," << l.y0;
            }
        }
    }
}

// ---- Several threads on one converter ------------------------------------------------------

class RowTaker : public IgcThread {
public:
    explicit RowTaker(IgcScanConverter& sc) : sc_(sc) {}
    std::vector<RowData> rows;

protected:
    intptr_t start_() override
    {
        IgcSpanList l;
        while (sc_.getMT(l))
            rows.push_back(Capture(l));
        return 0;
    }

private:
    IgcScanConverter& sc_;
};

TEST(IgcScanConverterMT, ThreadsShareTheRowsExactly)
{
    IgcPath const star = Poly(Star(200.3, 200.7, 190, 60, 600));
    for (int aa : {1, 0}) {
        SCOPED_TRACE(aa);
        IgcScanConverter one(star);
        one.antialias = aa;
        std::vector<RowData> want;
        IgcSpanList l;
        while (one.getMT(l))
            want.push_back(Capture(l));
        ASSERT_GT(want.size(), 300u);

        IgcScanConverter shared(star);
        shared.antialias = aa;
        std::vector<std::unique_ptr<RowTaker>> threads;
        for (int i = 0; i < 8; ++i)
            threads.push_back(std::make_unique<RowTaker>(shared));
        for (auto& t : threads)
            ASSERT_TRUE(t->start());
        std::vector<RowData> got;
        for (auto& t : threads) {
            t->reap();
            got.insert(got.end(), t->rows.begin(), t->rows.end());
        }
        std::sort(got.begin(), got.end(), [](RowData const& a, RowData const& b) { return a.y0 < b.y0; });
        // Disjoint: no row twice; the union: exactly the single-threaded rows.
        EXPECT_EQ(got, want);
    }
}

}  // namespace

/*
 * Turns point lists into paths, drains converters into plain values that compare with ==, and
 * computes areas straight from the points. A test usually passes a Pts list through Poly to an
 * IgcPath and a converter, then AllRows calls get and Capture until get fails. Capture copies the
 * spans, so one IgcSpanList can be refilled for each row. AreaIn takes the same Pts through up to
 * four ClipHalf passes and then Shoelace, so its result owes nothing to the converter.
 */
#pragma once
// Shared by the scan-conversion tests: paths from point lists, captured rows
// and spans, and an independent area oracle (polygon clipping and the
// shoelace formula).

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
#include <random>
#include <vector>

namespace IgcScanTest {

using Pts = std::vector<IgcFXY>;

// The list must hold at least one point, since pts[0] is read unchecked. With close false the last
// point is left unjoined, for tests of open paths.
inline IgcPath Poly(Pts const& pts, IgcPath_types::FillType rule = IgcPath_types::Winding, bool close = true)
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

// The fill rule already set on p stays in force, so the direction of pts decides whether an
// overlap adds or cancels under the winding rule.
inline void AddContour(IgcPath& p, Pts const& pts)
{
    p.moveto(pts[0]);
    for (std::size_t i = 1; i < pts.size(); ++i)
        p.lineto(pts[i]);
    p.closepath();
}

// Swapping x0 with x1 gives the same rectangle traced the other way round.
inline Pts RectPts(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

inline IgcPath Rect(double x0, double y0, double x1, double y1,
                    IgcPath_types::FillType rule = IgcPath_types::Winding)
{
    return Poly(RectPts(x0, y0, x1, y1), rule);
}

// The defaulted comparison uses == on doubles with no tolerance. A solid span also differs from
// one whose values are all 1.0, because the vectors have different lengths.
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

inline RowData Capture(IgcSpanList const& l)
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
inline std::map<int, double> Coverage(IgcSpanList const& l)
{
    // Coverage is summed per column, so overlapping spans would show as too large a value. A solid
    // span in the band 3 to 3.25 adds 0.25 to each of its columns.
    std::map<int, double> c;
    for (IgcSpan const* s = l.first(); s != nullptr; s = s->next())
        for (std::ptrdiff_t i = 0; i < s->width(); ++i)
            c[static_cast<int>(s->x0) + static_cast<int>(i)] += s->values ? s->values[i] : l.y1 - l.y0;
    return c;
}

// Rows without spans are kept, since only a false return ends the loop. The converter is used up
// afterwards.
inline std::vector<RowData> AllRows(IgcScanConverter& sc)
{
    std::vector<RowData> rows;
    IgcSpanList l;
    while (sc.get(l))
        rows.push_back(Capture(l));
    return rows;
}

// Spans must be sorted, disjoint and within [0, 1].
inline void ExpectWellFormed(IgcSpanList const& l)
{
    // Starting at minus infinity lets the first span begin anywhere. Later spans may touch the one
    // before, but not overlap it or be empty.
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

inline Pts ClipHalf(Pts const& in, int axis, double v, bool keepBelow)
{
    // Points exactly on the line count as inside for either direction, so cells that share a
    // border both keep it.
    Pts out;
    auto inside = [&](IgcFXY p) { double c = axis == 0 ? p.x : p.y; return keepBelow ? c <= v : c >= v; };
    for (std::size_t i = 0; i < in.size(); ++i) {
        IgcFXY a = in[i], b = in[(i + 1) % in.size()];
        bool ia = inside(a), ib = inside(b);
        if (ia)
            out.push_back(a);
        if (ia != ib) {
            double ca = axis == 0 ? a.x : a.y, cb = axis == 0 ? b.x : b.y;
            // The ends lie on different sides, so cb - ca cannot be zero. Cutting an edge from 0
            // to 4 at v = 1 gives t = 0.25.
            double t = (v - ca) / (cb - ca);
            out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    return out;
}

inline double Shoelace(Pts const& p)
{
    // The sign follows the direction of travel. The unit square from RectPts sums to 0 + 1 + 1 +
    // 0, which gives +1, and reversed it gives -1.
    double a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        IgcFXY u = p[i], w = p[(i + 1) % p.size()];
        a += u.x * w.y - w.x * u.y;
    }
    return a / 2;
}

inline double AreaIn(Pts const& poly, double x0, double y0, double x1, double y1)
{
    Pts p = poly;
    p = ClipHalf(p, 0, x0, false);
    if (!p.empty()) p = ClipHalf(p, 0, x1, true);
    if (!p.empty()) p = ClipHalf(p, 1, y0, false);
    if (!p.empty()) p = ClipHalf(p, 1, y1, true);
    // Fewer than three points enclose nothing. The absolute value removes the direction, but a
    // self-crossing polygon would still have parts that cancel.
    return p.size() < 3 ? 0 : std::fabs(Shoelace(p));
}

// A simple polygon: star-shaped about its centre, which it contains (every
// angular gap is below a half turn).
inline Pts RandomPolygon(std::mt19937& rng, double cx, double cy, double rmax, int n)
{
    // Jitter up to 0.4 keeps the angles in order and the gaps below 1.4 / n of a turn, so n must
    // be at least 3: that gives 0.47 of a turn, while 2 could give 0.7.
    std::uniform_real_distribution<double> jitter(0, 0.4), rad(0.2 * rmax, rmax);
    Pts p;
    for (int i = 0; i < n; ++i) {
        double const t = 2 * std::numbers::pi * (i + jitter(rng)) / n, r = rad(rng);
        p.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    }
    // Half of the polygons run the other way, so tests meet both winding directions.
    if (rng() % 2)
        std::reverse(p.begin(), p.end());
    return p;
}

inline Pts Circle(double cx, double cy, double r, int n)
{
    Pts p;
    for (int i = 0; i < n; ++i) {
        double t = 2 * std::numbers::pi * i / n;
        p.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    }
    return p;
}

// The edge count should be even. With an odd count the last and the first vertex would both lie at
// r0, leaving two tips side by side.
inline Pts Star(double cx, double cy, double r0, double r1, int edges)
{
    Pts p;
    for (int i = 0; i < edges; ++i) {
        double t = 2 * std::numbers::pi * i / edges, r = i % 2 ? r1 : r0;
        p.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    }
    return p;
}

// A slice holding the given edges (upper x, lower x), each from top to bottom.
inline std::unique_ptr<IgcSlice> MakeSlice(double top, double bottom,
                                           std::vector<std::pair<double, double>> const& xs)
{
    // Edges are appended in the order given, with no sorting. For top 0 and bottom 1 the pair (2,
    // 4) becomes an edge from (2, 0) to (4, 1).
    auto s = std::make_unique<IgcSlice>(top, bottom);
    for (auto [a, b] : xs)
        s->edges.addTail(new IgcEdge(a, top, b, bottom, 1));
    return s;
}

inline double const kEps = std::numeric_limits<double>::epsilon();

}  // namespace IgcScanTest

/*
 * Builds areas by union and reduces them to plain values that a test can compare: the body's
 * strips as bands, the iterated rectangles, the text, or a set of pixels. Bands show how an area
 * is stored, pixels what it covers, so a loose area can be told from a wrong one. A test paints
 * the pixels it expects and hands them to the reader check, which takes area, bounds and emptiness
 * from that set and not from the area under test.
 */
#pragma once
// Shared by the rectangle-area tests: areas from rectangle lists, their
// strips and pixels, and the checks every area must pass.

#include "IgcMath/IgcRectArea.h"

#include "Igc/IgcException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace IgcRectAreaTest {

using Ivs = std::vector<std::pair<int, int>>;
using Pixels = std::set<std::pair<int, int>>;

struct Band {
    int y0, y1;
    Ivs xs;
    friend bool operator==(Band const&, Band const&) = default;
};
using Bands = std::vector<Band>;

inline IgcRect R(int x0, int y0, int x1, int y1) { return IgcRect::FromCorners(IgcXY(x0, y0), IgcXY(x1, y1)); }

inline IgcRectArea A(std::initializer_list<IgcRect> rects)
{
    IgcRectArea a;
    for (IgcRect const& r : rects)
        a |= r;
    return a;
}

inline Bands StripsOf(IgcRectArea const& a)
{
    Bands out;
    // Copies the strips in list order and merges nothing, so overlapping strips show up as they
    // are.
    for (IgcStrip const* s = a.body()->strips().first(); s != nullptr; s = s->next()) {
        Band b{s->y.mn(), s->y.mx(), {}};
        for (IgcExtent const& e : s->list())
            b.xs.push_back({e.mn(), e.mx()});
        out.push_back(b);
    }
    return out;
}

inline std::vector<IgcRect> RectsOf(IgcRectArea const& a) { return {a.begin(), a.end()}; }

template <class T>
inline std::string Text(T const& v)
{
    std::ostringstream os;
    os << v;
    return os.str();
}

// Half open, so an empty or reversed rectangle paints nothing, and painting a pixel twice counts
// once.
inline void Paint(Pixels& p, IgcRect const& r)
{
    for (int y = r.mn().y; y < r.mx().y; ++y)
        for (int x = r.mn().x; x < r.mx().x; ++x)
            p.insert({x, y});
}

inline Pixels PixelsOf(IgcRectArea const& a)
{
    Pixels p;
    for (IgcRect const& r : a)
        Paint(p, r);
    return p;
}

// Canonical form, checked from the strips themselves.
inline void ExpectCanonical(IgcRectArea const& a)
{
    Bands const bands = StripsOf(a);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        Band const& b = bands[i];
        SCOPED_TRACE("strip " + std::to_string(i));
        EXPECT_LT(b.y0, b.y1);
        EXPECT_FALSE(b.xs.empty());
        for (std::size_t k = 0; k < b.xs.size(); ++k) {
            EXPECT_LT(b.xs[k].first, b.xs[k].second);
            if (k > 0) {
                // Strictly greater: [0,4) and [4,8) must have been joined to [0,8).
                EXPECT_GT(b.xs[k].first, b.xs[k - 1].second);
            }
        }
        if (i > 0) {
            // Strips may meet or leave empty rows between them, but not overlap.
            EXPECT_GE(b.y0, bands[i - 1].y1);
            if (b.y0 == bands[i - 1].y1) {
                EXPECT_NE(b.xs, bands[i - 1].xs) << "meeting strips with equal lists";
            }
        }
    }
}

inline IgcRect BoundsOf(Pixels const& p)
{
    if (p.empty())
        return IgcRect();
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (auto const& [x, y] : p) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        // One past the pixel: the single pixel (3,0) gives x 3..4.
        x1 = std::max(x1, x + 1);
        y1 = std::max(y1, y + 1);
    }
    return R(x0, y0, x1, y1);
}

// What every reader must say about an area holding exactly p.
inline void ExpectReaders(IgcRectArea const& a, Pixels const& p)
{
    EXPECT_EQ(PixelsOf(a), p);
    EXPECT_EQ(a.area(), int64_t(p.size()));
    EXPECT_EQ(a.isEmpty(), p.empty());
    EXPECT_EQ(a.rect(), BoundsOf(p));
    // isRect is not asked of an empty area, as its answer there depends on how the area became
    // empty.
    if (!p.empty()) {
        IgcRect const b = BoundsOf(p);
        EXPECT_EQ(a.isRect(), int64_t(p.size()) == b.width() * b.height());
    }
}

}  // namespace IgcRectAreaTest

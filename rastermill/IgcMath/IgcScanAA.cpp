// Anti-aliased rows: edges cut at whole rows, the row sweep, slices cut where
// edges end or cross, trapezoid coverage and the merges of spans.

#include "IgcMath/IgcScanConverter.h"
#include "IgcMath/IgcValueMap.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

bool Whole(double v) noexcept { return v == std::floor(v); }

// A point computed on an edge stays within the edge's columns: rounding, or an
// overflowing slope of a nearly flat edge, must not carry it outside.
double OnEdge(double x, double xa, double xb) noexcept
{
    return std::fmax(std::fmin(xa, xb), std::fmin(std::fmax(xa, xb), x));
}

}  // namespace

// ---- Edges and the sweep -----------------------------------------------------

void IgcScanConverter::L_addPathEdgeAA(IgcFXY p, IgcFXY q)
{
    if (p.y == q.y)
        return;
    bool const down = p.y < q.y;
    IgcFXY u = down ? p : q;
    IgcFXY const w = down ? q : p;
    int const dir = down ? 1 : -1;
    double const slope = (w.x - u.x) / (w.y - u.y);
    double const xa = u.x, xb = w.x;
    auto add = [&](IgcFXY a, IgcFXY b) { edges.addHead(new IgcEdge(a.x, a.y, b.x, b.y, dir)); };

    if (!Whole(u.y)) {
        double const b = std::floor(u.y) + 1;
        if (w.y <= b) {
            add(u, w);
            return;
        }
        IgcFXY const cut(OnEdge(u.x + (b - u.y) * slope, xa, xb), b);
        add(u, cut);
        u = cut;
    }
    if (Whole(w.y)) {
        add(u, w);
        return;
    }
    double const m = std::floor(w.y);
    if (u.y == m) {
        add(u, w);
        return;
    }
    IgcFXY const cut(OnEdge(w.x - (w.y - m) * slope, xa, xb), m);
    add(u, cut);
    add(cut, w);
}

void IgcScanConverter::L_loadActiveEdges(double top, double bottom)
{
    (void)top;
    // The list is sorted by y0, so the edges reaching into the row lead it.
    while (IgcEdge* const e = edges.first()) {
        if (!(e->y0 < bottom))
            break;
        e->remove();
        std::unique_ptr<IgcEdge> gone(e);
        auto* a = new IgcActiveEdge(e->x0, e->y0, e->x1, e->y1, e->dir);
        a->end = IgcFXY(e->x1, e->y1);
        if (e->y1 <= bottom) {
            a->dx = e->x1 - e->x0;
            a->dy = e->y1 - e->y0;
        } else {
            int const n = static_cast<int>(e->y1 - e->y0);
            a->dx = (e->x1 - e->x0) / n;
            a->dy = (e->y1 - e->y0) / n;
            if (n > 1) {
                a->x1 = e->x0 + a->dx;
                a->y1 = e->y0 + a->dy;
                a->steps = n - 1;
            }
        }
        active.addHead(a);
    }
}

void IgcScanConverter::L_stepActiveEdges(double next)
{
    (void)next;
    IgcEdge* e = active.first();
    while (e != nullptr) {
        IgcEdge* const following = e->next();
        auto* a = static_cast<IgcActiveEdge*>(e);
        if (a->steps == 0) {
            a->remove();
            delete a;
        } else {
            a->x0 = a->x1;
            a->y0 = a->y1;
            if (a->steps == 1) {
                a->x1 = a->end.x;
                a->y1 = a->end.y;
            } else {
                a->x1 += a->dx;
                a->y1 += a->dy;
            }
            --a->steps;
        }
        e = following;
    }
}

namespace {

// An edge's columns.
double Lo(IgcPointPair const& e) noexcept { return std::min(e.p0.x, e.p1.x); }
double Hi(IgcPointPair const& e) noexcept { return std::max(e.p0.x, e.p1.x); }

// x of an edge at a height it covers; its ends exactly.
double XAt(IgcPointPair const& e, double y) noexcept
{
    if (y == e.p0.y)
        return e.p0.x;
    if (y == e.p1.y)
        return e.p1.x;
    return OnEdge(e.p0.x + (e.p1.x - e.p0.x) * ((y - e.p0.y) / (e.p1.y - e.p0.y)), e.p0.x, e.p1.x);
}

// Adds the height where e and f cross strictly inside the heights both cover.
// Comparing them at those heights, not at their own ends, is what keeps an
// edge that ends inside the row from hiding a crossing. Edges that meet at an
// end are level there and are not counted.
void AddCrossing(IgcPointPair const& e, IgcPointPair const& f, IgcScanCutList& cuts)
{
    double const ya = std::max(e.p0.y, f.p0.y), yb = std::min(e.p1.y, f.p1.y);
    if (!(ya < yb))
        return;
    double const d0 = XAt(f, ya) - XAt(e, ya), d1 = XAt(f, yb) - XAt(e, yb);
    if (!((d0 < 0 && d1 > 0) || (d0 > 0 && d1 < 0)))
        return;
    double const yc = ya + (yb - ya) * (d0 / (d0 - d1));
    if (ya < yc && yc < yb)
        cuts.addTail(yc);
}

}  // namespace

// The crossing heights of the row's edges.
//
// Edges that run through the whole row are compared at its top and bottom:
// two of them cross exactly when the one starting left ends at or right of
// the other. Those pairs are found by keeping the edges passed so far in order
// of their lower ends, so this part costs the number of such pairs, not the
// square of the edges.
//
// An edge that starts or ends inside the row can only cross edges whose
// columns it shares; those are looked up among the whole-row edges by x0 and
// met among the others by a sweep over their left columns, and each pair is
// compared over the heights both cover.
void IgcScanConverter::L_findCrossings_(IgcScanCutList& cuts)
{
    double const eps = IgcMathSignificant();
    std::sort(pairs_.begin(), pairs_.end(), [](IgcPointPair const& a, IgcPointPair const& b) { return a.p0.x < b.p0.x; });
    byX1_.clear();
    for (IgcPointPair const& s : pairs_) {
        // The passed edges ending at or right of s are the tail of byX1_.
        auto const from = std::lower_bound(byX1_.begin(), byX1_.end(), s.p1.x,
                                           [](IgcPointPair const* t, double x) { return t->p1.x < x; });
        if (s.p1.y != s.p0.y) {
            double const bS = (s.p1.x - s.p0.x) / (s.p1.y - s.p0.y);
            double const aS = s.p1.x - bS * s.p1.y;
            for (auto it = from; it != byX1_.end(); ++it) {
                IgcPointPair const& t = **it;
                if (!(std::fabs(s.p0.x - t.p0.x) >= eps && std::fabs(s.p1.x - t.p1.x) >= eps))
                    continue;
                if (t.p1.y == t.p0.y)
                    continue;
                double const bT = (t.p1.x - t.p0.x) / (t.p1.y - t.p0.y);
                if (bS == bT)
                    continue;
                double const yc = (t.p0.x - bT * t.p0.y - aS) / (bS - bT);
                if (s.p0.y < yc && yc < s.p1.y && t.p0.y < yc && yc < t.p1.y)
                    cuts.addTail(yc);
            }
        }
        byX1_.insert(from, &s);
    }

    if (parts_.empty())
        return;
    // pairs_ is in order of x0 now. A whole-row edge shares columns with an
    // edge inside [lo, hi] only when its x0 lies within the widest whole-row
    // edge's width of them (one more pixel covers rounding: the bounds only
    // pick the candidates).
    double reach = 0;
    for (IgcPointPair const& t : pairs_)
        reach = std::max(reach, std::fabs(t.p1.x - t.p0.x));
    reach += 1;
    std::sort(parts_.begin(), parts_.end(), [](IgcPointPair const& a, IgcPointPair const& b) { return Lo(a) < Lo(b); });
    open_.clear();
    for (IgcPointPair const& s : parts_) {
        double const lo = Lo(s), hi = Hi(s);
        auto t = std::lower_bound(pairs_.begin(), pairs_.end(), lo - reach,
                                  [](IgcPointPair const& e, double x) { return e.p0.x < x; });
        for (; t != pairs_.end() && t->p0.x <= hi + reach; ++t)
            if (Lo(*t) <= hi && lo <= Hi(*t))
                AddCrossing(*t, s, cuts);
        // The open edges start at or left of s; those still reaching its
        // left column share columns with it, the others with nothing after.
        std::size_t kept = 0;
        for (IgcPointPair const* o : open_)
            if (lo <= Hi(*o)) {
                open_[kept++] = o;
                AddCrossing(*o, s, cuts);
            }
        open_.resize(kept);
        open_.push_back(&s);
    }
}

bool IgcScanConverter::getInitialSlice(IgcSlice& slice, IgcScanCutList& cuts)
{
    return getInitialSlice_(slice, cuts, false);
}

bool IgcScanConverter::getInitialSlice_(IgcSlice& slice, IgcScanCutList& cuts, bool passEmpty)
{
    IgcLocker<IgcMutex_Static__> hold(lock);
    if (passEmpty)
        L_skipEmptyRows_(bounds.mx().y);
    if (y >= bounds.mx().y)
        return false;
    double const top = y, bottom = top + 1;
    ++y;
    slice.top = top;
    slice.bottom = bottom;
    L_loadActiveEdges(top, bottom);
    active.sortAll();
    pairs_.clear();
    parts_.clear();
    for (IgcEdge const* e = active.first(); e != nullptr; e = e->next()) {
        slice.edges.addTail(new IgcEdge(e->x0, e->y0, e->x1, e->y1, e->dir));
        if (top < e->y0 && e->y0 < bottom)
            cuts.addTail(e->y0);
        if (top < e->y1 && e->y1 < bottom)
            cuts.addTail(e->y1);
        bool const whole = e->y0 == top && e->y1 == bottom;
        (whole ? pairs_ : parts_).push_back({IgcFXY(e->x0, e->y0), IgcFXY(e->x1, e->y1)});
    }
    // A row with nothing to cut it at is never split, so its edges take the
    // slice order here: two that meet on the top line go by where they part.
    slice.edges.sortSlice();
    L_findCrossings_(cuts);
    cuts.sort();
    L_stepActiveEdges(bottom);
    return true;
}

IgcSlice* IgcSlice::split(double h)
{
    std::unique_ptr<IgcSlice> piece(new IgcSlice(top, h));
    if (h < top)
        std::swap(piece->top, piece->bottom);
    top = h;
    IgcEdge* e = edges.first();
    while (e != nullptr) {
        IgcEdge* const following = e->next();
        if (e->y1 <= h) {
            e->remove();
            piece->edges.addHead(e);
        } else if (e->y0 < h) {
            double const x = OnEdge(e->x0 + (e->x1 - e->x0) / (e->y1 - e->y0) * (h - e->y0), e->x0, e->x1);
            piece->edges.addHead(new IgcEdge(e->x0, e->y0, x, h, e->dir));
            e->x0 = x;
            e->y0 = h;
        }
        e = following;
    }
    piece->edges.sortSlice();
    edges.sortSlice();
    return piece.release();
}

bool IgcScanConverter::getAA(IgcSpanList& list)
{
    return getAA_(list, false);
}

bool IgcScanConverter::getAA_(IgcSpanList& list, bool passEmpty)
{
    IgcSlice slice;
    IgcScanCutList cuts;
    if (!getInitialSlice_(slice, cuts, passEmpty))
        return false;
    list.y0 = slice.top;
    list.y1 = slice.top;
    while (auto* n = cuts.first()) {
        double const h = n->value;
        cuts.removeNode(n);
        if (h - slice.top > 0) {
            std::unique_ptr<IgcSlice> piece(slice.split(h));
            generateSpansAA(list, *piece);
        }
    }
    generateSpansAA(list, slice);
    list.clampValues();
    return true;
}

void IgcScanConverter::generateSpansAA(IgcSpanList& list, IgcSlice& slice)
{
    if (slice.edges.count() % 2 != 0)
        return;
    IgcSpanList band(slice.top, slice.bottom);
    if (fill == Winding)
        band.generateWindingSpans(slice);
    else if (fill == EvenOdd)
        band.generateEvenOddSpans(slice);
    band.horizontalMergeAA();
    list.verticalMergeAA(band);
}

// ---- Coverage ------------------------------------------------------------------

void IgcSpanList::generateEvenOddSpans(IgcSlice& slice)
{
    IgcEdge* e = slice.edges.first();
    while (e != nullptr) {
        IgcEdge* const r = e->next();
        if (r == nullptr)
            return;
        addSpanCoverage(slice, e, r);
        e = r->next();
    }
}

void IgcSpanList::generateWindingSpans(IgcSlice& slice)
{
    IgcEdge* e = slice.edges.first();
    while (e != nullptr) {
        int count = e->dir;
        IgcEdge* r = e->next();
        while (r != nullptr && (count += r->dir) != 0)
            r = r->next();
        if (r == nullptr)
            return;
        addSpanCoverage(slice, e, r);
        e = r->next();
    }
}

void IgcSpanList::addSpanCoverage(IgcSlice const& slice, IgcEdge* left, IgcEdge* right)
{
    double const h = slice.bottom - slice.top;
    if (std::fabs(left->x0 - left->x1) > 0)
        addTriangleCoverage(std::min(left->x0, left->x1), std::max(left->x0, left->x1), h, 1);
    addMidCoverage(slice, left, right);
    if (std::fabs(right->x0 - right->x1) > 0)
        addTriangleCoverage(std::min(right->x0, right->x1), std::max(right->x0, right->x1), h, -1);
}

void IgcSpanList::addTriangleCoverage(double lo, double hi, double h, int step)
{
    double const c0 = std::floor(lo), c1 = std::ceil(hi);
    auto const n = static_cast<std::ptrdiff_t>(c1 - c0);
    if (n <= 0)
        return;
    std::unique_ptr<double[]> v(new double[n]);
    if (step < 0) {
        double const l = lo;
        lo = -hi;
        hi = -l;
    }
    auto put = [&](std::ptrdiff_t i, double a) { v[step < 0 ? n - 1 - i : i] = a; };
    double const total = (hi - lo) * h / 2;
    if (n == 1) {
        put(0, total);
    } else if (n == 2) {
        // floor(lo) + 1, not floor(lo + 1): lo + 1 can round up to the next
        // whole number when lo lies a rounding below one (or just below 0).
        double const d = std::floor(lo) + 1 - lo;
        double const u = h * d / (hi - lo);
        put(0, d * u / 2);
        put(1, total - d * u / 2);
    } else {
        double const vh = h / (hi - lo);
        double const g = std::floor(lo) + 1 - lo;
        double const w = vh * g;
        put(0, g * w / 2);
        double const fr = hi - std::floor(hi);
        std::ptrdiff_t const full = n - 1 - (fr > 0 ? 1 : 0);
        for (std::ptrdiff_t k = 0; k < full; ++k)
            put(1 + k, w + static_cast<double>(2 * k + 1) * vh / 2);
        if (fr > 0)
            put(n - 1, fr * (h - vh * fr / 2));
    }
    addSpan(new IgcSpan(c0, c1, v.get()));
    v.release();
}

void IgcSpanList::addMidCoverage(IgcSlice const& slice, IgcEdge* left, IgcEdge* right)
{
    double const h = slice.bottom - slice.top;
    double L = std::max(left->x0, left->x1);
    double R = std::min(right->x0, right->x1);
    bool const lt = L < R;
    if (L == R)
        return;
    if (!Whole(L)) {
        double const o = lt ? std::min(std::ceil(L), R) : std::max(std::floor(L), R);
        addFilled_(std::floor(std::min(L, o)), std::ceil(std::max(L, o)), (o - L) * h);
        L = o;
        if (L == R)
            return;
    }
    if (!Whole(R)) {
        double const t = lt ? std::floor(R) : std::ceil(R);
        addFilled_(std::floor(std::min(R, t)), std::ceil(std::max(R, t)), (R - t) * h);
        R = t;
    }
    if (L != R) {
        if (lt)
            addSpan(new IgcSpan(std::floor(L), std::ceil(R)));
        else
            addFilled_(std::floor(R), std::ceil(L), -h);
    }
}

void IgcSpanList::addFilled_(double c0, double c1, double v)
{
    auto const n = static_cast<std::ptrdiff_t>(c1 - c0);
    if (n <= 0)
        return;
    std::unique_ptr<double[]> a(new double[n]);
    std::fill(a.get(), a.get() + n, v);
    addSpan(new IgcSpan(c0, c1, a.get()));
    a.release();
}

// ---- Merging -------------------------------------------------------------------

void IgcSpanList::horizontalMergeAA()
{
    IgcSpan* c = first();
    while (c != nullptr) {
        IgcSpan* nx = c->next();
        if (nx == nullptr)
            return;
        if (c->isSolid() != nx->isSolid() || c->x1 < nx->x0) {
            c = nx;
            continue;
        }
        if (c->isSolid()) {
            std::unique_ptr<IgcSpan> gone(nx);
            nx->remove();
            c->x1 = std::max(c->x1, nx->x1);
            continue;
        }
        // A chain of valued spans, each reaching the extent of those before
        // it, is joined in one pass: joining them one by one would copy the
        // growing array each time. Each column adds the spans' values in
        // their order, as the joins one by one would.
        double end = c->x1;
        for (IgcSpan* s = nx; s != nullptr && !s->isSolid() && !(end < s->x0); s = s->next())
            end = std::max(end, s->x1);
        double const l = c->x0;
        auto const n = static_cast<std::ptrdiff_t>(end - l);
        std::unique_ptr<double[]> a(new double[n]);
        auto reach = static_cast<std::ptrdiff_t>(c->x1 - l);
        std::copy(c->values, c->values + reach, a.get());
        while (nx != nullptr && !nx->isSolid() && !(l + static_cast<double>(reach) < nx->x0)) {
            IgcSpan* const following = nx->next();
            std::unique_ptr<IgcSpan> gone(nx);
            nx->remove();
            auto const o = static_cast<std::ptrdiff_t>(nx->x0 - l);
            auto const e = static_cast<std::ptrdiff_t>(nx->x1 - l);
            std::ptrdiff_t const w = std::min(reach, e);
            for (std::ptrdiff_t i = o; i < w; ++i)
                a[i] += nx->values[i - o];
            for (std::ptrdiff_t i = w; i < e; ++i)
                a[i] = nx->values[i - o];
            reach = std::max(reach, e);
            nx = following;
        }
        delete[] c->values;
        c->values = a.release();
        c->x1 = end;
        c->dropCaches();
    }
}

void IgcSpanList::verticalMergeAA(IgcSpanList& other)
{
    if (y0 == other.y0) {
        IgcSpanList mine;
        mine.takeAll(*this);
        takeAll(other);
        takeAll(mine);
        y1 = other.y1;
        return;
    }
    IgcSpanList merged(y0, other.y1);
    double const hThis = height(), hOther = other.height();
    // A span moved alone stands for its own band's height in the taller band.
    auto takeAlone = [&](IgcSpan* s, double h) {
        s->remove();
        merged.addSpan(s);
        if (s->isSolid())
            s->solidValues(h);
    };
    for (;;) {
        IgcSpan* const a = first();
        IgcSpan* const b = other.first();
        if (a == nullptr || b == nullptr) {
            while (IgcSpan* const s = first())
                takeAlone(s, hThis);
            while (IgcSpan* const s = other.first())
                takeAlone(s, hOther);
            break;
        }
        bool const aFirst = a->x0 <= b->x0;
        IgcSpan* f = aFirst ? a : b;
        IgcSpan* s = aFirst ? b : a;
        double const hf = aFirst ? hThis : hOther, hs = aFirst ? hOther : hThis;
        if (f->x1 <= s->x0) {
            takeAlone(f, hf);
            continue;
        }
        if (f->x0 < s->x0) {
            IgcSpan* const left = f->splitSpan(static_cast<int>(s->x0));
            merged.addSpan(left);
            if (left->isSolid())
                left->solidValues(hf);
            continue;
        }
        // Same start: the longer is cut to the shorter, its rest stays behind.
        if (f->x1 != s->x1) {
            IgcSpan*& longer = f->x1 > s->x1 ? f : s;
            longer = longer->splitSpan(static_cast<int>(std::min(f->x1, s->x1)));
        }
        f->remove();
        s->remove();
        if (f->isSolid() && s->isSolid()) {
            merged.addSpan(f);
            delete s;
            continue;
        }
        merged.addSpan(f);
        merged.addSpan(s);
        if (f->isSolid())
            f->solidValues(hf);
        if (s->isSolid())
            s->solidValues(hs);
    }
    merged.horizontalMergeAA();
    takeAll(merged);
    y1 = other.y1;
}

void IgcSpanList::clampValues() noexcept
{
    for (IgcSpan* s = first(); s != nullptr; s = s->next()) {
        if (s->values == nullptr)
            continue;
        for (std::ptrdiff_t i = 0, n = s->width(); i < n; ++i)
            s->values[i] = std::clamp(s->values[i], 0.0, 1.0);
        s->dropCaches();
    }
}

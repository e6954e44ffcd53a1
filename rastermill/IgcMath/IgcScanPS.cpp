// Point-sampled rows: edges cut to the pixel-centre lines they cross, the
// sweep of their crossings, and solid spans between paired crossings.
//
// Row k's centre line is y = k + 0.5; edges are shifted up by half a pixel so
// that it becomes y = k. A centre exactly at an edge's upper end is outside
// the edge, one exactly at its lower end inside.

#include "IgcMath/IgcScanConverter.h"
#include "IgcMath/IgcValueMap.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
// Rounding in the slope product can carry x just past an end of the edge; this holds it between
// the two, given in either order.
double OnEdge(double x, double xa, double xb) noexcept
{
    return std::fmax(std::fmin(xa, xb), std::fmin(std::fmax(xa, xb), x));
}
}  // namespace

void IgcScanConverter::L_addPathEdgePS(IgcFXY p, IgcFXY q)
{
    double const eps = IgcMathSignificant();
    p.y -= 0.5;
    q.y -= 0.5;
    if (std::fabs(p.y - q.y) < eps)
        return;
    bool const down = p.y < q.y;
    IgcFXY const u = down ? p : q;
    IgcFXY const w = down ? q : p;
    int const dir = down ? 1 : -1;
    double const slope = (w.x - u.x) / (w.y - u.y);
    double s = std::ceil(u.y) - u.y;
    // Two edges that meet on a centre line, one above the other, thus give one crossing there: the
    // upper edge counts it, the lower starts a row later. An edge from y 2.5 to 5.5 is shifted to
    // 2 to 5 and crosses rows 3, 4 and 5.
    if (s == 0)
        s = 1;
    double const r = u.y + s;
    // The edge ends before the first centre line it could cross, so it yields nothing.
    if (w.y < r)
        return;
    IgcFXY const top(OnEdge(u.x + s * slope, u.x, w.x), r);
    IgcFXY bottom = w;
    if (w.y != std::floor(w.y)) {
        double const m = std::floor(w.y);
        bottom = IgcFXY(std::fabs(m - r) < eps ? top.x : OnEdge(w.x - (w.y - m) * slope, u.x, w.x), m);
    }
    // Order does not matter here, since L_loadPathEdges sorts the list once all edges are in.
    edges.addHead(new IgcEdge(top.x, top.y, bottom.x, bottom.y, dir));
}

void IgcScanConverter::L_loadActiveIsects(double row)
{
    double const eps = IgcMathSignificant();
    // Sorted by y0: the edges beginning on this row lead the list. One left
    // behind above it could never begin again.
    while (IgcEdge* const e = edges.first()) {
        if (!(e->y0 - row < eps))
            break;
        e->remove();
        // Owns the unlinked edge from here on, so it is freed on the skip below and if an
        // allocation throws.
        std::unique_ptr<IgcEdge> gone(e);
        if (!(std::fabs(e->y0 - row) < eps))
            continue;
        auto* a = new IgcActiveIsect(IgcFXY(e->x0, e->y0), e->dir);
        if (row != e->y1) {
            // Steps left after the first row: an edge on rows 1 to 4 has n = 3 and moves a third
            // of its x extent per row.
            int const n = static_cast<int>(e->y1 - e->y0);
            a->dx = n == 0 ? e->x1 - e->x0 : (e->x1 - e->x0) / n;
            a->steps = n;
            a->end = IgcFXY(e->x1, e->y1);
        }
        crossings.addTail(a);
    }
}

void IgcScanConverter::L_stepActiveIsects(double row)
{
    (void)row;
    IgcIsect* i = crossings.first();
    while (i != nullptr) {
        IgcIsect* const following = i->next();
        auto* a = static_cast<IgcActiveIsect*>(i);
        if (a->steps == 0) {
            a->remove();
            delete a;
        } else {
            if (a->steps == 1) {
                // The last step takes the stored end, so rounding summed up over many additions of
                // dx does not reach the final row.
                a->point = a->end;
            } else {
                a->point.x += a->dx;
                a->point.y += 1;
            }
            --a->steps;
        }
        i = following;
    }
}

bool IgcScanConverter::getScanbeam(IgcScanbeam& beam)
{
    return getScanbeam_(beam, false);
}

// Runs wholly under the lock, so each caller claims a different row. With passEmpty, rows without
// crossings are jumped in the same hold.
bool IgcScanConverter::getScanbeam_(IgcScanbeam& beam, bool passEmpty)
{
    IgcLocker<IgcMutex_Static__> hold(lock);
    if (passEmpty)
        L_skipEmptyRows_(bounds.mx().y);
    if (y >= bounds.mx().y)
        return false;
    double const row = y;
    ++y;
    L_loadActiveIsects(row);
    // Crossings change places as they step, and the span generators pair them in list order.
    crossings.sortAll();
    beam.y = row;
    // The beam gets its own copies, because stepping moves or deletes the originals and the spans
    // are built after the lock is released.
    for (IgcIsect const* i = crossings.first(); i != nullptr; i = i->next())
        beam.crossings.addTail(new IgcIsect(i->xyIsect(), i->upDown()));
    L_stepActiveIsects(row);
    return true;
}

bool IgcScanConverter::getPS(IgcSpanList& list)
{
    return getPS_(list, false);
}

// True means a row was taken, even if it gave no spans; getMT loops on such rows.
bool IgcScanConverter::getPS_(IgcSpanList& list, bool passEmpty)
{
    IgcScanbeam beam;
    if (!getScanbeam_(beam, passEmpty))
        return false;
    list.y0 = std::floor(beam.y);
    list.y1 = std::ceil(beam.y + 1);
    if (fill == Winding)
        list.generateWindingSpans(beam);
    else if (fill == EvenOdd)
        list.generateEvenOddSpans(beam);
    list.horizontalMergePS();
    return true;
}

void IgcSpanList::generateEvenOddSpans(IgcScanbeam& beam)
{
    IgcIsect* a = beam.crossings.first();
    while (a != nullptr) {
        IgcIsect* const b = a->next();
        if (b == nullptr)
            return;
        addSpanCoverage(beam, a, b);
        a = b->next();
    }
}

void IgcSpanList::generateWindingSpans(IgcScanbeam& beam)
{
    // A span runs until the directions sum to zero: 1, 1, -1, -1 count 1, 2, 1, 0 and give one
    // span from first to fourth, where even-odd gives two. A run that never reaches zero gives
    // none.
    IgcIsect* a = beam.crossings.first();
    while (a != nullptr) {
        int count = a->dir;
        IgcIsect* b = a->next();
        while (b != nullptr && (count += b->dir) != 0)
            b = b->next();
        if (b == nullptr)
            return;
        addSpanCoverage(beam, a, b);
        a = b->next();
    }
}

void IgcSpanList::addSpanCoverage(IgcScanbeam const&, IgcIsect* left, IgcIsect* right)
{
    // The columns whose centres lie between the crossings, both included.
    double const c0 = std::ceil(left->point.x - 0.5);
    // The end is exclusive: crossings at 2.5 and 4.5 give 2 to 5, columns 2, 3 and 4, while 2.6
    // and 3.4 give 3 to 3, which is dropped.
    double const c1 = std::floor(right->point.x + 0.5);
    if (c0 < c1)
        addSpan(new IgcSpan(c0, c1));
}

// Joins spans that touch or overlap, relying on left-to-right order. Two spans meeting at a
// crossing on a centre both hold that column: 2 to 5 and 4 to 7 become 2 to 7.
void IgcSpanList::horizontalMergePS()
{
    IgcSpan* c = first();
    while (c != nullptr) {
        IgcSpan* const nx = c->next();
        if (nx == nullptr)
            return;
        if (c->x1 < nx->x0) {
            c = nx;
            continue;
        }
        nx->remove();
        // c stays put after a merge, as the grown span may reach the next one too.
        c->x1 = std::max(c->x1, nx->x1);
        delete nx;
    }
}

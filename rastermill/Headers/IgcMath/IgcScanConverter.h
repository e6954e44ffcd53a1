#pragma once
// Scan conversion of a closed path into spans, one pixel row per request.
//
// Anti-aliased (the default): every span carries the exact area of each of
// its pixels inside the path. Point-sampled (antialias = 0): a pixel is in
// when its centre is inside by the fill rule, and every span is solid.
//
// One converter may serve several threads, each with its own span list: the
// next row is taken, the sweep stepped and the row's edges or crossings
// copied under the converter's lock; the spans are computed from the copy
// outside it. The L_ functions expect that lock held.
//
// Rows and columns are kept within +-(2^30 - 1), so that every extent fits an
// int: a path reaching beyond is clipped to that range (the rows outside are
// never produced, the columns outside are folded onto its edge, which keeps
// the coverage inside exact). A path with a non-finite coordinate is empty.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDq.h"
#include "Igc/IgcList.h"
#include "Igc/IgcMutex.h"
#include "IgcMath/IgcPath.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcSpan.h"
#include "IgcMath/IgcXY.h"

#include <atomic>
#include <cstddef>
#include <vector>

class IgcEdge;
struct IgcEdge_d {};

// By y0, x0, y1, x1, then address: no two edges are equivalent. With
// `middle`, edges of equal y0 go by x0 + x1 first: the order of edges that
// run through a slice without crossing, which x0 alone cannot tell at a
// height where two of them cross.
struct IgcEdgeCmp {
    using Node = IgcDqNode<IgcEdge, IgcEdgeCmp, IgcEdge_d>;
    inline int operator()(Node const& a, Node const& b) const noexcept;
    bool middle = false;
};

// A straight piece of the path, upper end (smaller y) first; dir is +1 when
// the path runs down along it, -1 when up.
class IgcEdge : public IgcAllocPoolCDT, public IgcDqNode<IgcEdge, IgcEdgeCmp, IgcEdge_d> {
public:
    IgcEdge() noexcept = default;
    IgcEdge(double x0_, double y0_, double x1_, double y1_, int dir_) noexcept
        : x0(x0_), y0(y0_), x1(x1_), y1(y1_), dir(dir_) {}
    IgcEdge(IgcEdge const&) noexcept = default;
    ~IgcEdge() override {}

    IGC_SCAN_ALLOC

    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    int dir = 0;
};

inline int IgcEdgeCmp::operator()(Node const& an, Node const& bn) const noexcept
{
    IgcEdge const& a = an.element();
    IgcEdge const& b = bn.element();
    if (a.y0 != b.y0)
        return a.y0 < b.y0;
    if (middle && a.x0 + a.x1 != b.x0 + b.x1)
        return a.x0 + a.x1 < b.x0 + b.x1;
    if (a.x0 != b.x0)
        return a.x0 < b.x0;
    if (a.y1 != b.y1)
        return a.y1 < b.y1;
    if (a.x1 != b.x1)
        return a.x1 < b.x1;
    return &a < &b;
}

// Owns its edges.
class IgcEdgeList : public IgcDq<IgcEdge, IgcEdgeCmp, IgcEdge_d> {
public:
    IgcEdgeList() noexcept = default;
    ~IgcEdgeList() { flush(); }
    void flush() noexcept;
    void sortAll() { sort(IgcEdgeCmp(), count()); }
    // For a slice's edges (see IgcEdgeCmp).
    void sortSlice() { sort(IgcEdgeCmp{true}, count()); }
};

// The part of an edge inside the current row (in the IgcEdge fields), and
// how the rest of it follows row by row.
class IgcActiveEdge : public IgcEdge {
public:
    using IgcEdge::IgcEdge;
    ~IgcActiveEdge() override {}

    double dx = 0;
    double dy = 0;
    int steps = 0;
    IgcFXY end;
};

class IgcSlice;
struct IgcSlice_d {};
// Slices are never sorted.
struct IgcSliceCmp {
    using Node = IgcDqNode<IgcSlice, IgcSliceCmp, IgcSlice_d>;
    int operator()(Node const&, Node const&) const noexcept { return 0; }
};

// A horizontal band of one row. Ready for coverage when every edge runs from
// top to bottom and no two cross.
class IgcSlice : public IgcAllocPoolCDT, public IgcDqNode<IgcSlice, IgcSliceCmp, IgcSlice_d> {
public:
    IgcSlice() noexcept = default;
    IgcSlice(double top_, double bottom_) noexcept : top(top_), bottom(bottom_) {}
    ~IgcSlice() override {}

    IGC_SCAN_ALLOC

    // Cuts off the part above h into a new slice (owned by the caller).
    IgcSlice* split(double h);

    double top = 0;
    double bottom = 0;
    IgcEdgeList edges;
};

// The two ends of one active edge, for the crossing test of a row.
struct IgcPointPair {
    IgcFXY p0;  // upper end (x0, y0)
    IgcFXY p1;  // lower end (x1, y1)
};

class IgcIsect;
struct IgcIsect_d {};

// By x, then dir (-1 first), then address.
struct IgcIsectCmp {
    using Node = IgcDqNode<IgcIsect, IgcIsectCmp, IgcIsect_d>;
    inline int operator()(Node const& a, Node const& b) const noexcept;
};

// A crossing of an edge with a row's centre line.
class IgcIsect : public IgcDqNode<IgcIsect, IgcIsectCmp, IgcIsect_d> {
public:
    IgcIsect(IgcFXY point_, int dir_) noexcept : point(point_), dir(dir_) {}
    ~IgcIsect() override {}

    IgcFXY xyIsect() const noexcept { return point; }
    int upDown() const noexcept { return dir; }

    IgcFXY point;
    int dir;
};

inline int IgcIsectCmp::operator()(Node const& an, Node const& bn) const noexcept
{
    IgcIsect const& a = an.element();
    IgcIsect const& b = bn.element();
    if (a.point.x != b.point.x)
        return a.point.x < b.point.x;
    if (a.dir != b.dir)
        return a.dir < b.dir;
    return &a < &b;
}

// A crossing that moves down with the sweep.
class IgcActiveIsect : public IgcIsect {
public:
    using IgcIsect::IgcIsect;
    ~IgcActiveIsect() override {}

    double dx = 0;
    int steps = 0;
    IgcFXY end;
};

// Owns its crossings.
class IgcIsectList : public IgcDq<IgcIsect, IgcIsectCmp, IgcIsect_d> {
public:
    IgcIsectList() noexcept = default;
    ~IgcIsectList() { flush(); }
    void flush() noexcept;
    void sortAll() { sort(IgcIsectCmp(), count()); }
};

// One row's sample: its crossings in IgcIsectCmp order.
class IgcScanbeam {
public:
    double y = 0;
    IgcIsectList crossings;
};

using IgcScanCutList = IgcListT<double, IgcList_double__cmp, IgcList_d<double>>;

class IgcScanConverter : public IgcScanConverter_common {
public:
    // Closes and flattens the path as needed; no edges are made yet.
    explicit IgcScanConverter(IgcPath path);
    ~IgcScanConverter();
    IgcScanConverter(IgcScanConverter const&) = delete;
    IgcScanConverter& operator=(IgcScanConverter const&) = delete;

    // The next row into `list` (its spans deleted first); false when no row
    // is left, the list then empty and its band unchanged. A row may have no
    // spans.
    bool get(IgcSpanList& list);
    // Like get, passing over rows without spans: the row is the list's y0.
    bool getMT(IgcSpanList& list);
    // Passes over the rows before `row`; a row at or before the next does
    // nothing.
    void skipTo(int row);
    // Makes the edges, once; get, getMT and skipTo call it.
    void initMT();

    IgcRect const& boundRect() const noexcept { return bounds; }
    FillType fillRule() const noexcept { return fill; }
    // For inspection; read only while no other thread uses the converter.
    IgcEdgeList const& pendingEdges() const noexcept { return edges; }
    IgcEdgeList const& activeEdges() const noexcept { return active; }
    int nextRow() const noexcept { return y; }

    // Anti-aliased rows.
    void L_addPathEdgeAA(IgcFXY p, IgcFXY q);
    void L_loadActiveEdges(double top, double bottom);
    void L_stepActiveEdges(double next);
    bool getInitialSlice(IgcSlice& slice, IgcScanCutList& cuts);
    bool getAA(IgcSpanList& list);
    void generateSpansAA(IgcSpanList& list, IgcSlice& slice);

    // Point-sampled rows.
    void L_addPathEdgePS(IgcFXY p, IgcFXY q);
    void L_loadActiveIsects(double row);
    void L_stepActiveIsects(double row);
    bool getScanbeam(IgcScanbeam& beam);
    bool getPS(IgcSpanList& list);

    void L_loadPathEdges();

    // Nonzero anti-aliased, 0 point-sampled; set before the first request.
    int antialias = 1;

private:
    // With passEmpty, rows without edges before the next row are passed
    // over under the same hold of the lock (getMT).
    bool getInitialSlice_(IgcSlice& slice, IgcScanCutList& cuts, bool passEmpty);
    bool getAA_(IgcSpanList& list, bool passEmpty);
    bool getScanbeam_(IgcScanbeam& beam, bool passEmpty);
    bool getPS_(IgcSpanList& list, bool passEmpty);
    // Clips to the bounds, then adds by the mode.
    void L_addPathEdge_(IgcFXY p, IgcFXY q);
    void L_addModeEdge_(IgcFXY p, IgcFXY q);
    // Jumps over rows, up to `limit`, while nothing is active and no edge
    // begins: they have no spans.
    void L_skipEmptyRows_(int limit);
    // One row passed over.
    void L_advanceRow_();
    // k rows passed over in which no edge begins.
    void L_advanceRows_(int k);
    int L_firstRow_(IgcEdge const& e) const noexcept;
    void L_findCrossings_(IgcScanCutList& cuts);

    IgcPath path;
    IgcMutexNestable_Static lock;
    std::atomic<int> loaded{0};
    int y = 0;
    IgcEdgeList edges;
    IgcEdgeList active;
    IgcIsectList crossings;
    FillType fill = Winding;
    IgcRect bounds;
    // Scratch of the crossing test, reused from row to row under the lock:
    // the edges through the whole row, those starting or ending inside it.
    std::vector<IgcPointPair> pairs_;
    std::vector<IgcPointPair> parts_;
    std::vector<IgcPointPair const*> byX1_;
    std::vector<IgcPointPair const*> open_;
};

#pragma once
// Spans of one pixel row as the scan converter hands them out: runs of
// whole columns x0 <= column < x1, each with its coverage in [0, 1], or
// without values when every column is fully covered (a solid span).
//
// An IgcSpanList holds the spans of a band of rows (y0 to y1); the lists the
// converter gives back describe one row. While the converter builds a row,
// a solid span stands for the full height of its list's band, so merging
// bands of different heights first turns solid spans into values.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDq.h"
#include "IgcMath/IgcContour.h"

#include <cstddef>
#include <cstdint>

class IgcEdge;
class IgcSlice;
class IgcIsect;
class IgcScanbeam;

// Scope class of the scan converter's types; brings the fill rule.
class IgcScanConverter_common : public IgcPath_types {};

namespace IgcScan_detail {
// The memory of edges, spans and slices: pool blocks, kept for reuse on the
// thread that frees them. Every pool allocation takes the heap's accounting
// lock, which all threads share, and a row makes and drops thousands of these.
void* Alloc(std::size_t size);
void Free(void* block, std::size_t size) noexcept;
}  // namespace IgcScan_detail

// Routes a class's allocation through IgcScan_detail; the sized delete gets
// the dynamic size through the virtual destructor.
#define IGC_SCAN_ALLOC                                                                            \
    static void* operator new(std::size_t size) { return IgcScan_detail::Alloc(size); }          \
    static void operator delete(void* block, std::size_t size) noexcept { IgcScan_detail::Free(block, size); }

class IgcSpan;
struct IgcSpan_d {};

// By the integer part of x0; ties keep their order of arrival when spans are
// appended and sifted up.
struct IgcSpanCmp {
    using Node = IgcDqNode<IgcSpan, IgcSpanCmp, IgcSpan_d>;
    inline int operator()(Node const& a, Node const& b) const noexcept;
};

class IgcSpan : public IgcScanConverter_common,
                public IgcAllocPoolCDT,
                public IgcDqNode<IgcSpan, IgcSpanCmp, IgcSpan_d> {
public:
    // A solid span.
    IgcSpan(double x0_, double x1_) noexcept : x0(x0_), x1(x1_) {}
    // Takes `values`, x1 - x0 entries from new[].
    IgcSpan(double x0_, double x1_, double* values_) noexcept : x0(x0_), x1(x1_), values(values_) {}
    IgcSpan(IgcSpan const& o) : IgcDqNode(o) { *this = o; }
    // Copies the columns and, when the source has values, the values and the
    // caches it has; the place on a queue is not copied.
    IgcSpan& operator=(IgcSpan const& o);
    ~IgcSpan() override;

    IGC_SCAN_ALLOC

    std::ptrdiff_t width() const noexcept { return static_cast<std::ptrdiff_t>(x1 - x0); }
    bool isSolid() const noexcept { return values == nullptr; }

    // Null for a solid span; otherwise the coverage as bytes (0..255) or as
    // 16-bit values, made on the first call and kept.
    uint8_t const* values8() const;
    uint16_t const* values16() const;

    // Gives a solid span x1 - x0 values, each h.
    void solidValues(double h);
    // Cuts at column x (x0 < x < x1): the new span holds x0 to x, this one
    // keeps x to x1.
    IgcSpan* splitSpan(int x);
    // Frees the byte and 16-bit caches; every change of the values or the
    // columns calls it, so a cache never describes other values.
    void dropCaches() noexcept;

    double x0;
    double x1;
    double* values = nullptr;
    mutable uint8_t* cache8 = nullptr;
    mutable uint16_t* cache16 = nullptr;
};

inline int IgcSpanCmp::operator()(Node const& a, Node const& b) const noexcept
{
    // Columns are whole numbers, so their integer parts are the values.
    return a.element().x0 < b.element().x0;
}

class IgcSpanList : public IgcScanConverter_common, public IgcDq<IgcSpan, IgcSpanCmp, IgcSpan_d> {
public:
    IgcSpanList() noexcept = default;
    IgcSpanList(double y0_, double y1_) noexcept : y0(y0_), y1(y1_) {}
    ~IgcSpanList() { flush(); }

    // Unlinks and deletes every span.
    void flush() noexcept;
    // Appends at the tail and sifts up: spans with equal x0 keep their order.
    void addSpan(IgcSpan* s) noexcept
    {
        addTail(s);
        s->siftUp(IgcSpanCmp());
    }
    double height() const noexcept { return y1 - y0; }

    // Anti-aliased rows: trapezoids of a slice, joins within a list and the
    // sum of a slice's spans into the row above it.
    void generateEvenOddSpans(IgcSlice& slice);
    void generateWindingSpans(IgcSlice& slice);
    void addSpanCoverage(IgcSlice const& slice, IgcEdge* left, IgcEdge* right);
    void addTriangleCoverage(double lo, double hi, double h, int step);
    void addMidCoverage(IgcSlice const& slice, IgcEdge* left, IgcEdge* right);
    void horizontalMergeAA();
    void verticalMergeAA(IgcSpanList& other);
    // Clamps every value into [0, 1].
    void clampValues() noexcept;

    // Point-sampled rows: pairs of crossings of the row's centre line.
    void generateEvenOddSpans(IgcScanbeam& beam);
    void generateWindingSpans(IgcScanbeam& beam);
    void addSpanCoverage(IgcScanbeam const& beam, IgcIsect* left, IgcIsect* right);
    void horizontalMergePS();

    double y0 = 0;
    double y1 = 0;

private:
    // A span over [c0, c1) with n = c1 - c0 values, each v.
    void addFilled_(double c0, double c1, double v);
};

#pragma once
// Contours of paths: an ordered run of straight and cubic segments from a
// start point, in a counted body that several paths may share.
//
// Each segment stores only its end point; its start is a pointer to the end
// of the segment before it (or to the body's start). Segments are allocated
// one by one and never move while their body lives, and bodies are never
// copied member by member (clone replays the segments), so no start pointer
// can be left pointing into another body or freed memory.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDq.h"
#include "Igc/IgcRefCount.h"
#include "IgcMath/IgcMat3x2.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcXY.h"

#include <cstddef>
#include <cstdint>

// Scope of the fill rule; the bodies and segments derive from it.
class IgcPath_types {
public:
    // Fixed 32-bit type: a stored rule is kept as it was read, whatever its
    // value; only these two have a meaning.
    enum FillType : int32_t { Winding = 0, EvenOdd = 1 };
};

class IgcContour;
class IgcContourSegment;

namespace IgcPath_detail {
// Widens into by r, per axis through the bound setters.
void Unite(IgcFRect& into, IgcFRect const& r) noexcept;
}  // namespace IgcPath_detail

struct IgcContour_d {};
struct IgcContourSegment_d {};

// Contours and segments stay in building order: nothing sorts them.
struct IgcContour_d_cmp {
    using Node = IgcDqNode<IgcContour, IgcContour_d_cmp, IgcContour_d>;
    int operator()(Node const&, Node const&) const noexcept { return 0; }
};

struct IgcContourSegment_d_cmp {
    using Node = IgcDqNode<IgcContourSegment, IgcContourSegment_d_cmp, IgcContourSegment_d>;
    int operator()(Node const&, Node const&) const noexcept { return 0; }
};

// A segment of type 0 has no shape of its own; contours hold only lines (1)
// and curves (2).
class IgcContourSegment : public IgcDqNode<IgcContourSegment, IgcContourSegment_d_cmp, IgcContourSegment_d>,
                          public IgcPath_types {
public:
    IgcContourSegment() noexcept = default;
    explicit IgcContourSegment(IgcFXY last) noexcept : last_(last) {}
    IgcContourSegment(IgcFXY* first, IgcFXY last) noexcept : last_(last), first_(first) {}
    // A copy would share the original's start pointer.
    IgcContourSegment(IgcContourSegment const&) = delete;
    IgcContourSegment& operator=(IgcContourSegment const&) = delete;
    ~IgcContourSegment() override {}

    virtual int type() const { return 0; }
    virtual IgcFXY point1() const { return {}; }
    virtual void point1(IgcFXY) {}
    virtual IgcFXY point2() const { return {}; }
    virtual void point2(IgcFXY) {}
    virtual IgcFRect boundRect() const { return IgcFRect(*first_, last_); }

    IgcFXY pointFirst() const noexcept { return *first_; }
    void pointFirst(IgcFXY* first) noexcept { first_ = first; }
    IgcFXY pointLast() const noexcept { return last_; }
    void pointLast(IgcFXY p) noexcept { last_ = p; }
    // What the next segment keeps as its start.
    IgcFXY* addrPointLast() noexcept { return &last_; }

private:
    IgcFXY last_;
    IgcFXY* first_ = nullptr;
};

class IgcContourSegmentLineto : public IgcContourSegment {
public:
    using IgcContourSegment::IgcContourSegment;
    ~IgcContourSegmentLineto() override {}

    int type() const override { return 1; }
};

// From *first through the two control points to last.
class IgcContourSegmentCurveto : public IgcContourSegment {
public:
    IgcContourSegmentCurveto(IgcFXY* first, IgcFXY c1, IgcFXY c2, IgcFXY last) noexcept
        : IgcContourSegment(first, last), point1_(c1), point2_(c2) {}
    ~IgcContourSegmentCurveto() override {}

    int type() const override { return 2; }
    IgcFXY point1() const override { return point1_; }
    void point1(IgcFXY p) override { point1_ = p; }
    IgcFXY point2() const override { return point2_; }
    void point2(IgcFXY p) override { point2_ = p; }
    // The curve's own extent: end points widened by its interior extremes,
    // not by the control points.
    IgcFRect boundRect() const override;

private:
    IgcFXY point1_;
    IgcFXY point2_;
};

class IgcContour_body : public IgcRefCount, public IgcPath_types {
public:
    using SegmentQ = IgcDq<IgcContourSegment, IgcContourSegment_d_cmp, IgcContourSegment_d>;

    IgcContour_body() noexcept = default;
    IgcContour_body(IgcContour_body const&) = delete;
    IgcContour_body& operator=(IgcContour_body const&) = delete;
    ~IgcContour_body() override;

    IGC_ALLOC_POOL_DECLARE

    // The shared empty body, counted once for itself and never freed.
    static IgcContour_body* TheDefaultBody();
    // A floating copy, rebuilt by replaying the segments.
    IgcContour_body* clone() const;

    // Only on a contour without segments.
    void moveto(IgcFXY p);
    // Neither looks at the closed flag: the path does.
    void lineto(IgcFXY p);
    void curveto(IgcFXY c1, IgcFXY c2, IgcFXY end);
    void markClosed() noexcept { closed_ = 1; }

    IgcFXY pointFirst() const noexcept { return start_; }
    // The end of the last segment, or the start when there is none.
    IgcFXY pointLast() const noexcept;
    int len() const;
    bool curved() const noexcept { return curved_ != 0; }
    bool closed() const noexcept { return closed_ != 0; }
    IgcFRect boundRect() const noexcept { return bounds_; }
    SegmentQ const& segments() const noexcept { return segments_; }

    // A new contour (owned by the caller) over a transformed copy.
    IgcContour* operator*(IgcMat3x2 const& m) const;
    // A floating transformed copy.
    IgcContour_body* transformed(IgcMat3x2 const& m) const;
    void transform(IgcMat3x2 const& m);

    bool operator==(IgcContour_body const& o) const;
    bool nearEqual(IgcContour_body const& o, double tolerance) const;

    // Along the ray toward larger x: +1 per crossing running toward smaller
    // y, -1 toward larger y. Open contours enclose nothing (0).
    int windingNumber(IgcFXY p) const;

private:
    template <class Same>
    bool compare_(IgcContour_body const& o, Same same) const;
    void append_(IgcContourSegment* s) noexcept;

    int32_t curved_ = 0;
    int32_t closed_ = 0;
    IgcFRect bounds_;
    IgcFXY start_;
    SegmentQ segments_;
    int64_t count_ = 0;
};

// A contour of a path: a handle on a (possibly shared) body, linked into the
// path body's queue. A copy shares the body and is on no queue.
class IgcContour : public IgcSmartValue<IgcContour_body>,
                   public IgcDqNode<IgcContour, IgcContour_d_cmp, IgcContour_d>,
                   public IgcAllocPoolCDT {
public:
    // On the shared empty body.
    IgcContour();
    // Takes a floating body or shares a counted one.
    explicit IgcContour(IgcContour_body* body) noexcept : IgcSmartValue(body) {}
    IgcContour(IgcContour const&) = default;
    IgcContour& operator=(IgcContour const&) = delete;
    ~IgcContour() override {}

    static void* operator new(std::size_t size) { return IgcAllocPoolCDT::Alloc(size); }
    static void operator delete(void* block) noexcept
    {
        if (block != nullptr)
            IgcAllocPoolCDT::Free(block);
    }

    // The body, copied first when it is shared: for a change.
    IgcContour_body* bodyW() { return bodyW_(); }
    // Takes a floating body or shares a counted one; releases the old body.
    void setBody(IgcContour_body* body) noexcept { setBody_(body); }

    // Same body, or equal bodies.
    bool operator==(IgcContour const& o) const;
};

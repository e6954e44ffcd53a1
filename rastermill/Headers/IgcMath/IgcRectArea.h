#pragma once
// The engine's set of pixels: horizontal bands of rows (strips), each with the
// x intervals all its rows share. IgcRectArea is a copy-on-write value handle
// over a shared IgcRectArea_body.
//
// Canonical form (what the set operations, makeEven and shrinking hand back):
// strips in IgcStripCmp order with disjoint rows, every list merged, no strip
// of zero height or with an empty list, and strips whose rows meet have
// different lists. A pixel set has exactly one canonical form, so structural
// equality is set equality. Real scaling by a factor of 1 or more that is not
// whole does not normalise and may leave strips overlapping by a row; the
// readers and operations that rely on canonical form work on a normalised
// copy of such a body.
//
// A shared body is changed only through the lazy caches that are safe to
// refresh from any thread: the merge of an interval list, a strip's box and
// the body's bounds, all computed from unchanged strips under McMut and
// published with release ordering.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDq.h"
#include "Igc/IgcDumpable.h"
#include "Igc/IgcRefCount.h"
#include "IgcMath/IgcExtentList.h"
#include "IgcMath/IgcRect.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <iterator>

struct IgcStrip_d {};
class IgcStrip;

// Ascending first row, then last row, then address: no two distinct strips
// are equivalent.
struct IgcStripCmp {
    using Node = IgcDqNode<IgcStrip, IgcStripCmp, IgcStrip_d>;
    int operator()(Node const& a, Node const& b) const noexcept;
};

// One band: the rows y, all with the intervals of the inherited list.
class IgcStrip : public IgcExtentList, public IgcDqNode<IgcStrip, IgcStripCmp, IgcStrip_d>, public IgcAllocPoolCDT {
public:
    using Node = IgcDqNode<IgcStrip, IgcStripCmp, IgcStrip_d>;

    explicit IgcStrip(IgcExtent rows) noexcept : y(rows) {}
    // A copy of the (merged) list over the rows.
    IgcStrip(IgcExtentList const& list, IgcExtent rows) : IgcExtentList(list), y(rows) {}
    // The list, rows and, when valid, the box.
    IgcStrip(IgcStrip const& o);
    IgcStrip& operator=(IgcStrip const&) = delete;
    // Does not unlink: the body removes the strip first.
    ~IgcStrip() override {}

    static void* operator new(std::size_t size) { return IgcAllocPoolCDT::Alloc(size); }
    static void operator delete(void* block) noexcept
    {
        if (block != nullptr)
            IgcAllocPoolCDT::Free(block);
    }

    IgcExtentList& list() noexcept { return *this; }
    IgcExtentList const& list() const noexcept { return *this; }

    // Every change of the list or the rows made from outside calls this.
    void invalidateBox() noexcept { boxValid_.store(0, std::memory_order_relaxed); }
    bool boxValid() const noexcept { return boxValid_.load(std::memory_order_acquire) != 0; }
    // (list minimum, y.mn) to (list maximum, y.mx); cached.
    IgcRect boundingBox() const;
    void setBox_(IgcRect const& box) noexcept;

    IgcStrip& mul(int32_t sx, int32_t sy);
    IgcStrip& operator*=(int32_t k) { return mul(k, k); }
    IgcStrip& mul(double sx, double sy);
    IgcStrip& operator*=(double f) { return mul(f, f); }
    IgcStrip& operator/=(int32_t k);
    IgcStrip& operator/=(double f);
    IgcStrip& operator+=(IgcXY d);
    IgcStrip& operator-=(IgcXY d);
    IgcStrip& makeEven();
    // Equal rows and equal lists.
    bool operator==(IgcStrip const& o) const;

    IgcExtent y;

private:
    mutable IgcRect box_;
    mutable std::atomic<int32_t> boxValid_{0};
};

inline int IgcStripCmp::operator()(Node const& a, Node const& b) const noexcept
{
    IgcStrip const& s = a.element();
    IgcStrip const& t = b.element();
    if (s.y.mn() != t.y.mn())
        return s.y.mn() < t.y.mn();
    if (s.y.mx() != t.y.mx())
        return s.y.mx() < t.y.mx();
    return &s < &t;
}

class IgcRectArea_body;

// A rectangle of the area: strip by strip from the top, left to right within
// a strip, each spanning its strip's full height.
class IgcRectAreaIter {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = IgcRect;
    using difference_type = std::ptrdiff_t;
    using pointer = IgcRect const*;
    using reference = IgcRect const&;

    IgcRectAreaIter() noexcept = default;

    IgcRect const& operator*() const noexcept { return rect_; }
    IgcRect const* operator->() const noexcept { return &rect_; }
    IgcRectAreaIter& operator++();
    IgcRectAreaIter operator++(int);
    void setRect();

    IgcStrip const* strip() const noexcept { return strip_; }

    friend bool operator==(IgcRectAreaIter const& a, IgcRectAreaIter const& b) noexcept
    {
        return a.end_ == b.end_ && a.strip_ == b.strip_ && a.node_ == b.node_;
    }

private:
    friend class IgcRectArea_body;
    using StripNode = IgcDqNode<IgcStrip, IgcStripCmp, IgcStrip_d>;
    using ExtentNode = IgcDqNode<IgcExtent_node, IgcExtent_nodeCmp, IgcExtent_node_d>;

    // Stands on the first interval from strip s on, or at the end.
    void seek__(StripNode const* s);

    StripNode const* end_ = nullptr;
    IgcStrip const* strip_ = nullptr;  // null at the end
    IgcExtent_node const* node_ = nullptr;
    IgcRect rect_;
};

class IgcRectArea_body : public IgcRefCount {
public:
    IGC_ALLOC_POOL_DECLARE

    using StripQ = IgcDq<IgcStrip, IgcStripCmp, IgcStrip_d>;

    // Empty, with valid (zero) bounds.
    IgcRectArea_body() noexcept;
    // One strip; r must be nonempty and in normal form.
    explicit IgcRectArea_body(IgcRect const& r);
    IgcRectArea_body(IgcRectArea_body const&) = delete;
    IgcRectArea_body& operator=(IgcRectArea_body const&) = delete;
    ~IgcRectArea_body() override;

    // The body all empty areas share; never destroyed.
    static IgcRectArea_body* TheDefaultBody();

    IgcRectArea_body* clone() const;
    bool operator==(IgcRectArea_body const& o) const;

    // New floating bodies; with mayTake whole strips of this body may move
    // into the result (only on a body no one else holds).
    IgcRectArea_body* or_(IgcRectArea_body const& other, bool mayTake) const;
    // Both bodies must hold a strip.
    IgcRectArea_body* and_(IgcRectArea_body const& other, bool mayTake = false) const;
    IgcRectArea_body* sub(IgcRectArea_body const& other, bool mayTake) const;

    // Normalises in place to canonical form.
    void merge();
    // Refreshes the cached bounds when they are not valid.
    void updateRect() const;
    IgcRect rect() const;

    // Nonzero factors.
    void mul(int32_t sx, int32_t sy);
    void mul(double sx, double sy);
    void translate(IgcXY d);
    // Returns a new body; this one is consumed (its strips may move into it).
    IgcRectArea_body* makeEven();

    bool includes__(IgcRectArea_body const& other) const;
    // r is nonempty.
    bool includes__(IgcRect const& r) const;
    bool overlaps__(IgcRectArea_body const& other) const;
    bool overlaps__(IgcRect const& r) const;
    bool touches__(IgcRectArea_body const& other) const;

    bool isEmpty() const;
    // At most one nonempty interval over all strips (a body with none counts).
    bool isRect() const;
    // The number of pixels.
    int64_t area() const;
    bool isCanonical() const;
    // False when the body is known to be in canonical form: every operation
    // leaves it so but growing by a real factor, which marks it until the
    // next merge.
    bool mayBeLoose() const noexcept { return loose_; }

    IgcRectAreaIter begin() const;
    IgcRectAreaIter end() const;

    bool isDefault() const noexcept { return default_ != 0; }
    StripQ const& strips() const noexcept { return strips_; }
    int stripCount() const noexcept { return strips_.count(); }

private:
    struct DefaultTag {};
    explicit IgcRectArea_body(DefaultTag) noexcept;

    void invalidateRect_() noexcept { boundsValid_.store(0, std::memory_order_relaxed); }
    // Appends a over rows r: a itself when it may be taken whole, else a copy.
    void appendOver__(IgcStrip* a, IgcExtent r, bool mayTake);
    void destroyStrips__() noexcept;
    // Joins neighbours whose rows meet and whose lists are equal.
    void joinEqualNeighbours__();

    StripQ strips_;
    mutable IgcRect bounds_;
    mutable std::atomic<int32_t> boundsValid_{1};
    int32_t default_ = 0;
    bool loose_ = false;
};

class IgcRectArea : public IgcSmartValue<IgcRectArea_body> {
public:
    IgcRectArea();
    explicit IgcRectArea(IgcRect const& r);
    IgcRectArea(IgcRectArea const&) = default;
    IgcRectArea& operator=(IgcRectArea const&) = default;

    bool isEmpty() const;
    // The bounding rectangle; empty (all zero) for an empty area.
    IgcRect rect() const;
    bool isRect() const;
    // The number of pixels, counted in 64 bits.
    int64_t area() const;

    bool includes(IgcRectArea const& o) const;
    bool includes(IgcRect const& r) const;
    bool overlaps(IgcRectArea const& o) const;
    bool overlaps(IgcRect const& r) const;
    bool touches(IgcRectArea const& o) const;
    bool touches(IgcRect const& r) const;

    bool operator==(IgcRectArea const& o) const;

    IgcRectAreaIter begin() const { return body()->begin(); }
    IgcRectAreaIter end() const { return body()->end(); }

    IgcRectArea& operator|=(IgcRectArea const& o);
    IgcRectArea& operator|=(IgcRect const& r);
    IgcRectArea& operator&=(IgcRectArea const& o);
    IgcRectArea& operator&=(IgcRect const& r);
    IgcRectArea& operator-=(IgcRectArea const& o);
    IgcRectArea& operator-=(IgcRect const& r);
    IgcRectArea& operator+=(IgcXY d);
    IgcRectArea& operator-=(IgcXY d);
    IgcRectArea& operator*=(int32_t k);
    IgcRectArea& operator*=(double f);
    // Divides and rounds outward; a zero factor empties the area.
    IgcRectArea& scaleInv(IgcXY s);
    IgcRectArea& makeEven();

private:
    void becomeDefault_();
};

// "<IgcRectArea>", the count followed by " rects", then one rectangle a line.
std::ostream& operator<<(std::ostream& os, IgcRectArea const& area);
// Reads that form; the target changes only when the whole text was read.
std::istream& operator>>(std::istream& is, IgcRectArea& area);
// "Strip Stream ", the list's text form, "Height " and the rows.
std::ostream& operator<<(std::ostream& os, IgcStrip const& strip);

void IgcDump(IgcRectArea const& value, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);

/*
 * Bounds arithmetic for arrays of three axes, where a Size holds one Range per axis and a Range
 * runs from its begin up to, but not including, its end. Subscripts and extents are passed with
 * axis 2 first and axis 0 last, while the internal array r_ is indexed by axis number. The
 * operators work axis by axis, and the translate overloads chain down to axis 0. The error helpers
 * and the template instantiations for the three element types are also here.
 */
#include "IgcMath/MtrxArray.h"

#include <cstdio>

namespace Mtrx {

namespace detail {
void BadAxis(int axis)
{
    char text[80];
    std::snprintf(text, sizeof text, "Mtrx::Array::permute of axis %d (axes are 0, 1 and 2)", axis);
    throw static_cast<IgcException*>(new IgcEx_LogicError(text, IGC_WHERE));
}

// Call this once the extents are known to be unusable: it throws on both paths. With no negative
// extent, the cause is taken to be a size too large, and overflow is raised.
void BadExtents(int64_t e2, int64_t e1, int64_t e0)
{
    if (e0 < 0 || e1 < 0 || e2 < 0) {
        char text[96];
        std::snprintf(text, sizeof text, "Mtrx::Array of negative extents (%lld, %lld, %lld)", (long long)e2,
                      (long long)e1, (long long)e0);
        throw static_cast<IgcException*>(new IgcEx_LogicError(text, IGC_WHERE));
    }
    throw static_cast<IgcException*>(new IgcEx_Overflow(IGC_WHERE));
}
}  // namespace detail

Range::Range(Array<int> const& a)
{
    // Both elements must be inside the bounds before they are read below.
    if (!a.size().includes(0, 0, 0) || !a.size().includes(0, 0, 1))
        throw static_cast<IgcException*>(
            new IgcEx_LogicError("Mtrx::Range of an array without elements 0 and 1 on axis 0", IGC_WHERE));
    begin_ = a(0, 0, 0);
    end_ = a(0, 0, 1);
}

// Element k of lo and element k of hi become the begin and end of axis k: lo 0, 0, 0 with hi 640,
// 480, 1 gives 0..640, 0..480 and 0..1. Axes not reached keep their default.
Size::Size(Array<int> const& lo, Array<int> const& hi) : Size()
{
    // Stops at the shorter of the two rather than reading past hi.
    Iterator<int> l(lo);
    Iterator<int> h(hi);
    for (int k = 0; k < 3 && !l.done() && !h.done(); ++k, l.step(), h.step())
        r_[k] = Range(*l, *h);
}

// Row k holds the begin and end of axis k, taken at the first index of axis 2. Rows beyond the
// third are ignored, and axes without a row keep their default.
Size::Size(Array<int> const& a) : Size()
{
    Size const& s = a.size();
    if (s.isEmpty() || !s.isValid())
        return;
    // Rows are counted from the begin of axis 1, so an array whose axis-1
    // range does not start at 0 is still read inside its bounds.
    int64_t const rows = s.width(1) < 3 ? s.width(1) : 3;
    for (int k = 0; k < rows; ++k) {
        Size row = s;
        row[1] = Range(s[1].begin() + k, s[1].begin() + k + 1);
        row[2] = Range(s[2].begin(), s[2].begin() + 1);
        r_[k] = Range(a(row));
    }
}

bool Size::includes(Size const& s) const noexcept
{
    for (int i = 0; i < 3; ++i) {
        Range const r = s.r_[i];
        // An empty range of s fits anywhere, but the other axes of s are still checked.
        if (!r.isEmpty() && (r.begin() < r_[i].begin() || r.end() > r_[i].end()))
            return false;
    }
    return true;
}

// Adds begins to begins and ends to ends: 0..10 plus -1..2 gives -1..12. The subtraction below
// undoes this and is not a set difference.
Size Size::operator+(Size const& s) const noexcept
{
    Size o;
    for (int i = 0; i < 3; ++i)
        o.r_[i] = Range(r_[i].begin() + s.r_[i].begin(), r_[i].end() + s.r_[i].end());
    return o;
}

Size Size::operator-(Size const& s) const noexcept
{
    Size o;
    for (int i = 0; i < 3; ++i)
        o.r_[i] = Range(r_[i].begin() - s.r_[i].begin(), r_[i].end() - s.r_[i].end());
    return o;
}

Size Size::operator&(Size const& s) const noexcept
{
    Size o = *this;
    return o &= s;
}

Size& Size::operator&=(Size const& s) noexcept
{
    for (int i = 0; i < 3; ++i)
        r_[i] &= s.r_[i];
    return *this;
}

// The smallest range covering both, gap included: 0..2 and 5..8 give 0..8. Unlike in includes, an
// empty range still counts with its begin and end.
Size Size::operator|(Size const& s) const noexcept
{
    Size o;
    for (int i = 0; i < 3; ++i) {
        Range const a = r_[i], b = s.r_[i];
        o.r_[i] = Range(a.begin() < b.begin() ? a.begin() : b.begin(), a.end() > b.end() ? a.end() : b.end());
    }
    return o;
}

namespace {
// b is the new begin, not an offset: 5..8 moved to 0 becomes 0..3.
Range MovedTo(Range r, int32_t b) noexcept { return Range(b, int32_t(b + r.width())); }
}  // namespace

Size& Size::translate(int32_t t0) noexcept
{
    r_[0] = MovedTo(r_[0], t0);
    return *this;
}

Size& Size::translate(int32_t t1, int32_t t0) noexcept
{
    r_[1] = MovedTo(r_[1], t1);
    return translate(t0);
}

Size& Size::translate(int32_t t2, int32_t t1, int32_t t0) noexcept
{
    r_[2] = MovedTo(r_[2], t2);
    return translate(t1, t0);
}

// Each axis grows at both ends: 0..10 inflated by 2 becomes -2..12. A negative amount shrinks it.
Size& Size::inflate(Subscript d) noexcept
{
    for (int i = 0; i < 3; ++i)
        r_[i] = Range(r_[i].begin() - d[i], r_[i].end() + d[i]);
    return *this;
}

// These take the Size by value, so the caller's own is not moved.
Size Translate(Size s) noexcept { return s.translate(0, 0, 0); }
Size Translate(Size s, int32_t t0) noexcept { return s.translate(t0); }
Size Translate(Size s, int32_t t1, int32_t t0) noexcept { return s.translate(t1, t0); }
Size Translate(Size s, int32_t t2, int32_t t1, int32_t t0) noexcept { return s.translate(t2, t1, t0); }
Size MoveTo(Size s, Subscript p) noexcept { return s.translate(p[2], p[1], p[0]); }
Size Inflate(Size s, Subscript d) noexcept { return s.inflate(d); }

// Explicit instantiation compiles the member functions for each element type, used or not.
template class Map<int>;
template class Map<unsigned char>;
template class Map<unsigned short>;
template class Array<int>;
template class Array<unsigned char>;
template class Array<unsigned short>;
template class Iterator<int>;
template class Iterator<unsigned char>;
template class Iterator<unsigned short>;
template class IteratorWin<int>;
template class IteratorWin<unsigned char>;
template class IteratorWin<unsigned short>;

}  // namespace Mtrx

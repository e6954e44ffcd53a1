#pragma once
// Strided arrays of up to three axes over counted storage, for the
// neighbourhood filters.
//
// Axis 0 varies fastest (along a row), axis 1 across rows, axis 2 over the
// components of a pixel. Operations that take one integer per axis as
// separate arguments list the axes from the highest down, so the last
// argument is always axis 0; a Subscript holds and takes its components in
// axis order 0, 1, 2.
//
// Element access is unchecked pointer arithmetic: callers keep coordinates,
// sub-boxes and windows inside the array. Offsets are computed in 64 bits.

#include "IgcMath/MtrxBuffer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace Mtrx {

// ---------------------------------------------------------------- Subscript

struct Subscript {
    constexpr Subscript() noexcept = default;
    constexpr Subscript(int32_t i0, int32_t i1, int32_t i2) noexcept : v{i0, i1, i2} {}

    constexpr int32_t operator[](int axis) const noexcept { return v[axis]; }
    constexpr int32_t& operator[](int axis) noexcept { return v[axis]; }

    int32_t v[3] = {0, 0, 0};
};

constexpr Subscript operator-(Subscript a) noexcept { return {-a[0], -a[1], -a[2]}; }
constexpr Subscript operator+(Subscript a, Subscript b) noexcept { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
constexpr Subscript operator-(Subscript a, Subscript b) noexcept { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
constexpr Subscript operator+(Subscript a, int n) noexcept { return {a[0] + n, a[1] + n, a[2] + n}; }
constexpr Subscript& operator+=(Subscript& a, Subscript b) noexcept
{
    a[0] += b[0];
    a[1] += b[1];
    a[2] += b[2];
    return a;
}
constexpr Subscript operator*(Subscript a, int n) noexcept { return {a[0] * n, a[1] * n, a[2] * n}; }
constexpr Subscript operator*(Subscript a, Subscript b) noexcept { return {a[0] * b[0], a[1] * b[1], a[2] * b[2]}; }
// Truncated toward zero, as C++ divides.
constexpr Subscript operator/(Subscript a, int n) noexcept { return {a[0] / n, a[1] / n, a[2] / n}; }
constexpr Subscript operator/(Subscript a, Subscript b) noexcept { return {a[0] / b[0], a[1] / b[1], a[2] / b[2]}; }
constexpr bool operator==(Subscript a, Subscript b) noexcept { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }
constexpr bool operator!=(Subscript a, Subscript b) noexcept { return !(a == b); }
constexpr Subscript operator>(Subscript a, int n) noexcept { return {a[0] > n, a[1] > n, a[2] > n}; }

constexpr bool All(Subscript a) noexcept { return a[0] != 0 && a[1] != 0 && a[2] != 0; }
constexpr bool Any(Subscript a) noexcept { return a[0] != 0 || a[1] != 0 || a[2] != 0; }
// Dot, Sum and Norm2 are offsets and products: 64 bits, so they cannot wrap.
constexpr int64_t Dot(Subscript a, Subscript b) noexcept
{
    return int64_t(a[0]) * b[0] + int64_t(a[1]) * b[1] + int64_t(a[2]) * b[2];
}
constexpr int64_t Sum(Subscript a) noexcept { return int64_t(a[0]) + a[1] + a[2]; }
constexpr int64_t Norm2(Subscript a) noexcept { return Dot(a, a); }
inline double Norm(Subscript a) noexcept
{
    return std::sqrt(double(int64_t(a[0]) * a[0]) + double(int64_t(a[1]) * a[1]) + double(int64_t(a[2]) * a[2]));
}
constexpr Subscript Abs(Subscript a) noexcept
{
    return {a[0] < 0 ? -a[0] : a[0], a[1] < 0 ? -a[1] : a[1], a[2] < 0 ? -a[2] : a[2]};
}
// n quarter turns in the plane of axes 0 and 1. Negative counts turn the
// other way (floor remainder), so Rot90(a, -1) == Rot90(a, 3).
constexpr Subscript Rot90(Subscript a, int n) noexcept
{
    switch (((n % 4) + 4) % 4) {
    case 1: return {-a[1], a[0], a[2]};
    case 2: return {-a[0], -a[1], a[2]};
    case 3: return {a[1], -a[0], a[2]};
    default: return a;
    }
}

// ---------------------------------------------------------------- Range, Size

template <class T>
class Array;

// Half-open [begin, end).
class Range {
public:
    constexpr Range() noexcept = default;
    constexpr Range(int32_t b, int32_t e) noexcept : begin_(b), end_(e) {}
    // The elements of a at axis-0 coordinates 0 and 1 (on axes 1 and 2 at
    // coordinate 0); IgcEx_LogicError when a does not hold them.
    explicit Range(Array<int> const& a);

    constexpr int32_t begin() const noexcept { return begin_; }
    constexpr int32_t end() const noexcept { return end_; }
    constexpr int64_t width() const noexcept { return int64_t(end_) - begin_; }
    constexpr bool isValid() const noexcept { return end_ >= begin_; }
    constexpr bool isEmpty() const noexcept { return end_ == begin_; }
    constexpr bool includes(int32_t i) const noexcept { return i >= begin_ && i < end_; }

    // Intersection; the result may be invalid.
    constexpr Range& operator&=(Range r) noexcept
    {
        begin_ = begin_ > r.begin_ ? begin_ : r.begin_;
        end_ = end_ < r.end_ ? end_ : r.end_;
        return *this;
    }
    friend constexpr bool operator==(Range a, Range b) noexcept = default;

private:
    int32_t begin_ = 0;
    int32_t end_ = 0;
};

// The box of coordinates of an array: one Range per axis, in axis order. An
// axis an array does not use has [0, 1).
class Size {
public:
    constexpr Size() noexcept : r_{{0, 1}, {0, 1}, {0, 1}} {}
    // Both corners in axis order: [begin_i, end_i) on axis i.
    constexpr Size(Subscript begin, Subscript end) noexcept
        : r_{{begin[0], end[0]}, {begin[1], end[1]}, {begin[2], end[2]}}
    {
    }
    // The k-th element pair of lo and hi, in iteration order, is the range
    // of axis k; axes without a pair get [0, 1).
    Size(Array<int> const& lo, Array<int> const& hi);
    // One row per axis along a's axis 1, each row's first two elements along
    // axis 0 being begin and end; axes without a row get [0, 1).
    explicit Size(Array<int> const& a);

    constexpr Range const& operator[](int axis) const noexcept { return r_[axis]; }
    constexpr Range& operator[](int axis) noexcept { return r_[axis]; }
    constexpr Subscript begin() const noexcept { return {r_[0].begin(), r_[1].begin(), r_[2].begin()}; }
    constexpr Subscript end() const noexcept { return {r_[0].end(), r_[1].end(), r_[2].end()}; }
    constexpr int64_t width(int axis) const noexcept { return r_[axis].width(); }

    constexpr bool isEmpty() const noexcept { return r_[0].isEmpty() || r_[1].isEmpty() || r_[2].isEmpty(); }
    constexpr bool isValid() const noexcept { return r_[0].isValid() && r_[1].isValid() && r_[2].isValid(); }
    constexpr int64_t count() const noexcept { return width(0) * width(1) * width(2); }

    constexpr bool includes(int32_t i0) const noexcept { return r_[0].includes(i0); }
    constexpr bool includes(int32_t i1, int32_t i0) const noexcept { return r_[1].includes(i1) && r_[0].includes(i0); }
    constexpr bool includes(int32_t i2, int32_t i1, int32_t i0) const noexcept
    {
        return r_[2].includes(i2) && r_[1].includes(i1) && r_[0].includes(i0);
    }
    constexpr bool includes(Subscript p) const noexcept { return includes(p[2], p[1], p[0]); }
    // An empty range of s counts as included.
    bool includes(Size const& s) const noexcept;

    friend constexpr bool operator==(Size const& a, Size const& b) noexcept
    {
        return a.r_[0] == b.r_[0] && a.r_[1] == b.r_[1] && a.r_[2] == b.r_[2];
    }
    friend constexpr bool operator!=(Size const& a, Size const& b) noexcept { return !(a == b); }

    // Range by range: begins and ends added or subtracted. a - w is valid
    // exactly when every width of a is at least the matching width of w.
    Size operator+(Size const& s) const noexcept;
    Size operator-(Size const& s) const noexcept;
    // Intersection (possibly invalid) and hull.
    Size operator&(Size const& s) const noexcept;
    Size& operator&=(Size const& s) noexcept;
    Size operator|(Size const& s) const noexcept;

    // Move the named axes to begin at the given values, keeping widths.
    Size& translate(int32_t t0) noexcept;
    Size& translate(int32_t t1, int32_t t0) noexcept;
    Size& translate(int32_t t2, int32_t t1, int32_t t0) noexcept;
    Size& inflate(Subscript d) noexcept;

private:
    Range r_[3];
};

Size Translate(Size s) noexcept;
Size Translate(Size s, int32_t t0) noexcept;
Size Translate(Size s, int32_t t1, int32_t t0) noexcept;
Size Translate(Size s, int32_t t2, int32_t t1, int32_t t0) noexcept;
Size MoveTo(Size s, Subscript p) noexcept;
Size Inflate(Size s, Subscript d) noexcept;

// ---------------------------------------------------------------- coordinates

// Stands for the begin (first) or end - 1 (last) of an axis's range.
struct Utmost {
    bool isFirst;
};
inline constexpr Utmost first{true};
inline constexpr Utmost last{false};

// One coordinate of an element access: a number or an Utmost.
class Coord {
public:
    constexpr Coord(int32_t v) noexcept : v_(v), kind_(Number) {}
    constexpr Coord(Utmost u) noexcept : v_(0), kind_(u.isFirst ? First : Last) {}
    constexpr int32_t on(Range r) const noexcept
    {
        return kind_ == Number ? v_ : kind_ == First ? r.begin() : r.end() - 1;
    }

private:
    enum Kind : uint8_t { Number, First, Last };
    int32_t v_;
    Kind kind_;
};

namespace detail {
// p moved by n elements; a null base stays null (empty arrays have none).
template <class T>
inline T* Shift(T* p, ptrdiff_t n) noexcept
{
    return p ? p + n : p;
}
[[noreturn]] void BadAxis(int axis);
[[noreturn]] void BadExtents(int64_t e2, int64_t e1, int64_t e0);
}  // namespace detail

// ---------------------------------------------------------------- Map

// Element (i0, i1, i2) lies at base + i0*inc0 + i1*inc1 + i2*inc2; base is
// where (0, 0, 0) would be and may lie outside the array.
template <class T>
class Map {
public:
    explicit Map(Size const& s) noexcept : size_(s) {}
    Map(Map const&) noexcept = default;
    Map& operator=(Map const&) noexcept = default;
    // Size s over m's layout, so coordinates keep their meaning.
    Map(Size const& s, Map const& m) noexcept : size_(s), base_(m.base_), incs_(m.incs_) {}
    Map(Size const& s, T* base, int32_t inc2, int32_t inc1, int32_t inc0) noexcept
        : size_(s), base_(base), incs_(inc0, inc1, inc2)
    {
    }
    Map(Size const& s, T* base, Subscript incs) noexcept : size_(s), base_(base), incs_(incs) {}

    // Sets the increments and places base so that `first` is the element at
    // the begin corner of the size.
    void init_(T const* first, int32_t inc2, int32_t inc1, int32_t inc0) noexcept
    {
        incs_ = Subscript(inc0, inc1, inc2);
        base_ = detail::Shift(const_cast<T*>(first), -Dot(size_.begin(), incs_));
    }

    // The sub-box s (not checked against this size) with coordinates from 0.
    Map operator()(Size const& s) const noexcept
    {
        return Map(Translate(s), detail::Shift(base_, Dot(s.begin(), incs_)), incs_);
    }

    Size const& size() const noexcept { return size_; }
    T* base() const noexcept { return base_; }
    Subscript const& incs() const noexcept { return incs_; }
    int32_t inc(int axis) const noexcept { return incs_[axis]; }
    bool isEmpty() const noexcept { return size_.isEmpty(); }
    // The element at the begin corner (null when the map has no base).
    T* firstElement() const noexcept { return detail::Shift(base_, Dot(size_.begin(), incs_)); }

    T* address(Subscript p) const noexcept { return base_ + Dot(p, incs_); }
    T& operator[](Subscript p) const noexcept { return *address(p); }
    T& operator()(Coord i2, Coord i1, Coord i0) const noexcept
    {
        return *address(Subscript(i0.on(size_[0]), i1.on(size_[1]), i2.on(size_[2])));
    }

protected:
    Size size_;
    T* base_ = nullptr;
    Subscript incs_;
};

// ---------------------------------------------------------------- Array

// Hands an array to a caller: the same map and a counted buffer pointer.
template <class T>
class ArrayXfer {
public:
    ArrayXfer(Map<T> const& m, Buffer const* b) noexcept : map(m), buffer(b) {}
    Map<T> map;
    IgcSmartPointerConst<Buffer> buffer;
};

// A map with a counted reference to the buffer that owns its elements (null
// when they belong to someone else). Copies and views share the buffer.
template <class T>
class Array : public Map<T> {
public:
    // Size ([0, e0), [0, e1), [0, e2)) over a new contiguous buffer, axis 0
    // fastest; no buffer when an extent is 0. Negative extents are refused
    // (IgcEx_LogicError), more than 2^31 - 1 elements too (IgcEx_Overflow).
    Array(int32_t e2, int32_t e1, int32_t e0) : Map<T>(Size(Subscript(), Subscript(e0, e1, e2)))
    {
        if (e0 < 0 || e1 < 0 || e2 < 0 || int64_t(e0) * e1 * e2 > INT32_MAX)
            detail::BadExtents(e2, e1, e0);
        int64_t const n = int64_t(e0) * e1 * e2;
        if (n > 0) {
            auto b = AutoBuffer<T>::Create(int32_t(n));
            this->init_(b->data(), e0 * e1, e0, 1);
            buf_ = b;
        }
    }
    Array(Map<T> const& m, Buffer const* b) noexcept : Map<T>(m), buf_(b) {}
    // The window s in m's coordinates.
    Array(Size const& s, Map<T> const& m, Buffer const* b) noexcept : Map<T>(s, m), buf_(b) {}
    Array(Size const& s, T* base, Subscript const& incs, Buffer const* b) noexcept : Map<T>(s, base, incs), buf_(b)
    {
    }
    Array(ArrayXfer<T> const& x) noexcept : Map<T>(x.map), buf_(x.buffer) {}
    Array(Array const&) noexcept = default;
    Array& operator=(Array const&) noexcept = default;
    ~Array() = default;

    ArrayXfer<T> xfer() const noexcept { return ArrayXfer<T>(*this, buf_.get()); }
    Buffer const* buffer() const noexcept { return buf_.get(); }

    // The same elements with axes a and b exchanged; axes outside 0..2 are
    // refused (IgcEx_LogicError).
    Array permute(int a, int b) const
    {
        if (a < 0 || a > 2)
            detail::BadAxis(a);
        if (b < 0 || b > 2)
            detail::BadAxis(b);
        Array r(*this);
        Range const ra = r.size_[a];
        r.size_[a] = r.size_[b];
        r.size_[b] = ra;
        int32_t const ia = r.incs_[a];
        r.incs_[a] = r.incs_[b];
        r.incs_[b] = ia;
        return r;
    }

    // The sub-box s with coordinates from 0, sharing the buffer.
    Array operator()(Size const& s) const noexcept { return Array(Map<T>::operator()(s), buf_.get()); }
    using Map<T>::operator();

private:
    IgcSmartPointerConst<Buffer> buf_;
};

// ---------------------------------------------------------------- iterators

// Visits every element, axis 0 fastest. Row and plane ends are counted
// rather than found by comparing addresses: with a zero increment several
// coordinates share one address.
template <class T>
class Iterator {
public:
    explicit Iterator(Array<T> const& a) noexcept : buf_(a.buffer())
    {
        Size const& s = a.size();
        // An invalid size has no elements either.
        if (s.isEmpty() || !s.isValid()) {
            done_ = pastEnd_ = empty_ = true;
            return;
        }
        cur_ = rowFirst_ = planeFirst_ = a.firstElement();
        inc0_ = a.inc(0);
        inc1_ = a.inc(1);
        inc2_ = a.inc(2);
        w0_ = s.width(0);
        w1_ = s.width(1);
        left0_ = w0_ - 1;
        left1_ = w1_ - 1;
        left2_ = s.width(2) - 1;
    }

    bool done() const noexcept { return done_; }
    bool pastEnd() const noexcept { return pastEnd_; }
    T* current() const noexcept { return cur_; }
    T& operator*() const noexcept { return *cur_; }

    void step() noexcept
    {
        if (left0_ == 0)
            stepFwd_();
        else {
            --left0_;
            cur_ += inc0_;
        }
    }
    Iterator& operator++() noexcept
    {
        step();
        return *this;
    }

private:
    // Called at the last element of a row.
    void stepFwd_() noexcept
    {
        if (left1_ > 0) {
            --left1_;
            rowFirst_ += inc1_;
            cur_ = rowFirst_;
            left0_ = w0_ - 1;
        } else if (left2_ > 0) {
            --left2_;
            planeFirst_ += inc2_;
            rowFirst_ = cur_ = planeFirst_;
            left1_ = w1_ - 1;
            left0_ = w0_ - 1;
        } else {
            done_ = pastEnd_ = true;
        }
    }

    T* rowFirst_ = nullptr;
    T* cur_ = nullptr;
    T* planeFirst_ = nullptr;
    ptrdiff_t inc0_ = 0, inc1_ = 0, inc2_ = 0;
    int64_t w0_ = 0, w1_ = 0;
    int64_t left0_ = 0, left1_ = 0, left2_ = 0;
    bool done_ = false;
    bool pastEnd_ = false;
    bool empty_ = false;
    IgcSmartPointerConst<Buffer> buf_;
};

// Visits every position at which the window box w fits inside an array.
// The iterator is itself the window: an array of size w whose coordinates
// are relative to the array's first element, its base moving from position
// to position (A_i - W_i + 1 positions on axis i).
template <class T>
class IteratorWin : public Array<T> {
public:
    IteratorWin(Array<T> const& a, Size const& w) noexcept
        : Array<T>(w, a.firstElement(), a.incs(), a.buffer())
    {
        Size const& s = a.size();
        done_ = pastEnd_ = empty_ = true;
        rowFirst_ = planeFirst_ = this->base_;
        inc0_ = a.inc(0);
        inc1_ = a.inc(1);
        inc2_ = a.inc(2);
        int64_t const p0 = s.width(0) - w.width(0) + 1;
        int64_t const p1 = s.width(1) - w.width(1) + 1;
        int64_t const p2 = s.width(2) - w.width(2) + 1;
        if (!s.isValid() || !w.isValid() || p0 < 1 || p1 < 1 || p2 < 1)
            return;
        p0_ = p0;
        p1_ = p1;
        left0_ = p0 - 1;
        left1_ = p1 - 1;
        left2_ = p2 - 1;
        done_ = pastEnd_ = empty_ = false;
    }

    bool done() const noexcept { return done_; }
    bool pastEnd() const noexcept { return pastEnd_; }

    void step() noexcept
    {
        if (left0_ == 0)
            stepFwd_();
        else {
            --left0_;
            this->base_ += inc0_;
        }
    }
    IteratorWin& operator++() noexcept
    {
        step();
        return *this;
    }

private:
    void stepFwd_() noexcept
    {
        if (left1_ > 0) {
            --left1_;
            rowFirst_ += inc1_;
            this->base_ = rowFirst_;
            left0_ = p0_ - 1;
        } else if (left2_ > 0) {
            --left2_;
            planeFirst_ += inc2_;
            rowFirst_ = this->base_ = planeFirst_;
            left1_ = p1_ - 1;
            left0_ = p0_ - 1;
        } else {
            done_ = pastEnd_ = true;
        }
    }

    T* rowFirst_ = nullptr;
    T* planeFirst_ = nullptr;
    ptrdiff_t inc0_ = 0, inc1_ = 0, inc2_ = 0;
    int64_t p0_ = 0, p1_ = 0;
    int64_t left0_ = 0, left1_ = 0, left2_ = 0;
    bool done_ = true;
    bool pastEnd_ = true;
    bool empty_ = true;
};

extern template class Map<int>;
extern template class Map<unsigned char>;
extern template class Map<unsigned short>;
extern template class Array<int>;
extern template class Array<unsigned char>;
extern template class Array<unsigned short>;
extern template class Iterator<int>;
extern template class Iterator<unsigned char>;
extern template class Iterator<unsigned short>;
extern template class IteratorWin<int>;
extern template class IteratorWin<unsigned char>;
extern template class IteratorWin<unsigned short>;

}  // namespace Mtrx

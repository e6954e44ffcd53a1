/*
 * Integer and floating-point points share one pattern here: work out both coordinates first, then
 * write them. The integer operations compute in 64 bits or in double and pass through Narrow or
 * NarrowWhole before either member is assigned, so an overflow raises and leaves the point as it
 * was. Text input and storable input likewise fill locals and assign the point at the end. The
 * text, storable and dump forms of each type go through the same punctuation, so writer and reader
 * must change together.
 */
#include "IgcMath/IgcXY.h"

#include "Igc/IgcException.h"
#include "Igc/IgcStore.h"

#include <cmath>
#include <istream>
#include <limits>
#include <ostream>

namespace IgcMath_detail {

// The exception is thrown as a pointer to the base class, so a handler must catch IgcException*;
// one for IgcEx_Overflow* would not match.
int32_t Narrow(int64_t v)
{
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw static_cast<IgcException*>(new IgcEx_Overflow(IGC_WHERE));
    return static_cast<int32_t>(v);
}

// Both limits are exact in a double. The cast truncates, so callers round first, as fitTo does
// with ceil.
int32_t NarrowWhole(double v)
{
    // Written so that NaN fails too.
    if (!(v >= -2147483648.0 && v <= 2147483647.0))
        throw static_cast<IgcException*>(new IgcEx_Overflow(IGC_WHERE));
    return static_cast<int32_t>(v);
}

// Skips white space, then takes one character. A wrong one is put back, so after "(3;4)" the ';'
// is still the next character in the buffer.
bool Expect(std::istream& is, char want)
{
    char c = 0;
    is >> c;
    if (!is.fail() && c == want)
        return true;
    if (is.good())
        is.putback(c);
    // clear replaces the whole state: eofbit and failbit go and badbit stays. fail() still answers
    // true, so later extractions read nothing.
    is.clear(std::ios::badbit);
    return false;
}

}  // namespace IgcMath_detail

using IgcMath_detail::Narrow;
using IgcMath_detail::NarrowWhole;

// ---- IgcXY ----------------------------------------------------------------

IgcXY& IgcXY::scale(IgcXY s)
{
    // 65536 * 65536 is 4294967296 in 64 bits and raises; in 32 bits it would wrap to 0.
    int32_t const nx = Narrow(int64_t(x) * s.x);
    int32_t const ny = Narrow(int64_t(y) * s.y);
    x = nx;
    y = ny;
    return *this;
}

IgcXY& IgcXY::scaleInv(IgcXY s)
{
    // Both divisors are tested before any division. The quotients truncate toward zero, so -7 / 2
    // gives -3.
    if (s.x == 0 || s.y == 0)
        throw static_cast<IgcException*>(new IgcEx_LogicError("IgcXY::scaleInv by zero", IGC_WHERE));
    // int64 so that INT32_MIN / -1 reports overflow instead of trapping.
    int32_t const nx = Narrow(int64_t(x) / s.x);
    int32_t const ny = Narrow(int64_t(y) / s.y);
    x = nx;
    y = ny;
    return *this;
}

// Scales the point by the smaller of the two ratios and returns that ratio. For (200,100) in a box
// of (50,50), fx is 49.9999 / 200 = 0.2499995 and fy is 0.499999; fx wins, y becomes
// ceil(24.99995) = 25 and the result is (50,25).
double IgcXY::fitTo(IgcXY box)
{
    // The margin keeps the rounded-up side from passing the box through
    // rounding error.
    double const fx = (box.x - 0.0001) / x;
    double const fy = (box.y - 0.0001) / y;
    if (fx < fy) {
        int32_t const ny = NarrowWhole(std::ceil(y * fx));
        x = box.x;
        y = ny;
        return fx;
    }
    // A point of (0,0) with a positive box arrives here with an infinite fy; 0 times infinity is
    // NaN, which NarrowWhole refuses.
    int32_t const nx = NarrowWhole(std::ceil(x * fy));
    x = nx;
    y = box.y;
    return fy;
}

IgcXY& IgcXY::operator+=(IgcXY d)
{
    int32_t const nx = Narrow(int64_t(x) + d.x);
    int32_t const ny = Narrow(int64_t(y) + d.y);
    x = nx;
    y = ny;
    return *this;
}

IgcXY& IgcXY::operator-=(IgcXY d)
{
    int32_t const nx = Narrow(int64_t(x) - d.x);
    int32_t const ny = Narrow(int64_t(y) - d.y);
    x = nx;
    y = ny;
    return *this;
}

// Negating INT32_MIN gives 2147483648, which raises.
IgcXY IgcXY::operator-() const
{
    return {Narrow(-int64_t(x)), Narrow(-int64_t(y))};
}

// ---- IgcFXY ---------------------------------------------------------------

double IgcFXY::fitTo(IgcFXY box) noexcept
{
    // Nothing is rounded up here, so no margin is taken off. The deciding side is set to the box
    // side itself, not to a product that could miss it by a rounding error.
    double const fx = box.x / x;
    double const fy = box.y / y;
    if (fx < fy) {
        y = y * fx;
        x = box.x;
        return fx;
    }
    x = x * fy;
    y = box.y;
    return fy;
}

// Compares each axis on its own, limit included. A NaN coordinate makes the result false.
bool IgcFXY::nearEqual(IgcFXY o, double eps) const noexcept
{
    return std::abs(x - o.x) <= eps && std::abs(y - o.y) <= eps;
}

double IgcFXY::floor(double v) noexcept { return std::floor(v); }
double IgcFXY::ceil(double v) noexcept { return std::ceil(v); }
// Halves go down: 2.5 gives 2 and -2.5 gives -3, while 2.6 gives 3. std::round would take halves
// away from zero.
double IgcFXY::round(double v) noexcept { return std::ceil(v - 0.5); }

// ---- Text and dump forms --------------------------------------------------

std::ostream& operator<<(std::ostream& os, IgcXY const& p) { return os << '(' << p.x << ',' << p.y << ')'; }
std::ostream& operator<<(std::ostream& os, IgcFXY const& p) { return os << '(' << p.x << ',' << p.y << ')'; }
std::ostream& operator<<(std::ostream& os, IgcUnitSquare const& u) { return os << '[' << u.x << ',' << u.y << ']'; }

namespace {
template <class P, class N>
std::istream& ReadPoint(std::istream& is, P& p)
{
    using IgcMath_detail::Expect;
    N x{};
    N y{};
    // Every step runs so that a failed number ends with the stream bad, as a
    // wrong delimiter does; a bad stream reads nothing further.
    Expect(is, '(');
    is >> x;
    Expect(is, ',');
    is >> y;
    Expect(is, ')');
    // The point is assigned after all five steps succeed; otherwise p keeps its old value.
    if (!is.fail())
        p = P(x, y);
    return is;
}
}  // namespace

std::istream& operator>>(std::istream& is, IgcXY& p) { return ReadPoint<IgcXY, int32_t>(is, p); }
std::istream& operator>>(std::istream& is, IgcFXY& p) { return ReadPoint<IgcFXY, double>(is, p); }

// ---- Storable forms ---------------------------------------------------------

namespace {
// The order of separators and values must stay the one LoadPoint reads.
template <class P>
void StorePoint(P p, IgcStoreContext& cx)
{
    IgcStoreSeparator('(', cx);
    IgcStore(p.x, cx);
    IgcStoreSeparator(',', cx);
    IgcStore(p.y, cx);
    IgcStoreSeparator(')', cx);
}

// Every read raises on failure (the floating-point ones too), so reaching
// the end means the whole point was read.
template <class P, class N>
void LoadPoint(P& p, IgcLoadContext& cx)
{
    N x{};
    N y{};
    IgcLoadSeparator('(', cx);
    IgcLoad(x, cx);
    IgcLoadSeparator(',', cx);
    IgcLoad(y, cx);
    IgcLoadSeparator(')', cx);
    p = P(x, y);
}
}  // namespace

void IgcStore(IgcXY p, IgcStoreContext& cx) { StorePoint(p, cx); }
void IgcStore(IgcFXY p, IgcStoreContext& cx) { StorePoint(p, cx); }
void IgcLoad(IgcXY& p, IgcLoadContext& cx) { LoadPoint<IgcXY, int>(p, cx); }
void IgcLoad(IgcFXY& p, IgcLoadContext& cx) { LoadPoint<IgcFXY, double>(p, cx); }

// The level is ignored: a point dumps as one line whatever detail is asked for.
void IgcDump(IgcXY const& value, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix)
{
    os << prefix << value << '\n';
}
void IgcDump(IgcFXY const& value, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix)
{
    os << prefix << value << '\n';
}
void IgcDump(IgcUnitSquare const& value, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix)
{
    os << prefix << value << '\n';
}

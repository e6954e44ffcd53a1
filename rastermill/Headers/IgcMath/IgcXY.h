#pragma once
// Integer and real points (also used as sizes), single pixels and the axis
// selector. Plain values: copied freely, no allocation, no locking.
//
// Integer results that leave the 32-bit range, and real values that cannot be
// converted to it (out of range or NaN), throw IgcEx_Overflow rather than
// wrap: a wrapped coordinate would silently move geometry elsewhere.

#include "Igc/IgcDumpable.h"

#include <cstdint>
#include <iosfwd>

// Axis selector of the per-axis operations of the rectangle types.
enum IgcCoordIndex : int32_t { IgcCoordIndex_X = 0, IgcCoordIndex_Y = 1 };

namespace IgcMath_detail {
// The value as a 32-bit integer, or IgcEx_Overflow.
int32_t Narrow(int64_t v);
// A whole-valued double (already floored or ceiled) as a 32-bit integer, or
// IgcEx_Overflow when it is out of range or NaN.
int32_t NarrowWhole(double v);
}  // namespace IgcMath_detail

class IgcXY {
public:
    constexpr IgcXY() noexcept = default;
    constexpr IgcXY(int32_t x_, int32_t y_) noexcept : x(x_), y(y_) {}

    constexpr int32_t operator[](IgcCoordIndex i) const noexcept { return i == IgcCoordIndex_X ? x : y; }
    constexpr int32_t& operator[](IgcCoordIndex i) noexcept { return i == IgcCoordIndex_X ? x : y; }

    IgcXY& scale(IgcXY s);
    // Truncates toward zero; a zero factor throws IgcEx_LogicError.
    IgcXY& scaleInv(IgcXY s);
    // Scales this size to fit the box, keeping its aspect; returns the factor.
    double fitTo(IgcXY box);

    IgcXY& operator+=(IgcXY d);
    IgcXY& operator-=(IgcXY d);
    friend IgcXY operator+(IgcXY a, IgcXY b) { return a += b; }
    friend IgcXY operator-(IgcXY a, IgcXY b) { return a -= b; }
    IgcXY operator-() const;

    friend constexpr bool operator==(IgcXY a, IgcXY b) noexcept { return a.x == b.x && a.y == b.y; }

    int32_t x = 0;
    int32_t y = 0;
};

class IgcFXY {
public:
    constexpr IgcFXY() noexcept = default;
    constexpr IgcFXY(double x_, double y_) noexcept : x(x_), y(y_) {}
    constexpr explicit IgcFXY(IgcXY p) noexcept : x(p.x), y(p.y) {}

    constexpr double operator[](IgcCoordIndex i) const noexcept { return i == IgcCoordIndex_X ? x : y; }
    constexpr double& operator[](IgcCoordIndex i) noexcept { return i == IgcCoordIndex_X ? x : y; }

    // Scales this size to fit the box exactly; returns the factor.
    double fitTo(IgcFXY box) noexcept;
    bool nearEqual(IgcFXY o, double eps) const noexcept;

    static double floor(double v) noexcept;
    static double ceil(double v) noexcept;
    // Halves round down: ceil(v - 0.5).
    static double round(double v) noexcept;

    constexpr IgcFXY& operator+=(IgcFXY d) noexcept
    {
        x += d.x;
        y += d.y;
        return *this;
    }
    constexpr IgcFXY& operator-=(IgcFXY d) noexcept
    {
        x -= d.x;
        y -= d.y;
        return *this;
    }
    friend constexpr IgcFXY operator+(IgcFXY a, IgcFXY b) noexcept { return a += b; }
    friend constexpr IgcFXY operator-(IgcFXY a, IgcFXY b) noexcept { return a -= b; }
    friend constexpr bool operator==(IgcFXY a, IgcFXY b) noexcept { return a.x == b.x && a.y == b.y; }

    double x = 0;
    double y = 0;
};

// One pixel, named by its minimum corner: [x, x+1) x [y, y+1).
class IgcUnitSquare {
public:
    constexpr IgcUnitSquare() noexcept = default;
    constexpr IgcUnitSquare(int32_t x_, int32_t y_) noexcept : x(x_), y(y_) {}
    constexpr explicit IgcUnitSquare(IgcXY p) noexcept : x(p.x), y(p.y) {}

    constexpr IgcXY xy() const noexcept { return {x, y}; }
    friend constexpr bool operator==(IgcUnitSquare a, IgcUnitSquare b) noexcept { return a.x == b.x && a.y == b.y; }

    int32_t x = 0;
    int32_t y = 0;
};

// Text forms: "(x,y)" for points, "[x,y]" for a pixel.
std::ostream& operator<<(std::ostream& os, IgcXY const& p);
std::ostream& operator<<(std::ostream& os, IgcFXY const& p);
std::ostream& operator<<(std::ostream& os, IgcUnitSquare const& u);
// "(" number "," number ")", white space allowed before each token. A wrong
// delimiter is put back (while the stream is good) and leaves the stream bad;
// the point is written only when the whole form was read.
std::istream& operator>>(std::istream& is, IgcXY& p);
std::istream& operator>>(std::istream& is, IgcFXY& p);

// Storable-stream forms: the separators "(", "," and ")" around x and y, so
// binary mode writes the two values alone. A load assigns the point only
// after its closing separator; any failure raises (IgcEx_StorableBadSyntax
// for a wrong separator) and leaves the point as it was.
class IgcStoreContext;
class IgcLoadContext;
void IgcStore(IgcXY p, IgcStoreContext& cx);
void IgcStore(IgcFXY p, IgcStoreContext& cx);
void IgcLoad(IgcXY& p, IgcLoadContext& cx);
void IgcLoad(IgcFXY& p, IgcLoadContext& cx);

void IgcDump(IgcXY const& value, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);
void IgcDump(IgcFXY const& value, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);
void IgcDump(IgcUnitSquare const& value, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);

namespace IgcMath_detail {
// Reads one delimiter; on a mismatch puts it back (while the stream is good)
// and sets the stream's state to bad alone.
bool Expect(std::istream& is, char want);
}  // namespace IgcMath_detail

/*
 * Turns a tile's index, size and scale into pixel rectangles, a hash and readable text, without
 * needing an image state. rect() works in pixels of the tile's own scale, and rectFullScale()
 * builds on it to reach full resolution.
 */
#include "ImfCore/ImfTileAddrSpatial.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

using IgcMath_detail::Narrow;
using IgcMath_detail::NarrowWhole;

IgcRect ImfTileAddrSpatial::rect() const
{
    // Widened before multiplying, so a large index cannot overflow. Tile (3, 1) of 256 x 256 spans
    // x 768 to 1024 and y 256 to 512.
    int64_t const x0 = int64_t(xy_.x) * dim_.x;
    int64_t const y0 = int64_t(xy_.y) * dim_.y;
    return IgcRect::FromCorners(IgcXY(Narrow(x0), Narrow(y0)), IgcXY(Narrow(x0 + dim_.x), Narrow(y0 + dim_.y)));
}

IgcRect ImfTileAddrSpatial::rectFullScale() const
{
    IgcRect const r = rect();
    if (scl_ == 1.0)
        return r;
    // Corners are rounded outward so that no touched pixel is lost: at scale 0.75, x 256 to 512
    // becomes 341.33 to 682.67, then 341 to 683.
    double const f = 1.0 / scl_;
    IgcFXY lo(r.mn().x * f, r.mn().y * f);
    IgcFXY hi(r.mx().x * f, r.mx().y * f);
    // A negative scale mirrors the corners; swapping restores low before high.
    if (f < 0)
        std::swap(lo, hi);
    return IgcRect::FromCorners(IgcXY(NarrowWhole(IgcFXY::floor(lo.x)), NarrowWhole(IgcFXY::floor(lo.y))),
                                IgcXY(NarrowWhole(IgcFXY::ceil(hi.x)), NarrowWhole(IgcFXY::ceil(hi.y))));
}

uint32_t ImfTileAddrSpatial::hash() const noexcept
{
    // The scale's words by value, most significant first, so the hash does
    // not depend on the host's byte order.
    uint64_t const bits = std::bit_cast<uint64_t>(scl_);
    uint32_t h = static_cast<uint32_t>(dim_.x);
    // Shifting between fields makes their order count, so swapped x and y generally hash
    // differently.
    h ^= h << 3;
    h ^= static_cast<uint32_t>(dim_.y);
    h ^= h << 3;
    h ^= static_cast<uint32_t>(xy_.x);
    h ^= h << 7;
    h ^= static_cast<uint32_t>(xy_.y);
    h ^= h << 7;
    h ^= static_cast<uint32_t>(bits >> 32);
    h ^= h << 7;
    h ^= static_cast<uint32_t>(bits);
    return h;
}

namespace {
// 2^k in decimal, for any k a double's exponent allows.
std::string PowerOfTwoText(int k)
{
    if (k < 64)
        return std::to_string(uint64_t{1} << k);
    std::string digits = "1";  // least significant first
    for (int i = 0; i < k; ++i) {
        int carry = 0;
        for (char& c : digits) {
            int const d = (c - '0') * 2 + carry;
            c = static_cast<char>('0' + d % 10);
            carry = d / 10;
        }
        // Doubling 64, stored as "46", gives 8, then 2 with carry 1, which is appended: "821",
        // read backwards as 128.
        if (carry != 0)
            digits.push_back(static_cast<char>('0' + carry));
    }
    return std::string(digits.rbegin(), digits.rend());
}
}  // namespace

std::ostream& operator<<(std::ostream& os, ImfTileAddrSpatial const& a)
{
    // Scale 0.125 is 0.5 * 2^-2, so e = -2 and the text is 1/8. Scale 1 prints as 1/1, and 2 falls
    // through to plain output.
    double const s = a.scale();
    int e = 0;
    // A power of two has the mantissa 0.5 exactly; 2^-k has exponent 1 - k.
    if (s > 0 && std::isfinite(s) && std::frexp(s, &e) == 0.5 && e <= 1)
        os << "1/" << PowerOfTwoText(1 - e);
    else
        os << s;
    return os << ' ' << a.xy() << ' ' << a.dim() << ' ';
}

void IgcDump(ImfTileAddrSpatial const& a, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix)
{
    os << prefix << a << '\n';
}

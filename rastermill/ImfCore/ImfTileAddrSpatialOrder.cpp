/*
 * Orders tile addresses for traversal according to five flags: row or column first, pyramid or
 * scale by scale, and the direction of x, y and scale. The flags form an index into a table of 32
 * comparison functions built at compile time, so cmp() tests no flags per comparison once the
 * index is cached.
 */
#include "ImfCore/ImfTileAddrSpatialOrder.h"

#include <array>
#include <cstdint>
#include <ostream>
#include <utility>

namespace {
using CmpFn = bool (*)(ImfTileAddrSpatial const&, ImfTileAddrSpatial const&);

// An index key: the smaller value first when increasing, else the larger.
template <bool Increasing, class V>
constexpr int Before(V a, V b) noexcept
{
    // 0 is a tie that passes the decision to the next key; 1 puts a first, -1 puts b first.
    if (a == b)
        return 0;
    return (Increasing ? a < b : a > b) ? 1 : -1;
}

// The order of case index I (isHorz + 2 isPyramid + 4 increasingX +
// 8 increasingY + 16 increasingS).
template <int I>
bool CmpCase(ImfTileAddrSpatial const& a, ImfTileAddrSpatial const& b)
{
    constexpr bool Horz = (I & 1) != 0;
    constexpr bool Pyramid = (I & 2) != 0;
    constexpr bool IncX = (I & 4) != 0;
    constexpr bool IncY = (I & 8) != 0;
    constexpr bool IncS = (I & 16) != 0;
    // The major key is the row when horizontal, else the column; the minor key is the other one.
    constexpr bool IncMajor = Horz ? IncY : IncX;
    constexpr bool IncMinor = Horz ? IncX : IncY;

    int32_t const aMajor = Horz ? a.xy().y : a.xy().x;
    int32_t const bMajor = Horz ? b.xy().y : b.xy().x;
    int32_t const aMinor = Horz ? a.xy().x : a.xy().y;
    int32_t const bMinor = Horz ? b.xy().x : b.xy().y;
    double const sa = a.scale();
    double const sb = b.scale();

    int d = 0;
    // Pyramid order interleaves scales and ignores IncS. Increasing, full-scale rows 0, 1 and 2
    // get keys 0, 1 and 2, and row 0 at scale 0.5 gets 1 / 0.5 - 0.5 = 1.5, so it follows the two
    // rows it covers.
    if constexpr (!Pyramid) {
        d = Before<IncS>(sa, sb);
        if (d == 0)
            d = Before<IncMajor>(aMajor, bMajor);
    } else if constexpr (IncMajor) {
        // Just after the full-resolution rows the tile covers.
        d = Before<true>((aMajor + 1.0) / sa - sa, (bMajor + 1.0) / sb - sb);
    } else {
        // Larger keys go first: row 1 at scale 0.5 gets 2.5, landing between full-scale rows 2
        // (key 3) and 1 (key 2).
        d = Before<false>(aMajor / sa + sa, bMajor / sb + sb);
    }
    if (d == 0)
        d = Before<IncMinor>(aMinor, bMinor);
    // Strict, as sorting requires: equal keys give false both ways. Tile size is not compared.
    return d > 0;
}

template <std::size_t... I>
constexpr std::array<CmpFn, sizeof...(I)> MakeCases(std::index_sequence<I...>)
{
    return {&CmpCase<int(I)>...};
}

constexpr std::array<CmpFn, 32> Cases = MakeCases(std::make_index_sequence<32>());
}  // namespace

int ImfTileAddrSpatialOrder::computeIndex_() const noexcept
{
    // The weights must match the bits CmpCase decodes. Horizontal with x and y increasing is 1 + 4
    // + 8 = 13.
    return int(isHorz()) + 2 * int(isPyramid()) + 4 * int(increasingX()) + 8 * int(increasingY()) +
           16 * int(increasingS());
}

bool ImfTileAddrSpatialOrder::cmp(ImfTileAddrSpatial const& a, ImfTileAddrSpatial const& b) const
{
    // Negative means not computed yet. Relaxed access is enough, since threads racing here on
    // unchanged flags store the same number.
    int i = index_.load(std::memory_order_relaxed);
    if (i < 0) {
        i = computeIndex_();
        index_.store(i, std::memory_order_relaxed);
    }
    return Cases[static_cast<std::size_t>(i)](a, b);
}

std::ostream& operator<<(std::ostream& os, ImfTileAddrSpatialOrder const& o)
{
    // Only set flags are printed, so an order with none prints nothing.
    if (o.isHorz())
        os << "isHorz ";
    if (o.isPyramid())
        os << "isPyramid ";
    if (o.increasingX())
        os << "increasingX ";
    if (o.increasingY())
        os << "increasingY ";
    if (o.increasingS())
        os << "increasingS ";
    return os;
}

void IgcDump(ImfTileAddrSpatialOrder const& o, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix)
{
    os << prefix << o << '\n';
}

#pragma once
// The production order of tiles: a strict weak order on spatial addresses
// chosen by five flags. Non-pyramid orders compare scale, then the major
// index, then the minor one; pyramid orders fold the scale into the major
// key so that each level's tiles follow the full-resolution rows (or
// columns) they cover.
//
// The order caches its case index (0 to 31) on first cmp; the flag setters
// reset it, so cmp always follows the current flags. Concurrent first uses
// store the same value.

#include "Igc/IgcBagItem.h"
#include "Igc/IgcDumpable.h"
#include "ImfCore/ImfTileAddrSpatial.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>

class ImfTileAddrSpatialOrder {
public:
    // Rows left to right, top to bottom, finest scale first.
    ImfTileAddrSpatialOrder() noexcept : flags_(IsHorzBit | IncreasingXBit | IncreasingYBit) {}
    ImfTileAddrSpatialOrder(ImfTileAddrSpatialOrder const& o) noexcept
        : flags_(o.flags_), index_(o.index_.load(std::memory_order_relaxed)) {}
    ImfTileAddrSpatialOrder& operator=(ImfTileAddrSpatialOrder const& o) noexcept
    {
        flags_ = o.flags_;
        index_.store(o.index_.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }

    bool isHorz() const noexcept { return flag_(IsHorzBit); }
    bool isPyramid() const noexcept { return flag_(IsPyramidBit); }
    bool increasingX() const noexcept { return flag_(IncreasingXBit); }
    bool increasingY() const noexcept { return flag_(IncreasingYBit); }
    bool increasingS() const noexcept { return flag_(IncreasingSBit); }
    void isHorz(bool on) noexcept { flag_(IsHorzBit, on); }
    void isPyramid(bool on) noexcept { flag_(IsPyramidBit, on); }
    void increasingX(bool on) noexcept { flag_(IncreasingXBit, on); }
    void increasingY(bool on) noexcept { flag_(IncreasingYBit, on); }
    void increasingS(bool on) noexcept { flag_(IncreasingSBit, on); }

    // a strictly before b.
    bool cmp(ImfTileAddrSpatial const& a, ImfTileAddrSpatial const& b) const;

    // isHorz + 2 isPyramid + 4 increasingX + 8 increasingY + 16 increasingS.
    int computeIndex_() const noexcept;
    // -1 until the first cmp after a change of flags.
    int index() const noexcept { return index_.load(std::memory_order_relaxed); }
    uint32_t flags() const noexcept { return flags_; }

    friend bool operator==(ImfTileAddrSpatialOrder const& a, ImfTileAddrSpatialOrder const& b) noexcept
    {
        return a.flags_ == b.flags_;
    }

    static constexpr uint32_t IsHorzBit = 1u << 31;
    static constexpr uint32_t IsPyramidBit = 1u << 30;
    static constexpr uint32_t IncreasingXBit = 1u << 29;
    static constexpr uint32_t IncreasingYBit = 1u << 28;
    static constexpr uint32_t IncreasingSBit = 1u << 27;

private:
    bool flag_(uint32_t bit) const noexcept { return (flags_ & bit) != 0; }
    void flag_(uint32_t bit, bool on) noexcept
    {
        flags_ = on ? flags_ | bit : flags_ & ~bit;
        index_.store(-1, std::memory_order_relaxed);
    }

    uint32_t flags_;
    mutable std::atomic<int32_t> index_{-1};
};

// The names of the set flags, each followed by " ".
std::ostream& operator<<(std::ostream& os, ImfTileAddrSpatialOrder const& o);
// The prefix, that text and an end of line.
void IgcDump(ImfTileAddrSpatialOrder const& o, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);

// Orders travel in property bags under IgcKey_ImageOrder.
class IgcBagItem_ImfTileAddrSpatialOrder : public IgcBagItemT_<ImfTileAddrSpatialOrder> {
public:
    using IgcBagItemT_<ImfTileAddrSpatialOrder>::IgcBagItemT_;
};

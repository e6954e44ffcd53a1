/*
 * Builds priorities as fixed-point numbers with the rank above a 28-bit fraction that one shared
 * counter supplies. Each advance lowers that fraction by 2^-28, so within a rank a priority handed
 * out later normally sorts below an earlier one. Advances are made under Lock_, while last() peeks
 * at the counter without it.
 */
#include "IgcWork/IgcPriRank.h"

#include <algorithm>
#include <cmath>
#include <limits>

constinit IgcMutex_Static__ IgcPriRank::Lock_;
constinit IgcPriRank::NodeCountLine_ IgcPriRank::NodeCount_;
IGC_ALLOC_POOL_DEFINE(IgcPriRank_Node);

namespace {
constexpr int32_t FractionMask = 0x0FFFFFFF;
constexpr double Unit = 1.0 / 268435456.0;  // 2^-28
}  // namespace

int32_t IgcPriRank::FractionBits(double f) noexcept
{
    if (!(f >= 0.0))
        return 0;  // negative (or NaN)
    if (f >= 1.0)
        f = 0.9999999999999998;  // 1 - 2^-52
    double const t = std::trunc(f * 268435456.0);
    int64_t bits = static_cast<int64_t>(t);
    // A positive value smaller than one unit still becomes 1, so it stays distinct from zero.
    if (bits == 0 && f != 0.0)
        bits = 1;
    return static_cast<int32_t>(std::min<int64_t>(bits, FractionMask));
}

IgcPri IgcPriRank::Join(int64_t rank, int32_t fraction) noexcept
{
    // Computed in 64 bits so that a large rank saturates: rank 8 gives 2^31, which is clamped to
    // INT32_MAX and does not wrap negative.
    int64_t const v = rank * 268435456 + fraction;
    int64_t const c = std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    return IgcPri(IgcFixedPoint<28>::Raw(static_cast<int32_t>(c)));
}

IgcPri IgcPriRank::Bumped(IgcPri p, double d) noexcept
{
    int32_t const frac = p.raw() & FractionMask;
    return Join(RankOf(p), FractionBits(frac * Unit + d));
}

IgcPriRank::IgcPriRank() noexcept : step_(-Unit) {}

IgcPriRank& IgcPriRank::PriRank_()
{
    static IgcPriRank* const table = new IgcPriRank();
    return *table;
}

int32_t IgcPriRank::L_advance() noexcept
{
    int32_t const c = counter_.load(std::memory_order_relaxed);
    int32_t const frac = FractionBits((c & FractionMask) * Unit + step_);
    counter_.store((c & ~FractionMask) | frac, std::memory_order_relaxed);
    return frac;
}

IgcPri IgcPriRank::handOut(int rank)
{
    // Takes Lock_ itself, so it has to finish before the lock is taken here.
    maybeRenormalize();
    IgcLocker<IgcMutex_Static__> hold(Lock_);
    return Join(rank, L_advance());
}

IgcPri IgcPriRank::last(int rank) const noexcept
{
    return Join(rank, counter_.load(std::memory_order_relaxed) & FractionMask);
}

#include "Igc/IgcRandom.h"

#include "Igc/IgcMutex.h"

#include <cmath>
#include <ctime>

constinit std::atomic<int32_t> IgcRandomRaw::UniqueSeed_{1};

int IgcRandomRaw::UniqueSeed() noexcept
{
    // Under the count lock: worker threads draw seeds at the same time and
    // each must get a seed of its own.
    IgcIntMt::Locker hold(IgcIntMt_Lock_);
    int32_t s = UniqueSeed_.load(std::memory_order_relaxed);
    s = s >= Modulus - 1 || s < 1 ? 1 : s + 1;
    UniqueSeed_.store(s, std::memory_order_relaxed);
    return s;
}

int IgcRandomRaw::UniqueTimeSeed() noexcept
{
    int const t = static_cast<int>(std::time(nullptr) & 0xFFFF);
    return ClipSeed(UniqueSeed() ^ t ^ (t << 7));
}

int IgcRandom::rangedValue() const noexcept
{
    if (hi_ == lo_)
        return lo_;
    // In 64 bits: the span of the full int range does not fit 32.
    int64_t lo = lo_;
    int64_t hi = hi_;
    if (hi < lo) {
        lo = hi_;
        hi = lo_;
    }
    if (hi - lo == Modulus)
        return value_;
    return static_cast<int>(lo + value_ % (hi - lo + 1));
}

void IgcGaussianRandom::range(double mean, double sigma) noexcept
{
    mean_ = mean;
    sigma_ = sigma;
    twoSigma2_ = 2 * sigma * sigma;
    step();
}

void IgcGaussianRandom::step() noexcept
{
    if (spare_) {
        spare_ = 0;
        result_ = mean_ + v_;
        return;
    }
    double s;
    do {
        u_ = static_cast<double>(value_) / Modulus * 2 - 1;
        advance();
        v_ = static_cast<double>(value_) / Modulus * 2 - 1;
        advance();
        s = u_ * u_ + v_ * v_;
    } while (s > 1 || s == 0);  // s == 0 cannot come from the generator; it would give 0 * inf
    double const f = std::sqrt(-twoSigma2_ * std::log(s) / s);
    u_ *= f;
    v_ *= f;
    result_ = mean_ + u_;
    spare_ = 1;
}

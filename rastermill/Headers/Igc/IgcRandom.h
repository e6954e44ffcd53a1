#pragma once
// Pseudo-random generators over the Park-Miller minimal standard generator:
// raw, uniform integer, uniform real and Gaussian.

#include <atomic>
#include <cstdint>

class IgcRandomRaw {
public:
    static constexpr int32_t Modulus = 2147483647;  // 2^31 - 1

    explicit IgcRandomRaw(int s = 1) noexcept { seed(s); }

    // Into 1 .. 2^31 - 2: 2^31 - 1 gives 2^31 - 2, s <= 0 gives 1.
    static int ClipSeed(int s) noexcept
    {
        if (s == Modulus)
            return Modulus - 1;
        return s <= 0 ? 1 : s;
    }
    void seed(int s) noexcept { value_ = seed_ = ClipSeed(s); }

    // A fresh seed from the process-wide counter: 2, 3, ..., 2^31 - 2, 1, 2, ...
    // Each call gets its own advance, also on concurrent threads.
    static int UniqueSeed() noexcept;
    // UniqueSeed mixed with the low 16 bits of the time in seconds.
    static int UniqueTimeSeed() noexcept;

    int value() const noexcept { return value_; }
    int initialSeed() const noexcept { return seed_; }

    // value = 16807 * value mod (2^31 - 1), by Schrage's method in 32 bits.
    static int Next(int v) noexcept
    {
        int const hi = v / 127773;
        int const lo = v % 127773;
        int t = 16807 * lo - 2836 * hi;
        if (t <= 0)
            t += Modulus;
        return t;
    }
    // Callers read a value and advance the state themselves.
    void advance() noexcept { value_ = Next(value_); }

    static std::atomic<int32_t> UniqueSeed_;  // changes under IgcIntMt_Lock_

protected:
    int32_t value_;
    int32_t seed_;
};

// Uniform integers in lo .. hi.
class IgcRandom : public IgcRandomRaw {
public:
    explicit IgcRandom(int s = 1) noexcept : IgcRandomRaw(s) {}

    // The order is not checked: hi below lo reads as the range hi .. lo.
    void interval(int lo, int hi) noexcept
    {
        lo_ = lo;
        hi_ = hi;
    }
    // The current value mapped into the range, without advancing.
    int rangedValue() const noexcept;

    int lo() const noexcept { return lo_; }
    int hi() const noexcept { return hi_; }

private:
    int32_t lo_ = 0;
    int32_t hi_ = Modulus;
};

// Uniform reals in lo .. hi.
class IgcFRandom : public IgcRandomRaw {
public:
    explicit IgcFRandom(int s = 1) noexcept : IgcRandomRaw(s) {}

    void interval(double lo, double hi) noexcept
    {
        lo_ = lo;
        hi_ = hi;
    }
    // lo + (hi - lo) * value / (2^31 - 1), without advancing.
    double rangedValue() const noexcept { return lo_ + (hi_ - lo_) * value_ / Modulus; }

    double lo() const noexcept { return lo_; }
    double hi() const noexcept { return hi_; }

private:
    double lo_ = 0.0;
    double hi_ = 1.0;
};

// Normally distributed reals by Marsaglia's polar method: each pair of
// uniform draws gives two results.
class IgcGaussianRandom : public IgcRandomRaw {
public:
    explicit IgcGaussianRandom(int s = 1) noexcept : IgcRandomRaw(s) {}

    // Stores mean and sigma, then takes one step.
    void range(double mean, double sigma) noexcept;
    // The next result.
    void step() noexcept;
    // Drops the second result of the current pair.
    void clearSpare() noexcept { spare_ = 0; }

    double result() const noexcept { return result_; }
    bool hasSpare() const noexcept { return spare_ != 0; }
    double mean() const noexcept { return mean_; }
    double sigma() const noexcept { return sigma_; }

private:
    double u_ = 0.0;
    double v_ = 0.0;
    int spare_ = 0;  // 1 while v_ has not been handed out
    double result_ = 0.0;
    double mean_ = 0.0;
    double sigma_ = 1.0;
    double twoSigma2_ = 2.0;
};

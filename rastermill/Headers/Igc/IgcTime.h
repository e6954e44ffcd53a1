#pragma once
// Durations, the wall-clock stopwatch and dates.

#include "Igc/IgcDumpable.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <iosfwd>

// A duration: seconds, then nanoseconds (below 1 000 000 000 in every result
// of the operators here).
struct IgcPreciseTime {
    constexpr IgcPreciseTime() noexcept = default;
    constexpr IgcPreciseTime(int32_t s, uint32_t ns) noexcept : seconds(s), nanoseconds(ns) {}

    bool operator==(IgcPreciseTime const&) const = default;

    int32_t seconds = 0;
    uint32_t nanoseconds = 0;
};

// The sum, with the nanoseconds carried into the seconds. Throws IgcEx_Overflow
// when the seconds do not fit.
IgcPreciseTime operator+(IgcPreciseTime const& a, IgcPreciseTime const& b);
// The size of the difference, |a - b|, never negative. Throws IgcEx_Overflow
// when the seconds do not fit.
IgcPreciseTime operator-(IgcPreciseTime const& a, IgcPreciseTime const& b);
// hh:mm:ss.mmm, each field zero-padded (hours take more digits when needed).
std::ostream& operator<<(std::ostream& os, IgcPreciseTime const& t);
void IgcDump(IgcPreciseTime const& value, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);

// A stopwatch over the system's time of day, in nanoseconds since 1970.
class IgcTimer {
public:
    // Starts now; the first timer of the process also records the engine's
    // start time.
    IgcTimer();

    // t = the time of day in nanoseconds (microsecond resolution); returns
    // the system call's result.
    static int Now(long long& t) noexcept;
    // t split into seconds and nanoseconds; a negative t is first replaced by
    // its magnitude, in the caller's variable. Seconds beyond 32 bits saturate.
    static IgcPreciseTime Time_(long long& t) noexcept;

    // Milliseconds since this timer started (saturated at INT_MAX).
    int msec() const noexcept;
    // Milliseconds since the engine's start time (saturated at INT_MAX).
    static int MsecSinceStart();

    long long startTime() const noexcept { return start_; }

    // Set once, by the first timer; read without a lock.
    static std::atomic<long long> ProgStartTime_;

private:
    static void RecordProgStart_();

    long long start_;
};

// A point in time in milliseconds since 1970, UTC.
class IgcDate {
public:
    // Now, to the second.
    IgcDate();
    // Throws IgcEx_Overflow when the milliseconds do not fit 64 bits.
    explicit IgcDate(long seconds);
    static IgcDate FromMsec(int64_t ms) noexcept { return IgcDate(ms, 0); }

    int64_t msec() const noexcept { return msec_; }
    // The date as local broken-down calendar time.
    struct tm struct_tm_Local() const;

    auto operator<=>(IgcDate const&) const = default;
    // Milliseconds from b to a.
    friend int64_t operator-(IgcDate const& a, IgcDate const& b) noexcept { return a.msec_ - b.msec_; }

private:
    IgcDate(int64_t ms, int) noexcept : msec_(ms) {}

    int64_t msec_;
};

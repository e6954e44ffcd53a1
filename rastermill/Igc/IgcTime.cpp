#include "Igc/IgcTime.h"

#include "Igc/IgcException.h"
#include "Igc/IgcMutex.h"

#include <sys/time.h>

#include <climits>
#include <cstdio>
#include <ostream>

namespace {
constexpr int64_t NsPerSec = 1000000000;

// Seconds that leave the 32 bits of a duration are an overflow, not a wrap.
IgcPreciseTime Make_(int64_t seconds, int64_t nanoseconds)
{
    seconds += nanoseconds / NsPerSec;
    nanoseconds %= NsPerSec;
    if (seconds > INT32_MAX || seconds < INT32_MIN)
        throw static_cast<IgcException*>(new IgcEx_Overflow(IGC_WHERE));
    return {static_cast<int32_t>(seconds), static_cast<uint32_t>(nanoseconds)};
}

int SaturatedInt_(int64_t v) noexcept
{
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}
}  // namespace

// ---- IgcPreciseTime -------------------------------------------------------------

IgcPreciseTime operator+(IgcPreciseTime const& a, IgcPreciseTime const& b)
{
    return Make_(int64_t{a.seconds} + b.seconds, int64_t{a.nanoseconds} + b.nanoseconds);
}

IgcPreciseTime operator-(IgcPreciseTime const& a, IgcPreciseTime const& b)
{
    // Whole nanosecond counts fit 64 bits for any 32-bit seconds.
    int64_t d = (int64_t{a.seconds} * NsPerSec + a.nanoseconds) - (int64_t{b.seconds} * NsPerSec + b.nanoseconds);
    if (d < 0)
        d = -d;
    return Make_(d / NsPerSec, d % NsPerSec);
}

std::ostream& operator<<(std::ostream& os, IgcPreciseTime const& t)
{
    // Built as C text, so neither the stream's fill nor its locale (digit
    // grouping) shows in the fields.
    int64_t const s = t.seconds;
    int64_t const m = s < 0 ? -s : s;
    char text[48];
    std::snprintf(text, sizeof text, "%s%02lld:%02lld:%02lld.%03u", s < 0 ? "-" : "",
                  static_cast<long long>(m / 3600), static_cast<long long>(m / 60 % 60),
                  static_cast<long long>(m % 60), static_cast<unsigned>(t.nanoseconds / 1000000));
    return os << text;
}

void IgcDump(IgcPreciseTime const& value, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix)
{
    os << prefix << value << '\n';
}

// ---- IgcTimer ---------------------------------------------------------------------

std::atomic<long long> IgcTimer::ProgStartTime_{0};

namespace {
constinit IgcOnceLock_Static ProgStartOnce_;
}  // namespace

void IgcTimer::RecordProgStart_()
{
    ProgStartOnce_.run([] {
        long long t = 0;
        Now(t);
        ProgStartTime_.store(t, std::memory_order_relaxed);
    });
}

IgcTimer::IgcTimer() : start_(0)
{
    // The engine's start first, so that no timer starts before it.
    RecordProgStart_();
    Now(start_);
}

int IgcTimer::Now(long long& t) noexcept
{
    timeval tv{};
    int const r = gettimeofday(&tv, nullptr);
    t = static_cast<long long>(tv.tv_sec) * NsPerSec + static_cast<long long>(tv.tv_usec) * 1000;
    return r;
}

IgcPreciseTime IgcTimer::Time_(long long& t) noexcept
{
    if (t < 0)
        t = t == LLONG_MIN ? LLONG_MAX : -t;  // the one magnitude 64 bits cannot hold
    long long const s = t / NsPerSec;
    return {s > INT32_MAX ? INT32_MAX : static_cast<int32_t>(s), static_cast<uint32_t>(t % NsPerSec)};
}

namespace {
int MsecSince_(long long start) noexcept
{
    long long now = 0;
    IgcTimer::Now(now);
    long long d = now - start;
    IgcPreciseTime const p = IgcTimer::Time_(d);
    // An int of milliseconds lasts 24.8 days: past that, saturate rather than wrap.
    return SaturatedInt_(int64_t{p.seconds} * 1000 + p.nanoseconds / 1000000);
}
}  // namespace

int IgcTimer::msec() const noexcept
{
    return MsecSince_(start_);
}

int IgcTimer::MsecSinceStart()
{
    // Measured from 1970 the count would be meaningless: the first caller
    // before any timer defines the start.
    RecordProgStart_();
    return MsecSince_(ProgStartTime_.load(std::memory_order_relaxed));
}

// ---- IgcDate ----------------------------------------------------------------------

IgcDate::IgcDate() : msec_(static_cast<int64_t>(std::time(nullptr)) * 1000) {}

IgcDate::IgcDate(long seconds) : msec_(0)
{
    if (__builtin_mul_overflow(static_cast<int64_t>(seconds), int64_t{1000}, &msec_))
        throw static_cast<IgcException*>(new IgcEx_Overflow(IGC_WHERE));
}

struct tm IgcDate::struct_tm_Local() const
{
    // Floor division: a date before 1970 belongs to the second that began before it.
    int64_t s = msec_ / 1000;
    if (msec_ % 1000 < 0)
        --s;
    std::time_t const seconds = static_cast<std::time_t>(s);
    struct tm local{};
    localtime_r(&seconds, &local);
    return local;
}

/*
 * Checks the time types at the edges of their ranges: carries, negative values, saturation,
 * overflow exceptions and text output. Expected values come from tables, or from clock readings
 * taken just before and after the call under test. The timer tests share the static
 * ProgStartTime_, which the first timer sets, so those that expect it unset depend on no timer
 * having been made earlier in the process. The calendar test changes the process's time zone.
 */
#include "Igc/IgcTime.h"

#include "Igc/IgcException.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <locale>
#include <sstream>
#include <thread>
#include <vector>

namespace {

std::string Text(IgcPreciseTime t)
{
    std::ostringstream os;
    os << t;
    return os.str();
}

// Takes a plain function pointer, so the lambdas passed in can't capture. The answer is false both
// when nothing is thrown and when another engine exception arrives; a throw of any other type
// passes through to the caller.
bool ThrowsOverflow(void (*f)())
{
    try {
        f();
    } catch (IgcException* e) {
        // Engine exceptions are thrown as pointers, so this one is taken over before its type is
        // looked at, whichever answer follows.
        auto const held = IgcAdopt(e);
        return dynamic_cast<IgcEx_Overflow const*>(held.get()) != nullptr;
    }
    return false;
}

// ---- IgcPreciseTime -----------------------------------------------------------

TEST(IgcPreciseTime, SumCarriesAndDifferenceIsItsSize)
{
    // Nanoseconds count upward from the seconds even below zero, so {-1, 500000000} is -0.5 s.
    // Adding 0.6 s gives {0, 100000000}, and the difference is the distance between the two, 1.1
    // s, in either order.
    struct Case {
        IgcPreciseTime a, b, sum, diff;
    };
    Case const cases[] = {
        {{2, 600000000}, {1, 700000000}, {4, 300000000}, {0, 900000000}},
        {{1, 700000000}, {3, 200000000}, {4, 900000000}, {1, 500000000}},
        {{0, 999999999}, {0, 1}, {1, 0}, {0, 999999998}},
        {{5, 0}, {5, 0}, {10, 0}, {0, 0}},
        {{-1, 500000000}, {0, 600000000}, {0, 100000000}, {1, 100000000}},  // -0.5 s and 0.6 s
        {{INT32_MAX, 0}, {INT32_MAX, 999999999}, {}, {0, 999999999}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.seconds << "," << c.a.nanoseconds << " and " << c.b.seconds << ","
                                        << c.b.nanoseconds);
        // The INT32_MAX row has no sum that fits in 32 bits, so only its difference is checked.
        if (c.a.seconds != INT32_MAX) {
            EXPECT_EQ(c.a + c.b, c.sum);
            EXPECT_EQ(c.b + c.a, c.sum);
        }
        EXPECT_EQ(c.a - c.b, c.diff);
        EXPECT_EQ(c.b - c.a, c.diff);
    }
}

TEST(IgcPreciseTime, SecondsBeyond32BitsOverflowInsteadOfWrapping)
{
    // The two halves carry into one more second, INT32_MAX + 1. In the next line the distance is
    // 4294967295 seconds, about twice what fits.
    EXPECT_TRUE(ThrowsOverflow([] { (void)(IgcPreciseTime(INT32_MAX, 500000000) + IgcPreciseTime(0, 500000000)); }));
    EXPECT_TRUE(ThrowsOverflow([] { (void)(IgcPreciseTime(INT32_MAX, 0) - IgcPreciseTime(INT32_MIN, 0)); }));
}

TEST(IgcPreciseTime, PrintsHoursMinutesSecondsAndMilliseconds)
{
    struct Case {
        IgcPreciseTime t;
        char const* text;
    };
    // 3725 s is 1 * 3600 + 2 * 60 + 5. Milliseconds are cut, not rounded, or 59.999999999 s would
    // print as a full minute; the hours widen beyond two digits as needed.
    Case const cases[] = {
        {{3725, 5000000}, "01:02:05.005"},
        {{0, 0}, "00:00:00.000"},
        {{59, 999999999}, "00:00:59.999"},
        {{360000, 0}, "100:00:00.000"},
        {{3600000, 0}, "1000:00:00.000"},
        {{-3725, 0}, "-01:02:05.000"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Text(c.t), c.text);
    }
}

// Grouping and a decimal comma, as a German stream would have them.
struct GroupingPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Groups of three digits: through this facet a plain 1000 would print as 1.000.
    std::string do_grouping() const override { return "\3"; }
};

TEST(IgcPreciseTime, TextIgnoresTheStreamsFillAndLocale)
{
    std::ostringstream os;
    // The locale takes ownership of the facet and deletes it with its last copy.
    os.imbue(std::locale(os.getloc(), new GroupingPunct));
    // A stream's own fill would turn a zero padded to two places into "*0"; the check below also
    // wants the caller's fill left in place.
    os.fill('*');
    os << IgcPreciseTime(3600000, 5000000);
    EXPECT_EQ(os.str(), "1000:00:00.005");
    EXPECT_EQ(os.fill(), '*');

    std::ostringstream dump;
    IgcDump(IgcPreciseTime(3725, 5000000), dump, 0, IgcDumpPrefix("T", 0));
    EXPECT_EQ(dump.str(), "T: 01:02:05.005\n");
}

// ---- IgcTimer -------------------------------------------------------------------

TEST(IgcTimer, TimeSplitsTheMagnitudeIntoSecondsAndNanoseconds)
{
    // Time_ also overwrites its argument with the magnitude. LLONG_MIN has no positive
    // counterpart, so it becomes LLONG_MAX, 9223372036854775807: the seconds saturate while the
    // last nine digits remain as nanoseconds.
    struct Case {
        long long t, magnitude;
        IgcPreciseTime split;
    };
    Case const cases[] = {
        {0, 0, {0, 0}},
        {1999999999, 1999999999, {1, 999999999}},
        {-1500000000, 1500000000, {1, 500000000}},
        {3000000000000000000LL, 3000000000000000000LL, {INT32_MAX, 0}},  // saturates
        {LLONG_MIN, LLONG_MAX, {INT32_MAX, 854775807}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.t);
        long long t = c.t;
        EXPECT_EQ(IgcTimer::Time_(t), c.split);
        EXPECT_EQ(t, c.magnitude);
    }
}

TEST(IgcTimer, NowIsTheTimeOfDayInNanoseconds)
{
    // std::time reads a coarse clock that can lag the fine one by a tick, so
    // the bounds come from the fine clock itself.
    auto nowNs = [] {
        return static_cast<long long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
    };
    // Cut to whole microseconds like the value under test; otherwise a reading of 1234567 ns could
    // exceed a correct result of 1234000.
    long long const before = nowNs() / 1000 * 1000;
    long long t = 0;
    EXPECT_EQ(IgcTimer::Now(t), 0);
    long long const after = nowNs();
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);
    EXPECT_EQ(t % 1000, 0);  // microsecond resolution
}

TEST(IgcTimer, FirstTimerRecordsTheEngineStartOnce)
{
    ASSERT_EQ(IgcTimer::ProgStartTime_.load(), 0);  // a fresh process
    std::vector<long long> starts(8), seen(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            IgcTimer const t;
            starts[i] = t.startTime();
            seen[i] = IgcTimer::ProgStartTime_.load();
        });
    for (auto& th : threads)
        th.join();
    long long const prog = IgcTimer::ProgStartTime_.load();
    EXPECT_GT(prog, 0);
    for (int i = 0; i < 8; ++i) {
        // Each thread read the value right after its own constructor, so equality shows that it
        // was set by then and not replaced later.
        EXPECT_EQ(seen[i], prog);
        EXPECT_LE(prog, starts[i]);
    }
    IgcTimer const later;
    EXPECT_EQ(IgcTimer::ProgStartTime_.load(), prog);
}

TEST(IgcTimer, MeasuresMillisecondsSinceItsStartAndTheEngines)
{
    IgcTimer const t;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    int const own = t.msec();
    EXPECT_GE(own, 30);
    EXPECT_LT(own, 10000);
    // The engine's start is no later than this timer's and the clock is read later, so the result
    // can't be smaller than own.
    EXPECT_GE(IgcTimer::MsecSinceStart(), own);
}

TEST(IgcTimer, MsecSinceStartBeforeAnyTimerStartsTheClock)
{
    EXPECT_LT(IgcTimer::MsecSinceStart(), 1000);  // not the time since 1970
    EXPECT_GT(IgcTimer::ProgStartTime_.load(), 0);
}

TEST(IgcTimer, MillisecondsSaturateBeyondAnInt)
{
    IgcTimer const t;
    // One nanosecond after the epoch, not 0, which stands for a clock not yet started. The
    // milliseconds since then far exceed INT_MAX, 2147483647.
    IgcTimer::ProgStartTime_.store(1);  // fifty years ago
    EXPECT_EQ(IgcTimer::MsecSinceStart(), INT_MAX);
}

// ---- IgcDate --------------------------------------------------------------------

TEST(IgcDate, HoldsMillisecondsIn64Bits)
{
    // Both bounds are whole seconds, so a default date that carried a fraction of a second could
    // exceed the upper one.
    long long const before = static_cast<long long>(std::time(nullptr)) * 1000;
    IgcDate const now;
    long long const after = static_cast<long long>(std::time(nullptr)) * 1000;
    EXPECT_GE(now.msec(), before);
    EXPECT_LE(now.msec(), after);

    EXPECT_EQ(IgcDate(1060000000L).msec(), 1060000000000LL);  // 2003: beyond 32 bits
    EXPECT_EQ(IgcDate(-1L).msec(), -1000);
    EXPECT_EQ(IgcDate(20L) - IgcDate(5L), 15000);
    EXPECT_LT(IgcDate(5L), IgcDate(20L));
    // LONG_MAX / 100 seconds times 1000 is about ten times the largest 64-bit value.
    EXPECT_TRUE(ThrowsOverflow([] { (void)IgcDate(LONG_MAX / 100); }));
}

TEST(IgcDate, LocalCalendarTime)
{
    // Fields follow struct tm: years from 1900 and months from 0, so 103, 7, 4 is 4 August 2003.
    // For -1 ms the seconds round down to -1; truncation would give 0 and land in 1970.
    struct Case {
        char const* zone;
        int64_t ms;
        int year, month, day, hour, minute, second;
    };
    Case const cases[] = {
        {"UTC0", 1060000000000LL, 103, 7, 4, 12, 26, 40},
        {"XST-2", 1060000000000LL, 103, 7, 4, 14, 26, 40},  // two hours east
        {"UTC0", -1, 69, 11, 31, 23, 59, 59},              // before 1970: the second that began before
        {"UTC0", 999, 70, 0, 1, 0, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zone << " " << c.ms);
        setenv("TZ", c.zone, 1);
        // The C library takes up the changed TZ here; the local conversion need not reread it by
        // itself.
        tzset();
        struct tm const t = IgcDate::FromMsec(c.ms).struct_tm_Local();
        EXPECT_EQ(t.tm_year, c.year);
        EXPECT_EQ(t.tm_mon, c.month);
        EXPECT_EQ(t.tm_mday, c.day);
        EXPECT_EQ(t.tm_hour, c.hour);
        EXPECT_EQ(t.tm_min, c.minute);
        EXPECT_EQ(t.tm_sec, c.second);
    }
}

}  // namespace

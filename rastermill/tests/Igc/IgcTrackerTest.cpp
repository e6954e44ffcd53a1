/*
 * Checks the counters, the trackers that compute from other trackers, and the lists and tables
 * that print them. A counter keeps a value, its high water and the total of its increments, and
 * exposes five numbers through val_ to val5_; derived trackers compute theirs from their operands
 * when asked. Named trackers reach the lists and tables through a process-wide registry, so tests
 * that expect exact counts, ids or dump numbers depend on what was made or printed earlier in the
 * same process.
 */
#include "Igc/IgcTracker.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Trackers are made with new and never deleted: the registry keeps every
// tracker ever made and may walk it at any later time.

namespace {

using T = IgcTracker_Static;

// Uses a new stream for each value, since some formats leave their precision or notation set on
// the stream.
std::string Fmt(T::Format f, double x)
{
    std::ostringstream os;
    T::Dump(os, f, x);
    return os.str();
}

// Dumps the trackers of the whole registry, not just those of the calling test, and uses up one
// dump number when a table is printed.
std::string Table(char const* title)
{
    std::ostringstream os;
    T::Dump(os, title);
    return os.str();
}

// The five numbers hang together: increments 5 + 3 = 8 minus the value 4 leave 4 decrements. Later
// -2, +1 and -1 take the value to 2, and only the +1 reaches the increments, making 9.
TEST(IgcTracker, CountsValueIncsHighWaterAndDecrements)
{
    T& t = *new T("count");
    EXPECT_EQ(t += 5, 5);
    EXPECT_EQ(t += 3, 8);
    EXPECT_EQ(t -= 4, 4);
    EXPECT_EQ(t.value(), 4);
    EXPECT_EQ(t.test_totalIncs(), 8);
    EXPECT_EQ(t.test_highWater(), 8);
    EXPECT_EQ(t.val4_(), 4);  // the total of the decrements
    // Without a unit size there is no unit count.
    EXPECT_EQ(t.val5_(), 0);

    // A negative add is a decrement: incs and high water stay.
    t += -2;
    EXPECT_EQ(++t, 3);
    EXPECT_EQ(--t, 2);
    EXPECT_EQ(t.test_totalIncs(), 9);
    EXPECT_EQ(t.test_highWater(), 8);

    // set changes the value and may raise the high water, never incs.
    t.set(20);
    EXPECT_EQ(t.value(), 20);
    EXPECT_EQ(t.test_highWater(), 20);
    EXPECT_EQ(t.test_totalIncs(), 9);

    t.reset();
    EXPECT_EQ(t.value(), 0);
    EXPECT_EQ(t.test_totalIncs(), 0);
    EXPECT_EQ(t.test_highWater(), 0);
}

// Each sum stops at the end of the int range: twice INT_MAX stays INT_MAX in all three counters.
TEST(IgcTracker, SumsSaturateInsteadOfWrapping)
{
    T& t = *new T("big");
    t += INT_MAX;
    t += INT_MAX;
    EXPECT_EQ(t.value(), INT_MAX);
    EXPECT_EQ(t.test_totalIncs(), INT_MAX);
    EXPECT_EQ(t.test_highWater(), INT_MAX);
    t.reset();
    // Negating INT_MIN doesn't fit in an int, so subtracting it from 0 has to stop at INT_MAX.
    EXPECT_EQ(t -= INT_MIN, INT_MAX);
    t.reset();
    t -= INT_MAX;
    t -= INT_MAX;
    EXPECT_EQ(t.value(), INT_MIN);
}

// A unit size changes the meaning of the last two numbers: val4_ gives the unit instead of the
// decrements, and val5_ the value divided by it, here 40 / 16 = 2.
TEST(IgcTracker, UnitSizeGivesUnitAndUnitCount)
{
    T& t = *new T("bytes", 16);
    t += 40;
    EXPECT_EQ(t.val4_(), 16);
    EXPECT_EQ(t.val5_(), 2);
    t.set(-40);
    EXPECT_EQ(t.val5_(), -2);  // truncated toward zero

    // A unit of 1 counts as none; sizes beyond 16 bits are clamped.
    t.unitSize(1);
    EXPECT_EQ(t.val5_(), 0);
    // Increments minus value again: set left the increments at 40 while the value went to -40,
    // which makes 80.
    EXPECT_EQ(t.val4_(), 40 - (-40));
    t.unitSize(70000);
    EXPECT_EQ(t.unitSize(), 0xFFFF);
    t.unitSize(-3);
    EXPECT_EQ(t.unitSize(), 0);
}

TEST(IgcTracker, ConcurrentAddsLoseNothing)
{
    T& t = *new T("mt");
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&t] {
            for (int k = 0; k < 5000; ++k) {
                t += 2;
                --t;
            }
        });
    for (std::thread& th : threads)
        th.join();
    // 4 threads * 5000 rounds * (2 - 1). Increments count the +2 alone, hence 40000. The high
    // water depends on how the threads interleave, so it isn't checked.
    EXPECT_EQ(t.value(), 20000);
    EXPECT_EQ(t.test_totalIncs(), 40000);
}

TEST(IgcTracker, CalcFollowsTheOperationTables)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // HowMany divides and rounds up, and RoundUp multiplies that count by b again: 7 over 4 gives
    // 2, then 8. With 4.7 the divisor counts by its whole part, as 9 / 4 rounds up to 3 but 9 /
    // 4.7 only to 2. A zero divisor gives NaN and an unknown operation gives 0.
    struct Bin {
        double y;
        T::Binop op;
        double b;
        double want;
    } const bins[] = {
        {7, T::RoundUp, 4, 8},   {8, T::RoundUp, 4, 8},      {0, T::RoundUp, 4, 0},   {-3, T::RoundUp, 4, 0},
        {7.9, T::HowMany, 4, 2}, {0, T::HowMany, 4, 0},      {9, T::HowMany, 4.7, 3}, {1, T::HowMany, 4, 1},
        {7, T::HowMany, -4, -1}, {7, T::RoundUp, -4, 4},     {7, T::HowMany, 0, nan}, {7, T::RoundUp, 0, nan},
        {3, T::Add, 2, 5},       {3, T::Subtract, 2, 1},     {3, T::Multiply, 2, 6},  {3, T::Divide, 2, 1.5},
        {3, T::Equal, 3, 1},     {3, T::Equal, 2, 0},        {3, T::NotEqual, 3, 0},  {3, T::NotEqual, 2, 1},
        {3, T::Min, 2, 2},       {3, T::Max, 2, 3},          {0.0, T::Min, -0.0, -0.0}, {0.0, T::Max, -0.0, -0.0},
        {1, T::Atan2, 1, std::atan2(1.0, 1.0)}, {3, static_cast<T::Binop>(42), 2, 0},
    };
    for (Bin const& c : bins) {
        SCOPED_TRACE(testing::Message() << c.y << " " << T::BinopSymbol(c.op) << " " << c.b);
        double const got = T::Calc(c.y, c.op, c.b);
        // NaN compares unequal even to itself, so it needs a check of its own.
        if (std::isnan(c.want)) {
            EXPECT_TRUE(std::isnan(got));
        } else {
            EXPECT_EQ(got, c.want);
            // 0.0 == -0.0 holds, so only the sign bit shows which operand a tie returned. It also
            // demands a positive zero for -3 rounded up to a multiple of 4.
            EXPECT_EQ(std::signbit(got), std::signbit(c.want));  // ties give b
        }
    }

    // Round sends halves downward: 2.5 becomes 2 and -2.5 becomes -3, where std::round would give
    // 3 and -3. An unknown operation returns x unchanged.
    struct Un {
        double x;
        T::Unop op;
        double want;
    } const uns[] = {
        {2, T::Noop, 2},     {2, T::Negate, -2},  {4, T::Invert, 0.25}, {-2, T::Abs, 2},
        {2.5, T::Floor, 2},  {2.5, T::Ceil, 3},   {2.5, T::Round, 2},   {-2.5, T::Round, -3},
        {3, T::Sqr, 9},      {9, T::Sqrt, 3},     {8, T::Log2, 3},      {3, T::Pow2, 8},
        {2, T::Pow10, 100},  {1000, T::Log10, 3}, {0, T::Exp, 1},       {1, T::Log, 0},
        {0, T::Cos, 1},      {5, static_cast<T::Unop>(99), 5},
    };
    for (Un const& c : uns) {
        SCOPED_TRACE(testing::Message() << T::UnopName(c.op) << "(" << c.x << ")");
        EXPECT_EQ(T::Calc(c.x, c.op), c.want);
    }
    // The fallback names don't all match the fallback results: an unknown binary operation reads
    // as "+" but computes 0, not a sum.
    EXPECT_STREQ(T::UnopName(static_cast<T::Unop>(99)), "Noop");
    EXPECT_STREQ(T::BinopSymbol(static_cast<T::Binop>(42)), "+");
}

TEST(IgcTracker, FormatsPrintOneValue)
{
    double const inf = std::numeric_limits<double>::infinity();
    // The short forms cut digits instead of rounding: 65.25 s shows 05.2, -1299 Hz shows -1.2k and
    // 499.999 Hz shows 499.99. Time drops its tenths once there are hours. Decimal turns NaN into
    // 0 and infinity into the largest 64-bit integer, Unsigned turns negatives into 0, and an
    // unknown format prints nothing.
    struct Case {
        T::Format f;
        double x;
        char const* want;
    } const cases[] = {
        {T::Time, 3725.25, "01:02:05"},
        {T::Time, 65.25, " 01:05.2"},
        {T::Time, -65.25, "-01:05.2"},
        {T::Time, 0.3, " 00:00.3"},
        {T::Time, 360000, "100:00:00"},
        {T::Frequency, 1234, "  1.2kHz"},
        {T::Frequency, 12.345, " 12.34Hz"},
        {T::Frequency, -1299, " -1.2kHz"},
        {T::Frequency, 499.999, "499.99Hz"},
        {T::Decimal, 3.9, "       3"},
        {T::Decimal, -3.9, "      -3"},
        {T::Decimal, std::nan(""), "       0"},
        {T::Decimal, inf, "9223372036854775807"},
        {T::Hex, 255, "0xFF    "},
        {T::KMG, 1536, "    1.5k"},
        {T::KMG, 999, "     999"},
        {T::Fixed, 1.5, "1.500000"},
        {T::Scientific, 1.5, "1.500000e+00"},
        {T::Unsigned, 7.9, "       7"},
        {T::Unsigned, -5, "       0"},
        {T::Percent, 100, " 100.00%"},
        {T::Percent, 12.5, "  12.50%"},
        {T::Millis, 1.2345, "1234ms."},
        {static_cast<T::Format>(42), 1, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << int(c.f) << " of " << c.x);
        EXPECT_EQ(Fmt(c.f, c.x), c.want);
    }
}

// Code that prints after a dump sees this state: Hex puts base and alignment back, while Fixed
// leaves six decimals and Percent two.
TEST(IgcTracker, FormatsLeaveTheStreamAsDocumented)
{
    std::ostringstream hex;
    T::Dump(hex, T::Hex, 255);
    hex << std::setw(4) << 255;  // decimal and right-aligned again
    EXPECT_EQ(hex.str(), "0xFF     255");

    std::ostringstream fixed;
    T::Dump(fixed, T::Fixed, 1.5);
    fixed << 2.0;
    EXPECT_EQ(fixed.str(), "1.5000002.000000");

    std::ostringstream pct;
    T::Dump(pct, T::Percent, 1);
    pct << 2.0;
    EXPECT_EQ(pct.str(), "   1.00%2.00");
}

TEST(IgcTracker, DerivedTrackersComputeFromTheirOperands)
{
    T& a = *new T("a");
    T& b = *new T("b");
    a += 12;
    a -= 2;  // value 10, high water 12, incs 12
    b += 4;

    // The operation is applied to each of the operand's five numbers in turn, so 10, 12, 12, 2 and
    // 0 are all negated.
    IgcTracker_Unop_Static& neg = *new IgcTracker_Unop_Static(a, T::Negate);
    EXPECT_EQ(neg.val_(), -10);
    EXPECT_EQ(neg.val2_(), -12);
    EXPECT_EQ(neg.val3_(), -12);
    EXPECT_EQ(neg.val4_(), -2);
    EXPECT_EQ(neg.val5_(), 0);

    // Unlike the unary tracker, this one uses only the operands' values: 10 + 4 comes first, then
    // the two operands themselves as val2_ and val3_.
    IgcTracker_Binop_Static& sum = *new IgcTracker_Binop_Static(a, T::Add, b);
    EXPECT_EQ(sum.val_(), 14);
    EXPECT_EQ(sum.val2_(), 10);
    EXPECT_EQ(sum.val3_(), 4);
    EXPECT_EQ(sum.val4_(), 0);
    EXPECT_EQ(sum.val5_(), 0);
    // A constant can stand in for the second tracker and is reported as val3_; 10 rounded up to a
    // multiple of 4 is 12.
    IgcTracker_Binop_Static& tiles = *new IgcTracker_Binop_Static(a, T::RoundUp, 4.0);
    EXPECT_EQ(tiles.val_(), 12);
    EXPECT_EQ(tiles.val3_(), 4);

    // 4 of 10 is 40 percent. Numerator and denominator follow as plain numbers, which is why only
    // the first format is Percent.
    IgcTracker_Ratio_Static& r = *new IgcTracker_Ratio_Static(b, a);
    EXPECT_EQ(r.val_(), 40);
    EXPECT_EQ(r.val2_(), 4);
    EXPECT_EQ(r.val3_(), 10);
    EXPECT_EQ(r.format(), T::Percent);
    T::Format f[5];
    r.formats_(f);
    EXPECT_EQ(f[0], T::Percent);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(f[i], T::KMG);
    sum.formats_(f);
    for (T::Format x : f)
        EXPECT_EQ(x, T::KMG);

    // Over a zero denominator: 100 percent.
    T& zero = *new T("zero");
    IgcTracker_Ratio_Static& z = *new IgcTracker_Ratio_Static(a, zero);
    EXPECT_EQ(z.val_(), 100);
    std::ostringstream os;
    // Prints the first value alone, in the tracker's own format.
    z.dumpSimple(os);
    EXPECT_EQ(os.str(), " 100.00%");
}

TEST(IgcTracker, NamesAreInventedFromNamedOperandsOnly)
{
    T& tiles = *new T("tiles");
    T& other = *new T("other");
    T& anon = *new T();
    EXPECT_EQ(anon.name(), nullptr);

    // The checks after the loop pick entries 0 and 7 by position, so new rows belong at the end. A
    // constant operand appears in the name without trailing zeros, and a given name wins over an
    // invented one.
    struct Case {
        T const* t;
        char const* want;
    } const cases[] = {
        {new IgcTracker_Unop_Static(tiles, T::Sqrt), "Sqrt(tiles)"},
        {new IgcTracker_Binop_Static(tiles, T::Multiply, 2.0), "(tiles_*_2)"},
        {new IgcTracker_Binop_Static(tiles, T::Divide, 0.5), "(tiles_/_0.5)"},
        {new IgcTracker_Binop_Static(tiles, T::Min, other), "(tiles_Min_other)"},
        {new IgcTracker_Ratio_Static(tiles, other), "(tiles to other)"},
        {new IgcTracker_Unop_Static(*new IgcTracker_Unop_Static(tiles, T::Abs), T::Negate), "Negate(Abs(tiles))"},
        {new IgcTracker_Unop_Static(0, "given", tiles, T::Sqrt), "given"},
        {new IgcTracker_Unop_Static(anon, T::Sqrt), nullptr},
        {new IgcTracker_Binop_Static(tiles, T::Add, anon), nullptr},
        {new IgcTracker_Binop_Static(anon, T::Add, 1.0), nullptr},
        {new IgcTracker_Ratio_Static(anon, tiles), nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.want ? c.want : "(unnamed)");
        // Asking for the name is what invents it, so this loop has to run before the renaming
        // below.
        if (c.want)
            EXPECT_STREQ(c.t->name(), c.want);
        else
            EXPECT_EQ(c.t->name(), nullptr);
    }

    // Once invented a name stays, even when the operand is renamed; once the
    // operand has a name, the unnamed ones can invent theirs.
    tiles.name("renamed");
    EXPECT_STREQ(cases[0].t->name(), "Sqrt(tiles)");
    anon.name("late");
    // This tracker was already asked in the loop and had no name; that failed attempt must not be
    // remembered.
    EXPECT_STREQ(cases[7].t->name(), "Sqrt(late)");

    // Long names are not cut.
    std::string const longName(3000, 'x');
    T& big = *new T(longName.c_str());
    EXPECT_EQ(std::string((new IgcTracker_Unop_Static(big, T::Abs))->name()), "Abs(" + longName + ")");
}

TEST(IgcTracker, FlagTextsAreKeptAsTheyRead)
{
    // The lookup matches a whole value and not single bits: 0x6 is 0x2 | 0x4, yet it reads as a
    // plain Counter, as do 0 and the unlisted 0x800.
    struct Case {
        long f;
        char const* name;
        char const* desc;
    } const cases[] = {
        {0x2, "Resource", "Resource accounting; can be anything precious"},
        {0x4, "Object", "Object instance counts and total bytes, "},
        {0x80, "I/O", "Virtual memory, either provided by the O.S. or our own."},
        {0x200, "Internal", "System data, may not be user-friendly"},
        {0x400, "System", "Intermediate term in a calculation"},
        {0x2000, "RealTime", "Frequency (e.g. kHz; relating to time)"},
        {0x4000, "Frequency", "Real-time quantities"},
        {0x40000, "MacHandle", "Mac flavor of memory handle"},
        {0, "Counter", "Simple counters, with inc, dec, and highWater."},
        {0x6, "Counter", "Simple counters, with inc, dec, and highWater."},
        {0x800, "Counter", "Simple counters, with inc, dec, and highWater."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.f);
        EXPECT_STREQ(T::FlagName(static_cast<T::TrackerFlags>(c.f)), c.name);
        EXPECT_STREQ(T::FlagDesc(static_cast<T::TrackerFlags>(c.f)), c.desc);
    }
}

TEST(IgcTracker, FlagsSelector)
{
    // A tracker passes by sharing a bit with set: 0x202 & ~0x200 leaves 0x2, while 0x200 alone
    // leaves nothing and is turned down. Flags of 0 pass in the third row although they share no
    // bit. A nonzero invert flips the answer.
    struct Case {
        long f;
        int32_t set, mask;
        int invert;
        bool want;
    } const cases[] = {
        {0x200, ~0x200, ~0, 0, false}, {0x202, ~0x200, ~0, 0, true}, {0, ~0x200, ~0, 0, true},
        {0x100, ~0x200, ~0, 0, true},  {0x200, ~0x200, ~0, 1, true}, {0x4, 0x4, 0x4, 0, true},
        {0x8, 0x4, 0x4, 0, false},     {0x8, 0x4, 0x0, 0, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.f << " set " << c.set << " mask " << c.mask);
        T& t = *new T(c.f, "sel");
        EXPECT_EQ(IgcTrackerSelector_Flags(c.set, c.mask, c.invert)(t), c.want);
    }
    // The default selector turns down a tracker without a name.
    EXPECT_FALSE(IgcTrackerSelector()(*new T()));
}

TEST(IgcTracker, ListsHoldNamedSelectedTrackersAndSortByName)
{
    T& b = *new T(" b");
    T& a = *new T("a");
    T& c = *new T("\tc");
    T& a2 = *new T("a");
    new T();
    IgcTrackerList list{IgcTrackerSelector()};
    // Four named trackers; the unnamed one is left out. This holds only while the process has no
    // other named tracker that the default selector accepts.
    EXPECT_EQ(list.count(), 4);
    list.sort();
    std::vector<T*> order;
    for (IgcTrackerNode_& n : list.queue())
        order.push_back(&n.tracker());
    // Equal names are ordered by address, which varies from run to run, so the expected order is
    // worked out here. Leading blanks don't count: by raw bytes "\tc" and " b" would come before
    // "a".
    T* const lowA = &a < &a2 ? &a : &a2;
    T* const highA = &a < &a2 ? &a2 : &a;
    EXPECT_EQ(order, (std::vector<T*>{lowA, highA, &b, &c}));

    // The same tracker ties with itself; an unnamed one goes first.
    EXPECT_TRUE(IgcTrackerCmp::Before(a, a));
    T& none = *new T();
    EXPECT_TRUE(IgcTrackerCmp::Before(none, a));
    EXPECT_FALSE(IgcTrackerCmp::Before(a, none));
}

TEST(IgcTracker, TableNumbersItsDumpsAndExplainsOnce)
{
    T& rows = *new T("rows");
    rows += 5;
    rows += 3;
    rows -= 4;
    new T(0x200, "internal only");
    new T(0x202, "internal resource");
    new IgcTracker_Unop_Static(*new T(), T::Sqrt);  // stays unnamed: no row

    // The order of the two calls matters: the first carries the explanation and the lower number.
    std::string const first = Table("t1");
    std::string const second = Table("t2");

    std::string const header = "IgcTracker::Dump Info\n---------------------------\n";
    EXPECT_EQ(first.find(header), 0u);
    EXPECT_EQ(first.find(header, 1), std::string::npos);
    EXPECT_NE(first.find("    [v5]    The v5 value (unit count) of the tracker\n"), std::string::npos);
    EXPECT_EQ(second.find(header), std::string::npos);

    // Class names fill 20 columns. The heading's name starts one column further right than a
    // row's, yet both reach the value columns, each 8 wide, at the same place.
    std::string const columns = "class" + std::string(15, ' ') + "#id    name" + std::string(35, ' ') +
                                "   value      v2      v3      v4      v5\n";
    EXPECT_NE(first.find("IgcTracker::Dump: 11 : t1\n" + columns), std::string::npos);
    EXPECT_NE(second.find("IgcTracker::Dump: 12 : t2\n" + columns), std::string::npos);
    EXPECT_EQ(T::DumpNumber(), 12);

    // 5 + 3 - 4 gives the value 4; high water and increments are both 8, and the decrements are 4.
    // The unit count is 0 and leaves its column out.
    std::string const row = "IgcTracker:" + std::string(9, ' ') + "#12   rows" + std::string(36, ' ') +
                            "       4       8       8       4\n";
    EXPECT_NE(second.find(row), std::string::npos) << second;
    // The default selection drops flags 0x200 alone but keeps 0x202, which has another flag
    // besides.
    EXPECT_EQ(second.find("internal only"), std::string::npos);
    EXPECT_NE(second.find("internal resource"), std::string::npos);
    EXPECT_EQ(second.find("Sqrt"), std::string::npos);
}

TEST(IgcTracker, ListWithoutNamedTrackersPrintsNoTable)
{
    // With all three arguments 0 this selector does not accept the named tracker below, so the
    // list stays empty.
    IgcTrackerSelector_Flags none(0, 0, 0);
    new T("x");
    IgcTrackerList empty(none);
    std::ostringstream os;
    T::DumpHeader(os);  // uses up the explanation
    os.str("");
    T::Dump(os, "t", empty);
    EXPECT_EQ(os.str(), "");
    // An empty list uses up no number, and neither does the header, so the first table that does
    // print is number 11.
    EXPECT_EQ(T::DumpNumber(), 10);
}

TEST(IgcTracker, DumpLevelsAndParse)
{
    T& t = *new T("parse", 16);
    t += 40;
    std::ostringstream one;
    // At level 1 each of the five numbers gets its own line with the prefix; the last two are the
    // unit 16 and the count 40 / 16 = 2.
    t.dump(one, 1, IgcDumpPrefix("p", 1));
    EXPECT_EQ(one.str(), "p:           40\n"
                         "p:           40\n"
                         "p:           40\n"
                         "p:           16\n"
                         "p:            2\n");

    char buffer[128];
    char* values[8] = {};
    IgcTracker_Static::TrackerData const data{{t.val_(), t.val2_(), t.val3_(), t.val4_(), t.val5_()}};
    // The texts are written into buffer and values points at them, so they last only until the
    // buffer is used again. The result is the number of pointers filled in.
    ASSERT_EQ(t.dumpParse(buffer, sizeof buffer, values, data), 5);
    EXPECT_STREQ(values[0], "      40");
    EXPECT_STREQ(values[3], "      16");
    EXPECT_STREQ(values[4], "       2");

    // Without a fifth value there are four; a short buffer holds what fits.
    IgcTracker_Static::TrackerData const four{{1, 2, 3, 4, 0}};
    EXPECT_EQ(t.dumpParse(buffer, sizeof buffer, values, four), 4);
    char small[12];
    // Each text takes 8 characters and a terminator. The first uses 9 of the 12 bytes, and the 3
    // left hold two blanks of the second and its terminator. With size 0 nothing is filled in.
    EXPECT_EQ(t.dumpParse(small, sizeof small, values, data), 2);
    EXPECT_STREQ(values[0], "      40");
    EXPECT_STREQ(values[1], "  ");
    EXPECT_EQ(t.dumpParse(small, 0, values, data), 0);
}

TEST(IgcTracker, ClassNames)
{
    T& a = *new T("cn");
    struct Case {
        T const* t;
        char const* want;
    } const cases[] = {
        {&a, "IgcTracker:"},
        {new IgcTracker_Unop_Static(a, T::Abs), "IgcTracker_Unop:"},
        {new IgcTracker_Binop_Static(a, T::Add, 1.0), "IgcTracker_Binop:"},
        {new IgcTracker_Ratio_Static(a, a), "IgcTracker_Ratio:"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.t->className(), c.want);
    char buf[8];
    cases[1].t->className(buf, sizeof buf);
    // The name is cut to the buffer: 7 characters and the terminator.
    EXPECT_STREQ(buf, "IgcTrac");
}

// Adds one to itself for each update, so its value tells how many times it was reached.
struct Updating : IgcTracker_Static {
    explicit Updating(char const* name) : IgcTracker_Static(name) {}
    void update_() override { ++*this; }
};

TEST(IgcTracker, UpdateAllReachesNamedTrackers)
{
    Updating& named = *new Updating("upd");
    Updating& unnamed = *new Updating(nullptr);
    T::UpdateAll();
    T::UpdateAll();
    EXPECT_EQ(named.value(), 2);
    // An unnamed tracker is passed over, so its update_ doesn't run.
    EXPECT_EQ(unnamed.value(), 0);
}

}  // namespace

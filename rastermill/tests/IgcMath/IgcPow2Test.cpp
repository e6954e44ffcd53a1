/*
 * Checks the power-of-two test on doubles and the scale type that holds an exponent, by value, by
 * dumped text and by what the event log contains. The log tests set the level, call the function
 * and then search the dumped log, so the level has to be set before the first call they watch.
 * They use EXPECT throughout, since a failing ASSERT would return before the closing Clear and
 * Igc_Drop.
 */
#include "IgcMath/IgcPow2.h"

#include "Igc/IgcLogEvent.h"
#include "Igc/IgcModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace {

std::string Ring()
{
    std::ostringstream os;
    IgcLogEvent::Dump(os);
    return os.str();
}

int Count(std::string const& s, std::string const& what)
{
    int n = 0;
    // The search resumes one character after each hit, so overlapping matches count: "aa" is found
    // twice in "aaa".
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

TEST(IgcPow2, PowerOfTwoTest)
{
    constexpr double Inf = std::numeric_limits<double>::infinity();
    // Subnormals need their own row: 2^-1074 has a zero exponent field and its one set bit in the
    // mantissa, unlike 2^-1022, the smallest normal value.
    struct Case {
        double x;
        bool is;
        int n;
    } const cases[] = {
        {8.0, true, 3},
        {0.25, true, -2},
        {1.0, true, 0},
        {std::ldexp(1.0, 1023), true, 1023},
        {std::numeric_limits<double>::denorm_min(), true, -1074},
        {std::numeric_limits<double>::min(), true, -1022},
        {6.0, false, 0},
        {0.75, false, 0},
        {std::nextafter(1.0, 2.0), false, 0},  // rounds to exponent 0, yet is not 1
        {std::nextafter(8.0, 0.0), false, 0},
        {std::numeric_limits<double>::max(), false, 0},
        {0.0, false, 0},
        {-0.0, false, 0},
        {-4.0, false, 0},
        {Inf, false, 0},
        {-Inf, false, 0},
        {std::numeric_limits<double>::quiet_NaN(), false, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.x);
        // No double has the exponent 12345, so a write on the false path would show.
        int n = 12345;
        EXPECT_EQ(IgcIsPow2Portable_(c.x, n), c.is);
        EXPECT_EQ(n, c.is ? c.n : 12345);  // untouched when false
    }
}

TEST(IgcPow2, ExponentAndDump)
{
    struct Case {
        int n;
        char const* text;
    } const cases[] = {
        {3, "Exponent: 3 Value: 8\n"},
        {-2, "Exponent: -2 Value: 0.25\n"},
        {0, "Exponent: 0 Value: 1\n"},
    };
    IgcDumpPrefix const prefix("Lbl", 1, "Tag");
    std::ostringstream lead;
    lead << prefix;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.n);
        IgcPow2 const p = IgcPow2().n(c.n);
        EXPECT_EQ(p.n(), c.n);
        EXPECT_EQ(p.value(), std::ldexp(1.0, c.n));
        std::ostringstream os;
        IgcDump(p, os, 0, prefix);
        EXPECT_EQ(os.str(), lead.str() + c.text);
    }
    EXPECT_EQ(IgcPow2().n(), 0);
}

TEST(IgcPow2, SettingTheExponentChangesTheScaleInPlace)
{
    struct Case {
        int n;
        char const* text;
    } const cases[] = {
        {3, "Exponent: 3 Value: 8\n"},
        {-2, "Exponent: -2 Value: 0.25\n"},
        {0, "Exponent: 0 Value: 1\n"},
    };
    // One scale set again and again: each setting replaces the last.
    IgcPow2 p;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.n);
        IgcPow2 const returned = p.n(c.n);
        EXPECT_EQ(p.n(), c.n);
        EXPECT_EQ(returned, p);
        std::ostringstream os;
        // A default prefix must print nothing: the expected text has no lead here.
        IgcDump(p, os, 0, IgcDumpPrefix());
        EXPECT_EQ(os.str(), c.text);
    }
}

TEST(IgcPow2, FirstCallIsLoggedOnce)
{
    Igc_Grab();
    IgcLogEvent::Level(2);
    int n = 0;
    EXPECT_TRUE(IgcIsPow2Portable_(2.0, n));
    EXPECT_FALSE(IgcIsPow2Portable_(3.0, n));
    std::string const ring = Ring();
    EXPECT_EQ(Count(ring, "Log-2: IgcIsPow2Portable_ was called: IgcPow2 (20) "), 1) << ring;
    // The bare name occurring once in the whole log shows that the call with 3.0 added no second
    // entry.
    EXPECT_EQ(Count(ring, "IgcIsPow2Portable_"), 1) << ring;
    IgcLogEvent::Clear();
    Igc_Drop();
}

TEST(IgcPow2, FirstCallBelowLevelTwoIsNeverLogged)
{
    Igc_Grab();
    IgcLogEvent::Level(1);
    int n = 0;
    EXPECT_TRUE(IgcIsPow2Portable_(4.0, n));
    // The first call uses up the report even though level 1 keeps it out, so raising the level
    // must not make the second call log.
    IgcLogEvent::Level(5);
    EXPECT_TRUE(IgcIsPow2Portable_(4.0, n));
    EXPECT_EQ(Count(Ring(), "IgcIsPow2Portable_"), 0);
    IgcLogEvent::Clear();
    Igc_Drop();
}

}  // namespace

/*
 * Checks that the first Igc_Grab starts the module and only the last Igc_Drop stops it, as seen
 * through the log's ring, standard output and a registered key, and then checks the table of build
 * switch strings. The first test expects the state from before any grab, such as a start time of 0
 * and a cached log level of 1000, so nothing in the process may have grabbed the module or logged
 * earlier.
 */
#include "Igc/IgcModule.h"

#include "Igc/IgcKey.h"
#include "Igc/IgcLogEvent.h"
#include "Igc/IgcMemoryStats.h"
#include "Igc/IgcTime.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string Ring()
{
    std::ostringstream os;
    IgcLogEvent::Dump(os);
    return os.str();
}

TEST(IgcModule, FirstGrabAtTheDefaultsLeavesTheRingEmpty)
{
    EXPECT_FALSE(Igc_Test_IsAlive());
    EXPECT_EQ(IgcTimer::ProgStartTime_.load(), 0);
    EXPECT_EQ(IgcLogEvent::LevelDirect.load(), 1000);
    Igc_Grab();
    EXPECT_TRUE(Igc_Test_IsAlive());
    EXPECT_EQ(IgcLogEvent::LevelDirect.load(), 0);  // the "Init" event was built, then dropped
    EXPECT_EQ(Ring(), "");
    EXPECT_NE(IgcTimer::ProgStartTime_.load(), 0);
    EXPECT_GT(IgcInitialMemoryStats().memoryKB(), 0u);
    Igc_Drop();
    EXPECT_FALSE(Igc_Test_IsAlive());
}

TEST(IgcModule, GrabsNestAndTheLastDropStopsOnceDumpingFirst)
{
    // Must come before the first grab: the start logs "Init" at level 1, which the default level 0
    // would discard.
    IgcLogEvent::Level(5);
    Igc_Grab();
    Igc_Grab();
    std::string const init = "Log-1: Init: IgcLogEvent (285) [Thread " +
                             std::to_string(static_cast<unsigned long>(pthread_self())) + "]\n";
    EXPECT_EQ(Ring(), init);  // the second grab logs nothing

    // The key serves as a marker for the stop: it is still found after the first drop and gone
    // after the last.
    int const key = IgcKey::Register("IgcModuleTest_Key", nullptr);
    Igc_LogDumpOnExit(true);

    testing::internal::CaptureStdout();
    Igc_Drop();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(Igc_Test_IsAlive());
    EXPECT_STREQ(IgcKey::Lookup(key), "IgcModuleTest_Key");
    EXPECT_EQ(Ring(), init);

    testing::internal::CaptureStdout();
    Igc_Drop();
    // The events are printed before the stop empties the ring; in the other order this output
    // would be empty.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), init);
    EXPECT_FALSE(Igc_Test_IsAlive());
    EXPECT_EQ(IgcKey::Lookup(key), nullptr);
    EXPECT_EQ(Ring(), "");

    // And it starts again.
    Igc_Grab();
    EXPECT_TRUE(Igc_Test_IsAlive());
    // The log level outlives the stop, so the new start records "Init" again.
    EXPECT_EQ(Ring(), init);
    Igc_LogDumpOnExit(false);
    testing::internal::CaptureStdout();
    Igc_Drop();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Ring(), "");
}

TEST(IgcModule, BuildSwitchTable)
{
    char const* const* const table = IgcSwitches_LinkEmbeddedStateStrings();
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table[0], "");

    char const prefix[] = "State: Switch: ";
    std::set<std::string> names;
    std::map<std::string, std::string> values;
    // Starts at 1 because entry 0 is not a switch line.
    for (int i = 1; i < IgcSwitches_StateStringCount; ++i) {
        SCOPED_TRACE(table[i]);
        std::string const line = table[i];
        ASSERT_EQ(line.rfind(prefix, 0), 0u);
        // The columns are fixed: 15 characters of prefix, the name padded to 39, then " : ", so
        // the value starts at 15 + 42 = 57. The - 1 leaves out the prefix's terminating zero.
        std::string const field = line.substr(sizeof prefix - 1, 39);
        ASSERT_EQ(line.compare(sizeof prefix - 1 + 39, 3, " : "), 0);
        std::string const name = field.substr(0, field.find(' '));
        // Only padding may follow the name. A name filling all 39 characters has no blank, and
        // substr then takes the whole field.
        EXPECT_EQ(field.find_first_not_of(' ', name.size()), std::string::npos);
        EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
        values[name] = line.substr(sizeof prefix - 1 + 42);
    }
    EXPECT_EQ(std::string(table[1]), "State: Switch: IGC_SWITCH_TEMPLATE                     : " + values["IGC_SWITCH_TEMPLATE"]);
    // Pins this switch to index 86: 15 skips the prefix and 37 is the length of the name.
    EXPECT_EQ(std::string(table[86]).substr(15, 37), "IMFCORE_ENABLE_REPORT_ASYNC_EXCEPTION");

    struct Case {
        char const* name;
        char const* value;
    };
    Case const cases[] = {
        {"IGC_HAVE_ATOMIC_ADD", "0"}, {"IGC_HAVE_ATOMIC_MREAD", "0"}, {"IGC_HAVE_ATOMIC_MWRITE", "0"},
        {"IGC_HAVE_ATOMIC_XCH", "0"}, {"IGC_HAVE_ATOMIC_CMPXCH", "0"}, {"IGC_HAVE_ATOMIC_SLIST", "0"},
        {"IGC_HAVE_ATOMIC_FIFO", "0"}, {"IGC_SINGLE_THREADED", "0"}, {"IGC_TRACK_LOCK_CONTENTION", "0"},
        {"IGC_REFCOUNT_TRACKING_ON", "0"}, {"IGC_SCAF_MUTEX_ON", "0"}, {"IGC_ASSERT_STACK_TRACE_DEFAULT", "0"},
        {"IGC_HEAP", "1"}, {"IGC_ALLOC_POOL", "0"}, {"IGC_PAGE_POOL", "0"}, {"IGC_WORK_MAKE_BLOCK_ON_PRI", "1"},
        {"IGC_CACHE_PURGE_USE_LRU", "0"}, {"IGC_SUPPORT_PCX", "1"}, {"IGC_SUPPORT_PNG", "1"},
        {"IGC_SUPPORT_SCITEX_CT", "1"}, {"IGC_SUPPORT_TARGA", "0"}, {"IGC_SUPPORT_KODAK_PDC", "0"},
        {"IGC_SUPPORT_MR_SID", "0"}, {"IGC_IRS_FLOAT_ON", "0"}, {"IGC_IRS_DOUBLE_ON", "1"},
        {"IGC_IRS_COMPLEX_ON", "0"}, {"IMFCORE_ENABLE_REPORT_ASYNC_EXCEPTION", "1"}, {"IGC_ONEOF_TEMPLATE", "45"},
        {"IGC_WIN32_FLAVOR", "2004"}, {"IGC_APP_ANY", "1"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A switch missing from the table reads as an empty string here, which matches none of the
        // expected values.
        EXPECT_EQ(values[c.name], c.value);
    }
}

}  // namespace

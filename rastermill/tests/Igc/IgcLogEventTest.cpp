/*
 * Drives the process-wide event log and checks mainly its dumped text: Log or LogOne_ puts an
 * event in, Ring dumps what the log holds, and Names cuts the event names out of a dump. The slot
 * count and the automatic-dump limit are fixed at the first event, so tests that choose different
 * values cannot all pass in one process; each counts on a log at its defaults. Counted shows when
 * the log deletes an event, and Runner supplies the threads for the blocking test.
 */
#include "Igc/IgcLogEvent.h"

#include "Igc/IgcModule.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcThread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Dump leaves the events where they are, so a test can call this again and still find the earlier
// ones.
std::string Ring()
{
    std::ostringstream os;
    IgcLogEvent::Dump(os);
    return os.str();
}

// The tags (event names) of a dump's location lines, in order.
std::vector<std::string> Names(std::string const& dump)
{
    std::vector<std::string> names;
    std::istringstream in(dump);
    std::string line;
    // A location line has its name from column 7 up to the next ": ": in "Log-3: hello:
    // IgcSomewhere (42)" that is found at 12, giving 5 characters. Detail lines have four blanks
    // at column 7 and are skipped. A name that itself holds ": " would be cut short.
    while (std::getline(in, line))
        if (line.rfind("Log-", 0) == 0 && line.compare(5, 2, ": ") == 0 && line.compare(7, 4, "    ") != 0)
            names.push_back(line.substr(7, line.find(": ", 7) - 7));
    return names;
}

// The text may be a temporary, because LogOne_ copies it; TextIsCopied holds it to that.
void Log(std::string const& text, int level = 5)
{
    IgcLogEvent::LogOne_(text.c_str(), IgcWhere::CreateRaw("IgcLogEventTest", 7), level);
}

// Names the calling thread, so it matches a dump only when called on the thread that logged the
// event.
std::string ThreadText()
{
    return "[Thread " + std::to_string(static_cast<unsigned long>(pthread_self())) + "]";
}

// An event with lines of its own that counts its deletions.
class Counted : public IgcLogEvent {
public:
    explicit Counted(int& deleted) : deleted_(deleted) {}
    ~Counted() override { ++deleted_; }
    void dump_(std::ostream& os, IgcDumpPrefix prefix) const override { os << prefix << "detail\n"; }

private:
    // Refers to a counter in the test, which must outlive the event; the log may delete the event
    // as late as Clear.
    int& deleted_;
};

class Runner : public IgcThread {
public:
    explicit Runner(std::function<void()> body) : body_(std::move(body)) {}

protected:
    intptr_t start_() override
    {
        body_();
        return 0;
    }

private:
    std::function<void()> body_;
};

TEST(IgcLogEvent, DefaultsAndPrefixes)
{
    // The cached level starts far above the setting of 0, so the first event gets past the cache
    // and the setting is then read.
    EXPECT_EQ(IgcLogEvent::LevelDirect.load(), 1000);
    EXPECT_EQ(Igc_LogLevel(), 0);
    EXPECT_EQ(Igc_LogAutoDump(), 0);
    EXPECT_EQ(Igc_LogEventsMax(), 10000);
    EXPECT_FALSE(Igc_LogDumpOnExit());

    char const* const labels[] = {"Log-0", "Log-1", "Log-2", "Log-3", "Log-4", "Log-5"};
    for (int level = 0; level < 6; ++level)
        EXPECT_STREQ(IgcLogEvent::Prefix(level), labels[level]);
    EXPECT_STREQ(IgcLogEvent::Prefix(-1), "Log-?");
    EXPECT_STREQ(IgcLogEvent::Prefix(6), "Log-?");
}

TEST(IgcLogEvent, InitAtLevelZeroBuildsTheEventAndDropsIt)
{
    IgcLogEvent::Init();
    EXPECT_EQ(IgcLogEvent::LevelDirect.load(), 0);
    EXPECT_EQ(Ring(), "");
    IgcLogEvent::Init();  // the cached level now stops it before it is built
    EXPECT_EQ(Ring(), "");
}

TEST(IgcLogEvent, LevelFiltersAndIsCachedOnTheNextEvent)
{
    IgcLogEvent::Level(2);
    EXPECT_EQ(IgcLogEvent::LevelDirect.load(), 2);
    EXPECT_EQ(Igc_LogLevel(), 2);
    Log("one", 1);
    Log("two", 2);
    Log("three", 3);
    EXPECT_EQ(Names(Ring()), (std::vector<std::string>{"one", "two"}));

    Igc_LogLevel(4);  // the setting alone: the cache follows at the next event
    EXPECT_EQ(IgcLogEvent::LevelDirect.load(), 2);
    // LogOne_ goes by the setting, not by the cached 2: the event at level 4 is recorded and the
    // cache moves up to 4.
    Log("four", 4);
    EXPECT_EQ(IgcLogEvent::LevelDirect.load(), 4);
    Igc_LogLevel(1);
    // Reading the level also refreshes the cache, without waiting for an event.
    EXPECT_EQ(IgcLogEvent::Level(), 1);
    EXPECT_EQ(IgcLogEvent::LevelDirect.load(), 1);
    Log("five", 2);  // above the newly changed level
    EXPECT_EQ(Names(Ring()), (std::vector<std::string>{"one", "two", "four"}));
    IgcLogEvent::Clear();
}

TEST(IgcLogEvent, DumpWritesLocationThenDetailLines)
{
    IgcLogEvent::Level(5);
    IgcLogEvent::LogOne_("hello", IgcWhere::CreateRaw("IgcSomewhere", 42), 3);
    int deleted = 0;
    // LogOne_ takes the event over, so this pointer may be used only until Clear deletes it.
    auto* event = new Counted(deleted);
    IgcLogEvent::LogOne_(event, IgcWhere::CreateRaw("IgcElsewhere", 9), 4);
    EXPECT_EQ(event->level(), 4);
    EXPECT_STREQ(event->name_(), typeid(Counted).name());

    std::string const name = typeid(Counted).name();
    // The prefix handed to dump_ already holds the label, four blanks and the event's name; dump_
    // adds only its own text.
    EXPECT_EQ(Ring(), "Log-3: hello: IgcSomewhere (42) " + ThreadText() + "\n" +
                          "Log-4: " + name + ": IgcElsewhere (9) " + ThreadText() + "\n" +
                          "Log-4:     " + name + ": detail\n");
    EXPECT_TRUE(IgcLogEvent::PoolAllocator_.isInitialised());
    IgcLogEvent::Clear();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(Ring(), "");
}

TEST(IgcLogEvent, TextIsCopied)
{
    IgcLogEvent::Level(1);
    char buffer[] = "first";
    IgcLogEvent::LogOne_(buffer, IgcWhere::CreateRaw("IgcLogEventTest", 1), 1);
    // A word of the same length, so it overwrites the buffer in place; a log that kept the pointer
    // would now dump "other".
    std::strcpy(buffer, "other");
    EXPECT_EQ(Names(Ring()), std::vector<std::string>{"first"});
    IgcLogEvent::Clear();
}

TEST(IgcLogEvent, EventBeyondTheSlotsDisplacesTheOldest)
{
    IgcLogEvent::Level(5);
    // Logs 10001 events into the default 10000 slots, so e0 alone is displaced.
    for (int i = 0; i <= 10000; ++i)
        Log("e" + std::to_string(i));
    std::vector<std::string> const names = Names(Ring());
    ASSERT_EQ(names.size(), 10000u);
    EXPECT_EQ(names.front(), "e1");
    EXPECT_EQ(names.back(), "e10000");
    IgcLogEvent::Clear();
    EXPECT_EQ(Ring(), "");
}

TEST(IgcLogEvent, SlotCountTakenAtTheFirstEventAndDisplacedEventsDeleted)
{
    Igc_LogEventsMax(2);
    IgcLogEvent::Level(5);
    int deleted = 0;
    for (int i = 0; i < 3; ++i)
        IgcLogEvent::LogOne_(new Counted(deleted), IGC_WHERE, 5);
    EXPECT_EQ(deleted, 1);

    Igc_LogEventsMax(50);  // too late: the ring has its slots
    Igc_LogAutoDump(1);    // too late as well
    testing::internal::CaptureStdout();
    for (int i = 0; i < 4; ++i)
        Log("e" + std::to_string(i));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // e0 and e1 displace the two Counted events left over, taking deleted from 1 to 3; then e2 and
    // e3 displace e0 and e1.
    EXPECT_EQ(Names(Ring()), (std::vector<std::string>{"e2", "e3"}));
    EXPECT_EQ(deleted, 3);
    IgcLogEvent::Clear();
}

TEST(IgcLogEvent, EventsMaxAfterTheFirstEventHasNoEffect)
{
    IgcLogEvent::Level(5);
    Log("first");
    Igc_LogEventsMax(50);
    for (int i = 1; i < 60; ++i)
        Log("e" + std::to_string(i));
    // "first" and e1 to e59 make 60 events; a ring cut down to 50 slots would show only 50.
    EXPECT_EQ(Names(Ring()).size(), 60u);
    IgcLogEvent::Clear();
}

TEST(IgcLogEvent, RingWithoutSlotsRecordsNothing)
{
    Igc_LogEventsMax(0);
    IgcLogEvent::Level(5);
    int deleted = 0;
    IgcLogEvent::LogOne_(new Counted(deleted), IGC_WHERE, 1);
    Log("e");
    // Even with no slot to put it in, the log owns the event and deletes it at once, before Clear.
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(Ring(), "");
    IgcLogEvent::Clear();
}

TEST(IgcLogEvent, AutoDumpPrintsAndEmptiesTheRing)
{
    Igc_LogAutoDump(3);
    IgcLogEvent::Level(5);
    testing::internal::CaptureStdout();
    for (int i = 1; i <= 3; ++i)
        Log("e" + std::to_string(i));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Names(Ring()).size(), 3u);

    testing::internal::CaptureStdout();
    // With a limit of 3, three events stay in the ring unprinted; the fourth sets off the dump, is
    // part of it, and leaves the ring empty for e5.
    Log("e4");
    EXPECT_EQ(Names(testing::internal::GetCapturedStdout()), (std::vector<std::string>{"e1", "e2", "e3", "e4"}));
    EXPECT_EQ(Ring(), "");

    Log("e5");
    EXPECT_EQ(Names(Ring()), std::vector<std::string>{"e5"});
    IgcLogEvent::Clear();
}

// Loggers whose automatic dumps meet holders of the standard-output lock that
// then want the ring (the order of Dump and Uninit): nothing may block, and
// every event comes out exactly once, dumped or left in the ring.
TEST(IgcLogEvent, AutoDumpCannotBlockAgainstDump)
{
    Igc_LogAutoDump(7);
    IgcLogEvent::Level(5);
    constexpr int kThreads = 4, kEvents = 1500;
    std::atomic<int> running{kThreads};

    testing::internal::CaptureStdout();
    std::vector<std::unique_ptr<Runner>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.push_back(std::make_unique<Runner>([t, &running] {
            for (int i = 0; i < kEvents; ++i)
                Log("t" + std::to_string(t) + "-" + std::to_string(i));
            running.fetch_sub(1);
        }));
        ASSERT_TRUE(threads.back()->start());
    }
    // Dumps into this stream remove nothing from the ring, so they are left out of the tally
    // below.
    std::ostringstream discard;
    // Pause outside the lock: a mutex is not fair, and a holder that takes it
    // back at once would starve the loggers' deferred dumps.
    while (running.load() > 0) {
        {
            IgcCoutLock__ hold;
            IgcLogEvent::Dump(discard);
        }
        usleep(200);
    }
    // A logger counts itself out of running before its body has returned, so the threads are
    // reaped before the capture ends.
    for (auto& t : threads)
        t->reap();
    std::string const dumped = testing::internal::GetCapturedStdout();

    std::map<std::string, int> seen;
    for (std::string const& n : Names(dumped))
        ++seen[n];
    for (std::string const& n : Names(Ring()))
        ++seen[n];
    // 4 * 1500 = 6000 events fit in the default 10000 slots, so none can be displaced, and a
    // missing name means a lost event.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kEvents));
    int duplicates = 0;
    for (auto const& [name, count] : seen)
        duplicates += count != 1;
    EXPECT_EQ(duplicates, 0);
    IgcLogEvent::Clear();
}

}  // namespace

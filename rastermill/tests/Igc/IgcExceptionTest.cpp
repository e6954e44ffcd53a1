/*
 * Pins down the behaviour of exceptions, their locations, system error texts and the fatal stop.
 * An exception starts floating and takes its location and cause at construction; adopting it gives
 * it an owner, and dropping the last reference also drops its hold on the cause. Messages and
 * dumps are compared as exact strings, including the names and line numbers given to the locations
 * here. Unknown system error numbers also post to the failure queue, so that test polls it empty
 * again. The fatal stop ends the process and is therefore run in child processes.
 */
#include "Igc/IgcException.h"
#include "Igc/IgcExHanger.h"
#include "Igc/Iqa.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <typeinfo>

namespace {

// Matches how dumpRaw prints a thread, as a decimal number. The cast needs pthread_t to be an
// integer type, as on Linux.
std::string ThreadText(pthread_t t)
{
    return std::to_string(static_cast<unsigned long>(t));
}

// Counts its own destruction, so that ownership through causes can be seen.
struct ProbeEx : IgcException {
    ProbeEx(int* deaths, char const* text, IgcException* cause = nullptr)
        : IgcException(IgcWhere::CreateRaw("IgcProbe", 1), text, cause), deaths_(deaths) {}
    ~ProbeEx() override { ++*deaths_; }
    int* deaths_;
};

// ---- Locations ----------------------------------------------------------------

TEST(IgcWhere, RecordsFileLineAndCallingThreadAndDumpsThemRaw)
{
    // IGC_WHERE records the line it stands on, so this line has to stay directly above it.
    int const line = __LINE__ + 1;
    IgcWhere const* here = IGC_WHERE;
    EXPECT_STREQ(here->file(), "IgcExceptionTest.cpp");
    EXPECT_EQ(here->line(), line);
    EXPECT_TRUE(pthread_equal(here->threadId(), pthread_self()));
    EXPECT_NE(here, IgcWhere::StaticNowhere());

    IgcWhere const* w = IgcWhere::CreateRaw("IgcSite", 42);
    std::string const raw = "IgcSite (42) [Thread " + ThreadText(pthread_self()) + "]";
    std::ostringstream os;
    w->dumpRaw(os);
    EXPECT_EQ(os.str(), raw);
    // Any level: the prefix, the raw form and an end of line.
    for (int level : {0, 1}) {
        SCOPED_TRACE(level);
        std::ostringstream line;
        w->dump(line, level, IgcDumpPrefix("W", 1));
        EXPECT_EQ(line.str(), "W:     " + raw + "\n");
    }

    // On the stack: a thread foreign to the engine keeps no heap record.
    pthread_t seen{};
    pthread_t other{};
    // The thread notes its own id next to the recorded one, so that the two can be compared. join
    // returns after the lambda is done, so both can then be read without a lock.
    std::thread([&] {
        IgcWhere const there("IgcSite", 43);
        seen = there.threadId();
        other = pthread_self();
    }).join();
    EXPECT_TRUE(pthread_equal(seen, other));
    EXPECT_FALSE(pthread_equal(seen, pthread_self()));

    // No exception takes over these two locations, so the test releases them itself.
    IgcWhere::Release(here);
    IgcWhere::Release(w);
}

TEST(IgcWhere, StaticNowhereSurvivesReleaseAndTheExceptionsLocatedThere)
{
    IgcWhere const* nowhere = IgcWhere::StaticNowhere();
    ASSERT_NE(nowhere, nullptr);
    EXPECT_EQ(IgcWhere::StaticNowhere(), nowhere);
    // Built at load, on the thread that runs the tests.
    EXPECT_TRUE(pthread_equal(nowhere->threadId(), pthread_self()));

    // A direct release, then the end of two exceptions located there: none of them may free the
    // shared object, which is read again through the same pointer below.
    IgcWhere::Release(nowhere);
    IgcAdopt(new IgcEx_Alloc(nowhere)).reset();
    IgcAdopt(new IgcException(nowhere, "again")).reset();

    EXPECT_EQ(IgcWhere::StaticNowhere(), nowhere);
    EXPECT_STREQ(nowhere->file(), "(StaticNowhere, no filename)");
    EXPECT_EQ(nowhere->line(), 0);
    std::ostringstream os;
    nowhere->dumpRaw(os);
    EXPECT_EQ(os.str(), "(StaticNowhere, no filename) (0) [Thread " + ThreadText(pthread_self()) + "]");
}

// ---- Messages -------------------------------------------------------------------

TEST(IgcException, MessagesOfTheCoreClasses)
{
    // With the class prefixes this makes messages of 313 and 322 characters, which would show a
    // cut at 256.
    std::string const longText(300, 'x');
    struct Case {
        char const* name;
        std::function<IgcException*(IgcWhere const*)> make;
        std::string what;
    };
    // A missing and a null text give the same wording for the unsupported class, while the base
    // class has a wording of its own.
    Case const cases[] = {
        {"no description", [](IgcWhere const* w) { return new IgcException(w); }, "[no description given]"},
        {"description", [](IgcWhere const* w) { return new IgcException(w, "Tile lost"); }, "Tile lost"},
        {"unsupported", [](IgcWhere const* w) { return new IgcEx_Unsupported(w); },
         "Unsupported: (no description available - logic error)"},
        {"unsupported, null text", [](IgcWhere const* w) { return new IgcEx_Unsupported(nullptr, w); },
         "Unsupported: (no description available - logic error)"},
        // The text is an argument, never a template.
        {"unsupported, text", [](IgcWhere const* w) { return new IgcEx_Unsupported("depth 100%s", w); },
         "Unsupported: depth 100%s"},
        {"unsupported, long text",
         [&](IgcWhere const* w) { return new IgcEx_Unsupported(longText.c_str(), w); },
         "Unsupported: " + longText},
        {"logic error", [](IgcWhere const* w) { return new IgcEx_LogicError(w); },
         "Internal Logic Error: (no description available - logic error)"},
        {"logic error, text", [](IgcWhere const* w) { return new IgcEx_LogicError("ring broken", w); },
         "Internal Logic Error: ring broken"},
        {"logic error, long text",
         [&](IgcWhere const* w) { return new IgcEx_LogicError(longText.c_str(), w); },
         "Internal Logic Error: " + longText},
        {"alloc", [](IgcWhere const* w) { return new IgcEx_Alloc(w); }, "Out of memory"},
        {"overflow", [](IgcWhere const* w) { return new IgcEx_Overflow(w); }, "Computation overflowed"},
        {"unknown", [](IgcWhere const* w) { return new IgcEx_Unknown(w); }, "Unknown failure."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcSmartPointerConst<IgcException> e = IgcAdopt(c.make(IgcWhere::CreateRaw("IgcSite", 7)));
        EXPECT_EQ(std::string(e->what()), c.what);  // through the const what()
        EXPECT_STREQ(e->where()->file(), "IgcSite");
        EXPECT_EQ(e->where()->line(), 7);
        EXPECT_TRUE(e->cause().isNull());
    }
}

TEST(IgcException, KeepsItsOwnCopyOfTheDescription)
{
    char text[] = "first";
    IgcSmartPointerConst<IgcException> e = IgcAdopt(new IgcException(IGC_WHERE, text));
    // "later" is as long as "first", so it fits the array with its terminator. An exception that
    // had kept the pointer would now read "later".
    std::strcpy(text, "later");
    EXPECT_STREQ(e->what(), "first");
    EXPECT_TRUE(IgcException::UncaughtException());
}

// ---- Causes ---------------------------------------------------------------------

TEST(IgcException, AFloatingCauseIsOwnedAndAHeldOneGainsAReference)
{
    int deaths = 0;
    auto* floating = new ProbeEx(&deaths, "floating cause");
    IgcException* outer = new IgcException(IGC_WHERE, "outer", floating);
    // outer has taken the floating cause over, so its count is 1, while outer itself stays
    // floating until it is adopted.
    EXPECT_EQ(floating->refCount(), 1);
    EXPECT_EQ(outer->refCount(), IgcRefCount::Floating);
    EXPECT_EQ(outer->cause().get(), floating);
    IgcAdopt(outer).reset();
    EXPECT_EQ(deaths, 1);

    IgcSmartPointerConst<IgcException> held = IgcAdopt(new ProbeEx(&deaths, "held cause"));
    ASSERT_EQ(held->refCount(), 1);
    // Here the cause already has an owner, so its count goes from 1 to 2. Dropping second takes it
    // back to 1 without destroying it; resetting held then ends it and deaths reaches 2.
    IgcSmartPointerConst<IgcException> second = IgcAdopt(new IgcEx_LogicError("second", IGC_WHERE,
                                                                             const_cast<IgcException*>(held.get())));
    EXPECT_EQ(held->refCount(), 2);
    second.reset();
    EXPECT_EQ(held->refCount(), 1);
    EXPECT_EQ(deaths, 1);
    held.reset();
    EXPECT_EQ(deaths, 2);
}

TEST(IgcException, FirstCauseIsTheDeepestOfTheChain)
{
    // Built from the inside out, because a cause is a constructor argument. a owns b and b owns c,
    // so the raw pointers stay valid while a lives.
    IgcException* c = new IgcEx_Overflow(IGC_WHERE);
    IgcException* b = new IgcEx_Unsupported("b", IGC_WHERE, c);
    IgcSmartPointerConst<IgcException> a = IgcAdopt(new IgcEx_LogicError("a", IGC_WHERE, b));
    EXPECT_EQ(a->firstCause().get(), c);
    EXPECT_EQ(a->cause().get(), b);
    EXPECT_EQ(b->firstCause().get(), c);
    // An exception without a cause is its own first cause; the answer is not null.
    EXPECT_EQ(c->firstCause().get(), c);
    EXPECT_EQ(c->refCount(), 1);  // the answers' references are gone again

    IgcSmartPointerConst<IgcException> alone = IgcAdopt(new IgcException(IGC_WHERE));
    IgcSmartPointerConst<IgcException> itself = alone->firstCause();
    EXPECT_EQ(itself, alone);
    EXPECT_EQ(alone->refCount(), 2);
}

// ---- Dumps ----------------------------------------------------------------------

TEST(IgcException, DumpIsOneLineAtLevelZeroAndTheIndentedCauseChainAtLevelOne)
{
    IgcException* inner = new IgcException(IgcWhere::CreateRaw("IgcInner", 30));
    IgcException* middle = new IgcEx_Unsupported("middle", IgcWhere::CreateRaw("IgcMiddle", 20), inner);
    IgcSmartPointerConst<IgcException> outer =
        IgcAdopt(new IgcEx_LogicError("outer broke", IgcWhere::CreateRaw("IgcOuter", 10), middle));

    std::string const p0 = "Lbl:     ";  // the prefix at indent 1
    std::string const p1 = p0 + "    ";
    std::string const p2 = p1 + "    ";
    // Each exception writes its message, location and type, and, if it has a cause, a "Cause:"
    // line followed by that cause one level deeper. The location leaves out the thread that
    // dumpRaw shows.
    std::string const full = p0 + "Internal Logic Error: outer broke\n" +
                             p0 + "IgcOuter (10)\n" +
                             p0 + "IgcIdStr: " + typeid(IgcEx_LogicError).name() + "\n" +
                             p0 + "Cause:\n" +
                             p1 + "Unsupported: middle\n" +
                             p1 + "IgcMiddle (20)\n" +
                             p1 + "IgcIdStr: " + typeid(IgcEx_Unsupported).name() + "\n" +
                             p1 + "Cause:\n" +
                             p2 + "[no description given]\n" +
                             p2 + "IgcInner (30)\n" +
                             p2 + "IgcIdStr: " + typeid(IgcException).name() + "\n";
    struct Case {
        int level;
        std::string text;
    };
    // Level 0 stops after the message: no location, type or cause.
    Case const cases[] = {
        {0, p0 + "Internal Logic Error: outer broke\n"},
        {1, full},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.level);
        std::ostringstream os;
        outer->dump(os, c.level, IgcDumpPrefix("Lbl", 1));
        EXPECT_EQ(os.str(), c.text);
    }

    std::ostringstream bare;
    middle->dump(bare, 0);
    EXPECT_EQ(bare.str(), "Unsupported: middle\n");
}

// ---- System errors --------------------------------------------------------------

TEST(IgcEx_System, MessageCarriesTheNumberAndThePlatformText)
{
    for (int number : {EACCES, ENOENT, EINTR, ERANGE}) {
        SCOPED_TRACE(number);
        std::string const expected = "System error " + std::to_string(number) + ": " + std::strerror(number);
        IgcSmartPointerConst<IgcException> e = IgcAdopt(new IgcEx_System(IgcSysErrno(number), IGC_WHERE));
        auto const* sys = dynamic_cast<IgcEx_System const*>(e.get());
        ASSERT_NE(sys, nullptr);
        EXPECT_EQ(sys->errNo(), number);
        char const* first = e->what();
        EXPECT_EQ(std::string(first), expected);
        // Both sides are char pointers, so this compares addresses: the second call must return
        // the same buffer, not an equal text elsewhere.
        EXPECT_EQ(e->what(), first);  // built once

        IgcSysErrno err(number);
        EXPECT_STREQ(err.str(), std::strerror(number));
    }
    EXPECT_TRUE(IgcException::QueueIsEmpty());
    EXPECT_TRUE(IgcException::WarningQueueIsEmpty());

    // SysErrno takes the current errno and is called twice below, so a call added in between that
    // changes errno would break the second check.
    errno = ENOTDIR;
    IgcSysErrno const now = IgcSysErrno::SysErrno();
    EXPECT_EQ(now.number(), ENOTDIR);
    IgcSmartPointerConst<IgcException> e = IgcAdopt(new IgcEx_System(IgcSysErrno::SysErrno(), IGC_WHERE));
    EXPECT_EQ(dynamic_cast<IgcEx_System const&>(*e).errNo(), ENOTDIR);
}

TEST(IgcEx_System, AnUnknownNumberReadsAsUnrecognizedAndPostsOnce)
{
    // Covers a number too large to have a text and a negative one, whose sign must show in the
    // message.
    for (int number : {99999, -1}) {
        SCOPED_TRACE(number);
        IgcSmartPointerConst<IgcException> e = IgcAdopt(new IgcEx_System(IgcSysErrno(number), IGC_WHERE));
        std::string const expected =
            "System error " + std::to_string(number) + ": (unrecognized system error number)";
        EXPECT_EQ(std::string(e->what()), expected);
        EXPECT_EQ(std::string(e->what()), expected);

        IgcSmartPointerConst<IgcException> posted = IgcException::Poll();
        ASSERT_FALSE(posted.isNull());
        EXPECT_TRUE(IgcException::QueueIsEmpty());  // the second what() posted nothing
        EXPECT_TRUE(IgcException::WarningQueueIsEmpty());
        auto const* unrec = dynamic_cast<IgcEx_UnrecognizedSysErrno const*>(posted.get());
        ASSERT_NE(unrec, nullptr);
        EXPECT_EQ(unrec->number(), number);
        EXPECT_EQ(std::string(posted->what()), "Unrecognized system error number: " + std::to_string(number));
        // This location is fixed in the code under test and not taken from here. The queue dump
        // test expects the same name and number, so the two expectations must change together.
        EXPECT_STREQ(posted->where()->file(), "IgcException");
        EXPECT_EQ(posted->where()->line(), 487);
        EXPECT_EQ(posted->refCount(), 1);

        // The text is cached with the number: asking again posts nothing more.
        IgcSysErrno err(number);
        // err is a new object with nothing cached, so its first str() posts once more. The second
        // returns the same address and posts nothing, so the first poll below finds one exception
        // and the next finds none.
        char const* text = err.str();
        EXPECT_STREQ(text, "(unrecognized system error number)");
        EXPECT_EQ(err.str(), text);
        EXPECT_FALSE(IgcException::Poll().isNull());
        EXPECT_TRUE(IgcException::Poll().isNull());
    }
}

// ---- The fatal stop -------------------------------------------------------------

TEST(IgcHurl, SwitchesDefaultToNoStackTraceAndQueueDumpsAndReturnTheOldValue)
{
    // The calls return the value from before them: off, on, off for the stack trace, then on, off,
    // on for the queue dumps. The last call of either group leaves the default in place for other
    // tests.
    EXPECT_FALSE(IgcHurlStackTraceEnable(true));
    EXPECT_TRUE(IgcHurlStackTraceEnable(false));
    EXPECT_FALSE(IgcHurlStackTraceEnable(false));
    EXPECT_TRUE(IgcHurlExceptionDumpEnable(false));
    EXPECT_FALSE(IgcHurlExceptionDumpEnable(true));
    EXPECT_TRUE(IgcHurlExceptionDumpEnable(true));
}

// Fills both queues and stops; standard output goes to standard error, which
// is what a death test sees.
void HurlWithQueues(bool automated, int stackTrace, int exceptionDump)
{
    // Buffered output must leave before the redirection, or it would turn up in standard error and
    // break the exact match.
    std::fflush(stdout);
    dup2(2, 1);
    // Decides how the stop ends the process: exit with status 1 when set, abort otherwise.
    IqaRunningAutomated = automated ? 1 : 0;
    // A negative value leaves the switch alone, so that the default itself is what gets tested.
    if (stackTrace >= 0)
        IgcHurlStackTraceEnable(stackTrace != 0);
    if (exceptionDump >= 0)
        IgcHurlExceptionDumpEnable(exceptionDump != 0);
    IgcException::Post(new IgcEx_LogicError("broken", IgcWhere::CreateRaw("IgcSiteA", 5),
                                            new IgcEx_Overflow(IgcWhere::CreateRaw("IgcSiteB", 6))));
    IgcException::Post(new IgcEx_Alloc(IgcWhere::CreateRaw("IgcSiteD", 8)));
    IgcException::PostWarning(new IgcException(IgcWhere::CreateRaw("IgcSiteC", 7), "odd"));
    IgcHurl__(IgcWhere::CreateRaw("IgcCheck", 77));
}

std::string const HurlLocation = "Unrecoverable condition at IgcCheck (77)\n";

std::string HurlQueueDumps()
{
    // The failure queue comes first and in full, then the warnings, numbered from 0 again. The
    // texts mirror the posts in HurlWithQueues down to the line numbers, so a change there needs
    // one here.
    return std::string("Ex Queue: Global Exception 0\n") +
           "Ex Queue: Internal Logic Error: broken\n" +
           "Ex Queue: IgcSiteA (5)\n" +
           "Ex Queue: IgcIdStr: " + typeid(IgcEx_LogicError).name() + "\n" +
           "Ex Queue: Cause:\n" +
           "Ex Queue:     Computation overflowed\n" +
           "Ex Queue:     IgcSiteB (6)\n" +
           "Ex Queue:     IgcIdStr: " + typeid(IgcEx_Overflow).name() + "\n" +
           "Ex Queue: Global Exception 1\n" +
           "Ex Queue: Out of memory\n" +
           "Ex Queue: IgcSiteD (8)\n" +
           "Ex Queue: IgcIdStr: " + typeid(IgcEx_Alloc).name() + "\n" +
           "Ex Warning Queue: Global Exception 0\n" +
           "Ex Warning Queue: odd\n" +
           "Ex Warning Queue: IgcSiteC (7)\n" +
           "Ex Warning Queue: IgcIdStr: " + typeid(IgcException).name() + "\n";
}

TEST(IgcHurlDeathTest, AutomatedRunsExitWithStatusOneAfterTheLocationAndTheQueues)
{
    struct Case {
        char const* name;
        int stackTrace;     // -1: left at its default
        int exceptionDump;  // -1: left at its default
        std::string out;
    };
    // Turning the stack trace on changes nothing in the expected text; turning the queue dumps off
    // leaves just the location line.
    Case const cases[] = {
        {"defaults", -1, -1, HurlLocation + HurlQueueDumps()},
        {"stack trace on (empty here)", 1, -1, HurlLocation + HurlQueueDumps()},
        {"queue dumps off", -1, 0, HurlLocation},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row runs in its own child process, so switches, redirection and queue entries
        // vanish with it and the next row starts from the defaults. Eq compares the whole of
        // standard error.
        EXPECT_EXIT(HurlWithQueues(true, c.stackTrace, c.exceptionDump), ::testing::ExitedWithCode(1),
                    ::testing::Eq(c.out));
    }
}

TEST(IgcHurlDeathTest, OtherwiseTheProcessAbortsAfterTheSameOutput)
{
    std::string const out = HurlLocation + HurlQueueDumps();
    // The automated flag is the one argument that differs from the defaults row above: the text is
    // the same, but SIGABRT ends the process.
    EXPECT_EXIT(HurlWithQueues(false, -1, -1), ::testing::KilledBySignal(SIGABRT), ::testing::Eq(out));
}

}  // namespace

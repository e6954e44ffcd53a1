#include "Igc/IgcThread.h"

#include "Igc/IgcExHanger.h"
#include "Igc/IgcException.h"
#include "Igc/IgcHeap.h"
#include "Igc/Iqa.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
// Whether p is the start of a live block of the sanitizer's allocator.
extern "C" int __sanitizer_get_ownership(void const volatile* p);
#endif

namespace {

using namespace std::chrono_literals;

template <class Pred>
bool WaitFor(Pred done, std::chrono::milliseconds limit = 10s)
{
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A joinable thread whose body is a function.
class BodyThread : public IgcThread {
public:
    explicit BodyThread(std::function<intptr_t()> body) : body_(std::move(body)) {}

protected:
    intptr_t start_() override { return body_(); }

private:
    std::function<intptr_t()> body_;
};

// What a detached thread saw of itself; it outlives the thread object.
struct DetachedLog {
    std::atomic<bool> ran{false};
    std::atomic<bool> handleWasSelf{false};
    std::atomic<bool> gone{false};
};

class DetachedProbe : public IgcThreadDetached {
public:
    DetachedProbe(DetachedLog* log, std::function<void()> body) : log_(log), body_(std::move(body)) {}
    ~DetachedProbe() override { log_->gone.store(true, std::memory_order_release); }

protected:
    intptr_t start_() override
    {
        log_->handleWasSelf = pthread_equal(handle(), Self()) != 0;
        log_->ran = true;
        body_();
        return 0;
    }

private:
    DetachedLog* log_;
    std::function<void()> body_;
};

[[noreturn]] void ThrowLogicError()
{
    IgcThrow(new IgcEx_LogicError("thread body failed", IGC_WHERE));
}

// ---- Construction and settings ------------------------------------------------

TEST(IgcThread, NewObjectIsUnattachedAtPriorityTwoAndKeepsTheLevelItIsGiven)
{
    BodyThread t([] { return intptr_t{0}; });
    EXPECT_EQ(t.handle(), pthread_t{0});
    EXPECT_EQ(t.priority(), 2);
    EXPECT_EQ(t.exitValue(), 0);
    // Reaping an object that never ran does not wait and answers the null value.
    EXPECT_EQ(t.reap(), 0);

    for (IgcThread__::Priority level : {3, 0, 1, 2}) {
        t.priority(level);
        EXPECT_EQ(t.priority(), level);
    }
}

TEST(IgcThread, MainThreadIsTheLoadingThread)
{
    EXPECT_TRUE(IgcThread__::IAmMainThread());
    EXPECT_TRUE(pthread_equal(IgcThread__::Self(), pthread_self()));
    BodyThread t([] { return intptr_t{IgcThread__::IAmMainThread() ? 1 : 2}; });
    ASSERT_TRUE(t.start());
    EXPECT_EQ(t.reap(), 2);
}

// ---- Joinable threads ---------------------------------------------------------

TEST(IgcThread, ReapReturnsTheBodysPointerSizedResultAndAReapedObjectStartsAgain)
{
    intptr_t const results[] = {7, 0, -1, intptr_t{1} << 40, INTPTR_MIN, INTPTR_MAX};
    for (intptr_t const result : results) {
        SCOPED_TRACE(result);
        int runs = 0;
        BodyThread t([&] { return static_cast<intptr_t>(static_cast<uintptr_t>(result) + runs++); });
        ASSERT_TRUE(t.start());
        EXPECT_NE(t.handle(), pthread_t{0});
        EXPECT_EQ(t.reap(), result);
        EXPECT_EQ(t.handle(), pthread_t{0});
        // Nothing attached any more: the stored value, no second join.
        EXPECT_EQ(t.reap(), result);
        EXPECT_EQ(t.exitValue(), result);

        ASSERT_TRUE(t.start());
        EXPECT_EQ(t.reap(), static_cast<intptr_t>(static_cast<uintptr_t>(result) + 1));
        EXPECT_EQ(runs, 2);
    }
    EXPECT_TRUE(IgcException::QueueIsEmpty());
}

// Whether a per-thread record seen by a thread body has been freed since.
void ExpectRecordFreed(IgcThreadState_* record)
{
    ASSERT_NE(record, nullptr);
#if defined(__SANITIZE_ADDRESS__)
    // Freed blocks stay in the sanitizer's quarantine, so a live block at
    // this address can only be the record itself.
    EXPECT_EQ(__sanitizer_get_ownership(record), 0);
#endif
}

// Leaves through exit_, as a body may: the thread's forced unwinding must pass
// the catch-all untouched and still free the thread's record.
class ExitingThread : public IgcThread {
public:
    std::atomic<IgcThreadState_*> record{nullptr};

protected:
    intptr_t start_() override
    {
        IgcHeap::Free(IgcHeap::Alloc(16, false));
        record = IgcThreadState_::Peek();
        exit_(9);
    }
};

TEST(IgcThread, BodyEndingTheThreadWithExitKeepsItsValueAndPostsNothing)
{
    ExitingThread t;
    ASSERT_TRUE(t.start());
    EXPECT_EQ(t.reap(), 9);
    EXPECT_TRUE(IgcException::QueueIsEmpty());
    ExpectRecordFreed(t.record);
}

TEST(IgcThread, EscapingFailuresArePostedAndTheThreadReapsMinus666)
{
    IgcException* thrown = nullptr;
    struct Case {
        char const* name;
        std::function<intptr_t()> body;
        bool engineFailure;  // the thrown exception itself is posted
    };
    Case const cases[] = {
        {"engine exception",
         [&]() -> intptr_t {
             thrown = new IgcEx_LogicError("thread body failed", IGC_WHERE);
             IgcThrow(thrown);
         },
         true},
        {"int", []() -> intptr_t { throw 42; }, false},
        {"std::runtime_error", []() -> intptr_t { throw std::runtime_error("no"); }, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        BodyThread t(c.body);
        ASSERT_TRUE(t.start());
        EXPECT_EQ(t.reap(), -666);

        IgcSmartPointerConst<IgcException> posted = IgcException::Poll();
        ASSERT_TRUE(posted);
        if (c.engineFailure) {
            EXPECT_EQ(posted.get(), thrown);
            EXPECT_STREQ(posted->what(), "Internal Logic Error: thread body failed");
        } else {
            EXPECT_NE(dynamic_cast<IgcEx_Unknown const*>(posted.get()), nullptr);
            EXPECT_STREQ(posted->what(), "Unknown failure.");
            EXPECT_STREQ(posted->where()->file(), "IgcThread");
            EXPECT_EQ(posted->where()->line(), 89);
        }
        EXPECT_TRUE(IgcException::QueueIsEmpty());
    }
}

TEST(IgcThread, WithCatchingDisabledTheBodysResultStandsAndAFailureIsNotCaught)
{
    IgcCatchIsEnabled(false);
    BodyThread t([] { return intptr_t{5}; });
    ASSERT_TRUE(t.start());
    EXPECT_EQ(t.reap(), 5);
    EXPECT_TRUE(IgcException::QueueIsEmpty());

    EXPECT_DEATH(
        {
            auto* failing = new BodyThread([]() -> intptr_t { throw 42; });
            failing->start();
            failing->reap();
        },
        "terminate called");
    IgcCatchIsEnabled(true);
}

// ---- Refused creation ---------------------------------------------------------

// Makes every thread created with default attributes ask for a stack the
// system cannot give, so the platform refuses to create it.
class RefuseThreads {
public:
    RefuseThreads()
    {
        pthread_attr_t current;
        pthread_getattr_default_np(&current);
        pthread_attr_getstacksize(&current, &saved_);
        pthread_attr_destroy(&current);
        set(std::size_t{1} << 45);
    }
    ~RefuseThreads() { set(saved_); }

private:
    static void set(std::size_t stack)
    {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, stack);
        pthread_setattr_default_np(&attr);
        pthread_attr_destroy(&attr);
    }
    std::size_t saved_ = 0;
};

void ExpectRefusalPosted()
{
    IgcSmartPointerConst<IgcException> posted = IgcException::Poll();
    ASSERT_TRUE(posted);
    auto const* sys = dynamic_cast<IgcEx_System const*>(posted.get());
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(sys->errNo(), EAGAIN);
    EXPECT_TRUE(IgcException::QueueIsEmpty());
}

TEST(IgcThread, RefusedCreationIsReportedAndLeavesTheObjectUnattached)
{
    std::atomic<int> bodies{0};
    BodyThread joinable([&] { return intptr_t{++bodies}; });
    DetachedLog log;
    auto* detached = new DetachedProbe(&log, [] {});
    // The report itself allocates: set the heap up (and start its compactor)
    // while threads can still be made.
    IgcHeap::Free(IgcHeap::Alloc(1, false));
    {
        RefuseThreads refuse;
        EXPECT_FALSE(joinable.start());
        EXPECT_EQ(joinable.handle(), pthread_t{0});
        ExpectRefusalPosted();

        EXPECT_FALSE(detached->start());
        EXPECT_EQ(detached->handle(), pthread_t{0});
        ExpectRefusalPosted();
    }
    // A refused detached object still belongs to its creator.
    EXPECT_FALSE(log.ran);
    delete detached;
    EXPECT_TRUE(log.gone);

    ASSERT_TRUE(joinable.start());
    EXPECT_EQ(joinable.reap(), 1);
}

// ---- Fatal misuse -------------------------------------------------------------

// The fatal stop writes to standard output; death tests read standard error.
void StdoutToStderr()
{
    dup2(2, 1);
}

void StartTwice(int automated)
{
    StdoutToStderr();
    IqaRunningAutomated = automated;
    static std::atomic<bool> never{false};
    auto* t = new BodyThread([] {
        while (!never)
            std::this_thread::sleep_for(1ms);
        return intptr_t{0};
    });
    t->start();
    t->start();
}

TEST(IgcThreadDeathTest, StartingARunningThreadAgainIsFatal)
{
    EXPECT_EXIT(StartTwice(0), testing::KilledBySignal(SIGABRT), "Unrecoverable condition at IgcThread \\(369\\)");
    EXPECT_EXIT(StartTwice(1), testing::ExitedWithCode(1), "Unrecoverable condition at IgcThread \\(369\\)");
}

TEST(IgcThreadDeathTest, DestroyingAnUnreapedThreadIsFatal)
{
    for (bool const ended : {false, true}) {
        SCOPED_TRACE(ended ? "body returned" : "body running");
        EXPECT_DEATH(
            {
                StdoutToStderr();
                static std::atomic<bool> started{false};
                static std::atomic<bool> returned{false};
                auto* t = new BodyThread([ended] {
                    started = true;
                    if (!ended)
                        for (;;)
                            std::this_thread::sleep_for(1ms);
                    returned = true;
                    return intptr_t{0};
                });
                t->start();
                // Deleted before its body began, the object would be torn
                // down under the thread's first virtual call.
                WaitFor([&] { return started.load() && (!ended || returned.load()); });
                delete t;
            },
            "Unrecoverable condition at IgcThread \\(67\\)");
    }
}

// ---- Detached threads ---------------------------------------------------------

TEST(IgcThreadDetached, DeletesItselfWhenItsBodyReturns)
{
    DetachedLog log;
    auto* t = new DetachedProbe(&log, [] {});
    ASSERT_TRUE(t->start());
    // The object may be gone from here on: only the log is read.
    ASSERT_TRUE(WaitFor([&] { return log.gone.load(std::memory_order_acquire); }));
    EXPECT_TRUE(log.ran);
    EXPECT_TRUE(log.handleWasSelf);
    EXPECT_TRUE(IgcException::QueueIsEmpty());
}

TEST(IgcThreadDetached, EscapingFailuresArePostedAndTheObjectIsStillDeleted)
{
    struct Case {
        char const* name;
        std::function<void()> body;
        char const* what;
        char const* file;
        int line;
    };
    Case const cases[] = {
        {"engine exception", ThrowLogicError, "Internal Logic Error: thread body failed", "IgcThreadTest.cpp", 0},
        {"int", [] { throw 42; }, "Unknown failure.", "IgcThread", 114},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        DetachedLog log;
        ASSERT_TRUE((new DetachedProbe(&log, c.body))->start());
        ASSERT_TRUE(WaitFor([&] { return log.gone.load(std::memory_order_acquire); }));

        IgcSmartPointerConst<IgcException> posted = IgcException::Poll();
        ASSERT_TRUE(posted);
        EXPECT_STREQ(posted->what(), c.what);
        EXPECT_STREQ(posted->where()->file(), c.file);
        if (c.line != 0) {
            EXPECT_EQ(posted->where()->line(), c.line);
        }
        EXPECT_TRUE(IgcException::QueueIsEmpty());
    }
}

// ---- The per-thread record ----------------------------------------------------

TEST(IgcThread, PerThreadRecordIsMadeByTheFirstAllocationAndFreedWhenTheBodyEnds)
{
    struct Seen {
        std::atomic<IgcThreadState_*> before{nullptr};
        std::atomic<IgcThreadState_*> record{nullptr};
        std::atomic<int32_t> preferredHeap{-1};
    };
    auto body = [](Seen& seen) {
        seen.before = IgcThreadState_::Peek();
        IgcHeap::Free(IgcHeap::Alloc(32, false));
        IgcThreadState_* const record = IgcThreadState_::Peek();
        seen.record = record;
        if (record)
            seen.preferredHeap = record->preferredHeap;
    };

    auto check = [](Seen const& seen) {
        EXPECT_EQ(seen.before.load(), nullptr);
        EXPECT_GE(seen.preferredHeap.load(), 0);
        EXPECT_LT(seen.preferredHeap.load(), IgcHeap::NumHeaps());
        ExpectRecordFreed(seen.record);
    };

    {
        SCOPED_TRACE("joinable");
        Seen seen;
        BodyThread t([&] {
            body(seen);
            return intptr_t{0};
        });
        ASSERT_TRUE(t.start());
        t.reap();
        check(seen);
    }
    {
        SCOPED_TRACE("detached");
        Seen seen;
        DetachedLog log;
        ASSERT_TRUE((new DetachedProbe(&log, [&] { body(seen); }))->start());
        ASSERT_TRUE(WaitFor([&] { return log.gone.load(std::memory_order_acquire); }));
        check(seen);
    }

    // A thread the engine did not start keeps its record.
    IgcHeap::Free(IgcHeap::Alloc(32, false));
    EXPECT_NE(IgcThreadState_::Peek(), nullptr);
}

}  // namespace

// A thread the engine did not start (the host's) gets its record on its first
// heap allocation; the record goes with the thread, not the process, so thread
// pools outside the engine leak nothing (the leak checker fails this test
// otherwise).
TEST(IgcThreadState, ForeignThreadsRecordIsFreedWhenTheThreadExits)
{
    for (int i = 0; i < 8; ++i) {
        std::thread([] {
            void* block = IgcHeap::Alloc(32, false);
            EXPECT_NE(IgcThreadState_::Peek(), nullptr);
            IgcHeap::Free(block);
        }).join();
    }
}

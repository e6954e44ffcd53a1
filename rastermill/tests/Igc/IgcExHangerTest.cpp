/*
 * Exercises the two process-wide exception queues, one for failures and one for warnings, through
 * the static functions of IgcException. A table of function pointers runs the same ordering,
 * ownership, peek and dump checks on both, and several of these also watch that the other queue is
 * left alone. Probe exceptions count their destruction, which makes the queue's reference visible.
 * The queues outlive a single test, so a test has to leave them empty for the next. Further tests
 * post from inside a dump, from several threads and from an exit handler.
 */
#include "Igc/IgcExHanger.h"
#include "Igc/IgcThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using ExPtr = IgcSmartPointerConst<IgcException>;

// Counts its own destruction; `tag` and `seq` tell posts apart.
struct ProbeEx : IgcException {
    ProbeEx(int* deaths, char const* text, IgcException* cause = nullptr, int tag = 0, int seq = 0)
        : IgcException(IgcWhere::CreateRaw("IgcProbe", 3), text, cause), deaths_(deaths), tag_(tag), seq_(seq) {}
    ~ProbeEx() override
    {
        if (deaths_)
            ++*deaths_;
    }
    int* deaths_;
    int tag_;
    int seq_;
};

// The operations of one queue, so that both are held to the same rules.
struct Queue {
    char const* name;
    // Gives the queue a reference of its own: a floating exception goes to count 1, one that is
    // already held gains one.
    void (*post)(IgcException*);
    ExPtr (*poll)();
    ExPtr (*peek)();
    bool (*isEmpty)();
    void (*flush)();
    void (*dump)(std::ostream&);
    void (*dumpWith)(std::ostream&, IgcDumpPrefix);
    char const* label;
    // The other queue, which must not notice.
    void (*otherPost)(IgcException*);
    bool (*otherIsEmpty)();
    void (*otherFlush)();
};

// Dump and DumpWarnings are overloaded, so a cast picks the signature for each slot. The last
// three entries of a row are the functions of the opposite queue, so the rows mirror each other.
Queue const Queues[] = {
    {"failure queue", &IgcException::Post, &IgcException::Poll, &IgcException::Peek, &IgcException::QueueIsEmpty,
     &IgcException::Flush, static_cast<void (*)(std::ostream&)>(&IgcException::Dump),
     static_cast<void (*)(std::ostream&, IgcDumpPrefix)>(&IgcException::Dump), "Ex Queue",
     &IgcException::PostWarning, &IgcException::WarningQueueIsEmpty, &IgcException::FlushWarnings},
    {"warning queue", &IgcException::PostWarning, &IgcException::PollWarnings, &IgcException::PeekWarnings,
     &IgcException::WarningQueueIsEmpty, &IgcException::FlushWarnings,
     static_cast<void (*)(std::ostream&)>(&IgcException::DumpWarnings),
     static_cast<void (*)(std::ostream&, IgcDumpPrefix)>(&IgcException::DumpWarnings), "Ex Warning Queue",
     &IgcException::Post, &IgcException::QueueIsEmpty, &IgcException::Flush},
};

TEST(IgcExHanger, PollReturnsThePostsInOrderThenNullAndLeavesTheOtherQueueAlone)
{
    for (Queue const& q : Queues) {
        SCOPED_TRACE(q.name);
        int deaths = 0;
        IgcException* posted[] = {new ProbeEx(&deaths, "A"), new ProbeEx(&deaths, "B"), new ProbeEx(&deaths, "C")};
        // Fails if an earlier test left an entry behind, since the whole process shares the
        // queues.
        EXPECT_TRUE(q.isEmpty());
        for (IgcException* e : posted)
            q.post(e);
        EXPECT_FALSE(q.isEmpty());
        EXPECT_TRUE(q.otherIsEmpty());

        // got is destroyed at the end of each pass and the probe with it, so e must not be used
        // afterwards. Three passes bring deaths to 3.
        for (IgcException* e : posted) {
            ExPtr got = q.poll();
            EXPECT_EQ(got.get(), e);
            EXPECT_EQ(got->refCount(), 1);  // the entry's reference went with it
        }
        EXPECT_EQ(deaths, 3);
        EXPECT_TRUE(q.poll().isNull());
        EXPECT_TRUE(q.isEmpty());
    }
}

TEST(IgcExHanger, TheQueueHoldsAReferenceUntilFlushed)
{
    for (Queue const& q : Queues) {
        SCOPED_TRACE(q.name);
        int deaths = 0;
        auto* floating = new ProbeEx(&deaths, "floating");
        q.post(floating);
        EXPECT_EQ(floating->refCount(), 1);

        ExPtr held = IgcAdopt(new ProbeEx(&deaths, "held"));
        q.post(const_cast<IgcException*>(held.get()));
        EXPECT_EQ(held->refCount(), 2);

        int otherDeaths = 0;
        q.otherPost(new ProbeEx(&otherDeaths, "other"));

        q.flush();
        EXPECT_TRUE(q.isEmpty());
        // The flush drops one reference from both probes: the floating one goes from 1 to 0 and
        // dies, the held one from 2 to 1 and lives until held is reset.
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(held->refCount(), 1);
        held.reset();
        EXPECT_EQ(deaths, 2);

        EXPECT_EQ(otherDeaths, 0);
        EXPECT_FALSE(q.otherIsEmpty());
        // Needed before the loop goes on: the probe points at otherDeaths, a local of this pass,
        // and the next row expects that queue to be empty.
        q.otherFlush();
        EXPECT_EQ(otherDeaths, 1);
    }
}

TEST(IgcExHanger, PeekLeavesTheHeadAndAddsAReferenceForTheAnswer)
{
    for (Queue const& q : Queues) {
        SCOPED_TRACE(q.name);
        EXPECT_TRUE(q.peek().isNull());
        int deaths = 0;
        auto* a = new ProbeEx(&deaths, "A");
        auto* b = new ProbeEx(&deaths, "B");
        q.post(a);
        q.post(b);
        {
            // The queue's reference plus first makes 2, plus again makes 3. Leaving the block
            // drops both answers, back to 1.
            ExPtr first = q.peek();
            EXPECT_EQ(first.get(), a);
            EXPECT_EQ(a->refCount(), 2);
            ExPtr again = q.peek();
            EXPECT_EQ(again.get(), a);
            EXPECT_EQ(a->refCount(), 3);
        }
        EXPECT_EQ(a->refCount(), 1);
        EXPECT_EQ(q.poll().get(), a);
        EXPECT_EQ(q.peek().get(), b);
        EXPECT_EQ(q.poll().get(), b);
        EXPECT_EQ(deaths, 2);
        EXPECT_TRUE(q.isEmpty());
    }
}

// The level-1 dump of an exception under `p`, as the queue dump writes it.
std::string DumpedLines(std::string const& p, char const* what, char const* file, int line, char const* type)
{
    return p + what + "\n" + p + file + " (" + std::to_string(line) + ")\n" + p + "IgcIdStr: " + type + "\n";
}

TEST(IgcExHanger, DumpWritesEveryEntryUnderItsHeaderAndEmptiesTheQueue)
{
    char const* probe = typeid(ProbeEx).name();
    for (Queue const& q : Queues) {
        SCOPED_TRACE(q.name);
        int deaths = 0;
        int otherDeaths = 0;
        q.otherPost(new ProbeEx(&otherDeaths, "elsewhere"));

        // The default label, indent 0, no tag.
        q.post(new IgcEx_LogicError("first", IgcWhere::CreateRaw("IgcFirst", 11), new ProbeEx(&deaths, "inner")));
        q.post(new ProbeEx(&deaths, "second"));
        std::string const p = std::string(q.label) + ": ";
        // The number counts queue entries, not exceptions: "inner" is a cause, so it appears four
        // spaces deeper under entry 0, and "second" is entry 1.
        std::string const expected = p + "Global Exception 0\n" +
                                     DumpedLines(p, "Internal Logic Error: first", "IgcFirst", 11,
                                                 typeid(IgcEx_LogicError).name()) +
                                     p + "Cause:\n" + DumpedLines(p + "    ", "inner", "IgcProbe", 3, probe) +
                                     p + "Global Exception 1\n" + DumpedLines(p, "second", "IgcProbe", 3, probe);
        std::ostringstream os;
        q.dump(os);
        EXPECT_EQ(os.str(), expected);
        EXPECT_TRUE(q.isEmpty());
        EXPECT_EQ(deaths, 2);

        std::ostringstream empty;
        q.dump(empty);
        EXPECT_EQ(empty.str(), "");

        // A given prefix replaces the default one.
        q.post(new ProbeEx(&deaths, "third"));
        std::ostringstream mine;
        q.dumpWith(mine, IgcDumpPrefix("Mine", 1));
        std::string const m = "Mine:     ";
        EXPECT_EQ(mine.str(), m + "Global Exception 0\n" + DumpedLines(m, "third", "IgcProbe", 3, probe));
        EXPECT_TRUE(q.isEmpty());
        EXPECT_EQ(deaths, 3);

        EXPECT_EQ(otherDeaths, 0);
        EXPECT_FALSE(q.otherIsEmpty());
        q.otherFlush();
    }
}

// A message built during the dump may post to the failure queue from inside
// the dump, on the same thread.
TEST(IgcExHanger, APostFromInsideADumpDoesNotBlock)
{
    // 99999 has no platform text, so building its message posts a second exception that names the
    // number. A dump that held a non-recursive lock while writing could hang at that point instead
    // of failing an expectation.
    std::string const unrecognized = "Unrecognized system error number: 99999";
    std::string const sys = "System error 99999: (unrecognized system error number)";
    std::string const sysType = typeid(IgcEx_System).name();
    std::string const unrecType = typeid(IgcEx_UnrecognizedSysErrno).name();

    // Posted to the failure queue while it is dumped: it is dumped as well.
    IgcException::Post(new IgcEx_System(IgcSysErrno(99999), IgcWhere::CreateRaw("IgcSys", 5)));
    std::ostringstream os;
    // Entry 0 is being written when its message posts the new exception; the dump goes on until
    // the queue is empty and so writes that one as entry 1.
    IgcException::Dump(os);
    std::string const p = "Ex Queue: ";
    EXPECT_EQ(os.str(), p + "Global Exception 0\n" + DumpedLines(p, sys.c_str(), "IgcSys", 5, sysType.c_str()) +
                            p + "Global Exception 1\n" +
                            DumpedLines(p, unrecognized.c_str(), "IgcException", 487, unrecType.c_str()));
    EXPECT_TRUE(IgcException::QueueIsEmpty());

    // Dumping the warnings posts to the failure queue.
    IgcException::PostWarning(new IgcEx_System(IgcSysErrno(99999), IgcWhere::CreateRaw("IgcSys", 6)));
    std::ostringstream warnings;
    // Here the new exception lands in the other queue, so the warning dump has a single entry.
    IgcException::DumpWarnings(warnings);
    std::string const w = "Ex Warning Queue: ";
    EXPECT_EQ(warnings.str(),
              w + "Global Exception 0\n" + DumpedLines(w, sys.c_str(), "IgcSys", 6, sysType.c_str()));
    EXPECT_TRUE(IgcException::WarningQueueIsEmpty());
    ExPtr posted = IgcException::Poll();
    ASSERT_FALSE(posted.isNull());
    EXPECT_EQ(std::string(posted->what()), unrecognized);
    EXPECT_TRUE(IgcException::QueueIsEmpty());
}

// Posts its share, odd ones as warnings, once all posters run; an engine
// thread, so that its heap record is freed when it ends.
class Poster : public IgcThread {
public:
    // Keeps references, not copies, so both objects must live until the thread is reaped.
    Poster(std::vector<IgcException*> const& mine, std::atomic<int>& waiting) : mine_(mine), waiting_(waiting) {}

protected:
    intptr_t start_() override
    {
        // A start barrier: the counter begins at the number of posters, each takes one off, and
        // the last to arrive brings it to 0 and releases them all, so that their posts can
        // overlap.
        waiting_.fetch_sub(1);
        while (waiting_.load() > 0)
            IgcThread__::Yield();
        for (std::size_t i = 0; i < mine_.size(); ++i)
            (i % 2 ? IgcException::PostWarning : IgcException::Post)(mine_[i]);
        return 0;
    }

private:
    std::vector<IgcException*> const& mine_;
    std::atomic<int>& waiting_;
};

TEST(IgcExHanger, PostsFromManyThreadsKeepEachThreadsOrder)
{
    constexpr int Threads = 4;
    constexpr int PerThread = 4000;
    int deaths = 0;  // destructors run on this thread only, as it polls
    std::vector<std::vector<IgcException*>> made(Threads);
    for (int t = 0; t < Threads; ++t)
        for (int i = 0; i < PerThread; ++i)
            made[t].push_back(new ProbeEx(&deaths, "post", nullptr, t, i));
    std::atomic<int> waiting{Threads};
    std::vector<std::unique_ptr<Poster>> posters;
    for (int t = 0; t < Threads; ++t) {
        posters.push_back(std::make_unique<Poster>(made[t], waiting));
        ASSERT_TRUE(posters.back()->start());
    }
    // Must come before the polls: once all are reaped, every post is in and no thread uses made or
    // waiting.
    for (auto& p : posters)
        EXPECT_EQ(p->reap(), 0);

    struct Case {
        char const* name;
        ExPtr (*poll)();
        // Poster splits by parity, so a thread's failures carry 0, 2, 4 up to 3998 and its
        // warnings 1, 3, 5 up to 3999; next therefore moves in steps of 2.
        int firstSeq;
    };
    Case const cases[] = {{"failures", &IgcException::Poll, 0}, {"warnings", &IgcException::PollWarnings, 1}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        int next[Threads];
        for (int& n : next)
            n = c.firstSeq;
        int n = 0;
        while (ExPtr e = c.poll()) {
            auto const& p = dynamic_cast<ProbeEx const&>(*e);
            // Posts of different threads may interleave in any way; a thread's own numbers must
            // come without a gap or swap.
            ASSERT_EQ(p.seq_, next[p.tag_]);
            next[p.tag_] += 2;
            ++n;
        }
        EXPECT_EQ(n, Threads * PerThread / 2);
    }
    EXPECT_EQ(deaths, Threads * PerThread);
}

TEST(IgcExHanger, CatchAllSwitchDefaultsOn)
{
    EXPECT_TRUE(IgcCatchIsEnabled());
    // Changes a process-wide switch, so the last set has to restore the default for other tests.
    IgcCatchIsEnabled(false);
    EXPECT_FALSE(IgcCatchIsEnabled());
    IgcCatchIsEnabled(true);
    EXPECT_TRUE(IgcCatchIsEnabled());
}

// Registered before the queues exist, so it runs after their exit handlers.
void PostAfterTheExitFlush()
{
    IgcException::Post(new ProbeEx(nullptr, "late"));
    IgcException::PostWarning(new ProbeEx(nullptr, "late warning"));
    bool const ok = IgcException::Poll() && IgcException::PollWarnings() && IgcException::QueueIsEmpty() &&
                    IgcException::WarningQueueIsEmpty();
    std::fputs(ok ? "late post ok\n" : "late post lost\n", stderr);
}

struct LoudEx : IgcException {
    explicit LoudEx(char const* text) : IgcException(IgcWhere::CreateRaw("IgcLoud", 1), text) {}
    // what() still works here, since the base part is destroyed after this body has run.
    ~LoudEx() override { std::fprintf(stderr, "destroyed %s\n", what()); }
};

// GoogleTest runs suites whose names end in DeathTest ahead of the others, so in a normal full run
// the tests above have not yet used the queues when the child registers its handler.
TEST(IgcExHangerDeathTest, ExitFlushesBothQueuesAndKeepsThemUsable)
{
    // The block runs in a child process, so this one keeps running. Exit handlers run in reverse
    // order of registration, so atexit has to come before the first post. The pattern accepts
    // either queue being flushed first.
    EXPECT_EXIT(
        {
            std::atexit(PostAfterTheExitFlush);
            IgcException::Post(new LoudEx("failure"));
            IgcException::PostWarning(new LoudEx("warning"));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        ::testing::ContainsRegex("destroyed (warning|failure)\ndestroyed (warning|failure)\nlate post ok\n"));
}

}  // namespace

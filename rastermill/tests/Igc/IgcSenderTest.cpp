#include "Igc/IgcSender.h"

#include "Igc/IgcException.h"
#include "Igc/IgcThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Threads that attach allocate list entries from the engine heap, whose
// per-thread record only engine threads give back: run them as engine threads.
class Worker : public IgcThread {
public:
    explicit Worker(std::function<void()> body) : body_(std::move(body)) {}
    ~Worker() override { reap(); }

private:
    intptr_t start_() override
    {
        body_();
        return 0;
    }
    std::function<void()> body_;
};

void RunOnEngineThread(std::function<void()> body)
{
    Worker w(std::move(body));
    ASSERT_TRUE(w.start());
    w.reap();
}

struct Note : IgcMessage {
    explicit Note(int v = 0) : value(v) {}
    int value;
};

// Appends its id to a shared log and runs an optional action on receipt.
struct Logger : IgcReceiver {
    Logger(int id, std::vector<int>* log) : id(id), log(log) {}
    void receive(IgcMessage const& msg) override
    {
        log->push_back(id);
        lastSender = msg.sender();
        if (action)
            action(msg);
    }
    int id;
    std::vector<int>* log;
    IgcSender* lastSender = nullptr;
    std::function<void(IgcMessage const&)> action;
};

TEST(IgcSender, SendWithoutReceiversLeavesTheMessageAlone)
{
    std::vector<int> log;
    Logger a(1, &log);
    IgcSender first;
    IgcSender empty;
    Note n;
    EXPECT_EQ(n.sender(), nullptr);
    EXPECT_FALSE(empty.send(n));
    EXPECT_EQ(n.sender(), nullptr);

    first.attachReceiver(&a);
    EXPECT_TRUE(first.send(n));
    EXPECT_EQ(n.sender(), &first);
    EXPECT_EQ(a.lastSender, &first);
    EXPECT_FALSE(empty.send(n));
    EXPECT_EQ(n.sender(), &first);
    first.detachReceiver(&a);
}

TEST(IgcSender, NewestReceiverFirstAndOnceEach)
{
    struct Case {
        std::vector<int> attach;  // receiver ids in attach order
        std::vector<int> expect;  // ids in delivery order
    };
    Case const cases[] = {
        {{0, 1}, {1, 0}},
        {{0, 1, 2}, {2, 1, 0}},
        {{0, 0}, {0}},
        {{0, 1, 0, 2, 1}, {2, 1, 0}},  // a second attach keeps the first place
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.attach.size());
        std::vector<int> log;
        std::vector<std::unique_ptr<Logger>> rs;
        for (int i = 0; i < 3; ++i)
            rs.push_back(std::make_unique<Logger>(i, &log));
        IgcSender s;
        for (int id : c.attach)
            s.attachReceiver(rs[id].get());
        EXPECT_TRUE(s.send(Note()));
        EXPECT_EQ(log, c.expect);
        EXPECT_EQ(s.receiverCount(), static_cast<int>(c.expect.size()));
    }
}

TEST(IgcSender, AttachCountsDetaches)
{
    std::vector<int> log;
    Logger a(1, &log);
    Logger b(2, &log);
    IgcSender s;
    s.attachReceiver(&a);
    s.attachReceiver(&a);
    s.attachReceiver(&b);
    struct Step {
        bool includesAfter;
        std::vector<int> delivered;
    };
    // Each step detaches a once more.
    Step const steps[] = {{true, {2, 1}}, {false, {2}}, {false, {2}}};
    for (Step const& st : steps) {
        SCOPED_TRACE(&st - steps);
        s.detachReceiver(&a);
        EXPECT_EQ(s.test_includes(&a), st.includesAfter);
        EXPECT_TRUE(s.test_includes(&b));
        log.clear();
        s.send(Note());
        EXPECT_EQ(log, st.delivered);
    }
    EXPECT_EQ(s.receiverCount(), 1);
    s.detachReceiver(&b);
    EXPECT_EQ(s.receiverCount(), 0);
    EXPECT_FALSE(s.send(Note()));
}

TEST(IgcSender, GetLocalCopiesAtMostItsCapacity)
{
    for (int const n : {0, 3, IgcReceiverList::LocalMax - 1, IgcReceiverList::LocalMax,
                        IgcReceiverList::LocalMax + 5}) {
        SCOPED_TRACE(n);
        std::vector<int> log;
        std::vector<std::unique_ptr<Logger>> rs;
        IgcReceiverList list;
        for (int i = 0; i < n; ++i) {
            rs.push_back(std::make_unique<Logger>(i, &log));
            list.add(rs.back().get());
        }
        Logger sentinel(-1, &log);
        std::vector<IgcReceiver*> out(IgcReceiverList::LocalMax + 1, &sentinel);
        list.getLocal(out.data());
        int const copied = n < IgcReceiverList::LocalMax ? n : IgcReceiverList::LocalMax;
        for (int i = 0; i < copied; ++i) {
            ASSERT_EQ(out[i], rs[n - 1 - i].get()) << i;
        }
        if (copied < IgcReceiverList::LocalMax) {
            EXPECT_EQ(out[copied], nullptr);
        }
        // Never a word past the capacity.
        EXPECT_EQ(out[IgcReceiverList::LocalMax], &sentinel);
        EXPECT_EQ(list.count(), n);
        // The list's destructor deletes the entries, not the receivers.
    }
}

TEST(IgcSender, LongListsReachEveryReceiverInOrder)
{
    for (int const n : {IgcReceiverList::LocalMax, IgcReceiverList::LocalMax + 1, 2500}) {
        SCOPED_TRACE(n);
        std::vector<int> log;
        std::vector<std::unique_ptr<Logger>> rs;
        IgcSender s;
        for (int i = 0; i < n; ++i) {
            rs.push_back(std::make_unique<Logger>(i, &log));
            s.attachReceiver(rs.back().get());
        }
        EXPECT_TRUE(s.send(Note()));
        ASSERT_EQ(static_cast<int>(log.size()), n);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(log[i], n - 1 - i) << i;
        }
        for (auto& r : rs)
            s.detachReceiver(r.get());
    }
}

TEST(IgcSender, ReceiversMayChangeTheListWhileReceiving)
{
    std::vector<int> log;
    Logger a(1, &log);
    Logger b(2, &log);
    Logger c(3, &log);
    Logger late(4, &log);
    IgcSender s;
    s.attachReceiver(&a);
    s.attachReceiver(&b);
    s.attachReceiver(&c);
    // b detaches itself and attaches `late`; the send under way works on its
    // copy, so c and a still get it and `late` does not.
    b.action = [&](IgcMessage const& m) {
        m.sender()->detachReceiver(&b);
        m.sender()->attachReceiver(&late);
    };
    EXPECT_TRUE(s.send(Note()));
    EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
    EXPECT_FALSE(s.test_includes(&b));
    log.clear();
    EXPECT_TRUE(s.send(Note()));
    EXPECT_EQ(log, (std::vector<int>{4, 3, 1}));
}

TEST(IgcSender, ReceiverMaySendAgainFromInside)
{
    std::vector<int> log;
    Logger a(1, &log);
    IgcSender s;
    s.attachReceiver(&a);
    a.action = [&](IgcMessage const& m) {
        int const v = static_cast<Note const&>(m).value;
        if (v < 3)
            s.send(Note(v + 1));
    };
    EXPECT_TRUE(s.send(Note(0)));
    EXPECT_EQ(log.size(), 4u);
}

TEST(IgcSender, FailureStopsTheSendAndReleasesTheLock)
{
    std::vector<int> log;
    Logger a(1, &log);
    Logger thrower(2, &log);
    Logger c(3, &log);
    thrower.action = [](IgcMessage const&) {
        throw static_cast<IgcException*>(new IgcEx_LogicError("receiver failed", IGC_WHERE));
    };
    IgcSender s;
    s.attachReceiver(&a);
    s.attachReceiver(&thrower);
    s.attachReceiver(&c);
    bool caught = false;
    try {
        s.send(Note());
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> held = IgcAdopt(e);
        EXPECT_STREQ(held->what(), "Internal Logic Error: receiver failed");
        caught = true;
    }
    EXPECT_TRUE(caught);
    EXPECT_EQ(log, (std::vector<int>{3, 2}));
    // Another thread can deliver: the delivery lock was given back.
    s.detachReceiver(&thrower);
    log.clear();
    RunOnEngineThread([&] { s.send(Note()); });
    EXPECT_EQ(log, (std::vector<int>{3, 1}));
}

TEST(IgcSender, AReceiverDetachedByAnEarlierOneIsNotCalled)
{
    std::vector<int> log;
    Logger a(1, &log);
    Logger b(2, &log);
    Logger c(3, &log);
    IgcSender s;
    s.attachReceiver(&a);
    s.attachReceiver(&b);
    s.attachReceiver(&c);
    // c goes first and detaches a: the send under way must not reach it.
    c.action = [&](IgcMessage const& m) { m.sender()->detachReceiver(&a); };
    EXPECT_TRUE(s.send(Note()));
    EXPECT_EQ(log, (std::vector<int>{3, 2}));
    s.detachReceiver(&b);
    s.detachReceiver(&c);
}

// Waits up to `limit` for `flag`; false when it never came.
bool AwaitFlag(std::atomic<bool> const& flag, std::chrono::seconds limit = std::chrono::seconds(20))
{
    auto const giveUp = std::chrono::steady_clock::now() + limit;
    while (!flag.load()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Holds its delivery until told to go on.
struct Slow : IgcReceiver {
    void receive(IgcMessage const&) override
    {
        inside.store(true);
        AwaitFlag(go);
        finished.store(true);
    }
    std::atomic<bool> inside{false};
    std::atomic<bool> go{false};
    std::atomic<bool> finished{false};
};

struct Tally : IgcReceiver {
    void receive(IgcMessage const&) override { calls.fetch_add(1); }
    std::atomic<int> calls{0};
};

// A receiver detached while another thread's delivery is busy with an
// earlier receiver, and while a second send of that thread waits for its
// turn with a copy that still holds it: the detach, and the owner's wait
// before it destroys the receiver, do not wait for the other receiver, and
// neither send calls the detached one.
TEST(IgcSender, DetachDuringAnotherReceiversCallReturnsAndNeitherTurnCallsIt)
{
    IgcSender s;
    auto victim = std::make_unique<Tally>();
    Slow slow;
    s.attachReceiver(victim.get());
    s.attachReceiver(&slow);  // newest first: slow, then the victim
    Worker first([&] { s.send(Note(1)); });
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(AwaitFlag(slow.inside));
    Worker second([&] { s.send(Note(2)); });
    ASSERT_TRUE(second.start());
    // The second send has copied the list and waits for its turn.
    auto const giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (s.test_waiters() < 1 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    ASSERT_EQ(s.test_waiters(), 1);

    std::atomic<bool> detached{false};
    Worker detacher([&] {
        s.detachAndAwait(victim.get());
        detached.store(true);
    });
    ASSERT_TRUE(detacher.start());
    EXPECT_TRUE(AwaitFlag(detached)) << "the detach waited for another receiver's call";
    EXPECT_FALSE(slow.finished.load());
    victim.reset();  // the owner may now destroy it
    slow.go.store(true);
    detacher.reap();
    first.reap();
    second.reap();
    s.detachReceiver(&slow);
}

// The owner's wait after detaching the receiver another thread is calling
// returns only after that call: the owner may destroy it then.
TEST(IgcSender, AwaitCallsWaitsForACallOfThatReceiverUnderWay)
{
    IgcSender s;
    Slow slow;
    Tally before;
    s.attachReceiver(&before);
    s.attachReceiver(&slow);
    Worker sender([&] { s.send(Note()); });
    ASSERT_TRUE(sender.start());
    ASSERT_TRUE(AwaitFlag(slow.inside));
    std::atomic<bool> finishedAtDetach{false};
    Worker detacher([&] {
        s.detachAndAwait(&slow);
        finishedAtDetach.store(slow.finished.load());
    });
    ASSERT_TRUE(detacher.start());
    // The owner is asleep, waiting for the call.
    auto const giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (s.test_waiters() < 1 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    EXPECT_EQ(s.test_waiters(), 1);
    slow.go.store(true);
    detacher.reap();
    sender.reap();
    EXPECT_TRUE(finishedAtDetach.load());
    EXPECT_EQ(before.calls.load(), 1);
    s.detachReceiver(&before);
}

// A receiver's call waits for the thread that detaches that very receiver,
// until the detach has returned: the detach does not wait for the call, and
// no send after it calls the receiver again.
TEST(IgcSender, ADetachNeverWaitsOnTheCallItDetaches)
{
    IgcSender s;
    std::atomic<bool> inside{false}, detached{false}, sawDetach{false};
    struct Waiting : IgcReceiver {
        std::atomic<bool>* inside;
        std::atomic<bool>* detached;
        std::atomic<bool>* saw;
        std::atomic<int> calls{0};
        void receive(IgcMessage const&) override
        {
            calls.fetch_add(1);
            inside->store(true);
            saw->store(AwaitFlag(*detached, std::chrono::seconds(5)));
        }
    } waiting;
    waiting.inside = &inside;
    waiting.detached = &detached;
    waiting.saw = &sawDetach;
    s.attachReceiver(&waiting);
    Worker sender([&] { s.send(Note()); });
    ASSERT_TRUE(sender.start());
    ASSERT_TRUE(AwaitFlag(inside));
    Worker detacher([&] {
        s.detachReceiver(&waiting);
        detached.store(true);
        // The call under way may still run; the owner waits for it before
        // the receiver goes.
        s.awaitCalls(&waiting);
    });
    ASSERT_TRUE(detacher.start());
    detacher.reap();
    sender.reap();
    EXPECT_TRUE(sawDetach.load()) << "the detach waited for the call that waited for it";
    EXPECT_FALSE(s.test_includes(&waiting));
    RunOnEngineThread([&] { EXPECT_FALSE(s.send(Note())); });
    EXPECT_EQ(waiting.calls.load(), 1);
}

// The cross wait: a receiver's call waits for another thread, which detaches
// a later receiver of the same sender meanwhile. Neither may wait for the
// other; the detached receiver is not called.
TEST(IgcSender, ADetachNeverWaitsOnADeliveryThatWaitsOnIt)
{
    IgcSender s;
    Tally later;
    std::atomic<bool> inside{false}, detached{false}, sawDetach{false};
    struct Crossing : IgcReceiver {
        std::atomic<bool>* inside;
        std::atomic<bool>* detached;
        std::atomic<bool>* saw;
        void receive(IgcMessage const&) override
        {
            inside->store(true);
            saw->store(AwaitFlag(*detached, std::chrono::seconds(8)));
        }
    } crossing;
    crossing.inside = &inside;
    crossing.detached = &detached;
    crossing.saw = &sawDetach;
    s.attachReceiver(&later);
    s.attachReceiver(&crossing);  // crossing first, then later
    Worker sender([&] { s.send(Note()); });
    ASSERT_TRUE(sender.start());
    ASSERT_TRUE(AwaitFlag(inside));
    Worker detacher([&] {
        s.detachReceiver(&later);
        detached.store(true);
    });
    ASSERT_TRUE(detacher.start());
    detacher.reap();
    sender.reap();
    EXPECT_TRUE(sawDetach.load()) << "the detach waited for the delivery that waited for it";
    EXPECT_EQ(later.calls.load(), 0);
    s.detachReceiver(&crossing);
}

// A receiver lets its sender go inside the sender's delivery while another
// thread's send waits for its turn and a third thread waits to detach the
// receiver under way: the delivery stops after that receiver without
// touching the sender, the waiting send returns false, the detach returns.
TEST(IgcSender, ASenderDestroyedInsideItsOwnDeliveryFinishesItSafely)
{
    for (bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "inside a nested send" : "inside the send");
        auto* s = new IgcSender;
        Tally after;
        std::atomic<bool> inside{false};
        std::atomic<bool> waitingSendReturned{false};
        bool waitingSendResult = true;
        struct Killer : IgcReceiver {
            IgcSender* s = nullptr;
            std::atomic<bool>* inside = nullptr;
            bool nested = false;
            int depth = 0;
            void receive(IgcMessage const&) override
            {
                if (nested && depth++ == 0) {
                    s->send(Note(7));  // the inner send lets it go
                    return;
                }
                inside->store(true);
                // Another thread's send and another thread's detach wait.
                auto const giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (s->test_waiters() < 2 && std::chrono::steady_clock::now() < giveUp)
                    std::this_thread::yield();
                delete s;
            }
        } killer;
        killer.s = s;
        killer.inside = &inside;
        killer.nested = nested;
        s->attachReceiver(&after);
        s->attachReceiver(&killer);  // killer first
        Worker owner([&] { EXPECT_TRUE(s->send(Note(1))); });
        ASSERT_TRUE(owner.start());
        ASSERT_TRUE(AwaitFlag(inside));
        Worker waiting([&] {
            waitingSendResult = s->send(Note(2));
            waitingSendReturned.store(true);
        });
        ASSERT_TRUE(waiting.start());
        auto const giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (s->test_waiters() < 1 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        Worker detacher([&] { s->detachAndAwait(&killer); });
        ASSERT_TRUE(detacher.start());
        owner.reap();
        waiting.reap();
        detacher.reap();
        EXPECT_TRUE(waitingSendReturned.load());
        EXPECT_FALSE(waitingSendResult);
        EXPECT_EQ(after.calls.load(), 0);
    }
}

// The delivery wakes the thread that owns the sender, which lets it go at
// once: the sender's end waits for that delivery to finish with it.
TEST(IgcSender, ASenderEndsOnlyAfterAnotherThreadsDelivery)
{
    auto s = std::make_unique<IgcSender>();
    Slow slow;
    Tally after;
    s->attachReceiver(&after);
    s->attachReceiver(&slow);
    IgcSender* const raw = s.get();
    Worker sender([raw] { raw->send(Note()); });
    ASSERT_TRUE(sender.start());
    ASSERT_TRUE(AwaitFlag(slow.inside));
    // Lets the call go once the sender's end waits for it.
    Worker release([&] {
        auto const giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (raw->test_waiters() < 1 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        slow.go.store(true);
    });
    ASSERT_TRUE(release.start());
    s.reset();  // the receivers outlive the sender
    bool const finishedAtEnd = slow.finished.load();
    sender.reap();
    release.reap();
    EXPECT_TRUE(finishedAtEnd);
    EXPECT_EQ(after.calls.load(), 1);
}

// Two chains whose senders drew crossed lock pairs: a's receiver sends on b,
// c's receiver sends on d, where a and d share a pair and so do b and c. Both
// first receivers are inside their delivery before either sends on: no
// delivery may keep a lock the other chain's next send needs.
TEST(IgcSender, CrossingNoticeChainsFinish)
{
    constexpr int kPairs = IgcSender::MutexPairMulti::size();
    std::vector<std::unique_ptr<IgcSender>> made;
    for (int i = 0; i < 2 * kPairs; ++i)
        made.push_back(std::make_unique<IgcSender>());
    IgcSender& a = *made[0];
    IgcSender& b = *made[1];
    IgcSender& d = *made[kPairs];
    IgcSender& c = *made[kPairs + 1];
    ASSERT_EQ(&a.mutexPair(), &d.mutexPair());
    ASSERT_EQ(&b.mutexPair(), &c.mutexPair());

    std::atomic<int> inside{0};
    struct Relay : IgcReceiver {
        Relay(IgcSender* next, std::atomic<int>* inside) : next(next), inside(inside) {}
        void receive(IgcMessage const&) override
        {
            inside->fetch_add(1);
            auto const giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (inside->load() < 2 && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
            next->send(Note());
        }
        IgcSender* next;
        std::atomic<int>* inside;
    };
    Relay ab(&b, &inside);
    Relay cd(&d, &inside);
    Tally endB;
    Tally endD;
    a.attachReceiver(&ab);
    b.attachReceiver(&endB);
    c.attachReceiver(&cd);
    d.attachReceiver(&endD);

    std::atomic<int> finished{0};
    Worker one([&] {
        a.send(Note());
        finished.fetch_add(1);
    });
    Worker two([&] {
        c.send(Note());
        finished.fetch_add(1);
    });
    ASSERT_TRUE(one.start());
    ASSERT_TRUE(two.start());
    auto const giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (finished.load() < 2 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (finished.load() < 2) {
        // The threads hang for good: no way to reap them.
        std::fprintf(stderr, "the crossing notice chains did not finish\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    one.reap();
    two.reap();
    EXPECT_EQ(endB.calls.load(), 1);
    EXPECT_EQ(endD.calls.load(), 1);
    a.detachReceiver(&ab);
    b.detachReceiver(&endB);
    c.detachReceiver(&cd);
    d.detachReceiver(&endD);
}

// Sends from several threads on one sender while one receiver re-sends on a
// second sender: every receiver sees each thread's notices in the order sent.
TEST(IgcSender, EachThreadsNoticesArriveInOrder)
{
    constexpr int kThreads = 4;
    constexpr int kSends = 300;
    struct Ordered : IgcReceiver {
        void receive(IgcMessage const& msg) override
        {
            int const v = static_cast<Note const&>(msg).value;
            int const t = v / kSends;
            if (v % kSends != last[t] + 1)
                wrong.fetch_add(1);
            last[t] = v % kSends;
            if (inside.fetch_add(1) != 0)
                overlaps.fetch_add(1);
            if (relay != nullptr)
                relay->send(msg);
            inside.fetch_sub(1);
        }
        int last[kThreads] = {-1, -1, -1, -1};
        IgcSender* relay = nullptr;
        std::atomic<int> inside{0};
        std::atomic<int> wrong{0};
        std::atomic<int> overlaps{0};
    };
    IgcSender first;
    IgcSender second;
    Ordered relay;
    Ordered end;
    relay.relay = &second;
    first.attachReceiver(&relay);
    second.attachReceiver(&end);
    std::vector<std::unique_ptr<Worker>> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.push_back(std::make_unique<Worker>([&, t] {
            for (int i = 0; i < kSends; ++i)
                first.send(Note(t * kSends + i));
        }));
    for (auto& t : threads) {
        ASSERT_TRUE(t->start());
    }
    for (auto& t : threads)
        t->reap();
    for (Ordered const* r : {&relay, &end}) {
        EXPECT_EQ(r->wrong.load(), 0);
        EXPECT_EQ(r->overlaps.load(), 0);
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_EQ(r->last[t], kSends - 1);
        }
    }
    first.detachReceiver(&relay);
    second.detachReceiver(&end);
}

// Counts receipts and checks that deliveries of one sender never overlap.
struct Counter : IgcReceiver {
    void receive(IgcMessage const& msg) override
    {
        auto const& n = static_cast<Note const&>(msg);
        if (inside[n.value].fetch_add(1) != 0)
            overlaps.fetch_add(1);
        got.fetch_add(1);
        inside[n.value].fetch_sub(1);
    }
    static constexpr int kSenders = 3;
    static std::atomic<int> inside[kSenders];
    static std::atomic<int> overlaps;
    std::atomic<long> got{0};
};
std::atomic<int> Counter::inside[Counter::kSenders];
std::atomic<int> Counter::overlaps{0};

// Senders send while other threads attach and detach receivers (some from
// inside deliveries). Permanently attached receivers must get every message.
// Bounded in count and time.
TEST(IgcSender, StressSendAttachDetach)
{
    constexpr int kSenders = Counter::kSenders;
    constexpr int kSends = 1500;
    constexpr int kChurn = 8;
    IgcSender senders[kSenders];
    Counter steady[kSenders];
    Counter churn[kChurn];
    for (int i = 0; i < kSenders; ++i)
        senders[i].attachReceiver(&steady[i]);
    std::atomic<bool> stop{false};
    std::atomic<long> sent[kSenders] = {};
    std::chrono::steady_clock::time_point const giveUp =
        std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<std::unique_ptr<Worker>> threads;
    for (int i = 0; i < kSenders; ++i)
        for (int k = 0; k < 2; ++k)
            threads.push_back(std::make_unique<Worker>([&, i] {
                for (int j = 0; j < kSends && std::chrono::steady_clock::now() < giveUp; ++j) {
                    EXPECT_TRUE(senders[i].send(Note(i)));
                    sent[i].fetch_add(1);
                }
            }));
    for (int t = 0; t < 2; ++t)
        threads.push_back(std::make_unique<Worker>([&, t] {
            unsigned seed = 99u + static_cast<unsigned>(t);
            while (!stop.load()) {
                seed = seed * 1103515245u + 12345u;
                IgcSender& s = senders[(seed >> 8) % kSenders];
                Counter* r = &churn[(seed >> 12) % kChurn];
                if ((seed >> 20) % 2)
                    s.attachReceiver(r);
                else
                    s.detachReceiver(r);
                (void)s.test_includes(r);
            }
        }));
    for (auto& t : threads) {
        ASSERT_TRUE(t->start());
    }
    for (int i = 0; i < kSenders * 2; ++i)
        threads[i]->reap();
    stop = true;
    for (auto& t : threads)
        t->reap();
    EXPECT_EQ(Counter::overlaps.load(), 0);
    for (int i = 0; i < kSenders; ++i) {
        EXPECT_EQ(steady[i].got.load(), sent[i].load());
        EXPECT_TRUE(senders[i].test_includes(&steady[i]));
        for (Counter& r : churn)
            while (senders[i].test_includes(&r))
                senders[i].detachReceiver(&r);
        senders[i].detachReceiver(&steady[i]);
        EXPECT_EQ(senders[i].receiverCount(), 0);
    }
}

}  // namespace

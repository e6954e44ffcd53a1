#include "Igc/IgcFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

struct Item;
struct Item_d {};
struct Other_d {};

// Two link bases: an item may sit on two queues of different kinds at once.
struct Item : IgcFifoNode<Item, Item_d>, IgcFifoNode<Item, Other_d> {
    int id = 0;
    int sender = 0;
    int seq = 0;
};

using Fifo = IgcFifo<Item, Item_d>;
using Link = IgcFifoNode<Item, Item_d>;

// perSender items for each sender, numbered in the order it appends them.
std::vector<Item> SenderItems(int senders, int perSender)
{
    std::vector<Item> items(static_cast<std::size_t>(senders * perSender));
    for (int s = 0; s < senders; ++s)
        for (int i = 0; i < perSender; ++i) {
            Item& it = items[static_cast<std::size_t>(s * perSender + i)];
            it.sender = s;
            it.seq = i;
        }
    return items;
}

TEST(IgcFifo, OnlyTheWalkerIsEmpty)
{
    Fifo q;
    EXPECT_TRUE(q.isEmpty());
    EXPECT_EQ(q.take(), nullptr);
    EXPECT_EQ(q.take(), nullptr);
    EXPECT_TRUE(q.isEmpty());
}

TEST(IgcFifo, TakesInAppendOrderAcrossWalkerTurns)
{
    Fifo q;
    Item items[5];
    for (int i = 0; i < 5; ++i)
        items[i].id = i;
    // Interleave appends and takes so that the walker sits at every place
    // of the list in turn.
    q.append(&items[0]);
    EXPECT_EQ(q.take(), &items[0]);
    EXPECT_EQ(q.take(), nullptr);
    q.append(&items[1]);
    q.append(&items[2]);
    EXPECT_EQ(q.take(), &items[1]);
    q.append(&items[3]);
    q.append(&items[4]);
    EXPECT_EQ(q.take(), &items[2]);
    EXPECT_EQ(q.take(), &items[3]);
    EXPECT_EQ(q.take(), &items[4]);
    EXPECT_EQ(q.take(), nullptr);
    EXPECT_TRUE(q.isEmpty());
}

TEST(IgcFifo, TakingTheWalkerSendsItToTheTailAndYieldsTheNext)
{
    Fifo q;
    Item a, b;
    q.append(&a);  // walker, a
    q.append(&b);  // walker, a, b
    // The walker leads: taking passes it to the tail and returns a.
    EXPECT_EQ(q.take(), &a);
    // Now b, walker: b comes next without a turn of the walker.
    EXPECT_EQ(static_cast<Link&>(b).fifoNext(), q.walker());
    EXPECT_EQ(q.take(), &b);
    EXPECT_EQ(q.take(), nullptr);
}

TEST(IgcFifo, QueuedWhileLinkedOrLast)
{
    Fifo q;
    Item a, b;
    EXPECT_FALSE(q.isQueued(&a));
    q.append(&a);
    EXPECT_TRUE(q.isQueued(&a));  // last: its link is null
    EXPECT_EQ(static_cast<Link&>(a).fifoNext(), nullptr);
    q.append(&b);
    EXPECT_TRUE(q.isQueued(&a));
    EXPECT_TRUE(q.isQueued(&b));
    EXPECT_EQ(q.take(), &a);
    EXPECT_FALSE(q.isQueued(&a));
    EXPECT_TRUE(q.isQueued(&b));
    EXPECT_EQ(q.take(), &b);
    EXPECT_FALSE(q.isQueued(&b));
}

TEST(IgcFifo, AppendAllQueuesInOrderInOneStep)
{
    Fifo q;
    Item a, b, c, d;
    q.appendAll(nullptr, 0);
    EXPECT_TRUE(q.isEmpty());
    q.append(&a);
    Item* const three[] = {&b, &c, &d};
    q.appendAll(three, 3);
    for (Item* x : {&a, &b, &c, &d})
        EXPECT_TRUE(q.isQueued(x));
    EXPECT_EQ(static_cast<Link&>(d).fifoNext(), nullptr);
    for (Item* x : {&a, &b, &c, &d}) {
        EXPECT_EQ(q.take(), x);
        EXPECT_FALSE(q.isQueued(x));
    }
    EXPECT_EQ(q.take(), nullptr);
    EXPECT_TRUE(q.isEmpty());
}

TEST(IgcFifo, OneElementOnTwoKindsOfQueue)
{
    Fifo q1;
    IgcFifo<Item, Other_d> q2;
    Item a, b;
    q1.append(&a);
    q1.append(&b);
    q2.append(&b);
    q2.append(&a);
    EXPECT_EQ(q2.take(), &b);
    EXPECT_EQ(q1.take(), &a);
    EXPECT_EQ(q1.take(), &b);
    EXPECT_EQ(q2.take(), &a);
    EXPECT_EQ(q1.take(), nullptr);
    EXPECT_EQ(q2.take(), nullptr);
}

// Producers append while one consumer takes: nothing is lost or taken twice,
// and each producer's order is kept.
TEST(IgcFifo, ProducersAndConsumerAtOnce)
{
    constexpr int Senders = 6;
    constexpr int PerSender = 20000;
    Fifo q;
    std::vector<Item> items = SenderItems(Senders, PerSender);
    std::atomic<bool> go{false};
    std::vector<std::thread> producers;
    for (int s = 0; s < Senders; ++s)
        producers.emplace_back([&, s] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < PerSender; ++i)
                q.append(&items[static_cast<std::size_t>(s * PerSender + i)]);
        });
    std::vector<int> next(Senders, 0);
    int taken = 0;
    go = true;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (taken < Senders * PerSender) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "taken " << taken;
        Item* it = q.take();
        if (it == nullptr) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(it->seq, next[static_cast<std::size_t>(it->sender)]) << "sender " << it->sender;
        ++next[static_cast<std::size_t>(it->sender)];
        ++taken;
    }
    for (auto& t : producers)
        t.join();
    EXPECT_EQ(q.take(), nullptr);
}

// Whatever a producer appended before a take began is found by takes until
// null, even while other producers are between their two steps in front of
// it; the trying take may stop short there, but never takes out of order.
TEST(IgcFifo, TakeFindsEveryAppendThatReturnedBeforeIt)
{
    constexpr int Senders = 4;
    constexpr int PerSender = 20000;
    Fifo q;
    std::vector<Item> items = SenderItems(Senders, PerSender);
    std::vector<std::atomic<int>> appended(Senders);
    std::atomic<bool> go{false};
    std::vector<std::thread> producers;
    for (int s = 0; s < Senders; ++s)
        producers.emplace_back([&, s] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < PerSender; ++i) {
                q.append(&items[static_cast<std::size_t>(s * PerSender + i)]);
                appended[static_cast<std::size_t>(s)].store(i + 1, std::memory_order_release);
            }
        });
    std::vector<int> next(Senders, 0);
    int taken = 0;
    auto check = [&](Item* it) {
        ASSERT_EQ(it->seq, next[static_cast<std::size_t>(it->sender)]) << "sender " << it->sender;
        ++next[static_cast<std::size_t>(it->sender)];
        ++taken;
    };
    go = true;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int round = 0; taken < Senders * PerSender; ++round) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "taken " << taken;
        if (round % 2 != 0) {
            q.headLock().lock();
            Item* const it = q.L_tryTake();
            q.headLock().unlock();
            if (it != nullptr)
                check(it);
            continue;
        }
        std::vector<int> before(Senders);
        for (int s = 0; s < Senders; ++s)
            before[static_cast<std::size_t>(s)] = appended[static_cast<std::size_t>(s)].load(std::memory_order_acquire);
        while (Item* const it = q.take())
            check(it);
        for (int s = 0; s < Senders; ++s)
            ASSERT_GE(next[static_cast<std::size_t>(s)], before[static_cast<std::size_t>(s)]) << "sender " << s;
    }
    for (auto& t : producers)
        t.join();
    EXPECT_EQ(q.take(), nullptr);
}

}  // namespace

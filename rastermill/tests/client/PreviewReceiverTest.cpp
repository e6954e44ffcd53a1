// The save receiver: one post per save, the notice's failure kept, detached
// from its sender before it goes.

#include "client/PreviewReceiver.h"

#include "IgcWork/IgcWork.h"
#include "IgcWork/IgcWork__.h"
#include "IgcWork/IgcWorkScheduler.h"
#include "ImfFile/ImfMsg_SaveDone.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class OtherMessage : public IgcMessage {};

TEST(PreviewReceiver, PostsOnceOnTheDoneNoticeAndKeepsItsFailure)
{
    IgcSemaphore sem(0);
    IgcSender sender;
    auto* r = new PreviewReceiver(sem);
    sender.attachReceiver(r);

    sender.send(OtherMessage());
    EXPECT_FALSE(r->done());
    EXPECT_EQ(sem.count(), 0u);

    IgcSmartPointer<IgcException> const ex(new IgcEx_Unsupported("disk gone", IGC_WHERE));
    sender.send(ImfMsg_SaveDone(nullptr, ex));
    EXPECT_TRUE(r->done());
    EXPECT_EQ(r->thread_.load(), 1);
    EXPECT_FALSE(r->finished());
    EXPECT_EQ(r->failure().get(), ex.get());
    EXPECT_EQ(sem.count(), 1u);
    // Detached by the notice: a second one reaches nobody.
    EXPECT_FALSE(sender.test_includes(r));
    r->receive(ImfMsg_SaveDone(nullptr, nullptr));
    EXPECT_EQ(sem.count(), 1u);
    EXPECT_EQ(r->failure().get(), ex.get());

    r->wait();
    EXPECT_EQ(sem.count(), 0u);
    delete r;
}

TEST(PreviewReceiver, ASuccessfulNoticeLeavesNoFailure)
{
    // With workers the waiter blocks on the semaphore until another thread
    // delivers the notice.
    IgcWork__::SchedulerSafe().numWorkers(2);
    IgcWork_Grab();
    IgcSemaphore sem(0);
    IgcSender sender;
    PreviewReceiver r(sem);
    sender.attachReceiver(&r);
    std::thread t([&] { sender.send(ImfMsg_SaveDone(nullptr, nullptr)); });
    r.wait();
    t.join();
    EXPECT_TRUE(r.finished());
    EXPECT_FALSE(r.failure());
    EXPECT_EQ(sem.count(), 0u);
    IgcWork_Drop();
}

TEST(PreviewReceiver, DeletedBeforeItsNoticeItDetachesFromTheSenderItWasToldOf)
{
    IgcSemaphore sem(0);
    IgcSender sender;
    {
        PreviewReceiver r(sem);
        sender.attachReceiver(&r);
        r.attachedTo(&sender);
    }
    EXPECT_EQ(sender.receiverCount(), 0);
    EXPECT_FALSE(sender.send(ImfMsg_SaveDone(nullptr, nullptr)));
    EXPECT_EQ(sem.count(), 0u);
}

TEST(PreviewReceiver, TheSharedSemaphoreStartsAtZero) { EXPECT_EQ(rcvrSemaphore.count(), 0u); }

}  // namespace

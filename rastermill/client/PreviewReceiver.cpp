#include "client/PreviewReceiver.h"

#include "IgcWork/IgcWork.h"
#include "ImfFile/ImfMsg_SaveDone.h"

IgcSemaphore rcvrSemaphore(0);

PreviewReceiver::PreviewReceiver(IgcSemaphore& semaphore) : semaphore_(semaphore) { lock_.initNonStatic(); }

PreviewReceiver::~PreviewReceiver()
{
    detach();
    lock_.uninitNonStatic();
}

void PreviewReceiver::receive(IgcMessage const& msg)
{
    auto const* done = dynamic_cast<ImfMsg_SaveDone const*>(&msg);
    if (!done)
        return;
    {
        IgcMutexLocker hold(lock_);
        // One post per save, whatever is delivered after the first notice.
        if (noticed_)
            return;
        noticed_ = true;
        failure_ = done->exception();
        if (!sender_)
            sender_ = msg.sender();
    }
    detach();
    finished_.store(done->succeeded(), std::memory_order_release);
    thread_.store(1, std::memory_order_release);
    // The waiter may delete this receiver as soon as the post is made.
    semaphore_.post();
}

void PreviewReceiver::attachedTo(IgcSender* sender)
{
    IgcMutexLocker hold(lock_);
    sender_ = sender;
}

IgcSmartPointer<IgcException> PreviewReceiver::failure() const
{
    IgcMutexLocker hold(lock_);
    return failure_;
}

void PreviewReceiver::wait()
{
    if (IgcWork::numWorkers() > 0) {
        semaphore_.wait();
        return;
    }
    // Without workers this thread runs the save's work; the notice may still
    // come from an I/O thread once the scheduler is idle.
    while (!done()) {
        IgcWork::Test_StepLoop();
        if (done())
            break;
        if (semaphore_.wait(5))
            return;
    }
    semaphore_.wait();
}

void PreviewReceiver::detach()
{
    IgcSender* sender;
    {
        IgcMutexLocker hold(lock_);
        sender = sender_;
        sender_ = nullptr;
    }
    if (sender)
        sender->detachReceiver(this);
}

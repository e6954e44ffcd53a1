#include "client/PreviewReceiver.h"

#include "IgcWork/IgcWork.h"
#include "ImfFile/ImfMsg_SaveDone.h"
#include "ImfFile/ImfMsg_SaveProgress.h"

#include <atomic>
#include <chrono>
#include <thread>

IgcSemaphore rcvrSemaphore(0);

PreviewReceiver::PreviewReceiver(IgcSemaphore& semaphore) : semaphore_(semaphore) { lock_.initNonStatic(); }

PreviewReceiver::~PreviewReceiver()
{
    detach();
    lock_.uninitNonStatic();
}

namespace {
std::atomic<void (*)(double)> ProgressHook_{nullptr};
}  // namespace

void PreviewReceiver::ProgressHook(void (*hook)(double fractionDone)) noexcept
{
    ProgressHook_.store(hook, std::memory_order_release);
}

void PreviewReceiver::receive(IgcMessage const& msg)
{
    if (auto const* progress = dynamic_cast<ImfMsg_SaveProgress const*>(&msg)) {
        if (void (*const hook)(double) = ProgressHook_.load(std::memory_order_acquire))
            hook(progress->fractionDone());
        return;
    }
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
    bool const workers = IgcWork::numWorkers() > 0;
    for (;;) {
        // Without workers this thread runs the save's work; the notice may
        // still come from an I/O thread once the scheduler is idle.
        if (!workers && !done())
            IgcWork::Test_StepLoop();
        if (!(workers ? semaphore_.wait() : semaphore_.wait(5)))
            continue;
        if (done())
            return;
        // Every save posts the one semaphore: a post taken before this
        // save's notice is another save's, and goes back for its waiter.
        semaphore_.post();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void PreviewReceiver::detach()
{
    IgcSender* sender;
    {
        IgcMutexLocker hold(lock_);
        sender = sender_;
        sender_ = nullptr;
    }
    // Before deletion a progress call of another thread may be under way;
    // inside its own delivery the wait returns at once.
    if (sender)
        sender->detachAndAwait(this);
}

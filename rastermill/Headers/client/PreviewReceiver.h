#pragma once
// The receiver a save hands to the image-file layer, and the wait that blocks
// the host's thread until the save's done notice came.
//
// Every save attaches its own receiver, with worker threads or without; the
// receiver keeps what the notice carried, so one save's failure is never seen
// by another, and posts the shared semaphore exactly once.

#include "Igc/IgcException.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcRefCount.h"
#include "Igc/IgcSemaphore.h"
#include "Igc/IgcSender.h"

#include <atomic>

// The one semaphore every save waits on; exported as data with C linkage.
extern "C" __attribute__((visibility("default"))) IgcSemaphore rcvrSemaphore;

class PreviewReceiver : public IgcReceiver {
public:
    explicit PreviewReceiver(IgcSemaphore& semaphore);
    // Detaches from the sender it is still attached to, if any.
    ~PreviewReceiver() override;
    PreviewReceiver(PreviewReceiver const&) = delete;
    PreviewReceiver& operator=(PreviewReceiver const&) = delete;

    // On the save's done notice: keeps its failure, detaches from the sender
    // and posts the semaphore; a second notice changes nothing.
    void receive(IgcMessage const& msg) override;

    // The save layer tells the receiver where it was attached, so that a
    // save abandoned before its notice still detaches it before deletion.
    void attachedTo(IgcSender* sender);

    bool done() const noexcept { return thread_.load(std::memory_order_acquire) != 0; }
    bool finished() const noexcept { return finished_.load(std::memory_order_acquire); }
    // The failure the notice carried; none after success or before the notice.
    IgcSmartPointer<IgcException> failure() const;

    // Blocks until the notice came: on the semaphore with worker threads;
    // without, the calling thread steps the scheduler meanwhile. Consumes one
    // post once this save's notice came; a post taken earlier is put back.
    void wait();

    // Called with ImfMsg_SaveProgress::fractionDone at every progress notice
    // any receiver gets; null: none.
    static void ProgressHook(void (*hook)(double fractionDone)) noexcept;

    // 0 until the done notice arrived, then 1.
    std::atomic<int> thread_{0};
    IgcSemaphore& semaphore_;
    // True with thread_ when the notice reported no failure.
    std::atomic<bool> finished_{false};

private:
    void detach();

    mutable IgcMutex_Static__ lock_;
    IgcSmartPointer<IgcException> failure_;
    IgcSender* sender_ = nullptr;
    bool noticed_ = false;  // lock_
};

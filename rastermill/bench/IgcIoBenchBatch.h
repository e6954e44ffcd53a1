#pragma once
// A batch of file requests that benchmarks wait on: counted down as the file
// layer drops each request, failed when any did not complete successfully.

#include "IgcIo/IgcIoRequest.h"

#include <atomic>

class Batch : public IgcIoReceiver {
public:
    void notifyDone_(IgcIoRequest* request) override
    {
        if (request->state() != IgcIoRequest::CompletedSuccess)
            failed.store(true, std::memory_order_relaxed);
    }
    void ioReceiverGrab_() override {}
    void ioReceiverDrop_() override
    {
        if (left.fetch_sub(1, std::memory_order_acq_rel) == 1)
            left.notify_all();
    }
    void wait()
    {
        for (int l; (l = left.load(std::memory_order_acquire)) != 0;)
            left.wait(l, std::memory_order_acquire);
    }
    std::atomic<int> left{0};
    std::atomic<bool> failed{false};
};

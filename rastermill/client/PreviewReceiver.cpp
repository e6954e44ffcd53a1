#include "client/PreviewReceiver.h"

IgcSemaphore rcvrSemaphore(0);

PreviewReceiver::PreviewReceiver(IgcSemaphore& semaphore) : semaphore_(semaphore) {}

PreviewReceiver::~PreviewReceiver() { detach(); }

void PreviewReceiver::receive(IgcMessage const&) {}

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

void PreviewReceiver::wait() { throw new IgcEx_Unsupported("PreviewReceiver::wait not built yet", IGC_WHERE); }

void PreviewReceiver::detach() {}

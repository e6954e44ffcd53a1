#include "IgcIo/IgcIoDevice.h"

IgcIoDevice::~IgcIoDevice()
{
    // Requests outlive their device only as zombies' soft holders; none may
    // keep a link into a list that is about to go.
    IgcLocker<IgcMutex_Static__> hold(deviceLock_);
    while (IgcIoRequest* r = issuedIoReqDq_.removeHead())
        (void)r;
}

void IgcIoDevice::drop(IgcIoRequest*) {}

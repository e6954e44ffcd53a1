#include "IgcWork/IgcWorkException.h"

#include <new>

IgcWorkException::~IgcWorkException()
{
    {
        IgcMutexLocker hold(seenLock_);
        while (IgcWorkExNode__* n = seenBy_.removeHead())
            delete n;
    }
    seenLock_.uninitNonStatic();
}

bool IgcWorkException::alreadySeenBy(int id)
{
    IgcMutexLocker hold(seenLock_);
    for (auto it = seenBy_.begin(); !it.isEnd(); ++it)
        if (it->id == id)
            return true;
    // Without memory for the entry the failure is forwarded once more.
    auto* n = new (std::nothrow) IgcWorkExNode__(id);
    if (n != nullptr)
        seenBy_.addHead(n);
    return false;
}

IgcWorkException* IgcWorkException::Create(IgcWork::FailType type, IgcException* nested)
{
    IgcWhere const* const nowhere = IgcWhere::StaticNowhere();
    switch (type) {
    case IgcWork::FailRun:
        return new IgcWorkEx_RunFailed(nowhere, nested);
    case IgcWork::FailPurge:
        return new IgcWorkEx_PurgeFailed(nowhere, nested);
    case IgcWork::FailCleanup:
        return new IgcWorkEx_CleanupFailed(nowhere, nested);
    case IgcWork::FailNotifyDone:
        return new IgcWorkEx_NotifyDoneFailed(nowhere, nested);
    case IgcWork::FailDeliverResult:
        return new IgcWorkEx_DeliverResultFailed(nowhere, nested);
    case IgcWork::FailKillStub:
        return new IgcWorkEx_KillStubFailed(nowhere, nested);
    case IgcWork::FailAttach:
        break;
    }
    return new IgcWorkEx_AttachFailed(nowhere, nested, type);
}

IgcWorkEx_WorkerRestarted::IgcWorkEx_WorkerRestarted(IgcWhere const* where) : IgcEx_LogicError(where)
{
    format_("Worker thread restarted");
}

IgcWorkEx_WorkerLateReturn::IgcWorkEx_WorkerLateReturn(IgcWhere const* where) : IgcEx_LogicError(where)
{
    format_("Worker thread returned late");
}

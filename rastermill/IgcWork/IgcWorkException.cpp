#include "IgcWork/IgcWorkException.h"

IgcWorkException* IgcWorkException::Create(IgcWork::FailType type, IgcException* cause)
{
    IgcWhere const* const nowhere = IgcWhere::StaticNowhere();
    switch (type) {
    case IgcWork::FailAttach:
        return new IgcWorkEx_AttachFailed(IgcWhere::CreateRaw("IgcWorkNode", 264), cause);
    case IgcWork::FailRun:
        return new IgcWorkEx_RunFailed(nowhere, cause);
    case IgcWork::FailPurge:
        return new IgcWorkEx_PurgeFailed(nowhere, cause);
    case IgcWork::FailCleanup:
        return new IgcWorkEx_CleanupFailed(nowhere, cause);
    case IgcWork::FailNotifyDone:
        return new IgcWorkEx_NotifyDoneFailed(nowhere, cause);
    case IgcWork::FailDeliverResult:
        return new IgcWorkEx_DeliverResultFailed(nowhere, cause);
    case IgcWork::FailKillStub:
        break;
    }
    return new IgcWorkEx_KillStubFailed(nowhere, cause);
}

IgcWorkEx_WorkerRestarted::IgcWorkEx_WorkerRestarted(IgcWhere const* where) : IgcEx_LogicError(where)
{
    format_("Worker thread restarted");
}

IgcWorkEx_WorkerLateReturn::IgcWorkEx_WorkerLateReturn(IgcWhere const* where) : IgcEx_LogicError(where)
{
    format_("Worker thread returned late");
}

#pragma once
// A failure of a work step, on its way down the graph; the kind says which
// step failed. Only the work object that caught it creates one.

#include "Igc/IgcException.h"
#include "IgcWork/IgcWork.h"

class IgcWorkException : public IgcException {
public:
    IgcWork::FailType failType() const noexcept { return failType_; }
    char const* what() override { return "Work graph failure."; }
    using IgcException::what;

    // A new floating exception of the kind for the step, with the failure as
    // its cause and the empty location (the cause carries the real one).
    static IgcWorkException* Create(IgcWork::FailType type, IgcException* cause);

protected:
    IgcWorkException(IgcWork::FailType type, IgcWhere const* where, IgcException* cause)
        : IgcException(where, cause), failType_(type) {}

private:
    IgcWork::FailType failType_;
};

#define IGCWORK_FAILURE_KIND(Name, Type)                                              \
    class Name : public IgcWorkException {                                             \
    public:                                                                            \
        Name(IgcWhere const* where, IgcException* cause) : IgcWorkException(Type, where, cause) {} \
    };
IGCWORK_FAILURE_KIND(IgcWorkEx_AttachFailed, IgcWork::FailAttach)
IGCWORK_FAILURE_KIND(IgcWorkEx_RunFailed, IgcWork::FailRun)
IGCWORK_FAILURE_KIND(IgcWorkEx_PurgeFailed, IgcWork::FailPurge)
IGCWORK_FAILURE_KIND(IgcWorkEx_CleanupFailed, IgcWork::FailCleanup)
IGCWORK_FAILURE_KIND(IgcWorkEx_NotifyDoneFailed, IgcWork::FailNotifyDone)
IGCWORK_FAILURE_KIND(IgcWorkEx_DeliverResultFailed, IgcWork::FailDeliverResult)
IGCWORK_FAILURE_KIND(IgcWorkEx_KillStubFailed, IgcWork::FailKillStub)
#undef IGCWORK_FAILURE_KIND

// The scheduler's two warnings.
class IgcWorkEx_WorkerRestarted : public IgcEx_LogicError {
public:
    explicit IgcWorkEx_WorkerRestarted(IgcWhere const* where);
};
class IgcWorkEx_WorkerLateReturn : public IgcEx_LogicError {
public:
    explicit IgcWorkEx_WorkerLateReturn(IgcWhere const* where);
};

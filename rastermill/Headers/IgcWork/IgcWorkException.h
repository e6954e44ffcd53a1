#pragma once
// A failure of a work step, on its way down the graph; the kind says which
// step failed. One exception object travels every path below the failed
// node; seenBy remembers the nodes that forwarded it, so each forwards it
// once even when it is reached along several paths.

#include "Igc/IgcDq.h"
#include "Igc/IgcException.h"
#include "Igc/IgcMutex.h"
#include "IgcWork/IgcWork.h"

struct IgcWorkExNode___d {};
struct IgcWorkExNode___d_cmp;
class IgcWorkExNode__;
struct IgcWorkExNode___d_cmp {
    int operator()(IgcDqNode<IgcWorkExNode__, IgcWorkExNode___d_cmp, IgcWorkExNode___d> const&,
                   IgcDqNode<IgcWorkExNode__, IgcWorkExNode___d_cmp, IgcWorkExNode___d> const&) const
    {
        return 0;
    }
};

// One identity in an exception's seenBy list.
class IgcWorkExNode__ : public IgcDqNode<IgcWorkExNode__, IgcWorkExNode___d_cmp, IgcWorkExNode___d> {
public:
    explicit IgcWorkExNode__(int id) noexcept : id(id) {}
    int id;
};

class IgcWorkException : public IgcException {
public:
    IgcWorkException(IgcWork::FailType type, IgcWhere const* where, IgcException* nested)
        : IgcException(where, nested), failType_(type)
    {
        seenLock_.initNonStatic();  // heap memory: set up here, not at load
    }
    ~IgcWorkException() override;

    IgcWork::FailType failType() const noexcept { return failType_; }
    char const* what() override { return "Work graph failure."; }
    using IgcException::what;

    // True when `id` has handled this exception before; otherwise records it.
    bool alreadySeenBy(int id);

    // A new floating exception of the kind for the step, with the failure as
    // its cause and the empty location (the cause carries the real one). A
    // type outside the known steps gives an attach failure carrying it.
    static IgcWorkException* Create(IgcWork::FailType type, IgcException* nested);

private:
    IgcWork::FailType failType_;
    IgcMutex_Static__ seenLock_;  // plain; many workers handle one exception at once
    IgcDq<IgcWorkExNode__, IgcWorkExNode___d_cmp, IgcWorkExNode___d> seenBy_;
};

#define IGCWORK_FAILURE_KIND(Name, Type)                                                          \
    class Name : public IgcWorkException {                                                         \
    public:                                                                                        \
        Name(IgcWhere const* where, IgcException* nested) : IgcWorkException(Type, where, nested) {} \
    };
IGCWORK_FAILURE_KIND(IgcWorkEx_RunFailed, IgcWork::FailRun)
IGCWORK_FAILURE_KIND(IgcWorkEx_PurgeFailed, IgcWork::FailPurge)
IGCWORK_FAILURE_KIND(IgcWorkEx_CleanupFailed, IgcWork::FailCleanup)
IGCWORK_FAILURE_KIND(IgcWorkEx_NotifyDoneFailed, IgcWork::FailNotifyDone)
IGCWORK_FAILURE_KIND(IgcWorkEx_DeliverResultFailed, IgcWork::FailDeliverResult)
IGCWORK_FAILURE_KIND(IgcWorkEx_KillStubFailed, IgcWork::FailKillStub)
#undef IGCWORK_FAILURE_KIND

class IgcWorkEx_AttachFailed : public IgcWorkException {
public:
    IgcWorkEx_AttachFailed(IgcWhere const* where, IgcException* nested,
                           IgcWork::FailType type = IgcWork::FailAttach)
        : IgcWorkException(type, where, nested) {}
};

// The scheduler's two warnings.
class IgcWorkEx_WorkerRestarted : public IgcEx_LogicError {
public:
    explicit IgcWorkEx_WorkerRestarted(IgcWhere const* where);
};
class IgcWorkEx_WorkerLateReturn : public IgcEx_LogicError {
public:
    explicit IgcWorkEx_WorkerLateReturn(IgcWhere const* where);
};

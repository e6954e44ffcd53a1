#pragma once
// Work messages: each carries one change of a work object's graph state to
// that object's own handler. An object keeps its messages in a private queue
// and sits on the scheduler's message queue at most once, so its handlers run
// one at a time, in posting order. Messages come from their own pool.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcRefCount.h"
#include "IgcMath/IgcPri.h"
#include "IgcWork/IgcWorkException.h"

#include <cstddef>

class IgcWork__;
class IgcWorkNode;

// What a finished node hands to its consumers; the graph nodes give it a body.
class IgcWorkResultHolder : public IgcRefCount {
public:
    ~IgcWorkResultHolder() override = default;
};

class IgcWorkMsg_types_ {
public:
    enum Status : int { NoMsg = 0, NoRun = 1, DidRun = 2 };
};

class IgcWorkMsg : public IgcWorkMsg_types_ {
public:
    IgcWorkMsg() noexcept = default;
    IgcWorkMsg(IgcWorkMsg const&) = delete;
    IgcWorkMsg& operator=(IgcWorkMsg const&) = delete;
    virtual ~IgcWorkMsg() = default;

    // Calls the object's handler; 1, or 2 for TryRun.
    virtual int process(IgcWork__& w) = 0;
    virtual char const* name() const noexcept = 0;
    virtual int flag() const noexcept = 0;

    // The next message of the same object; null at the end.
    IgcWorkMsg* link_ = nullptr;

    // Every kind fits one block of the largest kind's size.
    static std::size_t MaxMessageSize() noexcept;
    static IgcAllocPool_Static PoolAllocator_;
    static void* operator new(std::size_t size);
    static void operator delete(void* block) noexcept;
};

#define IGCWORKMSG_KIND_HEAD(Kind, Name, Flag)                                  \
    char const* name() const noexcept override { return Name; }                 \
    int flag() const noexcept override { return Flag; }                          \
    int process(IgcWork__& w) override;

class IgcWorkMsg_Attach : public IgcWorkMsg {
public:
    IgcWorkMsg_Attach(IgcWorkNode* consumer, IgcPri bump, int generation) noexcept
        : consumer_(consumer), bump_(bump), generation_(generation) {}
    IGCWORKMSG_KIND_HEAD(Attach, "Attach", 1)
    IgcWorkNode* consumer_;
    IgcPri bump_;
    int generation_;
};

class IgcWorkMsg_CatchException : public IgcWorkMsg {
public:
    explicit IgcWorkMsg_CatchException(IgcWorkException* e) noexcept : exception_(e) {}
    IGCWORKMSG_KIND_HEAD(CatchException, "CatchException", 2)
    IgcSmartPointer<IgcWorkException> exception_;
};

class IgcWorkMsg_DeliverResult : public IgcWorkMsg {
public:
    explicit IgcWorkMsg_DeliverResult(IgcWorkResultHolder const* h) noexcept : holder_(h) {}
    IGCWORKMSG_KIND_HEAD(DeliverResult, "DeliverResult", 4)
    IgcSmartPointerConst<IgcWorkResultHolder> holder_;
};

class IgcWorkMsg_Destroy : public IgcWorkMsg {
public:
    IGCWORKMSG_KIND_HEAD(Destroy, "Destroy", 8)
};

class IgcWorkMsg_Detach : public IgcWorkMsg {
public:
    explicit IgcWorkMsg_Detach(IgcWorkNode* consumer) noexcept : consumer_(consumer) {}
    IGCWORKMSG_KIND_HEAD(Detach, "Detach", 16)
    IgcWorkNode* consumer_;
};

class IgcWorkMsg_DropSuppliers : public IgcWorkMsg {
public:
    IGCWORKMSG_KIND_HEAD(DropSuppliers, "DropSuppliers", 32)
};

class IgcWorkMsg_Finalize : public IgcWorkMsg {
public:
    IGCWORKMSG_KIND_HEAD(Finalize, "Finalize", 64)
};

class IgcWorkMsg_Purge : public IgcWorkMsg {
public:
    IGCWORKMSG_KIND_HEAD(Purge, "Purge", 128)
};

class IgcWorkMsg_RunCompleted : public IgcWorkMsg {
public:
    IGCWORKMSG_KIND_HEAD(RunCompleted, "RunCompleted", 256)
};

class IgcWorkMsg_SupplyIsDone : public IgcWorkMsg {
public:
    explicit IgcWorkMsg_SupplyIsDone(int generation) noexcept : generation_(generation) {}
    IGCWORKMSG_KIND_HEAD(SupplyIsDone, "SupplyIsDone", 512)
    int generation_;
};

class IgcWorkMsg_SupplyIsNotDone : public IgcWorkMsg {
public:
    explicit IgcWorkMsg_SupplyIsNotDone(int generation) noexcept : generation_(generation) {}
    IGCWORKMSG_KIND_HEAD(SupplyIsNotDone, "SupplyIsNotDone", 1024)
    int generation_;
};

class IgcWorkMsg_SupplyStolen : public IgcWorkMsg {
public:
    explicit IgcWorkMsg_SupplyStolen(IgcWorkNode* thief) noexcept : thief_(thief) {}
    IGCWORKMSG_KIND_HEAD(SupplyStolen, "SupplyStolen", 2048)
    IgcWorkNode* thief_;
};

class IgcWorkMsg_TryRun : public IgcWorkMsg {
public:
    IGCWORKMSG_KIND_HEAD(TryRun, "TryRun", 4096)
};

#undef IGCWORKMSG_KIND_HEAD

#pragma once
// The process-wide failure and warning queues: exceptions that have no caller
// to be thrown to are posted here and kept, in arrival order, until someone
// polls, flushes or dumps them.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDq.h"
#include "Igc/IgcDumpable.h"
#include "Igc/IgcException.h"
#include "Igc/IgcMutex.h"

#include <cstddef>
#include <iosfwd>

class IgcExHanger_;
struct IgcExHanger__d {};
struct IgcExHanger__d_cmp {
    int operator()(IgcDqNode<IgcExHanger_, IgcExHanger__d_cmp, IgcExHanger__d> const&,
                   IgcDqNode<IgcExHanger_, IgcExHanger__d_cmp, IgcExHanger__d> const&) const
    {
        return 0;
    }
};

// One queue entry: the links and a counted reference to the exception.
class IgcExHanger_ : public IgcDqNode<IgcExHanger_, IgcExHanger__d_cmp, IgcExHanger__d> {
public:
    explicit IgcExHanger_(IgcException* e) noexcept : ex_(e) {}
    ~IgcExHanger_() override { remove(); }

    IgcSmartPointerConst<IgcException> const& exception() const noexcept { return ex_; }

    // From the heap, like IgcWhere: a pool of its own would register and take
    // a pool number.
    static void* operator new(std::size_t size) { return IgcAllocPoolCDT::Alloc(size); }
    static void operator delete(void* p) noexcept { IgcAllocPoolCDT::Free(p); }

private:
    IgcSmartPointerConst<IgcException> ex_;
};

class IgcExHanger_Queue : public IgcDq<IgcExHanger_, IgcExHanger__d_cmp, IgcExHanger__d> {
public:
    // Guards both queues; nestable, so a dump that posts on the same thread
    // (a message built while dumping) does not block itself.
    static constinit IgcMutexNestable_Static Mut_;

    void post(IgcException* e);
    IgcSmartPointerConst<IgcException> poll();
    IgcSmartPointerConst<IgcException> peek();
    bool isEmpty();
    void flush();
    // Writes and removes every entry.
    void dump(std::ostream& os, IgcDumpPrefix prefix);
};

IgcExHanger_Queue& QF__();
IgcExHanger_Queue& QW__();

// Whether thread bodies and the scheduler's worker loop run inside a
// catch-all that posts what escapes to the failure queue (default true).
void IgcCatchIsEnabled(bool on);
bool IgcCatchIsEnabled();

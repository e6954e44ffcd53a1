/*
 * Keeps two process-wide queues of posted exceptions, one for errors and one for warnings, each
 * made at its first use. The static IgcException functions pick the queue and forward to it;
 * entries leave in the order they were posted. One mutex, Mut_, serves both queues.
 */
#include "Igc/IgcExHanger.h"

#include <cstdlib>
#include <memory>
#include <ostream>

// Nestable because a thread can come back here while it holds the lock: text made during a dump
// may itself post, as IgcSysErrno::str() does for an unknown number.
constinit IgcMutexNestable_Static IgcExHanger_Queue::Mut_;

namespace {
std::atomic<bool> IgcCatchIsEnabled_{true};

constinit IgcOnceLock_Static OnceQF_;
constinit IgcOnceLock_Static OnceQW_;
// Null until the matching once-lock has run, so other code goes through QF__() or QW__().
IgcExHanger_Queue* TheQF_ = nullptr;
IgcExHanger_Queue* TheQW_ = nullptr;

// Detached threads may still post during exit: the handlers flush the queues
// but keep their roots.
void FlushQF_()
{
    TheQF_->flush();
}
void FlushQW_()
{
    TheQW_->flush();
}
}  // namespace

void IgcCatchIsEnabled(bool on)
{
    IgcCatchIsEnabled_.store(on, std::memory_order_relaxed);
}

bool IgcCatchIsEnabled()
{
    return IgcCatchIsEnabled_.load(std::memory_order_relaxed);
}

static void CreateIgcExHanger_QueueQF____()
{
    TheQF_ = new IgcExHanger_Queue;
    // Registered only after the queue exists, so the exit handler never meets a null pointer.
    std::atexit(FlushQF_);
}

static void CreateIgcExHanger_QueueQW____()
{
    TheQW_ = new IgcExHanger_Queue;
    std::atexit(FlushQW_);
}

IgcExHanger_Queue& QF__()
{
    OnceQF_.run(CreateIgcExHanger_QueueQF____);
    return *TheQF_;
}

IgcExHanger_Queue& QW__()
{
    OnceQW_.run(CreateIgcExHanger_QueueQW____);
    return *TheQW_;
}

void IgcExHanger_Queue::post(IgcException* e)
{
    IgcLocker<IgcMutex_Static__> hold(Mut_);
    addTail(new IgcExHanger_(e));
}

IgcSmartPointerConst<IgcException> IgcExHanger_Queue::poll()
{
    IgcLocker<IgcMutex_Static__> hold(Mut_);
    IgcExHanger_* head = first();
    if (!head)
        return nullptr;
    // The smart pointer is copied out first; it keeps the exception alive when the hanger is
    // deleted on the next line.
    IgcSmartPointerConst<IgcException> e = head->exception();
    delete head;
    return e;
}

// The entry stays queued, and the returned pointer keeps the exception valid even if another
// thread polls it meanwhile. Null means the queue was empty.
IgcSmartPointerConst<IgcException> IgcExHanger_Queue::peek()
{
    IgcLocker<IgcMutex_Static__> hold(Mut_);
    IgcExHanger_* head = first();
    return head ? head->exception() : nullptr;
}

bool IgcExHanger_Queue::isEmpty()
{
    IgcLocker<IgcMutex_Static__> hold(Mut_);
    // The qualified name is needed: a plain isEmpty() would call this method again without end.
    return IgcDq::isEmpty();
}

void IgcExHanger_Queue::flush()
{
    IgcLocker<IgcMutex_Static__> hold(Mut_);
    // Relies on a hanger leaving the queue when it is deleted; otherwise first() would return it
    // again.
    while (IgcExHanger_* head = first())
        delete head;
}

// Dumping drains the queue: each entry is taken off before it is written, so a second dump shows
// only what was posted since.
void IgcExHanger_Queue::dump(std::ostream& os, IgcDumpPrefix prefix)
{
    IgcLocker<IgcMutex_Static__> hold(Mut_);
    for (int i = 0;; ++i) {
        // Owned from here on, so that a failure while writing cannot leak it.
        std::unique_ptr<IgcExHanger_> head(removeHead());
        if (!head)
            break;
        os << prefix << "Global Exception " << i << '\n';
        head->exception()->dump(os, 1, prefix);
    }
}

void IgcException::Post(IgcException* e) { QF__().post(e); }
void IgcException::PostWarning(IgcException* e) { QW__().post(e); }
IgcSmartPointerConst<IgcException> IgcException::Poll() { return QF__().poll(); }
IgcSmartPointerConst<IgcException> IgcException::PollWarnings() { return QW__().poll(); }
IgcSmartPointerConst<IgcException> IgcException::Peek() { return QF__().peek(); }
IgcSmartPointerConst<IgcException> IgcException::PeekWarnings() { return QW__().peek(); }
bool IgcException::QueueIsEmpty() { return QF__().isEmpty(); }
bool IgcException::WarningQueueIsEmpty() { return QW__().isEmpty(); }
void IgcException::Flush() { QF__().flush(); }
void IgcException::FlushWarnings() { QW__().flush(); }
void IgcException::Dump(std::ostream& os) { QF__().dump(os, IgcDumpPrefix("Ex Queue", 0)); }
void IgcException::Dump(std::ostream& os, IgcDumpPrefix prefix) { QF__().dump(os, prefix); }
void IgcException::DumpWarnings(std::ostream& os) { QW__().dump(os, IgcDumpPrefix("Ex Warning Queue", 0)); }
void IgcException::DumpWarnings(std::ostream& os, IgcDumpPrefix prefix) { QW__().dump(os, prefix); }

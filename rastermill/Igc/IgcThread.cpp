#include "Igc/IgcThread.h"

#include "Igc/IgcException.h"
#include "Igc/IgcExHanger.h"

#include <cxxabi.h>
#include <sched.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

pthread_t IgcThread__::MainThrd_ = 0;

namespace {
// The engine's main thread is the one that loads the library.
__attribute__((constructor(101))) void RecordMainThread_()
{
    IgcThread__::SetMainThread();
}

struct ThreadStateSlot_ {
    IgcOnceLock_Static guard;
    pthread_key_t key = 0;
};
constinit ThreadStateSlot_ ThreadState_;

std::atomic<int32_t> AffinityInit_{0};
}  // namespace

// ---- Per-thread record ------------------------------------------------------

namespace {
// Engine threads free their record and clear the slot as their body ends; the
// destructor frees the records of other threads (the host's) when they exit,
// so a thread pool outside the engine does not leak one record per thread.
void FreeThreadState_(void* state)
{
    std::free(state);
}
}  // namespace

pthread_key_t IgcThreadState_::Key()
{
    ThreadState_.guard.run([] {
        if (pthread_key_create(&ThreadState_.key, FreeThreadState_) != 0)
            IgcHurl__(IgcWhere::CreateRaw("IgcTls", 210));
    });
    return ThreadState_.key;
}

IgcThreadState_* IgcThreadState_::Peek() noexcept
{
    if (!ThreadState_.guard.isDone())
        return nullptr;
    return static_cast<IgcThreadState_*>(pthread_getspecific(ThreadState_.key));
}

IgcThreadState_* IgcThreadState_::Get()
{
    pthread_key_t const key = Key();
    auto* state = static_cast<IgcThreadState_*>(pthread_getspecific(key));
    if (state)
        return state;
    state = static_cast<IgcThreadState_*>(std::malloc(sizeof(IgcThreadState_)));
    if (!state)
        throw static_cast<IgcException*>(new IgcEx_Alloc(IgcWhere::StaticNowhere()));
    state->preferredHeap = 0;
    int32_t const affinity = IgcIntMt::Inc<int32_t>(AffinityInit_) - 1;
    for (int32_t& a : state->affinity)
        a = affinity;
    std::memset(state->reserved, 0, sizeof state->reserved);
    if (pthread_setspecific(key, state) != 0) {
        std::free(state);
        IgcHurl__(IgcWhere::CreateRaw("IgcTls", 231));
    }
    return state;
}

void IgcThread__::ReleaseThreadState_() noexcept
{
    pthread_key_t const key = IgcThreadState_::Key();
    void* state = pthread_getspecific(key);
    if (!state)
        return;
    std::free(state);
    if (pthread_setspecific(key, nullptr) != 0)
        IgcHurl__(IgcWhere::CreateRaw("IgcTls", 231));
}

// ---- Thread objects ---------------------------------------------------------

IgcThread__::~IgcThread__()
{
    if (handle() != 0)
        IgcHurl__(IgcWhere::CreateRaw("IgcThread", 67));
}

void IgcThread__::SetMainThread() noexcept
{
    MainThrd_ = pthread_self();
}

bool IgcThread__::IAmMainThread() noexcept
{
    return pthread_equal(MainThrd_, pthread_self()) != 0;
}

void IgcThread__::Yield() noexcept
{
    sched_yield();
}

void IgcThread__::exit_(intptr_t value)
{
    exitValue_ = value;
    pthread_exit(reinterpret_cast<void*>(value));
}

void IgcThread__::exit_()
{
    pthread_exit(nullptr);
}

void* CBinding_thread(void* arg)
{
    auto* self = static_cast<IgcThread*>(arg);
    self->init_();
    self->exit_(self->startProtected_());
}

void* CBinding_threadDetached(void* arg)
{
    auto* self = static_cast<IgcThreadDetached*>(arg);
    // The creator never touches a detached object after creating its thread,
    // so the thread records its own handle.
    self->handle_.store(pthread_self(), std::memory_order_release);
    self->init_();
    self->startProtected_();
    self->close_();
    delete self;
    pthread_exit(nullptr);
}

bool IgcThread__::startCommon(bool detached, int scope)
{
    if (handle() != 0)
        IgcHurl__(IgcWhere::CreateRaw("IgcThread", 369));
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (detached)
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (scope == 1)
        pthread_attr_setscope(&attr, PTHREAD_SCOPE_SYSTEM);
    pthread_t thread = 0;
    int const err = pthread_create(&thread, &attr, detached ? CBinding_threadDetached : CBinding_thread, this);
    pthread_attr_destroy(&attr);
    if (err != 0) {
        // Reported, and the object stays unattached so it can be destroyed
        // or started again.
        IgcException::Post(new IgcEx_System(IgcSysErrno(err), IGC_WHERE));
        return false;
    }
    if (!detached)
        handle_.store(thread, std::memory_order_release);
    return true;
}

bool IgcThread::start()
{
    return startCommon(false, 1);
}

bool IgcThreadDetached::start()
{
    return startCommon(true, 1);
}

intptr_t IgcThread::reap()
{
    pthread_t const thread = handle();
    if (thread != 0) {
        pthread_join(thread, nullptr);
        handle_.store(0, std::memory_order_release);
    }
    return exitValue_;
}

namespace {
// Runs a body under the catch-all when catching is enabled; what escapes is
// posted to the failure queue. Forced unwinding (thread exit) passes through.
// The unwinder binds that handler's reference to no object, which the
// null-reference check would stop, so the undefined-behaviour checks are off
// in this wrapper (the body keeps its own).
template <class Body>
__attribute__((no_sanitize("undefined"))) intptr_t RunProtected_(Body&& body, int unknownLine)
{
    intptr_t result = -666;
    if (!IgcCatchIsEnabled())
        return body();
    try {
        result = body();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (IgcException* e) {
        IgcException::Post(e);
    } catch (...) {
        IgcException::Post(new IgcEx_Unknown(IgcWhere::CreateRaw("IgcThread", unknownLine)));
    }
    return result;
}
}  // namespace

// Frees the per-thread record as the body is left, also when the body ends
// the thread itself through exit_ (forced unwinding skips what follows it).
struct IgcThread__::ThreadStateRelease_ {
    ThreadStateRelease_() = default;
    ThreadStateRelease_(ThreadStateRelease_ const&) = delete;
    ThreadStateRelease_& operator=(ThreadStateRelease_ const&) = delete;
    ~ThreadStateRelease_() { ReleaseThreadState_(); }
};

intptr_t IgcThread::startProtected_()
{
    ThreadStateRelease_ release;
    return RunProtected_([this] { return start_(); }, 89);
}

void IgcThreadDetached::startProtected_()
{
    ThreadStateRelease_ release;
    RunProtected_([this] { return start_(); }, 114);
}

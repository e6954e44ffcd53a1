#include "Igc/IgcSemaphore.h"

#include "Igc/IgcBlocking.h"

#include <cerrno>
#include <ctime>

// The thread sanitizer has no interceptor of the monotonic wait: it is told
// of the take as of one by sem_wait (a post is a release on the semaphore).
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
#define IGC_SEM_TOOK_(s) __tsan_acquire(s)
#else
#define IGC_SEM_TOOK_(s) ((void)(s))
#endif

namespace {
// Deadlines are taken on the monotonic clock with nanosecond resolution:
// wall-clock seconds would end waits up to a second early and follow clock
// changes.
timespec DeadlineAfter_(unsigned int ms) noexcept
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += static_cast<time_t>(ms / 1000);
    t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
    return t;
}
}  // namespace

IgcSemaphore::IgcSemaphore(unsigned int count)
{
    sem_init(&sem_, 0, count);
}

IgcSemaphore::~IgcSemaphore()
{
    sem_destroy(&sem_);
}

bool IgcSemaphore::wait(unsigned int ms)
{
    if (sem_trywait(&sem_) == 0)
        return true;
    IgcBlockingSettle();
    timespec const deadline = DeadlineAfter_(ms);
    for (;;) {
        if (sem_clockwait(&sem_, CLOCK_MONOTONIC, &deadline) == 0) {
            IGC_SEM_TOOK_(&sem_);
            return true;
        }
        int const e = errno;
        if (e == EINTR)
            continue;
        if (e != ETIMEDOUT)
            IgcException::Post(new IgcEx_SemaphoreWaitFailed(
                IgcWhere::CreateRaw("IgcSemaphore", 100),
                new IgcEx_System(IgcSysErrno::SysErrno(), IgcWhere::CreateRaw("IgcSemaphore", 101))));
        return false;
    }
}

bool IgcSemaphore::wait()
{
    while (!wait(600000)) {
    }
    return true;
}

void IgcSemaphore::post()
{
    sem_post(&sem_);
}

unsigned int IgcSemaphore::count() const
{
    int n = 0;
    sem_getvalue(&sem_, &n);
    return n > 0 ? static_cast<unsigned int>(n) : 0u;
}

void IgcSemaphore_Static::initOnce()
{
    once_.run([this] { sem_ = new IgcSemaphore(0); });
}

IgcEx_SemaphoreWaitFailed::IgcEx_SemaphoreWaitFailed(IgcWhere const* where, IgcException* cause)
    : IgcExMessage_(where, cause)
{
    format_("%s", "Semaphore wait failed");
}

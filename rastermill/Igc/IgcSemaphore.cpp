#include "Igc/IgcSemaphore.h"

#include <cerrno>
#include <ctime>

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

IgcSemaphore::IgcSemaphore(unsigned int count) : count_(count)
{
    pthread_mutex_init(&mutex_, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&cond_, &attr);
    pthread_condattr_destroy(&attr);
}

IgcSemaphore::~IgcSemaphore()
{
    pthread_cond_destroy(&cond_);
    pthread_mutex_destroy(&mutex_);
}

bool IgcSemaphore::wait(unsigned int ms)
{
    timespec const deadline = DeadlineAfter_(ms);
    pthread_mutex_lock(&mutex_);
    while (count_ == 0) {
        int const rc = pthread_cond_timedwait(&cond_, &mutex_, &deadline);
        if (rc == 0)
            continue;
        // A post may have picked this waiter just as it gave up; pass the
        // wake-up on so that a unit left in the count does not sit beside a
        // sleeping waiter.
        if (count_ > 0)
            pthread_cond_signal(&cond_);
        pthread_mutex_unlock(&mutex_);
        if (rc != ETIMEDOUT) {
            // The platform call returns its error instead of setting errno.
            errno = rc;
            IgcException::Post(new IgcEx_SemaphoreWaitFailed(
                IgcWhere::CreateRaw("IgcSemaphore", 100),
                new IgcEx_System(IgcSysErrno::SysErrno(), IgcWhere::CreateRaw("IgcSemaphore", 101))));
        }
        return false;
    }
    --count_;
    pthread_mutex_unlock(&mutex_);
    return true;
}

bool IgcSemaphore::wait()
{
    while (!wait(600000)) {
    }
    return true;
}

void IgcSemaphore::post()
{
    pthread_mutex_lock(&mutex_);
    ++count_;
    pthread_cond_signal(&cond_);
    pthread_mutex_unlock(&mutex_);
}

unsigned int IgcSemaphore::count() const
{
    pthread_mutex_lock(&mutex_);
    unsigned int const n = count_;
    pthread_mutex_unlock(&mutex_);
    return n;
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

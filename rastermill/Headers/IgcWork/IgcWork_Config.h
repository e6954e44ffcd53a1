#pragma once
// The work module's settings (a private value each, read and set through a
// getter and a setter of one name) and IgcWork_Config, a snapshot of every
// setting of the scheduler and the purger that is applied all at once.

#include "Igc/IgcMutex.h"

#include <atomic>

int IgcWork_MinWorkers() noexcept;
void IgcWork_MinWorkers(int v) noexcept;
int IgcWork_MaxWorkers() noexcept;
void IgcWork_MaxWorkers(int v) noexcept;
int IgcWork_TimeQuantumMultiplier() noexcept;
void IgcWork_TimeQuantumMultiplier(int v) noexcept;
int IgcWork_SpeculativeEnabledDefault() noexcept;
void IgcWork_SpeculativeEnabledDefault(int v) noexcept;
int IgcWork_SpeculativeMemPercentDefault() noexcept;
void IgcWork_SpeculativeMemPercentDefault(int v) noexcept;
int IgcWork_WanterMemLimitDefault() noexcept;
void IgcWork_WanterMemLimitDefault(int v) noexcept;
int IgcWork_MinRunRankDefault() noexcept;
void IgcWork_MinRunRankDefault(int v) noexcept;
int IgcWork_AppMemGivebackDefault() noexcept;
void IgcWork_AppMemGivebackDefault(int v) noexcept;

// The work module's lock: its start and stop, and every change of the worker
// count while it is started. Plain; never taken by a worker thread.
IgcMutex_Static__& IgcWork_ModuleLock() noexcept;

// What the settings need of the scheduler. The scheduler installs itself
// with Install(this) when it is constructed; until then a configuration
// sees no scheduler (worker count 0) and leaves it alone.
class IgcWork_SchedulerLink {
public:
    virtual int linkWorkerCount() const = 0;
    // Called holding the module lock.
    virtual void linkWorkerCount(int n) = 0;
    virtual int linkTimeout() const = 0;
    virtual void linkTimeout(int ticks) = 0;
    // Under RunQLock: stores the new minimum run rank and returns the old
    // one; when the new one is lower and a worker is idle, wakes one.
    virtual int linkSwapMinRunRank(int rank) = 0;
    virtual void linkShutdown() = 0;
    virtual void linkStartup() = 0;
    // Posts the wake semaphore when a worker is idle.
    virtual void linkWakeIfIdle() = 0;
    // Memory was given back: a wake-up when a run waits for memory.
    virtual void linkMemoryFreed() { linkWakeIfIdle(); }
    // Whether the calling thread is one of the scheduler's workers, which a
    // restart would wait for.
    virtual bool linkOnWorker() const { return false; }

    static void Install(IgcWork_SchedulerLink* s) noexcept { Current_.store(s, std::memory_order_release); }
    static IgcWork_SchedulerLink* Current() noexcept { return Current_.load(std::memory_order_acquire); }

protected:
    ~IgcWork_SchedulerLink() = default;

private:
    static std::atomic<IgcWork_SchedulerLink*> Current_;
};

class IgcWork_Config {
public:
    // Takes a snapshot of the current settings.
    IgcWork_Config();

    // Applies the record, under the module lock.
    void config() const;
    // Applies it under the module lock, restarting the workers when their
    // count changes; then wakes an idle worker and purges when memory is
    // over the limit. A new count asked for on a worker thread raises
    // IgcEx_LogicError and changes nothing.
    void reconfig() const;

    int workerCount;
    int workerTimeout;              // monitor ticks
    double kMemMax;                 // kilobytes
    int appMemGiveback;             // bytes
    int timeQuantumMultiplier;
    double priFadePurge;            // bytes
    int havePurgerThread;           // boolean
    int speculativeEnabled;         // 0 or 1
    int speculativeMemPercent;
    int wanterMemLimit;             // bytes
    int minRunRank;

    // The worker table holds 24.
    static constexpr int MaxTableWorkers = 24;

private:
    void config_() const;
};

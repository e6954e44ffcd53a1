#include "IgcWork/IgcWork_Config.h"

#include "Igc/IgcException.h"
#include "IgcWork/IgcPurger.h"

#include <algorithm>

namespace {
std::atomic<int> MinWorkers_{2};
std::atomic<int> MaxWorkers_{100};
std::atomic<int> TimeQuantumMultiplier_{1};
std::atomic<int> SpeculativeEnabledDefault_{0};
std::atomic<int> SpeculativeMemPercentDefault_{15};
std::atomic<int> WanterMemLimitDefault_{8388608};
std::atomic<int> MinRunRankDefault_{1};
std::atomic<int> AppMemGivebackDefault_{31457280};

int Get(std::atomic<int> const& v) noexcept { return v.load(std::memory_order_relaxed); }
void Set(std::atomic<int>& v, int x) noexcept { v.store(x, std::memory_order_relaxed); }
}  // namespace

int IgcWork_MinWorkers() noexcept { return Get(MinWorkers_); }
void IgcWork_MinWorkers(int v) noexcept { Set(MinWorkers_, v); }
int IgcWork_MaxWorkers() noexcept { return Get(MaxWorkers_); }
void IgcWork_MaxWorkers(int v) noexcept { Set(MaxWorkers_, v); }
int IgcWork_TimeQuantumMultiplier() noexcept { return Get(TimeQuantumMultiplier_); }
void IgcWork_TimeQuantumMultiplier(int v) noexcept { Set(TimeQuantumMultiplier_, v); }
int IgcWork_SpeculativeEnabledDefault() noexcept { return Get(SpeculativeEnabledDefault_); }
void IgcWork_SpeculativeEnabledDefault(int v) noexcept { Set(SpeculativeEnabledDefault_, v); }
int IgcWork_SpeculativeMemPercentDefault() noexcept { return Get(SpeculativeMemPercentDefault_); }
void IgcWork_SpeculativeMemPercentDefault(int v) noexcept { Set(SpeculativeMemPercentDefault_, v); }
int IgcWork_WanterMemLimitDefault() noexcept { return Get(WanterMemLimitDefault_); }
void IgcWork_WanterMemLimitDefault(int v) noexcept { Set(WanterMemLimitDefault_, v); }
int IgcWork_MinRunRankDefault() noexcept { return Get(MinRunRankDefault_); }
void IgcWork_MinRunRankDefault(int v) noexcept { Set(MinRunRankDefault_, v); }
int IgcWork_AppMemGivebackDefault() noexcept { return Get(AppMemGivebackDefault_); }
void IgcWork_AppMemGivebackDefault(int v) noexcept { Set(AppMemGivebackDefault_, v); }

std::atomic<IgcWork_SchedulerLink*> IgcWork_SchedulerLink::Current_{nullptr};

namespace {
constinit IgcMutex_Static__ ModuleLock_;  // "IgcWork_Grab  Mutex"
}  // namespace

IgcMutex_Static__& IgcWork_ModuleLock() noexcept
{
    return ModuleLock_;
}

namespace {
// The worker table's bounds.
int TableCount(int n) noexcept { return std::clamp(n, 0, IgcWork_Config::MaxTableWorkers); }
}  // namespace

IgcWork_Config::IgcWork_Config()
{
    IgcWork_SchedulerLink* const s = IgcWork_SchedulerLink::Current();
    IgcPurger_Static& p = ThePurger();
    workerCount = s != nullptr ? s->linkWorkerCount() : 0;
    workerTimeout = s != nullptr ? s->linkTimeout() : 15 * IgcWork_TimeQuantumMultiplier();
    kMemMax = p.kMemMax();
    appMemGiveback = p.appMemGiveback();
    timeQuantumMultiplier = IgcWork_TimeQuantumMultiplier();
    priFadePurge = p.priFadePurge();
    havePurgerThread = p.havePurgerThread() ? 1 : 0;
    speculativeEnabled = IgcWork_SpeculativeEnabledDefault() != 0 ? 1 : 0;
    speculativeMemPercent = IgcWork_SpeculativeMemPercentDefault();
    wanterMemLimit = IgcWork_WanterMemLimitDefault();
    minRunRank = IgcWork_MinRunRankDefault();
}

void IgcWork_Config::config_() const
{
    IgcWork_SchedulerLink* const s = IgcWork_SchedulerLink::Current();
    IgcPurger_Static& p = ThePurger();
    if (s != nullptr) {
        s->linkWorkerCount(TableCount(workerCount));
        s->linkTimeout(workerTimeout);
    }
    p.kMemMax(kMemMax);
    p.appMemGiveback(appMemGiveback);
    IgcWork_TimeQuantumMultiplier(timeQuantumMultiplier);
    IgcWork_SpeculativeEnabledDefault(speculativeEnabled);
    IgcWork_SpeculativeMemPercentDefault(speculativeMemPercent);
    IgcWork_WanterMemLimitDefault(wanterMemLimit);
    p.havePurgerThread(havePurgerThread != 0);
    p.priFadePurge(priFadePurge);
    if (s != nullptr)
        s->linkSwapMinRunRank(minRunRank);
}

void IgcWork_Config::config() const
{
    IgcMutexLocker hold(ModuleLock_);
    config_();
}

void IgcWork_Config::reconfig() const
{
    IgcWork_SchedulerLink* const s = IgcWork_SchedulerLink::Current();
    {
        // A module start or stop, or another change of the count, between
        // the comparison and the restart would strand workers or start none.
        IgcMutexLocker hold(ModuleLock_);
        // Compared as the table will hold it: a record asking for 30 changes
        // nothing on a scheduler that already runs 24.
        if (s == nullptr || TableCount(workerCount) == s->linkWorkerCount()) {
            config_();
        } else {
            // The restart waits for every worker to end, this one too.
            if (s->linkOnWorker())
                IgcThrow(new IgcEx_LogicError("IgcWork_Config::reconfig of the worker count on a worker thread",
                                              IGC_WHERE));
            s->linkShutdown();
            config_();
            s->linkStartup();
        }
    }
    if (s != nullptr)
        s->linkWakeIfIdle();
    IgcPurger_Static& p = ThePurger();
    if (p.overLimit())
        p.wakeOrPurge();
}

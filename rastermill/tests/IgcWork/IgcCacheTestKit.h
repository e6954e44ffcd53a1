#pragma once
// A plain cached result for the cache and purger tests: it records its
// purges, can be told to produce its result at once, and exposes the fields
// the work side would set (want and run priorities, the speculative bit).

#include "IgcWork/IgcCacheable.h"
#include "IgcWork/IgcPurger.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

inline IgcPri PriRaw(int32_t raw) { return IgcPri(IgcFixedPoint<28>::Raw(raw)); }
inline IgcPri PriOf(double v) { return PriRaw(static_cast<int32_t>(v * 268435456.0)); }

class TestCacheable : public IgcCacheable {
public:
    explicit TestCacheable(std::vector<TestCacheable*>* log = nullptr, int tag = 0) : log_(log), tag_(tag) {}

    void purgeSync_() override
    {
        ++purged;
        if (log_ != nullptr)
            log_->push_back(this);
        if (onPurge)
            onPurge();
    }
    void makeSync_() override
    {
        if (onMake)
            onMake();
        X_makeSync = canMake ? 1 : 0;
    }
    IgcPri purgeRunPri() const override { return runPri_; }

    void setWant(IgcPri p) { wantPri_ = p; }
    void setRun(IgcPri p) { runPri_ = p; }
    void setMadeAtSpec() { madeAtSpecPri_ = 1; }
    // As the last touch left them, also one that only raised the key.
    unsigned stamp() const
    {
        uint64_t const m = queuedMirror_.load(std::memory_order_acquire);
        return MirrorOffQueues_(m) ? stampPurge_ : static_cast<uint32_t>(m);
    }
    IgcPri rawPurgePri() const { return purgePri(); }
    bool onQueue() const
    {
        IgcLocker<IgcMutex_Static__> hold(ThePurger().queueLock(this));
        return L_isOnPurgeQ();
    }

    int purged = 0;
    bool canMake = false;
    int tag() const { return tag_; }
    std::function<void()> onPurge;
    std::function<void()> onMake;

private:
    std::vector<TestCacheable*>* log_;
    int tag_;
};

using TestCacheablePtr = IgcSmartPointer<TestCacheable>;

// Memory counts as over any limit (the used kilobytes are never negative).
inline void AlwaysOverLimit() { ThePurger().kMemMax(-1.0); }
inline void NeverOverLimit() { ThePurger().kMemMax(1e18); }
// One purge round with memory over the limit, then the limit out of reach.
inline void PurgeRoundOverLimit()
{
    AlwaysOverLimit();
    ThePurger().maybePurge__();
    NeverOverLimit();
}

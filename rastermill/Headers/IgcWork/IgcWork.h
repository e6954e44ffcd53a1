#pragma once
// The static face of the work module: priority classes, step results, the
// worker count, memory in use, the ETA counts and the module's use count.

#include "IgcMath/IgcPri.h"

#include <atomic>
#include <cstdint>

class IgcWork {
public:
    // The integer part of a priority.
    enum Rank : int { RankZero = 0, RankSpeculative = 1, RankBackground = 2, RankForeground = 3 };
    enum StepStatus : int { GraphDone = 0, GraphNotDone = 1, GraphBlockedMem = 2, GraphBlockedPri = 3 };
    // The step of a work object that failed.
    enum FailType : int {
        FailAttach = 0,
        FailRun = 1,
        FailPurge = 2,
        FailCleanup = 3,
        FailNotifyDone = 4,
        FailDeliverResult = 5,
        FailKillStub = 6
    };

    // The class of a priority: its raw value shifted right with sign.
    static constexpr int RankOf(IgcPri p) noexcept { return p.raw() >> 28; }
    static constexpr int32_t FractionOf(IgcPri p) noexcept { return p.raw() & 0x0FFFFFFF; }
    static constexpr IgcPri Make(int rank, int32_t fraction) noexcept
    {
        return IgcPri::Raw(static_cast<int32_t>(static_cast<uint32_t>(rank) << 28) | (fraction & 0x0FFFFFFF));
    }
    // The fraction bits moved by delta (a fraction, not raw units): clamped
    // to [0, 1 - 2^-52], truncated to 28 bits, a non-zero result never 0 and
    // never 2^28. Computed in double, so no integer sum can overflow.
    static int32_t FractionAdvance(int32_t fractionBits, double delta) noexcept;

    // Worker threads of the scheduler; 0 means waiting threads step the
    // scheduler themselves. Creates the scheduler on first use.
    static int numWorkers();
    // Active memory in kilobytes: whole pages of the active bytes.
    static int64_t KMemUsed() noexcept;
    // KMemUsed() + extraKb <= maxKb, answered from a bound of the heap's
    // bytes when that settles it (far under the limit), else from the sum.
    static bool KMemFits(int64_t extraKb, double maxKb) noexcept;
    // Outstanding wanted work in the class of p.
    static double Eta(IgcPri p);

    // One round of duties on the calling thread.
    static StepStatus Step();
    // Step until something other than GraphNotDone.
    static StepStatus Test_StepLoop();

    // Speculative results later stuck by a foreground consumer, and those
    // destroyed without that; changed under the count lock.
    static std::atomic<int32_t> SpecStats_[2];
};

class IgcWork_SpecStats_Static {
public:
    struct Sample {
        int32_t paidOff;
        int32_t wasted;
    };
    // Reads and clears both counters.
    static Sample sample() noexcept;
};

// The module's use count: the first grab starts the purger and the
// scheduler's threads, the last drop stops them and waits for every one.
void IgcWork_Grab();
void IgcWork_Drop();
bool IgcWork_Test_IsAlive() noexcept;

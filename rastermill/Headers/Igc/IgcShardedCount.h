#pragma once
// Counters that every worker changes. One shared word made every change a
// transfer of its cache line between cores; here a counter is split in
// slots, a line each, a thread changes only its own slot (drawn once per
// thread, round robin, so up to IgcShardSlots threads never share one) and
// the value is the sum of the slots.
//
// Counters that change together share each slot's line, as columns of one
// set (the heap's block, byte and header counts move in one line). A locked
// set changes a slot under that slot's lock (one of IgcShardLocks_, plain,
// each a leaf: nothing is taken while it is held), as every counter kept
// under a lock must; an atomic set adds atomically, for words that were
// atomic already. load() takes no lock: relaxed loads of the slots, exact
// whenever no change is in flight. A locked set also reads a value the
// counter had at one moment, holding every slot's lock (exact(), take()).

#include "Igc/IgcMutex.h"

#include <atomic>
#include <cstdint>

// More than the threads of a pipeline at full width (workers and I/O
// threads): a slot that two busy threads share moves between them again.
inline constexpr int IgcShardSlots = 64;
static_assert((IgcShardSlots & (IgcShardSlots - 1)) == 0);

// The calling thread's slot; -1 until the thread first asks.
extern constinit thread_local int IgcShardSlot_;
int IgcShardSlotDraw_() noexcept;
inline int IgcShardSlot() noexcept
{
    int const s = IgcShardSlot_;
    return s >= 0 ? s : IgcShardSlotDraw_();
}

// Slots drawn so far (changed under the count lock): the slots above hold 0
// (a store sets the first slot), so an unlocked read sums only these, as
// many lines as threads.
extern std::atomic<int32_t> IgcShardSlotsDrawn_;
inline int IgcShardSlotsInUse() noexcept
{
    int32_t const n = IgcShardSlotsDrawn_.load(std::memory_order_relaxed);
    return n < 1 ? 1 : n < IgcShardSlots ? n : IgcShardSlots;
}

// Slot s of every locked set changes under lock s.
extern constinit IgcMulti_Static<IgcMutex_Static__, IgcShardSlots> IgcShardLocks_;

template <int K, bool Locked>
class IgcShardedCountSet {
    static_assert(K > 0 && K <= 8, "a slot's columns fill one line at most");

public:
    static constexpr bool IsLocked = Locked;

    constexpr IgcShardedCountSet() noexcept = default;
    IgcShardedCountSet(IgcShardedCountSet const&) = delete;
    IgcShardedCountSet& operator=(IgcShardedCountSet const&) = delete;

    // Words wrap as unsigned ones, so a slot that only ever subtracts (a
    // thread that frees what others made) stays defined; the sum is exact.
    void add(int k, int64_t d, int slot) noexcept
    {
        std::atomic<uint64_t>& w = lines_[slot].v[k];
        if constexpr (Locked) {
            IgcMutexLocker hold(IgcShardLocks_.at(slot));
            w.store(w.load(std::memory_order_relaxed) + static_cast<uint64_t>(d), std::memory_order_relaxed);
        } else {
            w.fetch_add(static_cast<uint64_t>(d), std::memory_order_relaxed);
        }
    }
    void add(int k, int64_t d) noexcept { add(k, d, IgcShardSlot()); }

    int64_t load(int k) const noexcept { return sum_(k, IgcShardSlotsInUse()); }

    // One slot's word: the calling thread's own line, for a thread that keeps
    // a summary of its slot (an atomic set's word may be changed by a thread
    // sharing the slot, hence the exchange by compare).
    int64_t slotLoad(int k, int slot) const noexcept
    {
        return static_cast<int64_t>(lines_[slot].v[k].load(std::memory_order_relaxed));
    }
    bool slotReplace(int k, int slot, int64_t expected, int64_t desired) noexcept
        requires(!Locked)
    {
        uint64_t e = static_cast<uint64_t>(expected);
        return lines_[slot].v[k].compare_exchange_strong(e, static_cast<uint64_t>(desired),
                                                         std::memory_order_relaxed);
    }

    int64_t exact(int k) const noexcept
        requires Locked
    {
        AllLocked_ hold;
        return sum_(k, IgcShardSlots);
    }

    // What the column counted, cleared: for a locked set the value at one
    // moment, cleared in the same moment; for an atomic set every add is in
    // exactly one take (before or after its slot's exchange), so a series
    // of takes loses and repeats nothing.
    int64_t take(int k) noexcept
    {
        auto drain = [&] {
            uint64_t sum = 0;
            for (Line& l : lines_)
                sum += l.v[k].exchange(0, std::memory_order_relaxed);
            return static_cast<int64_t>(sum);
        };
        if constexpr (Locked) {
            AllLocked_ hold;
            return drain();
        } else {
            return drain();
        }
    }

    // Sets the total: the first slot holds it, the others 0. Exact for a
    // locked set; an atomic set's concurrent adds may land between the stores.
    void store(int k, int64_t v) noexcept
    {
        auto put = [&] {
            for (Line& l : lines_)
                l.v[k].store(0, std::memory_order_relaxed);
            lines_[0].v[k].store(static_cast<uint64_t>(v), std::memory_order_relaxed);
        };
        if constexpr (Locked) {
            AllLocked_ hold;
            put();
        } else {
            put();
        }
    }

private:
    int64_t sum_(int k, int slots) const noexcept
    {
        uint64_t sum = 0;
        for (int i = 0; i < slots; ++i)
            sum += lines_[i].v[k].load(std::memory_order_relaxed);
        return static_cast<int64_t>(sum);
    }

    // Every slot lock, in slot order (nobody holds one while taking another).
    struct AllLocked_ {
        AllLocked_() noexcept
        {
            for (int i = 0; i < IgcShardSlots; ++i)
                IgcShardLocks_.at(i).lock();
        }
        ~AllLocked_()
        {
            for (int i = IgcShardSlots - 1; i >= 0; --i)
                IgcShardLocks_.at(i).unlock();
        }
        AllLocked_(AllLocked_ const&) = delete;
        AllLocked_& operator=(AllLocked_ const&) = delete;
    };

    struct alignas(64) Line {
        std::atomic<uint64_t> v[K] = {};
    };
    Line lines_[IgcShardSlots];
};

// One column of a set, as a counter of type I (wrapping as I would).
template <class I, class Set>
class IgcShardedColumn {
public:
    constexpr IgcShardedColumn(Set& set, int column) noexcept : set_(&set), k_(column) {}
    IgcShardedColumn(IgcShardedColumn const&) = delete;
    IgcShardedColumn& operator=(IgcShardedColumn const&) = delete;

    void add(I d) noexcept { set_->add(k_, d); }
    void add(I d, int slot) noexcept { set_->add(k_, d, slot); }
    I load(std::memory_order = std::memory_order_relaxed) const noexcept { return static_cast<I>(set_->load(k_)); }
    I exact() const noexcept
        requires Set::IsLocked
    {
        return static_cast<I>(set_->exact(k_));
    }
    I take() noexcept
        requires Set::IsLocked
    {
        return static_cast<I>(set_->take(k_));
    }
    void store(I v) noexcept { set_->store(k_, v); }
    IgcShardedColumn& operator=(I v) noexcept
    {
        store(v);
        return *this;
    }

private:
    Set* set_;
    int k_;
};

// A counter with a set of its own, changed under the slot locks, or
// atomically where no reader needs exact().
template <class I, bool Locked>
class IgcShardedCount {
public:
    using Set = IgcShardedCountSet<1, Locked>;

    constexpr IgcShardedCount() noexcept = default;
    IgcShardedCount(IgcShardedCount const&) = delete;
    IgcShardedCount& operator=(IgcShardedCount const&) = delete;

    void add(I d) noexcept { set_.add(0, d); }
    I load(std::memory_order = std::memory_order_relaxed) const noexcept { return static_cast<I>(set_.load(0)); }
    I exact() const noexcept
        requires Locked
    {
        return static_cast<I>(set_.exact(0));
    }
    I take() noexcept { return static_cast<I>(set_.take(0)); }
    void store(I v) noexcept { set_.store(0, v); }
    IgcShardedCount& operator=(I v) noexcept
    {
        store(v);
        return *this;
    }

private:
    Set set_;
};

// Operations begun and not yet ended, where an operation may end on another
// thread than began it: two counts per slot that only grow, the begun and
// the ended ones, with no lock on either side. The ended ones are summed
// first and the begun ones after: every begun slot, read after the moment
// between the two sums, shows at least what had begun by then, and every
// ended slot at most what had ended, so exact() is at least the balance at
// that moment, and 0 exactly when the balance was 0 at it (an operation's
// end comes after its begin). Every step is sequentially consistent, so
// the slots' reads and changes fall in one order.
template <class I>
class IgcShardedBalance {
public:
    constexpr IgcShardedBalance() noexcept = default;
    IgcShardedBalance(IgcShardedBalance const&) = delete;
    IgcShardedBalance& operator=(IgcShardedBalance const&) = delete;

    // d > 0: d operations begin; d < 0: -d end.
    void add(I d) noexcept
    {
        Line& l = lines_[IgcShardSlot()];
        if (d >= 0)
            l.begun.fetch_add(static_cast<uint64_t>(d), std::memory_order_seq_cst);
        else
            l.ended.fetch_add(static_cast<uint64_t>(-static_cast<int64_t>(d)), std::memory_order_seq_cst);
    }
    // Relaxed sums: exact whenever no change is in flight.
    I load() const noexcept
    {
        uint64_t b = 0, e = 0;
        for (Line const& l : lines_) {
            b += l.begun.load(std::memory_order_relaxed);
            e += l.ended.load(std::memory_order_relaxed);
        }
        return static_cast<I>(static_cast<int64_t>(b - e));
    }
    I exact() const noexcept
    {
        uint64_t e = 0, b = 0;
        for (Line const& l : lines_)
            e += l.ended.load(std::memory_order_seq_cst);
        for (Line const& l : lines_)
            b += l.begun.load(std::memory_order_seq_cst);
        return static_cast<I>(static_cast<int64_t>(b - e));
    }
    // Sets the balance while nothing changes it (set-up, tests).
    void store(I v) noexcept
    {
        for (Line& l : lines_) {
            l.begun.store(0, std::memory_order_relaxed);
            l.ended.store(0, std::memory_order_relaxed);
        }
        if (v >= 0)
            lines_[0].begun.store(static_cast<uint64_t>(v), std::memory_order_seq_cst);
        else
            lines_[0].ended.store(static_cast<uint64_t>(-static_cast<int64_t>(v)), std::memory_order_seq_cst);
    }
    IgcShardedBalance& operator=(I v) noexcept
    {
        store(v);
        return *this;
    }

private:
    struct alignas(64) Line {
        std::atomic<uint64_t> begun{0};
        std::atomic<uint64_t> ended{0};
    };
    Line lines_[IgcShardSlots];
};

// Operations in progress that a rare reader must be able to wait out or
// detect, with no lock on the operations' side. An operation counts itself
// in its thread's slot, then reads the reader's flag; the reader raises the
// flag, then sums the slots. Both sides are sequentially consistent, so at
// least one sees the other: the operation sees the flag raised, or the
// reader sees it counted. A slot is changed by read-modify-writes only, so
// a reader that finds an operation's count gone has synchronised with its
// count-out, and all the operation did is visible to it.
class IgcShardedInFlight {
public:
    constexpr IgcShardedInFlight() noexcept = default;
    IgcShardedInFlight(IgcShardedInFlight const&) = delete;
    IgcShardedInFlight& operator=(IgcShardedInFlight const&) = delete;

    // Returns the slot, for leave().
    int enter() noexcept
    {
        int const s = IgcShardSlot();
        lines_[s].n.fetch_add(1, std::memory_order_seq_cst);
        return s;
    }
    // In the slot enter() gave, so that no slot's count goes below 0.
    void leave(int slot) noexcept { lines_[slot].n.fetch_sub(1, std::memory_order_release); }

    // Every slot, not only those drawn: the draw is not ordered with the flag.
    bool any() const noexcept
    {
        for (Line const& l : lines_)
            if (l.n.load(std::memory_order_seq_cst) != 0)
                return true;
        return false;
    }

private:
    struct alignas(64) Line {
        std::atomic<uint32_t> n{0};
    };
    Line lines_[IgcShardSlots];
};

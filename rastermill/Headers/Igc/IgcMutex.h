#pragma once
// The engine's one lock type and what is built on it: the one-time guard,
// pooled lock sets, the process-wide count lock, the reader/writer lock base
// and the standard-output lock.
//
// A lock in zero-filled storage is valid (nestable, not yet set up) and sets
// its platform mutex up on first use, so locks work during library load,
// before their constructors have run. Static locks are declared constinit.

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <vector>

// Lock takes counted for a benchmark (see IgcMutexCounts); off by default,
// when a take reads this one word more.
extern constinit std::atomic<bool> IgcMutexCounting_;

class IgcMutex_Static__ {
public:
    // Plain kind. In a constant initialisation every part is set; at run time
    // (placement on storage already used) only the switch is written, so a
    // lock that start-up code set up and used stays intact.
    constexpr IgcMutex_Static__() noexcept : IgcMutex_Static__(1) {}
    IgcMutex_Static__(IgcMutex_Static__ const&) = delete;
    IgcMutex_Static__& operator=(IgcMutex_Static__ const&) = delete;

    void lock() const noexcept
    {
        if (initialised() == 0)
            initOnce__();
        pthread_t const self = pthread_self();
        if (notNestable_ == 0 && owner() == self) {
            ++depth_;
            return;
        }
        if (pthread_mutex_trylock(&mutex_) != 0)
            lockContended_();
        setOwner(self);
        ++depth_;
        if (IgcMutexCounting_.load(std::memory_order_relaxed))
            countTake_();
    }

    // Takes the lock only when that needs no waiting.
    bool tryLock() const noexcept
    {
        if (initialised() == 0)
            initOnce__();
        pthread_t const self = pthread_self();
        if (notNestable_ == 0 && owner() == self) {
            ++depth_;
            return true;
        }
        // Held by another thread: known from a read, which leaves the line
        // shared, where a failing try would take it from the holder.
        if (owner() != pthread_t{} || pthread_mutex_trylock(&mutex_) != 0)
            return false;
        setOwner(self);
        ++depth_;
        if (IgcMutexCounting_.load(std::memory_order_relaxed))
            countTake_();
        return true;
    }

    void unlock() const noexcept
    {
        if (--depth_ <= 0) {
            setOwner(0);
            pthread_mutex_unlock(&mutex_);
        }
    }

    void initOnce__() const noexcept;
    // Held by another thread: a few more tries, a pause between them, then a
    // wait in the platform mutex.
    void lockContended_() const noexcept;
    void countTake_() const noexcept;
    void initStatic() const noexcept;
    // A lock that is a member of a heap object: plain, set up now, torn down
    // by uninitNonStatic() in the owner's destructor.
    void initNonStatic() noexcept
    {
        notNestable_ = 1;
        std::atomic_ref<int32_t>(initialised_).store(0, std::memory_order_relaxed);
        initStatic();
    }
    void uninitNonStatic() noexcept;

    bool isNestable() const noexcept { return notNestable_ == 0; }
    bool isInitialised() const noexcept { return initialised() != 0; }
    int depth() const noexcept { return depth_; }
    // Whether the calling thread holds the lock (meaningful for both kinds).
    // The owner is tested first: the depth belongs to the holder and is read
    // only once the caller is known to be it.
    bool heldBySelf() const noexcept { return owner() == pthread_self() && depth_ > 0; }

protected:
    // The kind's constructor: the switch is written once, with its final
    // value, so a run-time constructor on a lock in use never shows another kind.
    constexpr explicit IgcMutex_Static__(int32_t notNestable) noexcept
    {
        if (std::is_constant_evaluated()) {
            mutex_ = pthread_mutex_t{};
            owner_ = 0;
            depth_ = 0;
            initialised_ = 0;
        }
        notNestable_ = notNestable;
    }
    constexpr void setNotNestable(int32_t v) noexcept { notNestable_ = v; }

private:
    int32_t initialised() const noexcept
    {
        return std::atomic_ref<int32_t>(initialised_).load(std::memory_order_acquire);
    }
    pthread_t owner() const noexcept
    {
        return std::atomic_ref<pthread_t>(owner_).load(std::memory_order_relaxed);
    }
    void setOwner(pthread_t t) const noexcept
    {
        std::atomic_ref<pthread_t>(owner_).store(t, std::memory_order_relaxed);
    }

    mutable pthread_mutex_t mutex_;
    mutable pthread_t owner_;  // only the holder writes its own id here
    int32_t notNestable_;
    mutable int32_t depth_;
    alignas(4) mutable int32_t initialised_;
};

class IgcMutexNestable_Static : public IgcMutex_Static__ {
public:
    constexpr IgcMutexNestable_Static() noexcept : IgcMutex_Static__(0) {}
};

template <class M>
class IgcLockTemplate_Static : public M {
public:
    constexpr IgcLockTemplate_Static() noexcept = default;
};

// Scoped holder of a lock that knows whether it holds it, so the lock is
// released when the scope is left by an exception.
template <class M>
class IgcLocker {
public:
    explicit IgcLocker(M const& m) noexcept : m_(&m) { lock(); }
    IgcLocker(M const& m, bool take) noexcept : m_(&m) { if (take) lock(); }
    ~IgcLocker() { unlock(); }
    IgcLocker(IgcLocker const&) = delete;
    IgcLocker& operator=(IgcLocker const&) = delete;

    void lock() noexcept
    {
        if (!held_) {
            m_->lock();
            held_ = true;
        }
    }
    void unlock() noexcept
    {
        if (held_) {
            held_ = false;
            m_->unlock();
        }
    }
    bool holds() const noexcept { return held_; }

private:
    M const* m_;
    bool held_ = false;
};
using IgcMutexLocker = IgcLocker<IgcMutex_Static__>;

// Guard of a lazily created singleton or one-time step. The done flag is read
// first without the lock (acquire) and set (release) only after the step has
// completed; a step that leaves by an exception is not marked done, so the
// next caller tries again.
//
// Like the locks, a guard is usable in zero-filled static storage before its
// constructor runs: a run-time constructor sets the lock plain and leaves the
// done flag alone (a constant initialisation, constinit, clears it).
class IgcOnceLock_Static {
public:
    constexpr IgcOnceLock_Static() noexcept
    {
        if (std::is_constant_evaluated())
            done_ = 0;
    }

    bool isDone() const noexcept
    {
        return std::atomic_ref<int32_t>(done_).load(std::memory_order_acquire) == 1;
    }

    template <class F>
    void run(F&& step)
    {
        if (isDone())
            return;
        IgcLocker<IgcMutex_Static__> hold(lock_);
        if (std::atomic_ref<int32_t>(done_).load(std::memory_order_relaxed) != 1) {
            step();
            std::atomic_ref<int32_t>(done_).store(1, std::memory_order_release);
        }
    }

private:
    IgcMutex_Static__ lock_;
    alignas(4) mutable int32_t done_;
};

// A fixed set of N static locks handed out round robin. The index changes
// without a lock: two callers at one moment may draw the same lock, which
// only decides how objects share locks.
template <class T, int N>
class IgcMulti_Static {
    static_assert(N > 0);

public:
    constexpr IgcMulti_Static() noexcept = default;

    T& getOne() noexcept
    {
        std::atomic_ref<int32_t> idx(index_);
        int32_t i = idx.load(std::memory_order_relaxed) + 1;
        if (i > N - 1)
            i %= N;
        idx.store(i, std::memory_order_relaxed);
        return locks_[i].lock;
    }
    T& at(int i) noexcept { return locks_[i].lock; }
    static constexpr int size() noexcept { return N; }

private:
    // A cache line each: neighbouring locks of a set are taken by different
    // threads at once, and sharing a line made every take a transfer.
    struct alignas(64) Slot {
        T lock;
    };
    alignas(4) int32_t index_ = 0;
    Slot locks_[N];
};

// The process-wide plain lock of every single reference count and every
// interlocked counter. It is a leaf: held for the count change only.
extern constinit IgcMutex_Static__ IgcIntMt_Lock_;

template <class I, bool Locked = true>
class IgcShardedCount;
template <class I, class Set>
class IgcShardedColumn;

class IgcIntMt {
public:
    using Locker = IgcLocker<IgcMutex_Static__>;
    static IgcMutex_Static__& Lock() noexcept { return IgcIntMt_Lock_; }

    // Interlocked add: one lock and release; returns the new value. The word
    // is atomic only so that unlocked readers see a whole value.
    template <class I>
    static I Add(std::atomic<I>& word, I delta) noexcept
    {
        Locker hold(IgcIntMt_Lock_);
        I const v = static_cast<I>(word.load(std::memory_order_relaxed) + delta);
        word.store(v, std::memory_order_relaxed);
        return v;
    }
    template <class I>
    static I Inc(std::atomic<I>& word) noexcept { return Add<I>(word, I(1)); }
    template <class I>
    static I Dec(std::atomic<I>& word) noexcept { return Add<I>(word, I(-1)); }

    // The same changes of a counter split in slots (IgcShardedCount.h): the
    // caller's slot (under that slot's lock for a locked counter), not this
    // lock. No new value is returned; the sum would read every slot.
    template <class I, bool L>
    static void Add(IgcShardedCount<I, L>& c, I delta) noexcept { c.add(delta); }
    template <class I, class Set>
    static void Add(IgcShardedColumn<I, Set>& c, I delta) noexcept
    {
        static_assert(Set::IsLocked, "an atomic set is not changed through the count lock's interface");
        c.add(delta);
    }
    template <class I, bool L>
    static void Inc(IgcShardedCount<I, L>& c) noexcept { Add<I, L>(c, I(1)); }
    template <class I, bool L>
    static void Dec(IgcShardedCount<I, L>& c) noexcept { Add<I, L>(c, I(-1)); }
    template <class I, class Set>
    static void Inc(IgcShardedColumn<I, Set>& c) noexcept { Add<I, Set>(c, I(1)); }
    template <class I, class Set>
    static void Dec(IgcShardedColumn<I, Set>& c) noexcept { Add<I, Set>(c, I(-1)); }
};

// Reader/writer lock of image states, views, files and layer-state lists. In
// this system read and write access both take the one mutex exclusively.
class IgcRWLock_Static__ {
public:
    constexpr IgcRWLock_Static__() noexcept : mutex_(), link0_(this), link1_(this) {}
    IgcRWLock_Static__(IgcRWLock_Static__ const&) = delete;
    IgcRWLock_Static__& operator=(IgcRWLock_Static__ const&) = delete;

    void initNonStatic() noexcept;
    void uninitNonStatic() noexcept;
    void lock() const noexcept { pthread_mutex_lock(&mutex_); }
    void unlock() const noexcept { pthread_mutex_unlock(&mutex_); }
    bool tryLock() const noexcept { return pthread_mutex_trylock(&mutex_) == 0; }

private:
    mutable pthread_mutex_t mutex_;
    // The links of the lock's own list head: set, kept for the layout, not read.
    [[maybe_unused]] void* link0_;
    [[maybe_unused]] void* link1_;
};

// A stack locker of a reader/writer lock: the lock, a mode (0 none, 1 read,
// 2 write) and its owner object. A change of mode releases the lock first, so
// other threads may get in between.
template <class L>
class IgcRWLockerTemplate {
public:
    enum Mode { None = 0, Read = 1, Write = 2 };

    explicit IgcRWLockerTemplate(L const* lock, void const* owner = nullptr) noexcept
        : lock_(lock), mode_(None), owner_(owner) {}
    ~IgcRWLockerTemplate() { release(); }
    IgcRWLockerTemplate(IgcRWLockerTemplate const&) = delete;
    IgcRWLockerTemplate& operator=(IgcRWLockerTemplate const&) = delete;

    void read() noexcept
    {
        if (mode_ == Read)
            return;
        if (mode_ == Write)
            lock_->unlock();
        lock_->lock();
        mode_ = Read;
    }
    void write() noexcept
    {
        if (mode_ == Write)
            return;
        if (mode_ == Read)
            lock_->unlock();
        lock_->lock();
        mode_ = Write;
    }
    void release() noexcept
    {
        if (mode_ == Read || mode_ == Write)
            lock_->unlock();
        mode_ = None;
    }
    Mode mode() const noexcept { return mode_; }
    void const* owner() const noexcept { return owner_; }

private:
    L const* lock_;
    Mode mode_;
    void const* owner_;
};

// Holds the standard-output lock from construction to destruction. Every
// engine routine that writes to standard output holds one for its output.
class IgcCoutLock__ {
public:
    IgcCoutLock__() noexcept;
    ~IgcCoutLock__();
    IgcCoutLock__(IgcCoutLock__ const&) = delete;
    IgcCoutLock__& operator=(IgcCoutLock__ const&) = delete;
};
extern constinit IgcMutexNestable_Static CoutMutex;

// What the engine's locks cost, counted while switched on: every take of a
// lock (a nested one aside), those of the two-count objects' pool among
// them, the takes that found the lock held and the ones of those that went
// on to wait in the platform mutex (a futex wait, mostly). Each thread adds
// to a slot of its own; the sums are exact once the counted work is over.
class IgcMutexCounts {
public:
    struct Totals {
        uint64_t takes = 0;
        uint64_t pooled = 0;
        uint64_t contended = 0;
        uint64_t waits = 0;
    };
    // Zeroes the counts and switches counting on. callerDepth > 0: each
    // site is told apart also by the code address that many frames above it
    // (walked with backtrace(3), slow, for a diagnosis only), so that a lock
    // taken in a helper shows whose calls take it.
    static void Start(int callerDepth = 0) noexcept;
    // Switches counting off and returns the sums.
    static Totals Stop() noexcept;
    static Totals Read() noexcept;
    // The n sites with the most takes since Start, most first: the code
    // address a take returned to (inside the function that took the lock),
    // and the caller's address Start asked for (else null).
    struct Site {
        void const* address;
        uint64_t takes;
        void const* caller = nullptr;
    };
    static std::vector<Site> Sites(std::size_t n);
};

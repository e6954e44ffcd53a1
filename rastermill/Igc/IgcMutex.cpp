#include "Igc/IgcMutex.h"

#include "Igc/IgcBlocking.h"
#include "Igc/IgcRefCount.h"
#include "Igc/IgcSpinHold.h"

#include <algorithm>

#include <execinfo.h>

namespace {
// Serialises the first-use set-up of every lock; statically initialised, so
// no code runs to create it.
pthread_mutex_t OnceLock_ = PTHREAD_MUTEX_INITIALIZER;
}  // namespace

// On a cache line of its own: every worker takes it for every count change.
alignas(64) constinit IgcMutex_Static__ IgcIntMt_Lock_;
alignas(64) constinit IgcMutexNestable_Static CoutMutex;

void IgcMutex_Static__::initOnce__() const noexcept
{
    pthread_mutex_lock(&OnceLock_);
    if (initialised() == 0)
        initStatic();
    pthread_mutex_unlock(&OnceLock_);
}

namespace {
// Chosen by measurement on the all-worker pipeline: fewer tries let most
// waits reach the kernel, more burn processor time without more hits.
constexpr int SpinTries_ = 16;
constexpr int PausesPerTry_ = 16;

}  // namespace

namespace {
struct alignas(64) CountSlot_ {
    std::atomic<uint64_t> takes{0}, pooled{0}, contended{0}, waits{0};
};
constexpr int CountSlots_ = 64;
CountSlot_ Counts_[CountSlots_];
std::atomic<int> CountSlotNext_{0};
// Drawn without a lock: a lock here would count itself.
constinit thread_local int MyCountSlotIndex_ = -1;

CountSlot_& MyCountSlot_() noexcept
{
    if (MyCountSlotIndex_ < 0)
        MyCountSlotIndex_ = CountSlotNext_.fetch_add(1, std::memory_order_relaxed) & (CountSlots_ - 1);
    return Counts_[MyCountSlotIndex_];
}

// The takes by site (the code address a take returns to, mostly the
// function that holds the lock, with its caller when asked for) in an
// open-addressed table: a key made of both set once by a compare and swap,
// its count added to without a lock. The addresses beside the key are read
// only once counting has stopped.
struct SiteSlot_ {
    std::atomic<uintptr_t> key{0};
    std::atomic<uintptr_t> site{0}, caller{0};
    std::atomic<uint64_t> takes{0};
};
constexpr int SiteSlots_ = 4096;
SiteSlot_ Sites_[SiteSlots_];
std::atomic<int> CallerDepth_{0};

void CountSite_(uintptr_t site, uintptr_t caller) noexcept
{
    uintptr_t const key = site ^ ((caller << 17) | (caller >> 47));
    if (key == 0)
        return;
    std::size_t i = (key * 0x9E3779B97F4A7C15ull) >> 52;
    for (int n = 0; n < SiteSlots_; ++n, i = (i + 1) & (SiteSlots_ - 1)) {
        SiteSlot_& s = Sites_[i];
        uintptr_t k = s.key.load(std::memory_order_relaxed);
        if (k == 0 && s.key.compare_exchange_strong(k, key, std::memory_order_relaxed)) {
            k = key;
            s.site.store(site, std::memory_order_relaxed);
            s.caller.store(caller, std::memory_order_relaxed);
        }
        if (k == key) {
            s.takes.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
}
}  // namespace

constinit std::atomic<bool> IgcMutexCounting_{false};

std::vector<IgcMutexCounts::Site> IgcMutexCounts::Sites(std::size_t n)
{
    std::vector<Site> all;
    for (SiteSlot_ const& s : Sites_)
        if (s.key.load(std::memory_order_relaxed) != 0)
            all.push_back(Site{reinterpret_cast<void const*>(s.site.load(std::memory_order_relaxed)),
                               s.takes.load(std::memory_order_relaxed),
                               reinterpret_cast<void const*>(s.caller.load(std::memory_order_relaxed))});
    std::sort(all.begin(), all.end(), [](Site const& a, Site const& b) { return a.takes > b.takes; });
    if (all.size() > n)
        all.resize(n);
    return all;
}

__attribute__((noinline)) void IgcMutex_Static__::countTake_() const noexcept
{
    CountSlot_& c = MyCountSlot_();
    c.takes.fetch_add(1, std::memory_order_relaxed);
    uintptr_t const site = reinterpret_cast<uintptr_t>(__builtin_extract_return_addr(__builtin_return_address(0)));
    uintptr_t caller = 0;
    if (int const depth = CallerDepth_.load(std::memory_order_relaxed); depth > 0) {
        // Frame 0 is this function, frame 1 the site.
        void* frames[18];
        int const n = ::backtrace(frames, 2 + std::min(depth, 16));
        if (1 + depth < n)
            caller = reinterpret_cast<uintptr_t>(frames[1 + depth]);
    }
    CountSite_(site, caller);
    auto& pool = IgcRefCount2__::MutexMulti_;
    auto const* const first = static_cast<IgcMutex_Static__ const*>(&pool.at(0));
    auto const* const last = static_cast<IgcMutex_Static__ const*>(&pool.at(pool.size() - 1));
    if (this >= first && this <= last)
        c.pooled.fetch_add(1, std::memory_order_relaxed);
}

void IgcMutexCounts::Start(int callerDepth) noexcept
{
    if (callerDepth > 0) {
        // The first walk loads the unwinder, which allocates: not inside a take.
        void* frames[2];
        ::backtrace(frames, 2);
    }
    CallerDepth_.store(std::max(callerDepth, 0), std::memory_order_relaxed);
    for (SiteSlot_& s : Sites_) {
        s.key.store(0, std::memory_order_relaxed);
        s.site.store(0, std::memory_order_relaxed);
        s.caller.store(0, std::memory_order_relaxed);
        s.takes.store(0, std::memory_order_relaxed);
    }
    for (CountSlot_& c : Counts_) {
        c.takes.store(0, std::memory_order_relaxed);
        c.pooled.store(0, std::memory_order_relaxed);
        c.contended.store(0, std::memory_order_relaxed);
        c.waits.store(0, std::memory_order_relaxed);
    }
    IgcMutexCounting_.store(true, std::memory_order_seq_cst);
}

IgcMutexCounts::Totals IgcMutexCounts::Stop() noexcept
{
    IgcMutexCounting_.store(false, std::memory_order_seq_cst);
    return Read();
}

IgcMutexCounts::Totals IgcMutexCounts::Read() noexcept
{
    Totals t;
    for (CountSlot_ const& c : Counts_) {
        t.takes += c.takes.load(std::memory_order_relaxed);
        t.pooled += c.pooled.load(std::memory_order_relaxed);
        t.contended += c.contended.load(std::memory_order_relaxed);
        t.waits += c.waits.load(std::memory_order_relaxed);
    }
    return t;
}

void IgcMutex_Static__::lockContended_() const noexcept
{
    bool const counting = IgcMutexCounting_.load(std::memory_order_relaxed);
    if (counting)
        MyCountSlot_().contended.fetch_add(1, std::memory_order_relaxed);
    // Most holds last a few dozen instructions: waiting for the holder to
    // let go is cheaper than a sleep and a wake-up in the kernel.
    // A try is made only while no holder shows: a try writes the lock's
    // line, and many waiters trying at once keep it moving between them.
    for (int i = 0; i < SpinTries_; ++i) {
        for (int j = 0; j < PausesPerTry_; ++j)
            IgcCpuPause();
        if (owner() == pthread_t{} && pthread_mutex_trylock(&mutex_) == 0)
            return;
    }
    if (counting)
        MyCountSlot_().waits.fetch_add(1, std::memory_order_relaxed);
    IgcBlockingSettle();
    pthread_mutex_lock(&mutex_);
}

void IgcMutex_Static__::initStatic() const noexcept
{
    pthread_mutex_init(&mutex_, nullptr);
    depth_ = 0;
    setOwner(0);
    // Published last: a thread that sees the flag without OnceLock_ also sees
    // the mutex set up.
    std::atomic_ref<int32_t>(initialised_).store(1, std::memory_order_release);
}

void IgcMutex_Static__::uninitNonStatic() noexcept
{
    pthread_mutex_destroy(&mutex_);
    std::atomic_ref<int32_t>(initialised_).store(0, std::memory_order_relaxed);
}

void IgcRWLock_Static__::initNonStatic() noexcept
{
    pthread_mutex_init(&mutex_, nullptr);
}

void IgcRWLock_Static__::uninitNonStatic() noexcept
{
    pthread_mutex_destroy(&mutex_);
}

IgcCoutLock__::IgcCoutLock__() noexcept
{
    CoutMutex.lock();
}

IgcCoutLock__::~IgcCoutLock__()
{
    CoutMutex.unlock();
}

#pragma once
// Intrusive reference counts and the counted pointers over them.
//
// IgcRefCount: one atomic count; -1 floating
// until the first counted pointer takes the object, -2 while it is destroyed.
// IgcRefCount2: a hard count (keeps the object working) and a soft count
// (keeps its memory), in one atomic word; a lock drawn from a pool of 16
// guards the object's own state.
// IgcRefCount2Proxy: names the two-count object that counts a part of it
// (an image node); counted pointers to the part count on that object.

#include "Igc/IgcMutex.h"

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

class IgcRefCount_types {
public:
    enum CountState : int32_t { Floating = -1, Dying = -2 };
};

class IgcRefCount : public IgcRefCount_types {
public:
    IgcRefCount() noexcept = default;
    // A copy is a new object: it starts floating whatever the original's count.
    IgcRefCount(IgcRefCount const&) noexcept {}
    IgcRefCount& operator=(IgcRefCount const&) noexcept { return *this; }
    virtual ~IgcRefCount() = default;

    int32_t refCount() const noexcept { return count_.load(std::memory_order_relaxed); }

    // The single-count steps; the counted pointers are their only callers.
    // Each is one atomic step on the count: every reference count of the
    // process used to take one shared lock, which the workers queued on.
    // The floating test and the first count are one step (a compare and
    // swap): two threads taking one floating object at once must not both
    // set 1.
    void takeRaw_() const noexcept
    {
        int32_t now = count_.load(std::memory_order_relaxed);
        while (!count_.compare_exchange_weak(now, now == Floating ? 1 : now + 1, std::memory_order_relaxed))
            ;
    }
    void addRef_() const noexcept { count_.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; deletes the object when the count reached 0 (what
    // other threads wrote before their release happens before the delete).
    void release_() const noexcept
    {
        int32_t const now = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (now == 0) {
            count_.store(Dying, std::memory_order_relaxed);
            delete this;
        }
    }

private:
    // Read without a lock by the floating test and the value-handle test.
    mutable std::atomic<int32_t> count_{Floating};
};

class IgcRefCount2__ : public IgcRefCount_types {
public:
    // The lock of the object's own state (a subclass's fields), drawn from a
    // pool; the counts themselves take no lock.
    using MutexMulti = IgcMulti_Static<IgcMutexNestable_Static, 16>;
    static MutexMulti MutexMulti_;

    IgcRefCount2__() noexcept : lock_(&MutexMulti_.getOne()) {}
    IgcRefCount2__(IgcRefCount2__ const&) noexcept : lock_(&MutexMulti_.getOne()) {}
    IgcRefCount2__& operator=(IgcRefCount2__ const&) noexcept { return *this; }
    virtual ~IgcRefCount2__() = default;

    virtual void destroy() = 0;
    // The last hard reference is gone.
    virtual void drop_() { destroy(); }

    // Tracking hook after every hard reference added; does nothing here.
    void L_addLog(void* /*holder*/) const noexcept {}
    static void Test_TrackingEnable(bool on) noexcept;
    static bool Test_TrackingEnabled() noexcept;

    // While the destroy runs the hard count reads Dying, as after it.
    int32_t hardCount() const noexcept { return Shown_(HardOf_(counts_.load(std::memory_order_relaxed))); }
    int32_t softCount() const noexcept { return SoftOf_(counts_.load(std::memory_order_relaxed)); }
    bool isDead() const noexcept { return hardCount() < Floating; }
    IgcMutexNestable_Static& lock() const noexcept { return *lock_; }

protected:
    // Both counts in one word, the hard one in the low half: every step is
    // one atomic operation on it, and a step that decides (the last hard
    // reference, the last soft one of a dead object) sees both counts as
    // they were at that step. The counts were kept under a lock of a pool of
    // 16 that every thread took for every reference: half the lock traffic
    // of the workers.
    static constexpr int32_t Destroying_ = INT32_MIN;  // Dying, its destroy running
    static constexpr uint64_t SoftOne_ = uint64_t(1) << 32;
    static constexpr uint64_t Pack_(int32_t hard, int32_t soft) noexcept
    {
        return uint64_t(uint32_t(hard)) | (uint64_t(uint32_t(soft)) << 32);
    }
    static constexpr int32_t HardOf_(uint64_t w) noexcept { return int32_t(uint32_t(w)); }
    static constexpr int32_t SoftOf_(uint64_t w) noexcept { return int32_t(uint32_t(w >> 32)); }
    static constexpr int32_t Shown_(int32_t hard) noexcept { return hard == Destroying_ ? Dying : hard; }
    // Steps of the count on the wrapping 32-bit halves.
    static constexpr int32_t Plus_(int32_t v, int32_t d) noexcept { return int32_t(uint32_t(v) + uint32_t(d)); }

    // A first hard reference set by a subclass that made the object.
    void storeFirstHard_() const noexcept
    {
        uint64_t w = counts_.load(std::memory_order_relaxed);
        while (!counts_.compare_exchange_weak(w, Pack_(1, SoftOf_(w)), std::memory_order_acq_rel))
            ;
    }

    mutable std::atomic<uint64_t> counts_{Pack_(Floating, 0)};
    IgcMutexNestable_Static* lock_;
};

class IgcRefCount2 : public IgcRefCount2__ {
public:
    // Takes a hard reference for `holder`; fails (false) on a dead object.
    bool addHardRef_(void* holder) const noexcept
    {
        // The floating test and the first count are one step: two holders
        // that both saw the object floating must end with a count of 2, not 1.
        uint64_t w = counts_.load(std::memory_order_relaxed);
        for (;;) {
            int32_t const h = HardOf_(w);
            if (h < Floating)
                return false;
            if (counts_.compare_exchange_weak(w, Pack_(h == Floating ? 1 : h + 1, SoftOf_(w)),
                                              std::memory_order_acq_rel))
                break;
        }
        L_addLog(holder);
        return true;
    }

    // Takes a hard reference also on a dead object, which comes back with a
    // count of 1: for a table entry whose memory outlived its work and that
    // a lookup hands out again. Fails (false) while the object's destroy
    // runs: a revival then would hand out an object being taken apart, and
    // its release would destroy it a second time, concurrently.
    bool reviveHardRef_(void* holder) const noexcept
    {
        uint64_t w = counts_.load(std::memory_order_relaxed);
        for (;;) {
            int32_t const h = HardOf_(w);
            if (h == Destroying_)
                return false;
            if (counts_.compare_exchange_weak(w, Pack_(h < 1 ? 1 : h + 1, SoftOf_(w)), std::memory_order_acq_rel))
                break;
        }
        L_addLog(holder);
        return true;
    }

    void delHardRef__() const
    {
        // The last one marks the destroy running and takes the destroy's
        // soft reference in the same step: a soft release meanwhile sees the
        // memory still wanted. What other threads wrote before their
        // releases happens before the destroy.
        uint64_t w = counts_.load(std::memory_order_relaxed);
        bool last;
        for (;;) {
            int32_t const h = Plus_(Shown_(HardOf_(w)), -1);
            last = h == 0;
            uint64_t const next = last ? Pack_(Destroying_, Plus_(SoftOf_(w), 1)) : Pack_(h, SoftOf_(w));
            if (counts_.compare_exchange_weak(w, next, std::memory_order_acq_rel))
                break;
        }
        if (last) {
            // The destroy's own soft reference goes, and revival is allowed
            // again, also when the destroy raises: one step, so the soft
            // release sees the object dead.
            struct Done {
                IgcRefCount2 const* self;
                ~Done()
                {
                    std::atomic<uint64_t>& c = self->counts_;
                    uint64_t v = c.load(std::memory_order_relaxed);
                    uint64_t next;
                    do {
                        int32_t const h = HardOf_(v);
                        next = Pack_(h == Destroying_ ? Dying : h, Plus_(SoftOf_(v), -1));
                    } while (!c.compare_exchange_weak(v, next, std::memory_order_acq_rel));
                    if (SoftOf_(next) == 0 && HardOf_(next) < Floating)
                        delete self;
                }
            } const done{this};
            const_cast<IgcRefCount2*>(this)->drop_();
        }
    }

    void addSoftRef() const noexcept { counts_.fetch_add(SoftOne_, std::memory_order_relaxed); }

    void delSoftRef() const noexcept
    {
        uint64_t const was = counts_.fetch_sub(SoftOne_, std::memory_order_acq_rel);
        if (Plus_(SoftOf_(was), -1) == 0 && HardOf_(was) < Floating)
            delete this;
    }
};

// Names a two-count object for the payload holders.
class IgcRefCount2Proxy {
public:
    explicit IgcRefCount2Proxy(IgcRefCount2* object = nullptr) noexcept : object_(object) {}
    IgcRefCount2* object() const noexcept { return object_; }

private:
    IgcRefCount2* object_;
};

namespace IgcRefCount_detail {
template <class T>
inline constexpr bool IsTwoCount = std::is_base_of_v<IgcRefCount2__, T>;
// Counted on the two counts of the object its proxy names (image nodes).
template <class T>
inline constexpr bool IsProxied = !IsTwoCount<T> && std::is_base_of_v<IgcRefCount2Proxy, T>;

// Takes a reference for a holder; returns the pointer to keep (null when a
// two-count object is already dead).
template <class T>
T const* Take(T const* p, void* holder, bool fromRaw) noexcept
{
    if (!p)
        return nullptr;
    if constexpr (IsTwoCount<T>) {
        return static_cast<IgcRefCount2 const*>(p)->addHardRef_(holder) ? p : nullptr;
    } else if constexpr (IsProxied<T>) {
        (void)fromRaw;
        IgcRefCount2 const* const owner = static_cast<IgcRefCount2Proxy const*>(p)->object();
        return owner && owner->addHardRef_(holder) ? p : nullptr;
    } else {
        (void)holder;
        if (fromRaw)
            static_cast<IgcRefCount const*>(p)->takeRaw_();
        else
            static_cast<IgcRefCount const*>(p)->addRef_();
        return p;
    }
}

template <class T>
void Release(T const* p)
{
    if (!p)
        return;
    if constexpr (IsTwoCount<T>)
        static_cast<IgcRefCount2 const*>(p)->delHardRef__();
    else if constexpr (IsProxied<T>)
        static_cast<IgcRefCount2Proxy const*>(p)->object()->delHardRef__();
    else
        static_cast<IgcRefCount const*>(p)->release_();
}
}  // namespace IgcRefCount_detail

// Counted pointer to a const T; over a two-count type it holds a hard
// reference.
template <class T>
class IgcSmartPointerConst {
public:
    IgcSmartPointerConst() noexcept = default;
    IgcSmartPointerConst(std::nullptr_t) noexcept {}
    IgcSmartPointerConst(T const* p) noexcept { p_ = IgcRefCount_detail::Take(p, this, true); }
    IgcSmartPointerConst(IgcSmartPointerConst const& o) noexcept
    {
        p_ = IgcRefCount_detail::Take(o.p_, this, false);
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U const*, T const*>>>
    IgcSmartPointerConst(IgcSmartPointerConst<U> const& o) noexcept
    {
        p_ = IgcRefCount_detail::Take(static_cast<T const*>(o.get()), this, false);
    }
    IgcSmartPointerConst(IgcSmartPointerConst&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~IgcSmartPointerConst() { reset(); }

    IgcSmartPointerConst& operator=(IgcSmartPointerConst const& o) noexcept
    {
        // The new object is taken before the old one is released: the old
        // one may be all that keeps the new one alive.
        if (o.p_ != p_) {
            T const* old = std::exchange(p_, IgcRefCount_detail::Take(o.p_, this, false));
            IgcRefCount_detail::Release(old);
        }
        return *this;
    }
    IgcSmartPointerConst& operator=(IgcSmartPointerConst&& o) noexcept
    {
        if (this != &o) {
            T const* keep = std::exchange(o.p_, nullptr);
            reset();
            p_ = keep;
        }
        return *this;
    }
    IgcSmartPointerConst& operator=(T const* p) noexcept
    {
        if (p != p_) {
            T const* old = std::exchange(p_, IgcRefCount_detail::Take(p, this, true));
            IgcRefCount_detail::Release(old);
        }
        return *this;
    }
    IgcSmartPointerConst& operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }

    // The holder is cleared before the count drops.
    void reset() noexcept
    {
        T const* p = std::exchange(p_, nullptr);
        IgcRefCount_detail::Release(p);
    }

    T const* get() const noexcept { return p_; }
    T const* operator->() const noexcept { return p_; }
    T const& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    bool isNull() const noexcept { return p_ == nullptr; }

    friend bool operator==(IgcSmartPointerConst const& a, IgcSmartPointerConst const& b) noexcept
    {
        return a.p_ == b.p_;
    }
    friend bool operator==(IgcSmartPointerConst const& a, T const* b) noexcept { return a.p_ == b; }

protected:
    T const* p_ = nullptr;
};

// Counted pointer that also gives access to a modifiable T.
template <class T>
class IgcSmartPointer : public IgcSmartPointerConst<T> {
    using Base = IgcSmartPointerConst<T>;

public:
    IgcSmartPointer() noexcept = default;
    IgcSmartPointer(std::nullptr_t) noexcept {}
    IgcSmartPointer(T* p) noexcept : Base(p) {}
    IgcSmartPointer(IgcSmartPointer const& o) noexcept = default;
    IgcSmartPointer(IgcSmartPointer&& o) noexcept = default;
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    IgcSmartPointer(IgcSmartPointer<U> const& o) noexcept : Base(static_cast<T*>(o.get())) {}
    IgcSmartPointer& operator=(IgcSmartPointer const& o) noexcept = default;
    IgcSmartPointer& operator=(IgcSmartPointer&& o) noexcept = default;
    IgcSmartPointer& operator=(T* p) noexcept
    {
        Base::operator=(p);
        return *this;
    }
    IgcSmartPointer& operator=(std::nullptr_t) noexcept
    {
        Base::reset();
        return *this;
    }

    T* get() const noexcept { return const_cast<T*>(this->p_); }
    T* operator->() const noexcept { return get(); }
    T& operator*() const noexcept { return *get(); }
};

// Value handle over a shared, counted body that is copied before it is
// changed. The body derives from IgcRefCount and offers clone() const, which
// returns a new floating copy.
template <class Body>
class IgcSmartValue {
public:
    IgcSmartValue() noexcept = default;
    explicit IgcSmartValue(Body* body) noexcept : body_(body) {}

    Body const* body() const noexcept { return body_.get(); }

protected:
    // Makes the body private to this handle before a change. The count test
    // needs no lock: a handle that sees 1 is the only holder.
    Body* bodyW_()
    {
        Body* b = body_.get();
        if (b && b->refCount() != 1)
            body_ = b->clone();  // releases the shared body, owns the floating clone
        return body_.get();
    }
    void setBody_(Body* b) noexcept { body_ = b; }

private:
    IgcSmartPointer<Body> body_;
};

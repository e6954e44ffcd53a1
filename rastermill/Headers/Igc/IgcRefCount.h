#pragma once
// Intrusive reference counts and the counted pointers over them.
//
// IgcRefCount: one atomic count; -1 floating
// until the first counted pointer takes the object, -2 while it is destroyed.
// IgcRefCount2: a hard count (keeps the object working) and a soft count
// (keeps its memory), under a lock drawn from a pool of 16.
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

    int32_t hardCount() const noexcept { return hard_.load(std::memory_order_relaxed); }
    int32_t softCount() const noexcept { return soft_.load(std::memory_order_relaxed); }
    bool isDead() const noexcept { return hardCount() < Floating; }
    IgcMutexNestable_Static& lock() const noexcept { return *lock_; }

protected:
    mutable std::atomic<int32_t> hard_{Floating};
    mutable std::atomic<int32_t> soft_{0};
    IgcMutexNestable_Static* lock_;
    // Between the last hard reference going and its destroy returning; under
    // the lock.
    mutable bool destroying_ = false;
};

class IgcRefCount2 : public IgcRefCount2__ {
public:
    // Takes a hard reference for `holder`; fails (false) on a dead object.
    bool addHardRef_(void* holder) const noexcept
    {
        // The floating test is repeated under the lock: two holders that both
        // saw the object floating must end with a count of 2, not 1.
        IgcLocker<IgcMutex_Static__> hold(*lock_);
        int32_t const h = hard_.load(std::memory_order_relaxed);
        if (h < Floating)
            return false;
        hard_.store(h == Floating ? 1 : h + 1, std::memory_order_relaxed);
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
        IgcLocker<IgcMutex_Static__> hold(*lock_);
        if (destroying_)
            return false;
        int32_t const h = hard_.load(std::memory_order_relaxed);
        hard_.store(h < 1 ? 1 : h + 1, std::memory_order_relaxed);
        L_addLog(holder);
        return true;
    }

    void delHardRef__() const
    {
        bool last = false;
        {
            IgcLocker<IgcMutex_Static__> hold(*lock_);
            int32_t const h = hard_.load(std::memory_order_relaxed) - 1;
            if (h == 0) {
                hard_.store(Dying, std::memory_order_relaxed);
                soft_.store(soft_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
                destroying_ = true;
                last = true;
            } else {
                hard_.store(h, std::memory_order_relaxed);
            }
        }
        if (last) {
            // The destroy's own soft reference goes, and revival is allowed
            // again, also when the destroy raises.
            struct Done {
                IgcRefCount2 const* self;
                ~Done()
                {
                    {
                        IgcLocker<IgcMutex_Static__> hold(*self->lock_);
                        self->destroying_ = false;
                    }
                    self->delSoftRef();
                }
            } const done{this};
            const_cast<IgcRefCount2*>(this)->drop_();
        }
    }

    void addSoftRef() const noexcept
    {
        IgcLocker<IgcMutex_Static__> hold(*lock_);
        soft_.store(soft_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

    void delSoftRef() const noexcept
    {
        bool gone;
        {
            IgcLocker<IgcMutex_Static__> hold(*lock_);
            int32_t const s = soft_.load(std::memory_order_relaxed) - 1;
            soft_.store(s, std::memory_order_relaxed);
            gone = s == 0 && hard_.load(std::memory_order_relaxed) < Floating;
        }
        if (gone)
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

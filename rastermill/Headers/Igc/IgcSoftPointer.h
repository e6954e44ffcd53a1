#pragma once
// A pointer holding a soft reference on a two-count object: it keeps the
// object's memory, not its work. The object may be a zombie (destroyed, hard
// count below -1) while soft pointers still name it.
//
// The counted base is kept beside the typed pointer, so copying, assigning
// and destroying need only the base; only taking a new raw pointer needs T
// complete.

#include "Igc/IgcRefCount.h"

#include <cstddef>
#include <utility>

template <class T>
class IgcSoftPointer {
public:
    IgcSoftPointer() noexcept = default;
    IgcSoftPointer(std::nullptr_t) noexcept {}
    IgcSoftPointer(T* p) noexcept : p_(p), rc_(p) { grab(); }
    IgcSoftPointer(IgcSoftPointer const& o) noexcept : p_(o.p_), rc_(o.rc_) { grab(); }
    IgcSoftPointer(IgcSoftPointer&& o) noexcept
        : p_(std::exchange(o.p_, nullptr)), rc_(std::exchange(o.rc_, nullptr)) {}
    ~IgcSoftPointer() { drop(); }

    IgcSoftPointer& operator=(IgcSoftPointer const& o) noexcept
    {
        if (o.rc_ != rc_) {
            // The new object is taken first: the old one may hold it.
            if (o.rc_ != nullptr)
                o.rc_->addSoftRef();
            IgcRefCount2 const* const old = rc_;
            p_ = o.p_;
            rc_ = o.rc_;
            if (old != nullptr)
                old->delSoftRef();
        }
        return *this;
    }
    IgcSoftPointer& operator=(IgcSoftPointer&& o) noexcept
    {
        if (this != &o) {
            T* const p = std::exchange(o.p_, nullptr);
            IgcRefCount2 const* const rc = std::exchange(o.rc_, nullptr);
            drop();
            p_ = p;
            rc_ = rc;
        }
        return *this;
    }
    IgcSoftPointer& operator=(T* p) noexcept { return *this = IgcSoftPointer(p); }
    IgcSoftPointer& operator=(std::nullptr_t) noexcept
    {
        drop();
        return *this;
    }

    void reset() noexcept { drop(); }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    // The counted base; null for a null pointer.
    IgcRefCount2 const* counted() const noexcept { return rc_; }
    // Destroyed, memory still held.
    bool isZombie() const noexcept { return rc_ != nullptr && rc_->hardCount() < IgcRefCount_types::Floating; }

    friend bool operator==(IgcSoftPointer const& a, IgcSoftPointer const& b) noexcept { return a.rc_ == b.rc_; }

private:
    void grab() const noexcept
    {
        if (rc_ != nullptr)
            rc_->addSoftRef();
    }
    // The holder is cleared before the count drops.
    void drop() noexcept
    {
        IgcRefCount2 const* const rc = std::exchange(rc_, nullptr);
        p_ = nullptr;
        if (rc != nullptr)
            rc->delSoftRef();
    }

    T* p_ = nullptr;
    IgcRefCount2 const* rc_ = nullptr;
};

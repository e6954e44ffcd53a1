#pragma once
// Property bags: counted maps from key ids to owned items, with lookup
// through a chain of parent bags. A hider item makes an inherited key read as
// absent without touching the parent.
//
// Each bag has a one-integer reader/writer lock over its own table. Reads
// take read locks one bag at a time; flatten holds its own write lock while
// it reads the ancestors, so locks go from a bag towards its ancestors. An
// item returned by get carries no reference: it lives until its bag replaces
// or clears that key or is destroyed. The parent is set only while the bag is
// not shared (construction, inheritFrom).

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcBagItem.h"
#include "Igc/IgcCommonLockLite.h"
#include "Igc/IgcDumpable.h"
#include "Igc/IgcKey.h"
#include "Igc/IgcList.h"
#include "Igc/IgcRefCount.h"

#include <atomic>
#include <cstddef>
#include <iosfwd>
#include <string>

class IgcKeyList : public IgcListT<int, IgcList_int__cmp> {
public:
    ~IgcKeyList() override {}
};

class IgcBag : public IgcAllocPoolCDT, public IgcRefCount, public IgcDumpable {
public:
    static IgcSmartPointer<IgcBag> Create();
    // `parent` (null allowed) is referenced, not copied.
    static IgcSmartPointer<IgcBag> Create(IgcBag const* parent);

    explicit IgcBag(IgcBag const* parent);
    ~IgcBag() override;
    IgcBag(IgcBag const&) = delete;
    IgcBag& operator=(IgcBag const&) = delete;

    static void* operator new(std::size_t size) { return IgcAllocPoolCDT::Alloc(size); }
    static void operator delete(void* block) noexcept { IgcAllocPoolCDT::Free(block); }

    // Replaces the parent; no bag lock. A parent that has this bag among its
    // ancestors (or is this bag) would make every walk endless: refused with
    // IgcEx_LogicError, the bag unchanged.
    void inheritFrom(IgcBag const* parent);
    IgcBag const* parent() const noexcept { return parent_.get(); }

    // The item visible for `key`: the first bag of the chain that holds the
    // key decides; null when none does or that one holds a hider.
    IgcBagItem_ const* get(int key) const;
    static IgcBagItem_ const* Get(IgcBag const* bag, int key) { return bag ? bag->get(key) : nullptr; }
    bool isSet(int key) const { return get(key) != nullptr; }

    // The visible item as the kind over T; null when absent, hidden or of
    // another kind, so the caller's default applies.
    template <class T>
    IgcBagItemT_<T> const* getAs(int key) const
    {
        IgcBagItem_ const* const item = get(key);
        return item ? item->as<T>() : nullptr;
    }
    template <class T>
    static IgcBagItemT_<T> const* GetAs(IgcBag const* bag, int key)
    {
        return bag ? bag->getAs<T>(key) : nullptr;
    }
    // The visible value of kind T, or `otherwise`.
    template <class T>
    T getValue(int key, T const& otherwise) const
    {
        IgcBagItemT_<T> const* const item = getAs<T>(key);
        return item ? item->value : otherwise;
    }
    // The visible text of the IgcString kind; `otherwise` when there is none,
    // it is of another kind or the string is null.
    std::string getText(int key, std::string const& otherwise = std::string()) const;

    // Appends the keys of the bag and its ancestors, hidden ones included,
    // then sorts the whole list ascending and drops duplicates.
    void getKeys(IgcKeyList& keys) const;
    // The unsorted collection step.
    void getKeys_(IgcKeyList& keys) const;

    // Takes ownership of `item` and stores it under its key, deleting the
    // bag's own item for that key. Should the insertion fail, the bag is
    // unchanged and `item` is deleted.
    void set(IgcBagItem_* item);
    // Makes `key` read as absent here; the parents are not changed.
    void clear(int key);
    // Copies every inherited value into the bag and drops the parent.
    void flatten();

    // A mark for callers; no bag operation consults it.
    void freeze() noexcept { frozen_.store(1, std::memory_order_release); }
    bool isFrozen() const noexcept { return frozen_.load(std::memory_order_acquire) != 0; }
    // Whether the bag's own table has never held an item: lookups pass it by.
    bool neverFilled() const noexcept { return !mayHoldItems_(); }

    // For callers holding the write lock (L_) or a lock (R_).
    // What set does, without locking or deleting: returns the replaced item.
    // Should the insertion fail, the bag is unchanged and `item` stays the
    // caller's.
    IgcBagItem_* L_set(IgcBagItem_* item);
    // Own item, hider or not; parents not consulted.
    IgcBagItem_* R_find(int key) const;
    // Own item; null for a hider.
    IgcBagItem_ const* R_getLocal(int key) const;
    IgcCommonLockLite_ const& lock() const noexcept { return lock_; }

    void dump_(std::ostream& os, Level level, IgcDumpPrefix prefix) const override;
    // The visible item of each key, in list order; absent keys print nothing.
    void dumpKeys(std::ostream& os, IgcKeyList const& keys, Level level, IgcDumpPrefix prefix) const;
    // Level 1; every line begins with ": ".
    void dumpKeys(std::ostream& os, IgcKeyList const& keys) const;

private:
    // Whether the own table may hold items. Set under the write lock with the
    // first insertion and never cleared (items leave only by replacement), so
    // a reader that sees it clear skips the lock of an empty bag.
    bool mayHoldItems_() const noexcept { return filled_.load(std::memory_order_acquire); }

    IgcIdMap items_;
    IgcCommonLockLite_ lock_;
    IgcSmartPointerConst<IgcBag> parent_;
    std::atomic<int> frozen_{0};
    std::atomic<bool> filled_{false};
};

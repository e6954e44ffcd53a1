/*
 * Stores values by integer key in a hash table, with a chain of parent bags supplying what a bag
 * lacks. Lookup walks upwards and stops at the first item filed under the key; a hider there makes
 * the key read as absent, so clear can mask an inherited value without touching the parent. Each
 * bag owns its items and has its own lock. Lookups lock one bag at a time, whereas flatten keeps
 * its own write lock while it reads the parents.
 */
#include "Igc/IgcBag.h"

#include "Igc/IgcException.h"

#include <ostream>

namespace {
class ReadHold_ {
public:
    explicit ReadHold_(IgcCommonLockLite_ const& lock) : lock_(lock) { lock_.rLock(); }
    ~ReadHold_() { lock_.rUnlock(); }
    ReadHold_(ReadHold_ const&) = delete;
    ReadHold_& operator=(ReadHold_ const&) = delete;

private:
    IgcCommonLockLite_ const& lock_;
};

class WriteHold_ {
public:
    explicit WriteHold_(IgcCommonLockLite_ const& lock) : lock_(lock) { lock_.wLock(); }
    ~WriteHold_() { release(); }
    WriteHold_(WriteHold_ const&) = delete;
    WriteHold_& operator=(WriteHold_ const&) = delete;

    void release()
    {
        if (held_) {
            held_ = false;
            lock_.wUnlock();
        }
    }

private:
    IgcCommonLockLite_ const& lock_;
    bool held_ = true;
};
}  // namespace

IgcSmartPointer<IgcBag> IgcBag::Create()
{
    return IgcSmartPointer<IgcBag>(new IgcBag(nullptr));
}

IgcSmartPointer<IgcBag> IgcBag::Create(IgcBag const* parent)
{
    return IgcSmartPointer<IgcBag>(new IgcBag(parent));
}

IgcBag::IgcBag(IgcBag const* parent) : parent_(parent) {}

IgcBag::~IgcBag()
{
    items_.deleteAllEntries();
    // The parent reference goes with the member, before the table.
}

void IgcBag::inheritFrom(IgcBag const* parent)
{
    if (parent == parent_.get())
        return;
    // The walk starts at the new parent itself, so a bag cannot become its own parent either; in a
    // cycle, get would never end for a missing key. A null parent skips the loop and just
    // detaches.
    for (IgcBag const* b = parent; b != nullptr; b = b->parent_.get())
        if (b == this)
            throw static_cast<IgcException*>(
                new IgcEx_LogicError("IgcBag::inheritFrom: the parent chain would form a cycle", IGC_WHERE));
    parent_ = parent;
}

IgcBagItem_* IgcBag::R_find(int key) const
{
    return static_cast<IgcBagItem_*>(items_.find(key));
}

IgcBagItem_ const* IgcBag::R_getLocal(int key) const
{
    IgcBagItem_ const* const item = R_find(key);
    return item && !item->isHider() ? item : nullptr;
}

// The item is returned after the lock is released, so the pointer holds only until a set or clear
// replaces that key in the owning bag.
IgcBagItem_ const* IgcBag::get(int key) const
{
    for (IgcBag const* b = this; b != nullptr; b = b->parent_.get()) {
        if (!b->mayHoldItems_())
            continue;
        IgcBagItem_ const* item;
        {
            ReadHold_ hold(b->lock_);
            item = b->R_find(key);
        }
        if (item != nullptr)
            return item->isHider() ? nullptr : item;
    }
    return nullptr;
}

// Needs the write lock. Returns the displaced item, which the caller must delete.
IgcBagItem_* IgcBag::L_set(IgcBagItem_* item)
{
    if (item->table == &items_)
        return nullptr;  // already this bag's item for its key
    // An item still filed elsewhere leaves that table for this one.
    item->hashOut();
    IgcBagItem_* const old = R_find(item->key());
    // In before the old one goes out: a failed insertion leaves the bag as it
    // was, and the removal then cannot shrink (the count ends where it was).
    items_.hashIn_(item);
    filled_.store(true, std::memory_order_release);
    if (old != nullptr)
        old->hashOut();
    return old;
}

// Takes the item over even when it throws. The displaced item is deleted after the lock's scope
// has ended, so its destructor does not run under the lock.
void IgcBag::set(IgcBagItem_* item)
{
    IgcBagItem_* old;
    try {
        WriteHold_ hold(lock_);
        old = L_set(item);
    } catch (...) {
        // An item still in a table belongs to that table and must not be deleted here.
        if (item->table == nullptr)
            delete item;
        throw;
    }
    delete old;
}

void IgcBag::clear(int key)
{
    bool ownValue = false;
    if (mayHoldItems_()) {
        ReadHold_ hold(lock_);
        IgcBagItem_ const* const own = R_find(key);
        if (own != nullptr && own->isHider())
            return;  // already reads as absent
        ownValue = own != nullptr;
    }
    // The parents are read after the own lock is released: one bag at a time.
    if (!ownValue && (parent_.isNull() || parent_->get(key) == nullptr))
        return;
    set(new IgcBagItemHider_(key));
}

std::string IgcBag::getText(int key, std::string const& otherwise) const
{
    IgcBagItemT_<IgcString> const* const item = getAs<IgcString>(key);
    char const* const text = item ? item->value.c_str() : nullptr;
    return text ? std::string(text) : otherwise;
}

// Collects keys unsorted; a key filed in several bags appears once for each, and the keys of
// hiders are included.
void IgcBag::getKeys_(IgcKeyList& keys) const
{
    for (IgcBag const* b = this; b != nullptr; b = b->parent_.get()) {
        if (!b->mayHoldItems_())
            continue;
        ReadHold_ hold(b->lock_);
        IgcHashTLink const* link;
        int index;
        for (b->items_.iterBegin_(link, index); link != nullptr; b->items_.iterNext_(link, index))
            keys.addTail(IgcIdMap::Elem(link)->id);
    }
}

void IgcBag::getKeys(IgcKeyList& keys) const
{
    getKeys_(keys);
    keys.sort();
    using Node = IgcKeyList::Node;
    // n stays put after a removal, so longer runs collapse too: 3, 5, 5, 5, 7 becomes 3, 5, 7.
    for (Node* n = keys.first(); n != nullptr;) {
        Node* const next = n->next();
        if (next != nullptr && next->value == n->value)
            keys.removeNode(next);
        else
            n = next;
    }
}

void IgcBag::flatten()
{
    if (parent_.isNull())
        return;
    IgcKeyList keys;
    // getKeys read-locks this bag as well, so it has to finish before the write lock is taken.
    getKeys(keys);
    WriteHold_ hold(lock_);
    for (int const key : keys) {
        // Own items win, hiders included.
        if (R_find(key) != nullptr)
            continue;
        IgcBagItem_ const* const inherited = parent_->get(key);
        if (inherited == nullptr)
            continue;
        IgcBagItem_* const copy = inherited->clone();
        try {
            items_.hashIn_(copy);
        } catch (...) {
            // Only this unfiled copy is dropped; clones already filed stay and so does the parent,
            // so the bag still reads the same values.
            delete copy;
            throw;
        }
        filled_.store(true, std::memory_order_release);
    }
    parent_.reset();
}

void IgcBag::dump_(std::ostream& os, Level level, IgcDumpPrefix prefix) const
{
    IgcKeyList keys;
    getKeys(keys);
    os << prefix << "{" << '\n';
    dumpKeys(os, keys, level, prefix.deeper());
    os << prefix << "}" << '\n';
}

void IgcBag::dumpKeys(std::ostream& os, IgcKeyList const& keys, Level level, IgcDumpPrefix prefix) const
{
    // get filters out the keys whose nearest item is a hider.
    for (int const key : keys)
        if (IgcBagItem_ const* const item = get(key))
            item->dump_(os, level, prefix);
}

void IgcBag::dumpKeys(std::ostream& os, IgcKeyList const& keys) const
{
    dumpKeys(os, keys, 1, IgcDumpPrefix("", 0, nullptr));
}

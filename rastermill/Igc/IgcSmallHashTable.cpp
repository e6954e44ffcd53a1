#include "Igc/IgcSmallHashTable.h"

#include <new>

namespace {

inline bool Used(IgcHashLink const* slot) noexcept
{
    return slot->next != nullptr && slot->next != slot;
}

}  // namespace

void IgcSmallHashable::hashIn(IgcSmallHashTable& t)
{
    if (next != nullptr)
        if (IgcSmallHashTable* const own = hashTable())
            own->hashOutProtected(this);
    t.hashInProtected(this);
}

void IgcSmallHashable::hashOut()
{
    if (next != nullptr)
        if (IgcSmallHashTable* const own = hashTable())
            own->hashOutProtected(this);
}

template <class Fn>
void IgcSmallHashTable::unlinkAll_(Fn&& afterEach)
{
    lowMark = 0;
    for (int i = 0; i <= mask; ++i) {
        IgcHashLink* const slot = &buckets[i];
        while (Used(slot)) {
            auto* const e = static_cast<IgcSmallHashable*>(slot->next);
            slot->next = e->next;
            e->next = nullptr;
            --entries;
            e->hashTableProtected(nullptr);
            afterEach(e);
        }
    }
}

IgcSmallHashTable::~IgcSmallHashTable()
{
    if (buckets == nullptr)
        return;
    unlinkAll_([](IgcSmallHashable*) {});
    freeArray_();
}

void IgcSmallHashTable::freeArray_() noexcept
{
    delete[] buckets;
    buckets = nullptr;
    mask = 0;
}

void IgcSmallHashTable::hashInProtected(IgcSmallHashable* e)
{
    if (e->next != nullptr)
        return;
    if (buckets == nullptr || int64_t{entries} + 1 > highMark)
        growProtected();
    IgcHashLink* const slot = &buckets[e->hash() & static_cast<unsigned int>(mask)];
    if (slot->next == nullptr)
        slot->next = slot;
    e->next = slot->next;
    slot->next = e;
    ++entries;
    e->hashTableProtected(this);
}

void IgcSmallHashTable::hashOutProtected(IgcSmallHashable* e)
{
    if (buckets == nullptr || e->hashTable() != this)
        return;
    IgcHashLink* const slot = &buckets[e->hash() & static_cast<unsigned int>(mask)];
    if (slot->next == nullptr)
        return;
    IgcHashLink* pred = slot;
    while (pred->next != e) {
        pred = pred->next;
        if (pred == slot)
            return;
    }
    pred->next = e->next;
    e->next = nullptr;
    --entries;
    e->hashTableProtected(nullptr);
    if (entries < lowMark)
        shrinkProtected();
}

void IgcSmallHashTable::growProtected()
{
    resizeProtected(buckets == nullptr ? 127 : 2 * mask + 1);
}

void IgcSmallHashTable::shrinkProtected()
{
    int const h = mask / 2;
    if (h > 126)
        resizeProtected(h);
    else
        freeArray_();
}

void IgcSmallHashTable::resizeProtected(int m)
{
    if (m > MaxMask)
        throw std::bad_alloc();
    IgcHashLink* const fresh = new IgcHashLink[static_cast<std::size_t>(m) + 1];
    for (int i = 0; i <= m; ++i)
        fresh[i].next = nullptr;

    IgcHashLink* const old = buckets;
    int const oldMask = mask;
    buckets = fresh;
    mask = m;
    lowMark = (m - 127) / 2 + 1;
    highMark = static_cast<int32_t>(int64_t{m} + m / 2);
    if (old == nullptr)
        return;

    entries = 0;
    int i = 0;
    try {
        for (; i <= oldMask; ++i) {
            IgcHashLink* const slot = &old[i];
            while (Used(slot)) {
                auto* const e = static_cast<IgcSmallHashable*>(slot->next);
                slot->next = e->next;
                e->next = nullptr;
                hashInProtected(e);
            }
        }
    } catch (...) {
        // Entries not yet refiled would point into the freed array: leave
        // them in no chain instead.
        for (; i <= oldMask; ++i) {
            IgcHashLink* const slot = &old[i];
            while (Used(slot)) {
                IgcHashLink* const l = slot->next;
                slot->next = l->next;
                l->next = nullptr;
            }
        }
        delete[] old;
        throw;
    }
    delete[] old;
}

IgcSmallHashable* IgcSmallHashTable::findProtected(unsigned int hash, IgcSmallHashableFinder* finder) const
{
    if (buckets == nullptr)
        return nullptr;
    IgcHashLink const* const slot = &buckets[hash & static_cast<unsigned int>(mask)];
    if (slot->next == nullptr)
        return nullptr;
    for (IgcHashLink* l = slot->next; l != slot; l = l->next) {
        auto* const e = static_cast<IgcSmallHashable*>(l);
        if (finder->ok(e) != 0)
            return e;
    }
    return nullptr;
}

void IgcSmallHashTable::deleteAllEntriesProtected()
{
    if (buckets == nullptr)
        return;
    unlinkAll_([](IgcSmallHashable* e) { delete e; });
    freeArray_();
    entries = 0;
    highMark = 0;
}

IgcSmallHashTableIter IgcSmallHashTable::begin() const noexcept
{
    IgcSmallHashTableIter it;
    it.table = this;
    if (buckets == nullptr)
        return it;
    for (int i = 0; i <= mask; ++i) {
        if (Used(&buckets[i])) {
            it.index = i;
            it.element = static_cast<IgcSmallHashable*>(buckets[i].next);
            return it;
        }
    }
    return it;
}

void IgcSmallHashTableIter::next_() noexcept
{
    if (element == nullptr)
        return;
    IgcHashLink* const buckets = table->buckets;
    if (element->next != &buckets[index]) {
        element = static_cast<IgcSmallHashable*>(element->next);
        return;
    }
    for (int i = index + 1; i <= table->mask; ++i) {
        if (Used(&buckets[i])) {
            index = i;
            element = static_cast<IgcSmallHashable*>(buckets[i].next);
            return;
        }
    }
    element = nullptr;
}

/*
 * Implements an intrusive hash table whose links are threaded through the stored objects, so
 * filing an entry allocates nothing unless the bucket array must grow. Each used slot heads a ring
 * that leads back to the slot itself; a null next marks an unused slot or a link that is in no
 * table. Insertion and removal keep the entry count, and crossing highMark or lowMark rebuilds the
 * array through resize_.
 */
#include "Igc/IgcHashT.h"

#include "Igc/IgcException.h"

#include <cstdlib>
#include <new>

void IgcHashTDieUnhandled__()
{
    // The stop names the header, where the default lives, at a fixed line.
    IgcHurl__(IgcWhere::CreateRaw("IgcHashT.h", 365));
}

IgcHashTLink* IgcHashT_::allocBuckets_(int m) const noexcept
{
    // A mask of m needs m + 1 slots, 128 for mask 127.
    std::size_t const n = static_cast<std::size_t>(m) + 1;
    IgcHashTLink* b;
    if (useMalloc) {
        b = static_cast<IgcHashTLink*>(std::malloc(n * sizeof(IgcHashTLink)));
        if (b != nullptr)
            for (std::size_t i = 0; i < n; ++i)
                new (&b[i]) IgcHashTLink();
    } else {
        b = new (std::nothrow) IgcHashTLink[n];
    }
    return b;
}

void IgcHashT_::freeBuckets_(IgcHashTLink* b) const noexcept
{
    // Must match the way allocBuckets_ got the memory, so useMalloc may not change while an array
    // exists.
    if (useMalloc)
        std::free(b);
    else
        delete[] b;
}

void IgcHashT_::hashIn__(IgcHashTLink* link, unsigned int hash)
{
    // Widened to 64 bits so that adding one cannot overflow at the largest count.
    if (buckets == nullptr || int64_t{entries} + 1 > highMark)
        grow_();
    IgcHashTLink* const slot = &buckets[hash & static_cast<unsigned int>(mask)];
    // A first use closes the ring on the slot; new links then go in right behind it, newest first.
    if (slot->next == nullptr)
        slot->next = slot;
    link->next = slot->next;
    slot->next = link;
    ++entries;
}

void IgcHashT_::hashOut__(IgcHashTLink* link)
{
    if (link->next == nullptr)
        return;
    // The ring has no back pointers, so the predecessor is found by going once around, past the
    // slot if need be.
    IgcHashTLink* p = link->next;
    while (p->next != link)
        p = p->next;
    p->next = link->next;
    link->next = nullptr;
    --entries;
    if (entries < lowMark)
        shrink_();
}

void IgcHashT_::grow_()
{
    // Masks run 127, 255, 511 and so on, all ones in binary, so that & picks a slot.
    resize_(mask == 0 ? 127 : 2 * mask + 1);
}

void IgcHashT_::shrink_()
{
    int const h = mask / 2;
    // Mask 255 halves to 127, but 127 would give 63, so the smallest table is dropped instead; its
    // lowMark of 1 means it is empty by then.
    if (h > 126)
        resize_(h);
    else
        delete_();
}

void IgcHashT_::resize_(int m)
{
    IgcHashTLink* const fresh = m > MaxMask ? nullptr : allocBuckets_(m);
    // Thrown before any member changes, so the old table stays usable.
    if (fresh == nullptr)
        IgcThrow(new IgcEx_Alloc(IgcWhere::StaticNowhere()));

    IgcHashTLink* const old = buckets;
    int const oldMask = mask;
    buckets = fresh;
    mask = m;
    // Mask 127 gives marks 1 and 190, mask 255 gives 65 and 382. The 191st entry grows the table,
    // and it shrinks back only at 64 entries, so adding and removing around one size does not
    // rebuild it each time.
    lowMark = (m - 127) / 2 + 1;
    highMark = static_cast<int32_t>(int64_t{m} + m / 2);
    if (old == nullptr)
        return;

    // Refiling counts every link again through hashIn__.
    entries = 0;
    int i = 0;
    try {
        for (; i <= oldMask; ++i) {
            IgcHashTLink* const slot = &old[i];
            if (slot->next == nullptr)
                continue;
            while (slot->next != slot) {
                IgcHashTLink* const l = slot->next;
                slot->next = l->next;
                // Cleared before refiling, so a link whose hashIn_ throws already counts as being
                // in no table.
                l->next = nullptr;
                hashIn_(l);
            }
        }
    } catch (...) {
        // The links not yet refiled would point into the freed array: leave
        // them in no chain, so that removing them later is harmless.
        for (; i <= oldMask; ++i) {
            IgcHashTLink* const slot = &old[i];
            if (slot->next == nullptr)
                continue;
            while (slot->next != slot) {
                IgcHashTLink* const l = slot->next;
                slot->next = l->next;
                l->next = nullptr;
            }
        }
        freeBuckets_(old);
        throw;
    }
    freeBuckets_(old);
}

void IgcHashT_::delete_() noexcept
{
    if (buckets == nullptr)
        return;
    // Mask 0 makes the next grow_ start again at 127.
    mask = 0;
    freeBuckets_(buckets);
    buckets = nullptr;
}

void IgcHashT_::emptyAll_(EmptyBy_ how)
{
    if (buckets == nullptr)
        return;
    // With lowMark at 0 no removal can shrink the table and free the array this loop is walking.
    lowMark = 0;
    for (int i = 0; i <= mask; ++i) {
        IgcHashTLink* const slot = &buckets[i];
        while (slot->next != nullptr && slot->next != slot) {
            IgcHashTLink* const l = slot->next;
            switch (how) {
            case EmptyBy_::Out: hashOut_(l); break;
            case EmptyBy_::Die: hashOutDie_(l); break;
            case EmptyBy_::Delete: hashOutDelete_(l); break;
            }
        }
    }
    if (how != EmptyBy_::Out) {
        entries = 0;
        highMark = 0;
    }
    delete_();
}

void IgcHashT_::removeAllEntries_()
{
    emptyAll_(EmptyBy_::Out);
}

void IgcHashT_::killAllEntries_()
{
    emptyAll_(EmptyBy_::Die);
}

void IgcHashT_::deleteAllEntries_()
{
    emptyAll_(EmptyBy_::Delete);
}

void IgcHashT_::iterBegin_(IgcHashTLink const*& link, int& index) const noexcept
{
    link = nullptr;
    index = 0;
    if (buckets == nullptr)
        return;
    for (int i = 0; i <= mask; ++i) {
        IgcHashTLink const* const slot = &buckets[i];
        if (slot->next != nullptr && slot->next != slot) {
            link = slot->next;
            index = i;
            return;
        }
    }
}

void IgcHashT_::iterNext_(IgcHashTLink const*& link, int& index) const noexcept
{
    if (link == nullptr)
        return;
    // A next that points at the slot ends this ring, and the search moves on to later slots. Step
    // past a link before removing it: its cleared next would end the walk early.
    if (link->next != &buckets[index]) {
        link = link->next;
        return;
    }
    for (int i = index + 1; i <= mask; ++i) {
        IgcHashTLink const* const slot = &buckets[i];
        if (slot->next != nullptr && slot->next != slot) {
            link = slot->next;
            index = i;
            return;
        }
    }
    link = nullptr;
}

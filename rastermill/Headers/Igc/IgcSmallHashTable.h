#pragma once
// A leaner intrusive hash table for entries that compute their own hash and
// know which table they belong to. The entry carries only its chain link;
// lookups take a caller-computed hash and a finder that decides the match.
//
// Bucket array, chains (rings through their slot) and sizes are those of
// IgcHashT: 128 buckets first, doubling and halving, the array freed when
// the table empties from 128 buckets.
//
// An entry must report the table it is in and keep its hash from insertion
// to removal, or the table cannot find it to take it out. Nothing here
// locks: each owner guards its table with its own lock.

#include <cstdint>

class IgcSmallHashTable;
class IgcSmallHashTableIter;

class IgcHashLink {
public:
    IgcHashLink() noexcept = default;
    // A copy is a new link, in no table.
    IgcHashLink(IgcHashLink const&) noexcept {}
    IgcHashLink& operator=(IgcHashLink const&) noexcept { return *this; }

    // The next entry of the chain, the slot at its end; null while in no table.
    IgcHashLink* next = nullptr;
};

class IgcSmallHashable : public IgcHashLink {
public:
    IgcSmallHashable() noexcept = default;
    IgcSmallHashable(IgcSmallHashable const& o) noexcept : IgcHashLink(o) {}
    IgcSmallHashable& operator=(IgcSmallHashable const&) noexcept { return *this; }
    // Does not take the entry out of its table.
    virtual ~IgcSmallHashable() {}

    // Takes the entry out of the table it is in first.
    virtual void hashIn(IgcSmallHashTable& t);
    virtual void hashOut();
    // Must not change while the entry is in a table.
    virtual unsigned int hash() const = 0;
    virtual IgcSmallHashTable* hashTable() const = 0;

protected:
    friend class IgcSmallHashTable;
    // Called by the table with itself after inserting, with null after removing.
    virtual void hashTableProtected(IgcSmallHashTable*) {}
};

class IgcSmallHashableFinder {
public:
    virtual int ok(IgcSmallHashable const* e) const = 0;

protected:
    ~IgcSmallHashableFinder() = default;
};

class IgcSmallHashTableIter {
public:
    void next_() noexcept;

    int32_t index = 0;
    IgcSmallHashable* element = nullptr;  // null at the end
    IgcSmallHashTable const* table = nullptr;
};

class IgcSmallHashTable {
public:
    IgcSmallHashTable() noexcept = default;
    IgcSmallHashTable(IgcSmallHashTable const&) = delete;
    IgcSmallHashTable& operator=(IgcSmallHashTable const&) = delete;
    // Takes every entry out without deleting it.
    ~IgcSmallHashTable();

    virtual void deleteAllEntries() { deleteAllEntriesProtected(); }
    // The first entry of the hash's chain that the finder accepts; the finder
    // is not called when no entry was ever filed under the hash's bucket.
    virtual IgcSmallHashable* find(unsigned int hash, IgcSmallHashableFinder* finder) const
    {
        return findProtected(hash, finder);
    }

    // Ascending bucket index, then chain order.
    IgcSmallHashTableIter begin() const noexcept;

protected:
    friend class IgcSmallHashable;
    friend class IgcSmallHashTableIter;

    // An entry still in a chain (non-null next) is not filed again: that
    // would splice its old chain into this one.
    void hashInProtected(IgcSmallHashable* e);
    // Nothing happens for an entry that is not found in this table.
    void hashOutProtected(IgcSmallHashable* e);
    void growProtected();
    void shrinkProtected();
    void resizeProtected(int m);
    IgcSmallHashable* findProtected(unsigned int hash, IgcSmallHashableFinder* finder) const;
    void deleteAllEntriesProtected();

    // The largest mask: beyond it highMark would not fit 32 bits.
    static constexpr int MaxMask = (1 << 30) - 1;

    int32_t entries = 0;
    int32_t lowMark = 0;
    int32_t highMark = 0;
    IgcHashLink* buckets = nullptr;
    int32_t mask = 0;

private:
    // Empties the table unlinking chain heads directly, so that entries
    // reporting the wrong table or hash cannot keep it from ending.
    template <class Fn> void unlinkAll_(Fn&& afterEach);
    void freeArray_() noexcept;
};

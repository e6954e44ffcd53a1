#pragma once
// Intrusive hash table: the element carries its chain link and a pointer
// back to its table, so inserting and removing never allocate except when
// the bucket array changes size.
//
// The untyped core IgcHashT_ owns the bucket array, the count and the grow
// and shrink policy; IgcHashT<N, K> hashes the key and decides what becomes
// of a node that leaves. K supplies `unsigned int hash() const` and
// `operator==`; N derives from IgcHashTNode<N, K> and from K (or is K).
//
// Bucket chains are rings through their slot: a slot holds null (never used
// since the array was made) or its first link, the last link points back at
// the slot, and a slot that points at itself is an empty chain.
//
// Nothing here locks: every table is guarded by its owner's lock.

#include <cstdint>

class IgcHashT_;

class IgcHashTLink {
public:
    IgcHashTLink() noexcept = default;
    // A copy is a new link, in no table.
    IgcHashTLink(IgcHashTLink const&) noexcept {}
    IgcHashTLink& operator=(IgcHashTLink const&) noexcept { return *this; }

    // The next link of the chain, the slot at its end; null while in no table.
    IgcHashTLink* next = nullptr;
};

class IgcHashTNode_ : public IgcHashTLink {
public:
    IgcHashTNode_() noexcept = default;
    IgcHashTNode_(IgcHashTNode_ const& o) noexcept : IgcHashTLink(o) {}
    IgcHashTNode_& operator=(IgcHashTNode_ const&) noexcept { return *this; }

    // Takes the node out of the table that holds it, if any; the node lives on.
    void hashOut();

    // The table whose chain holds the node; null while in no table.
    IgcHashT_* table = nullptr;
};

class IgcHashT_ {
public:
    IgcHashT_() noexcept = default;
    IgcHashT_(IgcHashT_ const&) = delete;
    IgcHashT_& operator=(IgcHashT_ const&) = delete;

    virtual void hashIn_(IgcHashTLink* link) = 0;
    virtual void hashOut_(IgcHashTLink* link) = 0;
    virtual void hashOutDie_(IgcHashTLink* link) = 0;
    virtual void hashOutDelete_(IgcHashTLink* link) = 0;

    // Files a link that is in no table at the front of its chain; grows first
    // when the table would exceed highMark. No check for equal keys.
    void hashIn__(IgcHashTLink* link, unsigned int hash);
    // Unlinks a link, then shrinks when entries fell below lowMark. A link in
    // no chain (null next) is left alone.
    void hashOut__(IgcHashTLink* link);

    void grow_();
    void shrink_();
    // Installs mask + 1 empty slots and refiles every entry through hashIn_.
    // IgcEx_Alloc, with the table unchanged, when no array can be had.
    void resize_(int m);
    // Frees the array; the next insertion makes 128 buckets again.
    void delete_() noexcept;

    void removeAllEntries_();
    void killAllEntries_();
    void deleteAllEntries_();

    // The cursor is (link, bucket index); a null link is the end. Order is by
    // ascending bucket, then chain order. Resizing invalidates a cursor.
    void iterBegin_(IgcHashTLink const*& link, int& index) const noexcept;
    void iterNext_(IgcHashTLink const*& link, int& index) const noexcept;

    // The largest mask: beyond it highMark would not fit 32 bits.
    static constexpr int MaxMask = (1 << 30) - 1;

    int32_t entries = 0;
    int32_t lowMark = 0;
    int32_t highMark = 0;
    IgcHashTLink* buckets = nullptr;
    int32_t mask = 0;
    // Bucket arrays from malloc/free instead of array new/delete.
    bool useMalloc = false;

protected:
    // Never destroyed through the core; the typed table empties itself first.
    ~IgcHashT_() { delete_(); }

private:
    enum class EmptyBy_ { Out, Die, Delete };
    void emptyAll_(EmptyBy_ how);
    IgcHashTLink* allocBuckets_(int m) const noexcept;
    void freeBuckets_(IgcHashTLink* b) const noexcept;
};

inline void IgcHashTNode_::hashOut()
{
    IgcHashT_* const t = table;
    if (t == nullptr)
        return;
    // Cleared first: a failed shrink still leaves the node out.
    table = nullptr;
    t->hashOut__(this);
}

template <class N, class K> class IgcHashT;

[[noreturn]] void IgcHashTDieUnhandled__();

template <class N, class K>
class IgcHashTNode : public IgcHashTNode_ {
public:
    IgcHashTNode() noexcept = default;
    IgcHashTNode(IgcHashTNode const& o) noexcept : IgcHashTNode_(o) {}
    IgcHashTNode& operator=(IgcHashTNode const&) noexcept { return *this; }
    // Does not unhook the node.
    virtual ~IgcHashTNode() {}

protected:
    friend class IgcHashT<N, K>;
    // What the node does when its table kills it; element types whose tables
    // kill their entries override it.
    virtual void die_() { IgcHashTDieUnhandled__(); }
};

template <class N, class K>
class IgcHashT : public IgcHashT_ {
public:
    using Node = IgcHashTNode<N, K>;

    IgcHashT() noexcept = default;
    // Unhooks every node; none is deleted or killed.
    ~IgcHashT() { removeAllEntries_(); }

    static N* Elem(IgcHashTLink const* link) noexcept
    {
        return static_cast<N*>(static_cast<Node*>(static_cast<IgcHashTNode_*>(const_cast<IgcHashTLink*>(link))));
    }
    static unsigned int HashOf(K const& key) { return key.hash(); }

    void hashIn_(IgcHashTLink* link) override
    {
        N* const n = Elem(link);
        hashIn__(link, HashOf(static_cast<K const&>(*n)));
        n->table = this;
    }

    void hashOut_(IgcHashTLink* link) override
    {
        Elem(link)->table = nullptr;
        hashOut__(link);
    }

    void hashOutDie_(IgcHashTLink* link) override
    {
        N* const n = Elem(link);
        n->table = nullptr;
        try {
            hashOut__(link);
        } catch (...) {
            // The link is out whether or not the shrink succeeded.
            static_cast<Node*>(n)->die_();
            throw;
        }
        static_cast<Node*>(n)->die_();
    }

    void hashOutDelete_(IgcHashTLink* link) override
    {
        N* const n = Elem(link);
        n->table = nullptr;
        try {
            hashOut__(link);
        } catch (...) {
            delete static_cast<Node*>(n);
            throw;
        }
        delete static_cast<Node*>(n);
    }

    void removeAllEntries() { removeAllEntries_(); }
    void killAllEntries() { killAllEntries_(); }
    void deleteAllEntries() { deleteAllEntries_(); }

    // Among equal keys, the first in chain order: the last inserted unless a
    // resize came in between (a resize reverses entries that share a chain).
    N* find(K const& key) const
    {
        if (buckets == nullptr)
            return nullptr;
        IgcHashTLink const* const slot = &buckets[HashOf(key) & static_cast<unsigned int>(mask)];
        for (IgcHashTLink const* l = slot->next; l != nullptr && l != slot; l = l->next) {
            N* const n = Elem(l);
            if (static_cast<K const&>(*n) == key)
                return n;
        }
        return nullptr;
    }
};

#pragma once
// The process-wide cache of colour converters, keyed by destination space,
// source space and options (compared by value). A converter is made once
// per key, by the host's generator, outside the cache lock; concurrent
// requests for one key wait on that key's node. A least-recently-used list
// bounds the cache: with its limit of 2 an insertion keeps one node.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDq.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcSmallHashTable.h"
#include "Irs/VccConverter.h"

#include <atomic>
#include <cstdint>

class VccConverterNode;
struct VccConverterNode_d {};
// The list is kept in order of use, never sorted.
struct VccConverterNode_d_cmp {
    template <class N>
    int operator()(N const&, N const&) const noexcept { return 0; }
};
using VccConverterNodeLink = IgcDqNode<VccConverterNode, VccConverterNode_d_cmp, VccConverterNode_d>;

class VccConverterLru {
public:
    // Moves a listed node to the front; puts a new one there and evicts the
    // back node when the list reaches the limit. Under the cache lock.
    void lru(VccConverterNode* n);
    int count() const noexcept { return list.count(); }

    IgcDq<VccConverterNode, VccConverterNode_d_cmp, VccConverterNode_d> list;
    int32_t limit = 2;
};

class VccConverterNode : public IgcSmallHashable, public VccConverterNodeLink, public IgcAllocPoolCDT {
public:
    VccConverterNode(IgcSmallHashTable* table, VccConverterLru* list, IgcSmartPointer<VccColorSpace> const& dst,
                     IgcSmartPointer<VccColorSpace> const& src, IgcSmartPointer<VccOptions> const& opt,
                     uint32_t hash);
    // Takes the node off the table and the list.
    ~VccConverterNode() override;

    static void* operator new(std::size_t size) { return IgcAllocPoolCDT::Alloc(size); }
    static void operator delete(void* block) noexcept { IgcAllocPoolCDT::Free(block); }

    // Made on the first call, by the generator, under this node's lock only.
    // A missing generator, a failing one and one that makes nothing raise;
    // the node then stays unmade, so a thread that waited tries again.
    IgcSmartPointer<VccConverter>& converter();

    unsigned int hash() const override { return hash_; }
    IgcSmallHashTable* hashTable() const override { return table_; }

    IgcSmartPointer<VccColorSpace> const& dst() const noexcept { return dst_; }
    IgcSmartPointer<VccColorSpace> const& src() const noexcept { return src_; }
    IgcSmartPointer<VccOptions> const& opt() const noexcept { return opt_; }
    bool made() const noexcept { return made_.load(std::memory_order_acquire) == 1; }

private:
    friend class VccConverterCache;

    IgcMutex_Static__ lock_;
    std::atomic<int> made_{0};
    IgcSmartPointer<VccConverter> converter_;
    IgcSmallHashTable* table_;
    [[maybe_unused]] VccConverterLru* list_;  // the cache's list the node belongs to
    IgcSmartPointer<VccColorSpace> dst_;
    IgcSmartPointer<VccColorSpace> src_;
    IgcSmartPointer<VccOptions> opt_;
    uint32_t hash_;
    // Under the cache lock: the requests inside this node's converter step,
    // and whether the cache let go of the node meanwhile (the last request
    // out then frees it).
    int pins_ = 0;
    bool dropped_ = false;
};

class VccConverterFinder : public IgcSmallHashableFinder {
public:
    VccConverterFinder(IgcSmartPointer<VccColorSpace> const& dst, IgcSmartPointer<VccColorSpace> const& src,
                       IgcSmartPointer<VccOptions> const& opt)
        : dst_(dst), src_(src), opt_(opt) {}
    int ok(IgcSmallHashable const* e) const override;

    // (h(dst) + h(src)) * 131 + h(opt), wrapping.
    uint32_t key() const;

private:
    IgcSmartPointer<VccColorSpace> dst_;
    IgcSmartPointer<VccColorSpace> src_;
    IgcSmartPointer<VccOptions> opt_;
};

class VccConverterCache {
public:
    VccConverterCache() noexcept = default;
    VccConverterCache(VccConverterCache const&) = delete;
    VccConverterCache& operator=(VccConverterCache const&) = delete;
    ~VccConverterCache();

    // The converter of the key, made if needed; never null. The three
    // pointers must be set (a null one is refused).
    IgcSmartPointer<VccConverter> findCreate(IgcSmartPointer<VccColorSpace> const& dst,
                                             IgcSmartPointer<VccColorSpace> const& src,
                                             IgcSmartPointer<VccOptions> const& opt);
    // Lets go of the key's node, if there is one.
    void flush(IgcSmartPointer<VccColorSpace> const& dst, IgcSmartPointer<VccColorSpace> const& src,
               IgcSmartPointer<VccOptions> const& opt);

    // For tests: the nodes the cache holds.
    int test_nodeCount() const;

private:
    friend class VccConverterLru;
    // Under the lock: off the table and the list; freed now or by its last
    // request.
    static void drop_(VccConverterNode* n);
    static void unpin_(VccConverterNode* n);

    IgcMutex_Static__ lock_;
    IgcSmallHashTable table_;
    VccConverterLru list_;
};

// The converter cache. Making a converter may be slow and may call back
// into the engine, so the generator runs under its node's lock only; a
// node is pinned while requests are inside it, so that eviction or a flush
// by another thread cannot free it under them.

#include "Irs/VccConverterCache.h"

#include "Igc/IgcException.h"

constinit std::atomic<Irs::VccGenerator> Irs::VccGen{nullptr};

namespace {

uint32_t HashOf(VccOptions const& o) { return o.hash_() * 131u + uint32_t(o.engineRef); }

}  // namespace

// ---- Key and finder.

uint32_t VccConverterFinder::key() const { return (dst_->hash() + src_->hash()) * 131u + HashOf(*opt_); }

int VccConverterFinder::ok(IgcSmallHashable const* e) const
{
    auto const* n = static_cast<VccConverterNode const*>(e);
    return *n->dst() == *dst_ && *n->src() == *src_ && *n->opt() == *opt_;
}

// ---- Nodes.

VccConverterNode::VccConverterNode(IgcSmallHashTable* table, VccConverterLru* list,
                                   IgcSmartPointer<VccColorSpace> const& dst,
                                   IgcSmartPointer<VccColorSpace> const& src,
                                   IgcSmartPointer<VccOptions> const& opt, uint32_t hash)
    : table_(table), list_(list), dst_(dst), src_(src), opt_(opt), hash_(hash)
{
    lock_.initNonStatic();
}

VccConverterNode::~VccConverterNode()
{
    hashOut();
    VccConverterNodeLink::remove();
    opt_.reset();
    src_.reset();
    dst_.reset();
    converter_.reset();
    lock_.uninitNonStatic();
}

IgcSmartPointer<VccConverter>& VccConverterNode::converter()
{
    if (made_.load(std::memory_order_acquire) == 1)
        return converter_;
    IgcMutexLocker hold(lock_);
    if (made_.load(std::memory_order_relaxed) != 1) {
        // Read once: the host may install or remove its generator at any time.
        Irs::VccGenerator const gen = Irs::VccGen.load(std::memory_order_acquire);
        if (!gen)
            Irs::ThrowUnsupported("No Vcc Converter Generator", IGC_WHERE);
        VccConverter* const made = gen(dst_, src_, opt_);
        if (!made)
            Irs::ThrowLogicError("Vcc Converter Generator made no converter", IGC_WHERE);
        converter_ = made;  // adopts the unowned object
        made_.store(1, std::memory_order_release);
    }
    return converter_;
}

// ---- The list.

void VccConverterLru::lru(VccConverterNode* n)
{
    VccConverterNodeLink* const link = n;
    if (link->isLinked()) {
        link->remove();
        list.addHead(link);
        return;
    }
    list.addHead(link);
    if (list.count() >= limit)
        VccConverterCache::drop_(list.last());
}

// ---- The cache.

VccConverterCache::~VccConverterCache()
{
    IgcMutexLocker hold(lock_);
    table_.deleteAllEntries();
    while (VccConverterNode* n = list_.list.first())
        delete n;
}

void VccConverterCache::drop_(VccConverterNode* n)
{
    n->hashOut();
    n->VccConverterNodeLink::remove();
    if (n->pins_ == 0)
        delete n;
    else
        n->dropped_ = true;
}

void VccConverterCache::unpin_(VccConverterNode* n)
{
    if (--n->pins_ == 0 && n->dropped_)
        delete n;
}

IgcSmartPointer<VccConverter> VccConverterCache::findCreate(IgcSmartPointer<VccColorSpace> const& dst,
                                                            IgcSmartPointer<VccColorSpace> const& src,
                                                            IgcSmartPointer<VccOptions> const& opt)
{
    if (!dst || !src || !opt)
        Irs::ThrowLogicError("VccConverterCache: a key needs both spaces and options", IGC_WHERE);
    VccConverterFinder finder(dst, src, opt);
    uint32_t const key = finder.key();
    VccConverterNode* n;
    {
        IgcMutexLocker hold(lock_);
        n = static_cast<VccConverterNode*>(table_.find(key, &finder));
        if (!n) {
            n = new VccConverterNode(&table_, &list_, dst, src, opt, key);
            n->hashIn(table_);
        }
        ++n->pins_;
        list_.lru(n);
    }
    IgcSmartPointer<VccConverter> result;
    try {
        result = n->converter();
    } catch (...) {
        IgcMutexLocker hold(lock_);
        drop_(n);
        unpin_(n);
        throw;
    }
    IgcMutexLocker hold(lock_);
    unpin_(n);
    return result;
}

void VccConverterCache::flush(IgcSmartPointer<VccColorSpace> const& dst, IgcSmartPointer<VccColorSpace> const& src,
                              IgcSmartPointer<VccOptions> const& opt)
{
    if (!dst || !src || !opt)
        Irs::ThrowLogicError("VccConverterCache: a key needs both spaces and options", IGC_WHERE);
    VccConverterFinder finder(dst, src, opt);
    uint32_t const key = finder.key();
    IgcMutexLocker hold(lock_);
    if (auto* n = static_cast<VccConverterNode*>(table_.find(key, &finder)))
        drop_(n);
}

int VccConverterCache::test_nodeCount() const
{
    IgcMutexLocker hold(lock_);
    int k = 0;
    for (IgcSmallHashTableIter it = table_.begin(); it.element; it.next_())
        ++k;
    return k;
}

// ---- The process-wide cache.

VccConverterCache* Irs::VccCache()
{
    // Made once even when threads race to it; destroyed at exit.
    static VccConverterCache cache;
    return &cache;
}

IgcSmartPointer<VccConverter> Irs::FindCreate(IgcSmartPointer<VccColorSpace> const& dst,
                                              IgcSmartPointer<VccColorSpace> const& src,
                                              IgcSmartPointer<VccOptions> const& opt)
{
    return VccCache()->findCreate(dst, src, opt);
}

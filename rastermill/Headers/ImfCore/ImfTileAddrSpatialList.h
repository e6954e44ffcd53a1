#pragma once
// Collections of spatial addresses filled from an area of tile indices and
// drained in row batches: the hashed list keeps each address once, the plain
// list keeps every one. Each is used by one owner at a time; neither locks.
//
// A row batch holds at least `count` addresses (or all that remain) and never
// ends inside a run of entries with equal row and scale; with count <= 1 it
// is exactly the first such run.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDq.h"
#include "Igc/IgcHashT.h"
#include "Igc/IgcList.h"
#include "IgcMath/IgcRectArea.h"
#include "IgcMath/IgcXY.h"
#include "ImfCore/ImfTileAddrSpatial.h"
#include "ImfCore/ImfTileAddrSpatialOrder.h"

#include <cstdint>

// A spatial address with its hash, computed once when the key is built.
class ImfTAS_HL_Key : public ImfTileAddrSpatial {
public:
    explicit ImfTAS_HL_Key(ImfTileAddrSpatial const& a) noexcept : ImfTileAddrSpatial(a), hash_(a.hash()) {}

    ImfTileAddrSpatial const& spatial() const noexcept { return *this; }
    uint32_t hash() const noexcept { return hash_; }
    friend bool operator==(ImfTAS_HL_Key const& a, ImfTAS_HL_Key const& b) noexcept
    {
        return a.hash_ == b.hash_ && a.spatial() == b.spatial();
    }

    uint32_t hash_;
};

class ImfTAS_HL_Node;
struct ImfTAS_HL_Node_d {};

// Compares two queue nodes by their spatial addresses in the order.
class ImfTAS_HL_Cmp : public ImfTileAddrSpatialOrder {
public:
    using Node = IgcDqNode<ImfTAS_HL_Node, ImfTAS_HL_Cmp, ImfTAS_HL_Node_d>;
    ImfTAS_HL_Cmp() noexcept = default;
    explicit ImfTAS_HL_Cmp(ImfTileAddrSpatialOrder const& o) noexcept : ImfTileAddrSpatialOrder(o) {}
    int operator()(Node const& a, Node const& b) const;
};

class ImfTAS_HL_Node : public ImfTAS_HL_Key,
                       public IgcDqNode<ImfTAS_HL_Node, ImfTAS_HL_Cmp, ImfTAS_HL_Node_d>,
                       public IgcHashTNode<ImfTAS_HL_Node, ImfTAS_HL_Key> {
public:
    using QNode = IgcDqNode<ImfTAS_HL_Node, ImfTAS_HL_Cmp, ImfTAS_HL_Node_d>;

    explicit ImfTAS_HL_Node(ImfTAS_HL_Key const& k) noexcept : ImfTAS_HL_Key(k) {}
    // The queue's neighbours, not the hash chain's link.
    using QNode::next;
    using QNode::prev;
    // Leaves its queue and its table.
    ~ImfTAS_HL_Node() override;

    IGC_ALLOC_POOL_DECLARE
};

inline int ImfTAS_HL_Cmp::operator()(Node const& a, Node const& b) const
{
    return cmp(a.element().spatial(), b.element().spatial()) ? 1 : 0;
}

class ImfTileAddrSpatialHashList {
public:
    using Queue = IgcDq<ImfTAS_HL_Node, ImfTAS_HL_Cmp, ImfTAS_HL_Node_d>;

    ImfTileAddrSpatialHashList() noexcept = default;
    ImfTileAddrSpatialHashList(ImfTileAddrSpatialHashList const&) = delete;
    ImfTileAddrSpatialHashList& operator=(ImfTileAddrSpatialHashList const&) = delete;
    ~ImfTileAddrSpatialHashList() { flush(); }

    // Every tile index covered by `area` (in tile indices, not pixels) at
    // tile size `dim` and `scale`, each once.
    void add(IgcRectArea const& area, IgcXY const& dim, double scale);
    // Appends the key unless an equal address is present.
    void push_(ImfTAS_HL_Key const& key);
    // A node for the key, hashed in but not queued.
    ImfTAS_HL_Node* new_(ImfTAS_HL_Key const& key);
    bool find_(ImfTAS_HL_Key const& key) const { return t_.find(key) != nullptr; }
    void flush() noexcept;

    // Moves a row batch from the front into `dst`; the number moved.
    int getTileRowBatch(ImfTileAddrSpatialHashList& dst, int count);

    void cmp(ImfTileAddrSpatialOrder const& o) noexcept { c_ = ImfTAS_HL_Cmp(o); }
    ImfTAS_HL_Cmp const& cmp() const noexcept { return c_; }
    void sort() { q_.sort(c_, q_.count()); }

    bool isEmpty() const noexcept { return q_.isEmpty(); }
    int count() const noexcept { return q_.count(); }
    // Null when empty; walk on with next().
    ImfTAS_HL_Node* first() const { return q_.first(); }
    Queue const& queue() const noexcept { return q_; }

private:
    IgcHashT<ImfTAS_HL_Node, ImfTAS_HL_Key> t_;
    Queue q_;
    ImfTAS_HL_Cmp c_;
};

// The plain list's comparator: the tile order itself.
class Imf_TASL___cmp : public ImfTileAddrSpatialOrder {
public:
    using Node = IgcDqNode<IgcList_node<ImfTileAddrSpatial, Imf_TASL___cmp>, Imf_TASL___cmp,
                           IgcList_d<ImfTileAddrSpatial>>;
    Imf_TASL___cmp() noexcept = default;
    explicit Imf_TASL___cmp(ImfTileAddrSpatialOrder const& o) noexcept : ImfTileAddrSpatialOrder(o) {}
    int operator()(Node const& a, Node const& b) const
    {
        return cmp(a.element().value, b.element().value) ? 1 : 0;
    }
};

class ImfTileAddrSpatialList : public IgcListT<ImfTileAddrSpatial, Imf_TASL___cmp, IgcList_d<ImfTileAddrSpatial>> {
public:
    ImfTileAddrSpatialList() = default;
    explicit ImfTileAddrSpatialList(ImfTileAddrSpatialOrder const& o) : IgcListT(Imf_TASL___cmp(o)) {}
    ~ImfTileAddrSpatialList() override {}

    // The same addresses as the hashed list's add, duplicates kept, each put
    // at the front: the list ends in reverse enumeration order.
    void add(IgcRectArea const& area, IgcXY const& dim, double scale);
    // Moves a row batch from the front to the tail of `dst`; the number moved.
    int getTileRowBatch(ImfTileAddrSpatialList& dst, int count);

    void order(ImfTileAddrSpatialOrder const& o) noexcept { cmp() = Imf_TASL___cmp(o); }
};

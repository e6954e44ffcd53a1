#pragma once
// The node part of an intrusive min-heap kept as a tree of pointer-linked
// nodes, so adding, re-keying and removing never allocate.
//
// An element derives from IgcPqNode<T, Cmp, D>; the tag D tells this base
// apart from the element's other node bases. Cmp is called as cmp(a, b) on
// two const nodes of the instance and returns non-zero when a may stand above
// b. The relation is not strict: equal nodes may stand above each other, and
// the operations fix which way ties go.
//
// The heap is held by one node whose parent is null and whose right child is
// the top (null when the heap is empty); its left stays null and its count is
// never read or written. The owner embeds the holder and puts the first node
// in itself (holder.right = n, n->parent = &holder, n->count = 1); later nodes
// go in through add on the top.
//
// Each node counts the nodes of its subtree; a count belongs to a position,
// so nodes that trade places trade counts. Insertion descends into the
// smaller subtree, which keeps the tree balanced without an array.
//
// Nothing here locks: the heap and the values the comparator reads are
// guarded by the owner's lock. The destructor does not unlink: detach first.

#include <cstdint>

template <class T, class Cmp, class D>
class IgcPqNode {
public:
    IgcPqNode() noexcept = default;
    // A copy is a new element: it starts in no heap, and assigning an
    // element's value leaves its place in the heap alone.
    IgcPqNode(IgcPqNode const&) noexcept {}
    IgcPqNode& operator=(IgcPqNode const&) noexcept { return *this; }
    virtual ~IgcPqNode() {}

    IgcPqNode* parent = nullptr;  // the holder for the top; null in no heap
    IgcPqNode* left = nullptr;
    IgcPqNode* right = nullptr;
    std::int32_t count = 0;  // nodes of this subtree; 0 in no heap

    bool isInHeap() const noexcept { return parent != nullptr; }

    // Not valid on a holder.
    T& element() noexcept { return static_cast<T&>(*this); }
    T const& element() const noexcept { return static_cast<T const&>(*this); }
    static T* Elem(IgcPqNode* n) noexcept { return n == nullptr ? nullptr : static_cast<T*>(n); }

    // Called on the top of a non-empty heap; the new element must be in no
    // heap. A new node passes down its path until it may stand above the
    // node there, taking that node's place; the displaced node goes on down.
    // So a new node equal to one on its path settles above it.
    void add(T* elem, Cmp const& cmp)
    {
        IgcPqNode* placing = elem;
        IgcPqNode* at = this;
        for (;;) {
            if (cmp(*placing, *at) != 0) {
                IgcPqNode* const displaced = at->swapExternal(placing);
                at = placing;
                placing = displaced;
            }
            ++at->count;
            // Ties go right: the second node of a heap becomes the top's
            // right child, the third its left.
            IgcPqNode*& side = CountOf(at->left) < CountOf(at->right) ? at->left : at->right;
            if (side == nullptr) {
                side = placing;
                placing->parent = at;
                placing->count = 1;
                return;
            }
            at = side;
        }
    }

    // Passes an equal parent.
    void siftUp(Cmp const& cmp)
    {
        if (parent == nullptr)
            return;
        while (parent->parent != nullptr && cmp(*this, *parent) != 0)
            swapParent();
    }

    // Passes an equal child; of two children that may both stand above this
    // node, the left moves up unless the right must stand above it.
    void siftDown(Cmp const& cmp)
    {
        for (;;) {
            bool const l = left != nullptr && cmp(*left, *this) != 0;
            bool const r = right != nullptr && cmp(*right, *this) != 0;
            if (l && r)
                (cmp(*left, *right) != 0 ? left : right)->swapParent();
            else if (l)
                left->swapParent();
            else if (r)
                right->swapParent();
            else
                return;
        }
    }

    // Takes this node out, keeping the heap order and the counts: the node
    // sinks to a leaf, the better child moving up at each level, and every
    // position on the path from the top to that leaf loses one node.
    void detach(Cmp const& cmp)
    {
        if (parent == nullptr)
            return;
        // The holder's count is not kept; touching it would only let it drift
        // toward overflow.
        for (IgcPqNode* a = parent->parent; a != nullptr && a->parent != nullptr; a = a->parent)
            --a->count;
        while (left != nullptr || right != nullptr) {
            DropOne(parent);
            if (left == nullptr)
                right->swapParent();
            else if (right == nullptr)
                left->swapParent();
            else
                (cmp(*left, *right) != 0 ? left : right)->swapParent();
        }
        DropOne(parent);
        (parent->left == this ? parent->left : parent->right) = nullptr;
        parent = nullptr;
        count = 0;
    }

    // Trades places with the parent; nothing when the parent is the holder.
    void swapParent() noexcept
    {
        IgcPqNode* const p = parent;
        if (p == nullptr || p->parent == nullptr)
            return;
        IgcPqNode* const g = p->parent;
        if (p->left == this) {
            p->left = left;
            IgcPqNode* const r = p->right;
            p->right = right;
            right = r;
            left = p;
        } else {
            p->right = right;
            IgcPqNode* const l = p->left;
            p->left = left;
            left = l;
            right = p;
        }
        (g->left == p ? g->left : g->right) = this;
        parent = g;
        p->parent = this;
        std::int32_t const c = count;
        count = p->count;
        p->count = c;
        AdoptChildren(this);
        AdoptChildren(p);
    }

    // Puts `other`, which must be in no heap, in this node's place and
    // returns this node, now in no heap. A null `other` changes nothing and
    // returns null, since nothing was taken out.
    IgcPqNode* swapExternal(IgcPqNode* other) noexcept
    {
        if (other == nullptr)
            return nullptr;
        other->parent = parent;
        other->left = left;
        other->right = right;
        other->count = count;
        if (parent != nullptr)
            (parent->left == this ? parent->left : parent->right) = other;
        AdoptChildren(other);
        parent = nullptr;
        left = nullptr;
        right = nullptr;
        count = 0;
        return this;
    }

private:
    static std::int32_t CountOf(IgcPqNode const* n) noexcept { return n == nullptr ? 0 : n->count; }

    static void DropOne(IgcPqNode* n) noexcept
    {
        if (n->parent != nullptr)
            --n->count;
    }

    static void AdoptChildren(IgcPqNode* n) noexcept
    {
        if (n->left != nullptr)
            n->left->parent = n;
        if (n->right != nullptr)
            n->right->parent = n;
    }
};

#pragma once
// Owning lists of plain values: an intrusive queue of small pooled nodes that
// each hold one value. The list allocates a node per value, owns its nodes and
// deletes them all when it is destroyed. It carries its comparator, so the
// queue's sort and sift operations keep it in order.
//
// No lock: owners that share a list guard it with their own.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDq.h"

#include <cstddef>
#include <iterator>
#include <type_traits>

// Tags the queue of the value nodes of one value type.
template <class T>
struct IgcList_d {};

template <class T, class Cmp>
class IgcList_node;

// Ascending values with the value type's own comparison, so int compares
// signed, double as floating point and unsigned long unsigned at full width.
template <class T, class Self>
struct IgcList_valueLess_ {
    using Node = IgcDqNode<IgcList_node<T, Self>, Self, IgcList_d<T>>;
    int operator()(Node const& a, Node const& b) const { return a.element().value < b.element().value; }
};

struct IgcList_int__cmp : IgcList_valueLess_<int, IgcList_int__cmp> {};
struct IgcList_double__cmp : IgcList_valueLess_<double, IgcList_double__cmp> {};
struct IgcList_unsigned_long__cmp : IgcList_valueLess_<unsigned long, IgcList_unsigned_long__cmp> {};

template <class T, class Cmp>
class IgcList_node : public IgcAllocPoolCDT, public IgcDqNode<IgcList_node<T, Cmp>, Cmp, IgcList_d<T>> {
public:
    // The queue node's destructor cannot throw, so neither can a value's.
    static_assert(std::is_nothrow_destructible_v<T>);

    explicit IgcList_node(T const& v) : value(v) {}
    // Does not unlink: the list removes the node first.
    ~IgcList_node() override {}

    static void* operator new(std::size_t size) { return IgcAllocPoolCDT::Alloc(size); }
    static void operator delete(void* block) noexcept
    {
        if (block != nullptr)
            IgcAllocPoolCDT::Free(block);
    }

    T value;
};

template <class T, class Cmp, class D = IgcList_d<T>>
class IgcListT {
public:
    static_assert(std::is_same_v<D, IgcList_d<T>>, "the nodes are tagged by their value type");

    using Node = IgcList_node<T, Cmp>;
    using Queue = IgcDq<Node, Cmp, D>;
    using QNode = typename Queue::Node;

    // A read-only position over the values; the root is the end.
    class IterConst {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = T const*;
        using reference = T const&;

        IterConst() noexcept = default;
        explicit IterConst(QNode const* n) noexcept : node_(n) {}

        QNode const* node() const noexcept { return node_; }
        bool isEnd() const { return node_->isRoot(); }

        T const& operator*() const noexcept { return node_->element().value; }
        T const* operator->() const noexcept { return &node_->element().value; }

        IterConst& operator++() noexcept
        {
            node_ = node_->nextNode();
            return *this;
        }
        IterConst operator++(int) noexcept
        {
            IterConst const was = *this;
            ++*this;
            return was;
        }
        IterConst& operator--() noexcept
        {
            node_ = node_->prevNode();
            return *this;
        }
        IterConst operator--(int) noexcept
        {
            IterConst const was = *this;
            --*this;
            return was;
        }

        friend bool operator==(IterConst a, IterConst b) noexcept { return a.node_ == b.node_; }

    private:
        QNode const* node_ = nullptr;
    };

    IgcListT() = default;
    explicit IgcListT(Cmp const& cmp) : cmp_(cmp) {}
    // Owns its nodes.
    IgcListT(IgcListT const&) = delete;
    IgcListT& operator=(IgcListT const&) = delete;

    virtual ~IgcListT()
    {
        clear();
    }

    Queue& queue() noexcept { return queue_; }
    Queue const& queue() const noexcept { return queue_; }
    Cmp& cmp() noexcept { return cmp_; }
    Cmp const& cmp() const noexcept { return cmp_; }

    bool isEmpty() const noexcept { return queue_.isEmpty(); }
    int count() const noexcept { return queue_.count(); }

    // Null when the list is empty.
    Node* first() const { return queue_.first(); }
    Node* last() const { return queue_.last(); }

    IterConst begin() const noexcept { return IterConst(queue_.firstNode()); }
    IterConst end() const noexcept { return IterConst(queue_.root()); }

    // A failed allocation leaves the list as it was.
    Node* addHead(T const& v)
    {
        Node* const n = new Node(v);
        queue_.addHead(n);
        return n;
    }
    Node* addTail(T const& v)
    {
        Node* const n = new Node(v);
        queue_.addTail(n);
        return n;
    }
    // `at` is a node of this list, or null for the tail.
    Node* insertBefore(T const& v, Node* at)
    {
        Node* const n = new Node(v);
        queue_.insertBefore(n, at != nullptr ? static_cast<QNode*>(at) : queue_.root());
        return n;
    }

    // Keeps a sorted list sorted; a value equal to values already in the
    // list ends in front of them.
    Node* insertSorted(T const& v)
    {
        Node* const n = addHead(v);
        n->siftDown(cmp_);
        return n;
    }

    void sort() { queue_.sort(cmp_, queue_.count()); }

    // The first node holding a value equal to v, or null.
    Node* find(T const& v) const
    {
        for (Node* n = first(); n != nullptr; n = n->next())
            if (n->value == v)
                return n;
        return nullptr;
    }

    // `n` is a node of this list; it is unlinked and deleted.
    void removeNode(Node* n)
    {
        n->remove();
        delete n;
    }

    void clear()
    {
        while (Node* const n = queue_.removeHead())
            delete n;
    }

private:
    Queue queue_;
    Cmp cmp_;
};
